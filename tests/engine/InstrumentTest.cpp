/*
 * Checks Instrument on its own: its parameter records, the state a new instrument starts in, and
 * how setParameter maps each 0..1 control onto the tuning ratio, pitch-envelope depth, grain
 * advance, switches, sustain and envelope times. It also covers how the instrument clamps hostile
 * values and ignores bad indices. The fixture fills the pitch tables once per suite, because
 * tuned() and the instrument's tune mapping both read semitonesTab and centsTab. Each test gets a
 * fresh 512-frame, 44100 Hz instrument. Samples are checked through the built-in default sample
 * and through samples added with addSample, and the last test covers the two mix buffers.
 */
#include "engine/Instrument.h"
#include "engine/PitchTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class InstrumentTest : public testing::Test
{
protected:
    // Runs once before any test in the suite, so every expectation built with tuned() reads filled
    // tables.
    static void SetUpTestSuite() { makeFrequencyTab(); }

    // Steps the voice's volume envelope takes until it leaves `state`.
    static int volumeSteps(ADSR& env, int state)
    {
        // The loop is capped at a million steps, so an envelope stuck in one state gives -1
        // instead of hanging the test. The count returned includes the step that left the state.
        for (int n = 1; n <= 1000000; ++n) {
            env.process();
            if (env.getState() != state)
                return n;
        }
        return -1;
    }

    // The ratio the instrument should produce for a semitone and cent index. Index 24 and cent 100
    // are the neutral entries, and their product is exactly 1.0.
    static float tuned(int semitone, int cent) { return semitonesTab[semitone] * centsTab[cent]; }

    // Recreated for each test, so parameter changes never leak between tests.
    Instrument inst{512, 44100};
};

} // namespace

TEST_F(InstrumentTest, ParameterRecords)
{
    // The name, range, start and defaultValue fields are in the parameter's own units. The value
    // field is the 0..1 control position the instrument starts at.
    struct Record { const char* name; int range; int start; int defaultValue; float value; };
    // clang-format off
    const std::vector<Record> records = {
        {"volume", 99, 0, 99, 1.0f},   {"pan", 100, -50, 0, 0.5f},       {"tune", 48, -24, 0, 0.5f},
        {"finetune", 200, -100, 0, 0.5f}, {"showwave", 1, 0, 0, 0.0f},   {"loop", 1, 0, 0, 0.0f},
        {"global", 1, 0, 0, 1.0f},     {"voleg", 1, 0, 0, 0.0f},         {"piteg", 1, 0, 0, 0.0f},
        {"special", 1, 0, 0, 0.0f},    {"vol A", 100, 0, 0, 0.0f},       {"vol D", 100, 0, 0, 0.0f},
        {"vol S", 100, 100, 100, 1.0f}, {"vol R", 100, 0, 0, 0.0f},      {"pitch A", 100, 0, 0, 0.0f},
        {"pitch D", 100, 0, 0, 0.0f},  {"pitch R", 100, 0, 0, 0.0f},     {"pitch EG", 100, 0, 50, 0.5f},
        {"reverse", 1, 0, 0, 0.0f},    {"interpolate", 1, 0, 0, 0.0f},   {"grain", 1, 0, 0, 0.0f},
        {"default", 100, 0, 0, 0.82f},
    };
    // clang-format on
    ASSERT_EQ(inst.getParameterCount(), (int)records.size());
    for (int k = 0; k < inst.getParameterCount(); ++k) {
        SCOPED_TRACE(testing::Message() << "parameter " << k);
        const Parameter& p = inst.getParameterRecord(k);
        EXPECT_EQ(p.name, records[k].name);
        EXPECT_EQ(p.range, records[k].range);
        EXPECT_EQ(p.start, records[k].start);
        EXPECT_EQ(p.defaultValue, records[k].defaultValue);
        // Exact float comparison: the starting control positions must be these literals, not
        // values near them.
        EXPECT_EQ(p.value, records[k].value);
    }
}

