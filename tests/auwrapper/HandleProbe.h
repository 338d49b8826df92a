// The stand-in plug-in the handle is tested against (HandleProbe.cpp): its
// record hangs from AEffect::object so tests can read what it was asked.
#pragma once

#include "vst2/Vst2.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace handleprobe {

constexpr VstInt32 kUniqueID = vstFourCC('H', 'P', 'r', 'b');
constexpr VstInt32 kPrograms = 128;
constexpr VstInt32 kParameters = 4;
// effVendorSpecific index: ptr is a HostCall the probe makes to its host.
constexpr VstInt32 kCallHost = vstFourCC('C', 'a', 'l', 'l');

struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
    VstIntPtr answer;
};

struct Dispatch
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

struct State
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    // What the host answered from inside main, before its handle was stored.
    VstIntPtr idInMain = -1;
    VstIntPtr versionInMain = -1;
    std::vector<Dispatch> dispatches;
    // Set by a test to see opcodes sent after the record is gone.
    std::vector<VstInt32>* journal = nullptr;
    VstIntPtr receiveMidiAnswer = 0;
    float parameters[kParameters] = {};
    bool inputSilent = false;
    int idles = 0;
    int editIdles = 0;
    int processCalls = 0;
    int midiEvents = 0;

    // Programs of its own (names, values, chunks of 40 bytes each) when the
    // environment holds kProgramsVariable as the probe is made; else the
    // fixed answers above.
    bool programs = false;
    VstInt32 current = 0;
    char names[kPrograms][kVstMaxProgNameLen + 1] = {};
    float values[kPrograms][kParameters] = {};
    bool refuseChunks = false;
    int programLoadsBegun = 0;
    int programLoadsEnded = 0;
    std::vector<unsigned char> chunk;
};

// What loading state may change in a probe with programs, to compare before and after.
struct Programs
{
    explicit Programs(const State& s) : current(s.current)
    {
        std::memcpy(names, s.names, sizeof names);
        std::memcpy(values, s.values, sizeof values);
        std::memcpy(parameters, s.parameters, sizeof parameters);
    }
    bool operator==(const Programs& o) const
    {
        return current == o.current && !std::memcmp(names, o.names, sizeof names) &&
               !std::memcmp(values, o.values, sizeof values) &&
               !std::memcmp(parameters, o.parameters, sizeof parameters);
    }
    VstInt32 current;
    char names[kPrograms][kVstMaxProgNameLen + 1];
    float values[kPrograms][kParameters];
    float parameters[kParameters];
};

constexpr char kProgramsVariable[] = "HANDLE_PROBE_PROGRAMS";
// A program chunk: the name in 24 bytes, then the parameters as floats.
constexpr std::size_t kProgramChunkBytes = kVstMaxProgNameLen + sizeof(float) * kParameters;

} // namespace handleprobe
