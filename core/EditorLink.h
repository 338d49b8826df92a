// The plug-in's side of its window: everything the plug-in tells its editor.
// The editor implements it; the plug-in knows its window only through this
// and through the factory it is given, so the plug-in never includes the
// editor and builds and tests without it.
#pragma once

#include "vst2/Vst2.h"

#include <string>

class AudioEffectX;

class EditorLink
{
public:
    virtual ~EditorLink() = default;

    // Any thread: a parameter was set; the control showing it follows.
    virtual void setParameter(VstInt32 index, float value) = 0;
    // Any thread (the audio thread for MIDI): a note began (status 0x90) or
    // ended (0x80); the keyboard lights or darkens its key.
    virtual void sendMidiMessage(int status, int note, int velocity) = 0;
    // Host threads: the plug-in's whole state changed; the window rebuilds
    // its views at its next idle.
    virtual void requestRebuild() = 0;
    // A host thread, through our vendor request: writes the window, opened
    // offscreen, as a PNG; false when it cannot.
    virtual bool writeScreenshot(const std::string& path) = 0;
};

// Makes the plug-in's editor, which registers itself as the plug-in's
// AEffEditor. The plug-in owns and deletes it.
using EditorFactory = EditorLink* (*)(AudioEffectX* effect);
