// A stand-in VST 2.4 plug-in for the handle's tests. With HANDLE_PROBE_PROGRAMS
// in the environment it keeps real programs and chunks. Variants from compile
// definitions: PROBE_THROWS (every entry throws once open), PROBE_MAIN_NULL,
// PROBE_MAIN_THROWS, PROBE_BAD_MAGIC, PROBE_LEGACY_MAIN (exports only
// "main"), PROBE_NO_MAIN (exports no main function at all); PROBE_INPUTS and
// PROBE_OUTPUTS (pin counts, 2 each by default), PROBE_PIN_FLAGS (when set,
// both directions answer pin properties with these flags; by default only
// inputs answer, with none).
#include "tests/auwrapper/HandleProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using handleprobe::State;

namespace {

State* stateOf(AEffect* e) { return static_cast<State*>(e->object); }

void writeText(void* ptr, const char* text) { std::strcpy(static_cast<char*>(ptr), text); }

[[maybe_unused]] VstInt32 programCount(AEffect* e)
{
    return e->numPrograms < handleprobe::kPrograms ? e->numPrograms : handleprobe::kPrograms;
}

[[maybe_unused]] void putProgram(State* s, VstInt32 program, unsigned char* out)
{
    std::memcpy(out, s->names[program], kVstMaxProgNameLen);
    std::memcpy(out + kVstMaxProgNameLen, program == s->current ? s->parameters : s->values[program],
                sizeof s->parameters);
}

[[maybe_unused]] void takeProgram(State* s, VstInt32 program, const unsigned char* in)
{
    std::memcpy(s->names[program], in, kVstMaxProgNameLen);
    s->names[program][kVstMaxProgNameLen] = 0;
    std::memcpy(s->values[program], in + kVstMaxProgNameLen, sizeof s->parameters);
    if (program == s->current)
        std::memcpy(s->parameters, s->values[program], sizeof s->parameters);
}

// The opcodes of the probe with programs; -1 for those it answers as always.
[[maybe_unused]] VstIntPtr programDispatcher(AEffect* e, State* s, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr)
{
    using handleprobe::kProgramChunkBytes;
    switch (opcode) {
    case effSetProgram:
        if (value >= 0 && value < programCount(e)) {
            std::memcpy(s->values[s->current], s->parameters, sizeof s->parameters);
            s->current = VstInt32(value);
            std::memcpy(s->parameters, s->values[s->current], sizeof s->parameters);
        }
        return 0;
    case effGetProgram: return s->current;
    case effSetProgramName:
        std::snprintf(s->names[s->current], sizeof s->names[s->current], "%s", static_cast<const char*>(ptr));
        return 0;
    case effGetProgramName: writeText(ptr, s->names[s->current]); return 0;
    case effGetProgramNameIndexed:
        if (index < 0 || index >= programCount(e))
            return 0;
        writeText(ptr, s->names[index]);
        return 1;
    case effBeginSetProgram: ++s->programLoadsBegun; return 0;
    case effEndSetProgram: ++s->programLoadsEnded; return 0;
    case effGetChunk: {
        if (s->refuseChunks)
            return 0;
        const VstInt32 first = index ? s->current : 0, count = index ? 1 : programCount(e);
        s->chunk.assign(kProgramChunkBytes * std::size_t(count), 0);
        for (VstInt32 p = 0; p < count; ++p)
            putProgram(s, first + p, s->chunk.data() + kProgramChunkBytes * std::size_t(p));
        *static_cast<void**>(ptr) = s->chunk.data();
        return VstIntPtr(s->chunk.size());
    }
    case effSetChunk: {
        const VstInt32 first = index ? s->current : 0, count = index ? 1 : programCount(e);
        if (s->refuseChunks || value != VstIntPtr(kProgramChunkBytes * std::size_t(count)))
            return 0;
        for (VstInt32 p = 0; p < count; ++p)
            takeProgram(s, first + p, static_cast<const unsigned char*>(ptr) + kProgramChunkBytes * std::size_t(p));
        return 1;
    }
    default: return -1;
    }
}

[[maybe_unused]] VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    State* s = stateOf(e);
    s->dispatches.push_back({opcode, index, value, opt});
    if (s->journal)
        s->journal->push_back(opcode);
#ifdef PROBE_THROWS
    if (opcode == effClose)
        delete s;
    throw std::runtime_error("probe dispatcher");
#endif
    if (s->programs && opcode != effClose) {
        const VstIntPtr answer = programDispatcher(e, s, opcode, index, value, ptr);
        if (answer != -1)
            return answer;
    }
    static ERect rect{10, 20, 310, 420};
    switch (opcode) {
    case effClose: delete s; return 1;
    case effGetProgram: return 200; // more than it has
    case effGetProgramName: writeText(ptr, "A program name of thirty chars"); return 0;
    case effGetProgramNameIndexed:
        if (index >= 2)
            return 0;
        std::sprintf(static_cast<char*>(ptr), "Program %d has a long long name", (int)index);
        return 1;
    case effGetParamName: writeText(ptr, "Parameter with a long name"); return 0;
    case effGetParamDisplay: std::sprintf(static_cast<char*>(ptr), "%.2f", s->parameters[index % 4]); return 0;
    case effGetParamLabel: writeText(ptr, "dB"); return 0;
    case effString2Parameter:
        if (index < 0 || index >= handleprobe::kParameters)
            return 0;
        s->parameters[index] = std::strtof(static_cast<char*>(ptr), nullptr);
        return 1;
    case effCanDo: return std::strcmp(static_cast<char*>(ptr), "receiveVstMidiEvent") == 0 ? s->receiveMidiAnswer : 0;
    case effGetTailSize: return 4410;
    case effSetBypass: return 1;
    case effGetVstVersion: return 2400;
    case effGetInputProperties:
        if (index >= e->numInputs)
            return 0;
        std::sprintf(static_cast<VstPinProperties*>(ptr)->label, "probe in %d", (int)index + 1);
#ifdef PROBE_PIN_FLAGS
        static_cast<VstPinProperties*>(ptr)->flags = PROBE_PIN_FLAGS;
#endif
        return 1;
#ifdef PROBE_PIN_FLAGS
    case effGetOutputProperties:
        if (index >= e->numOutputs)
            return 0;
        std::sprintf(static_cast<VstPinProperties*>(ptr)->label, "probe out %d", (int)index + 1);
        static_cast<VstPinProperties*>(ptr)->flags = PROBE_PIN_FLAGS;
        return 1;
#endif
    case effProcessEvents: s->midiEvents += static_cast<VstEvents*>(ptr)->numEvents; return 1;
    case effIdle: ++s->idles; return 0;
    case effEditIdle: ++s->editIdles; return 0;
    case effEditGetRect: *static_cast<ERect**>(ptr) = &rect; return 1;
    case effEditOpen: return ptr ? 1 : 0;
    case effVendorSpecific:
        switch (index) {
        case handleprobe::kCallHost: {
            auto* call = static_cast<handleprobe::HostCall*>(ptr);
            call->answer = s->host(e, call->opcode, call->index, call->value, call->ptr, call->opt);
            return 1;
        }
        case vstFourCC('s', 'H', 'i', '!'): return 1;
        case vstFourCC('s', 'I', '0', '0'): s->inputSilent = value != 0; return 0;
        case vstFourCC('s', 'O', '0', '0'): return s->inputSilent ? 1 : 0; // silence in, silence out
        case vstFourCC('s', 'V', '2', 'S'): {
            float v;
            std::memcpy(&v, ptr, sizeof v);
            std::snprintf(static_cast<char*>(ptr), 25, "%.2f units", v);
            return 1;
        }
        case vstFourCC('s', 'S', '2', 'V'): {
            float v = std::strtof(static_cast<char*>(ptr), nullptr);
            std::memcpy(ptr, &v, sizeof v);
            return 1;
        }
        default: return 0;
        }
    default: return 0;
    }
}

