/*
 * Receives XDND drags for a window and turns them into the frame's drag callbacks. install marks
 * the window XdndAware and proxies every ancestor below the root to it; followAncestry keeps that
 * chain current on reparenting, while restoreProxy hands back what each ancestor had. handleEvent
 * routes Enter, Position, Leave and Drop messages and the selection replies. Enter picks a data
 * type, and the first Position or Drop requests the data. Once it arrives, whole, in INCR chunks
 * or after checkTimeout gives up, a CDropSource is built and the pending position or drop is
 * answered to the source as XdndStatus or XdndFinished.
 */
#include "vstgui/x11/XdndReceiver.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "vstgui/IDataPackage.h"
#include "vstgui/x11/UriList.h"

namespace VSTGUI {

namespace {

constexpr long kXdndVersion = 5;
constexpr auto kDataTimeout = std::chrono::seconds(3);

// Reads a whole property in chunks; false when it is missing or unreadable.
bool readProperty(Display* display, Window window, Atom property, Atom& type, int& format, std::string& data)
{
    data.clear();
    type = None;
    format = 0;
    long offset = 0;
    for (;;)
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, bytesAfter = 0;
        unsigned char* bytes = nullptr;
        // Offset and length are in 32-bit units: 65536 of them is up to 256 KiB per read.
        if (XGetWindowProperty(display, window, property, offset, 65536, False, AnyPropertyType, &actualType,
                               &actualFormat, &count, &bytesAfter, &bytes) != Success)
            return false;
        if (actualType == None)
        {
            if (bytes)
                XFree(bytes);
            // Missing on the first read means failure; vanishing after some chunks keeps what was
            // read.
            return offset > 0;
        }
        type = actualType;
        format = actualFormat;
        // Xlib hands 32-bit items back as longs.
        size_t itemSize = actualFormat == 8 ? 1 : actualFormat == 16 ? sizeof(short) : sizeof(long);
        if (bytes && count)
            data.append(reinterpret_cast<const char*>(bytes), count * itemSize);
        if (bytes)
            XFree(bytes);
        if (bytesAfter == 0 || count == 0)
            return true;
        // Advances in 32-bit units: 262144 bytes of format 8 move the offset by 65536.
        offset += static_cast<long>(count * (actualFormat / 8) / 4);
    }
}

} // namespace

XdndReceiver::XdndReceiver(Display* display_, Window window_, Window root_, IPlatformFrameCallbacks* callbacks_)
    : display(display_), window(window_), root(root_), callbacks(callbacks_)
{
    const char* names[] = {"XdndAware",        "XdndProxy",  "XdndEnter",   "XdndPosition", "XdndStatus",
                           "XdndLeave",        "XdndDrop",   "XdndFinished", "XdndSelection", "XdndTypeList",
                           "XdndActionCopy",   "text/uri-list", "UTF8_STRING", "text/plain",
                           "text/plain;charset=utf-8", "INCR", "VLT2_XDND_DATA"};
    Atom atoms[17] = {};
    // Interns all names in one round trip; the order of names fixes the indices read below.
    XInternAtoms(display, const_cast<char**>(names), 17, False, atoms);
    aAware = atoms[0];
    aProxy = atoms[1];
    aEnter = atoms[2];
    aPosition = atoms[3];
    aStatus = atoms[4];
    aLeave = atoms[5];
    aDrop = atoms[6];
    aFinished = atoms[7];
    aSelection = atoms[8];
    aTypeList = atoms[9];
    aActionCopy = atoms[10];
    aUriList = atoms[11];
    aUtf8String = atoms[12];
    aTextPlain = atoms[13];
    aTextPlainUtf8 = atoms[14];
    aIncr = atoms[15];
    aTransfer = atoms[16];
}

XdndReceiver::~XdndReceiver()
{
    if (package)
        package->forget();
}

