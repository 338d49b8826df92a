/*
 * Plays an XDND drag source on its own X connection, using a hidden 1x1 window that owns
 * XdndSelection and sends the client messages. dragAndDrop runs the whole sequence. It takes a
 * server timestamp, claims the selection, warps the pointer, locates the aware window with
 * findTarget, sends Enter and Position, then either Drop or Leave depending on the status, and
 * finally releases the selection. While it waits, waitFor runs the caller's pump and passes this
 * connection's events to handle. handle serves the payload to selection requests and records
 * Status and Finished replies in Result. offeredType and payload are set before ownership is
 * taken, so every request is answered from them.
 */
#include "XdndSource.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

namespace x11test {

namespace {

// A source must not die of a window that vanished under the pointer.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

XdndSource::XdndSource()
{
    // When the connection fails, display stays null and the constructor returns early. ok() then
    // reports false, and dragAndDrop returns an empty Result.
    display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XSetWindowAttributes attributes = {};
    // serverTime needs PropertyNotify events on this window to obtain a timestamp.
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    // The window is never mapped; it only owns the selection, carries the timestamp property and
    // is named in data.l[0].
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
    XSync(display, False);
}

XdndSource::~XdndSource()
{
    if (!display)
        return;
    if (window)
        XDestroyWindow(display, window);
    XCloseDisplay(display);
}

bool XdndSource::readWindow(Window w, Atom property, Atom type, long& value)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Only one item is requested, and it must have the requested type; any other type, format or
    // count makes found false.
    if (XGetWindowProperty(display, w, property, 0, 1, False, type, &actualType, &format, &count, &after, &data) !=
        Success)
        return false;
    const bool found = actualType == type && format == 32 && count == 1;
    if (found)
        value = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return found;
}

// A real timestamp, as selection owners should use.
Time XdndSource::serverTime()
{
    // Appending zero bytes still changes the property, so the server sends a PropertyNotify
    // carrying its current time. XWindowEvent blocks until that event arrives.
    XChangeProperty(display, window, atom("VLT2_SOURCE_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool XdndSource::findTarget(int rootX, int rootY, Window& target, Window& messageWindow, long& version)
{
    target = messageWindow = 0;
    version = 0;
    // BadWindow errors from a window that vanished or a stale proxy are swallowed until the XSync
    // below has delivered them, and then the previous handler is restored.
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    // If the warp has not reached the point yet, translating the root coordinates gives the top
    // level under them instead.
    if (x != rootX || y != rootY)
    {
        // No pointer there (yet): the coordinates decide.
        XTranslateCoordinates(display, root, root, rootX, rootY, &x, &y, &child);
    }
    // Down from the top level under the pointer to the first aware window.
    Window current = child, from = root;
    int fromX = rootX, fromY = rootY;
    // The depth cap of 32 ends the descent even if the tree keeps yielding children.
    for (int depth = 0; current && depth < 32; ++depth)
    {
        long proxy = 0, self = 0, aware = 0;
        Window candidate = current;
        // A proxy counts only if its own XdndProxy names itself; otherwise the window itself is
        // checked for XdndAware.
        if (readWindow(current, atom("XdndProxy"), XA_WINDOW, proxy) &&
            readWindow(static_cast<Window>(proxy), atom("XdndProxy"), XA_WINDOW, self) && self == proxy)
            candidate = static_cast<Window>(proxy); // a stale proxy is ignored
        if (readWindow(candidate, atom("XdndAware"), XA_ATOM, aware))
        {
            target = current;
            messageWindow = candidate;
            version = aware;
            break;
        }
        Window next = 0;
        int cx = 0, cy = 0;
        // Translates the point into current and returns the child containing it. When next is 0
        // (no child there), the loop ends without a target.
        if (!XTranslateCoordinates(display, from, current, fromX, fromY, &cx, &cy, &next))
            break;
        from = current;
        fromX = cx;
        fromY = cy;
        current = next;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return target != 0;
}

void XdndSource::send(Window to, Window target, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    // The message names the target even when it is delivered to a proxy; the receiver echoes this
    // back as statusTarget.
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

void XdndSource::handle(XEvent& event, Result& result)
{
    if (event.type == SelectionRequest)
    {
        XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply = {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        ++result.selectionRequests;
        // A requestor that passes no property is answered in a property named after the target.
        const Atom property = request.property ? request.property : request.target;
        // Any request for another selection or type gets the reply with property None, which
        // refuses it.
        if (request.selection == atom("XdndSelection") && request.target == atom(offeredType.c_str()))
        {
            XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
            reply.xselection.property = property;
        }
        else if (request.selection == atom("XdndSelection") && request.target == atom("TARGETS"))
        {
            long targets[] = {static_cast<long>(atom("TARGETS")), static_cast<long>(atom(offeredType.c_str()))};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
    else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus"))
    {
        result.statusReceived = true;
        // Bit 0 of data.l[1] is the acceptance flag.
        result.accepted = event.xclient.data.l[1] & 1;
        result.statusTarget = static_cast<Window>(event.xclient.data.l[0]);
    }
    else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished"))
    {
        result.finished = true;
        result.finishedAccepted = event.xclient.data.l[1] & 1;
    }
}

bool XdndSource::waitFor(const std::function<bool()>& done, Result& result, const std::function<void()>& pump,
                         int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (pump)
            pump();
        // XSync makes sure events caused by requests already sent are queued before XPending
        // counts them.
        XSync(display, False);
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            handle(event, result);
        }
        // done is checked after draining, so a reply that arrived in this round counts. On
        // timeout, result still holds whatever did arrive.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

XdndSource::Result XdndSource::dragAndDrop(const std::string& type, const std::string& data, int rootX, int rootY,
                                           const std::function<void()>& pump, int timeoutMs)
{
    Result result;
    if (!ok())
        return result;
    offeredType = type;
    payload = data;
    // The same timestamp is used for ownership, Position, Drop and the release, so the target's
    // conversion requests match the owner's time.
    const Time time = serverTime();
    XSetSelectionOwner(display, atom("XdndSelection"), window, time);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, rootX, rootY);
    XSync(display, False);
    if (pump)
        pump();
    // A window advertising a version below 3 is not addressed; result still carries its target and
    // version.
    if (!findTarget(rootX, rootY, result.target, result.messageWindow, result.version) || result.version < 3)
        return result;

    // The version is clamped to 5 and sent in the top byte of l1: aware 4 gives 4<<24, aware 6
    // gives 5<<24. Bit 0 stays clear because only one type is offered, so no XdndTypeList is
    // needed.
    const long version = result.version < 5 ? result.version : 5;
    send(result.messageWindow, result.target, atom("XdndEnter"), version << 24,
         static_cast<long>(atom(type.c_str())), 0, 0);
    // Root coordinates are packed with x in the high 16 bits: (150, 200) gives 150<<16 | 200 =
    // 9830600.
    send(result.messageWindow, result.target, atom("XdndPosition"), 0,
         (static_cast<long>(rootX) << 16) | (rootY & 0xffff), static_cast<long>(time),
         static_cast<long>(atom("XdndActionCopy")));
    // A timeout or a refusal sends Leave, and no Drop follows.
    if (!waitFor([&] { return result.statusReceived; }, result, pump, timeoutMs) || !result.accepted)
    {
        send(result.messageWindow, result.target, atom("XdndLeave"), 0, 0, 0, 0);
        return result;
    }
    send(result.messageWindow, result.target, atom("XdndDrop"), 0, static_cast<long>(time), 0, 0);
    // The outcome of this wait is not checked here; the caller reads result.finished.
    waitFor([&] { return result.finished; }, result, pump, timeoutMs);
    XSetSelectionOwner(display, atom("XdndSelection"), None, time);
    XFlush(display);
    return result;
}

} // namespace x11test
