/*
 * Shows a scrollable tree of sound sources (built-in sounds grouped by category, resource paths,
 * and a user folder filled by a background folder scan) and hands the chosen entry to the drop
 * view on a double-click or as a drag. TreeItem nodes carry depth and visible flags; addItem,
 * expand and collapse change them, and then updateShowItemList flattens the visible nodes into
 * shown, which drawing, hit-testing and the view's height all read. idle has to be called
 * repeatedly to move a finished scan's tree into the user folder. Selecting a leaf while preview
 * is enabled asks the plug-in to play it.
 */
#include "editor/TreeView.h"

#include "core/Volantor2.h"
#include "editor/DropView.h"
#include "editor/Volantor2Editor.h"
#include "sources/BuiltinSounds.h"
#include "sources/PathNames.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace VSTGUI;

namespace {

const CColor kTextColor(0, 176, 0, 192);
const CColor kSelectedColor(10, 128, 10, 128);
const CColor kHoverColor(0, 80, 0, 80);
// Pixels of indent per tree level; top-level folders sit at depth 0.
constexpr int kIndent = 14;

std::shared_ptr<TreeItem> leaf(const std::string& name, const std::string& value)
{
    // A leaf's value is what a double-click or a drag delivers, typed as text.
    auto item = std::make_shared<TreeItem>(name, false);
    item->value = value;
    item->dataType = IDataPackage::kText;
    return item;
}

void addBuiltins(TreeItem& folder, const char* category)
{
    // Built-in sounds are named by their entry in the third name table, which makeContents fills
    // before calling this; sounds of another category or without a name are left out.
    for (int id = 0; id < kBuiltinCount; ++id) {
        const BuiltinSound* sound = builtinSound(id);
        if (sound && sound->category && std::strcmp(sound->category, category) == 0 && internalInstrumentName3 &&
            internalInstrumentName3[id])
            folder.addItem(leaf(internalInstrumentName3[id], internalInstrumentName3[id]));
    }
}

void addResources(TreeItem& folder, const std::string* paths, int count)
{
    // Empty paths are skipped; the row shows the base name and delivers the full path.
    for (int i = 0; i < count; ++i)
        if (!paths[i].empty())
            folder.addItem(leaf(getBaseName(paths[i]), paths[i]));
}

} // namespace

// ---- TreeItem ----

TreeItem::TreeItem(std::string name, bool isFolder) : name(std::move(name)), isFolder(isFolder) {}

bool TreeItem::addItem(std::shared_ptr<TreeItem> child)
{
    // Only folders take children, and a null child is refused.
    if (!isFolder || !child)
        return false;
    // A child of a collapsed folder starts hidden, and a subfolder's whole subtree gets its depths
    // recomputed from the new parent.
    child->depth = depth + 1;
    if (!expanded)
        child->visible = false;
    if (child->isFolder)
        child->reassignColumn();
    children.push_back(std::move(child));
    return true;
}

void TreeItem::reassignColumn()
{
    // Depths follow the parent, so moving a subtree needs this recursive pass: a folder at depth 0
    // gives its children 1 and their children 2.
    for (auto& child : children) {
        child->depth = depth + 1;
        child->reassignColumn();
    }
}

void TreeItem::removeAllItems() { children.clear(); }

// ---- TreeView ----

TreeView::TreeView(const CRect& size, DropView* dropView, Volantor2Editor* editor)
    : CView(size), dropView(dropView), editor(editor)
{
    setTransparency(true);
    // Root stays expanded at depth -1, so its children, the top-level folders, get depth 0 and no
    // indent.
    root.expanded = true;
    root.depth = -1;
}

TreeView::~TreeView()
{
    // The scan is stopped before the view goes; the user folder may live on with the caller that
    // passed it to makeContents, so its scanning mark is cleared.
    scanner.stop();
    if (userItem)
        userItem->scanning = false;
}

