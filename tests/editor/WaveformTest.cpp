// The waveform area on the offscreen backend: zoom and scroll arithmetic,
// marker clicks and drags reported as loop-block parameters, the status
// line, safety without a sample, drawing, and the min/max summary that lets
// long samples show true peaks without stalling the window.
#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/Volantor2Editor.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "engine/Sample.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// The editor's rectangles.
const CRect kWaveArea(420, 0, 810, 250);
const CRect kBarArea(420, 250, 810, 270);
const CRect kStatusArea(420, 270, 810, 290);
constexpr CCoord kWaveLeft = 420;

// The edit gestures the host would see.
struct EditRecorder : VSTGUIEditorInterface
{
    std::vector<int> begins, ends;
    void beginEdit(int32_t index) override { begins.push_back(index); }
    void endEdit(int32_t index) override { ends.push_back(index); }
};

struct Recorder : IControlListener
{
    std::vector<std::pair<int, float>> changes; // tag, value
    void valueChanged(CControl* control) override { changes.emplace_back(control->getTag(), control->getValue()); }
};

// The frame the plug-in makes of a loop-point value.
int frameOf(float value, int frames) { return (int)((float)frames * value); }

// frames + 1 values, the last the guard.
std::vector<float> sine(int frames, double period = 1000)
{
    std::vector<float> v(frames + 1);
    for (int i = 0; i <= frames; ++i)
        v[i] = (float)(0.5 * std::sin(2 * M_PI * i / period));
    return v;
}

Instrument* newInstrument(std::vector<float>& data)
{
    auto* instrument = new Instrument(256, 44100);
    auto* sample = new Sample();
    sample->loadFromHeader(data.data(), (int)data.size(), 0);
    instrument->addSample(sample, true);
    return instrument;
}

CMouseEventResult down(CView* view, CCoord x, CCoord y, int32_t buttons)
{
    CPoint p(x, y);
    return view->onMouseDown(p, CButtonState(buttons));
}
CMouseEventResult moved(CView* view, CCoord x, CCoord y, int32_t buttons = kLButton)
{
    CPoint p(x, y);
    return view->onMouseMoved(p, CButtonState(buttons));
}
CMouseEventResult up(CView* view, CCoord x, CCoord y, int32_t buttons = kLButton)
{
    CPoint p(x, y);
    return view->onMouseUp(p, CButtonState(buttons));
}
bool wheel(WaveformDisplay* display, CCoord x, float distance, int32_t buttons = 0)
{
    return display->onWheel(CPoint(x, 100), distance, CButtonState(buttons));
}

// The true column extremes, as the display defines its columns.
std::pair<float, float> trueColumn(const std::vector<float>& data, int length, double zoom, int offset, int i)
{
    const int64_t first = offset + (int64_t)std::ceil(i * zoom);
    const int64_t end = offset + (int64_t)std::ceil((i + 1) * zoom);
    float high = 0.f, low = -0.f;
    if (end > length)
        return {0.f, 0.f};
    for (int64_t f = first; f < end; ++f) {
        high = std::max(high, data[(size_t)f]);
        low = std::min(low, data[(size_t)f]);
    }
    return {high, low};
}

