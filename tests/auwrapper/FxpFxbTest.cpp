// FXP/FXB data of the hosted plug-in handle: the four forms as written, read
// back, refused whole when damaged, and exchanged with the render tool.
#include "auwrapper/TandemException.h"
#include "tests/auwrapper/HandleProbe.h"
#include "tests/auwrapper/HandleTestSupport.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Bytes = std::vector<unsigned char>;
using handleprobe::Programs;
using handleprobe::State;

// The probe's unique ID, written into every record built here unless a test passes another.
constexpr VstInt32 kProbeID = handleprobe::kUniqueID;

// Appends most significant byte first, so 0x3F400000 becomes 3F 40 00 00.
void be32(Bytes& to, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back((unsigned char)(v >> shift));
}

// Uses `at()`, so reading past the end throws `std::out_of_range` instead of reading stray memory.
std::uint32_t be32At(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16 |
           std::uint32_t(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// Writes a fixed-width field, truncating or zero-padding `s`. For example, "CcnK" fills 4 bytes
// with no terminator, and a name fills 28 bytes.
void text(Bytes& to, const std::string& s, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        to.push_back(i < s.size() ? (unsigned char)s[i] : 0);
}

// Stops at the first NUL or after `size` bytes, so a field with no terminator still reads
// correctly. The range is not bounds-checked.
std::string textAt(const Bytes& bytes, std::size_t at, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), strnlen((const char*)bytes.data() + at, size));
}

// Writes the float's IEEE bits big-endian, the byte order FXP values use.
void floatBE(Bytes& to, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    be32(to, bits);
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A 'CcnK' record around `body`, its byte size filled in.
Bytes record(const char* form, std::int32_t count, const Bytes& body, std::int32_t version = 1, VstInt32 id = kProbeID)
{
    Bytes b;
    text(b, "CcnK", 4);
    be32(b, 0);
    text(b, form, 4);
    be32(b, std::uint32_t(version));
    be32(b, std::uint32_t(id));
    be32(b, 3);
    be32(b, std::uint32_t(count));
    append(b, body);
    const std::uint32_t byteSize = std::uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = (unsigned char)(byteSize >> (24 - 8 * i));
    return b;
}

// The body is a 28-byte name field followed by the values; the count is taken from the number of
// values.
Bytes fxCk(const std::string& name, std::initializer_list<float> values, std::int32_t version = 1,
           VstInt32 id = kProbeID)
{
    Bytes body;
    text(body, name, 28);
    for (float v : values)
        floatBE(body, v);
    return record("FxCk", std::int32_t(values.size()), body, version, id);
}

// The name field ends at 56, the chunk size sits at 56 and the chunk starts at 60. The count word
// is fixed at 4 here.
Bytes fpCh(const std::string& name, const Bytes& chunk, VstInt32 id = kProbeID)
{
    Bytes body;
    text(body, name, 28);
    be32(body, std::uint32_t(chunk.size()));
    append(body, chunk);
    return record("FPCh", 4, body, 1, id);
}

// After 128 zeroed reserved bytes, the first program record starts at offset 156. `count` is
// written as given and may disagree with the number of programs appended.
Bytes fxBk(std::int32_t count, const std::vector<Bytes>& programs)
{
    Bytes body(128, 0);
    for (const Bytes& p : programs)
        append(body, p);
    return record("FxBk", count, body);
}

// Reserved bytes again take 28..155, the chunk size is at 156 and the chunk starts at 160.
Bytes fbCh(const Bytes& chunk, std::int32_t version = 1, VstInt32 id = kProbeID)
{
    Bytes body(128, 0);
    be32(body, std::uint32_t(chunk.size()));
    append(body, chunk);
    return record("FBCh", 128, body, version, id);
}

// One program as the probe keeps it in chunks: 24 name bytes, 4 floats.
Bytes probeProgram(const std::string& name, float value)
{
    // Values are copied in native byte order, unlike FXP values. 24 name bytes plus 4 × 4 gives
    // the 40 bytes per program used in the size tables. Parameter i holds value + 0.01·i.
    Bytes b;
    text(b, name, kVstMaxProgNameLen);
    for (int i = 0; i < handleprobe::kParameters; ++i) {
        const float v = value + 0.01f * i;
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        b.insert(b.end(), p, p + sizeof v);
    }
    return b;
}

// The probe's `State` is reached through the effect's object pointer.
State* stateOf(VSTPlugIn& plugIn) { return static_cast<State*>(plugIn.getEffect()->object); }

// The probe with programs of its own, 3 parameters unless a test says otherwise.
class FxpFxb : public ::testing::Test
{
protected:
    // The programs variable is set only around `open()`, so the probe takes it at opening and
    // later tests start without it. `numParams` is cut to 3 after opening, which leaves
    // `parameters[3]` as a slot the wrapper must not touch.
    void SetUp() override
    {
        const std::string path = makeBundle(scratch.path, "Programs", "Probe", probeModule("handle-probe"));
        BundleRef ref(path);
        ASSERT_NE(ref.bundle, nullptr);
        setenv(handleprobe::kProgramsVariable, "1", 1);
        plugIn = std::make_unique<VSTPlugIn>(host, ref.bundle, 44100.0f, 512);
        plugIn->open();
        unsetenv(handleprobe::kProgramsVariable);
        state = stateOf(*plugIn);
        ASSERT_TRUE(state->programs);
        effect().numParams = 3;
    }
    AEffect& effect() { return *plugIn->getEffect(); }
    void withChunks(bool on)
    {
        // Toggles only the chunk flag. With it set, the wrapper writes FPCh/FBCh; without it,
        // FxCk/FxBk.
        effect().flags = on ? effect().flags | effFlagsProgramChunks : effect().flags & ~effFlagsProgramChunks;
    }
    // Distinct names and values in every program.
    void fillPrograms()
    {
        // Value i of program p is p/256 + 0.125·i. For example, program 5, value 2 is 5/256 + 0.25
        // = 0.26953125, which is exact in a float. The current program's values are then copied
        // into the live parameters so both agree.
        for (VstInt32 p = 0; p < handleprobe::kPrograms; ++p) {
            std::snprintf(state->names[p], sizeof state->names[p], "Filled %d", int(p));
            for (int i = 0; i < handleprobe::kParameters; ++i)
                state->values[p][i] = float(p) / 256.0f + 0.125f * float(i);
        }
        std::memcpy(state->parameters, state->values[state->current], sizeof state->parameters);
    }

    ScratchFolder scratch;
    RecordingHost host;
    std::unique_ptr<VSTPlugIn> plugIn;
    State* state = nullptr;
};

} // namespace

