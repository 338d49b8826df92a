/*
 * Tests the frame's XDND target, with the fixture acting as drag source on the test's own display
 * through a plain window named source. Messages are sent straight to the proxy that findProxy
 * locates. onTestEvent answers selection requests, either all at once, in INCR pieces when
 * chunkSize is set, or not at all when silent is set. onTestEvent also records Status and Finished
 * in fields that the pump lambdas poll. XdndReparentTest moves the host window into new top levels
 * and checks that the proxy property follows it and that earlier values come back. The last test
 * drives a full drag with XdndSource from a separate connection, discovering the target by pointer
 * position.
 */
#include "X11TestSupport.h"
#include "XdndSource.h"

#include <X11/Xatom.h>

namespace x11test {
namespace {

// The test plays the drag source on its own connection.
class XdndTest : public X11Fixture
{
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // An unmapped 1x1 window that owns XdndSelection, carries XdndTypeList and is sent as
        // data.l[0].
        source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSync(display, False);
    }

    Atom atom(const char* name) { return XInternAtom(display, name, False); }

    bool readWindowProperty(Window window, const char* name, long& value)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Unlike XdndSource::readWindow, any property type is accepted here; a missing property
        // comes back as type None and reads false.
        if (XGetWindowProperty(display, window, atom(name), 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success)
            return false;
        bool found = type != None && format == 32 && count == 1;
        if (found)
            value = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return found;
    }

    // Where a source sends its messages for the host's top level.
    Window findProxy()
    {
        long proxy = 0, self = 0, version = 0;
        // Applies the XDND proxy rule: parent's XdndProxy must name a window whose own XdndProxy
        // names itself and which is aware at version 5 or higher. Any failure returns 0.
        if (!readWindowProperty(parent, "XdndProxy", proxy))
            return 0;
        if (!readWindowProperty(static_cast<Window>(proxy), "XdndProxy", self) || self != proxy)
            return 0;
        if (!readWindowProperty(static_cast<Window>(proxy), "XdndAware", version) || version < 5)
            return 0;
        return static_cast<Window>(proxy);
    }

    void send(Window to, const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        // The message names parent although it goes to the proxy; statusTarget is compared against
        // parent.
        event.xclient.window = parent; // the target as the source sees it
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, to, False, NoEventMask, &event);
        // XSync rather than a flush, so the message has reached the server before the test starts
        // pumping.
        XSync(display, False);
    }

