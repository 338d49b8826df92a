// The component's presets through its entry: the preset dictionary of
// ClassInfo, factory presets, the current preset, and VST preset files
// converted in the user's preset folder. Against the probe with programs of
// its own, and our bundle with the factory presets the build makes.
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"
#include "tests/auwrapper/ComponentTestSupport.h"
#include "tests/auwrapper/HandleProbe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using Bytes = std::vector<unsigned char>;
using handleprobe::Programs;
using handleprobe::State;

// Path of the bundle the build makes, whose factory presets the TandemPresets tests read.
const std::string kBundle = VOLANTOR_BUNDLE_DIR;
constexpr OSStatus kInvalidValue = kAudioUnitErr_InvalidPropertyValue;
// Status the tests expect when a dictionary lacks a required key, as opposed to kInvalidValue for
// a key with a wrong value.
constexpr OSStatus kTandemFailure = -32767;

// An environment variable set for a scope, its old value back after.
class ScopedVariable
{
public:
    // Records whether the variable existed before overwriting it, so the destructor can put the
    // old value back or remove the variable.
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name);
        if ((hadValue = old != nullptr))
            previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive this object; every caller here
    // passes a literal.
    const char* name;
    std::string previous;
    bool hadValue = false;
};

// An open instance, registered under `name`, closed with the test.
struct Instance : OpenInstance
{
    explicit Instance(const ComponentModule& module, RecordingServices* host = nullptr,
                      const char* name = "Test: Component")
        : OpenInstance(module, host, name)
    {
    }
    // Reaches the probe's State through the effect's object pointer, so it only makes sense for
    // instances of the probe module.
    State& probe() const { return *static_cast<State*>(plugIn().getEffect()->object); }
};

// ---- Bytes and values

void be32(Bytes& to, std::uint32_t v)
{
    // Writes big-endian: 0x01020304 becomes the bytes 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back((unsigned char)(v >> shift));
}

void text(Bytes& to, const std::string& s, std::size_t size)
{
    // Pads with zero bytes, or cuts the text short, to exactly `size` bytes: "Field" in a 28-byte
    // field gets 23 zeros.
    for (std::size_t i = 0; i < size; ++i)
        to.push_back(i < s.size() ? (unsigned char)s[i] : 0);
}

// The probe's program chunk: 24 name bytes, 4 floats.
Bytes probeChunk(const std::string& name, float value)
{
    Bytes b;
    // The name field is kVstMaxProgNameLen bytes, and the floats follow in the machine's own byte
    // order; with 4 parameters the chunk is 40 bytes, which gives the 60 + 40 that ClassInfo is
    // expected to hold.
    text(b, name, kVstMaxProgNameLen);
    for (int i = 0; i < handleprobe::kParameters; ++i) {
        const float v = value;
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        b.insert(b.end(), p, p + sizeof v);
    }
    return b;
}

// An 'FPCh' record: `field` in the name field, the chunk after it.
Bytes fpCh(const std::string& field, const Bytes& chunk, VstInt32 id = handleprobe::kUniqueID)
{
    Bytes b;
    text(b, "CcnK", 4);
    // The size field counts everything after the magic and itself: a 40-byte chunk gives 60 + 40 -
    // 8 = 92.
    be32(b, std::uint32_t(60 + chunk.size() - 8));
    text(b, "FPCh", 4);
    be32(b, 1);
    // A record built with any other id is one the component is expected to refuse or skip.
    be32(b, std::uint32_t(id));
    be32(b, 3);
    be32(b, 4);
    // Four 4-byte fields plus 16 earlier bytes and this 28-byte field bring the header to 56
    // bytes, and the chunk size makes it 60.
    text(b, field, 28);
    be32(b, std::uint32_t(chunk.size()));
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
}

// Uses the same name in the record's field and in the chunk's own name bytes.
Bytes programData(const std::string& name, float value) { return fpCh(name, probeChunk(name, value)); }

CFStringRef cfString(const std::string& text)
{
    // Returns a string the caller owns and must release.
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

std::string textOf(CFTypeRef value)
{
    // Anything that is not a string, and a string that has no direct UTF-8 pointer, both read as
    // "<not a string>".
    const char* text = CFGetTypeID(value) == CFStringGetTypeID()
                           ? CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8)
                           : nullptr;
    return text ? text : "<not a string>";
}

CFTypeRef valueOf(CFDictionaryRef dictionary, const char* key)
{
    CFStringRef name = cfString(key);
    // The value is neither retained nor copied here, so it lives only as long as the dictionary
    // does.
    CFTypeRef value = CFDictionaryGetValue(dictionary, name);
    CFRelease(name);
    return value;
}

SInt64 numberOf(CFDictionaryRef dictionary, const char* key)
{
    SInt64 value = -999;
    CFTypeRef number = valueOf(dictionary, key);
    // -999 marks a value that is not a number or does not fit in 64 bits.
    if (CFGetTypeID(number) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &value))
        return -999;
    return value;
}

