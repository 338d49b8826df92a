// The sound browser: its folders and their rows, expanding and collapsing,
// hover and selection, loading by double-click and by drag, the user
// folder's scan aside on its thread and its attachment at idle, and the
// context menu's user folder and preview entries.
#include "core/Volantor2.h"
#include "editor/FolderScan.h"
#include "editor/Menu.h"
#include "editor/TreeView.h"
#include "editor/Volantor2Editor.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "host/BundleServices.h"
#include "sources/BuiltinSounds.h"
#include "sources/PathNames.h"
#include "vstgui/OffscreenFrame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;
namespace fs = std::filesystem;

namespace {

fs::path makeScratch(const char* tag)
{
    // The directory name is unique per tag and process ID. Removing it first means each test
    // starts from an empty folder even after an aborted run.
    fs::path dir = fs::temp_directory_path() / ("vlt2-browser-" + std::string(tag) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes a one-byte file that is not real audio. The tests use it only where a file's name
// matters.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A short mono 16-bit WAV the loader reads.
void writeWav(const fs::path& path)
{
    // Mono 16-bit samples take 2 bytes per frame. The RIFF size 36 + bytes covers "WAVE" (4), the
    // fmt chunk (8 + 16) and the data header (8).
    const uint32_t frames = 2000, rate = 44100, bytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    // PCM format 1, one channel, the sample rate, a byte rate of rate*2, a block align of 2 and 16
    // bits per sample.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    // A sawtooth from -15000 up to 14700 that repeats every 100 frames.
    for (uint32_t i = 0; i < frames; ++i)
        u16((uint16_t)(int16_t)((i % 100) * 300 - 15000));
}

// Lists a folder's direct children by their shown names, in order.
std::vector<std::string> names(const TreeItem& folder)
{
    std::vector<std::string> out;
    for (const auto& child : folder.children)
        out.push_back(child->name);
    return out;
}

// Preferences go to a folder of the test's own.
struct ConfigHome
{
    // `config` is declared before `plugin` in BrowserTest, so XDG_CONFIG_HOME is set before the
    // plug-in reads any preferences, and the folder is removed only after the plug-in is gone.
    fs::path dir = makeScratch("config");
    ConfigHome() { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
    ~ConfigHome() { fs::remove_all(dir); }
};

class BrowserTest : public ::testing::Test
{
protected:
    ConfigHome config;
    // The plug-in is created with its editor and with no host callback.
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    Volantor2Editor* editor = nullptr;
    TreeView* tree = nullptr;
    fs::path scratch = makeScratch("files");

    void SetUp() override
    {
        // The editor is pointed at the test build's resource directory before the window opens.
        VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
        editor = static_cast<Volantor2Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
        // The rack is emptied so that load counts start from zero.
        plugin->getRack(0)->clear();
        ASSERT_TRUE(open());
    }
    void TearDown() override
    {
        // The plug-in is destroyed before the scratch folder, so a scan still running cannot read
        // files that are being removed.
        plugin.reset();
        // Permissions are restored so remove_all can enter folders a test locked. Removal errors
        // are ignored.
        fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    bool open()
    {
        const bool ok = plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0) != 0;
        // The tree view is fetched after every open, which lets reopen tests use the current
        // window's view.
        tree = editor->getTreeView();
        return ok && tree;
    }
    void idle() { plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0); }
    OffscreenFrame* screen() { return editor->getFrame()->getOffscreen(); }
    // The middle of a shown row, in window coordinates (the browser sits at the origin).
    CPoint rowPoint(int row, CCoord x = 60) { return CPoint(x, row * TreeView::kRowHeight + 9); }
    // Returns the item's index among the shown rows, or -1 when its folder is collapsed.
    int rowOf(const TreeItem* item)
    {
        const auto& rows = tree->getShownItems();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == item)
                return (int)i;
        return -1;
    }
    // Idles until the scan is attached; false after 20 s.
    bool waitForScan()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (tree->isScanning()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int rackCount() { return plugin->getRack(0)->getCount(); }
};

} // namespace

// The root row shows expanded ("+") and the six folders show collapsed, giving 7 rows in all.
TEST_F(BrowserTest, ListsTheSixFoldersCollapsedUnderTheRoot)
{
    std::vector<std::string> rows;
    for (const TreeItem* item : tree->getShownItems())
        rows.push_back(item->name + (item->expanded ? "+" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"root+", "stabs", "stabs2", "stabs3", "synths", "voices", "user"}));
}

TEST_F(BrowserTest, FoldersHoldTheBuiltinAndResourceSounds)
{
    struct Case
    {
        const char* folder;
        size_t count;
        std::string first, last;
        IDataPackage::Type type;
    };
    // Each case gives a folder's child count, first and last values, and drag data type. The user
    // folder stays empty until a path is set.
    const Case cases[] = {
        {"stabs", 39, internalInstrumentName3[0], internalInstrumentName3[38], IDataPackage::kText},
        {"stabs2", 25, stabs2Name[0], stabs2Name[24], IDataPackage::kText},
        {"stabs3", 24, stabs3Name[0], stabs3Name[23], IDataPackage::kText},
        {"synths", 30, internalInstrumentName3[39], instru2Name[13], IDataPackage::kText},
        {"voices", 28, internalInstrumentName3[55], voice2Name[16], IDataPackage::kText},
        {"user", 0, "", "", IDataPackage::kFilePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TreeItem* folder = tree->getFolder(c.folder);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(folder->children.size(), c.count);
        if (!c.count)
            continue;
        const TreeItem& first = *folder->children.front();
        const TreeItem& last = *folder->children.back();
        EXPECT_EQ(first.value, c.first);
        EXPECT_EQ(last.value, c.last);
        // Resource paths show their base names; built-in names show themselves.
        EXPECT_EQ(last.name, c.last.rfind(":/", 0) == 0 ? getBaseName(c.last) : c.last);
        EXPECT_EQ(first.dataType, c.type);
        EXPECT_EQ(first.depth, 1);
        // Children of a collapsed folder are not visible.
        EXPECT_FALSE(first.visible);
    }
    // The 16 built-in synths come before the resource ones.
    EXPECT_EQ(tree->getFolder("synths")->children[15]->value, internalInstrumentName3[54]);
    EXPECT_EQ(tree->getFolder("synths")->children[16]->value, instru2Name[0]);
}

TEST_F(BrowserTest, ExpandingAndCollapsingFlattensTheShownRows)
{
    struct Step
    {
        const char* folder;
        bool expand;
        size_t rows;
    };
    // The 7 base rows grow by 39 for stabs and by 30 for synths. Expanding the empty user folder
    // adds nothing.
    const Step steps[] = {{"stabs", true, 7 + 39}, {"synths", true, 7 + 39 + 30}, {"stabs", false, 7 + 30},
                          {"user", true, 7 + 30}, {"synths", false, 7}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.folder) + (s.expand ? " expand" : " collapse"));
        TreeItem* folder = tree->getFolder(s.folder);
        s.expand ? tree->expand(folder) : tree->collapse(folder);
        EXPECT_EQ(tree->getShownItems().size(), s.rows);
    }
    EXPECT_FALSE(tree->getFolder("user")->expanded); // no children: stays collapsed
    // The view grows with its rows, never below the column's height.
    tree->expand(tree->getFolder("stabs"));
    // The expected height is one row more than the 46 shown rows.
    EXPECT_EQ(tree->getViewSize().getHeight(), (7 + 39 + 1) * TreeView::kRowHeight);
    tree->collapse(tree->getFolder("stabs"));
    EXPECT_EQ(tree->getViewSize().getHeight(), TreeView::kMinHeight);
}

