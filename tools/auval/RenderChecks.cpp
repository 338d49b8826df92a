// The audio checks: stream formats and sample rates of the buses, render
// calls with the host's buffers and with the component's, bad render
// arguments, the silence flag, a note, the MIDI queue, render notifications
// and the host's musical time callbacks.
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

namespace auval {

namespace {

constexpr UInt32 kCanarySample = 0x7FA5A5A5; // a NaN no rendering makes
// Floats of canary kept after each channel's frames in host storage; guardsIntact finds writes
// past the slice by checking that these stay unchanged.
constexpr UInt32 kGuardSamples = 16;

// Music devices are told apart by the registered component type alone; the silence, note and
// repeated-time-stamp checks use this to decide whether to send notes or skip.
bool isMusicDevice(const Host& host) { return host.bundle().registration.type == "aumu"; }

// ---- Formats

AudioStreamBasicDescription canonicalFormat(Float64 rate, UInt32 channels)
{
    // Builds the format isCanonical accepts: one 32-bit float sample per packet and frame, so the
    // byte sizes describe one channel's buffer and stay 4 whatever the channel count.
    AudioStreamBasicDescription format{};
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

std::string formatText(const AudioStreamBasicDescription& f)
{
    // Prints the fields isCanonical checks, except mReserved, in the structure's order with the
    // format id as four characters; failure messages set it next to the expected shape.
    return format("{%g, '%s', 0x%x, %u, %u, %u, %u ch, %u bits}", f.mSampleRate, fourCC(f.mFormatID).c_str(),
                  f.mFormatFlags, f.mBytesPerPacket, f.mFramesPerPacket, f.mBytesPerFrame, f.mChannelsPerFrame,
                  f.mBitsPerChannel);
}

// Sample rate and channel count are left out here; checkFormats tests those apart, against the
// global rate and the range 1..32.
bool isCanonical(const AudioStreamBasicDescription& f)
{
    return f.mFormatID == kAudioFormatLinearPCM && f.mFormatFlags == kAudioFormatFlagsAudioUnitCanonical &&
           f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1 && f.mBytesPerFrame == 4 && f.mBitsPerChannel == 32 &&
           f.mReserved == 0;
}

// A failed read gives 0, which callers treat as no usable bus: checkRenderSlices stops on it and
// checkRenderErrors raises it to 1.
UInt32 channelsOf(AudioUnit unit, UInt32 scope, UInt32 bus)
{
    AudioStreamBasicDescription format{};
    if (getValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, format) != noErr)
        return 0;
    return format.mChannelsPerFrame;
}

Float64 sampleRateOf(AudioUnit unit)
{
    // NAN stays if the read fails, so any equality test with the result is false and the callers'
    // !(x == wanted) tests report it.
    Float64 rate = NAN;
    getValue(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, rate);
    return rate;
}

OSStatus setSampleRate(AudioUnit unit, Float64 rate)
{
    return setValue(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, rate);
}

// ---- Buffers

// One bus's buffer list as a host hands it in: one channel per buffer, each
// filled with a NaN canary that runs on past the frames, or null data
// pointers for the component to fill in with its own.
class HostBuffers
{
public:
    // The list lives in a vector of 8-byte words so the AudioBuffer array that buffer() reaches by
    // offset is aligned; the byte count is rounded up to whole words, and one AudioBuffer is
    // reserved even for zero channels. With an 8-byte header and 16-byte buffers, 2 channels would
    // need (8 + 32 + 7) / 8 = 5 words. data gets one sample vector per channel, filled by refill.
    HostBuffers(UInt32 channels, UInt32 frames, bool nullData)
        : channels(channels), frames(frames), nullData(nullData),
          storage((offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(channels, 1) * sizeof(AudioBuffer) + 7) / 8),
          data(channels)
    {
        refill();
    }

    // Back to the state before a render call.
    void refill()
    {
        // Resets everything a render may change (the buffer count, each buffer's size and pointer,
        // and the samples), so one HostBuffers can be rendered into again.
        list()->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c) {
            float canary;
            // memcpy puts the exact canary bits into a float; converting the integer numerically
            // would give a large number, not this NaN.
            std::memcpy(&canary, &kCanarySample, sizeof canary);
            // Each vector holds frames + kGuardSamples floats, but mDataByteSize tells the
            // component of only the first frames; the rest are the guard.
            data[c].assign(frames + kGuardSamples, canary);
            AudioBuffer& b = buffer(c);
            b.mNumberChannels = 1;
            b.mDataByteSize = frames * 4;
            // Restoring the pointer matters because a render may leave the list pointing at the
            // component's memory; with null data the component is asked to supply its own.
            b.mData = nullData ? nullptr : data[c].data();
        }
    }

    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage.data()); }
    // Entry c of the AudioBuffer array that follows the list header; c must be below the count the
    // storage was sized for.
    AudioBuffer& buffer(UInt32 c)
    {
        return reinterpret_cast<AudioBuffer*>(reinterpret_cast<unsigned char*>(storage.data()) +
                                              offsetof(AudioBufferList, mBuffers))[c];
    }
    // Reads the pointer from the list, not from data, so after a render it shows whatever the
    // component left there: host storage, its own memory or null.
    const float* channel(UInt32 c) { return static_cast<const float*>(buffer(c).mData); }

    // Every sample of every buffer the list now points at is a number; the
    // first that is not, in `problem`.
    bool allFinite(std::string& problem)
    {
        for (UInt32 c = 0; c < channels; ++c) {
            const float* samples = channel(c);
            if (!samples) {
                problem = format("buffer %u has no data pointer after the render", c);
                return false;
            }
            // Only the first frames samples are read; the guard past them is guardsIntact's job.
            for (UInt32 i = 0; i < frames; ++i) {
                if (!std::isfinite(samples[i])) {
                    UInt32 bits;
                    std::memcpy(&bits, &samples[i], sizeof bits);
                    // The canary pattern means the component never wrote that sample; any other
                    // non-finite value is one it produced, printed with %g.
                    problem = bits == kCanarySample ? format("buffer %u, frame %u was not written", c, i)
                                                    : format("buffer %u, frame %u is %g", c, i, samples[i]);
                    return false;
                }
            }
        }
        return true;
    }
    // The host's own buffers not written past the frames.
    bool guardsIntact()
    {
        // With null data the component renders into its own memory, so the host's guard samples
        // are not in play.
        if (nullData)
            return true;
        for (UInt32 c = 0; c < channels; ++c)
            for (UInt32 i = frames; i < frames + kGuardSamples; ++i)
                if (std::memcmp(&data[c][i], &kCanarySample, 4) != 0)
                    return false;
        return true;
    }
    float peak()
    {
        // Absolute maximum over finite samples only, so unwritten canaries and NaNs do not count;
        // a list with no data pointers peaks at 0.
        float most = 0;
        for (UInt32 c = 0; c < channels; ++c)
            if (const float* samples = channel(c))
                for (UInt32 i = 0; i < frames; ++i)
                    if (std::isfinite(samples[i]))
                        most = std::max(most, std::fabs(samples[i]));
        return most;
    }
    std::vector<float> samples()
    {
        // Channels are joined in order; a channel with a null pointer adds nothing, so two lists
        // compare unequal when one of them lost a pointer.
        std::vector<float> all;
        for (UInt32 c = 0; c < channels; ++c)
            if (const float* samples = channel(c))
                all.insert(all.end(), samples, samples + frames);
        return all;
    }
    // True when channel c exists and refill pointed its buffer at host storage.
    bool pointsInto(UInt32 c) const { return !nullData && c < channels; }

    const UInt32 channels, frames;
    const bool nullData;

