// Buses, formats and the render bridge: the plug-in's pins grouped into
// AudioUnit buses, the formats the host may set, and one render call made
// into one processReplacing of the plug-in, with the MIDI queue and the
// host's musical time. Nothing on the render path allocates.
#include "au/AudioUnitCalls.h"
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A buffer list of up to kMaxPins buffers on the stack; the buffers follow
// the count as the platform lays them out.
struct BufferListStorage {
    // Sized for the list header plus kMaxPins buffers and aligned as the list type, so the bytes
    // can be used as the list itself.
    alignas(AudioBufferList) unsigned char bytes[offsetof(AudioBufferList, mBuffers) +
                                                 TandemComponent::kMaxPins * sizeof(AudioBuffer)];
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes); }
    AudioBuffer* buffers() { return reinterpret_cast<AudioBuffer*>(bytes + offsetof(AudioBufferList, mBuffers)); }
};

// Rejects NaN, infinities, zero and negative rates.
bool usableRate(Float64 rate) { return std::isfinite(rate) && rate > 0.0; }

} // namespace

// ---- Buses

void TandemComponent::buildBuses()
{
    // Channel infos compare the bus widths of both scopes, so they can only be built once both
    // sets of buses exist.
    buildBusesOf(true);
    buildBusesOf(false);
    buildChannelInfos();
}

void TandemComponent::buildBusesOf(bool isInput)
{
    // Pins are grouped into consecutive buses. With an even pin count the default width is a
    // stereo pair, and with an odd count it is mono.
    const SInt32 pins = isInput ? plugIn->getInputCount() : plugIn->getOutputCount();
    SInt32* first = isInput ? inputBusFirstPin : outputBusFirstPin;
    SInt32* channels = isInput ? inputBusChannels : outputBusChannels;
    CFStringRef* names = isInput ? inputBusNames : outputBusNames;
    const SInt32 defaultWidth = pins % 2 == 0 ? 2 : 1;
    // For a music device outside host kind 1, each bus asks the pin at its start for its own
    // width. Otherwise only bus 0 asks, and every later bus repeats that width.
    const bool laterBusesPerPin = getComponentType() == kAudioUnitType_MusicDevice && hostKind != 1;

    SInt32 pin = 0, bus = 0, width = defaultWidth;
    while (pin < pins && bus < kMaxBuses) {
        VstPinProperties properties;
        std::memset(&properties, 0, sizeof properties);
        const bool answered =
            isInput ? plugIn->getInputProperties(pin, &properties) : plugIn->getOutputProperties(pin, &properties);
        // A pin that gives no properties falls back to the default width and leaves the bus
        // unnamed. Example: 5 pins, the first reported stereo, widths decided by bus 0 only, gives
        // buses of 2, 2 and 1.
        if (bus == 0 || laterBusesPerPin)
            width = answered ? ((properties.flags & kVstPinIsStereo) ? 2 : 1) : defaultWidth;
        // A stereo pair that would run past the last pin ends as a bus of what is left.
        if (width > pins - pin)
            width = pins - pin;
        first[bus] = pin;
        channels[bus] = width;
        if (answered) {
            // The label is forced to end inside its array before it becomes a string, so an
            // unterminated label cannot run past it.
            properties.label[kVstMaxLabelLen - 1] = 0;
            names[bus] = CFStringCreateWithCString(nullptr, properties.label, kCFStringEncodingMacRoman);
        }
        pin += width;
        ++bus;
    }
    // The entry after the last bus records the pin where grouping stopped. Pins beyond kMaxBuses
    // buses get no bus.
    first[bus] = pin;
    (isInput ? inputBusCount : outputBusCount) = bus;
}

void TandemComponent::buildChannelInfos()
{
    const SInt32 in = inputBusCount > 0 ? getMaxInputChannels(0) : 0;
    const SInt32 out = outputBusCount > 0 ? getMaxOutputChannels(0) : 0;
    channelInfoCount = 0;
    // Bus 0 sets the reference widths. When any other bus of either scope differs, the count stays
    // 0 and no channel layouts are published at all.
    for (SInt32 b = 0; b < inputBusCount; ++b)
        if (getMaxInputChannels(b) != in)
            return;
    for (SInt32 b = 0; b < outputBusCount; ++b)
        if (getMaxOutputChannels(b) != out)
            return;
    // The mono variants come first, and the full layout is always last. For in 2, out 2 with
    // canDoMonoIO the list is (1,1), (1,2), (2,1), (2,2), which is four entries.
    auto add = [this](SInt32 i, SInt32 o) { channelInfos[channelInfoCount++] = AUChannelInfo{SInt16(i), SInt16(o)}; };
    if (canDoMonoIO && in == 2 && out == 2)
        add(1, 1);
    if (canDoMonoIO && in == 2)
        add(1, out);
    if (canDoMonoIO && out == 2)
        add(in, 1);
    add(in, out);
}

