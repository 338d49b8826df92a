/*
 * Loads a component bundle from a directory, reads its registration from Info.plist, opens its
 * shared module and looks up its factory entries, then builds instance records whose service
 * callbacks lead back into the host. Host::load fills the single Bundle the host keeps;
 * makeInstance copies the entry and the registration's codes into each Instance, and open and
 * close drive the component through it. The services tally events and parameter notifications in
 * the instance's Notifications and keep timers in the host's one list, which pump fires against a
 * virtual clock. The callbacks find their Instance through hostData, so an instance must stay at
 * one address while the component can call back.
 */
#include "tools/auval/Host.h"

#include "cf/CoreFoundation.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace auval {

namespace {

// True only when stat succeeds and the path is a directory; a missing path, a stat error or a
// regular file all give false.
bool isDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Same as isDirectory but for regular files, so a directory at the module path gives false.
bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The value of `key` when it is a string.
bool stringOf(CFDictionaryRef dict, const char* key, std::string& out)
{
    // The key is built as a temporary CFString and released at once; CFDictionaryGetValue does not
    // retain the value, so it lives only as long as the dictionary does.
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, name);
    CFRelease(name);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    // The encoding's maximum byte size plus one for the terminator, so CFStringGetCString cannot
    // run out of room whatever characters the string holds.
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(CFStringRef(value)), kCFStringEncodingUTF8) + 1;
    std::string buffer(std::size_t(size), '\0');
    // On a failed conversion out is left as it was.
    if (!CFStringGetCString(CFStringRef(value), buffer.data(), size, kCFStringEncodingUTF8))
        return false;
    // Copies only up to the first terminator, so the unused tail of the over-sized buffer does not
    // end up in out.
    out = buffer.c_str();
    return true;
}

// Like stringOf but returns the value of any type, or null when the key is absent, leaving the
// type check to the caller.
CFTypeRef valueOf(CFDictionaryRef dict, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, name);
    CFRelease(name);
    return value;
}

// Fills reg from the first entry of AudioComponents, appending a text to reg.problems for each
// fault instead of stopping, so a malformed entry still yields every field that could be read;
// only a missing or wrong-shaped array or first entry ends it early.
void readRegistration(CFDictionaryRef info, Registration& reg)
{
    CFTypeRef components = valueOf(info, "AudioComponents");
    if (!components) {
        reg.problems.push_back("Info.plist has no \"AudioComponents\"");
        return;
    }
    if (CFGetTypeID(components) != CFArrayGetTypeID() || CFArrayGetCount(CFArrayRef(components)) == 0) {
        reg.problems.push_back("\"AudioComponents\" is not a non-empty array");
        return;
    }
    CFTypeRef first = CFArrayGetValueAtIndex(CFArrayRef(components), 0);
    if (!first || CFGetTypeID(first) != CFDictionaryGetTypeID()) {
        reg.problems.push_back("the first entry of \"AudioComponents\" is not a dictionary");
        return;
    }
    CFDictionaryRef entry = CFDictionaryRef(first);
    // Table of the string fields; isCode marks the three that must be exactly four characters
    // long.
    const struct
    {
        const char* key;
        std::string* field;
        bool isCode;
    } texts[] = {
        {"type", &reg.type, true},
        {"subtype", &reg.subtype, true},
        {"manufacturer", &reg.manufacturer, true},
        {"name", &reg.name, false},
        {"factoryFunction", &reg.factoryFunction, false},
        {"viewFactoryFunction", &reg.viewFactoryFunction, false},
    };
    for (const auto& text : texts) {
        // At most one problem is recorded per key, tested in order: missing or not a string, then
        // wrong length for codes, then empty; a four-character code is never empty, so the last
        // case applies only to the other three.
        if (!stringOf(entry, text.key, *text.field))
            reg.problems.push_back(std::string("\"") + text.key + "\" is missing or not a string");
        else if (text.isCode && !Registration::isCode(*text.field))
            reg.problems.push_back(std::string("\"") + text.key + "\" is not 4 characters: \"" + *text.field + "\"");
        else if (text.field->empty())
            reg.problems.push_back(std::string("\"") + text.key + "\" is empty");
    }
    // CFNumberGetValue returns false when the conversion to a 64-bit integer is lossy, so a
    // fractional version is recorded as a problem and reg.version keeps its previous value.
    CFTypeRef version = valueOf(entry, "version");
    SInt64 number = 0;
    if (!version || CFGetTypeID(version) != CFNumberGetTypeID() ||
        !CFNumberGetValue(CFNumberRef(version), kCFNumberSInt64Type, &number))
        reg.problems.push_back("\"version\" is missing or not an integer");
    else
        reg.version = number;
}

