// The engine without the plug-in: a voice owner of a few lines that holds
// one rack, the 16 voices and the global values, and renders blocks as the
// plug-in does before its effects. Instruments are made from inline sample
// data; MIDI comes as direct calls.
#pragma once

#include "engine/Delay.h"
#include "engine/Instrument.h"
#include "engine/PitchTables.h"
#include "engine/Rack.h"
#include "engine/Sample.h"
#include "engine/Voice.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceOwner.h"

#include <vector>

namespace test {

// Sample data owned by the test; a sample never owns its buffers. The last
// value is the guard after the last frame.
struct SampleData
{
    std::vector<float> left, right;
};

inline std::vector<float> ramp(int frames)
{
    std::vector<float> v(frames + 1);
    for (int i = 0; i <= frames; ++i)
        v[i] = (float)((i % 200) - 100) / 128.f;
    return v;
}

// The global values a program holds, at a program's defaults but for
// velocity sensitivity: every velocity plays at 1.0.
struct Globals
{
    float velocitySensitivity = 0.f;
    float masterVolume = 1.f;
    float masterTune = 0.5f;
    float pitchBendRange = 0.5f;
};

class VoiceHarness : public VoiceOwner
{
public:
    // The pitch tables are the process's; the plug-in makes them at construction.
    explicit VoiceHarness(int blockSize = 256) : blockSize(blockSize) { makeFrequencyTab(); }

    Rack* playedRack(int index) override { return index == 0 ? &rack : nullptr; }
    int getRackCount() const override { return 1; }
    float getSampleRate() const override { return 44100.f; }
    int getRenderBlockSize() const override { return blockSize; }
    int getGrainSize() const override { return grainSize; }
    float getMasterVolume() const override { return globals.masterVolume; }
    float getMasterTune() const override { return globals.masterTune; }
    float getVelocitySensitivity() const override { return globals.velocitySensitivity; }
    float getPitchBendRange() const override { return globals.pitchBendRange; }

    Rack* getRack(int) { return &rack; }
    Globals& currentProgram() { return globals; }
    void play(int note, int velocity, int deltaFrames, int channel) { voices.play(note, velocity, deltaFrames, channel); }
    void stop(int note, int velocity, int deltaFrames, int channel) { voices.stop(note, velocity, deltaFrames, channel); }
    void allNoteOff(int deltaFrames) { voices.allNoteOff(deltaFrames); }
    Voice* getVoice(int index) const { return voices.getVoice(index); }
    Voice* getNoteTableEntry(int note, int slot) const { return voices.getNoteTableEntry(note, slot); }

    // As the plug-in does: every instrument gets the size, and its grain
    // advance is worked out again from its parameter.
    void setGrainSize(int size)
    {
        grainSize = size;
        for (int i = 0; i < rack.getCount(); ++i) {
            Instrument* instrument = rack.getInstrumentAt(i);
            instrument->setGrainSize(size);
            instrument->setParameter(Instrument::kGrainAdvance,
                                     instrument->getParameterRecord(Instrument::kGrainAdvance).value);
        }
    }

    // One host block, in pieces of the block size as the plug-in renders it.
    void process(float** outputs, int frames)
    {
        voices.renderInPieces(frames, blockSize, [&](int done, int n) {
            float* piece[2] = {outputs[0] + done, outputs[1] + done};
            for (int k = 0; k < n; ++k)
                piece[0][k] = piece[1][k] = 0.f;
            rack.clearMixBuffers(n);
            voices.process(piece, n);
            rack.measurePeaks(n, done > 0);
            rack.processDeletion();
        });
    }

private:
    int blockSize;
    int grainSize = 1000;
    Globals globals;
    Rack rack;
    VoiceAllocator voices{this};
};

// The delay active with `time` frames, no sync, no ping-pong, volume 1 and
// the given feedback.
inline void setUpDelay(Delay& delay, int time, float feedback)
{
    delay.setParameter(5, 0.f);
    delay.setTime(time);
    delay.setParameter(1, feedback);
    delay.setParameter(2, 1.f);
    delay.setParameter(4, 1.f);
}

// An instrument playing `data` (mono, or stereo when right is not empty) as
// its sample, sized for the owner's blocks.
inline Instrument* makeInstrument(VoiceOwner& owner, SampleData& data)
{
    auto* instrument = new Instrument(owner.getRenderBlockSize(), (int)owner.getSampleRate());
    auto* sample = new Sample();
    sample->loadFromHeader(data.left.data(), (int)data.left.size(), 0);
    if (!data.right.empty())
        sample->loadFromHeader(data.right.data(), (int)data.right.size(), 1);
    instrument->addSample(sample, true);
    return instrument;
}

inline Sample* sampleOf(Instrument* instrument) { return instrument->getSample(0); }

struct Block
{
    std::vector<float> left, right;
    explicit Block(int frames) : left(frames, 0.f), right(frames, 0.f) {}
};

inline Block render(VoiceHarness& owner, int frames)
{
    Block b(frames);
    float* outputs[2] = {b.left.data(), b.right.data()};
    owner.process(outputs, frames);
    return b;
}

} // namespace test
