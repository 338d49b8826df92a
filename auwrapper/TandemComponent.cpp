/*
 * Implements an audio unit component around a plug-in. The constructor finds the bundle and the
 * plug-in, reads the configuration, and builds buses, parameter records and presets before
 * starting an idle timer; uninit undoes all of it. dispatch unpacks each host call from its
 * argument slots and routes it to the property, parameter, render, listener and MIDI handlers.
 * getPropertyInfo is the one table of scopes, elements, sizes and writability that getProperty and
 * setProperty both consult before acting. The plug-in calls back through the host methods, which
 * turn edits, automation and display changes into host notifications through propertyChanged and
 * postParameterEvent.
 */
#include "auwrapper/TandemComponent.h"

#include "au/CocoaView.h"
#include "auwrapper/ParameterScaling.h"
#include "auwrapper/TandemDictionary.h"
#include "auwrapper/TandemView.h"
#include "cf/Bundle.h"
#include "cf/CoreFoundation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// getVendor copies all 19 bytes, including the terminating zero. The assert keeps the length from
// changing unnoticed.
constexpr char kVendorName[] = "Tandem Wrapper Ltd"; // 18 characters, as hosts were told
static_assert(sizeof kVendorName == 19, "the vendor name is 18 characters");

// canDo answers yes to exactly these texts. Any other text, including one that differs only in
// letter case, gets no.
const char* const kHostCanDos[] = {"sendVstEvents",           "sendVstMidiEvent", "sendVstTimeInfo",
                                   "reportConnectionChanges", "sizeWindow",       "supplyIdle"};

// Any code address inside this module finds the module.
void moduleAnchor() {}

// Rejects NaN and both infinities, so a parsed value that is not finite is reported as an error
// and never reaches the host.
bool isStandardFloat(float value) { return std::isfinite(value); }

} // namespace

// ---- Construction and destruction

TandemComponent::TandemComponent(ComponentInstance instance) : componentInstance(instance)
{
    // 1. Fields, so that uninit() can run from any step below.
    streamFormat = AudioStreamBasicDescription{44100.0, kAudioFormatLinearPCM, kAudioFormatFlagsAudioUnitCanonical,
                                               4, 1, 4, 2, 32, 0};
    std::memset(renderNotifications, 0, sizeof renderNotifications);
    std::memset(inputConnections, 0, sizeof inputConnections);
    std::memset(inputCallbacks, 0, sizeof inputCallbacks);
    std::memset(ioBuffers, 0, sizeof ioBuffers);
    std::memset(propertyListeners, 0, sizeof propertyListeners);
    std::memset(&hostCallbacks, 0, sizeof hostCallbacks);
    std::memset(factoryPresets, 0, sizeof factoryPresets);
    std::memset(factoryPresetData, 0, sizeof factoryPresetData);
    std::memset(parameterList, 0, sizeof parameterList);
    std::memset(&timeInfo, 0, sizeof timeInfo);
    std::memset(inputBusFirstPin, 0, sizeof inputBusFirstPin);
    std::memset(outputBusFirstPin, 0, sizeof outputBusFirstPin);
    std::memset(inputBusChannels, 0, sizeof inputBusChannels);
    std::memset(outputBusChannels, 0, sizeof outputBusChannels);
    std::memset(inputBusNames, 0, sizeof inputBusNames);
    std::memset(outputBusNames, 0, sizeof outputBusNames);
    std::memset(channelInfos, 0, sizeof channelInfos);
    // -1 marks that no factory preset is chosen yet.
    currentPreset.presetNumber = -1;
    currentPreset.presetName = CFStringCreateWithCString(nullptr, "Untitled", kCFStringEncodingMacRoman);
    try {
        // 2. The MIDI event records, made once and reused by every render.
        const std::size_t eventsBytes = sizeof(VstEvents) + (kMaxMidiEvents - 2) * sizeof(VstEvent*);
        // Sized for the header's own two event pointers plus kMaxMidiEvents - 2 more. calloc
        // zeroes the slots, so if an allocation below fails, uninit frees the records already made
        // and passes null for the rest, which free ignores.
        midiEvents = static_cast<VstEvents*>(std::calloc(1, eventsBytes));
        if (!midiEvents)
            throw std::bad_alloc();
        // The block holds kMaxMidiEvents pointers past its declared two.
        VstEvent** slots = midiEvents->events;
        for (int i = 0; i < kMaxMidiEvents; ++i) {
            auto* event = static_cast<VstMidiEvent*>(std::calloc(1, sizeof(VstMidiEvent)));
            if (!event)
                throw std::bad_alloc();
            // Type and byte size are set once here, so the records can be handed to the plug-in
            // without being set up again.
            event->type = kVstMidiType;
            event->byteSize = sizeof(VstMidiEvent);
            slots[i] = reinterpret_cast<VstEvent*>(event);
        }

        // 3, 4. The bundle holding this code: three cuts above the module.
        const std::string modulePath = cf::modulePathForAddress(reinterpret_cast<const void*>(&moduleAnchor));
        if (modulePath.empty())
            throw TandemException("Could not find image for current bundle");
        if (modulePath.size() > cf::kMaxPathBytes)
            throw TandemException("Could not create URL from file system representation");
        const std::string bundleDirectory = cf::bundleDirectoryFromModulePath(modulePath);
        if (bundleDirectory.empty())
            throw TandemException("Could not remove last path component from URL");
        // bundle holds a reference that uninit releases.
        bundle = VSTBundle::create(bundleDirectory);
        if (!bundle)
            throw TandemException("Could not create bundle from URL");

        // 5, 6.
        loadConfiguration();
        // resourcesFolder must be set before locatePlugInBundle, which lists that folder.
        if (!cf::resourcesPath(bundle->directory(), resourcesFolder))
            throw TandemException("Could not locate resources directory within bundle");

        // 7, 8. The plug-in: a .vst in the resources, or this same bundle.
        VSTBundle* plugInBundle = nullptr;
        // On return plugInBundle holds a reference of its own: either a retained copy of this
        // bundle or a newly created one.
        locatePlugInBundle(plugInBundle);
        // nothrow new lets the next line release the local bundle reference whether or not
        // allocation succeeded, and only then is bad_alloc thrown. The plug-in starts with the
        // default rate of 44100 and the current frame limit.
        plugIn = new (std::nothrow) VSTPlugIn(*this, plugInBundle, float(streamFormat.mSampleRate), maxFramesPerSlice);
        plugInBundle->release();
        if (!plugIn)
            throw std::bad_alloc();
        // Opened before the checks and queries below, which all ask the plug-in.
        plugIn->open();

        // 9.
        if (plugIn->getInputCount() > kMaxPins)
            throw TandemException("VST has too many inputs");
        if (plugIn->getOutputCount() > kMaxPins)
            throw TandemException("VST has too many outputs");
        if (!plugIn->canProcessReplacing())
            throw TandemException("VST does not support processReplacing()");

        // 10, 11.
        hasExtensions = plugIn->probeExtensions();
        hasTail = plugIn->getTailSize() != 0;
        // A single call switches bypass off and reports whether the plug-in supports it at all.
        canBypass = plugIn->setBypass(false);
        tryToIdentifyHostApplication();

        // 12 - 14.
        buildBuses();
        const VstInt32 count = plugIn->getParameterCount();
        if (count > 0) {
            // One zeroed entry per plug-in parameter. A zero entry has no range, which scaling
            // treats as the plug-in's own 0..1. With no parameters both pointers stay null, and
            // uninit and getPropertyInfo test for that.
            parameterInfo = static_cast<AudioUnitParameterInfo*>(std::calloc(count, sizeof(AudioUnitParameterInfo)));
            parameterValueStrings = static_cast<CFArrayRef*>(std::calloc(count, sizeof(CFArrayRef)));
            if (!parameterInfo || !parameterValueStrings)
                throw std::bad_alloc();
        }
        allocateIOBuffers();

        // 15 - 18.
        readOrCreateParameterMapping();
        loadOrCreateFactoryPresets();
        if (autoConvertPresets)
            convertVSTPresets();
        // The plug-in's delay in samples over the sample rate: 512 samples at 44100 Hz gives about
        // 0.0116 s.
        latencySeconds = plugIn->getInitialDelay() / streamFormat.mSampleRate;
        updateTailTime();
        updateCurrentAUPreset();

        // 19. A host that lends no timers idles nothing; every other failure is one.
        const OSStatus timerError = InstallEventLoopTimer(GetMainEventLoop(componentInstance), 0.025, 0.025,
                                                          &TandemComponent::idleTimerAction, this, &idleTimer);
        if (timerError != noErr && timerError != eventLoopNotAvailable)
            throw MacOSException(timerError);
    } catch (...) {
        // uninit works only on what has been set up, so a failure at any step frees everything
        // made before it, and then the exception passes on.
        uninit();
        throw;
    }
}

