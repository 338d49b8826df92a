// The wrapper component through its entry, as an AudioUnit host drives it:
// our own bundle (the plug-in is the same bundle) and component bundles made
// around the probe plug-ins.
#include "au/CocoaView.h"
#include "auwrapper/ParameterScaling.h"
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"
#include "tests/auwrapper/ComponentTestSupport.h"
#include "tests/auwrapper/HandleProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

// Drives the wrapper's component entry the way an AudioUnit host does: each test loads a bundle
// through ComponentModule, opens instances through the entry's selectors, and checks what
// property, parameter, preset, listener and view calls return. Many tests then reach the wrapped
// plug-in through component().getPlugIn() to confirm the call took effect. The first group uses
// the build's own bundle, whose shared object holds both the wrapper and the plug-in. The later
// group builds scratch component bundles around probe modules to reach the configuration, refusal
// and host-callback paths. RecordingServices is passed as the host's services and records timers,
// property events and parameter changes for the checks.
const std::string kBundle = VOLANTOR_BUNDLE_DIR;

using Instance = OpenInstance;

// Forwards to AudioUnitGetPropertyInfo, putting local scratch variables in place of any null size
// or writable pointer, so callers that only want the status need not supply outputs.
OSStatus infoOf(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                UInt32* size = nullptr, Boolean* writable = nullptr)
{
    UInt32 ignoredSize = 0;
    Boolean ignoredWritable = 0;
    return AudioUnitGetPropertyInfo(unit, id, scope, element, size ? size : &ignoredSize,
                                    writable ? writable : &ignoredWritable);
}

// Captures what the component writes on stderr while alive.
class StderrCapture
{
public:
    // The order matters: stderr is flushed before the redirect so text already buffered goes to
    // the old target, then a duplicate of descriptor 2 is kept and descriptor 2 is pointed at the
    // temporary file.
    StderrCapture() : file(std::tmpfile())
    {
        std::fflush(stderr);
        saved = dup(2);
        dup2(fileno(file), 2);
    }
    // Restores descriptor 2 before reading, so anything printed afterwards reaches the real stderr
    // again; saved is set to -1 so the destructor only closes the file. The file is rewound and
    // read back in 256-byte pieces, which fgets joins correctly because each piece stops at a
    // newline or a full buffer.
    std::string text()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
        std::rewind(file);
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, file))
            out += buffer;
        return out;
    }
    // Restores descriptor 2 only when text() was never called; otherwise it just closes the
    // temporary file.
    ~StderrCapture()
    {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
        std::fclose(file);
    }

private:
    // Temporary file from tmpfile, removed by the system when closed.
    FILE* file;
    // -1 means descriptor 2 is already restored.
    int saved = -1;
};

// Counts newline characters, so a last line without its own '\n' is not counted: "a\nb" gives 1,
// "a\nb\n" gives 2.
int lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

// Lists the dynamic symbols the bundle's shared object defines and keeps only those whose type
// letter is T or W, so the set must equal exactly the three entry names; any other exported
// function fails the test.
TEST(TandemEntry, OurBundleExportsExactlyTheThreeEntries)
{
    FILE* pipe = popen(("nm -D --defined-only '" + kBundle + "/Contents/x86_64-linux/Volantor2.so'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], kind[8], name[400];
        // Field widths 63, 7 and 399 leave one byte for the terminator in each buffer; lines
        // without three fields, such as undefined-symbol lines, are skipped.
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3 && (kind[0] == 'T' || kind[0] == 'W'))
            functions.insert(name);
    }
    pclose(pipe);
    EXPECT_EQ(functions, (std::set<std::string>{"TandemEntry", "TandemViewEntry", "VSTPluginMain"}));
}

