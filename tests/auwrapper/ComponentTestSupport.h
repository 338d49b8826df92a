// A host for the component's tests: loads a component bundle's executable,
// fills instance records from its registration and records what the
// component tells it (events, parameter changes, timers).
#pragma once

#include "au/AudioUnitCalls.h"
#include "au/ComponentServices.h"
#include "auwrapper/TandemComponent.h"
#include "tests/auwrapper/HandleTestSupport.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Stands in for the host's services table. `hostData` holds this object's address and each
// callback casts it back, so a copy of the object would still report into the original.
struct RecordingServices
{
    // One installed timer. Its own address is the `EventLoopTimerRef` handed to the component, so
    // `removeTimer` reaches it without searching `timers`.
    struct Timer {
        EventLoopTimerUPP action;
        void* userData;
        // Set by `removeTimer` instead of erasing the record, so the handle stays valid and
        // `liveTimers` can still count it.
        bool removed;
    };
    std::vector<AudioUnitEvent> events;
    std::vector<AudioUnitParameter> parameterChanges;
    std::vector<std::unique_ptr<Timer>> timers;
    AUHostServices services{};

    RecordingServices()
    {
        services.hostData = this;
        // The event is copied by value, so the component's pointer need not outlive the call.
        services.notifyEvent = [](void* self, const AudioUnitEvent* event) -> OSStatus {
            static_cast<RecordingServices*>(self)->events.push_back(*event);
            return noErr;
        };
        services.notifyParameter = [](void* self, const AudioUnitParameter* parameter) -> OSStatus {
            static_cast<RecordingServices*>(self)->parameterChanges.push_back(*parameter);
            return noErr;
        };
        // Both interval arguments are ignored: a timer runs only when a test calls `fireTimers`.
        services.installTimer = [](void* self, EventTimerInterval, EventTimerInterval, EventLoopTimerUPP action,
                                   void* userData, EventLoopTimerRef* timer) -> OSStatus {
            auto& timers = static_cast<RecordingServices*>(self)->timers;
            // Held by `unique_ptr`, so the address returned through `timer` stays fixed when the
            // vector reallocates on later installs.
            timers.push_back(std::make_unique<Timer>(Timer{action, userData, false}));
            *timer = timers.back().get();
            return noErr;
        };
        // The host data is unused here because the ref is itself the `Timer`.
        services.removeTimer = [](void*, EventLoopTimerRef timer) -> OSStatus {
            static_cast<Timer*>(timer)->removed = true;
            return noErr;
        };
    }

    // Calls each timer not yet removed once, passing its own record as the ref along with its user
    // data, as one expiry of an event loop would.
    void fireTimers()
    {
        for (auto& timer : timers)
            if (!timer->removed)
                timer->action(timer.get(), timer->userData);
    }
    int liveTimers() const
    {
        int live = 0;
        for (auto& timer : timers)
            live += timer->removed ? 0 : 1;
        return live;
    }
    // Counts property-change events for `id`; the comparison adds 0 or 1 per event.
    int propertyEvents(AudioUnitPropertyID id) const
    {
        int count = 0;
        for (const AudioUnitEvent& e : events)
            count += e.mEventType == kAudioUnitEvent_PropertyChange && e.mArgument.mProperty.mPropertyID == id;
        return count;
    }
};

// A component bundle's executable, loaded for the test's duration.
class ComponentModule
{
public:
    // Starts from the default executable name, replaces it from Info.plist when the key is found,
    // then loads `Contents/x86_64-linux/<name>.so`. `RTLD_LOCAL` keeps each bundle's symbols to
    // itself. If loading fails, `handle` and both entry points stay null.
    explicit ComponentModule(const std::string& bundleDirectory)
    {
        std::string name = "Volantor2";
        cfName(bundleDirectory, name);
        handle = dlopen((bundleDirectory + "/Contents/x86_64-linux/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            // Each entry point stays null when its symbol is absent.
            entry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle, "TandemEntry"));
            viewEntry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(handle, "TandemViewEntry"));
        }
    }
    ~ComponentModule()
    {
        if (handle)
            dlclose(handle);
    }
    // Not copyable, so the module is closed exactly once.
    ComponentModule(const ComponentModule&) = delete;
    ComponentModule& operator=(const ComponentModule&) = delete;

    // A record as a host fills it from the registration.
    std::unique_ptr<ComponentInstanceRecord> record(const AUHostServices* services = nullptr) const
    {
        // The zeroed record gets the same type, subtype and manufacturer that
        // `makeComponentBundle` registers ("aumu", "Test", "TdQr").
        auto instance = std::make_unique<ComponentInstanceRecord>();
        *instance = ComponentInstanceRecord{};
        instance->entry = entry;
        instance->description = ComponentDescription{FourCC("aumu"), FourCC("Test"), FourCC("TdQr"), 0, 0};
        std::snprintf(instance->name, sizeof instance->name, "Test: Component");
        // May be null, in which case the component has no host services.
        instance->services = services;
        return instance;
    }

    void* handle = nullptr;
    ComponentRoutineProcPtr entry = nullptr;
    ComponentRoutineProcPtr viewEntry = nullptr;

