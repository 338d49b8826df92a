// Programs: saving the live state into them, switching, names, and handing
// a rebuilt rack to the audio thread.
#include "TestSupport.h"

#include "core/ParameterLayout.h"
#include "core/ReadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace test;

namespace {

class ProgramsTest : public ::testing::Test
{
protected:
    // Each test gets a fresh synth with a 256-frame block size.
    std::unique_ptr<Volantor2> synth = makeSynth(256);

    // The created instrument goes into rack 0. The result is null when the name is unknown or the
    // rack is full.
    Instrument* addBuiltin(const char* name) { return synth->createInstrumentFromString(name); }
};

} // namespace

TEST_F(ProgramsTest, ProgramNumbersOutsideTheBankChangeNothing)
{
    addBuiltin("Hoover");
    // 128 and -1 both lie outside the bank; the current program stays 0 and the rack keeps its
    // instrument.
    synth->setProgram(128);
    synth->setProgram(-1);
    EXPECT_EQ(synth->getProgram(), 0);
    EXPECT_EQ(synth->getRack(0)->getCount(), 1);
}

TEST_F(ProgramsTest, SwitchingSavesTheLiveStateAndRebuildsFromTheProgram)
{
    Instrument* hoover = addBuiltin("Hoover");
    hoover->setParameter(Instrument::kTune, 0.75f);
    hoover->setMidiChannel(3);
    synth->getDelay().setParameter(ParameterLayout::kDelayFeedback, 0.4f);
    // Switching first saves the live rack, channel and delay settings into program 0, then
    // rebuilds from program 1.
    synth->setProgram(1); // program 1 is empty
    EXPECT_EQ(synth->getRack(0)->getCount(), 0);
    EXPECT_EQ(synth->getProgramAt(0).instrumentCount, 1);
    EXPECT_EQ(synth->getProgramAt(0).instruments[0].name, "Hoover");

    synth->setProgram(0);
    ASSERT_EQ(synth->getRack(0)->getCount(), 1);
    Instrument* again = synth->getRack(0)->getInstrumentAt(0);
    EXPECT_EQ(again->getName(), "Hoover");
    EXPECT_FLOAT_EQ(again->getParameterRecord(Instrument::kTune).value, 0.75f);
    EXPECT_EQ(again->getMidiChannel(), 3);
    EXPECT_FLOAT_EQ(synth->getDelay().getParameter(ParameterLayout::kDelayFeedback), 0.4f);

    // The current program again: rebuilt from what was live a moment ago.
    again->setParameter(Instrument::kPan, 0.2f);
    // Switching to the current program also saves before rebuilding, so the pan set just above
    // survives the switch.
    synth->setProgram(0);
    EXPECT_FLOAT_EQ(synth->getRack(0)->getInstrumentAt(0)->getParameterRecord(Instrument::kPan).value, 0.2f);
}

TEST_F(ProgramsTest, LoopPointsTravelOnlyWhenLoopIsExactlyOne)
{
    SampleData data;
    data.left = ramp(1000);
    // With loop at exactly 1.0 the sample's loop points are saved; at 0.75 they are not, while the
    // start position is saved either way.
    for (float loop : {1.0f, 0.75f}) {
        SCOPED_TRACE(loop);
        synth->getRack(0)->clear();
        Instrument* i = synth->createInstrumentFromString("Siren");
        ASSERT_NE(i, nullptr);
        i->setParameter(Instrument::kLoop, loop);
        Sample* s = i->getSample(0);
        s->setLoopStart(100);
        s->setLoopEnd(900);
        s->setStartPlay(50);
        Program saved = synth->getProgramAt(0);
        saved.instruments[0].loopStart = 7;
        saved.instruments[0].loopEnd = 8;
        // The stored entry is seeded with loop points 7 and 8, so the checks can tell whether
        // copyStateToProgram overwrote them.
        synth->getProgramAt(0) = saved;
        synth->copyStateToProgram(&synth->getProgramAt(0));
        const InstrumentProgram& entry = synth->getProgramAt(0).instruments[0];
        EXPECT_EQ(entry.startPosition, 50);
        EXPECT_EQ(entry.loopStart, loop == 1.0f ? 100 : 7);
        EXPECT_EQ(entry.loopEnd, loop == 1.0f ? 900 : 8);

        synth->copyStateFromProgram();
        Sample* rebuilt = synth->getRack(0)->getInstrumentAt(0)->getSample(0);
        EXPECT_EQ(rebuilt->getStartPlay(), 50);
        // At 0.75 the rebuilt sample's loop start is 0, not the stored 7: loop points are applied
        // only when the loop value is 1.0.
        EXPECT_EQ(rebuilt->getLoopStart(), loop == 1.0f ? 100 : 0);
    }
}

TEST_F(ProgramsTest, SoundsThatCannotBeMadeAgainAreSkipped)
{
    Program& p = synth->getProgramAt(2);
    // Program 2 has three entries with a missing file in the middle. Rebuilding skips that one and
    // keeps the other two in order.
    p.instrumentCount = 3;
    p.instruments[0].sourceKind = Instrument::kBuiltin;
    p.instruments[0].name = "Hoover";
    p.instruments[1].sourceKind = Instrument::kFromPath;
    p.instruments[1].path = "/no/such/file.wav";
    p.instruments[2].sourceKind = Instrument::kBuiltin;
    p.instruments[2].name = "Siren";
    synth->setProgram(2);
    ASSERT_EQ(synth->getRack(0)->getCount(), 2);
    EXPECT_EQ(synth->getRack(0)->getInstrumentAt(0)->getName(), "Hoover");
    EXPECT_EQ(synth->getRack(0)->getInstrumentAt(1)->getName(), "Siren");
}

