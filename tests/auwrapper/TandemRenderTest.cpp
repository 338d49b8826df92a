// Buses, formats and the render bridge, through the entry, on component
// bundles around the probe plug-ins and on our own bundle.
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"
#include "tests/auwrapper/ComponentTestSupport.h"
#include "tests/auwrapper/HandleProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Opens one component instance and keeps everything it depends on alive. Members are destroyed in
// reverse order, so the record goes before the host services and module it uses, and the scratch
// folder holding the generated bundle goes last.
struct Opened
{
    ScratchFolder folder;
    std::unique_ptr<ComponentModule> module;
    // The record is handed a pointer into this member, so the host must outlive the record;
    // declaring it before the record ensures that.
    RecordingServices host;
    std::unique_ptr<ComponentInstanceRecord> record;
    // Stays -1 until the constructor runs the open; the constructor itself never checks it, so
    // each test asserts on it.
    OSStatus result = -1;

    // With ownBundle set, the probe name is not used and may be null; otherwise a bundle around
    // the named probe plug-in is written into the scratch folder.
    explicit Opened(const char* probe, ComponentConfig config = {}, bool ownBundle = false)
    {
        module = std::make_unique<ComponentModule>(
            ownBundle ? std::string(VOLANTOR_BUNDLE_DIR)
                      : makeComponentBundle(folder.path, "Render", probeModule(probe), config));
        record = module->record(&host.services);
        // The open runs inside the constructor, so a failure shows up only in result.
        result = OpenComponentInstance(record.get());
    }
    // CloseComponent is called even when the open failed.
    ~Opened() { CloseComponent(record.get()); }
    AudioUnit unit() const { return record.get(); }
    // The component object lives in the record's storage, so this cast is how the tests reach the
    // wrapper behind the AudioUnit handle.
    TandemComponent& component() const { return *reinterpret_cast<TandemComponent*>(record->storage); }
    handleprobe::State& probe() const
    {
        // Reads the probe's own state through the effect's object pointer; this holds only for
        // probe plug-ins, not for our own bundle.
        return *static_cast<handleprobe::State*>(component().getPlugIn().getEffect()->object);
    }
    UInt32 elementCount(AudioUnitScope scope) const
    {
        // The status is ignored, so a failed query reads as zero elements.
        UInt32 count = 0, size = 4;
        AudioUnitGetProperty(unit(), kAudioUnitProperty_ElementCount, scope, 0, &count, &size);
        return count;
    }
    std::vector<AUChannelInfo> configurations() const
    {
        // Room for four configurations; every table case in this file expects two or fewer.
        AUChannelInfo infos[4] = {};
        UInt32 size = sizeof infos;
        if (AudioUnitGetProperty(unit(), kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, infos,
                                 &size) != noErr)
            return {};
        // The call shrinks size to the bytes it wrote, so dividing by the entry size gives the
        // number of configurations returned.
        return std::vector<AUChannelInfo>(infos, infos + size / sizeof(AUChannelInfo));
    }
    AudioStreamBasicDescription format(AudioUnitScope scope, AudioUnitElement element) const
    {
        // Zero-initialised, so a failed query returns an all-zero format rather than garbage.
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        AudioUnitGetProperty(unit(), kAudioUnitProperty_StreamFormat, scope, element, &f, &size);
        return f;
    }
};

// Joins the pairs with no separator, for example {0,1} and {0,2} become "{0,1}{0,2}"; an empty
// list gives an empty string.
std::string configurationText(const std::vector<AUChannelInfo>& infos)
{
    std::string text;
    for (const AUChannelInfo& i : infos)
        text += "{" + std::to_string(i.inChannels) + "," + std::to_string(i.outChannels) + "}";
    return text;
}

// A stereo list of the host's own buffers, or of null pointers.
struct HostBuffers
{
    // AudioBufferList declares a single buffer, so the storage is sized for the header plus two
    // buffers and the second buffer is reached by offset rather than by indexing past the declared
    // array.
    alignas(AudioBufferList) unsigned char bytes[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)] = {};
    std::vector<float> left, right;
    HostBuffers(UInt32 frames, bool own)
    {
        // Filling with -9 makes any sample the unit leaves untouched easy to spot.
        left.assign(frames, -9.0f);
        right.assign(frames, -9.0f);
        list()->mNumberBuffers = 2;
        // Each buffer holds one channel of 32-bit floats, hence frames * 4 bytes; with own false
        // mData is null, so the unit must supply its own buffers.
        buffers()[0] = AudioBuffer{1, frames * 4, own ? left.data() : nullptr};
        buffers()[1] = AudioBuffer{1, frames * 4, own ? right.data() : nullptr};
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes); }
    AudioBuffer* buffers() { return reinterpret_cast<AudioBuffer*>(bytes + offsetof(AudioBufferList, mBuffers)); }
    // Reads through whatever pointer mData holds after a render, which may be the unit's buffer
    // rather than left or right.
    float sample(int channel, UInt32 i) { return static_cast<float*>(buffers()[channel].mData)[i]; }
};