// Sizes follow from the header layout. FxCk is 28 + 28 + 3·4 = 68; FxBk is 28 + 128 = 156 plus 68
// per program; FPCh is 60 plus the 40-byte chunk; FBCh is 160 plus 40 per program.
TEST_F(FxpFxb, WrittenFormsCarryTheirHeaderAndSize)
{
    struct Case
    {
        bool chunks;
        bool bank;
        VstInt32 programs;
        const char* form;
        std::size_t size;
        std::uint32_t count;
    };
    // 3 parameters: a record is 56 + 12 bytes; the probe's chunks are 40 bytes a program.
    const Case cases[] = {
        {false, false, 128, "FxCk", 68, 3},
        {false, true, 2, "FxBk", 156 + 2 * 68, 2},
        {true, false, 128, "FPCh", 60 + 40, 3},
        {true, true, 2, "FBCh", 160 + 2 * 40, 2},
        {true, true, 128, "FBCh", 160 + 128 * 40, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " of " + std::to_string(c.programs) + " programs");
        withChunks(c.chunks);
        effect().numPrograms = c.programs;
        const Bytes bytes = c.bank ? plugIn->createFXB() : plugIn->createFXP();
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(textAt(bytes, 0, 4), "CcnK");
        EXPECT_EQ(be32At(bytes, 4), c.size - 8);
        EXPECT_EQ(textAt(bytes, 8, 4), c.form);
        EXPECT_EQ(be32At(bytes, 12), 1u);
        EXPECT_EQ(be32At(bytes, 16), std::uint32_t(kProbeID));
        EXPECT_EQ(be32At(bytes, 20), 3u);
        EXPECT_EQ(be32At(bytes, 24), c.count);
        // A bank's 128 reserved bytes after the header must be zero.
        if (c.bank) {
            EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 156), Bytes(128, 0));
        }
        if (c.chunks) {
            // The chunk size field must equal the bytes that follow it: size − 60 for a program,
            // size − 160 for a bank.
            EXPECT_EQ(be32At(bytes, c.bank ? 156 : 56), c.size - (c.bank ? 160 : 60));
        }
    }
}

