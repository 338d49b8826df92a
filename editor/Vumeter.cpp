/*
 * Draws a peak meter as a gradient bar, dark along its whole length with the lit part in bright
 * colours. The view's own timer calls notify, which runs update to poll the instrument's peak and
 * mark the view dirty. draw then smooths that level with decay, turns it into whole decibels and
 * paints the dark zones, the bright zones clipped to the lit length, and a segment grid. layOut
 * caches the two zone outlines and rebuilds them only when the view's size changes. setPlugin ties
 * a peak's freshness to the plug-in's rendered-block counter.
 */
#include "editor/Vumeter.h"

#include "core/Volantor2.h"
#include "engine/Instrument.h"

#include <cmath>
#include <cstring>

using namespace VSTGUI;

namespace {

// Bright and dark pairs: the dark gradients paint the unlit bar, the bright ones the lit part, and
// kGrid strokes the segment cells.
const CColor kGreen(0, 255, 0);
const CColor kYellow(255, 255, 0);
const CColor kRed(255, 0, 0);
const CColor kDarkGreen(0, 127, 0);
const CColor kDarkYellow(127, 127, 0);
const CColor kDarkRed(127, 0, 0);
const CColor kGrid(34, 34, 34);

} // namespace

// Orientation follows the aspect: a view wider than tall fills left to right, any other fills
// bottom to top. Each gradient runs from 0 to 1 between two colours, and the destructor releases
// all four.
Vumeter::Vumeter(const CRect& size, int, VuMeterStyle style)
    : CView(size), horizontal(size.getWidth() > size.getHeight()), style(style),
      darkLow(CGradient::create(0, 1, kDarkGreen, kDarkYellow)),
      darkHigh(CGradient::create(0, 1, kDarkYellow, kDarkRed)), litLow(CGradient::create(0, 1, kGreen, kYellow)),
      litHigh(CGradient::create(0, 1, kYellow, kRed))
{
    // The 100 given to the constructor is replaced by kRefreshMs before the timer starts; each
    // tick reaches notify.
    timer = new CVSTGUITimer(this, 100);
    timer->setFireTime(kRefreshMs);
    timer->start();
}

Vumeter::~Vumeter()
{
    // Stopped before it is released, so no tick reaches a view that is being destroyed.
    timer->stop();
    timer->forget();
    // The zone paths stay null until the first draw lays them out.
    for (CBaseObject* object : {static_cast<CBaseObject*>(lowZone), static_cast<CBaseObject*>(highZone)})
        if (object)
            object->forget();
    for (CGradient* gradient : {darkLow, darkHigh, litLow, litHigh})
        gradient->forget();
}

void Vumeter::setPlugin(Volantor2* p)
{
    plugin = p;
    // Peaks left from before count as old: only blocks rendered from now on show.
    lastBlocks = plugin ? plugin->getRenderedBlocks() : 0;
}

void Vumeter::update()
{
    float next = 0.f;
    bool fresh = true;
    if (plugin) {
        // The same count as last tick means nothing was rendered in between, so the level drops to
        // 0. Without a plug-in every tick counts as fresh.
        const unsigned blocks = plugin->getRenderedBlocks();
        fresh = blocks != lastBlocks;
        lastBlocks = blocks;
    }
    if (instrument && fresh)
        next = instrument->getPeak(channel);
    level = next >= 0.f ? next : 0.f; // NaN too
    // A dark meter with nothing to show is left alone.
    if (level > 0.f || dB >= -range)
        setDirty(true);
}

CMessageResult Vumeter::notify(CBaseObject* sender, const char* message)
{
    // Only this view's own timer drives update; any other message goes to CView.
    if (sender == timer && message && std::strcmp(message, CVSTGUITimer::kMsgTimer) == 0) {
        update();
        return kMessageNotified;
    }
    return CView::notify(sender, message);
}