// The four views as the editor places them, in an offscreen frame whose
// editor records the edit gestures.
class Waveform : public ::testing::Test
{
protected:
    EditRecorder edits;
    Recorder listener;
    std::vector<float> data;
    std::unique_ptr<Instrument> instrument;
    CFrame* frame = nullptr;
    WaveformDisplay* display = nullptr;
    LoopView* loop = nullptr;
    ScrollBar* bar = nullptr;
    StatusBar* status = nullptr;

    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 820, 505), &edits);
        ASSERT_TRUE(frame->open(nullptr, CFrame::PlatformType::kOffscreen));
        display = new WaveformDisplay(kWaveArea);
        frame->addView(display);
        loop = new LoopView(kWaveArea, display, &listener);
        frame->addView(loop);
        bar = new ScrollBar(kBarArea, display);
        frame->addView(bar);
        status = new StatusBar(kStatusArea, display);
        frame->addView(status);
    }
    void TearDown() override
    {
        frame->close();
        frame->forget();
    }

    // Shows a sample of `frames` frames of `values` (a sine by default).
    void show(int frames, std::vector<float> values = {})
    {
        display->dropInstrument(); // as the editor does before an instrument goes
        data = values.empty() ? sine(frames) : std::move(values);
        instrument.reset(newInstrument(data));
        display->setWaveform(instrument.get());
    }
    Sample* sample() { return instrument->peekSample(); }
    // Loop points in frames; the markers follow.
    void setLoop(bool looping, int start, int end, int play)
    {
        sample()->setLoopStyle(looping ? Sample::loop : Sample::noLoop);
        sample()->setLoopEnd(end);
        sample()->setLoopStart(start);
        sample()->setStartPlay(play);
        loop->updateLoopPosition();
    }
    CRect markerRect(int which) const { return loop->getMarker(which).rect; }
    void forgetReports()
    {
        listener.changes.clear();
        edits.begins.clear();
        edits.ends.clear();
    }
};

} // namespace

TEST_F(Waveform, ShowsTheWholeSampleAndZoomsAroundTheMouse)
{
    show(39000);
    EXPECT_DOUBLE_EQ(display->getFullZoom(), 100);
    EXPECT_DOUBLE_EQ(display->getZoom(), 100);
    EXPECT_EQ(display->getOffset(), 0);
    EXPECT_EQ(status->getText(StatusBar::kZoomField), "zoom : 1 / 1.00");
    EXPECT_EQ(bar->getHandle(), CRect(0, 2, 388, 20)); // the full width, less the outline

    const int loopUpdates = loop->getLoopUpdates();
    const int refreshes = status->getRefreshes();
    EXPECT_TRUE(wheel(display, kWaveLeft + 195, 1.f));
    EXPECT_DOUBLE_EQ(display->getZoom(), 78);
    EXPECT_EQ(display->getOffset(), 4290);
    EXPECT_EQ(status->getText(StatusBar::kZoomField), "zoom : 1 / 1.28");
    EXPECT_EQ(bar->getHandle(), CRect(42, 2, 42 + 304, 20));
    EXPECT_EQ(loop->getLoopUpdates(), loopUpdates + 1);
    EXPECT_GT(status->getRefreshes(), refreshes);

    // The two factors nearly undo each other.
    EXPECT_TRUE(wheel(display, kWaveLeft + 195, -1.f));
    EXPECT_NEAR(display->getZoom(), 100, 1e-3);
    EXPECT_EQ(display->getOffset(), 0);
}

TEST_F(Waveform, ZoomingOutAtTheRightEndStaysInsideTheSample)
{
    show(39000);
    for (double zoom : {50.0, 10.0, 1.5, 0.3})
        for (int column : {0, 195, 389}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " at column " << column);
            display->setView(zoom, INT_MAX); // the right end
            ASSERT_NEAR(display->getOffset() + display->getZoom() * 390, 39000, zoom);
            EXPECT_TRUE(wheel(display, kWaveLeft + column, -1.f));
            EXPECT_GT(display->getZoom(), zoom);
            EXPECT_GE(display->getOffset(), 0);
            EXPECT_LE(display->getOffset() + display->getZoom() * 390, 39000 + 1e-6);
        }
}

