// Stream formats, buffer lists and time stamps, with their x86-64 layouts.
#pragma once

#include <cstddef>

#include "au/MacTypes.h"

// The stream format record. After the 8-byte sample rate every field is 32-bit, so the layout has
// no padding and comes to 40 bytes, which the asserts below check. With the non-interleaved flag,
// as in the wrapper's default of 2 channels with 4 bytes per frame, the byte counts describe the
// buffer of one channel.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

// Built with FourCC so that its value, checked below, does not depend on how a compiler reads
// multi-character literals.
enum : UInt32 { kAudioFormatLinearPCM = FourCC("lpcm") };

// The single-bit flags are ORed together into mFormatFlags. AreAllClear is a separate high bit,
// not a combination of the others.
enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
    kAudioFormatFlagsAreAllClear = 0x80000000u,
    // x86-64 is little-endian: the big-endian bit stays clear.
    kAudioFormatFlagsNativeEndian = 0,
    // NativeFloatPacked and Canonical have the same value here, 1 | 0 | 8 = 9. Adding
    // NonInterleaved (0x20) gives the 0x29 that is checked below.
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
    kAudioFormatFlagsCanonical = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
    // 0x29: the one format the wrapper offers and accepts.
    kAudioFormatFlagsAudioUnitCanonical = kAudioFormatFlagsCanonical | kAudioFormatFlagIsNonInterleaved,

    // The LinearPCM names are aliases with the same bit values, so code may test with either set.
    kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
    kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
    kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
    kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
    kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh,
    kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
    kLinearPCMFormatFlagIsNonMixable = kAudioFormatFlagIsNonMixable,
};

// One buffer, in which mDataByteSize counts the bytes at mData. It takes 4 + 4 bytes plus an
// 8-byte pointer, 16 bytes in all.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// Variable length: mBuffers runs on for mNumberBuffers entries.
struct AudioBufferList {
    // sizeof counts only one entry, so a list for n buffers needs 8 + 16 * n bytes; for two
    // buffers that is 40.
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};

// 24 bytes: two 16-bit fields, three 32-bit ones, then four 16-bit clock fields.
struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

// mFlags says which of the time fields hold meaning, using the kAudioTimeStamp...Valid bits below.
// Check the bit before reading a field.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    UInt32 mFlags;
    UInt32 mReserved;
};

// The combined SampleHostTimeValid value is 1 | 2 = 3.
enum : UInt32 {
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
    kAudioTimeStampRateScalarValid = 1u << 2,
    kAudioTimeStampWordClockTimeValid = 1u << 3,
    kAudioTimeStampSMPTETimeValid = 1u << 4,
    kAudioTimeStampSampleHostTimeValid = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid,
};

// These asserts pin the x86-64 layouts so that records passed to or from a host match byte for
// byte. A reordered field or a changed type stops the build.
static_assert(sizeof(AudioStreamBasicDescription) == 40, "AudioStreamBasicDescription is 40 bytes");
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mFormatFlags) == 12, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mBytesPerPacket) == 16, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mFramesPerPacket) == 20, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mBytesPerFrame) == 24, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mBitsPerChannel) == 32, "ASBD layout");
static_assert(offsetof(AudioStreamBasicDescription, mReserved) == 36, "ASBD layout");
static_assert(kAudioFormatFlagsAudioUnitCanonical == 0x29, "float, packed, non-interleaved");
static_assert(kAudioFormatLinearPCM == 0x6C70636Du, "'lpcm'");

static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBuffer, mData) == 8, "AudioBuffer layout");
static_assert(sizeof(AudioBufferList) == 24 && offsetof(AudioBufferList, mBuffers) == 8, "AudioBufferList layout");

static_assert(sizeof(SMPTETime) == 24, "SMPTETime is 24 bytes");
static_assert(offsetof(SMPTETime, mCounter) == 4 && offsetof(SMPTETime, mType) == 8, "SMPTETime layout");
static_assert(offsetof(SMPTETime, mFlags) == 12 && offsetof(SMPTETime, mHours) == 16, "SMPTETime layout");
static_assert(offsetof(SMPTETime, mFrames) == 22, "SMPTETime layout");
static_assert(sizeof(AudioTimeStamp) == 64, "AudioTimeStamp is 64 bytes");
static_assert(offsetof(AudioTimeStamp, mHostTime) == 8 && offsetof(AudioTimeStamp, mRateScalar) == 16, "AudioTimeStamp layout");
static_assert(offsetof(AudioTimeStamp, mWordClockTime) == 24 && offsetof(AudioTimeStamp, mSMPTETime) == 32, "AudioTimeStamp layout");
static_assert(offsetof(AudioTimeStamp, mFlags) == 56 && offsetof(AudioTimeStamp, mReserved) == 60, "AudioTimeStamp layout");
