// The delay: its parameter records, the time table and tempo sync, the echo
// path with feedback and ping-pong, clearing and hostile values.

#include "EngineTestSupport.h"
#include "engine/Delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using test::setUpDelay;

namespace {

// NaN and infinity feed the switch cases and the hostile-value test below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Two owned channels, so run can hand the delay pointers into them at each block offset.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo(int frames) : left(frames, 0.f), right(frames, 0.f) {}
};

// Runs `signal` through the delay in blocks of `block` frames.
void run(Delay& delay, Stereo& signal, int block)
{
    const int frames = (int)signal.left.size();
    for (int done = 0; done < frames; done += block) {
        // Offsetting by done makes the delay work in place, with each block continuing where the
        // previous one stopped.
        float* buffers[2] = {signal.left.data() + done, signal.right.data() + done};
        // The last block is shortened to the remaining frames, so sizes such as 37 or 101 that do
        // not divide the length still cover every frame exactly once.
        delay.process(buffers, frames - done < block ? frames - done : block);
    }
}

} // namespace

TEST(Delay, RecordsStartAsTheParameterTableSays)
{
    struct Row
    {
        const char* name;
        int range, defaultValue;
        float value;
    };
    // Values are normalised 0..1 settings. For example, time 0.625 is slot 5 of the range-8 table.
    const Row rows[] = {{"time", 8, 5, 0.625f},  {"feedback", 100, 15, 0.f}, {"volume", 100, 25, 0.5f},
                        {"spread", 100, 0, 0.f}, {"active", 1, 0, 0.f},       {"sync", 1, 0, 1.0f},
                        {"pingpong", 1, 0, 0.f}, {"default", 100, 0, 0.f}};
    Delay delay(44100);
    ASSERT_EQ(delay.getParameterCount(), 8);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const Parameter& p = delay.getParameterRecord(k);
        EXPECT_EQ(p.name, rows[k].name);
        EXPECT_EQ(p.range, rows[k].range);
        EXPECT_EQ(p.start, 0);
        EXPECT_EQ(p.defaultValue, rows[k].defaultValue);
        EXPECT_EQ(p.value, rows[k].value);
        EXPECT_EQ(delay.getParameter(k), rows[k].value);
    }
    // Indices outside 0..7 read as 0.
    EXPECT_EQ(delay.getParameter(8), 0.f);
    EXPECT_EQ(delay.getParameter(-1), 0.f);
    EXPECT_FALSE(delay.isActive());
    EXPECT_TRUE(delay.isSync());
    EXPECT_FALSE(delay.isPingPong());
    // 22050 samples per beat at 44100 Hz is 120 beats per minute.
    EXPECT_EQ(delay.getSamplePerBeat(), 22050.0);
}

