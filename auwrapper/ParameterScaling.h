// Between the host's range of a parameter (its AudioUnitParameterInfo) and
// the plug-in's 0..1, in 32-bit floats.
#pragma once

#include "au/AudioUnit.h"

#include <cmath>

// Parameters the mapping leaves out have a zero range; the host then sees
// the plug-in's own 0..1.
inline bool hasParameterRange(const AudioUnitParameterInfo& info) { return info.maxValue > info.minValue; }

// Indexed and boolean parameters land on whole numbers (rounded half up).
inline float scaleToAUParameter(const AudioUnitParameterInfo& info, float value)
{
    if (!hasParameterRange(info))
        return value;
    float scaled = info.minValue + (info.maxValue - info.minValue) * value;
    if (info.unit == kAudioUnitParameterUnit_Indexed || info.unit == kAudioUnitParameterUnit_Boolean)
        scaled = std::floor(scaled + 0.5f);
    return scaled;
}

// Not clamped: a host may reach past its range. Without a range nothing says
// what a value outside 0..1 means, so those (and NaN) are held to 0..1.
inline float scaleFromAUParameter(const AudioUnitParameterInfo& info, float value)
{
    if (!hasParameterRange(info))
        return value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
    return (value - info.minValue) / (info.maxValue - info.minValue);
}
