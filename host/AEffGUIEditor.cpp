/*
 * Connects the plug-in's editor to a toolkit frame. The constructor registers the editor with its
 * effect and, once per process, locates the bundle and its resource directory. doIdleStuff paces
 * idling with a replaceable tick clock, runs the frame's idle and then the effect's masterIdle,
 * with inMasterIdle set so idle calls made meanwhile are skipped. Keys, wheel and drawing go to
 * the frame when one exists and are otherwise declined.
 */
#include "host/AEffGUIEditor.h"

#include "cf/Bundle.h"
#include "core/AudioEffectX.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace VSTGUI {
PluginBundle* gBundleRef = nullptr;
}

// Static, so one knob mode is shared by every editor in the process.
int32_t AEffGUIEditor::knobMode = 0;

namespace {

// Ticks of 1/60 second since an arbitrary start, as a 32-bit counter.
uint32_t tickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return (uint32_t)((uint64_t)ms * 60u / 1000u);
}

uint32_t systemTicks()
{
    // Multiplied before dividing, in 32 bits: the product wraps first.
    return tickCount() * 1000u / 60u;
}

// The clock getTicks reads; setTickSource swaps it, and null restores this one.
AEffGUIEditor::TickSource ticks = systemTicks;

} // namespace

AEffGUIEditor::AEffGUIEditor(void* e) : AEffEditor(static_cast<AudioEffect*>(e))
{
    parentWindow = nullptr;
    frame = nullptr;
    inMasterIdle = false;
    if (effect)
        effect->setEditor(this);
    nextIdleTime = getTicks();
    // Every instance lives in the same bundle: it is looked up once, and
    // other instances' windows keep reading it while editors come and go.
    static std::once_flag bundleFound;
    // Owned here for the process's lifetime; gBundleRef only borrows it, and stays null when no
    // bundle was found.
    static std::unique_ptr<PluginBundle> bundle;
    std::call_once(bundleFound, [] {
        bundle.reset(GetPluginBundle());
        VSTGUI::gBundleRef = bundle.get();
        if (bundle)
            VSTGUI::setResourceDirectory(bundle->directory + "/Contents/Resources");
    });
}

AEffGUIEditor::~AEffGUIEditor() = default;

uint32_t AEffGUIEditor::getTicks() { return ticks(); }

void AEffGUIEditor::setTickSource(TickSource source) { ticks = source ? source : systemTicks; }

void AEffGUIEditor::wait(unsigned int ms)
{
    if (frame && frame->getPlatformFrame())
        frame->getPlatformFrame()->processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out)
        *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parent)
{
    AEffEditor::open(parent);
    return false; // the derived editor builds its frame and answers for itself
}

void AEffGUIEditor::idle()
{
    // Any idle call made while masterIdle runs is skipped, so the frame is not idled re-entrantly.
    if (inMasterIdle || !frame)
        return;
    frame->idle();
}

// A positive answer from the frame counts as handled; with no frame, keys are declined.
bool AEffGUIEditor::onKeyDown(VstKeyCode& key) { return frame && frame->onKeyDown(key) > 0; }

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) { return frame && frame->onKeyUp(key) > 0; }

bool AEffGUIEditor::onWheel(float distance)
{
    if (!frame)
        return false;
    VSTGUI::CPoint where(0, 0);
    frame->getCurrentMouseLocation(where);
    return frame->onWheel(where, distance, frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::draw(ERect* r)
{
    if (!frame)
        return;
    VSTGUI::CRect update = frame->getViewSize();
    if (r) {
        // Edges may arrive in either order and are sorted: left 200, right 50 gives 50..200.
        update.left = r->left < r->right ? r->left : r->right;
        update.right = r->left < r->right ? r->right : r->left;
        update.top = r->top < r->bottom ? r->top : r->bottom;
        update.bottom = r->top < r->bottom ? r->bottom : r->top;
    }
    if (VSTGUI::CDrawContext* context = frame->createDrawContext()) {
        frame->drawRect(context, update);
        context->forget();
    }
}

void AEffGUIEditor::doIdleStuff()
{
    uint32_t now = getTicks();
    // When early, waits 4 ms pumping events, then skips unless within 50 ticks of the deadline:
    // with nextIdleTime 1100, now 1000 becomes 1004 and returns; now 1060 becomes 1064, idles and
    // sets the deadline to 1164.
    if (now < nextIdleTime) {
        wait(4);
        now += 4;
        if (now < nextIdleTime - 50)
            return;
    }
    idle();
    nextIdleTime = now + 100;
    inMasterIdle = true;
    if (effect)
        effect->masterIdle();
    inMasterIdle = false;
}

bool AEffGUIEditor::beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect&)
{
    auto* plugin = static_cast<AudioEffectX*>(effect);
    char sizeWindow[] = "sizeWindow";
    // The host is asked to resize only if it says it can; otherwise the size change goes ahead
    // unaided.
    if (plugin && plugin->canHostDo(sizeWindow) == 1)
        return plugin->sizeWindow((VstInt32)(newSize.right - newSize.left), (VstInt32)(newSize.bottom - newSize.top));
    return true;
}

void AEffGUIEditor::beginEdit(int32_t index)
{
    if (effect)
        static_cast<AudioEffectX*>(effect)->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index)
{
    if (effect)
        static_cast<AudioEffectX*>(effect)->endEdit(index);
}

PluginBundle* GetPluginBundle()
{
    // This function's own address finds the module holding this code.
    const std::string modulePath = cf::modulePathForAddress(reinterpret_cast<const void*>(&GetPluginBundle));
    if (modulePath.empty())
        return nullptr;
    const std::string directory = cf::bundleDirectoryFromModulePath(modulePath);
    if (directory.empty()) {
        std::printf("Could not determine bundle location.\n");
        return nullptr;
    }
    return new PluginBundle{directory};
}
