// Frames decoded from a sound file, before a sample takes them: one or two
// channel buffers of frames + 1 values, the last one the guard read by
// interpolation. Whoever takes a buffer releases it from here.
#pragma once

#include <memory>

struct SoundData
{
    std::unique_ptr<float[]> left;
    std::unique_ptr<float[]> right; // null for mono sounds
    int channelCount = 0;
    int frames = 0;
    int sampleRate = 0;
};