TEST_F(InstrumentTest, ConstructedState)
{
    EXPECT_EQ(inst.getPitchDepth(), 0.0);
    // 91.64 is the advance the grain-advance cases give for control 0.82 at grain size 1000. The
    // whole-number copy starts at 100 rather than at the truncated advance.
    EXPECT_FLOAT_EQ(inst.getGrainAdvance(), 91.64f);
    EXPECT_EQ(inst.grainAdvanceWhole, 100);
    // -1 means no channel filter; the voice tests show such an instrument answers every channel.
    EXPECT_EQ(inst.getMidiChannel(), -1);
    EXPECT_EQ(inst.getVolume(), 1.0f);
    EXPECT_EQ(inst.getPan(), 0.5f);
    EXPECT_EQ(inst.getTuningRatio(), 1.0);
    EXPECT_EQ(inst.getSamplerate(), 44100);
    EXPECT_FALSE(inst.isReverse() || inst.isInterpolate() || inst.isGrain());
    // Every voice's volume envelope starts at full sustain, matching the "vol S" record's value of
    // 1.0.
    for (const ADSR& env : inst.volumeEnvelope)
        EXPECT_EQ(env.getSustainLevel(), 1.0f);

    // The default sample exists even though no sample has been added, which is why getSampleCount
    // still reports 0.
    Sample* coin = inst.getDefaultSample();
    EXPECT_EQ(coin->getFrames(), 20107);
    EXPECT_EQ(coin->getChannelCount(), 1);
    // The loop end starts on the last frame, one below the frame count.
    EXPECT_EQ(coin->getLoopEnd(), 20106);
    EXPECT_NE(coin->getBuffer(0), nullptr);
    EXPECT_EQ(inst.getSampleCount(), 0);
}

TEST_F(InstrumentTest, TuneAndFinetuneSelectTableEntries)
{
    struct Case { int k; float value; float expected; };
    const std::vector<Case> cases = {
        {Instrument::kTune, 0.5f, tuned(24, 100)},
        {Instrument::kTune, 1.0f, tuned(48, 100)},
        {Instrument::kTune, 0.0f, tuned(0, 100)},
        {Instrument::kTune, 0.75f, tuned(36, 100)},
        {Instrument::kFinetune, 0.5f, tuned(24, 100)},
        {Instrument::kFinetune, 0.0f, tuned(24, 0)},
        {Instrument::kFinetune, 1.0f, tuned(24, 200)},
    };
    // Each case uses a fresh instrument, so the stage not under test keeps its neutral index.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.k << " value " << c.value);
        Instrument i(64, 44100);
        // The tune control picks semitone entry value×48 and finetune picks cent entry value×200.
        // For example, 0.75 gives semitone 36, which is one octave above neutral.
        i.setParameter(c.k, c.value);
        EXPECT_EQ(i.getTuningRatio(), (double)c.expected);
    }
    // Checks that the neutral pair multiplies to exactly 1, so an untouched instrument plays at
    // pitch.
    EXPECT_EQ(tuned(24, 100), 1.0f);
    EXPECT_NEAR(tuned(48, 100), 4.0f, 1e-6f);

    // Both stages combine.
    inst.setParameter(Instrument::kTune, 1.0f);
    inst.setParameter(Instrument::kFinetune, 1.0f);
    // Both stages at their maximum multiply: two octaves up times one semitone up.
    EXPECT_EQ(inst.getTuningRatio(), (double)tuned(48, 200));
}

