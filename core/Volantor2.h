// The instrument object a host creates: programs, effects, the state chunk,
// and the order in which one audio block is produced. Voice allocation, the
// racks' hand-over and the effects' arithmetic live in classes of their own;
// this class keeps the host-facing methods and delegates.
//
// Threads, as hosts call them:
// - audio thread: processEvents, processReplacing (and play, stop,
//   allNoteOff from there). Never locks, allocates or touches files.
// - any thread, the audio thread included: the parameter calls (setParameter,
//   getParameter and their names and displays). No lock; they read the rack
//   inside the read gate.
// - host threads (user interface, loading): everything else. Whatever
//   rebuilds or reads the rack and the programs runs one call at a time
//   under the host lock, which the audio thread never takes.
#pragma once

#include "core/AudioEffectX.h"
#include "core/LockFreeQueue.h"
#include "core/ParameterLayout.h"
#include "core/PluginEnvironment.h"
#include "core/PreviewPlayer.h"
#include "core/Program.h"
#include "core/RackExchange.h"
#include "engine/Delay.h"
#include "engine/Phaser.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceOwner.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Instrument;
class Rack;
class Voice;

// Instances made so far in the process; each takes its number from it.
extern std::atomic<int> g_nbInstance;

class Volantor2 : public AudioEffectX, public VoiceOwner
{
public:
    static constexpr int kVoices = VoiceAllocator::kVoices;
    static constexpr int kRacks = 16;
    static constexpr int kPrograms = 128;
    static constexpr int kParameters = ParameterLayout::kCount;
    static constexpr int kNoteSlots = VoiceAllocator::kNoteSlots;
    static constexpr int kKeyboardSlot = VoiceAllocator::kKeyboardSlot;
    // Longest piece rendered at once; longer host blocks are split.
    static constexpr int kMaxRenderFrames = ::kMaxRenderFrames;

    // Host thread. Reads the factory bank from the environment's resources
    // and makes the editor with its factory, if it has them.
    explicit Volantor2(audioMasterCallback audioMaster, const PluginEnvironment& environment = {});
    ~Volantor2() override;

    // Host threads. Safe while the audio thread renders: hosts need not
    // suspend first.
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    // Host threads: hosts render only between resume and suspend. Suspending
    // reports the faults the voices met while rendering.
    void resume() override { suspended = false; }
    void suspend() override;
    // Host threads: our vendor requests (vst2/VendorRequests.h), and the
    // wrapper's extension requests (vst2/WrapperExtensions.h), which take no
    // lock: the wrapper may ask for output silence on its audio thread.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // Audio thread: the block's MIDI events, before its processReplacing.
    VstInt32 processEvents(VstEvents* events) override;
    // Audio thread: renders one block into the two outputs.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    // Host threads: pin names and flags; constant answers.
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;

