/*
 * Shows a sample's first channel as a min/max waveform and keeps three companion views in step
 * with it. WaveformDisplay fills per-column peak arrays from the sample buffer at a zoom (frames
 * per column) and an offset (first frame shown). At zoom 1 or more it reads a block min/max
 * summary that its timer builds in slices, using sparse estimates until the summary is complete.
 * Below zoom 1 it spreads single frames over several columns. LoopView turns marker drags into
 * parameter edits, ScrollBar maps its handle to the offset, and StatusBar prints the loop points
 * and the zoom. The display and each companion hold raw pointers to each other, set in the
 * companions' constructors and cleared by whichever side is destroyed first.
 */
#include "editor/WaveformDisplay.h"

#include "core/ParameterLayout.h"
#include "engine/Instrument.h"
#include "engine/Sample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// sampledColumns steps through the frames zoom / kZoomDividend at a time: at zoom 1000 that is
// every fifth frame, 200 reads per column.
constexpr int kZoomDividend = 200; // frames read per column at most, about
// 0.78 * 1.28205 is within about 1e-6 of 1, so one step in followed by one step out nearly
// restores the zoom.
constexpr double kZoomIn = 0.78;
constexpr double kZoomOut = 1.28205;
constexpr int kPixelLimit = 1000000; // far outside any view, well inside cairo's range

// (int)v without undefined behaviour: NaN is 0, out-of-range values saturate.
int toInt(double v)
{
    // The comparison is false only for NaN.
    if (!(v == v))
        return 0;
    if (v >= (double)INT_MAX)
        return INT_MAX;
    if (v <= (double)INT_MIN)
        return INT_MIN;
    return (int)v;
}

// A pixel position: markers and strokes far outside the view are only clipped.
int toPixel(double v) { return std::clamp(toInt(v), -kPixelLimit, kPixelLimit); }

// True when getButtonState reports the left button and no other button.
bool isLeftOnly(const CButtonState& buttons) { return buttons.getButtonState() == kLButton; }

// Min/max of n frames; NaN frames are passed over. Eight lanes so that the
// compiler keeps them in vector registers.
void blockMinMax(const float* frames, int n, float& high, float& low)
{
    // Lanes start at the infinities, so any real frame replaces them; a NaN fails both comparisons
    // and is passed over. With n = 0 the result is high = -inf and low = +inf. With n = 20, two
    // eight-frame passes take 16 frames and lane 0 takes the last 4.
    float hi[8], lo[8];
    for (int k = 0; k < 8; ++k) {
        hi[k] = -INFINITY;
        lo[k] = INFINITY;
    }
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k) {
            const float v = frames[j + k];
            hi[k] = v > hi[k] ? v : hi[k];
            lo[k] = v < lo[k] ? v : lo[k];
        }
    for (; j < n; ++j) {
        const float v = frames[j];
        hi[0] = v > hi[0] ? v : hi[0];
        lo[0] = v < lo[0] ? v : lo[0];
    }
    // The eight lanes are folded into a single pair.
    high = hi[0];
    low = lo[0];
    for (int k = 1; k < 8; ++k) {
        high = hi[k] > high ? hi[k] : high;
        low = lo[k] < low ? lo[k] : low;
    }
}

// The sample whose points the markers show; one without frames has none.
Sample* pointsOf(Instrument* instrument)
{
    Sample* sample = instrument ? instrument->peekSample() : nullptr;
    return sample && sample->getFrames() > 0 ? sample : nullptr;
}

// Row coverage of the triangle (0, from), (1, from), (1, to) in one column of
// an A8 mask: full width at `from`, narrowing to nothing at `to`.
void coverColumn(unsigned char* column, int stride, int rows, double from, double to)
{
    // A zero-height triangle covers nothing. A negative height, with from below to, is handled by
    // the same formula.
    const double height = to - from;
    if (height == 0)
        return;
    const double low = std::min(from, to), high = std::max(from, to);
    // floor and ceil include rows that are only partly covered, limited to the mask's rows.
    // Example: from 10 and to 12.5 give rows 10, 11 and 12 with areas 0.8, 0.4 and 0.05, written
    // as 204, 102 and 13. Together they cover 1.25, half of 2.5.
    const int first = std::max(0, (int)std::floor(low));
    const int last = std::min(rows, (int)std::ceil(high));
    for (int row = first; row < last; ++row) {
        const double y1 = std::max<double>(row, low), y2 = std::min<double>(row + 1, high);
        // The integral of the width 1 - (y - from) / height over the row.
        const double area = (y2 - y1) - ((y2 - from) * (y2 - from) - (y1 - from) * (y1 - from)) / (2 * height);
        // Rows outside the triangle keep what the surface holds; a fresh cairo image surface
        // starts at zero coverage.
        column[(size_t)row * stride] = (unsigned char)std::lround(std::clamp(area, 0.0, 1.0) * 255);
    }
}

// A gradient colour stop, with position running from 0 at the view's top to 1 at its bottom.
struct Stop
{
    double position;
    CColor colour;
};

// A vertical gradient over the display's height, painted through `mask`.
void paintThrough(CDrawContext* context, cairo_surface_t* mask, int left, int top, int h,
                  std::initializer_list<Stop> stops)
{
    // The fill goes straight through cairo, so the colour's alpha is multiplied by the context's
    // global alpha to keep it in effect.
    cairo_t* cr = context->getCairo();
    cairo_pattern_t* gradient = cairo_pattern_create_linear(left, top, left, top + h);
    for (const Stop& stop : stops)
        cairo_pattern_add_color_stop_rgba(gradient, stop.position, stop.colour.red / 255.0, stop.colour.green / 255.0,
                                          stop.colour.blue / 255.0,
                                          stop.colour.alpha / 255.0 * context->getGlobalAlpha());
    // save and restore keep this source pattern out of later drawing on the same context.
    cairo_save(cr);
    cairo_set_source(cr, gradient);
    // The mask's origin is placed at the view's top-left, matching the columns written in draw.
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
    cairo_pattern_destroy(gradient);
}

