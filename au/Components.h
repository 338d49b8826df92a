// The Component Manager calling convention of a component's entry: the host
// calls the entry with a parameter block whose `what` is the selector and
// whose params[] hold the call's arguments.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "au/MacTypes.h"

// 32 bits on x86-64, unlike the 32-bit platform's `long`.
typedef SInt32 ComponentResult;

struct ComponentRecord {
    long data[1];
};
typedef struct ComponentRecord* Component;

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// params[] holds one pointer-wide slot per argument, last argument first and
// the instance in the last slot (the platform's parameter-block order);
// paramSize is the bytes of those slots. 64-bit builds pad the header so
// params[] is aligned.
struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[1];
};

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, Handle storage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

struct AUHostServices;

// One open instance, owned by the host: what the Component Manager keeps per
// instance on the platform. The host fills entry, description, name and
// services from the component's registration before the open call; the
// component keeps its object in storage (SetComponentInstanceStorage).
struct ComponentInstanceRecord {
    ComponentRoutineProcPtr entry;
    Handle storage;
    ComponentDescription description;
    char name[256];
    const AUHostServices* services;
};
typedef struct ComponentInstanceRecord* ComponentInstance;

// One argument in a parameter-block slot: pointers and integers widened to
// the slot, a float in the slot's first four bytes.
template <typename T> inline long ComponentSlotFrom(T value)
{
    long slot = 0;
    if constexpr (std::is_pointer_v<T>)
        slot = reinterpret_cast<long>(value);
    else if constexpr (std::is_floating_point_v<T>) {
        static_assert(sizeof(T) <= sizeof(long), "a float fits a slot");
        std::memcpy(&slot, &value, sizeof value);
    } else
        slot = static_cast<long>(value);
    return slot;
}

template <typename T> inline T ComponentSlotTo(long slot)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(slot);
    else if constexpr (std::is_floating_point_v<T>) {
        T value;
        std::memcpy(&value, &slot, sizeof value);
        return value;
    } else
        return static_cast<T>(slot);
}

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
static_assert(offsetof(ComponentInstanceRecord, description) == 16, "ComponentInstanceRecord layout");
static_assert(offsetof(ComponentInstanceRecord, services) == 296, "ComponentInstanceRecord layout");
static_assert(UInt32(badComponentSelector) == 0x80008002u, "badComponentSelector bit pattern");
static_assert(UInt32(badComponentInstance) == 0x80008001u, "badComponentInstance bit pattern");