// 292 = 156 + 2 × 68. Program 0 is written from the live parameters (0.75 = 0x3F400000), not from
// `values[0]`. The 24-character name fills the name field up to its 25th byte, which must still be
// zero. 0.25, 0.5 and 1.0 appear as 0x3E800000, 0x3F000000 and 0x3F800000.
TEST_F(FxpFxb, ParameterRecordsHoldTheNameAndBigEndianValues)
{
    withChunks(false);
    effect().numPrograms = 2;
    std::strcpy(state->names[1], "A name of exactly 24 chr"); // 24 characters: no terminator in the record
    state->values[1][0] = 0.25f, state->values[1][1] = 0.5f, state->values[1][2] = 1.0f;
    state->parameters[0] = 0.75f; // program 0 is current
    const Bytes bank = plugIn->createFXB();
    ASSERT_EQ(bank.size(), 292u);
    EXPECT_EQ(textAt(bank, 156 + 28, 28), "Program 0");
    // "Program 0" is 9 bytes, so the remaining 19 of the 28-byte field are zero.
    EXPECT_EQ(Bytes(bank.begin() + 156 + 28 + 9, bank.begin() + 156 + 56), Bytes(19, 0));
    EXPECT_EQ(be32At(bank, 156 + 56), 0x3F400000u);
    const std::size_t second = 156 + 68;
    EXPECT_EQ(textAt(bank, second, 4), "CcnK");
    EXPECT_EQ(textAt(bank, second + 8, 4), "FxCk");
    EXPECT_EQ(be32At(bank, second + 4), 60u);
    EXPECT_EQ(textAt(bank, second + 28, 28), "A name of exactly 24 chr");
    EXPECT_EQ(bank[second + 28 + 24], 0);
    EXPECT_EQ(be32At(bank, second + 56), 0x3E800000u);
    EXPECT_EQ(be32At(bank, second + 60), 0x3F000000u);
    EXPECT_EQ(be32At(bank, second + 64), 0x3F800000u);
    // Writing the bank visits each program and comes back to the one selected.
    EXPECT_EQ(state->current, 0);
    EXPECT_EQ(state->parameters[0], 0.75f);
}

// For each of the four forms, this writes with program 5 selected, overwrites every name and
// value, then loads. The selection, its name and its live parameters must come back, and for banks
// also programs 0, 64 and 127.
TEST_F(FxpFxb, EachFormReadsBackWhatWasWritten)
{
    struct Case
    {
        bool chunks;
        bool bank;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.chunks ? "chunks" : "values") + (c.bank ? ", bank" : ", program"));
        withChunks(c.chunks);
        fillPrograms();
        plugIn->setCurrentProgram(5);
        const Programs written(*state);
        const Bytes bytes = c.bank ? plugIn->createFXB() : plugIn->createFXP();
        // Another state everywhere, then the data again.
        for (VstInt32 p = 0; p < handleprobe::kPrograms; ++p) {
            std::strcpy(state->names[p], "Changed");
            std::fill(std::begin(state->values[p]), std::end(state->values[p]), 0.9f);
        }
        std::fill(std::begin(state->parameters), std::end(state->parameters), 0.9f);
        EXPECT_TRUE(plugIn->loadFXPOrFXB(bytes.size(), bytes.data()));
        EXPECT_EQ(state->current, 5);
        EXPECT_STREQ(state->names[5], written.names[5]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(state->parameters[i], written.parameters[i]) << i;
        if (c.bank)
            for (VstInt32 p : {0, 64, 127}) {
                EXPECT_STREQ(state->names[p], written.names[p]) << p;
                EXPECT_EQ(state->values[p][2], written.values[p][2]) << p;
            }
        // Every program load the wrapper begins must also be ended.
        EXPECT_EQ(state->programLoadsBegun, state->programLoadsEnded);
    }
}

