// The phaser's chain written out plainly, for tests that compare the phaser
// and the plug-in's block with it, and a test signal.
#pragma once

#include <cmath>

namespace test {

const float kDefaultPhaserIncrement = 0.5f / 44100.f * 6.28318f;

// The chain written out plainly, with the same single-precision steps.
struct PhaserModel
{
    float minimum = 400.f / 22050.f, maximum = 1640.f / 22050.f;
    float feedback = 0.7f, increment = kDefaultPhaserIncrement, depth = 1.f;
    bool wraps = true;
    float phase = 0.f, last = 0.f;
    float state[6] = {};

    float update(float x)
    {
        const float d = minimum + (maximum - minimum) * (std::sin(phase) + 1.f) * 0.5f;
        phase = phase + increment;
        if (wraps && phase >= 6.28318f)
            phase = phase - 6.28318f;
        const float a = (1.f - d) / (1.f + d);
        float u = x + last * feedback;
        for (int s = 5; s >= 0; --s) {
            const float y = state[s] - u * a;
            state[s] = a * y + u;
            u = y;
        }
        last = u;
        return x + u * depth;
    }
};

inline float signal(int i) { return 0.6f * std::sin(0.05f * (float)i) + 0.3f * std::sin(0.31f * (float)i + 1.f); }

} // namespace test
