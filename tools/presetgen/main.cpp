// vlt2-presetgen: the factory presets AudioUnit hosts offer, made at build
// time from the factory bank of the built plug-in. Opens the bundle's plug-in
// through the wrapper's own handle, selects each listed program and writes
// its FXP data (the plug-in's program chunk) into an .aupreset dictionary in
// the bundle's resources, then TDFactoryPresets.txt naming them in order.
//   vlt2-presetgen BUNDLE LIST
// LIST: one program name per line; blank lines and lines starting with '#'
// are skipped. A name the bank does not hold fails the build.
#include "auwrapper/TandemDictionary.h"
#include "auwrapper/VSTPlugIn.h"
#include "cf/CoreFoundation.h"
#include "cf/Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The three four-character codes of the bundle's first AudioComponents entry, copied into every
// .aupreset so a host ties the preset to this component.
struct Registration
{
    SInt32 type = 0, subtype = 0, manufacturer = 0;
};

// Packs the four bytes of the string under key big-endian, first character in the top byte: "abcd"
// becomes 0x61626364. A missing key or a string that is not exactly four bytes throws, naming the
// key.
SInt32 fourCharCode(CFDictionaryRef component, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    const void* value = CFDictionaryGetValue(component, name);
    // The key string is created here and released right after the lookup; the value belongs to the
    // dictionary and is only borrowed.
    CFRelease(name);
    const char* text = CFGetTypeID(value) == CFStringGetTypeID()
                           ? CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8)
                           : nullptr;
    // The size is counted in UTF-8 bytes, so a code with a non-ASCII character counts as longer
    // than four and is rejected.
    if (!text || std::string(text).size() != 4)
        throw std::runtime_error(std::string("the registration has no four-character \"") + key + "\"");
    return SInt32(std::uint32_t((unsigned char)text[0]) << 24 | std::uint32_t((unsigned char)text[1]) << 16 |
                  std::uint32_t((unsigned char)text[2]) << 8 | std::uint32_t((unsigned char)text[3]));
}

// Type, subtype and manufacturer of the bundle's AudioUnit registration.
Registration readRegistration(const std::string& bundle)
{
    // info is owned here: the catch below releases it on every thrown path before rethrowing, and
    // the normal path releases it once the three codes are copied out.
    CFPropertyListRef info = cf::createPropertyListFromFile(bundle + "/Contents/Info.plist");
    Registration registration;
    try {
        const void* components = nullptr;
        // Only the first AudioComponents entry is read, and each check must pass before it is cast
        // to a dictionary.
        if (CFGetTypeID(info) != CFDictionaryGetTypeID() ||
            !CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(info), CFSTR("AudioComponents"), &components) ||
            CFGetTypeID(components) != CFArrayGetTypeID() ||
            CFGetTypeID(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0)) != CFDictionaryGetTypeID())
            throw std::runtime_error(bundle + ": Info.plist holds no AudioComponents registration");
        auto component = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0));
        registration.type = fourCharCode(component, "type");
        registration.subtype = fourCharCode(component, "subtype");
        registration.manufacturer = fourCharCode(component, "manufacturer");
    } catch (...) {
        if (info)
            CFRelease(info);
        throw;
    }
    CFRelease(info);
    return registration;
}

// Reads the list in file order, trimming trailing carriage returns and spaces so a file with CRLF
// line ends names the same presets. It throws on an unreadable file, a name unfit for a file, a
// duplicate, or a count outside 1 to 128.
std::vector<std::string> readList(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error(file + ": cannot be read");
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // The name is also the file's: one plain path component, no list syntax.
        if (line.find('/') != std::string::npos || line[0] == ' ' || line[0] == ';' || line[0] == '.')
            throw std::runtime_error(file + ": \"" + line + "\" cannot name a preset file");
        // A second "Pad" line throws here rather than writing Pad.aupreset twice.
        if (!seen.insert(line).second)
            throw std::runtime_error(file + ": \"" + line + "\" is listed twice");
        names.push_back(line);
    }
    if (names.empty() || names.size() > 128)
        throw std::runtime_error(file + ": lists " + std::to_string(names.size()) + " presets, not 1 to 128");
    return names;
}

// Returns the first index whose program name matches exactly; the buffer is zeroed and one byte
// longer than the maximum name, so a full-length name still ends in a terminator.
VstInt32 findProgram(VSTPlugIn& plugIn, const std::string& name)
{
    for (VstInt32 i = 0; i < plugIn.getProgramCount(); ++i) {
        char text[kVstMaxProgNameLen + 1] = {};
        if (plugIn.getProgramName(i, text) && name == text)
            return i;
    }
    throw std::runtime_error("the factory bank has no program \"" + name + "\"");
}

