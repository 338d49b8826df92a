// vlt2-auval's host side: the component bundle and its registration, the
// instance records the host owns, the services it lends them, and a main
// loop with a virtual clock on which the components' timers run.
#pragma once

#include "au/AudioUnitCalls.h"
#include "au/CocoaView.h"
#include "au/ComponentServices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace auval {

// The first entry of the Info.plist key "AudioComponents".
struct Registration
{
    std::string type, subtype, manufacturer, name;
    long long version = 0;
    std::string factoryFunction, viewFactoryFunction;
    // What is missing or malformed; empty when the registration is usable.
    std::vector<std::string> problems;

    static bool isCode(const std::string& code) { return code.size() == 4; }
    static OSType code(const std::string& text);
    ComponentDescription description() const;
};

struct Bundle
{
    std::string dir;        // as given on the command line
    std::string realDir;    // resolved, for comparisons
    std::string executable; // CFBundleExecutable
    std::string modulePath;
    void* module = nullptr;
    Registration registration;
    ComponentRoutineProcPtr entry = nullptr;
    ComponentRoutineProcPtr viewEntry = nullptr;
};

class Host;

// What the services heard from one instance.
struct Notifications
{
    std::map<UInt32, int> propertyChanges;      // property-change events by property id
    std::vector<AudioUnitProperty> propertyLog; // the same events in the order heard
    int eventsByType[4] = {};                   // value change, begin and end gesture, property change
    int otherEvents = 0;
    int parameterNotifications = 0;
    int misrouted = 0; // naming another unit, or no unit

    int changesOf(UInt32 property) const
    {
        auto it = propertyChanges.find(property);
        return it == propertyChanges.end() ? 0 : it->second;
    }
};

// One instance: the record the component sees and the host's state behind it.
// Never moved, because the record and the services point at it.
class Instance
{
public:
    explicit Instance(Host& host) : host(host) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AudioUnit unit() { return &record; }

    Host& host;
    ComponentInstanceRecord record{};
    AUHostServices services{};
    Notifications heard;
    bool isOpen = false;
};

struct Timer
{
    unsigned long id = 0;
    Instance* owner = nullptr;
    double delay = 0, interval = 0, due = 0;
    EventLoopTimerUPP action = nullptr;
    void* userData = nullptr;
    EventLoopTimerRef ref() const { return reinterpret_cast<EventLoopTimerRef>(id); }
};

struct CloseResult
{
    OSStatus status = noErr;
    bool storageCleared = true;
    std::vector<Timer> timersLeft; // installed by the instance and not removed
};

class Host
{
public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Reads Info.plist and loads the executable; false, with the reason, when
    // the bundle cannot be used at all. A registration that is only malformed
    // still loads: its problems are in bundle().registration.problems.
    bool load(const std::string& dir, std::string& error);
    const Bundle& bundle() const { return loaded; }

    // A record filled from the registration, not yet open.
    std::unique_ptr<Instance> makeInstance();
    OSStatus open(Instance& instance);
    // Calls the close selector itself (not CloseComponent, which clears the
    // storage) so that the component's own clearing can be seen. Timers the
    // instance left installed are reported and dropped.
    CloseResult close(Instance& instance);

    // Advances the virtual clock, firing due timers in order on this thread.
    // With realTime the clock also waits, so that windows get drawn.
    void pump(double seconds, bool realTime = false);
    double now() const { return clock; }

    std::vector<Timer> timersOf(const Instance* owner) const;
    std::size_t timerCount() const { return timers.size(); }
    // removeTimer calls naming no installed timer, or another instance's.
    int strayRemovals() const { return strays; }
    // Timers that closes found still installed (and dropped).
    int timersLeftByCloses() const { return leftByCloses; }

private:
    static OSStatus notifyEvent(void* hostData, const AudioUnitEvent* event);
    static OSStatus notifyParameter(void* hostData, const AudioUnitParameter* parameter);
    static OSStatus installTimer(void* hostData, EventTimerInterval delay, EventTimerInterval interval,
                                 EventLoopTimerUPP action, void* userData, EventLoopTimerRef* timer);
    static OSStatus removeTimer(void* hostData, EventLoopTimerRef timer);

    Bundle loaded;
    std::vector<Timer> timers;
    unsigned long nextTimerId = 0x7100;
    double clock = 0;
    int strays = 0;
    int leftByCloses = 0;
};

// The last error text of the dynamic loader, or a fallback.
std::string loaderError(const char* fallback);

} // namespace auval