TandemComponent::~TandemComponent() { uninit(); }

void TandemComponent::uninit()
{
    // The timer is removed before the plug-in is deleted because its action calls into the
    // plug-in. Every pointer is nulled after release, so a second run of uninit frees nothing
    // twice.
    if (view)
        detachTandemView(view);
    view = nullptr;
    if (idleTimer)
        RemoveEventLoopTimer(GetMainEventLoop(componentInstance), idleTimer);
    idleTimer = nullptr;

    for (int i = 0; i < kMaxFactoryPresets; ++i) {
        if (factoryPresets[i].presetName)
            CFRelease(factoryPresets[i].presetName);
        factoryPresets[i].presetName = nullptr;
        if (factoryPresetData[i])
            CFRelease(factoryPresetData[i]);
        factoryPresetData[i] = nullptr;
    }
    if (factoryPresetList)
        CFRelease(factoryPresetList);
    factoryPresetList = nullptr;
    if (currentPreset.presetName)
        CFRelease(currentPreset.presetName);
    currentPreset.presetName = nullptr;

    // The count comes from the plug-in, so strings are released only while it is open.
    // parameterInfo is tested inside because it may not exist yet.
    if (plugIn && plugIn->isOpen()) {
        for (VstInt32 i = 0; i < plugIn->getParameterCount(); ++i) {
            if (parameterInfo) {
                if (parameterInfo[i].unitName)
                    CFRelease(parameterInfo[i].unitName);
                if (parameterInfo[i].cfNameString)
                    CFRelease(parameterInfo[i].cfNameString);
            }
            if (parameterValueStrings && parameterValueStrings[i])
                CFRelease(parameterValueStrings[i]);
        }
    }
    // free accepts null, so these lines run even when allocation never happened.
    std::free(parameterInfo);
    parameterInfo = nullptr;
    std::free(parameterValueStrings);
    parameterValueStrings = nullptr;
    delete plugIn;
    plugIn = nullptr;

    if (midiEvents) {
        VstEvent** slots = midiEvents->events;
        for (int i = 0; i < kMaxMidiEvents; ++i)
            std::free(slots[i]);
        std::free(midiEvents);
    }
    midiEvents = nullptr;
    freeIOBuffers();
    for (int i = 0; i < kMaxBuses; ++i) {
        if (inputBusNames[i])
            CFRelease(inputBusNames[i]);
        if (outputBusNames[i])
            CFRelease(outputBusNames[i]);
        inputBusNames[i] = outputBusNames[i] = nullptr;
    }
    if (bundle)
        bundle->release();
    bundle = nullptr;
}