TEST_F(BrowserTest, MouseHoversSelectsAndToggles)
{
    TreeItem* stabs = tree->getFolder("stabs");
    screen()->mouseMoved(rowPoint(2), 0);
    EXPECT_EQ(tree->getHoverRow(), 2);
    // Leaving the view clears the hover row to -1.
    screen()->mouseExited(CPoint(500, 450));
    EXPECT_EQ(tree->getHoverRow(), -1);

    // A click near the mark opens; one far right of it only selects.
    screen()->mouseDown(rowPoint(1, 100), kLButton);
    screen()->mouseUp(rowPoint(1, 100), kLButton);
    EXPECT_EQ(tree->getSelected(), stabs);
    EXPECT_FALSE(stabs->expanded);
    // x = 5 lies near the expand mark, so this click opens the folder.
    screen()->mouseDown(rowPoint(1, 5), kLButton);
    screen()->mouseUp(rowPoint(1, 5), kLButton);
    EXPECT_TRUE(stabs->expanded);
    // With stabs open, row 0 is the root, row 1 is stabs and row 2 its first child, so row 3 is
    // the second child.
    screen()->mouseDown(rowPoint(3), kLButton);
    screen()->mouseUp(rowPoint(3), kLButton);
    EXPECT_EQ(tree->getSelected(), stabs->children[1].get());
    // A double click on a folder toggles it.
    screen()->mouseDown(rowPoint(1, 100), CButtonState(kLButton | kDoubleClick));
    screen()->mouseUp(rowPoint(1, 100), kLButton);
    EXPECT_FALSE(stabs->expanded);
    // Below the last row: not handled, nothing selected.
    CPoint below(60, 395);
    EXPECT_NE(tree->onMouseDown(below, kLButton), kMouseEventHandled);
    EXPECT_EQ(tree->getSelected(), nullptr);
    screen()->render(); // draws selection, hover and marks without trouble
}