// The plug-in reads a loop point back as (int)(frames * value) in single
// precision, which often lands one frame short: take the next value up when
// it gives the frame itself.
float pointValue(int position, int frames)
{
    // Tries up to three one-ulp steps upward. It stops before any value that would read back past
    // the frame, so the result reads back to the frame or stays the largest value that does not
    // overshoot.
    float value = (float)position / (float)frames;
    for (int k = 0; k < 3 && toInt((float)frames * value) < position; ++k) {
        const float next = std::nextafter(value, 2.f);
        if (toInt((float)frames * next) > position)
            break;
        value = next;
    }
    return value;
}

} // namespace

// ---- WaveformDisplay ----

WaveformDisplay::WaveformDisplay(const CRect& size)
    : CView(size), maxPeaks(new float[kCapacity]()), minPeaks(new float[kCapacity]()),
      timer(new CVSTGUITimer([this](CVSTGUITimer*) { idle(); }, 1, false))
{
}

WaveformDisplay::~WaveformDisplay()
{
    // Stopped before release, so the timer's lambda, which calls idle on this object, does not run
    // again.
    timer->stop();
    timer->forget();
    // The frame may release the companions after the display.
    if (loopView && loopView->display == this)
        loopView->display = nullptr;
    if (scrollBar && scrollBar->display == this)
        scrollBar->display = nullptr;
    if (statusBar && statusBar->display == this)
        statusBar->display = nullptr;
    delete[] maxPeaks;
    delete[] minPeaks;
}

// The view width is limited to the peak arrays' capacity and is never below 1, so the divisions by
// the column count elsewhere stay defined.
int WaveformDisplay::getColumns() const { return std::clamp(toInt(getWidth()), 1, capacity); }

void WaveformDisplay::resetView()
{
    // Zero peaks draw a flat line. Zoom 1 and offset 0 are the neutral view used when no sample is
    // shown.
    std::fill(maxPeaks, maxPeaks + capacity, 0.f);
    std::fill(minPeaks, minPeaks + capacity, 0.f);
    abandonSummary();
    buffer = nullptr;
    length = 0;
    zoom = fullZoom = 1;
    offset = 0;
}

// A null instrument, the one already shown, one without a sample, or one whose channel 0 has no
// buffer is ignored, and the previous picture stays. fullZoom fits the whole sample into the
// width: 44100 frames in 441 columns give 100 frames per column.
void WaveformDisplay::setWaveform(Instrument* shown)
{
    if (!shown || shown == instrument)
        return;
    Sample* sample = shown->peekSample();
    if (!sample)
        return;
    const float* channel = sample->getBuffer(0);
    if (!channel)
        return;
    instrument = shown;
    // The instrument's id is recorded in slot at the time it is shown; updateInstruId refreshes
    // it.
    slot = shown->getId();
    resetView();
    // An empty sample is shown as an empty display.
    if (sample->getFrames() > 0) {
        buffer = channel;
        length = sample->getFrames();
        zoom = fullZoom = (double)length / getColumns();
        startSummary();
    }
    // Runs for an empty sample too, where it zeroes every column.
    processPeak();
    updateCompanions();
    setDirty(true);
}

void WaveformDisplay::clear()
{
    resetView();
    // The instrument may be destroyed from now on.
    instrument = nullptr;
    setDirty(true);
}

// Clears the view and resets the companions: the handle goes back to the left and spans the full
// width.
void WaveformDisplay::clearAndUpdateLoop()
{
    clear();
    if (loopView)
        loopView->updateLoopPosition();
    if (scrollBar) {
        scrollBar->setHandlePos(0);
        scrollBar->setHandleWidth(getColumns());
    }
    if (statusBar)
        statusBar->setDirty(true);
}

// Keeps the peaks, length and zoom, so the last picture stays on screen, but reads the buffer no
// more and stops the summary.
void WaveformDisplay::dropInstrument()
{
    instrument = nullptr;
    buffer = nullptr;
    abandonSummary();
    if (statusBar)
        statusBar->setDirty(true);
}

// position is a scroll-bar pixel, and multiplying by fullZoom makes it a frame. Example: fullZoom
// 100, zoom 10, width 441: position 50 gives offset 5000. The largest offset is 441 * 100 - 10 *
// 441 = 39690, which keeps the view's end at the sample's end.
void WaveformDisplay::moveWaveform(int position)
{
    if (!hasSample())
        return;
    const int width = getColumns();
    offset = toInt(position * fullZoom);
    if (offset + zoom * width > width * fullZoom)
        offset = toInt(width * fullZoom - zoom * width);
    offset = std::max(offset, 0);
    processPeak2();
    if (loopView)
        loopView->updateLoopPosition();
    setDirty(true);
}

void WaveformDisplay::loopChanged()
{
    if (statusBar)
        statusBar->setDirty(true);
}

// A slot marked for delete keeps the last id that was read.
void WaveformDisplay::updateInstruId()
{
    if (instrument && !instrument->isMarkedForDelete())
        slot = instrument->getId();
}

// A non-finite zoom falls back to the full view. Zoom runs from 1 / width (one frame across every
// column) to fullZoom. The offset is limited so the view ends at the sample's end at the latest.
void WaveformDisplay::setView(double newZoom, int newOffset)
{
    if (!hasSample())
        return;
    const int width = getColumns();
    if (!std::isfinite(newZoom))
        newZoom = fullZoom;
    zoom = std::clamp(newZoom, 1.0 / width, fullZoom);
    offset = std::clamp(newOffset, 0, std::max(0, toInt(length - zoom * width)));
    processPeak2();
    updateCompanions();
    setDirty(true);
}

// Fills the columns from frame 0 across the whole capacity and ignores the offset; processPeak2 is
// the variant that follows the offset.
void WaveformDisplay::processPeak()
{
    if (!hasSample()) {
        zeroFrom(0);
        return;
    }
    // A frame wider than a pixel is spread as processZoom2 does, so that the
    // strokes line up with the markers.
    int stored;
    if (zoom < 1)
        stored = spreadColumns(0, capacity);
    else
        stored = summaryComplete ? exactColumns(0, capacity) : sampledColumns(0, capacity);
    zeroFrom(stored);
}

