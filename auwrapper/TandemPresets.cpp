// The component's presets: the current preset following the plug-in's
// program name, the preset dictionary (ClassInfo), factory presets, and VST
// preset files converted into AudioUnit preset files.
#include "auwrapper/TandemComponent.h"

#include "auwrapper/TandemDictionary.h"
#include "auwrapper/TandemFiles.h"
#include "cf/CoreFoundation.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr VstInt32 kProgramChunkForm = vstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 kBankChunkForm = vstFourCC('F', 'B', 'C', 'h');

const char kFactoryListName[] = "TDFactoryPresets.txt";
const char kPresetExtension[] = "aupreset";
// File names are at most 255 bytes: a name whose extension starts this late
// is cut before "aupreset" goes on.
constexpr std::size_t kLateExtensionStart = 248;
constexpr std::size_t kCutNameBytes = 246;

// The factory preset list (property 24) holds AUPreset records, as hosts
// read it: CFArrayGetValueAtIndex gives a `const AUPreset*`. Each entry is
// the array's own copy (its name retained), made when it goes in and freed
// with it, so a host may keep the list after the component is gone.
const void* copyPresetEntry(CFAllocatorRef, const void* value)
{
    const auto* preset = static_cast<const AUPreset*>(value);
    auto* copy = new AUPreset{preset->presetNumber, preset->presetName};
    if (copy->presetName)
        CFRetain(copy->presetName);
    return copy;
}

void freePresetEntry(CFAllocatorRef, const void* value)
{
    const auto* preset = static_cast<const AUPreset*>(value);
    if (preset && preset->presetName)
        CFRelease(preset->presetName);
    delete preset;
}

const CFArrayCallBacks kPresetEntryCallBacks = {0, copyPresetEntry, freePresetEntry, nullptr, nullptr};

// Text from the plug-in or the file system: UTF-8 when it is, else each
// byte one Latin-1 character, so that no name is lost to its encoding.
CFStringRef createStringFromBytes(const std::string& text)
{
    CFStringRef string = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    return string ? string : CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingISOLatin1);
}

// At most `limit` bytes of UTF-8 text, never half a character.
std::string cutText(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}


// The user's and the machine's audio support folders; neither is made here.
bool audioSupportFolder(bool user, std::string& folder)
{
    std::string path = "/usr/local/share/audio";
    if (user) {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
        if (data && data[0] == '/')
            path = std::string(data) + "/audio";
        else if (home && home[0] == '/')
            path = std::string(home) + "/.local/share/audio";
        else
            return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    folder = path;
    return true;
}

// Releases a value the scope made.
struct Released
{
    CFTypeRef value;
    ~Released()
    {
        if (value)
            CFRelease(value);
    }
};

const unsigned char* bytesOf(CFDataRef data) { return CFDataGetBytePtr(data); }
std::size_t sizeOf(CFDataRef data) { return std::size_t(CFDataGetLength(data)); }

} // namespace

// ---- The current preset

bool TandemComponent::updateCurrentAUPreset()
{
    char name[kVstMaxProgNameLen + 1] = {};
    plugIn->getCurrentProgramName(name);
    CFStringRef fresh = createStringFromBytes(name);
    if (!fresh)
        return false;
    if (currentPreset.presetName && CFStringCompare(fresh, currentPreset.presetName, 0) == kCFCompareEqualTo) {
        CFRelease(fresh);
        return false;
    }
    if (currentPreset.presetName)
        CFRelease(currentPreset.presetName);
    currentPreset = AUPreset{-1, fresh};
    return true;
}

void TandemComponent::updateCurrentVSTProgramName(CFStringRef name)
{
    const char* text = CFStringGetCStringPtr(name, kCFStringEncodingUTF8);
    if (!text)
        return;
    const std::string cut = cutText(std::string(text, strnlen(text, kWrapperTextValueBytes - 1)), kVstMaxProgNameLen);
    char buffer[kVstMaxProgNameLen + 1] = {};
    std::memcpy(buffer, cut.data(), cut.size());
    plugIn->setCurrentProgramName(buffer);
}

void TandemComponent::getPreset(AudioUnitPropertyID id, UInt32* ioSize, void* data)
{
    updateCurrentAUPreset();
    if (*ioSize < sizeof(AUPreset)) {
        *static_cast<SInt32*>(data) = currentPreset.presetNumber;
        *ioSize = sizeof(SInt32);
        return;
    }
    AUPreset preset = currentPreset;
    if (id == kAudioUnitProperty_PresentPreset && preset.presetName)
        CFRetain(preset.presetName);
    std::memcpy(data, &preset, sizeof preset);
    *ioSize = sizeof(AUPreset);
}

