/*
 * Holds a sample's audio in up to kMaxChannels channel buffers. Each buffer is either owned
 * (adopted from a loader and deleted with the sample) or borrowed (built-in arrays or setBuffer
 * data, never deleted). Owned flags plus a shared-pointer check let two channels hold one buffer
 * and free it once. Loaders either point channels at built-in arrays through loadFromHeader or
 * take decoded buffers from a SoundData through takeSound. They then set loop end, start and root
 * note, and the loop and start setters keep positions inside the frame count.
 */
#include "engine/Sample.h"

#include "engine/PitchTables.h"
#include "sources/BuiltinSounds.h"
#include "sources/ResourceSounds.h"
#include "sources/SoundFile.h"

Sample::Sample() : buffers(new float*[kMaxChannels]())
{
}

Sample::~Sample()
{
    releaseOwned();
    delete[] buffers;
}

// A buffer held by several owned channels is deleted once: if channels 0 and 1 share it, channel
// 1's flag is dropped before the delete.
void Sample::releaseOwned()
{
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!owned[c])
            continue;
        float* buffer = buffers[c];
        for (int d = c + 1; d < kMaxChannels; ++d)
            if (owned[d] && buffers[d] == buffer)
                owned[d] = false;
        delete[] buffer;
        owned[c] = false;
        buffers[c] = nullptr;
    }
}

void Sample::adoptBuffer(int channel, float* data)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    // The old buffer is freed only if it is owned and no other owned channel still points at it.
    if (owned[channel]) {
        bool shared = false;
        for (int d = 0; d < kMaxChannels; ++d)
            shared |= d != channel && owned[d] && buffers[d] == buffers[channel];
        if (!shared)
            delete[] buffers[channel];
    }
    buffers[channel] = data;
    // A null buffer is never marked owned.
    owned[channel] = data != nullptr;
}

float* Sample::getBuffer(int channel) const
{
    if (channel < 0 || channel >= kMaxChannels)
        return nullptr;
    return buffers[channel];
}

void Sample::setBuffer(int channel, float* data)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    // Any old owned buffer is released, and the new one is kept borrowed.
    adoptBuffer(channel, nullptr);
    buffers[channel] = data;
}

void Sample::setLoopStart(int frame) { loopStart = boundedLoopStart(frame); }

void Sample::setLoopEnd(int frame) { loopEnd = boundedLoopEnd(frame); }

void Sample::setStartPlay(int frame) { startPosition = boundedStartPlay(frame); }

int Sample::boundedLoopStart(int frame) const
{
    if (frame < 0)
        frame = 0;
    // Kept in 0..loopEnd - 1, with the second check covering a loopEnd of 0 or less; with loopEnd
    // 100, 150 becomes 99.
    if (frame > loopEnd - 1)
        frame = loopEnd - 1;
    if (frame < 0)
        frame = 0;
    return frame;
}

int Sample::boundedLoopEnd(int frame) const
{
    // Kept between loopStart + 1 and frames - 1, with the frame cap winning: frames 1000 and
    // loopStart 10 turn 5 into 11 and 2000 into 999.
    if (frame > frames - 1)
        frame = frames - 1;
    if (frame < loopStart + 1)
        frame = loopStart + 1;
    if (frame > frames - 1)
        frame = frames - 1;
    return frame;
}

int Sample::boundedStartPlay(int frame) const
{
    if (frame < 0)
        frame = 0;
    if (frame > frames - 1)
        frame = frames - 1;
    return frame;
}

void Sample::setRootNote(int note)
{
    // Root notes are MIDI notes; bounding them keeps a bad value from spinning.
    if (note < 0)
        note = 0;
    if (note > 127)
        note = 127;
    double ratio = 1.0;
    // The ratio is kSemitone raised to 60 - note: root 48 gives about 2.0, root 72 about 0.5, root
    // 60 exactly 1.0.
    for (int n = note; n < 60; ++n)
        ratio *= kSemitone;
    for (int n = note; n > 60; --n)
        ratio /= kSemitone;
    rootRatio = ratio;
}

// Built-in arrays are read-only; channel buffers are only ever read.
void Sample::loadFromHeader(const float* data, int length, int channel)
{
    if (channel < 0 || channel >= kMaxChannels || !data || length < 1)
        return;
    // The last array entry lies past frames: length 1000 gives 999 frames and loop end 998.
    frames = length - 1;
    adoptBuffer(channel, nullptr);
    // Borrowed, not owned, so it is never deleted.
    buffers[channel] = const_cast<float*>(data);
    if (channelCount < channel + 1)
        channelCount = channel + 1;
    loopEnd = length - 2;
}

void Sample::takeSound(SoundData& sound)
{
    // Both channel buffers move into the sample as owned, freeing any it owned before.
    adoptBuffer(0, sound.left.release());
    adoptBuffer(1, sound.right.release());
    channelCount = sound.channelCount;
    frames = sound.frames;
    sampleRate = sound.sampleRate;
}

char* Sample::pathToBuffer(const std::string& path, const std::string& resourcesDirectory, long* size)
{
    return readResourceFile(resourcesDirectory, path, size);
}

bool Sample::loadFromResource(const std::string& path, const std::string& resourcesDirectory)
{
    SoundData sound;
    if (!readResourceSound(resourcesDirectory, path, sound))
        return false;
    takeSound(sound);
    // Loop end is set straight to the last frame, not through setLoopEnd.
    loopEnd = frames - 1;
    adjustRootNote(path);
    return true;
}

bool Sample::loadBuiltin(int id, const std::string& resourcesDirectory)
{
    const BuiltinSound* row = builtinSound(id);
    // An unknown id still loads a fallback sound and reports success.
    if (!row) {
        loadFromHeader(coinData, kCoinLength - 1, 0);
        return true;
    }
    // Rows without array data are resource files, chosen by id.
    if (!row->left) {
        if (!loadFromResource(id == 53 ? kId53Path : kId54Path, resourcesDirectory))
            return false;
        if (id == 54) {
            setLoopStyle(loop);
            setLoopStart(12443);
        }
        return true;
    }
    loadFromHeader(row->left, row->length, 0);
    if (row->right)
        loadFromHeader(row->right, row->length, 1);
    if (row->start)
        setStartPlay(row->start);
    // Root 60 already gives ratio 1.0, so only other roots are set.
    if (row->root != 60)
        setRootNote(row->root);
    return true;
}

void Sample::adjustRootNote(const std::string& path)
{
    // A transposition k of 12 sets root 48; a k of 0 leaves the root unchanged.
    if (const int k = resourceTransposition(path))
        setRootNote(60 - k);
}

bool Sample::load(const std::string& path)
{
    SoundData sound;
    if (!readSoundFile(path, sound))
        return false;
    takeSound(sound);
    setLoopEnd(frames - 1);
    return true;
}

bool Sample::loadFromMp3(const std::string& path)
{
    SoundData sound;
    if (!readMp3File(path, sound))
        return false;
    takeSound(sound);
    setLoopEnd(frames - 1);
    return true;
}

bool Sample::isWavMp3(const std::string& path) { return isWavMp3File(path); }