// Recomputes only the visible columns from the current offset, then zeroes the rest.
void WaveformDisplay::processPeak2()
{
    if (!hasSample())
        return;
    if (zoom < 1) {
        processZoom2();
        return;
    }
    const int width = getColumns();
    zeroFrom(summaryComplete ? exactColumns(offset, width) : sampledColumns(offset, width));
}

void WaveformDisplay::processZoom2()
{
    if (!hasSample())
        return;
    zeroFrom(spreadColumns(offset, getColumns()));
}

// Builds an estimate from every step-th frame. accumulated counts the frames covered, and a column
// closes once it reaches zoom, carrying the remainder into the next. Peaks start at 0 and -0, so
// every stroke touches the middle line. A last column still open when the frames run out is not
// stored.
int WaveformDisplay::sampledColumns(int64_t start, int count)
{
    const int64_t step = std::max<int64_t>(1, (int64_t)(zoom / kZoomDividend));
    double accumulated = 0;
    float high = 0.f, low = -0.f;
    int stored = 0;
    for (int64_t f = std::max<int64_t>(start, 0); f < length && stored < count; f += step) {
        if (accumulated >= zoom) {
            maxPeaks[stored] = high;
            minPeaks[stored] = low;
            if (++stored >= count)
                break;
            accumulated -= zoom;
            high = 0.f;
            low = -0.f;
        }
        const float v = buffer[f];
        high = v > high ? v : high;
        low = v < low ? v : low;
        accumulated += step;
    }
    return stored;
}

// Column i covers frames start + ceil(i * zoom) up to start + ceil((i + 1) * zoom). Example: zoom
// 2.5 gives frames 0 to 2, then 3 to 4. Stops at the first column that would run past the end,
// leaving it to zeroFrom.
int WaveformDisplay::exactColumns(int64_t start, int count)
{
    start = std::max<int64_t>(start, 0);
    int stored = 0;
    for (; stored < count; ++stored) {
        const int64_t first = start + (int64_t)std::ceil(stored * zoom);
        const int64_t end = start + (int64_t)std::ceil((stored + 1) * zoom);
        if (end > length)
            break;
        float high = 0.f, low = -0.f;
        rangePeaks(first, end, high, low);
        maxPeaks[stored] = high;
        minPeaks[stored] = low;
    }
    return stored;
}

// One frame per column, frame start + floor(position): at zoom 0.25 each frame repeats over four
// columns. A min of 0 draws each stroke from the frame's value to the middle.
int WaveformDisplay::spreadColumns(int64_t start, int count)
{
    double position = 0;
    int stored = 0;
    for (; stored < count; ++stored) {
        const int64_t f = start + (int64_t)position;
        if (f < 0 || f >= length)
            break;
        maxPeaks[stored] = buffer[f];
        minPeaks[stored] = 0.f;
        position += zoom;
    }
    return stored;
}

void WaveformDisplay::zeroFrom(int column)
{
    column = std::clamp(column, 0, capacity);
    std::fill(maxPeaks + column, maxPeaks + capacity, 0.f);
    std::fill(minPeaks + column, minPeaks + capacity, 0.f);
}

// ---- the min/max summary ----

void WaveformDisplay::abandonSummary()
{
    // Swapping with empty vectors releases the storage itself, which getSummaryBytes counts
    // through capacity.
    timer->stop();
    for (int level = 0; level < kLevels; ++level) {
        std::vector<float>().swap(levelMax[level]);
        std::vector<float>().swap(levelMin[level]);
    }
    summarized = 0;
    summaryComplete = false;
}

void WaveformDisplay::startSummary()
{
    abandonSummary();
    // Level 0 holds one entry per block of 2^kBlockShift frames, rounded up, so a short last block
    // gets its own entry.
    const size_t blocks = (size_t)(((int64_t)length + (1 << kBlockShift) - 1) >> kBlockShift);
    levelMax[0].resize(blocks);
    levelMin[0].resize(blocks);
    // Most samples are done within the first slice and never wait.
    summarize(sliceFrames);
    if (!summaryComplete)
        timer->start();
}

// The end is rounded up to a block boundary and capped at length, so each call processes whole
// blocks and leaves summarized on a boundary or at length. With blocks of B frames, summarized 0
// and frames = 2.5B, blocks 0 to 2 are done and summarized becomes 3B.
void WaveformDisplay::summarize(int64_t frames)
{
    const int64_t block = 1 << kBlockShift;
    const int64_t end = std::min<int64_t>(length, (summarized + frames + block - 1) / block * block);
    for (int64_t first = summarized; first < end; first += block) {
        const size_t index = (size_t)(first >> kBlockShift);
        blockMinMax(buffer + first, (int)std::min(block, length - first), levelMax[0][index], levelMin[0][index]);
    }
    summarized = std::max(summarized, end);
    if (summarized >= length)
        finishSummary();
}

// Each level folds 2^kFanShift entries of the level below into one, rounding the count up. The
// infinities start each group, so any real value replaces them.
void WaveformDisplay::finishSummary()
{
    for (int level = 1; level < kLevels; ++level) {
        const std::vector<float>& belowMax = levelMax[level - 1];
        const std::vector<float>& belowMin = levelMin[level - 1];
        const size_t fan = (size_t)1 << kFanShift;
        const size_t count = (belowMax.size() + fan - 1) / fan;
        levelMax[level].assign(count, -INFINITY);
        levelMin[level].assign(count, INFINITY);
        for (size_t i = 0; i < belowMax.size(); ++i) {
            float& high = levelMax[level][i / fan];
            float& low = levelMin[level][i / fan];
            high = belowMax[i] > high ? belowMax[i] : high;
            low = belowMin[i] < low ? belowMin[i] : low;
        }
    }
    summaryComplete = true;
    timer->stop();
}

// Returns whether work remains. When the summary completes, the exact peaks replace the estimate
// at once.
bool WaveformDisplay::idle()
{
    if (!buffer || summaryComplete) {
        timer->stop();
        return false;
    }
    summarize(sliceFrames);
    if (summaryComplete) {
        // The estimate gives way to the true peaks.
        processPeak2();
        setDirty(true);
    }
    return !summaryComplete;
}

// At least one block, so each tick makes progress.
void WaveformDisplay::setSliceFrames(int frames) { sliceFrames = std::max(frames, 1 << kBlockShift); }

