// The instrument strip: one panel per instrument of the rack, stacked in a
// column that scrolls. It listens to the panels' "wave" buttons and MIDI
// channel menus, removes the panels their close box closed, and keeps the
// waveform display on a live instrument.
#pragma once

#include "vstgui/vstgui.h"

#include <string>
#include <vector>

class Instrument;
class InstrumentView;
class Volantor2;
class Volantor2Editor;

class DropView : public VSTGUI::CViewContainer, public VSTGUI::IControlListener
{
public:
    static constexpr int kPanelStep = 124; // a panel's height and the gap below it
    static constexpr int kStripHeight = 400;

    DropView(const VSTGUI::CRect& size, Volantor2* plugin);
    ~DropView() override;

    // GUI thread, all of them.
    void addInstrumentView(Instrument* instrument);
    void removeInstrumentView(InstrumentView* panel);
    // Disconnects every panel from its instrument, then removes them all.
    void clearView();
    // The panel at `position` becomes the one the waveform shows; a position
    // without a panel selects nothing.
    void setWaveform(int position);
    // The waveform display lets go of `instrument` if it shows it.
    void cleanWaveform(Instrument* instrument);
    // Wave buttons select an instrument, MIDI menus set its channel.
    void valueChanged(VSTGUI::CControl* control) override;

    // Sounds dropped from the browser or from other applications, of any
    // length: file paths, and text (built-in names, resource paths). Each
    // one that loads becomes an instrument with its panel, and is selected.
    bool onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void processDroppedPath(const std::string& path);
    void processDroppedText(const std::string& text);
    void processDoubleClickedItem(const std::string& value, VSTGUI::IDataPackage::Type type);
    // Where drag and drop cannot reach the window: the file chooser, for
    // sound files, whose choice loads as a drop would.
    void chooseSoundFile();
    // The file chooser's answer.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    // A click on the strip below its panels opens the file chooser.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // One closed panel is removed per call.
    void onIdle();

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void setMouseableArea(const VSTGUI::CRect& rect) override;

    int getPanelCount() const { return (int)panels.size(); }
    InstrumentView* getPanel(int position) const;
    // The position of the panel whose wave button is on, or -1.
    int getShown() const;

private:
    Volantor2Editor* editor() const;
    void resizeStrip(int bottom);
    void addAndSelect(Instrument* instrument);

    Volantor2* plugin;
    // The panels in strip order; the container owns them.
    std::vector<InstrumentView*> panels;
    bool changed = false;
};
