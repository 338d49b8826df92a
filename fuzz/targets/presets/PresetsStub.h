// The stub plug-in's state, hung from AEffect::object, for the fuzzers to
// set up and compare.
#pragma once

#include "vst2/Vst2.h"

#include <cstddef>
#include <cstring>

namespace presetsstub {

constexpr VstInt32 kUniqueID = vstFourCC('P', 'F', 'z', 'z');
constexpr int kMaxPrograms = 16;
constexpr int kMaxParameters = 8;
// A program in a chunk: 24 name bytes, then every parameter as a float.
constexpr std::size_t kProgramBytes = kVstMaxProgNameLen + sizeof(float) * kMaxParameters;

struct State
{
    AEffect effect;
    VstInt32 current;
    char names[kMaxPrograms][kVstMaxProgNameLen + 1];
    float values[kMaxPrograms][kMaxParameters];
    bool refuseChunks;
    int loadsBegun, loadsEnded;
    unsigned char chunk[kMaxPrograms * kProgramBytes];
};

inline State& stateOf(AEffect* e) { return *static_cast<State*>(e->object); }

// The same programs before every input; `config` as byte 0 of the fuzzers.
inline void reset(State& s, unsigned char config)
{
    s.effect.flags = effFlagsCanReplacing | ((config & 1) ? effFlagsProgramChunks : 0);
    s.effect.numParams = (config >> 1) & 7;
    s.effect.numPrograms = (config >> 4) & 7;
    s.refuseChunks = (config & 0x80) != 0;
    s.current = 0;
    s.loadsBegun = s.loadsEnded = 0;
    std::memset(s.names, 0, sizeof s.names);
    for (int p = 0; p < kMaxPrograms; ++p) {
        std::memcpy(s.names[p], "Stub program", 12);
        s.names[p][12] = char('A' + p);
        for (int i = 0; i < kMaxParameters; ++i)
            s.values[p][i] = float(p * kMaxParameters + i) / float(kMaxPrograms * kMaxParameters);
    }
}

struct Snapshot
{
    explicit Snapshot(const State& s) : current(s.current)
    {
        std::memcpy(names, s.names, sizeof names);
        std::memcpy(values, s.values, sizeof values);
    }
    // Names as the plug-in's texts: what follows a terminator is no part.
    bool operator==(const Snapshot& o) const { return sameValues(o) && sameNames(o, false); }
    bool sameValues(const Snapshot& o) const
    {
        return current == o.current && !std::memcmp(values, o.values, sizeof values);
    }
    // With `asciiOnly`, names holding other bytes are not compared: a host's
    // text goes back to the plug-in as UTF-8, whatever the plug-in's bytes were.
    bool sameNames(const Snapshot& o, bool asciiOnly) const
    {
        for (int p = 0; p < kMaxPrograms; ++p) {
            bool ascii = true;
            for (const char* c = names[p]; *c; ++c)
                ascii = ascii && (unsigned char)*c < 0x80;
            if ((ascii || !asciiOnly) && std::strncmp(names[p], o.names[p], kVstMaxProgNameLen + 1) != 0)
                return false;
        }
        return true;
    }
    VstInt32 current;
    char names[kMaxPrograms][kVstMaxProgNameLen + 1];
    float values[kMaxPrograms][kMaxParameters];
};

} // namespace presetsstub