// Only the sample time is set; every other field, including the validity flags, stays zero.
AudioTimeStamp stampAt(double sampleTime)
{
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime;
    return stamp;
}

// Non-interleaved 32-bit float, so one frame of one buffer is 4 bytes whatever the channel count.
AudioStreamBasicDescription canonical(double rate, UInt32 channels)
{
    return AudioStreamBasicDescription{rate, kAudioFormatLinearPCM, kAudioFormatFlagsAudioUnitCanonical, 4, 1, 4,
                                       channels, 32, 0};
}

} // namespace

// Each case opens a fresh instance in its own scratch folder and compares the input and output
// element counts with the channel configurations offered.
TEST(TandemBuses, GroupPinsAndOfferChannelConfigurations)
{
    // With canDoMonoIO the synth offers {0,1} as well as {0,2}, and the stereo probe offers the
    // mono variants on both sides.
    ComponentConfig mono;
    mono.canDoMonoIO = "true";
    struct Case {
        const char* probe;
        bool monoIO;
        UInt32 inputs, outputs;
        const char* configurations;
    };
    const Case cases[] = {
        {"handle-probe-synth", true, 0, 1, "{0,1}{0,2}"},
        {"handle-probe-synth", false, 0, 1, "{0,2}"},
        {"handle-probe-four-out", false, 0, 2, "{0,2}"},
        {"handle-probe-five-out", false, 0, 5, "{0,1}"},
        {"handle-probe-stereo", true, 1, 1, "{1,1}{1,2}{2,1}{2,2}"},
        // Inputs answer as mono pins, outputs say nothing: buses of different widths.
        {"handle-probe", false, 2, 1, "{1,2}"},
    };
    for (const Case& c : cases) {
        Opened opened(c.probe, c.monoIO ? mono : ComponentConfig{});
        ASSERT_EQ(opened.result, noErr) << c.probe;
        EXPECT_EQ(opened.elementCount(kAudioUnitScope_Input), c.inputs) << c.probe;
        EXPECT_EQ(opened.elementCount(kAudioUnitScope_Output), c.outputs) << c.probe;
        EXPECT_EQ(configurationText(opened.configurations()), c.configurations) << c.probe;
    }

    // The synth has one output bus, yet it is named after its first pin and defaults to two
    // channels.
    Opened synth("handle-probe-synth");
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    ASSERT_EQ(AudioUnitGetProperty(synth.unit(), kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, &name,
                                   &size),
              noErr);
    char text[64] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_STREQ(text, "probe out 1");
    // The caller releases the returned name.
    CFRelease(name);
    EXPECT_EQ(synth.format(kAudioUnitScope_Output, 0).mChannelsPerFrame, 2u);
}

