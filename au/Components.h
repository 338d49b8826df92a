// The Component Manager calling convention of a component's entry: the host
// calls the entry with a parameter block whose `what` is the selector and
// whose params[] hold the call's arguments.
#pragma once

#include <cstddef>

#include "au/MacTypes.h"

// 32 bits on x86-64, unlike the 32-bit platform's `long`.
typedef SInt32 ComponentResult;

struct ComponentRecord {
    long data[1];
};
typedef struct ComponentRecord* Component;

struct ComponentInstanceRecord {
    long data[1];
};
typedef struct ComponentInstanceRecord* ComponentInstance;

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// params[] holds one pointer-wide slot per argument, in the order of the
// call's declaration; 64-bit builds pad the header so params[] is aligned.
struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[1];
};

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, Handle storage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

// Selectors every component answers; negative so they cannot collide with a
// component's own.
enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kComponentRegisterSelect = -5,
    kComponentTargetSelect = -6,
    kComponentUnregisterSelect = -7,
};

// The registration resource the version is read from.
enum : ResType { kComponentResourceType = FourCC("thng") };

enum : OSStatus {
    invalidComponentID = -3000,
    validInstancesExist = -3001,
    componentNotCaptured = -3002,
    componentDontRegister = -3003,
    unresolvedComponentDLLErr = -3004,
    retryComponentRegistrationErr = -3005,
    badComponentInstance = -2147450879, // 0x80008001
    badComponentSelector = -2147450878, // 0x80008002
};

static_assert(sizeof(ComponentDescription) == 20, "ComponentDescription is 20 bytes");
static_assert(offsetof(ComponentDescription, componentFlagsMask) == 16, "ComponentDescription layout");
static_assert(offsetof(ComponentParameters, what) == 2, "ComponentParameters layout");
static_assert(offsetof(ComponentParameters, params) == 8, "params[] follow the padded header");
static_assert(sizeof(ComponentParameters) == 16, "ComponentParameters with one slot");
static_assert(UInt32(badComponentSelector) == 0x80008002u, "badComponentSelector bit pattern");
static_assert(UInt32(badComponentInstance) == 0x80008001u, "badComponentInstance bit pattern");
