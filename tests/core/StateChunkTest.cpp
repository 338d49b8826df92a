// The saved state through the plug-in: what hosts store and give back.
#include "TestSupport.h"

#include "core/ChunkFormat.h"
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace test;

namespace {

// Copies the plug-in's chunk into a vector the test owns, so a later getChunk or setChunk cannot
// change the bytes being compared; preset true asks for the current program, false for the whole
// bank.
std::vector<char> chunkOf(Volantor2& synth, bool preset)
{
    void* data = nullptr;
    // getChunk points data at a buffer the plug-in keeps and returns its length in bytes; the
    // vector below takes exactly that many bytes from it.
    const VstInt32 size = synth.getChunk(&data, preset);
    return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
}

} // namespace

// Builds a state with two instruments, one changed instrument parameter, a changed master tune and
// a renamed program 9, then loads it into a fresh plug-in and saves it again, so any field lost,
// reordered or reformatted shows up as differing bytes.
TEST(StateChunk, BankRoundTripIsByteIdentical)
{
    auto synth = makeSynth();
    Instrument* hoover = synth->createInstrumentFromString("Hoover");
    hoover->setParameter(Instrument::kPitchEg, 0.8f);
    synth->createInstrumentFromString("House Stab");
    synth->setParameter(ParameterLayout::kMasterTune, 0.6f);
    synth->getProgramAt(9).name = "Nine";
    const std::vector<char> first = chunkOf(*synth, false);

    auto other = makeSynth();
    // A mutable copy is handed to setChunk so that first stays as it was for the byte comparison
    // at the end.
    std::vector<char> copy = first;
    ASSERT_EQ(other->setChunk(copy.data(), (VstInt32)copy.size(), false), 1);
    ASSERT_EQ(other->getRack(0)->getCount(), 2);
    EXPECT_EQ(other->getRack(0)->getInstrumentAt(0)->getName(), "Hoover");
    EXPECT_FLOAT_EQ(other->getRack(0)->getInstrumentAt(0)->getParameterRecord(Instrument::kPitchEg).value, 0.8f);
    EXPECT_FLOAT_EQ(other->getParameter(ParameterLayout::kMasterTune), 0.6f);
    EXPECT_EQ(chunkOf(*other, false), first);
}

TEST(StateChunk, ProgramChunkReplacesTheCurrentProgramOnly)
{
    auto synth = makeSynth();
    synth->createInstrumentFromString("Siren");
    const std::vector<char> preset = chunkOf(*synth, true);

    auto other = makeSynth();
    // Program 3 is made current before loading, so the test can show that a program chunk lands in
    // the current slot, leaves the program number alone and does not touch program 4.
    other->setProgram(3);
    other->getProgramAt(4).name = "Untouched";
    std::vector<char> copy = preset;
    ASSERT_EQ(other->setChunk(copy.data(), (VstInt32)copy.size(), true), 1);
    EXPECT_EQ(other->getProgram(), 3);
    ASSERT_EQ(other->getRack(0)->getCount(), 1);
    EXPECT_EQ(other->getRack(0)->getInstrumentAt(0)->getName(), "Siren");
    EXPECT_EQ(other->getProgramAt(4).name, "Untouched");
}