Bytes dataOf(CFDictionaryRef dictionary, const char* key = "vstdata")
{
    CFTypeRef data = valueOf(dictionary, key);
    // A value that is not data gives an empty byte vector.
    if (CFGetTypeID(data) != CFDataGetTypeID())
        return {};
    const UInt8* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    return Bytes(bytes, bytes + CFDataGetLength(static_cast<CFDataRef>(data)));
}

// Sets `key` to a value made for it (released here); null removes the key.
void put(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value)
{
    // The dictionary's callbacks retain the value, so releasing it here leaves the dictionary as
    // its only owner; callers that still need the value must retain it first.
    CFStringRef name = cfString(key);
    if (value) {
        CFDictionarySetValue(dictionary, name, value);
        CFRelease(value);
    } else {
        CFDictionaryRemoveValue(dictionary, name);
    }
    CFRelease(name);
}

// Both helpers return objects the caller owns, which is why they can be passed straight to put.
CFNumberRef cfNumber(SInt64 value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); }
CFDataRef cfData(const Bytes& bytes) { return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())); }

// A preset dictionary for the probe's component, as a file or a host holds it.
CFMutableDictionaryRef presetFor(const std::string& name, const Bytes& vstdata)
{
    // The CFType callbacks retain keys and values, which put relies on when it releases its own
    // reference.
    CFMutableDictionaryRef preset = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    // The identity fields match the probe bundle's, which the ClassInfo test expects the component
    // to report.
    put(preset, "version", cfNumber(1));
    put(preset, "type", cfNumber(FourCC("aumu")));
    put(preset, "subtype", cfNumber(FourCC("Test")));
    put(preset, "manufacturer", cfNumber(FourCC("TdQr")));
    put(preset, "name", cfString(name));
    put(preset, "vstdata", cfData(vstdata));
    return preset;
}

void writePresetFile(const std::string& file, CFPropertyListRef preset)
{
    // An assertion failure here returns only from this helper, so the calling test carries on.
    ASSERT_TRUE(cf::writePropertyListToFile(preset, file));
}

void writeFile(const std::string& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary) << content;
}

void writeFile(const std::string& file, const Bytes& content)
{
    // Writes the bytes unchanged; the count is cast for the stream's write call.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), long(content.size()));
}

Bytes readFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    // A folder that does not exist gives an empty set instead of throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

CFDictionaryRef classInfo(AudioUnit unit, OSStatus* status = nullptr)
{
    // Hands back the dictionary the unit returns, which the tests release themselves.
    CFPropertyListRef value = nullptr;
    UInt32 size = sizeof value;
    const OSStatus result = AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &value,
                                                 &size);
    if (status)
        *status = result;
    return static_cast<CFDictionaryRef>(value);
}

OSStatus setClassInfo(AudioUnit unit, CFPropertyListRef value)
{
    // ClassInfo is passed as the address of the reference, with the size of a pointer.
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &value, sizeof value);
}

AUPreset currentPreset(AudioUnit unit, AudioUnitPropertyID id = kAudioUnitProperty_CurrentPreset)
{
    // -99 shows whether the unit actually wrote a preset number.
    AUPreset preset{-99, nullptr};
    UInt32 size = sizeof preset;
    EXPECT_EQ(AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, &preset, &size), noErr);
    return preset;
}

OSStatus selectPreset(AudioUnit unit, SInt32 number)
{
    // Only the number is set: factory presets are chosen by number.
    AUPreset preset{number, nullptr};
    return AudioUnitSetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &preset,
                                sizeof preset);
}

// The factory preset list as a host reads it: {number, name} of each entry.
std::vector<std::pair<SInt32, std::string>> factoryPresetsOf(AudioUnit unit, CFArrayRef* keep = nullptr)
{
    // The unit hands over the array; it is released here unless the caller asks to keep it through
    // `keep`.
    CFArrayRef list = nullptr;
    UInt32 size = sizeof list;
    std::vector<std::pair<SInt32, std::string>> entries;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &list, &size) != noErr)
        return entries;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        // Each element is a pointer to an AUPreset, not a CF object, and is read that way.
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(list, i));
        entries.emplace_back(preset->presetNumber, textOf(preset->presetName));
    }
    if (keep)
        *keep = list;
    else
        CFRelease(list);
    return entries;
}

// A component bundle around the probe, which keeps programs of its own.
class ProbePresets : public ::testing::Test
{
protected:
    // Each call builds a separate bundle named `name` in the same scratch folder and remembers its
    // Resources folder, where the tests write factory lists and preset files.
    std::string bundle(const ComponentConfig& config = {}, const std::string& name = "Presets")
    {
        const std::string made = makeComponentBundle(folder.path, name, probeModule("handle-probe"), config);
        resources = made + "/Contents/Resources";
        return made;
    }

    ScratchFolder folder;
    std::string resources;
    RecordingServices host;
    // Members are built in order, so the probe's programs variable is already set when bundle()
    // runs and instances open, and it is restored when the fixture goes.
    ScopedVariable programs{handleprobe::kProgramsVariable, "1"};
};

} // namespace

// ---- The preset dictionary

