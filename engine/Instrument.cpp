/*
 * Holds one sound slot of the rack. A static table of 22 parameter descriptions seeds the
 * parameter records. setParameter clamps each incoming value to 0..1, stores it, and turns it into
 * tuning ratios, envelope stage lengths, switches or grain spacing. Sample choice goes through an
 * atomic current-sample pointer: getSample publishes and reads it on the audio thread, while
 * peekSample only reads it. The constructor must create the records and fix the sample rate before
 * applying the starting values, because setParameter ignores indices past parameterCount and
 * envelope lengths scale by the rate. In each block the mix buffers are cleared, filled by the
 * voices, then measured for peaks.
 */
#include "engine/Instrument.h"

#include "engine/PitchTables.h"
#include "sources/BuiltinSounds.h"

#include <cstring>

namespace {

struct ParameterInfo
{
    const char* name;
    int range;
    int start;
    int defaultValue;
    // The 0..1 value the record starts with; name, range, start and default are copied into the
    // record unchanged.
    float initial;
};

// The 22 instrument parameters: name, knob range, start, default, initial value.
// clang-format off
const ParameterInfo kParameterInfo[Instrument::kParameterCount] = {
    {"volume",      99,    0,  99, 1.0f},
    {"pan",         100, -50,   0, 0.5f},
    {"tune",        48,  -24,   0, 0.5f},
    {"finetune",    200, -100,  0, 0.5f},
    {"showwave",    1,     0,   0, 0.0f},
    {"loop",        1,     0,   0, 0.0f},
    {"global",      1,     0,   0, 1.0f},
    {"voleg",       1,     0,   0, 0.0f},
    {"piteg",       1,     0,   0, 0.0f},
    {"special",     1,     0,   0, 0.0f},
    {"vol A",       100,   0,   0, 0.0f},
    {"vol D",       100,   0,   0, 0.0f},
    {"vol S",       100, 100, 100, 1.0f},
    {"vol R",       100,   0,   0, 0.0f},
    {"pitch A",     100,   0,   0, 0.0f},
    {"pitch D",     100,   0,   0, 0.0f},
    {"pitch R",     100,   0,   0, 0.0f},
    {"pitch EG",    100,   0,  50, 0.5f},
    {"reverse",     1,     0,   0, 0.0f},
    {"interpolate", 1,     0,   0, 0.0f},
    {"grain",       1,     0,   0, 0.0f},
    {"default",     100,   0,   0, 0.82f},
};
// clang-format on

// The parameters put to their starting values at construction, applied as a set would.
const int kAppliedAtStart[] = {
    Instrument::kVolA, Instrument::kVolD, Instrument::kVolS, Instrument::kVolR,
    Instrument::kPitchA, Instrument::kPitchD, Instrument::kPitchR, Instrument::kPitchEg,
    Instrument::kReverse, Instrument::kInterpolate, Instrument::kGrain, Instrument::kGrainAdvance,
};

// Rates outside 8000..384000 Hz fall back to 44100: 48000 is kept, while 0 or 1000000 becomes
// 44100.
int boundedRate(int rate) { return (rate >= 8000 && rate <= 384000) ? rate : 44100; }

} // namespace

Instrument::Instrument(int bufferSize, int hostRate) : samples(new Sample*[kMaxSamples]())
{
    // Pitch envelopes sustain at 0, and no parameter sets a pitch sustain, so this level stays for
    // the instrument's life.
    for (int v = 0; v < kVoices; ++v) {
        position[v] = 0;
        grainPosition[v] = 0;
        grainCounter[v] = 0;
        pitchEnvelope[v].setSustainLevel(0.0f);
    }
    // The buffers are never smaller than kMaxRenderFrames, even when the host buffer is smaller.
    mixSize = bufferSize > kMaxRenderFrames ? bufferSize : kMaxRenderFrames;
    mixLeft = new float[mixSize]();
    mixRight = new float[mixSize]();
    pitchDepth = 1.0;
    defaultSample.loadFromHeader(coinData, kCoinLength, 0);
    // Must come before the loop below: setParameter ignores any k at or past parameterCount, which
    // is 0 until the records exist.
    createParameters(kParameterCount);
    // Set before the starting values are applied, since the envelope setters scale by it: vol R at
    // 0 becomes (0 * 3.75 + 0.25) * 44100 = 11025 samples.
    sampleRate = boundedRate(hostRate);
    // Grain advance starts at 0.82, which with grainSize 1000 gives (500 - 2) * 0.18 + 2 = 91.64.
    for (int k : kAppliedAtStart)
        setParameter(k, kParameterInfo[k].initial);
}

Instrument::~Instrument()
{
    // Samples release the buffers they own; built-in arrays are static and shared.
    for (int i = 0; i < sampleCount; ++i)
        delete samples[i];
    delete[] samples;
    delete[] mixLeft;
    delete[] mixRight;
    delete[] parameters;
}