size_t WaveformDisplay::getSummaryBytes() const
{
    size_t bytes = 0;
    for (int level = 0; level < kLevels; ++level)
        bytes += (levelMax[level].capacity() + levelMin[level].capacity()) * sizeof(float);
    return bytes;
}

// Frames one by one up to the first whole block, whole blocks, then the rest.
void WaveformDisplay::rangePeaks(int64_t first, int64_t end, float& high, float& low) const
{
    // Called only from exactColumns, which the shown code runs only once summaryComplete is set.
    // With blocks of B frames, first = B + 10 and end = 5B + 3: frames B + 10 to 2B are scanned,
    // blocks 2 to 4 come from the summary, and 5B to 5B + 2 are scanned.
    const int64_t block = 1 << kBlockShift;
    auto scan = [&](int64_t from, int64_t to) {
        for (int64_t f = from; f < to; ++f) {
            const float v = buffer[f];
            high = v > high ? v : high;
            low = v < low ? v : low;
        }
    };
    const int64_t headEnd = std::min(end, (first + block - 1) / block * block);
    scan(first, headEnd);
    first = headEnd;
    const int64_t bodyEnd = end / block * block;
    if (bodyEnd > first) {
        blockPeaks(0, first >> kBlockShift, bodyEnd >> kBlockShift, high, low);
        first = bodyEnd;
    }
    scan(first, end);
}

// Entries first..end - 1 of a level: the ends one by one, the aligned middle
// from the level above.
void WaveformDisplay::blockPeaks(int level, int64_t first, int64_t end, float& high, float& low) const
{
    // With a fan of F = 4, first 3 and end 14: entry 3 is taken alone, then 13 and 12, and the
    // level above covers entries 1 and 2, which span 4 to 11.
    const std::vector<float>& highs = levelMax[level];
    const std::vector<float>& lows = levelMin[level];
    // Limits the range to the entries this level holds.
    end = std::min<int64_t>(end, (int64_t)highs.size());
    auto take = [&](int64_t i) {
        high = highs[(size_t)i] > high ? highs[(size_t)i] : high;
        low = lows[(size_t)i] < low ? lows[(size_t)i] : low;
    };
    const int64_t fan = 1 << kFanShift;
    // The top level has nothing above it, so it is scanned entry by entry.
    if (level + 1 < kLevels) {
        while (first < end && first % fan)
            take(first++);
        while (end > first && end % fan)
            take(--end);
        if (first < end)
            blockPeaks(level + 1, first >> kFanShift, end >> kFanShift, high, low);
        return;
    }
    for (; first < end; ++first)
        take(first);
}

// ---- drawing and events ----

void WaveformDisplay::draw(CDrawContext* context)
{
    const CRect& r = getViewSize();
    const int h = toInt(r.getHeight());
    const int top = toInt(r.top);
    const int left = toInt(r.left);
    const int width = getColumns();

    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(r);
    clip.bound(oldClip);
    context->setClipRect(clip);

    context->setLineWidth(1);
    context->setFrameColor(kGreyCColor);
    // Grey guide lines at half and at the two quarter heights.
    for (int y : {top + h / 2, top + h / 4, top + 3 * (h / 4)})
        context->drawLine(CPoint(left, y), CPoint(left + width, y));

    // Each column's stroke is the triangle (i - 1, middle - u), (i, middle - u),
    // (i, middle - d), filled with a vertical gradient. The triangles lie in
    // separate pixel columns, so their coverage is worked out here exactly and
    // the gradients are painted through it: a general path fill of 390
    // triangles costs cairo several times as much, and a zoom step redraws it all.
    if (h > 0) {
        // outer is the full stroke and inner a third as tall, for a bright core. If either surface
        // fails nothing is painted, but both are still destroyed.
        cairo_surface_t* outer = cairo_image_surface_create(CAIRO_FORMAT_A8, width, h);
        cairo_surface_t* inner = cairo_image_surface_create(CAIRO_FORMAT_A8, width, h);
        if (cairo_surface_status(outer) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_status(inner) == CAIRO_STATUS_SUCCESS) {
            // Cairo requires a flush before writing pixels directly and mark_dirty after.
            cairo_surface_flush(outer);
            cairo_surface_flush(inner);
            unsigned char* outerBits = cairo_image_surface_get_data(outer);
            unsigned char* innerBits = cairo_image_surface_get_data(inner);
            const int stride = cairo_image_surface_get_stride(outer);
            // Integer division: the middle is a whole row.
            const double middle = h / 2;
            // Column 0's stroke lies left of the display: clipped.
            for (int i = 1; i < width; ++i) {
                // Strokes beyond the view are clipped; bounded here so that
                // any gain or sample value stays a usable coordinate.
                const int u = std::clamp(toInt(maxPeaks[i] * 0.5 * h * gain), -2 * h, 2 * h);
                // u and d are the column's max and min in pixels above the middle, scaled by gain.
                // Example: h = 100, gain 1, max 0.5 gives u = 25, so the stroke reaches row 25.
                // The clamp keeps any gain inside twice the height.
                const int d = std::clamp(toInt(gain * (minPeaks[i] * 0.5 * h)), -2 * h, 2 * h);
                // Column i's triangle spans x from i - 1 to i, so its coverage goes into mask
                // column i - 1.
                coverColumn(outerBits + i - 1, stride, h, middle - u, middle - d);
                coverColumn(innerBits + i - 1, stride, h, middle - u * 0.33, middle - d * 0.33);
            }
            cairo_surface_mark_dirty(outer);
            cairo_surface_mark_dirty(inner);

            // The outer stroke darkens towards 20% and 80% of the height; the inner one turns
            // white at the middle.
            const CColor edge(0, 96, 0, 192);
            const CColor body(0, 192, 0, 210);
            paintThrough(context, outer, left, top, h, {{0.2, edge}, {0.5, body}, {0.8, edge}});
            paintThrough(context, inner, left, top, h, {{0.42, body}, {0.5, kWhiteCColor}, {0.58, body}});
        }
        cairo_surface_destroy(outer);
        cairo_surface_destroy(inner);
    }

    context->setClipRect(oldClip);
    setDirty(false);
}

void WaveformDisplay::setDirty(bool state) { CView::setDirty(state); }

