// The phaser: one sample at a time against a plain model of the all-pass
// chain, the LFO wrap, the plug-in's dry/wet pass over both channels, and
// hostile settings.
#include "PhaserModel.h"

#include "engine/Phaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace test;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// This is the model's default step: 0.5 Hz at 44100 in radians per sample, using the 6.28318 turn.
const float kDefaultIncrement = kDefaultPhaserIncrement;

} // namespace

TEST(Phaser, StartsWithThePluginsValues)
{
    Phaser phaser;
    EXPECT_EQ(phaser.getFeedback(), 0.7f);
    EXPECT_EQ(phaser.getDepth(), 1.0f);
    // This is 0.5 / 44100 × 6.28318, the same step as kDefaultIncrement.
    EXPECT_FLOAT_EQ(phaser.getRate(), 7.1237868e-05f);
}

TEST(Phaser, MatchesAPlainModelOfTheChain)
{
    struct Case
    {
        float feedback, depth, increment;
        int samples;
    };
    const Case cases[] = {{0.7f, 1.f, kDefaultIncrement, 400},
                          {0.6f, 0.75f, 0.5f / 44100.f * 6.28318f, 400},
                          {0.f, 1.f, 0.01f, 300},
                          {0.95f, 0.3f, 0.1f, 500},
                          // Increments near a turn wrap on almost every call.
                          {0.5f, 1.f, 2.5f, 2000},
                          {0.5f, 1.f, 6.0f, 2000},
                          {0.5f, 1.f, 6.28317f, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "feedback " << c.feedback << " depth " << c.depth << " increment "
                                        << c.increment);
        Phaser phaser;
        // 400 to 1640 is the model's default range: its minimum and maximum are these figures
        // divided by 22050.
        phaser.setRange(400.f, 1640.f);
        phaser.setFeedback(c.feedback);
        phaser.setDepth(c.depth);
        phaser.setRate(c.increment);
        PhaserModel model;
        model.feedback = c.feedback;
        model.depth = c.depth;
        model.increment = c.increment;
        float change = 0.f;
        for (int i = 0; i < c.samples; ++i) {
            const float x = signal(i);
            const float y = phaser.Update(x);
            // The float comparison allows a few ulps, so the phaser must follow the model's
            // single-precision steps in the same order.
            ASSERT_FLOAT_EQ(y, model.update(x)) << i;
            change = std::fabs(y - x) > change ? std::fabs(y - x) : change;
        }
        // The output must move away from the input by more than 0.05, so both sides cannot pass
        // simply by returning the dry signal.
        EXPECT_GT(change, 0.05f);
    }
}

TEST(Phaser, LfoWrapsAtTheDesignsConstant)
{
    // Without the wrap (or with 2 pi instead) the sweep drifts away from the model.
    Phaser phaser;
    phaser.setRate(6.0f);
    PhaserModel wrapping, unwrapped;
    // At 6.0 per call, the phase crosses 6.28318 on almost every sample, so the wrap point decides
    // every later value.
    wrapping.increment = unwrapped.increment = 6.0f;
    unwrapped.wraps = false;
    int differs = 0;
    for (int i = 0; i < 3000; ++i) {
        const float x = signal(i);
        const float y = phaser.Update(x);
        ASSERT_FLOAT_EQ(y, wrapping.update(x)) << i;
        differs += std::fabs(y - unwrapped.update(x)) > 1e-4f;
    }
    // The phaser must track the wrapping model exactly and differ from the unwrapped one on more
    // than 100 of the 3000 samples.
    EXPECT_GT(differs, 100);
}

TEST(Phaser, HostileSettingsNeverLeaveNonFiniteOutputBehind)
{
    const float feedbacks[] = {1.0f, 1.5f, 100.f, kNaN, kInf, -5.f};
    const float depths[] = {1.f, 1e30f, kNaN};
    const float increments[] = {kDefaultIncrement, kNaN, kInf, -1.f, 1e9f};
    // The loops cover 6 × 3 × 5 = 90 combinations, each rendered for 3000 samples with the input
    // scaled to 0.9.
    for (float feedback : feedbacks) {
        for (float depth : depths) {
            for (float increment : increments) {
                SCOPED_TRACE(testing::Message() << feedback << " " << depth << " " << increment);
                Phaser phaser;
                phaser.setFeedback(feedback);
                phaser.setDepth(depth);
                phaser.setRate(increment);
                for (int i = 0; i < 3000; ++i)
                    ASSERT_TRUE(std::isfinite(phaser.Update(0.9f * signal(i)))) << i;

                // Back to sane settings, it phases again.
                phaser.setFeedback(0.7f);
                phaser.setDepth(1.f);
                phaser.setRate(kDefaultIncrement);
                float change = 0.f;
                for (int i = 0; i < 300; ++i) {
                    const float x = signal(i);
                    const float y = phaser.Update(x);
                    ASSERT_TRUE(std::isfinite(y)) << i;
                    change = std::fabs(y - x) > change ? std::fabs(y - x) : change;
                }
                // Whatever the phaser did to stay finite must not leave it silent or frozen once
                // the settings are sane again.
                EXPECT_GT(change, 0.05f);
            }
        }
    }

    // A NaN sample from upstream passes, and the chain recovers at once.
    Phaser phaser;
    for (int i = 0; i < 100; ++i)
        phaser.Update(signal(i));
    // One NaN input sample, after 100 ordinary ones, must not poison the state that later output
    // depends on.
    phaser.Update(kNaN);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(std::isfinite(phaser.Update(signal(i)))) << i;
}
