/*
 * Draws a row of white and black keys from two-state bitmaps and turns mouse presses and drags
 * into note-on and note-off requests queued on the plug-in, while setMidiNote lights keys for
 * notes played elsewhere. keyAt maps a point to a white or black key index, sendMidi turns that
 * index and the hit height into a note and velocity, and stopMouseNotes keeps the note the mouse
 * holds in mouseNotes until the queue accepts its release. keyDown holds the lit flags that draw
 * reads; the mouse handlers and setMidiNote both write it, and releaseMouseNotes resets the drag
 * state and clears the lit flags.
 */
#include "editor/Keyboard.h"

#include "core/Volantor2.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;

namespace {

// Semitones within an octave that fall on black keys: C#, D#, F#, G#, A#.
bool isBlackSemitone(int semitone)
{
    return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

} // namespace

Keyboard::Keyboard(const CRect& size, Volantor2* plugin, CBitmap* white, CBitmap* black)
    : CControl(size, nullptr, 0, nullptr), whiteBitmap(white), blackBitmap(black), plugin(plugin)
{
    // Pictures that did not load keep the default key sizes, so that the
    // mouse still finds keys and nothing divides by zero.
    if (whiteBitmap) {
        whiteBitmap->remember();
        // Each bitmap stacks the up and down pictures vertically, so a key is half the bitmap's
        // height; draw picks the lower half for a lit key.
        if (whiteBitmap->getWidth() >= 1 && whiteBitmap->getHeight() >= 2) {
            whiteWidth = (int)whiteBitmap->getWidth();
            whiteHeight = (int)(whiteBitmap->getHeight() * 0.5);
        }
    }
    if (blackBitmap) {
        blackBitmap->remember();
        if (blackBitmap->getWidth() >= 1 && blackBitmap->getHeight() >= 2) {
            blackWidth = (int)blackBitmap->getWidth();
            blackHeight = (int)(blackBitmap->getHeight() * 0.5);
        }
    }
}

Keyboard::~Keyboard()
{
    // No redraw here: the frame may be going away with us.
    stopMouseNotes(1);
    // Balances the remember calls in the constructor.
    if (whiteBitmap)
        whiteBitmap->forget();
    if (blackBitmap)
        blackBitmap->forget();
}

bool Keyboard::keyAt(int x, int y, int& key, bool& black) const
{
    // Points past the last white key or outside the view's height are no key.
    if (x < 0 || y < 0 || y >= (int)getHeight() || x >= whiteKeyCount * whiteWidth)
        return false;
    const int k = x / whiteWidth;
    const int m = x % whiteWidth;
    black = false;
    key = k;
    // Below the black keys' bottom edge only white keys are drawn.
    if (y > blackHeight)
        return true;
    // A white key has a black key over its left edge unless it is C or F (k % 7 of 0 or 3), and
    // over its right edge unless it is E or B; each black key covers half its width on either side
    // of the boundary.
    const bool hasLeft = k % 7 != 0 && k % 7 != 3;
    const bool hasRight = k % 7 != 2 && k % 7 != 6;
    if (m >= whiteWidth - (hasRight ? blackWidth : 0) / 2 || m < (hasLeft ? blackWidth : 0) / 2) {
        black = true;
        // Black key i sits between white keys i and i+1. With whiteWidth 16 and blackWidth 10, x
        // 20 gives k 1 and m 4, so black key 0 (C#); x 30 gives m 14, which is at least 11, so
        // black key 1 (D#).
        key = m <= blackWidth / 2 ? k - 1 : k;
    }
    return true;
}

void Keyboard::clearKeys() { std::memset(keyDown, 0, sizeof(keyDown)); }

bool Keyboard::stopMouseNotes(int velocity)
{
    bool released = true;
    for (int note = 0; note < 128; ++note) {
        if (!mouseNotes[note])
            continue;
        // Without a plugin the flags are simply cleared; a refused release leaves its flag set so
        // that a later call retries it.
        if (plugin && !plugin->queueKeyboardNote(false, note, velocity))
            released = false;
        else
            mouseNotes[note] = 0;
    }
    return released;
}

void Keyboard::sendMidi(int status, int key, int y, bool black)
{
    const int height = black ? blackHeight : whiteHeight;
    // Deeper hits are louder: with the default white height 105, y 52 gives 52 / 105 * 127 = 62.9,
    // truncated to 62; the clamp keeps the result in 1..127, so a hit at the top edge still
    // sounds.
    const int velocity = std::clamp(height > 0 ? (int)((float)y / height * 127) : 127, 1, 127);
    if (status == 128) {
        // Releases carry the velocity computed from y; callers pass y 0, which the clamp raises to
        // 1.
        stopMouseNotes(velocity);
        return;
    }
    if (status != 144 || key < 0 || !plugin)
        return;
    // Black indices after E or B have no key.
    if (black && blackSemitone[key % 7] < 0)
        return;
    // White key 9 gives 12 * 1 + 4 + 36 = 52; black key 14 gives 12 * 2 + 1 + 36 = 61.
    const int note = black ? blackNote(key) : whiteNote(key);
    if (note > 127)
        return;
    // One mouse note at a time; while the queue holds back a release no new
    // note starts, so none can be left hanging.
    if (!stopMouseNotes(velocity))
        return;
    // The note is marked only if the queue accepted it, so stopMouseNotes never sends a release
    // for a note that was not started.
    if (plugin->queueKeyboardNote(true, note, velocity))
        mouseNotes[note] = 1;
}

void Keyboard::releaseMouseNotes()
{
    mouseDown = false;
    lastKey = -1;
    lastBlack = false;
    stopMouseNotes(1);
    clearKeys();
    setDirty(true);
}

int Keyboard::getMouseNote() const
{
    // The lowest held note; sendMidi starts a note only after every earlier one was released, so
    // at most one is held.
    for (int note = 0; note < 128; ++note)
        if (mouseNotes[note])
            return note;
    return -1;
}

void Keyboard::setMidiNote(int status, int note)
{
    if (note < 0 || note > 127)
        return;
    // Indexing follows draw's layout, with octaves counted from the keyboard's first C. Note 61:
    // octave 5 - 3 = 2, semitone 1 maps to black index 7 * 2 + 0 = 14, stored at 128 + 14 = 142.
    // Notes above the drawn keys land in array slots draw never reads.
    const int octave = note / 12 - baseNote / 12;
    if (octave < 0)
        return;
    const int index = 7 * octave + keyOfSemitone[note % 12] + (isBlackSemitone(note % 12) ? 128 : 0);
    if (status == 144)
        keyDown[index] = 1;
    else if (status == 128)
        keyDown[index] = 0;
    // Any other status changes nothing but still schedules a redraw.
    setDirty(true);
}

bool Keyboard::isKeyLit(int note) const
{
    if (note < baseNote || note > 127)
        return false;
    const int octave = note / 12 - baseNote / 12;
    return keyDown[7 * octave + keyOfSemitone[note % 12] + (isBlackSemitone(note % 12) ? 128 : 0)] != 0;
}

void Keyboard::draw(CDrawContext* context)
{
    const int left = (int)getViewSize().left;
    const int top = (int)getViewSize().top;
    if (whiteBitmap) {
        for (int k = 0; k < whiteKeyCount; ++k) {
            const CRect r(left + k * whiteWidth, top, left + (k + 1) * whiteWidth, top + whiteHeight);
            // White keys are drawn first so that the black keys drawn after them overlap them.
            whiteBitmap->draw(context, r, CPoint(0, keyDown[k] ? whiteHeight : 0));
        }
    }
    if (blackBitmap) {
        // Black key i is centred on the boundary after white key i; the last white key has none
        // after it, and E and B (i % 7 of 2 or 6) are skipped.
        for (int i = 0; i < whiteKeyCount - 1; ++i) {
            if (i % 7 == 2 || i % 7 == 6)
                continue;
            const int x = left + (i + 1) * whiteWidth - blackWidth / 2;
            const CRect r(x, top, x + blackWidth, top + blackHeight);
            blackBitmap->draw(context, r, CPoint(0, keyDown[128 + i] ? blackHeight : 0));
        }
    }
    setDirty(false);
}

CMouseEventResult Keyboard::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventHandled;
    const int x = (int)((int)where.x - getViewSize().left);
    const int y = (int)((int)where.y - getViewSize().top);
    mouseDown = true;
    lastKey = -1;
    lastBlack = false;
    int key;
    bool black;
    if (keyAt(x, y, key, black)) {
        // The key lights at once, before the queue has answered.
        keyDown[black ? 128 + key : key] = 1;
        sendMidi(144, key, y, black);
        lastKey = key;
        lastBlack = black;
    } else {
        // A press beside the keys still ends any note a lost release left.
        sendMidi(128, 0, 0, false);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // Moves without a press on this keyboard are left to other views.
    if (!mouseDown)
        return kMouseEventNotHandled;
    // The button went up where we did not see it.
    if (!buttons.isLeftButton()) {
        releaseMouseNotes();
        return kMouseEventHandled;
    }
    const int x = (int)((int)where.x - getViewSize().left);
    const int y = (int)((int)where.y - getViewSize().top);
    int key;
    bool black;
    // Dragged off the keys: the note stops; coming back plays again.
    if (!keyAt(x, y, key, black)) {
        // Only the first move off the keys sends a release and redraws; later moves outside just
        // keep lastKey at -1.
        if (lastKey >= 0 || getMouseNote() >= 0) {
            clearKeys();
            sendMidi(128, 0, 0, false);
            setDirty(true);
        }
        lastKey = -1;
        lastBlack = false;
        return kMouseEventHandled;
    }
    // Staying on the same white key keeps the note; returning to it after leaving the keys
    // retriggers, since lastKey was reset.
    if (!black && !lastBlack && key == lastKey)
        return kMouseEventHandled;
    if (black && lastBlack)
        return kMouseEventHandled;
    // Old key out, new key lit, old note released, then the new one started with y at least 1.
    clearKeys();
    keyDown[black ? 128 + key : key] = 1;
    sendMidi(128, 0, 0, false);
    setDirty(true);
    sendMidi(144, key, std::max(y, 1), black);
    lastKey = key;
    lastBlack = black;
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseUp(CPoint&, const CButtonState& buttons)
{
    if (buttons.isLeftButton())
        releaseMouseNotes();
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseExited(CPoint&, const CButtonState&)
{
    // Leaving the view ends the press, so no note hangs on when the button is released elsewhere.
    if (mouseDown || getMouseNote() >= 0)
        releaseMouseNotes();
    return kMouseEventHandled;
}

bool Keyboard::isTypeOf(const char* name) const
{
    return std::strcmp(name, "Keyboard") == 0 || CControl::isTypeOf(name);
}

// The copy lights the same keys but holds no mouse note: only one keyboard
// may release a note it started.
CView* Keyboard::newCopy() const
{
    // The constructor remembers both bitmaps again, so the copy and the original each forget their
    // own reference.
    auto* copy = new Keyboard(getViewSize(), plugin, whiteBitmap, blackBitmap);
    std::memcpy(copy->keyDown, keyDown, sizeof(keyDown));
    return copy;
}
