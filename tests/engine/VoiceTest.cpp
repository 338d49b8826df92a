// Voice rendering: pitch, pan, looping, reverse, interpolation, channel
// filters, grains, envelopes and the velocity and bend curves.
#include "EngineTestSupport.h"

#include "engine/PitchTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace test;

namespace {

class VoiceTest : public ::testing::Test
{
protected:
    // Each test gets a fresh harness. Tests rewrite `data` after add() and the output changes,
    // because the sample reads these buffers in place.
    std::unique_ptr<VoiceHarness> synth = std::make_unique<VoiceHarness>(256);
    SampleData data;
    Instrument* instrument = nullptr;

    Instrument* add(int frames, bool stereo = false)
    {
        // The right channel is the negated left, so reading the wrong channel shows up as a sign
        // error.
        data.left = ramp(frames);
        if (stereo) {
            data.right = data.left;
            for (float& v : data.right)
                v = -v;
        }
        instrument = makeInstrument(*synth, data);
        // There is a single instrument in rack 0, and single-note tests read slot 0 of its
        // per-voice arrays.
        EXPECT_TRUE(synth->getRack(0)->addInstrument(instrument));
        return instrument;
    }

    Voice* voice0() { return synth->getVoice(0); }

    // Releases everything and renders until every voice is free again.
    void silence()
    {
        synth->allNoteOff(0);
        // 20000 frames covers the quarter-second minimum release, 11025 frames at 44100.
        render(*synth, 20000);
    }
};

double semitoneSteps(int n)
{
    // This is the same repeated product the tables and Sample use, so expected ratios round the
    // same way as the engine's.
    double r = 1.0;
    for (int i = 0; i < n; ++i)
        r *= kSemitone;
    return r;
}

} // namespace

TEST_F(VoiceTest, NoteSixtyReproducesTheSampleExactly)
{
    add(2000, true);
    synth->play(60, 100, 0, 0);
    Block b = render(*synth, 256);
    for (int k = 0; k < 256; ++k) {
        // The comparison is exact: at note 60 each output frame is one sample frame at unity
        // overall gain.
        ASSERT_EQ(b.left[k], data.left[k]) << k;
        ASSERT_EQ(b.right[k], data.right[k]) << k;
    }
    // The position moves by exactly one per frame: 256 after 256 frames.
    EXPECT_DOUBLE_EQ(instrument->position[0], 256.0);
}

TEST_F(VoiceTest, NotesMoveThePlayPositionBySemitoneFactors)
{
    struct Case { int note; double perFrame; };
    // Note 72 is twelve semitone steps up, about 2; note 48 is the reciprocal.
    const Case cases[] = {{60, 1.0}, {72, semitoneSteps(12)}, {48, 1.0 / semitoneSteps(12)}, {61, kSemitone}};
    add(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        synth->play(c.note, 100, 0, 0);
        // The voice is found through the note table, because after silence() the note need not
        // land on voice 0.
        Voice* v = synth->getNoteTableEntry(c.note, 0);
        ASSERT_NE(v, nullptr);
        render(*synth, 100);
        // After 100 frames the voice's position equals 100 times the per-frame step.
        EXPECT_NEAR(instrument->position[v->getId()], 100 * c.perFrame, 1e-9);
        silence();
    }
    EXPECT_NEAR(semitoneSteps(12), 2.0, 1e-6);
}

TEST_F(VoiceTest, PanLaws)
{
    struct Case { float pan; float left; float right; };
    // The cases fit right = min(1, 2·pan) and left = min(1, 2·(1 − pan)). So the centre leaves
    // both sides at full level, and pan 0.25 halves only the right.
    const Case cases[] = {{0.5f, 1.f, 1.f}, {0.f, 1.f, 0.f}, {0.25f, 1.f, 0.5f}, {1.f, 0.f, 1.f}, {0.75f, 0.5f, 1.f}};
    add(2000);
    for (float& v : data.left)
        v = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        instrument->setParameter(Instrument::kPan, c.pan);
        synth->play(60, 100, 0, 0);
        Block b = render(*synth, 16);
        // Frame 8 is checked rather than the first frame of the note.
        EXPECT_FLOAT_EQ(b.left[8], 0.5f * c.left);
        EXPECT_FLOAT_EQ(b.right[8], 0.5f * c.right);
        silence();
    }
}