// Each output: its input pin's sample (when there is one) plus parameter 0.
[[maybe_unused]] void processReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
#ifdef PROBE_THROWS
    throw 42; // not even a standard exception
#endif
    State* s = stateOf(e);
    ++s->processCalls;
    for (VstInt32 c = 0; c < e->numOutputs; ++c)
        for (VstInt32 i = 0; i < frames; ++i) {
            const float in = inputs && c < e->numInputs && inputs[c] ? inputs[c][i] : 0.0f;
            outputs[c][i] = in + s->parameters[0];
        }
}

[[maybe_unused]] void processAccumulating(AEffect* e, float**, float** outputs, VstInt32 frames)
{
#ifdef PROBE_THROWS
    throw std::runtime_error("probe process");
#endif
    for (VstInt32 c = 0; c < e->numOutputs; ++c)
        for (VstInt32 i = 0; i < frames; ++i)
            outputs[c][i] += stateOf(e)->parameters[0];
}

[[maybe_unused]] void setParameter(AEffect* e, VstInt32 index, float value)
{
#ifdef PROBE_THROWS
    throw std::runtime_error("probe setParameter");
#endif
    if (index >= 0 && index < handleprobe::kParameters)
        stateOf(e)->parameters[index] = value;
}

[[maybe_unused]] float getParameter(AEffect* e, VstInt32 index)
{
#ifdef PROBE_THROWS
    throw std::runtime_error("probe getParameter");
#endif
    return index >= 0 && index < handleprobe::kParameters ? stateOf(e)->parameters[index] : 0.0f;
}

