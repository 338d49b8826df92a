// The stand-in plug-in the handle is tested against (HandleProbe.cpp): its
// record hangs from AEffect::object so tests can read what it was asked.
#pragma once

#include "vst2/Vst2.h"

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
};

} // namespace handleprobe