TEST_F(VoiceTest, ForwardLoopWrapsPastTheLoopEnd)
{
    add(1000);
    instrument->setParameter(Instrument::kLoop, 1.f);
    Sample* s = sampleOf(instrument);
    s->setLoopStart(100);
    s->setLoopEnd(200);
    synth->play(60, 100, 0, 0);
    // 200.5 is at or past loop end 200, so the position wraps to 200.5 − 200 + 100 = 100.5. That
    // reads frame 100, then advances by one to 101.5.
    instrument->position[0] = 200.5;
    Block b = render(*synth, 1);
    EXPECT_EQ(b.left[0], data.left[100]);
    EXPECT_DOUBLE_EQ(instrument->position[0], 101.5);
}

TEST_F(VoiceTest, ReverseLoopWrapsBeforeTheLoopStart)
{
    add(1000);
    instrument->setParameter(Instrument::kLoop, 1.f);
    instrument->setParameter(Instrument::kReverse, 1.f);
    Sample* s = sampleOf(instrument);
    s->setLoopStart(100);
    s->setLoopEnd(200);
    synth->play(60, 100, 0, 0);
    instrument->position[0] = 99.5; // loop start >= pos: continue at pos - start + end
    Block b = render(*synth, 1);
    // Here 99.5 − 100 + 200 = 199.5, which reads frame 199; a step of −1 then gives 198.5.
    EXPECT_EQ(b.left[0], data.left[199]);
    EXPECT_DOUBLE_EQ(instrument->position[0], 198.5);
}

TEST_F(VoiceTest, ReverseOneShotStartsAtTheLastFrameAndEndsAtZero)
{
    add(100);
    instrument->setParameter(Instrument::kReverse, 1.f);
    synth->play(60, 100, 0, 0);
    // A reverse one-shot starts on the last frame, 99 of 100.
    EXPECT_DOUBLE_EQ(instrument->position[0], 99.0);
    Block b = render(*synth, 120);
    // Output frame k reads sample frame 99 − k. Sample frame 0 never sounds, because reaching
    // position 0 ends the note.
    for (int k = 0; k < 99; ++k)
        ASSERT_EQ(b.left[k], data.left[99 - k]) << k;
    EXPECT_EQ(b.left[99], 0.f); // position 0 ends the sound
    EXPECT_EQ(instrument->volumeEnvelope[0].getState(), ADSR::idle);
    EXPECT_DOUBLE_EQ(instrument->position[0], 0.0);
}

TEST_F(VoiceTest, ForwardOneShotEndsBeforeItsLastFrameAndTheVoiceWaitsForRelease)
{
    add(1000);
    for (float& v : data.left)
        v = 0.25f;
    synth->play(60, 100, 0, 0);
    Block b1 = render(*synth, 256);
    Block b2 = render(*synth, 256);
    Block b3 = render(*synth, 256);
    Block b4 = render(*synth, 256);
    EXPECT_EQ(b4.left[998 - 768], 0.25f); // frame 998 is the last one played
    EXPECT_EQ(b4.left[999 - 768], 0.f);
    // Both envelopes go idle when the sound ends, yet the voice stays taken until its note-off.
    EXPECT_EQ(instrument->volumeEnvelope[0].getState(), ADSR::idle);
    EXPECT_EQ(instrument->pitchEnvelope[0].getState(), ADSR::idle);
    // The position stops at frames − 1 = 999.
    EXPECT_DOUBLE_EQ(instrument->position[0], 999.0);
    EXPECT_TRUE(voice0()->isPlaying());
    synth->stop(60, 0, 0, 0);
    render(*synth, 256);
    // One block after the note-off, the finished voice is free.
    EXPECT_FALSE(voice0()->isPlaying());
}

