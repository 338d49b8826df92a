/*
 * Drives a TandemComponent, built over a bundle this executable writes around itself, with
 * arbitrary preset data. The first byte modulo 3 picks one of three modes: a property list parsed
 * from the rest, an aupreset dictionary whose vstdata holds the rest, or a factory-preset list
 * plus an aupreset file. Every input starts from the same stub state, kConfig. A refused ClassInfo
 * must leave the stub's snapshot unchanged, and an accepted one must balance its program loads and
 * survive a round trip through the component's own ClassInfo. A factory list must hold numbered,
 * named entries that can each be selected; with PRESETS_FUZZ_SEEDS set, the initializer instead
 * writes seeds for all three modes and exits.
 */
#include "PresetsFuzzSupport.h"

#include "au/AudioUnit.h"
#include "au/ComponentServices.h"
#include "auwrapper/TandemComponent.h"
#include "auwrapper/TandemDictionary.h"
#include "cf/Bundle.h"
#include "cf/CoreFoundation.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace presetsfuzz;

namespace {

// 1 + 8 + 96 gives 105, or 0x69. The same value resets the stub before every input and before the
// seeds are written.
constexpr unsigned char kConfig = 1 | (4 << 1) | (6 << 4); // chunks, 4 parameters, 6 programs
std::string resources;
ComponentInstanceRecord record{};

// The component bundle around this executable, its stub and its lists.
void makeBundle()
{
    // The bundle is found from the module that holds this function, so the run stops unless the
    // executable sits inside a bundle.
    const std::string bundle = cf::bundleDirectoryFromModulePath(cf::modulePathForAddress((const void*)&makeBundle));
    require(!bundle.empty(), "the fuzzer is not inside a bundle");
    writeFile(bundle + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>CFBundleIdentifier</key><string>fuzz.presets</string>\n"
              "<key>CFBundleExecutable</key><string>PresetDictionaryFuzz</string>\n"
              "<key>TDConfig</key><dict><key>AutoConvertPresets</key><false/><key>PresetIsFXB</key><false/>"
              "<key>UpdateNameOnLoad</key><true/><key>CanDoMonoIO</key><false/></dict>\n</dict>\n</plist>\n");
    resources = bundle + "/Contents/Resources";
    mkdir(resources.c_str(), 0777);
    makeStubBundle(resources);
    // A header line comes first, then one line per stub parameter: identifier i, range 0 to 1,
    // values "=", unit "-" and default 0.
    std::string mapping = "identifier\tname\tminimum\tmaximum\tvalues\tunit\tdefault\n";
    for (int i = 0; i < presetsstub::kMaxParameters; ++i)
        mapping += std::to_string(i) + "\tStub " + std::to_string(i) + "\t0\t1\t=\t-\t0\n";
    writeFile(resources + "/TDParameters.txt", mapping);
    // factoryList rewrites this file for each mode-2 input.
    writeFile(resources + "/TDFactoryPresets.txt", "; none yet\n");
    // This identity matches the type, subtype and manufacturer that presetWith puts in every
    // preset.
    record.description = ComponentDescription{FourCC("aumu"), FourCC("Test"), FourCC("TdQr"), 0, 0};
    std::snprintf(record.name, sizeof record.name, "Fuzz: Presets");
}

// The caller owns the returned number.
CFNumberRef number(SInt64 value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); }

// Takes ownership of value: the dictionary retains it and this call drops the caller's reference,
// so each caller passes a newly created object.
void put(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFDictionarySetValue(dictionary, name, value);
    CFRelease(name);
    CFRelease(value);
}

// vstdata carries the raw bytes and ProgramNumber the given number; a second input byte of 0xFF,
// for example, gives -1. The caller releases the dictionary.
CFMutableDictionaryRef presetWith(const unsigned char* bytes, std::size_t size, SInt64 program)
{
    CFMutableDictionaryRef preset =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    put(preset, "version", number(1));
    put(preset, "type", number(FourCC("aumu")));
    put(preset, "subtype", number(FourCC("Test")));
    put(preset, "manufacturer", number(FourCC("TdQr")));
    put(preset, "name", CFStringCreateWithCString(nullptr, "Fuzzed", kCFStringEncodingUTF8));
    put(preset, "vstdata", CFDataCreate(nullptr, bytes, CFIndex(size)));
    put(preset, "ProgramNumber", number(program));
    return preset;
}