TEST_F(ProgramsTest, Names)
{
    char text[64];
    synth->getProgramAt(5).name = "Organ Chords";
    // Reading a name by index does not change the current program.
    ASSERT_TRUE(synth->getProgramNameIndexed(0, 5, text));
    EXPECT_STREQ(text, "Organ Chords");
    EXPECT_EQ(synth->getProgram(), 0);
    EXPECT_FALSE(synth->getProgramNameIndexed(0, 128, text));
    EXPECT_FALSE(synth->getProgramNameIndexed(0, -1, text));

    char name[] = "A name much longer than twenty-four characters";
    synth->setProgramName(name);
    EXPECT_EQ(synth->currentProgram().name, name); // kept whole
    // Filling the buffer with 'x' first means the terminator strlen finds must have been written
    // by getProgramName.
    std::memset(text, 'x', sizeof(text));
    synth->getProgramName(text);
    EXPECT_EQ(std::strlen(text), 24u); // handed out within the VST limit
    // Copying to another program returns false.
    EXPECT_FALSE(synth->copyProgram(3));
}

TEST_F(ProgramsTest, WhileRenderingTheAudioThreadTakesTheNewRackAtABlock)
{
    addBuiltin("Hoover");
    synth->resume();
    synth->play(60, 100, 0, 0);
    render(*synth, 256);
    // The rack the audio thread plays can differ from the rack the host sees until a block is
    // rendered.
    Rack* before = synth->playedRack(0);

    synth->getProgramAt(1).instrumentCount = 1;
    synth->getProgramAt(1).instruments[0].name = "Siren";
    synth->setProgram(1);
    // The host sees the new program at once; the audio thread at its next block.
    EXPECT_EQ(synth->getRack(0)->getInstrumentAt(0)->getName(), "Siren");
    EXPECT_EQ(synth->playedRack(0), before);
    render(*synth, 256);
    EXPECT_NE(synth->playedRack(0), before);
    EXPECT_EQ(synth->playedRack(0), synth->getRack(0));
    synth->setProgram(0); // frees the retired rack
    render(*synth, 256);
    EXPECT_EQ(synth->playedRack(0)->getInstrumentAt(0)->getName(), "Hoover");
}

// One thread renders with notes sounding while another switches programs:
// the audio thread never renders a half-built rack or a destroyed instrument.
TEST_F(ProgramsTest, RenderingWhileTheHostSwitchesPrograms)
{
    // Four programs holding 2 to 5 instruments each, alternating two built-in names. The first
    // parameter is set to 1 and the other 21 to 0.5.
    for (int p = 0; p < 4; ++p) {
        Program& program = synth->getProgramAt(p);
        program.instrumentCount = 2 + p;
        for (int i = 0; i < program.instrumentCount; ++i) {
            program.instruments[i].sourceKind = Instrument::kBuiltin;
            program.instruments[i].name = i % 2 ? "Hoover" : "House Stab";
            for (int k = 0; k < 22; ++k)
                program.instruments[i].parameters[k] = k == 0 ? 1.f : 0.5f;
        }
    }
    synth->setProgram(0);
    synth->resume();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        MidiList notes;
        // Eight notes, three semitones apart starting at 48, are held throughout, so the racks
        // being swapped are busy playing.
        for (int n = 0; n < 8; ++n)
            notes.add(0x90, 48 + n * 3, 100);
        synth->processEvents(notes.get());
        while (!done) {
            Block b = render(*synth, 256);
            for (int k = 0; k < 256; ++k)
                ASSERT_TRUE(std::isfinite(b.left[k]) && std::isfinite(b.right[k]));
            ++blocks;
        }
    });
    std::thread programs([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // Cycles through programs 0 to 3 as fast as possible for half a second.
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
            synth->setProgram(i % 4);
    });
    programs.join();
    done = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

namespace {

struct CountedInstrument : Instrument
{
    // The destructor counts each destruction through a reference, so freed must outlive the
    // instrument.
    explicit CountedInstrument(int& freed) : Instrument(256, 44100), freed(freed) {}
    ~CountedInstrument() override { ++freed; }
    int& freed;
};

} // namespace

// The window keeps plain pointers into the rack it shows until its next idle:
// a rack it has pinned outlives program changes until it pins another.
TEST_F(ProgramsTest, ARackTheWindowShowsIsFreedOnlyOnceLetGo)
{
    int freed = 0;
    ASSERT_TRUE(synth->getRack(0)->addInstrument(new CountedInstrument(freed)));
    {
        // The pin is taken while a reader holds the rack readers' gate; the reader is released at
        // the end of the block.
        ReadGate::Reader reading(synth->getRackReaders());
        synth->pinRackForWindow(synth->getRack(0));
    }
    for (int p : {1, 2, 3}) {
        synth->setProgram(p);
        render(*synth, 256); // the audio thread lets the old rack go
    }
    // After three switches and renders, the pinned rack is still alive.
    EXPECT_EQ(freed, 0);
    {
        ReadGate::Reader reading(synth->getRackReaders());
        // Pinning the current rack lets go of the first one, so the next program switch frees it
        // and the count reaches 1.
        synth->pinRackForWindow(synth->getRack(0));
    }
    synth->setProgram(4);
    EXPECT_EQ(freed, 1);
}