void TandemComponent::loadConfiguration()
{
    // Info.plist must read as a dictionary. Any other type is released and reported.
    CFPropertyListRef info = cf::createPropertyListFromFile(bundle->directory() + "/Contents/Info.plist");
    if (!info || CFGetTypeID(info) != CFDictionaryGetTypeID()) {
        if (info)
            CFRelease(info);
        throw TandemException("Could not get info dictionary for bundle");
    }
    try {
        // Every exception from the lookups is caught below so that info is released before
        // rethrowing.
        auto config = static_cast<CFDictionaryRef>(
            getValueOfKeyInDictionary(static_cast<CFDictionaryRef>(info), CFSTR("TDConfig"), CFDictionaryGetTypeID()));
        auto flag = [config](CFStringRef key) {
            return CFBooleanGetValue(
                       static_cast<CFBooleanRef>(getValueOfKeyInDictionary(config, key, CFBooleanGetTypeID()))) != 0;
        };
        autoConvertPresets = flag(CFSTR("AutoConvertPresets"));
        presetIsFXB = flag(CFSTR("PresetIsFXB"));
        updateNameOnLoad = flag(CFSTR("UpdateNameOnLoad"));
        canDoMonoIO = flag(CFSTR("CanDoMonoIO"));
    } catch (...) {
        CFRelease(info);
        throw;
    }
    CFRelease(info);
}

void TandemComponent::locatePlugInBundle(VSTBundle*& plugInBundle)
{
    DIR* folder = opendir(resourcesFolder.c_str());
    if (!folder)
        throw TandemException("Could not locate resources of specific type in bundle");
    std::vector<std::string> found;
    while (const dirent* entry = readdir(folder)) {
        const std::size_t length = std::strlen(entry->d_name);
        // length > 4 keeps a name that is only ".vst" from counting.
        if (length > 4 && std::strcmp(entry->d_name + length - 4, ".vst") == 0)
            found.push_back(entry->d_name);
    }
    closedir(folder);
    if (found.empty()) {
        // With no .vst inside, this bundle itself is the plug-in and is shared through a retain.
        plugInBundle = bundle->retain();
        return;
    }
    if (found.size() > 1)
        throw TandemException("Found more than one VST bundle or alias in resources");
    // A symbolic link stands for an alias file: follow it to its target.
    const std::string entry = resourcesFolder + "/" + found.front();
    char target[PATH_MAX];
    // realpath follows links and relative parts to a full path that fits in PATH_MAX bytes.
    if (!realpath(entry.c_str(), target))
        throw TandemException("Could not create URL from FSRef");
    plugInBundle = VSTBundle::create(target);
    if (!plugInBundle)
        throw TandemException("Could not locate VST bundle");
}

void TandemComponent::tryToIdentifyHostApplication()
{
    // The hosts that needed special treatment (an old music device bus rule,
    // two-channel formats on one-pin buses) exist only on the original
    // platform; every host here is an ordinary one.
    hostKind = 0;
}

OSType TandemComponent::getComponentType() const
{
    ComponentDescription description{};
    // 0 when the component's description cannot be read.
    return GetComponentInfo(componentInstance, &description, nullptr) == noErr ? description.componentType : 0;
}

SInt32 TandemComponent::registrationVersion()
{
    // Reads "version" from the first entry of AudioComponents in this module's Info.plist. Any
    // missing or wrongly typed step leaves 0.
    std::string directory;
    if (!cf::bundleForAddress(reinterpret_cast<const void*>(&moduleAnchor), directory))
        return 0;
    CFPropertyListRef info = cf::createPropertyListFromFile(directory + "/Contents/Info.plist");
    SInt32 version = 0;
    const void* components = nullptr;
    if (CFGetTypeID(info) == CFDictionaryGetTypeID() &&
        CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(info), CFSTR("AudioComponents"), &components) &&
        CFGetTypeID(components) == CFArrayGetTypeID()) {
        const void* registration = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0);
        const void* number = nullptr;
        if (CFGetTypeID(registration) == CFDictionaryGetTypeID() &&
            CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(registration), CFSTR("version"), &number) &&
            CFGetTypeID(number) == CFNumberGetTypeID())
            CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &version);
    }
    if (info)
        CFRelease(info);
    return version;
}

// ---- Dispatch

