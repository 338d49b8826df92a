// Plays the sound a browser row names before it is loaded. The user
// interface asks; a loader thread of the player's reads the sound; the audio
// thread takes it through an atomic slot and hands back what it has finished
// with through a queue, freed by the loader or the next request. The audio
// thread never locks, allocates, frees or reads files here.
#pragma once

#include "core/LockFreeQueue.h"
#include "engine/PreviewVoice.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Sample;

class PreviewPlayer
{
public:
    // Not "Status": Xlib defines that name as a macro.
    enum State { kIdle, kLoading, kReady, kFailed };

    PreviewPlayer(std::string bundleDirectory, std::string resourcesDirectory);
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // User-interface thread: a built-in display name, a resource path or a
    // file path. Ends the preview before it.
    void start(const std::string& source);
    void stop();
    // Any thread but the audio thread: how the latest request stands. Ready:
    // the sound is handed over and sounds from the next block on.
    State status();

    // Audio thread: adds the preview into the block.
    void render(float* left, float* right, int frames, float hostRate, float gain);

    // The loading rules, on their own: null when `source` cannot be read.
    static Sample* loadSample(const std::string& source, const std::string& bundleDirectory,
                              const std::string& resourcesDirectory);

private:
    struct Sound;
    void loaderLoop();
    // Under `mutex`: frees what the audio thread handed back.
    void collectRetired();
    // Audio thread.
    void retire(Sound* sound);
    void flushRetiring();

    const std::string bundleDirectory;
    const std::string resourcesDirectory;

    // Host side, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread loader;
    std::string requestSource;
    bool requestPending = false;
    // A preview was asked for and not stopped since.
    bool requested = false;
    bool quitting = false;
    unsigned handledGeneration = 0;
    bool handledOk = false;
    // Sounds made and not yet freed; while any is out the loader polls the queue.
    int outstanding = 0;

    // Bumped by every start and stop; the audio thread fades out on a change.
    std::atomic<unsigned> generation{0};
    // Loader to audio thread: the latest sound, or null.
    std::atomic<Sound*> incoming{nullptr};
    // Audio thread to the freeing side.
    LockFreeQueue<Sound*, 16> retired;

    // The audio thread's.
    static constexpr int kMaxRetiring = 4;
    unsigned seenGeneration = 0;
    PreviewVoice voice, outgoing;
    Sound* voiceSound = nullptr;
    Sound* outgoingSound = nullptr;
    Sound* retiring[kMaxRetiring] = {};
    int retiringCount = 0;
};
