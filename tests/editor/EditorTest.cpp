// The editor shell: its size, its window layout, the control table, the
// side effects of parameter changes, updates arriving from other threads,
// idle timing and key handling, on the offscreen backend.
#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/DropView.h"
#include "editor/EffectPanels.h"
#include "editor/Keyboard.h"
#include "editor/Volantor2Editor.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// These tests open the editor of a plug-in made by createPluginWithEditor, on the offscreen
// backend and through the host's dispatcher. They check the fixed window size and layout, the
// table that maps parameter tags to controls, and how values set on the plug-in reach controls and
// side-effect views only at the next idle. Tests that check the state on opening call fillRack and
// setParameter before openOffscreen. Small views such as CountingControl, KeyView and AreaView are
// added to the frame to record what the editor hands them. The timing test swaps in a fake tick
// source and puts the real clock back at the end.
class EditorTest : public ::testing::Test
{
protected:
    // The fixture owns the plug-in, and `editor` below is only a pointer into it, so it is valid
    // only while `plugin` lives.
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    Volantor2Editor* editor = nullptr;

    void SetUp() override
    {
        VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
        // The editor is borrowed from the plug-in, not owned, and the static_cast assumes it is a
        // Volantor2Editor.
        editor = static_cast<Volantor2Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
    }

    // A rack of `count` instruments of the default sound.
    void fillRack(int count)
    {
        // The rack is cleared first so that the count afterwards is exactly `count`, and each load
        // must succeed.
        plugin->getRack(0)->clear();
        for (int i = 0; i < count; ++i)
            ASSERT_NE(plugin->createInstrumentFromString("House Stab"), nullptr);
    }

    // effEditOpen answers non-zero when the window opened, and this turns that into a bool for
    // ASSERT_TRUE.
    bool openOffscreen() { return plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0) != 0; }
    void idle() { plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0); }
};

// A control that counts the values it is given.
class CountingControl : public CControl
{
public:
    // The control has a fixed 10x10 area and no listener, and its tag alone decides which entry of
    // the editor's table it fills.
    CountingControl(int tag) : CControl(CRect(0, 0, 10, 10), nullptr, tag) {}
    void setValue(float v) override
    {
        // Every call is counted, including the ones the editor makes at idle, so a test can tell
        // whether a value arrived once, many times or not at all.
        ++sets;
        CControl::setValue(v);
    }
    void draw(CDrawContext*) override {}
    int sets = 0;
};

} // namespace

TEST_F(EditorTest, ReportsItsFixedSizeBeforeAndAfterOpening)
{
    // The size is asked for both before and after opening, and both answers must be the same fixed
    // 820x505.
    for (bool open : {false, true}) {
        if (open) {
            ASSERT_TRUE(openOffscreen());
        }
        ERect* rect = nullptr;
        // The dispatcher writes a pointer to its rectangle through `rect` and answers 1.
        ASSERT_EQ(plugin->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, 505);
        EXPECT_EQ(rect->right, 820);
    }
}

