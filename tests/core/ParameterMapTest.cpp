// The host parameters: index layout, names, display texts, sets and gets,
// hostile values and slot renumbering.
#include "TestSupport.h"

#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace test;
using namespace ParameterLayout;

namespace {

// Records what would reach the editor.
class WatchedSynth : public Volantor2
{
public:
    WatchedSynth() : Volantor2(nullptr) {}
    // Each (index, value) pair handed to notifyEditorOfParameter, in call order; the tests expect
    // one entry per accepted set and none for sets on empty slots.
    std::vector<std::pair<int, float>> forwarded;

private:
    // The base class calls this virtual hook, so overriding it as private still captures every
    // forward; it only records and never passes anything on.
    void notifyEditorOfParameter(int index, float value) override { forwarded.emplace_back(index, value); }
};

// Used with kInf among the hostile values that setParameter must clamp rather than store.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Indices outside every block: the one below the first, and one far beyond the last.
constexpr int kBeforeFirst = kInstrumentFirst - 1;
// An index far past every block, used to show that sets and reads outside the layout are ignored.
constexpr int kFarBeyondLast = 100000;
// Compilation stops if the layout ever grows far enough that this index becomes a real parameter.
static_assert(kFarBeyondLast > kLast);

// Fixture giving each test a fresh WatchedSynth with rack 0 emptied, a 44100 rate and a 256 block
// size; `add` fills slots in call order, so the n-th call lands in slot n-1, and a test's index
// arithmetic depends on that order.
class ParameterMapTest : public ::testing::Test
{
protected:
    ParameterMapTest()
    {
        // Empties the rack so that slot numbering starts at 0 with the first `add`.
        synth.getRack(0)->clear();
        // The phaser rate check in GlobalAndPhaserParameters divides by this same 44100.
        synth.setSampleRate(44100.f);
        synth.setBlockSize(256);
    }

    // Instruments whose samples have `frames` frames each.
    Instrument* add(int frames = 1000)
    {
        // The SampleData stays in `data` for the fixture's lifetime because makeInstrument is
        // given a reference to it; `frames` sets the length that loop-point and grain-advance
        // values are scaled against.
        data.emplace_back(new SampleData{ramp(frames), {}});
        Instrument* instrument = makeInstrument(synth, *data.back());
        // A refused add fails the test, but the instrument is still returned so the test can go
        // on.
        EXPECT_TRUE(synth.getRack(0)->addInstrument(instrument));
        return instrument;
    }

    std::string name(int index)
    {
        char text[64];
        // Prefilling with 'x' means an empty string comes back only if the call really writes a
        // terminator at text[0]; leftover zeros on the stack cannot pass for an empty name.
        std::memset(text, 'x', sizeof(text));
        synth.getParameterName(index, text);
        return text;
    }

    std::string display(int index)
    {
        char text[64];
        std::memset(text, 'x', sizeof(text));
        synth.getParameterDisplay(index, text);
        return text;
    }

    // Formats with the synth's own float2string at width 8, so display checks compare against the
    // plug-in's formatting rather than hard-coded text.
    std::string floatText(float value)
    {
        char text[16];
        synth.float2string(value, text, 8);
        return text;
    }

    // A snapshot of every parameter by index, compared before and after to prove a batch of sets
    // changed nothing.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (int i = 0; i < Volantor2::kParameters; ++i)
            values.push_back(synth.getParameter(i));
        return values;
    }

    WatchedSynth synth;
    std::vector<std::unique_ptr<SampleData>> data;
};

} // namespace

