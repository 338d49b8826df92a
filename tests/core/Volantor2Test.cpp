// The plug-in object: declarations, MIDI handling, voice allocation and
// stealing, block rendering, meters, tempo and the keyboard hand-over.
#include "TestSupport.h"

#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace test;

namespace {

// The time information timeHost hands out; tests set its tempo before each processReplacing.
VstTimeInfo hostTime{};
// When false, timeHost answers the time request with 0, as a host with no time information would.
bool hostHasTime = true;

// Host callback for the tempo test: answers the time request with hostTime or 0, the version
// request with 2400, and every other opcode with 0.
VstIntPtr timeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime)
        return hostHasTime ? reinterpret_cast<VstIntPtr>(&hostTime) : 0;
    return opcode == audioMasterVersion ? 2400 : 0;
}

class PluginTest : public ::testing::Test
{
protected:
    // Each test gets a fresh plug-in with blocks of 256 frames, an empty rack and velocity
    // sensitivity 0.
    std::unique_ptr<Volantor2> synth = makeSynth(256);
    SampleData data;

    // One long instrument so that every voice keeps sounding.
    Instrument* addInstrument()
    {
        // The ramp is built only on the first call, so every instrument added in one test plays
        // the same samples.
        if (data.left.empty())
            data.left = ramp(200000);
        Instrument* instrument = makeInstrument(*synth, data);
        // addInstrument reports whether the rack took the instrument; a refusal fails the test but
        // the pointer is still returned.
        EXPECT_TRUE(synth->getRack(0)->addInstrument(instrument));
        return instrument;
    }

    void send(MidiList& list) { synth->processEvents(list.get()); }

    int playingVoices() const
    {
        int n = 0;
        for (int v = 0; v < Volantor2::kVoices; ++v)
            n += synth->getVoice(v)->isPlaying();
        return n;
    }
};

} // namespace

TEST_F(PluginTest, DeclaresItselfToTheHost)
{
    const AEffect* e = synth->getAeffect();
    EXPECT_EQ(e->numPrograms, 128);
    EXPECT_EQ(e->numParams, ParameterLayout::kCount);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, vstFourCC('V', 'L', 'T', '2'));
    EXPECT_EQ(e->version, 1);
    // The editor flag is masked out, so the check holds whether or not it is set; every other flag
    // must match exactly.
    EXPECT_EQ(e->flags & ~effFlagsHasEditor, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
    EXPECT_EQ(synth->getPlugCategory(), kPlugCategSynth);

    char text[80];
    ASSERT_TRUE(synth->getEffectName(text));
    EXPECT_STREQ(text, "Volantor 2");
    ASSERT_TRUE(synth->getVendorString(text));
    EXPECT_STREQ(text, "Tindalo & Quorrel");
    ASSERT_TRUE(synth->getProductString(text));
    EXPECT_STREQ(text, "Volantor 2 VST");
    EXPECT_EQ(synth->getVendorVersion(), 1);
}

