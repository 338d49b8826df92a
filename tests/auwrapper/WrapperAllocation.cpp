// Rendering through the wrapper must not touch the heap: every operator new
// in the process (the module's too) while slices render is counted.
#include "../AllocationCounter.h"
#include "tests/auwrapper/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Host callback that reports a fixed beat and tempo, so any render step that asks the host for
// musical time gets nonzero values; it always returns noErr.
OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo)
{
    *beat = 4.0;
    *tempo = 126.0;
    return noErr;
}

// Render-notify callback: its refCon is the address of the test's local int, which it increments
// once per call, so the test can check that notifications fired during rendering.
OSStatus countNotifications(void* count, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                            AudioBufferList*)
{
    ++*static_cast<int*>(count);
    return noErr;
}

} // namespace

TEST(WrapperAllocation, RenderingSlicesWithMidiAndHostTimeAllocatesNothing)
{
    ComponentModule module(VOLANTOR_BUNDLE_DIR);
    RecordingServices host;
    auto record = module.record(&host.services);
    ASSERT_EQ(OpenComponentInstance(record.get()), noErr);
    const AudioUnit unit = record.get();
    UInt32 frames = 512;
    // The size argument 4 is the size of the UInt32 frame count. The 512 matches the frame count
    // of every render call below.
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4);
    // Only the beat-and-tempo slot is filled; the other host callbacks stay null.
    HostCallbackInfo callbacks{nullptr, beatAndTempo, nullptr, nullptr};
    AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                         sizeof callbacks);
    int notifications = 0;
    AudioUnitAddRenderNotify(unit, countNotifications, &notifications);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);

    std::vector<float> left(512), right(512);
    // Room for two AudioBuffer entries is reserved on the stack past the list header, so building
    // the buffer list inside the counted loop never touches the heap.
    alignas(AudioBufferList) unsigned char bytes[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)] = {};
    auto* list = reinterpret_cast<AudioBufferList*>(bytes);
    auto* buffers = reinterpret_cast<AudioBuffer*>(bytes + offsetof(AudioBufferList, mBuffers));
    list->mNumberBuffers = 2;
    AudioTimeStamp stamp{};
    auto slice = [&](bool notes) {
        if (notes)
            for (UInt32 n = 0; n < 16; ++n)
                MusicDeviceMIDIEvent(unit, 0x90, 40 + 2 * n, 100, n * 30);
        buffers[0] = AudioBuffer{1, 512 * 4, left.data()};
        buffers[1] = AudioBuffer{1, 512 * 4, right.data()};
        ASSERT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 512, list), noErr);
        // A second bus-less call at the same time hands out the wrapper's buffers.
        buffers[0].mData = buffers[1].mData = nullptr;
        ASSERT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 512, list), noErr);
        // Each slice advances the sample time by 512. Both renders within one slice share a single
        // time stamp.
        stamp.mSampleTime += 512;
    };
    // Eight warm-up slices, the first with notes, run before counting starts.
    for (int i = 0; i < 8; ++i)
        slice(i == 0); // settle whatever is built lazily

    allocationCount = 0;
    allocationCounting = true;
    // Notes are sent on i = 0, 10, 20 and 30, so four of the forty counted slices also queue MIDI.
    for (int i = 0; i < 40; ++i)
        slice(i % 10 == 0);
    allocationCounting = false;
    EXPECT_EQ(allocationCount.load(), 0);
    EXPECT_GT(notifications, 0);

    float peak = 0;
    for (float s : left)
        peak = std::max(peak, std::fabs(s));
    // The left buffer still holds the output of the last slice's first render, because the second
    // render was given null data pointers.
    EXPECT_GT(peak, 0.0f) << "the notes sounded";
    CloseComponent(unit);

    // The count sees the module's own allocations: opening one is counted.
    allocationCount = 0;
    allocationCounting = true;
    // Control check: reopening the same unit inside the counting window must register allocations.
    // This proves the counter sees the module's own heap use, so the zero above is meaningful.
    ASSERT_EQ(OpenComponentInstance(unit), noErr);
    allocationCounting = false;
    EXPECT_GT(allocationCount.load(), 0);
    CloseComponent(unit);
}