TEST(TandemEntry, AnswersCanDoVersionAndBadCallsWithoutAnInstance)
{
    ComponentModule module(kBundle);
    ASSERT_NE(module.entry, nullptr);
    auto record = module.record();
    // The negative selectors are the Component Manager's standard ones (open, close, can-do,
    // version); the positive ones are AudioUnit selectors the entry claims to handle. Each list is
    // checked one selector at a time so a failure names it.
    for (SInt16 selector : {1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 257, -1, -2, -3, -4})
        EXPECT_EQ(CallComponentCanDo(record.get(), selector), 1) << selector;
    for (SInt16 selector : {0, 8, 11, 12, 13, 19, 20, 256})
        EXPECT_EQ(CallComponentCanDo(record.get(), selector), 0) << selector;
    // The version is a 32-bit value with the major number in the upper 16 bits, here 2 and 0.
    EXPECT_EQ(CallComponentVersion(record.get()), (2 << 16) | 0);

    // No instance stored: every AudioUnit call is an unknown selector.
    EXPECT_EQ(AudioUnitInitialize(record.get()), badComponentSelector);
    // A null call block is refused with paramErr before anything is read from it.
    EXPECT_EQ(module.entry(nullptr, nullptr), paramErr);
    // Only the selector is set, so the open call lacks its parameter and must be refused rather
    // than read past.
    aucall::Block shortBlock;
    shortBlock.get()->what = kComponentOpenSelect;
    EXPECT_EQ(module.entry(shortBlock.get(), nullptr), paramErr);
    // The view entry applies the same null check, and a selector it does not handle, here the
    // Carbon view create, yields badComponentSelector.
    EXPECT_EQ(module.viewEntry(nullptr, nullptr), paramErr);
    aucall::Block viewCall;
    viewCall.get()->what = kAudioUnitCarbonViewCreateSelect;
    EXPECT_EQ(module.viewEntry(viewCall.get(), nullptr), badComponentSelector);
}

TEST(TandemComponent, OpensOurPlugInAndClosesItAgain)
{
    ComponentModule module(kBundle);
    RecordingServices host;
    auto record = module.record(&host.services);
    // Three rounds show that open and close leave no residue: storage is set on open and cleared
    // on close, exactly one host timer lives per open instance, and none remain after close.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(OpenComponentInstance(record.get()), noErr);
        ASSERT_NE(record->storage, nullptr);
        EXPECT_EQ(host.liveTimers(), 1);
        host.fireTimers(); // idles the plug-in
        EXPECT_EQ(AudioUnitInitialize(record.get()), noErr);
        EXPECT_EQ(AudioUnitUninitialize(record.get()), noErr);
        EXPECT_EQ(CloseComponent(record.get()), noErr);
        EXPECT_EQ(record->storage, nullptr);
        EXPECT_EQ(host.liveTimers(), 0);
    }
    // Selectors 8, 11, 12, 13 and 0x55 are refused even with an open instance, matching the can-do
    // answers of 0 for the first four.
    for (SInt16 selector : {8, 11, 12, 13, 0x55}) {
        Instance instance(module);
        EXPECT_EQ(aucall::call(instance.unit(), selector, instance.unit()), badComponentSelector) << selector;
    }
    // A block too short for its selector is refused, not read past.
    Instance instance(module);
    aucall::Block block;
    block.get()->what = kAudioUnitGetPropertySelect;
    // Two longs are fewer than GetProperty's parameters need, so the entry returns paramErr
    // instead of reading the missing slots.
    block.get()->paramSize = 2 * sizeof(long);
    EXPECT_EQ(module.entry(block.get(), instance.record->storage), paramErr);
}