TEST_F(ProbePresets, ClassInfoHoldsTheProgramOrTheBankWithTheComponentsIdentity)
{
    struct Case
    {
        const char* presetIsFXB;
        const char* form;
        std::size_t size;
    };
    // FPCh is a 60-byte header plus one 40-byte program, 100 bytes; FBCh is a 160-byte header plus
    // 128 programs of 40 bytes, 5280 bytes.
    for (const Case& c : {Case{"false", "FPCh", 60 + 40}, Case{"true", "FBCh", 160 + 128 * 40}}) {
        SCOPED_TRACE(c.form);
        ComponentConfig config;
        config.presetIsFXB = c.presetIsFXB;
        ComponentModule module(bundle(config, c.form));
        Instance instance(module, &host);
        ASSERT_EQ(instance.result, noErr);
        // The program is changed in the plug-in directly, so the host has not heard of it before
        // ClassInfo is read.
        instance.plugIn().setCurrentProgram(4);
        State& probe = instance.probe();
        const int heard = host.propertyEvents(kAudioUnitProperty_CurrentPreset);
        CFDictionaryRef preset = classInfo(instance.unit());
        ASSERT_EQ(CFGetTypeID(preset), CFDictionaryGetTypeID());
        // Seven keys: version, type, subtype, manufacturer, ProgramNumber, name and vstdata.
        EXPECT_EQ(CFDictionaryGetCount(preset), 7);
        EXPECT_EQ(numberOf(preset, "version"), 1);
        EXPECT_EQ(numberOf(preset, "type"), FourCC("aumu"));
        EXPECT_EQ(numberOf(preset, "subtype"), FourCC("Test"));
        EXPECT_EQ(numberOf(preset, "manufacturer"), FourCC("TdQr"));
        EXPECT_EQ(numberOf(preset, "ProgramNumber"), 4);
        // Named as the program it carries, which the current preset now follows.
        EXPECT_EQ(textOf(valueOf(preset, "name")), "Program 4");
        EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_CurrentPreset), heard + 1);
        const Bytes vstdata = dataOf(preset);
        ASSERT_EQ(vstdata.size(), c.size);
        // Bytes 8 to 11 follow "CcnK" and the size field and hold the record's kind.
        EXPECT_EQ(std::string(vstdata.begin() + 8, vstdata.begin() + 12), c.form);

        // The dictionary brings the state back: the program's, or every program's.
        const Programs saved(probe);
        std::strcpy(probe.names[4], "Changed");
        std::fill(std::begin(probe.parameters), std::end(probe.parameters), 0.5f);
        // Only the bank carries program 100, so only then is it changed, and setting the
        // dictionary must undo it.
        if (c.presetIsFXB == std::string("true"))
            std::strcpy(probe.names[100], "Changed");
        EXPECT_EQ(setClassInfo(instance.unit(), preset), noErr);
        EXPECT_TRUE(Programs(probe) == saved);
        CFRelease(preset);
    }
}

TEST(TandemPresets, ClassInfoRoundTripsBetweenInstancesOfOurBundle)
{
    // An index into the bundle's parameters, used to check that a value set on one instance
    // reaches another.
    constexpr VstInt32 kMasterVolume = 576;
    ComponentModule module(kBundle);
    Instance a(module);
    ASSERT_EQ(a.result, noErr);
    a.plugIn().setCurrentProgram(17);
    a.plugIn().setParameter(kMasterVolume, 0.3125f);
    CFDictionaryRef out = classInfo(a.unit());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(numberOf(out, "ProgramNumber"), 17);

    RecordingServices host;
    Instance b(module, &host);
    ASSERT_EQ(b.result, noErr);
    // The second instance must start with a different value, or the check after loading would
    // prove nothing.
    ASSERT_NE(b.plugIn().getParameter(kMasterVolume), 0.3125f);
    EXPECT_EQ(setClassInfo(b.unit(), out), noErr);
    EXPECT_EQ(b.plugIn().getCurrentProgram(), 17);
    EXPECT_EQ(b.plugIn().getParameter(kMasterVolume), 0.3125f);
    // Loading the dictionary notifies the host once for CurrentPreset and once for PresentPreset.
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_CurrentPreset), 1);
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_PresentPreset), 1);
    CFDictionaryRef again = classInfo(b.unit());
    ASSERT_NE(again, nullptr);
    // Reading ClassInfo back gives the same vstdata bytes the first instance wrote.
    EXPECT_EQ(dataOf(again), dataOf(out));
    EXPECT_EQ(numberOf(again, "ProgramNumber"), 17);
    CFRelease(again);
    CFRelease(out);
}