// Looks up name in the module and casts it to the function type F; an empty name, as left when the
// key was missing, gives null without asking the loader, as does a name the module lacks.
template <typename F>
F symbol(void* module, const std::string& name)
{
    if (name.empty())
        return nullptr;
    return reinterpret_cast<F>(dlsym(module, name.c_str()));
}

} // namespace

// dlerror clears the loader's error state when read, so a second call with no failure in between
// returns the fallback.
std::string loaderError(const char* fallback)
{
    const char* text = dlerror();
    return text ? text : fallback;
}

// Packs the first four characters with the first in the top byte, pads short texts with spaces and
// ignores anything past four; e.g. "ab" gives 0x61622020.
OSType Registration::code(const std::string& text)
{
    OSType value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < text.size() ? UInt8(text[i]) : UInt8(' '));
    return value;
}

// Only the three codes are set; every other field stays zero from the value-initialisation.
ComponentDescription Registration::description() const
{
    ComponentDescription description{};
    description.componentType = code(type);
    description.componentSubType = code(subtype);
    description.componentManufacturer = code(manufacturer);
    return description;
}

// Each call starts from an empty Bundle, so a failed load keeps no entries from an earlier one;
// dir is stored before any check so it can be reported.
bool Host::load(const std::string& dir, std::string& error)
{
    loaded = Bundle{};
    loaded.dir = dir;
    if (!isDirectory(dir)) {
        error = "not a directory";
        return false;
    }
    char resolved[PATH_MAX];
    // realpath falls back to dir as given when it fails, so realDir is always set once the
    // directory exists.
    loaded.realDir = realpath(dir.c_str(), resolved) ? resolved : dir;

    const std::string infoPath = dir + "/Contents/Info.plist";
    // The caller owns what the create call returns, so a result of the wrong type is released
    // before failing.
    CFPropertyListRef info = cf::createPropertyListFromFile(infoPath);
    if (!info || CFGetTypeID(info) != CFDictionaryGetTypeID()) {
        if (info)
            CFRelease(info);
        error = "cannot read a dictionary from " + infoPath;
        return false;
    }
    // The registration is read whether or not the executable is named, and its problems never fail
    // the load; only a missing or empty CFBundleExecutable does.
    const bool named = stringOf(CFDictionaryRef(info), "CFBundleExecutable", loaded.executable);
    readRegistration(CFDictionaryRef(info), loaded.registration);
    CFRelease(info);
    if (!named || loaded.executable.empty()) {
        error = infoPath + " has no CFBundleExecutable";
        return false;
    }

    // E.g. an executable named Foo is looked for at dir/Contents/x86_64-linux/Foo.so.
    loaded.modulePath = dir + "/Contents/x86_64-linux/" + loaded.executable + ".so";
    if (!isFile(loaded.modulePath)) {
        error = "no executable at " + loaded.modulePath;
        return false;
    }
    // Clears any stale loader error so that loaderError reports this dlopen's failure.
    dlerror();
    // RTLD_NOW resolves all symbols at load, so a missing dependency fails here instead of at
    // first call; RTLD_LOCAL keeps the module's symbols out of other modules' lookups.
    loaded.module = dlopen(loaded.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded.module) {
        error = "cannot load " + loaded.modulePath + ": " + loaderError("dlopen failed");
        return false;
    }
    // A missing factory function leaves its entry null without failing the load.
    loaded.entry = symbol<ComponentRoutineProcPtr>(loaded.module, loaded.registration.factoryFunction);
    loaded.viewEntry = symbol<ComponentRoutineProcPtr>(loaded.module, loaded.registration.viewFactoryFunction);
    return true;
}

