// The effects as the plug-in drives them: the delay's echo in a rendered
// block, and the phaser's dry/wet mix through its parameters and switch.
#include "TestSupport.h"

#include "../engine/PhaserModel.h"
#include "core/ParameterLayout.h"
#include "engine/Delay.h"
#include "engine/Phaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace test;
using namespace ParameterLayout;

namespace {

// Not-a-number and both infinities are among the mixes fed to the phaser in the last test of this
// file, whose block must still come out finite.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

// Both synths get the same instrument and the same note, so the only difference between their
// blocks is the delay set up on the wet synth.
TEST(Delay, PluginBlockCarriesTheEcho)
{
    SampleData data;
    data.left = ramp(50000);
    std::unique_ptr<Volantor2> dry = makeSynth(256);
    std::unique_ptr<Volantor2> wet = makeSynth(256);
    for (Volantor2* synth : {dry.get(), wet.get()}) {
        ASSERT_TRUE(synth->getRack(0)->addInstrument(makeInstrument(*synth, data)));
        synth->play(60, 100, 0, 0);
    }
    Delay& delay = wet->getDelay();
    // The checks below expect a single echo exactly 300 frames after the dry signal, with nothing
    // repeating after it.
    setUpDelay(delay, 300, 0.f);

    // 1000 frames: the host block is rendered in pieces of 256.
    const Block a = render(*dry, 1000);
    const Block b = render(*wet, 1000);
    float loudest = 0.f;
    for (int j = 0; j < 1000; ++j) {
        // Before frame 300 there is nothing to echo yet. From frame 300 on, the echo is the dry
        // block's left plus right from 300 frames back, divided by 1.5, and it is added to both
        // channels alike. For example, j = 400 reads a.left[100] and a.right[100].
        const float echo = j < 300 ? 0.f : (a.left[j - 300] + a.right[j - 300]) / 1.5f;
        ASSERT_FLOAT_EQ(b.left[j], a.left[j] + echo) << j;
        ASSERT_FLOAT_EQ(b.right[j], a.right[j] + echo) << j;
        loudest = std::fabs(echo) > loudest ? std::fabs(echo) : loudest;
    }
    // If the echo were silent, the equalities above would hold trivially, so a real echo level is
    // required as well.
    EXPECT_GT(loudest, 0.1f);
}

TEST(Phaser, PluginMixesBothChannelsThroughOnePhaser)
{
    // The changes flag says whether the phaser should alter the block. Going by the cases, a
    // switch value of 0 or a mix of 0 leaves the block untouched, while 0.5 and -1 both count as
    // switched on.
    struct Case
    {
        float on, mix;
        bool changes;
    };
    const Case cases[] = {{0.f, 1.f, false}, {0.f, 0.5f, false}, {1.f, 0.f, false},
                          {1.f, 1.f, true},  {0.5f, 0.25f, true}, {-1.f, 0.6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " mix " << c.mix);
        std::unique_ptr<Volantor2> synth = makeSynth(128);
        synth->setParameter(kPhaserMix, c.mix);
        // The mix is stored exactly as set, with no rounding or clamping for these in-range
        // values.
        ASSERT_EQ(synth->getPhaserMix(), c.mix);
        synth->currentProgram().phaser.values[0] = c.on;

        const Phaser& live = synth->getPhaser();
        // The reference model copies the live phaser's feedback, depth and rate, so it should
        // track the plug-in sample for sample.
        PhaserModel model;
        model.feedback = live.getFeedback();
        model.depth = live.getDepth();
        model.increment = live.getRate();
        // For example, a mix of 0.25 gives a wet gain of 0.25 × 0.67 = 0.1675 and a dry gain of
        // 0.75.
        const float wet = c.mix * 0.67f;
        const float dry = 1.f - c.mix;

        // Three blocks: the states and the LFO run on between them.
        for (int block = 0; block < 3; ++block) {
            Block b(128);
            for (int i = 0; i < 128; ++i) {
                b.left[i] = signal(block * 128 + i);
                b.right[i] = 0.5f * signal(block * 128 + i + 17);
            }
            // The input is copied because processPhaser overwrites the buffers in place.
            const Block input = b;
            float* outputs[2] = {b.left.data(), b.right.data()};
            synth->processPhaser(outputs, 128);
            for (int i = 0; i < 128; ++i) {
                if (!c.changes) {
                    ASSERT_EQ(b.left[i], input.left[i]) << i;
                    ASSERT_EQ(b.right[i], input.right[i]) << i;
                    continue;
                }
                // Only one model is used, updated first with left and then with right on each
                // frame. The expected values therefore depend on the plug-in feeding both channels
                // through a single phaser state in that same order.
                const float left = model.update(input.left[i]) * wet + dry * input.left[i];
                const float right = model.update(input.right[i]) * wet + dry * input.right[i];
                ASSERT_FLOAT_EQ(b.left[i], left) << block << " " << i;
                ASSERT_FLOAT_EQ(b.right[i], right) << block << " " << i;
            }
        }
    }
}

TEST(Phaser, PluginBlockStaysFiniteWhateverTheMix)
{
    // A mix out of range from a host keeps the plug-in's block finite.
    for (float mix : {kNaN, kInf, -kInf, 40.f, -3.f}) {
        std::unique_ptr<Volantor2> synth = makeSynth(64);
        // These mixes include NaN, both infinities, and values far above 1 and below 0.
        synth->setParameter(kPhaserMix, mix);
        synth->currentProgram().phaser.values[0] = 1.f;
        Block b(64);
        for (int i = 0; i < 64; ++i)
            b.left[i] = b.right[i] = signal(i);
        float* outputs[2] = {b.left.data(), b.right.data()};
        synth->processPhaser(outputs, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(b.left[i]) && std::isfinite(b.right[i])) << mix << " " << i;
    }
}