TEST_F(InstrumentTest, PitchEnvelopeDepth)
{
    struct Case { float value; double depth; };
    // Above the midpoint the depth rises 4 per unit (0.75 gives 1, 1 gives 2). Below it, it falls
    // 1 per unit (0.25 gives -0.25, 0 gives -0.5).
    const std::vector<Case> cases = {{1.0f, 2.0}, {0.75f, 1.0}, {0.5f, 0.0}, {0.25f, -0.25}, {0.0f, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        inst.setParameter(Instrument::kPitchEg, c.value);
        EXPECT_DOUBLE_EQ(inst.getPitchDepth(), c.depth);
    }
}

TEST_F(InstrumentTest, GrainAdvanceFollowsGrainSize)
{
    struct Case { int grainSize; float value; float advance; };
    // These cases fit advance = half the grain size × (1 − 0.996 × value). For example, 500 × (1 −
    // 0.996 × 0.5) = 251, and 500 × 0.004 = 2 at the top.
    const std::vector<Case> cases = {
        {1000, 0.82f, 91.64f}, {1000, 0.0f, 500.0f}, {1000, 1.0f, 2.0f}, {1000, 0.5f, 251.0f}, {200, 0.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grain " << c.grainSize << " value " << c.value);
        inst.setGrainSize(c.grainSize);
        inst.setParameter(Instrument::kGrainAdvance, c.value);
        EXPECT_FLOAT_EQ(inst.getGrainAdvance(), c.advance);
    }
}

TEST_F(InstrumentTest, SwitchesTurnOnAboveHalf)
{
    struct Switch { int k; bool (Instrument::*get)() const; };
    const std::vector<Switch> switches = {
        {Instrument::kReverse, &Instrument::isReverse},
        {Instrument::kInterpolate, &Instrument::isInterpolate},
        {Instrument::kGrain, &Instrument::isGrain},
    };
    struct Case { float value; bool on; };
    // The threshold is strict: exactly 0.5 stays off, while 0.51 turns the switch on.
    const std::vector<Case> cases = {{1.0f, true}, {0.0f, false}, {0.51f, true}, {0.5f, false}};
    for (const Switch& s : switches) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "parameter " << s.k << " value " << c.value);
            inst.setParameter(s.k, c.value);
            EXPECT_EQ((inst.*s.get)(), c.on);
        }
    }
}

TEST_F(InstrumentTest, LoopSwitchesTheCurrentSample)
{
    // With no sample added, the loop switch acts on the default sample in both directions.
    inst.setParameter(Instrument::kLoop, 1.0f);
    EXPECT_EQ(inst.getDefaultSample()->getLoopStyle(), Sample::loop);
    inst.setParameter(Instrument::kLoop, 0.0f);
    EXPECT_EQ(inst.getDefaultSample()->getLoopStyle(), Sample::noLoop);

    std::vector<float> data(101, 0.0f);
    Instrument withSample(64, 44100);
    auto* s = new Sample;
    s->loadFromHeader(data.data(), (int)data.size(), 0);
    // Once a sample is added, the switch reaches that sample and the default sample keeps its loop
    // style.
    withSample.addSample(s, true);
    withSample.setParameter(Instrument::kLoop, 1.0f);
    EXPECT_EQ(s->getLoopStyle(), Sample::loop);
    EXPECT_EQ(withSample.getDefaultSample()->getLoopStyle(), Sample::noLoop);
}

TEST_F(InstrumentTest, SustainReachesEveryVoice)
{
    // One parameter sets the sustain level on every voice's volume envelope.
    inst.setParameter(Instrument::kVolS, 0.25f);
    for (const ADSR& env : inst.volumeEnvelope)
        EXPECT_EQ(env.getSustainLevel(), 0.25f);
}