TEST_F(PluginTest, CountsInstancesAndStartsWithItsDefaults)
{
    // The new plug-in must take the current instance count as its number and raise the global
    // count by one.
    const int before = g_nbInstance.load();
    // Outside a bundle there is no factory bank, not even the one in the
    // host's working directory: the fallback sound plays.
    char scratch[] = "/tmp/vlt2-cwd-XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique name and creates the directory; a copy of the
    // factory bank is put there and made the working directory, so the plug-in must not pick it up
    // from there.
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::copy_file(std::string(VOLANTOR_RESOURCES) + "/bank", std::string(scratch) + "/bank");
    std::filesystem::current_path(scratch);
    testing::internal::CaptureStdout();
    Volantor2 other(nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    // The working directory is restored and the scratch directory removed before any assertion, so
    // a failing ASSERT cannot return early and leave them behind.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(scratch);
    EXPECT_NE(log.find("Volantor2 LOG > no bundle resources"), std::string::npos) << log;
    ASSERT_EQ(other.getRack(0)->getCount(), 1);
    EXPECT_EQ(other.getRack(0)->getInstrumentAt(0)->getName(), "coin");
    EXPECT_EQ(other.getInstanceNumber(), before);
    EXPECT_EQ(g_nbInstance.load(), before + 1);
    EXPECT_EQ(other.getRackCount(), 1);
    // Defaults of a plug-in nobody configured: grain 1000, tempo 120, 44100 Hz and blocks of 1024
    // frames, with racks 0 to 15 available and indexes outside that range giving null.
    EXPECT_EQ(other.getGrainSize(), 1000);
    EXPECT_EQ(other.getTempo(), 120.0);
    EXPECT_EQ(other.getSampleRate(), 44100.f);
    EXPECT_EQ(other.getBlockSize(), 1024);
    EXPECT_NE(other.getRack(15), nullptr);
    EXPECT_EQ(other.getRack(16), nullptr);
    EXPECT_EQ(other.getRack(-1), nullptr);
}

TEST_F(PluginTest, OutputPinsAndCapabilities)
{
    VstPinProperties pin;
    // Filling with 0x55 shows which bytes getOutputProperties writes; for index 2 it must write
    // nothing, so the first label byte stays 0x55.
    std::memset(&pin, 0x55, sizeof(pin));
    EXPECT_TRUE(synth->getOutputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "vlt2 out 2");
    EXPECT_EQ(pin.flags, 3);
    EXPECT_TRUE(synth->getOutputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "vlt2 out 1");
    std::memset(&pin, 0x55, sizeof(pin));
    EXPECT_FALSE(synth->getOutputProperties(2, &pin));
    EXPECT_EQ((unsigned char)pin.label[0], 0x55);
    EXPECT_FALSE(synth->getOutputProperties(1, nullptr));

    struct Case { const char* text; int answer; };
    // Receiving events and MIDI events is claimed with 1; time info and the empty string answer
    // -1, as does a null string below.
    const Case cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(synth->canDo(const_cast<char*>(c.text)), c.answer) << c.text;
    EXPECT_EQ(synth->canDo(nullptr), -1);
}

// Status 0x92 is a note-on on channel 2 counting from 0; a second note-on for the same key with
// velocity 0 must release that voice and clear its note-table entry.
TEST_F(PluginTest, NoteOnWithVelocityZeroIsANoteOff)
{
    addInstrument();
    MidiList on;
    send(on.add(0x92, 60, 100));
    Voice* v = synth->getNoteTableEntry(60, 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getChannel(), 2);
    MidiList off;
    send(off.add(0x92, 60, 0));
    EXPECT_TRUE(v->isReleased());
    EXPECT_EQ(synth->getNoteTableEntry(60, 2), nullptr);
}

TEST_F(PluginTest, AllNotesOffControllers)
{
    struct Case { int controller; bool releases; };
    // Controllers 123 and 126 release held notes; 7, 64 and 120 must leave them alone. The
    // controller is sent on channel 5 while the notes are on channels 0 and 1, so the release does
    // not depend on the channel.
    const Case cases[] = {{123, true}, {126, true}, {7, false}, {64, false}, {120, false}};
    addInstrument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        MidiList notes;
        send(notes.add(0x90, 60, 100).add(0x91, 64, 100));
        MidiList cc;
        send(cc.add(0xB5, c.controller, 0));
        EXPECT_EQ(synth->getVoice(0)->isReleased(), c.releases);
        EXPECT_EQ(synth->getVoice(1)->isReleased(), c.releases);
        EXPECT_EQ(synth->getNoteTableEntry(60, 0) == nullptr, c.releases);
        // Silences everything and renders 20000 frames so the next case again starts its notes on
        // voices 0 and 1.
        synth->allNoteOff(0);
        render(*synth, 20000);
    }
}

