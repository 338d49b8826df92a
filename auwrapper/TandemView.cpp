/*
 * Lets a host open the plug-in's editor. It publishes a factory class name, and the host resolves
 * that name back to a method table whose view call asks the component for a view. Each view opens
 * its own X display connection and a window that the plug-in's editor opens into. Class names are
 * made once per process, on first use, from the monotonic clock. Releasing a view detaches it from
 * the component before the window is destroyed and the display closed.
 */
#include "auwrapper/TandemView.h"

#include "au/ComponentServices.h"
#include "auwrapper/TandemComponent.h"
#include "cf/CoreFoundation.h"

#include <X11/Xlib.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// A class of the stand-in class runtime: its name and its methods.
struct FactoryClass {
    AUCocoaUIBase methods; // first: hosts hold the class as an AUCocoaUIBase*
    char name[64];
};

struct TandemView : AUView {
    // Set to null once detached, so release no longer calls back into the component.
    TandemComponent* tandem;
    Display* display;
};

FactoryClass factoryClass;
char viewClassName[64];
std::once_flag classesMade;

unsigned long long absoluteTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds of the monotonic clock.
    return (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec;
}

UInt32 interfaceVersion(const AUCocoaUIBase*) { return 0; }

CFStringRef description(const AUCocoaUIBase*) { return CFSTR("Editor"); }

AUView* uiViewForAudioUnit(const AUCocoaUIBase*, AudioUnit unit, NSSize)
{
    // The unit's instance storage is read as the component. Null storage yields no view.
    auto* component = reinterpret_cast<TandemComponent*>(GetComponentInstanceStorage(unit));
    return component ? component->createView() : nullptr;
}

void setFrameSize(AUView* view, NSSize size)
{
    resizeTandemView(view, int(size.width), int(size.height));
}

void release(AUView* base)
{
    auto* view = static_cast<TandemView*>(base);
    if (!view)
        return;
    // The component drops its reference first, then the window goes, and the display connection
    // closes last.
    if (view->tandem)
        view->tandem->dropView();
    if (view->display) {
        XDestroyWindow(view->display, Window(view->window));
        XCloseDisplay(view->display);
    }
    delete view;
}

const AUViewMethods viewMethods = {setFrameSize, release};

// Made once per process, named after a clock value so that two bundles'
// wrappers in one host do not share names.
void makeClasses()
{
    const unsigned long long counter = absoluteTime();
    factoryClass.methods = AUCocoaUIBase{interfaceVersion, description, uiViewForAudioUnit};
    std::snprintf(factoryClass.name, sizeof factoryClass.name, "TandemViewFactory%llx", counter);
    // The view name uses the next counter value, so it differs from the factory name.
    std::snprintf(viewClassName, sizeof viewClassName, "TandemView%llx", counter + 1);
}

int atLeastOne(int n) { return n > 0 ? n : 1; }

} // namespace

bool fillTandemViewInfo(const std::string& bundleDirectory, AudioUnitCocoaViewInfo& info)
{
    std::call_once(classesMade, makeClasses);
    info.mCocoaAUViewBundleLocation = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(bundleDirectory.data()), CFIndex(bundleDirectory.size()), true);
    info.mCocoaAUViewClass[0] = CFStringCreateWithCString(nullptr, factoryClass.name, kCFStringEncodingUTF8);
    // On failure, whichever object was made is released and both fields are nulled, leaving the
    // caller nothing to release.
    if (info.mCocoaAUViewBundleLocation && info.mCocoaAUViewClass[0])
        return true;
    if (info.mCocoaAUViewBundleLocation)
        CFRelease(info.mCocoaAUViewBundleLocation);
    if (info.mCocoaAUViewClass[0])
        CFRelease(info.mCocoaAUViewClass[0]);
    info.mCocoaAUViewBundleLocation = nullptr;
    info.mCocoaAUViewClass[0] = nullptr;
    return false;
}

const AUCocoaUIBase* lookupTandemViewClass(CFStringRef name)
{
    char text[64] = {};
    // An empty name means no class has been made yet. A name that does not fit the 64-byte buffer
    // fails conversion and finds nothing.
    if (!factoryClass.name[0] || !CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8))
        return nullptr;
    return std::strcmp(text, factoryClass.name) == 0 ? &factoryClass.methods : nullptr;
}

AUView* openTandemView(TandemComponent& component, int width, int height)
{
    std::call_once(classesMade, makeClasses);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        throw TandemException("No X display for the editor view");
    // Sizes are raised to at least 1, since X rejects zero-sized windows.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(atLeastOne(width)),
                                              unsigned(atLeastOne(height)), 0, 0, 0);
    // The editor opens its own connection: the window must exist for it first.
    XSync(display, False);
    auto* view = new TandemView;
    view->methods = &viewMethods;
    view->window = AUWindowID(window);
    view->tandem = &component;
    view->display = display;
    try {
        component.getPlugIn().openEditor(reinterpret_cast<void*>(window));
    } catch (...) {
        // The component never received this view, so it is not told to drop it.
        view->tandem = nullptr;
        release(view);
        throw;
    }
    return view;
}

void detachTandemView(AUView* view)
{
    if (view)
        static_cast<TandemView*>(view)->tandem = nullptr;
}

void resizeTandemView(AUView* base, int width, int height)
{
    auto* view = static_cast<TandemView*>(base);
    // Views without a display connection are left alone.
    if (!view || !view->display)
        return;
    XResizeWindow(view->display, Window(view->window), unsigned(atLeastOne(width)), unsigned(atLeastOne(height)));
    // Done before the call returns: the host reads the size on its own connection.
    XSync(view->display, False);
}

std::string tandemViewFactoryClassName() { return factoryClass.name; }

std::string tandemViewClassName() { return viewClassName; }
