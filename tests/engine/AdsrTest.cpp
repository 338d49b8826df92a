/*
 * Tests the ADSR envelope only through its public calls. Each test builds a fresh envelope, sets
 * rates, target ratios or sustain, starts it with gate, steps it with process and reads getOutput
 * and getState. Two helpers count steps until a stage ends and predict that count from the closed
 * exponential form. The assertions therefore compare step counts with formulas rather than with
 * fixed numbers. A stage is only reached through the order gate, process, doRelease, process, so
 * each test repeats that order.
 */
#include "engine/ADSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Steps taken until the envelope leaves `state`; -1 if it is still there after `limit`.
int stepsInState(ADSR& env, int state, int limit)
{
    // Counting starts at 1, so the result includes the process call that changed the state: a
    // stage that ends on the first call returns 1.
    for (int n = 1; n <= limit; ++n) {
        env.process();
        if (env.getState() != state)
            return n;
    }
    // Callers pass limits well above the expected count, so reaching -1 means the stage never
    // ended.
    return -1;
}

// Steps of an exponential stage from `from` until it crosses `to`, heading for
// `to` overshot by `ratio`, with the coefficient of `rate` samples at `coefRatio`.
double expectedSteps(double rate, double coefRatio, double from, double to, double ratio)
{
    // This is the formula calcCoef is expected to use, in double: coef = exp(-ln((1+r)/r)/rate).
    // For rate 1000 and r 0.0001, ln(10001) ≈ 9.2104, so coef ≈ exp(-0.0092104) ≈ 0.990832.
    const double coef = std::exp(-std::log((1.0 + coefRatio) / coefRatio) / rate);
    // The distance to the overshot target starts at |to-from|+ratio, shrinks by coef each step,
    // and the stage ends once it falls below ratio. For decay from 1 to 0.5 with ratio 0.0001:
    // ln(0.0001/0.5001) ≈ -8.517, and -8.517 / ln(0.990832) ≈ 924.7, which rounds up to 925 steps.
    return std::ceil(std::log(ratio / (std::fabs(to - from) + ratio)) / std::log(coef));
}

} // namespace

TEST(Adsr, StartsIdleAtZeroWithFullSustain)
{
    ADSR env;
    EXPECT_EQ(env.getState(), ADSR::idle);
    EXPECT_EQ(env.getOutput(), 0.0f);
    EXPECT_EQ(env.getSustainLevel(), 1.0f);
    EXPECT_EQ(env.process(), 0.0f);
    EXPECT_EQ(env.getState(), ADSR::idle);
}

TEST(Adsr, CalcCoefIsComputedInDoubleAndZeroForZeroRate)
{
    struct Case { float rate; float ratio; };
    const std::vector<Case> cases = {
        {1.0f, 0.3f}, {100.0f, 0.3f}, {66150.0f, 0.3f}, {11025.0f, 0.0001f}, {7.5f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " ratio " << c.ratio);
        const double ratio = c.ratio;
        // The expectation is computed in double and cast to float once, so exact equality requires
        // calcCoef to round only at the end.
        EXPECT_EQ(ADSR::calcCoef(c.rate, c.ratio),
                  (float)std::exp(-std::log((1.0 + ratio) / ratio) / (double)c.rate));
    }
    // A zero rate yields coefficient 0, so a step covers the whole remaining distance; the
    // zero-rate test below relies on this.
    EXPECT_EQ(ADSR::calcCoef(0.0f, 0.3f), 0.0f);
    EXPECT_EQ(ADSR::calcCoef(0.0f, 0.0001f), 0.0f);
}

// With every rate 0 each stage completes in a single step, landing exactly on
// its end value: this also shows the constructed bases overshoot their targets.
TEST(Adsr, ZeroRatesCompleteEachStageInOneStep)
{
    ADSR env;
    env.setSustainLevel(0.5f);
    env.gate();
    EXPECT_EQ(env.process(), 1.0f);
    EXPECT_EQ(env.getState(), ADSR::decay);
    EXPECT_EQ(env.process(), 0.5f);
    EXPECT_EQ(env.getState(), ADSR::sustain);
    // Sustain holds: further process calls return the sustain level unchanged until doRelease.
    EXPECT_EQ(env.process(), 0.5f);
    env.doRelease();
    EXPECT_EQ(env.process(), 0.0f);
    EXPECT_EQ(env.getState(), ADSR::idle);
}