// ---- Buffers

void TandemComponent::allocateIOBuffers() { reallocateIOBuffers(); }

// All or nothing: when a buffer cannot be had, the old ones stay.
void TandemComponent::reallocateIOBuffers()
{
    // One buffer per pin, up to the larger of the input and output counts. Inputs and outputs
    // share these buffers, so the plug-in processes in place.
    const SInt32 pins = plugIn->getInputCount() > plugIn->getOutputCount() ? plugIn->getInputCount()
                                                                           : plugIn->getOutputCount();
    float* fresh[kMaxPins] = {};
    for (SInt32 k = 0; k < pins; ++k) {
        // Each buffer holds maxFramesPerSlice zeroed floats. The render path never takes more
        // frames than that.
        fresh[k] = static_cast<float*>(std::calloc(std::size_t(maxFramesPerSlice), sizeof(float)));
        // On a failed allocation only the buffers made in this call are freed. The current buffers
        // are untouched, and the caller gets bad_alloc.
        if (!fresh[k]) {
            for (SInt32 j = 0; j < k; ++j)
                std::free(fresh[j]);
            throw std::bad_alloc();
        }
    }
    freeIOBuffers();
    // The whole kMaxPins array is copied, so entries past the pin count become null.
    std::memcpy(ioBuffers, fresh, sizeof fresh);
}

