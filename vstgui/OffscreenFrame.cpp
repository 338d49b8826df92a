/*
 * Implements the platform frame over an ARGB32 cairo image instead of a window. invalidRect
 * collects clipped, merged dirty rectangles; processEvents paints each through the callbacks'
 * platformDrawRect with a new draw context clipped to it, and render repaints everything. The
 * input methods record the mouse position and buttons that the getters report and forward
 * synthetic events to the callbacks. The drop helpers build a CDropSource and play enter, move and
 * drop in that order.
 */
#include "vstgui/OffscreenFrame.h"

#include <cairo.h>

namespace VSTGUI {

OffscreenFrame::OffscreenFrame(IPlatformFrameCallbacks* cb, const CRect& size) : callbacks(cb)
{
    setSize(size);
}

OffscreenFrame::~OffscreenFrame()
{
    if (surface)
        cairo_surface_destroy(surface);
}

bool OffscreenFrame::setSize(const CRect& size)
{
    // Fractional sizes are truncated, 100.7 becoming 100; a non-positive result is rejected and
    // the old surface kept.
    const int w = static_cast<int>(size.getWidth());
    const int h = static_cast<int>(size.getHeight());
    if (w <= 0 || h <= 0)
        return false;
    if (surface)
        cairo_surface_destroy(surface);
    bounds = CRect(0, 0, w, h);
    // The new surface starts empty, so the whole frame is marked for redrawing.
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    invalidRects.assign(1, bounds);
    return true;
}

void OffscreenFrame::invalidRect(const CRect& rect)
{
    CRect r(rect);
    r.makeIntegral();
    // Rounded to whole pixels and clipped to the frame, so rectangles wholly outside it are
    // dropped.
    r.bound(bounds);
    if (r.isEmpty())
        return;
    // Merge what overlaps so that each pixel is drawn once per pass.
    for (bool merged = true; merged;)
    {
        merged = false;
        for (auto it = invalidRects.begin(); it != invalidRects.end(); ++it)
        {
            if (it->rectOverlap(r))
            {
                // The union may now overlap rectangles already passed, so the scan restarts:
                // {0,0,10,10} and {5,5,20,20} merge to {0,0,20,20}, which is then tested against
                // all the others.
                r.unite(*it);
                invalidRects.erase(it);
                merged = true;
                break;
            }
        }
    }
    invalidRects.push_back(r);
}

void OffscreenFrame::processEvents()
{
    // The two lists trade places and keep their room: invalidating allocates
    // nothing once they have grown.
    std::vector<CRect>& rects = painting;
    // invalidRects is left empty, so rectangles invalidated while drawing are kept for the next
    // pass instead of joining the list being painted.
    rects.swap(invalidRects);
    for (const CRect& r : rects)
    {
        cairo_t* cr = cairo_create(surface);
        auto* context = new CDrawContext(cr, bounds);
        cairo_destroy(cr);
        context->setClipRect(r);
        callbacks->platformDrawRect(context, r);
        // Each rectangle gets its own context, released right after drawing.
        context->forget();
    }
    rects.clear();
    // Flushed so the surface data is current for pixel and writePNG.
    cairo_surface_flush(surface);
}

void OffscreenFrame::render()
{
    invalidRects.assign(1, bounds);
    processEvents();
}

bool OffscreenFrame::writePNG(const std::string& path)
{
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

uint32_t OffscreenFrame::pixel(int x, int y)
{
    if (!bounds.pointInside(CPoint(x, y)))
        return 0;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo stores ARGB32 as native-endian, premultiplied 32-bit words; x=3, y=2 with stride 400
    // reads at byte 812.
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
}

bool OffscreenFrame::getCurrentMousePosition(CPoint& where) const
{
    where = mousePosition;
    return true;
}

bool OffscreenFrame::getCurrentMouseButtons(CButtonState& buttons) const
{
    buttons = mouseButtons;
    return true;
}

CDrawContext* OffscreenFrame::createDrawContext()
{
    cairo_t* cr = cairo_create(surface);
    auto* context = new CDrawContext(cr, bounds);
    cairo_destroy(cr);
    return context;
}

CMouseEventResult OffscreenFrame::mouseDown(CPoint where, CButtonState buttons)
{
    mousePosition = where;
    mouseButtons = buttons;
    return callbacks->platformOnMouseDown(where, buttons);
}

CMouseEventResult OffscreenFrame::mouseMoved(CPoint where, CButtonState buttons)
{
    mousePosition = where;
    mouseButtons = buttons;
    return callbacks->platformOnMouseMoved(where, buttons);
}

CMouseEventResult OffscreenFrame::mouseUp(CPoint where, CButtonState buttons)
{
    mousePosition = where;
    // Only modifiers stay recorded after a release, while the callback still receives the released
    // button.
    mouseButtons = CButtonState(buttons.getModifierState());
    return callbacks->platformOnMouseUp(where, buttons);
}

CMouseEventResult OffscreenFrame::mouseExited(CPoint where)
{
    mousePosition = where;
    // Reports the last recorded buttons, since an exit carries none.
    return callbacks->platformOnMouseExited(where, mouseButtons);
}

bool OffscreenFrame::wheel(CPoint where, float distance, CButtonState buttons)
{
    mousePosition = where;
    return callbacks->platformOnMouseWheel(where, distance, buttons);
}

int32_t OffscreenFrame::keyDown(VstKeyCode key) { return callbacks->platformOnKeyDown(key); }
int32_t OffscreenFrame::keyUp(VstKeyCode key) { return callbacks->platformOnKeyUp(key); }

bool OffscreenFrame::drop(IDataPackage* package, CPoint where)
{
    mousePosition = where;
    callbacks->platformOnDragEnter(package, where);
    callbacks->platformOnDragMove(package, where);
    // The package is released after the drop, so callers hand over their reference.
    const bool accepted = callbacks->platformOnDrop(package, where);
    package->forget();
    return accepted;
}

bool OffscreenFrame::dropFiles(const std::vector<std::string>& paths, CPoint where)
{
    auto* package = new CDropSource;
    for (const auto& path : paths)
        package->add(path.c_str(), static_cast<uint32_t>(path.size() + 1), IDataPackage::kFilePath);
    return drop(package, where);
}

bool OffscreenFrame::dropText(const std::string& text, CPoint where)
{
    return drop(new CDropSource(text.c_str(), static_cast<uint32_t>(text.size() + 1), IDataPackage::kText), where);
}

} // namespace VSTGUI