TEST(Adsr, AttackFollowsItsExponentialAndEndsAtOneAfterRateSteps)
{
    for (float rate : {10.0f, 100.0f, 4410.0f}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        ADSR env;
        env.setAttackRate(rate);
        env.gate();
        // The test assumes a default attack ratio of 0.3, so attack heads for 1.3. For rate 10,
        // ln(1.3/0.3) ≈ 1.4663 and coef ≈ exp(-0.14663) ≈ 0.8636.
        const double coef = std::exp(-std::log(1.3 / 0.3) / rate);
        const int half = (int)rate / 2;
        for (int n = 1; n <= half; ++n)
            env.process();
        // From 0, the output after n steps is 1.3·(1 − coefⁿ). At rate 10, half is 5 and coef⁵ ≈
        // 0.4803, giving about 0.6756.
        EXPECT_NEAR(env.getOutput(), 1.3 * (1.0 - std::pow(coef, half)), 1e-4);
        EXPECT_EQ(env.getState(), ADSR::attack);
        // 1.3(1 − coefⁿ) reaches 1 when coefⁿ = 0.3/1.3, which by the coefficient's definition is
        // exactly n = rate; the remaining steps are added to the half already taken.
        const int steps = half + stepsInState(env, ADSR::attack, 2 * (int)rate);
        EXPECT_NEAR(steps, rate, 1.0);
        EXPECT_EQ(env.getOutput(), 1.0f);
        EXPECT_EQ(env.getState(), ADSR::decay);
    }
}

