// The voice that plays a sound from the browser before it is loaded: one
// pass over a sample at its root note, no envelope, no loop, outside the
// 16 voices. Audio thread only; it never allocates and never owns the sample.
#pragma once

class Sample;

class PreviewVoice
{
public:
    // Fade applied when a preview is stopped, to avoid a click.
    static constexpr float kFadeSeconds = 0.004f;

    // Plays `sample` from its start position; null or an empty sample plays nothing.
    void start(const Sample* sample);
    // Fades out over kFadeSeconds, then goes idle.
    void release();
    // Goes idle at once.
    void cut();
    bool isPlaying() const { return sample != nullptr; }
    bool isReleasing() const { return releasing; }
    const Sample* getSample() const { return sample; }

    // Adds `frames` frames into left and right, the sample's rate converted
    // to `hostRate` by linear interpolation, times `gain`; mono goes to both.
    // Goes idle at the sample's end or the fade's.
    void render(float* left, float* right, int frames, float hostRate, float gain);

private:
    const Sample* sample = nullptr;
    double position = 0.0;
    bool releasing = false;
    // Fade gain left and its step per frame, worked out when the fade starts.
    float fade = 1.f;
    float fadeStep = 0.f;
    bool fadeStepSet = false;
};