void TreeView::makeContents(std::shared_ptr<TreeItem> user)
{
    // The name tables are filled before addBuiltins reads them.
    makeName2();
    makeName3();
    auto stabs = std::make_shared<TreeItem>("stabs", true);
    addBuiltins(*stabs, "stabs");
    auto stabs2 = std::make_shared<TreeItem>("stabs2", true);
    addResources(*stabs2, stabs2Name, kStabs2Count);
    auto stabs3 = std::make_shared<TreeItem>("stabs3", true);
    addResources(*stabs3, stabs3Name, kStabs3Count);
    auto synths = std::make_shared<TreeItem>("synths", true);
    addBuiltins(*synths, "synths");
    addResources(*synths, instru2Name, kInstru2Count);
    auto voices = std::make_shared<TreeItem>("voices", true);
    addBuiltins(*voices, "voices");
    addResources(*voices, voice2Name, kVoice2Count);
    // A user folder passed in is kept with whatever children it already has; otherwise an empty
    // one is made.
    userItem = user ? std::move(user) : std::make_shared<TreeItem>("user", true);
    // The top-level order is fixed: stabs, stabs2, stabs3, synths, voices, user.
    for (auto& folder : {stabs, stabs2, stabs3, synths, voices, userItem})
        addItem(folder);
}

void TreeView::addItem(std::shared_ptr<TreeItem> item)
{
    if (!item)
        return;
    // Top-level items are always shown, because root is always expanded.
    item->visible = true;
    root.addItem(std::move(item));
    updateShowItemList();
}

TreeItem* TreeView::getFolder(const std::string& name) const
{
    // Only top-level folders are searched.
    for (const auto& child : root.children)
        if (child->isFolder && child->name == name)
            return child.get();
    return nullptr;
}

void TreeView::expand(TreeItem* folder)
{
    if (!folder || !folder->isFolder)
        return;
    // Only direct children change; subfolders keep their own expanded state, so reopening a parent
    // shows them as they were left.
    for (auto& child : folder->children)
        child->visible = true;
    // A folder without children stays collapsed.
    if (!folder->children.empty())
        folder->expanded = true;
    updateShowItemList();
}

void TreeView::collapse(TreeItem* folder)
{
    // Root cannot be collapsed, which would hide every row.
    if (!folder || !folder->isFolder || folder == &root)
        return;
    for (auto& child : folder->children)
        child->visible = false;
    folder->expanded = false;
    updateShowItemList();
}

void TreeView::toggle(TreeItem* folder)
{
    // A null folder goes to expand, which ignores it.
    if (folder && folder->expanded)
        collapse(folder);
    else
        expand(folder);
}

void TreeView::populateList(TreeItem* item, std::vector<TreeItem*>& list)
{
    // Depth-first, parent before children; a hidden item or a closed folder ends its branch.
    if (!item->visible)
        return;
    list.push_back(item);
    if (item->isFolder && item->expanded)
        for (auto& child : item->children)
            populateList(child.get(), list);
}

void TreeView::updateShowItemList()
{
    shown.clear();
    populateList(&root, shown);
    // A hover row past the new end is dropped.
    if (hoverRow >= (int)shown.size())
        hoverRow = -1;
    // A selection hidden by a collapse stays selected, as rows do elsewhere.
    fitHeight();
    setDirty(true);
}

// The view is as tall as its rows (at least the browser's height) and the
// scroll view around it follows.
void TreeView::fitHeight()
{
    // One spare row below the last: with 10 rows the content is 11 row heights, or kMinHeight if
    // that is taller.
    const int height = ((int)shown.size() + 1) * kRowHeight;
    // contentHeight caches the last computed height, so an unchanged row count skips resizing.
    if (height == contentHeight)
        return;
    contentHeight = height;
    CRect r = getViewSize();
    r.bottom = r.top + std::max(height, kMinHeight);
    if (r == getViewSize())
        return;
    setViewSize(r);
    setMouseableArea(r);
    // The nearest scroll view above is given the new content size so that its scrolling range
    // matches.
    for (CView* parent = getParentView(); parent; parent = parent->getParentView()) {
        if (parent->isTypeOf("CScrollView")) {
            auto* scroller = static_cast<CScrollView*>(parent);
            scroller->setContainerSize(CRect(0, 0, r.getWidth(), r.getHeight()), true);
            break;
        }
    }
}

