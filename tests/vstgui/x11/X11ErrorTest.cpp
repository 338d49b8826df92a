/*
 * Checks that an X11 frame can still be called and deleted after its parent window is destroyed,
 * and how X11ErrorTrap installs and removes the process-wide Xlib error handler as frames open and
 * close. countingHandler stands in for a handler the host installed, counting the errors that
 * reach it and keeping the last error code. destroyParent syncs so the server has processed the
 * destruction, then flags it so TearDown skips destroying it again. exerciseFrame runs the frame's
 * operations on a window that may already be gone.
 */
#include "X11TestSupport.h"
#include "vstgui/x11/X11ErrorTrap.h"

namespace x11test {
namespace {

int testErrors = 0;
unsigned char testErrorCode = 0;
int countingHandler(Display*, XErrorEvent* event)
{
    // Tests reset this count before they rely on it.
    ++testErrors;
    testErrorCode = event->error_code;
    return 0;
}

class X11ErrorTest : public X11Fixture
{
protected:
    void destroyParent()
    {
        XDestroyWindow(display, parent);
        XSync(display, False);
        parentDestroyed = true;
    }

    // Every call a frame offers, on a window that may be gone.
    void exerciseFrame()
    {
        frame->invalidRect(CRect(0, 0, 100, 100));
        frame->processEvents();
        CPoint where;
        frame->getCurrentMousePosition(where);
        CButtonState buttons;
        frame->getCurrentMouseButtons(buttons);
        frame->setMouseCursor(kCursorHand);
        frame->setSize(CRect(0, 0, 300, 200));
        // Creation may fail on a dead window, and a context is released only when one was
        // returned.
        if (CDrawContext* context = frame->createDrawContext())
            context->forget();
        frame->invalidRect(CRect(0, 0, 10, 10));
        frame->processEvents();
    }
};

TEST_F(X11ErrorTest, ParentDestroyedBeforeTheFrameIsHarmless)
{
    openFrame();
    destroyParent();
    // The pause gives the frame time to process the server's notice of the destruction.
    settle(50);
    exerciseFrame();
    CPoint where;
    // Once the window is gone, the position query fails. The button query still succeeds but
    // clears the kLButton it was given.
    EXPECT_FALSE(frame->getCurrentMousePosition(where));
    CButtonState buttons(kLButton);
    EXPECT_TRUE(frame->getCurrentMouseButtons(buttons));
    EXPECT_EQ(buttons.getButtonState(), 0);
    EXPECT_EQ(frame->createDrawContext(), nullptr);
    frame.reset();
    // Closing the last frame removes the trap.
    EXPECT_FALSE(X11ErrorTrap::isInstalled());
}

TEST_F(X11ErrorTest, ParentDestroyedWithoutTheFrameNoticingIsHarmless)
{
    openFrame();
    destroyParent();
    // No event pass in between: the frame still believes in its window.
    exerciseFrame();
    // Called twice to show that repeated calls on the stale window are harmless too.
    exerciseFrame();
    frame.reset();
}

TEST_F(X11ErrorTest, ParentDestroyedAndFrameDeletedAtOnce)
{
    openFrame();
    destroyParent();
    // The frame is deleted with no event pass after the destruction.
    frame.reset();
    SUCCEED();
}

TEST_F(X11ErrorTest, OtherDisplaysKeepTheirHandlerAndGetItBack)
{
    // XSetErrorHandler returns the previous handler, kept here to be restored at the end.
    XErrorHandler original = XSetErrorHandler(countingHandler);
    testErrors = 0;
    openFrame();
    EXPECT_TRUE(X11ErrorTrap::isInstalled());

    // An error on the test's own connection still reaches the test's handler.
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XMapWindow(display, gone);
    XSync(display, False);
    // Exactly one error reaches the test's handler while the trap is installed.
    EXPECT_EQ(testErrors, 1);
    EXPECT_EQ(testErrorCode, BadWindow);

    frame.reset();
    EXPECT_FALSE(X11ErrorTrap::isInstalled());
    // After the trap goes, the test's handler is the one in place again.
    EXPECT_EQ(XSetErrorHandler(original), countingHandler);
}

TEST_F(X11ErrorTest, SeveralFramesShareTheHandler)
{
    openFrame();
    RecordingCallbacks other;
    // A second frame on the same parent shares the one trap.
    std::unique_ptr<IPlatformFrame> second(createX11Frame(&other, CRect(0, 0, 40, 40), parent));
    ASSERT_NE(second, nullptr);
    frame.reset();
    // The trap stays while any frame still exists.
    EXPECT_TRUE(X11ErrorTrap::isInstalled());
    destroyParent();
    second->processEvents();
    second->invalidRect(CRect(0, 0, 40, 40));
    second->processEvents();
    second.reset();
    EXPECT_FALSE(X11ErrorTrap::isInstalled());
}

TEST_F(X11ErrorTest, HandlerInstalledOnTopOfOursIsLeftInPlace)
{
    // Setting null and then restoring is how the current handler is read.
    XErrorHandler original = XSetErrorHandler(nullptr);
    XSetErrorHandler(original);
    openFrame();
    // ours receives the trap's handler, which countingHandler now sits on top of.
    XErrorHandler ours = XSetErrorHandler(countingHandler);
    EXPECT_NE(ours, original);
    frame.reset();
    // Theirs may chain to ours: both stay, ours passing foreign errors on.
    EXPECT_TRUE(X11ErrorTrap::isInstalled());
    // Putting the trap's handler back on top returns countingHandler as the one displaced.
    EXPECT_EQ(XSetErrorHandler(ours), countingHandler);
    // With ours on top again, the next frame closing takes it away for good.
    openFrame();
    frame.reset();
    EXPECT_FALSE(X11ErrorTrap::isInstalled());
    // After the last frame closes, the handler from before any frame is back in place.
    EXPECT_EQ(XSetErrorHandler(original), original);
}

} // namespace
} // namespace x11test
