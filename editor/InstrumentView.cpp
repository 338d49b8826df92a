/*
 * Shows one instrument as a 222 by 120 panel: its name, a MIDI channel menu and four tabbed pages
 * of knobs, buttons and a grain slider. Below them sit loop and wave buttons, two level meters and
 * a close box. Controls bound to instrument parameters are listed in registered with their
 * parameter in parameterOf. setTags derives every tag from the panel's slot, and registerControls
 * puts those controls into the editor's table, so reassignParamId can re-slot the panel. The wave
 * button and MIDI menu report to the strip, and the rest report to the editor. Closing disconnects
 * meters, group, waveform, table and listeners, then flags the instrument and the panel, and the
 * strip removes the panel on a later idle.
 */
#include "editor/InstrumentView.h"

#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/Button.h"
#include "editor/DropView.h"
#include "editor/EffectPanels.h"
#include "editor/Knob.h"
#include "editor/Labels.h"
#include "editor/Volantor2Editor.h"
#include "editor/Vumeter.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// The close box is in panel-local coordinates; onMouseDown also uses it to keep close clicks from
// selecting the wave.
const CRect kCloseBox(208, 4, 220, 16);
// The grain slider's handle travels 108 pixels from the slider's left edge.
constexpr int kGrainHandleFirst = 0;
constexpr int kGrainHandleLast = 108;

// Made once and never released, like the effect panels' fonts.
CFontRef nameFont()
{
    // The font is created on the first call and never released.
    static CFontDesc* font = new CFontDesc("Corbel", 20, kNormalFace);
    return font;
}

CFontRef tabFont()
{
    static CFontDesc* font = new CFontDesc("System", 12, kNormalFace);
    return font;
}

// The first `count` characters, cut between UTF-8 sequences so that the
// label never gets half a character.
std::string firstCharacters(const std::string& text, int count)
{
    size_t end = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) count as characters. The loop
    // stops at the start of character count + 1. With "héllo" and count 2, it stops at byte 3 and
    // keeps "hé". A shorter text is returned whole.
    for (int n = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && n++ == count)
            break;
    }
    return text.substr(0, end);
}

struct KnobSetup
{
    int page;
    int parameter;
    const char* label;
};

// Each entry gives a knob's tab page and parameter; its position on the page is its index modulo
// 4. The order must match the knobs array in the constructor.
const KnobSetup kKnobs[] = {
    {0, Instrument::kVolume, "volume"}, {0, Instrument::kPan, "pan"},     {0, Instrument::kTune, "tune"},
    {0, Instrument::kFinetune, "fine"}, {1, Instrument::kVolA, "attack"}, {1, Instrument::kVolD, "decay"},
    {1, Instrument::kVolS, "sustain"},  {1, Instrument::kVolR, "rel"},    {2, Instrument::kPitchA, "attack"},
    {2, Instrument::kPitchD, "decay"},  {2, Instrument::kPitchR, "rel"},  {2, Instrument::kPitchEg, "depth"},
};

} // namespace

