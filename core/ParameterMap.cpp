// The 768 host parameters. Nothing is cached here: each index is decoded on
// every call and its value lives in the object it belongs to. The calls take
// no lock; the rack they read stays alive while they run (see ReadGate).
#include "core/Volantor2.h"

#include "core/ParameterLayout.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "engine/Sample.h"

#include <cstdio>

using namespace ParameterLayout;

static_assert(kPerInstrument == Instrument::kParameterCount, "an instrument block holds every instrument parameter");
static_assert(kDelayLast - kDelayFirst + 1 == Delay::kParameterCount, "the delay block holds every delay parameter");

namespace {

// Hosts give more room than the 8 characters the interface promises; our
// longest name ("#16 interpolate") needs 15 plus the terminator.
constexpr size_t kNameBytes = 16;
constexpr int kDisplayChars = 8;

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

void writeText(char* text, size_t bytes, const char* value)
{
    if (text)
        std::snprintf(text, bytes, "%s", value);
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
            const int position = (int)((float)sample->getFrames() * value);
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
    Rack* rack = getRack(0);
    writeText(text, kDisplayChars + 1, "reserved");
    if (isInstrument(index)) {
        if (instrumentAt(rack, instrumentSlotOf(index)))
            float2string(getParameter(index), text, kDisplayChars);
    } else if (isDelay(index)) {
        if (index - kDelayFirst < delay.getParameterCount())
            float2string(getParameter(index), text, kDisplayChars);
    } else if (inRange(index, kGlobalFirst, kPhaserLast) || index == kSelectedInstrument) {
        float2string(getParameter(index), text, kDisplayChars);
    } else if (isLoopPoint(index)) {
        if (const Sample* sample = loopSampleAt(rack, index)) {
            const int position = pointPosition(*sample, loopPointOf(index));
            if (position >= 0)
                int2string(position, text, kDisplayChars);
        }
    }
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
