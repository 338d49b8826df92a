// Rendering must not touch the heap: every operator new while a block renders
// is counted.
#include "../AllocationCounter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>


using namespace test;

TEST(RenderAllocation, RenderingWithManyNotesAllocatesNothing)
{
    auto synth = makeSynth(512);
    SampleData data;
    data.left = ramp(100000);
    data.right = ramp(100000);
    // Instruments in every mode: looping, reverse, interpolating, grains,
    // envelopes, a channel filter.
    for (int i = 0; i < 16; ++i) {
        Instrument* instrument = makeInstrument(*synth, data);
        // Settings vary with the index so that modes overlap across the 16 instruments: loop on
        // odd i, reverse on every third, interpolation where i % 4 < 2, grains on every fifth,
        // plus a growing VolA.
        instrument->setParameter(Instrument::kLoop, i % 2 ? 1.f : 0.f);
        instrument->setParameter(Instrument::kReverse, i % 3 == 0 ? 1.f : 0.f);
        instrument->setParameter(Instrument::kInterpolate, i % 4 < 2 ? 1.f : 0.f);
        instrument->setParameter(Instrument::kGrain, i % 5 == 0 ? 1.f : 0.f);
        instrument->setParameter(Instrument::kVolA, 0.01f * i);
        instrument->setParameter(Instrument::kPitchA, 0.02f);
        instrument->setParameter(Instrument::kPitchEg, 0.8f);
        if (i == 7)
            instrument->setMidiChannel(3);
        ASSERT_TRUE(synth->getRack(0)->addInstrument(instrument));
    }
    // Instrument 15 is marked for deletion; the final count of 15 shows it was removed.
    synth->getRack(0)->getInstrumentAt(15)->markForDelete();

    // Events prepared before counting.
    MidiList notes, offs, bend, cc;
    for (int n = 0; n < 16; ++n)
        notes.add(0x90 | (n % 4), 40 + 2 * n, 30 + 6 * n, n * 20);
    for (int n = 0; n < 16; n += 2)
        offs.add(0x80 | (n % 4), 40 + 2 * n, 0, n);
    bend.add(0xE0, 0, 90);
    cc.add(0xB0, 123, 0);
    // One list is sent every 40 blocks: block 0 notes, 40 bend, 80 offs, 120 notes again, 160
    // controller 123.
    VstEvents* lists[] = {notes.get(), bend.get(), offs.get(), notes.get(), cc.get()};

    // The buffer holds 2048 frames so that it fits both block sizes used below.
    Block out(2048);
    float* outputs[2] = {out.left.data(), out.right.data()};
    synth->processReplacing(nullptr, outputs, 512); // settle lazily built state, if any

    allocationCounting = true;
    for (int block = 0; block < 200; ++block) {
        if (block % 40 == 0)
            synth->processEvents(lists[block / 40]);
        // The keyboard note 84 alternates between on and off each block.
        synth->queueKeyboardNote(block % 2 == 0, 84, 100);
        // Every seventh block asks for 2048 frames, four times the 512 the synth was made with.
        synth->processReplacing(nullptr, outputs, block % 7 == 0 ? 2048 : 512);
    }
    allocationCounting = false;
    EXPECT_EQ(allocationCount.load(), 0);
    EXPECT_EQ(synth->getRack(0)->getCount(), 15);
}

// The preview's sound is taken over, played and handed back inside the
// counted blocks; it was loaded before counting began.
TEST(RenderAllocation, RenderingWhileAPreviewPlaysAllocatesNothing)
{
    // The process id in the file name keeps concurrent runs from clashing.
    const std::string path = "/tmp/vlt2-alloc-preview-" + std::to_string(getpid()) + ".wav";
    {
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        info.channels = 2;
        info.samplerate = 48000;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // Every sample on both channels is 8000; 48000 frames at 48000 Hz make one second.
        std::vector<short> data(2 * 48000, 8000); // one second
        sf_writef_short(file, data.data(), 48000);
        sf_close(file);
    }
    auto synth = makeSynth(512);
    SampleData notesData;
    notesData.left = ramp(100000);
    Instrument* instrument = makeInstrument(*synth, notesData);
    instrument->setParameter(Instrument::kLoop, 1.f);
    ASSERT_TRUE(synth->getRack(0)->addInstrument(instrument));
    MidiList notes;
    for (int n = 0; n < 8; ++n)
        notes.add(0x90, 50 + n, 100, n * 30);
    VstEvents* events = notes.get();

    Block out(2048);
    float* outputs[2] = {out.left.data(), out.right.data()};
    // One block is rendered before the preview starts, as in the test above.
    synth->processReplacing(nullptr, outputs, 512);
    synth->startPreview(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waiting until the sound is ready keeps the file loading out of the counted blocks.
    while (synth->getPreviewStatus() != PreviewPlayer::kReady && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(synth->getPreviewStatus(), PreviewPlayer::kReady);

    // 120 blocks outlast the one-second sound: it ends and is handed back while counting.
    allocationCounting = true;
    float peak = 0.f;
    for (int block = 0; block < 120; ++block) {
        if (block == 10)
            synth->processEvents(events);
        synth->processReplacing(nullptr, outputs, block % 7 == 0 ? 2048 : 512);
        if (block == 0)
            peak = std::fabs(out.right[0]);
    }
    allocationCounting = false;
    EXPECT_EQ(allocationCount.load(), 0);
    EXPECT_GT(peak, 0.2f); // the preview sounded from the first counted block
    std::remove(path.c_str());
}