ComponentResult TandemComponent::dispatch(SInt16 selector, const ComponentParameters& params)
{
    // Slots hold the arguments last first; the instance is the last slot.
    auto arg = [&params](int slot) { return params.params[slot]; };
    // Refuses a call whose parameter block is smaller than count long-sized slots, before any slot
    // is read.
    auto slots = [&params](int count) {
        if (params.paramSize < count * int(sizeof(long)))
            throw MacOSException(paramErr);
    };
    switch (selector) {
    case kAudioUnitInitializeSelect:
        slots(1);
        // A plug-in already running is left alone, so a second Initialize does nothing. Resuming
        // refreshes latency, tail time and MIDI interest.
        if (!plugIn->isResumed()) {
            plugIn->resume();
            updateInitialDelayAndTailTimes();
            wantsMidi = plugIn->wantsMidi();
        }
        return noErr;
    case kAudioUnitUninitializeSelect:
        slots(1);
        if (plugIn->isResumed())
            plugIn->suspend();
        return noErr;
    case kAudioUnitGetPropertyInfoSelect: {
        slots(6);
        auto* outWritable = ComponentSlotTo<Boolean*>(arg(0));
        auto* outSize = ComponentSlotTo<UInt32*>(arg(1));
        // Either output pointer may be null. Both are zeroed first, so the caller sees 0 if
        // getPropertyInfo throws.
        if (outWritable)
            *outWritable = false;
        if (outSize)
            *outSize = 0;
        bool readable = false, writable = false;
        UInt32 size = 0, infoSize = 0;
        // Slot 4 holds the property ID, slot 3 the scope and slot 2 the element.
        getPropertyInfo(ComponentSlotTo<UInt32>(arg(4)), ComponentSlotTo<UInt32>(arg(3)),
                        ComponentSlotTo<UInt32>(arg(2)), readable, writable, size, infoSize);
        if (outSize)
            *outSize = infoSize;
        if (outWritable)
            *outWritable = writable;
        return noErr;
    }
    case kAudioUnitGetPropertySelect:
        slots(6);
        // Slot 0 holds the size pointer, slot 1 the data, then element, scope and ID in slots 2 to
        // 4; setProperty below uses the same layout with a plain size.
        getProperty(ComponentSlotTo<UInt32*>(arg(0)), ComponentSlotTo<void*>(arg(1)), ComponentSlotTo<UInt32>(arg(2)),
                    ComponentSlotTo<UInt32>(arg(3)), ComponentSlotTo<UInt32>(arg(4)));
        return noErr;
    case kAudioUnitSetPropertySelect:
        slots(6);
        setProperty(ComponentSlotTo<UInt32>(arg(0)), ComponentSlotTo<const void*>(arg(1)),
                    ComponentSlotTo<UInt32>(arg(2)), ComponentSlotTo<UInt32>(arg(3)), ComponentSlotTo<UInt32>(arg(4)));
        return noErr;
    case kAudioUnitGetParameterSelect: {
        slots(5);
        // Slot 3 holds the ID and slot 2 the scope. Both are checked before the plug-in is asked.
        const auto id = ComponentSlotTo<AudioUnitParameterID>(arg(3));
        checkParameterScope(ComponentSlotTo<AudioUnitScope>(arg(2)), id);
        auto* outValue = ComponentSlotTo<AudioUnitParameterValue*>(arg(0));
        checkOrThrow(outValue != nullptr, paramErr);
        *outValue = scaleToAUParameter(VstInt32(id), plugIn->getParameter(VstInt32(id)));
        return noErr;
    }
    case kAudioUnitSetParameterSelect: {
        slots(6);
        // Slot 4 holds the ID, slot 3 the scope and slot 1 the value.
        const auto id = ComponentSlotTo<AudioUnitParameterID>(arg(4));
        checkParameterScope(ComponentSlotTo<AudioUnitScope>(arg(3)), id);
        plugIn->setParameter(VstInt32(id), scaleFromAUParameter(VstInt32(id), ComponentSlotTo<float>(arg(1))));
        return noErr;
    }
    case kAudioUnitResetSelect:
        slots(3);
        checkOrThrow(ComponentSlotTo<AudioUnitScope>(arg(1)) == kAudioUnitScope_Global, kAudioUnitErr_InvalidScope);
        // A suspend-and-resume pair clears a running plug-in's state and refreshes the derived
        // values. The render position below is forgotten even when the plug-in is not running.
        if (plugIn->isResumed()) {
            plugIn->suspend();
            plugIn->resume();
            updateInitialDelayAndTailTimes();
            wantsMidi = plugIn->wantsMidi();
        }
        lastRenderSampleTime = kNoRenderYet;
        return noErr;
    case kAudioUnitAddPropertyListenerSelect:
        slots(4);
        // Kept in a fixed array. Past kMaxListeners the host gets memFullErr, and duplicates are
        // stored and called once each.
        checkOrThrow(propertyListenerCount < kMaxListeners, memFullErr);
        propertyListeners[propertyListenerCount++] =
            Listener{ComponentSlotTo<AudioUnitPropertyID>(arg(2)),
                     ComponentSlotTo<AudioUnitPropertyListenerProc>(arg(1)), ComponentSlotTo<void*>(arg(0))};
        return noErr;
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: {
        slots(4);
        const Listener gone{ComponentSlotTo<AudioUnitPropertyID>(arg(2)),
                            ComponentSlotTo<AudioUnitPropertyListenerProc>(arg(1)), ComponentSlotTo<void*>(arg(0))};
        SInt32 kept = 0;
        // Removes every entry that matches the ID, the procedure and the user data, compacting in
        // place and keeping the order of the rest.
        for (SInt32 i = 0; i < propertyListenerCount; ++i) {
            const Listener& l = propertyListeners[i];
            if (!(l.id == gone.id && l.proc == gone.proc && l.userData == gone.userData))
                propertyListeners[kept++] = l;
        }
        propertyListenerCount = kept;
        return noErr;
    }
    case kAudioUnitRenderSelect:
        slots(6);
        // The render status is returned as it is.
        return render(ComponentSlotTo<AudioUnitRenderActionFlags*>(arg(4)),
                      ComponentSlotTo<const AudioTimeStamp*>(arg(3)), ComponentSlotTo<UInt32>(arg(2)),
                      ComponentSlotTo<UInt32>(arg(1)), ComponentSlotTo<AudioBufferList*>(arg(0)));
    case kAudioUnitAddRenderNotifySelect:
        slots(3);
        // Same fixed-size rule as listeners, but an entry is identified by procedure and user data
        // only.
        checkOrThrow(renderNotificationCount < kMaxRenderNotifications, memFullErr);
        renderNotifications[renderNotificationCount++] =
            RenderNotification{ComponentSlotTo<AURenderCallback>(arg(1)), ComponentSlotTo<void*>(arg(0))};
        return noErr;
    case kAudioUnitRemoveRenderNotifySelect: {
        slots(3);
        const RenderNotification gone{ComponentSlotTo<AURenderCallback>(arg(1)), ComponentSlotTo<void*>(arg(0))};
        SInt32 kept = 0;
        for (SInt32 i = 0; i < renderNotificationCount; ++i) {
            const RenderNotification& n = renderNotifications[i];
            if (!(n.proc == gone.proc && n.userData == gone.userData))
                renderNotifications[kept++] = n;
        }
        renderNotificationCount = kept;
        return noErr;
    }
    case kAudioUnitScheduleParametersSelect: {
        slots(3);
        const auto* events = ComponentSlotTo<const AudioUnitParameterEvent*>(arg(1));
        const auto count = ComponentSlotTo<UInt32>(arg(0));
        // A null event list is accepted only with a zero count.
        checkOrThrow(events != nullptr || count == 0, paramErr);
        for (UInt32 i = 0; i < count; ++i) {
            const AudioUnitParameterEvent& event = events[i];
            // Each event is checked as it is reached, so an invalid one throws after earlier
            // events have already been applied.
            checkParameterScope(event.scope, event.parameter);
            // Only immediate events change a value. Other event types are checked and then
            // ignored.
            if (event.eventType == kParameterEvent_Immediate)
                plugIn->setParameter(VstInt32(event.parameter),
                                     scaleFromAUParameter(VstInt32(event.parameter), event.eventValues.immediate.value));
        }
        return noErr;
    }
    case kMusicDeviceMIDIEventSelect:
        slots(5);
        // Slot 0 is passed to midiInput first, followed by slots 3, 2 and 1.
        return midiInput(ComponentSlotTo<UInt32>(arg(0)), ComponentSlotTo<UInt32>(arg(3)),
                         ComponentSlotTo<UInt32>(arg(2)), ComponentSlotTo<UInt32>(arg(1)));
    default:
        // An unknown selector comes back as a status, not as an exception.
        return badComponentSelector;
    }
}