TEST_F(InstrumentTest, EnvelopeTimesAreSecondsAtTheSampleRate)
{
    {
        SCOPED_TRACE("attack 0");
        // An attack of 0 reaches full level on the very first step, on every voice.
        inst.setParameter(Instrument::kVolA, 0.0f);
        for (ADSR& env : inst.volumeEnvelope) {
            env.gate();
            EXPECT_EQ(env.process(), 1.0f);
        }
    }
    struct Case { int rate; float value; double steps; };
    // The expected step counts equal value × 1.5 × sample rate. For example, 0.01 × 1.5 × 44100 =
    // 661.5; the tolerance of 1 absorbs the half step.
    const std::vector<Case> cases = {{44100, 0.01f, 661.5}, {48000, 0.01f, 720.0}, {44100, 0.1f, 6615.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attack " << c.value << " at " << c.rate);
        Instrument i(64, c.rate);
        i.setParameter(Instrument::kVolA, c.value);
        // Only the first and the last voice are checked, which covers both ends of the voice
        // array.
        for (int v : {0, Instrument::kVoices - 1}) {
            i.volumeEnvelope[v].gate();
            EXPECT_NEAR(volumeSteps(i.volumeEnvelope[v], ADSR::attack), c.steps, 1.0);
        }
    }
    {
        SCOPED_TRACE("release 0 is a quarter second");
        inst.setParameter(Instrument::kVolR, 0.0f);
        ADSR& env = inst.volumeEnvelope[3];
        // With attack and decay both at 0, a gate and two steps reach sustain.
        env.gate();
        env.process();
        env.process();
        ASSERT_EQ(env.getState(), ADSR::sustain);
        env.doRelease();
        // A release of 0 still lasts about 11025 steps, a quarter of 44100, within one percent.
        EXPECT_NEAR(volumeSteps(env, ADSR::release), 11025.0, 110.0);
        EXPECT_EQ(env.getOutput(), 0.0f);
    }
}

TEST_F(InstrumentTest, HostileValuesAreStoredClampedAndStayInTheTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float value; float stored; int semitone; int cent; };
    // NaN and negative values store 0; values above 1 store 1. The tuning then lands on table
    // entries 0/0 or 48/200, never outside the tables.
    const std::vector<Case> cases = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 0},
        {-1.0f, 0.0f, 0, 0},
        {-inf, 0.0f, 0, 0},
        {2.0f, 1.0f, 48, 200},
        {inf, 1.0f, 48, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        Instrument i(64, 44100);
        // Every parameter index gets the hostile value, including the switches and "default".
        for (int k = 0; k < Instrument::kParameterCount; ++k) {
            i.setParameter(k, c.value);
            EXPECT_EQ(i.getParameterRecord(k).value, c.stored) << "parameter " << k;
        }
        EXPECT_EQ(i.getTuningRatio(), (double)tuned(c.semitone, c.cent));
        EXPECT_TRUE(std::isfinite(i.getPitchDepth()));
        EXPECT_TRUE(std::isfinite(i.getGrainAdvance()));
        // Volume and pan read the stored control directly, so they equal the clamped value.
        EXPECT_EQ(i.getVolume(), c.stored);
        EXPECT_EQ(i.getPan(), c.stored);
    }
}

TEST_F(InstrumentTest, OutOfRangeParameterIndexIsIgnored)
{
    // The snapshot captures each stored control plus the derived values, so any side effect of a
    // bad index would show up.
    auto snapshot = [](const Instrument& i) {
        std::vector<double> s;
        for (int k = 0; k < i.getParameterCount(); ++k)
            s.push_back(i.getParameterRecord(k).value);
        s.insert(s.end(), {i.getVolume(), i.getPan(), i.getTuningRatio(), i.getPitchDepth(),
                           i.getGrainAdvance(), (double)i.isReverse(), (double)i.isGrain()});
        return s;
    };
    const std::vector<double> before = snapshot(inst);
    // Both indices sit just outside 0..kParameterCount−1.
    inst.setParameter(-1, 0.3f);
    inst.setParameter(Instrument::kParameterCount, 0.3f);
    EXPECT_EQ(snapshot(inst), before);
}

