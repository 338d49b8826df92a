/*
 * Tests timers, drag and drop, CDropSource and CNewFileSelector through an offscreen frame. Timer
 * tests install a fake clock that only the test moves, so each idle pass sees exactly the time the
 * test has set. Drag tests place a DragSource, which starts a drag on its first mouse move, beside
 * DropTarget views that write enter, move, leave and drop into the fixture's shared log, then
 * steer the pointer through the OffscreenFrame. Selector tests point PATH at a temporary directory
 * holding a shell script named like the dialog tool, then pump due timers until the end message
 * arrives.
 */
#include "GuiTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace guitest;

namespace {

// Installs the fake clock before the frame opens and clears it only after the base TearDown has
// closed the frame; clearing it keeps later tests from calling a lambda bound to this destroyed
// fixture.
struct Timers : OffscreenFixture
{
    // Fake time handed to every timer while the fixture lives; only the tests move it, by adding
    // to it.
    uint64_t clock = 1000;
    void SetUp() override
    {
        CVSTGUITimer::setClock([this] { return clock; });
        openFrame();
    }
    void TearDown() override
    {
        OffscreenFixture::TearDown();
        CVSTGUITimer::setClock(nullptr);
    }
};

// With interval 100 from clock 1000: nothing at 1099, one fire at 1100, a single fire at 1450
// although three and a half intervals passed, none on the repeated pass, and the next at 1550. A
// late timer fires once per pass, not once per missed interval.
TEST_F(Timers, FireFromIdleWhenDueAtMostOncePerPass)
{
    int fired = 0;
    // A timer built from a callback runs from construction: it fires here without start(), unlike
    // the object-notifying one in the next test.
    auto* timer = new CVSTGUITimer([&](CVSTGUITimer*) { ++fired; }, 100);
    struct Step
    {
        uint64_t advance;
        int firedAfter;
    };
    // Each step adds advance to the clock, runs one idle pass and expects the running total.
    for (const Step& s : {Step{0, 0}, Step{99, 0}, Step{1, 1}, Step{0, 1}, Step{350, 2}, Step{0, 2}, Step{100, 3}})
    {
        clock += s.advance;
        frame->idle();
        EXPECT_EQ(fired, s.firedAfter) << "at " << clock;
    }
    // After stop() a further 1000 passes with no call; forget() then drops the test's reference.
    timer->stop();
    clock += 1000;
    frame->idle();
    EXPECT_EQ(fired, 3);
    timer->forget();
}

TEST_F(Timers, NotifyTheirObjectOnceStarted)
{
    struct Listener : CBaseObject
    {
        CBaseObject* expected = nullptr;
        int count = 0;
        CMessageResult notify(CBaseObject* sender, const char* message) override
        {
            // Adds one only for the timer message from the expected sender, so any other
            // notification leaves the count unchanged.
            count += sender == expected && std::string(message) == CVSTGUITimer::kMsgTimer;
            return kMessageNotified;
        }
    } listener;
    auto* timer = new CVSTGUITimer(&listener, 50);
    listener.expected = timer;
    // Built with an object, the timer stays idle until start(), so 500 units pass with no
    // notification.
    clock += 500;
    frame->idle();
    EXPECT_EQ(listener.count, 0);
    // start() reports true only when the timer was not already running.
    EXPECT_TRUE(timer->start());
    EXPECT_FALSE(timer->start());
    // Started at 1500 with interval 50, it is due at 1550 and notifies once.
    clock += 50;
    frame->idle();
    EXPECT_EQ(listener.count, 1);
    // The new interval of 200 puts the next fire at 1750, so the clock at 1749 yields nothing.
    timer->setFireTime(200);
    EXPECT_EQ(timer->getFireTime(), 200u);
    clock += 199;
    frame->idle();
    EXPECT_EQ(listener.count, 1);
    timer->forget(); // stops it
    clock += 1000;
    frame->idle();
    EXPECT_EQ(listener.count, 1);
}

// Both timers fall due on the same pass and the callback releases the other one and itself
// mid-pass. Whichever order they are visited in, the other fires at most once, and the second pass
// must find neither.
TEST_F(Timers, ACallbackMayReleaseItsOwnAndOtherTimers)
{
    int otherFired = 0;
    auto* other = new CVSTGUITimer([&](CVSTGUITimer*) { ++otherFired; }, 10);
    // Set to null first so the lambda, which captures it by reference, reads the finished pointer
    // when it runs.
    CVSTGUITimer* self = nullptr;
    self = new CVSTGUITimer(
        [&](CVSTGUITimer* t) {
            EXPECT_EQ(t, self);
            other->forget();
            t->forget();
        },
        10);
    clock += 10;
    // Fires due timers directly instead of through the frame's idle pass.
    CVSTGUITimer::fireDueTimers();
    clock += 10;
    CVSTGUITimer::fireDueTimers();
    EXPECT_LE(otherFired, 1);
}

// Starts a drag of "hello" from its first mouse move.
struct DragSource : ProbeView
{
    using ProbeView::ProbeView;
    CBitmap* bitmap = nullptr;
    DragResult result = kDragError;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override
    {
        ProbeView::onMouseMoved(where, buttons);
        // Starts a drag only while result still holds its starting kDragError, so there is one
        // drag per reset; a test sets it back to begin another.
        if (result == kDragError)
        {
            // Five bytes with no terminator; CDropSource appends one for text, as its own test
            // shows, and DropTarget checks for it.
            auto* data = new CDropSource("hello", 5, IDataPackage::kText);
            // The bitmap stays null unless a test sets one; the drag test with a bitmap sees it
            // drawn near the pointer.
            result = doDrag(data, CPoint(0, 0), bitmap);
            data->forget();
        }
        return kMouseEventHandled;
    }
};

// Accepts drops, logging what it gets.
struct DropTarget : ProbeView
{
    using ProbeView::ProbeView;
    bool accept = true;
    std::vector<std::pair<IDataPackage::Type, std::string>> received;
    // These hooks only log, so the log records the exact sequence the frame drives.
    void onDragEnter(IDataPackage*, const CPoint& where) override { record("enter", where); }
    void onDragMove(IDataPackage*, const CPoint& where) override { record("move", where); }
    void onDragLeave(IDataPackage*, const CPoint& where) override { record("leave", where); }
    bool onDrop(IDataPackage* drag, const CPoint& where) override
    {
        record("drop", where);
        // Reads every item, checks getData's size against getDataSize and that the last byte is
        // the terminator, and keeps it as a string; only the return value decides acceptance.
        for (uint32_t i = 0; i < drag->getCount(); ++i)
        {
            const void* buffer = nullptr;
            IDataPackage::Type type;
            const uint32_t size = drag->getData(i, buffer, type);
            EXPECT_EQ(size, drag->getDataSize(i));
            EXPECT_EQ(static_cast<const char*>(buffer)[size - 1], '\0');
            received.emplace_back(type, std::string(static_cast<const char*>(buffer)));
        }
        return accept;
    }
};

struct DragAndDrop : OffscreenFixture
{
    // Shared by every probe view in a test, giving one ordered record across views.
    std::vector<std::string> log;
};

TEST_F(DragAndDrop, ADragStartedInOneViewDropsOnAnother)
{
    openFrame();
    // Source spans x 0 to 50, other 60 to 90 and target 100 to 150.
    auto* source = new DragSource(CRect(0, 0, 50, 50), &log, "source");
    auto* other = new DropTarget(CRect(60, 0, 90, 50), &log, "other");
    auto* target = new DropTarget(CRect(100, 0, 150, 50), &log, "target");
    frame->addView(source);
    frame->addView(other);
    frame->addView(target);

    screen->mouseDown(CPoint(10, 10), kLButton);
    // The first move while the button is held starts the drag.
    screen->mouseMoved(CPoint(20, 10), kLButton);
    EXPECT_TRUE(frame->isDragging());
    EXPECT_EQ(source->result, kDragRefused); // offscreen: the outcome comes later
    // Crossing other logs only enter; moving on to target logs leave for other, then enter for
    // target, at the same point.
    screen->mouseMoved(CPoint(70, 10), kLButton);
    screen->mouseMoved(CPoint(110, 10), kLButton);
    // Copy cursor while over a view taking part in the drag.
    EXPECT_EQ(screen->getCursor(), kCursorCopy);
    screen->mouseMoved(CPoint(120, 20), kLButton);
    // The release ends the drag with a drop on target at the release point; the source gets no up.
    screen->mouseUp(CPoint(120, 20), kLButton);

    EXPECT_FALSE(frame->isDragging());
    EXPECT_EQ(frame->getLastDragResult(), kDragCopied);
    EXPECT_EQ(screen->getCursor(), kCursorDefault);
    // Points are in each view's parent space, so these frame children log frame coordinates.
    EXPECT_EQ(log, (std::vector<std::string>{"source:down@10,10", "source:moved@20,10", "other:enter@70,10",
                                             "other:leave@110,10", "target:enter@110,10", "target:move@120,20",
                                             "target:drop@120,20"}));
    ASSERT_EQ(target->received.size(), 1u);
    EXPECT_EQ(target->received[0], std::make_pair(IDataPackage::kText, std::string("hello")));

    // The source gave up its capture: the next moves are plain hovering.
    log.clear();
    screen->mouseMoved(CPoint(10, 10), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"source:entered@10,10", "source:moved@10,10"}));
}