InstrumentView::InstrumentView(Instrument* instrument, Volantor2Editor* editor)
    : CViewContainer(CRect(0, 0, 222, 120)), dropView(editor ? editor->getDropView() : nullptr), instrument(instrument),
      slot(instrument ? instrument->getId() : -1), editor(editor), connected(instrument != nullptr)
{
    registerBundleFont();
    setBackgroundColor(CColor(0, 112, 0, 76));

    // The panel holds these bitmaps only while it builds its views; all of them are forgotten at
    // the end of the constructor.
    buttonNormal = new CBitmap(CResourceDescription("buttonnormal.png"));
    buttonPressed = new CBitmap(CResourceDescription("buttonpressed.png"));
    buttonActive = new CBitmap(CResourceDescription("buttonactive.png"));
    knobStrip = new CBitmap(CResourceDescription("knob2.png"));
    CBitmap* closeBitmap = new CBitmap(CResourceDescription("closebutton.png"));
    CBitmap* sliderBackground = new CBitmap(CResourceDescription("sliderbackground3.png"));
    CBitmap* sliderHandle = new CBitmap(CResourceDescription("sliderhandle3.png"));

    name = instrument ? firstCharacters(instrument->getName(), kNameLength) : std::string();
    nameLabel = makeLabel(CRect(20, 4, 215, 24), name.c_str(), nameFont(), kLeftText);
    addView(nameLabel);

    // Menu entry 0 stands for omni and entries 1 to 16 for channels 1 to 16.
    midiMenu = new COptionMenu(CRect(28, 92, 116, 108), dropView, kMidiMenuTagBase + slot, nullptr, nullptr, 0);
    midiMenu->setFont(labelFont());
    midiMenu->setFontColor(kLabelColour);
    midiMenu->setTransparency(true);
    midiMenu->setHoriAlign(kLeftText);
    midiMenu->addEntry("midi ch : omni");
    for (int channel = 1; channel <= 16; ++channel)
        midiMenu->addEntry(("midi ch : " + std::to_string(channel)).c_str());
    // A channel outside -1..15 is refused and shows omni.
    if (instrument)
        midiMenu->setCurrent(instrument->getMidiChannel() + 1);
    addView(midiMenu);

    CViewContainer* pages[4];
    for (CViewContainer*& page : pages) {
        page = new CViewContainer(CRect(0, 0, 220, 60));
        page->setTransparency(true);
    }
    Knob** knobs[] = {&volumeKnob,      &panKnob,        &tuneKnob,         &fineKnob,
                      &volAttackKnob,   &volDecayKnob,   &volSustainKnob,   &volReleaseKnob,
                      &pitchAttackKnob, &pitchDecayKnob, &pitchReleaseKnob, &pitchDepthKnob};
    // The knobs array follows kKnobs, so i = 5 is the decay knob for volume, on page 1 at position
    // 1.
    for (int i = 0; i < 12; ++i)
        *knobs[i] = makeKnob(pages[kKnobs[i].page], i % 4, kKnobs[i].parameter, kKnobs[i].label);
    // The first page shows its values and takes range, start and default from
    // the instrument's parameter records.
    for (int i = 0; i < 4; ++i) {
        Knob* knob = *knobs[i];
        const int k = kKnobs[i].parameter;
        knob->showValue = true;
        knob->setDirty(true);
        // Records are read only for indexes below the parameter count. Volume keeps the knob's own
        // start value.
        if (instrument && k < instrument->getParameterCount()) {
            const Parameter& record = instrument->getParameterRecord(k);
            knob->setRange(record.range);
            knob->setDefaultValue(record.defaultValue);
            if (k != Instrument::kVolume)
                knob->setStartValue(record.start);
        }
        if (k == Instrument::kTune)
            knob->setAccelerator(256);
    }

    reverseButton = makeButton(CRect(5, 12, 53, 28), editor, Instrument::kReverse, "reverse");
    filterButton = makeButton(CRect(65, 12, 113, 28), editor, Instrument::kInterpolate, "filter");
    akaizeButton = makeButton(CRect(125, 12, 173, 28), editor, Instrument::kGrain, "akaize");
    // The three buttons go on page index 3, the fourth tab, and report to the editor.
    for (Button* button : {reverseButton, filterButton, akaizeButton})
        pages[3]->addView(button);
    // The slider starts with tag 0; setTags later gives it the tag for kGrainAdvance.
    grainSlider = new CHorizontalSlider(CRect(30, 40, 158, 52), editor, 0, kGrainHandleFirst, kGrainHandleLast,
                                        sliderHandle, sliderBackground, CPoint(0, 0), kLeft);
    // Counting the 12 knobs, the three page buttons, this slider and the loop button, 17 controls
    // are registered.
    registered[registeredCount] = grainSlider;
    parameterOf[registeredCount++] = Instrument::kGrainAdvance;
    pages[3]->addView(grainSlider);

    // Four tabs of 19 pixels fill the page's 76: at 36 each only two would show.
    tabView = new CTabView(CRect(0, 28, 220, 104), CRect(0, 0, 22, 19), nullptr, CTabView::kPositionLeft, 0);
    tabView->setTransparency(true);
    tabView->setTabViewInsets(CPoint(1, 1));
    const char* const tabNames[] = {"1", "2", "3", "4"};
    for (int p = 0; p < 4; ++p)
        tabView->addTab(pages[p], tabNames[p]);
    tabView->setTabFontStyle(tabFont(), 12, kWhiteCColor, CColor(90, 90, 90, 255));
    addView(tabView);

    loopButton = makeButton(CRect(120, 92, 168, 108), editor, Instrument::kLoop, "loop");
    addView(loopButton);

    // The wave button reports to the strip rather than the editor. It is not in registered, and
    // setTags gives it its tag separately.
    waveButton = new Button(CRect(170, 92, 218, 108), dropView, 0);
    waveButton->setNormalPix(buttonNormal);
    waveButton->setPressedPix(buttonPressed);
    waveButton->setActivePix(buttonActive);
    waveButton->toggle = true;
    waveButton->text = "wave";
    waveButton->font = labelFont();
    if (ButtonGroup* group = editor ? editor->getButtonGroup() : nullptr)
        group->addButton(waveButton);
    addView(waveButton);

    Volantor2* plugin = editor ? editor->getPlugin() : nullptr;
    // The two meters are 5-pixel bars along the bottom edge, one for channel 0 and one for channel
    // 1.
    leftMeter = new Vumeter(CRect(0, 108, 220, 113), 0, kVuMeterBar);
    rightMeter = new Vumeter(CRect(0, 113, 220, 118), 0, kVuMeterBar);
    for (int channel = 0; channel < 2; ++channel) {
        Vumeter* meter = channel == 0 ? leftMeter : rightMeter;
        meter->instrument = instrument;
        meter->channel = channel;
        meter->segment = 2;
        meter->setPlugin(plugin);
        addView(meter);
    }

    closeButton = new CloseButton(kCloseBox, closeBitmap, this);
    addView(closeButton);

    // The tags must name this slot before the plug-in's values are read through them.
    setTags();
    // Registered controls start from the plug-in's values.
    if (plugin && hasSlot())
        for (int i = 0; i < registeredCount; ++i)
            registered[i]->setValue(plugin->getParameter(registered[i]->getTag()));
    registerControls();

    for (CBitmap* bitmap :
         {buttonNormal, buttonPressed, buttonActive, knobStrip, closeBitmap, sliderBackground, sliderHandle})
        bitmap->forget();
    // Views added above hold their own references to these bitmaps. The members are nulled because
    // the panel no longer holds one itself.
    buttonNormal = buttonPressed = buttonActive = knobStrip = nullptr;
}

