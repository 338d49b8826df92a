/*
 * Builds and tears down the plug-in's window and carries values between it and the plug-in.
 * Parameter changes and MIDI notes from other threads go onto the update queue through
 * setParameter and sendMidiMessage. Idle drains that queue on the GUI thread into the control
 * table and the keyboard, and a full queue sets a flag that makes the next idle reload every
 * control from the plug-in. open lays out the views and fills the instrument strip from a rack it
 * pins; closeFrame clears every pointer into the window and unpins the rack. The browser's user
 * folder item outlives windows and is read anew through the tree view when its stored path
 * changes.
 */
#include "editor/Volantor2Editor.h"

#include "core/Volantor2.h"
#include "editor/Button.h"
#include "editor/DropView.h"
#include "editor/EffectPanels.h"
#include "editor/Keyboard.h"
#include "editor/Menu.h"
#include "editor/TreeView.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "host/BundleServices.h"
#include "sources/BuiltinSounds.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// The caller owns the one reference the new bitmap starts with and gives it up through release.
CBitmap* loadBitmap(const char* name) { return new CBitmap(CResourceDescription(name)); }

// Tolerates null, so open can release all its bitmaps in one loop.
void release(CBitmap* bitmap)
{
    if (bitmap)
        bitmap->forget();
}

} // namespace

// The constructor registers the editor with the effect, so the returned pointer needs no further
// hookup.
Volantor2Editor* createEditor(AudioEffectX* effect) { return new Volantor2Editor(effect); }

Volantor2* createPluginWithEditor(audioMasterCallback audioMaster)
{
    // The bundle and resource directories are read here so the plug-in core finds its files; the
    // lambda lets the core make this editor while naming only EditorLink.
    PluginEnvironment environment;
    getBundlePath(environment.bundleDirectory);
    getResourcesPath(environment.resourcesDirectory);
    environment.createEditor = [](AudioEffectX* effect) -> EditorLink* { return createEditor(effect); };
    return new Volantor2(audioMaster, environment);
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) { return createPluginWithEditor(audioMaster); }

Volantor2Editor::Volantor2Editor(AudioEffect* effect) : AEffGUIEditor(effect), plugin(static_cast<Volantor2*>(effect))
{
    // The same 820 x 505 as the frame made in open and the bounds the context menu is clamped to.
    rect.top = 0;
    rect.left = 0;
    rect.bottom = 505;
    rect.right = 820;
    if (effect)
        effect->setEditor(this);
    makeName2();
    makeName3();
    // A failed readUserPath leaves userPath empty, so makeTreeView empties the user folder.
    std::string stored;
    if (readUserPath(stored))
        userPath = stored;
    readPreviewEnabled(previewEnabled);
}

// Hears the folder chooser's answer for the editor, or for nobody once the
// editor is gone: the chooser may answer after that.
class Volantor2Editor::FolderDialogListener : public CBaseObject
{
public:
    explicit FolderDialogListener(Volantor2Editor* editor) : editor(editor) {}

    CMessageResult notify(CBaseObject* sender, const char* message) override
    {
        // Only the end-of-selection message counts. The editor pointer is taken and cleared first,
        // so a second end message, or one arriving after the destructor cut the link, does
        // nothing.
        if (!message || std::strcmp(message, CNewFileSelector::kSelectEndMessage) != 0)
            return kMessageUnknown;
        if (Volantor2Editor* e = editor) {
            editor = nullptr;
            // The editor may open another chooser from now on.
            e->folderDialog = nullptr;
            auto* chooser = dynamic_cast<CNewFileSelector*>(sender);
            if (chooser && chooser->getNumSelectedFiles() > 0 && chooser->getSelectedFile(0))
                e->setUserPath(chooser->getSelectedFile(0));
            forget(); // the editor's reference; the chooser still holds one
        }
        return kMessageNotified;
    }

    Volantor2Editor* editor;
};

Volantor2Editor::~Volantor2Editor()
{
    // A running chooser may still hold the listener: cutting its back pointer keeps a late answer
    // from reaching this destroyed editor.
    if (folderDialog) {
        folderDialog->editor = nullptr;
        folderDialog->forget();
        folderDialog = nullptr;
    }
    // Stops and joins the user folder's scan with the browser.
    closeFrame();
}