TEST_F(ProbePresets, RefusedDictionariesLeaveThePlugInAsItWas)
{
    ComponentConfig config;
    // With the name taken on load, even the program name would change if a bad dictionary got
    // through, which the comparison below would catch.
    config.updateNameOnLoad = "true";
    ComponentModule module(bundle(config));
    Instance instance(module, &host);
    ASSERT_EQ(instance.result, noErr);
    const Bytes good = programData("Loaded", 0.75f);
    Bytes cut = good;
    // One byte short of a valid record.
    cut.resize(cut.size() - 1);

    struct Case
    {
        const char* what;
        const char* key;
        CFTypeRef value; // null: the key removed
        OSStatus status;
    };
    // Each case starts from a valid dictionary and changes one key; the first ten end in
    // kInvalidValue, the three removed keys in kTandemFailure.
    const Case cases[] = {
        {"version 2", "version", cfNumber(2), kInvalidValue},
        {"another type", "type", cfNumber(FourCC("aufx")), kInvalidValue},
        {"another subtype", "subtype", cfNumber(FourCC("Tesu")), kInvalidValue},
        {"another manufacturer", "manufacturer", cfNumber(FourCC("Othr")), kInvalidValue},
        {"a manufacturer as text", "manufacturer", cfString("TdQr"), kInvalidValue},
        {"a program number as text", "ProgramNumber", cfString("6"), kInvalidValue},
        {"a name that is a number", "name", cfNumber(5), kInvalidValue},
        {"vstdata as text", "vstdata", cfString("CcnK"), kInvalidValue},
        {"vstdata cut short", "vstdata", cfData(cut), kInvalidValue},
        {"vstdata of another plug-in", "vstdata", cfData(fpCh("Other", probeChunk("Other", 0.5f), 0x4F746872)),
         kInvalidValue},
        {"no version", "version", nullptr, kTandemFailure},
        {"no name", "name", nullptr, kTandemFailure},
        {"no vstdata", "vstdata", nullptr, kTandemFailure},
    };
    instance.plugIn().setCurrentProgram(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFMutableDictionaryRef preset = presetFor("Host Name", good);
        put(preset, "ProgramNumber", cfNumber(6));
        // put releases the value, so it is retained first to keep it alive until the release at
        // the end of the case.
        if (c.value)
            CFRetain(c.value);
        put(preset, c.key, c.value);
        const Programs before(instance.probe());
        // A refused dictionary must also send the host no events at all.
        const std::size_t events = host.events.size();
        EXPECT_EQ(setClassInfo(instance.unit(), preset), c.status);
        EXPECT_TRUE(Programs(instance.probe()) == before);
        EXPECT_EQ(host.events.size(), events);
        CFRelease(preset);
        if (c.value)
            CFRelease(c.value);
    }
    // Not a dictionary at all, or nothing.
    CFStringRef notADictionary = cfString("a preset");
    EXPECT_EQ(setClassInfo(instance.unit(), notADictionary), kInvalidValue);
    // A null value is refused like a wrong type.
    EXPECT_EQ(setClassInfo(instance.unit(), nullptr), kInvalidValue);
    CFRelease(notADictionary);
    EXPECT_STREQ(instance.probe().names[3], "Program 3");
    EXPECT_EQ(instance.probe().current, 3);
}