private:
    // storage holds the AudioBufferList itself; data holds each channel's samples plus its guard.
    std::vector<UInt64> storage;
    std::vector<std::vector<float>> data;
};

AudioTimeStamp stampAt(Float64 sampleTime)
{
    // Only the sample time is flagged valid; every other field of the stamp stays zero.
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    return stamp;
}

OSStatus renderAt(AudioUnit unit, Float64 sampleTime, HostBuffers& buffers, AudioUnitRenderActionFlags* flags = nullptr,
                  UInt32 bus = 0)
{
    const AudioTimeStamp stamp = stampAt(sampleTime);
    // Render here always gets a flags pointer; checkRenderNotifications calls AudioUnitRender
    // itself when it needs to pass null.
    AudioUnitRenderActionFlags local = 0;
    return AudioUnitRender(unit, flags ? flags : &local, &stamp, bus, buffers.frames, buffers.list());
}

// The next slice of the subject's time line.
OSStatus renderNext(Subject& subject, HostBuffers& buffers, AudioUnitRenderActionFlags* flags = nullptr)
{
    // The subject's time advances even when the render fails, so the next slice never repeats a
    // stamp: two 512-frame slices from 0 render at 0 and 512 and leave 1024.
    const OSStatus status = renderAt(subject.unit(), subject.facts.sampleTime, buffers, flags);
    subject.facts.sampleTime += buffers.frames;
    return status;
}

// ---- Render notifications: every call recorded.

struct NotifyCall
{
    // Pointers are kept as given: renderAndCompare checks them by address against the stamp and
    // list it passed to Render.
    void* refCon;
    // 0xFFFFFFFF records a null flags pointer, which renderAndCompare always reports.
    AudioUnitRenderActionFlags flags;
    const AudioTimeStamp* stamp;
    UInt32 bus, frames;
    AudioBufferList* data;
};
// Shared by the callback and the checks; cleared before each render whose calls are counted.
std::vector<NotifyCall> notifyCalls;
// Their two addresses are the refCons that tell the two registrations of the same procedure apart.
int notifyTokens[2];

OSStatus recordNotification(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* stamp, UInt32 bus,
                            UInt32 frames, AudioBufferList* data)
{
    notifyCalls.push_back({refCon, flags ? *flags : 0xFFFFFFFFu, stamp, bus, frames, data});
    return noErr;
}

// ---- Host time callbacks that count their calls.

struct TimeCalls
{
    // Reset to zero before the counted sequence in checkMusicalTime.
    int beat = 0, location = 0, transport = 0;
    int otherUser = 0; // calls naming another user pointer
};
TimeCalls timeCalls;
// Only its address matters: it is the hostUserData each callback compares its user argument with.
int timeToken;

// Answers beat 0 at tempo 120 through any non-null pointer; the checks read the call count, not
// the answer.
OSStatus countBeatAndTempo(void* user, Float64* beat, Float64* tempo)
{
    ++timeCalls.beat;
    // The comparison adds 1 for each call whose user pointer is not the token.
    timeCalls.otherUser += user != &timeToken;
    if (beat)
        *beat = 0;
    if (tempo)
        *tempo = 120;
    return noErr;
}

// Answers a 4/4 bar with the down beat at 0 and no samples to the next beat.
OSStatus countMusicalTimeLocation(void* user, UInt32* toNextBeat, Float32* numerator, UInt32* denominator,
                                  Float64* downBeat)
{
    ++timeCalls.location;
    timeCalls.otherUser += user != &timeToken;
    if (toNextBeat)
        *toNextBeat = 0;
    if (numerator)
        *numerator = 4;
    if (denominator)
        *denominator = 4;
    if (downBeat)
        *downBeat = 0;
    return noErr;
}

// Answers stopped, unchanged and not cycling, with every position 0.
OSStatus countTransportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                             Float64* cycleStart, Float64* cycleEnd)
{
    ++timeCalls.transport;
    timeCalls.otherUser += user != &timeToken;
    for (Boolean* flag : {playing, changed, cycling})
        if (flag)
            *flag = 0;
    for (Float64* number : {sample, cycleStart, cycleEnd})
        if (number)
            *number = 0;
    return noErr;
}

} // namespace