// Target refuses, so both a drop on empty space and a drop it rejects end as kDragRefused.
TEST_F(DragAndDrop, ADropOutsideAnyTakerIsRefused)
{
    openFrame();
    TempDir dir;
    // One 10 by 10 green band serves as the drag image, loaded while the resource directory points
    // at the temp dir.
    writeBandsPNG(dir.file("drag.png"), 10, 10, {kGreenCColor});
    setResourceDirectory(dir.path);
    auto* bitmap = new CBitmap(CResourceDescription("drag.png"));
    setResourceDirectory("");
    auto* source = new DragSource(CRect(0, 0, 50, 50), &log, "source");
    source->bitmap = bitmap;
    auto* target = new DropTarget(CRect(100, 0, 150, 50), &log, "target");
    target->accept = false;
    frame->addView(source);
    frame->addView(target);
    // Draws the frame once so later pixel checks compare against a painted background.
    frame->idle();

    screen->mouseDown(CPoint(10, 10), kLButton);
    // 60,60 and 70,70 lie over no view, hence the not-allowed cursor.
    screen->mouseMoved(CPoint(60, 60), kLButton);
    screen->mouseMoved(CPoint(70, 70), kLButton);
    EXPECT_EQ(screen->getCursor(), kCursorNotAllowed);
    frame->idle();
    // Shifting by 8 and masking picks the green byte in argb's layout, so green above half shows
    // the image drawn near 75,75.
    EXPECT_GT((screen->pixel(75, 75) >> 8) & 0xff, 0x80u) << "drag bitmap follows the pointer";
    screen->mouseUp(CPoint(70, 70), kLButton);
    EXPECT_EQ(frame->getLastDragResult(), kDragRefused);
    frame->idle();
    // After the drop the image is gone and the black background shows again.
    EXPECT_EQ(screen->pixel(75, 75), argb(kBlackCColor));

    screen->mouseDown(CPoint(10, 10), kLButton);
    // Reset after the press so the next move starts a fresh drag.
    source->result = kDragError;
    screen->mouseMoved(CPoint(20, 10), kLButton);
    // Released over target with no move there; target still reads the one item but returns false,
    // so the result stays refused.
    screen->mouseUp(CPoint(120, 10), kLButton);
    EXPECT_EQ(target->received.size(), 1u);
    EXPECT_EQ(frame->getLastDragResult(), kDragRefused);
    bitmap->forget();
}