void TreeView::setMouseableArea(const CRect& rect)
{
    CRect area = rect;
    // Never shorter than the rows.
    area.bottom = std::max(area.bottom, area.top + (CCoord)shown.size() * kRowHeight);
    CView::setMouseableArea(area);
}

int TreeView::rowAt(const CPoint& where) const
{
    const CCoord dy = where.y - getViewSize().top;
    if (dy < 0)
        return -1;
    // Rows are kRowHeight tall from the view's top; points above the first row or below the last
    // give -1.
    const int row = (int)(dy / kRowHeight);
    return row < (int)shown.size() ? row : -1;
}

void TreeView::clearUserItem()
{
    // Stopping first keeps a late scan result from landing in the folder being cleared.
    scanner.stop();
    if (!userItem)
        return;
    userItem->scanning = false;
    userItem->value.clear();
    // The selection and the hover may point into what goes.
    selected = nullptr;
    hoverRow = -1;
    // Collapsing before removal hides the old rows; the final update lists the folder as empty.
    collapse(userItem.get());
    userItem->removeAllItems();
    updateShowItemList();
}

void TreeView::startScan(const std::string& path, std::size_t maxFiles)
{
    clearUserItem();
    // With no user folder or an empty path the folder is only cleared.
    if (!userItem || path.empty())
        return;
    // Kept to become the folder's value once the scan's result arrives in idle.
    scanPath = path;
    userItem->scanning = true;
    scanner.start(path, maxFiles);
    setDirty(true);
}

void TreeView::stopScan()
{
    scanner.stop();
    // Redraws only if the scanning mark was on, to drop the "(scanning..)" text.
    if (userItem && userItem->scanning) {
        userItem->scanning = false;
        setDirty(true);
    }
}

void TreeView::idle()
{
    if (!scanner.isRunning())
        return;
    std::unique_ptr<FolderScan::Result> result = scanner.take();
    // When take yields no result there is nothing to do yet.
    if (!result || !userItem)
        return;
    // The scan's tree was built aside; only now does the shown tree change.
    userItem->children = std::move(result->folder->children);
    // The new children are visible only if the user folder is open, and their depths are
    // recomputed under it.
    for (auto& child : userItem->children)
        child->visible = userItem->expanded;
    userItem->reassignColumn();
    userItem->scanning = false;
    userItem->value = scanPath;
    updateShowItemList();
}

void TreeView::setPreviewEnabled(bool state)
{
    // Turning preview off stops any sound the plug-in is previewing.
    if (previewEnabled && !state && editor && editor->getPlugin())
        editor->getPlugin()->stopPreview();
    previewEnabled = state;
}

void TreeView::draw(CDrawContext* context)
{
    const CRect& area = getViewSize();
    CRect clip;
    context->getClipRect(clip);
    // Only the rows inside the clip: a large open folder costs no more than a screenful.
    const int first = std::max(0, (int)((clip.top - area.top) / kRowHeight));
    const int last = std::min((int)shown.size() - 1, (int)((clip.bottom - area.top) / kRowHeight));
    context->setFont(kSystemFont);
    context->setFontColor(kTextColor);
    context->setFrameColor(kTextColor);
    context->setLineWidth(1);
    for (int i = first; i <= last; ++i) {
        const TreeItem* item = shown[i];
        const CCoord top = area.top + kRowHeight * i;
        const CCoord x = area.left + kIndent * item->depth;
        const CRect row(area.left, top, area.right, top + kRowHeight);
        // Selection fill first, then the hover fill with a grey outline; the frame colour is
        // restored afterwards for the folder box.
        if (item == selected) {
            context->setFillColor(kSelectedColor);
            context->drawRect(row, kDrawFilled);
        }
        if (i == hoverRow) {
            context->setFillColor(kHoverColor);
            context->setFrameColor(kGreyCColor);
            context->drawRect(row, kDrawFilledAndStroked);
            context->setFrameColor(kTextColor);
        }
        if (item->isFolder) {
            const CRect box(x, top + 2, x + 10, top + 14);
            context->drawRect(box, kDrawStroked);
            // An empty folder shows "-", matching expand leaving it collapsed.
            const bool open = item->expanded || item->children.empty();
            context->drawString(open ? "-" : "+", box, kCenterText, true);
        }
        // The text starts 16 px right of the indent, past the 10 px box.
        const std::string text = item->scanning ? item->name + "(scanning..)" : item->name;
        context->drawString(text.c_str(), CRect(x + 16, top, area.right, top + kRowHeight), kLeftText, true);
    }
    setDirty(false);
}

