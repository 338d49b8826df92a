/*
 * A top-level view container that ties the view tree to a platform window, either an X11 child of
 * the host's parent or an offscreen frame. It forwards platform events into the views and sends
 * invalidations back out. The frame owns the platform object: open creates it, close deletes it,
 * and the destructor calls close, so most methods check it for null. It also runs a drag inside
 * the frame: doDrag starts the session, the platform mouse callbacks move or end it, and repaints
 * draw the dragged bitmap over the views. Key events go to the focus view first, then to the
 * container.
 */
#include "vstgui/CFrame.h"

#include "vstgui/CVSTGUITimer.h"
#include "vstgui/OffscreenFrame.h"
#include "vstgui/VSTGUIEditorInterface.h"
#include "vstgui/x11/X11Frame.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace VSTGUI {

// The frame's own size always starts at 0,0, whatever the origin of r; pointing frame at itself
// lets child views find their frame.
CFrame::CFrame(const CRect& r, VSTGUIEditorInterface* ed) : CViewContainer(CRect(0, 0, r.getWidth(), r.getHeight())), editor(ed)
{
    frame = this;
}

CFrame::~CFrame()
{
    // close comes first, so an active drag is ended and the platform window is gone before the
    // child views are removed.
    close();
    removeAll(true);
    frame = nullptr;
}

bool CFrame::open(void* parent, PlatformType type)
{
    // A second open while a window exists fails and leaves that window in place.
    if (platform)
        return false;
    if (type == PlatformType::kOffscreen)
        platform = offscreen = new OffscreenFrame(this, size);
    else
        platform = createX11Frame(this, size, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
    if (!platform)
        return false;
    cursor = kCursorDefault;
    invalid();
    return true;
}

void CFrame::close()
{
    // Ending without a drop sends onDragLeave if the pointer was inside.
    if (drag.active)
        finishDrag(drag.position, false);
    delete platform;
    platform = nullptr;
    offscreen = nullptr;
}

bool CFrame::idle()
{
    // Timers fire even without a window; false tells the caller there is no platform to run events
    // for.
    CVSTGUITimer::fireDueTimers();
    if (!platform)
        return false;
    platform->processEvents();
    return true;
}

int32_t CFrame::onKeyDown(VstKeyCode& keyCode)
{
    if (focusView)
    {
        // Keeps the focus view alive in case its handler removes it; a result of -1 means it did
        // not handle the key, so the container is tried next.
        SharedPointer<CView> keep(focusView);
        const int32_t result = focusView->onKeyDown(keyCode);
        if (result != -1)
            return result;
    }
    return CViewContainer::onKeyDown(keyCode);
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode)
{
    if (focusView)
    {
        SharedPointer<CView> keep(focusView);
        const int32_t result = focusView->onKeyUp(keyCode);
        if (result != -1)
            return result;
    }
    return CViewContainer::onKeyUp(keyCode);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    return CViewContainer::onWheel(where, distance, buttons);
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const
{
    return platform && platform->getCurrentMousePosition(where);
}

CButtonState CFrame::getCurrentMouseButtons() const
{
    CButtonState buttons;
    if (platform)
        platform->getCurrentMouseButtons(buttons);
    return buttons;
}

CDrawContext* CFrame::createDrawContext() { return platform ? platform->createDrawContext() : nullptr; }

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CRect clip(updateRect);
    // The update is clipped to the frame, and the offset is reset, so children draw in frame
    // coordinates.
    clip.bound(size);
    if (clip.isEmpty())
        return;
    context->saveGlobalState();
    context->setOffset(CPoint());
    context->setClipRect(clip);
    CViewContainer::drawRect(context, clip);
    context->restoreGlobalState();
}

void CFrame::invalidRect(const CRect& rect)
{
    CRect r(rect);
    // Corners given in either order are normalized, and parts outside the frame are dropped before
    // the platform is asked to repaint.
    r.normalize();
    r.bound(size);
    if (platform && !r.isEmpty())
        platform->invalidRect(r);
}

void CFrame::setCursor(CCursorType type)
{
    if (!platform || type == cursor)
        return;
    cursor = type;
    platform->setMouseCursor(type);
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    const CRect newSize(0, 0, width, height);
    // An unchanged size returns true without asking the editor.
    if (newSize == size)
        return true;
    // The editor can veto the resize, and then the platform can fail it; the views are resized
    // only when both agree.
    if (editor && !editor->beforeSizeChange(newSize, size))
        return false;
    if (platform && !platform->setSize(newSize))
        return false;
    setViewSize(newSize, false);
    invalid();
    return true;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    // The new focus is stored before the old view is told, so both notifications see the frame's
    // final focus.
    focusView = view;
    if (old)
        old->looseFocus();
    if (view)
        view->takeFocus();
}

bool CFrame::isTypeOf(const char* name) const
{
    return std::strcmp(name, "CFrame") == 0 || CViewContainer::isTypeOf(name);
}

// ---- in-frame drag and drop ----

DragResult CFrame::doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap)
{
    // Nested drags are refused, as is a drag without data or a window.
    if (!source || !platform || drag.active)
        return kDragError;
    drag.active = true;
    drag.inside = false;
    drag.data.reset(source);
    drag.bitmap.reset(dragBitmap);
    drag.offset = offset;
    // The result stays refused unless finishDrag sees a drop that a view accepted.
    lastDragResult = kDragRefused;
    CPoint where;
    getCurrentMouseLocation(where);
    // The first dragTo sends onDragEnter at the current pointer position.
    dragTo(where);
    // An offscreen frame has no events to move the drag, so this returns at once, and the session
    // stays active for the mouse callbacks to end.
    if (offscreen)
        return kDragRefused;
    // The window's own events move the drag: run them here until the button
    // goes up. The editor's idle runs them, and keeps the host's idle calls
    // coming meanwhile.
    SharedPointer<CFrame> keep(this);
    while (drag.active && platform)
    {
        if (editor)
        {
            editor->doIdleStuff();
        }
        else
        {
            CVSTGUITimer::fireDueTimers();
            platform->processEvents();
        }
        CButtonState buttons;
        // Polling the buttons catches a release that never arrived as a mouse-up; each pass then
        // sleeps 10 ms, about 100 polls a second.
        if (drag.active && platform && platform->getCurrentMouseButtons(buttons) && buttons.getButtonState() == 0)
        {
            getCurrentMouseLocation(where);
            finishDrag(where, true);
        }
        if (drag.active)
            usleep(10000);
    }
    return lastDragResult;
}

