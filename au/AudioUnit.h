// AudioUnit calls as a component sees them: selectors, property identifiers,
// scopes, error codes, records (x86-64 layouts), flags and units.
#pragma once

#include <cstddef>

#include "au/Components.h"
#include "au/CoreAudioTypes.h"

// Every AudioUnit is a ComponentInstance, a pointer to the host-owned ComponentInstanceRecord.
// Each AudioUnit call therefore reaches that record's entry and storage, and a null unit is
// refused as badComponentInstance before any entry runs.
typedef ComponentInstance AudioUnit;
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
// A parameter value crosses the entry as a Float32 in the first four bytes of a pointer-wide slot,
// copied by ComponentSlotFrom. AudioUnitSetParameter passes it that way, so an entry must read it
// back with ComponentSlotTo<Float32>, not with an integer cast.
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AUParameterEventType;
typedef UInt32 AudioUnitEventType;
typedef UInt32 MusicDeviceInstrumentID;

// Component types, the `componentType` of a registration.
enum : OSType {
    // Each component type is FourCC applied to a four-character string, giving the OSType a
    // registration stores in ComponentDescription::componentType.
    kAudioUnitType_Output = FourCC("auou"),
    kAudioUnitType_MusicDevice = FourCC("aumu"),
    kAudioUnitType_MusicEffect = FourCC("aumf"),
    kAudioUnitType_FormatConverter = FourCC("aufc"),
    kAudioUnitType_Effect = FourCC("aufx"),
    kAudioUnitType_Mixer = FourCC("aumx"),
    kAudioUnitType_Panner = FourCC("aupn"),
    kAudioUnitType_Generator = FourCC("augn"),
    kAudioUnitType_OfflineEffect = FourCC("auol"),
    kAudioUnitType_MIDIProcessor = FourCC("aumi"),
    kAudioUnitCarbonViewComponentType = FourCC("auvw"),
};

// Entry selectors (ComponentParameters::what).
enum : SInt16 {
    // Entry selectors share ComponentParameters::what (SInt16) with the universal Component
    // Manager selectors. Those are negative (-1 to -7), so every value here is non-negative and
    // the two sets never overlap. The 0x0000 range value is not a call itself.
    kAudioUnitRange = 0x0000,
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    kAudioUnitAddPropertyListenerSelect = 0x000A,
    kAudioUnitRemovePropertyListenerSelect = 0x000B,
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitAddRenderNotifySelect = 0x000F,
    kAudioUnitRemoveRenderNotifySelect = 0x0010,
    kAudioUnitScheduleParametersSelect = 0x0011,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012,
    kAudioUnitComplexRenderSelect = 0x0013,
    kAudioUnitProcessSelect = 0x0014,
    kAudioUnitProcessMultipleSelect = 0x0015,

    // MusicDevice calls start at 0x0100. MusicDeviceMIDIEvent fills five slots: unit, status,
    // data1, data2 and offset, each widened to a long.
    kMusicDeviceRange = 0x0100,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDevicePrepareInstrumentSelect = 0x0103,
    kMusicDeviceReleaseInstrumentSelect = 0x0104,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106,

    // The view component's entry; the wrapper refuses all of them.
    kAudioUnitCarbonViewRange = 0x0300,
    kAudioUnitCarbonViewCreateSelect = 0x0301,
    kAudioUnitCarbonViewSetEventListenerSelect = 0x0302,
};

// Scope and element travel as separate UInt32 slots in every property, parameter and reset call. A
// property is therefore named by the triple of ID, scope and element.
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
    kAudioUnitScope_Note = 5,
    kAudioUnitScope_Layer = 6,
    kAudioUnitScope_LayerItem = 7,
};

// Property IDs leave gaps (7, 9, 10, 17, 41–44) with no names here.
// kMusicDeviceProperty_InstrumentCount starts its own block at 1000, away from the generic IDs.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_FastDispatch = 5,
    kAudioUnitProperty_CPULoad = 6,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_SetExternalBuffer = 15,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_GetUIComponentList = 18,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_FactoryPresets = 24,
    kAudioUnitProperty_ContextName = 25,
    kAudioUnitProperty_RenderQuality = 26,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_CurrentPreset = 28,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_ParameterStringFromValue = 33,
    kAudioUnitProperty_ParameterIDName = 34,
    kAudioUnitProperty_ParameterClumpName = 35,
    kAudioUnitProperty_PresentPreset = 36,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_ParameterValueFromString = 38,
    kAudioUnitProperty_IconLocation = 39,
    kAudioUnitProperty_PresentationLatency = 40,
    kAudioUnitProperty_DependentParameters = 45,
    kAudioUnitProperty_AUHostIdentifier = 46,
    kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
    kAudioUnitProperty_MIDIOutputCallback = 48,
    kAudioUnitProperty_InputSamplesInOutput = 49,
    kAudioUnitProperty_ClassInfoFromDocument = 50,

    kMusicDeviceProperty_InstrumentCount = 1000,
};

