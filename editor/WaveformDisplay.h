// The waveform area: the display of the shown instrument's first sample, the
// loop markers lying over it, its scroll bar and its status line. All of it
// runs on the GUI thread.
#pragma once

#include "vstgui/vstgui.h"

#include <cstdint>
#include <string>
#include <vector>

class Instrument;
class LoopView;
class ScrollBar;
class StatusBar;

// One vertical stroke per pixel column, zoomed with the wheel around the
// mouse and magnified vertically with Command-wheel.
//
// Column i of a view from frame `offset` at `zoom` frames per pixel covers
// frames offset + ceil(i * zoom) up to (not including) offset + ceil((i + 1) * zoom);
// its maximum starts at 0 and its minimum at -0. Until the sample's min/max
// summary is complete a column is estimated from about 200 of its frames;
// afterwards it holds the true extremes. The summary is built in slices by a
// timer the display owns, fired from the frame's idle.
class WaveformDisplay : public VSTGUI::CView
{
public:
    static constexpr int kCapacity = 8192;
    static constexpr double kMaxGain = 16384;
    // Frames the summary reads per idle pass: a few milliseconds of work.
    static constexpr int kSliceFrames = 1 << 22;

    explicit WaveformDisplay(const VSTGUI::CRect& size);
    ~WaveformDisplay() override;
    WaveformDisplay(const WaveformDisplay&) = delete;
    WaveformDisplay& operator=(const WaveformDisplay&) = delete;

    // Shows the instrument's first sample whole. The instrument must stay
    // alive until dropInstrument, clear or clearAndUpdateLoop.
    void setWaveform(Instrument* instrument);
    // Forgets the instrument and the peaks: an empty display.
    void clear();
    // As clear, and the markers, the scroll handle and the status line follow.
    void clearAndUpdateLoop();
    // Lets go of the instrument (it is about to go away); the peaks stay drawn,
    // the markers hide at their next update.
    void dropInstrument();
    // Scrolls to where a scroll handle with its left edge at `position` points.
    void moveWaveform(int position);
    void loopChanged();
    // The instrument moved in the rack.
    void updateInstruId();
    // Shows `zoom` frames per pixel from frame `offset`, both kept inside the sample.
    void setView(double zoom, int offset);

    // Fill the peak arrays: from frame 0; from `offset` for one view width;
    // one frame per column when a frame is wider than a pixel.
    void processPeak();
    void processPeak2();
    void processZoom2();

    void setScrollbar(ScrollBar* bar);
    void setStatusBar(StatusBar* bar);
    void setLoopView(LoopView* view);

    // One bounded slice of the summary; true while more remains. The display's
    // own timer calls it; callers may drive it too.
    bool idle();
    // A summary for `frames` frames per pass; at least one block.
    void setSliceFrames(int frames);
    bool isSummaryComplete() const { return summaryComplete; }
    bool isSummaryPending() const { return buffer && !summaryComplete; }
    size_t getSummaryBytes() const;

    void draw(VSTGUI::CDrawContext* context) override;
    void setDirty(bool state = true) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override;

    Instrument* getInstrument() const { return instrument; }
    int getSlot() const { return slot; }
    // A sample is there to read: zoom and scroll work.
    bool hasSample() const { return buffer != nullptr && length > 0; }
    int getLength() const { return length; }
    double getZoom() const { return zoom; }
    double getFullZoom() const { return fullZoom; }
    int getOffset() const { return offset; }
    double getGain() const { return gain; }
    // The pixel columns, the view's width within 1..kCapacity.
    int getColumns() const;
    const float* getMaxPeaks() const { return maxPeaks; }
    const float* getMinPeaks() const { return minPeaks; }
    LoopView* getLoopView() const { return loopView; }
    ScrollBar* getScrollBar() const { return scrollBar; }
    StatusBar* getStatusBar() const { return statusBar; }

private:
    // Min/max of blocks of 256 frames, then of 16 such blocks, then of 16 of those.
    static constexpr int kLevels = 3;
    static constexpr int kBlockShift = 8;
    static constexpr int kFanShift = 4;