// 13.
void Validator::checkFormats(Subject& subject)
{
    Check check(report, subject.label + "formats: stream formats");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    Notifications& heard = subject.instance->heard;
    // The global rate that every bus's format must carry.
    const Float64 rate = sampleRateOf(unit);

    // What each bus reads, and what the channel configurations say of them.
    std::vector<UInt32> channels[2];
    // channels[scope - 1] works because the input and output scope constants are 1 and 2, so index
    // 0 holds input counts and 1 holds output counts.
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
        for (UInt32 bus = 0; bus < buses; ++bus) {
            AudioStreamBasicDescription got{};
            const OSStatus status = getValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, got);
            const std::string where = "StreamFormat (" + scopeName(scope) + format(", %u)", bus);
            if (status != noErr) {
                check.fail(where + " = " + statusText(status));
                // A 0 keeps the vector index equal to the bus number; later loops skip such buses.
                channels[scope - 1].push_back(0);
                continue;
            }
            // Channel counts outside 1..32 fail even when the rest of the format is canonical.
            if (!isCanonical(got) || got.mSampleRate != rate || got.mChannelsPerFrame < 1 || got.mChannelsPerFrame > 32)
                check.fail(where + " = " + formatText(got) +
                           format(", expected {%g, 'lpcm', 0x29, 4, 1, 4, 1..32 ch, 32 bits}", rate));
            channels[scope - 1].push_back(got.mChannelsPerFrame);
        }
    }
    std::vector<AUChannelInfo> configs;
    // Each AUChannelInfo is two 16-bit counts, 4 bytes, so a size that is not a multiple of 4
    // cannot be a list of them and is not read.
    if (facts.has(kAudioUnitProperty_SupportedNumChannels) == Presence::Yes && facts.channelConfigSize % 4 == 0) {
        configs.resize(facts.channelConfigSize / 4);
        // A failed read empties the list, which then counts as having no configurations.
        UInt32 size = facts.channelConfigSize;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                 configs.data(), &size) != noErr)
            configs.clear();
    }
    if (configs.empty()) {
        check.note("no channel configurations to compare the buses with");
    } else {
        // The largest count a configuration offers is each bus's own width.
        for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const bool input = scope == kAudioUnitScope_Input;
            const std::vector<UInt32>& counts = channels[scope - 1];
            // most starts at 0, so negative counts in a configuration never raise it.
            int most = 0;
            for (const AUChannelInfo& config : configs) {
                const int offered = input ? config.inChannels : config.outChannels;
                most = std::max(most, offered);
                // With no bus of this scope, any non-zero count fails, negative ones included.
                if (counts.empty() && offered != 0)
                    check.fail(format("a configuration offers %d %s channels, but there is no %s bus", offered,
                                      input ? "input" : "output", input ? "input" : "output"));
                // With buses present, a count of 0 or below fails; the message shows bus 0's
                // width.
                if (!counts.empty() && offered < 1)
                    check.fail(format("a configuration offers %d %s channels for a bus of %u", offered,
                                      input ? "input" : "output", counts[0]));
            }
            // With configurations {1,1} and {2,2}, most is 2, so an output bus of 2 channels
            // passes and one of 1 fails.
            for (std::size_t bus = 0; bus < counts.size(); ++bus)
                if (int(counts[bus]) != most)
                    check.fail(format("%s bus %zu has %u channels, the configurations offer at most %d",
                                      input ? "input" : "output", bus, counts[bus], most));
        }
    }

    // Each bus takes its own format, and the counts a configuration offers for bus 0.
    auto formatChanges = [&] { return heard.changesOf(kAudioUnitProperty_StreamFormat) + heard.changesOf(2); };
    // formatChanges sums the notifications heard for StreamFormat and for property 2, SampleRate;
    // each step compares the sum before and after a set.
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const bool input = scope == kAudioUnitScope_Input;
        const std::vector<UInt32>& counts = channels[scope - 1];
        for (UInt32 bus = 0; bus < counts.size(); ++bus) {
            // Buses whose format could not be read have no width to set or restore.
            if (counts[bus] == 0)
                continue;
            const std::string where = "StreamFormat (" + scopeName(scope) + format(", %u)", bus);
            const UInt32 own = counts[bus];
            // readBack reads this bus's format again and fails unless the read succeeds with the
            // wanted channel count at the global rate.
            auto readBack = [&](UInt32 wanted, const std::string& after) {
                AudioStreamBasicDescription back{};
                const OSStatus status = getValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, back);
                if (status != noErr || back.mChannelsPerFrame != wanted || back.mSampleRate != rate)
                    check.fail(where + " after " + after + " = " + statusText(status) + ", " + formatText(back) +
                               format(", expected %u ch at %g", wanted, rate));
            };
            const int before = formatChanges();
            // Setting the format the bus already has must succeed and leave it unchanged;
            // notifications for it are only noted.
            OSStatus status = setValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, canonicalFormat(rate, own));
            if (status != noErr)
                check.fail(where + format(": setting its own %u channels = ", own) + statusText(status));
            readBack(own, "setting its own format");
            if (formatChanges() != before)
                check.note(where + ": setting the format it has sent property 8 or 2 notifications");

            if (bus == 0) {
                // Bus 0 only: every positive count a configuration offers other than the bus's
                // own, each once, in ascending order through the set.
                std::set<UInt32> offered;
                for (const AUChannelInfo& config : configs) {
                    const int count = input ? config.inChannels : config.outChannels;
                    if (count > 0 && UInt32(count) != own)
                        offered.insert(UInt32(count));
                }
                for (UInt32 count : offered) {
                    status = setValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, canonicalFormat(rate, count));
                    if (status != noErr)
                        check.fail(where + format(": %u channels, offered by a configuration, = ", count) +
                                   statusText(status));
                    else
                        readBack(count, format("setting %u channels", count));
                    // Restored after each count, whether it was accepted or not, so the next count
                    // and the refusal tests start from the bus's own format.
                    setValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, canonicalFormat(rate, own));
                    readBack(own, "restoring its own format");
                }
            }

            // The first odd count from 3 that differs from the bus's own: 3, or 5 when the bus has
            // 3.
            UInt32 odd = 3;
            while (odd == own)
                odd += 2;
            AudioStreamBasicDescription interleaved = canonicalFormat(rate, own);
            // Interleaved: packed native float with all channels in one frame, so a packet and a
            // frame are 4 bytes times the count.
            interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
            interleaved.mBytesPerPacket = interleaved.mBytesPerFrame = 4 * own;
            AudioStreamBasicDescription integer = canonicalFormat(rate, own);
            integer.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                                   kAudioFormatFlagIsNonInterleaved;
            AudioStreamBasicDescription wide = canonicalFormat(rate, own);
            wide.mBytesPerPacket = wide.mBytesPerFrame = 8;
            wide.mBitsPerChannel = 64;
            // Five formats the bus must refuse with FormatNotSupported, each leaving its own
            // format readable and sending no notifications.
            const struct
            {
                std::string what;
                AudioStreamBasicDescription format;
            } refused[] = {{"interleaved", interleaved},
                           {"32-bit integer", integer},
                           {"0 channels", canonicalFormat(rate, 0)},
                           {format("%u channels", odd), canonicalFormat(rate, odd)},
                           {"64-bit float", wide}};
            for (const auto& test : refused) {
                const int changes = formatChanges();
                status = setValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, test.format);
                if (status != kAudioUnitErr_FormatNotSupported)
                    check.fail(where + ": " + test.what + " " + formatText(test.format) + " = " + statusText(status) +
                               ", expected FormatNotSupported");
                readBack(own, "refusing " + test.what);
                if (formatChanges() != changes)
                    check.fail(where + ": refusing " + test.what + " sent notifications");
                // An accepted format is undone so the next one is tried against the bus's own.
                if (status == noErr)
                    setValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, canonicalFormat(rate, own));
            }
        }
    }
    // The summary reads, e.g., " in 2 ch out 2 ch"; a bus that could not be read shows 0 ch.
    std::string list;
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        for (UInt32 count : channels[scope - 1])
            list += format(" %s %u ch", scope == kAudioUnitScope_Input ? "in" : "out", count);
    check.note("buses:" + (list.empty() ? std::string(" none") : list));
}