TEST(TandemComponent, PropertyTableChecksScopeElementAndSize)
{
    ComponentModule module(kBundle);
    Instance instance(module);
    ASSERT_EQ(instance.result, noErr);
    const AudioUnit unit = instance.unit();
    // The plug-in exposes 768 parameters: element 767 has ParameterInfo and element 768 is
    // rejected.
    const AudioUnitElement parameterCount = 768;
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus result;
        UInt32 size;
        bool writable;
    };
    const Case cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, noErr, 8, true},
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Group, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, noErr, 8, true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, noErr, 40, true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, noErr, 0, false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, parameterCount - 1, noErr, 104, false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, parameterCount, kAudioUnitErr_InvalidElement, 0,
         false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, noErr, 4, false},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, noErr, 8, false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, noErr, 4, false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, noErr, 4, true},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter, 0,
         false},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, noErr, 4, false},
        {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, noErr, 8, false},
        {kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, noErr, 32, true},
        {kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, noErr, 16, true},
        {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, noErr, 16, true},
        {kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, noErr, 8, false},
        {kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_ElementName, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, noErr, 16, false},
        {kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, noErr, 24, false},
        {kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, parameterCount,
         kAudioUnitErr_InvalidElement, 0, false},
        {kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 0, noErr, 4, false},
        {kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {999, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
    };
    // Size starts at 77 and writable at 7 so that untouched outputs would show; failing cases
    // expect 0 and false, so the entry must clear both outputs whenever it refuses a query.
    for (const Case& c : cases) {
        UInt32 size = 77;
        Boolean writable = 7;
        EXPECT_EQ(infoOf(unit, c.id, c.scope, c.element, &size, &writable), c.result) << c.id << " in " << c.scope;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(writable != 0, c.writable) << c.id;
    }

    // A size query, an exact buffer, and one a byte short that leaves the needed size.
    UInt32 size = 0;
    // A null data pointer with a size pointer is a size query: it answers noErr and reports the
    // 104 bytes needed.
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, nullptr, &size),
              noErr);
    EXPECT_EQ(size, 104u);
    AudioUnitParameterInfo info;
    // One byte short is refused with InvalidPropertyValue, and size is overwritten with the 104
    // actually needed.
    size = 103;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(size, 104u);
    // A null size pointer is refused with paramErr even when a data buffer is given.
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, &info,
                                   nullptr),
              paramErr);

    // Count starts at 9 so that reading 0 proves the Global scope's element count was written.
    UInt32 count = 9;
    size = 4;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Global, 0, &count, &size),
              noErr);
    EXPECT_EQ(count, 0u);

    // Writable ones refuse short data; read-only ones refuse any.
    UInt32 frames = 1024;
    // Three bytes are too short for the 4-byte frame count.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                                   3),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                                   4),
              noErr);
    // Cleared before reading back so that 1024 can only come from the stored value; the next check
    // confirms it also reached the plug-in's block size.
    frames = 0;
    size = 4;
    AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, &size);
    EXPECT_EQ(frames, 1024u);
    EXPECT_EQ(instance.component().getPlugIn().getBlockSize(), 1024);
    // Latency is read-only in the table above, so even a full 8-byte value gets InvalidProperty,
    // not InvalidPropertyValue.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &frames, 8),
              kAudioUnitErr_InvalidProperty);
}

TEST(TandemComponent, ParametersGoThroughScopeAndRangeChecks)
{
    ComponentModule module(kBundle);
    Instance instance(module);
    const AudioUnit unit = instance.unit();
    AudioUnitParameterValue value = -1;
    // Parameters live only in the Global scope; an ID equal to the count and the largest 32-bit ID
    // are both rejected.
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Input, 0, &value), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(unit, 768, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(unit, 0xFFFFFFFFu, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(unit, 768, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);

    // Parameter 0 is the first instrument slot's volume, mapped as 0..100 %.
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 25.0f, 0), noErr);
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    // The host's 25 on the 0..100 scale reaches the plug-in as 25 / 100 = 0.25.
    EXPECT_FLOAT_EQ(value, 25.0f);
    EXPECT_FLOAT_EQ(instance.component().getPlugIn().getParameter(0), 0.25f);

    // Scheduled events apply in order; a bad one stops there with the earlier ones kept.
    AudioUnitParameterEvent events[3] = {};
    // All three events start as immediate sets to 75 in the Global scope; events 1 and 2 are then
    // altered so each takes a different path.
    for (int i = 0; i < 3; ++i) {
        events[i].scope = kAudioUnitScope_Global;
        events[i].parameter = AudioUnitParameterID(i);
        events[i].eventType = kParameterEvent_Immediate;
        events[i].eventValues.immediate.value = 75.0f;
    }
    events[1].eventType = kParameterEvent_Ramped; // ignored
    events[2].parameter = 5000;
    // Event 0 sets parameter 0 to 75 / 100 = 0.75; event 1, ramped, leaves parameter 1 alone;
    // event 2 names 5000, past the 768 parameters, so the call returns InvalidParameter with event
    // 0's change kept. The check on parameter 1 assumes its prior value was not already 0.75.
    EXPECT_EQ(AudioUnitScheduleParameters(unit, events, 3), kAudioUnitErr_InvalidParameter);
    EXPECT_FLOAT_EQ(instance.component().getPlugIn().getParameter(0), 0.75f);
    EXPECT_NE(instance.component().getPlugIn().getParameter(1), 0.75f);

    // Reset is accepted only for the Global scope.
    EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Input, 0), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
}

