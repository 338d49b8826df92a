// The editor view factory of property 31 (kAudioUnitProperty_CocoaUI).
// The property's value names a factory class; here a "class" is a record of
// function pointers, and the view it makes is an X11 child window object that
// owns the plug-in's editor. Releasing the view closes the editor.
#pragma once

#include <cstddef>

#include "au/AudioUnit.h"

// Two CGFloats, which are doubles on x86-64.
struct NSSize {
    double width;
    double height;
};

// X11 `Window` (an XID), without pulling in Xlib.
typedef unsigned long AUWindowID;

struct AUView;

// What a host may do with a view it was given.
struct AUViewMethods {
    void (*setFrameSize)(AUView* view, NSSize size);
    // The host's last reference: the view closes the editor and frees itself.
    void (*release)(AUView* view);
};

struct AUView {
    const AUViewMethods* methods;
    // The child window holding the editor; the host reparents it into its own.
    AUWindowID window;
};

// The factory protocol: interfaceVersion, description, and
// uiViewForAudioUnit:withSize: (which returns null when no view can be made).
struct AUCocoaUIBase {
    UInt32 (*interfaceVersion)(const AUCocoaUIBase* factory);
    CFStringRef (*description)(const AUCocoaUIBase* factory);
    AUView* (*uiViewForAudioUnit)(const AUCocoaUIBase* factory, AudioUnit unit, NSSize preferredSize);
};

// The class runtime's lookup by name: the host loads the executable of the
// bundle at mCocoaAUViewBundleLocation and calls its view entry with this
// selector; params[0] is the `const AUCocoaUIBase**` to fill and params[1]
// the class name (a CFStringRef). An unknown name answers
// kAudioUnitErr_InvalidProperty.
enum : SInt16 { kAUCocoaViewClassLookupSelect = 0x0401 };

// Property 31's value: where the factory lives and the factory class's name.
// Variable length; the wrapper hands out one class.
struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    CFStringRef mCocoaAUViewClass[1];
};

static_assert(sizeof(NSSize) == 16, "NSSize is two doubles");
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16, "property 31 is 16 bytes");
static_assert(offsetof(AudioUnitCocoaViewInfo, mCocoaAUViewClass) == 8, "AudioUnitCocoaViewInfo layout");
