// The editor view of property 31 under the test's own Xvfb server: a real
// X11 window holding our plug-in's editor, closed when the host releases it.
#include "tests/vstgui/x11/XvfbEnvironment.h"

#include "au/CocoaView.h"
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"
#include "tests/auwrapper/ComponentTestSupport.h"

namespace {

// Owns one opened component instance of the bundle and, when every step succeeds, the Cocoa view
// factory it advertises; a failed open or property query returns early with factory still null,
// which each test checks before using it.
struct ViewHost
{
    ComponentModule module{VOLANTOR_BUNDLE_DIR};
    RecordingServices services;
    // Declared after module and services because members are built in declaration order, so both
    // already exist when the record is made.
    std::unique_ptr<ComponentInstanceRecord> record = module.record(&services.services);
    const AUCocoaUIBase* factory = nullptr;

    ViewHost()
    {
        if (OpenComponentInstance(record.get()) != noErr)
            return;
        AudioUnitCocoaViewInfo info{};
        UInt32 size = sizeof info;
        if (AudioUnitGetProperty(record.get(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info,
                                 &size) != noErr)
            return;
        // Asks the module's view entry to turn the class named by the CocoaUI property into a
        // factory, written back through the first slot into factory.
        aucall::Block lookup;
        lookup.get()->what = kAUCocoaViewClassLookupSelect;
        lookup.get()->paramSize = 2 * sizeof(long);
        lookup.slots()[0] = ComponentSlotFrom(&factory);
        lookup.slots()[1] = ComponentSlotFrom(info.mCocoaAUViewClass[0]);
        module.viewEntry(lookup.get(), nullptr);
        // The property hands back CF references to the bundle location and the class name; both
        // are released only after the lookup has used the class name.
        CFRelease(info.mCocoaAUViewBundleLocation);
        CFRelease(info.mCocoaAUViewClass[0]);
    }
    // Closes the instance even when the constructor returned early.
    ~ViewHost() { CloseComponent(record.get()); }
    TandemComponent& component() { return *reinterpret_cast<TandemComponent*>(record->storage); }
};

// Counts the direct children of an X window, or returns -1 when the query fails; the child array
// Xlib allocates is freed before returning.
int childCount(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return int(count);
}

} // namespace

TEST(TandemView, HoldsTheEditorInAnX11WindowUntilReleased)
{
    REQUIRE_XVFB();
    ViewHost host;
    ASSERT_NE(host.factory, nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    // A zero size asks for no particular size, and the window comes up at the editor's 820 by 505,
    // as checked below.
    AUView* view = host.factory->uiViewForAudioUnit(host.factory, host.record.get(), NSSize{0, 0});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(host.component().getPlugIn().isEditorOpen());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, Window(view->window), &attributes));
    EXPECT_EQ(attributes.width, 820);
    EXPECT_EQ(attributes.height, 505);
    // waitUntil polls the child count and fires the recorded timers between polls, so the editor's
    // window may appear from timer work.
    EXPECT_TRUE(x11test::waitUntil([&] { return childCount(display, Window(view->window)) > 0; },
                                   [&] { host.services.fireTimers(); }));

    view->methods->setFrameSize(view, NSSize{400, 300});
    // XSync pushes the resize to the server so the attributes read next reflect 400.
    XSync(display, False);
    XGetWindowAttributes(display, Window(view->window), &attributes);
    EXPECT_EQ(attributes.width, 400);

    // A second view takes the editor; releasing the first then leaves it open.
    AUView* second = host.factory->uiViewForAudioUnit(host.factory, host.record.get(), NSSize{0, 0});
    ASSERT_NE(second, nullptr);
    view->methods->release(view);
    EXPECT_TRUE(host.component().getPlugIn().isEditorOpen());
    EXPECT_EQ(host.component().getView(), second);
    second->methods->release(second);
    EXPECT_FALSE(host.component().getPlugIn().isEditorOpen());
    EXPECT_EQ(host.component().getView(), nullptr);
    XCloseDisplay(display);
}

TEST(TandemView, ClosingTheComponentFirstLeavesTheViewSafeToRelease)
{
    REQUIRE_XVFB();
    // A host keeps the module loaded while it holds a view of it.
    ComponentModule keepLoaded{VOLANTOR_BUNDLE_DIR};
    AUView* view = nullptr;
    {
        ViewHost host;
        ASSERT_NE(host.factory, nullptr);
        view = host.factory->uiViewForAudioUnit(host.factory, host.record.get(), NSSize{0, 0});
        ASSERT_NE(view, nullptr);
    }
    // The host scope has already closed the component, and keepLoaded keeps the module's code in
    // memory for this release.
    view->methods->release(view); // the component is gone: only the window goes
}
