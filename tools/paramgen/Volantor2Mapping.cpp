// Every parameter that changes the sound, in the musician's terms, each one
// linear in the plug-in's value as the wrapper scales it. From the plug-in:
// the index layout, the knob ranges of pan and tuning, every default (the
// value the engine's objects start with), the delay's synced note values.
// The envelope times follow the engine's formulas and are checked against
// its envelopes here, so a change there stops the build.
//
// Left out, as they change nothing a host should automate: per slot the
// switches only the editor reads ("showwave", "global", "voleg", "piteg",
// "special") and the reserved loop point; the delay's "spread" and "default"
// records (stored, never applied); the phaser's three unused values; the
// selected instrument (the editor's choice of waveform).
#include "tools/paramgen/Volantor2Mapping.h"

#include "core/ParameterLayout.h"
#include "core/Program.h"
#include "engine/ADSR.h"
#include "engine/Delay.h"
#include "engine/Instrument.h"
#include "engine/PitchTables.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace ParameterLayout;

namespace {

// Envelopes are measured in steps at this rate: few steps, fine enough.
constexpr int kRate = 8000;

MappingLine line(int index, const std::string& name, double minimum, double maximum, const std::string& values,
                 const std::string& unit, double initial)
{
    MappingLine l;
    l.index = index;
    l.name = name;
    l.minimum = minimum;
    l.maximum = maximum;
    l.values = values;
    l.unit = unit;
    l.defaultValue = hostValue(minimum, maximum, initial);
    return l;
}

MappingLine percent(int index, const std::string& name, double initial)
{
    return line(index, name, 0, 100, "=", "%", initial);
}

// The engine's switches turn on above one half.
MappingLine onOff(int index, const std::string& name, double initial)
{
    return line(index, name, 0, 1, "b", "-", initial > 0.5 ? 1 : 0);
}

void check(bool holds, const std::string& what)
{
    if (!holds)
        throw std::runtime_error(what);
}

// ---- Instruments

enum class Stage { kAttack, kDecay, kRelease };

struct Envelope {
    int k;
    const char* name;
    bool pitch;
    Stage stage;
    double fromMs;
    double toMs;
};

// Instrument::setAttackVolume and its kin: seconds per unit value, at the host's rate.
const Envelope kEnvelopes[] = {
    {Instrument::kVolA, "Attack", false, Stage::kAttack, 0, 1500},
    {Instrument::kVolD, "Decay", false, Stage::kDecay, 0, 4000},
    {Instrument::kVolR, "Release", false, Stage::kRelease, 250, 4000},
    {Instrument::kPitchA, "Pitch Attack", true, Stage::kAttack, 0, 2000},
    {Instrument::kPitchD, "Pitch Decay", true, Stage::kDecay, 0, 8000},
    {Instrument::kPitchR, "Pitch Release", true, Stage::kRelease, 0, 4000},
};

// How long the stage takes with the envelope's parameter at `value`: from 0
// to full for the attack, from full to nothing for decay and release.
double stageMilliseconds(const Envelope& e, float value)
{
    Instrument instrument(0, kRate);
    instrument.setParameter(e.pitch ? Instrument::kPitchA : Instrument::kVolA, 0.f);
    if (!e.pitch)
        instrument.setParameter(Instrument::kVolS, e.stage == Stage::kDecay ? 0.f : 1.f);
    instrument.setParameter(e.k, value);
    ADSR& envelope = e.pitch ? instrument.pitchEnvelope[0] : instrument.volumeEnvelope[0];
    envelope.reset();
    envelope.gate();
    int measured = ADSR::attack;
    if (e.stage != Stage::kAttack) {
        envelope.process(); // an attack of 0 is full after one step
        if (e.stage == Stage::kRelease)
            envelope.doRelease();
        measured = e.stage == Stage::kDecay ? ADSR::decay : ADSR::release;
    }
    long steps = 0;
    while (envelope.getState() == measured && steps < 600L * kRate) {
        envelope.process();
        ++steps;
    }
    return steps * 1000.0 / kRate;
}

void checkEnvelope(const Envelope& e)
{
    for (const float value : {0.f, 0.5f, 1.f}) {
        const double expected = hostValue(e.fromMs, e.toMs, value);
        const double measured = stageMilliseconds(e, value);
        char what[160];
        std::snprintf(what, sizeof what, "envelope \"%s\" at %.1f takes %.1f ms, not %.1f ms", e.name, value,
                      measured, expected);
        check(std::fabs(measured - expected) <= 0.005 * e.toMs + 0.5, what);
    }
}

// A tuning knob's range, from start to start + range of its record, is what
// the tuning gives at the ends, in semitones or cents.
void checkTuning(int k, double unitsPerOctave)
{
    Instrument instrument(0, kRate);
    const Parameter& record = instrument.getParameterRecord(k);
    for (const float value : {0.f, 1.f}) {
        instrument.setParameter(k, value);
        const double units = unitsPerOctave * std::log2(instrument.getTuningRatio());
        check(std::fabs(units - hostValue(record.start, record.start + record.range, value)) < 0.01,
              "the range of \"" + record.name + "\" is not what it tunes");
    }
}

void addInstrument(int slot, std::vector<MappingLine>& lines)
{
    Instrument instrument(0, kRate);
    const std::string prefix = "Inst " + std::to_string(slot + 1) + " ";
    auto at = [slot](int k) { return instrumentIndex(slot, k); };
    auto initial = [](int k) { return double(Instrument::initialValue(k)); };
    // The editor's knobs show these records' range from their start.
    auto knob = [&](int k, const std::string& name, const std::string& unit) {
        const Parameter& record = instrument.getParameterRecord(k);
        lines.push_back(line(at(k), prefix + name, record.start, record.start + record.range, "=", unit, initial(k)));
    };

    lines.push_back(percent(at(Instrument::kVolume), prefix + "Volume", initial(Instrument::kVolume)));
    knob(Instrument::kPan, "Pan", "-");
    knob(Instrument::kTune, "Tune", "semitones");
    knob(Instrument::kFinetune, "Fine Tune", "cents");
    for (const Envelope& e : kEnvelopes) {
        lines.push_back(line(at(e.k), prefix + e.name, e.fromMs, e.toMs, "=", "ms", initial(e.k)));
        if (e.k == Instrument::kVolD)
            lines.push_back(percent(at(Instrument::kVolS), prefix + "Sustain", initial(Instrument::kVolS)));
    }
    // Down to half the pitch below the middle, up to three times it above:
    // a percentage of each side.
    lines.push_back(line(at(Instrument::kPitchEg), prefix + "Pitch Env Depth", -100, 100, "=", "%",
                         initial(Instrument::kPitchEg)));
    lines.push_back(onOff(at(Instrument::kReverse), prefix + "Reverse", initial(Instrument::kReverse)));
    lines.push_back(onOff(at(Instrument::kInterpolate), prefix + "Interpolate", initial(Instrument::kInterpolate)));
    lines.push_back(onOff(at(Instrument::kGrain), prefix + "Grain", initial(Instrument::kGrain)));
    // The grains' hop shrinks as it grows: the sound is stretched more.
    lines.push_back(percent(at(Instrument::kGrainAdvance), prefix + "Grain Stretch", initial(Instrument::kGrainAdvance)));
    lines.push_back(onOff(at(Instrument::kLoop), prefix + "Loop", initial(Instrument::kLoop)));
    // Positions in the sample, whose length only the plug-in knows: its own
    // texts show the frame.
    lines.push_back(line(loopIndex(slot, kLoopStartPoint), prefix + "Loop Start", 0, 100, "?", "-", 0));
    lines.push_back(line(loopIndex(slot, kLoopEndPoint), prefix + "Loop End", 0, 100, "?", "-", 1));
    lines.push_back(line(loopIndex(slot, kStartPlayPoint), prefix + "Sample Start", 0, 100, "?", "-", 0));
}

// ---- Delay

// The synced times as note values, read from the delay itself: beats of a
// quarter note, one name per step of the time's record.
std::string delayNoteValues(int steps)
{
    constexpr double kBeat = 6400; // samples per beat: every factor a whole number of samples
    Delay delay(1 << 20);
    delay.setSamplePerBeat(60.0, kBeat);
    std::string names;
    for (int n = 0; n <= steps; ++n) {
        delay.setParameter(kDelayTime, float(n) / float(steps));
        const double wholes = delay.getTime() / kBeat / 4;
        char name[32];
        if (wholes < 1 && std::fabs(1 / wholes - std::round(1 / wholes)) < 1e-9)
            std::snprintf(name, sizeof name, "1/%.0f", 1 / wholes);
        else if (std::fabs(wholes - std::round(wholes)) < 1e-9)
            std::snprintf(name, sizeof name, "%.0f/1", wholes);
        else
            std::snprintf(name, sizeof name, "%.4g beats", wholes * 4);
        names += (n ? "|" : "") + std::string(name);
    }
    return names;
}

void addDelay(std::vector<MappingLine>& lines)
{
    const Delay delay(1 << 20);
    auto initial = [&delay](int k) { return double(delay.getParameter(k)); };
    const int steps = delay.getParameterRecord(kDelayTime).range;
    check(delay.isSync() && steps > 0, "the delay no longer starts synced");
    lines.push_back(onOff(delayIndex(kDelayActive), "Delay On", initial(kDelayActive)));
    lines.push_back(line(delayIndex(kDelayTime), "Delay Time", 0, steps, delayNoteValues(steps), "-",
                         initial(kDelayTime)));
    lines.push_back(onOff(delayIndex(kDelaySync), "Delay Sync", initial(kDelaySync)));
    lines.push_back(percent(delayIndex(kDelayFeedback), "Delay Feedback", initial(kDelayFeedback)));
    lines.push_back(percent(delayIndex(kDelayVolume), "Delay Volume", initial(kDelayVolume)));
    lines.push_back(onOff(delayIndex(kDelayPingPong), "Delay Ping-Pong", initial(kDelayPingPong)));
}

// ---- Globals and phaser

void addGlobals(std::vector<MappingLine>& lines)
{
    const Program program;
    lines.push_back(percent(kMasterVolume, "Master Volume", program.masterVolume));
    const double down = 12 * std::log2(paramToPitch(0.f)), up = 12 * std::log2(paramToPitch(1.f));
    lines.push_back(line(kMasterTune, "Master Tune", std::round(down), std::round(up), "=", "semitones",
                         program.masterTune));
    lines.push_back(percent(kVelocitySensitivity, "Velocity Sensitivity", program.velocitySensitivity));
    // Voice::setPitchBend: (int)(value x 24) semitones.
    lines.push_back(line(kPitchBendRange, "Pitch Bend Range", 0, 24, "=", "semitones", program.pitchBendRange));
}

void addPhaser(std::vector<MappingLine>& lines)
{
    const Program program;
    auto initial = [&program](int index) { return double(program.phaser.values[index - kPhaserFirst]); };
    lines.push_back(onOff(kPhaserOn, "Phaser On", initial(kPhaserOn)));
    lines.push_back(percent(kPhaserDepth, "Phaser Depth", initial(kPhaserDepth)));
    lines.push_back(percent(kPhaserFeedback, "Phaser Feedback", initial(kPhaserFeedback)));
    // value / 44100 x 2 pi per sample: the sweep's rate in Hz at 44.1 kHz.
    lines.push_back(line(kPhaserRate, "Phaser Rate", 0, 1, "=", "Hz", initial(kPhaserRate)));
    lines.push_back(percent(kPhaserMix, "Phaser Mix", initial(kPhaserMix)));
}

} // namespace

void volantor2Mapping(std::vector<MappingLine>& lines, std::vector<std::string>& comments)
{
    makeFrequencyTab();
    for (const Envelope& e : kEnvelopes)
        checkEnvelope(e);
    checkTuning(Instrument::kTune, 12);
    checkTuning(Instrument::kFinetune, 1200);

    auto group = [&](const std::string& comment, void (*add)(std::vector<MappingLine>&)) {
        comments.resize(lines.size());
        comments.push_back(comment);
        add(lines);
    };
    group("Master", addGlobals);
    group("Delay: its time in note values while synced", addDelay);
    group("Phaser", addPhaser);
    for (int slot = 0; slot < kInstrumentSlots; ++slot) {
        comments.resize(lines.size());
        comments.push_back("Instrument " + std::to_string(slot + 1) + " (rack slot " + std::to_string(slot) + ")");
        addInstrument(slot, lines);
    }
}
