/*
 * Implements the delay effect. Host values are clamped to 0..1 and stored in the parameter
 * records, then routed to atomic settings. The delay time comes from beat fractions when synced,
 * or from a fraction of the line length otherwise. process reads the settings once per block and
 * adds echoes from a circular line. setActive(false) hands the job of clearing the line to the
 * audio thread through clearRequested.
 */
#include "engine/Delay.h"

#include <cmath>
#include <cstring>

namespace {

// The starting state of one parameter record, indexed by parameter number.
struct RecordSetup
{
    const char* name;
    int range;
    int defaultValue;
    float value;
};

// The order matches the cases in setParameter: 0 time, 1 feedback, 2 volume, 4 active, 5 sync, 6
// pingpong; records 3 and 7 are only stored.
const RecordSetup kRecords[Delay::kParameterCount] = {
    {"time", 8, 5, 0.625f},     {"feedback", 100, 15, 0.f}, {"volume", 100, 25, 0.5f},
    {"spread", 100, 0, 0.f},    {"active", 1, 0, 0.f},      {"sync", 1, 0, 1.0f},
    {"pingpong", 1, 0, 0.f},    {"default", 100, 0, 0.f},
};

// Beat factors for n = (int)(value * 8); n = 7 and 8 both give two beats.
const double kBeatFactors[9] = {1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 2.0};

// Hosts may send anything; the records and the effect only ever see 0..1.
float clampUnit(float value)
{
    if (!(value > 0.f))
        return 0.f; // also NaN
    return value < 1.f ? value : 1.f;
}

} // namespace

Delay::Delay(int maximumLength)
    // Below two samples no time would satisfy 1 <= time < maximum length.
    : maximumLength(maximumLength > 2 ? maximumLength : 2)
{
    // The trailing () zero-fills the line, so the first pass through it adds silence.
    line = new float[this->maximumLength]();
    createParameter(kParameterCount);
}

Delay::~Delay()
{
    delete[] line;
    delete[] parameters;
}

void Delay::createParameter(int count)
{
    if (count < 0)
        count = 0;
    delete[] parameters;
    parameters = new Parameter[count];
    parameterCount = count;
    // Records past kParameterCount are not filled from the table.
    for (int k = 0; k < count && k < kParameterCount; ++k) {
        parameters[k].name = kRecords[k].name;
        parameters[k].range = kRecords[k].range;
        parameters[k].start = 0;
        parameters[k].defaultValue = kRecords[k].defaultValue;
        parameters[k].value = kRecords[k].value;
    }
}

float Delay::recordValue(int k, float value)
{
    const float x = clampUnit(value);
    // Switches snap at one half: 0.4 stores 0 and 0.5 stores 1.
    if (k == 4 || k == 5 || k == 6)
        return x < 0.5f ? 0.f : 1.0f;
    return x;
}

void Delay::setParameter(int k, float value)
{
    if (k < 0 || k >= parameterCount)
        return;
    const float x = recordValue(k, value);
    switch (k) {
    case 0:
        setTimeF(x);
        break;
    case 1:
        feedback = x;
        break;
    case 2:
        volume = x;
        break;
    case 4:
        // Switching off goes through setActive so the line gets cleared; switching on only sets
        // the flag.
        if (x == 0.f)
            setActive(false);
        else
            active = true;
        break;
    case 5:
        setSync(x);
        break;
    case 6:
        pingPong = x != 0.f;
        break;
    default:
        break;
    }
    // The clamped value is stored even when setTimeF ignored it.
    parameters[k].value = x;
}

void Delay::setTimeF(float value)
{
    // The delay is worked out in double so that an out-of-range value is
    // rejected before any conversion to int could overflow.
    double delay = 0.0;
    // With value 0.625 and 22050 samples per beat: scaled 5, n 5, factor 1/2, so the delay is
    // 11025 samples.
    if (sync) {
        const float scaled = value * 8.f;
        int n = -1; // NaN and huge values give 0 like any other unknown n
        if (scaled > -2147483648.f && scaled < 2147483648.f)
            n = (int)scaled;
        if (n >= 0 && n <= 8)
            delay = samplesPerBeat * kBeatFactors[n];
    } else {
        // With a maximum of 88200 and value 0.5, the delay is 44100 samples.
        const float product = (float)maximumLength * value;
        delay = product == product ? (double)product : 0.0;
    }
    // A delay at or past the line length, such as value 1 unsynced, keeps the previous time.
    if (!(delay < (double)maximumLength))
        return;
    // Delays under one sample pass 0, which setTime raises to 1.
    setTime(delay >= 1.0 ? (int)delay : 0);
}

void Delay::setTime(int samples)
{
    if (samples < maximumLength)
        time = samples > 0 ? samples : 1;
}

void Delay::setSync(float value)
{
    if (parameterCount <= 0)
        return;
    // Turning sync off only changes the time record's range; turning it on recomputes the time
    // from the stored value.
    if (value < 0.5f) {
        sync = false;
        parameters[0].range = 100;
        parameters[0].start = 0;
    } else {
        sync = true;
        parameters[0].range = 8;
        setTimeF(parameters[0].value);
    }
}

void Delay::setSamplePerBeat(double tempo, double sampleRate)
{
    if (tempo == 0.0 || sampleRate == 0.0 || !std::isfinite(tempo) || !std::isfinite(sampleRate))
        return;
    // At 44100 Hz and 120 BPM this gives 22050 samples per beat.
    const double beat = sampleRate * 60.0 / tempo;
    if (std::isfinite(beat))
        samplesPerBeat = beat;
}

void Delay::setActive(bool on)
{
    if (!on)
        clearRequested = true;
    active = on;
}

void Delay::process(float** buffers, int frames)
{
    if (clearRequested.exchange(false))
        std::memset(line, 0, sizeof(float) * maximumLength);
    if (!active || frames <= 0 || !buffers || !buffers[0] || !buffers[1])
        return;
    float* left = buffers[0];
    float* right = buffers[1];
    const int rate = sampleRate;
    // fade falls by 50/rate per frame, so the glide lasts a fiftieth of a second: 882 frames at
    // 44100.
    const float step = 50.f / (float)(rate > 0 ? rate : 44100);
    // Read once: settings from other threads take effect at the next block.
    const int length = time;
    const float feedback = this->feedback;
    const float volume = this->volume;
    const bool pingPong = this->pingPong;
    for (int j = 0; j < frames; ++j) {
        const float in = (left[j] + right[j]) / 1.5f;
        const float d = line[writeIndex];
        // The feedback is written back before the index advances, so the echo returns one time
        // later.
        line[writeIndex] = feedback * d + in;
        // At or past the end: a shorter time may have come in behind the index.
        if (++writeIndex >= length) {
            // Each wrap flips the side and restarts fade at 1. When side is false, the echo moves
            // from left to right across the glide; when it is true, it moves from right to left.
            side = !side;
            fade = 1.0f;
            writeIndex = 0;
        }
        if (!pingPong) {
            left[j] += d * volume;
            right[j] += d * volume;
        } else if (!side) {
            right[j] += (1.f - fade) * volume * d;
            left[j] += fade * volume * d;
        } else {
            left[j] += (1.f - fade) * volume * d;
            right[j] += fade * volume * d;
        }
        fade -= step;
        if (fade < 0.f)
            fade = 0.f;
    }
}