TandemComponent& component()
{
    // makeBundle must run first, because it fills record, which the constructor is given.
    static TandemComponent* made = [] {
        makeBundle();
        return new TandemComponent(&record);
    }();
    return *made;
}

// Sets ClassInfo; a refusal leaves the plug-in as it was.
void setClassInfo(TandemComponent& c, CFPropertyListRef value)
{
    presetsstub::State& s = presetsstub::stateOf(c.getPlugIn().getEffect());
    const presetsstub::Snapshot before(s);
    try {
        // value may be null, or any property-list type, when mode 0 fails to parse a dictionary.
        c.setProperty(sizeof value, &value, 0, kAudioUnitScope_Global, kAudioUnitProperty_ClassInfo);
    } catch (const MacOSException& e) {
        // A bad value may be refused only with kAudioUnitErr_InvalidPropertyValue, and a missing
        // key only with "Missing key in dictionary". In both cases the snapshot must equal the one
        // taken before.
        require(e.getCode() == kAudioUnitErr_InvalidPropertyValue, "ClassInfo refused with another code");
        require(presetsstub::Snapshot(s) == before, "a refused preset changed the plug-in");
        return;
    } catch (const TandemException& e) {
        require(std::strcmp(e.what(), "Missing key in dictionary") == 0, "ClassInfo failed otherwise");
        require(presetsstub::Snapshot(s) == before, "a preset without a key changed the plug-in");
        return;
    }
    require(s.loadsBegun == s.loadsEnded, "a program load was begun and not ended");

    // What the component hands out now loads back to the same state.
    CFPropertyListRef out = nullptr;
    UInt32 size = sizeof out;
    // out is a new reference owned here and released at the end.
    c.getProperty(&size, &out, 0, kAudioUnitScope_Global, kAudioUnitProperty_ClassInfo);
    const presetsstub::Snapshot after(s);
    c.setProperty(sizeof out, &out, 0, kAudioUnitScope_Global, kAudioUnitProperty_ClassInfo);
    const presetsstub::Snapshot reloaded(s);
    // Only values and names are compared between the state after the first load and after
    // reloading the component's own preset.
    require(reloaded.sameValues(after) && reloaded.sameNames(after, true),
            "the component's own preset changed the state");
    CFRelease(out);
}

void factoryList(const unsigned char* bytes, std::size_t size)
{
    // The bytes before the first NUL become the factory list and the bytes after it become
    // fuzz.aupreset. For example, "a\0bc" gives the list "a" and a two-byte preset. Without a NUL,
    // the whole input is the list and the preset file is empty.
    const unsigned char* split = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
    const std::size_t listSize = split ? std::size_t(split - bytes) : size;
    writeFile(resources + "/TDFactoryPresets.txt", bytes, listSize);
    writeFile(resources + "/fuzz.aupreset", split ? split + 1 : bytes, split ? size - listSize - 1 : 0);
    // A new component is made after both files are written and is destroyed on return; the shared
    // component is not touched.
    std::unique_ptr<TandemComponent> c(new TandemComponent(&record));
    CFArrayRef list = nullptr;
    UInt32 listBytes = sizeof list;
    try {
        c->getProperty(&listBytes, &list, 0, kAudioUnitScope_Global, kAudioUnitProperty_FactoryPresets);
    } catch (const MacOSException& e) {
        // Failing to give the list is accepted only with kAudioUnitErr_InvalidProperty.
        require(e.getCode() == kAudioUnitErr_InvalidProperty, "FactoryPresets failed otherwise");
        return;
    }
    const CFIndex count = CFArrayGetCount(list);
    // Entries must be numbered from 0 in order and have CFString names.
    require(count > 0 && count <= TandemComponent::kMaxFactoryPresets, "a factory list of the wrong length");
    for (CFIndex i = 0; i < count; ++i) {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(list, i));
        require(preset && preset->presetNumber == SInt32(i) &&
                    CFGetTypeID(preset->presetName) == CFStringGetTypeID(),
                "a factory entry is not {n, name}");
        AUPreset chosen{SInt32(i), nullptr};
        try {
            // Each entry is selected by its number, and a refusal is accepted only with
            // kAudioUnitErr_InvalidPropertyValue.
            c->setProperty(sizeof chosen, &chosen, 0, kAudioUnitScope_Global, kAudioUnitProperty_CurrentPreset);
        } catch (const MacOSException& e) {
            require(e.getCode() == kAudioUnitErr_InvalidPropertyValue, "selecting failed otherwise");
        }
    }
    CFRelease(list);
}

