#include "core/PreviewPlayer.h"

#include "engine/Sample.h"
#include "sources/BuiltinSounds.h"
#include "sources/PathNames.h"

#include <chrono>

struct PreviewPlayer::Sound
{
    std::unique_ptr<Sample> sample;
    unsigned generation = 0;
};

PreviewPlayer::PreviewPlayer(std::string bundle, std::string resources)
    : bundleDirectory(std::move(bundle)), resourcesDirectory(std::move(resources))
{
}

PreviewPlayer::~PreviewPlayer()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
    }
    wake.notify_all();
    if (loader.joinable())
        loader.join();
    // No block renders any more: what the audio side holds is ours to free.
    std::lock_guard<std::mutex> lock(mutex);
    collectRetired();
    delete incoming.exchange(nullptr);
    delete voiceSound;
    delete outgoingSound;
    for (int i = 0; i < retiringCount; ++i)
        delete retiring[i];
}

Sample* PreviewPlayer::loadSample(const std::string& source, const std::string& bundleDirectory,
                                  const std::string& resourcesDirectory)
{
    if (source.empty())
        return nullptr;
    std::unique_ptr<Sample> sample(new Sample());
    // Built-in names, the fallback sound's included, as instruments load them.
    for (int id = -1; id < kBuiltinCount; ++id) {
        if (source != builtinName(id))
            continue;
        // Played from its start at its own pitch: the root note and loop are not used.
        return sample->loadBuiltin(id, resourcesDirectory) && sample->getFrames() > 0 ? sample.release() : nullptr;
    }
    // Resource paths, and any path inside our own bundle, name a resource file.
    const bool resource =
        (!bundleDirectory.empty() && starts_with(source, bundleDirectory)) || starts_with(source, ":/Resources/");
    const bool loaded = resource ? sample->loadFromResource(source, resourcesDirectory) : sample->load(source);
    return loaded && sample->getFrames() > 0 ? sample.release() : nullptr;
}

void PreviewPlayer::start(const std::string& source)
{
    std::lock_guard<std::mutex> lock(mutex);
    collectRetired();
    generation.fetch_add(1, std::memory_order_release);
    requestSource = source;
    requestPending = true;
    requested = true;
    if (!loader.joinable())
        loader = std::thread([this] { loaderLoop(); });
    wake.notify_one();
}

void PreviewPlayer::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    collectRetired();
    generation.fetch_add(1, std::memory_order_release);
    requestPending = false;
    requested = false;
    requestSource.clear();
    // A stopped preview's sound, not yet taken, is never played.
    if (Sound* stale = incoming.exchange(nullptr, std::memory_order_acq_rel)) {
        delete stale;
        --outstanding;
    }
}

PreviewPlayer::State PreviewPlayer::status()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!requested)
        return kIdle;
    if (requestPending || handledGeneration != generation.load(std::memory_order_relaxed))
        return kLoading;
    return handledOk ? kReady : kFailed;
}

void PreviewPlayer::collectRetired()
{
    Sound* sound;
    while (retired.pop(sound)) {
        delete sound;
        --outstanding;
    }
}

void PreviewPlayer::loaderLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quitting) {
        collectRetired();
        if (requestPending) {
            const std::string source = requestSource;
            const unsigned wanted = generation.load(std::memory_order_relaxed);
            requestPending = false;
            lock.unlock();
            // Files are read with no lock held: a new request may come meanwhile.
            std::unique_ptr<Sound> sound(new Sound());
            sound->sample.reset(loadSample(source, bundleDirectory, resourcesDirectory));
            sound->generation = wanted;
            lock.lock();
            if (wanted != generation.load(std::memory_order_relaxed))
                continue; // superseded: dropped
            const bool ok = sound->sample != nullptr;
            if (ok) {
                ++outstanding;
                if (Sound* stale = incoming.exchange(sound.release(), std::memory_order_acq_rel)) {
                    delete stale;
                    --outstanding;
                }
            }
            handledGeneration = wanted;
            handledOk = ok;
            continue;
        }
        // The audio thread cannot wake us: while sounds are out, look for them now and then.
        if (outstanding > 0)
            wake.wait_for(lock, std::chrono::milliseconds(50));
        else
            wake.wait(lock);
    }
}

void PreviewPlayer::retire(Sound* sound)
{
    // The audio side holds at most four sounds (two voices, one retiring, one
    // fresh) when it takes another, so `retiring` never overflows.
    if (sound && !retired.push(sound) && retiringCount < kMaxRetiring)
        retiring[retiringCount++] = sound;
}

void PreviewPlayer::flushRetiring()
{
    int kept = 0;
    for (int i = 0; i < retiringCount; ++i)
        if (!retired.push(retiring[i]))
            retiring[kept++] = retiring[i];
    retiringCount = kept;
}

void PreviewPlayer::render(float* left, float* right, int frames, float hostRate, float gain)
{
    flushRetiring();
    const unsigned current = generation.load(std::memory_order_acquire);
    if (current != seenGeneration) {
        seenGeneration = current;
        if (voice.isPlaying()) {
            // The last preview fades out beside the next; one older still is cut.
            outgoing.cut();
            retire(outgoingSound);
            outgoing = voice;
            outgoing.release();
            outgoingSound = voiceSound;
            voice.cut();
            voiceSound = nullptr;
        }
    }
    // A new sound is taken only while few wait to be handed back.
    if (retiringCount <= 1) {
        if (Sound* fresh = incoming.exchange(nullptr, std::memory_order_acq_rel)) {
            if (fresh->generation == current) {
                voice.cut();
                retire(voiceSound);
                voiceSound = fresh;
                voice.start(fresh->sample.get());
            } else {
                retire(fresh);
            }
        }
    }

    voice.render(left, right, frames, hostRate, gain);
    outgoing.render(left, right, frames, hostRate, gain);
    if (!voice.isPlaying() && voiceSound) {
        retire(voiceSound);
        voiceSound = nullptr;
    }
    if (!outgoing.isPlaying() && outgoingSound) {
        retire(outgoingSound);
        outgoingSound = nullptr;
    }
}
