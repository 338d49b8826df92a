/*
 * Connects the host's C record to the C++ plug-in object. The constructor fills the AEffect record
 * with static entry functions and stores `this` in its object field. Each entry recovers the
 * object through that field and forwards the call inside a guard that catches any exception, logs
 * one line and answers a neutral value. The processing guard also silences the outputs. After
 * forwarding effClose, the dispatcher entry deletes the object; the rest maps opcodes onto virtual
 * methods and formats parameter values as text.
 */
#include "core/AudioEffect.h"

#include "core/AEffEditor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The record's entry points: each finds its object through the record.
AudioEffect* objectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

// Callable only from inside a catch handler: the bare rethrow recovers the exception in flight so
// its message can be read, and anything not derived from std::exception keeps "unknown exception".
// A negative opcode marks an entry that has no opcode.
void reportException(const char* entry, VstInt32 opcode)
{
    const char* what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (opcode >= 0)
        std::printf("Volantor2 LOG > %s (opcode %d) threw: %s; answered neutrally\n", entry, (int)opcode, what);
    else
        std::printf("Volantor2 LOG > %s threw: %s; answered neutrally\n", entry, what);
}

// The audio thread reports only its first fault, so that a call failing
// every block does not print every block.
std::atomic<bool> audioFaultReported{false};

// Nothing a call throws may unwind into the host, which could not catch it:
// the call logs one line and answers `neutral`.
template <typename Result, typename Call>
Result guarded(const char* entry, VstInt32 opcode, Result neutral, Call&& call)
{
    try {
        return call();
    } catch (...) {
        // Dispatcher throws are logged every time except for effProcessEvents, which shares the
        // audio thread's once-only flag; exchange returns the previous value, so only the first
        // fault prints.
        if (opcode != effProcessEvents || !audioFaultReported.exchange(true))
            reportException(entry, opcode);
    }
    return neutral;
}

// A block that threw is silence.
template <typename Sample, typename Call>
void guardedBlock(const char* entry, AEffect* e, Sample** outputs, VstInt32 frames, Call&& call)
{
    try {
        call();
    } catch (...) {
        if (!audioFaultReported.exchange(true))
            reportException(entry, -1);
        // Clears as many channels as the record's numOutputs, skipping null channel pointers; with
        // no output array or no frames nothing is written.
        if (outputs && frames > 0)
            for (VstInt32 c = 0; c < e->numOutputs; ++c)
                if (outputs[c])
                    std::memset(outputs[c], 0, sizeof(Sample) * (size_t)frames);
    }
}

VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = objectOf(e);
    if (!effect)
        return 0;
    const VstIntPtr result = guarded("dispatcher", opcode, (VstIntPtr)0,
                                     [&] { return effect->dispatcher(opcode, index, value, ptr, opt); });
    // The host is done with the plug-in after close: it goes, record and all.
    if (opcode == effClose) {
        // effClose has already been forwarded, so close() ran, or threw and was logged. The object
        // field is cleared before the delete, and the answer is 1 either way.
        e->object = nullptr;
        delete effect;
        return 1;
    }
    return result;
}

void processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = objectOf(e))
        guardedBlock("process", e, outputs, frames, [&] { effect->__processDeprecated(inputs, outputs, frames); });
}

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = objectOf(e))
        guardedBlock("processReplacing", e, outputs, frames, [&] { effect->processReplacing(inputs, outputs, frames); });
}

void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = objectOf(e))
        guardedBlock("processDoubleReplacing", e, outputs, frames,
                     [&] { effect->processDoubleReplacing(inputs, outputs, frames); });
}

void setParameterEntry(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* effect = objectOf(e))
        guarded("setParameter", -1, 0, [&] {
            // setParameter has no result, so the call returns a dummy 0 to fit guarded's result
            // type.
            effect->setParameter(index, value);
            return 0;
        });
}