TEST(TandemComponent, ScalesBetweenTheHostsRangeAndZeroToOne)
{
    auto info = [](float min, float max, AudioUnitParameterUnit unit) {
        AudioUnitParameterInfo i{};
        i.minValue = min;
        i.maxValue = max;
        i.unit = unit;
        return i;
    };
    struct Case {
        AudioUnitParameterInfo info;
        float plugIn;
        float host;
    };
    // Indexed and boolean values round to the nearest step: 0.6 × 4 = 2.4 gives 2, 0.7 × 4 = 2.8
    // gives 3, 0.7 × 2 = 1.4 gives 1, and 0.5 × 1 rounds up to 1. Other units map linearly as min
    // + v × (max − min), so 0 gives −24 and 1 gives 24 on the semitone range. Min and max both 0
    // pass the value through.
    const Case toHost[] = {
        {info(0, 4, kAudioUnitParameterUnit_Indexed), 0.6f, 2.0f},
        {info(0, 4, kAudioUnitParameterUnit_Indexed), 0.7f, 3.0f},
        {info(0, 2, kAudioUnitParameterUnit_Indexed), 0.7f, 1.0f},
        {info(0, 1, kAudioUnitParameterUnit_Boolean), 0.5f, 1.0f},
        {info(0, 100, kAudioUnitParameterUnit_Percent), 0.5f, 50.0f},
        {info(-24, 24, kAudioUnitParameterUnit_RelativeSemiTones), 0.0f, -24.0f},
        {info(-24, 24, kAudioUnitParameterUnit_RelativeSemiTones), 1.0f, 24.0f},
        {info(0, 0, kAudioUnitParameterUnit_Generic), 0.3f, 0.3f}, // unmapped
    };
    for (const Case& c : toHost)
        EXPECT_FLOAT_EQ(scaleToAUParameter(c.info, c.plugIn), c.host) << c.info.maxValue << " " << c.plugIn;

    // The way back divides by the range without clamping: 150 on 0..100 gives 1.5 and −50 gives
    // −0.5.
    const AudioUnitParameterInfo percent = info(0, 100, kAudioUnitParameterUnit_Percent);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(percent, 25), 0.25f);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(percent, 150), 1.5f); // past the range: not clamped
    EXPECT_FLOAT_EQ(scaleFromAUParameter(percent, -50), -0.5f);
    // With no range the value is clamped to 0..1 instead: 7 gives 1, −7 gives 0, and NaN also
    // gives 0.
    const AudioUnitParameterInfo unmapped = info(0, 0, kAudioUnitParameterUnit_Generic);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(unmapped, 0.4f), 0.4f);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(unmapped, 7.0f), 1.0f);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(unmapped, -7.0f), 0.0f);
    EXPECT_FLOAT_EQ(scaleFromAUParameter(unmapped, std::nanf("")), 0.0f);
}

namespace {
// Records each notified property ID in call order; the user-data pointer passed at registration is
// the log itself.
struct ListenerLog {
    std::vector<AudioUnitPropertyID> calls;
    static void record(void* self, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
    {
        static_cast<ListenerLog*>(self)->calls.push_back(id);
    }
};
// Does nothing; only its address and user data matter, as the pair that identifies a registration.
OSStatus renderNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
{
    return noErr;
}
} // namespace

TEST(TandemComponent, ListenersAndHostCallbacksNotifyOncePerChange)
{
    ComponentModule module(kBundle);
    RecordingServices host;
    Instance instance(module, &host.services);
    const AudioUnit unit = instance.unit();

    // 40 bytes stored as 32; no listener: the change goes to the host's event listeners.
    unsigned char callbacks[40];
    for (int i = 0; i < 40; ++i)
        callbacks[i] = (unsigned char)(i + 1);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, callbacks, 40),
              noErr);
    unsigned char readBack[40] = {};
    UInt32 size = 40;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, readBack, &size),
              noErr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(std::memcmp(readBack, callbacks, 32), 0);
    EXPECT_EQ(readBack[32], 0);
    // With no listener registered, the change is reported once through the host's event services.
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_HostCallbacks), 1);
    // Setting the same 32 bytes again is not a change, so no further host event is sent.
    AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, callbacks, 32);
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_HostCallbacks), 1);

    ListenerLog log;
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_HostCallbacks, ListenerLog::record, &log), noErr);
    callbacks[0] = 99;
    // Changing one byte now notifies the registered listener instead of the host; the host's count
    // stays at 1.
    AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, callbacks, 32);
    EXPECT_EQ(log.calls, std::vector<AudioUnitPropertyID>{kAudioUnitProperty_HostCallbacks});
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_HostCallbacks), 1); // listeners took it
    AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_HostCallbacks, ListenerLog::record, &log);

    // 128 of each, then memFullErr; removing a render notification removes every copy.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(AudioUnitAddPropertyListener(unit, 1000 + i, ListenerLog::record, &log), noErr);
    EXPECT_EQ(AudioUnitAddPropertyListener(unit, 5, ListenerLog::record, &log), memFullErr);
    int other = 0;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(AudioUnitAddRenderNotify(unit, renderNotify, i % 2 ? static_cast<void*>(&log) : &other), noErr);
    EXPECT_EQ(AudioUnitAddRenderNotify(unit, renderNotify, &log), memFullErr);
    // Removal matches on procedure and user data and drops all 64 copies, so exactly 64 more fit
    // before the table is full again.
    EXPECT_EQ(AudioUnitRemoveRenderNotify(unit, renderNotify, &log), noErr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(AudioUnitAddRenderNotify(unit, renderNotify, &log), noErr) << i;
    EXPECT_EQ(AudioUnitAddRenderNotify(unit, renderNotify, &log), memFullErr);
}