TEST_F(ProbePresets, TheProgramNumberChoosesTheProgramLoaded)
{
    ComponentModule module(bundle());
    Instance instance(module, &host);
    ASSERT_EQ(instance.result, noErr);
    struct Case
    {
        const char* what;
        CFTypeRef number; // null: no key
        VstInt32 program;
    };
    const double fraction = 2.5;
    // Only 7 and 127 are taken as is; a missing key, -3, 128 and 2.5 all load into program 0,
    // although program 5 is current before each case.
    const Case cases[] = {
        {"none", nullptr, 0},
        {"7", cfNumber(7), 7},
        {"127", cfNumber(127), 127},
        {"-3", cfNumber(-3), 0},
        {"128, past the programs", cfNumber(128), 0},
        {"2.5", CFNumberCreate(nullptr, kCFNumberFloat64Type, &fraction), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        instance.plugIn().setCurrentProgram(5);
        // Marks the expected program so that "Loaded" shows the chunk really went there.
        std::strcpy(instance.probe().names[c.program], "Before");
        CFMutableDictionaryRef preset = presetFor("Host Name", programData("Loaded", 0.75f));
        put(preset, "ProgramNumber", c.number);
        ASSERT_EQ(setClassInfo(instance.unit(), preset), noErr);
        EXPECT_EQ(instance.probe().current, c.program);
        EXPECT_STREQ(instance.probe().names[c.program], "Loaded");
        // The chunk sets every parameter to 0.75, so parameter 0 shows that values were loaded
        // too.
        EXPECT_EQ(instance.probe().parameters[0], 0.75f);
        CFRelease(preset);
    }
}

TEST_F(ProbePresets, UpdateNameOnLoadGivesTheProgramThePresetsName)
{
    struct Case
    {
        const char* updateNameOnLoad;
        const char* programName;
    };
    // "A host name of 24 chars!" is exactly 24 characters; with the option off the program keeps
    // the chunk's own name "Inside", not the record's "Field".
    for (const Case& c : {Case{"true", "A host name of 24 chars!"}, Case{"false", "Inside"}}) {
        SCOPED_TRACE(c.updateNameOnLoad);
        ComponentConfig config;
        config.updateNameOnLoad = c.updateNameOnLoad;
        ComponentModule module(bundle(config, std::string("Name") + c.updateNameOnLoad));
        Instance instance(module, &host);
        ASSERT_EQ(instance.result, noErr);
        // Longer than a program name: cut to 24 characters.
        CFMutableDictionaryRef preset = presetFor("A host name of 24 chars! and more",
                                                  fpCh("Field", probeChunk("Inside", 0.25f)));
        ASSERT_EQ(setClassInfo(instance.unit(), preset), noErr);
        EXPECT_STREQ(instance.probe().names[0], c.programName);
        const AUPreset current = currentPreset(instance.unit());
        // After loading a dictionary the current preset is a user preset, -1, named as the program
        // is.
        EXPECT_EQ(current.presetNumber, -1);
        EXPECT_EQ(textOf(current.presetName), c.programName);
        CFRelease(preset);
    }
}

// ---- Factory presets

TEST_F(ProbePresets, FactoryListsLoadUntilTheFirstPresetThatFails)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::string list;
        Names names;
    };
    std::string many;
    // Alternates two names 130 times; the expected list holds 128 empty names, so only the count
    // and numbering are checked.
    for (int i = 0; i < 130; ++i)
        many += (i % 2 ? "one.aupreset\n" : "two.aupreset\n");
    const Case cases[] = {
        {"a comment, then a name after two spaces", "; factory\n  one.aupreset\n", {"One"}},
        {"every line ending, blank lines",
         "one.aupreset\r\ntwo.aupreset\r\n\n   \rone.aupreset",
         {"One", "Two", "One"}},
        {"a missing file ends the list", "one.aupreset\nmissing.aupreset\ntwo.aupreset\n", {"One"}},
        {"text that is no property list", "two.aupreset\nnotes.aupreset\none.aupreset", {"Two"}},
        {"a list that is no dictionary", "array.aupreset\none.aupreset", {}},
        {"a preset without its name", "one.aupreset\nnameless.aupreset\ntwo.aupreset", {"One"}},
        {"a preset whose data is text", "textdata.aupreset\none.aupreset", {}},
        {"a preset of another plug-in", "one.aupreset\nforeign.aupreset", {"One"}},
        {"a name with a path", "one.aupreset\n../one.aupreset\ntwo.aupreset", {"One"}},
        {"nothing at all", "", {}},
        {"only comments", ";one.aupreset\n ;two.aupreset\n", {}},
        {"130 names: the first 128", many, Names(128, "")},
    };
    const std::string module = bundle();
    CFMutableDictionaryRef one = presetFor("One", programData("One", 0.25f));
    CFMutableDictionaryRef two = presetFor("Two", programData("Two", 0.5f));
    CFMutableDictionaryRef nameless = presetFor("Nameless", programData("Nameless", 0.5f));
    put(nameless, "name", nullptr);
    // vstdata is replaced by a string, so this preset's data is not bytes.
    CFMutableDictionaryRef textData = presetFor("Text", {});
    put(textData, "vstdata", cfString("CcnK"));
    CFMutableDictionaryRef foreign = presetFor("Foreign", fpCh("Foreign", probeChunk("F", 0.5f), 0x4F746872));
    // A valid property list that is an array, not a dictionary.
    const void* values[] = {one};
    CFArrayRef array = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
    writePresetFile(resources + "/one.aupreset", one);
    writePresetFile(resources + "/two.aupreset", two);
    writePresetFile(resources + "/nameless.aupreset", nameless);
    writePresetFile(resources + "/textdata.aupreset", textData);
    writePresetFile(resources + "/foreign.aupreset", foreign);
    writePresetFile(resources + "/array.aupreset", array);
    // Written into the Contents folder so the file exists, and only the path in the list's name
    // can stop it.
    writePresetFile(resources + "/../one.aupreset", one);
    // XML cut short, which no property list reader can parse.
    writeFile(resources + "/notes.aupreset", "<plist><dict><key>name</key>");
    for (CFTypeRef value : {CFTypeRef(one), CFTypeRef(two), CFTypeRef(nameless), CFTypeRef(textData),
                            CFTypeRef(foreign), CFTypeRef(array)})
        CFRelease(value);

    ComponentModule component(module);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the list and opens a new instance of the same module, so the list is
        // read again on every open.
        writeFile(resources + "/TDFactoryPresets.txt", c.list);
        Instance instance(component);
        ASSERT_EQ(instance.result, noErr);
        const auto entries = factoryPresetsOf(instance.unit());
        ASSERT_EQ(entries.size(), c.names.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entries are numbered from 0 in list order.
            EXPECT_EQ(entries[i].first, SInt32(i));
            if (!c.names[i].empty()) {
                EXPECT_EQ(entries[i].second, c.names[i]);
            }
        }
        UInt32 size = 0;
        Boolean writable = true;
        // An empty list makes the property itself unavailable; otherwise its info reads normally.
        EXPECT_EQ(AudioUnitGetPropertyInfo(instance.unit(), kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global,
                                           0, &size, &writable),
                  entries.empty() ? OSStatus(kAudioUnitErr_InvalidProperty) : OSStatus(noErr));
    }
}