private:
    // Does a plain text search rather than parsing the plist. It takes the first `<string>` after
    // the key, and 8 is the length of "<string>". For example,
    // `<key>CFBundleExecutable</key><string>Tandem</string>` gives "Tandem". A missing file, key
    // or string leaves `name` unchanged.
    static void cfName(const std::string& bundle, std::string& name)
    {
        std::ifstream plist(bundle + "/Contents/Info.plist");
        const std::string text((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
        const std::string key = "<key>CFBundleExecutable</key>";
        const std::size_t at = text.find(key);
        if (at == std::string::npos)
            return;
        const std::size_t open = text.find("<string>", at);
        const std::size_t close = text.find("</string>", open);
        if (open != std::string::npos && close != std::string::npos)
            name = text.substr(open + 8, close - open - 8);
    }
};

// An open instance of a module's component, closed with the test.
struct OpenInstance
{
    // A given name replaces the record's default, truncated to fit. The open status is stored in
    // `result` for the test to check, not acted on here. The destructor closes the record either
    // way.
    explicit OpenInstance(const ComponentModule& module, const AUHostServices* services = nullptr,
                          const char* name = nullptr)
        : record(module.record(services))
    {
        if (name)
            std::snprintf(record->name, sizeof record->name, "%s", name);
        result = OpenComponentInstance(record.get());
    }
    // Passes the recorder's services table, or no services for a null host.
    OpenInstance(const ComponentModule& module, RecordingServices* host, const char* name = nullptr)
        : OpenInstance(module, host ? &host->services : nullptr, name)
    {
    }
    ~OpenInstance() { CloseComponent(record.get()); }
    OpenInstance(const OpenInstance&) = delete;
    OpenInstance& operator=(const OpenInstance&) = delete;
    AudioUnit unit() const { return record.get(); }
    TandemComponent& component() const { return *reinterpret_cast<TandemComponent*>(record->storage); }
    VSTPlugIn& plugIn() const { return component().getPlugIn(); }

    std::unique_ptr<ComponentInstanceRecord> record;
    ComponentResult result;
};

// Each value is written as an empty plist element, `<value/>`, so it should name a plist boolean
// such as "true" or "false".
struct ComponentConfig {
    const char* autoConvertPresets = "false";
    const char* presetIsFXB = "false";
    const char* updateNameOnLoad = "false";
    const char* canDoMonoIO = "false";
    // Replaces the whole TDConfig entry when set.
    const char* configOverride = nullptr;
};

// <folder>/<name>.component: a copy of the wrapper-only module (a copy, so
// that each bundle is its own module in the process) and, in its resources,
// <name>.vst around `plugInModule` (none when empty), an empty
// TDFactoryPresets.txt and a TDParameters.txt mapping the probe's parameters.
inline std::string makeComponentBundle(const std::string& folder, const std::string& name,
                                       const std::string& plugInModule, const ComponentConfig& config = {})
{
    namespace fs = std::filesystem;
    // `create_directories` accepts existing folders, but `copy_file` with default options fails if
    // the target exists, so each name can be used only once per folder.
    const std::string bundle = folder + "/" + name + ".component";
    fs::create_directories(bundle + "/Contents/x86_64-linux");
    fs::create_directories(bundle + "/Contents/Resources");
    // Named Tandem to match the `CFBundleExecutable` written below, which is how `ComponentModule`
    // finds the file.
    fs::copy_file(TANDEM_MODULE, bundle + "/Contents/x86_64-linux/Tandem.so");
    std::ofstream plist(bundle + "/Contents/Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "<key>CFBundleIdentifier</key><string>test.component." << name << "</string>\n"
          << "<key>CFBundleExecutable</key><string>Tandem</string>\n";
    // The override text is written verbatim in place of the TDConfig dictionary.
    if (config.configOverride)
        plist << config.configOverride << "\n";
    else
        plist << "<key>TDConfig</key><dict>"
              << "<key>AutoConvertPresets</key><" << config.autoConvertPresets << "/>"
              << "<key>PresetIsFXB</key><" << config.presetIsFXB << "/>"
              << "<key>UpdateNameOnLoad</key><" << config.updateNameOnLoad << "/>"
              << "<key>CanDoMonoIO</key><" << config.canDoMonoIO << "/></dict>\n";
    // The `factoryFunction` names the same symbol `ComponentModule` looks up as `entry`.
    plist << "<key>AudioComponents</key><array><dict><key>type</key><string>aumu</string>"
          << "<key>subtype</key><string>Test</string><key>manufacturer</key><string>TdQr</string>"
          << "<key>name</key><string>Test: " << name << "</string><key>version</key><integer>65539</integer>"
          << "<key>factoryFunction</key><string>TandemEntry</string></dict></array>\n";
    plist << "</dict>\n</plist>\n";
    // The plug-in bundle goes under Resources with the component's own name.
    if (!plugInModule.empty())
        makeBundle(bundle + "/Contents/Resources", name, "Probe", plugInModule);
    // The component does not open without a factory preset list; this one is empty.
    std::ofstream(bundle + "/Contents/Resources/TDFactoryPresets.txt") << "; no factory presets\n";
    // Nor without a parameter mapping: the probe's four parameters, each 0..1.
    std::ofstream(bundle + "/Contents/Resources/TDParameters.txt")
        << "identifier\tname\tminimum\tmaximum\tvalues\tunit\tdefault\n"
        << "0\tProbe 1\t0\t1\t=\t-\t0\n1\tProbe 2\t0\t1\t=\t-\t0\n"
        << "2\tProbe 3\t0\t1\t=\t-\t0\n3\tProbe 4\t0\t1\t=\t-\t0\n";
    return bundle;
}