// Slots 0 and 1 are filled and slot 2 is empty. Every index of slot 2 must read as blank: no name,
// value 0, display "reserved". Sets on it must change no value and reach no editor.
TEST_F(ParameterMapTest, MissingSlotIsInertAndNotForwarded)
{
    add();
    add();
    const std::vector<float> before = allValues();
    // Slot 1 is the neighbour of the empty slot, so a set on slot 2 that spilled over would show
    // up here.
    const float grainAdvance = synth.getRack(0)->getInstrumentAt(1)->getGrainAdvance();

    for (int index : {instrumentIndex(2, Instrument::kVolume), instrumentIndex(2, Instrument::kGrainAdvance),
                      loopIndex(2, kLoopStartPoint), loopIndex(2, kLoopEndPoint), loopIndex(2, kStartPlayPoint),
                      loopIndex(2, kReservedPoint)}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(name(index), "");
        EXPECT_EQ(synth.getParameter(index), 0.f);
        EXPECT_EQ(display(index), "reserved");
        synth.setParameter(index, 0.3f);
    }
    EXPECT_EQ(allValues(), before);
    EXPECT_EQ(synth.getRack(0)->getInstrumentAt(1)->getGrainAdvance(), grainAdvance);
    EXPECT_TRUE(synth.forwarded.empty());

    // A set on a live slot is forwarded exactly once, with the same index and the unclamped
    // in-range value.
    synth.setParameter(instrumentIndex(0, Instrument::kGrainAdvance), 0.3f);
    ASSERT_EQ(synth.forwarded.size(), 1u);
    EXPECT_EQ(synth.forwarded[0], std::make_pair(instrumentIndex(0, Instrument::kGrainAdvance), 0.3f));
}

