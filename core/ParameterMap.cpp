// The 768 host parameters. Nothing is cached here: each index is decoded on
// every call and its value lives in the object it belongs to. The calls take
// no lock; the rack they read stays alive while they run (see ReadGate).
#include "core/Volantor2.h"

#include "core/ParameterLayout.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "engine/Sample.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace ParameterLayout;

static_assert(kPerInstrument == Instrument::kParameterCount, "an instrument block holds every instrument parameter");
static_assert(kDelayLast - kDelayFirst + 1 == Delay::kParameterCount, "the delay block holds every delay parameter");

namespace {

// Hosts give more room than the 8 characters the interface promises; our
// longest name ("#16 interpolate") needs 15 plus the terminator.
constexpr size_t kNameBytes = 16;
constexpr int kDisplayChars = 8;
// The longest text a host's string-to-parameter call is read for.
constexpr size_t kTextBytes = 2048;

const char* const kGlobalNames[] = {"Master Vol", "Master Tun", "Vel. Sens.", "pb range"};
SharedFloat Program::* const kGlobalFields[] = {&Program::masterVolume, &Program::masterTune,
                                                &Program::velocitySensitivity, &Program::pitchBendRange};
const char* const kPhaserNames[] = {"Phaser on", "Phaser dpth", "Phaser fdbk", "Phaser rate", "Phaser dry/wet"};
const char* const kPointNames[] = {"Loop Start", "Loop End", "Start play", "reserved"};

// Values from hosts can be anything; tables and envelopes downstream expect 0..1.
float unitClamped(float value)
{
    if (!(value >= 0.f))
        return 0.f;
    return value > 1.f ? 1.f : value;
}

Instrument* instrumentAt(Rack* rack, int slot) { return rack ? rack->getInstrumentAt(slot) : nullptr; }

// The sample whose loop points a loop-block index addresses, or null when the
// slot is empty or its instrument takes no loop points.
Sample* loopSampleAt(Rack* rack, int index)
{
    Instrument* instrument = instrumentAt(rack, loopSlotOf(index));
    if (!instrument || instrument->getSourceKind() == Instrument::kBuiltinFixed)
        return nullptr;
    return instrument->peekSample();
}

// Frame position of point 0..2; -1 for the reserved point.
int pointPosition(const Sample& sample, int point)
{
    switch (point) {
    case kLoopStartPoint: return sample.getLoopStart();
    case kLoopEndPoint: return sample.getLoopEnd();
    case kStartPlayPoint: return sample.getStartPlay();
    default: return -1;
    }
}

// The frame a set places a point at for `value`, before the sample bounds it.
int frameFor(const Sample& sample, float value) { return (int)((float)sample.getFrames() * value); }

// Where a set to `value` would leave point 0..2; -1 for the reserved point.
int boundedPosition(const Sample& sample, int point, float value)
{
    const int frame = frameFor(sample, value);
    switch (point) {
    case kLoopStartPoint: return sample.boundedLoopStart(frame);
    case kLoopEndPoint: return sample.boundedLoopEnd(frame);
    case kStartPlayPoint: return sample.boundedStartPlay(frame);
    default: return -1;
    }
}

void writeText(char* text, size_t bytes, const char* value)
{
    if (text)
        std::snprintf(text, bytes, "%s", value);
}

// What a display shows: "reserved" whatever the value, the value as a
// fraction, or the frame position of a loop point.
enum class Shown { kNothing, kFraction, kFrame };

Shown shownAs(int index, Rack* rack, const Delay& delay)
{
    if (isInstrument(index))
        return instrumentAt(rack, instrumentSlotOf(index)) ? Shown::kFraction : Shown::kNothing;
    if (isDelay(index))
        return index - kDelayFirst < delay.getParameterCount() ? Shown::kFraction : Shown::kNothing;
    if (inRange(index, kGlobalFirst, kPhaserLast) || index == kSelectedInstrument)
        return Shown::kFraction;
    if (isLoopPoint(index) && loopPointOf(index) != kReservedPoint && loopSampleAt(rack, index))
        return Shown::kFrame;
    return Shown::kNothing;
}

// Knobs of one step, and the phaser's on, which hosts may also set by word.
bool isSwitch(int index, Rack* rack, const Delay& delay)
{
    if (isInstrument(index)) {
        const Instrument* instrument = instrumentAt(rack, instrumentSlotOf(index));
        return instrument && instrument->getParameterRecord(instrumentParameterOf(index)).range == 1;
    }
    if (isDelay(index))
        return delay.getParameterRecord(index - kDelayFirst).range == 1;
    return index == kPhaserOn;
}

// The value a parameter keeps when set to `value`.
float heldValue(int index, float value)
{
    return isDelay(index) ? Delay::recordValue(index - kDelayFirst, value) : unitClamped(value);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equalsWord(const char* begin, const char* end, const char* word)
{
    for (; begin < end && *word; ++begin, ++word)
        if ((*begin | 0x20) != *word)
            return false;
    return begin == end && !*word;
}

// A decimal as the displays write it ("0.250000", "12345", "-1", ".5"), by
// hand: the C library's parsers follow the locale's decimal point.
bool parseDecimal(const char* p, const char* end, bool fractionAllowed, double& number)
{
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    uint64_t mantissa = 0;
    int exponent = 0;
    bool digits = false, point = false;
    for (; p < end; ++p) {
        if (*p == '.' && fractionAllowed && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            return false;
        digits = true;
        // Past 18 digits only the magnitude counts.
        if (mantissa < 100000000000000000u) {
            mantissa = mantissa * 10 + (uint64_t)(*p - '0');
            if (point)
                --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    if (!digits)
        return false;
    // The displays' few digits and their power of ten are exact: one rounding.
    number = exponent < 0 ? (double)mantissa / std::pow(10.0, -exponent) : (double)mantissa * std::pow(10.0, exponent);
    if (negative)
        number = -number;
    return true;
}

// The least float in 0..1 not below `number`: the displays truncate, so it
// shows the digits it was read from.
float fractionAtLeast(double number)
{
    if (!(number > 0.0))
        return 0.f;
    if (number >= 1.0)
        return 1.f;
    const float value = (float)number;
    return (double)value < number ? std::nextafter(value, 1.f) : value;
}

// The value whose set places a point at `frame` of `sample`.
float fractionForFrame(const Sample& sample, double frame)
{
    const int frames = sample.getFrames();
    if (frames <= 0 || !(frame > 0.0))
        return 0.f;
    if (frame >= frames)
        return 1.f;
    const int target = (int)frame;
    float value = (float)((double)target / frames);
    // The set multiplies in float and truncates: step to a value landing on the frame.
    for (int step = 0; step < 4 && frameFor(sample, value) < target; ++step)
        value = std::nextafter(value, 1.f);
    for (int step = 0; step < 4 && frameFor(sample, value) > target; ++step)
        value = std::nextafter(value, 0.f);
    return value;
}

} // namespace

void Volantor2::setParameter(VstInt32 index, float value)
{
    if (!isValid(index))
        return;
    ReadGate::Reader call(getRackReaders());
    value = unitClamped(value);
    Rack* rack = getRack(0);

    if (isDelay(index))
        delay.setParameter(index - kDelayFirst, value);

    if (isInstrument(index)) {
        Instrument* instrument = instrumentAt(rack, instrumentSlotOf(index));
        if (!instrument)
            return;
        instrument->setParameter(instrumentParameterOf(index), value);
    }

    if (isGlobal(index))
        currentProgram().*kGlobalFields[index - kGlobalFirst] = value;

    if (isPhaser(index)) {
        currentProgram().phaser.setParameter(index - kPhaserFirst, value);
        switch (index) {
        case kPhaserDepth: phaser.setDepth(value); break;
        case kPhaserFeedback: phaser.setFeedback(value); break;
        // The rate is defined at 44100 Hz whatever the host's rate.
        case kPhaserRate: phaser.setRate(value / 44100.f * 6.28318f); break;
        case kPhaserMix: phaserMix = value; break;
        default: break;
        }
    }

    if (isLoopPoint(index)) {
        if (!instrumentAt(rack, loopSlotOf(index)))
            return;
        if (Sample* sample = loopSampleAt(rack, index)) {
            const int position = frameFor(*sample, value);
            switch (loopPointOf(index)) {
            case kLoopStartPoint: sample->setLoopStart(position); break;
            case kLoopEndPoint: sample->setLoopEnd(position); break;
            case kStartPlayPoint: sample->setStartPlay(position); break;
            default: break;
            }
        }
    }

    if (index == kSelectedInstrument)
        currentProgram().selectedInstrument = value;

    notifyEditorOfParameter(index, value);
}

// Hosts get a finite value in 0..1 whatever the object holds.
float Volantor2::getParameter(VstInt32 index) { return unitClamped(readParameter(index)); }

float Volantor2::readParameter(int index)
{
    ReadGate::Reader call(getRackReaders());
    Rack* rack = getRack(0);
    if (isInstrument(index)) {
        Instrument* instrument = instrumentAt(rack, instrumentSlotOf(index));
        const int k = instrumentParameterOf(index);
        return (instrument && k < instrument->getParameterCount()) ? instrument->getParameterRecord(k).value.load() : 0.f;
    }
    if (isDelay(index))
        return delay.getParameter(index - kDelayFirst);
    if (isGlobal(index))
        return currentProgram().*kGlobalFields[index - kGlobalFirst];
    if (isPhaser(index))
        return currentProgram().phaser.values[index - kPhaserFirst];
    if (isLoopPoint(index)) {
        const Sample* sample = loopSampleAt(rack, index);
        const int position = sample ? pointPosition(*sample, loopPointOf(index)) : -1;
        // An empty sample has no positions to express as a fraction.
        if (position < 0 || sample->getFrames() <= 0)
            return 0.f;
        return (float)position / (float)sample->getFrames();
    }
    if (index == kSelectedInstrument)
        return currentProgram().selectedInstrument;
    return 0.f;
}

void Volantor2::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    ReadGate::Reader call(getRackReaders());
    Rack* rack = getRack(0);
    text[0] = 0;
    if (isInstrument(index)) {
        const int slot = instrumentSlotOf(index);
        const int k = instrumentParameterOf(index);
        Instrument* instrument = instrumentAt(rack, slot);
        if (instrument && k < instrument->getParameterCount())
            std::snprintf(text, kNameBytes, "#%d %s", slot + 1, instrument->getParameterRecord(k).name.c_str());
    } else if (isDelay(index)) {
        const int k = index - kDelayFirst;
        if (k < delay.getParameterCount())
            std::snprintf(text, kNameBytes, "dly %s", delay.getParameterRecord(k).name.c_str());
    } else if (isGlobal(index)) {
        writeText(text, kNameBytes, kGlobalNames[index - kGlobalFirst]);
    } else if (index >= kPhaserFirst && index - kPhaserFirst < (int)(sizeof(kPhaserNames) / sizeof(*kPhaserNames))) {
        writeText(text, kNameBytes, kPhaserNames[index - kPhaserFirst]);
    } else if (isLoopPoint(index)) {
        if (loopSampleAt(rack, index))
            std::snprintf(text, kNameBytes, "#%d %s", loopSlotOf(index) + 1, kPointNames[loopPointOf(index)]);
    }
}

void Volantor2::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    ReadGate::Reader call(getRackReaders());
    writeDisplay(index, std::nullopt, text);
}

void Volantor2::writeDisplay(int index, std::optional<float> value, char* text)
{
    Rack* rack = getRack(0);
    writeText(text, kDisplayChars + 1, "reserved");
    switch (shownAs(index, rack, delay)) {
    case Shown::kFraction:
        float2string(value ? heldValue(index, *value) : getParameter(index), text, kDisplayChars);
        break;
    case Shown::kFrame:
        // The point held now is shown as it is, not as the fraction getParameter rounds it to.
        if (const Sample* sample = loopSampleAt(rack, index)) {
            const int point = loopPointOf(index);
            int2string(value ? boundedPosition(*sample, point, unitClamped(*value)) : pointPosition(*sample, point),
                       text, kDisplayChars);
        }
        break;
    case Shown::kNothing: break;
    }
}

bool Volantor2::parameterValueToText(VstInt32 index, float value, char* text, size_t bytes)
{
    if (!isValid(index) || !text || bytes == 0 || std::isnan(value))
        return false;
    char display[kDisplayChars + 1];
    {
        ReadGate::Reader call(getRackReaders());
        writeDisplay(index, value, display);
    }
    writeText(text, bytes, display);
    return true;
}

bool Volantor2::parameterTextToValue(VstInt32 index, const char* text, size_t bytes, float& value)
{
    if (!isValid(index) || !text)
        return false;
    size_t length = 0;
    while (length < bytes && text[length])
        ++length;
    if (length == bytes)
        return false;
    const char* begin = text;
    const char* end = text + length;
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;

    ReadGate::Reader call(getRackReaders());
    Rack* rack = getRack(0);
    double number;
    switch (shownAs(index, rack, delay)) {
    case Shown::kFraction:
        if (isSwitch(index, rack, delay) && (equalsWord(begin, end, "on") || equalsWord(begin, end, "off"))) {
            value = heldValue(index, equalsWord(begin, end, "on") ? 1.f : 0.f);
            return true;
        }
        if (!parseDecimal(begin, end, true, number))
            return false;
        value = heldValue(index, fractionAtLeast(number));
        return true;
    case Shown::kFrame: {
        const Sample* sample = loopSampleAt(rack, index);
        if (!sample || !parseDecimal(begin, end, false, number))
            return false;
        value = fractionForFrame(*sample, number);
        return true;
    }
    case Shown::kNothing: break;
    }
    return false;
}

bool Volantor2::string2parameter(VstInt32 index, char* text)
{
    float value;
    if (!parameterTextToValue(index, text, kTextBytes, value))
        return false;
    setParameter(index, value);
    return true;
}

void Volantor2::getParameterLabel(VstInt32, char* text)
{
    if (text)
        text[0] = 0;
}

// The editor's control whose tag is the index follows the value.
void Volantor2::notifyEditorOfParameter(int index, float value)
{
    if (editorLink)
        editorLink->setParameter(index, value);
}