TEST_F(EditorTest, OpeningLaysTheWindowOut)
{
    ASSERT_TRUE(openOffscreen());
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 820, 505));
    // Back to front: waveform, loop overlay, scroll bar, status line, logo,
    // keyboard, instrument strip, browser, tab box.
    const CRect expected[] = {{420, 0, 810, 250}, {420, 0, 810, 250}, {420, 250, 810, 270}, {420, 270, 810, 290},
                              {435, 300, 820, 400}, {0, 400, 589, 505}, {180, 0, 420, 400}, {0, 0, 180, 400},
                              {590, 400, 820, 505}};
    // There must be exactly nine views, and their index order is the back-to-front order listed
    // above.
    ASSERT_EQ(frame->getNbViews(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(frame->getView(i)->getViewSize(), expected[i]) << "view " << i;
    // Opening the window also sets the knob mode that all instances share to linear.
    EXPECT_EQ(AEffGUIEditor::knobMode, kLinearMode);
    EXPECT_TRUE(editor->isOpened());
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_FALSE(editor->isOpened());
    // Closing drops the frame, so getFrame gives null until the window is opened again.
    EXPECT_EQ(editor->getFrame(), nullptr);
}

// The window's pictures come from the bundle: where a bitmap should be, the
// screenshot is not empty, and the areas differ from one another.
TEST_F(EditorTest, ScreenshotShowsTheBitmapsAtTheirPlaces)
{
    ASSERT_TRUE(openOffscreen());
    idle();
    const std::string path = ::testing::TempDir() + "editor.png";
    ASSERT_TRUE(editor->writeScreenshot(path));
    OffscreenFrame* screen = editor->getFrame()->getOffscreen();
    ASSERT_NE(screen, nullptr);
    // Alpha is the top byte of a pixel, so 0xff means fully opaque.
    auto opaque = [&](int x, int y) { return (screen->pixel(x, y) >> 24) == 0xff; };
    for (auto [x, y] : {std::pair{5, 5}, {819, 504}, {300, 200}, {700, 120}})
        EXPECT_TRUE(opaque(x, y)) << x << "," << y; // the background covers the window
    // The logo and the effect box draw over the background.
    auto differs = [&](int x0, int y0, int x1, int y1) {
        // Every third pixel in each direction is compared with the area's first pixel, and any
        // difference means the area is not one flat colour.
        const uint32_t first = screen->pixel(x0, y0);
        for (int y = y0; y < y1; y += 3)
            for (int x = x0; x < x1; x += 3)
                if (screen->pixel(x, y) != first)
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(435, 300, 820, 400));
    EXPECT_TRUE(differs(590, 400, 820, 505));
    // The saved PNG is read back to confirm it holds the whole 820x505 window.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(png), 820);
    EXPECT_EQ(cairo_image_surface_get_height(png), 505);
    cairo_surface_destroy(png);
}

TEST_F(EditorTest, OpeningSelectsTheStoredInstrumentOrFallsBackToTheFirst)
{
    struct Case
    {
        int instruments;
        float selected;
        int panels;
        int shown;
    };
    // The selection carries slot/16, so 0.125 picks slot 2. 0.9375 picks slot 15, past the three
    // panels, and falls back to panel 0. An empty rack has no panels and shows -1.
    const Case cases[] = {{3, 0.125f, 3, 2}, {3, 0.9375f, 3, 0}, {0, 0.f, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.instruments << " instruments, selection " << c.selected);
        fillRack(c.instruments);
        plugin->setParameter(kSelectedInstrument, c.selected);
        ASSERT_TRUE(openOffscreen());
        EXPECT_EQ(editor->getDropView()->getPanelCount(), c.panels);
        EXPECT_EQ(editor->getDropView()->getShown(), c.shown);
        // Each case closes the window so that the next one opens it again with its own rack and
        // selection.
        plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    }
}

// Values reach the controls and the side effects at the GUI thread's next idle.
TEST_F(EditorTest, ParameterChangesReachControlsAndSideEffects)
{
    fillRack(1);
    ASSERT_TRUE(openOffscreen());
    const int volume = instrumentIndex(0, Instrument::kVolume);
    auto* control = new CountingControl(volume);
    editor->getFrame()->addView(control);
    // addView only puts the control in the frame; addControl registers it under its tag so that
    // parameter changes reach it.
    editor->addControl(control);
    // Views are found by their layout index: 1 is the loop overlay and 3 is the status line.
    auto* loopView = static_cast<LoopView*>(editor->getFrame()->getView(1));
    auto* statusBar = static_cast<StatusBar*>(editor->getFrame()->getView(3));
    const int loops = loopView->getLoopUpdates();
    const int refreshes = statusBar->getRefreshes();

    plugin->setParameter(volume, 0.25f);
    // setParameter does not touch the control at once; the value waits for the GUI thread's idle.
    EXPECT_EQ(control->sets, 0); // not before idle
    idle();
    EXPECT_EQ(control->sets, 1);
    EXPECT_FLOAT_EQ(control->getValue(), 0.25f);

    plugin->setParameter(instrumentIndex(0, Instrument::kLoop), 1.f);
    plugin->setParameter(instrumentIndex(1, Instrument::kLoop), 1.f); // no instrument there
    plugin->setParameter(loopIndex(0, kLoopEndPoint), 0.5f);
    plugin->setParameter(kPhaserLast + 1, 0.5f); // no control: side effects only
    idle();
    // The four changes must give exactly two loop-view updates and at least two status refreshes.
    // None of them targets the counting control, so its count stays at 1.
    EXPECT_EQ(loopView->getLoopUpdates(), loops + 2);
    EXPECT_GE(statusBar->getRefreshes(), refreshes + 2);
    EXPECT_EQ(control->sets, 1);

    // Removal clears the table; registering under a new tag moves the control.
    editor->removeControl(control);
    EXPECT_EQ(editor->getControl(volume), nullptr);
    // The tag is changed after removal, so the next addControl files the control under slot 1 and
    // leaves the old entry empty.
    control->setTag(instrumentIndex(1, Instrument::kVolume));
    editor->addControl(control);
    EXPECT_EQ(editor->getControl(instrumentIndex(1, Instrument::kVolume)), control);
    EXPECT_EQ(editor->getControl(volume), nullptr);
}

TEST_F(EditorTest, SelectionChangesOnlyWhileOpen)
{
    fillRack(3);
    plugin->setParameter(kSelectedInstrument, 0.f);
    // Called directly while the window is closed, this has no effect: after opening, the panel
    // shown is still slot 0 from the stored value.
    editor->setParameterSpecial(kSelectedInstrument, 0.125f); // closed: nothing
    ASSERT_TRUE(openOffscreen());
    EXPECT_EQ(editor->getDropView()->getShown(), 0);
    // Once the window is open the same value, sent through the plug-in and followed by an idle,
    // shows slot 2.
    plugin->setParameter(kSelectedInstrument, 0.125f);
    idle();
    EXPECT_EQ(editor->getDropView()->getShown(), 2);
}

TEST_F(EditorTest, ControlsReportThroughTheHost)
{
    ASSERT_TRUE(openOffscreen());
    auto* control = new CountingControl(kMasterVolume);
    // With the editor as listener, valueChanged passes the value straight to the plug-in, so no
    // idle is needed before reading it back.
    control->setListener(editor);
    editor->getFrame()->addView(control);
    control->setValue(0.5f);
    control->valueChanged();
    EXPECT_FLOAT_EQ(plugin->getParameter(kMasterVolume), 0.5f);
}

TEST_F(EditorTest, ProgramChangeRebuildsTheStripAtIdle)
{
    fillRack(2);
    ASSERT_TRUE(openOffscreen());
    ASSERT_EQ(editor->getDropView()->getPanelCount(), 2);
    // Program 1 is edited in place to hold three instruments, and setProgram loads it, but the
    // strip gains its third panel only at idle.
    Program& program = plugin->getProgramAt(1);
    program.instrumentCount = 3;
    for (int i = 0; i < 3; ++i)
        program.instruments[i].name = "House Stab";
    plugin->setProgram(1);
    idle();
    EXPECT_EQ(editor->getDropView()->getPanelCount(), 3);
}

// Notes and values from other threads are queued and applied in order on the
// GUI thread; a closed window takes none and the keyboard is never reached.
TEST_F(EditorTest, UpdatesFromOtherThreadsArriveInOrder)
{
    ASSERT_TRUE(openOffscreen());
    auto* control = new CountingControl(delayIndex(kDelayFeedback));
    editor->getFrame()->addView(control);
    editor->addControl(control);
    // A thread other than the GUI thread only queues work; nothing is applied until idle() runs
    // after the join.
    std::thread audio([&] {
        editor->sendMidiMessage(144, 60, 100);
        editor->sendMidiMessage(144, 64, 100);
        // 144 is a note-on and 128 a note-off, so key 60 goes on and off again while key 64 stays
        // lit.
        editor->sendMidiMessage(128, 60, 0);
        for (int i = 1; i <= 1000; ++i)
            editor->setParameter(delayIndex(kDelayFeedback), i / 1000.f);
    });
    audio.join();
    idle();
    EXPECT_FALSE(editor->getKeyboard()->isKeyLit(60));
    EXPECT_TRUE(editor->getKeyboard()->isKeyLit(64));
    // All 1000 values arrive one by one and in order, so the count is 1000 and the last value is
    // 1.0.
    EXPECT_EQ(control->sets, 1000);
    EXPECT_FLOAT_EQ(control->getValue(), 1.f);

    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    // After close the note and the value must simply be dropped; the idle that follows only has to
    // complete.
    editor->sendMidiMessage(144, 62, 100); // no keyboard now: ignored
    editor->setParameter(delayIndex(kDelayFeedback), 0.f);
    idle();
}

// A flood beyond the queue's room loses no final value: the controls are
// reloaded from the plug-in.
TEST_F(EditorTest, AFullQueueReloadsTheControls)
{
    ASSERT_TRUE(openOffscreen());
    auto* control = new CountingControl(delayIndex(kDelayVolume));
    editor->getFrame()->addView(control);
    editor->addControl(control);
    // Ten thousand changes overflow the queue, and the test only requires the control to end on
    // the plug-in's current value, 0.75.
    for (int i = 0; i < 10000; ++i)
        plugin->setParameter(delayIndex(kDelayVolume), (i % 100) / 100.f);
    plugin->setParameter(delayIndex(kDelayVolume), 0.75f);
    idle();
    EXPECT_FLOAT_EQ(control->getValue(), plugin->getParameter(delayIndex(kDelayVolume)));
}

namespace {

// A fake millisecond counter is given to setTickSource so the test controls what time the editor
// sees.
uint32_t fakeNow = 100000;
uint32_t fakeTicks() { return fakeNow; }

class IdleCountingEditor : public Volantor2Editor
{
public:
    using Volantor2Editor::Volantor2Editor;
    // This replaces the editor's idle work with a counter of how often doIdleStuff runs it.
    void idle() override { ++idles; }
    int idles = 0;
};

} // namespace

TEST(EditorBase, IdleStuffWaitsUntilItsTimeComes)
{
    AEffGUIEditor::setTickSource(fakeTicks);
    Volantor2 plugin(nullptr);
    // The editor is declared after the plug-in, so it is destroyed first.
    auto editor = std::make_unique<IdleCountingEditor>(&plugin); // closed before the plug-in goes
    struct Case
    {
        int before; // ms before the next idle is due
        int idles;
    };
    // At 60 ms before the due time nothing runs, while at 40 ms or 0 ms idle runs once. An early
    // run sets the next due time to now+104, and an on-time run sets it to now+100.
    for (const Case c : {Case{60, 0}, Case{40, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.before);
        editor->idles = 0;
        fakeNow = editor->getNextIdleTime() - c.before;
        editor->doIdleStuff();
        EXPECT_EQ(editor->idles, c.idles);
        if (c.idles) {
            EXPECT_EQ(editor->getNextIdleTime(), fakeNow + (c.before ? 4u : 0u) + 100u);
        }
    }
    // The real clock is restored so that later tests do not read fakeNow.
    AEffGUIEditor::setTickSource(nullptr);
}

namespace {

class KeyView : public CView
{
public:
    // The view covers the whole window so that it receives the keys, and it gives back a fixed
    // answer.
    KeyView(int32_t answer) : CView(CRect(0, 0, 820, 505)), answer(answer) {}
    int32_t onKeyDown(VstKeyCode&) override { return answer; }
    int32_t onKeyUp(VstKeyCode&) override { return answer; }
    int32_t answer;
};

} // namespace

TEST_F(EditorTest, KeysAnsweredWithZeroOrLessAreNotHandled)
{
    ASSERT_TRUE(openOffscreen());
    auto* view = new KeyView(0);
    editor->getFrame()->addView(view);
    for (int32_t answer : {-1, 0, 1}) {
        view->answer = answer;
        // The host is told 1 only when the view's answer is positive; -1 and 0 both give 0.
        const VstIntPtr expected = answer > 0 ? 1 : 0;
        EXPECT_EQ(plugin->dispatcher(effEditKeyDown, 'a', 0, nullptr, 0.f), expected) << answer;
        EXPECT_EQ(plugin->dispatcher(effEditKeyUp, 'a', 0, nullptr, 0.f), expected) << answer;
    }
}

TEST(EditorBase, KnobModeIsSharedByEveryInstance)
{
    std::unique_ptr<Volantor2> first{createPluginWithEditor(nullptr)}, second{createPluginWithEditor(nullptr)};
    first->dispatcher(effSetEditKnobMode, 0, 1, nullptr, 0);
    // A knob mode set through one plug-in is read back from the other's editor, so the mode is
    // shared rather than kept per instance.
    EXPECT_EQ(static_cast<AEffGUIEditor*>(second->getEditor())->getKnobMode(), 1);
    second->dispatcher(effSetEditKnobMode, 0, 0, nullptr, 0);
    EXPECT_EQ(static_cast<AEffGUIEditor*>(first->getEditor())->getKnobMode(), 0);
}

namespace {

// Remembers the area each drawing pass asked for.
class AreaView : public CView
{
public:
    AreaView() : CView(CRect(0, 0, 820, 505)) {}
    // The area requested for each drawing pass is kept, so the test can see what the editor passed
    // down.
    void drawRect(CDrawContext*, const CRect& update) override { last = update; }
    void draw(CDrawContext*) override {}
    CRect last;
};

} // namespace

TEST_F(EditorTest, DrawingAReversedRectangleDrawsTheNormalisedArea)
{
    ASSERT_TRUE(openOffscreen());
    auto* view = new AreaView();
    editor->getFrame()->addView(view);
    ERect reversed = {200, 300, 100, 50}; // top, left, bottom, right
    // ERect is top, left, bottom, right, so {200, 300, 100, 50} has top below bottom and left
    // beyond right. It must reach the view as left 50, top 100, right 300, bottom 200, and null
    // must reach it as the whole window.
    editor->draw(&reversed);
    EXPECT_EQ(view->last, CRect(50, 100, 300, 200));
    editor->draw(nullptr);
    EXPECT_EQ(view->last, CRect(0, 0, 820, 505));
}

namespace {

// The left button with kControl is what the knobs treat as the Command-click.
CButtonState commandClick() { return CButtonState(kLButton | kControl); }

} // namespace

// Command-click returns a knob to its default and reports it to the plug-in.
TEST_F(EditorTest, EffectKnobsResetToTheirDefaults)
{
    ASSERT_TRUE(openOffscreen());
    struct Case
    {
        int tag;
        float expected;
    };
    for (const Case c : {Case{kMasterVolume, 1.f}, Case{kMasterTune, 0.5f}, Case{kPitchBendRange, 0.5f},
                         Case{kPhaserDepth, 0.f}, Case{kPhaserMix, 0.f}}) {
        SCOPED_TRACE(c.tag);
        // Each knob is first moved to 0.3 and given an idle, so the reset has a value that differs
        // from its default.
        plugin->setParameter(c.tag, 0.3f);
        idle();
        CControl* knob = editor->getControl(c.tag);
        ASSERT_NE(knob, nullptr);
        // The click lands 5 pixels inside the knob's top-left corner so that it falls on the knob.
        CPoint where(knob->getViewSize().left + 5, knob->getViewSize().top + 5);
        knob->onMouseDown(where, commandClick());
        knob->onMouseUp(where, commandClick());
        EXPECT_FLOAT_EQ(plugin->getParameter(c.tag), c.expected);
    }
}

TEST_F(EditorTest, EffectPanelsFollowAProgramChange)
{
    ASSERT_TRUE(openOffscreen());
    Program& program = plugin->getProgramAt(2);
    program.delay.values[1] = 0.8f; // feedback
    program.phaser.values[4] = 0.25f; // dry/wet
    program.masterTune = 0.75f;
    plugin->setProgram(2);
    idle();
    EXPECT_FLOAT_EQ(editor->getControl(delayIndex(kDelayFeedback))->getValue(), 0.8f);
    EXPECT_FLOAT_EQ(editor->getControl(kPhaserMix)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(editor->getControl(kMasterTune)->getValue(), 0.75f);
    // The delay's fourth button (tagged with the first index) and its last index have no control.
    EXPECT_EQ(editor->getControl(kInstrumentFirst), nullptr);
    EXPECT_EQ(editor->getControl(kDelayLast), nullptr);
}