TEST_F(VoiceTest, InterpolationSwitch)
{
    add(1000);
    double step = 1.0; // note 48: about half speed
    for (int i = 0; i < 12; ++i)
        step /= kSemitone;
    for (bool interpolate : {false, true}) {
        SCOPED_TRACE(interpolate);
        instrument->setParameter(Instrument::kInterpolate, interpolate ? 1.f : 0.f);
        synth->play(48, 100, 0, 0);
        Block b = render(*synth, 200);
        double pos = 0;
        for (int k = 0; k < 200; ++k, pos += step) {
            const int i = (int)pos;
            // The slope is computed in float and the fraction in double, the same mix as the
            // engine's, so the comparison can be exact.
            const float d = data.left[i + 1] - data.left[i];
            // Without interpolation frame i plays unchanged for its whole length.
            const float expected = interpolate ? (float)(data.left[i] + d * (pos - i)) : data.left[i];
            ASSERT_EQ(b.left[k], expected) << k;
        }
        silence();
    }
}

TEST_F(VoiceTest, ChannelFilterAdmitsItsChannelAndTheKeyboard)
{
    struct Case { int filter; int channel; bool sounds; };
    // Filter −1 admits every channel, and channel −1 passes any filter. Only filter 3 against
    // channel 4 stays silent.
    const Case cases[] = {{3, 4, false}, {3, 3, true}, {3, -1, true}, {-1, 4, true}, {-1, -1, true}};
    add(1000);
    for (float& v : data.left)
        v = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.filter << " " << c.channel);
        instrument->setMidiChannel(c.filter);
        synth->play(60, 100, 0, c.channel);
        Block b = render(*synth, 32);
        EXPECT_EQ(b.left[10] != 0.f, c.sounds);
        // A filtered instrument does not advance either.
        EXPECT_DOUBLE_EQ(instrument->position[0], c.sounds ? 32.0 : 0.0);
        silence();
    }
}