void TandemComponent::setPreset(UInt32 size, const void* data)
{
    AUPreset given{};
    std::memcpy(&given, data, size < sizeof given ? size : sizeof given);
    if (size < sizeof(AUPreset))
        given.presetName = nullptr;
    if (given.presetNumber >= 0) {
        selectFactoryPreset(given.presetNumber);
        return;
    }
    if (given.presetName)
        updateCurrentVSTProgramName(given.presetName);
    if (!updateCurrentAUPreset() && currentPreset.presetNumber == -1)
        return;
    currentPreset.presetNumber = -1;
    propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

void TandemComponent::selectFactoryPreset(SInt32 number)
{
    checkOrThrow(factoryPresetList && number < CFArrayGetCount(factoryPresetList) && factoryPresetData[number],
                 kAudioUnitErr_InvalidPropertyValue);
    CFDataRef data = factoryPresetData[number];
    try {
        // Plug-ins answer a chunk they took with 0 as often as not: the answer says nothing.
        plugIn->loadFXPOrFXB(sizeOf(data), bytesOf(data));
    } catch (const TandemException&) {
        throw MacOSException(kAudioUnitErr_InvalidPropertyValue);
    }
    CFStringRef name = factoryPresets[number].presetName;
    if (name)
        CFRetain(name);
    if (currentPreset.presetName)
        CFRelease(currentPreset.presetName);
    currentPreset = AUPreset{number, name};
    propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

// ---- The preset dictionary

CFMutableDictionaryRef TandemComponent::createAUPresetWithVSTData(std::size_t size, const unsigned char* bytes,
                                                                  CFStringRef name)
{
    ComponentDescription description{};
    const OSErr error = GetComponentInfo(componentInstance, &description, nullptr);
    checkOrThrow(error == noErr, error);
    CFMutableDictionaryRef preset = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    checkOrThrow(preset != nullptr, memFullErr);
    try {
        addIntToDictionary(preset, CFSTR("version"), 1);
        addIntToDictionary(preset, CFSTR("type"), SInt32(description.componentType));
        addIntToDictionary(preset, CFSTR("subtype"), SInt32(description.componentSubType));
        addIntToDictionary(preset, CFSTR("manufacturer"), SInt32(description.componentManufacturer));
        CFDictionarySetValue(preset, CFSTR("name"), name ? name : CFSTR("Untitled"));
        Released data{CFDataCreate(nullptr, bytes, CFIndex(size))};
        checkOrThrow(data.value != nullptr, memFullErr);
        CFDictionarySetValue(preset, CFSTR("vstdata"), data.value);
    } catch (...) {
        CFRelease(preset);
        throw;
    }
    return preset;
}

CFMutableDictionaryRef TandemComponent::createAUPresetOfCurrentProgram(CFStringRef name)
{
    const std::vector<unsigned char> bytes = plugIn->createFXP();
    return createAUPresetWithVSTData(bytes.size(), bytes.data(), name);
}

CFMutableDictionaryRef TandemComponent::createAUPresetOfCurrentBank(CFStringRef name)
{
    const std::vector<unsigned char> bytes = plugIn->createFXB();
    return createAUPresetWithVSTData(bytes.size(), bytes.data(), name);
}

CFPropertyListRef TandemComponent::createPresetDictionary()
{
    // The plug-in may have changed programs without telling (no display
    // update): the dictionary names the state it carries, or loading it with
    // UpdateNameOnLoad would rename the program to a stale name.
    if (updateCurrentAUPreset()) {
        propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    }
    CFMutableDictionaryRef preset = presetIsFXB ? createAUPresetOfCurrentBank(currentPreset.presetName)
                                                : createAUPresetOfCurrentProgram(currentPreset.presetName);
    try {
        addIntToDictionary(preset, CFSTR("ProgramNumber"), plugIn->getCurrentProgram());
    } catch (...) {
        CFRelease(preset);
        throw;
    }
    return preset;
}

// Every check comes before the first change: a refused dictionary leaves the
// plug-in as it was. Data in the wrong form is the host's invalid value.
void TandemComponent::loadPresetDictionary(CFPropertyListRef preset)
{
    try {
        if (!preset || CFGetTypeID(preset) != CFDictionaryGetTypeID())
            throw FormatException("Invalid AUPreset format");
        auto dictionary = static_cast<CFDictionaryRef>(preset);
        ComponentDescription description{};
        const OSErr error = GetComponentInfo(componentInstance, &description, nullptr);
        checkOrThrow(error == noErr, error);
        checkIntInDictionary(dictionary, CFSTR("version"), 1);
        checkIntInDictionary(dictionary, CFSTR("type"), SInt32(description.componentType));
        checkIntInDictionary(dictionary, CFSTR("subtype"), SInt32(description.componentSubType));
        checkIntInDictionary(dictionary, CFSTR("manufacturer"), SInt32(description.componentManufacturer));

        VstInt32 program = 0;
        const void* number = nullptr;
        if (CFDictionaryGetValueIfPresent(dictionary, CFSTR("ProgramNumber"), &number)) {
            if (CFGetTypeID(number) != CFNumberGetTypeID())
                throw FormatException("Value in dictionary is not of expected type");
            SInt64 value = 0;
            if (CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &value) && value >= 0 &&
                value < plugIn->getProgramCount())
                program = VstInt32(value);
        }
        auto name = static_cast<CFStringRef>(getValueOfKeyInDictionary(dictionary, CFSTR("name"), CFStringGetTypeID()));
        auto data = static_cast<CFDataRef>(getValueOfKeyInDictionary(dictionary, CFSTR("vstdata"), CFDataGetTypeID()));
        plugIn->checkFXPOrFXB(sizeOf(data), bytesOf(data));

        plugIn->setCurrentProgram(program);
        // Plug-ins answer a chunk they took with 0 as often as not: the answer says nothing.
        plugIn->loadFXPOrFXB(sizeOf(data), bytesOf(data));
        if (updateNameOnLoad)
            updateCurrentVSTProgramName(name);
    } catch (const FormatException&) {
        throw MacOSException(kAudioUnitErr_InvalidPropertyValue);
    } catch (const EOFException&) {
        throw MacOSException(kAudioUnitErr_InvalidPropertyValue);
    }
    updateCurrentAUPreset();
    currentPreset.presetNumber = -1;
    propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

// ---- Factory presets

void TandemComponent::loadOrCreateFactoryPresets()
{
    const std::string list = resourcesFolder + "/" + kFactoryListName;
    struct stat info;
    if (stat(list.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw MacOSException(fnfErr);
    loadFactoryPresets(list);
}

void TandemComponent::loadFactoryPresets(const std::string& listFile)
{
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, kMaxFactoryPresets, &kPresetEntryCallBacks);
    checkOrThrow(list != nullptr, memFullErr);
    if (factoryPresetList)
        CFRelease(factoryPresetList);
    factoryPresetList = list;

    // A preset that cannot be read ends the list there; the component opens
    // with the presets before it.
    SInt32 count = 0;
    std::string line;
    try {
        const std::vector<unsigned char> text = loadFromFile(listFile);
        const unsigned char* cursor = text.data();
        const unsigned char* end = cursor + text.size();
        while (cursor < end && count < kMaxFactoryPresets) {
            readLine(cursor, end, line);
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos || line[start] == ';')
                continue;
            const std::string file = line.substr(start);
            // A name in the resources folder, not a path out of it.
            if (file.find('/') != std::string::npos || file == "." || file == "..")
                throw MacOSException(fnfErr);
            const std::vector<unsigned char> bytes = loadFromFile(resourcesFolder + "/" + file);
            Released xml{CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()))};
            checkOrThrow(xml.value != nullptr, memFullErr);
            CFStringRef problem = nullptr;
            Released preset{CFPropertyListCreateFromXMLData(nullptr, static_cast<CFDataRef>(xml.value),
                                                            kCFPropertyListImmutable, &problem)};
            Released problemText{problem};
            if (!preset.value) {
                const char* why = problem ? CFStringGetCStringPtr(problem, kCFStringEncodingUTF8) : nullptr;
                char message[256];
                if (why && why[0])
                    std::snprintf(message, sizeof message, "Could not create property list from XML data (%s)", why);
                else
                    std::snprintf(message, sizeof message, "Could not create property list from XML data");
                throw TandemException(message);
            }
            if (CFGetTypeID(preset.value) != CFDictionaryGetTypeID())
                throw FormatException("Invalid AUPreset format");
            auto dictionary = static_cast<CFDictionaryRef>(preset.value);
            auto data = static_cast<CFDataRef>(
                getValueOfKeyInDictionary(dictionary, CFSTR("vstdata"), CFDataGetTypeID()));
            auto name = static_cast<CFStringRef>(
                getValueOfKeyInDictionary(dictionary, CFSTR("name"), CFStringGetTypeID()));
            // Data the plug-in would refuse is no preset to offer.
            plugIn->checkFXPOrFXB(sizeOf(data), bytesOf(data));
            factoryPresets[count] = AUPreset{count, static_cast<CFStringRef>(CFRetain(name))};
            factoryPresetData[count] = static_cast<CFDataRef>(CFRetain(data));
            CFArrayAppendValue(list, &factoryPresets[count]);
            ++count;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tandem: factory preset %d (\"%s\"): %s\n", int(count), line.c_str(), e.what());
    }
}

// ---- Converting VST preset files

void TandemComponent::convertVSTPresets()
{
    char name[256] = {};
    if (GetComponentInfo(componentInstance, nullptr, name) != noErr)
        return;
    name[sizeof name - 1] = 0;
    for (bool user : {true, false}) {
        std::string folder;
        if (!audioSupportFolder(user, folder))
            continue;
        try {
            convertVSTPresetsInDomain(folder, name);
        } catch (...) {
            // One domain's failure is not the other's, nor the component's.
        }
    }
}

void TandemComponent::convertVSTPresetsInDomain(const std::string& audioFolder, const char* componentName)
{
    std::string folder;
    descendOrCreateFolder(audioFolder, 7, "Presets", folder);
    // "Maker: Product" is Presets/Maker/Product.
    const std::string display = componentName;
    std::size_t start = 0;
    while (start <= display.size()) {
        std::size_t colon = display.find(':', start);
        if (colon == std::string::npos)
            colon = display.size();
        const std::string part = trimmed(display.substr(start, colon - start));
        if (!part.empty())
            descendOrCreateFolder(folder, part.size(), part.data(), folder);
        start = colon + 1;
    }

    std::vector<std::string> programs, banks;
    DIR* listing = opendir(folder.c_str());
    checkOrThrow(listing != nullptr, fnfErr);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::size_t dot = name.rfind('.');
        struct stat info;
        if (name.empty() || name[0] == '.' || dot == std::string::npos ||
            lstat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const char* extension = name.c_str() + dot + 1;
        if (strcasecmp(extension, "fxb") == 0)
            banks.push_back(name);
        else if (strcasecmp(extension, "fxp") == 0)
            programs.push_back(name);
    }
    closedir(listing);
    std::sort(banks.begin(), banks.end());
    std::sort(programs.begin(), programs.end());
    for (const std::string& name : banks)
        convertVSTPreset(folder + "/" + name, true);
    if (!presetIsFXB)
        for (const std::string& name : programs)
            convertVSTPreset(folder + "/" + name, false);
}

void TandemComponent::convertVSTPreset(const std::string& file, bool isBank)
{
    try {
        const std::size_t slash = file.rfind('/');
        const std::string folder = file.substr(0, slash);
        const std::string name = file.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        // Files of another plug-in, or not FXP/FXB data at all, stay as they are.
        const std::vector<unsigned char> bytes = loadFromFile(file);
        plugIn->checkFXPOrFXB(bytes.size(), bytes.data());

        if (isBank && !presetIsFXB) {
            // The bank goes through the plug-in, whose own bank comes back after.
            const std::vector<unsigned char> ownBank = plugIn->createFXB();
            const std::string target = folder + "/" + (hasExtension ? name.substr(0, dot) : name);
            if (mkdir(target.c_str(), 0777) != 0)
                return;
            ProgramKeeper keeper(*plugIn);
            try {
                plugIn->loadFXPOrFXB(bytes.size(), bytes.data());
                convertLoadedPrograms(target);
            } catch (...) {
                plugIn->loadFXPOrFXB(ownBank.size(), ownBank.data());
                rmdir(target.c_str()); // only when nothing went in
                throw;
            }
            plugIn->loadFXPOrFXB(ownBank.size(), ownBank.data());
            return;
        }

        std::string stem = hasExtension && dot + 1 < kLateExtensionStart ? name.substr(0, dot)
                                                                         : cutText(name, kCutNameBytes);
        const std::string target = folder + "/" + stem + "." + kPresetExtension;
        const int made = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (made < 0)
            return; // there already, or not ours to write
        close(made);
        try {
            Released presetName{createStringFromBytes(stem)};
            Released preset{
                createAUPresetWithVSTData(bytes.size(), bytes.data(), static_cast<CFStringRef>(presetName.value))};
            saveProperties(preset.value, target);
        } catch (...) {
            unlink(target.c_str()); // an empty file would stop every later conversion
            throw;
        }
    } catch (...) {
        // A file that cannot be converted is left for the user.
    }
}

void TandemComponent::convertLoadedPrograms(const std::string& folder)
{
    ProgramKeeper keeper(*plugIn);
    std::string last;
    for (VstInt32 i = 0; i < plugIn->getProgramCount(); ++i) {
        plugIn->setCurrentProgram(i);
        char text[kVstMaxProgNameLen + 1] = {};
        plugIn->getCurrentProgramName(text);
        const std::string name = trimmed(text);
        if (name.empty() || (i > 0 && name == last))
            continue;
        // A program name is one file name: a slash in it is no folder.
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '-');
        Released presetName{createStringFromBytes(name)};
        Released preset{createAUPresetOfCurrentProgram(static_cast<CFStringRef>(presetName.value))};
        saveProperties(preset.value, folder + "/" + file + "." + kPresetExtension);
        last = name;
    }
}
