// Each number is written out here a second time, from the published values,
// so a typo in either place shows up as a mismatch.
#include "cf/CoreFoundation.h" // declares the same opaque types: both must compile together
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "au/AudioUnit.h"
#include "au/AudioUnitCalls.h"
#include "au/ComponentServices.h"
#include "au/CocoaView.h"

namespace {

// One row of a declaration table: the constant's spelling for failure messages, the value the
// headers give it, and the value written out again here, both held as long long so that signed,
// unsigned and enumerator constants all compare in one type.
struct Entry {
    const char* name;
    long long declared;
    long long expected;
};

// Stringizes the name and widens both values to long long. The widening also checks signedness: a
// flag declared as a signed 32-bit value with the top bit set would widen to a negative number and
// fail against 0x80000000u, which widens to 2147483648.
#define AU_ENTRY(name, value) Entry{#name, static_cast<long long>(name), static_cast<long long>(value)}

// Checks every row's declared value against its written-out value. When `distinct` is set, it also
// fails on any declared value already seen in the same table. Only whole values are compared, so
// flags that share bits but differ as numbers still pass.
void expectTable(const std::vector<Entry>& table, bool distinct)
{
    // Declared values of the rows checked so far in this table. It is local, so a value may repeat
    // across separate calls.
    std::set<long long> seen;
    for (const Entry& e : table) {
        EXPECT_EQ(e.declared, e.expected) << e.name;
        if (distinct) {
            // insert reports false when the value is already present. The message then names the
            // later of the two rows that share it.
            EXPECT_TRUE(seen.insert(e.declared).second) << e.name << " repeats a value";
        }
    }
}

// Selectors of the component entry. Component-level calls are negative, audio unit calls count up
// from 1, and music device and view calls start at 257 and 0x301. Listed numbers skip some values,
// such as 8, 12 and 13, which no constant here claims.
TEST(AuDeclarations, ComponentSelectors)
{
    // Checked as distinct: two selectors with one number would send two calls down the same branch
    // of an entry's dispatch.
    expectTable({
                    AU_ENTRY(kComponentOpenSelect, -1),
                    AU_ENTRY(kComponentCloseSelect, -2),
                    AU_ENTRY(kComponentCanDoSelect, -3),
                    AU_ENTRY(kComponentVersionSelect, -4),
                    AU_ENTRY(kComponentRegisterSelect, -5),
                    AU_ENTRY(kComponentTargetSelect, -6),
                    AU_ENTRY(kComponentUnregisterSelect, -7),
                    AU_ENTRY(kAudioUnitInitializeSelect, 1),
                    AU_ENTRY(kAudioUnitUninitializeSelect, 2),
                    AU_ENTRY(kAudioUnitGetPropertyInfoSelect, 3),
                    AU_ENTRY(kAudioUnitGetPropertySelect, 4),
                    AU_ENTRY(kAudioUnitSetPropertySelect, 5),
                    AU_ENTRY(kAudioUnitGetParameterSelect, 6),
                    AU_ENTRY(kAudioUnitSetParameterSelect, 7),
                    AU_ENTRY(kAudioUnitResetSelect, 9),
                    AU_ENTRY(kAudioUnitAddPropertyListenerSelect, 10),
                    AU_ENTRY(kAudioUnitRemovePropertyListenerSelect, 11),
                    AU_ENTRY(kAudioUnitRenderSelect, 14),
                    AU_ENTRY(kAudioUnitAddRenderNotifySelect, 15),
                    AU_ENTRY(kAudioUnitRemoveRenderNotifySelect, 16),
                    AU_ENTRY(kAudioUnitScheduleParametersSelect, 17),
                    AU_ENTRY(kAudioUnitRemovePropertyListenerWithUserDataSelect, 18),
                    AU_ENTRY(kAudioUnitComplexRenderSelect, 19),
                    AU_ENTRY(kAudioUnitProcessSelect, 20),
                    AU_ENTRY(kAudioUnitProcessMultipleSelect, 21),
                    AU_ENTRY(kMusicDeviceMIDIEventSelect, 257),
                    AU_ENTRY(kMusicDeviceSysExSelect, 258),
                    AU_ENTRY(kMusicDevicePrepareInstrumentSelect, 259),
                    AU_ENTRY(kMusicDeviceReleaseInstrumentSelect, 260),
                    AU_ENTRY(kMusicDeviceStartNoteSelect, 261),
                    AU_ENTRY(kMusicDeviceStopNoteSelect, 262),
                    AU_ENTRY(kAudioUnitCarbonViewCreateSelect, 0x301),
                    AU_ENTRY(kAudioUnitCarbonViewSetEventListenerSelect, 0x302),
                },
                true);
}

// Property identifiers, distinct, running from 0 to 50 with gaps, plus one music device property
// at 1000.
TEST(AuDeclarations, PropertyIdentifiers)
{
    expectTable({
                    AU_ENTRY(kAudioUnitProperty_ClassInfo, 0),
                    AU_ENTRY(kAudioUnitProperty_MakeConnection, 1),
                    AU_ENTRY(kAudioUnitProperty_SampleRate, 2),
                    AU_ENTRY(kAudioUnitProperty_ParameterList, 3),
                    AU_ENTRY(kAudioUnitProperty_ParameterInfo, 4),
                    AU_ENTRY(kAudioUnitProperty_FastDispatch, 5),
                    AU_ENTRY(kAudioUnitProperty_CPULoad, 6),
                    AU_ENTRY(kAudioUnitProperty_StreamFormat, 8),
                    AU_ENTRY(kAudioUnitProperty_ElementCount, 11),
                    AU_ENTRY(kAudioUnitProperty_Latency, 12),
                    AU_ENTRY(kAudioUnitProperty_SupportedNumChannels, 13),
                    AU_ENTRY(kAudioUnitProperty_MaximumFramesPerSlice, 14),
                    AU_ENTRY(kAudioUnitProperty_SetExternalBuffer, 15),
                    AU_ENTRY(kAudioUnitProperty_ParameterValueStrings, 16),
                    AU_ENTRY(kAudioUnitProperty_GetUIComponentList, 18),
                    AU_ENTRY(kAudioUnitProperty_AudioChannelLayout, 19),
                    AU_ENTRY(kAudioUnitProperty_TailTime, 20),
                    AU_ENTRY(kAudioUnitProperty_BypassEffect, 21),
                    AU_ENTRY(kAudioUnitProperty_LastRenderError, 22),
                    AU_ENTRY(kAudioUnitProperty_SetRenderCallback, 23),
                    AU_ENTRY(kAudioUnitProperty_FactoryPresets, 24),
                    AU_ENTRY(kAudioUnitProperty_ContextName, 25),
                    AU_ENTRY(kAudioUnitProperty_RenderQuality, 26),
                    AU_ENTRY(kAudioUnitProperty_HostCallbacks, 27),
                    AU_ENTRY(kAudioUnitProperty_CurrentPreset, 28),
                    AU_ENTRY(kAudioUnitProperty_InPlaceProcessing, 29),
                    AU_ENTRY(kAudioUnitProperty_ElementName, 30),
                    AU_ENTRY(kAudioUnitProperty_CocoaUI, 31),
                    AU_ENTRY(kAudioUnitProperty_SupportedChannelLayoutTags, 32),
                    AU_ENTRY(kAudioUnitProperty_ParameterStringFromValue, 33),
                    AU_ENTRY(kAudioUnitProperty_ParameterIDName, 34),
                    AU_ENTRY(kAudioUnitProperty_ParameterClumpName, 35),
                    AU_ENTRY(kAudioUnitProperty_PresentPreset, 36),
                    AU_ENTRY(kAudioUnitProperty_OfflineRender, 37),
                    AU_ENTRY(kAudioUnitProperty_ParameterValueFromString, 38),
                    AU_ENTRY(kAudioUnitProperty_IconLocation, 39),
                    AU_ENTRY(kAudioUnitProperty_PresentationLatency, 40),
                    AU_ENTRY(kAudioUnitProperty_DependentParameters, 45),
                    AU_ENTRY(kAudioUnitProperty_AUHostIdentifier, 46),
                    AU_ENTRY(kAudioUnitProperty_MIDIOutputCallbackInfo, 47),
                    AU_ENTRY(kAudioUnitProperty_MIDIOutputCallback, 48),
                    AU_ENTRY(kAudioUnitProperty_InputSamplesInOutput, 49),
                    AU_ENTRY(kAudioUnitProperty_ClassInfoFromDocument, 50),
                    AU_ENTRY(kMusicDeviceProperty_InstrumentCount, 1000),
                },
                true);
}

// The eight scopes, numbered 0 to 7 in order and distinct.
TEST(AuDeclarations, Scopes)
{
    expectTable({
                    AU_ENTRY(kAudioUnitScope_Global, 0),
                    AU_ENTRY(kAudioUnitScope_Input, 1),
                    AU_ENTRY(kAudioUnitScope_Output, 2),
                    AU_ENTRY(kAudioUnitScope_Group, 3),
                    AU_ENTRY(kAudioUnitScope_Part, 4),
                    AU_ENTRY(kAudioUnitScope_Note, 5),
                    AU_ENTRY(kAudioUnitScope_Layer, 6),
                    AU_ENTRY(kAudioUnitScope_LayerItem, 7),
                },
                true);
}

// Result codes. The two component errors are written as 32-bit bit patterns cast to SInt32. For
// example, 0x80008001u becomes -2147450879, so the declared constant must also widen to that
// negative number. An unsigned declaration would give 2147516417 and fail.
TEST(AuDeclarations, ErrorCodes)
{
    expectTable({
                    AU_ENTRY(noErr, 0),
                    AU_ENTRY(eofErr, -39),
                    AU_ENTRY(fnfErr, -43),
                    AU_ENTRY(paramErr, -50),
                    AU_ENTRY(memFullErr, -108),
                    AU_ENTRY(errFSNoMoreItems, -1417),
                    AU_ENTRY(invalidComponentID, -3000),
                    AU_ENTRY(validInstancesExist, -3001),
                    AU_ENTRY(componentNotCaptured, -3002),
                    AU_ENTRY(componentDontRegister, -3003),
                    AU_ENTRY(unresolvedComponentDLLErr, -3004),
                    AU_ENTRY(retryComponentRegistrationErr, -3005),
                    AU_ENTRY(badComponentInstance, static_cast<SInt32>(0x80008001u)),
                    AU_ENTRY(badComponentSelector, static_cast<SInt32>(0x80008002u)),
                    AU_ENTRY(kAudioUnitErr_InvalidProperty, -10879),
                    AU_ENTRY(kAudioUnitErr_InvalidParameter, -10878),
                    AU_ENTRY(kAudioUnitErr_InvalidElement, -10877),
                    AU_ENTRY(kAudioUnitErr_NoConnection, -10876),
                    AU_ENTRY(kAudioUnitErr_FailedInitialization, -10875),
                    AU_ENTRY(kAudioUnitErr_TooManyFramesToProcess, -10874),
                    AU_ENTRY(kAudioUnitErr_IllegalInstrument, -10873),
                    AU_ENTRY(kAudioUnitErr_InstrumentTypeNotFound, -10872),
                    AU_ENTRY(kAudioUnitErr_InvalidFile, -10871),
                    AU_ENTRY(kAudioUnitErr_UnknownFileType, -10870),
                    AU_ENTRY(kAudioUnitErr_FormatNotSupported, -10868),
                    AU_ENTRY(kAudioUnitErr_Uninitialized, -10867),
                    AU_ENTRY(kAudioUnitErr_InvalidScope, -10866),
                    AU_ENTRY(kAudioUnitErr_PropertyNotWritable, -10865),
                    AU_ENTRY(kAudioUnitErr_CannotDoInCurrentContext, -10863),
                    AU_ENTRY(kAudioUnitErr_InvalidPropertyValue, -10851),
                    AU_ENTRY(kAudioUnitErr_PropertyNotInUse, -10850),
                    AU_ENTRY(kAudioUnitErr_Initialized, -10849),
                    AU_ENTRY(kAudioUnitErr_InvalidOfflineRender, -10848),
                    AU_ENTRY(kAudioUnitErr_Unauthorized, -10847),
                },
                true);
    // The entry returns a 32-bit result; the selector error keeps its bit pattern.
    EXPECT_EQ(static_cast<UInt32>(badComponentSelector), 0x80008002u);
}

// Parameter units, 0 through 26 with no gaps, checked as distinct.
TEST(AuDeclarations, ParameterUnits)
{
    expectTable({
                    AU_ENTRY(kAudioUnitParameterUnit_Generic, 0),
                    AU_ENTRY(kAudioUnitParameterUnit_Indexed, 1),
                    AU_ENTRY(kAudioUnitParameterUnit_Boolean, 2),
                    AU_ENTRY(kAudioUnitParameterUnit_Percent, 3),
                    AU_ENTRY(kAudioUnitParameterUnit_Seconds, 4),
                    AU_ENTRY(kAudioUnitParameterUnit_SampleFrames, 5),
                    AU_ENTRY(kAudioUnitParameterUnit_Phase, 6),
                    AU_ENTRY(kAudioUnitParameterUnit_Rate, 7),
                    AU_ENTRY(kAudioUnitParameterUnit_Hertz, 8),
                    AU_ENTRY(kAudioUnitParameterUnit_Cents, 9),
                    AU_ENTRY(kAudioUnitParameterUnit_RelativeSemiTones, 10),
                    AU_ENTRY(kAudioUnitParameterUnit_MIDINoteNumber, 11),
                    AU_ENTRY(kAudioUnitParameterUnit_MIDIController, 12),
                    AU_ENTRY(kAudioUnitParameterUnit_Decibels, 13),
                    AU_ENTRY(kAudioUnitParameterUnit_LinearGain, 14),
                    AU_ENTRY(kAudioUnitParameterUnit_Degrees, 15),
                    AU_ENTRY(kAudioUnitParameterUnit_EqualPowerCrossfade, 16),
                    AU_ENTRY(kAudioUnitParameterUnit_MixerFaderCurve1, 17),
                    AU_ENTRY(kAudioUnitParameterUnit_Pan, 18),
                    AU_ENTRY(kAudioUnitParameterUnit_Meters, 19),
                    AU_ENTRY(kAudioUnitParameterUnit_AbsoluteCents, 20),
                    AU_ENTRY(kAudioUnitParameterUnit_Octaves, 21),
                    AU_ENTRY(kAudioUnitParameterUnit_BPM, 22),
                    AU_ENTRY(kAudioUnitParameterUnit_Beats, 23),
                    AU_ENTRY(kAudioUnitParameterUnit_Milliseconds, 24),
                    AU_ENTRY(kAudioUnitParameterUnit_Ratio, 25),
                    AU_ENTRY(kAudioUnitParameterUnit_CustomUnit, 26),
                },
                true);
}

// Four flag tables; each call to expectTable keeps its own set of seen values.
TEST(AuDeclarations, Flags)
{
    // Parameter flags. The display entries are values inside DisplayMask 0x470000 rather than
    // single bits: DisplayCubed 0x30000 is DisplaySquareRoot 0x10000 plus DisplaySquared 0x20000.
    // The distinct check still passes because the numbers differ.
    expectTable({
                    AU_ENTRY(kAudioUnitParameterFlag_CFNameRelease, 0x10),
                    AU_ENTRY(kAudioUnitParameterFlag_OmitFromPresets, 0x2000),
                    AU_ENTRY(kAudioUnitParameterFlag_PlotHistory, 0x4000),
                    AU_ENTRY(kAudioUnitParameterFlag_MeterReadOnly, 0x8000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplayMask, 0x470000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplaySquareRoot, 0x10000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplaySquared, 0x20000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplayCubed, 0x30000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplayCubeRoot, 0x40000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplayExponential, 0x50000),
                    AU_ENTRY(kAudioUnitParameterFlag_HasClump, 0x100000),
                    AU_ENTRY(kAudioUnitParameterFlag_ValuesHaveStrings, 0x200000),
                    AU_ENTRY(kAudioUnitParameterFlag_DisplayLogarithmic, 0x400000),
                    AU_ENTRY(kAudioUnitParameterFlag_IsHighResolution, 0x800000),
                    AU_ENTRY(kAudioUnitParameterFlag_NonRealTime, 0x1000000),
                    AU_ENTRY(kAudioUnitParameterFlag_CanRamp, 0x2000000),
                    AU_ENTRY(kAudioUnitParameterFlag_ExpertMode, 0x4000000),
                    AU_ENTRY(kAudioUnitParameterFlag_HasCFNameString, 0x8000000),
                    AU_ENTRY(kAudioUnitParameterFlag_IsGlobalMeta, 0x10000000),
                    AU_ENTRY(kAudioUnitParameterFlag_IsElementMeta, 0x20000000),
                    AU_ENTRY(kAudioUnitParameterFlag_IsReadable, 0x40000000),
                    AU_ENTRY(kAudioUnitParameterFlag_IsWritable, 0x80000000u),
                },
                true);
    // Render action flags, each a separate bit from 0x4 to 0x200.
    expectTable({
                    AU_ENTRY(kAudioUnitRenderAction_PreRender, 0x4),
                    AU_ENTRY(kAudioUnitRenderAction_PostRender, 0x8),
                    AU_ENTRY(kAudioUnitRenderAction_OutputIsSilence, 0x10),
                    AU_ENTRY(kAudioOfflineUnitRenderAction_Preflight, 0x20),
                    AU_ENTRY(kAudioOfflineUnitRenderAction_Render, 0x40),
                    AU_ENTRY(kAudioOfflineUnitRenderAction_Complete, 0x80),
                    AU_ENTRY(kAudioUnitRenderAction_PostRenderError, 0x100),
                    AU_ENTRY(kAudioUnitRenderAction_DoNotCheckRenderArgs, 0x200),
                },
                true);
    // Stream format flags, single bits from 0x1 to 0x40 plus the all-clear marker in the top bit,
    // which must widen as an unsigned value.
    expectTable({
                    AU_ENTRY(kAudioFormatFlagIsFloat, 0x1),
                    AU_ENTRY(kAudioFormatFlagIsBigEndian, 0x2),
                    AU_ENTRY(kAudioFormatFlagIsSignedInteger, 0x4),
                    AU_ENTRY(kAudioFormatFlagIsPacked, 0x8),
                    AU_ENTRY(kAudioFormatFlagIsAlignedHigh, 0x10),
                    AU_ENTRY(kAudioFormatFlagIsNonInterleaved, 0x20),
                    AU_ENTRY(kAudioFormatFlagIsNonMixable, 0x40),
                    AU_ENTRY(kAudioFormatFlagsAreAllClear, 0x80000000u),
                },
                true);
    // Unrelated groups share this table, so repeats are allowed: 0x1 is both a time stamp flag and
    // kParameterEvent_Immediate. The combined formats are sums of the bits above: 0x9 is IsFloat
    // 0x1 plus IsPacked 0x8, and 0x29 adds IsNonInterleaved 0x20.
    expectTable({
                    AU_ENTRY(kAudioFormatFlagsNativeFloatPacked, 0x9),
                    AU_ENTRY(kAudioFormatFlagsAudioUnitCanonical, 0x29),
                    AU_ENTRY(kAudioTimeStampSampleTimeValid, 0x1),
                    AU_ENTRY(kAudioTimeStampHostTimeValid, 0x2),
                    AU_ENTRY(kAudioTimeStampRateScalarValid, 0x4),
                    AU_ENTRY(kAudioTimeStampWordClockTimeValid, 0x8),
                    AU_ENTRY(kAudioTimeStampSMPTETimeValid, 0x10),
                    AU_ENTRY(kParameterEvent_Immediate, 1),
                    AU_ENTRY(kParameterEvent_Ramped, 2),
                    AU_ENTRY(kAudioUnitEvent_ParameterValueChange, 0),
                    AU_ENTRY(kAudioUnitEvent_BeginParameterChangeGesture, 1),
                    AU_ENTRY(kAudioUnitEvent_EndParameterChangeGesture, 2),
                    AU_ENTRY(kAudioUnitEvent_PropertyChange, 3),
                    AU_ENTRY(kAudioUnitParameterName_Full, -1),
                },
                false);
}

// Four-character codes as 32-bit numbers, compared without the distinct check.
TEST(AuDeclarations, FourCharacterCodes)
{
    expectTable({
                    AU_ENTRY(kAudioFormatLinearPCM, 0x6C70636D),
                    AU_ENTRY(kAudioUnitType_MusicDevice, 0x61756D75),
                    AU_ENTRY(kAudioUnitType_Effect, 0x61756678),
                    AU_ENTRY(kAudioUnitType_MusicEffect, 0x61756D66),
                    AU_ENTRY(kAudioUnitType_Output, 0x61756F75),
                    AU_ENTRY(kAudioUnitType_Generator, 0x6175676E),
                    AU_ENTRY(kAudioUnitCarbonViewComponentType, 0x61757677),
                    AU_ENTRY(kComponentResourceType, 0x74686E67),
                },
                false);
    // FourCC puts the first character in the most significant byte: 's' 0x73, 'H' 0x48, 'i' 0x69
    // and '!' 0x21 read in that order give 0x73486921.
    EXPECT_EQ(FourCC("sHi!"), 0x73486921u);
    EXPECT_EQ(FourCC("CcnK"), 0x43636E4Bu);
}

// Checks one field's byte offset; the message joins the stringized type and field into a
// "type::field" literal.
#define AU_OFFSET(type, field, value) EXPECT_EQ(offsetof(type, field), std::size_t(value)) << #type "::" #field

// Pins the size and field offsets of each record passed through the entry, so that code reading
// them by position finds each field. The numbers describe a layout with 8-byte pointers and long:
// pointer-holding fields advance by 8.
TEST(AuDeclarations, RecordLayouts)
{
    // flags, paramSize and what fill the first bytes. params then starts at 8 after padding, and
    // one 8-byte slot brings the size to 16.
    EXPECT_EQ(sizeof(ComponentParameters), 16u);
    AU_OFFSET(ComponentParameters, flags, 0);
    AU_OFFSET(ComponentParameters, paramSize, 1);
    AU_OFFSET(ComponentParameters, what, 2);
    AU_OFFSET(ComponentParameters, params, 8);
    EXPECT_EQ(sizeof(ComponentDescription), 20u);
    AU_OFFSET(ComponentDescription, componentSubType, 4);
    AU_OFFSET(ComponentDescription, componentManufacturer, 8);
    AU_OFFSET(ComponentDescription, componentFlags, 12);
    AU_OFFSET(ComponentDescription, componentFlagsMask, 16);

    // One 8-byte sample rate followed by eight 4-byte fields: 8 + 8 × 4 = 40.
    EXPECT_EQ(sizeof(AudioStreamBasicDescription), 40u);
    AU_OFFSET(AudioStreamBasicDescription, mSampleRate, 0);
    AU_OFFSET(AudioStreamBasicDescription, mFormatID, 8);
    AU_OFFSET(AudioStreamBasicDescription, mFormatFlags, 12);
    AU_OFFSET(AudioStreamBasicDescription, mBytesPerPacket, 16);
    AU_OFFSET(AudioStreamBasicDescription, mFramesPerPacket, 20);
    AU_OFFSET(AudioStreamBasicDescription, mBytesPerFrame, 24);
    AU_OFFSET(AudioStreamBasicDescription, mChannelsPerFrame, 28);
    AU_OFFSET(AudioStreamBasicDescription, mBitsPerChannel, 32);
    AU_OFFSET(AudioStreamBasicDescription, mReserved, 36);


    // The 52-byte name ends at 52, so unitName at 56 follows four bytes of padding. The fields
    // from unit to flags then step by 4, ending at 96 + 4 plus padding to 104.
    EXPECT_EQ(sizeof(AudioUnitParameterInfo), 104u);
    AU_OFFSET(AudioUnitParameterInfo, name, 0);
    AU_OFFSET(AudioUnitParameterInfo, unitName, 56);
    AU_OFFSET(AudioUnitParameterInfo, clumpID, 64);
    AU_OFFSET(AudioUnitParameterInfo, cfNameString, 72);
    AU_OFFSET(AudioUnitParameterInfo, unit, 80);
    AU_OFFSET(AudioUnitParameterInfo, minValue, 84);
    AU_OFFSET(AudioUnitParameterInfo, maxValue, 88);
    AU_OFFSET(AudioUnitParameterInfo, defaultValue, 92);
    AU_OFFSET(AudioUnitParameterInfo, flags, 96);
    EXPECT_EQ(sizeof(AudioUnitParameterInfo{}.name), 52u);

    // A 2-byte field at 0 puts mSubframeDivisor at 2. Fields then follow at 4-byte steps up to 16,
    // and the last four take 2 bytes each, ending at 24.
    EXPECT_EQ(sizeof(SMPTETime), 24u);
    AU_OFFSET(SMPTETime, mSubframeDivisor, 2);
    AU_OFFSET(SMPTETime, mCounter, 4);
    AU_OFFSET(SMPTETime, mType, 8);
    AU_OFFSET(SMPTETime, mFlags, 12);
    AU_OFFSET(SMPTETime, mHours, 16);
    AU_OFFSET(SMPTETime, mMinutes, 18);
    AU_OFFSET(SMPTETime, mSeconds, 20);
    AU_OFFSET(SMPTETime, mFrames, 22);
    // Four 8-byte values fill 0 to 32. The 24-byte SMPTETime then ends at 56, where mFlags starts,
    // and mReserved takes the last four bytes to 64.
    EXPECT_EQ(sizeof(AudioTimeStamp), 64u);
    AU_OFFSET(AudioTimeStamp, mSampleTime, 0);
    AU_OFFSET(AudioTimeStamp, mHostTime, 8);
    AU_OFFSET(AudioTimeStamp, mRateScalar, 16);
    AU_OFFSET(AudioTimeStamp, mWordClockTime, 24);
    AU_OFFSET(AudioTimeStamp, mSMPTETime, 32);
    AU_OFFSET(AudioTimeStamp, mFlags, 56);
    AU_OFFSET(AudioTimeStamp, mReserved, 60);

    // AudioBufferList holds one AudioBuffer inline: its 16 bytes start at 8, after the count and
    // padding, for a total of 24.
    EXPECT_EQ(sizeof(AudioBuffer), 16u);
    AU_OFFSET(AudioBuffer, mDataByteSize, 4);
    AU_OFFSET(AudioBuffer, mData, 8);
    EXPECT_EQ(sizeof(AudioBufferList), 24u);
    AU_OFFSET(AudioBufferList, mBuffers, 8);

    // Four 8-byte callback slots, the first at 0, fill 32 bytes.
    EXPECT_EQ(sizeof(HostCallbackInfo), 32u);
    AU_OFFSET(HostCallbackInfo, beatAndTempoProc, 8);
    AU_OFFSET(HostCallbackInfo, musicalTimeLocationProc, 16);
    AU_OFFSET(HostCallbackInfo, transportStateProc, 24);
    EXPECT_EQ(sizeof(AURenderCallbackStruct), 16u);
    AU_OFFSET(AURenderCallbackStruct, inputProcRefCon, 8);
    EXPECT_EQ(sizeof(AudioUnitConnection), 16u);
    AU_OFFSET(AudioUnitConnection, sourceOutputNumber, 8);
    AU_OFFSET(AudioUnitConnection, destInputNumber, 12);
    EXPECT_EQ(sizeof(AUChannelInfo), 4u);
    AU_OFFSET(AUChannelInfo, outChannels, 2);
    EXPECT_EQ(sizeof(AUPreset), 16u);
    AU_OFFSET(AUPreset, presetName, 8);
    EXPECT_EQ(sizeof(AudioUnitParameterStringFromValue), 24u);
    AU_OFFSET(AudioUnitParameterStringFromValue, inValue, 8);
    AU_OFFSET(AudioUnitParameterStringFromValue, outString, 16);
    EXPECT_EQ(sizeof(AudioUnitParameterValueFromString), 24u);
    AU_OFFSET(AudioUnitParameterValueFromString, inString, 8);
    AU_OFFSET(AudioUnitParameterValueFromString, outValue, 16);
    EXPECT_EQ(sizeof(AudioUnitParameterNameInfo), 16u);
    AU_OFFSET(AudioUnitParameterNameInfo, inDesiredLength, 4);
    AU_OFFSET(AudioUnitParameterNameInfo, outName, 8);
    EXPECT_EQ(sizeof(AudioUnitExternalBuffer), 16u);
    AU_OFFSET(AudioUnitExternalBuffer, size, 8);

    // The event value union starts at 16. Its members are checked through nested member paths in
    // offsetof.
    EXPECT_EQ(sizeof(AudioUnitParameterEvent), 32u);
    AU_OFFSET(AudioUnitParameterEvent, element, 4);
    AU_OFFSET(AudioUnitParameterEvent, parameter, 8);
    AU_OFFSET(AudioUnitParameterEvent, eventType, 12);
    AU_OFFSET(AudioUnitParameterEvent, eventValues, 16);
    // The immediate value sits 4 bytes into the union. The ramp's end value sits 12 bytes in,
    // after its other fields.
    EXPECT_EQ(offsetof(AudioUnitParameterEvent, eventValues.immediate.value), 20u);
    EXPECT_EQ(offsetof(AudioUnitParameterEvent, eventValues.ramp.endValue), 28u);
    EXPECT_EQ(sizeof(AudioUnitEvent), 32u);
    AU_OFFSET(AudioUnitEvent, mArgument, 8);
    // Instance pointer first at 0; the three 4-byte identifiers follow from 8.
    AU_OFFSET(AudioUnitParameter, mParameterID, 8);
    AU_OFFSET(AudioUnitParameter, mScope, 12);
    AU_OFFSET(AudioUnitParameter, mElement, 16);
    AU_OFFSET(AudioUnitProperty, mPropertyID, 8);

    // An 8-byte field at 0, then the view class entry at 8, for 16 bytes in all.
    EXPECT_EQ(sizeof(AudioUnitCocoaViewInfo), 16u);
    AU_OFFSET(AudioUnitCocoaViewInfo, mCocoaAUViewClass, 8);
}

// A host's calls build the block as the platform does: last argument first,
// the instance in the last slot, a float in a slot's first four bytes.
ComponentParameters lastBlock;
// Slot values copied from the most recent block. Eight covers the longest call made in these
// tests, which uses six.
long lastSlots[8];
// Used as the instance's entry: it keeps the block and its slots for the test to inspect. It
// returns 42 so the test can see the entry's result handed back unchanged by each host call.
ComponentResult recordBlock(ComponentParameters* params, Handle)
{
    lastBlock = *params;
    // The slot count comes from paramSize in bytes: 6 × sizeof(long) gives six slots.
    for (int i = 0; i < params->paramSize / int(sizeof(long)); ++i)
        lastSlots[i] = params->params[i];
    return 42;
}

// Each call's arguments are expected in reverse order, with the instance placed after them.
TEST(AuDeclarations, HostCallsPutTheArgumentsLastFirst)
{
    ComponentInstanceRecord record{};
    record.entry = recordBlock;
    UInt32 size = 0;
    char data[4];
    // Arguments 8, 2, 1, data and &size land in slots 4, 3, 2, 1 and 0, with the instance in slot
    // 5.
    EXPECT_EQ(AudioUnitGetProperty(&record, 8, 2, 1, data, &size), 42);
    EXPECT_EQ(lastBlock.what, kAudioUnitGetPropertySelect);
    // Five arguments plus the instance make six slots.
    EXPECT_EQ(lastBlock.paramSize, 6 * sizeof(long));
    EXPECT_EQ(ComponentSlotTo<UInt32*>(lastSlots[0]), &size);
    EXPECT_EQ(ComponentSlotTo<void*>(lastSlots[1]), data);
    EXPECT_EQ(ComponentSlotTo<UInt32>(lastSlots[2]), 1u);
    EXPECT_EQ(ComponentSlotTo<UInt32>(lastSlots[3]), 2u);
    EXPECT_EQ(ComponentSlotTo<UInt32>(lastSlots[4]), 8u);
    EXPECT_EQ(ComponentSlotTo<ComponentInstance>(lastSlots[5]), &record);

    // Property 3, scope 0, element 0, value -0.25f and buffer offset 17: 17 lands in slot 0, the
    // value in slot 1, and the parameter in slot 4.
    EXPECT_EQ(AudioUnitSetParameter(&record, 3, 0, 0, -0.25f, 17), 42);
    EXPECT_EQ(ComponentSlotTo<UInt32>(lastSlots[0]), 17u);
    EXPECT_EQ(ComponentSlotTo<float>(lastSlots[1]), -0.25f);
    EXPECT_EQ(ComponentSlotTo<UInt32>(lastSlots[4]), 3u);

    // A single SInt16 argument takes one whole slot, so the block is one long in size and the
    // negative selector reads back intact.
    EXPECT_EQ(CallComponentCanDo(&record, -4), 42);
    EXPECT_EQ(lastBlock.paramSize, sizeof(long));
    EXPECT_EQ(ComponentSlotTo<SInt16>(lastSlots[0]), -4);
    // No entry: no call.
    record.entry = nullptr;
    // With no entry the call returns badComponentInstance rather than calling through.
    EXPECT_EQ(AudioUnitInitialize(&record), badComponentInstance);
}

// Notifications and timers go to the services the host lent the instance.
TEST(AuDeclarations, ServicesAreReachedThroughTheInstance)
{
    // Written only by the notify callback, which finds it through hostData.
    struct Seen {
        int events = 0;
        AudioUnitPropertyID property = 0;
    } seen;
    // Value-initialized, so every member other than the two set below is zero.
    AUHostServices services{};
    services.hostData = &seen;
    // A lambda with no captures converts to the plain function pointer the member needs. State
    // travels through the data argument instead.
    services.notifyEvent = [](void* data, const AudioUnitEvent* event) -> OSStatus {
        auto* s = static_cast<Seen*>(data);
        ++s->events;
        s->property = event->mArgument.mProperty.mPropertyID;
        return noErr;
    };
    ComponentInstanceRecord record{};
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_PropertyChange;
    // Fields in declaration order: the unit whose services are used, property 27, scope 0 and
    // element 0.
    event.mArgument.mProperty = AudioUnitProperty{&record, 27, 0, 0};
    // Both listener arguments are null, so the only route to a listener is the unit named in the
    // event.
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr); // no services: nobody listens
    record.services = &services;
    // With services attached, the one event reaches the callback exactly once.
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr);
    EXPECT_EQ(seen.events, 1);
    EXPECT_EQ(seen.property, 27u);
    // Preset to a non-null value so the test can see the failing call clear it.
    EventLoopTimerRef timer = &seen;
    // With services holding only hostData and notifyEvent, installing the timer is expected to
    // fail with eventLoopNotAvailable.
    EXPECT_EQ(InstallEventLoopTimer(GetMainEventLoop(&record), 0.025, 0.025, nullptr, nullptr, &timer),
              eventLoopNotAvailable);
    EXPECT_EQ(timer, nullptr);
    // Storage is a per-instance value: reading it returns the handle last stored.
    SetComponentInstanceStorage(&record, reinterpret_cast<Handle>(&seen));
    EXPECT_EQ(GetComponentInstanceStorage(&record), reinterpret_cast<Handle>(&seen));
}

} // namespace
