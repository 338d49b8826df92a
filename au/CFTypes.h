// Opaque reference types of the platform's value layer, as the AudioUnit
// records hold them. The structs behind them are defined by the value layer;
// these names are the contract between the two, so keep them exactly.
#pragma once

struct __CFString;
struct __CFArray;
struct __CFDictionary;
struct __CFData;
struct __CFNumber;
struct __CFBoolean;
struct __CFURL;

typedef unsigned char Boolean;
typedef long CFIndex;

typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
// The view factory record names its bundle by location.
typedef const struct __CFURL* CFURLRef;
typedef CFTypeRef CFPropertyListRef;
