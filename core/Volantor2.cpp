#include "core/Volantor2.h"

#include "engine/Instrument.h"
#include "engine/PitchTables.h"
#include "engine/Rack.h"
#include "engine/Sample.h"
#include "sources/BuiltinSounds.h"
#include "sources/PathNames.h"
#include "vst2/VendorRequests.h"
#include "vst2/WrapperExtensions.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

std::atomic<int> g_nbInstance{0};

namespace {

void copyText(char* destination, const char* text, size_t capacity)
{
    if (!destination)
        return;
    std::snprintf(destination, capacity, "%s", text);
}

bool allZero(const float* samples, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (samples[i] != 0.f)
            return false;
    return true;
}

} // namespace

Volantor2::Volantor2(audioMasterCallback audioMaster, const PluginEnvironment& environment)
    : AudioEffectX(audioMaster, kPrograms, kParameters), environment(environment), instanceNumber(g_nbInstance.fetch_add(1)),
      voices(this), delay(44100), preview(environment.bundleDirectory, environment.resourcesDirectory)
{
    setNumInputs(0);
    isSynth(true);
    setUniqueID(vstFourCC('V', 'L', 'T', '2'));
    setNumOutputs(2);
    canProcessReplacing(true);
    programsAreChunks(true);

    makeFrequencyTab();
    makeName();

    for (int r = 1; r < kRacks; ++r)
        racks[r] = new Rack();
    rackCount = 1;

    delay.setParameter(0, 0.625f);
    delay.setParameter(1, 0.25f);
    delay.setParameter(2, 0.41f);

    phaser.setRange(400.f, 1640.f);
    phaserMix = 1.0f;
    tempo = previousTempo = 120.0;
    grainSize = 1000;

    // Without a factory bank the plug-in still plays: one instrument holding
    // the fallback sound, which programs and saved states make again by name.
    if (!loadFactoryBank())
        createInstrumentFromString(builtinName(-1));
    // No block can run yet: the bank's rack plays from the start.
    rackExchange.takeOverPending();
    releaseRetired();
    // The editor registers itself as the base's editor.
    if (environment.createEditor)
        editorLink = environment.createEditor(this);
}

Volantor2::~Volantor2()
{
    // The window goes first, while everything it may look at still exists.
    delete editorLink;
    editorLink = nullptr;
    setEditor(nullptr);
    reportRenderFaults();
    releaseRetired();
    for (Rack* rack : racks)
        delete rack;
}

// The factory bank, the file "bank" of the bundle's resources, fills the
// programs, the rack and the effects. Without a bundle there is none: a
// "bank" in the host's working directory is not ours to read.
bool Volantor2::loadFactoryBank()
{
    if (environment.resourcesDirectory.empty()) {
        std::printf("Volantor2 LOG > no bundle resources: starting without the factory bank\n");
        return false;
    }
    const std::string path = environment.resourcesDirectory + "/bank";
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        std::printf("Volantor2 LOG > bank not found in resources : path=%s get ready to crash\n", path.c_str());
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::printf("Volantor2 LOG > bank not found in resources : NULL file : imminent crash\n");
        return false;
    }
    std::vector<char> bank;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bank.insert(bank.end(), buffer, buffer + n);
    std::fclose(file);
    return restoreFactoryBank(bank);
}

bool Volantor2::restoreFactoryBank(const std::vector<char>& bank)
{
    return !bank.empty() && setChunk2(const_cast<char*>(bank.data()), (VstInt32)bank.size(), false) == 1;
}

// The editor's keyboard lights the keys of notes played from MIDI.
void Volantor2::notifyEditorOfNote(int status, int note, int velocity)
{
    if (editorLink)
        editorLink->sendMidiMessage(status, note, velocity);
}

int Volantor2::getInstrumentCount()
{
    ReadGate::Reader reading(getRackReaders());
    Rack* rack = getRack(0);
    return rack ? rack->getCount() : 0;
}

Instrument* Volantor2::createInstrumentFromPath(const std::string& path, Rack* target)
{
    auto* instrument = new Instrument(getRenderBlockSize(), (int)sampleRate);
    auto* sample = new Sample();
    const std::string& bundle = environment.bundleDirectory;
    // Resource paths, and any path inside our own bundle, name a resource file.
    const bool resource = (!bundle.empty() && starts_with(path, bundle)) || starts_with(path, ":/Resources/");
    if (!(resource ? sample->loadFromResource(path, environment.resourcesDirectory) : sample->load(path))) {
        delete sample;
        delete instrument;
        return nullptr;
    }
    instrument->setName(getBaseName(path));
    instrument->addSample(sample, true);
    instrument->setSourceKind(Instrument::kFromPath);
    instrument->setPath(path);
    return addToRack(instrument, target);
}

Instrument* Volantor2::createInstrumentFromString(const std::string& name, Rack* target)
{
    auto* instrument = new Instrument(getRenderBlockSize(), (int)sampleRate);
    // The fallback sound is in no table, but programs name it like the others.
    if (name == builtinName(-1))
        instrument->loadFromId(-1, Instrument::kBuiltin, environment.resourcesDirectory);
    else if (!instrument->loadFromName(name, environment.resourcesDirectory)) {
        delete instrument;
        return nullptr;
    }
    return addToRack(instrument, target);
}