TEST(Adsr, DecayStopsExactlyAtTheSustainLevel)
{
    struct Case { float sustain; float rate; };
    const std::vector<Case> cases = {{0.5f, 1000.0f}, {0.0f, 500.0f}, {0.9f, 2000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sustain " << c.sustain);
        ADSR env;
        env.setDecayRate(c.rate);
        env.setSustainLevel(c.sustain);
        env.gate();
        env.process(); // attack rate 0: straight to 1
        float previous = env.getOutput();
        int steps = 0;
        // Capping the loop at ten times the rate keeps a stalled decay from hanging the test.
        while (env.getState() == ADSR::decay && steps < 10 * (int)c.rate) {
            env.process();
            ++steps;
            // Only outputs still in decay are checked, because the step that leaves decay lands
            // exactly on sustain and would fail the strict greater-than.
            if (env.getState() == ADSR::decay) {
                ASSERT_LT(env.getOutput(), previous);
                ASSERT_GT(env.getOutput(), c.sustain);
            }
            previous = env.getOutput();
        }
        EXPECT_EQ(env.getState(), ADSR::sustain);
        EXPECT_EQ(env.getOutput(), c.sustain);
        // For sustain 0.5 at rate 1000 the helper gives about 925 steps, allowed within ±10.
        EXPECT_NEAR(steps, expectedSteps(c.rate, 0.0001, 1.0, c.sustain, 0.0001), 0.01 * c.rate);
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(env.process(), c.sustain);
    }
}

TEST(Adsr, ReleaseFromFullTakesAboutRateStepsThenIdles)
{
    // A quarter second at 44100 Hz: 11025 steps.
    const float rate = 0.25f * 44100.0f;
    ADSR env;
    env.setReleaseRate(rate);
    env.gate();
    // Zero attack and decay rates with sustain 1: two calls reach sustain at 1.0.
    env.process();
    env.process();
    ASSERT_EQ(env.getState(), ADSR::sustain);
    ASSERT_EQ(env.getOutput(), 1.0f);
    env.doRelease();
    EXPECT_EQ(env.getState(), ADSR::release);
    const int steps = stepsInState(env, ADSR::release, 2 * (int)rate);
    // The same ratio 0.0001 sets both the coefficient and the overshoot, so ln(0.0001/1.0001) / ln
    // coef comes out at rate steps.
    EXPECT_NEAR(steps, rate, 0.01 * rate);
    EXPECT_EQ(env.getState(), ADSR::idle);
    EXPECT_EQ(env.getOutput(), 0.0f);
    EXPECT_EQ(env.process(), 0.0f);
}

TEST(Adsr, GateKeepsOutputAndReleaseIgnoresIdle)
{
    ADSR env;
    // doRelease on an idle envelope does not enter release.
    env.doRelease();
    EXPECT_EQ(env.getState(), ADSR::idle);

    env.setAttackRate(100.0f);
    env.setReleaseRate(100.0f);
    env.gate();
    // 30 attack steps then 10 release steps leave a nonzero level mid-curve, so the retrigger is
    // checked away from 0.
    for (int n = 0; n < 30; ++n)
        env.process();
    env.doRelease();
    for (int n = 0; n < 10; ++n)
        env.process();
    const float level = env.getOutput();
    ASSERT_GT(level, 0.0f);

    // A retrigger attacks from the current level, not from 0.
    env.gate();
    EXPECT_EQ(env.getState(), ADSR::attack);
    EXPECT_EQ(env.getOutput(), level);
    EXPECT_GT(env.process(), level);

    // reset drops straight to idle and 0, whereas doRelease steps down.
    env.reset();
    EXPECT_EQ(env.getState(), ADSR::idle);
    EXPECT_EQ(env.getOutput(), 0.0f);
}

// Changing the sustain level or a target ratio keeps the coefficient already
// set and moves only the base, so the stage heads for the new target at the
// old speed.
TEST(Adsr, SustainAndRatioChangesKeepTheExistingCoefficient)
{
    {
        SCOPED_TRACE("sustain after decay rate");
        ADSR env;
        env.setDecayRate(1000.0f);
        env.setSustainLevel(0.3f);
        env.gate();
        env.process();
        // From 1 down to 0.3 at rate 1000 the helper predicts about 962 steps: ln(0.0001/0.7001) ≈
        // −8.854 over ln coef ≈ −0.00921.
        const int steps = stepsInState(env, ADSR::decay, 100000);
        EXPECT_NEAR(steps, expectedSteps(1000.0, 0.0001, 1.0, 0.3, 0.0001), 10.0);
        EXPECT_EQ(env.getOutput(), 0.3f);
    }
    {
        SCOPED_TRACE("attack ratio after attack rate");
        ADSR env;
        env.setAttackRate(100.0f);
        env.setTargetRatioA(0.01f);
        env.gate();
        const int steps = stepsInState(env, ADSR::attack, 100000);
        // The coefficient keeps the 0.3 ratio in force at setAttackRate, while the base uses the
        // new 0.01 overshoot; this is why expectedSteps takes two ratios.
        EXPECT_NEAR(steps, expectedSteps(100.0, 0.3, 0.0, 1.0, 0.01), 1.0);
        EXPECT_EQ(env.getOutput(), 1.0f);
    }
    {
        SCOPED_TRACE("release ratio after release rate");
        ADSR env;
        env.setReleaseRate(1000.0f);
        env.setTargetRatioDR(0.01f);
        env.gate();
        env.process();
        env.process();
        env.doRelease();
        const int steps = stepsInState(env, ADSR::release, 100000);
        // The release coefficient comes from ratio 0.0001, and the distance is 1 to 0 plus the new
        // 0.01 overshoot.
        EXPECT_NEAR(steps, expectedSteps(1000.0, 0.0001, 1.0, 0.0, 0.01), 10.0);
        EXPECT_EQ(env.getOutput(), 0.0f);
    }
}

// Ratios at or below zero are raised to 1e-9: a zero ratio would make every
// rate instant and a negative one an infinite coefficient.
TEST(Adsr, NonPositiveTargetRatiosAreRaisedToOneBillionth)
{
    const float rate = 10.0f;
    // calcCoef at the floor ratio is the reference for both the 0 and the −1 cases.
    const float coef = ADSR::calcCoef(rate, 1e-9f);
    ASSERT_GT(coef, 0.0f);
    for (float ratio : {0.0f, -1.0f}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        ADSR env;
        env.setTargetRatioA(ratio);
        env.setTargetRatioDR(ratio);
        // Rates are set after the ratios, so their coefficients are computed from the raised
        // ratio.
        env.setAttackRate(rate);
        env.setReleaseRate(rate);
        env.gate();
        // With a target only 1e-9 above 1, the first step from 0 is about 1 − coef.
        EXPECT_FLOAT_EQ(env.process(), 1.0f - coef);
        for (int n = 0; n < 100 * (int)rate; ++n) {
            const float out = env.process();
            ASSERT_TRUE(out > 0.0f && out <= 1.0f) << out;
        }
        // A 1e-9 overshoot makes attack approach 1 very slowly, so the check allows 1e-6.
        EXPECT_NEAR(env.getOutput(), 1.0f, 1e-6f);

        env.doRelease();
        const float from = env.getOutput();
        // With a near-zero release target, one step scales the level by coef.
        EXPECT_FLOAT_EQ(env.process(), from * coef);
        EXPECT_GT(stepsInState(env, ADSR::release, 100000), 0);
        EXPECT_EQ(env.getOutput(), 0.0f);
    }
}