[[maybe_unused]] AEffect* probeMain(audioMasterCallback host)
{
#if defined(PROBE_MAIN_NULL)
    (void)host;
    return nullptr;
#elif defined(PROBE_MAIN_THROWS)
    (void)host;
    throw std::runtime_error("probe main");
#else
    State* s = new State;
    s->host = host;
    AEffect& e = s->effect;
#ifdef PROBE_BAD_MAGIC
    e.magic = vstFourCC('N', 'o', 'p', 'e');
#else
    e.magic = kEffectMagic;
#endif
    e.dispatcher = dispatcher;
    e.process = processAccumulating;
    e.processReplacing = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = handleprobe::kPrograms;
    e.numParams = handleprobe::kParameters;
#ifndef PROBE_INPUTS
#define PROBE_INPUTS 2
#endif
#ifndef PROBE_OUTPUTS
#define PROBE_OUTPUTS 2
#endif
    e.numInputs = PROBE_INPUTS;
    e.numOutputs = PROBE_OUTPUTS;
    e.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks;
    e.initialDelay = 7;
    e.object = s;
    e.uniqueID = handleprobe::kUniqueID;
    e.version = 3;
    s->programs = std::getenv(handleprobe::kProgramsVariable) != nullptr;
    for (VstInt32 p = 0; p < handleprobe::kPrograms; ++p)
        std::snprintf(s->names[p], sizeof s->names[p], "Program %d", (int)p);
    s->versionInMain = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0);
    s->idInMain = host(&e, audioMasterCurrentId, 0, 0, nullptr, 0);
    host(&e, audioMasterWantMidi, 0, 1, nullptr, 0);
    return &e;
#endif
}

} // namespace

#if defined(PROBE_LEGACY_MAIN)
// The legacy name many Linux plug-ins export; "main" cannot be declared directly.
extern "C" __attribute__((visibility("default"))) AEffect* legacyMain(audioMasterCallback host) __asm__("main");
AEffect* legacyMain(audioMasterCallback host) { return probeMain(host); }
#elif !defined(PROBE_NO_MAIN)
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return probeMain(host);
}
#endif
