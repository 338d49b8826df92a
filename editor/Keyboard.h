// The five-octave keyboard along the bottom of the window: the mouse plays
// notes through the plug-in's keyboard queue, with a velocity taken from how
// far down the key was hit, and the notes the plug-in plays from MIDI light
// their keys.
#pragma once

#include "vstgui/vstgui.h"

#include <cstdint>

class Volantor2;

class Keyboard : public VSTGUI::CControl
{
public:
    static constexpr int kWhiteKeys = 35;
    static constexpr int kBaseNote = 36;

    Keyboard(const VSTGUI::CRect& size, Volantor2* plugin, VSTGUI::CBitmap* white, VSTGUI::CBitmap* black);
    // Releases the notes the mouse still holds.
    ~Keyboard() override;

    // GUI thread. Status 144 lights the note's key, 128 puts it out; notes
    // below the keyboard are ignored.
    void setMidiNote(int status, int note);
    bool isKeyLit(int note) const;

    // GUI thread. Status 144 starts the note of the key (white key index, or
    // black key index when `black`) with the velocity of height `y` in the
    // key, after releasing any mouse note; 128 releases the mouse notes.
    void sendMidi(int status, int key, int y, bool black);
    // Stops every note the mouse started and clears the keys; the editor calls
    // it when the window closes.
    void releaseMouseNotes();
    // The note the mouse holds, or -1.
    int getMouseNote() const;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override;

private:
    // The key at (x, y) relative to the view's top-left corner; false where
    // no key is drawn.
    bool keyAt(int x, int y, int& key, bool& black) const;
    int whiteNote(int key) const { return 12 * (key / 7) + whiteSemitone[key % 7] + baseNote; }
    int blackNote(int key) const { return 12 * (key / 7) + blackSemitone[key % 7] + baseNote; }
    // False while the queue refused a release; the note stays marked for the next try.
    bool stopMouseNotes(int velocity);
    void clearKeys();

    VSTGUI::CBitmap* whiteBitmap;
    VSTGUI::CBitmap* blackBitmap;
    int whiteKeyCount = kWhiteKeys;
    int whiteWidth = 16;
    int blackWidth = 10;
    int whiteHeight = 105;
    int blackHeight = 64;
    // White keys' pressed flags at 0..127 by white index, black keys' at 128..191.
    uint8_t keyDown[192] = {};
    int lastKey = -1;
    bool lastBlack = false;
    static constexpr int whiteSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int blackSemitone[7] = {1, 3, -1, 6, 8, 10, -1}; // no black key after E and B
    static constexpr int keyOfSemitone[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    int baseNote = kBaseNote;
    uint8_t mouseNotes[128] = {};
    Volantor2* plugin;
    bool mouseDown = false;
};
