// The few platform services a component calls, over the instance record its
// host owns (au/Components.h): the instance's registration and storage,
// notifications to the host's listeners, and timers on the host's main loop.
// A host supplies the last two through AUHostServices; without them the
// calls answer an error and nothing happens.
#pragma once

#include <cstring>

#include "au/AudioUnit.h"
#include "au/Components.h"

typedef void* EventLoopTimerRef;
typedef void (*EventLoopTimerUPP)(EventLoopTimerRef timer, void* userData);
typedef double EventTimerInterval;
// On this platform the main loop is the host's, reached through an instance.
typedef ComponentInstance EventLoopRef;

typedef struct AUEventListenerOpaque* AUEventListenerRef;
typedef struct AUParameterListenerOpaque* AUParameterListenerRef;

// What a host lends its component instances; every member may be null.
struct AUHostServices {
    void* hostData;
    // AUEventListenerNotify and AUParameterListenerNotify land here.
    OSStatus (*notifyEvent)(void* hostData, const AudioUnitEvent* event);
    OSStatus (*notifyParameter)(void* hostData, const AudioUnitParameter* parameter);
    // A repeating timer on the host's GUI thread: first after `delay`, then
    // every `interval` seconds, until removed.
    OSStatus (*installTimer)(void* hostData, EventTimerInterval delay, EventTimerInterval interval,
                             EventLoopTimerUPP action, void* userData, EventLoopTimerRef* timer);
    OSStatus (*removeTimer)(void* hostData, EventLoopTimerRef timer);
};

enum : OSStatus {
    // No host service for the call.
    eventLoopNotAvailable = -9875,
};

inline OSErr GetComponentInfo(ComponentInstance instance, ComponentDescription* description, char* name256)
{
    if (!instance)
        return OSErr(badComponentInstance & 0xFFFF);
    if (description)
        *description = instance->description;
    if (name256) {
        std::memcpy(name256, instance->name, sizeof instance->name);
        name256[sizeof instance->name - 1] = 0;
    }
    return noErr;
}

inline void SetComponentInstanceStorage(ComponentInstance instance, Handle storage)
{
    if (instance)
        instance->storage = storage;
}

inline Handle GetComponentInstanceStorage(ComponentInstance instance) { return instance ? instance->storage : nullptr; }

namespace aunotify {
inline const AUHostServices* servicesOf(AudioUnit unit) { return unit ? unit->services : nullptr; }
} // namespace aunotify

// The listener argument is the host's business; components pass null.
inline OSStatus AUEventListenerNotify(AUEventListenerRef, void*, const AudioUnitEvent* event)
{
    if (!event)
        return paramErr;
    AudioUnit unit = event->mEventType == kAudioUnitEvent_PropertyChange ? event->mArgument.mProperty.mAudioUnit
                                                                          : event->mArgument.mParameter.mAudioUnit;
    const AUHostServices* services = aunotify::servicesOf(unit);
    if (!services || !services->notifyEvent)
        return noErr; // nobody listens
    return services->notifyEvent(services->hostData, event);
}

inline OSStatus AUParameterListenerNotify(AUParameterListenerRef, void*, const AudioUnitParameter* parameter)
{
    if (!parameter)
        return paramErr;
    const AUHostServices* services = aunotify::servicesOf(parameter->mAudioUnit);
    if (!services || !services->notifyParameter)
        return noErr;
    return services->notifyParameter(services->hostData, parameter);
}

inline EventLoopRef GetMainEventLoop(ComponentInstance instance) { return instance; }

inline OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval delay, EventTimerInterval interval,
                                      EventLoopTimerUPP action, void* userData, EventLoopTimerRef* timer)
{
    if (timer)
        *timer = nullptr;
    const AUHostServices* services = aunotify::servicesOf(loop);
    if (!services || !services->installTimer)
        return eventLoopNotAvailable;
    return services->installTimer(services->hostData, delay, interval, action, userData, timer);
}

inline OSStatus RemoveEventLoopTimer(EventLoopRef loop, EventLoopTimerRef timer)
{
    const AUHostServices* services = aunotify::servicesOf(loop);
    if (!timer || !services || !services->removeTimer)
        return eventLoopNotAvailable;
    return services->removeTimer(services->hostData, timer);
}
