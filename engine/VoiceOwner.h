// What a voice reads from the plug-in that owns it while it renders.
#pragma once

#include <atomic>

class Rack;

// The longest piece of a block rendered at once; longer host blocks are
// split. Voice and instrument buffers hold this much from construction and
// are never reallocated, so a host may change its block size while a block
// renders.
constexpr int kMaxRenderFrames = 8192;

class VoiceOwner
{
public:
    virtual ~VoiceOwner() = default;

    // The rack a block renders; only the audio thread asks for it.
    virtual Rack* playedRack(int index) = 0;
    virtual int getRackCount() const = 0;
    virtual float getSampleRate() const = 0;
    // Frames of the pieces a block is rendered in: the host's block size,
    // at most kMaxRenderFrames.
    virtual int getRenderBlockSize() const = 0;
    virtual int getGrainSize() const = 0;

    // Global values held by the current program.
    virtual float getMasterVolume() const = 0;
    virtual float getMasterTune() const = 0;
    virtual float getVelocitySensitivity() const = 0;
    virtual float getPitchBendRange() const = 0;

    // Audio thread: a voice met a fault it cannot print from there (a read
    // that would leave its sample, an instrument out of its slot). Counted,
    // and reported by a host thread with takeRenderFaults.
    void countRenderFault() { renderFaults.fetch_add(1, std::memory_order_relaxed); }
    int takeRenderFaults() { return renderFaults.exchange(0, std::memory_order_relaxed); }

private:
    std::atomic<int> renderFaults{0};
};