TEST_F(PluginTest, PitchBendReachesEveryVoiceWhateverTheChannel)
{
    addInstrument();
    MidiList notes;
    send(notes.add(0x90, 60, 100).add(0x9A, 62, 100));
    MidiList bend;
    // Status 0xE4 with both data bytes 0 is the lowest bend on channel 4; it must halve the
    // playback ratio of every voice, including the notes on channels 0 and 10.
    send(bend.add(0xE4, 0, 0));
    for (int v = 0; v < Volantor2::kVoices; ++v)
        EXPECT_DOUBLE_EQ(synth->getVoice(v)->getBendRatio(), 0.5) << v;
}

TEST_F(PluginTest, SeventeenthHeldNoteIsDropped)
{
    addInstrument();
    // Seventeen held notes, 40 to 56, for sixteen voices: voice n takes note 40 + n in index
    // order, and note 56 finds no voice because none is released.
    for (int n = 0; n < 17; ++n)
        synth->play(40 + n, 100, 0, 0);
    EXPECT_EQ(playingVoices(), 16);
    EXPECT_EQ(synth->getNoteTableEntry(56, 0), nullptr);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(synth->getNoteTableEntry(40 + n, 0), synth->getVoice(n));
}

TEST_F(PluginTest, StealingTakesTheQuietestReleasedVoiceLowerIndexOnTies)
{
    addInstrument();
    // Voices 0..15 get velocities; with sensitivity 1 the level follows velocity.
    synth->currentProgram().velocitySensitivity = 1.f;
    const int velocity[16] = {100, 90, 40, 80, 40, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
    for (int n = 0; n < 16; ++n)
        synth->play(40 + n, velocity[n], 0, 0);
    // Renders once so each voice has a level estimate from its velocity, then releases all of them
    // and renders again.
    render(*synth, 64); // level estimates are made while rendering
    for (int n = 0; n < 16; ++n)
        synth->stop(40 + n, 0, 0, 0);
    render(*synth, 64);

    synth->play(90, 100, 0, 0);
    // Velocity 40 is the lowest, held by voices 2 and 4; the tie goes to index 2, which restarts
    // with note 90 and is no longer released.
    EXPECT_EQ(synth->getNoteTableEntry(90, 0), synth->getVoice(2)); // 40 beats 40 at index 4
    EXPECT_FALSE(synth->getVoice(2)->isReleased());
    EXPECT_EQ(synth->getVoice(2)->getNote(), 90);
    synth->play(91, 100, 0, 0);
    // Voice 4, the other velocity-40 voice, is now the quietest released one, so note 91 takes it.
    EXPECT_EQ(synth->getNoteTableEntry(91, 0), synth->getVoice(4));
}

TEST_F(PluginTest, VoiceAtFullLevelIsNeverStolen)
{
    addInstrument();
    synth->currentProgram().velocitySensitivity = 0.f; // every level estimate is 1.0
    for (int n = 0; n < 16; ++n)
        synth->play(40 + n, 100, 0, 0);
    render(*synth, 64);
    for (int n = 0; n < 16; ++n)
        synth->stop(40 + n, 0, 0, 0);
    synth->play(90, 100, 0, 0);
    // Every voice is released but still at level 1.0, so note 90 gets no voice rather than cutting
    // off a full-level sound.
    EXPECT_EQ(synth->getNoteTableEntry(90, 0), nullptr);
}

TEST_F(PluginTest, MidiNoteReleasesTheSameKeyHeldOnTheKeyboard)
{
    addInstrument();
    // The last argument is the channel: -1 plays the note as the keyboard's, filed under
    // kKeyboardSlot.
    synth->play(60, 100, 0, -1);
    Voice* keyboard = synth->getNoteTableEntry(60, Volantor2::kKeyboardSlot);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getChannel(), -1);
    MidiList on;
    // A MIDI note-on for the same key on channel 3 releases the keyboard voice and starts its own
    // on a different voice.
    send(on.add(0x93, 60, 100));
    EXPECT_TRUE(keyboard->isReleased());
    Voice* midi = synth->getNoteTableEntry(60, 3);
    ASSERT_NE(midi, nullptr);
    EXPECT_NE(midi, keyboard);
    EXPECT_FALSE(midi->isReleased());
}