// Each damaged form of a good bank must be refused with 0, leave the rejection message on stdout
// and leave the plug-in exactly as it was, down to the bytes it saves and its single instrument.
TEST(StateChunk, DamagedChunksChangeNothing)
{
    auto synth = makeSynth();
    synth->createInstrumentFromString("Hoover");
    const std::vector<char> good = chunkOf(*synth, false);
    const std::vector<char> before = good;

    struct Case { const char* what; std::vector<char> bytes; };
    // Keeps the first half of the good bytes, so the data stops partway through a record.
    std::vector<char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<char> hugeName = good;
    // Bytes 4 to 7, which the case label treats as a name length, become ff ff ff 7f; read as a
    // little-endian 32-bit value that is 0x7fffffff, far more than the chunk holds.
    hugeName[4] = hugeName[5] = hugeName[6] = (char)0xff;
    hugeName[7] = 0x7f;
    const Case cases[] = {{"truncated", truncated}, {"huge name length", hugeName}, {"one byte", {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> copy = c.bytes;
        testing::internal::CaptureStdout();
        EXPECT_EQ(synth->setChunk(copy.data(), (VstInt32)copy.size(), false), 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Volantor2 LOG > state chunk rejected"), std::string::npos);
        // Saving again and comparing with the copy taken before any bad load shows that a refused
        // chunk leaves no partial change behind.
        EXPECT_EQ(chunkOf(*synth, false), before);
        EXPECT_EQ(synth->getRack(0)->getCount(), 1);
    }
    // Stdout is captured only to keep the log of the null-pointer and negative-size calls out of
    // the test output; the text is thrown away.
    testing::internal::CaptureStdout();
    EXPECT_EQ(synth->setChunk(nullptr, 10, false), 0);
    EXPECT_EQ(synth->setChunk(truncated.data(), -5, false), 0);
    testing::internal::GetCapturedStdout();
}

TEST(StateChunk, TheBufferStaysValidUntilTheNextCall)
{
    auto synth = makeSynth();
    void* first = nullptr;
    const VstInt32 size = synth->getChunk(&first, true);
    std::vector<char> copy(static_cast<char*>(first), static_cast<char*>(first) + size);
    synth->setProgram(2);
    // Reads through the old pointer after a program change: the bytes must still be there and
    // unchanged, since the plug-in keeps the buffer until the next getChunk.
    EXPECT_EQ(std::vector<char>(static_cast<char*>(first), static_cast<char*>(first) + size), copy);
    // With no place to put a pointer, getChunk returns a length of 0.
    EXPECT_EQ(synth->getChunk(nullptr, true), 0);
}

namespace {

// The legacy form of a program record: big-endian, doubles, UTF-16 strings.
std::vector<char> legacyRecord(const Program& p)
{
    std::vector<char> b;
    // Writes a 32-bit value most significant byte first: 22 becomes 00 00 00 16.
    auto i32 = [&](int v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((char)((uint32_t)v >> s));
    };
    // Copies the bit pattern of the double into a 64-bit integer and writes it top byte first, the
    // same byte order as i32.
    auto real = [&](double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int s = 56; s >= 0; s -= 8)
            b.push_back((char)(u >> s));
    };
    // The length counts bytes, not characters, and each character is written as a zero byte
    // followed by its byte: "Nine" gives a length of 8 and then 00 4e 00 69 00 6e 00 65.
    auto text = [&](const std::string& s) {
        i32((int)s.size() * 2);
        for (char c : s) {
            b.push_back(0);
            b.push_back(c);
        }
    };
    i32(0);
    text(p.name);
    i32(p.instrumentCount);
    for (int i = 0; i < p.instrumentCount; ++i) {
        const InstrumentProgram& e = p.instruments[i];
        i32(e.sourceKind);
        text(e.name);
        text(e.path);
        for (int v : {e.startPosition, e.loopStart, e.loopEnd, e.midiChannel})
            i32(v);
        i32(22);
        for (float v : e.parameters)
            real(v);
    }
    // Only the delay values and the four globals follow the instruments; the phaser is not written
    // here, which is why the phaser fields below are tested only in the current format.
    for (float v : p.delay.values)
        real(v);
    for (float v : {p.masterVolume.load(), p.masterTune.load(), p.velocitySensitivity.load(), p.pitchBendRange.load()})
        real(v);
    return b;
}

// One looping instrument, the delay and the phaser on: every value reaches the sound.
Program playingProgram()
{
    // Looping keeps the voice sounding through all the rendered blocks, and with the delay at
    // feedback 0.9 and the phaser on, a wild value in their fields takes part in the sound instead
    // of being bypassed.
    Program p;
    p.instrumentCount = 1;
    InstrumentProgram& e = p.instruments[0];
    e.name = "Hoover";
    for (int k = 0; k < Instrument::kParameterCount; ++k)
        e.parameters[k] = Instrument::initialValue(k);
    e.parameters[Instrument::kLoop] = 1.f;
    p.delay.values[ParameterLayout::kDelayActive] = 1.f;
    p.delay.values[ParameterLayout::kDelayFeedback] = 0.9f;
    p.phaser.values[0] = 1.f;
    return p;
}

} // namespace

// A well-formed chunk from a stranger may hold any value in any field: the
// plug-in plays finite, bounded sound and answers every read within 0..1.
TEST(StateChunk, WildValuesComeOutInRange)
{
    auto synth = makeSynth(256);
    // what labels the failure, set writes the value into one field, and legacyToo says whether
    // legacyRecord carries that field.
    struct Field { std::string what; std::function<void(Program&, float)> set; bool legacyToo; };
    std::vector<Field> fields;
    for (int k = 0; k < Instrument::kParameterCount; ++k)
        fields.push_back({"instrument parameter " + std::to_string(k),
                          [k](Program& p, float v) { p.instruments[0].parameters[k] = v; }, true});
    for (int k = 0; k < 8; ++k) {
        fields.push_back({"delay value " + std::to_string(k), [k](Program& p, float v) { p.delay.values[k] = v; }, true});
        fields.push_back({"phaser value " + std::to_string(k), [k](Program& p, float v) { p.phaser.values[k] = v; }, false});
    }
    // Pointers to members let one lambda write whichever of the four global values g selects.
    SharedFloat Program::* const globals[] = {&Program::masterVolume, &Program::masterTune,
                                              &Program::velocitySensitivity, &Program::pitchBendRange};
    for (int g = 0; g < 4; ++g)
        fields.push_back({"global " + std::to_string(g), [g, &globals](Program& p, float v) { p.*globals[g] = v; }, true});
    // Integer fields cannot hold the float cases, so the sign picks an out-of-range channel: 7
    // gives 77, -INFINITY gives -9, and NaN gives -9 as well because NaN > 0 is false.
    fields.push_back({"MIDI channel", [](Program& p, float v) { p.instruments[0].midiChannel = v > 0 ? 77 : -9; }, true});
    // All three positions go to the extreme of the sign's side: 1e30 gives INT32_MAX, and -1e30 or
    // NaN gives INT32_MIN.
    fields.push_back({"positions", [](Program& p, float v) { p.instruments[0].startPosition = p.instruments[0].loopStart =
                                                             p.instruments[0].loopEnd = v > 0 ? INT32_MAX : INT32_MIN; }, true});
    const float values[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 7.f};

    for (const Field& field : fields) {
        for (float value : values) {
            for (bool legacy : {false, true}) {
                if (legacy && !field.legacyToo)
                    continue;
                SCOPED_TRACE(field.what + " = " + std::to_string(value) + (legacy ? ", legacy" : ""));
                // A fresh program for each case, so exactly one field holds a wild value and a
                // failure points to that field.
                Program wild = playingProgram();
                field.set(wild, value);
                std::vector<char> chunk;
                if (legacy) {
                    chunk = legacyRecord(wild);
                } else {
                    std::vector<uint8_t> bytes;
                    appendProgramRecord(wild, bytes);
                    chunk.assign(bytes.begin(), bytes.end());
                }
                // Legacy bytes go through setChunk2 and current bytes through setChunk, both as a
                // program chunk; a record that is well formed must be accepted with 1, however
                // wild its values.
                ASSERT_EQ(legacy ? synth->setChunk2(chunk.data(), (VstInt32)chunk.size(), true)
                                 : synth->setChunk(chunk.data(), (VstInt32)chunk.size(), true),
                          1);
                ASSERT_EQ(synth->getRack(0)->getCount(), 1);
                MidiList allOff, note;
                // Controller 123 releases whatever the previous case left sounding before note 60
                // starts at full velocity.
                synth->processEvents(allOff.add(0xB0, 123, 0).get());
                synth->processEvents(note.add(0x90, 60, 127).get());
                float peak = 0.f;
                // Eight blocks of 256 frames, 2048 in all: every sample must be finite and the
                // largest magnitude must stay below 16.
                for (int b = 0; b < 8; ++b)
                    for (float v : render(*synth, 256).left) {
                        ASSERT_TRUE(std::isfinite(v));
                        peak = std::max(peak, std::fabs(v));
                    }
                EXPECT_LT(peak, 16.f);
                for (int index = 0; index < ParameterLayout::kCount; ++index) {
                    const float read = synth->getParameter(index);
                    ASSERT_TRUE(read >= 0.f && read <= 1.f) << "parameter " << index << " reads " << read;
                }
                // Whatever channel the chunk held, the instrument ends with one from -1 to 15.
                EXPECT_GE(synth->getRack(0)->getInstrumentAt(0)->getMidiChannel(), -1);
                EXPECT_LE(synth->getRack(0)->getInstrumentAt(0)->getMidiChannel(), 15);
            }
        }
    }
}

// Without a factory bank the plug-in plays the fallback sound; programs and
// saved states make it again like any other.
TEST(StateChunk, TheFallbackSoundSurvivesProgramChangesAndRestores)
{
    testing::internal::CaptureStdout();
    // Without a host and without a resources directory the plug-in has no factory bank, so it
    // builds the fallback instrument; its startup log is captured to keep the test output quiet.
    Volantor2 synth(nullptr);
    testing::internal::GetCapturedStdout();
    // Checks that the rack holds the single coin instrument and that note 60 is heard with a peak
    // above 0.05 over 2048 frames, then releases it with controller 123 so the next check starts
    // silent.
    auto expectCoin = [](Volantor2& s) {
        ASSERT_EQ(s.getRack(0)->getCount(), 1);
        EXPECT_EQ(s.getRack(0)->getInstrumentAt(0)->getName(), "coin");
        MidiList note;
        s.processEvents(note.add(0x90, 60, 127).get());
        float peak = 0.f;
        for (int b = 0; b < 8; ++b)
            for (float v : render(s, 256).left)
                peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f);
        MidiList off;
        s.processEvents(off.add(0xB0, 123, 0).get());
    };
    synth.setBlockSize(256);
    expectCoin(synth);
    // Loading program 0 replaces the rack from the stored program, which must bring back the same
    // coin instrument.
    synth.setProgram(0);
    expectCoin(synth);

    const std::vector<char> saved = chunkOf(synth, false);
    testing::internal::CaptureStdout();
    Volantor2 other(nullptr);
    testing::internal::GetCapturedStdout();
    other.setBlockSize(256);
    std::vector<char> copy = saved;
    // The bank saved from one fallback plug-in loads into another, and the coin must come back
    // through that path too.
    ASSERT_EQ(other.setChunk(copy.data(), (VstInt32)copy.size(), false), 1);
    expectCoin(other);
}

// The bank the bundle ships is accepted whole: program 0 current, its
// instruments in the rack, and no rejection on the way.
TEST(StateChunk, TheShippedFactoryBankIsAccepted)
{
    PluginEnvironment environment;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    testing::internal::CaptureStdout();
    Volantor2 synth(nullptr, environment);
    const std::string log = testing::internal::GetCapturedStdout();
    // The log is printed when a check fails; neither a rejected chunk nor a missing bank may
    // appear in it.
    EXPECT_EQ(log.find("rejected"), std::string::npos) << log;
    EXPECT_EQ(log.find("bank not found"), std::string::npos) << log;
    EXPECT_EQ(synth.getProgram(), 0);
    const Program& first = synth.getProgramAt(0);
    ASSERT_GT(first.instrumentCount, 0);
    ASSERT_EQ(synth.getRack(0)->getCount(), first.instrumentCount);
    for (int i = 0; i < first.instrumentCount; ++i)
        EXPECT_EQ(synth.getRack(0)->getInstrumentAt(i)->getName(), first.instruments[i].name) << "slot " << i;
    // Counts programs whose name is not "Default"; more than one named program shows the bank
    // filled more than one slot.
    int named = 0;
    for (int p = 0; p < Volantor2::kPrograms; ++p)
        named += synth.getProgramAt(p).name != "Default";
    EXPECT_GT(named, 1);
}

// A session saved with the delay's sync off comes back with its echo time in
// frames, not read as a note value while sync was still on.
TEST(StateChunk, ASyncOffDelayKeepsItsTime)
{
    using namespace ParameterLayout;
    auto synth = makeSynth();
    synth->setParameter(delayIndex(kDelaySync), 0.f);
    synth->setParameter(delayIndex(kDelayTime), 0.1f);
    const int time = synth->getDelay().getTime();
    // With sync off, a time of 0.1 at the 44100 Hz rate makeSynth sets gives 4410 frames, one
    // tenth of a second.
    ASSERT_EQ(time, 4410);
    for (bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "program chunk" : "bank chunk");
        std::vector<char> saved = chunkOf(*synth, preset);
        auto other = makeSynth(); // sync on, as every plug-in starts
        ASSERT_TRUE(other->getDelay().isSync());
        // The restored delay must end with sync off and the same frame count, so the time is not
        // interpreted as a note value while sync is still on.
        ASSERT_EQ(other->setChunk(saved.data(), (VstInt32)saved.size(), preset), 1);
        EXPECT_FALSE(other->getDelay().isSync());
        EXPECT_EQ(other->getDelay().getTime(), time);
    }
    // Switching to a program saved with sync off does the same.
    synth->setProgram(1);
    // Leaving program 0 and coming back reloads the program stored with sync off, which must give
    // the same 4410 frames.
    synth->setProgram(0);
    EXPECT_EQ(synth->getDelay().getTime(), time);
}
