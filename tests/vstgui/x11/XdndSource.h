// A drag source as file managers are, on its own connection: it owns
// XdndSelection, offers one type, finds the target under the pointer and
// talks XDND version 5 to it (through its XdndProxy when there is one).
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace x11test {

class XdndSource
{
public:
    struct Result
    {
        Window target = 0;        // the window the messages name
        Window messageWindow = 0; // where they were sent (the proxy, if any)
        long version = 0;         // the target's XdndAware
        bool statusReceived = false;
        bool accepted = false;
        Window statusTarget = 0;   // data.l[0] of the last XdndStatus
        bool finished = false;
        bool finishedAccepted = false;
        int selectionRequests = 0;
    };

    XdndSource();
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    bool ok() const { return display && window; }

    // Moves the pointer to (rootX, rootY), drags `data` of `type` there and
    // drops it (or leaves when the target refuses). `pump` runs between
    // every step so the receiving side keeps processing its events.
    Result dragAndDrop(const std::string& type, const std::string& data, int rootX, int rootY,
                       const std::function<void()>& pump, int timeoutMs = 3000);

    // The window an XDND source would address at (rootX, rootY), and the
    // window its messages go to; false when there is no XDND-aware window.
    bool findTarget(int rootX, int rootY, Window& target, Window& messageWindow, long& version);

private:
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    bool readWindow(Window window, Atom property, Atom type, long& value);
    Time serverTime();
    void send(Window to, Window target, Atom type, long l1, long l2, long l3, long l4);
    void handle(XEvent& event, Result& result);
    bool waitFor(const std::function<bool()>& done, Result& result, const std::function<void()>& pump, int timeoutMs);

    Display* display = nullptr;
    Window window = 0;
    std::string offeredType;
    std::string payload;
};

} // namespace x11test