TEST(TandemBuses, FormatsAreCheckedAgainstTheBusWidth)
{
    ComponentConfig mono;
    mono.canDoMonoIO = "true";
    // strict and lenient differ only in canDoMonoIO, so mono on the two-pin output bus is refused
    // by one and accepted by the other.
    Opened strict("handle-probe"), lenient("handle-probe", mono);
    // handle-probe: two one-pin input buses, one two-pin output bus.
    struct Case {
        const Opened& opened;
        AudioUnitScope scope;
        AudioStreamBasicDescription format;
        OSStatus result;
    };
    // Each variant starts from the accepted canonical stereo format and changes one field, so
    // every refusal is due to that field alone.
    AudioStreamBasicDescription interleaved = canonical(44100, 2);
    interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    AudioStreamBasicDescription integer = canonical(44100, 2);
    integer.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved;
    AudioStreamBasicDescription noRate = canonical(0, 2);
    // A stereo format on input bus 0 is refused because that bus has one pin; zero channels,
    // interleaving, integer samples and a zero rate are all refused on the output bus.
    const Case cases[] = {
        {strict, kAudioUnitScope_Output, canonical(44100, 2), noErr},
        {strict, kAudioUnitScope_Output, canonical(44100, 1), kAudioUnitErr_FormatNotSupported},
        {lenient, kAudioUnitScope_Output, canonical(44100, 1), noErr},
        {strict, kAudioUnitScope_Input, canonical(44100, 2), kAudioUnitErr_FormatNotSupported},
        {strict, kAudioUnitScope_Output, canonical(44100, 0), kAudioUnitErr_FormatNotSupported},
        {strict, kAudioUnitScope_Output, interleaved, kAudioUnitErr_FormatNotSupported},
        {strict, kAudioUnitScope_Output, integer, kAudioUnitErr_FormatNotSupported},
        {strict, kAudioUnitScope_Output, noRate, kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioUnitSetProperty(c.opened.unit(), kAudioUnitProperty_StreamFormat, c.scope, 0, &c.format,
                                       sizeof c.format),
                  c.result)
            << c.format.mChannelsPerFrame << " channels in scope " << c.scope;
    }
    // The accepted mono set on lenient is what a later get returns.
    EXPECT_EQ(lenient.format(kAudioUnitScope_Output, 0).mChannelsPerFrame, 1u);
    EXPECT_EQ(strict.format(kAudioUnitScope_Output, 0).mChannelsPerFrame, 2u); // unchanged by the refusals
    EXPECT_EQ(strict.format(kAudioUnitScope_Output, 0).mSampleRate, 44100.0);
}

TEST(TandemBuses, ANewRateNotifiesEveryBusInOrder)
{
    // Opening at 44100 means that setting 44100 again must send no notifications.
    Opened opened("handle-probe-stereo");
    Float64 rate = 44100;
    ASSERT_EQ(AudioUnitSetProperty(opened.unit(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, 8),
              noErr);
    EXPECT_TRUE(opened.host.events.empty()); // the same rate again
    rate = 48000;
    ASSERT_EQ(AudioUnitSetProperty(opened.unit(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, 8),
              noErr);
    // Reduces each recorded event to its property and scope, so the comparison checks both the set
    // of notifications and their order.
    std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> seen;
    for (const AudioUnitEvent& e : opened.host.events)
        seen.emplace_back(e.mArgument.mProperty.mPropertyID, e.mArgument.mProperty.mScope);
    // The probe's latency (7 frames) and tail (4410) change with the rate.
    const std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> expected = {
        {8, 1}, {2, 1}, {8, 2}, {2, 2}, {12, 0}, {20, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(opened.component().getPlugIn().getSampleRate(), 48000.0f);
    // A negative rate is refused with InvalidPropertyValue.
    rate = -1;
    EXPECT_EQ(AudioUnitSetProperty(opened.unit(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, 8),
              kAudioUnitErr_InvalidPropertyValue);
}

namespace {
struct InputSource {
    float value = 0.5f;
    int calls = 0;
    static OSStatus fill(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                         AudioBufferList* list)
    {
        auto* source = static_cast<InputSource*>(self);
        ++source->calls;
        auto* buffers = reinterpret_cast<AudioBuffer*>(reinterpret_cast<unsigned char*>(list) +
                                                       offsetof(AudioBufferList, mBuffers));
        for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
            for (UInt32 i = 0; i < frames; ++i)
                static_cast<float*>(buffers[b].mData)[i] = source->value + float(b);
        // A negative value still fills the buffers but returns -4242, which the render test
        // expects to see passed through.
        return source->value < 0 ? -4242 : noErr;
    }
};
// Records the action flags of every render notification in call order.
struct NotifyLog {
    std::vector<AudioUnitRenderActionFlags> flags;
    static OSStatus note(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                         AudioBufferList*)
    {
        static_cast<NotifyLog*>(self)->flags.push_back(*flags);
        return noErr;
    }
};
} // namespace

TEST(TandemRender, OneTimeStampRunsThePlugInOnceWithItsInputs)
{
    Opened opened("handle-probe-stereo");
    const AudioUnit unit = opened.unit();
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    InputSource source;
    AURenderCallbackStruct callback{InputSource::fill, &source};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                   sizeof callback),
              noErr);
    NotifyLog log;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, NotifyLog::note, &log), noErr);
    // Sets parameter 0 to 0.25, which the asserted sums expect to be added to every input sample.
    AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.25f, 0);

    const AudioTimeStamp stamp = stampAt(1024);
    HostBuffers own(64, true);
    AudioUnitRenderActionFlags flags = 0;
    // First render at this stamp, into the host's own buffers.
    ASSERT_EQ(AudioUnitRender(unit, &flags, &stamp, 0, 64, own.list()), noErr);
    EXPECT_FLOAT_EQ(own.sample(0, 10), 0.5f + 0.25f); // input pin 0 in place, plus parameter 0
    EXPECT_FLOAT_EQ(own.sample(1, 63), 1.5f + 0.25f);
    EXPECT_EQ(opened.probe().processCalls, 1);
    EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
    // Exactly one pre-render and one post-render notification per completed render.
    EXPECT_EQ(log.flags, (std::vector<AudioUnitRenderActionFlags>{kAudioUnitRenderAction_PreRender,
                                                                 kAudioUnitRenderAction_PostRender}));

    // The same time stamp hands out the same samples, now in the wrapper's own buffers.
    HostBuffers none(64, false);
    // Repeating the stamp neither runs the plug-in nor pulls the input again (calls stay at 1);
    // the cached output is handed out in buffers the unit provides.
    ASSERT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 64, none.list()), noErr);
    EXPECT_EQ(opened.probe().processCalls, 1);
    EXPECT_EQ(source.calls, 1);
    ASSERT_NE(none.buffers()[0].mData, nullptr);
    EXPECT_FLOAT_EQ(none.sample(0, 10), own.sample(0, 10));
    EXPECT_FLOAT_EQ(none.sample(1, 10), own.sample(1, 10));

    // Reset makes the same stamp render anew; too many frames is refused before any notification.
    AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    ASSERT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 64, own.list()), noErr);
    // After the reset the same stamp pulls and processes again, so the call count becomes 2.
    EXPECT_EQ(opened.probe().processCalls, 2);
    const std::size_t notes = log.flags.size();
    // The unchanged notification count after these three refusals (4097 frames, output bus 1 on a
    // unit with one output bus, a null stamp) shows each is rejected before any notification.
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 4097, own.list()), paramErr);
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &stamp, 1, 64, own.list()), paramErr);
    EXPECT_EQ(AudioUnitRender(unit, nullptr, nullptr, 0, 64, own.list()), paramErr);
    EXPECT_EQ(log.flags.size(), notes);

    // A failing input aborts the render with its code.
    source.value = -1;
    // A new stamp is needed: 1024 was rendered just after the reset, so repeating it would return
    // that cached output without pulling the failing input.
    const AudioTimeStamp later = stampAt(2048);
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &later, 0, 64, own.list()), -4242);
}

