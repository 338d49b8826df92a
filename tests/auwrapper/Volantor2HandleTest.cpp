// The handle on our own bundle, reached through its VST entry as any host would.
#include "tests/auwrapper/HandleTestSupport.h"

#include <cmath>
#include <memory>

namespace {

// Index of the master volume parameter among the plug-in's 768.
constexpr VstInt32 kMasterVolume = 576; // the plug-in's parameter layout

struct OurBundle : ::testing::Test
{
    // Each call gives a new handle on the shared bundle, at 44100 Hz with blocks of 512 samples.
    std::unique_ptr<VSTPlugIn> open()
    {
        auto plugIn = std::make_unique<VSTPlugIn>(host, ref.bundle, 44100.0f, 512);
        plugIn->open();
        return plugIn;
    }

    // Peak of `blocks` blocks after a note-on at the start of the first.
    float playNote(VSTPlugIn& plugIn, int blocks)
    {
        // A MIDI note-on with status 0x90, key 60 and velocity 100, sent once before the first
        // block.
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof note;
        note.midiData[0] = (char)0x90;
        note.midiData[1] = 60;
        note.midiData[2] = 100;
        VstEvents events{};
        events.numEvents = 1;
        // events holds the note only by pointer, so note must stay alive through processEvents.
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        plugIn.processEvents(&events);
        std::vector<float> left(512), right(512);
        float* outputs[] = {left.data(), right.data()};
        float peak = 0;
        for (int b = 0; b < blocks; ++b) {
            // Inputs are null, so only the outputs are rendered; the peak spans both channels and
            // every block, so sound in any block counts.
            plugIn.processReplacing(nullptr, outputs, 512);
            for (int i = 0; i < 512; ++i)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        return peak;
    }

    RecordingHost host;
    BundleRef ref{VOLANTOR_BUNDLE_DIR};
};

} // namespace

TEST_F(OurBundle, OpensAnswersAndPlaysANote)
{
    ASSERT_NE(ref.bundle, nullptr);
    auto plugIn = open();
    ASSERT_TRUE(plugIn->isOpen());
    EXPECT_TRUE(ref.bundle->isExecutableLoaded());
    EXPECT_EQ(plugIn->getEffect()->uniqueID, vstFourCC('V', 'L', 'T', '2'));
    EXPECT_EQ(plugIn->getVersion(), 2400);
    EXPECT_TRUE(plugIn->canProcessReplacing());
    EXPECT_TRUE(plugIn->hasProgramChunks());
    EXPECT_EQ(plugIn->getOutputCount(), 2);
    EXPECT_EQ(plugIn->getParameterCount(), 768);
    EXPECT_TRUE(plugIn->wantsMidi());
    char name[64] = {};
    EXPECT_EQ(plugIn->dispatch(effGetEffectName, 0, 0, name, 0), 1);
    EXPECT_STREQ(name, "Volantor 2");
    char text[kVstMaxProgNameLen + 1];
    plugIn->getParameterName(kMasterVolume, text);
    EXPECT_STRNE(text, "");

    plugIn->resume();
    EXPECT_GT(playNote(*plugIn, 20), 0.001f);
    plugIn->suspend();
}

TEST_F(OurBundle, ParametersAndChunksRoundTrip)
{
    ASSERT_NE(ref.bundle, nullptr);
    auto plugIn = open();
    plugIn->setParameter(kMasterVolume, 0.25f);
    EXPECT_NEAR(plugIn->getParameter(kMasterVolume), 0.25f, 1e-6);

    void* chunk = nullptr;
    // effGetChunk returns the size and points chunk at the plug-in's bytes; they are copied into
    // saved before setParameter changes the state.
    const VstIntPtr size = plugIn->dispatch(effGetChunk, 0, 0, &chunk, 0);
    ASSERT_GT(size, 0);
    ASSERT_NE(chunk, nullptr);
    std::vector<char> saved(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);
    plugIn->setParameter(kMasterVolume, 0.75f);
    // Loading the saved chunk brings master volume back from 0.75 to 0.25.
    plugIn->dispatch(effSetChunk, 0, (VstIntPtr)saved.size(), saved.data(), 0);
    EXPECT_NEAR(plugIn->getParameter(kMasterVolume), 0.25f, 1e-6);
}

TEST_F(OurBundle, TwoHandlesStayIndependent)
{
    ASSERT_NE(ref.bundle, nullptr);
    auto a = open();
    auto b = open();
    ASSERT_NE(a->getEffect(), b->getEffect());
    a->setParameter(kMasterVolume, 0.0f);
    b->setParameter(kMasterVolume, 0.8f);
    EXPECT_NEAR(a->getParameter(kMasterVolume), 0.0f, 1e-6);
    EXPECT_NEAR(b->getParameter(kMasterVolume), 0.8f, 1e-6);
    a->resume();
    b->resume();
    // Master volume 0 keeps a's peak under 1e-6, while b at 0.8 sounds; after a is destroyed, b
    // still plays.
    EXPECT_LT(playNote(*a, 10), 1e-6f); // silenced
    EXPECT_GT(playNote(*b, 10), 0.001f);
    a.reset();
    EXPECT_GT(playNote(*b, 2), 0.0f);
}