TEST(TandemComponent, CurrentPresetFollowsTheProgramName)
{
    ComponentModule module(kBundle);
    RecordingServices host;
    Instance instance(module, &host.services);
    const AudioUnit unit = instance.unit();
    AUPreset preset{};
    UInt32 size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
              noErr);
    EXPECT_EQ(size, 16u);
    // −1 marks a user preset rather than a factory one; its name is the plug-in's current program
    // name.
    EXPECT_EQ(preset.presetNumber, -1);
    char name[64] = {};
    CFStringGetCString(preset.presetName, name, sizeof name, kCFStringEncodingUTF8);
    char program[kVstMaxProgNameLen + 1] = {};
    instance.component().getPlugIn().getCurrentProgramName(program);
    EXPECT_STREQ(name, program);
    // The name returned for PresentPreset belongs to the caller and must be released here.
    CFRelease(preset.presetName); // PresentPreset's name is the caller's

    // A user preset renames the plug-in's program; a short buffer gets the number only.
    AUPreset renamed{-1, CFStringCreateWithCString(nullptr, "My Stack", kCFStringEncodingUTF8)};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &renamed,
                                   sizeof renamed),
              noErr);
    // Released right after the set, so the program rename must not depend on this string staying
    // alive.
    CFRelease(renamed.presetName);
    instance.component().getPlugIn().getCurrentProgramName(program);
    EXPECT_STREQ(program, "My Stack");
    // One preset change reports both CurrentPreset and PresentPreset, once each.
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_CurrentPreset), 1);
    EXPECT_EQ(host.propertyEvents(kAudioUnitProperty_PresentPreset), 1);
    SInt32 number = 5;
    // A 4-byte buffer cannot hold an AUPreset, so only the SInt32 number is written and size stays
    // 4.
    size = 4;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &number, &size),
              noErr);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(size, 4u);
    // Past the factory list.
    AUPreset factory{128, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &factory, 16),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST(TandemComponent, ConvertsParameterTextsThroughThePlugInsExtensions)
{
    ComponentModule module(kBundle);
    Instance instance(module);
    const AudioUnit unit = instance.unit();
    AudioUnitParameterValue half = 0.5f;
    // The text comes from the plug-in's own conversion, with leading spaces skipped; the returned
    // string belongs to the caller and is released after the round trip.
    AudioUnitParameterStringFromValue toText{0, &half, nullptr};
    UInt32 size = sizeof toText;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                   &toText, &size),
              noErr);
    ASSERT_NE(toText.outString, nullptr);
    char text[64] = {};
    CFStringGetCString(toText.outString, text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_NE(text[0], 0);
    EXPECT_NE(text[0], ' '); // leading spaces are skipped

    // Feeding that text back must give the original 0.5 within 0.01.
    AudioUnitParameterValueFromString toValue{0, toText.outString, -1};
    size = sizeof toValue;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0,
                                   &toValue, &size),
              noErr);
    EXPECT_NEAR(toValue.outValue, 0.5f, 0.01f);
    CFRelease(toText.outString);

    // Text that cannot be parsed gives InvalidProperty; a parameter ID past the 768 gives
    // InvalidParameter.
    AudioUnitParameterValueFromString nonsense{0, CFSTR("not a number at all"), -1};
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0,
                                   &nonsense, &size),
              kAudioUnitErr_InvalidProperty);
    AudioUnitParameterStringFromValue outside{768, &half, nullptr};
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                   &outside, &size),
              kAudioUnitErr_InvalidParameter);
}