TEST_F(DragAndDrop, DroppedFilesAndTextReachTheViewUnderThePointer)
{
    openFrame();
    // The box at x 100 holds target at its own 0 to 50, so frame point 110,20 reaches target as
    // 10,20.
    auto* box = new CViewContainer(CRect(100, 0, 200, 100));
    auto* target = new DropTarget(CRect(0, 0, 50, 50), &log, "target");
    box->addView(target);
    frame->addView(box);

    EXPECT_TRUE(screen->dropFiles({"/tmp/one.wav", "/tmp/two words.aif"}, CPoint(110, 20)));
    // An external drop logs enter, move and drop at one point and gives one kFilePath item per
    // path, the space in the second kept.
    EXPECT_EQ(log, (std::vector<std::string>{"target:enter@10,20", "target:move@10,20", "target:drop@10,20"}));
    ASSERT_EQ(target->received.size(), 2u);
    EXPECT_EQ(target->received[0], std::make_pair(IDataPackage::kFilePath, std::string("/tmp/one.wav")));
    EXPECT_EQ(target->received[1], std::make_pair(IDataPackage::kFilePath, std::string("/tmp/two words.aif")));

    // 140,40 maps to 40,40, still inside target.
    EXPECT_TRUE(screen->dropText("abc", CPoint(140, 40)));
    EXPECT_EQ(target->received.back(), std::make_pair(IDataPackage::kText, std::string("abc")));
    // 170,80 maps to 70,80, past target's right edge, so the drop is rejected and nothing new
    // arrives: two files plus one text make three.
    EXPECT_FALSE(screen->dropFiles({"/tmp/x"}, CPoint(170, 80)));
    EXPECT_EQ(target->received.size(), 3u);
}