    void enter(Window to, const std::vector<std::string>& types)
    {
        std::vector<long> atoms;
        for (const auto& name : types)
            atoms.push_back(static_cast<long>(atom(name.c_str())));
        long more = 0;
        // Enter carries at most three types. With more, all of them go to XdndTypeList and bit 0
        // of l1 is set; with four types, l1 = (5<<24)|1 = 83886081.
        if (atoms.size() > 3)
        {
            XChangeProperty(display, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            more = 1;
        }
        // Fewer than three types are padded with None (0). With more than three, only the first
        // three appear in the message.
        atoms.resize(std::max<size_t>(atoms.size(), 3), 0);
        send(to, "XdndEnter", (5L << 24) | more, atoms[0], atoms[1], atoms[2]);
    }

    // Position in frame window coordinates.
    void position(Window to, int x, int y)
    {
        int rootX = 0, rootY = 0;
        // XdndPosition carries root coordinates, so the frame point is converted first.
        rootPosition(display, frameWindow(), x, y, rootX, rootY);
        // Cleared so that the following pump waits for the Status answering this position, not an
        // earlier one.
        statusReceived = false;
        send(to, "XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
             static_cast<long>(atom("XdndActionCopy")));
    }

    void onTestEvent(XEvent& event) override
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
            ++selectionRequests;
            // The request is counted but never answered, so the target has to give up on its own.
            if (silent)
                return;
            if (request.target == atom(offeredType.c_str()) && chunkSize > 0)
            {
                // Announce an incremental transfer; pieces follow each deletion.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                long size = static_cast<long>(payload.size());
                XChangeProperty(display, request.requestor, request.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                incrWindow = request.requestor;
                incrProperty = request.property;
                incrSent = 0;
                incrDone = false;
                reply.xselection.property = request.property;
            }
            else if (request.target == atom(offeredType.c_str()))
            {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(payload.data()),
                                static_cast<int>(payload.size()));
                reply.xselection.property = request.property;
            }
            // Any target other than the offered type gets a reply with property None.
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
        else if (event.type == PropertyNotify && event.xproperty.window == incrWindow &&
                 event.xproperty.atom == incrProperty && event.xproperty.state == PropertyDelete && !incrDone)
        {
            // Each deletion sends the next piece of at most chunkSize bytes. Once everything is
            // sent, a zero-length piece ends the transfer and sets incrDone. With 64-byte pieces,
            // 150 bytes go out as 64, 64, 22, then 0: four chunks.
            size_t length = std::min(chunkSize, payload.size() - incrSent);
            XChangeProperty(display, incrWindow, incrProperty, atom(offeredType.c_str()), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(payload.data() + incrSent),
                            static_cast<int>(length));
            incrSent += length;
            ++incrChunks;
            incrDone = length == 0;
            XFlush(display);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus"))
        {
            statusReceived = true;
            statusAccepted = event.xclient.data.l[1] & 1;
            statusTarget = static_cast<Window>(event.xclient.data.l[0]);
            // data.l[4] holds the action the target chose.
            statusAction = static_cast<Atom>(event.xclient.data.l[4]);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished"))
        {
            finished = true;
            finishedAccepted = event.xclient.data.l[1] & 1;
        }
    }

    void offer(const std::string& type, const std::string& data)
    {
        offeredType = type;
        payload = data;
        XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
        XSync(display, False);
    }

    // A whole drag from entering to the drop at (x, y).
    void dragAndDrop(const std::vector<std::string>& types, int x, int y)
    {
        // The proxy must be the frame window itself; otherwise the drag is not attempted.
        Window proxy = findProxy();
        ASSERT_EQ(proxy, frameWindow());
        enter(proxy, types);
        position(proxy, x, y);
        ASSERT_TRUE(pump([this] { return statusReceived; }));
        send(proxy, "XdndDrop", 0, CurrentTime);
        ASSERT_TRUE(pump([this] { return finished; }));
    }

    Window source = 0;
    // At 0 the whole payload goes in one property.
    size_t chunkSize = 0; // answer incrementally when set
    bool silent = false;  // never answer data requests
    Window incrWindow = 0;
    Atom incrProperty = None;
    size_t incrSent = 0;
    int incrChunks = 0;
    bool incrDone = false;
    std::string offeredType;
    std::string payload;
    int selectionRequests = 0;
    bool statusReceived = false, statusAccepted = false;
    Window statusTarget = 0;
    Atom statusAction = None;
    bool finished = false, finishedAccepted = false;
};

// Both the frame and parent's proxy must point at the frame window, and parent's XdndProxy must be
// removed once the frame is destroyed.
TEST_F(XdndTest, FrameIsAwareAndProxiesItsTopLevel)
{
    openFrame();
    long version = 0, proxy = 0, self = 0;
    ASSERT_TRUE(readWindowProperty(frameWindow(), "XdndAware", version));
    EXPECT_EQ(version, 5);
    ASSERT_TRUE(readWindowProperty(parent, "XdndProxy", proxy));
    EXPECT_EQ(static_cast<Window>(proxy), frameWindow());
    ASSERT_TRUE(readWindowProperty(frameWindow(), "XdndProxy", self));
    EXPECT_EQ(static_cast<Window>(self), frameWindow());

    frame.reset();
    EXPECT_FALSE(readWindowProperty(parent, "XdndProxy", proxy));
}

// A second frame on the same parent takes over the proxy, and closing it hands the proxy back to
// the first.
TEST_F(XdndTest, ProxyOfAnotherFrameIsRestoredWhenTheLaterOneCloses)
{
    openFrame();
    Window first = frameWindow();
    RecordingCallbacks other;
    std::unique_ptr<IPlatformFrame> second(createX11Frame(&other, CRect(0, 0, 50, 50), parent));
    ASSERT_NE(second, nullptr);
    long proxy = 0;
    ASSERT_TRUE(readWindowProperty(parent, "XdndProxy", proxy));
    EXPECT_EQ(static_cast<Window>(proxy), reinterpret_cast<Window>(second->getPlatformHandle()));
    second.reset();
    ASSERT_TRUE(readWindowProperty(parent, "XdndProxy", proxy));
    EXPECT_EQ(static_cast<Window>(proxy), first);
}

TEST_F(XdndTest, FileDropDeliversDecodedLocalPaths)
{
    openFrame();
    // A comment line, an empty line and a non-file URL yield no item. Percent escapes are decoded
    // and the localhost host is dropped, so only two paths are expected, each fetched with a
    // single selection request.
    offer("text/uri-list", "# dragged from a file manager\r\n"
                           "file:///tmp/vlt2%20drop/Kick%20%231%20%C3%BC.wav\r\n"
                           "\r\n"
                           "http://example.com/remote.wav\r\n"
                           "file://localhost/tmp/snare.wav\r\n");
    dragAndDrop({"text/uri-list", "text/plain"}, 30, 40);
    EXPECT_TRUE(statusAccepted);
    EXPECT_EQ(statusTarget, parent);
    EXPECT_EQ(statusAction, atom("XdndActionCopy"));
    EXPECT_TRUE(finishedAccepted);
    EXPECT_EQ(callbacks.dragEnters, 1);
    ASSERT_EQ(callbacks.drops.size(), 1u);
    const auto& items = callbacks.drops[0];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, IDataPackage::kFilePath);
    EXPECT_EQ(items[0].data, "/tmp/vlt2 drop/Kick #1 \xC3\xBC.wav");
    EXPECT_EQ(items[1].type, IDataPackage::kFilePath);
    EXPECT_EQ(items[1].data, "/tmp/snare.wav");
    // dropWhere is in frame coordinates, the same ones position was given.
    EXPECT_EQ(callbacks.dropWhere, CPoint(30, 40));
    EXPECT_EQ(selectionRequests, 1);
}

TEST_F(XdndTest, MoreThanThreeTypesAreReadFromTheTypeList)
{
    openFrame();
    offer("text/uri-list", "file:///home/user/a.aif\r\n");
    // text/uri-list is the fourth type, so the target can only find it through XdndTypeList.
    dragAndDrop({"application/x-one", "application/x-two", "application/x-three", "text/uri-list"}, 5, 6);
    ASSERT_EQ(callbacks.drops.size(), 1u);
    ASSERT_EQ(callbacks.drops[0].size(), 1u);
    EXPECT_EQ(callbacks.drops[0][0].data, "/home/user/a.aif");
}

TEST_F(XdndTest, LargeDataArrivesInPieces)
{
    openFrame();
    std::string list;
    std::vector<std::string> expected;
    // Each line is 30 or 31 bytes, for 610 in total. At 64 bytes per piece that is 10 data pieces
    // plus the empty one, well above the 5 that is checked.
    for (int i = 0; i < 20; ++i)
    {
        expected.push_back("/samples/loop " + std::to_string(i) + ".wav");
        list += "file:///samples/loop%20" + std::to_string(i) + ".wav\r\n";
    }
    chunkSize = 64;
    offer("text/uri-list", list);
    dragAndDrop({"text/uri-list"}, 10, 10);
    EXPECT_TRUE(incrDone);
    EXPECT_GT(incrChunks, 5);
    ASSERT_EQ(callbacks.drops.size(), 1u);
    ASSERT_EQ(callbacks.drops[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(callbacks.drops[0][i].data, expected[i]);
}

TEST_F(XdndTest, SourceThatNeverAnswersIsRefusedAfterATimeout)
{
    openFrame();
    silent = true;
    offer("text/uri-list", "file:///tmp/x.wav\r\n");
    Window proxy = findProxy();
    enter(proxy, {"text/uri-list"});
    position(proxy, 10, 10);
    // The wait is 6000 ms, longer than the default, because the target must time out on the silent
    // source before it answers. Until then no drag enter reaches the callbacks.
    ASSERT_TRUE(pump([this] { return statusReceived; }, 6000));
    EXPECT_FALSE(statusAccepted);
    EXPECT_EQ(callbacks.dragEnters, 0);
    send(proxy, "XdndDrop", 0, CurrentTime);
    ASSERT_TRUE(pump([this] { return finished; }));
    EXPECT_FALSE(finishedAccepted);
    EXPECT_TRUE(callbacks.drops.empty());
}

TEST_F(XdndTest, TextDropArrivesAsText)
{
    openFrame();
    // UTF8_STRING is delivered as kText with its bytes unchanged.
    offer("UTF8_STRING", "hello w\xC3\xB6rld");
    dragAndDrop({"UTF8_STRING"}, 100, 100);
    ASSERT_EQ(callbacks.drops.size(), 1u);
    ASSERT_EQ(callbacks.drops[0].size(), 1u);
    EXPECT_EQ(callbacks.drops[0][0].type, IDataPackage::kText);
    EXPECT_EQ(callbacks.drops[0][0].data, "hello w\xC3\xB6rld");
}

TEST_F(XdndTest, PositionsAreMovesAndOutsideTheFrameIsRefused)
{
    openFrame();
    offer("text/uri-list", "file:///tmp/x.wav\r\n");
    Window proxy = findProxy();
    ASSERT_NE(proxy, 0u);
    enter(proxy, {"text/uri-list"});
    position(proxy, 10, 10);
    ASSERT_TRUE(pump([this] { return statusReceived; }));
    EXPECT_TRUE(statusAccepted);
    // A second position inside the frame counts as a move, not another enter.
    position(proxy, 20, 30);
    ASSERT_TRUE(pump([this] { return statusReceived; }));
    EXPECT_TRUE(statusAccepted);
    EXPECT_EQ(callbacks.dragEnters, 1);
    EXPECT_EQ(callbacks.dragMoves, 1);
    EXPECT_EQ(callbacks.dragPositions.back(), CPoint(20, 30));

    // Over the rest of the host's window, which the proxy also covers.
    position(proxy, 300, 200);
    ASSERT_TRUE(pump([this] { return statusReceived; }));
    EXPECT_FALSE(statusAccepted);
    EXPECT_EQ(callbacks.dragLeaves, 1);

    send(proxy, "XdndLeave", 0);
    settle(50);
    EXPECT_EQ(callbacks.dragLeaves, 1);
    EXPECT_TRUE(callbacks.drops.empty());
}

TEST_F(XdndTest, RefusedDragsAndUnknownTypesAreAnsweredNo)
{
    openFrame();
    // The callbacks refuse the first drag, but it still counts as an enter. image/png is then
    // refused before any callback runs, so dragEnters stays at 1.
    callbacks.acceptDrags = false;
    offer("text/uri-list", "file:///tmp/x.wav\r\n");
    Window proxy = findProxy();
    enter(proxy, {"text/uri-list"});
    position(proxy, 10, 10);
    ASSERT_TRUE(pump([this] { return statusReceived; }));
    EXPECT_FALSE(statusAccepted);
    send(proxy, "XdndLeave", 0);
    settle(30);
    EXPECT_EQ(callbacks.dragLeaves, 1);

    enter(proxy, {"image/png"});
    position(proxy, 10, 10);
    ASSERT_TRUE(pump([this] { return statusReceived; }));
    EXPECT_FALSE(statusAccepted);
    EXPECT_EQ(callbacks.dragEnters, 1);
}

TEST_F(XdndTest, DropWithoutDataFinishesUnaccepted)
{
    openFrame();
    // A list with only a remote URL leaves nothing to deliver, so both the status and the finish
    // are negative.
    offer("text/uri-list", "http://example.com/only-remote.wav\r\n");
    dragAndDrop({"text/uri-list"}, 10, 10);
    EXPECT_FALSE(statusAccepted);
    EXPECT_FALSE(finishedAccepted);
    EXPECT_TRUE(callbacks.drops.empty());
}

// A host (Qt) moves the window it gave us into a new top level after open.
class XdndReparentTest : public XdndTest
{
protected:
    // Creates a mapped 500x400 top level carrying its own XdndAware value, given by aware.
    Window newTopLevel(long aware = 5)
    {
        Window top = XCreateSimpleWindow(display, DefaultRootWindow(display), 120, 90, 500, 400, 0, 0, 0x303030);
        // The host's own awareness, as toolkits set it on their top levels.
        XChangeProperty(display, top, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&aware), 1);
        XMapWindow(display, top);
        XSync(display, False);
        return top;
    }

    bool proxyIs(Window window, Window expected)
    {
        long proxy = 0;
        return readWindowProperty(window, "XdndProxy", proxy) && static_cast<Window>(proxy) == expected;
    }

    // Moves the host window and waits until the frame has seen it.
    void reparent(Window into, int x, int y)
    {
        // The host window is mapped again in its new place, and XSync sends the change before the
        // pump waits for the frame to notice.
        XReparentWindow(display, parent, into, x, y);
        XMapWindow(display, parent);
        XSync(display, False);
    }
};

TEST_F(XdndReparentTest, NewTopLevelGetsTheProxyAndLosesItOnClose)
{
    Window top = newTopLevel();
    openFrame();
    Window ours = frameWindow();
    reparent(top, 10, 20);
    ASSERT_TRUE(pump([&] { return proxyIs(top, ours); }));
    EXPECT_TRUE(proxyIs(parent, ours));
    long version = 0;
    ASSERT_TRUE(readWindowProperty(top, "XdndAware", version));
    EXPECT_EQ(version, 5);

    // Closing the frame removes the proxy from both top and parent but leaves top's own XdndAware.
    frame.reset();
    long proxy = 0;
    EXPECT_FALSE(readWindowProperty(top, "XdndProxy", proxy));
    EXPECT_FALSE(readWindowProperty(parent, "XdndProxy", proxy));
    ASSERT_TRUE(readWindowProperty(top, "XdndAware", version)); // the host's stays
    EXPECT_EQ(version, 5);
    XDestroyWindow(display, top);
    // Destroying top destroys parent with it, which the fixture is told through parentDestroyed.
    parentDestroyed = true;
}

TEST_F(XdndReparentTest, FormerAncestorsGetBackWhatTheyHad)
{
    // The first top level already pointed at another live proxy.
    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // other is a self-proxy, so pointing first at it makes a valid proxy that must be restored
    // later.
    long otherSelf = static_cast<long>(other);
    XChangeProperty(display, other, atom("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&otherSelf), 1);
    Window first = newTopLevel();
    XChangeProperty(display, first, atom("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&otherSelf), 1);
    Window second = newTopLevel();
    XSync(display, False);

    openFrame();
    Window ours = frameWindow();
    reparent(first, 0, 0);
    ASSERT_TRUE(pump([&] { return proxyIs(first, ours); }));

    // On to another top level, nested one deeper.
    Window middle = XCreateSimpleWindow(display, second, 5, 5, 450, 350, 0, 0, 0);
    XMapWindow(display, middle);
    reparent(middle, 0, 0);
    // Moving into middle makes the frame the proxy for second, while first gets back its proxy to
    // other.
    ASSERT_TRUE(pump([&] { return proxyIs(second, ours) && proxyIs(first, other); }));
    EXPECT_TRUE(proxyIs(middle, ours));
    EXPECT_TRUE(proxyIs(parent, ours));

    // Back to a top level of its own.
    reparent(DefaultRootWindow(display), 50, 60);
    long proxy = 0;
    // Back at the root, second and middle lose the property because they had none before.
    ASSERT_TRUE(pump([&] { return !readWindowProperty(second, "XdndProxy", proxy); }));
    EXPECT_FALSE(readWindowProperty(middle, "XdndProxy", proxy));
    EXPECT_TRUE(proxyIs(first, other));
    EXPECT_TRUE(proxyIs(parent, ours));

    frame.reset();
    EXPECT_FALSE(readWindowProperty(parent, "XdndProxy", proxy));
    EXPECT_TRUE(proxyIs(first, other));
    XDestroyWindow(display, second);
    XDestroyWindow(display, first);
    XDestroyWindow(display, other);
}

TEST_F(XdndReparentTest, AncestorVanishingIsHarmless)
{
    Window top = newTopLevel();
    openFrame();
    Window ours = frameWindow();
    reparent(top, 0, 0);
    ASSERT_TRUE(pump([&] { return proxyIs(top, ours); }));
    // Only the absence of a crash or failure through the settle and the frame's destruction is
    // checked.
    XDestroyWindow(display, top); // takes the host window and ours with it
    XSync(display, False);
    parentDestroyed = true;
    settle(50);
    frame.reset();
    SUCCEED();
}

// The whole way from another client, as a file manager drags.
TEST_F(XdndReparentTest, FileFromAnotherClientArrivesAfterTheHostMovedUs)
{
    Window top = newTopLevel();
    openFrame();
    Window ours = frameWindow();
    reparent(top, 30, 40);
    ASSERT_TRUE(pump([&] { return proxyIs(top, ours); }));

    // XdndSource finds the target by the pointer position on its own connection. The pump lambda
    // drains the test's events once at each step, so the frame can answer.
    XdndSource dragger;
    ASSERT_TRUE(dragger.ok());
    int rootX = 0, rootY = 0;
    rootPosition(display, ours, 25, 35, rootX, rootY);
    auto result = dragger.dragAndDrop("text/uri-list", "file:///tmp/moved%20kick.wav\r\n", rootX, rootY,
                                      [this] { pump([] { return true; }); });
    // The target is the top level, which holds the proxy. Messages go to the frame window, and the
    // status echoes the top level named in them.
    EXPECT_EQ(result.target, top);
    EXPECT_EQ(result.messageWindow, ours);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.statusTarget, top);
    EXPECT_TRUE(result.finished);
    EXPECT_TRUE(result.finishedAccepted);
    ASSERT_EQ(callbacks.drops.size(), 1u);
    ASSERT_EQ(callbacks.drops[0].size(), 1u);
    EXPECT_EQ(callbacks.drops[0][0].data, "/tmp/moved kick.wav");
    EXPECT_EQ(callbacks.dropWhere, CPoint(25, 35));

    frame.reset();
    XDestroyWindow(display, top);
    parentDestroyed = true;
}

} // namespace
} // namespace x11test