TEST(Delay, TimeTableAt120BeatsPerMinute)
{
    struct Case
    {
        bool sync;
        float value;
        int expected; // -1: the previous time stays
    };
    // With sync on, value×8 picks a table slot. At 120 BPM slot 0 is 344 (1/64 beat), 1 is 689, 4
    // is 5512, 5 is 11025 and 6 is 22050. Then 0.124×8 = 0.992 truncates to slot 0, and 0.875 and
    // 1.0 keep the old time. With sync off the value scales 44100 frames: 0.1 gives 4410, 0 gives
    // the floor of 1, and 1.0 keeps the old time.
    const Case cases[] = {
        {true, 0.625f, 11025}, {true, 0.75f, 22050}, {true, 0.875f, -1}, {true, 1.0f, -1},
        {true, 0.f, 344},      {true, 0.125f, 689},  {true, 0.5f, 5512}, {true, 0.124f, 344},
        {false, 0.5f, 22050},  {false, 0.f, 1},      {false, 1.0f, -1},  {false, 0.1f, 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sync " << c.sync << " value " << c.value);
        Delay delay(44100);
        delay.setSamplePerBeat(120.0, 44100.0);
        delay.setParameter(5, c.sync ? 1.f : 0.f);
        // 777 is a marker: cases expecting -1 check that the time was left as it was.
        delay.setTime(777);
        delay.setParameter(0, c.value);
        EXPECT_EQ(delay.getTime(), c.expected < 0 ? 777 : c.expected);
        EXPECT_EQ(delay.getParameter(0), c.value);
    }
}

TEST(Delay, SyncReappliesTheStoredTimeAtTheCurrentTempo)
{
    Delay delay(44100);
    delay.setSamplePerBeat(120.0, 44100.0);
    delay.setParameter(0, 0.625f);
    ASSERT_EQ(delay.getTime(), 11025);

    // A tempo change alone leaves the time alone.
    delay.setSamplePerBeat(60.0, 44100.0);
    EXPECT_EQ(delay.getSamplePerBeat(), 44100.0);
    EXPECT_EQ(delay.getTime(), 11025);

    // Sync off: the knob shows 0..100 and the time stays.
    delay.setParameter(5, 0.2f);
    EXPECT_FALSE(delay.isSync());
    EXPECT_EQ(delay.getParameter(5), 0.f);
    EXPECT_EQ(delay.getParameterRecord(0).range, 100);
    EXPECT_EQ(delay.getTime(), 11025);

    // Sync on: half a beat at 60 BPM.
    delay.setParameter(5, 0.8f);
    EXPECT_TRUE(delay.isSync());
    EXPECT_EQ(delay.getParameter(5), 1.f);
    EXPECT_EQ(delay.getParameterRecord(0).range, 8);
    // The stored 0.625 is read again as slot 5, half a beat, which is 22050 samples at 60 BPM.
    EXPECT_EQ(delay.getTime(), 22050);

    // A value set while sync is off counts in samples, then in beats once sync is back.
    delay.setParameter(5, 0.f);
    delay.setParameter(0, 0.5f);
    EXPECT_EQ(delay.getTime(), 22050);
    delay.setParameter(5, 1.f);
    // With sync off, 0.5 meant half of 44100 frames. With sync on, the same 0.5 is slot 4, a
    // quarter beat, which is 11025 at 60 BPM.
    EXPECT_EQ(delay.getTime(), 11025);
}

TEST(Delay, SwitchesAreStoredAsZeroOrOne)
{
    struct Case
    {
        int k;
        float value, stored;
        bool on;
    };
    // Switches round at 0.5: 0.49 is off and 0.5 is on. NaN and negatives store 0, while infinity
    // and 7 store 1.
    const Case cases[] = {{4, 0.3f, 0.f, false}, {4, 0.5f, 1.f, true},  {4, 0.49f, 0.f, false},
                          {4, kNaN, 0.f, false}, {4, 7.f, 1.f, true},   {4, -3.f, 0.f, false},
                          {6, 0.3f, 0.f, false}, {6, 0.5f, 1.f, true},  {6, kInf, 1.f, true},
                          {6, kNaN, 0.f, false}, {5, 0.49f, 0.f, false}, {5, 0.5f, 1.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " value " << c.value);
        Delay delay(44100);
        delay.setParameter(c.k, c.value);
        EXPECT_EQ(delay.getParameter(c.k), c.stored);
        const bool on = c.k == 4 ? delay.isActive() : c.k == 5 ? delay.isSync() : delay.isPingPong();
        EXPECT_EQ(on, c.on);
    }
}

TEST(Delay, ImpulseComesBackTimeFramesLaterAcrossBlocks)
{
    // Block sizes below, equal to and across the 100-frame time check that the line position
    // carries over between process calls.
    for (int block : {1, 37, 64, 100, 101, 512}) {
        SCOPED_TRACE(block);
        Delay delay(44100);
        setUpDelay(delay, 100, 0.f);
        Stereo s(512);
        s.left[0] = s.right[0] = 1.5f;
        run(delay, s, block);
        for (int j = 0; j < 512; ++j) {
            // Both channels carry 1.5, so (1.5 + 1.5) / 1.5 = 2 enters the line and returns at
            // volume 1 on each side, while the dry input passes unchanged.
            const float expected = j == 0 ? 1.5f : j == 100 ? 2.0f : 0.f;
            ASSERT_EQ(s.left[j], expected) << j;
            ASSERT_EQ(s.right[j], expected) << j;
        }
    }
}

TEST(Delay, EchoesDecayByTheFeedback)
{
    for (float feedback : {0.25f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(feedback);
        Delay delay(44100);
        setUpDelay(delay, 50, feedback);
        // Volume 0.5 halves each echo as it is mixed out.
        delay.setParameter(2, 0.5f);
        Stereo s(300);
        s.left[0] = 3.f;
        run(delay, s, 64);
        float echo = 2.f; // (3 + 0) / 1.5 enters the line
        for (int j = 1; j < 300; ++j) {
            if (j % 50 == 0) {
                EXPECT_FLOAT_EQ(s.left[j], echo * 0.5f) << j;
                EXPECT_FLOAT_EQ(s.right[j], echo * 0.5f) << j;
                // Each pass through the line scales the echo by the feedback. At 0.5 the outputs
                // at frames 50, 100 and 150 are 1, 0.5 and 0.25; at 1.0 they stay constant.
                echo *= feedback;
            } else {
                ASSERT_EQ(s.left[j], 0.f) << j;
                ASSERT_EQ(s.right[j], 0.f) << j;
            }
        }
    }
}

TEST(Delay, PingPongEchoesAlternateSides)
{
    const int time = 2000;
    Delay delay(44100);
    setUpDelay(delay, time, 0.5f);
    delay.setParameter(6, 1.f);
    Stereo s(5 * time + 1);
    s.left[0] = s.right[0] = 1.5f;
    run(delay, s, 256);

    // The side starts false and flips at the wrap before each echo; the fade
    // has already taken one step by the echo's frame.
    const float fade = 1.f - 50.f / 44100.f;
    float echo = 2.f;
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const int j = k * time;
        // Odd echoes favour the right side and even echoes the left.
        const float favoured = k % 2 ? s.right[j] : s.left[j];
        const float other = k % 2 ? s.left[j] : s.right[j];
        EXPECT_FLOAT_EQ(favoured, fade * echo);
        EXPECT_FLOAT_EQ(other, (1.f - fade) * echo);
        EXPECT_GT(favoured, 100.f * other);
        echo *= 0.5f;
    }
    // The input was a single impulse, so every frame other than an echo frame must be silent.
    for (int j = 1; j < (int)s.left.size(); ++j) {
        if (j % time != 0) {
            ASSERT_TRUE(s.left[j] == 0.f && s.right[j] == 0.f) << j;
        }
    }
}

TEST(Delay, PingPongGlidesToTheOtherSideWithinAFiftiethOfASecond)
{
    // A constant input: after the first wrap the echo moves from the right
    // to the left in 882 frames at 44100 Hz.
    const int time = 2000;
    Delay delay(44100);
    setUpDelay(delay, time, 0.f);
    delay.setParameter(6, 1.f);
    Stereo s(2 * time);
    for (int j = 0; j < 2 * time; ++j)
        s.left[j] = s.right[j] = 0.75f;
    run(delay, s, 300);
    EXPECT_GT(s.right[time] - 0.75f, 0.99f);
    EXPECT_LT(s.left[time] - 0.75f, 0.01f);
    EXPECT_NEAR(s.left[time + 441] - 0.75f, s.right[time + 441] - 0.75f, 0.01f);
    // The balance moves by 50/44100 per frame, so 882 frames cover the full swing. At 441 the
    // sides meet, and by 900 the echo of (0.75+0.75)/1.5 = 1 is wholly on the left.
    EXPECT_FLOAT_EQ(s.left[time + 900], 0.75f + 1.f);
    EXPECT_FLOAT_EQ(s.right[time + 900], 0.75f);
}

TEST(Delay, SwitchingOffClearsTheLine)
{
    Delay delay(44100);
    setUpDelay(delay, 100, 0.9f);
    Stereo first(50);
    first.left[0] = first.right[0] = 1.5f;
    run(delay, first, 50);

    // 0.3 rounds to off, which bypasses the delay.
    delay.setParameter(4, 0.3f);
    EXPECT_FALSE(delay.isActive());
    EXPECT_EQ(delay.getParameter(4), 0.f);
    Stereo passing(64);
    passing.left[3] = 0.25f;
    run(delay, passing, 64);
    EXPECT_EQ(passing.left[3], 0.25f);

    delay.setParameter(4, 0.5f);
    EXPECT_TRUE(delay.isActive());
    EXPECT_EQ(delay.getParameter(4), 1.f);
    // The impulse fed in earlier would still be circulating at feedback 0.9, so 1000 silent frames
    // after switching back on show the line was emptied.
    Stereo later(1000);
    run(delay, later, 128);
    for (int j = 0; j < 1000; ++j)
        ASSERT_TRUE(later.left[j] == 0.f && later.right[j] == 0.f) << j;
}

TEST(Delay, HostileValuesStayInsideTheLineAndFinite)
{
    // The list includes values just outside 0..1, and the loop below also writes to indices −1 and
    // 8.
    const float hostile[] = {kNaN, kInf, -kInf, -1.f, 2.f, 1e30f, -1e30f, 0.9999999f, 1.0000001f};
    Delay delay(44100);
    delay.setParameter(4, 1.f);
    delay.setParameter(6, 1.f);
    // After every write, each stored parameter must stay in 0..1 and the time in 1..44099,
    // whatever the index or value.
    for (int k = -1; k <= 8; ++k) {
        for (float v : hostile) {
            SCOPED_TRACE(testing::Message() << "k " << k << " value " << v);
            delay.setParameter(k, v);
            for (int r = 0; r < 8; ++r) {
                const float stored = delay.getParameter(r);
                ASSERT_TRUE(stored >= 0.f && stored <= 1.f) << r;
            }
            ASSERT_GE(delay.getTime(), 1);
            ASSERT_LT(delay.getTime(), 44100);
        }
    }
    for (float v : hostile) {
        for (bool sync : {false, true}) {
            delay.setParameter(5, sync ? 1.f : 0.f);
            delay.setTimeF(v);
            ASSERT_GE(delay.getTime(), 1);
            ASSERT_LT(delay.getTime(), 44100);
        }
    }

    // Tempo: 0 and non-finite values are ignored.
    delay.setSamplePerBeat(100.0, 48000.0);
    // 1e-320 is a denormal double. It, 0, NaN and infinity must all leave the 28800 from 100 BPM
    // at 48000 Hz unchanged.
    for (double bad : {0.0, (double)NAN, (double)INFINITY, 1e-320})
        delay.setSamplePerBeat(bad, 44100.0);
    delay.setSamplePerBeat(120.0, 0.0);
    EXPECT_EQ(delay.getSamplePerBeat(), 28800.0);

    struct TimeCase
    {
        int samples, expected;
    };
    // Times below 1, and exactly 44100, fall back to 1, while larger values clamp to 44099.
    const TimeCase times[] = {{-5, 1}, {0, 1}, {44100, 1}, {44099, 44099}, {1 << 30, 44099}, {7, 7}};
    delay.setTime(500);
    for (const TimeCase& c : times) {
        delay.setTime(c.samples);
        EXPECT_EQ(delay.getTime(), c.expected) << c.samples;
    }

    // Full feedback with loud noise and time changes between blocks stays finite.
    delay.setParameter(1, 5.f);
    delay.setParameter(2, kNaN);
    delay.setParameter(2, 3.f);
    delay.setParameter(4, 1.f);
    unsigned seed = 1;
    for (int b = 0; b < 200; ++b) {
        Stereo s(256);
        for (int j = 0; j < 256; ++j) {
            // A fixed linear congruential step makes the noise repeatable; its top 24 bits are
            // scaled to −1..1.
            seed = seed * 1664525u + 1013904223u;
            s.left[j] = s.right[j] = (float)(seed >> 8) / 16777216.f * 2.f - 1.f;
        }
        // Alternating between 3000 and 5 frames forces time jumps while the line holds signal.
        delay.setTime(b % 2 ? 3000 : 5);
        run(delay, s, 256);
        for (int j = 0; j < 256; ++j)
            ASSERT_TRUE(std::isfinite(s.left[j]) && std::isfinite(s.right[j])) << b << " " << j;
    }
}