bool WaveformDisplay::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    if (!hasSample())
        return false;
    // The clamp keeps d * 30 well inside int. In s, d = 0.4 gives 0, d = 0.5 gives 2, d = 1 gives
    // 4, and d = -0.5 gives -2.
    const float d = std::isfinite(distance) ? std::clamp(distance, -1000.f, 1000.f) : 0.f;
    // Only a distance of half a notch or more counts.
    const int s = 2 * ((int)(d * 30) / 15);

    // Control with the wheel changes the gain by doublings between 1 and kMaxGain and leaves the
    // view as it is.
    if (buttons.getModifierState() == kControl) {
        if (s > 0)
            gain = std::min(gain * 2, kMaxGain);
        else if (s < 0)
            gain = std::max(gain / 2, 1.0);
        setDirty(true);
        return true;
    }

    const int width = getColumns();
    // The column under the mouse stays put.
    const int c = std::clamp(toInt(where.x - getViewSize().left), 0, width);
    if (s > 0) {
        // Zooming in stops where a frame would span the whole width.
        const double z = kZoomIn * zoom;
        if (z < 1.0 / width)
            return true;
        offset = std::max(0, toInt(offset + c * (zoom - z)));
        zoom = z;
        processPeak2();
        setDirty(true);
    } else if (s < 0) {
        // Zooming out stops at the full view.
        const double z = std::min(kZoomOut * zoom, fullZoom);
        offset = std::max(0, toInt(offset + c * (zoom - z)));
        // The view ends at the sample's end at the latest.
        if (width > (length - offset) / z)
            offset = std::max(0, toInt(length - z * width));
        zoom = z;
        processPeak2();
        setDirty(true);
    }
    // Runs for steps smaller than half a notch too.
    updateCompanions();
    return true;
}

// The handle spans width * zoom / fullZoom pixels and sits at offset / fullZoom. Example: width
// 441, fullZoom 100, zoom 10, offset 5000 give a 44-pixel handle at 50, the inverse of
// moveWaveform.
void WaveformDisplay::updateCompanions()
{
    if (loopView)
        loopView->updateLoopPosition();
    if (scrollBar) {
        const int width = getColumns();
        const double handle = zoom == 0 ? width : width / (fullZoom / zoom);
        scrollBar->setHandleWidth(std::isfinite(handle) ? toInt(handle) : width);
        scrollBar->setHandlePos(toPixel(offset / fullZoom));
    }
    if (statusBar)
        statusBar->setDirty(true);
}

// Brings a new bar's handle in line with the current view at once.
void WaveformDisplay::setScrollbar(ScrollBar* bar)
{
    scrollBar = bar;
    if (!bar)
        return;
    const int width = getColumns();
    bar->setHandleWidth(toInt(width / (fullZoom / zoom)));
    bar->setHandlePos(toPixel(offset / fullZoom));
}

void WaveformDisplay::setStatusBar(StatusBar* bar)
{
    statusBar = bar;
    setDirty(true);
}

void WaveformDisplay::setLoopView(LoopView* view) { loopView = view; }

bool WaveformDisplay::isTypeOf(const char* name) const
{
    return std::strcmp(name, "WaveformDisplay") == 0 || CView::isTypeOf(name);
}

// A picture of the current peaks: the copy reads no sample and has no companions.
CView* WaveformDisplay::newCopy() const
{
    // Copies the peaks and view state only, with no buffer, instrument or companions, so the copy
    // draws a still picture.
    auto* copy = new WaveformDisplay(getViewSize());
    std::copy(maxPeaks, maxPeaks + capacity, copy->maxPeaks);
    std::copy(minPeaks, minPeaks + capacity, copy->minPeaks);
    copy->length = length;
    copy->fullZoom = fullZoom;
    copy->zoom = zoom;
    copy->offset = offset;
    copy->gain = gain;
    return copy;
}

// ---- LoopView ----

LoopView::LoopView(const CRect& size, WaveformDisplay* display, IControlListener* listener)
    : CControl(size, listener, 0), display(display)
{
    // Transparent, so the waveform beneath shows through.
    setTransparency(true);
    const CCoord h = size.getHeight();
    // The start marker sits at the top and the end and play markers along the bottom;
    // updateLoopPosition sets their x.
    startMarker.rect = CRect(0, 0, kMarkerWidth, kMarkerHeight);
    endMarker.rect = CRect(0, h - kMarkerHeight, kMarkerWidth, h);
    playMarker.rect = endMarker.rect;
    if (display)
        display->setLoopView(this);
}

LoopView::~LoopView()
{
    if (display && display->getLoopView() == this)
        display->setLoopView(nullptr);
}

// Any index other than the two loop points means the play marker.
LoopView::Marker& LoopView::marker(int which)
{
    switch (which) {
    case kLoopStart: return startMarker;
    case kLoopEnd: return endMarker;
    default: return playMarker;
    }
}

const LoopView::Marker& LoopView::getMarker(int which) const { return const_cast<LoopView*>(this)->marker(which); }

Instrument* LoopView::shownInstrument() const { return display ? display->getInstrument() : nullptr; }

// loopUpdates counts the calls. Without an instrument all markers hide. With one marked for
// delete, or one without a sample, the markers stay as they were. A frame's pixel is (frame -
// offset) / zoom: zoom 10, offset 5000 and loop start 6000 give 100.
void LoopView::updateLoopPosition()
{
    ++loopUpdates;
    Instrument* instrument = shownInstrument();
    if (!instrument) {
        startMarker.visible = endMarker.visible = playMarker.visible = false;
        setDirty(true);
        return;
    }
    if (instrument->isMarkedForDelete())
        return;
    Sample* sample = instrument->peekSample();
    if (!sample)
        return;

    const double zoom = display->getZoom();
    const int offset = display->getOffset();
    // A zero or non-finite zoom places nothing and hides the markers.
    const bool scaled = zoom > 0 && std::isfinite(zoom);
    auto leftAt = [&](int frame) { return toPixel((frame - offset) / zoom); };
    auto place = [](Marker& m, int left) { m.rect.moveTo(left, m.rect.top); };

    if (sample->getLoopStyle() == Sample::noLoop) {
        startMarker.visible = endMarker.visible = false;
        playMarker.visible = scaled;
        if (scaled)
            place(playMarker, leftAt(sample->getStartPlay()));
    } else if (!scaled) {
        startMarker.visible = endMarker.visible = playMarker.visible = false;
    } else {
        place(startMarker, leftAt(sample->getLoopStart()));
        // Its right edge stands at the loop end.
        place(endMarker, leftAt(sample->getLoopEnd()) - kMarkerWidth);
        place(playMarker, leftAt(sample->getStartPlay()));
        startMarker.visible = endMarker.visible = playMarker.visible = true;
    }
    setDirty(true);
}

