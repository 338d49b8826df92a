/*
 * Builds the effect tab's panels on a shared layout: a title label and up to four 50-pixel slots,
 * with a knob and label above a button row. Controls added through addRegistered first take their
 * value from the plug-in, then enter the editor's control table by tag. The first eight are also
 * kept here, so updateMe can reload them later. The delay, phaser and global panels differ only in
 * what they put into the slots. registerBundleFont makes the bundled font available under "Corbel"
 * before any title uses it.
 */
#include "editor/EffectPanels.h"

#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/Button.h"
#include "editor/Knob.h"
#include "editor/Labels.h"
#include "editor/Volantor2Editor.h"
#include "host/BundleServices.h"

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

CFontRef titleFont()
{
    // The font is created on the first call and never released.
    static CFontDesc* font = new CFontDesc("Corbel", 18, kNormalFace);
    return font;
}

} // namespace

void registerBundleFont()
{
    static bool done = false;
    if (done)
        return;
    // The flag is set before the attempt, so a failed registration is not retried.
    done = true;
    std::string path, family;
    // The alias is added only when the resource is found and the file registers. It maps "Corbel"
    // to whatever family name the registration reports.
    if (getResourcePath("corbel-bold", "ttf", path) && registerFontFile(path, &family))
        addFontAlias("Corbel", family);
}

EffectPanel::EffectPanel(const CRect& size, Volantor2Editor* editor, const char* title)
    : CViewContainer(size), editor(editor)
{
    registerBundleFont();
    setTransparency(true);
    addView(makeLabel(CRect(2, 2, 200, 18), title, titleFont(), kLeftText));
}

// Knobs are 40 by 40 pixels; slot 1 gives (52, 24, 92, 64).
CRect EffectPanel::knobRect(int slot) { return CRect(2 + 50 * slot, 24, 42 + 50 * slot, 64); }

// Slot 2 gives (100, 84, 148, 100), below the knob labels.
CRect EffectPanel::buttonRect(int slot) { return CRect(50 * slot, 84, 48 + 50 * slot, 100); }

void EffectPanel::addLabel(int slot, const char* text)
{
    addView(makeLabel(CRect(50 * slot, 68, 50 + 50 * slot, 78), text, labelFont(), kCenterText));
}

void EffectPanel::addRegistered(CControl* control)
{
    // This needs editor and its plug-in to be non-null. The value is read using the control's
    // current tag, so the tag must be set before this call.
    control->setValue(editor->getPlugin()->getParameter(control->getTag()));
    editor->addControl(control);
    // Controls past the eighth are still registered and shown, but updateMe does not reload them.
    // The delay panel keeps 7, the phaser 5 and the global panel 4.
    if (controlCount < 8)
        controls[controlCount++] = control;
    addView(control);
}

Knob* EffectPanel::addKnob(int slot, int tag, const char* label)
{
    CBitmap* strip = new CBitmap(CResourceDescription("knob2.png"));
    auto* knob = new Knob(knobRect(slot), editor, tag, strip);
    // Views keep their own reference to a bitmap, so this drops only the reference that new
    // created.
    strip->forget();
    knob->showValue = true;
    knob->setDirty(true);
    addLabel(slot, label);
    // The knob is returned unregistered so that the caller can set its range first; addRegistered
    // then loads the plug-in's value onto the finished knob.
    return knob;
}

Button* EffectPanel::addButton(int slot, int tag, const char* text, bool toggle, bool registered)
{
    // An unregistered button gets no listener, never enters the editor's table, and its tag is
    // unused.
    auto* button = new Button(buttonRect(slot), registered ? editor : nullptr, tag);
    // The three pictures are applied through member-function pointers, each bitmap released once
    // the button holds it.
    for (auto [name, set] : {std::pair{"buttonnormal.png", &Button::setNormalPix},
                             std::pair{"buttonpressed.png", &Button::setPressedPix},
                             std::pair{"buttonactive.png", &Button::setActivePix}}) {
        CBitmap* bitmap = new CBitmap(CResourceDescription(name));
        (button->*set)(bitmap);
        bitmap->forget();
    }
    button->toggle = toggle;
    button->text = text;
    button->font = labelFont();
    if (registered)
        addRegistered(button);
    else
        addView(button);
    return button;
}

void EffectPanel::updateMe()
{
    for (int i = 0; i < controlCount; ++i)
        controls[i]->setValue(editor->getPlugin()->getParameter(controls[i]->getTag()));
    setDirty(true);
}

DelayView::DelayView(const CRect& size, Volantor2Editor* editor) : EffectPanel(size, editor, "Delay")
{
    const char* const labels[] = {"time", "feedback", "volume", "spread"};
    CBitmap* strip = new CBitmap(CResourceDescription("knob2.png"));
    // k serves as the slot, as the label index and, through delayIndex, as the tag.
    for (int k = kDelayTime; k <= kDelaySpread; ++k) {
        addLabel(k, labels[k]);
        // All four are plain animated knobs sharing one strip, added while the strip is still
        // held.
        addRegistered(new CAnimKnob(knobRect(k), editor, delayIndex(k), strip, CPoint(0, 0)));
    }
    strip->forget();
    addButton(0, delayIndex(kDelayActive), "active", true, true);
    addButton(1, delayIndex(kDelaySync), "sync", true, true);
    addButton(2, delayIndex(kDelayPingPong), "pong!", true, true);
    // Shows its pressed picture while held and reports nothing.
    addButton(3, 0, "tap", false, false);
}

PhaserView::PhaserView(const CRect& size, Volantor2Editor* editor) : EffectPanel(size, editor, "Phaser")
{
    Button* on = addButton(0, kPhaserOn, "active", true, true);
    on->font = kSystemFont;
    Knob* depth = addKnob(0, kPhaserDepth, "depth");
    depth->setRange(100);
    depth->setAccelerator(256);
    addRegistered(depth);
    addRegistered(addKnob(1, kPhaserFeedback, "feedback"));
    Knob* rate = addKnob(2, kPhaserRate, "rate");
    rate->setRange(100);
    addRegistered(rate);
    addRegistered(addKnob(3, kPhaserMix, "dry/wet"));
}

GlobalView::GlobalView(const CRect& size, Volantor2Editor* editor) : EffectPanel(size, editor, "Global parameters")
{
    struct Setup
    {
        int tag;
        const char* label;
        int range, start, defaultValue, accelerator;
    };
    // A zero accelerator or a zero start skips that call, so only tune gets a start value (-24),
    // and velocity sensitivity keeps the knob's own accelerator.
    const Setup setups[] = {
        {kMasterVolume, "volume", 100, 0, 100, 256},
        {kMasterTune, "tune", 48, -24, 0, 256},
        {kVelocitySensitivity, "vel.sens", 100, 0, 100, 0},
        {kPitchBendRange, "pb.range", 24, 0, 12, 256},
    };
    for (int k = 0; k < 4; ++k) {
        const Setup& s = setups[k];
        Knob* knob = addKnob(k, s.tag, s.label);
        knob->setRange(s.range);
        if (s.accelerator)
            knob->setAccelerator(s.accelerator);
        knob->setDefaultValue(s.defaultValue);
        if (s.start)
            knob->setStartValue(s.start);
        addRegistered(knob);
    }
}