void XdndReceiver::setWindowSize(int w, int h)
{
    width = w;
    height = h;
}

bool XdndReceiver::isLiveProxy(Window candidate)
{
    Atom type;
    int format;
    std::string data;
    if (!readProperty(display, candidate, aProxy, type, format, data) || type != XA_WINDOW || format != 32 ||
        data.size() < sizeof(long))
        return false;
    // A live proxy names itself in its own XdndProxy property.
    return static_cast<Window>(*reinterpret_cast<const long*>(data.data())) == candidate;
}

void XdndReceiver::install(Window)
{
    long version = kXdndVersion;
    // Version 5 of the protocol is advertised on our window.
    XChangeProperty(display, window, aAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version),
                    1);
    long self = static_cast<long>(window);
    // Pointing at itself makes our window a live proxy by isLiveProxy's test.
    XChangeProperty(display, window, aProxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&self),
                    1);
    installed = true;
    followAncestry();
}

// Brings the proxies in line with our ancestors as they are now: new ones
// get the proxy (what they had is recorded), former ones get theirs back.
void XdndReceiver::followAncestry()
{
    if (!installed)
        return;
    std::vector<Window> chain;
    Window current = window;
    // Climbs at most 64 levels and stops below the root; chain lists parents from nearest to
    // top-most.
    for (int depth = 0; depth < 64; ++depth)
    {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parentReturn, &children, &count))
            break; // gone; what is left of the chain goes with it
        if (children)
            XFree(children);
        if (!parentReturn || parentReturn == rootReturn)
            break;
        // Watched before its own parent is read, so no reparenting is missed.
        XSelectInput(display, parentReturn, StructureNotifyMask);
        chain.push_back(parentReturn);
        current = parentReturn;
    }

    auto inChain = [&](Window w) { return std::find(chain.begin(), chain.end(), w) != chain.end(); };
    // Ancestors no longer in the chain get their former proxy back and are no longer watched.
    for (auto it = proxies.begin(); it != proxies.end();)
    {
        if (inChain(it->window))
        {
            ++it;
            continue;
        }
        restoreProxy(*it);
        XSelectInput(display, it->window, NoEventMask);
        it = proxies.erase(it);
    }

    long self = static_cast<long>(window);
    std::vector<ProxyRecord> ordered;
    for (Window ancestor : chain)
    {
        // Known ancestors keep their recorded previous value, so a later restore never hands back
        // our own proxy.
        auto known = std::find_if(proxies.begin(), proxies.end(),
                                  [&](const ProxyRecord& r) { return r.window == ancestor; });
        if (known != proxies.end())
        {
            ordered.push_back(*known);
            continue;
        }
        Window previous = 0;
        Atom type;
        int format;
        std::string data;
        if (readProperty(display, ancestor, aProxy, type, format, data) && type == XA_WINDOW && format == 32 &&
            data.size() >= sizeof(long))
            previous = static_cast<Window>(*reinterpret_cast<const long*>(data.data()));
        // The existing value is recorded before being replaced with our window.
        XChangeProperty(display, ancestor, aProxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&self), 1);
        ordered.push_back(ProxyRecord{ancestor, previous});
    }
    // proxies now follows the chain's order, nearest parent first.
    proxies.swap(ordered);
    XFlush(display);
}

// Puts back what a window had before us, unless someone replaced us since.
void XdndReceiver::restoreProxy(const ProxyRecord& record)
{
    Atom type;
    int format;
    std::string data;
    if (!readProperty(display, record.window, aProxy, type, format, data) || type != XA_WINDOW || format != 32 ||
        data.size() < sizeof(long))
        return;
    if (static_cast<Window>(*reinterpret_cast<const long*>(data.data())) != window)
        return; // someone else's by now
    // The previous proxy is put back only while it still exists as a live proxy and is not us;
    // otherwise the property is removed.
    if (record.previous && record.previous != window && isLiveProxy(record.previous))
    {
        long previous = static_cast<long>(record.previous);
        XChangeProperty(display, record.window, aProxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&previous), 1);
    }
    else
    {
        XDeleteProperty(display, record.window, aProxy);
    }
}