// 0 means no parameter: no sample with frames, an index outside kLoopStart to kStartPosition, or
// an id outside the instrument slots.
int LoopView::getParamId(int which) const
{
    Instrument* instrument = shownInstrument();
    if (!pointsOf(instrument) || which < kLoopStart || which > kStartPosition)
        return 0;
    const int id = instrument->getId();
    if (id < 0 || id >= kInstrumentSlots)
        return 0;
    return loopIndex(id, which);
}

// The point goes to the listener as a fraction of the frames under that parameter's tag: frame
// 22050 of 44100 is sent as 0.5.
void LoopView::loopChanged(int which, int position)
{
    Sample* sample = pointsOf(shownInstrument());
    const int tag = getParamId(which);
    if (!sample || tag == 0)
        return;
    setTag(tag);
    setValue(pointValue(position, sample->getFrames()));
    valueChanged();
    // The plug-in has moved the point by now (clamped): follow it at once.
    updateLoopPosition();
    if (display)
        display->loopChanged();
}

// Turns the instrument's loop parameter on before a loop point is set. This happens only when the
// sample has no loop and the source is not kBuiltinFixed.
void LoopView::activateLoop()
{
    Instrument* instrument = shownInstrument();
    Sample* sample = pointsOf(instrument);
    if (!sample || sample->getLoopStyle() != Sample::noLoop || instrument->getSourceKind() == Instrument::kBuiltinFixed)
        return;
    const int id = instrument->getId();
    if (id < 0 || id >= kInstrumentSlots)
        return;
    setTag(instrumentIndex(id, Instrument::kLoop));
    setValue(1.f);
    valueChanged();
}

// Whole frames when a frame is wider than a pixel.
int LoopView::snap(int x) const
{
    // At zoom below 1 a frame spans 1 / zoom pixels, and x drops to the first of them: at zoom
    // 0.25, x = 10 becomes 8.
    const double zoom = display ? display->getZoom() : 1;
    if (zoom > 0 && zoom < 1)
        x -= toInt(std::fmod(x, 1 / zoom));
    return x;
}

// One edit gesture per drag, on the parameter it started with.
void LoopView::beginDrag(int which)
{
    // A gesture still open is closed under its own tag first, so each beginEdit is matched by one
    // endEdit.
    if (editTag >= 0) {
        setTag(editTag);
        endEdit();
        editTag = -1;
    }
    startMarker.dragging = endMarker.dragging = playMarker.dragging = false;
    marker(which).dragging = true;
    const int tag = getParamId(which);
    if (tag != 0) {
        setTag(tag);
        editTag = tag;
        beginEdit();
    }
}

CMouseEventResult LoopView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!display)
        return kMouseEventNotHandled;
    const CRect& v = getViewSize();
    const int x = toInt(where.x - v.left);
    const double zoom = display->getZoom();
    const int offset = display->getOffset();
    const int pressed = buttons.getButtonState();
    const int modifiers = buttons.getModifierState();
    auto frameAt = [&](double position) { return toInt(offset + position); };

    // Control with the right button sets the loop end at the click, only to the right of the start
    // marker. ceil makes the point cover the clicked pixel: zoom 10 and x = 30 give frame offset +
    // 300.
    if (modifiers == kControl && pressed == kRButton) {
        if (x <= startMarker.rect.left)
            return kMouseEventNotHandled;
        const int at = snap(x);
        activateLoop();
        loopChanged(kLoopEnd, frameAt(toInt(std::ceil(zoom * at))));
        beginDrag(kLoopEnd);
        endMarker.grab = kMarkerWidth; // the mouse holds the right edge
        setDirty(true);
        return kMouseEventHandled;
    }
    if (pressed != kLButton)
        return kMouseEventNotHandled;
    // Control with the left button sets the loop start, only left of the end marker's right edge.
    if (modifiers == kControl) {
        if (x >= endMarker.rect.right)
            return kMouseEventNotHandled;
        const int at = snap(x);
        activateLoop();
        loopChanged(kLoopStart, frameAt(toInt(zoom * at)));
        beginDrag(kLoopStart);
        startMarker.grab = 0;
        setDirty(true);
        return kMouseEventHandled;
    }
    // Shift with the left button sets the play start.
    if (modifiers == kShift) {
        const int at = snap(x);
        loopChanged(kStartPosition, frameAt(toInt(zoom * at)));
        beginDrag(kStartPosition);
        playMarker.grab = 0;
        setDirty(true);
        return kMouseEventHandled;
    }

    // Hidden markers keep their last place and can still be grabbed there.
    auto hit = [&](Marker& m) {
        // Marker rectangles are view-local, so they are moved to the view's origin. grab keeps the
        // mouse's distance from the marker's left edge during the drag.
        CRect r(m.rect);
        r.offset(v.left, v.top);
        if (!r.pointInside(where))
            return false;
        m.grab = toInt(where.x) - toInt(r.left);
        return true;
    };
    const bool onStart = hit(startMarker);
    bool onEnd = hit(endMarker);
    bool onPlay = hit(playMarker);
    // The end and play markers share the bottom row; a visible end marker wins the overlap,
    // otherwise the play marker does.
    if (onEnd && onPlay) {
        if (endMarker.visible)
            onPlay = false;
        else
            onEnd = false;
    }
    // The play marker comes first, then the end, then the start.
    if (onPlay)
        beginDrag(kStartPosition);
    else if (onEnd)
        beginDrag(kLoopEnd);
    else if (onStart)
        beginDrag(kLoopStart);
    return kMouseEventHandled;
}