TEST(TandemComponent, ViewFactoryClassIsMadeOnceAndFoundByName)
{
    ComponentModule module(kBundle);
    Instance instance(module);
    std::string names[2];
    // Asked twice: both answers must name the same class, showing the view factory class is
    // created once and then reused.
    for (std::string& name : names) {
        AudioUnitCocoaViewInfo info{};
        UInt32 size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(instance.unit(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                       &size),
                  noErr);
        char path[1024] = {};
        ASSERT_TRUE(CFURLGetFileSystemRepresentation(info.mCocoaAUViewBundleLocation, true,
                                                     reinterpret_cast<UInt8*>(path), sizeof path));
        // Canonical paths are compared so symbolic links or relative parts in the build path do
        // not matter.
        EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(kBundle));
        char text[64] = {};
        CFStringGetCString(info.mCocoaAUViewClass[0], text, sizeof text, kCFStringEncodingUTF8);
        name = text;

        const AUCocoaUIBase* factory = nullptr;
        aucall::Block lookup;
        // The lookup block carries two slots: an out pointer for the factory and the class name to
        // find.
        lookup.get()->what = kAUCocoaViewClassLookupSelect;
        lookup.get()->paramSize = 2 * sizeof(long);
        lookup.slots()[0] = ComponentSlotFrom(&factory);
        lookup.slots()[1] = ComponentSlotFrom(info.mCocoaAUViewClass[0]);
        ASSERT_EQ(module.viewEntry(lookup.get(), nullptr), noErr);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->interfaceVersion(factory), 0u);
        CFRelease(info.mCocoaAUViewBundleLocation);
        CFRelease(info.mCocoaAUViewClass[0]);

        // An unknown class name finds no factory and gives InvalidProperty.
        lookup.slots()[1] = ComponentSlotFrom(CFSTR("SomeOtherClass"));
        EXPECT_EQ(module.viewEntry(lookup.get(), nullptr),
                  kAudioUnitErr_InvalidProperty);
    }
    EXPECT_EQ(names[0], names[1]);
    // rfind at position 0 succeeds only when the name starts with TandemViewFactory.
    EXPECT_EQ(names[0].rfind("TandemViewFactory", 0), 0u);
}

