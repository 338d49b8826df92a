// Hearing a sound from the browser before loading it: the preview plays on a
// voice of its own, loaded by the player's thread and handed to the audio
// thread without locks.
#include "TestSupport.h"

#include "sources/BuiltinSounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace test;

namespace {

// A temporary directory, removed with its files.
struct TempDir
{
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/vlt2-preview-XXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place, so on success pattern holds the name of
        // the created directory.
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    // Removes the directory together with everything written into it.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// A 16-bit WAV of `frames` frames holding `value(channel)` throughout.
std::string writeWav(const std::string& path, int channels, int rate, int frames, std::function<float(int)> value)
{
    // Write mode needs format, channels and rate filled in before sf_open; the other fields start
    // out zeroed.
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    std::vector<short> data((size_t)frames * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[(size_t)i * channels + c] = (short)std::lrint(value(c) * 32768.f);
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
    return path;
}

// Compares against exact zero from frame from onward, so any residue at all counts as sound.
bool silent(const Block& b, int from = 0)
{
    for (size_t k = from; k < b.left.size(); ++k)
        if (b.left[k] != 0.f || b.right[k] != 0.f)
            return false;
    return true;
}

// Renders until the preview sounds, checking that the block after the player
// reports the sound ready always has it. False after a 2 s deadline.
bool renderUntilSounding(Volantor2& synth, int frames, Block* first = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // The status is read before rendering. If ready was already reported, this very block must
        // sound.
        const bool ready = synth.getPreviewStatus() == PreviewPlayer::kReady;
        Block b = render(synth, frames);
        if (!silent(b)) {
            if (first)
                *first = b;
            return true;
        }
        // A silent block is allowed only while the sound is still loading; if ready had been
        // reported, a silent block fails at once.
        EXPECT_FALSE(ready) << "ready, yet the next block was silent";
        if (ready)
            return false;
        // The short sleep gives the loader thread time between polls.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Waits, without rendering, until the loader has answered the latest request.
PreviewPlayer::State waitForLoader(Volantor2& synth)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    PreviewPlayer::State status = synth.getPreviewStatus();
    // Polls once a millisecond while loading. Any other state, or the deadline passing, ends the
    // wait.
    while (status == PreviewPlayer::kLoading && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        status = synth.getPreviewStatus();
    }
    return status;
}

PluginEnvironment bundleEnvironment()
{
    PluginEnvironment environment;
    environment.bundleDirectory = VOLANTOR_BUNDLE_DIR;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    return environment;
}

} // namespace

TEST(Preview, BuiltinNameSoundsTheBlockAfterItIsReady)
{
    auto synth = makeSynth(256);
    synth->startPreview("House Stab");
    Block first(256);
    ASSERT_TRUE(renderUntilSounding(*synth, 256, &first));
    EXPECT_EQ(synth->getPreviewStatus(), PreviewPlayer::kReady);
    // A built-in sound is played once and ends; the output then stays silent.
    bool ended = false;
    // Waits up to 2000 blocks for a silent block; the block after that must stay silent too.
    for (int block = 0; block < 2000 && !ended; ++block)
        ended = silent(render(*synth, 256));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(silent(render(*synth, 256)));
    // No voice was taken.
    for (int v = 0; v < Volantor2::kVoices; ++v)
        EXPECT_FALSE(synth->getVoice(v)->isPlaying());
}

TEST(Preview, UserFilesPlayOnceAtTheirRateAndGainOnBothChannels)
{
    TempDir dir;
    auto synth = makeSynth(256);
    // The master volume also scales the preview, so a stored value of 0.5 is expected to come out
    // as 0.5 × 0.5 = 0.25.
    synth->currentProgram().masterVolume = 0.5f;

    // Mono at half the host's rate: twice as many output frames, on both channels.
    const std::string mono = writeWav(dir.path + "/mono.wav", 1, 22050, 4410, [](int) { return 0.5f; });
    synth->startPreview(mono);
    Block b(256);
    ASSERT_TRUE(renderUntilSounding(*synth, 256, &b));
    int sounding = 0;
    // The first pass counts the first sounding block b; each later pass renders a fresh block.
    // That makes 100 blocks, or 25600 frames, more than enough for the whole sound.
    for (int block = 0; block < 100; ++block, b = render(*synth, 256))
        for (int k = 0; k < 256; ++k) {
            if (b.left[k] != 0.f) {
                ++sounding;
                EXPECT_FLOAT_EQ(b.left[k], 0.25f);
                EXPECT_FLOAT_EQ(b.right[k], 0.25f);
            }
        }
    // 4410 frames at half the host's rate come out as 4410 × 2 = 8820 output frames. An exact
    // count means the sound played once, through to its end, with no zeros in between.
    EXPECT_EQ(sounding, 8820);

    const std::string stereo =
        writeWav(dir.path + "/stereo.wav", 2, 44100, 1000, [](int c) { return c == 0 ? 0.5f : -0.25f; });
    synth->startPreview(stereo);
    ASSERT_TRUE(renderUntilSounding(*synth, 256, &b));
    EXPECT_FLOAT_EQ(b.left[0], 0.25f);
    EXPECT_FLOAT_EQ(b.right[0], -0.125f);
}

TEST(Preview, ResourcePathsPlay)
{
    // Fills stabs2Name before it is read below.
    makeName2();
    auto synth = makeSynth(256, bundleEnvironment());
    synth->startPreview(stabs2Name[0]);
    EXPECT_TRUE(renderUntilSounding(*synth, 256));
    // A path inside our own bundle names a resource too.
    const std::string file = stabs2Name[1].substr(stabs2Name[1].rfind('/') + 1);
    // The second resource's file name is placed under an arbitrary directory inside the bundle,
    // and it must still be found and sound.
    synth->startPreview(std::string(VOLANTOR_BUNDLE_DIR) + "/anywhere/" + file);
    EXPECT_TRUE(renderUntilSounding(*synth, 256));
}

TEST(Preview, StopAndNewRequestsEndThePreviewWithinTheFade)
{
    TempDir dir;
    auto synth = makeSynth(256);
    const std::string a = writeWav(dir.path + "/a.wav", 1, 44100, 88200, [](int) { return 0.5f; });
    const std::string b = writeWav(dir.path + "/b.wav", 1, 44100, 88200, [](int) { return -0.25f; });
    // The fade length in frames at 44100 Hz, rounded up and increased by two. Every frame from
    // this index on must already be silent.
    const int fadeFrames = (int)std::ceil(PreviewVoice::kFadeSeconds * 44100.f) + 2;

    synth->startPreview(a);
    ASSERT_TRUE(renderUntilSounding(*synth, 256));
    synth->stopPreview();
    Block fading = render(*synth, 256);
    // Right after the stop, the first frame is still near the full 0.5, because the fade has only
    // just begun.
    EXPECT_GT(std::fabs(fading.left[0]), 0.4f);
    for (int k = 1; k < fadeFrames; ++k)
        EXPECT_LE(std::fabs(fading.left[k]), std::fabs(fading.left[k - 1]));
    EXPECT_TRUE(silent(fading, fadeFrames));
    EXPECT_TRUE(silent(render(*synth, 256)));
    EXPECT_EQ(synth->getPreviewStatus(), PreviewPlayer::kIdle);

    // Another row: the last preview fades out, the new one takes over.
    synth->startPreview(a);
    ASSERT_TRUE(renderUntilSounding(*synth, 256));
    synth->startPreview(b);
    // Waiting for the loader before rendering makes the next block take b. The first fadeFrames
    // frames may still carry a's fade, so the checks start after them.
    ASSERT_EQ(waitForLoader(*synth), PreviewPlayer::kReady);
    Block next = render(*synth, 256);
    for (int k = fadeFrames; k < 256; ++k)
        ASSERT_FLOAT_EQ(next.left[k], -0.25f);
    for (int block = 0; block < 3; ++block) {
        Block later = render(*synth, 256);
        for (int k = 0; k < 256; ++k)
            ASSERT_FLOAT_EQ(later.left[k], -0.25f);
    }

    // A row that cannot be read silences the last one and plays nothing.
    synth->startPreview(dir.path + "/missing.wav");
    Block after = render(*synth, 256);
    EXPECT_TRUE(silent(after, fadeFrames));
    EXPECT_EQ(waitForLoader(*synth), PreviewPlayer::kFailed);
    for (int block = 0; block < 20; ++block)
        EXPECT_TRUE(silent(render(*synth, 256)));
}

TEST(Preview, UnreadableSourcesMakeNoSound)
{
    TempDir dir;
    const std::string garbage = dir.path + "/garbage.wav";
    if (FILE* f = std::fopen(garbage.c_str(), "wb")) {
        // Writes a short byte string that the loader is expected to reject as a WAV file.
        std::fputs("RIFF\x10\x00\x00\x00WAVEfmt nonsense", f);
        std::fclose(f);
    }
    // A valid WAV file with zero frames.
    const std::string empty = writeWav(dir.path + "/empty.wav", 1, 44100, 0, [](int) { return 0.f; });
    auto synth = makeSynth(256, bundleEnvironment());
    // The cases are a missing file, bad bytes, an empty file, a directory, an empty string, an
    // unknown built-in name, a missing resource, and a resource path that climbs out of Resources.
    // Each must end in kFailed and produce only silence.
    for (const std::string& source :
         {dir.path + "/missing.wav", garbage, empty, dir.path, std::string(), std::string("Not A Sound"),
          std::string(":/Resources/sounds/stabs2/Missing.wav"), std::string(":/Resources/../../etc/passwd")}) {
        synth->startPreview(source);
        EXPECT_EQ(waitForLoader(*synth), PreviewPlayer::kFailed) << source;
        for (int block = 0; block < 5; ++block)
            EXPECT_TRUE(silent(render(*synth, 256))) << source;
    }
}

TEST(Preview, HeldNotesAreUntouched)
{
    auto synth = makeSynth(256);
    SampleData data;
    data.left = ramp(200000);
    Instrument* instrument = makeInstrument(*synth, data);
    // Looping keeps each held note playing for the whole test, so every voice stays busy.
    instrument->setParameter(Instrument::kLoop, 1.f);
    ASSERT_TRUE(synth->getRack(0)->addInstrument(instrument));
    MidiList notes;
    // One note-on per voice, on channel 0, at notes 40 and up, so no voice is left free for the
    // preview to take.
    for (int n = 0; n < Volantor2::kVoices; ++n)
        notes.add(0x90, 40 + n, 100);
    synth->processEvents(notes.get());
    render(*synth, 256);

    struct VoiceState
    {
        bool playing, released;
        int note, channel, velocity;
    };
    auto snapshot = [&] {
        std::vector<VoiceState> states;
        for (int v = 0; v < Volantor2::kVoices; ++v) {
            const Voice* voice = synth->getVoice(v);
            states.push_back({voice->isPlaying(), voice->isReleased(), voice->getNote(), voice->getChannel(),
                              voice->getVelocity()});
        }
        return states;
    };
    // Records every note slot's voice pointer for all 128 notes, so any change to the note table
    // shows up when the two lists are compared.
    auto table = [&] {
        std::vector<const Voice*> entries;
        for (int note = 0; note < 128; ++note)
            for (int slot = 0; slot < Volantor2::kNoteSlots; ++slot)
                entries.push_back(synth->getNoteTableEntry(note, slot));
        return entries;
    };
    const auto before = snapshot();
    const auto tableBefore = table();
    for (const VoiceState& s : before)
        ASSERT_TRUE(s.playing);

    // The held notes sound anyway: wait for each preview's sound, then play it.
    for (const char* name : {"House Stab", "Hoover", "coin"}) {
        synth->startPreview(name);
        // Waiting for ready before rendering means the two blocks after it actually play each
        // preview.
        ASSERT_EQ(waitForLoader(*synth), PreviewPlayer::kReady);
        render(*synth, 256);
        render(*synth, 256);
    }
    synth->stopPreview();
    for (int block = 0; block < 4; ++block)
        render(*synth, 256);

    const auto after = snapshot();
    for (int v = 0; v < Volantor2::kVoices; ++v) {
        EXPECT_EQ(after[v].playing, before[v].playing) << v;
        EXPECT_EQ(after[v].released, before[v].released) << v;
        EXPECT_EQ(after[v].note, before[v].note) << v;
        EXPECT_EQ(after[v].channel, before[v].channel) << v;
        EXPECT_EQ(after[v].velocity, before[v].velocity) << v;
    }
    EXPECT_EQ(table(), tableBefore);
}

TEST(Preview, SurvivesRateAndBlockSizeChangesAndDestruction)
{
    TempDir dir;
    const std::string longFile = writeWav(dir.path + "/long.wav", 1, 44100, 441000, [](int) { return 0.5f; });
    {
        auto synth = makeSynth(256);
        synth->startPreview(longFile);
        ASSERT_TRUE(renderUntilSounding(*synth, 256));
        // The rate and block size change while the preview is sounding; the sound must carry on at
        // the new settings.
        synth->setSampleRate(96000.f);
        synth->setBlockSize(1024);
        EXPECT_FALSE(silent(render(*synth, 1024)));
        EXPECT_FALSE(silent(render(*synth, 10000))); // split into pieces by the plug-in
        // Destroyed while the preview sounds.
    }
    {
        // Destroyed while the loader reads, and before any block took the sound.
        auto synth = makeSynth(256);
        // The synth is destroyed right after the request, while the loader may still be reading
        // the 441000-frame file.
        synth->startPreview(longFile);
    }
    {
        auto synth = makeSynth(256);
        synth->startPreview("House Stab");
        // Here the loader has answered, but no block has taken the sound before the synth is
        // destroyed.
        waitForLoader(*synth);
    }
    {
        // Never asked for a preview: no thread to join.
        auto synth = makeSynth(256);
        synth->stopPreview();
        render(*synth, 256);
    }
}

// Requests from the user interface while the audio thread renders; run under
// ThreadSanitizer this shows races in the hand-over.
TEST(Preview, RequestsFromAnotherThreadWhileRendering)
{
    TempDir dir;
    const std::string file = writeWav(dir.path + "/f.wav", 2, 48000, 30000, [](int c) { return c ? 0.25f : 0.5f; });
    auto synth = makeSynth(256);
    synth->resume();
    // The stress run lasts at most one second, and less if stressDuration is shorter.
    const auto until = std::chrono::steady_clock::now() + std::min(stressDuration(), std::chrono::milliseconds(1000));
    std::atomic<bool> done{false};
    std::atomic<long> nonFinite{0}, blocks{0};
    std::thread audio([&] {
        while (!done) {
            Block b = render(*synth, 256);
            for (int k = 0; k < 256; ++k)
                if (!std::isfinite(b.left[k]) || !std::isfinite(b.right[k]))
                    ++nonFinite;
            ++blocks;
        }
    });
    // The seed fixes the sequence of choices, but their timing against the audio thread still
    // varies from run to run.
    std::minstd_rand random(3);
    const std::string sources[] = {"House Stab", "Hoover", file, dir.path + "/missing.wav", "coin"};
    while (std::chrono::steady_clock::now() < until) {
        // About one request in five is a stop. The rest pick one of the five sources, including a
        // file that does not exist.
        if (random() % 5 == 0)
            synth->stopPreview();
        else
            synth->startPreview(sources[random() % 5]);
        // The status is also read from this thread, so that read is part of the hand-over being
        // checked.
        synth->getPreviewStatus();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    synth->stopPreview();
    // After the final stop, the loop waits for three more blocks to be rendered, so the fade has
    // played out before the closing block is checked for silence.
    const long stoppedAt = blocks;
    while (blocks < stoppedAt + 3)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_TRUE(silent(render(*synth, 256)));
}
