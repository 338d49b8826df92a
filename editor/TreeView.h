// The sound browser: a tree of the built-in sounds, the bundle's resource
// sounds and the user's sound folder, drawn by the program. A leaf is loaded
// by dragging it onto the instrument strip or by double-clicking it; a
// selected leaf can be heard first. The user folder is read on a thread of
// its own into a detached tree that the GUI thread attaches when complete.
#pragma once

#include "editor/FolderScan.h"
#include "vstgui/vstgui.h"

#include <memory>
#include <string>
#include <vector>

class DropView;
class Volantor2Editor;

// One row. Folders own their children; the items are shared so that the user
// folder can outlive the window's tree.
class TreeItem
{
public:
    TreeItem(std::string name, bool isFolder);

    // Appends; refused (false) when this is not a folder. The child's depth
    // follows, and it is hidden while this folder is collapsed.
    bool addItem(std::shared_ptr<TreeItem> child);
    // Recomputes the depth of every descendant from this item's.
    void reassignColumn();
    void removeAllItems();

    std::string name;
    std::string value; // what a drag or a double-click delivers
    bool isFolder;
    bool expanded = false;
    bool visible = true;
    bool scanning = false; // the row reads "(scanning..)"
    int depth = 0;
    std::vector<std::shared_ptr<TreeItem>> children;
    VSTGUI::IDataPackage::Type dataType = VSTGUI::IDataPackage::kText;
};

class TreeView : public VSTGUI::CView
{
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kMinHeight = 400;

    // `editor` may be null: no preview and no context menu then.
    TreeView(const VSTGUI::CRect& size, DropView* dropView, Volantor2Editor* editor = nullptr);
    ~TreeView() override;

    // The five built-in categories, then `userItem` (made here when null),
    // which the caller may keep across windows.
    void makeContents(std::shared_ptr<TreeItem> userItem = nullptr);
    // A top-level item: shown, under the root; the view grows by a row.
    void addItem(std::shared_ptr<TreeItem> item);

    void expand(TreeItem* folder);
    void collapse(TreeItem* folder);
    void toggle(TreeItem* folder);
    // Rebuilds the flattened list of shown rows, the root first.
    void updateShowItemList();
    void populateList(TreeItem* item, std::vector<TreeItem*>& list);

    const std::vector<TreeItem*>& getShownItems() const { return shown; }
    TreeItem* getRoot() { return &root; }
    // A top-level folder by name, or null.
    TreeItem* getFolder(const std::string& name) const;
    TreeItem* getUserItem() const { return userItem.get(); }
    TreeItem* getSelected() const { return selected; }
    int getHoverRow() const { return hoverRow; }
    // The row at a point in this view's parent coordinates, or -1.
    int rowAt(const VSTGUI::CPoint& where) const;

    // User folder. GUI thread. startScan stops and joins a running scan,
    // empties the user folder and reads `path` anew; stopScan cancels and
    // joins, leaving the folder as it is.
    void startScan(const std::string& path, std::size_t maxFiles = FolderScan::kMaxFiles);
    void stopScan();
    bool isScanning() const { return scanner.isRunning(); }
    // Empties the user folder (after stopping its scan).
    void clearUserItem();
    // The editor's idle: attaches a finished scan.
    void idle();

    void setPreviewEnabled(bool state);
    bool isPreviewEnabled() const { return previewEnabled; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    void setMouseableArea(const VSTGUI::CRect& rect) override;

private:
    void select(TreeItem* item);
    void deliver(const TreeItem* item);
    void startDrag(const TreeItem* item, const VSTGUI::CPoint& where);
    void fitHeight();

    TreeItem root{"root", true};
    std::vector<TreeItem*> shown;
    std::shared_ptr<TreeItem> userItem;
    DropView* dropView;
    Volantor2Editor* editor;
    int hoverRow = -1;
    int contentHeight = kRowHeight;
    TreeItem* selected = nullptr;
    bool pressed = false; // a left button went down on a row here
    bool previewEnabled = false;
    FolderScan::Scanner scanner;
    std::string scanPath;
};