void Validator::checkSampleRate(Subject& subject)
{
    Check check(report, subject.label + "formats: sample rate");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    Notifications& heard = subject.instance->heard;
    // Set back at the end of the check.
    const Float64 original = sampleRateOf(unit);

    // 8 then 2 for every input bus, then for every output bus.
    std::vector<AudioUnitProperty> expected;
    // For one input and one output bus the list holds StreamFormat and SampleRate of input 0, then
    // the same pair for output 0: four events in that order.
    for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
        for (UInt32 bus = 0; bus < buses; ++bus)
            for (UInt32 id : {UInt32(kAudioUnitProperty_StreamFormat), UInt32(kAudioUnitProperty_SampleRate)})
                expected.push_back({subject.unit(), id, scope, bus});
    }
    // Takes only these two properties from the log from mark on, so other notifications do not
    // disturb the comparison.
    auto formatEventsSince = [&](std::size_t mark) {
        std::vector<AudioUnitProperty> events;
        for (std::size_t i = mark; i < heard.propertyLog.size(); ++i)
            if (heard.propertyLog[i].mPropertyID == kAudioUnitProperty_StreamFormat ||
                heard.propertyLog[i].mPropertyID == kAudioUnitProperty_SampleRate)
                events.push_back(heard.propertyLog[i]);
        return events;
    };
    auto eventText = [](const std::vector<AudioUnitProperty>& events) {
        std::string text;
        for (const AudioUnitProperty& e : events)
            text += format(" (%u, %s, %u)", e.mPropertyID, scopeName(e.mScope).c_str(), e.mElement);
        return text.empty() ? std::string(" none") : text;
    };
    // !(x == wanted) makes a NaN read fail; a failed read leaves NaN or a zero format rate, so it
    // fails too.
    auto readsEverywhere = [&](Float64 wanted, const char* when) {
        const Float64 global = sampleRateOf(unit);
        if (!(global == wanted))
            check.fail(format("%s: SampleRate (global) = %g, expected %g", when, global, wanted));
        for (UInt32 scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            const UInt32 buses = scope == kAudioUnitScope_Input ? facts.inputBuses : facts.outputBuses;
            for (UInt32 bus = 0; bus < buses; ++bus) {
                Float64 rate = NAN;
                AudioStreamBasicDescription stream{};
                getValue(unit, kAudioUnitProperty_SampleRate, scope, bus, rate);
                getValue(unit, kAudioUnitProperty_StreamFormat, scope, bus, stream);
                if (!(rate == wanted) || !(stream.mSampleRate == wanted))
                    check.fail(format("%s: the %s bus %u reads SampleRate %g and a format at %g, expected %g", when,
                                      scopeName(scope).c_str(), bus, rate, stream.mSampleRate, wanted));
            }
        }
    };

    // Always differs from a readable original: 44100 when it is 48000, else 48000.
    const Float64 fresh = original == 48000.0 ? 44100.0 : 48000.0;
    std::size_t mark = heard.propertyLog.size();
    OSStatus status = setSampleRate(unit, fresh);
    if (status != noErr)
        check.fail(format("setting SampleRate %g = %s", fresh, statusText(status).c_str()));
    std::vector<AudioUnitProperty> events = formatEventsSince(mark);
    // The events must match the expected list in count, unit, property, scope and element, in
    // order.
    bool same = events.size() == expected.size();
    for (std::size_t i = 0; same && i < events.size(); ++i)
        same = events[i].mAudioUnit == expected[i].mAudioUnit && events[i].mPropertyID == expected[i].mPropertyID &&
               events[i].mScope == expected[i].mScope && events[i].mElement == expected[i].mElement;
    if (!same)
        check.fail(format("SampleRate %g notified", fresh) + eventText(events) + ", expected" + eventText(expected));
    readsEverywhere(fresh, format("after setting %g", fresh).c_str());

    mark = heard.propertyLog.size();
    status = setSampleRate(unit, fresh);
    if (status != noErr)
        check.fail(format("setting the same SampleRate %g again = %s", fresh, statusText(status).c_str()));
    // Here every logged property counts, not only the two format ones.
    if (heard.propertyLog.size() != mark)
        check.fail("setting the same rate again notified" +
                   eventText({heard.propertyLog.begin() + long(mark), heard.propertyLog.end()}));

    // 0 and NaN must be refused, must leave fresh in force everywhere and, once refused, must
    // notify nothing; one that is taken is undone by setting fresh again.
    for (Float64 bad : {0.0, Float64(NAN)}) {
        mark = heard.propertyLog.size();
        status = setSampleRate(unit, bad);
        if (status == noErr)
            check.fail(format("SampleRate %g was accepted", bad));
        readsEverywhere(fresh, format("after SampleRate %g", bad).c_str());
        if (status != noErr && heard.propertyLog.size() != mark)
            check.fail(format("refusing SampleRate %g notified", bad) +
                       eventText({heard.propertyLog.begin() + long(mark), heard.propertyLog.end()}));
        if (status == noErr)
            setSampleRate(unit, fresh);
        else
            check.note(format("SampleRate %g = %s", bad, statusText(status).c_str()));
    }

    status = setSampleRate(unit, original);
    if (status != noErr)
        check.fail(format("setting SampleRate %g back = %s", original, statusText(status).c_str()));
}

