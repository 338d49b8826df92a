// The parameter mapping file: its lines against the C library's reading of
// the same pattern, the record each form makes, the lines it drops, endings
// and lengths, the 1024 limit; then through the component on probe bundles
// and on our bundle, whose file the build generates; and the generic file the
// generator writes for any plug-in.
#include "auwrapper/ParameterMapping.h"
#include "auwrapper/ParameterScaling.h"
#include "auwrapper/TandemComponent.h"
#include "auwrapper/TandemException.h"
#include "cf/CoreFoundation.h"
#include "tests/auwrapper/ComponentTestSupport.h"
#include "tests/auwrapper/HandleProbe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace std::string_literals;

namespace {

const std::string kBundle = VOLANTOR_BUNDLE_DIR;
const std::string kParamGen = kBundle + "/../tools/paramgen/vlt2-paramgen";
const std::string kHeading = "identifier\tname\tminimum\tmaximum\tvalues\tunit\tdefault\n";
constexpr AudioUnitParameterOptions kBase = 0xC8000000u;

std::vector<MappedParameter> parse(const std::string& text, std::int32_t count)
{
    return parseParameterMapping(reinterpret_cast<const unsigned char*>(text.data()), text.size(), count);
}

std::vector<std::int32_t> indicesOf(const std::vector<MappedParameter>& mapped)
{
    std::vector<std::int32_t> indices;
    for (const MappedParameter& p : mapped)
        indices.push_back(p.index);
    return indices;
}

std::string text(CFStringRef string)
{
    char buffer[2048] = {};
    if (!string || !CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<none>";
    return buffer;
}

std::vector<std::string> texts(CFArrayRef array)
{
    std::vector<std::string> out;
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
        out.push_back(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
    return out;
}

// The C library reading the same pattern: the reference for the parser.
bool libraryReads(const std::string& line, ParameterLineFields& f)
{
    std::vector<char> identifier(33), name(256), values(1024), unit(256);
    const int read = std::sscanf(line.c_str(), "%32s%*[\t]%255[^\t]%*[\t]%f%*[\t]%f%*[\t]%1023[^\t]%*[\t]%255[^\t]%*[\t]%f",
                                 identifier.data(), name.data(), &f.minimum, &f.maximum, values.data(), unit.data(),
                                 &f.defaultValue);
    f.identifier = identifier.data();
    f.name = name.data();
    f.values = values.data();
    f.unit = unit.data();
    return read == 7;
}

bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// An open instance of a component bundle, closed with the test.
struct Opened
{
    explicit Opened(const std::string& bundle) : module(bundle), record(module.record())
    {
        result = OpenComponentInstance(record.get());
    }
    ~Opened() { CloseComponent(record.get()); }
    AudioUnit unit() const { return record.get(); }
    TandemComponent& component() const { return *reinterpret_cast<TandemComponent*>(record->storage); }

    ComponentModule module;
    std::unique_ptr<ComponentInstanceRecord> record;
    ComponentResult result;
};

std::vector<AudioUnitParameterID> parameterList(AudioUnit unit)
{
    UInt32 size = 0;
    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, nullptr, &size);
    std::vector<AudioUnitParameterID> list(size / 4);
    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, list.data(), &size);
    return list;
}

AudioUnitParameterInfo infoOf(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size),
              noErr);
    return info;
}