void TandemComponent::freeIOBuffers()
{
    for (float*& buffer : ioBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}

// ---- Formats, rates and slice sizes

void TandemComponent::updateFormat(AudioUnitScope scope, AudioUnitElement element,
                                   const AudioStreamBasicDescription& format)
{
    const UInt32 required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    const UInt32 channels = format.mChannelsPerFrame;
    // Only 32-bit float, non-interleaved linear PCM with one frame per packet and 4 bytes per
    // frame passes, with at least one channel and a usable rate.
    checkOrThrow(format.mFormatID == kAudioFormatLinearPCM && format.mFramesPerPacket == 1 &&
                     format.mBytesPerPacket == 4 && format.mBytesPerFrame == 4 &&
                     (format.mFormatFlags & required) == required && format.mBitsPerChannel == 32 && channels != 0 &&
                     usableRate(format.mSampleRate),
                 kAudioUnitErr_FormatNotSupported);
    const bool input = scope == kAudioUnitScope_Input;
    const SInt32 width = input ? getMaxInputChannels(SInt32(element)) : getMaxOutputChannels(SInt32(element));
    // The channel count must match the bus width, with two exceptions. Mono is allowed on a stereo
    // bus when canDoMonoIO is set, and stereo on a mono bus for host kinds 2 and 3.
    const bool accepted = SInt32(channels) == width || (channels == 1 && width == 2 && canDoMonoIO) ||
                          (channels == 2 && width == 1 && (hostKind == 2 || hostKind == 3));
    checkOrThrow(accepted, kAudioUnitErr_FormatNotSupported);
    (input ? inputBusChannels : outputBusChannels)[element] = SInt32(channels);
    updateSampleRate(format.mSampleRate);
}

void TandemComponent::updateSampleRate(Float64 rate)
{
    // An unchanged rate sends no notifications. A NaN never compares equal, so it always reaches
    // the check below.
    if (rate == streamFormat.mSampleRate)
        return;
    checkOrThrow(usableRate(rate), kAudioUnitErr_InvalidPropertyValue);
    streamFormat.mSampleRate = rate;
    plugIn->setSampleRate(float(rate));
    // Every bus in both scopes reports a changed stream format and sample rate, and the delay and
    // tail times are recomputed afterwards.
    for (SInt32 b = 0; b < inputBusCount; ++b) {
        propertyChanged(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, AudioUnitElement(b));
        propertyChanged(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, AudioUnitElement(b));
    }
    for (SInt32 b = 0; b < outputBusCount; ++b) {
        propertyChanged(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, AudioUnitElement(b));
        propertyChanged(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, AudioUnitElement(b));
    }
    updateInitialDelayAndTailTimes();
}

void TandemComponent::updateMaxFramesPerSlice(SInt32 frames)
{
    checkOrThrow(frames > 0, kAudioUnitErr_InvalidPropertyValue);
    if (frames == maxFramesPerSlice)
        return;
    const SInt32 previous = maxFramesPerSlice;
    // Set before reallocating because reallocateIOBuffers sizes its buffers from this field, and
    // restored if it throws. In that case the old buffers and size stay together.
    maxFramesPerSlice = frames;
    try {
        reallocateIOBuffers();
    } catch (...) {
        maxFramesPerSlice = previous;
        throw;
    }
    // The plug-in learns the new block size only after the buffers exist.
    propertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
    plugIn->setBlockSize(frames);
}

// ---- Connections and input callbacks

void TandemComponent::makeConnection(AudioUnitElement element, const AudioUnitConnection& connection)
{
    // The connection must name the same input element it is being set on.
    checkOrThrow(connection.destInputNumber == element, kAudioUnitErr_InvalidPropertyValue);
    if (connection.sourceAudioUnit) {
        AudioStreamBasicDescription format;
        std::memset(&format, 0, sizeof format);
        UInt32 size = sizeof format;
        // The upstream unit's output format becomes this input's format, which may throw. This
        // happens before any state is stored, so a rejected source leaves the old connection.
        const OSStatus error = AudioUnitGetProperty(connection.sourceAudioUnit, kAudioUnitProperty_StreamFormat,
                                                    kAudioUnitScope_Output, connection.sourceOutputNumber, &format,
                                                    &size);
        checkOrThrow(error == noErr, error);
        updateFormat(kAudioUnitScope_Input, element, format);
    }
    AudioUnitConnection& stored = inputConnections[element];
    const bool changed = stored.sourceAudioUnit != connection.sourceAudioUnit ||
                         stored.sourceOutputNumber != connection.sourceOutputNumber;
    if (changed)
        stored = connection;
    // A connection and a render callback exclude each other, so making a connection clears any
    // callback. Notifications follow only after both changes are stored.
    const bool callbackCleared = inputCallbacks[element].inputProc != nullptr;
    if (callbackCleared)
        inputCallbacks[element] = AURenderCallbackStruct{nullptr, nullptr};
    if (changed)
        propertyChanged(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, element);
    if (callbackCleared)
        propertyChanged(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, element);
}

void TandemComponent::setRenderCallback(AudioUnitElement element, const AURenderCallbackStruct& callback)
{
    AURenderCallbackStruct& stored = inputCallbacks[element];
    const bool changed = stored.inputProc != callback.inputProc || stored.inputProcRefCon != callback.inputProcRefCon;
    if (changed)
        stored = callback;
    // Setting any callback, even a null one, drops an existing connection on that input.
    if (inputConnections[element].sourceAudioUnit) {
        inputConnections[element].sourceAudioUnit = nullptr;
        inputConnections[element].sourceOutputNumber = 0;
        propertyChanged(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, element);
    }
    if (changed)
        propertyChanged(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, element);
}

// ---- Rendering

void TandemComponent::callRenderNotifications(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                              UInt32 bus, UInt32 frames, AudioBufferList* buffers)
{
    // Notifications run from the last registered to the first. Empty entries are skipped.
    for (SInt32 i = renderNotificationCount - 1; i >= 0; --i)
        if (renderNotifications[i].proc)
            renderNotifications[i].proc(renderNotifications[i].userData, flags, timeStamp, bus, frames, buffers);
}

OSStatus TandemComponent::render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                                 UInt32 bus, UInt32 frames, AudioBufferList* buffers)
{
    // More frames than maxFramesPerSlice would overrun the shared buffers, so such a call is
    // refused before any notification.
    if (!buffers || !timeStamp || bus >= UInt32(outputBusCount) || frames > UInt32(maxFramesPerSlice))
        return paramErr;
    AudioUnitRenderActionFlags flags = (ioActionFlags ? *ioActionFlags : 0) | kAudioUnitRenderAction_PreRender;
    callRenderNotifications(&flags, timeStamp, bus, frames, buffers);
    flags &= ~kAudioUnitRenderAction_PreRender;

    // The plug-in runs once per sample time. Further buses pulled with the same timestamp only
    // copy out what that one processReplacing produced.
    if (!(timeStamp->mSampleTime == lastRenderSampleTime)) {
        lastRenderSampleTime = timeStamp->mSampleTime;
        updateVSTTimeInfo(*timeStamp);
        float* inputs[kMaxPins] = {};
        float* outputs[kMaxPins] = {};
        const bool inputsSilent = collectInputAudio(frames, inputs, *timeStamp);
        for (SInt32 b = 0; b < outputBusCount; ++b) {
            const SInt32 first = outputBusFirstPin[b];
            const SInt32 width = getMaxOutputChannels(b);
            const SInt32 channels = outputBusChannels[b];
            // With fewer active channels than the bus width, j % channels folds the extra pins
            // onto the first buffer. Example: a stereo bus set to mono points both output pins at
            // one buffer.
            for (SInt32 j = 0; j < width; ++j)
                outputs[first + j] = ioBuffers[first + j % channels];
        }
        renderOutput(frames, inputs, outputs, inputsSilent);
    }

    if (outputSilent)
        flags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        flags &= ~kAudioUnitRenderAction_OutputIsSilence;

    // A list longer than the bus reaches no buffer past it: those get silence.
    const SInt32 first = outputBusFirstPin[bus];
    const UInt32 width = UInt32(getMaxOutputChannels(SInt32(bus)));
    // Example: 512 frames give 2048 bytes. Copies and clears use the smaller of this and each host
    // buffer's size.
    const UInt32 bytes = frames * UInt32(sizeof(float));
    AudioBuffer* host = buffers->mBuffers;
    for (UInt32 i = 0; i < buffers->mNumberBuffers; ++i) {
        if (i >= width) {
            if (host[i].mData)
                std::memset(host[i].mData, 0, host[i].mDataByteSize < bytes ? host[i].mDataByteSize : bytes);
            continue;
        }
        float* source = ioBuffers[first + SInt32(i)];
        // A host buffer with no memory is pointed straight at the internal buffer rather than
        // copied into. That buffer stays valid only until the next render or reallocation.
        if (!host[i].mData) {
            host[i].mData = source;
            host[i].mDataByteSize = bytes;
        } else if (host[i].mData != source) {
            std::memcpy(host[i].mData, source, host[i].mDataByteSize < bytes ? host[i].mDataByteSize : bytes);
        }
    }

    flags |= kAudioUnitRenderAction_PostRender;
    callRenderNotifications(&flags, timeStamp, bus, frames, buffers);
    flags &= ~kAudioUnitRenderAction_PostRender;
    if (ioActionFlags)
        *ioActionFlags = flags;
    return noErr;
}

