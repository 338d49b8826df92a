// The component's presets: the current preset following the plug-in's
// program name, the preset dictionary, factory presets, converted presets.
#include "auwrapper/TandemComponent.h"

#include "cf/CoreFoundation.h"

#include <cstring>

// ---- The current preset

bool TandemComponent::updateCurrentAUPreset()
{
    char name[kVstMaxProgNameLen + 1] = {};
    plugIn->getCurrentProgramName(name);
    CFStringRef fresh = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
    if (!fresh)
        return false;
    if (currentPreset.presetName && CFStringCompare(fresh, currentPreset.presetName, 0) == kCFCompareEqualTo) {
        CFRelease(fresh);
        return false;
    }
    if (currentPreset.presetName)
        CFRelease(currentPreset.presetName);
    currentPreset = AUPreset{-1, fresh};
    return true;
}

void TandemComponent::updateCurrentVSTProgramName(CFStringRef name)
{
    char text[kWrapperTextValueBytes] = {};
    if (!CFStringGetCString(name, text, sizeof text, kCFStringEncodingMacRoman))
        return;
    text[kVstMaxProgNameLen] = 0;
    plugIn->setCurrentProgramName(text);
}

void TandemComponent::getPreset(AudioUnitPropertyID id, UInt32* ioSize, void* data)
{
    updateCurrentAUPreset();
    if (*ioSize < sizeof(AUPreset)) {
        *static_cast<SInt32*>(data) = currentPreset.presetNumber;
        *ioSize = sizeof(SInt32);
        return;
    }
    AUPreset preset = currentPreset;
    if (id == kAudioUnitProperty_PresentPreset && preset.presetName)
        CFRetain(preset.presetName);
    std::memcpy(data, &preset, sizeof preset);
    *ioSize = sizeof(AUPreset);
}

void TandemComponent::setPreset(UInt32 size, const void* data)
{
    AUPreset given{};
    std::memcpy(&given, data, size < sizeof given ? size : sizeof given);
    if (size < sizeof(AUPreset))
        given.presetName = nullptr;
    if (given.presetNumber < 0) {
        if (given.presetName)
            updateCurrentVSTProgramName(given.presetName);
        if (!updateCurrentAUPreset() && currentPreset.presetNumber == -1)
            return;
        currentPreset.presetNumber = -1;
    } else {
        checkOrThrow(factoryPresetList && given.presetNumber < CFArrayGetCount(factoryPresetList),
              kAudioUnitErr_InvalidPropertyValue);
        // Loading factory presets comes with the FXP/FXB data.
        throw MacOSException(kAudioUnitErr_InvalidPropertyValue);
    }
    propertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    propertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

void TandemComponent::loadOrCreateFactoryPresets() {}

void TandemComponent::convertVSTPresets() {}

CFPropertyListRef TandemComponent::createPresetDictionary()
{
    // A dictionary without the plug-in's state would lose the user's work
    // silently; until presets carry FXP/FXB data there is none to hand out.
    throw MacOSException(kAudioUnitErr_CannotDoInCurrentContext);
}

void TandemComponent::loadPresetDictionary(CFPropertyListRef)
{
    throw MacOSException(kAudioUnitErr_CannotDoInCurrentContext);
}