TEST_F(VoiceTest, PitchBendFollowsTheBendRange)
{
    struct Case { float range; int lsb; int msb; double ratio; double tolerance; };
    // The cases fit ratio = 2^(2·range·(b − 8192)/8192) with b = msb·128 + lsb. For b = 16383 at
    // range 0.5 that gives 2^0.99988 ≈ 1.99983. Range 0 and NaN give no bend.
    const Case cases[] = {
        {0.5f, 127, 127, 1.99983, 1e-5}, {0.5f, 0, 0, 0.5, 0}, {0.5f, 0, 64, 1.0, 0},
        {1.0f, 0, 0, 0.25, 0},          {0.f, 0, 0, 1.0, 0},   {NAN, 0, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        synth->currentProgram().pitchBendRange = c.range;
        voice0()->setPitchBend(c.lsb, c.msb);
        EXPECT_NEAR(voice0()->getBendRatio(), c.ratio, c.tolerance);
    }
}

TEST_F(VoiceTest, VelocityCurve)
{
    struct Case { float sensitivity; int velocity; float level; float tolerance; };
    // At sensitivity 1 the level rises from 0.05 at velocity 1 to 1 at 127. Sensitivity 0 or NaN
    // gives full level. Velocity 0 is silent either way, and 300 is capped at 1.
    const Case cases[] = {
        {1.f, 1, 0.05f, 1e-6f},  {1.f, 64, 0.28f, 0.01f}, {1.f, 100, 0.59f, 0.01f}, {1.f, 127, 1.0f, 1e-6f},
        {0.f, 1, 1.0f, 0},       {0.f, 64, 1.0f, 0},      {1.f, 0, 0.f, 0},         {0.f, 0, 0.f, 0},
        {NAN, 64, 1.0f, 0},      {1.f, 300, 1.0f, 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sensitivity << " " << c.velocity);
        synth->currentProgram().velocitySensitivity = c.sensitivity;
        EXPECT_NEAR(voice0()->velocityToLevel(c.velocity), c.level, c.tolerance);
    }
}

TEST_F(VoiceTest, VolumeEnvelopeTakesOneExtraStepPerBlock)
{
    add(20000);
    instrument->setParameter(Instrument::kVolA, 0.1f); // 6615 samples of attack
    ADSR reference;
    // 0.1 × 1.5 × 44100 = 6615 steps, so all three blocks stay in the attack and each block ends
    // at a different level.
    reference.setAttackRate(0.1f * 1.5f * 44100.f);
    reference.gate();
    synth->play(60, 100, 0, 0);
    for (int block = 0; block < 3; ++block) {
        reference.process(); // the step before the block's first frame
        for (int k = 0; k < 256; ++k)
            reference.process();
        render(*synth, 256);
        // After three blocks the envelope has taken 3 × 257 = 771 steps, one more than the frames
        // rendered in each block.
        ASSERT_EQ(instrument->volumeEnvelope[0].getOutput(), reference.getOutput()) << block;
    }
}

TEST_F(VoiceTest, PitchEnvelopeStepsTwicePerFrame)
{
    add(20000);
    instrument->setParameter(Instrument::kPitchEg, 1.f);     // depth 2: an octave up at the peak
    instrument->setParameter(Instrument::kPitchA, 0.001f);   // 88.2 samples of attack
    ADSR reference;
    reference.setSustainLevel(0.f);
    // The reference rate is 0.001 × 2 × 44100 = 88.2 steps, stepped twice per frame.
    reference.setAttackRate(0.001f * 2.f * 44100.f);
    reference.gate();
    synth->play(60, 100, 0, 0);
    double expected = 0;
    for (int k = 0; k < 64; ++k) {
        const float p = reference.process();
        // Each frame the position moves by p·2 + 1, where p is the first of that frame's two
        // envelope steps. The second step is taken but its value is not used.
        expected = expected + 1.0 * (p * 2.0 + 1) * 1.0;
        reference.process();
    }
    render(*synth, 64);
    EXPECT_DOUBLE_EQ(instrument->position[0], expected);
    // A rising envelope makes the position run ahead of the 64 frames rendered.
    EXPECT_GT(expected, 64.0);
}

TEST_F(VoiceTest, GrainModeRestartsFromTheAdvancingGrainPosition)
{
    add(20000);
    instrument->setParameter(Instrument::kGrain, 1.f); // advance 91.64, used as 91
    synth->play(60, 100, 0, 0);
    render(*synth, 256);
    // After rendering, the whole-number advance is 91, truncated from 91.64; on construction it
    // was 100.
    EXPECT_EQ(instrument->grainAdvanceWhole, 91);
    render(*synth, 256);
    render(*synth, 256);
    render(*synth, 232); // 1000 frames: the counter reaches the grain size
    EXPECT_DOUBLE_EQ(instrument->position[0], 91.0);
    EXPECT_DOUBLE_EQ(instrument->grainPosition[0], 91.0);
    // Both the position and the grain start jump from 0 by 91, and the counter starts over.
    EXPECT_DOUBLE_EQ(instrument->grainCounter[0], 0.0);
}

TEST_F(VoiceTest, GrainFadesSoftenTheGrainEdges)
{
    add(20000);
    for (float& v : data.left)
        v = 0.5f;
    instrument->setParameter(Instrument::kGrain, 1.f);
    synth->play(60, 100, 0, 0);
    // The fades last 50 counts; the model's gain is counter/50 inside them.
    Block b = render(*synth, 100);
    EXPECT_EQ(b.left[0], 0.f);        // counter 0: gain 0
    EXPECT_FLOAT_EQ(b.left[25], 0.25f); // counter 25: gain 0.5
    EXPECT_FLOAT_EQ(b.left[60], 0.5f);  // past the fade: the gain stays at its last value
}

TEST_F(VoiceTest, ReleasedVoiceIsFreedWhenItsEnvelopesFinish)
{
    add(100000);
    synth->play(60, 100, 0, 0);
    render(*synth, 256);
    synth->stop(60, 0, 0, 0);
    EXPECT_TRUE(voice0()->isReleased());
    int blocks = 0;
    // The loop is capped at 1000 blocks, so a voice that never frees fails the test instead of
    // hanging.
    while (voice0()->isPlaying() && blocks < 1000) {
        render(*synth, 256);
        ++blocks;
    }
    // "vol R" 0 still releases over a quarter of a second.
    EXPECT_NEAR(blocks * 256, 11025, 600);
    // Once the voice is free, it no longer reports being released.
    EXPECT_FALSE(voice0()->isReleased());
}

TEST_F(VoiceTest, PositionBeyondTheSampleEndsPlaybackWithoutReading)
{
    add(100);
    instrument->setParameter(Instrument::kReverse, 1.f);
    synth->play(60, 100, 0, 0);
    instrument->position[0] = 5000.0; // as after the sample shrank under the voice
    Block b = render(*synth, 64);
    // Every frame of the block is silent, and the volume envelope has ended.
    for (float v : b.left)
        ASSERT_EQ(v, 0.f);
    EXPECT_EQ(instrument->volumeEnvelope[0].getState(), ADSR::idle);
}

TEST_F(VoiceTest, HostileValuesKeepTheAudioFinite)
{
    add(5000, true);
    // Odd indices get NaN and even ones get 7, so every parameter takes one hostile value or the
    // other.
    for (int k = 0; k < Instrument::kParameterCount; ++k)
        instrument->setParameter(k, k % 2 ? NAN : 7.f);
    Globals& program = synth->currentProgram();
    program.masterTune = NAN;
    program.velocitySensitivity = -3.f;
    program.pitchBendRange = INFINITY;
    synth->play(60, 127, 0, 0);
    // A second note at velocity 1 on channel 1 plays alongside the first.
    synth->play(90, 1, 3, 1);
    // A full upward bend meets an infinite bend range.
    voice0()->setPitchBend(127, 127);
    for (int block = 0; block < 20; ++block) {
        Block b = render(*synth, 256);
        for (int k = 0; k < 256; ++k)
            ASSERT_TRUE(std::isfinite(b.left[k]) && std::isfinite(b.right[k])) << block << " " << k;
    }
}

namespace {

// A frame-by-frame model of one voice playing one instrument whose envelopes
// have no attack or decay time: the volume envelope sits at its sustain level
// from the first frame, and the pitch envelope gives 1.0 on the very first
// step and 0 afterwards.
struct ModelCase
{
    // Each control is given as the 0..1 value passed to setParameter. grainParam feeds
    // kGrainAdvance, and grainSize goes to setGrainSize.
    const char* name;
    int note;
    bool loop, reverse, interpolate, stereo, grain;
    float pan, pitchEg, tune, finetune, volume, sustain, grainParam;
    int grainSize;
};

struct Model
{
    const ModelCase& c;
    const SampleData& data;
    Instrument& in;
    // vl is the voice's velocity level. step is the signed per-frame move and grainStep the
    // unsigned one. depth is the pitch depth and tune the master-tune ratio.
    double vl, step, grainStep, depth, tune;
    float masterVolume;
    int dir;
    // pos, counter and grainPos carry over from block to block. first marks the one frame where
    // the pitch envelope reads 1, and ended stops output after a one-shot finishes.
    double pos, counter = 0, grainPos;
    bool first = true, ended = false;

    // Applies the loop; false when a one-shot sound ends.
    bool wrap(double& p, const Sample& s) const
    {
        const int ls = s.getLoopStart(), le = s.getLoopEnd(), frames = s.getFrames();
        if (c.loop && c.reverse) {
            // A reverse loop at or before the loop start jumps up by the loop length, le − ls.
            // With 1000..5000, a position of 999.5 becomes 4999.5. If the position is still at or
            // below the start, it goes to le.
            if (ls >= p) { p = p - ls + le; if (ls >= p) p = le; }
            if (p >= frames) p = le;
        } else if (c.loop) {
            // A forward loop mirrors this: 5000.5 becomes 1000.5, and a negative position restarts
            // at the loop start.
            if (p >= le) { p = p - le + ls; if (p >= le) p = ls; }
            if (p < 0) p = ls;
        } else if (c.reverse ? p <= 0 : p >= frames - 1) {
            return false;
        }
        return true;
    }

    void block(const Sample& s, std::vector<float>& outL, std::vector<float>& outR)
    {
        // The grain gain starts at 1 in each block and keeps its last fade value between the
        // fades.
        double gg = 1.0;
        for (size_t k = 0; k < outL.size() && !ended; ++k) {
            // After the end, the remaining frames keep the zeros the caller filled in.
            if (!wrap(pos, s)) { ended = true; break; }
            const float e = c.sustain;
            const int i = (int)pos;
            const float* L = data.left.data();
            const float* R = c.stereo ? data.right.data() : L;
            const float dL = L[i + 1] - L[i], dR = R[i + 1] - R[i];
            if (c.grain) {
                // The gain fades in over the first 50 counts and out over the last 50. At grain
                // size 1000, a counter of 975 gives |975 − 1000|/50 = 0.5.
                if (counter <= 50) gg = counter / 50;
                if (counter >= c.grainSize - 50) gg = std::fabs(counter - c.grainSize) / 50;
            }
            // f removes the fractional term without interpolation, while the expression keeps the
            // same shape in both modes.
            const double frac = pos - i, f = c.interpolate ? 1 : 0;
            const float lg = (1 - c.pan) > 0.5f ? 1.f : 2 * (1 - c.pan), rg = c.pan > 0.5f ? 1.f : 2 * c.pan;
            // The factors are applied in the engine's order and precision, which keeps the result
            // bit for bit. The sustain level stands in for the volume envelope.
            const float left = (float)(vl * gg * (double)c.volume * e * lg * (L[i] + dL * frac * f));
            const float right = (float)(vl * gg * (double)c.volume * e * rg * (R[i] + dR * frac * f));
            outL[k] = left * masterVolume;
            outR[k] = right * masterVolume;
            const float p = first ? 1.f : 0.f;
            first = false;
            // The pitch envelope scales the step by p·depth + 1, so only the first frame moves
            // faster or slower.
            pos = pos + step * (p * depth + 1) * tune;
            // The grain counter ignores the pitch envelope (0·depth) but still follows the master
            // tune.
            counter += grainStep * (0.f * depth + 1) * tune;
            if (counter >= c.grainSize) {
                // Grain mode hops by the truncated grain advance; otherwise the grain start moves
                // by a whole grain size.
                const int hop = c.grain ? (int)in.getGrainAdvance() : c.grainSize;
                double g = grainPos + hop * dir;
                const int ls = s.getLoopStart(), le = s.getLoopEnd(), frames = s.getFrames();
                if (c.loop) {
                    // With a loop, a grain start past the loop boundary goes back to the loop's
                    // other end, and one outside the sample goes to 0. Without a loop, it is
                    // clamped to 0..frames − 1.
                    if (c.reverse ? ls >= g : g >= le) g = c.reverse ? le : ls;
                    if (g < 0 || g >= frames) g = 0;
                } else {
                    if (g >= frames - 1) g = frames - 1;
                    if (g < 0) g = 0;
                }
                grainPos = g;
                // Only grain mode moves the play position. grainPos is tracked either way, as the
                // engine's grainPosition is.
                if (c.grain) pos = g;
                counter = 0;
            }
        }
    }
};

} // namespace

// Held notes render through a loop with the block constants hoisted; its
// output must be that of the frame-by-frame arithmetic, bit for bit.
TEST_F(VoiceTest, RenderingMatchesTheFrameByFrameArithmetic)
{
    // clang-format off
    const ModelCase cases[] = {
        // name            note loop   rev    interp stereo grain  pan    pitchEg tune   fine   vol   sus   grainP gsize
        {"forward loop",    67, true,  false, true,  true,  false, 0.3f,  0.75f, 0.6f,  0.4f,  0.9f, 0.7f, 0.82f, 1000},
        {"reverse loop",    55, true,  true,  false, false, false, 0.5f,  0.5f,  0.5f,  0.5f,  1.0f, 1.0f, 0.82f, 1000},
        {"one-shot",        72, false, false, true,  false, false, 0.8f,  0.2f,  0.7f,  0.55f, 0.6f, 0.5f, 0.82f, 1000},
        {"reverse one-shot",50, false, true,  false, true,  false, 0.1f,  0.5f,  0.4f,  0.5f,  1.0f, 0.8f, 0.82f, 1000},
        {"grain",           60, true,  false, true,  true,  true,  0.5f,  0.5f,  0.5f,  0.6f,  0.8f, 1.0f, 0.5f,  1000},
        {"reverse grain",   64, true,  true,  false, false, true,  0.5f,  0.9f,  0.55f, 0.5f,  1.0f, 0.9f, 0.1f,  200},
        {"one-shot grain",  61, false, false, false, true,  true,  0.65f, 0.5f,  0.5f,  0.5f,  1.0f, 1.0f, 0.95f, 300},
    };
    // clang-format on
    data.left.resize(8001);
    // Both channels get different waveforms, so a swap or a wrong channel shows up in the
    // comparison.
    data.right.resize(8001);
    for (int i = 0; i <= 8000; ++i) {
        data.left[i] = (float)(0.8 * std::sin(i * 0.37) * std::cos(i * 0.011));
        data.right[i] = (float)(0.7 * std::sin(i * 0.23 + 1));
    }
    // Master volume 0.8 and master tune 0.55 appear again in the model as 0.8 and
    // paramToPitch(0.55).
    synth->currentProgram().velocitySensitivity = 1.f;
    synth->currentProgram().masterVolume = 0.8f;
    synth->currentProgram().masterTune = 0.55f;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the rack leaves each case's instrument as the only one.
        synth->getRack(0)->clear();
        SampleData view = data;
        // Mono cases drop the right channel, and the model then reads the left channel for both
        // sides.
        if (!c.stereo)
            view.right.clear();
        instrument = makeInstrument(*synth, view);
        ASSERT_TRUE(synth->getRack(0)->addInstrument(instrument));
        synth->setGrainSize(c.grainSize);
        const std::pair<int, float> settings[] = {
            {Instrument::kLoop, c.loop ? 1.f : 0.f}, {Instrument::kReverse, c.reverse ? 1.f : 0.f},
            {Instrument::kInterpolate, c.interpolate ? 1.f : 0.f}, {Instrument::kGrain, c.grain ? 1.f : 0.f},
            {Instrument::kPan, c.pan}, {Instrument::kPitchEg, c.pitchEg}, {Instrument::kTune, c.tune},
            {Instrument::kFinetune, c.finetune}, {Instrument::kVolume, c.volume}, {Instrument::kVolS, c.sustain},
            {Instrument::kGrainAdvance, c.grainParam},
        };
        for (auto [k, v] : settings)
            instrument->setParameter(k, v);
        Sample* s = sampleOf(instrument);
        // The loop runs 1000..5000. Looped cases start at 4000, so they reach the loop end within
        // the rendered blocks.
        s->setLoopStart(1000);
        s->setLoopEnd(5000);
        s->setStartPlay(c.loop ? 4000 : 0);

        synth->play(c.note, 100, 0, 0);
        Voice* v = voice0();
        const int dir = c.reverse ? -1 : 1;
        const double ratio = instrument->getTuningRatio() * instrument->getSampleRatio();
        // The model is seeded from the voice's state right after play(), so only the per-frame
        // arithmetic is compared.
        Model m{c, view, *instrument, v->getVelocityLevel(),
                v->getNoteRatio() * dir * ratio * 1.0 * 1.0, v->getNoteRatio() * ratio * 1.0 * 1.0,
                instrument->getPitchDepth(), paramToPitch(0.55f), 0.8f, dir,
                instrument->position[0], 0, instrument->grainPosition[0]};
        // 40 blocks of 256 give 10240 frames, which crosses loop ends, one-shot ends and several
        // grains.
        for (int b = 0; b < 40; ++b) {
            std::vector<float> expectedL(256, 0.f), expectedR(256, 0.f);
            m.block(*s, expectedL, expectedR);
            Block out = render(*synth, 256);
            for (int k = 0; k < 256; ++k) {
                ASSERT_EQ(out.left[k], expectedL[k]) << "block " << b << " frame " << k;
                ASSERT_EQ(out.right[k], expectedR[k]) << "block " << b << " frame " << k;
            }
        }
        silence();
    }
}
