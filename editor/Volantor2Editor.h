// The plug-in's window: an 820 x 505 frame holding the sound browser, the
// instrument strip, the waveform area, the logo, the keyboard and the effect
// tab box. It listens to the parameter controls and keeps a table of them by
// tag, so that changes travel both ways between controls and parameters.
#pragma once

#include "core/EditorLink.h"
#include "core/LockFreeQueue.h"
#include "core/ParameterLayout.h"
#include "host/AEffGUIEditor.h"
#include "vstgui/vstgui.h"

#include <atomic>
#include <memory>
#include <string>

class AudioEffectX;
class Volantor2;
class ButtonGroup;
class Menu;
class Keyboard;
class WaveformDisplay;
class LoopView;
class ScrollBar;
class StatusBar;
class TreeView;
class TreeItem;
class DropView;
class DelayView;
class GlobalView;
class PhaserView;

class Volantor2Editor : public AEffGUIEditor, public EditorLink, public VSTGUI::IControlListener
{
public:
    static constexpr int kParameters = ParameterLayout::kCount;

    explicit Volantor2Editor(AudioEffect* effect);
    ~Volantor2Editor() override;

    // Host user-interface thread: the window opens in the host's window, or
    // offscreen for a null parent; closes; gets its idle time.
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    // Any thread: the value reaches the control on the GUI thread's next idle.
    void setParameter(VstInt32 index, float value) override;
    // GUI thread: a control moved; the plug-in gets an automated change.
    void valueChanged(VSTGUI::CControl* control) override;

    void setParameterSpecial(int index, float value);
    void addControl(VSTGUI::CControl* control);
    void removeControl(VSTGUI::CControl* control);
    VSTGUI::CControl* getControl(int tag) const;
    // Any thread: lights the keyboard's key on the GUI thread's next idle.
    void sendMidiMessage(int status, int note, int velocity) override;
    bool clearView();
    void updateView();
    // Any thread: the plug-in's whole state changed; the next idle runs
    // clearView and updateView.
    void requestRebuild() override { rebuildRequested = true; }
    // Writes the window as a PNG; offscreen windows only.
    bool writeScreenshot(const std::string& path) override;
    void resize(int, int) {}

    // The browser's context menu reports the entry clicked; virtual so that
    // tests can watch it. Entries: the title, choose the user folder, remove
    // it, load a sound file, preview on/off.
    virtual void processContextMenu(Menu* menu, int index);
    enum ContextEntry { kMenuTitle, kMenuSetUserPath, kMenuRemoveUserPath, kMenuLoadFile, kMenuPreview };
    // GUI thread. The menu at a point of the window; a shown one goes first.
    void showContextMenu(const VSTGUI::CPoint& where);
    void hideContextMenu();
    Menu* getContextMenu() const { return contextMenu; }
    // Stores the user folder and reads it anew (at the next open when closed).
    void setUserPath(const std::string& path);
    void removeUserPath();
    // The folder chooser, whose choice goes to setUserPath.
    void showFolderDialog();
    // Selected sounds are heard first; stored beside the user folder.
    void setPreviewEnabled(bool state);
    bool isPreviewEnabled() const { return previewEnabled; }
    TreeView* getTreeView() const { return treeView; }

    Volantor2* getPlugin() const { return plugin; }
    bool isOpened() const { return opened; }
    ButtonGroup* getButtonGroup() const { return buttonGroup; }
    Keyboard* getKeyboard() const { return keyboard; }
    DropView* getDropView() const { return dropView; }
    WaveformDisplay* getWaveformDisplay() const { return waveformDisplay; }
    LoopView* getLoopView() const { return loopView; }
    StatusBar* getStatusBar() const { return statusBar; }
    const std::string& getUserPath() const { return userPath; }

private:
    void applyQueuedUpdates();
    void makeTreeView();
    void closeFrame();
    float fillStrip(bool skipMarked, int& count);

    Volantor2* plugin;
    std::atomic<bool> opened{false}; // read by the threads that queue updates
    std::string userPath;
    Keyboard* keyboard = nullptr;
    WaveformDisplay* waveformDisplay = nullptr;
    LoopView* loopView = nullptr;
    ScrollBar* scrollBar = nullptr;
    StatusBar* statusBar = nullptr;
    TreeView* treeView = nullptr;
    DropView* dropView = nullptr;
    ButtonGroup* buttonGroup = nullptr;
    DelayView* delayView = nullptr;
    GlobalView* globalView = nullptr;
    PhaserView* phaserView = nullptr;
    VSTGUI::CControl* controls[kParameters] = {};
    // Kept across windows; the window's browser reads it.
    std::shared_ptr<TreeItem> userItem;
    Menu* contextMenu = nullptr;
    bool previewEnabled = true;
    // The folder chooser's listener while it runs; let go on destruction.
    class FolderDialogListener;
    FolderDialogListener* folderDialog = nullptr;

    // Parameter values and MIDI notes from host and audio threads, applied by
    // the GUI thread in the order they came.
    struct Update
    {
        bool midi;
        int index; // parameter index, or note
        float value;
        int status;
    };
    LockFreeQueue<Update, 4096> updates;
    // Set when an update found the queue full: the next idle reloads every control.
    std::atomic<bool> updatesLost{false};
    // Set by the plug-in when its whole state changed.
    std::atomic<bool> rebuildRequested{false};
    int idleCounter = 0;
};

// A new editor for the plug-in; it registers itself as the plug-in's editor.
Volantor2Editor* createEditor(AudioEffectX* effect);
// The plug-in as hosts get it: found in its bundle, with its window.
Volantor2* createPluginWithEditor(audioMasterCallback audioMaster);