TEST_F(BrowserTest, DoubleClickAndDragLoadTheLeafAsAnInstrument)
{
    // Resource sounds need the bundle, which tests run without: built-in ones
    // here, user files in the next test.
    tree->expand(tree->getFolder("stabs"));
    tree->expand(tree->getFolder("voices"));
    struct Case
    {
        TreeItem* leaf;
        bool drag;
    };
    // Each of two leaves is loaded once by double-click and once by drag. Every load appends one
    // instrument at the rack's end.
    const Case cases[] = {{tree->getFolder("stabs")->children[0].get(), false},
                          {tree->getFolder("stabs")->children[0].get(), true},
                          {tree->getFolder("stabs")->children[5].get(), false},
                          {tree->getFolder("stabs")->children[5].get(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf->value + (c.drag ? " dragged" : " double-clicked"));
        const int before = rackCount();
        const int row = rowOf(c.leaf);
        ASSERT_GE(row, 0);
        if (c.drag) {
            // Moving 20 px along the row with the button held starts a drag. The drop at (300,
            // 200) lands inside the window.
            screen()->mouseDown(rowPoint(row), kLButton);
            screen()->mouseMoved(rowPoint(row, 80), kLButton);
            ASSERT_TRUE(editor->getFrame()->isDragging());
            screen()->mouseMoved(CPoint(300, 200), kLButton);
            screen()->mouseUp(CPoint(300, 200), 0);
            EXPECT_EQ(editor->getFrame()->getLastDragResult(), kDragCopied);
        } else {
            screen()->mouseDown(rowPoint(row), CButtonState(kLButton | kDoubleClick));
            screen()->mouseUp(rowPoint(row), kLButton);
        }
        ASSERT_EQ(rackCount(), before + 1);
        Instrument* made = plugin->getRack(0)->getInstrumentAt(before);
        ASSERT_NE(made, nullptr);
        // Leaves whose value starts with ":/" are resource paths and are compared by path.
        // Built-in leaves are compared by name.
        if (c.leaf->value.rfind(":/", 0) == 0)
            EXPECT_EQ(made->getPath(), c.leaf->value);
        else
            EXPECT_EQ(made->getName(), c.leaf->value);
    }
}

TEST_F(BrowserTest, UserFilesWithLongPathsLoadWhole)
{
    fs::path deep = scratch;
    // Each step adds a 40-character folder and a separator, so the path passes 300 characters
    // after eight levels.
    while (deep.string().size() < 300)
        deep /= std::string(40, 'd');
    fs::create_directories(deep);
    writeWav(deep / "long kick.wav");
    editor->setUserPath(scratch.string());
    ASSERT_TRUE(waitForScan());
    TreeItem* item = tree->getUserItem();
    // Every level holds one folder, so this walk expands each in turn until the single file is
    // shown.
    while (item->isFolder) {
        tree->expand(item);
        ASSERT_EQ(item->children.size(), 1u);
        item = item->children[0].get();
    }
    // The leaf's value holds the whole path, not a shortened one.
    EXPECT_GT(item->value.size(), 300u);
    EXPECT_EQ(item->dataType, IDataPackage::kFilePath);
    for (bool drag : {false, true}) {
        const int before = rackCount();
        const int row = rowOf(item);
        if (drag) {
            screen()->mouseDown(rowPoint(row), kLButton);
            screen()->mouseMoved(rowPoint(row, 80), kLButton);
            screen()->mouseMoved(CPoint(300, 200), kLButton);
            screen()->mouseUp(CPoint(300, 200), 0);
        } else {
            screen()->mouseDown(rowPoint(row), CButtonState(kLButton | kDoubleClick));
            screen()->mouseUp(rowPoint(row), kLButton);
        }
        ASSERT_EQ(rackCount(), before + 1) << (drag ? "drag" : "double click");
        EXPECT_EQ(plugin->getRack(0)->getInstrumentAt(before)->getPath(), item->value);
    }
}

TEST_F(BrowserTest, ScanListsSoundsFoldersFirstInNaturalOrder)
{
    fs::create_directories(scratch / "b kit" / "inner");
    fs::create_directories(scratch / "A kit");
    fs::create_directories(scratch / "empty");
    fs::create_directories(scratch / "no sounds");
    fs::create_directories(scratch / "locked");
    fs::create_directories(scratch / ".hidden");
    for (const char* name : {"kick 10.wav", "kick 2.wav", "Kick 1.WAV", "snare.flac", "pad.aiff", "x.mp3", "t.ogg",
                             "readme.txt", "wav", ".dot.wav", "noext"})
        touch(scratch / name);
    touch(scratch / "b kit" / "inner" / "hat.aif");
    touch(scratch / "A kit" / "clap.caf");
    touch(scratch / "no sounds" / "notes.txt");
    touch(scratch / "locked" / "secret.wav");
    touch(scratch / ".hidden" / "ghost.wav");
    // "loop" points back up to the scratch folder and "A link" points at "A kit". The scan must
    // read neither a second time.
    fs::create_directory_symlink("..", scratch / "b kit" / "loop");
    fs::create_directory_symlink(scratch / "A kit", scratch / "A link");
    fs::permissions(scratch / "locked", fs::perms::none);
    // When running as root, the permissions on "locked" do not stop the scan from reading it.
    const bool root = geteuid() == 0;

    std::atomic<bool> cancel{false};
    // The scan is called directly and synchronously here, without the editor or its thread.
    FolderScan::Result result = FolderScan::scan(scratch.string(), cancel);
    // "A link" leads to "A kit", read already: one folder is listed once.
    std::vector<std::string> expected{"A kit", "b kit", "Kick 1.WAV", "kick 2.wav", "kick 10.wav",
                                      "pad.aiff", "snare.flac", "t.ogg", "x.mp3"};
    if (root)
        expected.insert(expected.begin() + 2, "locked"); // root reads it all the same
    EXPECT_EQ(names(*result.folder), expected);
    const TreeItem* bKit = result.folder->children[1].get();
    ASSERT_EQ(names(*bKit), std::vector<std::string>{"inner"}); // the loop back up is not read again
    // Values are full paths. Depth counts from 1 at the scanned folder's children, so hat.aif
    // inside "b kit/inner" has depth 3.
    EXPECT_EQ(bKit->children[0]->children[0]->value, (scratch / "b kit" / "inner" / "hat.aif").string());
    EXPECT_EQ(bKit->children[0]->children[0]->depth, 3);
    // Nine sounds are counted: seven at the top plus hat.aif and clap.caf. The clap reached
    // through "A link" is not counted again, and root adds secret.wav.
    EXPECT_EQ(result.files, root ? 10u : 9u);
    EXPECT_FALSE(result.truncated);
    fs::permissions(scratch / "locked", fs::perms::owner_all);
}

TEST_F(BrowserTest, NaturalOrderAndSoundNames)
{
    struct Case
    {
        const char *a, *b;
        bool less;
    };
    // Digit runs compare by value ("take007" before "take8"), letters compare without case ("a"
    // before "B"), a prefix comes first, and equal strings are not less.
    const Case order[] = {{"kick 2", "kick 10", true}, {"kick 10", "kick 2", false}, {"Kick", "kick 1", true},
                          {"a", "B", true},           {"take007", "take8", true},   {"x9y", "x10", true},
                          {"", "a", true},            {"same", "same", false}};
    for (const Case& c : order)
        EXPECT_EQ(FolderScan::naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    // The extension is matched without case. A name with no stem (".wav"), no dot ("wav") or an
    // empty extension ("e.") is not a sound.
    const std::pair<const char*, bool> sounds[] = {{"a.wav", true}, {"A.WAV", true}, {"b.Aiff", true},
                                                   {"c.flac", true}, {"d.txt", false}, {".wav", false},
                                                   {"wav", false},   {"e.", false},     {"f.w64", true}};
    for (const auto& s : sounds)
        EXPECT_EQ(FolderScan::isSoundFileName(s.first), s.second) << s.first;
}

TEST_F(BrowserTest, ScansTenThousandFilesAsideAndAttachesAtIdle)
{
    for (int d = 0; d < 10; ++d) {
        const fs::path dir = scratch / ("set " + std::to_string(d));
        fs::create_directories(dir);
        for (int i = 0; i < 1000; ++i)
            touch(dir / ("hit " + std::to_string(i) + ".wav"));
    }
    editor->setUserPath(scratch.string());
    TreeItem* user = tree->getUserItem();
    // Right after the path is set, the user item is scanning and has no children.
    EXPECT_TRUE(user->scanning);
    EXPECT_TRUE(user->children.empty()); // nothing shows until the whole scan is done
    ASSERT_TRUE(waitForScan());
    EXPECT_FALSE(user->scanning);
    ASSERT_EQ(user->children.size(), 10u);
    EXPECT_EQ(user->children[0]->name, "set 0");
    EXPECT_EQ(user->children[9]->children.size(), 1000u);
    // Natural order puts "hit 2" third, after 0 and 1, not after "hit 19".
    EXPECT_EQ(user->children[9]->children[2]->name, "hit 2.wav");
    EXPECT_EQ(user->children[9]->children[999]->name, "hit 999.wav");
    EXPECT_EQ(user->children[9]->children[0]->depth, 2);
    tree->expand(user);
    tree->expand(user->children[3].get());
    // 7 base rows, plus the 10 set folders, plus the 1000 files of "set 3".
    EXPECT_EQ(tree->getShownItems().size(), 7u + 10 + 1000);
    screen()->render();

    // Capped: the scan stops adding files at the limit.
    std::atomic<bool> cancel{false};
    // With a limit of 2500, two full folders of 1000 and half of a third are read, so three
    // folders appear.
    FolderScan::Result capped = FolderScan::scan(scratch.string(), cancel, 2500);
    EXPECT_EQ(capped.files, 2500u);
    EXPECT_TRUE(capped.truncated);
    EXPECT_EQ(capped.folder->children.size(), 3u);
}

TEST_F(BrowserTest, ReopeningTheWindowDoesNotListTheFolderTwice)
{
    touch(scratch / "one.wav");
    editor->setUserPath(scratch.string());
    ASSERT_TRUE(waitForScan());
    // Closing and reopening must reuse the attached scan rather than scanning again.
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    ASSERT_TRUE(open());
    EXPECT_FALSE(tree->isScanning()); // kept from the last window
    EXPECT_EQ(names(*tree->getUserItem()), std::vector<std::string>{"one.wav"});
}

TEST_F(BrowserTest, ClosingOrDestroyingInTheMiddleOfAScanStopsIt)
{
    // 10000 files keep the scan running while the window is closed or the plug-in destroyed.
    for (int i = 0; i < 10000; ++i)
        touch(scratch / ("s" + std::to_string(i) + ".wav"));
    for (bool destroy : {false, true}) {
        editor->setUserPath(scratch.string());
        ASSERT_TRUE(tree->isScanning());
        const auto start = std::chrono::steady_clock::now();
        // The destroy case runs second because it leaves no plug-in to reopen.
        if (destroy)
            plugin.reset();
        else
            plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
        // Closing or destroying must return within 5 s, so it does not wait out the full scan.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        if (!destroy) {
            // The cut-short scan runs again with the next window.
            ASSERT_TRUE(open());
            EXPECT_TRUE(tree->isScanning());
            EXPECT_TRUE(tree->getUserItem()->children.empty());
        }
    }
}

TEST_F(BrowserTest, SettingAnotherFolderMidScanListsOnlyTheNewOne)
{
    // 3000 files keep the first scan busy when the second path is set.
    for (int i = 0; i < 3000; ++i)
        touch(scratch / ("old" + std::to_string(i) + ".wav"));
    const fs::path other = scratch / "other";
    fs::create_directories(other);
    touch(other / "new.wav");
    editor->setUserPath(scratch.string());
    editor->setUserPath(other.string());
    ASSERT_TRUE(waitForScan());
    // Only the second folder's file appears, and nothing from the first scan is attached.
    EXPECT_EQ(names(*tree->getUserItem()), std::vector<std::string>{"new.wav"});
}

TEST_F(BrowserTest, ContextMenuSetsAndRemovesTheUserFolderAndPreview)
{
    // Only the user folder opens the menu.
    screen()->mouseDown(rowPoint(1), kRButton);
    screen()->mouseUp(rowPoint(1), 0);
    EXPECT_EQ(editor->getContextMenu(), nullptr);
    screen()->mouseDown(rowPoint(6), kRButton);
    screen()->mouseUp(rowPoint(6), 0);
    Menu* menu = editor->getContextMenu();
    ASSERT_NE(menu, nullptr);
    // The menu has five entries, and preview is ticked by default.
    ASSERT_EQ(menu->itemCount, 5);
    EXPECT_EQ(menu->items[Volantor2Editor::kMenuPreview].ticked, true);

    touch(scratch / "a.wav");
    editor->setUserPath(scratch.string()); // what the folder chooser's answer does
    ASSERT_TRUE(waitForScan());
    std::string stored;
    // The chosen path is written to the preferences in the test's config folder.
    ASSERT_TRUE(readUserPath(stored));
    EXPECT_EQ(stored, scratch.string());
    EXPECT_EQ(tree->getUserItem()->children.size(), 1u);

    struct Case
    {
        int entry;
        const char* path;
        size_t userRows;
        bool preview;
    };
    // The cases run in order. The title entry changes nothing, preview toggles off and then back
    // on, and removal stores "" and empties the user rows.
    const Case cases[] = {{Volantor2Editor::kMenuTitle, nullptr, 1, true},
                          {Volantor2Editor::kMenuPreview, nullptr, 1, false},
                          {Volantor2Editor::kMenuPreview, nullptr, 1, true},
                          {Volantor2Editor::kMenuRemoveUserPath, "", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The menu is opened near the bottom-right corner, so it must be moved back inside the
        // window.
        editor->showContextMenu(CPoint(790, 500));
        menu = editor->getContextMenu();
        ASSERT_NE(menu, nullptr);
        // Kept inside the window.
        EXPECT_LE(menu->getViewSize().right, 820);
        EXPECT_LE(menu->getViewSize().bottom, 505);
        editor->processContextMenu(menu, c.entry);
        EXPECT_EQ(editor->getContextMenu(), nullptr);
        EXPECT_EQ(tree->getUserItem()->children.size(), c.userRows);
        EXPECT_EQ(editor->isPreviewEnabled(), c.preview);
        // This starts opposite to the expected value, so the check passes only if
        // readPreviewEnabled actually stores a value.
        bool previewStored = !c.preview;
        if (c.entry == Volantor2Editor::kMenuPreview) {
            ASSERT_TRUE(readPreviewEnabled(previewStored));
            EXPECT_EQ(previewStored, c.preview);
        }
        if (c.path) {
            ASSERT_TRUE(readUserPath(stored));
            EXPECT_EQ(stored, c.path);
            EXPECT_EQ(editor->getUserPath(), c.path);
        }
    }
    // A click on the menu's entry goes through the menu control.
    editor->showContextMenu(CPoint(10, 10));
    const CRect box = editor->getContextMenu()->getViewSize();
    // The point lies in the fifth 20-pixel entry. Preview is on after the cases, and the click
    // switches it off and closes the menu.
    screen()->mouseMoved(CPoint(box.left + 30, box.top + 4 * 20 + 10), 0);
    screen()->mouseDown(CPoint(box.left + 30, box.top + 4 * 20 + 10), kLButton);
    EXPECT_FALSE(editor->isPreviewEnabled());
    EXPECT_EQ(editor->getContextMenu(), nullptr);
}

// Selecting a sound row plays it through the plug-in's output; selecting a
// folder stops it; with preview switched off a selection plays nothing.
TEST_F(BrowserTest, SelectingASoundRowPreviewsIt)
{
    plugin->setBlockSize(256);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    // Renders four blocks and returns the peak of the left channel.
    auto loudness = [&] {
        float peak = 0.f;
        for (int b = 0; b < 4; ++b) {
            plugin->processReplacing(nullptr, outputs, 256);
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
        }
        return peak;
    };
    // Polls for up to 3 s while the preview is loading, then returns its status.
    auto waitReady = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (plugin->getPreviewStatus() == PreviewPlayer::kLoading && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return plugin->getPreviewStatus();
    };
    TreeItem* stabs = tree->getFolder("stabs");
    tree->expand(stabs);
    editor->setPreviewEnabled(true);
    // A single click on the first stab selects it and starts the preview.
    screen()->mouseDown(rowPoint(rowOf(stabs->children[0].get())), kLButton);
    screen()->mouseUp(rowPoint(rowOf(stabs->children[0].get())), kLButton);
    EXPECT_EQ(waitReady(), PreviewPlayer::kReady);
    EXPECT_GT(loudness(), 0.05f);
    EXPECT_EQ(plugin->getRack(0)->getCount(), 0) << "a preview loads no instrument";

    screen()->mouseDown(rowPoint(rowOf(stabs), 100), kLButton); // a folder: the preview stops
    screen()->mouseUp(rowPoint(rowOf(stabs), 100), kLButton);
    loudness(); // the fade
    // After the fade, the output must be exactly silent.
    EXPECT_EQ(loudness(), 0.f);

    editor->setPreviewEnabled(false);
    screen()->mouseDown(rowPoint(rowOf(stabs->children[1].get())), kLButton);
    screen()->mouseUp(rowPoint(rowOf(stabs->children[1].get())), kLButton);
    // The 50 ms wait gives any load that the selection might start time to begin before the output
    // is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(loudness(), 0.f);
}