CRect CFrame::dragBitmapRect() const
{
    if (!drag.bitmap)
        return CRect();
    // For example, a 32×20 bitmap at position (100,50) with offset (-16,-10) covers (84,40) to
    // (116,60).
    CRect r(0, 0, drag.bitmap->getWidth(), drag.bitmap->getHeight());
    r.offset(drag.position + drag.offset);
    return r;
}

bool CFrame::hasTargetAt(const CPoint& where) const { return mouseTargetAt(where) != nullptr; }

void CFrame::dragTo(const CPoint& where)
{
    // Both the old and the new bitmap rectangles are invalidated, so the image is erased where it
    // was and drawn where it goes.
    invalidRect(dragBitmapRect());
    drag.position = where;
    invalidRect(dragBitmapRect());
    // The first move after entering, or after re-entering, sends enter; later moves send move.
    if (!drag.inside)
    {
        drag.inside = true;
        onDragEnter(drag.data.get(), where);
    }
    else
        onDragMove(drag.data.get(), where);
    setCursor(hasTargetAt(where) ? kCursorCopy : kCursorNotAllowed);
}

void CFrame::finishDrag(const CPoint& where, bool dropIt)
{
    // The data is copied out first, because resetting drag below would release it before the views
    // are done with it.
    SharedPointer<IDataPackage> data = drag.data;
    invalidRect(dragBitmapRect());
    // Cleared before the views are told, so the platform callbacks route mouse events normally
    // while the drop is handled.
    drag.active = false;
    bool accepted = false;
    if (dropIt)
        accepted = onDrop(data.get(), where);
    else if (drag.inside)
        onDragLeave(data.get(), where);
    drag = DragSession();
    lastDragResult = accepted ? kDragCopied : kDragRefused;
    setCursor(kCursorDefault);
    // The button went up inside the drag: the view that started it gets no mouse-up.
    releaseMouseCapture();
}

// ---- platform callbacks ----

void CFrame::platformDrawRect(CDrawContext* context, const CRect& rect)
{
    // The views are drawn first; the dragged bitmap then goes on top at 0.7 alpha, clipped to the
    // repainted area.
    drawRect(context, rect);
    if (drag.active && drag.bitmap)
    {
        context->saveGlobalState();
        context->setOffset(CPoint());
        CRect clip(rect);
        clip.bound(size);
        context->setClipRect(clip);
        drag.bitmap->draw(context, dragBitmapRect(), CPoint(), 0.7f);
        context->restoreGlobalState();
    }
}

CMouseEventResult CFrame::platformOnMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Mouse-downs are swallowed while a drag runs.
    if (drag.active)
        return kMouseEventHandled;
    // Keeps the frame alive while a handler runs, since the handler might close the editor.
    SharedPointer<CFrame> keep(this);
    return onMouseDown(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (drag.active)
    {
        dragTo(where);
        return kMouseEventHandled;
    }
    SharedPointer<CFrame> keep(this);
    return onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (drag.active)
    {
        finishDrag(where, true);
        return kMouseEventHandled;
    }
    SharedPointer<CFrame> keep(this);
    return onMouseUp(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint& where, const CButtonState& buttons)
{
    if (drag.active)
    {
        // Leaving the window sends leave once; clearing inside makes the next dragTo send enter
        // again.
        if (drag.inside)
            onDragLeave(drag.data.get(), where);
        drag.inside = false;
        return kMouseEventHandled;
    }
    return onMouseExited(where, buttons);
}

bool CFrame::platformOnMouseWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    SharedPointer<CFrame> keep(this);
    return onWheel(where, distance, buttons);
}

int32_t CFrame::platformOnKeyDown(VstKeyCode& key)
{
    SharedPointer<CFrame> keep(this);
    return onKeyDown(key);
}

int32_t CFrame::platformOnKeyUp(VstKeyCode& key)
{
    SharedPointer<CFrame> keep(this);
    return onKeyUp(key);
}

bool CFrame::platformOnDragEnter(IDataPackage* data, const CPoint& where)
{
    onDragEnter(data, where);
    // The answer tells the platform whether some view under the point could take a drop.
    return hasTargetAt(where);
}

bool CFrame::platformOnDragMove(IDataPackage* data, const CPoint& where)
{
    onDragMove(data, where);
    return hasTargetAt(where);
}

void CFrame::platformOnDragLeave(IDataPackage* data, const CPoint& where) { onDragLeave(data, where); }

bool CFrame::platformOnDrop(IDataPackage* data, const CPoint& where)
{
    SharedPointer<CFrame> keep(this);
    return onDrop(data, where);
}

} // namespace VSTGUI