void XdndReceiver::uninstall()
{
    // Drops any drag in progress without a leave callback.
    reset(false); // the frame is closing: no more callbacks
    installed = false;

    // Restored from the top-most ancestor down.
    for (auto it = proxies.rbegin(); it != proxies.rend(); ++it)
    {
        restoreProxy(*it);
        XSelectInput(display, it->window, NoEventMask);
    }
    proxies.clear();
    XDeleteProperty(display, window, aProxy);
    XDeleteProperty(display, window, aAware);
    XFlush(display);
}

bool XdndReceiver::handleEvent(const XEvent& event)
{
    if (event.type == ReparentNotify)
    {
        // Ours or an ancestor's: the chain up to the top level may differ now.
        followAncestry();
        return false;
    }
    if (event.type == ClientMessage)
    {
        const XClientMessageEvent& message = event.xclient;
        // XDND messages carry 32-bit data; any other format is not handled here.
        if (message.format != 32)
            return false;
        if (message.message_type == aEnter)
            onEnter(message);
        else if (message.message_type == aPosition)
            onPosition(message);
        else if (message.message_type == aLeave)
            onLeave(message);
        else if (message.message_type == aDrop)
            onDrop(message);
        else
            return false;
        // True means the event was an XDND one and is consumed.
        return true;
    }
    if (event.type == SelectionNotify && event.xselection.requestor == window &&
        event.xselection.selection == aSelection)
    {
        onSelectionNotify(event.xselection);
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == aTransfer)
    {
        onPropertyNotify(event.xproperty);
        return true;
    }
    return false;
}

void XdndReceiver::reset(bool notifyLeave)
{
    // A leave is sent only for a drag the views had entered.
    if (notifyLeave && entered && callbacks && package)
        callbacks->platformOnDragLeave(package, where);
    if (package)
        package->forget();
    package = nullptr;
    source = 0;
    target = 0;
    dataType = None;
    dataRequested = dataReady = incremental = false;
    incoming.clear();
    positionPending = dropPending = entered = accepted = false;
    where = CPoint();
}

Atom XdndReceiver::chooseType(const std::vector<Atom>& types) const
{
    // File lists win over text; the first match in this order is used, whatever order the source
    // offered.
    const Atom preferred[] = {aUriList, aUtf8String, aTextPlainUtf8, aTextPlain};
    for (Atom wanted : preferred)
        for (Atom offered : types)
            if (offered == wanted)
                return wanted;
    return None;
}

void XdndReceiver::onEnter(const XClientMessageEvent& message)
{
    // A new Enter ends any previous drag still open, telling the views it left.
    reset(true);
    source = static_cast<Window>(message.data.l[0]);
    target = message.window;
    std::vector<Atom> types;
    // Bit 0 of l[1] means the source offers more than three types, listed in its XdndTypeList
    // property.
    if (message.data.l[1] & 1)
    {
        Atom type;
        int format;
        std::string data;
        if (readProperty(display, source, aTypeList, type, format, data) && format == 32)
        {
            const long* items = reinterpret_cast<const long*>(data.data());
            for (size_t i = 0; i < data.size() / sizeof(long); ++i)
                types.push_back(static_cast<Atom>(items[i]));
        }
    }
    // l[2] to l[4] hold up to three types, zero when unused.
    for (int i = 2; i <= 4; ++i)
        if (message.data.l[i])
            types.push_back(static_cast<Atom>(message.data.l[i]));
    dataType = chooseType(types);
}