// Ignored unless the left button alone is held and a display is attached.
CMouseEventResult LoopView::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons) || !display)
        return kMouseEventHandled;
    const CRect& v = getViewSize();
    const double zoom = display->getZoom();
    const int offset = display->getOffset();
    const int width = display->getColumns();
    auto frameAt = [&](double position) { return toInt(offset + position); };

    if (startMarker.dragging) {
        // x is the marker's new left edge; the start stays between 0 and one pixel left of the end
        // marker's right edge.
        int x = toInt(where.x - v.left - startMarker.grab);
        x = std::max(x, 0);
        x = std::min(x, toInt(endMarker.rect.right - 1));
        x = snap(x);
        loopChanged(kLoopStart, frameAt(toInt(zoom * x)));
        setDirty(true);
    }
    if (endMarker.dragging) {
        int x = toInt(where.x - v.left - endMarker.grab);
        // The end cannot pass the last column, nor end left of the start marker.
        x = std::min(x, width);
        x = snap(x);
        x = std::max(x, toInt(startMarker.rect.left + 1 - kMarkerWidth));
        // x is the marker's left edge, the point is its right edge.
        loopChanged(kLoopEnd, frameAt(toInt(std::ceil((x + kMarkerWidth) * zoom))));
        setDirty(true);
    }
    if (playMarker.dragging) {
        int x = toInt(where.x - v.left - playMarker.grab);
        // The play start stays within the columns shown.
        x = std::clamp(x, 0, width - 1);
        x = snap(x);
        loopChanged(kStartPosition, frameAt(toInt(zoom * x)));
        setDirty(true);
    }
    return kMouseEventHandled;
}

// Closes the drag's edit gesture and releases every marker.
CMouseEventResult LoopView::onMouseUp(CPoint&, const CButtonState&)
{
    if (editTag >= 0) {
        setTag(editTag);
        endEdit();
        editTag = -1;
    }
    startMarker.dragging = endMarker.dragging = playMarker.dragging = false;
    return kMouseEventHandled;
}

void LoopView::draw(CDrawContext* context)
{
    // Created on first draw and shared by every LoopView.
    static CFontDesc* font = new CFontDesc("Tahoma", 11, kNormalFace);
    const CRect& v = getViewSize();
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(v);
    clip.bound(oldClip);
    context->setClipRect(clip);
    context->setFont(font);
    context->setLineWidth(1);
    context->setFrameColor(CColor(132, 132, 132, 255));

    // Fills and outlines the marker at view coordinates, centres its letter, and returns the
    // rectangle for the guide line.
    auto box = [&](const Marker& m, const CColor& fill, const char* letter, const CColor& letterColour) {
        CRect r(m.rect);
        r.offset(v.left, v.top);
        context->setFillColor(fill);
        context->drawRect(r, kDrawFilledAndStroked);
        context->setFontColor(letterColour);
        context->drawString(letter, r, kCenterText, true);
        return r;
    };
    const CColor loopFill(140, 150, 145, 176);
    if (playMarker.visible) {
        const CRect r = box(playMarker, CColor(108, 100, 201, 192), "S", kGreenCColor);
        // Guide lines: play from the view's top down to its box, start from its box to the bottom,
        // end at its right edge from the top.
        context->drawLine(CPoint(r.left, v.top), CPoint(r.left, r.top));
    }
    if (startMarker.visible) {
        const CRect r = box(startMarker, loopFill, "S", kBlackCColor);
        context->drawLine(CPoint(r.left, r.bottom), CPoint(r.left, v.bottom));
    }
    if (endMarker.visible) {
        const CRect r = box(endMarker, loopFill, "E", kBlackCColor);
        context->drawLine(CPoint(r.right - 1, v.top), CPoint(r.right - 1, r.top));
    }
    context->setClipRect(oldClip);
    setDirty(false);
}

bool LoopView::isTypeOf(const char* name) const
{
    return std::strcmp(name, "LoopView") == 0 || CControl::isTypeOf(name);
}

// The copy shows the same markers over no display.
CView* LoopView::newCopy() const
{
    auto* copy = new LoopView(getViewSize(), nullptr, getListener());
    copy->startMarker = startMarker;
    copy->endMarker = endMarker;
    copy->playMarker = playMarker;
    copy->startMarker.dragging = copy->endMarker.dragging = copy->playMarker.dragging = false;
    copy->tag = tag;
    copy->value = value;
    return copy;
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(const CRect& size, WaveformDisplay* display) : CView(size), display(display)
{
    // Registers with the display, which sets the handle from its current view.
    setTransparency(true);
    if (display)
        display->setScrollbar(this);
}

ScrollBar::~ScrollBar()
{
    if (display && display->getScrollBar() == this)
        display->setScrollbar(nullptr);
}

int ScrollBar::barWidth() const { return toInt(getWidth()); }

// The handle keeps its left edge; its width is at least 1 and at most two pixels less than the
// bar: a 441-pixel bar allows 439.
void ScrollBar::setHandleWidth(int width)
{
    width = std::max(width, 1);
    width = std::min(width, barWidth() - 2);
    handle.right = handle.left + width;
    setDirty(true);
}

// Keeps the width and does not clamp; moveHandleTo is the clamping path.
void ScrollBar::setHandlePos(int position)
{
    const CCoord width = handle.getWidth();
    handle.left = position;
    handle.right = position + width;
    setDirty(true);
}

void ScrollBar::moveHandleTo(int left)
{
    const int width = toInt(handle.getWidth());
    setHandlePos(std::clamp(left, 0, std::max(0, barWidth() - width)));
}

void ScrollBar::draw(CDrawContext* context)
{
    const CRect& r = getViewSize();
    const CColor green(0, 128, 0, 192);
    context->setLineWidth(1);
    context->setFrameColor(green);
    // The outline is inset one pixel at the right and bottom; the handle is drawn one pixel higher
    // than its rectangle.
    context->drawRect(CRect(r.left, r.top, r.right - 1, r.bottom - 1), kDrawStroked);
    context->setFillColor(green);
    context->drawRect(
        CRect(r.left + handle.left, r.top + handle.top - 1, r.left + handle.right, r.top + handle.bottom - 1),
        kDrawFilled);
    setDirty(false);
}

// A click left of the handle puts its left edge at the click, a click right of it puts its right
// edge there, and the waveform follows. A drag starts either way.
CMouseEventResult ScrollBar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons))
        return kMouseEventNotHandled;
    // With nothing to scroll the handle stays where it shows the last view.
    if (!display || !display->hasSample())
        return kMouseEventHandled;
    const int x = toInt(where.x - getViewSize().left);
    if (x < handle.left || x >= handle.right) {
        const int width = toInt(handle.getWidth());
        moveHandleTo(x < handle.left ? x : x - width);
        display->moveWaveform(toInt(handle.left));
        setDirty(true);
    }
    dragging = true;
    lastX = toInt(where.x);
    return kMouseEventHandled;
}