std::string writeMapping(const std::string& bundle, const std::string& content)
{
    std::ofstream(bundle + "/Contents/Resources/TDParameters.txt", std::ios::binary) << content;
    return bundle;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

// ---- Lines

TEST(ParameterMappingLine, ReadsExactlyWhatTheLibrarysPatternReads)
{
    const std::string t = "\t";
    struct Case {
        std::string line;
        bool read;
    };
    const Case cases[] = {
        {"0\tVolume\t0\t100\t=\t%\t80", true},
        {"0\t\t\tVolume\t\t0\t\t100\t=\t\t%\t\t\t80", true},
        {"0 Volume 0 100 = % 80", false},
        {"0\tVolume 0 100 = % 80", false},
        {"0\tVolume\t0 \t100\t=\t%\t80", false},  // a number ends at a tab, not a space
        {"0\tVolume\t  0\t100\t=\t%\t80", true},  // spaces before a number are skipped
        {"\v0\tVolume\t0\t100\t=\t%\t80", true},  // and before the identifier
        {"0\tVolume\t0\t100\t=\t%", false},
        {"0\tVolume\t0\t100\t=\t%\t", false},
        {"0\tVolume\t0\t100\t=\t%\t80 and\tmore", true},
        {"0\tVolume\t0\t100\t=\t%\t80abc", true},
        {"0\tVolume\tlow\t100\t=\t%\t80", false},
        {std::string(32, '7') + "\tA\t0\t1\t=\t-\t0", true},
        {std::string(33, '7') + "\tA\t0\t1\t=\t-\t0", false},
        {"0\t" + std::string(255, 'n') + "\t0\t1\t=\t-\t0", true},
        {"0\t" + std::string(256, 'n') + "\t0\t1\t=\t-\t0", false},
        {"0\tA\t0\t1\t" + std::string(1023, 'v') + "\t-\t0", true},
        {"0\tA\t0\t1\t" + std::string(1024, 'v') + "\t-\t0", false},
        {"0\tA\t0\t1\t=\t" + std::string(255, 'u') + "\t0", true},
        {"0\tA\t0\t1\t=\t" + std::string(256, 'u') + "\t0", false},
        // Numbers in every form %f takes, and the ones it refuses.
        {"0\tA\t1e2\t-.5\t=\t-\t+7", true},
        {"0\tA\t0x1p3\t0X.8P-1\t=\t-\t0x1.8", true},
        {"0\tA\t1e\t1E+\t=\t-\t0x1p", true},
        {"0\tA\t0x\t1\t=\t-\t0", false},
        {"0\tA\t.\t1\t=\t-\t0", false},
        {"0\tA\t0x.\t1\t=\t-\t0", true},
        {"0\tA\tinf\t-INFINITY\t=\t-\tNaN", true},
        {"0\tA\tinfin\t1\t=\t-\t0", false},
        {"0\tA\tnan(1)\t1\t=\t-\t0", false},
        {"0\tA\t1e5e\t1\t=\t-\t0", false},
        {"0\tA\t1.5.\t1\t=\t-\t0", false},
        {"0\tA\t-\t1\t=\t-\t0", false},
        {"5+\tMode\t0\t2\tSaw|Square\t-\t0", true},
        {"\t", false},
        {"", false},
    };
    for (const Case& c : cases) {
        ParameterLineFields ours, library;
        const bool read = readParameterLineFields(c.line.c_str(), ours);
        EXPECT_EQ(read, c.read) << c.line.substr(0, 80);
        ASSERT_EQ(read, libraryReads(c.line, library)) << c.line.substr(0, 80);
        if (!read)
            continue;
        EXPECT_EQ(ours.identifier, library.identifier);
        EXPECT_EQ(ours.name, library.name);
        EXPECT_EQ(ours.values, library.values);
        EXPECT_EQ(ours.unit, library.unit);
        EXPECT_TRUE(sameFloat(ours.minimum, library.minimum)) << c.line;
        EXPECT_TRUE(sameFloat(ours.maximum, library.maximum)) << c.line;
        EXPECT_TRUE(sameFloat(ours.defaultValue, library.defaultValue)) << c.line;
    }
}

// ---- Records

TEST(ParameterMapping, EachFormMakesItsRecord)
{
    using Names = std::vector<std::string>;
    struct Case {
        std::string line;
        std::int32_t index;
        AudioUnitParameterUnit unit;
        AudioUnitParameterOptions flags;
        float minimum, maximum, defaultValue;
        const char* unitName; // null: none
        Names names;
        float plugIn; // a plug-in value, and what the host sees of it
        float host;
    };
    const AudioUnitParameterOptions strings = kAudioUnitParameterFlag_ValuesHaveStrings;
    const AudioUnitParameterOptions meta = kAudioUnitParameterFlag_IsGlobalMeta;
    const Case cases[] = {
        {"0\tVolume\t0\t100\t=\t%\t80", 0, kAudioUnitParameterUnit_CustomUnit, kBase, 0, 100, 80, "%", {}, 0.5f, 50},
        {"3+\tMode\t0\t2\tSaw|Square|Noise\t-\t0", 3, kAudioUnitParameterUnit_Indexed, kBase | meta, 0, 2, 0, nullptr,
         {"Saw", "Square", "Noise"}, 0.7f, 1},
        {"1\tBypass\t0\t1\tb\t-\t0", 1, kAudioUnitParameterUnit_Boolean, kBase, 0, 1, 0, nullptr, {}, 0.5f, 1},
        {"2\tCutoff\t20\t20000\t?\tHz\t1000", 2, kAudioUnitParameterUnit_CustomUnit, kBase | strings, 20, 20000, 1000,
         "Hz", {}, 0.5f, 10010},
        {"2\tSteps\t0\t8\ti\t-\t0", 2, kAudioUnitParameterUnit_Indexed, kBase | strings, 0, 8, 0, nullptr, {}, 0.3f, 2},
        {"1\tOn\t0\t1\tb\tstate\t1", 1, kAudioUnitParameterUnit_Boolean, kBase, 0, 1, 1, "state", {}, 0.2f, 0},
        {"1\tPlain\t-1\t1\t   =\t-\t0", 1, kAudioUnitParameterUnit_Generic, kBase, -1, 1, 0, nullptr, {}, 0.25f, -0.5f},
        {"1\tGaps\t0\t3\ta||b|\t-\t0", 1, kAudioUnitParameterUnit_Indexed, kBase, 0, 3, 0, nullptr, {"a", "", "b", ""},
         0.5f, 2},
        {"1\tNot plain\t0\t1\t= \t-\t0", 1, kAudioUnitParameterUnit_Indexed, kBase, 0, 1, 0, nullptr, {"= "}, 1, 1},
        {"1\tUpper\t0\t1\tB\t-\t0", 1, kAudioUnitParameterUnit_Indexed, kBase, 0, 1, 0, nullptr, {"B"}, 0, 0},
        {"   1\tLeading\t0\t1\t  Low|High\t-\t1", 1, kAudioUnitParameterUnit_Indexed, kBase, 0, 1, 1, nullptr,
         {"Low", "High"}, 1, 1},
    };
    for (const Case& c : cases) {
        MappedParameter parameter;
        ASSERT_TRUE(mapParameterLine(c.line, 4, parameter)) << c.line;
        const AudioUnitParameterInfo info = makeParameterInfo(parameter);
        CFArrayRef names = makeParameterValueStrings(parameter);
        EXPECT_EQ(parameter.index, c.index) << c.line;
        EXPECT_EQ(info.unit, c.unit) << c.line;
        EXPECT_EQ(info.flags, c.flags) << c.line;
        EXPECT_EQ(info.clumpID, 0u);
        EXPECT_EQ(info.minValue, c.minimum);
        EXPECT_EQ(info.maxValue, c.maximum);
        EXPECT_EQ(info.defaultValue, c.defaultValue);
        EXPECT_EQ(text(info.unitName), c.unitName ? c.unitName : "<none>") << c.line;
        EXPECT_EQ(text(info.cfNameString), std::string(info.name)) << c.line;
        EXPECT_EQ(names != nullptr, parameter.form == ParameterValueForm::kNames) << c.line;
        EXPECT_EQ(texts(names), c.names) << c.line;
        EXPECT_FLOAT_EQ(scaleToAUParameter(info, c.plugIn), c.host) << c.line;
        CFRelease(info.cfNameString);
        if (info.unitName)
            CFRelease(info.unitName);
        if (names)
            CFRelease(names);
    }
}

TEST(ParameterMapping, TheRecordKeepsFiftyOneCharactersAndTheStringAll)
{
    const std::string name = std::string(50, 'a') + "BCDEFGHIJK";
    MappedParameter parameter;
    ASSERT_TRUE(mapParameterLine("0\t" + name + "\t0\t1\t=\t-\t0", 1, parameter));
    AudioUnitParameterInfo info = makeParameterInfo(parameter);
    EXPECT_EQ(std::string(info.name), name.substr(0, 51));
    EXPECT_EQ(info.name[51], 0);
    EXPECT_EQ(text(info.cfNameString), name);
    CFRelease(info.cfNameString);

    // Bytes that are no text in the value layer's own reading still name it.
    ASSERT_TRUE(mapParameterLine("0\tGr\xfcn\t0\t1\tA|\xe9t\xe9\t\xb0\t0", 1, parameter));
    info = makeParameterInfo(parameter);
    CFArrayRef names = makeParameterValueStrings(parameter);
    EXPECT_EQ(text(info.cfNameString), "Gr\xc3\xbcn");
    EXPECT_EQ(text(info.unitName), "\xc2\xb0");
    EXPECT_EQ(texts(names), (std::vector<std::string>{"A", "\xc3\xa9t\xc3\xa9"}));
    CFRelease(info.cfNameString);
    CFRelease(info.unitName);
    CFRelease(names);
}

// ---- The file

TEST(ParameterMapping, DropsEveryLineThatFailsACheck)
{
    using Indices = std::vector<std::int32_t>;
    struct Case {
        const char* what;
        std::string lines; // after the heading
        Indices listed;
    };
    const Case cases[] = {
        {"same index twice: the first counts", "1\tFirst\t0\t1\t=\t-\t0\n1\tSecond\t0\t1\t=\t-\t0\n", {1}},
        {"default above the range", "1\tA\t0\t1\t=\t-\t1.5\n", {}},
        {"default below the range", "1\tA\t0\t1\t=\t-\t-0.001\n", {}},
        {"default at either end", "1\tA\t0\t1\t=\t-\t1\n2\tB\t0\t1\t=\t-\t0\n", {1, 2}},
        {"minimum equal to maximum", "1\tA\t1\t1\t=\t-\t1\n", {}},
        {"minimum above maximum", "1\tA\t2\t1\t=\t-\t1\n", {}},
        {"negative index", "-1\tA\t0\t1\t=\t-\t0\n", {}},
        {"index at the count", "4\tA\t0\t1\t=\t-\t0\n", {}},
        {"index past the count", "77\tA\t0\t1\t=\t-\t0\n", {}},
        {"index past any count", "99999999999999999999999999999\tA\t0\t1\t=\t-\t0\n", {}},
        {"leading zeros", "0003\tA\t0\t1\t=\t-\t0\n", {3}},
        {"identifiers that are no index", "1a\tA\t0\t1\t=\t-\t0\n+\tA\t0\t1\t=\t-\t0\n2++\tA\t0\t1\t=\t-\t0\n"
                                          "+2\tA\t0\t1\t=\t-\t0\nx\tA\t0\t1\t=\t-\t0\n", {}},
        {"values only spaces", "1\tA\t0\t1\t   \t-\t0\n", {}},
        {"bounds that are not finite", "1\tA\t-inf\t1\t=\t-\t0\n2\tA\t0\tnan\t=\t-\t0\n3\tA\t0\t1\t=\t-\tnan\n"
                                       "0\tA\t-3e38\t3e38\t=\t-\t0\n", {}},
        {"spaces instead of tabs", "1 A 0 1 = - 0\n", {}},
        {"comments and blank lines", "; 1\tA\t0\t1\t=\t-\t0\n   ;2\tA\t0\t1\t=\t-\t0\n\n      \n3\tA\t0\t1\t=\t-\t0\n",
         {3}},
        {"file order kept", "3\tA\t0\t1\t=\t-\t0\n0\tA\t0\t1\t=\t-\t0\n2\tA\t0\t1\t=\t-\t0\n", {3, 0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indicesOf(parse(kHeading + c.lines, 4)), c.listed) << c.what;

    EXPECT_EQ(parse(kHeading + "1\tFirst\t0\t1\t=\t-\t0\n1\tSecond\t0\t1\t=\t-\t0\n", 4).at(0).name, "First");
    // The heading is never a parameter, however much it looks like one.
    EXPECT_EQ(indicesOf(parse("0\tVolume\t0\t100\t=\t%\t80\n1\tB\t0\t1\tb\t-\t0\n", 4)), Indices{1});
    EXPECT_EQ(indicesOf(parse(kHeading + "0\tA\t0\t1\t=\t-\t0\n", 0)), Indices{});
    EXPECT_EQ(indicesOf(parse(kHeading + "0\tA\t0\t1\t=\t-\t0\n", -5)), Indices{});
}

TEST(ParameterMapping, ReadsEveryLineEndingAndLongLines)
{
    using Indices = std::vector<std::int32_t>;
    const std::string a = "0\tA\t0\t1\t=\t-\t0", b = "1\tB\t0\t1\t=\t-\t0", c = "2\tC\t0\t1\t=\t-\t0";
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        EXPECT_EQ(indicesOf(parse("heading" + end + a + end + b + end + c + end, 4)), (Indices{0, 1, 2})) << end.size();
        EXPECT_EQ(indicesOf(parse("heading" + end + a + end + b + end + c, 4)), (Indices{0, 1, 2})) << end.size();
    }
    EXPECT_EQ(indicesOf(parse("heading\r\n" + a + "\r" + b + "\n\r\n" + c, 4)), (Indices{0, 1, 2}));

    // A line past 2047 characters loses its end (here its default) and the
    // next line is read as usual; a zero byte ends a line too.
    const std::string longMinimum = "0\tLong\t" + std::string(2100, '0') + "\t1\t=\t-\t0";
    const std::string justFits = "0\tFits\t" + std::string(2047 - 15, '0') + "\t1\t=\t-\t0";
    ASSERT_EQ(justFits.size(), 2047u);
    EXPECT_EQ(indicesOf(parse(kHeading + longMinimum + "\n" + b + "\n", 4)), (Indices{1}));
    EXPECT_EQ(indicesOf(parse(kHeading + justFits + "\n" + b + "\n", 4)), (Indices{0, 1}));
    EXPECT_EQ(indicesOf(parse(kHeading + std::string(100000, ';') + "\n" + c, 4)), (Indices{2}));
    EXPECT_EQ(indicesOf(parse(kHeading + "0\tA\t0\t1\t=\t-\t0" + std::string(1, '\0') + "junk\n" + "1\tB\0\t0\t1\t=\t-\t0"s, 4)),
              (Indices{0}));
}

TEST(ParameterMapping, ListsAtMost1024Parameters)
{
    auto lines = [](int count, int first) {
        std::string text = kHeading;
        for (int i = 0; i < count; ++i)
            text += std::to_string(first + i) + "\tP\t0\t1\t=\t-\t0\n";
        return text;
    };
    EXPECT_EQ(parse(lines(1024, 0), 2000).size(), 1024u);
    // Lines that are dropped do not count...
    EXPECT_EQ(parse(lines(1024, 0) + "5\tAgain\t0\t1\t=\t-\t0\n3000\tOut\t0\t1\t=\t-\t0\n", 2000).size(), 1024u);
    // ...the 1025th accepted one stops the reading.
    try {
        parse(lines(1025, 0), 2000);
        FAIL() << "1025 parameters listed";
    } catch (const TandemException& e) {
        EXPECT_STREQ(e.what(), "Too many mapped parameters");
    }
}

TEST(ParameterMapping, NeedsAHeadingLine)
{
    EXPECT_THROW(parse("", 4), EOFException);
    EXPECT_TRUE(parse("heading", 4).empty());
    EXPECT_TRUE(parse("heading\n", 4).empty());
    EXPECT_THROW(parseParameterMapping(nullptr, 0, 4), EOFException);
}

// ---- Through the component, on probe bundles

TEST(TandemParameterMapping, TheHostSeesTheMappedParametersOfAProbe)
{
    ScratchFolder folder;
    Opened opened(writeMapping(makeComponentBundle(folder.path, "Mapped", probeModule("handle-probe")),
                               kHeading + "0\tVolume\t0\t100\t=\t%\t80\n"
                                          "3+\tMode\t0\t2\tSaw|Square|Noise\t-\t0\n"
                                          "1\tBypass\t0\t1\tb\t-\t0\n"
                                          "1\tAgain\t0\t5\t=\t-\t0\n"
                                          "9\tPast the count\t0\t1\t=\t-\t0\n"));
    ASSERT_EQ(opened.result, noErr);
    const AudioUnit unit = opened.unit();
    EXPECT_EQ(parameterList(unit), (std::vector<AudioUnitParameterID>{0, 3, 1}));

    struct Expected {
        AudioUnitParameterID id;
        const char* name;
        AudioUnitParameterUnit unit;
        AudioUnitParameterOptions flags;
        float minimum, maximum, defaultValue;
        const char* unitName;
    };
    const Expected records[] = {
        {0, "Volume", kAudioUnitParameterUnit_CustomUnit, kBase, 0, 100, 80, "%"},
        {3, "Mode", kAudioUnitParameterUnit_Indexed, kBase | kAudioUnitParameterFlag_IsGlobalMeta, 0, 2, 0, "<none>"},
        {1, "Bypass", kAudioUnitParameterUnit_Boolean, kBase, 0, 1, 0, "<none>"},
        {2, "", kAudioUnitParameterUnit_Generic, 0, 0, 0, 0, "<none>"}, // not mapped: zero-filled
    };
    for (const Expected& e : records) {
        const AudioUnitParameterInfo info = infoOf(unit, e.id);
        EXPECT_STREQ(info.name, e.name);
        EXPECT_EQ(text(info.cfNameString), e.name[0] ? e.name : "<none>");
        EXPECT_EQ(info.unit, e.unit) << e.id;
        EXPECT_EQ(info.flags, e.flags) << e.id;
        EXPECT_EQ(info.minValue, e.minimum);
        EXPECT_EQ(info.maxValue, e.maximum);
        EXPECT_EQ(info.defaultValue, e.defaultValue);
        EXPECT_EQ(text(info.unitName), e.unitName);
    }

    CFArrayRef names = nullptr;
    UInt32 size = sizeof names;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 3, &names,
                                   &size),
              noErr);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"Saw", "Square", "Noise"}));
    CFRelease(names);
    for (AudioUnitElement other : {0u, 1u, 2u})
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, other,
                                       &names, &size),
                  kAudioUnitErr_InvalidParameter)
            << other;

    // The host's range against the plug-in's 0..1, both ways.
    VSTPlugIn& plugIn = opened.component().getPlugIn();
    struct Scaled {
        AudioUnitParameterID id;
        float plugIn;
        float host;
    };
    for (const Scaled& s : {Scaled{0, 0.5f, 50}, Scaled{3, 0.7f, 1}, Scaled{1, 0.5f, 1}, Scaled{2, 0.3f, 0.3f}}) {
        plugIn.setParameter(VstInt32(s.id), s.plugIn);
        AudioUnitParameterValue value = -1;
        ASSERT_EQ(AudioUnitGetParameter(unit, s.id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_FLOAT_EQ(value, s.host) << s.id;
    }
    for (const Scaled& s : {Scaled{0, 0.25f, 25}, Scaled{3, 1, 2}, Scaled{1, 1, 1}, Scaled{2, 0.6f, 0.6f}}) {
        ASSERT_EQ(AudioUnitSetParameter(unit, s.id, kAudioUnitScope_Global, 0, s.host, 0), noErr);
        EXPECT_FLOAT_EQ(plugIn.getParameter(VstInt32(s.id)), s.plugIn) << s.id;
    }
}

TEST(TandemParameterMapping, AProbeBundleWithoutAReadableMappingDoesNotOpen)
{
    struct Case {
        const char* name;
        void (*spoil)(const std::string& file);
        ComponentResult result;
    };
    const Case cases[] = {
        {"Missing", [](const std::string& file) { std::filesystem::remove(file); }, fnfErr},
        {"Folder",
         [](const std::string& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         fnfErr},
        {"Empty", [](const std::string& file) { std::ofstream(file, std::ios::trunc); }, eofErr},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string bundle = makeComponentBundle(folder.path, c.name, probeModule("handle-probe"));
        c.spoil(bundle + "/Contents/Resources/TDParameters.txt");
        ComponentModule module(bundle);
        auto record = module.record();
        EXPECT_EQ(OpenComponentInstance(record.get()), c.result) << c.name;
        EXPECT_EQ(record->storage, nullptr) << c.name;
    }
}

// ---- Our bundle and its generated file

namespace {

// What the generator was meant to list: every parameter that changes the sound.
std::set<AudioUnitParameterID> intendedParameters()
{
    std::set<AudioUnitParameterID> ids;
    for (AudioUnitParameterID slot = 0; slot < 16; ++slot) {
        for (AudioUnitParameterID k : {0, 1, 2, 3, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
            ids.insert(22 * slot + k);
        for (AudioUnitParameterID point : {0, 1, 2})
            ids.insert(640 + 4 * slot + point);
    }
    for (AudioUnitParameterID id : {512, 513, 514, 516, 517, 518, 576, 577, 578, 579, 580, 581, 582, 583, 584})
        ids.insert(id);
    return ids;
}

} // namespace

TEST(Volantor2ParameterMapping, ListsWhatAMusicianAutomates)
{
    Opened opened(kBundle);
    ASSERT_EQ(opened.result, noErr);
    const AudioUnit unit = opened.unit();
    const std::vector<AudioUnitParameterID> list = parameterList(unit);
    EXPECT_EQ(list.size(), 335u);
    EXPECT_EQ(std::set<AudioUnitParameterID>(list.begin(), list.end()), intendedParameters());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), 576u); // the master section first

    const AudioUnitParameterOptions strings = kAudioUnitParameterFlag_ValuesHaveStrings;
    struct Expected {
        AudioUnitParameterID id;
        const char* name;
        float minimum, maximum, defaultValue;
        AudioUnitParameterUnit unit;
        const char* unitName;
        AudioUnitParameterOptions flags;
    };
    const AudioUnitParameterUnit custom = kAudioUnitParameterUnit_CustomUnit;
    const Expected records[] = {
        {0, "Inst 1 Volume", 0, 100, 100, custom, "%", kBase},
        {1, "Inst 1 Pan", -50, 50, 0, kAudioUnitParameterUnit_Generic, "<none>", kBase},
        {2, "Inst 1 Tune", -24, 24, 0, custom, "semitones", kBase},
        {3, "Inst 1 Fine Tune", -100, 100, 0, custom, "cents", kBase},
        {5, "Inst 1 Loop", 0, 1, 0, kAudioUnitParameterUnit_Boolean, "<none>", kBase},
        {22 * 2 + 10, "Inst 3 Attack", 0, 1500, 0, custom, "ms", kBase},
        {22 * 2 + 12, "Inst 3 Sustain", 0, 100, 100, custom, "%", kBase},
        {22 * 2 + 13, "Inst 3 Release", 250, 4000, 250, custom, "ms", kBase},
        {22 * 15 + 15, "Inst 16 Pitch Decay", 0, 8000, 0, custom, "ms", kBase},
        {22 * 15 + 17, "Inst 16 Pitch Env Depth", -100, 100, 0, custom, "%", kBase},
        {22 * 15 + 21, "Inst 16 Grain Stretch", 0, 100, 82, custom, "%", kBase},
        {512, "Delay Time", 0, 8, 5, kAudioUnitParameterUnit_Indexed, "<none>", kBase},
        {517, "Delay Sync", 0, 1, 1, kAudioUnitParameterUnit_Boolean, "<none>", kBase},
        {577, "Master Tune", -24, 24, 0, custom, "semitones", kBase},
        {579, "Pitch Bend Range", 0, 24, 12, custom, "semitones", kBase},
        {583, "Phaser Rate", 0, 1, 0.5f, custom, "Hz", kBase},
        {641, "Inst 1 Loop End", 0, 100, 100, kAudioUnitParameterUnit_Generic, "<none>", kBase | strings},
    };
    for (const Expected& e : records) {
        const AudioUnitParameterInfo info = infoOf(unit, e.id);
        EXPECT_STREQ(info.name, e.name) << e.id;
        EXPECT_EQ(info.minValue, e.minimum) << e.name;
        EXPECT_EQ(info.maxValue, e.maximum) << e.name;
        EXPECT_EQ(info.defaultValue, e.defaultValue) << e.name;
        EXPECT_EQ(info.unit, e.unit) << e.name;
        EXPECT_EQ(text(info.unitName), e.unitName) << e.name;
        EXPECT_EQ(info.flags, e.flags) << e.name;
    }

    CFArrayRef names = nullptr;
    UInt32 size = sizeof names;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 512, &names,
                                   &size),
              noErr);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"1/256", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2",
                                                      "1/2"}));
    CFRelease(names);
}