void XdndReceiver::onPosition(const XClientMessageEvent& message)
{
    if (!source || static_cast<Window>(message.data.l[0]) != source)
        return;
    target = message.window;
    // Root coordinates are packed as x in the high and y in the low 16 bits: 0x00640032 is x 100,
    // y 50.
    int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
    int rootY = static_cast<int>(message.data.l[2] & 0xffff);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, root, window, rootX, rootY, &x, &y, &child))
    {
        sendStatus(false);
        return;
    }
    where = CPoint(x, y);
    // No type we can read: decline.
    if (dataType == None)
    {
        sendStatus(false);
        return;
    }
    if (!dataReady)
    {
        // Views decide on the data itself, so fetch it before the first answer.
        positionPending = true;
        // Only the first Position requests the data; later ones just wait for it.
        if (!dataRequested)
            requestData(static_cast<Time>(message.data.l[3]));
        return;
    }
    evaluatePosition();
}

void XdndReceiver::onLeave(const XClientMessageEvent& message)
{
    if (!source || static_cast<Window>(message.data.l[0]) != source)
        return;
    reset(true);
}

void XdndReceiver::onDrop(const XClientMessageEvent& message)
{
    if (!source || static_cast<Window>(message.data.l[0]) != source)
        return;
    target = message.window;
    positionPending = false;
    // A drop with no readable type goes straight to finishDrop, which declines it.
    if (!dataReady && dataType != None)
    {
        dropPending = true;
        if (!dataRequested)
            requestData(static_cast<Time>(message.data.l[2]));
        return;
    }
    finishDrop();
}

void XdndReceiver::requestData(Time time)
{
    dataRequested = true;
    incremental = false;
    incoming.clear();
    requestTime = std::chrono::steady_clock::now();
    // Cleared first so a stale value is not taken for the reply.
    XDeleteProperty(display, window, aTransfer);
    // Asks the selection owner to write the data into the transfer property on our window; a zero
    // timestamp becomes CurrentTime.
    XConvertSelection(display, aSelection, dataType, aTransfer, window, time ? time : CurrentTime);
    XFlush(display);
}

void XdndReceiver::onSelectionNotify(const XSelectionEvent& event)
{
    // Ignores replies nobody waits for, including a second one during an INCR transfer.
    if (!dataRequested || dataReady || incremental)
        return;
    // None means the owner refused the conversion; an empty package still answers whatever is
    // pending.
    if (event.property == None)
    {
        dataArrived({}, false);
        return;
    }
    Atom type;
    int format;
    std::string data;
    if (!readProperty(display, window, event.property, type, format, data))
    {
        dataArrived({}, false);
        return;
    }
    if (type == aIncr)
    {
        // Large data comes in pieces, each announced by a new property value.
        incremental = true;
        // Deleting the INCR property tells the owner to send the first chunk.
        XDeleteProperty(display, window, event.property);
        XFlush(display);
        return;
    }
    XDeleteProperty(display, window, event.property);
    // Only 8-bit data counts as usable.
    dataArrived(data, format == 8);
}

void XdndReceiver::onPropertyNotify(const XPropertyEvent& event)
{
    if (!incremental || event.state != PropertyNewValue)
        return;
    Atom type;
    int format;
    std::string chunk;
    bool ok = readProperty(display, window, event.atom, type, format, chunk);
    // Each deletion asks the owner for the next chunk.
    XDeleteProperty(display, window, event.atom);
    XFlush(display);
    if (!ok)
    {
        dataArrived({}, false);
        return;
    }
    // An empty chunk ends the transfer.
    if (chunk.empty())
    {
        std::string whole;
        whole.swap(incoming);
        dataArrived(whole, true);
        return;
    }
    incoming += chunk;
    // Each chunk restarts the timeout.
    requestTime = std::chrono::steady_clock::now();
}