// The table must not keep controls that go with us; the instrument may
// already be gone and is not touched.
InstrumentView::~InstrumentView()
{
    // A disconnected panel already did this cleanup in disconnectInstrument.
    if (connected) {
        unregisterControls();
        if (ButtonGroup* group = editor ? editor->getButtonGroup() : nullptr)
            group->removeButton(waveButton);
    }
}

Knob* InstrumentView::makeKnob(CViewContainer* page, int position, int k, const char* label)
{
    // A 40 by 40 knob whose tag stays 0 until setTags; its label fills the 50-pixel column below
    // it.
    auto* knob = new Knob(CRect(5 + 50 * position, 2, 45 + 50 * position, 42), editor, 0, knobStrip);
    page->addView(knob);
    page->addView(makeLabel(CRect(50 * position, 42, 50 + 50 * position, 52), label, labelFont(), kCenterText));
    registered[registeredCount] = knob;
    parameterOf[registeredCount++] = k;
    return knob;
}

Button* InstrumentView::makeButton(const CRect& size, IControlListener* listener, int k, const char* text)
{
    auto* button = new Button(size, listener, 0);
    button->setNormalPix(buttonNormal);
    button->setPressedPix(buttonPressed);
    button->setActivePix(buttonActive);
    button->toggle = true;
    button->text = text;
    button->font = labelFont();
    registered[registeredCount] = button;
    parameterOf[registeredCount++] = k;
    return button;
}

bool InstrumentView::hasSlot() const { return slot >= 0 && slot < kInstrumentSlots; }

void InstrumentView::setTags()
{
    for (int i = 0; i < registeredCount; ++i)
        registered[i]->setTag(instrumentIndex(slot, parameterOf[i]));
    waveButton->setTag(instrumentIndex(slot, Instrument::kShowWave));
    midiMenu->setTag(kMidiMenuTagBase + slot);
}