// Each record loads even when it does not match. Missing values become 0, extra values are
// ignored, and out-of-range values are clamped: above 1 or infinity to 1, below 0 or NaN to 0. Any
// such adjustment makes the load return false, including the "1.5" case, whose count does match.
TEST_F(FxpFxb, ParameterRecordsThatDoNotFitLoadAsFarAsTheyGo)
{
    struct Case
    {
        const char* what;
        Bytes data;
        bool fits;
        float expected[3];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"exactly the plug-in's three", fxCk("Exact", {0.1f, 0.2f, 0.3f}), true, {0.1f, 0.2f, 0.3f}},
        {"two values for three", fxCk("Short", {0.1f, 0.2f}), false, {0.1f, 0.2f, 0.0f}},
        {"four values for three", fxCk("Long", {0.1f, 0.2f, 0.3f, 0.4f}), false, {0.1f, 0.2f, 0.3f}},
        {"1.5 is 1", fxCk("High", {1.5f, 0.2f, 0.3f}), false, {1.0f, 0.2f, 0.3f}},
        {"-0.5 is 0", fxCk("Low", {0.1f, -0.5f, 0.3f}), false, {0.1f, 0.0f, 0.3f}},
        {"not a number is 0", fxCk("NaN", {0.1f, 0.2f, nan}), false, {0.1f, 0.2f, 0.0f}},
        {"infinity is 1", fxCk("Inf", {std::numeric_limits<float>::infinity(), 0.2f, 0.3f}), false, {1.0f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(std::begin(state->parameters), std::end(state->parameters), 0.7f);
        const int begun = state->programLoadsBegun;
        EXPECT_EQ(plugIn->loadFXPOrFXB(c.data.size(), c.data.data()), c.fits);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(state->parameters[i], c.expected[i]) << i;
        // The slot past `numParams` keeps its 0.7 fill.
        EXPECT_EQ(state->parameters[3], 0.7f); // past the plug-in's count: untouched
        EXPECT_EQ(state->programLoadsBegun, begun + 1);
        EXPECT_EQ(state->programLoadsEnded, state->programLoadsBegun);
        // The program's name comes from the record's name field, at bytes 28..51.
        EXPECT_EQ(std::string(state->names[state->current]), textAt(c.data, 28, 24));
    }
}

// Only the plug-in's 128 programs are filled and the other two records are ignored, so the load
// returns false. There is one begin/end pair per program filled. Afterwards program 7 is selected
// again, so the live parameter 0 holds that program's 7/256.
TEST_F(FxpFxb, ABankOf130ProgramsFills128AndSelectsTheProgramAgain)
{
    std::vector<Bytes> programs;
    for (int p = 0; p < 130; ++p)
        programs.push_back(fxCk("Bank " + std::to_string(p), {p / 256.0f, 0.5f, 0.25f}));
    const Bytes bank = fxBk(130, programs);
    plugIn->setCurrentProgram(7);
    EXPECT_FALSE(plugIn->loadFXPOrFXB(bank.size(), bank.data()));
    EXPECT_EQ(state->current, 7);
    EXPECT_EQ(state->programLoadsBegun, 128);
    EXPECT_EQ(state->programLoadsEnded, 128);
    EXPECT_STREQ(state->names[0], "Bank 0");
    EXPECT_STREQ(state->names[127], "Bank 127");
    EXPECT_EQ(state->values[127][0], 127 / 256.0f);
    EXPECT_EQ(state->parameters[0], 7 / 256.0f);

    // Fewer programs than the plug-in has: those are loaded, the rest stay.
    const Bytes two = fxBk(2, {fxCk("First", {0.1f, 0.1f, 0.1f}), fxCk("Second", {0.2f, 0.2f, 0.2f})});
    EXPECT_FALSE(plugIn->loadFXPOrFXB(two.size(), two.data()));
    EXPECT_STREQ(state->names[1], "Second");
    EXPECT_STREQ(state->names[2], "Bank 2");
    EXPECT_EQ(state->current, 7);
}

TEST_F(FxpFxb, RefusedDataThrowsItsMessageAndChangesNothing)
{
    const Bytes chunk = probeProgram("Chunk", 0.5f);
    // Returns a copy with the big-endian word at `at` replaced.
    const auto withField = [](Bytes b, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (unsigned char)(value >> (24 - 8 * i));
        return b;
    };
    const auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    const Bytes good = fxCk("Good", {0.1f, 0.2f, 0.3f});
    // The chunk size becomes 41, one more than the 40-byte chunk. The byte size is then set to the
    // true length so that only the chunk size is wrong.
    Bytes runningPast = fpCh("Past", chunk);
    runningPast = withField(runningPast, 56, 41);
    runningPast = withField(runningPast, 4, std::uint32_t(runningPast.size() - 8));
    const Bytes secondForeign = fxBk(2, {good, fxCk("Foreign", {0.1f, 0.2f, 0.3f}, 1, vstFourCC('N', 'o', 'p', 'e'))});
    const Bytes secondVersion2 = fxBk(2, {good, fxCk("Two", {0.1f, 0.2f, 0.3f}, 2)});
    const Bytes fxkVersion2 = fxCk("Two", {0.1f, 0.2f, 0.3f}, 2);
    Bytes secondCut = fxBk(2, {good, good});
    // Drops the second program's last float and makes the byte size honest. `secondCut.size()` is
    // evaluated before the assignment, so size − 12 equals (size − 4) − 8.
    secondCut = withField(cut(secondCut, secondCut.size() - 4), 4, std::uint32_t(secondCut.size() - 12));
    const Bytes huge = withField(fxBk(2, {good, good}), 24, 0x7FFFFFFF);
    // A count of −1.
    Bytes negativeValues = withField(good, 24, 0xFFFFFFFF);
    // A count of 4 for a record that holds 3 values.
    Bytes valuesPast = withField(good, 24, 4);

    // Each case lists the expected message and whether it is an `EOFException` or a
    // `FormatException`.
    const char* const kFormat = "Invalid format of FXP / FXB data";
    const char* const kEOF = "End of file error";
    struct Case
    {
        const char* what;
        Bytes data;
        bool endOfFile;
        const char* message;
    };
    // "a byte size past the data" claims good.size() − 7, one more than the true 60.
    const Case cases[] = {
        {"nothing", {}, true, kEOF},
        {"a header cut in its sixth word", cut(good, 23), true, kEOF},
        {"another magic", withField(good, 0, 0x43636E4C), false, kFormat},
        {"another plug-in", fxCk("Other", {0.1f}, 1, vstFourCC('N', 'o', 'p', 'e')), false, kFormat},
        {"format version 0", withField(good, 12, 0), false, kFormat},
        {"format version 3", withField(good, 12, 3), false, kFormat},
        {"a version 2 program record", fxkVersion2, false, kFormat},
        {"a byte size past the data", withField(good, 4, std::uint32_t(good.size() - 7)), false, kFormat},
        {"a byte size of 4 GiB", withField(good, 4, 0xFFFFFFFF), false, kFormat},
        {"an unknown form", withField(good, 8, 0x58785878), false, kFormat},
        {"a negative parameter count", negativeValues, false, kFormat},
        {"values the record claims but lacks", valuesPast, true, kEOF},
        {"a program chunk without its size", withField(cut(fpCh("Cut", chunk), 58), 4, 50), true, kEOF},
        {"a program chunk running past the data", runningPast, true, "Unexpected end of file in FXP / FXB data"},
        {"a bank chunk running past the data", withField(fbCh(chunk), 156, 1000), true,
         "Unexpected end of file in FXB data"},
        {"a bank chunk of 4 GiB", withField(fbCh(chunk), 156, 0xFFFFFFF0), true, "Unexpected end of file in FXB data"},
        {"a bank whose second program is another plug-in's", secondForeign, false, kFormat},
        {"a bank whose second program is version 2", secondVersion2, false, kFormat},
        {"a bank whose second program is cut short", secondCut, true, kEOF},
        {"a bank claiming 2^31 - 1 programs", huge, true, kEOF},
        {"a bank with a negative count", withField(fxBk(2, {good, good}), 24, 0x80000000), false, kFormat},
    };
    // Program 9 is selected and all programs are distinct, so any partial write would show in the
    // snapshot.
    fillPrograms();
    plugIn->setCurrentProgram(9);
    // Both flag settings, so the verdict depends only on the data.
    for (bool chunks : {true, false}) {
        withChunks(chunks);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Programs before(*state);
            const int begun = state->programLoadsBegun;
            // `checkFXPOrFXB` runs first, then `loadFXPOrFXB`; both must throw the same exception.
            for (bool load : {false, true}) {
                try {
                    if (load)
                        plugIn->loadFXPOrFXB(c.data.size(), c.data.data());
                    else
                        plugIn->checkFXPOrFXB(c.data.size(), c.data.data());
                    ADD_FAILURE() << "accepted";
                } catch (const TandemException& e) {
                    EXPECT_STREQ(e.what(), c.message);
                    EXPECT_EQ(dynamic_cast<const EOFException*>(&e) != nullptr, c.endOfFile);
                    EXPECT_EQ(dynamic_cast<const FormatException*>(&e) != nullptr, !c.endOfFile);
                }
            }
            // Nothing may change, and no program load may even begin.
            EXPECT_TRUE(Programs(*state) == before);
            EXPECT_EQ(state->programLoadsBegun, begun);
        }
    }
}