bool TandemComponent::collectInputAudio(UInt32 frames, float** inputs, const AudioTimeStamp& timeStamp)
{
    bool silent = true;
    for (SInt32 b = 0; b < inputBusCount; ++b) {
        const SInt32 first = inputBusFirstPin[b];
        const SInt32 width = getMaxInputChannels(b);
        const SInt32 channels = inputBusChannels[b];
        BufferListStorage storage;
        AudioBufferList* list = storage.list();
        AudioBuffer* buffers = storage.buffers();
        // The list holds the bus's active channel count, and each entry starts out pointing at the
        // shared internal buffer for that pin.
        list->mNumberBuffers = UInt32(channels);
        for (SInt32 c = 0; c < channels; ++c)
            buffers[c] = AudioBuffer{1, frames * UInt32(sizeof(float)), ioBuffers[first + c]};
        AudioUnitRenderActionFlags flags = 0;
        const AURenderCallbackStruct& callback = inputCallbacks[b];
        const AudioUnitConnection& connection = inputConnections[b];
        if (callback.inputProc) {
            const OSStatus error = callback.inputProc(callback.inputProcRefCon, &flags, &timeStamp, UInt32(b), frames,
                                                      list);
            // A failing callback or upstream render throws out of the input pass, so the plug-in
            // is not run for this slice.
            checkOrThrow(error == noErr, error);
        } else if (connection.sourceAudioUnit) {
            // The pointers are cleared so that the upstream unit supplies its own buffers in the
            // list.
            for (SInt32 c = 0; c < channels; ++c)
                buffers[c].mData = nullptr;
            const OSStatus error = AudioUnitRender(connection.sourceAudioUnit, &flags, &timeStamp,
                                                   connection.sourceOutputNumber, frames, list);
            checkOrThrow(error == noErr, error);
        } else {
            for (SInt32 c = 0; c < channels; ++c)
                std::memset(ioBuffers[first + c], 0, frames * sizeof(float));
            // An input with neither a callback nor a connection reads zeros and counts as silent.
            flags = kAudioUnitRenderAction_OutputIsSilence;
        }
        // The result stays silent only if every input bus reports silence.
        if (!(flags & kAudioUnitRenderAction_OutputIsSilence))
            silent = false;
        // Buffers a source handed back are read in place; one it left empty reads silence.
        for (SInt32 j = 0; j < width; ++j) {
            auto* data = static_cast<float*>(buffers[j % channels].mData);
            if (!data) {
                data = ioBuffers[first + j % channels];
                std::memset(data, 0, frames * sizeof(float));
            }
            inputs[first + j] = data;
        }
    }
    return silent;
}

