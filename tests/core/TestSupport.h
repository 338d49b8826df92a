// Small fixtures shared by the plug-in's tests: a plug-in without a host and
// MIDI event lists; instruments made from inline sample data come from the
// engine's test support.
#pragma once

#include "../engine/EngineTestSupport.h"
#include "core/ParameterLayout.h"
#include "core/Volantor2.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace test {

// A plug-in with no host (nor bundle, unless given), an empty rack, neutral
// velocity (every velocity plays at 1.0) and the given block size.
inline std::unique_ptr<Volantor2> makeSynth(int blockSize = 256, const PluginEnvironment& environment = {})
{
    std::unique_ptr<Volantor2> synth(new Volantor2(nullptr, environment));
    synth->getRack(0)->clear();
    synth->setSampleRate(44100.f);
    synth->setBlockSize(blockSize);
    synth->currentProgram().velocitySensitivity = 0.f;
    return synth;
}

inline Block render(Volantor2& synth, int frames)
{
    Block b(frames);
    float* outputs[2] = {b.left.data(), b.right.data()};
    synth.processReplacing(nullptr, outputs, frames);
    return b;
}

// A list of MIDI events in the layout hosts hand over.
class MidiList
{
public:
    MidiList& add(int status, int d1, int d2, int delta = 0)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = delta;
        e.midiData[0] = (char)status;
        e.midiData[1] = (char)d1;
        e.midiData[2] = (char)d2;
        events.push_back(e);
        return *this;
    }

    VstEvents* get()
    {
        storage.assign(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        return list;
    }

private:
    std::vector<VstMidiEvent> events;
    std::vector<char> storage;
};

// How long the threads of a stress test run: VLT2_STRESS_MS, or 1.5 s.
inline std::chrono::milliseconds stressDuration()
{
    const char* text = std::getenv("VLT2_STRESS_MS");
    const long ms = text ? std::atol(text) : 0;
    return std::chrono::milliseconds(ms > 0 ? ms : 1500);
}

// Programs 0..3 of two to five built-in instruments that between them use
// every playing mode, half of them looping; the delay on in two of them.
inline void fillStressPrograms(Volantor2& synth)
{
    const char* const sounds[] = {"Hoover", "House Stab", "coin", "Siren"};
    for (int p = 0; p < 4; ++p) {
        Program& program = synth.getProgramAt(p);
        program = Program();
        program.instrumentCount = 2 + p;
        for (int i = 0; i < program.instrumentCount; ++i) {
            InstrumentProgram& entry = program.instruments[i];
            entry.sourceKind = Instrument::kBuiltin;
            entry.name = sounds[(p + i) % 4];
            for (int k = 0; k < Instrument::kParameterCount; ++k)
                entry.parameters[k] = 0.5f;
            entry.parameters[Instrument::kVolume] = 0.8f;
            entry.parameters[Instrument::kLoop] = (i % 2) ? 1.f : 0.f;
            entry.parameters[Instrument::kReverse] = (p == 1) ? 1.f : 0.f;
            entry.parameters[Instrument::kInterpolate] = (p == 2) ? 1.f : 0.f;
            entry.parameters[Instrument::kGrain] = (p == 3) ? 1.f : 0.f;
            entry.parameters[Instrument::kVolA] = 0.01f;
            entry.parameters[Instrument::kVolR] = 0.05f;
        }
        program.delay.values[ParameterLayout::kDelayActive] = (p % 2) ? 1.f : 0.f;
        program.phaser.values[0] = (p >= 2) ? 1.f : 0.f;
    }
}

} // namespace test