// These codes are negative OSStatus values, returned through the entry as a 32-bit
// ComponentResult.
enum : OSStatus {
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_IllegalInstrument = -10873,
    kAudioUnitErr_InstrumentTypeNotFound = -10872,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_UnknownFileType = -10870,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847,
};

// Action flags are single bits, and hosts and components read and write them through the
// ioActionFlags pointer of AudioUnitRender and AURenderCallback. Bits 0, 1 and 10 and above have
// no names here.
enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
    kAudioOfflineUnitRenderAction_Preflight = 1u << 5,
    kAudioOfflineUnitRenderAction_Render = 1u << 6,
    kAudioOfflineUnitRenderAction_Complete = 1u << 7,
    kAudioUnitRenderAction_PostRenderError = 1u << 8,
    kAudioUnitRenderAction_DoNotCheckRenderArgs = 1u << 9,
};

// Units run from 0 to 26 and fill AudioUnitParameterInfo::unit. They are plain numbers, not bits,
// so compare them by equality.
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

enum : AudioUnitParameterOptions {
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_OmitFromPresets = 1u << 13,
    kAudioUnitParameterFlag_PlotHistory = 1u << 14,
    kAudioUnitParameterFlag_MeterReadOnly = 1u << 15,
    // DisplayMask is 0x470000: bits 16–18 hold a display-curve number (1 to 5 below), and bit 22
    // is DisplayLogarithmic. The curves are values, not bits, so test with (flags & DisplayMask)
    // == X. For example, 0xC8030000 & 0x470000 gives 0x30000, which is DisplayCubed. Testing it
    // with & against DisplaySquareRoot would also match, wrongly.
    kAudioUnitParameterFlag_DisplayMask = (7u << 16) | (1u << 22),
    kAudioUnitParameterFlag_DisplaySquareRoot = 1u << 16,
    kAudioUnitParameterFlag_DisplaySquared = 2u << 16,
    kAudioUnitParameterFlag_DisplayCubed = 3u << 16,
    kAudioUnitParameterFlag_DisplayCubeRoot = 4u << 16,
    kAudioUnitParameterFlag_DisplayExponential = 5u << 16,
    kAudioUnitParameterFlag_HasClump = 1u << 20,
    kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
    kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22,
    kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
    kAudioUnitParameterFlag_NonRealTime = 1u << 24,
    kAudioUnitParameterFlag_CanRamp = 1u << 25,
    kAudioUnitParameterFlag_ExpertMode = 1u << 26,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28,
    kAudioUnitParameterFlag_IsElementMeta = 1u << 29,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

// The event type chooses the live member of AudioUnitParameterEvent::eventValues: Immediate means
// immediate, and Ramped means ramp.
enum : AUParameterEventType {
    kParameterEvent_Immediate = 1,
    kParameterEvent_Ramped = 2,
};

// The event type chooses the live member of AudioUnitEvent::mArgument. AUEventListenerNotify reads
// mProperty only for PropertyChange and mParameter for every other type. A new event type that
// carries a property would need that test changed too.
enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

enum : UInt32 { kAudioUnitClumpID_System = 0 };
// A value for AudioUnitParameterNameInfo::inDesiredLength, which is signed so that -1 fits.
enum : SInt32 { kAudioUnitParameterName_Full = -1 };

// Callbacks a host hands in (properties 23 and 27, selectors 10, 15, 18).
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);
// The listener receives the same unit, ID, scope and element fields that an AudioUnitProperty
// record carries.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

// The 32-byte form the wrapper stores: hosts that send the later 40-byte
// form (with a transportStateProc2 after these) have it cut to 32 bytes.
struct HostCallbackInfo {
    // Passed as inHostUserData, the first argument, to each of the three procs that follow. Any of
    // the procs may be null when the host offers no such callback.
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
};

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// Eight bytes for the pointer and four each for the two numbers make 16, with destInputNumber at
// offset 12, as the checks below pin.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

struct AUChannelInfo {
    // Two SInt16 counts in four bytes. The property 13 data is an array of these pairs.
    SInt16 inChannels;
    SInt16 outChannels;
};

