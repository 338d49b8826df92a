// Hosts call the plug-in from several threads at once: automation and the
// editor set parameters, the host switches programs, saves and restores its
// state and changes block size and rate without suspending, other instances
// come and go, all while the audio thread renders. Run under ThreadSanitizer
// this shows data races; in any build it shows crashes and broken output.
// VLT2_STRESS_MS sets how long the threads run (default 1500).
#include "TestSupport.h"

#include "core/ReadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace test;

namespace {

} // namespace

TEST(HostThreads, RenderingWhileOtherThreadsAutomateSwitchAndRestore)
{
    std::unique_ptr<Volantor2> synth = makeSynth(256);
    fillStressPrograms(*synth);
    synth->setProgram(0);
    synth->resume();

    const auto until = std::chrono::steady_clock::now() + stressDuration();
    auto running = [&] { return std::chrono::steady_clock::now() < until; };
    std::atomic<bool> audioDone{false};
    std::atomic<long> blocks{0}, nonFinite{0}, sets{0}, switches{0}, restores{0}, resizes{0}, instances{0};

    std::thread audio([&] {
        std::minstd_rand random(1);
        while (running()) {
            MidiList notes;
            const int note = 36 + (int)(random() % 48);
            notes.add(0x90, note, 100).add(0x80, 36 + (int)(random() % 48), 0, 100);
            synth->processEvents(notes.get());
            // Some hosts play automation from their audio thread.
            synth->setParameter((int)(random() % ParameterLayout::kCount), (float)(random() % 1000) / 999.f);
            Block b = render(*synth, 256);
            for (int k = 0; k < 256; ++k)
                if (!std::isfinite(b.left[k]) || !std::isfinite(b.right[k]))
                    ++nonFinite;
            ++blocks;
        }
        audioDone = true;
    });

    std::thread automation([&] {
        std::minstd_rand random(2);
        char text[64];
        while (running()) {
            const int index = (int)(random() % ParameterLayout::kCount);
            synth->setParameter(index, (float)(random() % 1000) / 999.f);
            synth->getParameter(index);
            synth->getParameterDisplay(index, text);
            synth->getParameterName(index, text);
            if (random() % 500 == 0)
                synth->setGrainSize(200 + (int)(random() % 1800));
            ++sets;
        }
    });

    std::thread programs([&] {
        char name[64];
        for (int i = 0; running(); ++i) {
            synth->setProgram(i % 4);
            synth->getProgramName(name);
            synth->getProgramNameIndexed(0, (i + 1) % 128, name);
            ++switches;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::thread state([&] {
        for (int i = 0; running(); ++i) {
            const bool preset = i % 2;
            void* data = nullptr;
            const VstInt32 size = synth->getChunk(&data, preset);
            std::vector<char> saved(static_cast<char*>(data), static_cast<char*>(data) + size);
            EXPECT_EQ(synth->setChunk(saved.data(), (VstInt32)saved.size(), preset), 1);
            if (i % 50 == 0) { // a damaged state changes nothing
                saved.resize(saved.size() / 2);
                EXPECT_EQ(synth->setChunk(saved.data(), (VstInt32)saved.size(), preset), 0);
            }
            ++restores;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });

    // Hosts that never suspend: the block size and the rate change under the
    // audio thread's feet.
    std::thread settings([&] {
        const int sizes[] = {64, 256, 1024, 32, 4096};
        const float rates[] = {44100.f, 48000.f, 96000.f};
        for (int i = 0; running(); ++i) {
            synth->setBlockSize(sizes[i % 5]);
            synth->setSampleRate(rates[i % 3]);
            ++resizes;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });

    // Other instances of the plug-in in the same process make and read the
    // process-wide tables.
    std::thread others([&] {
        while (running()) {
            auto other = makeSynth(128);
            other->createInstrumentFromString("Hoover");
            render(*other, 128);
            ++instances;
        }
    });

    automation.join();
    programs.join();
    state.join();
    settings.join();
    others.join();
    audio.join();
    std::printf("%ld blocks, %ld parameter rounds, %ld program switches, %ld restores, %ld size and rate changes, "
                "%ld other instances\n",
                blocks.load(), sets.load(), switches.load(), restores.load(), resizes.load(), instances.load());
    EXPECT_TRUE(audioDone);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(sets.load(), 0);
    EXPECT_GT(switches.load(), 0);
    EXPECT_GT(restores.load(), 0);
    EXPECT_GT(resizes.load(), 0);
    EXPECT_GT(instances.load(), 0);
    // The plug-in still plays after it all, once the programs the threads
    // scrambled are made again.
    synth->setBlockSize(256);
    synth->setSampleRate(44100.f);
    synth->setProgram(0);
    fillStressPrograms(*synth);
    synth->setProgram(1);
    // The audio thread left notes on every voice: a host ends them first, and
    // their voices are free after a block.
    MidiList allOff, note;
    synth->processEvents(allOff.add(0xB0, 123, 0).get());
    render(*synth, 256);
    synth->processEvents(note.add(0x90, 60, 127).get());
    float peak = 0.f;
    for (int b = 0; b < 8; ++b)
        for (float v : render(*synth, 256).left)
            peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.f);
}

// What keeps racks alive under parameter calls: the freeing thread waits for
// readers that came before it, but not for the ones that came after.
TEST(HostThreads, ReadGateWaitsForEarlierReadersOnly)
{
    ReadGate gate;
    std::optional<ReadGate::Reader> early, late;
    early.emplace(gate);
    std::atomic<bool> waited{false};
    std::thread freeing([&] {
        gate.waitForEarlierReaders();
        waited = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(waited);
    late.emplace(gate);
    early.reset();
    // Give up after two seconds rather than hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!waited && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(waited) << "the late reader held the freeing thread";
    late.reset();
    freeing.join();
    gate.waitForEarlierReaders(); // nobody inside: returns at once
}