TEST_F(ProbePresets, AMissingFactoryListKeepsTheComponentClosed)
{
    ComponentModule module(bundle());
    std::filesystem::remove(resources + "/TDFactoryPresets.txt");
    Instance instance(module);
    // Without the list the open fails with fnfErr and the instance keeps no storage.
    EXPECT_EQ(instance.result, fnfErr);
    EXPECT_EQ(instance.record->storage, nullptr);
}

TEST_F(ProbePresets, SelectingAFactoryPresetLoadsItAndMakesItCurrent)
{
    ComponentModule module(bundle());
    CFMutableDictionaryRef one = presetFor("One", programData("One", 0.25f));
    CFMutableDictionaryRef two = presetFor("Two", programData("Two", 0.5f));
    writePresetFile(resources + "/One.aupreset", one);
    writePresetFile(resources + "/Two.aupreset", two);
    CFRelease(one);
    CFRelease(two);
    writeFile(resources + "/TDFactoryPresets.txt", "One.aupreset\nTwo.aupreset\n");

    CFArrayRef kept = nullptr;
    {
        Instance instance(module, &host);
        ASSERT_EQ(instance.result, noErr);
        const AudioUnit unit = instance.unit();
        instance.plugIn().setCurrentProgram(8);
        ASSERT_EQ(factoryPresetsOf(unit, &kept).size(), 2u);

        // Preset 1 is loaded into the current program, 8, which stays current.
        EXPECT_EQ(selectPreset(unit, 1), noErr);
        EXPECT_EQ(instance.probe().current, 8);
        EXPECT_STREQ(instance.probe().names[8], "Two");
        EXPECT_EQ(instance.probe().parameters[3], 0.5f);
        EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_CurrentPreset), 1);
        EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_PresentPreset), 1);
        for (AudioUnitPropertyID id : {kAudioUnitProperty_CurrentPreset, kAudioUnitProperty_PresentPreset}) {
            const AUPreset current = currentPreset(unit, id);
            EXPECT_EQ(current.presetNumber, 1);
            EXPECT_EQ(textOf(current.presetName), "Two");
            // Only the PresentPreset read hands its name over, so only that one is released.
            if (id == kAudioUnitProperty_PresentPreset)
                CFRelease(current.presetName);
        }
        // Numbers past the list change nothing.
        const Programs before(instance.probe());
        // The list has two entries, so 2 and the largest SInt32 are both out of range.
        EXPECT_EQ(selectPreset(unit, 2), kInvalidValue);
        EXPECT_EQ(selectPreset(unit, 0x7FFFFFFF), kInvalidValue);
        EXPECT_TRUE(Programs(instance.probe()) == before);
        EXPECT_EQ(currentPreset(unit).presetNumber, 1);
        EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_CurrentPreset), 1);

        // The program renamed in the plug-in: a user preset again.
        instance.plugIn().setCurrentProgramName("Mine");
        const AUPreset mine = currentPreset(unit);
        EXPECT_EQ(mine.presetNumber, -1);
        EXPECT_EQ(textOf(mine.presetName), "Mine");
        // The first factory preset can still be chosen after the program was renamed.
        EXPECT_EQ(selectPreset(unit, 0), noErr);
        EXPECT_EQ(currentPreset(unit).presetNumber, 0);
    }
    // The host's list outlives the component: its entries are the list's own.
    ASSERT_EQ(CFArrayGetCount(kept), 2);
    const auto* second = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(kept, 1));
    EXPECT_EQ(second->presetNumber, 1);
    EXPECT_EQ(textOf(second->presetName), "Two");
    CFRelease(kept);
}

TEST(TandemPresets, OurBundleOffersProgramsOfItsBankAsFactoryPresets)
{
    ComponentModule module(kBundle);
    RecordingServices host;
    Instance instance(module, &host);
    ASSERT_EQ(instance.result, noErr);
    const auto presets = factoryPresetsOf(instance.unit());
    // The bundle's list is expected to hold between 12 and 20 presets, each named after one of its
    // programs.
    ASSERT_GE(presets.size(), 12u);
    ASSERT_LE(presets.size(), 20u);
    std::set<std::string> programs;
    for (VstInt32 p = 0; p < instance.plugIn().getProgramCount(); ++p) {
        char name[kVstMaxProgNameLen + 1] = {};
        instance.plugIn().getProgramName(p, name);
        programs.insert(name);
    }
    // Selecting each preset must load it into program 100, which stays current.
    instance.plugIn().setCurrentProgram(100);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(presets[i].second);
        // Installed for every user of the machine.
        const auto others = std::filesystem::perms::others_read;
        EXPECT_EQ(
            std::filesystem::status(kBundle + "/Contents/Resources/" + presets[i].second + ".aupreset").permissions() &
                others,
            others);
        EXPECT_EQ(presets[i].first, SInt32(i));
        EXPECT_EQ(programs.count(presets[i].second), 1u);
        ASSERT_EQ(selectPreset(instance.unit(), SInt32(i)), noErr);
        const AUPreset current = currentPreset(instance.unit());
        EXPECT_EQ(current.presetNumber, SInt32(i));
        EXPECT_EQ(textOf(current.presetName), presets[i].second);
        EXPECT_EQ(instance.plugIn().getCurrentProgram(), 100);
        // The preset handed out now is the factory preset's program under its name.
        CFDictionaryRef preset = classInfo(instance.unit());
        EXPECT_EQ(textOf(valueOf(preset, "name")), presets[i].second);
        CFRelease(preset);
    }
}