TEST(TandemComponent, TwoInstancesStayApart)
{
    ComponentModule module(kBundle);
    Instance a(module), b(module);
    ASSERT_EQ(a.result, noErr);
    ASSERT_EQ(b.result, noErr);
    AudioUnitParameterValue before = -1, after = -1;
    // The value sent to a lies on the other side of 0.5 from b's current value, so b would change
    // if the two instances shared parameter state.
    AudioUnitGetParameter(b.unit(), 3, kAudioUnitScope_Global, 0, &before);
    AudioUnitSetParameter(a.unit(), 3, kAudioUnitScope_Global, 0, before > 0.5f ? 0.1f : 0.9f, 0);
    AudioUnitGetParameter(b.unit(), 3, kAudioUnitScope_Global, 0, &after);
    EXPECT_EQ(before, after);
    UInt32 frames[2] = {256, 2048};
    AudioUnitSetProperty(a.unit(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames[0], 4);
    AudioUnitSetProperty(b.unit(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames[1], 4);
    EXPECT_EQ(a.component().getPlugIn().getBlockSize(), 256);
    EXPECT_EQ(b.component().getPlugIn().getBlockSize(), 2048);
    EXPECT_NE(a.component().getPlugIn().getEffect(), b.component().getPlugIn().getEffect());
}

// ---- Component bundles around the probe plug-ins

TEST(TandemProbeBundle, ReadsTheConfigurationSwitches)
{
    ScratchFolder folder;
    // All four configuration switches are on in one bundle and left at their defaults in the
    // other, and each component must report them as its own.
    ComponentConfig on{"true", "true", "true", "true"};
    ComponentConfig off;
    const std::string onBundle = makeComponentBundle(folder.path, "On", probeModule("handle-probe"), on);
    const std::string offBundle = makeComponentBundle(folder.path, "Off", probeModule("handle-probe"), off);
    ComponentModule onModule(onBundle), offModule(offBundle);
    Instance a(onModule), b(offModule);
    ASSERT_EQ(a.result, noErr);
    ASSERT_EQ(b.result, noErr);
    EXPECT_TRUE(a.component().getPresetIsFXB() && a.component().getAutoConvertPresets() &&
                a.component().getUpdateNameOnLoad() && a.component().getCanDoMonoIO());
    EXPECT_FALSE(b.component().getPresetIsFXB() || b.component().getAutoConvertPresets() ||
                 b.component().getUpdateNameOnLoad() || b.component().getCanDoMonoIO());
    // This bundle's version differs from the (2 << 16) | 0 answered for the wrapper's own bundle.
    EXPECT_EQ(CallComponentVersion(a.unit()), 65539);
}

TEST(TandemProbeBundle, RefusesToOpenWithOneLineAndNoInstance)
{
    struct Case {
        const char* name;
        const char* module; // empty: no .vst at all, so the plug-in is the wrapper's own bundle
        ComponentConfig config;
        int extraVsts;
    };
    ComponentConfig missingKey;
    // Holds only AutoConvertPresets, so the other three switches are missing.
    missingKey.configOverride = "<key>TDConfig</key><dict><key>AutoConvertPresets</key><false/></dict>";
    ComponentConfig wrongType;
    // All four keys are present, but AutoConvertPresets is a string instead of a boolean.
    wrongType.configOverride = "<key>TDConfig</key><dict><key>AutoConvertPresets</key><string>no</string>"
                               "<key>PresetIsFXB</key><false/><key>UpdateNameOnLoad</key><false/>"
                               "<key>CanDoMonoIO</key><false/></dict>";
    ComponentConfig noConfig;
    // An empty override leaves the bundle with no configuration dictionary at all.
    noConfig.configOverride = "";
    const Case cases[] = {
        {"MainNull", "handle-probe-main-null", {}, 0},
        {"MainThrows", "handle-probe-main-throws", {}, 0},
        {"BadMagic", "handle-probe-bad-magic", {}, 0},
        {"NoMain", "handle-probe-no-main", {}, 0},
        {"MissingKey", "handle-probe", missingKey, 0},
        {"WrongType", "handle-probe", wrongType, 0},
        {"NoConfig", "handle-probe", noConfig, 0},
        {"TwoVsts", "handle-probe", {}, 1},
        {"OwnBundle", "", {}, 0}, // the wrapper-only module has no VST main
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string bundle =
            makeComponentBundle(folder.path, c.name, c.module[0] ? probeModule(c.module) : "", c.config);
        if (c.extraVsts)
            makeBundle(bundle + "/Contents/Resources", "Second", "Probe", probeModule("handle-probe"));
        ComponentModule module(bundle);
        auto record = module.record();
        // Capture starts after the record is made, so only what the open call prints is counted.
        StderrCapture capture;
        const ComponentResult result = OpenComponentInstance(record.get());
        const std::string said = capture.text();
        EXPECT_NE(result, noErr) << c.name;
        EXPECT_EQ(record->storage, nullptr) << c.name;
        // Each refusal must print exactly one line on stderr, store no instance, and leave later
        // AudioUnit calls answered as unknown selectors.
        EXPECT_EQ(lines(said), 1) << c.name << ": " << said;
        EXPECT_EQ(AudioUnitInitialize(record.get()), badComponentSelector) << c.name;
    }
}

TEST(TandemProbeBundle, AnswersThePlugInsCallbacksAsAHost)
{
    ScratchFolder folder;
    ComponentModule module(makeComponentBundle(folder.path, "Probe", probeModule("handle-probe")));
    RecordingServices host;
    Instance instance(module, &host.services);
    ASSERT_EQ(instance.result, noErr);
    VSTPlugIn& plugIn = instance.component().getPlugIn();
    // Routes through the probe's vendor-specific opcode so the plug-in itself calls the wrapper's
    // host callback; answer starts at −1 so an unanswered call shows.
    auto callHost = [&plugIn](VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) {
        handleprobe::HostCall call{opcode, index, value, ptr, 0.0f, -1};
        plugIn.dispatch(effVendorSpecific, handleprobe::kCallHost, 0, &call, 0.0f);
        return call.answer;
    };
    char text[kVstMaxVendorStrLen + 1] = {};
    EXPECT_EQ(callHost(audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_EQ(std::strlen(text), 18u);
    EXPECT_EQ(callHost(audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Tandem");
    EXPECT_EQ(callHost(audioMasterGetVendorVersion, 0, 0, nullptr), 65536);
    EXPECT_EQ(callHost(audioMasterVersion, 0, 0, nullptr), 2300);
    for (const char* can : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "reportConnectionChanges",
                            "sizeWindow", "supplyIdle"})
        EXPECT_EQ(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(can)), 1) << can;
    EXPECT_EQ(callHost(audioMasterCanDo, 0, 0, const_cast<char*>("offline")), 0);
    // A pin-connected answer of 0 means connected.
    EXPECT_EQ(callHost(audioMasterPinConnected, 0, 1, nullptr), 0); // connected

    // Edits: gestures within range, every automate as a parameter change.
    callHost(audioMasterBeginEdit, 2, 0, nullptr);
    // Index 99 is outside the parameter range, so this begin-edit produces no event; the other
    // three calls produce begin, value change and end, in that order.
    callHost(audioMasterBeginEdit, 99, 0, nullptr);
    callHost(audioMasterAutomate, 2, 0, nullptr);
    callHost(audioMasterEndEdit, 2, 0, nullptr);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].mEventType, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(host.events[1].mEventType, kAudioUnitEvent_ParameterValueChange);
    EXPECT_EQ(host.events[2].mEventType, kAudioUnitEvent_EndParameterChangeGesture);
    EXPECT_EQ(host.events[1].mArgument.mParameter.mParameterID, 2u);
    EXPECT_EQ(host.events[1].mArgument.mParameter.mAudioUnit, instance.unit());
    // The automate call is also reported once as a parameter change naming parameter 2.
    ASSERT_EQ(host.parameterChanges.size(), 1u);
    EXPECT_EQ(host.parameterChanges[0].mParameterID, 2u);

    // The probe has a tail and takes bypass: both properties exist.
    Float64 tail = 0;
    UInt32 size = 8;
    EXPECT_EQ(AudioUnitGetProperty(instance.unit(), kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &tail,
                                   &size),
              noErr);
    // The probe reports a tail, which the wrapper returns in seconds as 4410 / 44100.
    EXPECT_DOUBLE_EQ(tail, 4410.0 / 44100.0);
    // Bypass is writable for this probe and reads back as set.
    UInt32 bypass = 1;
    EXPECT_EQ(AudioUnitSetProperty(instance.unit(), kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                   &bypass, 4),
              noErr);
    bypass = 0;
    size = 4;
    AudioUnitGetProperty(instance.unit(), kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, &size);
    EXPECT_EQ(bypass, 1u);
}

TEST(TandemProbeBundle, APlugInThatThrowsEverywhereIsAnsweredNeutrally)
{
    ScratchFolder folder;
    ComponentModule module(makeComponentBundle(folder.path, "Thrower", probeModule("handle-probe-throws")));
    RecordingServices host;
    // Swallows what the throwing plug-in makes the wrapper print, so output stays quiet while each
    // call is answered with noErr and neutral values such as 0.
    StderrCapture quiet;
    {
        Instance instance(module, &host.services);
        ASSERT_EQ(instance.result, noErr);
        const AudioUnit unit = instance.unit();
        AudioUnitParameterValue value = -1;
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        EXPECT_EQ(AudioUnitGetParameter(unit, 1, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
        EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
        AUPreset preset{};
        UInt32 size = sizeof preset;
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &preset,
                                       &size),
                  noErr);
        host.fireTimers();
        // Its extension probe threw: no text conversions.
        EXPECT_EQ(infoOf(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0),
                  kAudioUnitErr_InvalidProperty);
        EXPECT_EQ(AudioUnitUninitialize(unit), noErr);
    }
    // Restores stderr before the last check so any failure message from it is visible.
    quiet.text();
    EXPECT_EQ(host.liveTimers(), 0);
}
