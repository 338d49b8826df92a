// One instrument's panel in the strip: its name, four tab pages of knobs and
// switches, the MIDI channel menu, "loop", "wave", two level meters and a
// close box. Controls are tagged with the host parameter indices of the
// instrument's slot and move with it when instruments before it go.
#pragma once

#include "vstgui/vstgui.h"

#include <string>

class Button;
class CloseButton;
class DropView;
class Instrument;
class Knob;
class Volantor2Editor;
class Vumeter;

class InstrumentView : public VSTGUI::CViewContainer
{
public:
    // The MIDI menu's tag is this plus the slot; the strip, its listener,
    // decodes the slot from it.
    static constexpr int kMidiMenuTagBase = 513;
    static constexpr int kNameLength = 20;
    static constexpr int kRegistered = 17; // controls in the editor's table

    // GUI thread. The instrument must stay alive until disconnectInstrument.
    InstrumentView(Instrument* instrument, Volantor2Editor* editor);
    ~InstrumentView() override;

    // Stops the meters reading the instrument, lets go of it in the button
    // group and the waveform display, and takes the controls out of the
    // editor's table. The instrument is not touched afterwards.
    void disconnectInstrument();
    // The instrument moved to `newSlot`: the controls take its tags.
    void reassignParamId(int newSlot);
    // Makes this the instrument the waveform area shows.
    void clickDaButton();
    // What the close box does: disconnects, flags the instrument for the
    // plug-in to delete and marks the panel for the strip to remove.
    void closeInstrument();

    // A click outside the close box selects the instrument first.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    int getSlot() const { return slot; }
    bool isMarkedForDelete() const { return markedForDelete; }
    // Null once disconnected.
    Instrument* getInstrument() const { return instrument; }
    const std::string& getName() const { return name; }
    // The control of instrument parameter k (Instrument::kVolume...), the
    // wave button for kShowWave; null for the parameters without one.
    VSTGUI::CControl* getControl(int k) const;
    Knob* getKnob(int k) const;
    Button* getWaveButton() const { return waveButton; }
    Button* getLoopButton() const { return loopButton; }
    VSTGUI::CHorizontalSlider* getGrainSlider() const { return grainSlider; }
    VSTGUI::COptionMenu* getMidiMenu() const { return midiMenu; }
    VSTGUI::CTabView* getTabView() const { return tabView; }
    VSTGUI::CTextLabel* getNameLabel() const { return nameLabel; }
    Vumeter* getLeftMeter() const { return leftMeter; }
    Vumeter* getRightMeter() const { return rightMeter; }
    CloseButton* getCloseButton() const { return closeButton; }

private:
    Button* makeButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int k, const char* text);
    Knob* makeKnob(VSTGUI::CViewContainer* page, int position, int k, const char* label);
    void setTags();
    void registerControls();
    void unregisterControls();
    bool hasSlot() const;

    std::string name;
    Vumeter* leftMeter = nullptr;
    Vumeter* rightMeter = nullptr;
    Button* waveButton = nullptr;
    Button* loopButton = nullptr;
    Knob* volumeKnob = nullptr;
    Knob* panKnob = nullptr;
    Knob* tuneKnob = nullptr;
    Knob* fineKnob = nullptr;
    Knob* volAttackKnob = nullptr;
    Knob* volDecayKnob = nullptr;
    Knob* volSustainKnob = nullptr;
    Knob* volReleaseKnob = nullptr;
    Knob* pitchAttackKnob = nullptr;
    Knob* pitchDecayKnob = nullptr;
    Knob* pitchReleaseKnob = nullptr;
    Knob* pitchDepthKnob = nullptr;
    Button* reverseButton = nullptr;
    Button* filterButton = nullptr;
    Button* akaizeButton = nullptr;
    VSTGUI::CHorizontalSlider* grainSlider = nullptr;
    VSTGUI::COptionMenu* midiMenu = nullptr;
    VSTGUI::CTabView* tabView = nullptr;
    VSTGUI::CTextLabel* nameLabel = nullptr;
    CloseButton* closeButton = nullptr;
    DropView* dropView = nullptr;
    Instrument* instrument = nullptr;
    int slot = -1;
    Volantor2Editor* editor = nullptr;
    bool markedForDelete = false;
    bool connected = false;
    // Each control's instrument parameter, in the order they are registered.
    VSTGUI::CControl* registered[kRegistered] = {};
    int parameterOf[kRegistered] = {};
    int registeredCount = 0;
    // The bitmaps of the controls made, held while the constructor runs.
    VSTGUI::CBitmap* buttonNormal = nullptr;
    VSTGUI::CBitmap* buttonPressed = nullptr;
    VSTGUI::CBitmap* buttonActive = nullptr;
    VSTGUI::CBitmap* knobStrip = nullptr;
};

// The panel's close box: a press arms it, the release closes the panel's
// instrument.
class CloseButton : public VSTGUI::CTextLabel
{
public:
    CloseButton(const VSTGUI::CRect& size, VSTGUI::CBitmap* background, InstrumentView* owner);
    ~CloseButton() override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    bool isPressed() const { return pressed; }

private:
    InstrumentView* owner;
    bool pressed = false;
};
