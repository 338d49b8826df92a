// Scalar types, four-character codes and the general error codes of the
// platform, with the widths they have on x86-64 (LP64).
#pragma once

#include "au/CFTypes.h"

typedef unsigned char UInt8;
typedef signed char SInt8;
typedef unsigned short UInt16;
typedef signed short SInt16;
typedef unsigned int UInt32;
typedef signed int SInt32;
typedef unsigned long long UInt64;
typedef signed long long SInt64;
typedef float Float32;
typedef double Float64;

typedef UInt8 Byte;
typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;

// 'abcd' written as FourCC("abcd"): multi-character literals warn and their
// value is left to the compiler.
constexpr OSType FourCC(const char (&code)[5])
{
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) | (OSType(UInt8(code[2])) << 8) |
           OSType(UInt8(code[3]));
}

enum : OSStatus {
    noErr = 0,
    ioErr = -36,
    bdNamErr = -37,
    eofErr = -39,
    fnfErr = -43,
    paramErr = -50,
    permErr = -54,
    dirNFErr = -120,
    memFullErr = -108,
    errFSNoMoreItems = -1417,
};

static_assert(sizeof(UInt32) == 4 && sizeof(UInt64) == 8 && sizeof(Float64) == 8, "LP64 widths");
static_assert(sizeof(CFIndex) == 8 && sizeof(Boolean) == 1, "LP64 widths");