struct AudioUnitParameterInfo {
    // The 52-byte name leaves the offset at 52, so four padding bytes put unitName at 56. The
    // layout then runs: clumpID at 64, four more padding bytes, cfNameString at 72, then unit,
    // min, max and default at 80, 84, 88 and 92. flags sits at 96, and tail padding brings the
    // total to 104.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

struct AUPreset {
    // Four padding bytes after presetNumber put presetName at 8, for 16 bytes in all.
    SInt32 presetNumber;
    CFStringRef presetName;
};

struct AudioUnitParameterStringFromValue {
    // Four padding bytes follow inParamID, so inValue lands at 8 and outString at 16, for 24
    // bytes.
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
};

struct AudioUnitParameterValueFromString {
    // outValue sits at 16 after the 8-aligned inString, and four bytes of tail padding give 24.
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};

struct AudioUnitParameterNameInfo {
    // inID and inDesiredLength fill the first eight bytes exactly, so outName sits at 8 with no
    // padding, for 16 bytes.
    AudioUnitParameterID inID;
    SInt32 inDesiredLength;
    CFStringRef outName;
};

struct AudioUnitExternalBuffer {
    // An 8-byte pointer plus a UInt32 plus four bytes of tail padding make 16.
    Byte* buffer;
    UInt32 size;
};

// The four UInt32 header fields take 16 bytes, so eventValues starts at 16. The union is as large
// as ramp (4 × 4 = 16), not immediate (8), so the record is 32 bytes.
struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union {
        struct {
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// What a notification names: a parameter or a property of one instance.
struct AudioUnitParameter {
    // Notifications find host services through mAudioUnit. With a null mAudioUnit, or with a host
    // that lends no notifyParameter, AUParameterListenerNotify returns noErr and nobody hears of
    // the change.
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// Same shape as AudioUnitParameter: a pointer, then three UInt32s and four padding bytes, 24 bytes
// in all.
struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    // The pointer inside mArgument forces 8-byte alignment. Four bytes of padding therefore follow
    // mEventType, the union starts at 8, and 8 + 24 gives 32.
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

// The sizes the property table reports, and the fields the wrapper reaches into.
static_assert(sizeof(AudioUnitParameterInfo) == 104, "AudioUnitParameterInfo is 104 bytes");
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, clumpID) == 64, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, cfNameString) == 72, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, unit) == 80, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, minValue) == 84, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, maxValue) == 88, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, defaultValue) == 92, "AudioUnitParameterInfo layout");
static_assert(offsetof(AudioUnitParameterInfo, flags) == 96, "AudioUnitParameterInfo layout");
// Four pointers, 4 × 8 = 32 bytes.
static_assert(sizeof(HostCallbackInfo) == 32, "HostCallbackInfo is 32 bytes");
static_assert(sizeof(AURenderCallbackStruct) == 16, "AURenderCallbackStruct is 16 bytes");
// This check fixes the 16 bytes of AudioUnitConnection and its last field at offset 12.
static_assert(sizeof(AudioUnitConnection) == 16 && offsetof(AudioUnitConnection, destInputNumber) == 12,
              "AudioUnitConnection layout");
static_assert(sizeof(AUChannelInfo) == 4, "AUChannelInfo is 4 bytes");
static_assert(sizeof(AUPreset) == 16 && offsetof(AUPreset, presetName) == 8, "AUPreset layout");
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24, "AudioUnitParameterStringFromValue is 24 bytes");
static_assert(offsetof(AudioUnitParameterStringFromValue, inValue) == 8, "AudioUnitParameterStringFromValue layout");
static_assert(offsetof(AudioUnitParameterStringFromValue, outString) == 16, "AudioUnitParameterStringFromValue layout");
static_assert(sizeof(AudioUnitParameterValueFromString) == 24, "AudioUnitParameterValueFromString is 24 bytes");
static_assert(offsetof(AudioUnitParameterValueFromString, inString) == 8, "AudioUnitParameterValueFromString layout");
static_assert(offsetof(AudioUnitParameterValueFromString, outValue) == 16, "AudioUnitParameterValueFromString layout");
static_assert(sizeof(AudioUnitParameterNameInfo) == 16, "AudioUnitParameterNameInfo is 16 bytes");
static_assert(sizeof(AudioUnitExternalBuffer) == 16, "AudioUnitExternalBuffer is 16 bytes");
// These checks fix the 16-byte header and union size worked out at the struct.
static_assert(sizeof(AudioUnitParameterEvent) == 32 && offsetof(AudioUnitParameterEvent, eventValues) == 16,
              "AudioUnitParameterEvent layout");
static_assert(sizeof(AudioUnitParameter) == 24 && sizeof(AudioUnitProperty) == 24, "notification targets");
static_assert(sizeof(AudioUnitEvent) == 32 && offsetof(AudioUnitEvent, mArgument) == 8, "AudioUnitEvent layout");
// Bit 31 (0x80000000), bit 30 (0x40000000) and bit 27 (0x08000000) combine to 0xC8000000. Moving
// any of these three flags breaks this check.
static_assert((kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
               kAudioUnitParameterFlag_HasCFNameString) == 0xC8000000u,
              "the mapping file's base flags");