void writeSeeds(const std::string& folder)
{
    TandemComponent& c = component();
    presetsstub::reset(presetsstub::stateOf(c.getPlugIn().getEffect()), kConfig);
    CFPropertyListRef preset = nullptr;
    UInt32 size = sizeof preset;
    // The ClassInfo of the reset state, written out as XML, is the base of both the classinfo seed
    // and the list seed.
    c.getProperty(&size, &preset, 0, kAudioUnitScope_Global, kAudioUnitProperty_ClassInfo);
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, preset);
    const Bytes fxp = c.getPlugIn().createFXP();
    const Bytes fxb = c.getPlugIn().createFXB();
    // Each seed is the mode byte, then the optional prefix, then the bytes.
    auto seed = [&](const std::string& name, unsigned char mode, const void* bytes, std::size_t length,
                    const std::string& prefix = "") {
        Bytes all{mode};
        all.insert(all.end(), prefix.begin(), prefix.end());
        all.insert(all.end(), static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
        writeFile(folder + "/" + name, all.data(), all.size());
    };
    seed("classinfo", 0, CFDataGetBytePtr(xml), std::size_t(CFDataGetLength(xml)));
    // In mode 1 the byte after the mode is the program number, 3 here and 0 for the bank, and the
    // fxp or fxb bytes become vstdata.
    seed("program", 1, fxp.data(), fxp.size(), std::string(1, '\3'));
    seed("bank", 1, fxb.data(), fxb.size(), std::string(1, '\0'));
    // The list has a comment line, leading spaces, CRLF and bare CR line endings and a name with
    // no file. It is followed by the NUL that ends the list and by the XML preset that becomes
    // fuzz.aupreset.
    const std::string list = "; factory\n  fuzz.aupreset\r\nfuzz.aupreset\rmissing.aupreset\n";
    seed("list", 2, CFDataGetBytePtr(xml), std::size_t(CFDataGetLength(xml)), list + std::string(1, '\0'));
    CFRelease(xml);
    CFRelease(preset);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    component();
    if (const char* seeds = std::getenv("PRESETS_FUZZ_SEEDS")) {
        writeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Mode 1 reads its program number from data[1], so one-byte inputs are skipped in every mode.
    if (size < 2)
        return 0;
    TandemComponent& c = component();
    // Resetting to kConfig keeps each input free of the state the previous one left.
    presetsstub::reset(presetsstub::stateOf(c.getPlugIn().getEffect()), kConfig);
    const unsigned char mode = data[0] % 3;
    if (mode == 0) {
        CFDataRef bytes = CFDataCreate(nullptr, data + 1, CFIndex(size - 1));
        // A failed parse leaves value null, and setClassInfo still passes it to the component.
        CFPropertyListRef value = CFPropertyListCreateWithData(nullptr, bytes, 0, nullptr, nullptr);
        CFRelease(bytes);
        setClassInfo(c, value);
        if (value)
            CFRelease(value);
    } else if (mode == 1) {
        CFMutableDictionaryRef preset = presetWith(data + 2, size - 2, SInt64(std::int8_t(data[1])));
        setClassInfo(c, preset);
        CFRelease(preset);
    } else {
        factoryList(data + 1, size - 1);
    }
    return 0;
}