void TandemComponent::checkParameterScope(AudioUnitScope scope, AudioUnitParameterID id) const
{
    checkOrThrow(scope == kAudioUnitScope_Global, kAudioUnitErr_InvalidScope);
    // Parameters exist only in global scope, with IDs from 0 up to the plug-in's count minus one.
    checkOrThrow(id < AudioUnitParameterID(plugIn->getParameterCount()), kAudioUnitErr_InvalidParameter);
}

// ---- Parameter scaling

float TandemComponent::scaleToAUParameter(VstInt32 index, float value) const
{
    // Callers check the index against the parameter count first; parameterInfo has exactly that
    // many entries.
    return ::scaleToAUParameter(parameterInfo[index], value);
}

float TandemComponent::scaleFromAUParameter(VstInt32 index, float value) const
{
    return ::scaleFromAUParameter(parameterInfo[index], value);
}

// ---- Properties

void TandemComponent::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      bool& readable, bool& writable, UInt32& size, UInt32& infoSize)
{
    // Any scope other than input counts output buses, so global scope uses the output count.
    const auto busCount = [this](AudioUnitScope s) {
        return UInt32(s == kAudioUnitScope_Input ? inputBusCount : outputBusCount);
    };
    const UInt32 parameterCount = UInt32(plugIn->getParameterCount());
    const auto global = [scope]() { checkOrThrow(scope == kAudioUnitScope_Global, kAudioUnitErr_InvalidScope); };
    const auto parameterElement = [&]() { checkOrThrow(element < parameterCount, kAudioUnitErr_InvalidElement); };
    // Defaults are readable and not writable; each case sets what differs.
    readable = true;
    writable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        global();
        writable = true;
        size = 8;
        break;
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        checkOrThrow(scope == kAudioUnitScope_Input, kAudioUnitErr_InvalidScope);
        checkOrThrow(element < busCount(kAudioUnitScope_Input), kAudioUnitErr_InvalidElement);
        readable = false;
        writable = true;
        // The connection record and the callback record are both 16 bytes on x86-64.
        size = 16;
        break;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        checkOrThrow(scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Output || scope == kAudioUnitScope_Input,
              kAudioUnitErr_InvalidScope);
        checkOrThrow(element < busCount(scope), kAudioUnitErr_InvalidElement);
        // An input fed by another unit's connection is read-only while that connection is in
        // place.
        writable = scope != kAudioUnitScope_Input || inputConnections[element].sourceAudioUnit == nullptr;
        // 8 bytes for the Float64 rate, 40 for the format record.
        size = id == kAudioUnitProperty_SampleRate ? 8 : 40;
        break;
    case kAudioUnitProperty_ParameterList:
        // 4 bytes per parameter ID. Other scopes get an empty list rather than an error.
        size = scope == kAudioUnitScope_Global ? UInt32(4 * parameterListCount) : 0;
        break;
    case kAudioUnitProperty_ParameterInfo:
        global();
        parameterElement();
        size = sizeof(AudioUnitParameterInfo);
        break;
    case kAudioUnitProperty_ElementCount:
        size = 4;
        break;
    case kAudioUnitProperty_Latency:
        global();
        size = 8;
        break;
    case kAudioUnitProperty_SupportedNumChannels:
        // Existence is checked before scope, so a unit without channel infos reports
        // InvalidProperty in every scope.
        checkOrThrow(channelInfoCount > 0, kAudioUnitErr_InvalidProperty);
        global();
        size = UInt32(4 * channelInfoCount);
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        global();
        writable = true;
        size = 4;
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        global();
        parameterElement();
        // Only parameters with a name list have value strings.
        checkOrThrow(parameterValueStrings && parameterValueStrings[element], kAudioUnitErr_InvalidParameter);
        size = 8;
        break;
    case kAudioUnitProperty_TailTime:
        global();
        checkOrThrow(hasTail, kAudioUnitErr_InvalidProperty);
        size = 8;
        break;
    case kAudioUnitProperty_BypassEffect:
        global();
        checkOrThrow(canBypass, kAudioUnitErr_InvalidProperty);
        writable = true;
        size = 4;
        break;
    case kAudioUnitProperty_LastRenderError:
    case kMusicDeviceProperty_InstrumentCount:
        global();
        size = 4;
        break;
    case kAudioUnitProperty_FactoryPresets:
        global();
        checkOrThrow(factoryPresetList && CFArrayGetCount(factoryPresetList) > 0, kAudioUnitErr_InvalidProperty);
        size = 8;
        break;
    case kAudioUnitProperty_HostCallbacks:
        global();
        writable = true;
        // A size of 0 lets any caller buffer pass the checks in getProperty and setProperty.
        // infoSize reports the full record, and the early return skips the final assignment.
        size = 0;
        infoSize = sizeof(HostCallbackInfo);
        return;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        global();
        writable = true;
        size = 4;
        // 4 is the minimum checked; infoSize reports the whole preset record.
        infoSize = sizeof(AUPreset);
        return;
    case kAudioUnitProperty_ElementName:
        // Element names exist only if bus 0 on either side has a name.
        checkOrThrow(inputBusNames[0] || outputBusNames[0], kAudioUnitErr_InvalidProperty);
        checkOrThrow(scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output, kAudioUnitErr_InvalidScope);
        checkOrThrow(element < busCount(scope), kAudioUnitErr_InvalidElement);
        checkOrThrow((scope == kAudioUnitScope_Input ? inputBusNames : outputBusNames)[element] != nullptr,
              kAudioUnitErr_InvalidElement);
        size = 8;
        break;
    case kAudioUnitProperty_CocoaUI:
        global();
        checkOrThrow(plugIn->hasEditor(), kAudioUnitErr_InvalidProperty);
        size = sizeof(AudioUnitCocoaViewInfo);
        break;
    case kAudioUnitProperty_ParameterStringFromValue:
    case kAudioUnitProperty_ParameterValueFromString:
        global();
        parameterElement();
        checkOrThrow(hasExtensions, kAudioUnitErr_InvalidProperty);
        // 24 bytes, the size of both conversion request records.
        size = 24;
        break;
    default:
        throw MacOSException(kAudioUnitErr_InvalidProperty);
    }
    infoSize = size;
}