TEST_F(InstrumentTest, SampleSelection)
{
    Sample* coin = inst.getDefaultSample();
    // With no added samples, index 0 and any larger index both give the default sample, at ratio
    // 1.
    EXPECT_EQ(inst.getSample(0), coin);
    EXPECT_EQ(inst.getSampleRatio(), 1.0);
    EXPECT_EQ(inst.getSample(300), coin);

    // Outlives the instrument: a sample does not own its buffers.
    std::vector<float> data(101, 0.0f);
    Instrument withSample(64, 44100);
    auto* s = new Sample;
    s->loadFromHeader(data.data(), (int)data.size(), 0);
    // Root note 48 is an octave below 60, so the sample ratio is 2.0.
    s->setRootNote(48);
    withSample.addSample(s, true);
    EXPECT_EQ(withSample.getSampleCount(), 1);
    EXPECT_EQ(withSample.getSample(0), s);
    EXPECT_EQ(withSample.getSampleRatio(), s->getRootRatio());
    EXPECT_NEAR(withSample.getSampleRatio(), 2.0, 1e-9);
    // An index past the added samples falls back to the default sample, not to the last added one.
    EXPECT_EQ(withSample.getSample(300), withSample.getDefaultSample());
}

TEST_F(InstrumentTest, SamplerateOutsideTheUsableRangeFallsBack)
{
    struct Case { int rate; int stored; };
    // 22050, 48000 and 96000 are kept; 4000, 400000, zero and negative rates all become 44100.
    const std::vector<Case> cases = {{4000, 44100}, {400000, 44100}, {0, 44100}, {-48000, 44100},
                                     {48000, 48000}, {96000, 96000}, {22050, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate);
        inst.setSamplerate(c.rate);
        EXPECT_EQ(inst.getSamplerate(), c.stored);
    }
}

TEST_F(InstrumentTest, PeaksOnlyForTwoChannels)
{
    // Only channels 0 and 1 store a peak. Writes to other channels are dropped, and reads from
    // them return 0.
    inst.setPeak(0, 0.25f);
    inst.setPeak(1, 0.75f);
    inst.setPeak(2, 0.5f);
    inst.setPeak(-1, 0.5f);
    EXPECT_EQ(inst.getPeak(0), 0.25f);
    EXPECT_EQ(inst.getPeak(1), 0.75f);
    EXPECT_EQ(inst.getPeak(2), 0.0f);
    EXPECT_EQ(inst.getPeak(-1), 0.0f);
}

// The mix buffers hold the longest piece from the start, so a host changing
// its block size never needs them replaced; a block clears what it uses.
TEST_F(InstrumentTest, MixBuffersHoldTheLongestPieceAndClearWhatABlockUses)
{
    // Built with 512 frames, the buffers still hold kMaxRenderFrames. Asked for three times that,
    // they hold the larger size.
    ASSERT_EQ(inst.getMixBufferSize(), kMaxRenderFrames);
    EXPECT_EQ(Instrument(3 * kMaxRenderFrames, 44100).getMixBufferSize(), 3 * kMaxRenderFrames);
    float* left = inst.getMixBuffer(0);
    float* right = inst.getMixBuffer(1);
    ASSERT_NE(left, right);
    for (float* buffer : {left, right})
        EXPECT_TRUE(std::all_of(buffer, buffer + kMaxRenderFrames, [](float x) { return x == 0.0f; }));
    for (int frames : {1, 64, kMaxRenderFrames}) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        std::fill(left, left + kMaxRenderFrames, 1.0f);
        std::fill(right, right + kMaxRenderFrames, 1.0f);
        // Each pass fills both buffers with 1 and then clears a prefix. Only the first `frames`
        // values may become 0; the rest must stay at 1.
        inst.clearMixBuffers(frames);
        for (float* buffer : {left, right}) {
            EXPECT_TRUE(std::all_of(buffer, buffer + frames, [](float x) { return x == 0.0f; }));
            EXPECT_TRUE(std::all_of(buffer + frames, buffer + kMaxRenderFrames, [](float x) { return x == 1.0f; }));
        }
    }
    inst.clearMixBuffers(kMaxRenderFrames + 100); // bounded by the buffers
}
