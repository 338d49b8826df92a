// What the checks share: texts for results and properties, calls made in a
// child process, guarded buffers, hand-built parameter blocks, and the
// callbacks and listeners the validator hands to the component.
#pragma once

#include "au/AudioUnitCalls.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace auval {

// ---- Text

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "-10879 (InvalidProperty)", "0 (noErr)", ...
std::string statusText(OSStatus status);
std::string statusList(const std::vector<OSStatus>& codes);
const char* propertyName(UInt32 id);
std::string scopeName(UInt32 scope);
// "4 ParameterInfo (input, 0)"
std::string at(UInt32 id, UInt32 scope, UInt32 element);
std::string fourCC(UInt32 code);
// The text of a string value; false for anything else.
bool textOf(CFTypeRef value, std::string& text);
bool isA(CFTypeRef value, unsigned long type);
bool contains(const std::vector<OSStatus>& codes, OSStatus code);

// ---- One call run in a child process, for calls that may well crash.

extern const int kFatalSignals[];
extern const std::size_t kFatalSignalCount;

struct Isolated
{
    enum Kind { Returned, Crashed, Hung, NotRun } kind = NotRun;
    OSStatus status = noErr;
    int signal = 0;

    std::string describe() const;
};

// Runs `call` in a forked child, which is killed after 10 s.
Isolated isolate(const std::function<OSStatus()>& call);

// ---- Buffers with a guard area, to see writes past the size given.

constexpr UInt8 kCanary = 0xA5;
constexpr std::size_t kGuard = 64;

struct Buffer
{
    explicit Buffer(std::size_t size, UInt8 fill = kCanary) : bytes(size + kGuard, fill), size(size) {}
    void* data() { return bytes.data(); }
    template <typename T>
    T& as()
    {
        return *reinterpret_cast<T*>(bytes.data());
    }
    // Nothing written from `from` on for kGuard bytes.
    bool untouchedFrom(std::size_t from) const
    {
        for (std::size_t i = from; i < from + kGuard && i < bytes.size(); ++i)
            if (bytes[i] != kCanary)
                return false;
        return true;
    }
    std::vector<UInt8> bytes;
    std::size_t size;
};

// A parameter block built by hand, for the calls the host-side helpers
// cannot make (a wrong size, a null block, the view entry).
struct RawBlock
{
    alignas(ComponentParameters) unsigned char bytes[offsetof(ComponentParameters, params) + 8 * sizeof(long)] = {};

    explicit RawBlock(SInt16 what) { get()->what = what; }
    ComponentParameters* get() { return reinterpret_cast<ComponentParameters*>(bytes); }
    void set(int slot, long value)
    {
        std::memcpy(bytes + offsetof(ComponentParameters, params) + std::size_t(slot) * sizeof(long), &value,
                    sizeof value);
    }
    // In declaration order: the first argument goes to the last slot.
    template <typename... Args>
    void arguments(Args... args)
    {
        const long values[] = {ComponentSlotFrom(args)...};
        const int count = int(sizeof...(Args));
        for (int i = 0; i < count; ++i)
            set(count - 1 - i, values[i]);
        get()->paramSize = UInt8(count * sizeof(long));
    }
};

// ---- Calls

template <typename T>
OSStatus getValue(AudioUnit unit, UInt32 id, UInt32 scope, UInt32 element, T& value)
{
    UInt32 size = sizeof(T);
    return AudioUnitGetProperty(unit, id, scope, element, &value, &size);
}

template <typename T>
OSStatus setValue(AudioUnit unit, UInt32 id, UInt32 scope, UInt32 element, const T& value)
{
    return AudioUnitSetProperty(unit, id, scope, element, &value, sizeof(T));
}

OSStatus getParameter(AudioUnit unit, AudioUnitParameterID id, Float32& value, UInt32 scope = kAudioUnitScope_Global);
OSStatus setParameter(AudioUnit unit, AudioUnitParameterID id, Float32 value, UInt32 scope = kAudioUnitScope_Global);
// Indexed and Boolean units read back whole numbers.
bool isStepped(const AudioUnitParameterInfo& info);
// How far a value read back may be from the one set.
float toleranceFor(const AudioUnitParameterInfo& info);

// ---- Host callbacks handed to the component: real functions, since the
// plug-in may ask for the time through them.

// The later 40-byte form: the 32-byte record and a fifth member.
struct HostCallbacks40
{
    HostCallbackInfo info;
    HostCallback_GetTransportState2 transportState2;
};
static_assert(sizeof(HostCallbacks40) == 40, "the 40-byte form");

// Distinct addresses, used as user pointers.
extern int userTokens[8];
// The callbacks with &userTokens[token] as the host's user pointer.
HostCallbacks40 hostCallbacksWith(int token);

// ---- Listeners: every call is recorded.

struct ListenerCall
{
    void* refCon;
    AudioUnit unit;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
};
extern std::vector<ListenerCall> listenerCalls;

void propertyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                      AudioUnitElement element);
// The same, at another address.
void otherPropertyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                           AudioUnitElement element);
OSStatus renderNotification(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                            AudioBufferList*);

// ---- Preset dictionaries

CFNumberRef newNumber(SInt32 value);
bool intOf(CFDictionaryRef dict, const char* key, SInt64& value);
CFTypeRef valueOf(CFDictionaryRef dict, const char* key);

} // namespace auval