    void resetView();
    void abandonSummary();
    void startSummary();
    void summarize(int64_t frames);
    void finishSummary();
    void rangePeaks(int64_t first, int64_t end, float& high, float& low) const;
    void blockPeaks(int level, int64_t first, int64_t end, float& high, float& low) const;
    // Columns from `start`, at most `count`; the number stored.
    int exactColumns(int64_t start, int count);
    int sampledColumns(int64_t start, int count);
    int spreadColumns(int64_t start, int count);
    void zeroFrom(int column);
    void updateCompanions();

    float* maxPeaks;
    float* minPeaks;
    int capacity = kCapacity;
    const float* buffer = nullptr; // the shown sample's first channel, not owned
    int length = 0;
    double fullZoom = 1;
    double zoom = 1;
    int offset = 0;
    double gain = 1;
    ScrollBar* scrollBar = nullptr;
    StatusBar* statusBar = nullptr;
    LoopView* loopView = nullptr;
    Instrument* instrument = nullptr;
    int slot = 0;

    std::vector<float> levelMax[kLevels], levelMin[kLevels];
    int64_t summarized = 0; // frames read into the first level
    bool summaryComplete = false;
    int sliceFrames = kSliceFrames;
    VSTGUI::CVSTGUITimer* timer;
};

// The three markers over the display: loop start, loop end and start
// position. Dragging them or setting them with modified clicks reports the
// loop-block parameter of the shown instrument to the listener, as one edit
// gesture per drag.
class LoopView : public VSTGUI::CControl
{
public:
    enum Which { kLoopStart = 0, kLoopEnd = 1, kStartPosition = 2 };
    static constexpr int kMarkerWidth = 12;
    static constexpr int kMarkerHeight = 20;

    struct Marker
    {
        VSTGUI::CRect rect; // view coordinates
        bool visible = false;
        bool dragging = false;
        int grab = 0;
    };

    LoopView(const VSTGUI::CRect& size, WaveformDisplay* display, VSTGUI::IControlListener* listener);
    ~LoopView() override;

    // Places the markers from the sample.
    void updateLoopPosition();
    // Reports a new frame position of marker `which`.
    void loopChanged(int which, int position);
    // Switches the instrument's looping on if it is off.
    void activateLoop();
    // The loop-block parameter of marker `which`, or 0 without an instrument.
    int getParamId(int which) const;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override;

    const Marker& getMarker(int which) const;
    WaveformDisplay* getDisplay() const { return display; }
    // Calls of updateLoopPosition so far.
    int getLoopUpdates() const { return loopUpdates; }

private:
    friend class WaveformDisplay;

    Marker& marker(int which);
    int snap(int x) const;
    void beginDrag(int which);
    Instrument* shownInstrument() const;

    Marker startMarker, endMarker, playMarker;
    WaveformDisplay* display;
    int editTag = -1; // the parameter whose edit gesture is open
    int loopUpdates = 0;
};

// The visible part of the sample as a handle; clicking beside the handle
// jumps, dragging it scrolls.
class ScrollBar : public VSTGUI::CView
{
public:
    ScrollBar(const VSTGUI::CRect& size, WaveformDisplay* display);
    ~ScrollBar() override;

    void setHandleWidth(int width);
    void setHandlePos(int position);
    const VSTGUI::CRect& getHandle() const { return handle; }
    bool isDragging() const { return dragging; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

private:
    friend class WaveformDisplay;

    int barWidth() const;
    void moveHandleTo(int left);

    VSTGUI::CRect handle{0, 2, 50, 20}; // view coordinates
    bool dragging = false;
    int lastX = 0;
    WaveformDisplay* display;
};

// The marker positions in frames and the zoom factor, with "+" and "-"
// buttons that zoom around the middle of the display.
class StatusBar : public VSTGUI::CView
{
public:
    enum Field { kLoopStartField = 0, kLoopEndField, kStartValueField, kZoomField };

    StatusBar(const VSTGUI::CRect& size, WaveformDisplay* display);
    ~StatusBar() override;

    // The text of one field as drawn.
    std::string getText(Field field) const;
    // "%.2f" below 10, "%.0f" above 99, "%.1f" between.
    static std::string formatZoom(double factor);

    void draw(VSTGUI::CDrawContext* context) override;
    void setDirty(bool state = true) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // Times it was marked dirty.
    int getRefreshes() const { return refreshes; }

private:
    friend class WaveformDisplay;

    WaveformDisplay* display;
    int refreshes = 0;
};