// Takes all four forms, written with 3 programs, and tries every shorter prefix. Each must throw
// and leave the state unchanged; the whole data must then load as fitting.
TEST_F(FxpFxb, EveryCutAndEveryByteSizeIsRefusedWithoutChange)
{
    fillPrograms();
    effect().numPrograms = 3;
    std::vector<Bytes> forms;
    for (bool chunks : {true, false}) {
        withChunks(chunks);
        forms.push_back(plugIn->createFXP());
        forms.push_back(plugIn->createFXB());
    }
    for (const Bytes& whole : forms) {
        SCOPED_TRACE(textAt(whole, 8, 4));
        // Forms beginning "Fx" (FxCk, FxBk) are the non-chunk ones, so the chunk flag matches the
        // form being tested.
        withChunks(textAt(whole, 8, 2) != "Fx");
        for (std::size_t size = 0; size < whole.size(); ++size) {
            Bytes part(whole.begin(), whole.begin() + long(size));
            // As cut, and with the byte size telling the truth about the cut.
            for (bool honest : {false, true}) {
                // Prefixes under 8 bytes have no byte size to correct, so both passes test the
                // same bytes.
                if (honest && size >= 8)
                    for (int i = 0; i < 4; ++i)
                        part[4 + i] = (unsigned char)((size - 8) >> (24 - 8 * i));
                const Programs before(*state);
                EXPECT_THROW(plugIn->loadFXPOrFXB(part.size(), part.data()), TandemException) << size;
                EXPECT_TRUE(Programs(*state) == before) << size;
            }
        }
        EXPECT_TRUE(plugIn->loadFXPOrFXB(whole.size(), whole.data()));
    }
}