bool Volantor2Editor::open(void* parent)
{
    // A window still open is closed first: hosts may open twice.
    closeFrame();
    AEffGUIEditor::open(parent);
    setKnobMode(kLinearMode);

    CBitmap* background = loadBitmap("background6.png");
    frame = new CFrame(CRect(0, 0, 820, 505), this);
    frame->setBackground(background);
    // A null parent gives an offscreen frame, the only kind writeScreenshot can render.
    const bool shown = parent ? frame->open(parent, CFrame::PlatformType::kX11EmbedWindowID)
                              : frame->open(nullptr, CFrame::PlatformType::kOffscreen);
    // On failure what open made is undone and the base close runs, so the editor holds no frame
    // and reports false.
    if (!shown) {
        release(background);
        frame->forget();
        frame = nullptr;
        AEffGUIEditor::close();
        return false;
    }

    buttonGroup = new ButtonGroup();

    // The display, its loop overlay, scroll bar and status bar share one column; the last three
    // are built around the display.
    const CRect waveArea(420, 0, 810, 250);
    waveformDisplay = new WaveformDisplay(waveArea);
    frame->addView(waveformDisplay);
    loopView = new LoopView(waveArea, waveformDisplay, this);
    frame->addView(loopView);
    scrollBar = new ScrollBar(CRect(420, 250, 810, 270), waveformDisplay);
    frame->addView(scrollBar);
    statusBar = new StatusBar(CRect(420, 270, 810, 290), waveformDisplay);
    frame->addView(statusBar);

    CBitmap* logo = loadBitmap("logo3.png");
    frame->addView(new CTextLabel(CRect(435, 300, 820, 400), "", logo));

    CBitmap* white = loadBitmap("white.png");
    CBitmap* black = loadBitmap("black.png");
    keyboard = new Keyboard(CRect(0, 400, 589, 505), plugin, white, black);
    frame->addView(keyboard);

    const CRect stripArea(0, 0, 240, 400);
    // The drop view's rectangle is in the scroll view's content coordinates, hence its origin at
    // 0, 0, while the scroll view itself sits at x 180 to 420.
    dropView = new DropView(stripArea, plugin);
    auto* strip = new CScrollView(CRect(180, 0, 420, 400), stripArea, CScrollView::kVerticalScrollbar, 16, nullptr);
    strip->addView(dropView);
    strip->setTransparency(true);
    if (CScrollbar* bar = strip->getVerticalScrollbar()) {
        bar->setFrameColor(CColor(0, 255, 0, 80));
        bar->setScrollerColor(CColor(0, 255, 0, 80));
        bar->setBackgroundColor(kTransparentCColor);
    }
    frame->addView(strip);

    int count = 0;
    const float selection = fillStrip(false, count);
    // count includes instruments marked for removal. A slot at or past it, e.g. slot 3 with 2
    // instruments, falls back to slot 0.
    int shownInstrument = selectedSlotOf(selection);
    if (shownInstrument >= count)
        shownInstrument = 0;
    dropView->setWaveform(shownInstrument);

    // Comes after the strip because the browser delivers sounds to dropView.
    makeTreeView();

    const CRect panelArea(0, 0, 230, 105);
    delayView = new DelayView(panelArea, this);
    globalView = new GlobalView(panelArea, this);
    phaserView = new PhaserView(panelArea, this);
    for (CView* panel : {static_cast<CView*>(delayView), static_cast<CView*>(globalView), static_cast<CView*>(phaserView)})
        panel->setTransparency(true);

    // Static: made once and shared by every window this code opens.
    static CFontDesc* tabFont = new CFontDesc("System", 12, kNormalFace);
    // Tabs on the right, 22 x 36 each, labelled 1 to 3 in the order delay, phaser, global.
    auto* tabs = new CTabView(panelArea, CRect(0, 0, 22, 36), nullptr, CTabView::kPositionRight, 0);
    tabs->addTab(delayView, "1");
    tabs->addTab(phaserView, "2");
    tabs->addTab(globalView, "3");
    tabs->setTabFontStyle(tabFont, 12, kWhiteCColor, CColor(90, 90, 90, 255));
    auto* box = new CViewContainer(CRect(590, 400, 820, 505));
    box->setBackgroundColor(CColor(0, 112, 0, 76));
    box->addView(tabs);
    frame->addView(box);

    for (CBitmap* bitmap : {background, logo, white, black})
        release(bitmap);

    // Values queued while the window was closed are stale: start from the plug-in.
    Update stale;
    while (updates.pop(stale)) {
    }
    // Set last, so setParameter and sendMidiMessage queue nothing until every view they may reach
    // exists.
    opened = true;
    return true;
}