TEST(CDropSource, CopiesDataAndTerminatesText)
{
    const char text[] = {'a', 'b'};
    const unsigned char bytes[] = {1, 0, 2};
    CDropSource source;
    // Text of 2 bytes gains a terminator to become 3; a path that already ends in its nul stays 3;
    // binary bytes stay as given, inner zero included; kError is refused and not stored, leaving
    // three items.
    EXPECT_TRUE(source.add(text, 2, IDataPackage::kText));
    EXPECT_TRUE(source.add("/x", 3, IDataPackage::kFilePath));
    EXPECT_TRUE(source.add(bytes, 3, IDataPackage::kBinary));
    EXPECT_FALSE(source.add(bytes, 3, IDataPackage::kError));
    struct Case
    {
        IDataPackage::Type type;
        uint32_t size;
        std::string data;
    };
    const Case cases[] = {{IDataPackage::kText, 3, std::string("ab\0", 3)},
                          {IDataPackage::kFilePath, 3, std::string("/x\0", 3)},
                          {IDataPackage::kBinary, 3, std::string("\1\0\2", 3)}};
    ASSERT_EQ(source.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const void* buffer = nullptr;
        IDataPackage::Type type;
        EXPECT_EQ(source.getData(i, buffer, type), cases[i].size);
        EXPECT_EQ(type, cases[i].type);
        EXPECT_EQ(std::string(static_cast<const char*>(buffer), cases[i].size), cases[i].data);
        // Each buffer is the source's own copy, not the caller's array.
        EXPECT_NE(buffer, static_cast<const void*>(text));
    }
    const void* buffer = nullptr;
    IDataPackage::Type type;
    // Index 3 is one past the end: size 0 and type kError.
    EXPECT_EQ(source.getData(3, buffer, type), 0u);
    EXPECT_EQ(type, IDataPackage::kError);
}

// Points PATH at a directory of our own for the life of the object.
struct FakePath
{
    TempDir dir;
    std::string saved;
    FakePath()
    {
        // Saves the current PATH, empty if unset, and replaces it with the temp dir so lookups
        // through PATH see only that directory; the destructor puts the saved value back.
        const char* p = std::getenv("PATH");
        saved = p ? p : "";
        setenv("PATH", dir.path.c_str(), 1);
    }
    ~FakePath() { setenv("PATH", saved.c_str(), 1); }
    void addTool(const std::string& name, const std::string& script)
    {
        const std::string path = dir.file(name);
        // The temporary stream is flushed and closed at the end of this statement, before chmod
        // makes the script executable.
        std::ofstream(path) << script;
        chmod(path.c_str(), 0755);
    }
};

