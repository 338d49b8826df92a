// The host's side of the calling convention: what the platform's
// Component Manager and AudioUnit calls do with an instance record. Each call
// builds a parameter block (last argument first, the instance last) and calls
// the component's entry with the instance's storage. A host fills the record
// (entry, registration, services) and opens it with OpenComponentInstance.
#pragma once

#include "au/AudioUnit.h"
#include "au/Components.h"
#include "au/CoreAudioTypes.h"

namespace aucall {

// A parameter block with room for eight slots. The slots are written as
// plain longs after the header, as the platform lays its blocks out, so that
// params[] reaches all of them.
struct Block {
    alignas(ComponentParameters) unsigned char bytes[offsetof(ComponentParameters, params) + 8 * sizeof(long)] = {};
    ComponentParameters* get() { return reinterpret_cast<ComponentParameters*>(bytes); }
    long* slots() { return reinterpret_cast<long*>(bytes + offsetof(ComponentParameters, params)); }
};

inline void fill(Block&, int) {}

template <typename First, typename... Rest> inline void fill(Block& block, int slot, First first, Rest... rest)
{
    block.slots()[slot] = ComponentSlotFrom(first);
    fill(block, slot - 1, rest...);
}

// Calls the entry of `instance` with `what` and the arguments in declaration
// order (the instance first).
template <typename... Args> inline ComponentResult call(ComponentInstance instance, SInt16 what, Args... args)
{
    if (!instance || !instance->entry)
        return badComponentInstance;
    Block block;
    constexpr int count = int(sizeof...(Args));
    static_assert(count <= 8, "at most eight slots");
    block.get()->what = what;
    block.get()->paramSize = UInt8(count * sizeof(long));
    fill(block, count - 1, args...);
    return instance->entry(block.get(), instance->storage);
}

} // namespace aucall

// Opens the component in `instance` (entry, description, name and services
// already filled): it stores its object in the record.
inline ComponentResult OpenComponentInstance(ComponentInstance instance)
{
    return aucall::call(instance, kComponentOpenSelect, instance);
}

inline ComponentResult CloseComponent(ComponentInstance instance)
{
    const ComponentResult result = aucall::call(instance, kComponentCloseSelect, instance);
    if (instance)
        instance->storage = nullptr;
    return result;
}

inline ComponentResult CallComponentCanDo(ComponentInstance instance, SInt16 selector)
{
    return aucall::call(instance, kComponentCanDoSelect, selector);
}

inline ComponentResult CallComponentVersion(ComponentInstance instance)
{
    return aucall::call(instance, kComponentVersionSelect);
}

inline OSStatus AudioUnitInitialize(AudioUnit unit) { return aucall::call(unit, kAudioUnitInitializeSelect, unit); }

inline OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    return aucall::call(unit, kAudioUnitUninitializeSelect, unit);
}

inline OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, UInt32* outDataSize, Boolean* outWritable)
{
    return aucall::call(unit, kAudioUnitGetPropertyInfoSelect, unit, id, scope, element, outDataSize, outWritable);
}

inline OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* outData, UInt32* ioDataSize)
{
    return aucall::call(unit, kAudioUnitGetPropertySelect, unit, id, scope, element, outData, ioDataSize);
}

inline OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* inData, UInt32 inDataSize)
{
    return aucall::call(unit, kAudioUnitSetPropertySelect, unit, id, scope, element, inData, inDataSize);
}

inline OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                      AudioUnitElement element, AudioUnitParameterValue* outValue)
{
    return aucall::call(unit, kAudioUnitGetParameterSelect, unit, id, scope, element, outValue);
}

inline OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                      AudioUnitElement element, AudioUnitParameterValue value, UInt32 offset)
{
    return aucall::call(unit, kAudioUnitSetParameterSelect, unit, id, scope, element, value, offset);
}

inline OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events, UInt32 count)
{
    return aucall::call(unit, kAudioUnitScheduleParametersSelect, unit, events, count);
}

inline OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element)
{
    return aucall::call(unit, kAudioUnitResetSelect, unit, scope, element);
}

inline OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                             AudioUnitPropertyListenerProc proc, void* userData)
{
    return aucall::call(unit, kAudioUnitAddPropertyListenerSelect, unit, id, proc, userData);
}

inline OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                            AudioUnitPropertyListenerProc proc, void* userData)
{
    return aucall::call(unit, kAudioUnitRemovePropertyListenerWithUserDataSelect, unit, id, proc, userData);
}

inline OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData)
{
    return aucall::call(unit, kAudioUnitAddRenderNotifySelect, unit, proc, userData);
}

inline OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData)
{
    return aucall::call(unit, kAudioUnitRemoveRenderNotifySelect, unit, proc, userData);
}

inline OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                                AudioBufferList* ioData)
{
    return aucall::call(unit, kAudioUnitRenderSelect, unit, ioActionFlags, inTimeStamp, inOutputBusNumber,
                        inNumberFrames, ioData);
}

inline OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset)
{
    return aucall::call(unit, kMusicDeviceMIDIEventSelect, unit, status, data1, data2, offset);
}