void Volantor2Editor::close()
{
    // closeFrame runs before the base close, so the scan and the views are gone first.
    closeFrame();
    AEffGUIEditor::close();
}

// The views go with the frame; the table and the pointers into the window
// are cleared so nothing reaches a destroyed view.
void Volantor2Editor::closeFrame()
{
    // Cleared first so other threads stop queueing and idle stops touching views during teardown.
    opened = false;
    // The scan ends with the window; the next one starts it again if it was cut short.
    if (treeView)
        treeView->stopScan();
    // No note started from the window may outlive it.
    if (keyboard)
        keyboard->releaseMouseNotes();
    // Taken by reference so the table entries themselves are nulled.
    for (CControl*& control : controls)
        control = nullptr;
    keyboard = nullptr;
    waveformDisplay = nullptr;
    loopView = nullptr;
    scrollBar = nullptr;
    statusBar = nullptr;
    treeView = nullptr;
    dropView = nullptr;
    delayView = nullptr;
    globalView = nullptr;
    phaserView = nullptr;
    contextMenu = nullptr;
    if (frame) {
        // frame is nulled before the close, so anything reached during it sees no frame.
        CFrame* closing = frame;
        frame = nullptr;
        closing->close();
        closing->forget();
    }
    delete buttonGroup;
    buttonGroup = nullptr;
    // The views that pointed into the rack are gone: it may be freed.
    if (plugin) {
        // Unpinning happens under the same reader gate fillStrip holds while pinning.
        ReadGate::Reader reading(plugin->getRackReaders());
        plugin->pinRackForWindow(nullptr);
    }
}

void Volantor2Editor::idle()
{
    if (opened) {
        // exchange reads and clears in one step, so a request made during the rebuild stays set
        // for the next idle instead of being lost.
        if (rebuildRequested.exchange(false)) {
            clearView();
            updateView();
        }
        // Applied after any rebuild, so values land on the rebuilt views.
        applyQueuedUpdates();
        if (dropView)
            dropView->onIdle();
    }
    // A finished scan of the user folder joins the tree here, on the GUI thread.
    if (opened && treeView)
        treeView->idle();
    AEffGUIEditor::idle();
    // Once every 48 idle calls; the counter keeps counting while the window is closed.
    if (idleCounter >= 48) {
        // The browser shows a running folder scan's progress.
        if (opened && treeView && treeView->isScanning())
            treeView->setDirty(true);
        idleCounter = 0;
    }
    ++idleCounter;
}

void Volantor2Editor::setParameter(VstInt32 index, float value)
{
    // Out-of-range indices stop here, so applyQueuedUpdates can index the control table without
    // checking.
    if (index < 0 || index >= kParameters || !opened)
        return;
    // A full queue drops this value; the flag makes the next idle reload every control instead.
    if (!updates.push(Update{false, index, value, 0}))
        updatesLost = true;
}

void Volantor2Editor::sendMidiMessage(int status, int note, int)
{
    if (!opened)
        return;
    // For a note, the index field carries the note number; velocity is not carried.
    if (!updates.push(Update{true, note, 0.f, status}))
        updatesLost = true;
}

void Volantor2Editor::applyQueuedUpdates()
{
    Update update;
    while (updates.pop(update)) {
        // Notes only light keys; the reload below covers parameters only, so a lost note is not
        // recovered.
        if (update.midi) {
            if (keyboard)
                keyboard->setMidiNote(update.status, update.index);
            continue;
        }
        if (CControl* control = controls[update.index])
            control->setValue(update.value);
        // Runs even when no control has this tag, since the selection and loop points change views
        // outside the table.
        setParameterSpecial(update.index, update.value);
    }
    // Some values never arrived: take every control's value from the plug-in.
    if (updatesLost.exchange(false)) {
        // Done after draining, so the plug-in's current values replace any older ones just
        // applied.
        for (int index = 0; index < kParameters; ++index)
            if (CControl* control = controls[index])
                control->setValue(plugin->getParameter(index));
    }
}