void TandemComponent::getProperty(UInt32* ioSize, void* data, AudioUnitElement element, AudioUnitScope scope,
                                  AudioUnitPropertyID id)
{
    // ioSize is required. data may be null, which asks only for the size.
    checkOrThrow(ioSize != nullptr, paramErr);
    bool readable = false, writable = false;
    UInt32 size = 0, infoSize = 0;
    getPropertyInfo(id, scope, element, readable, writable, size, infoSize);
    checkOrThrow(readable, kAudioUnitErr_InvalidProperty);
    const UInt32 callerSize = *ioSize;
    *ioSize = size;
    if (!data)
        return;
    // The caller's buffer must hold at least the checked size. For host callbacks and presets that
    // size is 0 or 4, and the real amount is handled in their cases.
    checkOrThrow(callerSize >= size, kAudioUnitErr_InvalidPropertyValue);

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        *static_cast<CFPropertyListRef*>(data) = createPresetDictionary();
        break;
    case kAudioUnitProperty_SampleRate:
        *static_cast<Float64*>(data) = streamFormat.mSampleRate;
        break;
    case kAudioUnitProperty_StreamFormat: {
        AudioStreamBasicDescription format = streamFormat;
        // All buses share one format and only the channel count differs. For example, a mono input
        // bus reports the default stereo format with 1 channel.
        format.mChannelsPerFrame =
            UInt32((scope == kAudioUnitScope_Input ? inputBusChannels : outputBusChannels)[element]);
        std::memcpy(data, &format, sizeof format);
        break;
    }
    case kAudioUnitProperty_ParameterList:
        if (scope == kAudioUnitScope_Global)
            std::memcpy(data, parameterList, sizeof(SInt32) * std::size_t(parameterListCount));
        break;
    case kAudioUnitProperty_ParameterInfo:
        std::memcpy(data, &parameterInfo[element], sizeof(AudioUnitParameterInfo));
        break;
    case kAudioUnitProperty_ElementCount:
        *static_cast<UInt32*>(data) = UInt32(scope == kAudioUnitScope_Input    ? inputBusCount
                                             : scope == kAudioUnitScope_Output ? outputBusCount
                                                                               : 0);
        break;
    case kAudioUnitProperty_Latency:
        // Recomputed on every read, so a delay changed since the last notification is still
        // reported correctly.
        latencySeconds = plugIn->getInitialDelay() / streamFormat.mSampleRate;
        *static_cast<Float64*>(data) = latencySeconds;
        break;
    case kAudioUnitProperty_SupportedNumChannels:
        std::memcpy(data, channelInfos, sizeof(AUChannelInfo) * std::size_t(channelInfoCount));
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        *static_cast<UInt32*>(data) = UInt32(maxFramesPerSlice);
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        *static_cast<CFArrayRef*>(data) = static_cast<CFArrayRef>(CFRetain(parameterValueStrings[element]));
        break;
    case kAudioUnitProperty_TailTime:
        updateTailTime();
        *static_cast<Float64*>(data) = tailSeconds;
        break;
    case kAudioUnitProperty_BypassEffect:
        *static_cast<UInt32*>(data) = bypassed ? 1 : 0;
        break;
    case kAudioUnitProperty_LastRenderError:
    case kMusicDeviceProperty_InstrumentCount:
        *static_cast<UInt32*>(data) = 0;
        break;
    case kAudioUnitProperty_FactoryPresets:
        *static_cast<CFArrayRef*>(data) = static_cast<CFArrayRef>(CFRetain(factoryPresetList));
        break;
    case kAudioUnitProperty_HostCallbacks: {
        // Copies no more than the caller's buffer holds and reports how much was copied.
        const UInt32 count = callerSize < sizeof hostCallbacks ? callerSize : UInt32(sizeof hostCallbacks);
        std::memcpy(data, &hostCallbacks, count);
        *ioSize = count;
        break;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        *ioSize = callerSize;
        getPreset(id, ioSize, data);
        break;
    case kAudioUnitProperty_ElementName:
        *static_cast<CFStringRef*>(data) = static_cast<CFStringRef>(
            CFRetain((scope == kAudioUnitScope_Input ? inputBusNames : outputBusNames)[element]));
        break;
    case kAudioUnitProperty_CocoaUI:
        if (!fillTandemViewInfo(bundle->directory(), *static_cast<AudioUnitCocoaViewInfo*>(data)))
            throw std::bad_alloc();
        break;
    case kAudioUnitProperty_ParameterStringFromValue:
        parameterStringFromValue(*static_cast<AudioUnitParameterStringFromValue*>(data));
        break;
    case kAudioUnitProperty_ParameterValueFromString:
        parameterValueFromString(*static_cast<AudioUnitParameterValueFromString*>(data));
        break;
    default:
        throw MacOSException(kAudioUnitErr_InvalidProperty);
    }
}