TEST(TandemRender, SilentInputsGiveASilenceFlagWhenThePlugInSaysSo)
{
    Opened opened("handle-probe-stereo");
    // No render callback or connection is set, so the plug-in receives silent input.
    AudioUnitInitialize(opened.unit());
    // No callback or connection: the inputs are silent, and the probe echoes that.
    HostBuffers own(32, true);
    const AudioTimeStamp stamp = stampAt(0);
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(AudioUnitRender(opened.unit(), &flags, &stamp, 0, 32, own.list()), noErr);
    EXPECT_NE(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
    EXPECT_TRUE(opened.probe().inputSilent);
}

TEST(TandemRender, MidiQueueHoldsOneSliceOf1024Events)
{
    Opened opened("handle-probe-synth");
    const AudioUnit unit = opened.unit();
    // Returns noErr although the event is dropped, so only the later count of 1024 shows it was
    // never queued.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 0), noErr); // dropped: not initialized yet
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    // 1024 events, all at offsets inside the 64-frame slice rendered below.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 100, UInt32(i % 64)), noErr) << i;
    // The 1025th event is refused with memFullErr while the queue is full.
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 0), memFullErr);
    HostBuffers own(64, true);
    const AudioTimeStamp stamp = stampAt(0);
    ASSERT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 64, own.list()), noErr);
    // All 1024 queued events reach the plug-in in the one render.
    EXPECT_EQ(opened.probe().midiEvents, 1024);
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 0), noErr); // the queue emptied
}