void Volantor2Editor::valueChanged(CControl* control)
{
    // The tag is the parameter index, the same key addControl files the control under.
    if (control)
        plugin->setParameterAutomated(control->getTag(), control->getValue());
}

void Volantor2Editor::setParameterSpecial(int index, float value)
{
    if (index == kSelectedInstrument) {
        if (!opened)
            return;
        if (dropView)
            dropView->setWaveform(selectedSlotOf(value));
    }
    // A loop point moves the overlay; an instrument's loop parameter counts only when its slot
    // exists, e.g. slot 5 with 4 instruments does not.
    bool loopMoved = isLoopPoint(index);
    if (isInstrument(index) && instrumentParameterOf(index) == Instrument::kLoop)
        loopMoved = instrumentSlotOf(index) < plugin->getInstrumentCount();
    if (loopMoved) {
        if (loopView)
            loopView->updateLoopPosition();
        if (statusBar)
            statusBar->setDirty(true);
    }
}

void Volantor2Editor::addControl(CControl* control)
{
    // Tags outside 0 to kParameters - 1 are ignored.
    if (control && control->getTag() >= 0 && control->getTag() < kParameters)
        controls[control->getTag()] = control;
}

void Volantor2Editor::removeControl(CControl* control)
{
    if (control && control->getTag() >= 0 && control->getTag() < kParameters)
        controls[control->getTag()] = nullptr;
}

CControl* Volantor2Editor::getControl(int tag) const
{
    return (tag >= 0 && tag < kParameters) ? controls[tag] : nullptr;
}

// Gives the strip a panel for each instrument of the rack (without those
// marked for removal when asked) and answers the stored selection. The views
// keep pointers into the rack until the next rebuild: it is pinned, so that
// a program change on another thread cannot free it under them.
float Volantor2Editor::fillStrip(bool skipMarked, int& count)
{
    // Held for the whole fill, as around the unpin in closeFrame.
    ReadGate::Reader reading(plugin->getRackReaders());
    count = 0;
    // One read: the rack pinned is the rack shown, even when a program change
    // hands over another between two reads.
    Rack* rack = plugin->getRack(0);
    plugin->pinRackForWindow(rack);
    if (rack) {
        count = rack->getCount();
        for (int i = 0; i < count; ++i) {
            Instrument* instrument = rack->getInstrumentAt(i);
            // With skipMarked, marked instruments get no panel but are still counted.
            if (instrument && !(skipMarked && instrument->isMarkedForDelete()))
                dropView->addInstrumentView(instrument);
        }
    }
    return plugin->getParameter(kSelectedInstrument);
}

bool Volantor2Editor::clearView()
{
    // False while closed or without a strip, so a caller can tell nothing was cleared.
    if (!opened || !dropView)
        return false;
    dropView->clearView();
    return true;
}

void Volantor2Editor::updateView()
{
    if (!opened || !dropView)
        return;
    int count = 0;
    // Unlike open, this skips instruments marked for removal.
    dropView->setWaveform(selectedSlotOf(fillStrip(true, count)));
    for (EffectPanel* panel : {static_cast<EffectPanel*>(delayView), static_cast<EffectPanel*>(globalView),
                               static_cast<EffectPanel*>(phaserView)})
        if (panel)
            panel->updateMe();
}

// The browser in a scroll view of its column; the user folder is kept from
// the last window and read again when it is not the stored one.
void Volantor2Editor::makeTreeView()
{
    const CRect column(0, 0, 180, 400);
    treeView = new TreeView(column, dropView, this);
    // Made on the first open only; later windows reuse it with whatever it holds.
    if (!userItem)
        userItem = std::make_shared<TreeItem>("user", true);
    treeView->makeContents(userItem);
    treeView->setPreviewEnabled(previewEnabled);
    auto* scroller = new CScrollView(column, column, CScrollView::kVerticalScrollbar, 16, nullptr);
    scroller->setTransparency(true);
    if (CScrollbar* bar = scroller->getVerticalScrollbar()) {
        bar->setFrameColor(CColor(0, 255, 0, 80));
        bar->setScrollerColor(CColor(0, 255, 0, 80));
        bar->setBackgroundColor(kTransparentCColor);
    }
    scroller->addView(treeView);
    frame->addView(scroller);
    // No stored folder empties the item; an item whose value already equals the stored path is
    // kept without a rescan; otherwise the folder is read anew.
    if (userPath.empty())
        treeView->clearUserItem();
    else if (userItem->value != userPath)
        treeView->startScan(userPath);
    // Runs after the user item is settled, so the shown rows reflect its state.
    treeView->updateShowItemList();
}

