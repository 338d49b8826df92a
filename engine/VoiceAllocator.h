// The 16 voices and the note table: which voice plays which note of which
// channel, the choice of a voice for a new note (a free one, else the
// quietest released one) and the releases. The audio thread only.
#pragma once

#include "engine/Voice.h"

class VoiceOwner;

class VoiceAllocator
{
public:
    static constexpr int kVoices = 16;
    static constexpr int kNoteSlots = 17; // MIDI channels 1..16, then the on-screen keyboard
    static constexpr int kKeyboardSlot = 16;

    explicit VoiceAllocator(VoiceOwner* owner);
    VoiceAllocator(const VoiceAllocator&) = delete;
    VoiceAllocator& operator=(const VoiceAllocator&) = delete;
    ~VoiceAllocator();

    // Note-on and note-off; channel -1 is the on-screen keyboard. Notes and
    // channels out of range are ignored.
    void play(int note, int velocity, int deltaFrames, int channel);
    void stop(int note, int velocity, int deltaFrames, int channel);
    // Releases every sounding voice and forgets every note.
    void allNoteOff(int deltaFrames);
    void setPitchBend(int lsb, int msb);

    // Every voice adds its part of one block to the two outputs.
    void process(float** outputs, int frames);
    // A host block longer than the voices' buffers is rendered in pieces of
    // at most `piece` frames, each by `render(offset, frames)`; the notes
    // keep their start frames within the block.
    template <typename Render>
    void renderInPieces(int frames, int piece, Render&& render)
    {
        int offsets[kVoices];
        for (int v = 0; v < kVoices; ++v)
            offsets[v] = voices[v]->getStartOffset();
        for (int done = 0; done < frames; done += piece) {
            if (done > 0)
                for (int v = 0; v < kVoices; ++v)
                    voices[v]->setStartOffset(offsets[v] > done ? offsets[v] - done : 0);
            render(done, frames - done < piece ? frames - done : piece);
        }
    }
    // The host changed its block size: every voice stops at once.
    void cutAll();

    Voice* getVoice(int index) const { return (index >= 0 && index < kVoices) ? voices[index] : nullptr; }
    Voice* getNoteTableEntry(int note, int slot) const;

private:
    void releaseNoteSlot(int note, int velocity, int deltaFrames, int slot);

    Voice* voices[kVoices] = {};
    Voice* noteTable[128][kNoteSlots] = {};
};