struct SelectorDelegate : CBaseObject
{
    int ends = 0;
    std::vector<std::string> files;
    // Ignores anything but the end message; on it, counts the end and copies every selected path,
    // treating sender as the selector that sent it.
    CMessageResult notify(CBaseObject* sender, const char* message) override
    {
        if (std::string(message) != CNewFileSelector::kSelectEndMessage)
            return kMessageUnknown;
        ++ends;
        auto* selector = static_cast<CNewFileSelector*>(sender);
        for (uint32_t i = 0; i < selector->getNumSelectedFiles(); ++i)
            files.push_back(selector->getSelectedFile(i));
        return kMessageNotified;
    }
};

TEST(CNewFileSelector, WithoutToolsRunFails)
{
    // PATH holds only an empty directory, so no dialog tool is found and run() fails with nothing
    // selected.
    FakePath path;
    auto* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectDirectory);
    SelectorDelegate delegate;
    EXPECT_FALSE(selector->run(&delegate));
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

TEST(CNewFileSelector, RunsTheToolWithArgvAndReportsOnTheGuiThread)
{
    FakePath path;
    const std::string argsFile = path.dir.file("args");
    // The script writes each argument in brackets on its own line to args, then prints one path
    // containing a space as the chosen folder.
    path.addTool("zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + argsFile +
                               "'\necho '/home/me/My Samples'\n");
    auto* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectDirectory);
    // Shell syntax in the title has to reach the tool as literal text inside a single argument.
    selector->setTitle("Pick a folder; $(rm -rf /)");
    SelectorDelegate delegate;
    ASSERT_TRUE(selector->run(&delegate));
    selector->forget(); // the run keeps it alive
    // The result arrives later through timers, so due timers are fired every 5 ms until the end
    // message or a 10 second limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (delegate.ends == 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CVSTGUITimer::fireDueTimers();
    }
    ASSERT_EQ(delegate.ends, 1);
    // The tool's one output line becomes one selected file, space kept.
    EXPECT_EQ(delegate.files, (std::vector<std::string>{"/home/me/My Samples"}));
    std::ifstream in(argsFile);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One bracketed line per argument, with the title's semicolon and $( ) unchanged, shows each
    // argument arrived intact.
    EXPECT_EQ(args, "[--file-selection]\n[--directory]\n[--title=Pick a folder; $(rm -rf /)]\n");
}

// A file chooser with a filter offers the extensions in both cases, and
// everything as a second choice; folder choosers take no filter.
TEST(CNewFileSelector, FileFiltersReachBothTools)
{
    auto* files = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    files->setFileFilter("Sounds", {"wav", "mp3"});
    // wav and mp3 expand to *.wav *.WAV *.mp3 *.MP3; zenity gets them as "Sounds | patterns" plus
    // a catch-all filter, while kdialog gets a start directory "." and "patterns|Sounds". The tool
    // path given becomes argv[0] unchanged.
    EXPECT_EQ(files->commandLine("/usr/bin/zenity"),
              (std::vector<std::string>{"/usr/bin/zenity", "--file-selection",
                                        "--file-filter=Sounds | *.wav *.WAV *.mp3 *.MP3", "--file-filter=* | *"}));
    EXPECT_EQ(files->commandLine("/usr/bin/kdialog"),
              (std::vector<std::string>{"/usr/bin/kdialog", "--getopenfilename", ".", "*.wav *.WAV *.mp3 *.MP3|Sounds"}));
    files->forget();
    auto* folders = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectDirectory);
    folders->setFileFilter("Sounds", {"wav"});
    EXPECT_EQ(folders->commandLine("zenity"), (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
    folders->forget();
}

} // namespace
