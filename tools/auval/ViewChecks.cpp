// The view checks: property 31, the view entry's class lookup, and the
// editor's window on the X display.
#include "tools/auval/Checks.h"

#include "tools/auval/CheckSupport.h"
#include "cf/CoreFoundation.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Last: Xlib defines macros (Bool, Status, None) that nothing above may see.
#include <X11/Xlib.h>

namespace auval {

namespace {

// ---- X11, for the editor window

int xErrors = 0;
// Counts X errors instead of leaving them to Xlib's default handler. Returning 0 marks each error
// as handled. It is installed only for the span of one query in windowSize.
int countXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// The first XSync flushes earlier requests, so their errors are not counted against this query.
// The second XSync makes any error from XGetWindowAttributes arrive before the count is compared.
// The previous handler is put back on every path, and width and height are left untouched on
// failure.
bool windowSize(Display* display, AUWindowID window, int& width, int& height)
{
    XErrorHandler previous = XSetErrorHandler(countXError);
    XSync(display, False);
    XWindowAttributes attributes{};
    const int before = xErrors;
    const Status status = XGetWindowAttributes(display, Window(window), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Both tests are needed: a zero status covers a failed reply, and a changed count covers an
    // error such as BadWindow that the handler swallowed.
    if (!status || xErrors != before)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Existence is tested by asking for the size and throwing it away.
bool windowExists(Display* display, AUWindowID window)
{
    int width = 0, height = 0;
    return windowSize(display, window, width, height);
}

} // namespace

// 10.
void Validator::checkView(Subject& subject)
{
    AudioUnit unit = subject.unit();
    const Bundle& bundle = host.bundle();
    // With no CocoaUI property, the view group ends in this single noted check. The window checks
    // below are then not reported at all.
    if (subject.facts.has(kAudioUnitProperty_CocoaUI) == Presence::No) {
        Check check(report, "view: property 31");
        check.note("the plug-in has no editor: property 31 answers InvalidProperty");
        return;
    }

    const AUCocoaUIBase* factory = nullptr;
    std::string className;
    {
        Check check(report, "view: property 31");
        // The property is asked twice, so the two answers can be compared. A failed ask leaves its
        // name empty, which also trips the comparison unless both asks fail.
        std::string names[2];
        std::string location;
        for (std::string& name : names) {
            AudioUnitCocoaViewInfo info{};
            UInt32 size = sizeof info;
            const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                                         &info, &size);
            // The expected 16 bytes are the location plus one class name, two pointers of 8 bytes
            // each on x86_64.
            if (status != noErr || size != 16) {
                check.fail(format("CocoaUI = %s, size %u", statusText(status).c_str(), size));
                continue;
            }
            if (!isA(info.mCocoaAUViewBundleLocation, CFURLGetTypeID())) {
                check.fail("the view location is not a URL");
            } else {
                char path[4096] = {};
                if (!CFURLGetFileSystemRepresentation(info.mCocoaAUViewBundleLocation, true,
                                                      reinterpret_cast<UInt8*>(path), sizeof path))
                    check.fail("the view location has no path");
                location = path;
            }
            if (!textOf(info.mCocoaAUViewClass[0], name) || name.empty())
                check.fail("the view class name is not a string");
            // The caller owns both returned objects, so each is released once read, even when the
            // checks on it failed.
            if (info.mCocoaAUViewBundleLocation)
                CFRelease(info.mCocoaAUViewBundleLocation);
            if (info.mCocoaAUViewClass[0])
                CFRelease(info.mCocoaAUViewClass[0]);
        }
        if (names[0] != names[1])
            check.fail("asked twice, the class names differ: \"" + names[0] + "\" and \"" + names[1] + "\"");
        char resolved[4096];
        // realpath makes the comparison with bundle.realDir hold for the same directory named
        // another way; if it fails, the location is compared as given. An empty location skips the
        // comparison, since its failure was already reported.
        const std::string real = realpath(location.c_str(), resolved) ? resolved : location;
        if (!location.empty() && real != bundle.realDir)
            check.fail("the view location \"" + location + "\" is not the bundle \"" + bundle.realDir + "\"");
        // Only the first answer's name is carried into the lookup below.
        className = names[0];
        check.note("class \"" + className + "\" in " + location);
    }
    {
        Check check(report, "view: view entry");
        ComponentRoutineProcPtr viewEntry = bundle.viewEntry;
        if (!viewEntry) {
            check.fail("no view entry");
        } else {
            // Builds the class-lookup call by hand: slot 0 holds the out pointer and slot 1 the
            // class name, two pointer-sized slots, hence paramSize 16. It is sent to the view
            // entry with no instance storage.
            auto lookUp = [&](CFStringRef name, const AUCocoaUIBase** out) {
                RawBlock block(kAUCocoaViewClassLookupSelect);
                block.get()->paramSize = 16;
                block.set(0, ComponentSlotFrom(out));
                block.set(1, ComponentSlotFrom(name));
                return viewEntry(block.get(), nullptr);
            };
            CFStringRef name = CFStringCreateWithCString(nullptr, className.c_str(), kCFStringEncodingUTF8);
            OSStatus status = lookUp(name, &factory);
            CFRelease(name);
            if (status != noErr || !factory)
                check.fail("looking up \"" + className + "\" = " + statusText(status) +
                           (factory ? "" : ", no factory"));
            // A name the entry cannot know must be refused with InvalidProperty and leave the out
            // pointer null. A lookup that ignores the name is caught here.
            const AUCocoaUIBase* none = nullptr;
            CFStringRef unknown = CFStringCreateWithCString(nullptr, "NoSuchViewClass", kCFStringEncodingUTF8);
            status = lookUp(unknown, &none);
            CFRelease(unknown);
            if (status != kAudioUnitErr_InvalidProperty || none)
                check.fail("looking up an unknown class = " + statusText(status) + ", expected InvalidProperty");
            // Carbon view and ordinary component selectors are not the view entry's to serve. Each
            // is sent with a parameter size of one long and must answer badComponentSelector.
            for (SInt16 selector :
                 {SInt16(kAudioUnitCarbonViewCreateSelect), SInt16(kAudioUnitCarbonViewSetEventListenerSelect),
                  SInt16(kComponentOpenSelect), SInt16(kAudioUnitGetPropertySelect)}) {
                RawBlock block(selector);
                block.get()->paramSize = sizeof(long);
                status = viewEntry(block.get(), nullptr);
                if (status != badComponentSelector)
                    check.fail(format("the view entry answers selector 0x%04x with %s, expected badComponentSelector",
                                      unsigned(UInt16(selector)), statusText(status).c_str()));
            }
            if (factory) {
                // A factory lacking any of the three methods is treated as none, so the window
                // checks below fail with "no view factory".
                if (!factory->interfaceVersion || !factory->description || !factory->uiViewForAudioUnit) {
                    check.fail("the factory lacks a method");
                    factory = nullptr;
                } else {
                    const UInt32 version = factory->interfaceVersion(factory);
                    if (version != 0)
                        check.fail(format("interfaceVersion = %u, expected 0", version));
                    std::string description;
                    if (!textOf(factory->description(factory), description) || description != "Editor")
                        check.fail("description = \"" + description + "\", expected \"Editor\"");
                }
            }
        }
    }

    const char* windowChecks[] = {"view: editor window", "view: second view", "view: a new view replaces an open one"};
    const char* display = std::getenv("DISPLAY");
    Display* x = nullptr;
    std::string why;
    // The reasons are tried in order, and the first that applies is the one reported. XOpenDisplay
    // runs only when every other test passes, so x is null on each early return.
    if (!options.view)
        why = "--no-view";
    else if (!display || !*display)
        why = "no X display (DISPLAY is not set)";
    else if (!factory)
        why = "no view factory";
    else if (!(x = XOpenDisplay(nullptr)))
        why = std::string("cannot open the X display ") + display;
    if (!why.empty()) {
        for (const char* name : windowChecks) {
            Check check(report, name);
            // With the view on, DISPLAY set and no factory, the three window checks fail. They are
            // skipped instead when the view is off, DISPLAY is unset, or a factory exists but the
            // display will not open.
            if (factory || !options.view || !display || !*display)
                check.skip(why);
            else
                check.fail(why);
        }
        return;
    }

    // A view the host owns: checked, shown in a window of ours, sized and released.
    auto makeView = [&](Check& check) -> AUView* {
        AUView* view = factory->uiViewForAudioUnit(factory, unit, NSSize{0, 0});
        if (!view) {
            check.fail("uiViewForAudioUnit gave no view");
            return nullptr;
        }
        if (!view->methods || !view->methods->release) {
            check.fail("the view has no release method");
            return nullptr;
        }
        if (view->window == 0)
            check.fail("the view has no window");
        return view;
    };
    // The window id is read before release, since the view is gone afterwards. The pump gives the
    // editor time to tear its window down before the display is asked.
    auto releaseView = [&](AUView* view, Check& check) {
        const AUWindowID window = view->window;
        view->methods->release(view);
        host.pump(0.1, true);
        if (window && windowExists(x, window))
            check.fail("the view's window still exists after release");
    };
    // Pumping first lets the editor create and size its window. Each failure is reported once and
    // returns false.
    auto measure = [&](AUView* view, Check& check, int& width, int& height) {
        host.pump(0.05, true);
        if (!view->window || !windowSize(x, view->window, width, height)) {
            check.fail(format("window 0x%lx is not a window on the display", view->window));
            return false;
        }
        if (width <= 0 || height <= 0) {
            check.fail(format("the window is %d x %d", width, height));
            return false;
        }
        return true;
    };
    {
        Check check(report, windowChecks[0]);
        if (AUView* view = makeView(check)) {
            int width = 0, height = 0;
            if (measure(view, check, width, height)) {
                check.note(format("window 0x%lx, %d x %d", view->window, width, height));
                // A frame of ours, exactly the measured size, becomes the view's parent, as a host
                // embeds an editor. XSync delivers the reparent and map before the pump lets the
                // editor react.
                const Window frame = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, unsigned(width),
                                                         unsigned(height), 0, 0, 0);
                XReparentWindow(x, Window(view->window), frame, 0, 0);
                XMapWindow(x, frame);
                XSync(x, False);
                host.pump(0.2, true);
                // setFrameSize is optional; when present, it gets the size already measured.
                if (view->methods->setFrameSize)
                    view->methods->setFrameSize(view, NSSize{double(width), double(height)});
                host.pump(0.05, true);
                if (!windowExists(x, view->window))
                    check.fail("the window went away while shown");
                // The view is released before its frame is destroyed. Destroying the frame first
                // would destroy the child window with it, so releaseView's check could never fail.
                releaseView(view, check);
                XDestroyWindow(x, frame);
                XSync(x, False);
            } else {
                // Measuring failed, so the view is released without being shown.
                releaseView(view, check);
            }
        }
    }
    {
        Check check(report, windowChecks[1]);
        if (AUView* view = makeView(check)) {
            int width = 0, height = 0;
            // measure reports its own failures; its result is not needed here, and the view is
            // released either way.
            measure(view, check, width, height);
            host.pump(0.1, true);
            releaseView(view, check);
        }
    }
    {
        // Asking again while a view is open moves the editor to the new view.
        Check check(report, windowChecks[2]);
        // The second view is made while the first is still open. It is released first, then the
        // first view, and each release is checked for its window going away.
        if (AUView* first = makeView(check)) {
            host.pump(0.05, true);
            if (AUView* second = makeView(check)) {
                int width = 0, height = 0;
                measure(second, check, width, height);
                host.pump(0.1, true);
                releaseView(second, check);
            }
            host.pump(0.05, true);
            releaseView(first, check);
        }
    }
    // Reached only on the path that opened the display.
    XCloseDisplay(x);
}

} // namespace auval