void InstrumentView::registerControls()
{
    // Nothing is registered without an editor, once disconnected, or when the slot lies outside 0
    // to kInstrumentSlots - 1.
    if (!editor || !connected || !hasSlot())
        return;
    for (int i = 0; i < registeredCount; ++i)
        editor->addControl(registered[i]);
}

// Only entries that are still ours: another panel may hold the tag by now.
void InstrumentView::unregisterControls()
{
    if (!editor)
        return;
    for (int i = 0; i < registeredCount; ++i)
        if (editor->getControl(registered[i]->getTag()) == registered[i])
            editor->removeControl(registered[i]);
}

CControl* InstrumentView::getControl(int k) const
{
    if (k == Instrument::kShowWave)
        return waveButton;
    for (int i = 0; i < registeredCount; ++i)
        if (parameterOf[i] == k)
            return registered[i];
    return nullptr;
}

Knob* InstrumentView::getKnob(int k) const
{
    CControl* control = getControl(k);
    // The type is checked, so a button or slider bound to k gives null here.
    return control && control->isTypeOf("Knob") ? static_cast<Knob*>(control) : nullptr;
}

void InstrumentView::disconnectInstrument()
{
    if (!connected)
        return;
    // The flag is cleared first, so repeated calls return at once.
    connected = false;
    leftMeter->instrument = nullptr;
    rightMeter->instrument = nullptr;
    if (ButtonGroup* group = editor ? editor->getButtonGroup() : nullptr)
        group->removeButton(waveButton);
    // The waveform is released while instrument still points at the instrument the display may
    // hold.
    if (dropView)
        dropView->cleanWaveform(instrument);
    unregisterControls();
    // Until the strip removes the panel its controls reach nobody: their tags
    // may already name another instrument.
    for (int i = 0; i < registeredCount; ++i)
        registered[i]->setListener(nullptr);
    // The wave button is also detached from the group itself, not only taken out of the group's
    // list.
    waveButton->setListener(nullptr);
    waveButton->group = nullptr;
    midiMenu->setListener(nullptr);
    instrument = nullptr;
}

void InstrumentView::reassignParamId(int newSlot)
{
    // Entries are removed under the old tags before the slot changes and added back under the new
    // ones. Otherwise, the old entries would stay in the table.
    unregisterControls();
    slot = newSlot;
    setTags();
    registerControls();
}

void InstrumentView::clickDaButton()
{
    if (!connected)
        return;
    // This shows the button as on; the display is handed the instrument directly below.
    waveButton->setValue(1.f);
    if (WaveformDisplay* display = editor ? editor->getWaveformDisplay() : nullptr)
        display->setWaveform(instrument);
}

void InstrumentView::closeInstrument()
{
    if (!connected)
        return;
    // The pointer is kept because disconnectInstrument sets instrument to null.
    Instrument* closing = instrument;
    disconnectInstrument();
    // Flagged only now that nothing here reads it: the plug-in deletes it
    // after its next block.
    closing->markForDelete();
    markedForDelete = true;
}

CMouseEventResult InstrumentView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // The click is turned into panel-local coordinates to test it against the close box.
    const CPoint inside((int)(where.x - getViewSize().left), (int)(where.y - getViewSize().top));
    if (!kCloseBox.pointInside(inside))
        clickDaButton();
    return CViewContainer::onMouseDown(where, buttons);
}

CloseButton::CloseButton(const CRect& size, CBitmap* background, InstrumentView* owner)
    : CTextLabel(size, "", background), owner(owner)
{
    setTransparency(true);
}

CloseButton::~CloseButton() = default;

CMouseEventResult CloseButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    // Only a left press arms the box, and every press is consumed so the panel's own handler never
    // sees it.
    if (buttons.isLeftButton())
        pressed = true;
    return kMouseEventHandled;
}

CMouseEventResult CloseButton::onMouseUp(CPoint&, const CButtonState&)
{
    if (!pressed)
        return kMouseEventHandled;
    // The release closes the instrument when a left press armed it; where the release lands is not
    // checked.
    pressed = false;
    if (owner)
        owner->closeInstrument();
    return kMouseEventHandled;
}