// The drag is relative: each move shifts the handle by the mouse's change since the last event.
CMouseEventResult ScrollBar::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons) || !dragging)
        return kMouseEventNotHandled;
    const int left = toInt(handle.left) + (toInt(where.x) - lastX);
    lastX = toInt(where.x);
    moveHandleTo(left);
    if (display)
        display->moveWaveform(toInt(handle.left));
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult ScrollBar::onMouseUp(CPoint&, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons))
        return kMouseEventNotHandled;
    dragging = false;
    return kMouseEventHandled;
}

// ---- StatusBar ----

StatusBar::StatusBar(const CRect& size, WaveformDisplay* display) : CView(size), display(display)
{
    // Registers with the display and asks for a redraw.
    if (display)
        display->setStatusBar(this);
}

StatusBar::~StatusBar()
{
    if (display && display->getStatusBar() == this)
        display->setStatusBar(nullptr);
}

// Two decimals below 10, none above 99, one in between: 2.5 gives "2.50", 12.34 gives "12.3", 150
// gives "150". A non-finite factor prints as 1.
std::string StatusBar::formatZoom(double factor)
{
    if (!std::isfinite(factor))
        factor = 1;
    char text[48];
    const char* format = factor < 10 ? "%.2f" : factor > 99 ? "%.0f" : "%.1f";
    std::snprintf(text, sizeof text, format, factor);
    return text;
}

// Loop points read 0 without a sample. The zoom field shows fullZoom / zoom: 100 / 10 reads "zoom
// : 1 / 10.0".
std::string StatusBar::getText(Field field) const
{
    int loopStart = 0, loopEnd = 0, startPlay = 0;
    Instrument* instrument = display ? display->getInstrument() : nullptr;
    if (Sample* sample = instrument ? instrument->peekSample() : nullptr) {
        loopStart = sample->getLoopStart();
        loopEnd = sample->getLoopEnd();
        startPlay = sample->getStartPlay();
    }
    switch (field) {
    case kLoopStartField: return "loop start: " + std::to_string(loopStart);
    case kLoopEndField: return "loop end: " + std::to_string(loopEnd);
    case kStartValueField: return "start value: " + std::to_string(startPlay);
    default: break;
    }
    double factor = 1;
    if (display && display->getZoom() != 0)
        factor = display->getFullZoom() / display->getZoom();
    return "zoom : 1 / " + formatZoom(factor);
}

void StatusBar::draw(CDrawContext* context)
{
    static CFontDesc* textFont = new CFontDesc("Tahoma", 11, kNormalFace);
    static CFontDesc* sign = new CFontDesc("Symbol", 8, kNormalFace);
    const CRect& r = getViewSize();
    const int w = toInt(r.getWidth());
    const CCoord left = r.left, top = r.top, bottom = r.bottom;

    context->setFillColor(CColor(10, 255, 10, 64));
    context->drawRect(r, kDrawFilled);
    context->setLineWidth(1);
    context->setFrameColor(CColor(10, 192, 10, 48));
    context->drawLine(CPoint(left, top), CPoint(left + w, top));
    // Four fields, one per quarter, split by faint lines.
    for (int quarter = 1; quarter < 4; ++quarter)
        context->drawLine(CPoint(left + quarter * w / 4, top), CPoint(left + quarter * w / 4, bottom));

    context->setFont(textFont);
    context->setFontColor(CColor(200, 200, 200, 160));
    context->drawString(getText(kLoopStartField).c_str(), CRect(left + 3, top, left + 100, bottom), kLeftText, true);
    context->drawString(getText(kLoopEndField).c_str(), CRect(left + w / 4 + 3, top, left + w / 4 + 100, top + 20),
                        kLeftText, true);
    context->drawString(getText(kStartValueField).c_str(),
                        CRect(left + 2 * w / 4 + 3, top, left + 3 * w / 4 + 100, bottom), kLeftText, true);
    context->drawString(getText(kZoomField).c_str(), CRect(left + 3 * w / 4 + 3, top, left + 3 * w / 4 + 100, bottom),
                        kLeftText, true);

    context->setFont(sign);
    // "+" sits above "-" at the right end, matching the halves onMouseDown tests.
    context->drawString("+", CRect(left + w - 10, top - 5, left + w, bottom), kLeftText, true);
    context->drawString("-", CRect(left + w - 10, top + 11, left + w, bottom), kLeftText, true);
    setDirty(false);
}

// Counts every redraw request in refreshes.
void StatusBar::setDirty(bool state)
{
    if (state)
        ++refreshes;
    CView::setDirty(state);
}

// The "+" and "-" at the right end: one wheel step around the display's middle.
CMouseEventResult StatusBar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!isLeftOnly(buttons))
        return kMouseEventNotHandled;
    const CRect& r = getViewSize();
    const int w = toInt(r.getWidth());
    // Within 15 pixels of the right end, the upper part zooms in (a distance of 1 gives s = 4) and
    // the lower part zooms out, anchored at the bar's middle x. Modifiers are passed on, so
    // Control changes the gain instead.
    if (display && where.x >= r.left + w - 15 && where.x <= r.left + w) {
        const CPoint middle(r.left + w / 2, where.y);
        const float in = 1.f, out = -1.f;
        if (where.y >= r.top - 5 && where.y < r.top + 12)
            display->onWheel(middle, in, buttons);
        else if (where.y >= r.top + 12 && where.y < r.top + toInt(r.getHeight()))
            display->onWheel(middle, out, buttons);
    }
    return kMouseEventHandled;
}