// ---- Converting VST preset files

namespace {

// A user's data folder of its own, with the audio folder in it.
struct UserFolder
{
    // Members are built in declaration order: data, audio and presets, then the variable that
    // points the user's data folder at data.
    explicit UserFolder(const std::string& root)
        : data(root + "/data"), audio(data + "/audio"), presets(audio + "/Presets/Maker/Product"),
          variable("XDG_DATA_HOME", data)
    {
        // Only the audio folder is made here; the presets folder is left for the component to
        // make.
        std::filesystem::create_directories(audio);
    }
    std::string data, audio, presets;
    ScopedVariable variable;
};

} // namespace

TEST_F(ProbePresets, ProgramFilesBecomePresetsOnceInTheUsersFolder)
{
    ComponentConfig config;
    config.autoConvertPresets = "true";
    ComponentModule module(bundle(config));
    UserFolder user(folder.path);
    {
        // The folders are made on the first open.
        Instance instance(module, nullptr, "Maker: Product");
        ASSERT_EQ(instance.result, noErr);
    }
    // The component made Presets/Maker/Product from the name it was registered under.
    ASSERT_TRUE(std::filesystem::is_directory(user.presets));
    const Bytes lead = programData("Lead", 0.25f);
    Bytes broken = lead;
    broken.resize(50);
    writeFile(user.presets + "/Lead.fxp", lead);
    writeFile(user.presets + "/Loud.FXP", programData("Loud", 1.0f));
    writeFile(user.presets + "/.Hidden.fxp", lead);
    writeFile(user.presets + "/notes.txt", lead);
    writeFile(user.presets + "/Broken.fxp", broken);
    writeFile(user.presets + "/Foreign.fxp", fpCh("Foreign", probeChunk("F", 0.5f), 0x4F746872));
    writeFile(user.presets + "/Loud.aupreset", std::string("the user's own"));
    // An extension starting at 251: the name is cut to 246 characters first.
    const std::string longName(250, 'L');
    writeFile(user.presets + "/" + longName + ".fxp", lead);
    std::filesystem::create_directories(user.presets + "/Deeper");
    writeFile(user.presets + "/Deeper/Below.fxp", lead);
    {
        // Spaces around and inside the name still lead to the same folder.
        Instance instance(module, nullptr, "  Maker :  Product  ");
        ASSERT_EQ(instance.result, noErr);
        EXPECT_EQ(instance.probe().current, 0);
        EXPECT_STREQ(instance.probe().names[0], "Program 0"); // program files are not loaded
    }
    // New presets appear only for Lead.fxp and the long name; the hidden file, the text file, the
    // 50-byte file, the other plug-in's file and the subfolder's file gain none, and Loud.aupreset
    // keeps the user's bytes.
    EXPECT_EQ(filesIn(user.presets),
              (std::set<std::string>{"Lead.fxp", "Lead.aupreset", "Loud.FXP", "Loud.aupreset", ".Hidden.fxp",
                                     "notes.txt", "Broken.fxp", "Foreign.fxp", "Deeper", longName + ".fxp",
                                     longName.substr(0, 246) + ".aupreset"}));
    EXPECT_EQ(filesIn(user.presets + "/Deeper"), std::set<std::string>{"Below.fxp"});
    EXPECT_EQ(readFile(user.presets + "/Loud.aupreset"),
              Bytes({'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'o', 'w', 'n'}));
    CFPropertyListRef converted = cf::createPropertyListFromFile(user.presets + "/Lead.aupreset");
    ASSERT_EQ(CFGetTypeID(converted), CFDictionaryGetTypeID());
    auto preset = static_cast<CFDictionaryRef>(converted);
    EXPECT_EQ(textOf(valueOf(preset, "name")), "Lead");
    EXPECT_EQ(dataOf(preset), lead);
    EXPECT_EQ(numberOf(preset, "version"), 1);
    EXPECT_EQ(numberOf(preset, "type"), FourCC("aumu"));
    EXPECT_EQ(numberOf(preset, "subtype"), FourCC("Test"));
    EXPECT_EQ(numberOf(preset, "manufacturer"), FourCC("TdQr"));
    CFRelease(converted);
    CFPropertyListRef cut = cf::createPropertyListFromFile(user.presets + "/" + longName.substr(0, 246) + ".aupreset");
    EXPECT_EQ(textOf(valueOf(static_cast<CFDictionaryRef>(cut), "name")), longName.substr(0, 246));
    CFRelease(cut);

    // A second run leaves what is there.
    const Bytes first = readFile(user.presets + "/Lead.aupreset");
    writeFile(user.presets + "/Lead.fxp", programData("Lead", 0.75f));
    {
        Instance instance(module, nullptr, "Maker: Product");
        ASSERT_EQ(instance.result, noErr);
    }
    EXPECT_EQ(readFile(user.presets + "/Lead.aupreset"), first);
}

TEST_F(ProbePresets, BankFilesBecomeAFolderOfProgramsOrOnePreset)
{
    // Programs named Init, Init, Bass, Init; the rest unnamed.
    Bytes chunk;
    // The fourth name has spaces around it, which stay in its chunk.
    const char* names[] = {"Init", "Init", "Bass", " Init "};
    for (int p = 0; p < handleprobe::kPrograms; ++p) {
        // Program p gets 0.125 × (p mod 8), so program 3 holds 0.375, the value checked below.
        const Bytes program = probeChunk(p < 4 ? names[p] : "", 0.125f * float(p % 8));
        chunk.insert(chunk.end(), program.begin(), program.end());
    }
    Bytes bank;
    text(bank, "CcnK", 4);
    be32(bank, std::uint32_t(160 + chunk.size() - 8));
    text(bank, "FBCh", 4);
    be32(bank, 1);
    be32(bank, std::uint32_t(handleprobe::kUniqueID));
    be32(bank, 3);
    be32(bank, 128);
    // Zeros fill the rest of the header up to 156, where the chunk size goes, making the header
    // 160 bytes.
    bank.resize(156, 0);
    be32(bank, std::uint32_t(chunk.size()));
    bank.insert(bank.end(), chunk.begin(), chunk.end());

    struct Case
    {
        const char* presetIsFXB;
        std::set<std::string> files;
    };
    // Without presetIsFXB the bank becomes a folder of programs and Lead.fxp is converted; with it
    // the bank becomes one preset and Lead.fxp is left alone.
    const Case cases[] = {
        {"false", {"Set.fxb", "Set", "Lead.fxp", "Lead.aupreset"}},
        {"true", {"Set.fxb", "Set.aupreset", "Lead.fxp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presetIsFXB);
        ScratchFolder root;
        UserFolder user(root.path);
        // Here the presets folder exists before the first open, so conversion happens on that
        // open.
        std::filesystem::create_directories(user.presets);
        writeFile(user.presets + "/Set.fxb", bank);
        writeFile(user.presets + "/Lead.fxp", programData("Lead", 0.25f));
        ComponentConfig config;
        config.autoConvertPresets = "true";
        config.presetIsFXB = c.presetIsFXB;
        ComponentModule module(bundle(config, std::string("Bank") + c.presetIsFXB));
        {
            Instance instance(module, nullptr, "Maker: Product");
            ASSERT_EQ(instance.result, noErr);
            // The plug-in's own programs are back after the conversion.
            EXPECT_STREQ(instance.probe().names[0], "Program 0");
            EXPECT_STREQ(instance.probe().names[3], "Program 3");
            EXPECT_EQ(instance.probe().current, 0);
        }
        EXPECT_EQ(filesIn(user.presets), c.files);
        if (c.presetIsFXB == std::string("true")) {
            CFPropertyListRef whole = cf::createPropertyListFromFile(user.presets + "/Set.aupreset");
            // The whole bank record is kept as the preset's data, named after the file.
            EXPECT_EQ(dataOf(static_cast<CFDictionaryRef>(whole)), bank);
            EXPECT_EQ(textOf(valueOf(static_cast<CFDictionaryRef>(whole), "name")), "Set");
            CFRelease(whole);
            continue;
        }
        // Only a repeat of the last converted name is skipped: the last Init is program 3.
        EXPECT_EQ(filesIn(user.presets + "/Set"), (std::set<std::string>{"Init.aupreset", "Bass.aupreset"}));
        CFPropertyListRef init = cf::createPropertyListFromFile(user.presets + "/Set/Init.aupreset");
        ASSERT_EQ(CFGetTypeID(init), CFDictionaryGetTypeID());
        EXPECT_EQ(textOf(valueOf(static_cast<CFDictionaryRef>(init), "name")), "Init");
        const Bytes fxp = dataOf(static_cast<CFDictionaryRef>(init));
        // A 60-byte header plus the 40-byte program.
        ASSERT_EQ(fxp.size(), 100u);
        EXPECT_EQ(Bytes(fxp.begin() + 60, fxp.end()), probeChunk(" Init ", 0.375f));
        CFRelease(init);

        // With the folder there, the bank is not converted again.
        std::filesystem::remove(user.presets + "/Set/Bass.aupreset");
        {
            Instance instance(module, nullptr, "Maker: Product");
            ASSERT_EQ(instance.result, noErr);
        }
        EXPECT_EQ(filesIn(user.presets + "/Set"), std::set<std::string>{"Init.aupreset"});
    }
}

TEST_F(ProbePresets, WithoutTheAudioFolderNothingIsMade)
{
    ComponentConfig config;
    config.autoConvertPresets = "true";
    ComponentModule module(bundle(config));
    ScratchFolder root;
    // Only the data folder's variable is set; no audio folder is made under it.
    ScopedVariable cfData("XDG_DATA_HOME", root.path + "/data");
    Instance instance(module, nullptr, "Maker: Product");
    ASSERT_EQ(instance.result, noErr);
    EXPECT_FALSE(exists(root.path + "/data"));
}