namespace {
// Asks the probe, through a vendor-specific dispatch, to call the host with audioMasterGetTime;
// the answer field carries the pointer the host returned.
VstTimeInfo* timeThroughThePlugIn(Opened& opened)
{
    handleprobe::HostCall call{audioMasterGetTime, 0, 0, nullptr, 0.0f, 0};
    opened.component().getPlugIn().dispatch(effVendorSpecific, handleprobe::kCallHost, 0, &call, 0.0f);
    return reinterpret_cast<VstTimeInfo*>(call.answer);
}
OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo)
{
    *beat = 16.5;
    *tempo = 128.0;
    return noErr;
}
// The numerator is deliberately fractional; the test expects 7, so it is truncated on the way to
// the plug-in.
OSStatus musicalTime(void*, UInt32*, Float32* numerator, UInt32* denominator, Float64* downBeat)
{
    *numerator = 7.9f;
    *denominator = 8;
    *downBeat = 14.0;
    return noErr;
}
// Reports playing, unchanged, cycling, a cycle from 8 to 24 and a sample position of 99999.
OSStatus transport(void*, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling, Float64* start,
                   Float64* end)
{
    *playing = 1;
    *changed = 0;
    *sample = 99999.0;
    *cycling = 1;
    *start = 8.0;
    *end = 24.0;
    return noErr;
}
} // namespace

TEST(TandemRender, HostTimeReachesThePlugIn)
{
    Opened opened("handle-probe-synth");
    AudioUnitInitialize(opened.unit());
    HostBuffers own(16, true);
    AudioTimeStamp stamp = stampAt(512);
    ASSERT_EQ(AudioUnitRender(opened.unit(), nullptr, &stamp, 0, 16, own.list()), noErr);
    // The pointer is kept and read again after the next render, so the test expects the same
    // structure to be refreshed in place.
    VstTimeInfo* time = timeThroughThePlugIn(opened);
    ASSERT_NE(time, nullptr);
    // With no host callbacks, the sample position comes from the stamp, the rate is the default
    // 44100 and no flags are set.
    EXPECT_EQ(time->samplePos, 512.0);
    EXPECT_EQ(time->sampleRate, 44100.0);
    EXPECT_EQ(time->flags, 0);

    // No user data is passed; the three callbacks return the fixed values above.
    HostCallbackInfo callbacks{nullptr, beatAndTempo, musicalTime, transport};
    AudioUnitSetProperty(opened.unit(), kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                         sizeof callbacks);
    stamp = stampAt(528);
    ASSERT_EQ(AudioUnitRender(opened.unit(), nullptr, &stamp, 0, 16, own.list()), noErr);
    EXPECT_EQ(time->ppqPos, 16.5);
    EXPECT_EQ(time->tempo, 128.0);
    EXPECT_EQ(time->timeSigNumerator, 7);
    EXPECT_EQ(time->timeSigDenominator, 8);
    EXPECT_EQ(time->barStartPos, 14.0);
    // The transport callback's 99999 replaces the stamp's 528 as the sample position.
    EXPECT_EQ(time->samplePos, 99999.0);
    EXPECT_EQ(time->cycleStartPos, 8.0);
    EXPECT_EQ(time->cycleEndPos, 24.0);
    // No transport-changed flag is expected, since the callback reports the transport as
    // unchanged.
    EXPECT_EQ(time->flags, kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid |
                               kVstTransportPlaying | kVstTransportCycleActive | kVstCyclePosValid);
}

TEST(TandemRender, OurInstrumentSoundsANoteThroughTheWrapper)
{
    // A null probe with ownBundle true opens the built bundle instead of a generated one.
    Opened opened(nullptr, {}, true);
    ASSERT_EQ(opened.result, noErr);
    const AudioUnit unit = opened.unit();
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    HostBuffers own(512, true);
    double peak = 0;
    AudioUnitRenderActionFlags flags = 0;
    // Eight 512-frame blocks; the note is queued before block 1 at frame offset 100 within it.
    for (int block = 0; block < 8; ++block) {
        if (block == 1) {
            // 0x90 is a MIDI note-on for key 60 at velocity 110.
            ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 110, 100), noErr);
        }
        const AudioTimeStamp stamp = stampAt(512.0 * block);
        flags = 0;
        ASSERT_EQ(AudioUnitRender(unit, &flags, &stamp, 0, 512, own.list()), noErr);
        // Only block 0, rendered before any note, is expected to carry the silence flag.
        if (block == 0) {
            EXPECT_NE(flags & kAudioUnitRenderAction_OutputIsSilence, 0u) << "silence before the note";
        }
        for (UInt32 i = 0; i < 512; ++i) {
            // Only channel 0 is checked, both for finite samples and for the peak.
            ASSERT_TRUE(std::isfinite(own.sample(0, i)));
            peak = std::max(peak, double(std::fabs(own.sample(0, i))));
        }
    }
    EXPECT_GT(peak, 0.01);
    // flags still holds block 7's result, so the note must still be sounding at the last block.
    EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
}