float Instrument::initialValue(int k) { return (k >= 0 && k < kParameterCount) ? kParameterInfo[k].initial : 0.f; }

// Replaces any earlier records. Only the first 22 records get table data; with a count above 22
// the rest keep what Parameter's own construction gives them.
void Instrument::createParameters(int count)
{
    delete[] parameters;
    parameters = new Parameter[count];
    parameterCount = count;
    for (int k = 0; k < count && k < kParameterCount; ++k) {
        parameters[k].name = kParameterInfo[k].name;
        parameters[k].range = kParameterInfo[k].range;
        parameters[k].start = kParameterInfo[k].start;
        parameters[k].defaultValue = kParameterInfo[k].defaultValue;
        parameters[k].value = kParameterInfo[k].initial;
    }
}

void Instrument::setParameter(int k, float value)
{
    // Indices outside the created records are ignored, so nothing is stored or applied.
    if (k < 0 || k >= parameterCount)
        return;
    // Hosts and damaged states can send anything: keep every value in 0..1.
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    // The record keeps the clamped value; kShowWave, kGlobal, kVolEg, kPitEg and kSpecial are only
    // stored here and trigger nothing else.
    parameters[k].value = value;
    switch (k) {
    case kVolume: volume = value; break;
    case kPan: pan = value; break;
    case kTune: setSemitone(value); break;
    case kFinetune: setCent(value); break;
    // Applied to the sample peekSample returns, which writes neither sampleRatio nor
    // currentSample; for kBuiltinFixed sources the switch is only stored.
    case kLoop:
        if (sourceKind != kBuiltinFixed)
            peekSample()->setLoopStyle(value > 0.5f ? Sample::loop : Sample::noLoop);
        break;
    case kVolA: setAttackVolume(value); break;
    case kVolD: setDecayVolume(value); break;
    case kVolS: setSustainVolume(value); break;
    case kVolR: setReleaseVolume(value); break;
    case kPitchA: setAttackPitch(value); break;
    case kPitchD: setDecayPitch(value); break;
    case kPitchR: setReleasePitch(value); break;
    case kPitchEg: setPitchEgDepth(value); break;
    case kReverse: reverse = value > 0.5f; break;
    case kInterpolate: interpolate = value > 0.5f; break;
    case kGrain: grain = value > 0.5f; break;
    // grainSize / 2 is integer division; value 0 gives grainSize / 2, value 1 gives 2.
    case kGrainAdvance: grainAdvance = (float)((grainSize / 2 - 2) * (1 - value) + 2); break;
    default: break;
    }
}

Sample* Instrument::getSample(int index, int, int)
{
    // Only the bounds of index are checked; within them every index gets the same current sample.
    if (index < 0 || index >= sampleCapacity)
        return &defaultSample;
    Sample* chosen;
    // A kBuiltin instrument always plays its first stored sample and publishes it as current, so
    // peekSample and later reads agree.
    if (sourceKind == kBuiltin) {
        chosen = samples[0];
        currentSample.store(chosen, std::memory_order_release);
    } else {
        chosen = currentSample.load(std::memory_order_acquire);
    }
    // With no sample yet, the built-in default plays at ratio 1.0.
    if (!chosen) {
        sampleRatio = 1.0;
        return &defaultSample;
    }
    // The sample's root ratio is kept for the voices, for example about 2.0 for a sample rooted at
    // MIDI note 48.
    sampleRatio = chosen->getRootRatio();
    return chosen;
}

Sample* Instrument::peekSample()
{
    Sample* chosen = sourceKind == kBuiltin ? samples[0] : currentSample.load(std::memory_order_acquire);
    return chosen ? chosen : &defaultSample;
}

void Instrument::addSample(Sample* sample, bool makeCurrent)
{
    // A null sample or a full array is ignored and the caller keeps the sample; loadFromId
    // compares counts to learn this. Stored samples are deleted by the destructor.
    if (!sample || sampleCount >= sampleCapacity)
        return;
    samples[sampleCount++] = sample;
    if (makeCurrent)
        currentSample.store(sample, std::memory_order_release);
}

void Instrument::setSemitone(float value)
{
    // Control 0..1 maps to table index 0..48, one semitone per step; 0.5 gives index 24, a ratio
    // of about 1.0.
    semitoneRatio = semitonesTab[tableIndex(value, 48)];
    tuningRatio = semitoneRatio * centRatio;
}

void Instrument::setCent(float value)
{
    // 0.5 gives index 100 of 0..200, about 1.0, one cent per step; tuningRatio is rebuilt from
    // both factors, so either setter keeps the other's part.
    centRatio = centsTab[tableIndex(value, 200)];
    tuningRatio = centRatio * semitoneRatio;
}