void TandemComponent::setProperty(UInt32 size, const void* data, AudioUnitElement element, AudioUnitScope scope,
                                  AudioUnitPropertyID id)
{
    bool readable = false, writable = false;
    UInt32 propertySize = 0, infoSize = 0;
    // The same table decides writability and the minimum size accepted.
    getPropertyInfo(id, scope, element, readable, writable, propertySize, infoSize);
    checkOrThrow(writable, kAudioUnitErr_InvalidProperty);
    checkOrThrow(size >= propertySize, kAudioUnitErr_InvalidPropertyValue);
    checkOrThrow(data != nullptr || size == 0, paramErr);

    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        loadPresetDictionary(*static_cast<const CFPropertyListRef*>(data));
        break;
    case kAudioUnitProperty_MakeConnection:
        makeConnection(element, *static_cast<const AudioUnitConnection*>(data));
        break;
    case kAudioUnitProperty_SetRenderCallback:
        setRenderCallback(element, *static_cast<const AURenderCallbackStruct*>(data));
        break;
    case kAudioUnitProperty_SampleRate:
        updateSampleRate(*static_cast<const Float64*>(data));
        break;
    case kAudioUnitProperty_StreamFormat:
        updateFormat(scope, element, *static_cast<const AudioStreamBasicDescription*>(data));
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        updateMaxFramesPerSlice(*static_cast<const SInt32*>(data));
        break;
    case kAudioUnitProperty_BypassEffect:
        // Any nonzero value turns bypass on.
        bypassed = *static_cast<const UInt32*>(data) != 0;
        plugIn->setBypass(bypassed);
        break;
    case kAudioUnitProperty_HostCallbacks: {
        HostCallbackInfo fresh;
        std::memset(&fresh, 0, sizeof fresh);
        // A shorter record from the host leaves the remaining callbacks zero, and extra bytes are
        // ignored.
        std::memcpy(&fresh, data, size < sizeof fresh ? size : sizeof fresh);
        // Listeners hear only of a real change, so setting the same callbacks twice notifies once.
        if (std::memcmp(&fresh, &hostCallbacks, sizeof fresh) != 0) {
            hostCallbacks = fresh;
            propertyChanged(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0);
        }
        break;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        setPreset(size, data);
        break;
    default:
        throw MacOSException(kAudioUnitErr_InvalidProperty);
    }
}

// ---- String conversions

void TandemComponent::parameterStringFromValue(AudioUnitParameterStringFromValue& request)
{
    const AudioUnitParameterID id = request.inParamID;
    checkOrThrow(id < AudioUnitParameterID(plugIn->getParameterCount()), kAudioUnitErr_InvalidParameter);
    // Cleared first, so the caller finds null if a later step throws.
    request.outString = nullptr;
    char text[kWrapperValueTextBytes] = {};
    // With a value, the plug-in formats that value after it is turned into the plug-in's 0..1.
    // Without one, the plug-in's current display text is used.
    if (request.inValue) {
        if (!plugIn->parameterValueToString(VstInt32(id), scaleFromAUParameter(VstInt32(id), *request.inValue), text))
            throw MacOSException(kAudioUnitErr_InvalidProperty);
    } else {
        char display[kVstMaxProgNameLen + 1] = {};
        plugIn->getParameterDisplay(VstInt32(id), display);
        // Copies the smaller of the two sizes and forces a final zero, so the text always ends
        // inside the buffer.
        std::memcpy(text, display, sizeof display < sizeof text ? sizeof display : sizeof text);
        text[sizeof text - 1] = 0;
    }
    const char* start = text;
    // Leading spaces are dropped. The caller owns the string it receives.
    while (*start == ' ')
        ++start;
    request.outString = CFStringCreateWithCString(nullptr, start, kCFStringEncodingMacRoman);
}

void TandemComponent::parameterValueFromString(AudioUnitParameterValueFromString& request)
{
    const AudioUnitParameterID id = request.inParamID;
    checkOrThrow(id < AudioUnitParameterID(plugIn->getParameterCount()), kAudioUnitErr_InvalidParameter);
    request.outValue = 0;
    char text[kWrapperTextValueBytes] = {};
    // Fails for text that does not fit the buffer or has no Mac Roman form.
    if (!CFStringGetCString(request.inString, text, sizeof text, kCFStringEncodingMacRoman))
        throw MacOSException(kAudioUnitErr_InvalidProperty);
    float value = 0;
    if (!plugIn->parameterStringToValue(VstInt32(id), text, value) || !isStandardFloat(value))
        throw MacOSException(kAudioUnitErr_InvalidProperty);
    // The plug-in's 0..1 value goes back on the host's range: 0.25 on a range of 0..100 gives 25.
    request.outValue = scaleToAUParameter(VstInt32(id), value);
}

