// The editor view of property 31 and the two classes behind it, made once per
// process: the factory (AUCocoaUIBase) a host finds by name through the view
// entry, and the view, an X11 window owning the plug-in's editor. Releasing
// the view closes the editor.
#pragma once

#include "au/CocoaView.h"

#include <string>

class TandemComponent;

// The view factory record of property 31: this bundle's location and the
// factory class's name, both new for the caller. False when they cannot be made.
bool fillTandemViewInfo(const std::string& bundleDirectory, AudioUnitCocoaViewInfo& info);

// The factory class called `name`; null for any other name.
const AUCocoaUIBase* lookupTandemViewClass(CFStringRef name);

// A new view of `width` x `height` with the component's plug-in editor open
// in it; throws when there is no X display, no window or the editor refuses.
AUView* openTandemView(TandemComponent& component, int width, int height);
// Forgets the component: the view no longer closes its editor when released.
void detachTandemView(AUView* view);
void resizeTandemView(AUView* view, int width, int height);

// The class names made so far, for the tests: both empty until first use.
std::string tandemViewFactoryClassName();
std::string tandemViewClassName();
