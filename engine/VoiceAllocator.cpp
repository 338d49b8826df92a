/*
 * Keeps a fixed pool of kVoices voices, each created with its pool index as id, plus a table from
 * note and slot to the voice sounding there. A note-on first releases whatever held its note and
 * slot, then takes the first idle voice or steals a released one. Note-offs only release, and
 * voices stop themselves once their envelopes go idle. Rendering and pitch bend reach every voice,
 * playing or not.
 */
#include "engine/VoiceAllocator.h"

#include <cstring>

VoiceAllocator::VoiceAllocator(VoiceOwner* owner)
{
    for (int v = 0; v < kVoices; ++v)
        voices[v] = new Voice(v, owner);
}

VoiceAllocator::~VoiceAllocator()
{
    for (Voice* voice : voices)
        delete voice;
}

Voice* VoiceAllocator::getNoteTableEntry(int note, int slot) const
{
    if (note < 0 || note > 127 || slot < 0 || slot >= kNoteSlots)
        return nullptr;
    return noteTable[note][slot];
}

// No range check here; callers check note and slot. Any voice in the note's row with channel -1 is
// released as well.
void VoiceAllocator::releaseNoteSlot(int note, int velocity, int deltaFrames, int slot)
{
    Voice*& entry = noteTable[note][slot];
    if (entry) {
        entry->doRelease(note, velocity, deltaFrames, slot);
        entry = nullptr;
    }
    for (Voice* voice : noteTable[note])
        if (voice && voice->getChannel() == -1)
            voice->doRelease(note, velocity, deltaFrames, slot);
}

void VoiceAllocator::play(int note, int velocity, int deltaFrames, int channel)
{
    if (note < 0 || note > 127 || channel < -1 || channel > 15)
        return;
    const int slot = channel == -1 ? kKeyboardSlot : channel;
    releaseNoteSlot(note, velocity, deltaFrames, slot);

    Voice* chosen = nullptr;
    for (Voice* voice : voices) {
        if (!voice->isPlaying()) {
            chosen = voice;
            break;
        }
    }
    if (!chosen) {
        // Steal the quietest released voice, if any is quiet enough.
        double lowest = 1.0;
        for (Voice* voice : voices) {
            if (voice->isReleased() && voice->getLevelEstimate() < lowest) {
                lowest = voice->getLevelEstimate();
                chosen = voice;
            }
        }
        if (!chosen)
            return;
        // Resets the stolen voice's instrument positions and flags before play restarts it.
        chosen->stop(chosen->getNote(), 0, 0, slot);
    }
    chosen->play(note, velocity, deltaFrames, slot);
    noteTable[note][slot] = chosen;
}

void VoiceAllocator::stop(int note, int velocity, int deltaFrames, int channel)
{
    if (note < 0 || note > 127 || channel < -1 || channel > 15)
        return;
    releaseNoteSlot(note, velocity, deltaFrames, channel == -1 ? kKeyboardSlot : channel);
}

void VoiceAllocator::allNoteOff(int deltaFrames)
{
    for (Voice* voice : voices)
        if (voice->isPlaying())
            voice->doRelease(0, 0, deltaFrames, -1);
    // Released voices keep sounding, but no later note-off can reach them.
    std::memset(noteTable, 0, sizeof(noteTable));
}

void VoiceAllocator::setPitchBend(int lsb, int msb)
{
    for (Voice* voice : voices)
        voice->setPitchBend(lsb, msb);
}

void VoiceAllocator::process(float** outputs, int frames)
{
    for (Voice* voice : voices)
        voice->process(outputs, frames);
}

void VoiceAllocator::cutAll()
{
    for (Voice* voice : voices)
        voice->cut();
}
