// A plug-in with programs for the preset fuzzers: chunks of exactly its
// programs' size are taken, any other size refused.
#include "PresetsStub.h"

#include <algorithm>

using presetsstub::State;

namespace {

// numPrograms and numParams can be set from outside; clamping to the array sizes keeps every index
// below within State's fixed arrays and the chunk buffer.
VstInt32 programs(const State& s) { return std::clamp(s.effect.numPrograms, 0, presetsstub::kMaxPrograms); }
VstInt32 parameters(const State& s) { return std::clamp(s.effect.numParams, 0, presetsstub::kMaxParameters); }

void putProgram(State& s, VstInt32 p, unsigned char* out)
{
    // A program's record is its name's first kVstMaxProgNameLen bytes followed by all
    // kMaxParameters floats, kProgramBytes in total.
    std::memcpy(out, s.names[p], kVstMaxProgNameLen);
    std::memcpy(out + kVstMaxProgNameLen, s.values[p], sizeof s.values[p]);
}

void takeProgram(State& s, VstInt32 p, const unsigned char* in)
{
    std::memcpy(s.names[p], in, kVstMaxProgNameLen);
    // names has one extra byte per program; zeroing it keeps the name terminated whatever the
    // chunk held, so the strcpy calls here stop within the array.
    s.names[p][kVstMaxProgNameLen] = 0;
    std::memcpy(s.values[p], in + kVstMaxProgNameLen, sizeof s.values[p]);
}

VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    State& s = presetsstub::stateOf(e);
    // For chunk calls, a nonzero index selects the current program alone; zero means the whole
    // bank.
    const bool program = index != 0;
    switch (opcode) {
    // The AEffect lives inside State, so the record the host holds is gone after this.
    case effClose: delete &s; return 1;
    case effSetProgram:
        // Out-of-range program numbers are ignored and leave the current program as it was.
        if (value >= 0 && value < programs(s))
            s.current = VstInt32(value);
        return 0;
    case effGetProgram: return s.current;
    case effSetProgramName:
        std::memset(s.names[s.current], 0, sizeof s.names[s.current]);
        std::memcpy(s.names[s.current], ptr, strnlen(static_cast<const char*>(ptr), kVstMaxProgNameLen));
        return 0;
    case effGetProgramName: std::strcpy(static_cast<char*>(ptr), s.names[s.current]); return 0;
    case effGetProgramNameIndexed:
        if (index < 0 || index >= programs(s))
            return 0;
        std::strcpy(static_cast<char*>(ptr), s.names[index]);
        return 1;
    case effBeginSetProgram: ++s.loadsBegun; return 0;
    case effEndSetProgram: ++s.loadsEnded; return 0;
    case effGetChunk: {
        const VstInt32 count = program ? 1 : programs(s);
        if (s.refuseChunks || count == 0)
            return 0;
        for (VstInt32 p = 0; p < count; ++p)
            putProgram(s, program ? s.current : p, s.chunk + presetsstub::kProgramBytes * std::size_t(p));
        *static_cast<void**>(ptr) = s.chunk;
        return VstIntPtr(presetsstub::kProgramBytes * std::size_t(count));
    }
    case effSetChunk: {
        const VstInt32 count = program ? 1 : programs(s);
        // With the start-up config of 6 programs, a bank chunk is 6 * kProgramBytes bytes and a
        // program chunk one kProgramBytes; only that exact size is taken.
        if (s.refuseChunks || count == 0 || value != VstIntPtr(presetsstub::kProgramBytes * std::size_t(count)))
            return 0;
        for (VstInt32 p = 0; p < count; ++p)
            takeProgram(s, program ? s.current : p,
                        static_cast<const unsigned char*>(ptr) + presetsstub::kProgramBytes * std::size_t(p));
        return 1;
    }
    default: return 0;
    }
}

void setParameter(AEffect* e, VstInt32 index, float value)
{
    State& s = presetsstub::stateOf(e);
    if (index >= 0 && index < parameters(s))
        s.values[s.current][index] = value;
}

float getParameter(AEffect* e, VstInt32 index)
{
    State& s = presetsstub::stateOf(e);
    return index >= 0 && index < parameters(s) ? s.values[s.current][index] : 0.0f;
}

void processReplacing(AEffect*, float**, float** outputs, VstInt32 frames)
{
    // Both outputs are zeroed, matching numOutputs of 2.
    for (int c = 0; c < 2; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    State* s = new State{};
    AEffect& e = s->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.processReplacing = processReplacing;
    e.numOutputs = 2;
    e.object = s;
    e.uniqueID = presetsstub::kUniqueID;
    e.version = 7;
    // Config 1 | 5<<1 | 6<<4 = 107: program chunks on, 5 parameters, 6 programs, and bit 7 clear
    // so chunks are accepted.
    presetsstub::reset(*s, 1 | (5 << 1) | (6 << 4));
    return &e;
}