TEST(Volantor2ParameterMapping, EveryListedParameterKeepsWhatTheHostSets)
{
    Opened opened(kBundle);
    ASSERT_EQ(opened.result, noErr);
    const AudioUnit unit = opened.unit();
    VSTPlugIn& plugIn = opened.component().getPlugIn();
    int present = 0;
    for (const AudioUnitParameterID id : parameterList(unit)) {
        const AudioUnitParameterInfo info = infoOf(unit, id);
        char name[64] = {};
        plugIn.getParameterName(VstInt32(id), name);
        // Slots the program leaves empty take nothing and read as the minimum.
        const bool inRack = name[0] != 0;
        present += inRack;
        // Loop points land on whole frames and stay inside the sample.
        const float tolerance =
            (info.maxValue - info.minValue) * ((info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) ? 0.01f : 1e-5f);
        for (const float set : {info.minValue, info.maxValue, info.defaultValue}) {
            ASSERT_EQ(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, set, 0), noErr);
            AudioUnitParameterValue got = -12345;
            ASSERT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &got), noErr);
            EXPECT_NEAR(got, inRack ? set : info.minValue, tolerance) << info.name << " set to " << set;
        }
    }
    EXPECT_GT(present, 40); // the first program's instruments, the delay, the master section and the phaser

    // The loop points' texts are the plug-in's own: frames.
    AudioUnitParameterValue end = 100;
    AudioUnitParameterStringFromValue request{641, &end, nullptr};
    UInt32 size = sizeof request;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                   &request, &size),
              noErr);
    const std::string frames = text(request.outString);
    CFRelease(request.outString);
    EXPECT_FALSE(frames.empty());
    EXPECT_EQ(frames.find_first_not_of("0123456789"), std::string::npos) << frames;
}

