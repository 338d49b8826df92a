// Small fixtures shared by the plug-in's tests: a plug-in without a host and
// MIDI event lists; instruments made from inline sample data come from the
// engine's test support.
#pragma once

#include "../engine/EngineTestSupport.h"
#include "core/Volantor2.h"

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

} // namespace test