void XdndReceiver::dataArrived(const std::string& data, bool ok)
{
    // A failed transfer still leaves an empty package with dataReady set, so later positions and
    // the drop are declined instead of requesting again.
    dataReady = true;
    incremental = false;
    incoming.clear();
    package = new CDropSource();
    if (ok)
    {
        if (dataType == aUriList)
        {
            for (const std::string& path : localPathsFromUriList(data, currentHostName()))
                package->add(path.c_str(), static_cast<uint32_t>(path.size() + 1), IDataPackage::kFilePath);
        }
        else
        {
            // Text stops at the first zero byte.
            std::string text = data.substr(0, data.find('\0'));
            package->add(text.c_str(), static_cast<uint32_t>(text.size() + 1), IDataPackage::kText);
        }
    }
    // A pending drop takes precedence, and onDrop has already cleared positionPending.
    if (dropPending)
        finishDrop();
    else if (positionPending)
        evaluatePosition();
}

void XdndReceiver::checkTimeout()
{
    // Nothing else times out a request: after three seconds without data or a new chunk, it gives
    // up with an empty package.
    if (dataRequested && !dataReady && std::chrono::steady_clock::now() - requestTime > kDataTimeout)
        dataArrived({}, false);
}

void XdndReceiver::evaluatePosition()
{
    positionPending = false;
    // width and height come from setWindowSize; positions outside them lie over the rest of the
    // host window.
    const bool inside = where.x >= 0 && where.y >= 0 && where.x < width && where.y < height;
    const bool hasData = package && package->getCount() > 0;
    if (inside && hasData && callbacks)
    {
        // A handler may run a nested event pass that ends the drag.
        IDataPackage* held = package;
        // Held so a nested reset that forgets package cannot free it mid-call.
        held->remember();
        if (!entered)
        {
            entered = true;
            // The first inside position with data is an enter; later ones are moves.
            accepted = callbacks->platformOnDragEnter(package, where);
        }
        else
        {
            accepted = callbacks->platformOnDragMove(package, where);
        }
        held->forget();
    }
    else
    {
        // The proxy makes us the target for the whole host window.
        if (entered && callbacks)
            callbacks->platformOnDragLeave(package, where);
        entered = accepted = false;
    }
    sendStatus(accepted);
}

void XdndReceiver::finishDrop()
{
    dropPending = false;
    bool done = false;
    const bool inside = where.x >= 0 && where.y >= 0 && where.x < width && where.y < height;
    if (inside && package && package->getCount() > 0 && callbacks)
    {
        IDataPackage* held = package;
        held->remember();
        // A drop without any accepted position still gives the views an enter first.
        if (!entered)
            callbacks->platformOnDragEnter(held, where);
        // The drop ends the drag for the views in place of a leave.
        entered = false;
        done = callbacks->platformOnDrop(held, where);
        held->forget();
    }
    else if (entered && callbacks && package)
    {
        callbacks->platformOnDragLeave(package, where);
        entered = false;
    }
    // Finished always goes to the source, with bit 0 and the copy action only when a view took the
    // drop.
    sendFinished(done);
    // No leave: the drop already closed the drag for the views.
    reset(false);
}

// Bit 0 accepts, the zero rectangle sets no area, and the action is copy only when accepting:
// accept sends flags 3, decline 2.
void XdndReceiver::sendStatus(bool accept)
{
    // Bit 1: keep sending positions, our views differ in what they take.
    sendToSource(aStatus, (accept ? 1 : 0) | 2, 0, 0, accept ? static_cast<long>(aActionCopy) : None);
}

void XdndReceiver::sendFinished(bool done)
{
    sendToSource(aFinished, done ? 1 : 0, done ? static_cast<long>(aActionCopy) : None, 0, 0);
}

// A client message to the drag source; the first word names our window.
void XdndReceiver::sendToSource(Atom type, long l1, long l2, long l3, long l4)
{
    // Without a source, as after reset, nothing is sent.
    if (!source)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // Names the window the source addressed, which through a proxy is the ancestor, else ours.
    event.xclient.data.l[0] = static_cast<long>(target ? target : window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, source, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace VSTGUI