// The sound is loaded before the lock is taken: reading a file must not hold
// up the other host calls.
Instrument* Volantor2::addToRack(Instrument* instrument, Rack* target)
{
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    if (!target) {
        releaseRetired(); // a full rack may hold instruments already taken out
        target = getRack(0);
    }
    if (target->addInstrument(instrument))
        return instrument;
    delete instrument;
    return nullptr;
}

void Volantor2::startPreview(const std::string& source) { preview.start(source); }

void Volantor2::stopPreview() { preview.stop(); }

VstIntPtr Volantor2::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float)
{
    const bool parameterIndex = value >= 0 && value < numParams;
    switch (index) {
    case kWrapperExtensionProbe: return 1;
    // An instrument has no inputs, so there is nothing to skip.
    case kWrapperExtensionInputSilence: return 1;
    case kWrapperExtensionOutputSilence: return outputSilent.load(std::memory_order_acquire) ? 1 : 0;
    case kWrapperExtensionValueToString: {
        float parameterValue;
        if (!ptr || !parameterIndex)
            return 0;
        std::memcpy(&parameterValue, ptr, sizeof parameterValue);
        return parameterValueToText((VstInt32)value, parameterValue, static_cast<char*>(ptr), kWrapperValueTextBytes);
    }
    case kWrapperExtensionStringToValue: {
        float parameterValue;
        if (!ptr || !parameterIndex ||
            !parameterTextToValue((VstInt32)value, static_cast<const char*>(ptr), kWrapperTextValueBytes,
                                  parameterValue))
            return 0;
        std::memcpy(ptr, &parameterValue, sizeof parameterValue);
        return 1;
    }
    default: break;
    }
    if (index == kScreenshotSelector && value == 0 && ptr)
        return editorLink && editorLink->writeScreenshot(static_cast<const char*>(ptr)) ? 1 : 0;
    if (index != kAuditionSelector || value != 0 || !ptr || !suspended)
        return 0;
    auto* fresh = new Rack();
    const std::string source = static_cast<const char*>(ptr);
    if (!createInstrumentFromString(source, fresh) && !createInstrumentFromPath(source, fresh)) {
        delete fresh;
        return 0;
    }
    handOverRack(fresh);
    return 1;
}

int Volantor2::getRenderBlockSize() const
{
    const int size = blockSize;
    return size < kMaxRenderFrames ? size : kMaxRenderFrames;
}

Rack* Volantor2::getRack(int index)
{
    if (index == 0)
        return rackExchange.current();
    return (index > 0 && index < kRacks) ? racks[index] : nullptr;
}

Rack* Volantor2::playedRack(int index)
{
    if (index == 0)
        return rackExchange.played();
    return (index > 0 && index < kRacks) ? racks[index] : nullptr;
}

void Volantor2::setSampleRate(float rate)
{
    // A rate of zero, negative or NaN would make every pitch ratio infinite.
    if (!(rate > 0.f) || !std::isfinite(rate))
        return;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    AudioEffectX::setSampleRate(rate);
    for (Rack* rack : {getRack(0), playedRack(0)})
        for (int i = 0; i < rack->getCount(); ++i)
            if (Instrument* instrument = rack->getInstrumentAt(i))
                instrument->setSamplerate((int)rate);
}

// No buffer changes size (they hold the longest piece from the start), so
// this is safe while a block renders; the voices stop at the audio thread's
// next block, as they always have on a block-size change.
void Volantor2::setBlockSize(VstInt32 size)
{
    if (size < 1)
        return;
    AudioEffectX::setBlockSize(size);
    cutRequested = true;
}

void Volantor2::applyBlockSizeChange()
{
    if (cutRequested.exchange(false))
        voices.cutAll();
}

void Volantor2::suspend()
{
    suspended = true;
    reportRenderFaults();
}

void Volantor2::reportRenderFaults()
{
    if (const int faults = takeRenderFaults())
        std::printf("Volantor2 LOG > Voice::process ERROR out of bound : %d reads outside a sample stopped\n", faults);
}

VstInt32 Volantor2::processEvents(VstEvents* events)
{
    if (!events)
        return 1;
    // Notes of this block start on the rack it will play, after any cut.
    rackExchange.takeOverPending();
    applyBlockSizeChange();
    for (VstInt32 e = 0; e < events->numEvents; ++e) {
        VstEvent* event = events->events[e];
        if (!event || event->type != kVstMidiType)
            continue;
        const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = (unsigned char)midi->midiData[0];
        const int channel = status & 0x0F;
        const int command = status & 0xF0;
        const int d1 = midi->midiData[1] & 0x7F;
        const int d2 = midi->midiData[2] & 0x7F;
        const int delta = midi->deltaFrames;

        if (command == 0xB0) {
            if (d1 == 123 || d1 == 126)
                allNoteOff(delta);
        } else if (command == 0xE0) {
            voices.setPitchBend(d1, d2);
        } else if (command == 0x90 && d2 != 0) {
            play(d1, d2, delta, channel);
            notifyEditorOfNote(0x90, d1, d2);
        } else if (command == 0x80 || command == 0x90) {
            stop(d1, d2, delta, channel);
            notifyEditorOfNote(0x80, d1, d2);
        }
    }
    return 1;
}