void Volantor2Editor::showContextMenu(const CPoint& where)
{
    hideContextMenu();
    if (!frame)
        return;
    // Five rows of 20 plus 4, so 104 high.
    constexpr int width = 150, entries = 5, height = entries * 20 + 4;
    // Inside the window, and no taller than its entries: a click below them is no choice.
    const CCoord x = std::max<CCoord>(0, std::min<CCoord>(where.x, 820 - width));
    // e.g. a click at x 780 gives x 670, so the 150-wide menu ends at 820.
    const CCoord y = std::max<CCoord>(0, std::min<CCoord>(where.y, 505 - height));
    auto* menu = new Menu(CRect(x, y, x + width, y + height), this);
    menu->addItem("user");
    menu->addItem("set user path");
    menu->addItem("remove user path");
    menu->addItem("Load sound file\u2026");
    // The check mark follows the current preview state.
    menu->addItem(MenuItem("Preview sounds", previewEnabled));
    frame->addView(menu);
    contextMenu = menu;
}

void Volantor2Editor::hideContextMenu()
{
    if (contextMenu && frame)
        frame->removeView(contextMenu);
    contextMenu = nullptr;
}

void Volantor2Editor::processContextMenu(Menu* menu, int index)
{
    // Only the menu now shown is answered; a stale one is ignored.
    if (!menu || menu != contextMenu)
        return;
    hideContextMenu();
    switch (index) {
    case kMenuSetUserPath:
        showFolderDialog();
        break;
    case kMenuRemoveUserPath:
        removeUserPath();
        break;
    case kMenuLoadFile:
        if (dropView)
            dropView->chooseSoundFile();
        break;
    case kMenuPreview:
        setPreviewEnabled(!previewEnabled);
        break;
    // The title entry does nothing.
    default:
        break;
    }
}

void Volantor2Editor::setUserPath(const std::string& path)
{
    // Stored before any scan. With no window the item is emptied and its value cleared, so
    // makeTreeView finds a mismatch and rescans.
    userPath = path;
    writeUserPath(path);
    if (treeView) {
        treeView->startScan(path);
    } else if (userItem) {
        // Read at the next open.
        userItem->removeAllItems();
        userItem->value.clear();
    }
}

void Volantor2Editor::removeUserPath()
{
    // The folder's rows go either way; the stored path is then written out empty.
    if (treeView) {
        treeView->clearUserItem();
    } else if (userItem) {
        userItem->removeAllItems();
        userItem->value.clear();
        userItem->expanded = false;
    }
    userPath.clear();
    writeUserPath(userPath);
}

void Volantor2Editor::showFolderDialog()
{
    // One chooser at a time; a request while one runs is ignored.
    if (!frame || folderDialog)
        return;
    CNewFileSelector* chooser = CNewFileSelector::create(frame, CNewFileSelector::kSelectDirectory);
    chooser->setTitle("Choose A Folder");
    chooser->setAllowMultiFileSelection(false);
    if (!userPath.empty())
        chooser->setInitialDirectory(userPath.c_str());
    // The editor's reference to the listener lives in folderDialog until the answer or the
    // destructor lets it go.
    folderDialog = new FolderDialogListener(this);
    // Without zenity or kdialog nothing opens.
    if (!chooser->run(folderDialog)) {
        folderDialog->forget();
        folderDialog = nullptr;
    }
    chooser->forget();
}

void Volantor2Editor::setPreviewEnabled(bool state)
{
    // Stored even with no window; then turning preview off stops the plug-in's preview directly.
    previewEnabled = state;
    writePreviewEnabled(state);
    if (treeView)
        treeView->setPreviewEnabled(state);
    else if (!state && plugin)
        plugin->stopPreview();
}

bool Volantor2Editor::writeScreenshot(const std::string& path)
{
    // Only an offscreen frame, made by open with a null parent, can be written.
    if (!opened || !frame || !frame->getOffscreen())
        return false;
    // Queued values are applied first, so the image shows the latest state.
    applyQueuedUpdates();
    frame->getOffscreen()->render();
    return frame->getOffscreen()->writePNG(path);
}