// The plug-in's answer to a chunk is its own: false here, nothing undone.
TEST_F(FxpFxb, AChunkThePlugInRefusesReadsAsNotFitting)
{
    // The 40-byte chunk fits the probe; the bank chunk is 128 programs × 40 zero bytes.
    const Bytes program = fpCh("Refused", probeProgram("Inside", 0.5f));
    const Bytes bank = fbCh(Bytes(128 * 40, 0));
    plugIn->setCurrentProgram(3);
    state->refuseChunks = true;
    EXPECT_FALSE(plugIn->loadFXPOrFXB(program.size(), program.data()));
    EXPECT_STREQ(state->names[3], "Refused"); // the name comes before the chunk
    // A refused bank chunk also loads as not fitting, without throwing.
    EXPECT_FALSE(plugIn->loadFXPOrFXB(bank.size(), bank.data()));
    // When the plug-in supplies no chunk, writing throws with a message naming the form.
    try {
        plugIn->createFXP();
        ADD_FAILURE() << "an FXP without a chunk";
    } catch (const TandemException& e) {
        EXPECT_STREQ(e.what(), "VST could not create chunk for FXP");
    }
    try {
        plugIn->createFXB();
        ADD_FAILURE() << "an FXB without a chunk";
    } catch (const TandemException& e) {
        EXPECT_STREQ(e.what(), "VST could not create chunk for FXB");
    }
    state->refuseChunks = false;
    // 39 bytes, one short of the probe's 40, is another answer of false.
    const Bytes wrongSize = fpCh("Wrong size", Bytes(39, 1));
    EXPECT_FALSE(plugIn->loadFXPOrFXB(wrongSize.size(), wrongSize.data()));
    EXPECT_TRUE(plugIn->loadFXPOrFXB(program.size(), program.data()));
    EXPECT_STREQ(state->names[3], "Inside"); // the chunk's name has the last word
}

