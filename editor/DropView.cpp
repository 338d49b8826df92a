/*
 * Keeps a column of InstrumentView panels, one per instrument, each placed kPanelStep pixels below
 * the one before, and grows or shrinks its own height to fit them. Instruments come in from drops,
 * browser double-clicks or the file chooser. The plug-in creates each one, the strip adds its
 * panel, and the selection goes back through the kSelectedInstrument parameter. A close box only
 * marks its panel. onIdle later removes that panel, gives the later panels their new slots and
 * moves the waveform display to a panel that is still there. The changed flag, set by adding and
 * clearing, makes the next onIdle redraw the strip and the waveform display.
 */
#include "editor/DropView.h"

#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/FolderScan.h"
#include "editor/InstrumentView.h"
#include "editor/TreeView.h"
#include "editor/Volantor2Editor.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;
using namespace ParameterLayout;

// plugin may be null; editor() then returns null and most methods return early.
DropView::DropView(const CRect& size, Volantor2* plugin) : CViewContainer(size), plugin(plugin)
{
    setTransparency(true);
}

DropView::~DropView() = default;

Volantor2Editor* DropView::editor() const
{
    // The editor is looked up on every call instead of stored, so it is null whenever no plug-in
    // or no editor window exists.
    return plugin ? static_cast<Volantor2Editor*>(plugin->getEditor()) : nullptr;
}

InstrumentView* DropView::getPanel(int position) const
{
    // Any position outside the vector, including getShown's -1, gives null, so setWaveform can
    // pass positions unchecked.
    return (position >= 0 && position < (int)panels.size()) ? panels[position] : nullptr;
}

int DropView::getShown() const
{
    // The shown instrument is matched by pointer. The result is -1 when there is no editor or
    // display, when the display is empty, or when no panel holds that instrument.
    Volantor2Editor* e = editor();
    WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr;
    Instrument* shown = display ? display->getInstrument() : nullptr;
    if (!shown)
        return -1;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->getInstrument() == shown)
            return (int)i;
    return -1;
}

// The strip grows with its panels; the scroll view around it follows.
void DropView::resizeStrip(int bottom)
{
    CRect size = getViewSize();
    // The strip never gets shorter than kStripHeight. For example, 2 panels ask for 248 and keep
    // 400, while 5 panels ask for 620.
    size.bottom = size.top + std::max(bottom, kStripHeight);
    setViewSize(size);
    setMouseableArea(size);
    // The enclosing view is redrawn so that it picks up the new container size.
    if (CView* scroller = getParentView())
        scroller->setDirty(true);
}

void DropView::addInstrumentView(Instrument* instrument)
{
    Volantor2Editor* e = editor();
    if (!instrument || !e)
        return;
    auto* panel = new InstrumentView(instrument, e);
    const int n = (int)panels.size();
    CRect size = panel->getViewSize();
    // The n-th panel, counted from 0, moves down n * kPanelStep; the third panel (n = 2) starts at
    // 248.
    size.offset(0, n * kPanelStep);
    panel->setViewSize(size);
    panel->setMouseableArea(size);
    // The strip only grows once the panels reach its base height. n = 2 asks for 372 and leaves it
    // at 400; n = 3 asks for 496 and resizes.
    if (kPanelStep * (n + 1) >= kStripHeight)
        resizeStrip(kPanelStep * (n + 1));
    addView(panel);
    panels.push_back(panel);
    setDirty(true);
    changed = true;
}

void DropView::removeInstrumentView(InstrumentView* panel)
{
    // A panel that is not in the strip is ignored, so removing the same panel twice does nothing.
    auto found = std::find(panels.begin(), panels.end(), panel);
    if (found == panels.end())
        return;
    const int position = (int)(found - panels.begin());
    resizeStrip(kPanelStep * ((int)panels.size() - 1));

    // The display moves to another panel, or is emptied with the last one.
    Volantor2Editor* e = editor();
    if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr) {
        // This runs before the erase because getShown and the fallback index the current vector.
        // An empty display also counts, so closing the shown panel still moves the display on,
        // since its disconnect already asked the display to let go of that instrument. The
        // fallback is the first panel that stays: panel 1 when panel 0 goes, otherwise panel 0.
        if (getShown() == position || !display->getInstrument()) {
            if (panels.size() == 1)
                display->clearAndUpdateLoop();
            else
                panels[position == 0 ? 1 : 0]->clickDaButton();
        }
    }
    panels.erase(found);
    // The container releases the panel here, so panel must not be used afterwards. The int
    // position is what the loop below relies on.
    removeView(panel, true);

    // The instruments after it moved down one slot in the rack.
    for (int j = position; j < (int)panels.size(); ++j) {
        InstrumentView* later = panels[j];
        later->reassignParamId(j);
        CRect size = later->getViewSize();
        size.offset(0, -kPanelStep);
        later->setViewSize(size);
        later->setMouseableArea(size);
    }
    if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr)
        display->updateInstruId();
    setDirty(true);
}