float getParameterEntry(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = objectOf(e);
    return effect ? guarded("getParameter", -1, 0.f, [&] { return effect->getParameter(index); }) : 0.f;
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // Zeroing first leaves every field not set below, such as initialDelay and the quality counts,
    // at 0.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // Defaults of one input and two outputs; subclasses change them through setNumInputs and
    // setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::setFlag(VstInt32 bit, bool state)
{
    if (state)
        cEffect.flags |= bit;
    else
        cEffect.flags &= ~bit;
}

void AudioEffect::setEditor(AEffEditor* e)
{
    // The editor flag follows the pointer, so passing null also clears effFlagsHasEditor.
    editor = e;
    setFlag(effFlagsHasEditor, e != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The plug-in takes the value before the host is told, so a host reading it back during the
    // notification sees the new value.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstInt32 version = (VstInt32)callHost(audioMasterVersion);
    // A host answering 0, or no host at all, counts as version 1.
    return version ? version : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return (VstInt32)callHost(audioMasterCurrentId); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); break;
    case effClose: close(); break;
    case effSetProgram:
        // An out-of-range program is ignored, and the opcode still answers 0.
        if (value >= 0 && value < numPrograms)
            setProgram((VstInt32)value);
        break;
    case effGetProgram: return getProgram();
    // String opcodes without a buffer answer 0 and touch nothing.
    case effSetProgramName:
        if (text)
            setProgramName(text);
        break;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        break;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        break;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        break;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        break;
    case effSetSampleRate: setSampleRate(opt); break;
    case effSetBlockSize:
        // value is pointer-sized; the upper bound keeps the cast to VstInt32 from wrapping a large
        // value into a wrong size.
        if (value > 0 && value <= 0x7fffffff)
            setBlockSize((VstInt32)value);
        break;
    case effMainsChanged:
        // A nonzero value switches processing on; zero switches it off.
        if (value)
            resume();
        else
            suspend();
        break;
    case effEditGetRect: return editor && ptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen: return editor ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor)
            editor->close();
        break;
    case effEditIdle:
        if (editor)
            editor->idle();
        break;
    case effIdentify: return vstFourCC('N', 'v', 'E', 'f');
    // The chunk calls receive whether index is nonzero as their flag; without a pointer they
    // answer 0.
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return ptr ? setChunk(ptr, (VstInt32)value, index != 0) : 0;
    default: break;
    }
    return 0;
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen)
{
    if (!text || maxLen < 0)
        return;
    // Eight characters: sign, integer digits, point, then fraction digits,
    // truncated rather than rounded.
    char integerPart[32], fraction[32];
    // Worked example: 3.14159f gives count 1 for the point and 2 for the digit "3". The loop stops
    // at integer 0.3, leaving 6 fraction digits that come out as "141590", so the text is
    // "3.141590".
    double v = value;
    int count = 0;
    bool negative = false;
    if (std::isnan(v)) {
        std::snprintf(integerPart, sizeof(integerPart), "NaN");
    } else if (v < -10000000.0 || v > 99999999.0) {
        std::snprintf(integerPart, sizeof(integerPart), "Huge!");
        count = 8;
    } else {
        if (v < 0) {
            negative = true;
            v = -v;
            ++count;
        }
        // Integer digits are written right to left from the end of the buffer, then moved to its
        // start.
        char* s = integerPart + sizeof(integerPart) - 1;
        *s-- = 0;
        *s-- = '.';
        ++count;
        double integer = std::floor(v);
        *s-- = (char)('0' + (int)std::fmod(integer, 10.0));
        integer /= 10.0;
        ++count;
        // The count cap keeps sign, digits and point within eight characters.
        while (integer >= 1.0 && count < 8) {
            *s-- = (char)('0' + (int)std::fmod(integer, 10.0));
            integer /= 10.0;
            ++count;
        }
        if (negative)
            *s-- = '-';
        std::memmove(integerPart, s + 1, std::strlen(s + 1) + 1);
    }
    fraction[0] = 0;
    if (count < 8 && !std::isnan(v)) {
        const int digits = 8 - count;
        // The fractional part is scaled so its wanted digits sit left of the point, then peeled
        // off from the last digit backward. A zero fraction gives all '0'.
        double mantissa = std::fmod(v, 1.0) * std::pow(10.0, digits);
        for (int d = digits - 1; d >= 0; --d) {
            if (mantissa <= 0) {
                fraction[d] = '0';
            } else {
                fraction[d] = (char)('0' + (int)std::fmod(mantissa, 10.0));
                mantissa /= 10.0;
            }
        }
        fraction[digits] = 0;
    }
    // The size of maxLen + 1 cuts the text to maxLen characters plus the terminator.
    std::snprintf(text, (size_t)maxLen + 1, "%s%s", integerPart, fraction);
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen)
{
    if (!text || maxLen < 0)
        return;
    // Only large positive values become "Huge!"; negatives print in full.
    if (value >= 100000000)
        std::snprintf(text, (size_t)maxLen + 1, "Huge!");
    else
        std::snprintf(text, (size_t)maxLen + 1, "%d", (int)value);
}

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen)
{
    // Zero or a negative gain has no finite decibel value, so it prints "-oo".
    if (value <= 0) {
        if (text && maxLen >= 0)
            std::snprintf(text, (size_t)maxLen + 1, "-oo");
        return;
    }
    float2string((float)(20.0 * std::log10(value)), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen)
{
    // A zero period prints 0 instead of dividing by zero. For example, 441 samples at 44100 Hz
    // give 100, shown as "100.0000".
    float2string(samples ? sampleRate / samples : 0.f, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen)
{
    // For example, 441 samples at 44100 Hz give 10 ms, shown as "10.00000".
    float2string(samples * 1000.f / sampleRate, text, maxLen);
}
