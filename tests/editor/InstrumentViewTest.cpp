// The instrument panel inside an offscreen editor: its tags and values, the
// knobs' set-up, selection clicks, the close box and re-tagging after an
// earlier instrument goes.
#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/Button.h"
#include "editor/DropView.h"
#include "editor/InstrumentView.h"
#include "editor/Knob.h"
#include "editor/Volantor2Editor.h"
#include "editor/Vumeter.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace ParameterLayout;

namespace {

// A bare left-button state, passed to both `onMouseDown` and `onMouseUp` so the panels see a plain
// left click.
const CButtonState kLeftClick(kLButton);

// Every instrument parameter with a control, and its offset in the slot's block.
struct Tagged
{
    int k;
    int offset;
};
// The tests expect a control's tag to be its slot's base plus this offset, e.g. `kLoop` in slot 2
// is 44 + 5 = 49. Offsets 6 to 9 are the four switches with no control, so they are absent here.
const Tagged kTagged[] = {
    {Instrument::kVolume, 0},       {Instrument::kPan, 1},      {Instrument::kTune, 2},
    {Instrument::kFinetune, 3},     {Instrument::kShowWave, 4}, {Instrument::kLoop, 5},
    {Instrument::kVolA, 10},        {Instrument::kVolD, 11},    {Instrument::kVolS, 12},
    {Instrument::kVolR, 13},        {Instrument::kPitchA, 14},  {Instrument::kPitchD, 15},
    {Instrument::kPitchR, 16},      {Instrument::kPitchEg, 17}, {Instrument::kReverse, 18},
    {Instrument::kInterpolate, 19}, {Instrument::kGrain, 20},   {Instrument::kGrainAdvance, 21},
};

// Each test gets a fresh plugin and editor. `SetUp` leaves three "House Stab" instruments whose
// slots match their index in `instruments`.
class InstrumentViewTest : public ::testing::Test
{
protected:
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    Volantor2Editor* editor = nullptr;
    Instrument* instruments[3] = {};

    // An empty strip: the panels under test are the only ones.
    void SetUp() override
    {
        setResourceDirectory(VOLANTOR_RESOURCES);
        editor = static_cast<Volantor2Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
        // The rack is emptied before the editor opens. The three instruments are created only
        // after `effEditOpen` succeeds.
        plugin->getRack(0)->clear();
        ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);
        for (Instrument*& instrument : instruments) {
            instrument = plugin->createInstrumentFromString("House Stab");
            // A failed `ASSERT` here ends `SetUp`, and googletest then skips the test body.
            ASSERT_NE(instrument, nullptr);
        }
    }

    // A panel placed at (100, 50) in the window, which owns it.
    InstrumentView* addPanel(Instrument* instrument)
    {
        auto* panel = new InstrumentView(instrument, editor);
        // Both the view rectangle and the mouseable area are moved by (100, 50), so they cover the
        // same rectangle in window coordinates.
        CRect size = panel->getViewSize();
        size.offset(100, 50);
        panel->setViewSize(size);
        panel->setMouseableArea(size);
        editor->getFrame()->addView(panel);
        return panel;
    }
    // Turns a point inside the panel into window coordinates, e.g. `at(212, 10)` gives (312, 60).
    static CPoint at(int x, int y) { return CPoint(100 + x, 50 + y); }

    // Processes one 64-frame block. The tests render after a close and expect the closed
    // instrument to be gone from the rack afterwards.
    void render()
    {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outputs, 64);
    }
    WaveformDisplay* display() const { return editor->getWaveformDisplay(); }
};

} // namespace