// Below half a notch nothing zooms, but the companions are brought up to date.
TEST_F(Waveform, SmallOrInvalidWheelDistancesOnlyUpdate)
{
    show(39000);
    display->setView(50, 1000);
    for (float distance :
         {0.4f, -0.4f, 0.49f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(distance);
        bar->setHandlePos(7);
        const int loopUpdates = loop->getLoopUpdates();
        const int refreshes = status->getRefreshes();
        EXPECT_TRUE(wheel(display, kWaveLeft + 100, distance));
        EXPECT_DOUBLE_EQ(display->getZoom(), 50);
        EXPECT_EQ(display->getOffset(), 1000);
        EXPECT_EQ(loop->getLoopUpdates(), loopUpdates + 1);
        EXPECT_GT(status->getRefreshes(), refreshes);
        EXPECT_EQ(bar->getHandle().left, 10); // offset / full zoom
    }
}

TEST_F(Waveform, CommandWheelSetsTheGainBetweenOneAnd16384)
{
    show(39000);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(wheel(display, kWaveLeft + 100, 1.f, kControl));
    EXPECT_DOUBLE_EQ(display->getGain(), 16384);
    EXPECT_DOUBLE_EQ(display->getZoom(), 100); // nothing else changes
    for (int i = 0; i < 20; ++i)
        wheel(display, kWaveLeft + 100, -1.f, kControl);
    EXPECT_DOUBLE_EQ(display->getGain(), 1);
}

// Less than one frame across the display is refused, and nothing else happens.
TEST_F(Waveform, ZoomInStopsAtOneFrameAcross)
{
    show(39000);
    display->setView(1.0 / 390, 500);
    const double zoom = display->getZoom();
    const int loopUpdates = loop->getLoopUpdates();
    EXPECT_TRUE(wheel(display, kWaveLeft + 100, 1.f));
    EXPECT_DOUBLE_EQ(display->getZoom(), zoom);
    EXPECT_EQ(display->getOffset(), 500);
    EXPECT_EQ(loop->getLoopUpdates(), loopUpdates);
}

TEST_F(Waveform, StatusNumbersAndFrames)
{
    const std::pair<double, const char*> numbers[] = {{150.3, "150"}, {12.5, "12.5"}, {9.99, "9.99"}, {99.4, "99"},
                                                      {10, "10.0"},   {100, "100"},   {1, "1.00"},    {NAN, "1.00"}};
    for (const auto& [factor, text] : numbers)
        EXPECT_EQ(StatusBar::formatZoom(factor), text) << factor;

    EXPECT_EQ(status->getText(StatusBar::kLoopStartField), "loop start: 0");
    show(39000);
    setLoop(true, 1000, 3000, 500);
    EXPECT_EQ(status->getText(StatusBar::kLoopStartField), "loop start: 1000");
    EXPECT_EQ(status->getText(StatusBar::kLoopEndField), "loop end: 3000");
    EXPECT_EQ(status->getText(StatusBar::kStartValueField), "start value: 500");
}

// "+" and "-" at the right end are one wheel step around the middle.
TEST_F(Waveform, StatusButtonsZoomAroundTheMiddle)
{
    show(39000);
    const CCoord right = kStatusArea.right - 5;
    EXPECT_EQ(down(status, right, 270 + 5, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(down(status, kWaveLeft + 100, 270 + 5, kLButton), kMouseEventHandled);
    EXPECT_DOUBLE_EQ(display->getZoom(), 100);

    EXPECT_EQ(down(status, right, 270 + 5, kLButton), kMouseEventHandled);
    EXPECT_DOUBLE_EQ(display->getZoom(), 78);
    EXPECT_EQ(display->getOffset(), 4290);
    EXPECT_EQ(down(status, right, 270 + 15, kLButton), kMouseEventHandled);
    EXPECT_NEAR(display->getZoom(), 100, 1e-3);
}

// The loop end marker last stood with its right edge at x = 300 (zoom 10);
// looping is off and the loop start marker's left edge is at x = 100.
TEST_F(Waveform, ModifiedClicksSetMarkers)
{
    show(39000);
    display->setView(10, 0);
    setLoop(true, 1000, 3000, 0);
    ASSERT_EQ(markerRect(LoopView::kLoopEnd).right, 300);
    ASSERT_EQ(markerRect(LoopView::kLoopStart).left, 100);
    setLoop(false, 1000, 3000, 0);
    ASSERT_FALSE(loop->getMarker(LoopView::kLoopEnd).visible);

    const int loopSwitch = instrumentIndex(0, Instrument::kLoop);
    struct Case
    {
        int32_t buttons;
        CCoord x;
        CMouseEventResult result;
        int point;     // the point reported, or -1
        int frame;     // at this frame
        bool switches; // looping switched on first
    };
    const Case cases[] = {
        {kLButton | kControl, 100, kMouseEventHandled, kLoopStartPoint, 1000, true},
        {kLButton | kControl, 299, kMouseEventHandled, kLoopStartPoint, 2990, true},
        {kLButton | kControl, 21, kMouseEventHandled, kLoopStartPoint, 210, true}, // 210 / 39000 reads back short
        {kLButton | kControl, 300, kMouseEventNotHandled, -1, 0, false},
        {kRButton | kControl, 101, kMouseEventHandled, kLoopEndPoint, 1010, true},
        {kRButton | kControl, 100, kMouseEventNotHandled, -1, 0, false},
        {kRButton | kControl, 40, kMouseEventNotHandled, -1, 0, false},
        {kLButton | kShift, 50, kMouseEventHandled, kStartPlayPoint, 500, false},
        {kRButton, 150, kMouseEventNotHandled, -1, 0, false},
        {kLButton | kRButton, 150, kMouseEventNotHandled, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " at " << c.x);
        forgetReports();
        EXPECT_EQ(down(loop, kWaveLeft + c.x, 120, c.buttons), c.result);
        up(loop, kWaveLeft + c.x, 120, c.buttons & (kLButton | kRButton));
        if (c.point < 0) {
            EXPECT_TRUE(listener.changes.empty());
            EXPECT_TRUE(edits.begins.empty());
            continue;
        }
        const int tag = loopIndex(0, c.point);
        ASSERT_EQ(listener.changes.size(), c.switches ? 2u : 1u);
        if (c.switches) {
            EXPECT_EQ(listener.changes[0], std::make_pair(loopSwitch, 1.f));
        }
        EXPECT_EQ(listener.changes.back().first, tag);
        EXPECT_EQ(frameOf(listener.changes.back().second, 39000), c.frame);
        EXPECT_EQ(edits.begins, std::vector<int>{tag});
        EXPECT_EQ(edits.ends, std::vector<int>{tag});
    }

    // A fresh overlay's loop end marker has its right edge at x = 12 and its
    // loop start marker its left edge at 0.
    auto* fresh = new LoopView(kWaveArea, display, &listener);
    frame->addView(fresh);
    EXPECT_EQ(fresh->getMarker(LoopView::kLoopEnd).rect, CRect(0, 230, 12, 250));
    EXPECT_EQ(down(fresh, kWaveLeft + 12, 120, kLButton | kControl), kMouseEventNotHandled);
    EXPECT_EQ(down(fresh, kWaveLeft, 120, kRButton | kControl), kMouseEventNotHandled);
    EXPECT_EQ(down(fresh, kWaveLeft + 11, 120, kLButton | kControl), kMouseEventHandled);
    up(fresh, kWaveLeft + 11, 120);
}

// At four pixels per frame a click lands on the frame it is in.
TEST_F(Waveform, ClicksSnapToWholeFramesWhenZoomedIn)
{
    show(39000);
    display->setView(0.25, 100);
    setLoop(true, 0, 38999, 0); // the loop end marker far right
    for (auto [x, frame] : {std::pair{100, 125}, {103, 125}, {104, 126}, {3, 100}}) {
        forgetReports();
        down(loop, kWaveLeft + x, 120, kLButton | kControl);
        up(loop, kWaveLeft + x, 120);
        ASSERT_FALSE(listener.changes.empty());
        EXPECT_EQ(frameOf(listener.changes.back().second, 39000), frame) << "x " << x;
    }
}

TEST_F(Waveform, DragsStopAtTheOtherMarker)
{
    show(39000);
    display->setView(10, 0);
    setLoop(true, 1000, 3000, 0);
    const int start = loopIndex(0, kLoopStartPoint), end = loopIndex(0, kLoopEndPoint);

    // The loop start marker, grabbed 5 pixels into it, pulled far right.
    EXPECT_EQ(down(loop, kWaveLeft + 105, 10, kLButton), kMouseEventHandled);
    EXPECT_EQ(moved(loop, kWaveLeft + 380, 10), kMouseEventHandled);
    ASSERT_FALSE(listener.changes.empty());
    EXPECT_EQ(listener.changes.back().first, start);
    EXPECT_EQ(frameOf(listener.changes.back().second, 39000), 2990); // x = 299
    up(loop, kWaveLeft + 380, 10);

    // The loop end marker, pulled far left: its right edge stops at 101.
    forgetReports();
    EXPECT_EQ(down(loop, kWaveLeft + 290, 240, kLButton), kMouseEventHandled);
    moved(loop, kWaveLeft, 240);
    ASSERT_FALSE(listener.changes.empty());
    EXPECT_EQ(listener.changes.back().first, end);
    EXPECT_EQ(frameOf(listener.changes.back().second, 39000), 1010);
    up(loop, kWaveLeft, 240);
    EXPECT_EQ(edits.begins, std::vector<int>{end});
    EXPECT_EQ(edits.ends, std::vector<int>{end});

    // A click on no marker reports nothing.
    forgetReports();
    EXPECT_EQ(down(loop, kWaveLeft + 200, 120, kLButton), kMouseEventHandled);
    moved(loop, kWaveLeft + 250, 120);
    up(loop, kWaveLeft + 250, 120);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(edits.begins.empty());
}

// The loop end and start-position markers share the bottom edge: the loop
// end marker wins while it is shown.
TEST_F(Waveform, OverlappingMarkersPreferTheShownLoopEnd)
{
    show(39000);
    display->setView(10, 0);
    for (bool looping : {true, false}) {
        setLoop(true, 1000, 3000, 2880); // both at x = 288 .. 300
        setLoop(looping, 1000, 3000, 2880);
        forgetReports();
        down(loop, kWaveLeft + 290, 240, kLButton);
        up(loop, kWaveLeft + 290, 240);
        EXPECT_EQ(edits.begins, std::vector<int>{loopIndex(0, looping ? kLoopEndPoint : kStartPlayPoint)});
    }
}

TEST_F(Waveform, ScrollBarJumpsAndDrags)
{
    show(39000);
    display->setView(50.0 / 390 * 100, 10000);
    bar->setHandleWidth(50);
    bar->setHandlePos(100);

    EXPECT_EQ(down(bar, kWaveLeft + 0, 260, kLButton), kMouseEventHandled);
    up(bar, kWaveLeft + 0, 260);
    EXPECT_EQ(bar->getHandle(), CRect(0, 2, 50, 20));
    EXPECT_EQ(display->getOffset(), 0);

    // Right of the handle: its right edge comes to the click.
    down(bar, kWaveLeft + 300, 260, kLButton);
    up(bar, kWaveLeft + 300, 260);
    EXPECT_EQ(bar->getHandle().left, 250);
    EXPECT_EQ(display->getOffset(), 25000);

    // Dragged past the end, it stops there and so does the view.
    down(bar, kWaveLeft + 260, 260, kLButton);
    EXPECT_TRUE(bar->isDragging());
    moved(bar, kWaveLeft + 400, 260);
    EXPECT_EQ(bar->getHandle().left, 340);
    EXPECT_LE(display->getOffset() + display->getZoom() * 390, 39000 + 1e-6);
    EXPECT_EQ(up(bar, kWaveLeft + 400, 260, kRButton), kMouseEventNotHandled);
    up(bar, kWaveLeft + 400, 260);
    EXPECT_FALSE(bar->isDragging());
}

// Marker moves travel through the editor to the plug-in as automated
// loop-block parameter changes, and the markers follow the stored points.
TEST_F(Waveform, MarkersReachThePlugin)
{
    VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
    std::vector<float> frames = sine(39000);
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    auto* editor = static_cast<Volantor2Editor*>(plugin->getEditor());
    ASSERT_NE(editor, nullptr);
    plugin->getRack(0)->clear();
    Instrument* shown = newInstrument(frames);
    ASSERT_TRUE(plugin->getRack(0)->addInstrument(shown)); // the rack owns it now
    Sample* points = shown->peekSample();

    CFrame* window = new CFrame(CRect(0, 0, 820, 505), editor);
    ASSERT_TRUE(window->open(nullptr, CFrame::PlatformType::kOffscreen));
    auto* view = new WaveformDisplay(kWaveArea);
    window->addView(view);
    auto* markers = new LoopView(kWaveArea, view, editor);
    window->addView(markers);
    view->setWaveform(shown);
    view->setView(10, 0);
    // The loop end marker last placed while looping, far right.
    const int loopSwitch = instrumentIndex(0, Instrument::kLoop);
    plugin->setParameter(loopSwitch, 1.f);
    markers->updateLoopPosition();
    plugin->setParameter(loopSwitch, 0.f);
    markers->updateLoopPosition();

    // Command-click: looping on, loop start at the click; dragged on to x = 250.
    down(markers, kWaveLeft + 100, 120, kLButton | kControl);
    EXPECT_EQ(points->getLoopStyle(), Sample::loop);
    EXPECT_EQ(points->getLoopStart(), 1000);
    moved(markers, kWaveLeft + 201, 120);
    EXPECT_EQ(points->getLoopStart(), 2010); // a frame whose plain fraction reads back one short
    moved(markers, kWaveLeft + 250, 120);
    up(markers, kWaveLeft + 250, 120);
    EXPECT_EQ(points->getLoopStart(), 2500);
    EXPECT_NEAR(plugin->getParameter(loopIndex(0, kLoopStartPoint)), 2500.f / 39000, 1e-6);

    down(markers, kWaveLeft + 300, 120, kRButton | kControl);
    up(markers, kWaveLeft + 300, 120, kRButton);
    EXPECT_EQ(points->getLoopEnd(), 3000);
    EXPECT_EQ(markers->getMarker(LoopView::kLoopEnd).rect.right, 300);

    // Shift-click leaves looping as it is.
    plugin->setParameter(loopSwitch, 0.f);
    down(markers, kWaveLeft + 50, 120, kLButton | kShift);
    up(markers, kWaveLeft + 50, 120);
    EXPECT_EQ(points->getStartPlay(), 500);
    EXPECT_EQ(points->getLoopStyle(), Sample::noLoop);

    window->close();
    window->forget();
}

// Parameters follow the instrument's rack position.
TEST_F(Waveform, ParameterIdsFollowTheRackPosition)
{
    EXPECT_EQ(loop->getParamId(LoopView::kLoopStart), 0); // no instrument
    show(39000);
    instrument->setId(3);
    display->updateInstruId();
    EXPECT_EQ(display->getSlot(), 3);
    for (int which : {0, 1, 2})
        EXPECT_EQ(loop->getParamId(which), loopIndex(3, which));
    EXPECT_EQ(loop->getParamId(3), 0);
    loop->activateLoop();
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].first, instrumentIndex(3, Instrument::kLoop));
    // Already looping: nothing to switch.
    setLoop(true, 0, 100, 0);
    loop->activateLoop();
    EXPECT_EQ(listener.changes.size(), 1u);
}

// Nothing shown, an empty sample, a dropped instrument, odd sample values:
// every handler answers and nothing is reported.
TEST_F(Waveform, EmptyAndDroppedDisplaysAreSafe)
{
    auto exercise = [&](const char* what) {
        SCOPED_TRACE(what);
        forgetReports();
        EXPECT_FALSE(wheel(display, kWaveLeft + 100, 1.f));
        display->moveWaveform(100);
        display->setView(NAN, -5);
        for (int32_t buttons : {(int32_t)kLButton, kLButton | kControl, kRButton | kControl, kLButton | kShift}) {
            down(loop, kWaveLeft + 5, 240, buttons);
            moved(loop, kWaveLeft + 300, 240);
            up(loop, kWaveLeft + 300, 240);
        }
        down(bar, kWaveLeft + 300, 260, kLButton);
        up(bar, kWaveLeft + 300, 260);
        down(status, kStatusArea.right - 5, 275, kLButton);
        EXPECT_TRUE(listener.changes.empty());
        EXPECT_TRUE(edits.begins.empty());
        EXPECT_EQ(edits.begins.size(), edits.ends.size());
        frame->getOffscreen()->render();
    };

    exercise("nothing shown");
    EXPECT_EQ(status->getText(StatusBar::kLoopEndField), "loop end: 0");
    display->setWaveform(nullptr);
    EXPECT_EQ(display->getInstrument(), nullptr);

    std::vector<float> one = {0.5f};
    std::unique_ptr<Instrument> empty{newInstrument(one)};
    display->setWaveform(empty.get());
    EXPECT_EQ(display->getInstrument(), empty.get());
    EXPECT_FALSE(display->hasSample());
    EXPECT_DOUBLE_EQ(display->getZoom(), 1);
    exercise("an empty sample");

    // Peaks stay drawn after the drop; the markers hide at their next update.
    show(39000);
    setLoop(true, 1000, 3000, 0);
    const std::vector<float> peaks(display->getMaxPeaks(), display->getMaxPeaks() + 390);
    display->dropInstrument();
    EXPECT_EQ(display->getInstrument(), nullptr);
    EXPECT_EQ(std::vector<float>(display->getMaxPeaks(), display->getMaxPeaks() + 390), peaks);
    EXPECT_EQ(display->getSummaryBytes(), 0u);
    EXPECT_TRUE(loop->getMarker(LoopView::kLoopEnd).visible);
    loop->updateLoopPosition();
    for (int which : {0, 1, 2})
        EXPECT_FALSE(loop->getMarker(which).visible);
    exercise("a dropped instrument");
    EXPECT_EQ(status->getText(StatusBar::kLoopStartField), "loop start: 0");

    // Clearing empties everything and gives the handle the full width.
    show(39000);
    display->setView(10, 500);
    display->clearAndUpdateLoop();
    EXPECT_EQ(display->getInstrument(), nullptr);
    EXPECT_EQ(display->getLength(), 0);
    EXPECT_DOUBLE_EQ(display->getZoom(), 1);
    EXPECT_EQ(bar->getHandle(), CRect(0, 2, 388, 20));
    EXPECT_EQ(display->getMaxPeaks()[10], 0.f);

    // Not-a-number, infinite and huge values are drawn without harm.
    std::vector<float> odd = sine(1000);
    odd[10] = NAN;
    odd[20] = INFINITY;
    odd[30] = -1e30f;
    show(1000, odd);
    for (int i = 0; i < 15; ++i)
        wheel(display, kWaveLeft + 100, 1.f, kControl);
    display->setView(0.5, 0);
    frame->getOffscreen()->render();
    for (int i = 0; i < 390; ++i)
        EXPECT_FALSE(std::isnan(display->getMinPeaks()[i]));
}

TEST_F(Waveform, DrawsTheStrokesInsideTheDisplayOnly)
{
    OffscreenFrame* screen = frame->getOffscreen();
    auto green = [&](int x, int y) {
        const int p = (int)screen->pixel(x, y);
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return g >= r + 8 && g >= b + 8;
    };
    // A full-scale square wave: columns reach half the height either way.
    std::vector<float> square(39001);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 0.5f : -0.5f;
    show(39000, square);
    screen->render();
    EXPECT_TRUE(green(420 + 200, 125 - 40)); // within +-0.5 of the middle (62 px)
    EXPECT_TRUE(green(420 + 200, 125 + 40));
    EXPECT_FALSE(green(420 + 200, 125 - 80)); // beyond it
    for (int i = 0; i < 3; ++i)
        wheel(display, kWaveLeft + 100, 1.f, kControl); // gain 8: past the edges, clipped there
    screen->render();
    EXPECT_TRUE(green(420 + 200, 2));
    EXPECT_FALSE(green(420 + 200, 300)); // below the status line
    EXPECT_FALSE(green(419, 100));       // the first stroke starts a pixel left of the display
}

// A long sample first shows estimated peaks; idle passes build its min/max
// summary, and the columns then hold the true extremes at any zoom.
TEST_F(Waveform, SummaryBuildsInSlicesAndGivesTruePeaks)
{
    const int frames = 1 << 20;
    std::vector<float> values(frames + 1);
    for (int i = 0; i <= frames; ++i)
        values[i] = (float)(0.3 * std::sin(i * 0.001)) + (i % 1237 == 611 ? 0.6f : 0.f) -
                    (i % 1543 == 771 ? 0.65f : 0.f); // spikes the estimate steps over
    display->setSliceFrames(1 << 16);
    show(frames, values);
    EXPECT_TRUE(display->isSummaryPending());

    auto mismatches = [&]() {
        int count = 0;
        for (int i = 0; i < 390; ++i) {
            const auto [high, low] = trueColumn(data, frames, display->getZoom(), display->getOffset(), i);
            if (display->getMaxPeaks()[i] != high || display->getMinPeaks()[i] != low)
                ++count;
        }
        return count;
    };
    EXPECT_GT(mismatches(), 0);

    int passes = 0;
    while (display->idle() && passes < 1000)
        ++passes;
    EXPECT_TRUE(display->isSummaryComplete());
    EXPECT_GE(passes, 10);
    EXPECT_EQ(mismatches(), 0);

    for (float step : {1.f, 1.f, 1.f, -1.f}) {
        wheel(display, kWaveLeft + 123, step);
        EXPECT_EQ(mismatches(), 0) << "zoom " << display->getZoom();
    }
    display->moveWaveform(77);
    EXPECT_EQ(mismatches(), 0);
}

// The display's own timer builds the summary from the frame's idle; showing
// another instrument or dropping this one abandons it.
TEST_F(Waveform, TimerDrivesTheSummaryWhichFollowsTheInstrument)
{
    uint64_t now = 0;
    CVSTGUITimer::setClock([&] { return now; });
    display->setSliceFrames(1 << 16);
    show(1 << 20);
    std::vector<float> otherData = sine(1 << 19);
    std::unique_ptr<Instrument> other{newInstrument(otherData)};

    display->setWaveform(other.get());
    EXPECT_TRUE(display->isSummaryPending());
    EXPECT_LT(display->getSummaryBytes(), (size_t)((1 << 20) / 256 * 8));
    for (int i = 0; i < 100 && display->isSummaryPending(); ++i) {
        now += 10;
        frame->idle();
    }
    EXPECT_TRUE(display->isSummaryComplete());

    show(1 << 20);
    EXPECT_TRUE(display->isSummaryPending());
    display->dropInstrument();
    EXPECT_FALSE(display->isSummaryPending());
    EXPECT_EQ(display->getSummaryBytes(), 0u);
    EXPECT_FALSE(display->idle());
    CVSTGUITimer::setClock(nullptr);
}