// Builds the .aupreset dictionary: version 1, the three registration codes, the preset name and
// the FXP bytes under "vstdata". It saves the dictionary to file and then makes that file readable
// by everyone.
void writePreset(const Registration& registration, const std::string& name, const std::vector<unsigned char>& fxp,
                 const std::string& file)
{
    CFMutableDictionaryRef preset = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    CFStringRef presetName = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    CFDataRef data = CFDataCreate(nullptr, fxp.data(), CFIndex(fxp.size()));
    // The three CF objects are created before the try, so both the failure path and the normal
    // path release each once; a failure is rethrown with the file path in front.
    try {
        addIntToDictionary(preset, CFSTR("version"), 1);
        addIntToDictionary(preset, CFSTR("type"), registration.type);
        addIntToDictionary(preset, CFSTR("subtype"), registration.subtype);
        addIntToDictionary(preset, CFSTR("manufacturer"), registration.manufacturer);
        CFDictionarySetValue(preset, CFSTR("name"), presetName);
        CFDictionarySetValue(preset, CFSTR("vstdata"), data);
        saveProperties(preset, file);
        if (chmod(file.c_str(), 0644) != 0)
            throw std::runtime_error("cannot be made readable");
    } catch (const std::exception& e) {
        CFRelease(data);
        CFRelease(presetName);
        CFRelease(preset);
        throw std::runtime_error(file + ": " + e.what());
    }
    CFRelease(data);
    CFRelease(presetName);
    CFRelease(preset);
}

// Presets of an earlier list would stay in the bundle unnamed: they go.
void removeOtherPresets(const std::string& folder, const std::set<std::string>& keep)
{
    // A missing folder leaves nothing to remove.
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    // Paths are collected first and unlinked only after closedir, so the folder does not change
    // while it is listed; unlink failures are ignored.
    std::vector<std::string> gone;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // keep holds bare names such as "Pad.aupreset", compared with d_name; a file named only
        // ".aupreset" is left alone.
        if (name.size() > 9 && name.compare(name.size() - 9, 9, ".aupreset") == 0 && !keep.count(name))
            gone.push_back(folder + "/" + name);
    }
    closedir(listing);
    for (const std::string& file : gone)
        unlink(file.c_str());
}

// Reads and checks the registration and the list before loading the plug-in, so a bad list fails
// without running plug-in code. It then writes the presets in list order, removes stale ones, and
// writes the factory list.
void run(const std::string& bundlePath, const std::string& listFile)
{
    const Registration registration = readRegistration(bundlePath);
    const std::vector<std::string> names = readList(listFile);
    const std::string resources = bundlePath + "/Contents/Resources";

    VSTBundle* bundle = VSTBundle::create(bundlePath);
    if (!bundle)
        throw std::runtime_error(bundlePath + ": no bundle");
    QuietHost host;
    // The sample rate and block size only serve to open the plug-in; no audio is processed.
    VSTPlugIn plugIn(host, bundle, 44100.0f, 512);
    bundle->release();
    plugIn.open();
    // Each preset stores a program chunk as FXP data, so a plug-in without chunks cannot supply
    // one.
    if (!plugIn.hasProgramChunks())
        throw std::runtime_error(bundlePath + ": the plug-in keeps no program chunks");

    std::set<std::string> files;
    std::string list = "; Factory presets offered to AudioUnit hosts, written by vlt2-presetgen from\n"
                       "; tools/presetgen/factory-presets.txt: one .aupreset file of this folder a line.\n";
    // Programs are found by name, so the factory list follows the LIST file: with "Lead" then
    // "Pad", it reads "Lead.aupreset" then "Pad.aupreset" whatever their bank positions.
    for (const std::string& name : names) {
        plugIn.setCurrentProgram(findProgram(plugIn, name));
        const std::string file = name + ".aupreset";
        // createFXP runs after setCurrentProgram, so it captures the program just selected.
        writePreset(registration, name, plugIn.createFXP(), resources + "/" + file);
        files.insert(file);
        list += file + "\n";
    }
    // Only after every preset is written does files hold the full set to keep.
    removeOtherPresets(resources, files);
    // Last, so that a build stopped before here runs the tool again.
    const std::string factoryList = resources + "/TDFactoryPresets.txt";
    // Installed bundles are read by every user of the machine (the presets too, above).
    if (!cf::writeFileAtomically(factoryList, list.data(), list.size()) || chmod(factoryList.c_str(), 0644) != 0)
        throw std::runtime_error(factoryList + ": cannot be written");
    std::printf("vlt2-presetgen: %zu factory presets\n", names.size());
}

} // namespace

// Exit status is 2 for a wrong argument count, 1 for any std::exception from run, printed with its
// message, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vlt2-presetgen BUNDLE LIST\n");
        return 2;
    }
    try {
        run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vlt2-presetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