void Vumeter::layOut()
{
    laidOut = getViewSize();
    // Whole pixels, so the zone edges land on pixel boundaries.
    const CCoord l = (int)laidOut.left, t = (int)laidOut.top;
    const int w = (int)laidOut.getWidth(), h = (int)laidOut.getHeight();
    CRect low, high;
    if (horizontal) {
        // The low zone takes three quarters rounded down to whole quarters: w = 150 gives q = 3 *
        // 37 = 111, leaving 39 pixels for the high zone.
        const int q = 3 * (w / 4);
        low = CRect(l, t, l + q, t + h);
        high = CRect(l + q, t, l + w, t + h);
        lowStart = CPoint(low.left, low.top);
        lowEnd = CPoint(low.right, low.bottom);
        highStart = CPoint(high.left, high.top);
        highEnd = CPoint(high.right, high.bottom);
    } else {
        // Green at the bottom, red in the top quarter.
        const int q = 3 * (h / 4);
        low = CRect(l, t + h - q, l + w, t + h);
        high = CRect(l, t, l + w, t + h - q);
        // The gradient points run from the bottom edge to the top edge, so the colours climb
        // upwards.
        lowStart = CPoint(low.left, low.bottom);
        lowEnd = CPoint(low.right, low.top);
        highStart = CPoint(high.left, high.bottom);
        highEnd = CPoint(high.right, high.top);
    }
    // The old outlines are released before new ones replace them.
    for (CGraphicsPath** path : {&lowZone, &highZone})
        if (*path)
            (*path)->forget();
    lowZone = new CGraphicsPath;
    lowZone->addRect(low);
    highZone = new CGraphicsPath;
    highZone->addRect(high);
}

void Vumeter::draw(CDrawContext* context)
{
    // Other styles paint nothing but still clear the dirty flag.
    if (style != kVuMeterBar) {
        setDirty(false);
        return;
    }
    // The shown level jumps up at once and falls by decay on each draw: from 1.0 with decay 0.7 it
    // shows 0.7, then 0.49, and so on.
    if (shownLevel <= level) {
        shownLevel = level;
    } else {
        shownLevel *= decay;
        // Tiny values are flushed to zero, so log10 gets a positive value or is skipped and the
        // meter goes fully dark.
        if (shownLevel < 1e-30f)
            shownLevel = 0.f;
    }
    const float db = shownLevel > 0.f ? 20.f * std::log10(shownLevel) : -1e30f;
    // Whole decibels, or one below the range when quieter. Example: shownLevel 0.5 gives about
    // -6.02, so dB = -6. At -range - 1, update's test dB >= -range fails, so a silent meter stops
    // asking for redraws.
    dB = db < -range ? -range - 1 : (int)db;

    if (laidOut != getViewSize() || !lowZone)
        layOut();
    const CRect& r = getViewSize();
    const int l = (int)r.left, t = (int)r.top;
    const int w = (int)r.getWidth(), h = (int)r.getHeight();

    context->fillLinearGradient(lowZone, *darkLow, lowStart, lowEnd);
    context->fillLinearGradient(highZone, *darkHigh, highStart, highEnd);

    // The lit part is the same picture in bright colours, cut at the level.
    const int unlit = range > 0 ? -dB * (horizontal ? w : h) / range : (horizontal ? w : h);
    CRect lit = horizontal ? CRect(l, t, l + w - unlit, t + h) : CRect(l, t + unlit, l + w, t + h);
    CRect clip;
    context->getClipRect(clip);
    // Bounding by the current clip keeps the bright paint inside the area being redrawn, and the
    // same clip is restored afterwards.
    lit.bound(clip);
    if (!lit.isEmpty()) {
        context->setClipRect(lit);
        context->fillLinearGradient(lowZone, *litLow, lowStart, lowEnd);
        context->fillLinearGradient(highZone, *litHigh, highStart, highEnd);
        context->setClipRect(clip);
    }

    // One cell every segment pixels. Each cell rectangle is one pixel longer than the step, so
    // neighbours share an edge. Drawing is aliased for crisp one-pixel lines, and the earlier mode
    // is put back afterwards.
    if (segment > 0) {
        const int32_t mode = context->getDrawMode();
        context->setDrawMode(kAliasing);
        context->setFrameColor(kGrid);
        context->setLineWidth(1);
        const int length = horizontal ? w : h;
        for (int i = 0; i < length; i += segment)
            context->drawRect(horizontal ? CRect(l + i, t, l + i + segment + 1, t + h)
                                         : CRect(l, t + i, l + w, t + i + segment + 1),
                              kDrawStroked);
        context->setDrawMode(mode);
    }
    setDirty(false);
}

// Answers to its own class name and to every name CView answers to.
bool Vumeter::isTypeOf(const char* name) const { return std::strcmp(name, "Vumeter") == 0 || CView::isTypeOf(name); }