TEST_F(PluginTest, OutOfRangeNotesAndEventsAreIgnored)
{
    addInstrument();
    synth->play(128, 100, 0, 0);
    synth->play(-1, 100, 0, 0);
    // Notes outside 0..127 and channel 16 start nothing, and stopping note 300 is ignored.
    synth->play(60, 100, 0, 16);
    synth->stop(300, 0, 0, 0);
    EXPECT_EQ(playingVoices(), 0);
    // Data bytes are seven bits whatever the host puts in them.
    MidiList list;
    // 0xBC masked to seven bits is 0x3C, note 60, so the note starts there.
    send(list.add(0x90, 0xBC, 100));
    EXPECT_NE(synth->getNoteTableEntry(0x3C, 0), nullptr);
    EXPECT_EQ(synth->processEvents(nullptr), 1);
    VstEvents empty{};
    empty.numEvents = 2; // null entries are skipped
    EXPECT_EQ(synth->processEvents(&empty), 1);
}

TEST_F(PluginTest, NoteStartsAtItsDeltaFrame)
{
    addInstrument();
    MidiList on;
    // A delta of 100 frames: the first 100 output frames must be silent, and from frame 100 the
    // ramp plays one sample per frame, so frame 150 holds sample 50.
    send(on.add(0x90, 60, 100, 100));
    Block b = render(*synth, 256);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(b.left[k], 0.f) << k;
    EXPECT_EQ(b.left[100], data.left[0]);
    EXPECT_EQ(b.left[150], data.left[50]);
}

TEST_F(PluginTest, BlocksLongerThanTheBlockSizeRenderInPieces)
{
    addInstrument();
    auto reference = makeSynth(256);
    reference->getRack(0)->addInstrument(makeInstrument(*reference, data));

    // 1000 frames at once, with a note starting past the first piece, against
    // the same notes in blocks of the block size.
    MidiList a, b;
    // The second note arrives at frame 700 of one 1000-frame call; the reference gets it at delta
    // 200 in the piece starting at frame 500, which is the same frame 700.
    send(a.add(0x90, 60, 100, 0).add(0x90, 67, 90, 700));
    reference->processEvents(b.add(0x90, 60, 100, 0).get());
    Block whole = render(*synth, 1000);
    std::vector<float> expected;
    for (int start = 0; start < 1000; start += 250) {
        if (start == 500) {
            MidiList late;
            reference->processEvents(late.add(0x90, 67, 90, 200).get());
        }
        Block part = render(*reference, 250);
        expected.insert(expected.end(), part.left.begin(), part.left.end());
    }
    // Envelopes take one extra step per piece, so compare where both are steady.
    for (int k = 0; k < 1000; ++k)
        ASSERT_NEAR(whole.left[k], expected[k], 1e-6) << k;
    // Frame 800 lies after the late note has started, so the output there must not be silent.
    EXPECT_NE(whole.left[800], 0.f);
}