namespace {

// Applies one setting to all 16 per-voice envelopes.
void setAll(ADSR (&envelopes)[Instrument::kVoices], void (ADSR::*set)(float), float value)
{
    for (ADSR& e : envelopes)
        (e.*set)(value);
}

} // namespace

// Envelope times in seconds become stage lengths in samples at the current rate.
void Instrument::setAttackVolume(float value) { setAll(volumeEnvelope, &ADSR::setAttackRate, value * 1.5f * (float)sampleRate); }
// At 44100 Hz, a full decay value of 1 becomes 4 * 44100 = 176400 samples.
void Instrument::setDecayVolume(float value) { setAll(volumeEnvelope, &ADSR::setDecayRate, value * 4.0f * (float)sampleRate); }
void Instrument::setSustainVolume(float value) { setAll(volumeEnvelope, &ADSR::setSustainLevel, value); }
void Instrument::setReleaseVolume(float value)
{
    // Release never drops below 0.25 s: value 0 gives 0.25 * rate, value 1 gives 4 * rate.
    setAll(volumeEnvelope, &ADSR::setReleaseRate, (value * 3.75f + 0.25f) * (float)sampleRate);
}
void Instrument::setAttackPitch(float value) { setAll(pitchEnvelope, &ADSR::setAttackRate, value * 2.0f * (float)sampleRate); }
void Instrument::setDecayPitch(float value) { setAll(pitchEnvelope, &ADSR::setDecayRate, value * 8.0f * (float)sampleRate); }
void Instrument::setReleasePitch(float value) { setAll(pitchEnvelope, &ADSR::setReleaseRate, value * 4.0f * (float)sampleRate); }

// The centre value 0.5 means no pitch envelope. Above it the depth rises to 2 at value 1; below
// it, it falls to -0.5 at value 0. For example, 0.25 gives -0.25 and 0.75 gives 1.
void Instrument::setPitchEgDepth(float value)
{
    if (value == 0.5f)
        pitchDepth = 0.0;
    else if (value > 0.5f)
        pitchDepth = (value - 0.5f) * 4.0f;
    else
        pitchDepth = -0.5f * (1.0f - 2.0f * value);
}

// Only the rate is stored; envelope lengths already set keep the rate they were computed with
// until their parameters are set again.
void Instrument::setSamplerate(int rate) { sampleRate = boundedRate(rate); }

void Instrument::setPeak(int channel, float peak)
{
    if (channel == 0 || channel == 1)
        peaks[channel] = peak;
}

float Instrument::getPeak(int channel) const
{
    return (channel == 0 || channel == 1) ? peaks[channel].load() : 0.0f;
}

void Instrument::clearMixBuffers(int frames)
{
    // Frames are clamped to 0..mixSize before becoming bytes, so -5 clears nothing and an
    // oversized block clears the whole buffer.
    const size_t bytes = sizeof(float) * (frames < 0 ? 0 : frames < mixSize ? frames : mixSize);
    std::memset(mixLeft, 0, bytes);
    std::memset(mixRight, 0, bytes);
}

void Instrument::measurePeaks(int frames, bool keepHigher)
{
    // Negative frames leave the loop empty, so both peaks become 0 unless keepHigher keeps a
    // larger stored one.
    const int n = frames < mixSize ? frames : mixSize;
    for (int c = 0; c < 2; ++c) {
        const float* mix = getMixBuffer(c);
        float highest = 0.f, lowest = 0.f;
        for (int k = 0; k < n; ++k) {
            highest = mix[k] > highest ? mix[k] : highest;
            lowest = mix[k] < lowest ? mix[k] : lowest;
        }
        // The peak is the largest magnitude of either sign: highest 0.3 and lowest -0.7 give 0.7.
        float peak = highest > -lowest ? highest : -lowest;
        // With keepHigher, a piece of a block can only raise the stored peak, never lower it.
        if (keepHigher && getPeak(c) > peak)
            peak = getPeak(c);
        setPeak(c, peak);
    }
}

void Instrument::loadFromId(int id, int kind, const std::string& resourcesDirectory)
{
    // The kind is set before loading, so getSample and peekSample choose by it as soon as the
    // sample is added.
    sourceKind = kind;
    auto* sample = new Sample();
    // A resource that fails to load leaves an empty sample, which plays nothing.
    sample->loadBuiltin(id, resourcesDirectory);
    const int before = sampleCount;
    addSample(sample, true);
    // addSample refused the sample because the array is full, so it is freed here and the current
    // sample stays as it was.
    if (sampleCount == before)
        delete sample;
    name = builtinName(id);
}

bool Instrument::loadFromName(const std::string& wanted, const std::string& resourcesDirectory)
{
    // The first id whose display name matches exactly is loaded as kBuiltin; no match returns
    // false and changes nothing.
    for (int id = 0; id < kBuiltinCount; ++id) {
        if (wanted == builtinName(id)) {
            loadFromId(id, kBuiltin, resourcesDirectory);
            return true;
        }
    }
    return false;
}