bool Volantor2::queueKeyboardNote(bool on, int note, int velocity)
{
    return keyboardNotes.push(KeyboardNote{on, note, velocity});
}

void Volantor2::drainKeyboardQueue()
{
    KeyboardNote n;
    while (keyboardNotes.pop(n)) {
        if (n.on)
            play(n.note, n.velocity, 0, -1);
        else
            stop(n.note, n.velocity, 0, -1);
    }
}

void Volantor2::resetInstruBuffer(int frames)
{
    for (int r = 0; r < rackCount; ++r)
        playedRack(r)->clearMixBuffers(frames);
}

void Volantor2::processPhaser(float** outputs, int frames)
{
    if (currentProgram().phaser.values[0] == 0.f || !outputs || !outputs[0] || !outputs[1])
        return;
    phaser.process(outputs[0], outputs[1], frames, phaserMix);
}

void Volantor2::setGrainSize(int size)
{
    if (size < 200 || size > 2000)
        return;
    std::lock_guard<std::recursive_mutex> lock(hostMutex);
    grainSize = size;
    Rack* rack = getRack(0);
    for (int i = 0; i < rack->getCount(); ++i) {
        if (Instrument* instrument = rack->getInstrumentAt(i)) {
            instrument->setGrainSize(size);
            // Re-applying the grain parameter through the host index recomputes
            // the grain advance and keeps the editor's knob in step.
            setParameter(ParameterLayout::instrumentIndex(i, Instrument::kGrainAdvance),
                         instrument->getParameterRecord(Instrument::kGrainAdvance).value);
        }
    }
}

void Volantor2::processReplacing(float**, float** outputs, VstInt32 frames)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    rackExchange.takeOverPending();
    applyBlockSizeChange();
    drainKeyboardQueue();

    // Hosts may pass more frames than the block size they set: render such a
    // block in pieces that fit the buffers, keeping each note's start frame.
    voices.renderInPieces(frames, getRenderBlockSize(), [&](int done, int n) {
        float* pieceOutputs[2] = {outputs[0] + done, outputs[1] + done};
        renderPiece(pieceOutputs, n, done == 0);
    });
    // Dry, after the effects of every piece.
    preview.render(outputs[0], outputs[1], frames, sampleRate, getMasterVolume());
    outputSilent.store(allZero(outputs[0], frames) && allZero(outputs[1], frames), std::memory_order_release);
    renderedBlocks.fetch_add(1, std::memory_order_relaxed);
}

void Volantor2::renderPiece(float** outputs, int frames, bool firstPiece)
{
    std::memset(outputs[0], 0, sizeof(float) * frames);
    std::memset(outputs[1], 0, sizeof(float) * frames);
    resetInstruBuffer(frames);

    voices.process(outputs, frames);

    // The block's peak of each instrument's mix, for the level meters; a
    // block split in pieces reports the peak of all of them.
    for (int r = 0; r < rackCount; ++r)
        playedRack(r)->measurePeaks(frames, !firstPiece);

    if (VstTimeInfo* time = getTimeInfo(kVstTempoValid)) {
        // A tempo of zero, negative or NaN would give an endless beat; keep the last one.
        if (time->tempo > 0 && std::isfinite(time->tempo))
            tempo = time->tempo;
    }
    // The echoes follow the song: a new tempo or rate gives a new beat, and
    // a synced delay takes its stored time again in beats of it.
    const float rate = sampleRate;
    if (tempo != previousTempo || rate != beatRate) {
        delay.setSamplePerBeat(tempo, rate);
        if (delay.isSync())
            delay.setTimeF(delay.getParameter(ParameterLayout::kDelayTime));
        previousTempo = tempo;
        beatRate = rate;
    }

    delay.process(outputs, frames);
    processPhaser(outputs, frames);
    playedRack(0)->processDeletion();
}

bool Volantor2::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index > 1 || !properties)
        return false;
    std::snprintf(properties->label, sizeof(properties->label), "vlt2 out %1d", index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstInt32 Volantor2::canDo(char* text)
{
    if (!text)
        return -1;
    if (!std::strcmp(text, "receiveVstEvents") || !std::strcmp(text, "receiveVstMidiEvent"))
        return 1;
    return -1;
}

bool Volantor2::getEffectName(char* text)
{
    copyText(text, "Volantor 2", kVstMaxEffectNameLen);
    return true;
}

bool Volantor2::getVendorString(char* text)
{
    copyText(text, "Tindalo & Quorrel", kVstMaxVendorStrLen);
    return true;
}

bool Volantor2::getProductString(char* text)
{
    copyText(text, "Volantor 2 VST", kVstMaxProductStrLen);
    return true;
}