// 14.
void Validator::checkRenderSlices(Subject& subject)
{
    Check check(report, subject.label + "render: slices");
    AudioUnit unit = subject.unit();
    if (subject.facts.outputBuses == 0) {
        check.note("no output bus to render");
        return;
    }
    // Initializes before rendering; a failure is reported, but the renders still run.
    OSStatus status = AudioUnitInitialize(unit);
    if (status != noErr)
        check.fail("Initialize = " + statusText(status));
    const UInt32 max = 4096;
    // facts.maxFrames changes only when 4096 is taken; otherwise the largest slice below is
    // whatever value was already recorded.
    status = setValue(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, max);
    if (status != noErr)
        check.fail("setting MaximumFramesPerSlice 4096 = " + statusText(status));
    else
        subject.facts.maxFrames = max;
    const Float64 original = sampleRateOf(unit);
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    if (channels == 0) {
        check.fail("StreamFormat (output, 0) gives no channel count");
        return;
    }
    int slices = 0;
    std::string times;
    // 3 rates × 4 sizes × 2 buffer modes make 24 render calls, all counted in slices whether they
    // succeed or not.
    for (Float64 rate : {44100.0, 48000.0, 96000.0}) {
        status = setSampleRate(unit, rate);
        if (status != noErr)
            check.fail(format("setting SampleRate %g = %s", rate, statusText(status).c_str()));
        // The time per rate covers buffer setup, rendering and checking of its 8 slices.
        const auto start = std::chrono::steady_clock::now();
        for (UInt32 frames : {1u, 64u, 512u, subject.facts.maxFrames}) {
            for (bool nullData : {false, true}) {
                HostBuffers buffers(channels, frames, nullData);
                status = renderNext(subject, buffers);
                ++slices;
                const std::string what = format("%g Hz, %u frames, %s", rate, frames,
                                                nullData ? "null data pointers" : "host buffers");
                if (status != noErr) {
                    check.fail(what + ": Render = " + statusText(status));
                    continue;
                }
                std::string problem;
                if (!buffers.allFinite(problem))
                    check.fail(what + ": " + problem);
                if (!buffers.guardsIntact())
                    check.fail(what + ": the component wrote past the frames of the host's buffers");
                // With null data pointers, every buffer must come back pointing at the component's
                // own memory.
                for (UInt32 c = 0; nullData && c < channels; ++c)
                    if (!buffers.channel(c))
                        check.fail(what + format(": buffer %u was not given the component's own", c));
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times += format("%s%g Hz %.0f ms", times.empty() ? "" : ", ", rate, ms);
    }
    status = setSampleRate(unit, original);
    if (status != noErr)
        check.fail(format("setting SampleRate %g back = %s", original, statusText(status).c_str()));
    check.note(format("%d slices of %u channels on bus 0 (%s)", slices, channels, times.c_str()));
}

void Validator::checkRenderErrors(Subject& subject)
{
    Check check(report, subject.label + "render: bad arguments");
    AudioUnit unit = subject.unit();
    const Facts& facts = subject.facts;
    // At least 1 channel, so the buffers have a channel even when the format read fails.
    const UInt32 channels = std::max<UInt32>(channelsOf(unit, kAudioUnitScope_Output, 0), 1);
    // All five calls share this stamp; the subject's time moves one frame on, so no later render
    // reuses it.
    const Float64 time = subject.facts.sampleTime;
    subject.facts.sampleTime += 1;
    // In a child process: a component that takes these would write where it should not.
    auto expect = [&](const char* what, OSStatus wanted, const std::function<OSStatus()>& call) {
        // A crash or any ending other than a return fails, as does a returned status other than
        // wanted.
        const Isolated result = isolate(call);
        if (result.kind != Isolated::Returned || result.status != wanted)
            check.fail(std::string(what) + " = " + result.describe() + ", expected " + statusText(wanted));
    };
    // The buffers are sized to the request, one frame over the slice limit.
    expect(format("%u frames, one more than MaximumFramesPerSlice", facts.maxFrames + 1).c_str(), paramErr, [&] {
        HostBuffers buffers(channels, facts.maxFrames + 1, false);
        return renderAt(unit, time, buffers);
    });
    // Buses are numbered from 0, so the bus count is the first index past the last bus.
    expect(format("bus %u, the output bus count", facts.outputBuses).c_str(), paramErr, [&] {
        HostBuffers buffers(channels, 64, false);
        return renderAt(unit, time, buffers, nullptr, facts.outputBuses);
    });
    expect("bus 0xFFFFFFFF", paramErr, [&] {
        HostBuffers buffers(channels, 64, false);
        return renderAt(unit, time, buffers, nullptr, 0xFFFFFFFFu);
    });
    expect("no buffer list", paramErr, [&] {
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp stamp = stampAt(time);
        return AudioUnitRender(unit, &flags, &stamp, 0, 64, nullptr);
    });
    expect("no time stamp", paramErr, [&] {
        HostBuffers buffers(channels, 64, false);
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(unit, &flags, nullptr, 0, 64, buffers.list());
    });
}

void Validator::checkSilence(Subject& subject)
{
    Check check(report, subject.label + "render: silence flag");
    AudioUnit unit = subject.unit();
    if (!isMusicDevice(host) || subject.facts.outputBuses == 0) {
        check.note("not a music device with an output bus");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    // The first slice checked is then the first render after Reset.
    OSStatus status = AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    if (status != noErr)
        check.fail("Reset = " + statusText(status));
    // firstSilent is the 0-based slice first flagged as silence; the loop stops there or after 8
    // slices of 512 frames.
    int firstSilent = -1;
    for (int slice = 0; slice < 8 && firstSilent < 0; ++slice) {
        HostBuffers buffers(channels, 512, false);
        AudioUnitRenderActionFlags flags = 0;
        status = renderNext(subject, buffers, &flags);
        if (status != noErr) {
            check.fail(format("slice %d: Render = %s", slice + 1, statusText(status).c_str()));
            break;
        }
        if (flags & kAudioUnitRenderAction_OutputIsSilence) {
            firstSilent = slice;
            // A slice flagged as silence must be 0 throughout, checked through peak, which ignores
            // non-finite samples.
            if (buffers.peak() != 0)
                check.fail(format("slice %d is flagged as silence but peaks at %g", slice + 1, buffers.peak()));
        }
        // PreRender and PostRender belong to notifications, not to the flags a render hands back.
        if (flags & (kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_PostRender))
            check.fail(format("slice %d: the flags handed back hold 0x%x", slice + 1, flags));
    }
    if (firstSilent == 0)
        check.note("set on the first render after Reset");
    else if (firstSilent > 0)
        check.note(format("first set on render %d after Reset, not on the first", firstSilent + 1));
    else
        check.note("never set in 8 renders after Reset: the plug-in may not answer the silence query");
}

void Validator::checkNote(Subject& subject)
{
    Check check(report, subject.label + "render: note");
    AudioUnit unit = subject.unit();
    if (!isMusicDevice(host) || subject.facts.outputBuses == 0) {
        check.note("not a music device with an output bus");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    const Float64 rate = sampleRateOf(unit);
    // Reset first so the note starts from a cleared state; this Reset's status is not checked.
    AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    // Note on for key 60 at velocity 100, at offset 0 into the next slice.
    OSStatus status = MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 0);
    if (status != noErr)
        check.fail("note on (0x90, 60, 100) = " + statusText(status));
    const UInt32 frames = 512;
    // Up to two seconds of frames: at 48000 Hz that is 96000, reached after 188 slices of 512
    // because the loop runs while fewer have been rendered.
    const UInt32 limit = UInt32(2 * rate);
    float peak = 0;
    UInt32 soundAt = 0, rendered = 0;
    bool sounded = false;
    int flaggedWhileSounding = 0;
    while (rendered < limit) {
        HostBuffers buffers(channels, frames, false);
        AudioUnitRenderActionFlags flags = 0;
        status = renderNext(subject, buffers, &flags);
        if (status != noErr) {
            check.fail(format("Render after %u frames = %s", rendered, statusText(status).c_str()));
            break;
        }
        std::string problem;
        if (!buffers.allFinite(problem)) {
            check.fail(format("after %u frames: %s", rendered, problem.c_str()));
            break;
        }
        const float slicePeak = buffers.peak();
        peak = std::max(peak, slicePeak);
        // 1e-4 is the level taken as sound; a sounding slice flagged as silence is counted here
        // and reported after the loop.
        if (slicePeak > 1e-4f && (flags & kAudioUnitRenderAction_OutputIsSilence))
            ++flaggedWhileSounding;
        rendered += frames;
        if (!sounded && slicePeak > 1e-4f) {
            sounded = true;
            // soundAt is the first frame of the first sounding slice: 1024 if the third slice is
            // the first. At 48000 Hz the loop then stops once 12000 frames past it are rendered.
            soundAt = rendered - frames;
        }
        // A quarter second of sound is enough to hear it.
        if (sounded && rendered >= soundAt + UInt32(rate / 4))
            break;
    }
    // The delay is soundAt in milliseconds: 1024 frames at 48000 Hz print 21.3 ms.
    if (sounded)
        check.note(format("sounding after %.1f ms, peak %g", 1000.0 * soundAt / rate, peak));
    else
        check.fail(format("no sound within %g s of note 60: peak %g (a plug-in that needs more time or another "
                          "program does not sound here)",
                          double(rendered) / rate, peak));
    if (flaggedWhileSounding)
        check.fail(format("%d slices with sound were flagged as silence", flaggedWhileSounding));

    // Note off for the same key; the release is then rendered for up to a second, stopping early
    // on a render error, and only the last slice's peak is reported.
    status = MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 0);
    if (status != noErr)
        check.fail("note off (0x80, 60, 0) = " + statusText(status));
    float last = 0;
    for (UInt32 done = 0; done < UInt32(rate); done += frames) {
        HostBuffers buffers(channels, frames, false);
        if (renderNext(subject, buffers) != noErr)
            break;
        last = buffers.peak();
    }
    check.note(format("1 s after the note off the last slice peaks at %g", last));
}

void Validator::checkRepeatedTimeStamp(Subject& subject)
{
    Check check(report, subject.label + "render: repeated time stamp");
    AudioUnit unit = subject.unit();
    if (subject.facts.outputBuses == 0) {
        check.note("no output bus to render");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    const bool music = isMusicDevice(host);
    // A held note gives a music device signal to compare; other components render whatever their
    // input gives.
    if (music)
        MusicDeviceMIDIEvent(unit, 0x90, 64, 100, 0);
    // 16 slices of 512, 8192 frames, move the unit past its start before the comparison.
    for (int slice = 0; slice < 16; ++slice) {
        HostBuffers warmUp(channels, 512, false);
        renderNext(subject, warmUp);
    }
    // renderAt does not move the subject's time, so all three calls below use this one stamp.
    const Float64 time = subject.facts.sampleTime;
    HostBuffers first(channels, 512, false), again(channels, 512, false), own(channels, 512, true);
    const OSStatus one = renderAt(unit, time, first);
    const OSStatus two = renderAt(unit, time, again);
    // The third call lets the component supply its own buffers; samples() of it skips any null
    // pointer.
    const OSStatus three = renderAt(unit, time, own);
    if (one != noErr || two != noErr || three != noErr)
        check.fail("Render three times at one time stamp = " + statusText(one) + ", " + statusText(two) + ", " +
                   statusText(three));
    std::string problem;
    if (!own.allFinite(problem))
        check.fail("with null data pointers: " + problem);
    const std::vector<float> a = first.samples(), b = again.samples(), c = own.samples();
    // Exact float equality: a render at a repeated stamp must give the same samples.
    if (a != b)
        check.fail("a second render with the same time stamp gave other samples");
    if (a != c)
        check.fail("a third render with the same time stamp and null data pointers gave other samples");
    // Moved by hand past the slice rendered three times, so renderNext renders the following
    // stamp.
    subject.facts.sampleTime += 512;
    HostBuffers next(channels, 512, false);
    renderNext(subject, next);
    const float peak = first.peak();
    // These outcomes are only noted: silence, or a next slice equal to the compared one, is
    // reported without a failure.
    if (peak == 0)
        check.note("the slice compared is silent");
    else if (next.samples() == a)
        check.note(format("the slice compared peaks at %g; the next time stamp gave the same samples", peak));
    else
        check.note(format("the slice compared peaks at %g; the next time stamp gave new samples", peak));
    if (music)
        MusicDeviceMIDIEvent(unit, 0x80, 64, 0, 0);
    // One more slice after the note off, so the event is taken in before later checks.
    HostBuffers after(channels, 512, false);
    renderNext(subject, after);
}

void Validator::checkMidiQueue(Subject& subject)
{
    Check check(report, subject.label + "render: MIDI queue");
    AudioUnit unit = subject.unit();
    if (subject.facts.outputBuses == 0) {
        check.note("no output bus to render");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    HostBuffers buffers(channels, 512, false);
    renderNext(subject, buffers); // empties the queue
    int accepted = 0;
    OSStatus status = noErr;
    // 1024 note offs at offsets 0..511, twice over, all inside the next 512-frame slice; the loop
    // stops at the first refused event.
    for (; accepted < 1024; ++accepted) {
        status = MusicDeviceMIDIEvent(unit, 0x80, 60, 0, UInt32(accepted % 512));
        if (status != noErr)
            break;
    }
    if (accepted < 1024)
        check.fail(format("MIDI event %d = %s, expected 1024 accepted", accepted + 1, statusText(status).c_str()));
    // The 1025th event must be refused with memFullErr.
    status = MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 0);
    if (status != memFullErr)
        check.fail("MIDI event 1025 = " + statusText(status) + ", expected memFullErr");
    // The same buffers are reused, so refill restores canaries and pointers first.
    buffers.refill();
    status = renderNext(subject, buffers);
    std::string problem;
    if (status != noErr)
        check.fail("rendering the 1024 events = " + statusText(status));
    else if (!buffers.allFinite(problem))
        check.fail("rendering the 1024 events: " + problem);
    // After that render the queue must take events again.
    status = MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 0);
    if (status != noErr)
        check.fail("a MIDI event after the render emptied the queue = " + statusText(status));
    buffers.refill();
    // Renders the extra event so it does not stay queued for later checks.
    renderNext(subject, buffers);
}

// 15.
void Validator::checkRenderNotifications(Subject& subject)
{
    Check check(report, subject.label + "render: notifications");
    AudioUnit unit = subject.unit();
    if (subject.facts.outputBuses == 0) {
        check.note("no output bus to render");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    // Two distinct refCons for the same procedure; a is registered first.
    void* a = &notifyTokens[0];
    void* b = &notifyTokens[1];
    for (void* user : {a, b}) {
        const OSStatus status = AudioUnitAddRenderNotify(unit, recordNotification, user);
        if (status != noErr)
            check.fail("AddRenderNotify = " + statusText(status));
    }
    // One render call, its notifications compared with those expected in order.
    auto renderAndCompare = [&](const std::vector<void*>& order, const char* when, bool withFlags) {
        // order lists refCons in the order expected for the pre-render pass, and the post-render
        // pass must repeat it. With {b, a}: calls 1 and 2 are pre-render to b then a, calls 3 and
        // 4 post-render to b then a.
        HostBuffers buffers(channels, 256, false);
        const AudioTimeStamp stamp = stampAt(subject.facts.sampleTime);
        subject.facts.sampleTime += 256;
        AudioUnitRenderActionFlags flags = 0;
        notifyCalls.clear();
        // withFlags false passes a null flags pointer to Render; the notifications must still
        // receive flags.
        const OSStatus status = AudioUnitRender(unit, withFlags ? &flags : nullptr, &stamp, 0, buffers.frames,
                                                buffers.list());
        if (status != noErr)
            check.fail(std::string(when) + ": Render = " + statusText(status));
        if (withFlags && (flags & (kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_PostRender)))
            check.fail(format("%s: the flags handed back hold 0x%x", when, flags));
        const std::size_t wanted = 2 * order.size();
        // A wrong count stops the per-call checks, since the positions no longer line up.
        if (notifyCalls.size() != wanted) {
            check.fail(format("%s: %zu notification calls, expected %zu", when, notifyCalls.size(), wanted));
            return;
        }
        for (std::size_t i = 0; i < wanted; ++i) {
            const NotifyCall& call = notifyCalls[i];
            const bool pre = i < order.size();
            const std::string which = format("%s: call %zu", when, i + 1);
            if (call.refCon != order[i % order.size()])
                check.fail(which + " went to another notification than expected (last registered first)");
            const AudioUnitRenderActionFlags phase = pre ? kAudioUnitRenderAction_PreRender
                                                         : kAudioUnitRenderAction_PostRender;
            const AudioUnitRenderActionFlags other = pre ? kAudioUnitRenderAction_PostRender
                                                         : kAudioUnitRenderAction_PreRender;
            // The flag for this phase must be set and the other clear; the sentinel for a null
            // flags pointer fails too.
            if (call.flags == 0xFFFFFFFFu || !(call.flags & phase) || (call.flags & other))
                check.fail(which + format(" had flags 0x%x, expected 0x%x", call.flags, phase));
            // Compared by address: each notification must receive the very stamp and list passed
            // to Render.
            if (call.stamp != &stamp || call.bus != 0 || call.frames != buffers.frames || call.data != buffers.list())
                check.fail(which + " was not given the render call's time stamp, bus, frames and buffers");
        }
    };
    renderAndCompare({b, a}, "two registered", true);
    renderAndCompare({b, a}, "two registered, no flags given", false);

    // A bad call answers before any notification: counted in the child.
    const Isolated bad = isolate([&] {
        // notifyCalls here is the isolated call's own; any notification count comes back as the
        // status 1000 + n, and the render's status is returned only when none ran.
        HostBuffers buffers(channels, 64, false);
        notifyCalls.clear();
        const OSStatus status = renderAt(unit, subject.facts.sampleTime, buffers, nullptr, subject.facts.outputBuses);
        return notifyCalls.empty() ? status : OSStatus(1000 + notifyCalls.size());
    });
    // A status of 1000 or more is read back as that count; other results are not judged here.
    if (bad.kind == Isolated::Returned && bad.status >= 1000)
        check.fail(format("a render of bus %u called %d notifications, expected none before its paramErr",
                          subject.facts.outputBuses, int(bad.status) - 1000));

    // With b removed, only a must be called, before and after the render.
    OSStatus status = AudioUnitRemoveRenderNotify(unit, recordNotification, b);
    if (status != noErr)
        check.fail("RemoveRenderNotify = " + statusText(status));
    renderAndCompare({a}, "one removed", true);
    status = AudioUnitRemoveRenderNotify(unit, recordNotification, a);
    if (status != noErr)
        check.fail("RemoveRenderNotify = " + statusText(status));
    // With both removed, no call may arrive.
    notifyCalls.clear();
    HostBuffers buffers(channels, 256, false);
    renderNext(subject, buffers);
    if (!notifyCalls.empty())
        check.fail(format("both removed: %zu notification calls", notifyCalls.size()));
}

void Validator::checkMusicalTime(Subject& subject)
{
    Check check(report, subject.label + "render: musical time");
    AudioUnit unit = subject.unit();
    if (subject.facts.outputBuses == 0) {
        check.note("no output bus to render");
        return;
    }
    const UInt32 channels = channelsOf(unit, kAudioUnitScope_Output, 0);
    // Only the user data and the three time procedures are set; every other field stays zero.
    HostCallbackInfo callbacks{};
    callbacks.hostUserData = &timeToken;
    callbacks.beatAndTempoProc = countBeatAndTempo;
    callbacks.musicalTimeLocationProc = countMusicalTimeLocation;
    callbacks.transportStateProc = countTransportState;
    OSStatus status = setValue(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, callbacks);
    if (status != noErr)
        check.fail("setting HostCallbacks = " + statusText(status));
    // Counting starts after the property is set, so only render-time calls are counted.
    timeCalls = TimeCalls{};
    auto expectCalls = [&](int wanted, const char* when) {
        if (timeCalls.beat != wanted || timeCalls.location != wanted || timeCalls.transport != wanted)
            check.fail(format("%s: beat-and-tempo %d, musical-time-location %d, transport-state %d calls, expected %d "
                              "each",
                              when, timeCalls.beat, timeCalls.location, timeCalls.transport, wanted));
    };
    HostBuffers buffers(channels, 256, false);
    const Float64 first = subject.facts.sampleTime;
    // renderAt does not advance the subject's time: the first two calls share one stamp, the third
    // is 256 frames on, and after Reset that stamp is rendered again. The expected totals 1, 1, 2,
    // 3 mean one call of each procedure per new stamp, none for a repeat, and one again after
    // Reset.
    renderAt(unit, first, buffers);
    expectCalls(1, "one slice");
    renderAt(unit, first, buffers);
    expectCalls(1, "the same time stamp again");
    renderAt(unit, first + 256, buffers);
    expectCalls(2, "a second slice");
    status = AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    if (status != noErr)
        check.fail("Reset = " + statusText(status));
    renderAt(unit, first + 256, buffers);
    expectCalls(3, "the same time stamp after Reset");
    // Moves the subject's time past the two slices rendered at first and first + 256.
    subject.facts.sampleTime = first + 512;
    if (timeCalls.otherUser)
        check.fail(format("%d calls were given another user pointer than the host's", timeCalls.otherUser));

    // hostCallbacksWith(1) fills the replacement set, passed as 40 bytes; after one more slice the
    // beat count must still be 3, so the counting procedures are no longer in use.
    const HostCallbacks40 usual = hostCallbacksWith(1);
    AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &usual, 40);
    renderNext(subject, buffers);
    if (timeCalls.beat != 3)
        check.fail("the callbacks replaced were still called");
}

} // namespace auval