// Instrument names carry a 1-based slot number; each index just past a block, and each index
// outside the layout, gives an empty name.
TEST_F(ParameterMapTest, Names)
{
    add();
    // Slot 1 is made source kind kBuiltinFixed, so it keeps its instrument names but its
    // loop-point names go empty.
    add()->setSourceKind(Instrument::kBuiltinFixed);
    const std::pair<int, const char*> cases[] = {
        {instrumentIndex(0, Instrument::kVolume), "#1 volume"},
        {instrumentIndex(0, Instrument::kLoop), "#1 loop"},
        {instrumentIndex(0, Instrument::kGrainAdvance), "#1 default"},
        {instrumentIndex(1, Instrument::kVolA), "#2 vol A"},
        {instrumentIndex(1, Instrument::kPitchEg), "#2 pitch EG"},
        {instrumentIndex(2, Instrument::kVolume), ""}, {kInstrumentLast, ""},
        {delayIndex(kDelayTime), "dly time"}, {delayIndex(kDelayFeedback), "dly feedback"},
        {delayIndex(kDelayVolume), "dly volume"}, {delayIndex(kDelaySpread), "dly spread"},
        {delayIndex(kDelayActive), "dly active"}, {delayIndex(kDelaySync), "dly sync"},
        {delayIndex(kDelayPingPong), "dly pingpong"}, {kDelayLast, "dly default"}, {kDelayLast + 1, ""},
        {kGlobalFirst - 1, ""}, {kMasterVolume, "Master Vol"}, {kMasterTune, "Master Tun"},
        {kVelocitySensitivity, "Vel. Sens."}, {kPitchBendRange, "pb range"},
        {kPhaserOn, "Phaser on"}, {kPhaserDepth, "Phaser dpth"}, {kPhaserFeedback, "Phaser fdbk"},
        {kPhaserRate, "Phaser rate"}, {kPhaserMix, "Phaser dry/wet"}, {kPhaserMix + 1, ""}, {kPhaserLast, ""},
        {kLoopFirst - 1, ""},
        {loopIndex(0, kLoopStartPoint), "#1 Loop Start"}, {loopIndex(0, kLoopEndPoint), "#1 Loop End"},
        {loopIndex(0, kStartPlayPoint), "#1 Start play"}, {loopIndex(0, kReservedPoint), "#1 reserved"},
        // slot 1 is of source kind 1, slot 2 is empty
        {loopIndex(1, kLoopStartPoint), ""}, {loopIndex(1, kReservedPoint), ""}, {loopIndex(2, kLoopStartPoint), ""},
        {kSelectedInstrument, ""}, {kLast, ""}, {kCount, ""}, {kBeforeFirst, ""}, {INT_MAX, ""}, {INT_MIN, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(c.first), c.second) << c.first;
}

// "#16 interpolate" is 15 characters plus a terminator, which is 16 bytes.
TEST_F(ParameterMapTest, LongestNameFitsSixteenBytes)
{
    for (int i = 0; i < Rack::kMaxInstruments; ++i)
        add();
    char text[20];
    // The '*' fill past byte 16 shows that nothing is written beyond the sixteenth byte.
    std::memset(text, '*', sizeof(text));
    synth.getParameterName(instrumentIndex(15, Instrument::kInterpolate), text);
    EXPECT_STREQ(text, "#16 interpolate");
    for (size_t i = 16; i < sizeof(text); ++i)
        EXPECT_EQ(text[i], '*') << i;
    // name() uses a 64-byte buffer, so any name longer than 15 characters would show here rather
    // than be cut short.
    for (int index = 0; index < Volantor2::kParameters; ++index)
        EXPECT_LE(name(index).size(), 15u) << index;
}

TEST_F(ParameterMapTest, DisplaysAndLabels)
{
    add();
    add()->setSourceKind(Instrument::kBuiltinFixed);
    // Writes the program field directly, so the display reads the stored value with no set in
    // between.
    synth.currentProgram().pitchBendRange = 0.25f;
    EXPECT_EQ(display(kMasterVolume), "1.000000");
    EXPECT_EQ(display(kPitchBendRange), "0.250000");
    const int volume = instrumentIndex(0, Instrument::kVolume);
    EXPECT_EQ(display(volume), floatText(synth.getParameter(volume)));
    EXPECT_EQ(display(delayIndex(kDelayTime)), floatText(synth.getDelay().getParameter(kDelayTime)));
    EXPECT_EQ(display(kPhaserRate), "0.500000");
    EXPECT_EQ(display(kPhaserLast), "0.000000");
    EXPECT_EQ(display(kSelectedInstrument), "0.000000");
    // Empty slots, indices in the gaps between blocks, and indices outside the layout all display
    // "reserved".
    for (int index : {kDelayLast + 1, kPhaserLast + 1, kLoopFirst - 1, loopIndex(1, kLoopStartPoint),
                      loopIndex(1, kLoopEndPoint), kSelectedInstrument + 1, kLast, kCount, kBeforeFirst})
        EXPECT_EQ(display(index), "reserved") << index;

    // Checks from two below the first index to two past kCount. text[4] is prefilled with 'x', so
    // only a written terminator yields the empty label.
    for (int index = kBeforeFirst - 1; index <= kCount + 2; ++index) {
        char text[4] = {'x', 'x', 'x', 'x'};
        synth.getParameterLabel(index, text);
        EXPECT_STREQ(text, "") << index;
    }
    // Every display fits in 8 characters, matching the width floatText passes to float2string.
    for (int index = 0; index < Volantor2::kParameters; ++index)
        EXPECT_LE(display(index).size(), 8u) << index;
}

TEST_F(ParameterMapTest, InstrumentParameters)
{
    Instrument* first = add();
    Instrument* second = add();
    const float secondAdvance = second->getGrainAdvance();
    synth.setParameter(instrumentIndex(0, Instrument::kGrainAdvance), 0.3f);
    // Worked value for 1000 frames: (500 - 2) * (1 - 0.3) + 2 = 350.6 frames. The getParameter
    // check below shows the raw 0.3 is what reads back, not 350.6.
    EXPECT_FLOAT_EQ(first->getGrainAdvance(), (float)((1000 / 2 - 2) * (1 - 0.3f) + 2));
    EXPECT_EQ(second->getGrainAdvance(), secondAdvance);
    EXPECT_EQ(synth.getParameter(instrumentIndex(0, Instrument::kGrainAdvance)), 0.3f);

    synth.setParameter(instrumentIndex(1, Instrument::kReverse), 1.f);
    EXPECT_TRUE(second->isReverse());
    EXPECT_FALSE(first->isReverse());
}

// With all 16 slots filled, each index gets its own value, (index + 1) / 400, so a value that
// landed on the wrong index or slot would read back wrong.
TEST_F(ParameterMapTest, InstrumentParametersRoundTripInFullRack)
{
    for (int i = 0; i < Rack::kMaxInstruments; ++i)
        add();
    ASSERT_EQ(synth.getRack(0)->getCount(), 16);
    // The first index after the last slot's block. The loops treat slot blocks as contiguous from
    // kInstrumentFirst up to this index.
    const int pastLastSlot = instrumentIndex(kInstrumentSlots, 0);
    for (int index = kInstrumentFirst; index < pastLastSlot; ++index)
        synth.setParameter(index, (float)(index + 1) / 400.f);
    for (int slot = 0; slot < kInstrumentSlots; ++slot) {
        const Instrument* instrument = synth.getRack(0)->getInstrumentAt(slot);
        for (int k = 0; k < kPerInstrument; ++k) {
            const int index = instrumentIndex(slot, k);
            EXPECT_EQ(synth.getParameter(index), (float)(index + 1) / 400.f) << index;
            EXPECT_EQ(instrument->getParameterRecord(k).value, (float)(index + 1) / 400.f) << index;
            EXPECT_EQ(display(index), floatText((float)(index + 1) / 400.f)) << index;
        }
    }
    // Any slack between the last slot's block and kInstrumentLast holds no instrument and reads 0.
    for (int index = pastLastSlot; index <= kInstrumentLast; ++index)
        EXPECT_EQ(synth.getParameter(index), 0.f) << index;
}

TEST_F(ParameterMapTest, DelayParameters)
{
    // Walks delay records until delayIndex(k) passes kDelayLast. Each one must read back, and
    // display, exactly what the delay itself holds.
    for (int k = 0; delayIndex(k) <= kDelayLast; ++k) {
        synth.setParameter(delayIndex(k), 0.75f);
        EXPECT_EQ(synth.getParameter(delayIndex(k)), synth.getDelay().getParameter(k)) << k;
        EXPECT_EQ(display(delayIndex(k)), floatText(synth.getDelay().getParameter(k))) << k;
    }
    EXPECT_EQ(synth.getParameter(delayIndex(kDelayFeedback)), 0.75f);
    EXPECT_EQ(synth.getParameter(kDelayLast), 0.75f);
}

TEST_F(ParameterMapTest, GlobalAndPhaserParameters)
{
    // This copy lets the test show that switching the phaser on leaves depth, feedback and rate
    // unchanged.
    const Phaser untouched = synth.getPhaser();
    struct Case
    {
        int index;
        float value;
    };
    for (const Case& c : {Case{kMasterVolume, 0.1f}, Case{kMasterTune, 0.2f}, Case{kVelocitySensitivity, 0.3f},
                          Case{kPitchBendRange, 0.4f}, Case{kSelectedInstrument, 0.25f}}) {
        synth.setParameter(c.index, c.value);
        EXPECT_EQ(synth.getParameter(c.index), c.value) << c.index;
    }
    const Program& program = synth.currentProgram();
    EXPECT_EQ(program.masterVolume, 0.1f);
    EXPECT_EQ(program.masterTune, 0.2f);
    EXPECT_EQ(program.velocitySensitivity, 0.3f);
    EXPECT_EQ(program.pitchBendRange, 0.4f);
    EXPECT_EQ(program.selectedInstrument, 0.25f);

    synth.setParameter(kPhaserOn, 1.f);
    EXPECT_EQ(synth.getPhaser().getDepth(), untouched.getDepth());
    EXPECT_EQ(synth.getPhaser().getFeedback(), untouched.getFeedback());
    EXPECT_EQ(synth.getPhaser().getRate(), untouched.getRate());
    synth.setParameter(kPhaserDepth, 0.2f);
    synth.setParameter(kPhaserFeedback, 0.3f);
    synth.setParameter(kPhaserRate, 0.5f);
    synth.setParameter(kPhaserMix, 0.4f);
    synth.setParameter(kPhaserFirst + 6, 0.6f); // an unused record still stores
    EXPECT_EQ(synth.getPhaser().getDepth(), 0.2f);
    EXPECT_EQ(synth.getPhaser().getFeedback(), 0.3f);
    // The stored 0.5 becomes 0.5 / 44100 * 6.28318 in the phaser, using the fixture's rate.
    EXPECT_FLOAT_EQ(synth.getPhaser().getRate(), 0.5f / 44100.f * 6.28318f);
    EXPECT_EQ(synth.getPhaserMix(), 0.4f);
    // Record 0 is the on switch (1), records 5 and 7 were never set (0), and record 6 keeps 0.6
    // although the phaser has no parameter for it.
    const float expected[8] = {1.f, 0.2f, 0.3f, 0.5f, 0.4f, 0.f, 0.6f, 0.f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(program.phaser.values[k], expected[k]) << k;
        EXPECT_EQ(synth.getParameter(kPhaserFirst + k), expected[k]) << k;
    }

    // Another program holds its own globals.
    synth.setProgram(1);
    // Program 1 never saw the sets above, so it reads its own values of 1 and 0.5.
    EXPECT_EQ(synth.getParameter(kMasterVolume), 1.f);
    EXPECT_EQ(synth.getParameter(kPhaserRate), 0.5f);
}

TEST_F(ParameterMapTest, LoopPoints)
{
    // 1000 frames makes each value map to a whole frame: 0.5 gives 500, 0.25 gives 250, 0.1 gives
    // 100.
    Sample* sample = sampleOf(add(1000));
    ASSERT_EQ(sample->getFrames(), 1000);
    synth.setParameter(loopIndex(0, kLoopEndPoint), 0.5f);
    EXPECT_EQ(sample->getLoopEnd(), 500);
    EXPECT_EQ(display(loopIndex(0, kLoopEndPoint)), "500");
    EXPECT_EQ(synth.getParameter(loopIndex(0, kLoopEndPoint)), 0.5f);

    synth.setParameter(loopIndex(0, kLoopStartPoint), 0.25f);
    EXPECT_EQ(sample->getLoopStart(), 250);
    EXPECT_EQ(display(loopIndex(0, kLoopStartPoint)), "250");
    synth.setParameter(loopIndex(0, kLoopStartPoint), 0.9f); // clamped below the loop end
    // 0.9 would be frame 900, but the start is held one frame below the loop end of 500, so it
    // becomes 499.
    EXPECT_EQ(sample->getLoopStart(), 499);
    synth.setParameter(loopIndex(0, kStartPlayPoint), 0.1f);
    EXPECT_EQ(sample->getStartPlay(), 100);
    EXPECT_FLOAT_EQ(synth.getParameter(loopIndex(0, kStartPlayPoint)), 0.1f);

    // The reserved point stores nothing, reads 0, and leaves all three real points as they were.
    synth.setParameter(loopIndex(0, kReservedPoint), 0.7f);
    EXPECT_EQ(display(loopIndex(0, kReservedPoint)), "reserved");
    EXPECT_EQ(synth.getParameter(loopIndex(0, kReservedPoint)), 0.f);
    EXPECT_EQ(sample->getLoopStart(), 499);
    EXPECT_EQ(sample->getLoopEnd(), 500);
    EXPECT_EQ(sample->getStartPlay(), 100);

    // Source kind 1 takes no loop points.
    Instrument* fixed = add(1000);
    fixed->setSourceKind(Instrument::kBuiltinFixed);
    Sample* fixedSample = sampleOf(fixed);
    synth.setParameter(loopIndex(1, kLoopEndPoint), 0.5f);
    // The loop end stays at 999, the last frame, because this source kind ignores loop-point sets.
    EXPECT_EQ(fixedSample->getLoopEnd(), 999);
    EXPECT_EQ(synth.getParameter(loopIndex(1, kLoopEndPoint)), 0.f);
    EXPECT_EQ(display(loopIndex(1, kLoopEndPoint)), "reserved");
}

TEST_F(ParameterMapTest, HostileValuesKeepStateInRange)
{
    add(1000);
    // A 1-frame sample, so frame 0 is its only valid position and every loop point must clamp to
    // it.
    add(1);
    const int indices[] = {instrumentIndex(0, Instrument::kVolume),
                           instrumentIndex(0, Instrument::kTune),
                           instrumentIndex(0, Instrument::kFinetune),
                           instrumentIndex(0, Instrument::kVolS),
                           instrumentIndex(0, Instrument::kGrainAdvance),
                           instrumentIndex(1, Instrument::kVolume),
                           instrumentIndex(1, Instrument::kGrainAdvance),
                           delayIndex(kDelayTime),
                           delayIndex(kDelayFeedback),
                           kDelayLast,
                           kMasterVolume,
                           kMasterTune,
                           kVelocitySensitivity,
                           kPitchBendRange,
                           kPhaserOn,
                           kPhaserDepth,
                           kPhaserFeedback,
                           kPhaserRate,
                           kPhaserMix,
                           kPhaserLast,
                           loopIndex(0, kLoopStartPoint),
                           loopIndex(0, kLoopEndPoint),
                           loopIndex(0, kStartPlayPoint),
                           loopIndex(1, kLoopStartPoint),
                           loopIndex(1, kLoopEndPoint),
                           loopIndex(1, kStartPlayPoint),
                           kSelectedInstrument};
    // Each hostile value goes to every live index and to indices outside the layout. Afterwards
    // every parameter must read within [0, 1], derived values must be finite, and every loop
    // position must lie in [0, frames).
    for (float value : {kNaN, -5.f, 7.f, kInf, -kInf, 1e30f}) {
        for (int index : indices)
            synth.setParameter(index, value);
        for (int index : {kBeforeFirst, kCount, kFarBeyondLast, INT_MAX, INT_MIN})
            synth.setParameter(index, value);
        for (int index = 0; index < Volantor2::kParameters; ++index) {
            const float v = synth.getParameter(index);
            EXPECT_TRUE(v >= 0.f && v <= 1.f) << index << " after " << value;
        }
        const Program& program = synth.currentProgram();
        for (float v : {program.masterVolume.load(), program.masterTune.load(), program.velocitySensitivity.load(),
                        program.pitchBendRange.load(), program.selectedInstrument.load(), synth.getPhaserMix(),
                        synth.getPhaser().getDepth(), synth.getPhaser().getFeedback()})
            EXPECT_TRUE(v >= 0.f && v <= 1.f) << value;
        for (float v : program.phaser.values)
            EXPECT_TRUE(v >= 0.f && v <= 1.f) << value;
        EXPECT_TRUE(std::isfinite(synth.getPhaser().getRate()));
        for (int slot = 0; slot < 2; ++slot) {
            Instrument* instrument = synth.getRack(0)->getInstrumentAt(slot);
            EXPECT_TRUE(std::isfinite(instrument->getGrainAdvance()));
            EXPECT_TRUE(std::isfinite(instrument->getTuningRatio()));
            const Sample* sample = sampleOf(instrument);
            for (int position : {sample->getLoopStart(), sample->getLoopEnd(), sample->getStartPlay()})
                EXPECT_TRUE(position >= 0 && position < sample->getFrames()) << slot << " after " << value;
        }
    }
    // The clamped value is what reaches the editor.
    synth.forwarded.clear();
    // NaN is clamped to 0 and 7 to 1, and the clamped values are what get forwarded.
    synth.setParameter(kSelectedInstrument, kNaN);
    synth.setParameter(kMasterVolume, 7.f);
    ASSERT_EQ(synth.forwarded.size(), 2u);
    EXPECT_EQ(synth.forwarded[0], std::make_pair(kSelectedInstrument, 0.f));
    EXPECT_EQ(synth.forwarded[1], std::make_pair((int)kMasterVolume, 1.f));
}

// Removing slot 0 moves the other instruments down one slot, and their indices, values and names
// move with them.
TEST_F(ParameterMapTest, IndicesFollowSlotsAfterRemoval)
{
    add(1000);
    Instrument* second = add(2000);
    Instrument* third = add(4000);
    synth.setParameter(instrumentIndex(1, Instrument::kVolume), 0.3f);
    synth.setParameter(instrumentIndex(2, Instrument::kVolume), 0.6f);
    synth.setParameter(loopIndex(1, kLoopEndPoint), 0.5f);
    // 0.5 of the second instrument's 2000 frames is frame 1000.
    EXPECT_EQ(sampleOf(second)->getLoopEnd(), 1000);

    synth.getRack(0)->removeInstrumentAt(0);
    ASSERT_EQ(synth.getRack(0)->getInstrumentAt(0), second);
    EXPECT_EQ(synth.getParameter(instrumentIndex(0, Instrument::kVolume)), 0.3f);
    EXPECT_EQ(synth.getParameter(instrumentIndex(1, Instrument::kVolume)), 0.6f);
    EXPECT_EQ(name(instrumentIndex(2, Instrument::kVolume)), "");
    EXPECT_EQ(synth.getParameter(instrumentIndex(2, Instrument::kVolume)), 0.f);
    // After the removal, slot 0 is the 2000-frame instrument, so its loop end still displays as
    // 1000.
    EXPECT_EQ(display(loopIndex(0, kLoopEndPoint)), "1000");
    EXPECT_EQ(name(loopIndex(1, kLoopEndPoint)), "#2 Loop End");
    EXPECT_EQ(name(loopIndex(2, kLoopEndPoint)), "");

    synth.setParameter(instrumentIndex(1, Instrument::kPan), 0.1f);
    // A set on slot 1 now reaches the third instrument, confirming that indices resolve to the
    // current slot, not to the instrument first added there.
    EXPECT_EQ(third->getPan(), 0.1f);
}