TEST_F(InstrumentViewTest, ControlsCarryTheTagsAndValuesOfTheSlot)
{
    plugin->setParameter(instrumentIndex(2, Instrument::kVolume), 0.25f);
    plugin->setParameter(instrumentIndex(2, Instrument::kReverse), 1.f);
    plugin->setParameter(instrumentIndex(2, Instrument::kGrainAdvance), 0.5f);
    InstrumentView* panel = addPanel(instruments[2]);
    ASSERT_EQ(panel->getSlot(), 2);
    EXPECT_EQ(panel->getViewSize().getWidth(), 222);
    EXPECT_EQ(panel->getViewSize().getHeight(), 120);

    for (const Tagged& t : kTagged) {
        SCOPED_TRACE(t.k);
        CControl* control = panel->getControl(t.k);
        ASSERT_NE(control, nullptr);
        // Slot 2 gives tags 44 + offset. `kShowWave`'s button goes to the drop view and is not in
        // the editor's table: 44 + 4 = 48 stays empty.
        EXPECT_EQ(control->getTag(), 44 + t.offset);
        if (t.k == Instrument::kShowWave) {
            EXPECT_EQ(control->getListener(), editor->getDropView());
            EXPECT_EQ(editor->getControl(48), nullptr);
        } else {
            EXPECT_EQ(control->getListener(), editor);
            EXPECT_EQ(editor->getControl(control->getTag()), control);
            EXPECT_FLOAT_EQ(control->getValue(), plugin->getParameter(control->getTag()));
        }
    }
    // These three values were set on the plug-in before the panel existed, so the panel reads them
    // at construction.
    EXPECT_FLOAT_EQ(panel->getKnob(Instrument::kVolume)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(panel->getControl(Instrument::kReverse)->getValue(), 1.f);
    EXPECT_FLOAT_EQ(panel->getGrainSlider()->getValue(), 0.5f);
    // The four switches between "loop" and the volume envelope have no control.
    for (int k = Instrument::kGlobal; k < Instrument::kVolA; ++k)
        EXPECT_EQ(panel->getControl(k), nullptr);

    // The MIDI menu's tag follows the slot, like the controls' tags: 515 at slot 2 here, and 514
    // at slot 1 in the re-tagging test.
    EXPECT_EQ(panel->getMidiMenu()->getTag(), 515);
    EXPECT_EQ(panel->getMidiMenu()->getListener(), editor->getDropView());
    EXPECT_EQ(panel->getTabView()->getNbTabs(), 4);
    for (int channel : {0, 1}) {
        // Meter channel 0 is the left meter and 1 the right. `segment` matches the slot.
        Vumeter* meter = channel == 0 ? panel->getLeftMeter() : panel->getRightMeter();
        EXPECT_EQ(meter->instrument, instruments[2]);
        EXPECT_EQ(meter->channel, channel);
        EXPECT_EQ(meter->segment, 2);
    }
}

TEST_F(InstrumentViewTest, FirstPageKnobsTakeTheirSetUpFromTheParameterRecords)
{
    struct Case
    {
        int k;
        int range, start, defaultValue;
        bool bubble;
        int pixelsAcross; // the drag that crosses the whole range
    };
    const Case cases[] = {
        {Instrument::kVolume, 99, 0, 99, true, 127}, {Instrument::kPan, 100, -50, 0, true, 128},
        {Instrument::kTune, 48, -24, 0, true, 256},  {Instrument::kFinetune, 200, -100, 0, true, 256},
        {Instrument::kVolA, 100, 0, 0, false, 128},  {Instrument::kPitchEg, 100, 0, 0, false, 128},
    };
    InstrumentView* panel = addPanel(instruments[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        Knob* knob = panel->getKnob(c.k);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->range, c.range);
        EXPECT_EQ(knob->startValue, c.start);
        EXPECT_EQ(knob->defaultValue, c.defaultValue);
        EXPECT_EQ(knob->showValue, c.bubble);
        // The pixels a drag needs to cross the whole range are `range / accelerator`, rounded.
        // Volume's 99 steps over 127 pixels implies an accelerator of about 0.78, and tune's 48
        // over 256 gives 0.1875.
        EXPECT_EQ(std::lround(knob->range / knob->accelerator), c.pixelsAcross);
    }
}

// A click anywhere on the panel but its close box shows the instrument.
TEST_F(InstrumentViewTest, ClicksOutsideTheCloseBoxSelectTheInstrument)
{
    struct Case
    {
        int x, y;
        bool selects;
    };
    // The cases straddle the close box's edges. (210, 8) and (219, 15) fall in the box. One pixel
    // to the left (207) or one row lower (16) selects the instrument.
    const Case cases[] = {{210, 8, false}, {219, 15, false}, {207, 8, true}, {210, 16, true}, {100, 60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // The display is cleared for each case so an earlier case's selection cannot satisfy this
        // one. Each case adds a new panel for the same instrument.
        display()->clear();
        InstrumentView* panel = addPanel(instruments[1]);
        CPoint where = at(c.x, c.y);
        panel->onMouseDown(where, kLeftClick);
        EXPECT_EQ(panel->getWaveButton()->getValue(), c.selects ? 1.f : 0.f);
        EXPECT_EQ(display()->getInstrument(), c.selects ? instruments[1] : nullptr);
        EXPECT_FALSE(panel->isMarkedForDelete());
    }
}

TEST_F(InstrumentViewTest, MidiMenuShowsTheInstrumentsChannel)
{
    struct Case
    {
        int channel;
        const char* shown;
    };
    // Channels 0 to 15 are shown one higher. Anything else, negative or 16 and up, is shown as
    // omni.
    const Case cases[] = {{-1, "midi ch : omni"}, {0, "midi ch : 1"},     {9, "midi ch : 10"},
                          {15, "midi ch : 16"},   {16, "midi ch : omni"}, {-7, "midi ch : omni"}};
    for (const Case& c : cases) {
        instruments[0]->setMidiChannel(c.channel);
        InstrumentView* panel = addPanel(instruments[0]);
        // 17 entries: omni plus the 16 channels.
        EXPECT_EQ(panel->getMidiMenu()->getNbEntries(), 17);
        ASSERT_NE(panel->getMidiMenu()->getCurrent(), nullptr);
        EXPECT_STREQ(panel->getMidiMenu()->getCurrent()->getTitle(), c.shown) << c.channel;
    }
}

TEST_F(InstrumentViewTest, LongNamesAreCutToTwentyCharacters)
{
    std::string accents;
    // 25 two-byte characters. The cut keeps 20 characters, which is 40 bytes, so it counts
    // characters rather than bytes.
    for (int i = 0; i < 25; ++i)
        accents += "\xC3\xA9"; // e acute, two bytes
    struct Case
    {
        std::string name, shown;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {"Bell", "Bell"},
        {"", ""},
        {accents, accents.substr(0, 40)},
    };
    for (const Case& c : cases) {
        instruments[0]->setName(c.name);
        InstrumentView* panel = addPanel(instruments[0]);
        EXPECT_EQ(panel->getName(), c.shown);
        EXPECT_EQ(std::string(panel->getNameLabel()->getText()), c.shown);
    }
}

TEST_F(InstrumentViewTest, CloseBoxDisconnectsAndFlagsTheInstrument)
{
    InstrumentView* panel = addPanel(instruments[1]);
    // The instrument is selected first so the test can see the close clear the selection from both
    // the display and the button group.
    panel->clickDaButton();
    ASSERT_EQ(display()->getInstrument(), instruments[1]);
    ASSERT_EQ(editor->getButtonGroup()->selected, panel->getWaveButton());

    CPoint where = at(212, 10);
    panel->onMouseDown(where, kLeftClick);
    EXPECT_FALSE(instruments[1]->isMarkedForDelete()) << "a press alone closes nothing";
    panel->onMouseUp(where, kLeftClick);

    EXPECT_TRUE(instruments[1]->isMarkedForDelete());
    EXPECT_TRUE(panel->isMarkedForDelete());
    EXPECT_EQ(panel->getInstrument(), nullptr);
    // A closed panel keeps its slot even though it has let go of its instrument and meters.
    EXPECT_EQ(panel->getSlot(), 1);
    EXPECT_EQ(panel->getLeftMeter()->instrument, nullptr);
    EXPECT_EQ(panel->getRightMeter()->instrument, nullptr);
    EXPECT_NE(display()->getInstrument(), instruments[1]);
    EXPECT_EQ(editor->getButtonGroup()->selected, nullptr);
    for (const Tagged& t : kTagged)
        EXPECT_EQ(editor->getControl(instrumentIndex(1, t.k)), nullptr) << t.k;

    // Closed: clicks select nothing and the instrument is never reached again.
    render();
    ASSERT_EQ(plugin->getRack(0)->getCount(), 2);
    CPoint body = at(100, 60);
    panel->onMouseDown(body, kLeftClick);
    panel->onMouseUp(body, kLeftClick);
    EXPECT_EQ(display()->getInstrument(), nullptr);
}

// Slot 0 goes: the later panels move down a slot and the editor's table
// holds their controls under the new tags only.
TEST_F(InstrumentViewTest, PanelsAreRetaggedWhenAnEarlierInstrumentGoes)
{
    InstrumentView* panels[3];
    for (int i = 0; i < 3; ++i)
        panels[i] = addPanel(instruments[i]);
    // Slot 0 is closed and rendered away, and the later instruments renumber: `instruments[2]` now
    // has id 1.
    panels[0]->closeInstrument();
    render();
    ASSERT_EQ(instruments[2]->getId(), 1);
    // The panels are re-tagged in slot order. The closed panel takes slot 2's tags last, and the
    // test relies on it adding nothing to the editor's table.
    panels[1]->reassignParamId(0);
    panels[2]->reassignParamId(1);
    panels[0]->reassignParamId(2); // a closed panel takes its tags but registers nothing

    EXPECT_EQ(panels[2]->getSlot(), 1);
    EXPECT_EQ(panels[2]->getMidiMenu()->getTag(), 514);
    for (const Tagged& t : kTagged) {
        SCOPED_TRACE(t.k);
        CControl* moved = panels[2]->getControl(t.k);
        // Slot 1's tags are 22 + offset and slot 0's are the bare offset.
        EXPECT_EQ(moved->getTag(), 22 + t.offset);
        EXPECT_EQ(panels[1]->getControl(t.k)->getTag(), t.offset);
        if (t.k == Instrument::kShowWave)
            continue;
        EXPECT_EQ(editor->getControl(22 + t.offset), moved);
        EXPECT_EQ(editor->getControl(t.offset), panels[1]->getControl(t.k));
        // The moved panel's old slot-2 tags must be gone from the table, and the closed panel must
        // not have put its own there.
        EXPECT_EQ(editor->getControl(44 + t.offset), nullptr);
    }
}