void TandemComponent::renderOutput(UInt32 frames, float** inputs, float** outputs, bool inputsSilent)
{
    // Queued MIDI goes to the plug-in before the audio it belongs to, and the queue is emptied
    // every render.
    if (midiEvents->numEvents > 0) {
        plugIn->processEvents(midiEvents);
        midiEvents->numEvents = 0;
    }
    if (hasExtensions)
        plugIn->setInputSilence(inputsSilent);
    plugIn->processReplacing(inputs, outputs, VstInt32(frames));
    // Without extensions the output is never reported silent.
    outputSilent = hasExtensions && plugIn->isOutputSilent();
}

OSStatus TandemComponent::midiInput(UInt32 offset, UInt32 status, UInt32 data1, UInt32 data2)
{
    // Events are dropped without error when the plug-in takes no MIDI. A full queue drops the
    // event and returns memFullErr.
    if (!wantsMidi)
        return noErr;
    if (midiEvents->numEvents >= kMaxMidiEvents)
        return memFullErr;
    VstEvent** slots = midiEvents->events; // kMaxMidiEvents of them, past the declared two
    auto* event = reinterpret_cast<VstMidiEvent*>(slots[midiEvents->numEvents]);
    // The offset becomes the event's frame offset within the next rendered slice. The three bytes
    // are narrowed to char, and the fourth is zeroed.
    event->deltaFrames = VstInt32(offset);
    event->midiData[0] = char(status);
    event->midiData[1] = char(data1);
    event->midiData[2] = char(data2);
    event->midiData[3] = 0;
    ++midiEvents->numEvents;
    return noErr;
}

void TandemComponent::updateVSTTimeInfo(const AudioTimeStamp& timeStamp)
{
    timeInfo.samplePos = timeStamp.mSampleTime;
    timeInfo.sampleRate = streamFormat.mSampleRate;
    // Flags are reset on each call. Fields from a host callback that fails keep their previous
    // values but are not marked valid.
    timeInfo.flags = 0;
    if (hostCallbacks.beatAndTempoProc) {
        // The defaults are passed in and are only used when the call succeeds without writing
        // them.
        Float64 beat = 0.0, tempo = 120.0;
        if (hostCallbacks.beatAndTempoProc(hostCallbacks.hostUserData, &beat, &tempo) == noErr) {
            timeInfo.ppqPos = beat;
            timeInfo.tempo = tempo;
            timeInfo.flags |= kVstPpqPosValid | kVstTempoValid;
        }
    }
    if (hostCallbacks.musicalTimeLocationProc) {
        UInt32 nextBeat = 0, denominator = 4;
        Float32 numerator = 4.0f;
        Float64 downBeat = 0.0;
        if (hostCallbacks.musicalTimeLocationProc(hostCallbacks.hostUserData, &nextBeat, &numerator, &denominator,
                                                  &downBeat) == noErr) {
            // A fractional numerator is truncated toward zero.
            timeInfo.timeSigNumerator = VstInt32(numerator);
            timeInfo.timeSigDenominator = VstInt32(denominator);
            timeInfo.barStartPos = downBeat;
            timeInfo.flags |= kVstBarsValid | kVstTimeSigValid;
        }
    }
    if (hostCallbacks.transportStateProc) {
        Boolean playing = 0, changed = 0, cycling = 0;
        Float64 sample = timeStamp.mSampleTime, cycleStart = 0.0, cycleEnd = 0.0;
        if (hostCallbacks.transportStateProc(hostCallbacks.hostUserData, &playing, &changed, &sample, &cycling,
                                             &cycleStart, &cycleEnd) == noErr) {
            if (playing)
                timeInfo.flags |= kVstTransportPlaying;
            if (changed)
                timeInfo.flags |= kVstTransportChanged;
            // The transport's sample position replaces the timestamp's. Cycle positions are marked
            // valid whenever the transport call succeeds, even when not cycling.
            timeInfo.samplePos = sample;
            if (cycling)
                timeInfo.flags |= kVstTransportCycleActive;
            timeInfo.cycleStartPos = cycleStart;
            timeInfo.cycleEndPos = cycleEnd;
            timeInfo.flags |= kVstCyclePosValid;
        }
    }
}