void TreeView::select(TreeItem* item)
{
    // The selection is recorded even with preview off; preview restarts only when a different leaf
    // is chosen, and a folder or nothing stops it.
    const bool changed = item != selected;
    selected = item;
    if (!previewEnabled || !editor || !editor->getPlugin())
        return;
    Volantor2* plugin = editor->getPlugin();
    if (item && !item->isFolder) {
        if (changed)
            plugin->startPreview(item->value);
    } else {
        plugin->stopPreview();
    }
}

void TreeView::deliver(const TreeItem* item)
{
    // A double-click hands the leaf's value to the drop view as if it had been dropped; empty
    // values are ignored.
    if (dropView && item && !item->isFolder && !item->value.empty())
        dropView->processDoubleClickedItem(item->value, item->dataType);
}

void TreeView::startDrag(const TreeItem* item, const CPoint& where)
{
    // The whole value with its terminating zero: long paths are never cut.
    auto* source = new CDropSource(item->value.c_str(), (uint32_t)item->value.size() + 1, item->dataType);
    // The drag image is centred on the pointer by offsetting it by half its size.
    auto* coin = new CBitmap(CResourceDescription("coin.png"));
    (void)where;
    doDrag(source, CPoint(-coin->getWidth() / 2, -coin->getHeight() / 2), coin);
    source->forget();
    coin->forget();
}

CMouseEventResult TreeView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Any open context menu closes on a click in the tree.
    if (editor)
        editor->hideContextMenu();
    pressed = false;
    const int row = rowAt(where);
    // A click below the rows deselects and leaves the event to other views.
    if (row < 0) {
        select(nullptr);
        setDirty(true);
        return kMouseEventNotHandled;
    }
    TreeItem* item = shown[row];
    select(item);
    if (buttons.isDoubleClick()) {
        if (item->isFolder)
            toggle(item);
        else
            deliver(item);
    } else if (buttons.getButtonState() == kLButton) {
        // Only a plain left press gets here, since the exact kLButton comparison excludes modified
        // clicks. A folder toggles when hit within 20 * depth + 40 px of the left edge, the first
        // 40 px at depth 0; pressing a leaf arms a drag.
        if (item->isFolder && where.x - getViewSize().left < 20 * item->depth + 40)
            toggle(item);
        pressed = !item->isFolder;
    } else if (buttons.isRightButton() && item == userItem.get() && editor) {
        CPoint inFrame(where);
        if (CView* parent = getParentView())
            parent->localToFrame(inFrame);
        editor->showContextMenu(inFrame);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult TreeView::onMouseUp(CPoint&, const CButtonState&)
{
    // Releasing disarms the drag so that later moves do not start one.
    pressed = false;
    return kMouseEventHandled;
}

CMouseEventResult TreeView::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const int row = rowAt(where);
    if (row != hoverRow) {
        hoverRow = row;
        setDirty(true);
    }
    // The first move with the left button still held after pressing a leaf starts the drag, and
    // the view then asks for no further move events.
    if (pressed && selected && !selected->isFolder && buttons.getButtonState() == kLButton) {
        pressed = false;
        startDrag(selected, where);
        return kMouseMoveEventHandledButDontNeedMoreEvents;
    }
    return kMouseEventHandled;
}

CMouseEventResult TreeView::onMouseExited(CPoint&, const CButtonState&)
{
    // Leaving the view removes the hover highlight.
    hoverRow = -1;
    setDirty(true);
    return kMouseEventHandled;
}