    // The 768 host parameters, decoded by index on every call. Any thread,
    // the audio thread included; no lock. Every set is forwarded to the editor.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    // The text getParameterDisplay would show were the parameter set to
    // `value` (clamped to 0..1), written in `bytes`; nothing is set. False for
    // an index out of range or a NaN.
    bool parameterValueToText(VstInt32 index, float value, char* text, size_t bytes);
    // The 0..1 value a display's text stands for, read from at most `bytes`
    // bytes. False, `value` untouched, for text not understood, unterminated
    // text or a parameter whose display shows no value.
    bool parameterTextToValue(VstInt32 index, const char* text, size_t bytes, float& value);
    // Host threads: sets the parameter from such a text.
    bool string2parameter(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32) override { return true; }
    // Host threads: constant answers.
    VstInt32 canDo(char* text) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }

    // Note-on and note-off; channel -1 is the on-screen keyboard. Audio thread.
    // A block-size change cuts the notes sounding before it, not this one.
    void play(int note, int velocity, int deltaFrames, int channel)
    {
        applyBlockSizeChange();
        voices.play(note, velocity, deltaFrames, channel);
    }
    void stop(int note, int velocity, int deltaFrames, int channel) { voices.stop(note, velocity, deltaFrames, channel); }
    void allNoteOff(int deltaFrames, int = 0) { voices.allNoteOff(deltaFrames); }

    // User-interface thread: the on-screen keyboard's notes are queued and
    // started by the audio thread at the next block, in order. False when
    // the queue is full.
    bool queueKeyboardNote(bool on, int note, int velocity);

    // Host and user-interface threads: instruments made from a source and
    // added to the first rack (or to `target`); null when the sound cannot be
    // loaded or the rack refuses it. The sound is read before the host lock
    // is taken.
    Instrument* createInstrumentFromPath(const std::string& path, Rack* target = nullptr);
    Instrument* createInstrumentFromString(const std::string& name, Rack* target = nullptr);

    // User-interface thread: hearing a sound before loading it. Plays
    // `source` (a built-in display name, a resource path or a file path) once
    // at its root note, on a voice of its own that no note can take, mixed in
    // dry after the effects. A new preview or stopPreview ends the last one.
    void startPreview(const std::string& source);
    void stopPreview();
    // Any thread but the audio thread, for tests and the browser: how the
    // latest preview request stands; ready means it sounds from the next block.
    PreviewPlayer::State getPreviewStatus() { return preview.status(); }

    // Host threads: the saved state, the current program or the whole bank as
    // one chunk. The buffer getChunk hands out stays valid until the next getChunk.
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    // The older big-endian format, which the factory bank is written in.
    VstInt32 setChunk2(void* data, VstInt32 byteSize, bool isPreset = false);

    // Host threads: programs, under the host lock.
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32) override { return false; }
    void copyStateToProgram(Program* program);
    // Rebuilds the live state from the current program: a new rack, built
    // aside and handed to the audio thread whole.
    void copyStateFromProgram();
    Program& getProgramAt(int index) { return programs[index]; }

    // The rack the host and the editor work on: a rack built by a program
    // change or a restored state, until the audio thread takes it over at the
    // next block; otherwise the rack being played. Valid while the caller
    // holds the host lock or reads inside the read gate.
    Rack* getRack(int index);
    // Threads that keep rack pointers past the host lock read inside this
    // gate; racks are freed only once earlier readers have left.
    ReadGate& getRackReaders() { return rackExchange.readers(); }
    // The window's thread, inside the read gate: the window shows `rack` (or
    // nothing) until it pins another; a rack it shows is never freed under it.
    void pinRackForWindow(Rack* rack) { rackExchange.pin(rack); }
    // Any thread.
    int getInstrumentCount();
    // Audio thread: the racks blocks render.
    Rack* playedRack(int index) override;
    // Audio thread, inside a block.
    void resetInstruBuffer(int frames);
    void processPhaser(float** outputs, int frames);
    // Host threads.
    void setGrainSize(int size);

    // What the voices read, on the audio thread.
    int getRackCount() const override { return rackCount; }
    float getSampleRate() const override { return sampleRate; }
    int getRenderBlockSize() const override;
    int getGrainSize() const override { return grainSize; }
    float getMasterVolume() const override { return currentProgram().masterVolume; }
    float getMasterTune() const override { return currentProgram().masterTune; }
    float getVelocitySensitivity() const override { return currentProgram().velocitySensitivity; }
    float getPitchBendRange() const override { return currentProgram().pitchBendRange; }

    // Read-only views for tests and tools.
    Voice* getVoice(int index) const { return voices.getVoice(index); }
    Voice* getNoteTableEntry(int note, int slot) const { return voices.getNoteTableEntry(note, slot); }
    double getTempo() const { return tempo; }
    const Delay& getDelay() const { return delay; }
    Delay& getDelay() { return delay; }
    const Phaser& getPhaser() const { return phaser; }
    float getPhaserMix() const { return phaserMix; }
    Program& currentProgram() { return programs[curProgram]; }
    const Program& currentProgram() const { return programs[curProgram]; }
    int getInstanceNumber() const { return instanceNumber; }
    // Any thread: blocks rendered so far. Level meters read the instruments'
    // peaks only while it moves, so they fall to zero when audio stops.
    unsigned getRenderedBlocks() const { return renderedBlocks.load(std::memory_order_relaxed); }
    const PluginEnvironment& getEnvironment() const { return environment; }

private:
    void renderPiece(float** outputs, int frames, bool firstPiece);
    // The value a parameter's object holds; getParameter bounds it for hosts.
    float readParameter(int index);
    // The display of the value held now, or of `value` as a set would keep it.
    // Inside the read gate.
    void writeDisplay(int index, std::optional<float> value, char* text);
    // Makes `fresh` the first rack; the audio thread takes it over at the
    // start of its next block. Under the host lock.
    void handOverRack(Rack* fresh);
    Instrument* addToRack(Instrument* instrument, Rack* target);
    // Frees the racks and instruments the audio thread has let go of, once no
    // parameter call can still hold them. Under the host lock.
    void releaseRetired();
    void drainKeyboardQueue();
    // Audio thread, at a block's start: the cut a block-size change asked for.
    void applyBlockSizeChange();
    // Host threads: one line for the faults counted on the audio thread.
    void reportRenderFaults();
    bool loadFactoryBank();
    VstInt32 restoreChunk(const void* data, VstInt32 byteSize, bool isPreset, bool legacy);
    bool restoreFactoryBank(const std::vector<char>& bank);
    void notifyEditorOfNote(int status, int note, int velocity);
    // Virtual so that tests can watch what reaches the editor.
    virtual void notifyEditorOfParameter(int index, float value);

    const PluginEnvironment environment;
    int instanceNumber;
    SharedFloat phaserMix = 1.0f;
    // The audio thread's: the host's tempo, and the tempo and rate the
    // delay's beat was last worked out for.
    double tempo = 120.0;
    double previousTempo = 120.0;
    float beatRate = 44100.f;
    VoiceAllocator voices;
    // The first rack goes through the exchange; the other fifteen are never played.
    RackExchange rackExchange;
    Rack* racks[kRacks] = {};
    int rackCount = 1;
    Delay delay;
    Program programs[kPrograms];
    // The window's side the plug-in talks to; null without an editor.
    EditorLink* editorLink = nullptr;
    SharedInt grainSize = 1000;
    Phaser phaser;
    std::vector<uint8_t> chunkBuffer;
    std::atomic<bool> suspended{true};
    std::atomic<bool> cutRequested{false};
    std::atomic<unsigned> renderedBlocks{0};
    // Whether the last block rendered was all zeros; no block yet is silence.
    std::atomic<bool> outputSilent{true};
    // Host entry points that rebuild or read the rack and the programs.
    std::recursive_mutex hostMutex;

    struct KeyboardNote
    {
        bool on;
        int note;
        int velocity;
    };
    LockFreeQueue<KeyboardNote, 256> keyboardNotes;
    // Last, so that it stops first: its loader thread is joined before anything else goes.
    PreviewPlayer preview;
};