// The Instance is on the heap before its address goes into services.hostData and record.services;
// the unique_ptr keeps that address fixed. storage stays null until the component's open sets it,
// which open relies on.
std::unique_ptr<Instance> Host::makeInstance()
{
    auto instance = std::make_unique<Instance>(*this);
    ComponentInstanceRecord& record = instance->record;
    record.entry = loaded.entry;
    record.storage = nullptr;
    record.description = loaded.registration.description();
    // Copies at most one byte less than the field into a zeroed record, so the name stays
    // terminated even when cut short.
    std::strncpy(record.name, loaded.registration.name.c_str(), sizeof record.name - 1);
    instance->services.hostData = instance.get();
    instance->services.notifyEvent = &Host::notifyEvent;
    instance->services.notifyParameter = &Host::notifyParameter;
    instance->services.installTimer = &Host::installTimer;
    instance->services.removeTimer = &Host::removeTimer;
    record.services = &instance->services;
    return instance;
}

// The instance counts as open only when the call succeeds and the component has set its storage;
// noErr with null storage still leaves isOpen false.
OSStatus Host::open(Instance& instance)
{
    const OSStatus status = OpenComponentInstance(instance.unit());
    instance.isOpen = status == noErr && instance.record.storage != nullptr;
    return status;
}

// storageCleared records whether the component's own close nulled its storage; the host then
// clears it anyway and marks the instance closed.
CloseResult Host::close(Instance& instance)
{
    CloseResult result;
    result.status = aucall::call(instance.unit(), kComponentCloseSelect, instance.unit());
    result.storageCleared = instance.record.storage == nullptr;
    instance.record.storage = nullptr;
    instance.isOpen = false;
    // A timer outliving its instance would fire into freed memory.
    for (auto it = timers.begin(); it != timers.end();) {
        // Leftover timers are copied into the result and counted before being erased; erase
        // returns the next iterator, so no timer is skipped.
        if (it->owner == &instance) {
            result.timersLeft.push_back(*it);
            ++leftByCloses;
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

// Fires every timer due at or before clock plus seconds, earliest first, then sets clock to that
// end; negative seconds count as zero. E.g. a timer installed at clock 0 with delay and interval
// 0.25 fires four times in pump(1.0), at 0.25, 0.5, 0.75 and 1.0, since each rescheduled time is
// seen on the next pass.
void Host::pump(double seconds, bool realTime)
{
    const double end = clock + std::max(0.0, seconds);
    // Sleeps only in real-time mode and only forward, so an overdue timer causes no wait.
    auto wait = [&](double span) {
        if (realTime && span > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(span));
    };
    // A bound, so that a zero-interval timer cannot spin forever.
    for (int fired = 0; fired < 1000000; ++fired) {
        // A linear scan for the earliest due timer in the window; on a tie the strict comparison
        // keeps the one earlier in the list, which is install order because timers are appended
        // and erased in place.
        const Timer* next = nullptr;
        for (const Timer& timer : timers)
            if (timer.due <= end && (!next || timer.due < next->due))
                next = &timer;
        if (!next)
            break;
        // Copied because the action may install or remove timers, which can move or invalidate the
        // vector's elements.
        const Timer timer = *next;
        wait(timer.due - clock);
        // max keeps the clock from going back when a timer was already overdue at pump's start.
        clock = std::max(clock, timer.due);
        // Rescheduled before it runs, so that its action may remove it.
        for (Timer& other : timers)
            if (other.id == timer.id)
                other.due = timer.interval > 0 ? timer.due + std::max(timer.interval, 1e-3) : INFINITY;
        // The action gets the timer's ref and the userData given at install. Repeating intervals
        // below 1e-3 are raised to it so the clock still advances, and a one-shot timer stays
        // listed with an infinite due time until removed.
        timer.action(timer.ref(), timer.userData);
    }
    // Waits out any remaining time and sets the clock to exactly end, also when the firing bound
    // stopped the loop early.
    wait(end - clock);
    clock = end;
}

// Returns copies, so they stay valid after the host's list changes.
std::vector<Timer> Host::timersOf(const Instance* owner) const
{
    std::vector<Timer> found;
    for (const Timer& timer : timers)
        if (timer.owner == owner)
            found.push_back(timer);
    return found;
}

// Tallies an event for the instance passed as hostData: property changes by id and in order of
// arrival, and for property and parameter events a count of those naming a unit other than this
// instance's.
OSStatus Host::notifyEvent(void* hostData, const AudioUnitEvent* event)
{
    auto* instance = static_cast<Instance*>(hostData);
    if (!instance || !event)
        return paramErr;
    Notifications& heard = instance->heard;
    const AudioUnitEventType type = event->mEventType;
    if (type == kAudioUnitEvent_PropertyChange) {
        if (event->mArgument.mProperty.mAudioUnit != instance->unit())
            ++heard.misrouted;
        ++heard.propertyChanges[event->mArgument.mProperty.mPropertyID];
        heard.propertyLog.push_back(event->mArgument.mProperty);
    } else if (type <= kAudioUnitEvent_EndParameterChangeGesture) {
        if (event->mArgument.mParameter.mAudioUnit != instance->unit())
            ++heard.misrouted;
    }
    // Types 0 to 3 index eventsByType; any higher type only raises otherEvents and is neither
    // unit-checked nor logged.
    if (type < 4)
        ++heard.eventsByType[type];
    else
        ++heard.otherEvents;
    return noErr;
}

// Counts every parameter notification for the instance, and counts it as misrouted too when it
// names another unit.
OSStatus Host::notifyParameter(void* hostData, const AudioUnitParameter* parameter)
{
    auto* instance = static_cast<Instance*>(hostData);
    if (!instance || !parameter)
        return paramErr;
    ++instance->heard.parameterNotifications;
    if (parameter->mAudioUnit != instance->unit())
        ++instance->heard.misrouted;
    return noErr;
}

// Clears *timer first, so a rejected call hands back no stale ref. The first due time is the host
// clock plus delay, a negative delay counting as zero; ids count up from nextTimerId and double as
// the ref returned, which is how removeTimer finds the timer again.
OSStatus Host::installTimer(void* hostData, EventTimerInterval delay, EventTimerInterval interval,
                            EventLoopTimerUPP action, void* userData, EventLoopTimerRef* timer)
{
    auto* instance = static_cast<Instance*>(hostData);
    if (timer)
        *timer = nullptr;
    if (!instance || !action)
        return paramErr;
    // Timers live in the host, not the instance, so one pump runs every instance's timers in a
    // single order.
    Host& host = instance->host;
    Timer installed;
    installed.id = host.nextTimerId++;
    installed.owner = instance;
    installed.delay = delay;
    installed.interval = interval;
    installed.due = host.clock + std::max(0.0, double(delay));
    installed.action = action;
    installed.userData = userData;
    host.timers.push_back(installed);
    if (timer)
        *timer = installed.ref();
    return noErr;
}

// Turns the ref back into the id installTimer made. An unknown id is counted as stray and refused;
// a timer belonging to another instance is counted as stray but still removed.
OSStatus Host::removeTimer(void* hostData, EventLoopTimerRef timer)
{
    auto* instance = static_cast<Instance*>(hostData);
    if (!instance)
        return paramErr;
    Host& host = instance->host;
    const auto id = reinterpret_cast<unsigned long>(timer);
    auto it = std::find_if(host.timers.begin(), host.timers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == host.timers.end()) {
        ++host.strays;
        return paramErr;
    }
    if (it->owner != instance)
        ++host.strays;
    host.timers.erase(it);
    return noErr;
}

} // namespace auval