// ---- Latency and tail

void TandemComponent::updateInitialDelayAndTailTimes()
{
    const double latency = plugIn->getInitialDelay() / streamFormat.mSampleRate;
    // Listeners hear of a latency change only when the new value differs.
    if (!(latency == latencySeconds)) {
        latencySeconds = latency;
        propertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    }
    if (updateTailTime())
        propertyChanged(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0);
}

bool TandemComponent::updateTailTime()
{
    // A unit without a tail never reports a change.
    if (!hasTail)
        return false;
    const double tail = plugIn->getTailSize() / streamFormat.mSampleRate;
    // Returns whether the value changed, so callers notify only on a change.
    if (tail == tailSeconds)
        return false;
    tailSeconds = tail;
    return true;
}

// ---- Notifications

void TandemComponent::propertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // With no registered listener, the change goes out as a general property event instead.
    if (propertyListenerCount == 0) {
        AudioUnitEvent event;
        std::memset(&event, 0, sizeof event);
        event.mEventType = kAudioUnitEvent_PropertyChange;
        event.mArgument.mProperty = AudioUnitProperty{componentInstance, id, scope, element};
        AUEventListenerNotify(nullptr, nullptr, &event);
        return;
    }
    // A listener may add or remove listeners: walk a copy of this moment's list.
    Listener current[kMaxListeners];
    const SInt32 count = propertyListenerCount;
    std::memcpy(current, propertyListeners, sizeof(Listener) * std::size_t(count));
    for (SInt32 i = 0; i < count; ++i)
        if (current[i].id == id && current[i].proc)
            current[i].proc(current[i].userData, componentInstance, id, scope, element);
}

void TandemComponent::postParameterEvent(AudioUnitEventType type, VstInt32 index)
{
    AudioUnitEvent event;
    std::memset(&event, 0, sizeof event);
    event.mEventType = type;
    // Parameter events always name global scope, element 0.
    event.mArgument.mParameter = AudioUnitParameter{componentInstance, AudioUnitParameterID(index),
                                                    kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &event);
}

// ---- VSTHost

void TandemComponent::getVendor(VSTPlugIn&, char* text)
{
    if (text)
        std::memcpy(text, kVendorName, sizeof kVendorName);
}

void TandemComponent::getProduct(VSTPlugIn&, char* text)
{
    // 7 bytes: the six letters plus the terminating zero.
    if (text)
        std::memcpy(text, "Tandem", 7);
}

VstInt32 TandemComponent::getVersion(VSTPlugIn&) { return 0x10000; }

bool TandemComponent::canDo(VSTPlugIn&, const char* text)
{
    if (!text)
        return false;
    for (const char* known : kHostCanDos)
        if (std::strcmp(text, known) == 0)
            return true;
    return false;
}

VstTimeInfo* TandemComponent::getTimeInfo(VSTPlugIn&, VstInt32)
{
    // The sample rate is refreshed on every request, so it follows rate changes.
    timeInfo.sampleRate = streamFormat.mSampleRate;
    return &timeInfo;
}

void TandemComponent::beginEdit(VSTPlugIn& handle, VstInt32 index)
{
    // Indices outside the plug-in's range are ignored instead of posted.
    if (index >= 0 && index < handle.getParameterCount())
        postParameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, index);
}

void TandemComponent::automate(VSTPlugIn&, VstInt32 index, float)
{
    const AudioUnitParameter parameter{componentInstance, AudioUnitParameterID(index), kAudioUnitScope_Global, 0};
    // Parameter listeners are told first. If that fails, an exception is thrown and the change
    // event is not posted.
    const OSStatus error = AUParameterListenerNotify(nullptr, nullptr, &parameter);
    if (error != noErr)
        throw MacOSException(error);
    postParameterEvent(kAudioUnitEvent_ParameterValueChange, index);
}

void TandemComponent::endEdit(VSTPlugIn& handle, VstInt32 index)
{
    if (index >= 0 && index < handle.getParameterCount())
        postParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, index);
}

// Every pin is reported as connected.
bool TandemComponent::isIOPinConnected(VSTPlugIn&, bool, VstInt32) { return true; }

void TandemComponent::idle(VSTPlugIn&) {}

void TandemComponent::updateDisplay(VSTPlugIn&)
{
    // Both preset properties are announced together, and only when the current preset changed.
    if (updateCurrentAUPreset()) {
        propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    }
}

bool TandemComponent::resizeWindow(VSTPlugIn&, VstInt32 width, VstInt32 height)
{
    // The size reaches the view only if one is open; true is returned either way.
    if (view)
        resizeTandemView(view, width, height);
    return true;
}

void TandemComponent::idleTimerAction(EventLoopTimerRef, void* userData)
{
    auto* component = static_cast<TandemComponent*>(userData);
    // A tick that arrives with no component or no plug-in does nothing.
    if (component && component->plugIn)
        component->plugIn->idle();
}

// ---- The view

AUView* TandemComponent::createView()
{
    try {
        // Any existing view is dropped first, so only one exists at a time.
        if (view)
            dropView();
        int width = 0, height = 0;
        plugIn->getEditorDimensions(width, height);
        view = openTandemView(*this, width, height);
        return view;
    } catch (...) {
        if (view)
            detachTandemView(view);
        view = nullptr;
        return nullptr;
    }
}

void TandemComponent::dropView()
{
    try {
        // Errors from closing the editor are swallowed, so the view is still detached and cleared.
        plugIn->closeEditor();
    } catch (...) {
    }
    if (view)
        detachTandemView(view);
    view = nullptr;
}