void DropView::clearView()
{
    // Disconnecting first unregisters each panel's controls and takes it out of the button group
    // while the editor still exists. Their destructors then see them disconnected and skip that
    // work.
    for (InstrumentView* panel : panels)
        panel->disconnectInstrument();
    panels.clear();
    removeAll(true);
    // The height is reset directly, not through resizeStrip, so the parent is not marked dirty
    // here.
    CRect size = getViewSize();
    size.bottom = size.top + kStripHeight;
    setViewSize(size);
    setMouseableArea(size);
    changed = true;
    setDirty(true);
}

void DropView::setWaveform(int position)
{
    if (InstrumentView* panel = getPanel(position))
        panel->clickDaButton();
}

void DropView::cleanWaveform(Instrument* instrument)
{
    Volantor2Editor* e = editor();
    WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr;
    if (display && instrument && display->getInstrument() == instrument)
        display->dropInstrument();
}

void DropView::valueChanged(CControl* control)
{
    if (!control || !plugin)
        return;
    const int tag = control->getTag();
    // The layout helpers split an instrument tag into its slot and parameter. Only a wave button
    // switched on acts; switching it off, or any other instrument tag, does nothing here.
    if (isInstrument(tag)) {
        // A wave button switched on selects its instrument.
        if (control->getValue() != 0.f && instrumentParameterOf(tag) == Instrument::kShowWave)
            plugin->setParameter(kSelectedInstrument, instrumentSlotOf(tag) / (float)kInstrumentSlots);
        return;
    }
    // MIDI menus take one tag per slot, starting at kMidiMenuTagBase, so the slot is the tag minus
    // that base.
    if (tag >= InstrumentView::kMidiMenuTagBase && tag < InstrumentView::kMidiMenuTagBase + kInstrumentSlots) {
        // Entry 0 is omni (-1), entry k channel k - 1.
        ReadGate::Reader reading(plugin->getRackReaders());
        Rack* rack = plugin->getRack(0);
        if (Instrument* instrument = rack ? rack->getInstrumentAt(tag - InstrumentView::kMidiMenuTagBase) : nullptr)
            instrument->setMidiChannel((int)(control->getValue() - 1));
    }
}

void DropView::addAndSelect(Instrument* instrument)
{
    if (!instrument)
        return;
    // A null instrument, from a failed load, adds no panel and selects nothing. Otherwise the id
    // is sent as id / kInstrumentSlots, the same encoding valueChanged uses.
    addInstrumentView(instrument);
    // The plug-in stores the selection and tells the window, which shows it.
    plugin->setParameter(kSelectedInstrument, instrument->getId() / (float)kInstrumentSlots);
}

void DropView::processDroppedPath(const std::string& path)
{
    if (plugin && !path.empty())
        addAndSelect(plugin->createInstrumentFromPath(path));
}

void DropView::processDroppedText(const std::string& text)
{
    if (!plugin || text.empty())
        return;
    // Text beginning with the resource prefix is loaded as a path; any other text is handed to
    // createInstrumentFromString.
    if (text.compare(0, 12, ":/Resources/") == 0)
        addAndSelect(plugin->createInstrumentFromPath(text));
    else
        addAndSelect(plugin->createInstrumentFromString(text));
}

void DropView::processDoubleClickedItem(const std::string& value, IDataPackage::Type type)
{
    // Browser double-clicks take the same two routes as drops; any other data type is ignored.
    if (type == IDataPackage::kFilePath)
        processDroppedPath(value);
    else if (type == IDataPackage::kText)
        processDroppedText(value);
}

bool DropView::onDrop(IDataPackage* drag, const CPoint&)
{
    // The drop is always reported as accepted, even when nothing in it loads.
    if (!drag)
        return true;
    for (uint32_t i = 0; i < drag->getCount(); ++i) {
        const void* data = nullptr;
        IDataPackage::Type type = IDataPackage::kError;
        const uint32_t size = drag->getData(i, data, type);
        if (!data || size == 0)
            continue;
        // Text and paths carry their terminating zero; the size decides, not a buffer.
        std::string value(static_cast<const char*>(data), size);
        // The text is cut at the first zero byte: "kick.wav\0" with size 9 becomes "kick.wav".
        // Data types other than paths and text are skipped after this conversion.
        value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
        if (type == IDataPackage::kFilePath)
            processDroppedPath(value);
        else if (type == IDataPackage::kText)
            processDroppedText(value);
    }
    return true;
}