TEST_F(PluginTest, MetersHoldEachInstrumentsBlockPeak)
{
    Instrument* a = addInstrument();
    Instrument* b = addInstrument();
    // B plays at volume 0.5 and fully left, so from samples peaking at magnitude 0.8 its left peak
    // is 0.4 and its right peak 0, while a peaks at 0.8 on both sides.
    b->setParameter(Instrument::kVolume, 0.5f);
    b->setParameter(Instrument::kPan, 0.f);
    for (size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = (i % 2) ? -0.8f : 0.4f;
    synth->play(60, 100, 0, 0);
    render(*synth, 256);
    EXPECT_FLOAT_EQ(a->getPeak(0), 0.8f);
    EXPECT_FLOAT_EQ(a->getPeak(1), 0.8f);
    EXPECT_FLOAT_EQ(b->getPeak(0), 0.4f);
    EXPECT_FLOAT_EQ(b->getPeak(1), 0.f);
}

// A synced delay's echo follows the song: a new tempo, or a new rate, moves
// it the next block without the time or sync knob being touched.
TEST_F(PluginTest, TempoFromTheHostUpdatesTheDelayBeat)
{
    testing::internal::CaptureStdout();
    Volantor2 plugin(timeHost);
    testing::internal::GetCapturedStdout();
    plugin.setParameter(ParameterLayout::delayIndex(ParameterLayout::kDelayTime), 0.75f); // one beat
    // One beat at the default tempo of 120 is 60 / 120 × 44100 = 22050 frames.
    EXPECT_EQ(plugin.getDelay().getTime(), 22050);
    hostTime.tempo = 140.0;
    hostHasTime = true;
    Block b(64);
    float* out[2] = {b.left.data(), b.right.data()};
    plugin.processReplacing(nullptr, out, 64);
    EXPECT_EQ(plugin.getTempo(), 140.0);
    EXPECT_DOUBLE_EQ(plugin.getDelay().getSamplePerBeat(), 60.0 / 140.0 * 44100.0);
    // At 140 beats per minute one beat is 60 / 140 × 44100 = 18900 frames, taken up in the first
    // block after the tempo changes.
    EXPECT_EQ(plugin.getDelay().getTime(), (int)(60.0 / 140.0 * 44100.0));
    plugin.setSampleRate(32000.f);
    plugin.processReplacing(nullptr, out, 64);
    // A new sample rate alone moves the echo: 60 / 140 × 32000 is 13714.28, truncated to 13714
    // frames.
    EXPECT_EQ(plugin.getDelay().getTime(), (int)(60.0 / 140.0 * 32000.0));
    plugin.setSampleRate(44100.f);
    plugin.processReplacing(nullptr, out, 64);

    hostHasTime = false;
    // With no time information from the host, the tempo stays at the last one reported.
    plugin.processReplacing(nullptr, out, 64);
    EXPECT_EQ(plugin.getTempo(), 140.0);

    // A host reporting no usable tempo keeps the last one.
    hostHasTime = true;
    // Zero, negative, NaN and infinite tempos are all ignored, and the beat length stays at the
    // one for 140.
    for (double bad : {0.0, -60.0, (double)NAN, (double)INFINITY}) {
        hostTime.tempo = bad;
        plugin.processReplacing(nullptr, out, 64);
        EXPECT_EQ(plugin.getTempo(), 140.0);
        EXPECT_DOUBLE_EQ(plugin.getDelay().getSamplePerBeat(), 60.0 / 140.0 * 44100.0);
    }
}

// The notes sounding when the host changes its block size stop at the next
// block; nothing is reallocated, so the host need not suspend first.
TEST_F(PluginTest, BlockSizeChangeSilencesEveryVoice)
{
    Instrument* instrument = addInstrument();
    // The mix buffer's address is kept to show afterwards that the block size change did not
    // replace it.
    float* mix = instrument->getMixBuffer(0);
    synth->play(60, 100, 0, 0);
    synth->play(64, 100, 0, 0);
    synth->setBlockSize(512);
    Block b = render(*synth, 512);
    for (float v : b.left)
        ASSERT_EQ(v, 0.f);
    EXPECT_EQ(playingVoices(), 0);
    EXPECT_EQ(instrument->getMixBuffer(0), mix);
    // A block size of 0 is ignored and 512 stays in effect.
    synth->setBlockSize(0); // ignored
    EXPECT_EQ(synth->getBlockSize(), 512);

    // A note after the change plays, and an instrument made for small
    // blocks is heard in the longest pieces.
    synth->setBlockSize(Volantor2::kMaxRenderFrames);
    synth->play(60, 100, 0, 0);
    float peak = 0.f;
    for (float v : render(*synth, Volantor2::kMaxRenderFrames).left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

TEST_F(PluginTest, SampleRateReachesTheInstruments)
{
    Instrument* instrument = addInstrument();
    synth->setSampleRate(48000.f);
    EXPECT_EQ(instrument->getSamplerate(), 48000);
    // Rates of 0 and NaN are ignored, leaving 48000 in the plug-in.
    synth->setSampleRate(0.f);
    synth->setSampleRate(NAN);
    EXPECT_EQ(synth->getSampleRate(), 48000.f);
    // A 44100 Hz sample plays slower at 48000 Hz to keep its pitch.
    synth->play(60, 100, 0, 0);
    render(*synth, 100);
    // After 100 frames at 48000 Hz a 44100 Hz sample has advanced 100 × 44100 / 48000 = 91.875
    // samples.
    EXPECT_NEAR(instrument->position[0], 100 * 44100.0 / 48000.0, 1e-4);
}

TEST_F(PluginTest, GrainSizeAcceptsTwoHundredToTwoThousand)
{
    Instrument* instrument = addInstrument();
    struct Case { int size; int expected; };
    // 100 and 2001 lie outside 200..2000 and are ignored; because the size is set back to 1000
    // after each case, an ignored value reads 1000, while 200 and 2000 are taken as they are.
    const Case cases[] = {{100, 1000}, {2001, 1000}, {200, 200}, {2000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        synth->setGrainSize(c.size);
        EXPECT_EQ(synth->getGrainSize(), c.expected);
        EXPECT_EQ(instrument->getGrainSize(), c.expected);
        synth->setGrainSize(1000);
    }
    synth->setGrainSize(2000);
    // The grain advance is recomputed from the stored value 0.82.
    EXPECT_FLOAT_EQ(instrument->getGrainAdvance(), (2000 / 2 - 2) * (1 - 0.82f) + 2);
}

TEST_F(PluginTest, MarkedInstrumentsLeaveAtTheEndOfTheBlock)
{
    Instrument* a = addInstrument();
    Instrument* b = addInstrument();
    synth->play(60, 100, 0, 0);
    // Marking does not remove the instrument at once; it stays in the rack until the end of the
    // next rendered block.
    a->markForDelete();
    EXPECT_FALSE(synth->getRack(0)->addInstrument(nullptr));
    render(*synth, 64);
    ASSERT_EQ(synth->getRack(0)->getCount(), 1);
    EXPECT_EQ(synth->getRack(0)->getInstrumentAt(0), b);
    // After the removal b moves to slot 0 and its id becomes 0.
    EXPECT_EQ(b->getId(), 0);
    render(*synth, 64);
}

TEST_F(PluginTest, KeyboardNotesCrossThreadsInOrder)
{
    addInstrument();
    std::thread ui([&] {
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE(synth->queueKeyboardNote(true, 60 + n, 100));
        EXPECT_TRUE(synth->queueKeyboardNote(false, 60, 0));
    });
    ui.join();
    EXPECT_EQ(playingVoices(), 0); // nothing starts until the audio thread renders
    render(*synth, 64);
    // The first render applies the queue in order: eight notes on voices 0 to 7, then the note-off
    // releases voice 0 and clears the keyboard entry for 60, while 67 stays on voice 7.
    EXPECT_EQ(playingVoices(), 8);
    EXPECT_EQ(synth->getNoteTableEntry(60, Volantor2::kKeyboardSlot), nullptr);
    EXPECT_TRUE(synth->getVoice(0)->isReleased());
    EXPECT_EQ(synth->getNoteTableEntry(67, Volantor2::kKeyboardSlot), synth->getVoice(7));
}

TEST_F(PluginTest, BadHostBuffersAreIgnored)
{
    addInstrument();
    synth->play(60, 100, 0, 0);
    float buffer[16] = {};
    float* half[2] = {buffer, nullptr};
    // A null output array, an array with one null channel, and frame counts of 0 or -5 must all be
    // ignored, so the buffer stays zero even though a note is playing.
    synth->processReplacing(nullptr, nullptr, 16);
    synth->processReplacing(nullptr, half, 16);
    float* both[2] = {buffer, buffer + 8};
    synth->processReplacing(nullptr, both, 0);
    synth->processReplacing(nullptr, both, -5);
    for (float v : buffer)
        EXPECT_EQ(v, 0.f);
}
