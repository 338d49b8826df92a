// The component's two exported entries. Compiled into each module that
// exports them (our bundle's executable, the wrapper-only module), not into
// the wrapper's library, whose symbols stay hidden.
#include "au/AudioUnit.h"
#include "au/CocoaView.h"
#include "au/ComponentServices.h"
#include "au/Components.h"
#include "auwrapper/TandemComponent.h"
#include "auwrapper/TandemView.h"

#include <cstdio>
#include <new>

namespace {

// Every failure becomes a platform error code; nothing reaches the host.
// Error codes are a call's ordinary answers; only a failed open logs its code.
template <typename Call> ComponentResult guarded(const char* where, Call call, bool logCodes = false)
{
    // Every call is made inside this try block, so no C++ exception can cross the C entry point
    // into the host.
    try {
        return call();
    } catch (const MacOSException& e) {
        if (logCodes)
            std::fprintf(stderr, "Tandem: %s: %s\n", where, e.what());
        return e.getCode();
    } catch (const EOFException& e) {
        std::fprintf(stderr, "Tandem: %s: %s\n", where, e.what());
        return eofErr;
    } catch (const TandemException& e) {
        // `place` is always NUL-terminated by snprintf in the constructor, so an empty detail
        // shows as a zero first byte.
        if (e.detail()[0])
            std::fprintf(stderr, "Tandem: %s: %s (%s)\n", where, e.what(), e.detail());
        else
            std::fprintf(stderr, "Tandem: %s: %s\n", where, e.what());
        // Wrapper failures that carry no platform code all map to the single code -32767.
        return -32767;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Tandem: %s: out of memory\n", where);
        return memFullErr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tandem: %s: %s\n", where, e.what());
        return -32767;
    } catch (...) {
        std::fprintf(stderr, "Tandem: %s: unknown exception\n", where);
        return -32767;
    }
}

bool canDo(SInt16 selector)
{
    switch (selector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
    case kMusicDeviceMIDIEventSelect: return true;
    default: return false;
    }
}

bool hasSlots(const ComponentParameters* params, int count)
{
    // paramSize counts bytes and each slot is one long: on a 64-bit build, two slots need
    // paramSize of at least 16.
    return params->paramSize >= count * int(sizeof(long));
}

} // namespace

extern "C" __attribute__((visibility("default"))) ComponentResult TandemEntry(ComponentParameters* params,
                                                                              Handle storage)
{
    if (!params)
        return paramErr;
    // The storage handle is the object stored at open; it is null before open succeeds.
    auto* component = reinterpret_cast<TandemComponent*>(storage);
    switch (params->what) {
    case kComponentOpenSelect: {
        if (!hasSlots(params, 1))
            return paramErr;
        const auto instance = ComponentSlotTo<ComponentInstance>(params->params[0]);
        if (!instance)
            return paramErr;
        return guarded("open", [instance]() -> ComponentResult {
            // If the constructor throws, the instance storage is never set, and a bad_alloc
            // reaches the host as memFullErr.
            auto* made = new TandemComponent(instance);
            SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(made));
            return noErr;
        }, true);
    }
    case kComponentCloseSelect:
        if (component) {
            const auto instance = hasSlots(params, 1) ? ComponentSlotTo<ComponentInstance>(params->params[0]) : nullptr;
            // Deleting inside guarded means a throwing destructor is logged, and the storage is
            // still cleared afterwards.
            guarded("close", [component]() -> ComponentResult {
                delete component;
                return noErr;
            });
            SetComponentInstanceStorage(instance, nullptr);
        }
        return noErr;
    case kComponentCanDoSelect:
        if (!hasSlots(params, 1))
            return paramErr;
        // The reply here is an answer rather than an error code: 1 for a selector listed in canDo,
        // 0 otherwise.
        return canDo(ComponentSlotTo<SInt16>(params->params[0])) ? 1 : 0;
    case kComponentVersionSelect:
        return guarded("version", []() -> ComponentResult { return TandemComponent::registrationVersion(); });
    default:
        // Every selector not handled above needs an open instance; without one the selector is
        // refused.
        if (!component)
            return badComponentSelector;
        return guarded("call", [component, params]() { return component->dispatch(params->what, *params); });
    }
}

// No view component of the older kind: only the class runtime's lookup of
// the factory that property 31 names.
extern "C" __attribute__((visibility("default"))) ComponentResult TandemViewEntry(ComponentParameters* params, Handle)
{
    if (!params)
        return paramErr;
    if (params->what != kAUCocoaViewClassLookupSelect)
        return badComponentSelector;
    // The lookup reads two slots, the output pointer and the class name.
    if (!hasSlots(params, 2))
        return paramErr;
    auto* out = ComponentSlotTo<const AUCocoaUIBase**>(params->params[0]);
    if (!out)
        return paramErr;
    *out = lookupTandemViewClass(ComponentSlotTo<CFStringRef>(params->params[1]));
    // A name that lookupTandemViewClass does not know leaves *out null and is reported as an
    // invalid property.
    return *out ? ComponentResult(noErr) : ComponentResult(kAudioUnitErr_InvalidProperty);
}