void DropView::onDragEnter(IDataPackage*, const CPoint&)
{
    if (CFrame* frame = getFrame())
        frame->setCursor(kCursorCopy);
}

void DropView::onDragMove(IDataPackage*, const CPoint&)
{
    if (CFrame* frame = getFrame())
        frame->setCursor(kCursorCopy);
}

void DropView::onDragLeave(IDataPackage*, const CPoint&)
{
    // The cursor shows copy while a drag is over the strip and not-allowed once it leaves.
    if (CFrame* frame = getFrame())
        frame->setCursor(kCursorNotAllowed);
}

void DropView::chooseSoundFile()
{
    CNewFileSelector* chooser = CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile);
    chooser->setTitle("Load sound file");
    chooser->setFileFilter("Sound files", FolderScan::soundFileExtensions());
    // Without zenity or kdialog there is nothing to show; the run keeps the chooser alive otherwise.
    chooser->run(this);
    // This drops the reference taken by create; the selection arrives later in notify.
    chooser->forget();
}

CMessageResult DropView::notify(CBaseObject* sender, const char* message)
{
    if (message && std::strcmp(message, CNewFileSelector::kSelectEndMessage) == 0) {
        auto* chooser = dynamic_cast<CNewFileSelector*>(sender);
        // A cancelled chooser selects zero files and loads nothing, but the message still counts
        // as handled.
        if (chooser && chooser->getNumSelectedFiles() > 0)
            processDroppedPath(chooser->getSelectedFile(0));
        return kMessageNotified;
    }
    return CViewContainer::notify(sender, message);
}

CMouseEventResult DropView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Panels handle their own clicks first. Only clicks that no panel takes open the chooser, and
    // other buttons stay unhandled.
    const CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
    if (result != kMouseEventNotHandled)
        return result;
    // Below the last panel: the way in when drops never arrive.
    if (buttons.isLeftButton() || buttons.isRightButton()) {
        chooseSoundFile();
        return kMouseEventHandled;
    }
    return result;
}

void DropView::onIdle()
{
    for (InstrumentView* panel : panels) {
        if (panel->isMarkedForDelete()) {
            removeInstrumentView(panel);
            // removeInstrumentView erases from panels, which invalidates this loop. So each call
            // removes one panel, and any other marked panel waits for the next idle.
            break;
        }
    }
    if (changed) {
        setDirty(true);
        Volantor2Editor* e = editor();
        if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr)
            display->setDirty(true);
        changed = false;
    }
}

void DropView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    static CFontDesc* textFont = new CFontDesc("System", 14, kNormalFace);
    // From two panels on, the second covers the invitation; its background
    // is translucent, so the text is not drawn under it.
    if (panels.size() >= 2)
        return CViewContainer::drawRect(context, updateRect);
    // These rectangles are relative to the strip's top-left corner and are offset to its position
    // in the parent.
    CRect text(70, 192, 170, 208);
    text.offset(getViewSize().left, getViewSize().top);
    context->setFont(textFont);
    context->setFontColor(CColor(0, 128, 0, 96));
    context->drawString("drag sample here !", text, kCenterText, true);
    CRect hint(20, 212, 220, 226);
    hint.offset(getViewSize().left, getViewSize().top);
    context->drawString("or click to choose a file", hint, kCenterText, true);
    CViewContainer::drawRect(context, updateRect);
}

void DropView::setMouseableArea(const CRect& rect)
{
    // With no panels, the call changes nothing and the previous area stays.
    if (panels.empty())
        return;
    // Each panel is counted as its height plus 4; with 120-pixel panels, 4 panels total 496.
    const int total = (int)panels.size() * (int)(panels.front()->getViewSize().getHeight() + 4);
    CRect area = rect;
    // Up to the base height, the area is kStripHeight tall, so clicks below the last panel still
    // reach onMouseDown and the chooser. Past it, the area starts at the view top and reaches the
    // panels' total height or the given bottom, whichever lies lower.
    if (total > kStripHeight) {
        area.top = getViewSize().top;
        area.bottom = total > rect.getHeight() ? rect.top + total : rect.bottom;
    } else {
        area.bottom = area.top + kStripHeight;
    }
    CViewContainer::setMouseableArea(area);
}
