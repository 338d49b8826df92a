/*
 * Plays one sample straight through for previewing. start validates the sample and its start
 * position. release arms a short fade whose step the next render works out at that render's host
 * rate. render mixes into the caller's buffers, resampling by linear interpolation, until the
 * sample or the fade ends; going idle clears the sample pointer.
 */
#include "engine/PreviewVoice.h"

#include "engine/Sample.h"

#include <cmath>

void PreviewVoice::start(const Sample* s)
{
    // State is reset before the sample is checked, so a rejected sample leaves the voice idle.
    sample = nullptr;
    releasing = false;
    fade = 1.f;
    fadeStepSet = false;
    if (!s || s->getFrames() < 1 || !s->getBuffer(0))
        return;
    sample = s;
    position = s->getStartPlay();
    if (!(position >= 0.0 && position < s->getFrames()))
        position = 0.0;
}

void PreviewVoice::release()
{
    if (sample && !releasing) {
        releasing = true;
        fadeStepSet = false;
    }
}

void PreviewVoice::cut()
{
    sample = nullptr;
    releasing = false;
}

void PreviewVoice::render(float* left, float* right, int frames, float hostRate, float gain)
{
    if (!sample || !left || !right || frames <= 0)
        return;
    if (!(hostRate > 0.f) || !std::isfinite(hostRate))
        hostRate = 44100.f;
    if (!std::isfinite(gain))
        gain = 0.f;
    // At 44100 Hz the fade lasts 0.004 * 44100 = 176.4 frames, a step of about 0.0057 per frame.
    if (releasing && !fadeStepSet) {
        // The host rate may change between blocks: the fade length follows the rate it starts at.
        fadeStep = 1.f / std::fmax(1.f, kFadeSeconds * hostRate);
        fadeStepSet = true;
    }
    const int rate = sample->getSamplerate();
    // A 22050 Hz sample at a 44100 Hz host advances 0.5 frame per output frame.
    const double step = (rate > 0 ? (double)rate : 44100.0) / hostRate;
    const int length = sample->getFrames();
    const float* bufL = sample->getBuffer(0);
    const float* bufR = bufL;
    if (sample->getChannelCount() >= 2 && sample->getBuffer(1))
        bufR = sample->getBuffer(1);

    double pos = position;
    for (int k = 0; k < frames; ++k) {
        // Checked before any read, so pos never indexes at or past length.
        if (pos >= length || (releasing && fade <= 0.f)) {
            sample = nullptr;
            releasing = false;
            return;
        }
        const int i = (int)pos;
        const float frac = (float)(pos - i);
        // The guard after the last frame is not relied on: a file's buffer may lack it.
        const int j = i + 1 < length ? i + 1 : i;
        float l = bufL[i] + (bufL[j] - bufL[i]) * frac;
        float r = bufR[i] + (bufR[j] - bufR[i]) * frac;
        float g = gain;
        if (releasing) {
            g *= fade;
            fade -= fadeStep;
        }
        left[k] += l * g;
        right[k] += r * g;
        pos += step;
    }
    position = pos;
}