// Returns the position just past the four bytes read. 80 00 00 01 gives 0x80000001, a negative
// `VstInt32`. From `bytes + 2` only 3 bytes remain and from `bytes + 5` none, so both throw, as
// does an empty null range.
TEST(FxpFxbNumbers, ReadBigInt32StopsAtTheEnd)
{
    const unsigned char bytes[] = {0x80, 0x00, 0x00, 0x01, 0x7F};
    VstInt32 value = 0;
    EXPECT_EQ(VSTPlugIn::readBigInt32(bytes, bytes + 5, value), bytes + 4);
    EXPECT_EQ(value, VstInt32(0x80000001u));
    for (const unsigned char* start : {bytes + 2, bytes + 5})
        EXPECT_THROW(VSTPlugIn::readBigInt32(start, bytes + 5, value), EOFException);
    EXPECT_THROW(VSTPlugIn::readBigInt32(nullptr, nullptr, value), EOFException);
}

// ---- The exchange with the render tool, on our own bundle

namespace {

// Drops the last path component of the bundle directory and appends the tool path. For example,
// "/b/Volantor2.component" gives "/b/tools/render/vlt2-render".
const std::string kRenderTool =
    std::string(VOLANTOR_BUNDLE_DIR).substr(0, std::string(VOLANTOR_BUNDLE_DIR).rfind('/')) +
    "/tools/render/vlt2-render";

// One note held for a beat and a half at 120 bpm.
Bytes oneNoteSong()
{
    // A format 0 MIDI file with one track at 0x01E0 = 480 ticks per quarter. The 13-byte track
    // holds a note-on for key 60 at velocity 100, a note-off after the variable-length delta 0x85
    // 0x50 = 5·128 + 80 = 720 ticks (1.5 beats), and end of track. With no tempo event, MIDI's
    // default of 120 bpm applies.
    return {'M', 'T', 'h', 'd', 0,    0,    0,  6,   0,    0,    0,    1,  0x01, 0xE0, 'M',  'T',  'r', 'k',
            0,   0,   0,   13,  0x00, 0x90, 60, 100, 0x85, 0x50, 0x80, 60, 0,    0x00, 0xFF, 0x2F, 0x00};
}

// Returns the path so that a call can be written inline as an argument.
std::string write(const std::string& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return file;
}

Bytes read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The render tool's exit code and what it printed.
int render(const std::string& arguments, std::string* output = nullptr)
{
    // Stderr is merged into the captured text. The function returns −1 if the pipe cannot open or
    // the tool does not exit normally.
    FILE* pipe = popen((kRenderTool + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `song` is declared after `scratch`, so the scratch folder exists before the MIDI file is written
// into it.
struct FxpFxbExchange : ::testing::Test
{
    std::unique_ptr<VSTPlugIn> open()
    {
        auto plugIn = std::make_unique<VSTPlugIn>(host, ref.bundle, 44100.0f, 512);
        plugIn->open();
        return plugIn;
    }
    // The song played by the render tool with `options`, as WAV bytes.
    Bytes played(const std::string& options)
    {
        // The counter gives each render its own output file.
        const std::string out = scratch.path + "/out" + std::to_string(renders++) + ".wav";
        std::string said;
        EXPECT_EQ(render(options + " " + VOLANTOR_BUNDLE_DIR + " " + song + " -o " + out, &said), 0) << said;
        return read(out);
    }
    std::string file(const std::string& name) { return scratch.path + "/" + name; }

    ScratchFolder scratch;
    RecordingHost host;
    BundleRef ref{VOLANTOR_BUNDLE_DIR};
    std::string song = write(scratch.path + "/note.mid", oneNoteSong());
    int renders = 0;
};

} // namespace

// Program 9 is written as FPCh and loaded over program 0, so the bank's first program is program
// 9. WAV output must be longer than a 44-byte header to hold audio. The tool must sound the same
// for `--program 9`, the FXP and the FXB.
TEST_F(FxpFxbExchange, TheWrappersProgramAndBankPlayInTheRenderToolAsTheProgramItself)
{
    auto plugIn = open();
    plugIn->setCurrentProgram(9);
    const Bytes program = plugIn->createFXP();
    ASSERT_EQ(textAt(program, 8, 4), "FPCh");
    // Program 9 over program 0: the bank then plays as program 9 from its first program.
    plugIn->setCurrentProgram(0);
    ASSERT_TRUE(plugIn->loadFXPOrFXB(program.size(), program.data()));
    const Bytes bank = plugIn->createFXB();
    ASSERT_EQ(textAt(bank, 8, 4), "FBCh");

    const Bytes itself = played("--program 9");
    ASSERT_GT(itself.size(), 44u);
    EXPECT_NE(played(""), itself); // program 0 sounds otherwise
    EXPECT_EQ(played("--state " + write(file("nine.fxp"), program)), itself);
    EXPECT_EQ(played("--state " + write(file("bank.fxb"), bank)), itself);
}

TEST_F(FxpFxbExchange, FilesTheRenderToolReadsLoadThroughTheWrapper)
{
    auto source = open();
    void* chunk = nullptr;
    source->setCurrentProgram(9);
    // `effGetChunk` with index 1 asks for the current program's chunk, and with index 0 for the
    // whole bank's.
    const VstIntPtr programSize = source->dispatch(effGetChunk, 1, 0, &chunk, 0);
    ASSERT_GT(programSize, 0);
    const Bytes programChunk(static_cast<unsigned char*>(chunk), static_cast<unsigned char*>(chunk) + programSize);
    const VstIntPtr bankSize = source->dispatch(effGetChunk, 0, 0, &chunk, 0);
    ASSERT_GT(bankSize, 0);
    const Bytes bankChunk(static_cast<unsigned char*>(chunk), static_cast<unsigned char*>(chunk) + bankSize);
    const VstInt32 id = source->getEffect()->uniqueID;

    // Written by the test's own hand: a program chunk, and a bank of format
    // version 2 as some hosts write it (the current program where the
    // reserved bytes begin).
    Bytes bank = fbCh(bankChunk, 2, id);
    // Bytes 28..31 hold the current program as a big-endian word, so setting byte 31 makes it 9.
    bank[31] = 9;
    const struct
    {
        const char* name;
        Bytes data;
        const char* kind;
    } files[] = {
        {"hand.fxp", fpCh("By Hand", programChunk, id), "program chunk"},
        {"hand.fxb", bank, "bank chunk"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        std::string said;
        const std::string path = write(file(f.name), f.data);
        // With `-v`, the tool prints the kind of state it read in parentheses, which the next
        // check looks for.
        EXPECT_EQ(render("-v --state " + path + " " + VOLANTOR_BUNDLE_DIR + " " + song + " -o " + file("x.wav"), &said),
                  0);
        EXPECT_NE(said.find(std::string("(") + f.kind + ")"), std::string::npos) << said;

        auto plugIn = open();
        EXPECT_TRUE(plugIn->loadFXPOrFXB(f.data.size(), f.data.data()));
        // After loading through the wrapper, the chunk rewritten past the header (60 bytes for a
        // program, 160 for a bank) must match the one put in.
        if (f.kind == std::string("program chunk")) {
            const Bytes back = plugIn->createFXP();
            EXPECT_EQ(Bytes(back.begin() + 60, back.end()), programChunk);
        } else {
            const Bytes back = plugIn->createFXB();
            EXPECT_EQ(Bytes(back.begin() + 160, back.end()), bankChunk);
        }
    }
}