TEST(Volantor2ParameterMapping, TheGeneratedFileReadsAsIntended)
{
    const std::string generated = fileText(kBundle + "/Contents/Resources/TDParameters.txt");
    const std::vector<MappedParameter> mapped = parse(generated, 768);
    EXPECT_EQ(mapped.size(), 335u);
    // Every line of it is a parameter, a comment or the heading.
    int parameterLines = 0;
    std::size_t start = generated.find('\n') + 1;
    while (start < generated.size()) {
        const std::size_t end = generated.find('\n', start);
        const std::string line = generated.substr(start, end - start);
        parameterLines += line[0] != ';';
        start = end + 1;
    }
    EXPECT_EQ(parameterLines, 335);
}

// ---- The generic file for any plug-in

TEST(ParamGen, MapsAnyPlugInByItsOwnParameters)
{
    ScratchFolder folder;
    struct Case {
        const char* probe;
        int exitCode;
    };
    for (const Case& c : {Case{"handle-probe", 0}, Case{"handle-probe-legacy-main", 0}, Case{"handle-probe-no-main", 1},
                          Case{"handle-probe-bad-magic", 1}}) {
        const std::string out = folder.path + "/" + c.probe + ".txt";
        ASSERT_EQ(run("'" + kParamGen + "' --plugin '" + probeModule(c.probe) + "' '" + out + "' 2>/dev/null"),
                  c.exitCode)
            << c.probe;
        if (c.exitCode != 0) {
            EXPECT_FALSE(std::filesystem::exists(out)) << c.probe;
            continue;
        }
        const std::vector<MappedParameter> mapped = parse(fileText(out), handleprobe::kParameters);
        ASSERT_EQ(mapped.size(), std::size_t(handleprobe::kParameters)) << c.probe;
        for (std::int32_t i = 0; i < handleprobe::kParameters; ++i) {
            EXPECT_EQ(mapped[i].index, i);
            EXPECT_EQ(mapped[i].name, "Parameter with a long name");
            EXPECT_EQ(mapped[i].minimum, 0);
            EXPECT_EQ(mapped[i].maximum, 1);
            EXPECT_EQ(mapped[i].defaultValue, 0);
            EXPECT_TRUE(mapped[i].unitName.empty());
            // The probe answers the wrapper's extensions: its own texts.
            EXPECT_EQ(mapped[i].form, ParameterValueForm::kPlugInText);
        }
    }
    EXPECT_EQ(run("'" + kParamGen + "' --plugin 2>/dev/null"), 2);

    // A bundle with the generated file opens, and its texts are the plug-in's.
    const std::string bundle = makeComponentBundle(folder.path, "Generic", probeModule("handle-probe"));
    std::filesystem::copy_file(folder.path + "/handle-probe.txt", bundle + "/Contents/Resources/TDParameters.txt",
                               std::filesystem::copy_options::overwrite_existing);
    Opened opened(bundle);
    ASSERT_EQ(opened.result, noErr);
    EXPECT_EQ(parameterList(opened.unit()).size(), 4u);
    AudioUnitParameterValue half = 0.5f;
    AudioUnitParameterStringFromValue request{2, &half, nullptr};
    UInt32 size = sizeof request;
    ASSERT_EQ(AudioUnitGetProperty(opened.unit(), kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global,
                                   0, &request, &size),
              noErr);
    EXPECT_EQ(text(request.outString), "0.50 units");
    CFRelease(request.outString);
}
