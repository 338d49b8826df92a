// The on-screen keyboard and the level meter, headless: mouse handlers are
// called with window points, the notes are checked where they arrive (the
// plug-in's voices after a rendered block), drawing goes to a cairo image.
#include "core/Volantor2.h"
#include "editor/Keyboard.h"
#include "editor/Volantor2Editor.h"
#include "editor/Vumeter.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "engine/Voice.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

struct Forget
{
    void operator()(CBaseObject* object) const { object->forget(); }
};
template <class T>
using Ref = std::unique_ptr<T, Forget>;

const CRect kKeyboardArea(0, 400, 589, 505);
const CButtonState kLeftClick(kLButton);

// An image the views draw into, in window coordinates.
class Canvas
{
public:
    Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    ~Canvas() { cairo_surface_destroy(surface); }

    void draw(CView* view)
    {
        cairo_t* cr = cairo_create(surface);
        auto* context = new CDrawContext(
            cr, CRect(0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)));
        cairo_destroy(cr);
        view->draw(context);
        context->forget();
        cairo_surface_flush(surface);
    }
    int green(int x, int y) const { return (pixel(x, y) >> 8) & 0xFF; }
    uint32_t pixel(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
    }

private:
    cairo_surface_t* surface;
};

class KeyboardTest : public ::testing::Test
{
protected:
    std::unique_ptr<Volantor2> plugin{createPluginWithEditor(nullptr)};
    Ref<Keyboard> keyboard;
    Instrument* instrument = nullptr;

    void SetUp() override
    {
        setResourceDirectory(VOLANTOR_RESOURCES);
        plugin->getRack(0)->clear();
        instrument = plugin->createInstrumentFromString("House Stab");
        ASSERT_NE(instrument, nullptr);
        Ref<CBitmap> white(new CBitmap(CResourceDescription("white.png")));
        Ref<CBitmap> black(new CBitmap(CResourceDescription("black.png")));
        ASSERT_TRUE(white->isLoaded() && black->isLoaded());
        keyboard.reset(new Keyboard(kKeyboardArea, plugin.get(), white.get(), black.get()));
    }

    void render()
    {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outputs, 64);
    }
    // The voice the keyboard's note holds, after the queue reached the audio thread.
    Voice* held(int note) const { return plugin->getNoteTableEntry(note, Volantor2::kKeyboardSlot); }
    int heldCount() const
    {
        int count = 0;
        for (int note = 0; note < 128; ++note)
            count += held(note) != nullptr;
        return count;
    }
    // (x, y) relative to the keyboard's top-left corner.
    void press(int x, int y)
    {
        CPoint where(x, 400 + y);
        EXPECT_EQ(keyboard->onMouseDown(where, kLeftClick), kMouseEventHandled);
    }
    void drag(int x, int y)
    {
        CPoint where(x, 400 + y);
        EXPECT_EQ(keyboard->onMouseMoved(where, kLeftClick), kMouseEventHandled);
    }
    void release()
    {
        CPoint where(0, 0);
        keyboard->onMouseUp(where, kLeftClick);
    }
};

} // namespace

// 16-pixel white keys, 10-pixel black keys 64 pixels long; white key 0 is note 36.
TEST_F(KeyboardTest, PlaysTheKeyUnderTheMouseUntilTheButtonGoesUp)
{
    struct Case
    {
        int x, y, note;
    };
    const Case cases[] = {
        {125, 10, 49}, // right half of white key 7's top: black key 7
        {130, 10, 49}, // left edge of white key 8's top: still black key 7
        {136, 10, 50}, // between the black keys: white key 8
        {114, 10, 48}, // B-C boundary has no black key: white key 7
        {125, 80, 48}, // below the black keys: white key 7
        {8, 100, 36},  {34 * 16 + 8, 100, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + ", y " + std::to_string(c.y));
        press(c.x, c.y);
        EXPECT_EQ(heldCount(), 0) << "nothing starts before the audio thread's next block";
        render();
        Voice* voice = held(c.note);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(heldCount(), 1);
        EXPECT_TRUE(keyboard->isKeyLit(c.note));
        release();
        render();
        EXPECT_EQ(held(c.note), nullptr);
        EXPECT_TRUE(voice->isReleased());
        EXPECT_FALSE(keyboard->isKeyLit(c.note));
    }
}

TEST_F(KeyboardTest, VelocityFollowsHowFarDownTheKeyWasHit)
{
    struct Case
    {
        int x, y, note, velocity;
    };
    const Case cases[] = {
        {8, 0, 36, 1},     // top row of a white key: 0, played as the softest note
        {8, 104, 36, 125}, // bottom row of the white picture: 104 / 105 of 127
        {20, 0, 37, 1},    // top row of a black key
        {20, 63, 37, 125}, // bottom row of the black picture
        {8, 70, 36, 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y));
        press(c.x, c.y);
        render();
        ASSERT_NE(held(c.note), nullptr);
        EXPECT_EQ(held(c.note)->getVelocity(), c.velocity);
        release();
        render();
    }
}

TEST_F(KeyboardTest, DraggingMovesTheNoteOnlyWhenTheKeyChanges)
{
    press(3 * 16 + 8, 90); // white key 3: F, note 41
    render();
    Voice* first = held(41);
    ASSERT_NE(first, nullptr);

    drag(4 * 16 + 8, 90); // white key 4: G, note 43
    render();
    EXPECT_EQ(held(41), nullptr);
    EXPECT_TRUE(first->isReleased());
    Voice* second = held(43);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(keyboard->isKeyLit(43));
    EXPECT_FALSE(keyboard->isKeyLit(41));

    drag(4 * 16 + 2, 100); // still key 4
    render();
    EXPECT_EQ(held(43), second);
    EXPECT_FALSE(second->isReleased());
    EXPECT_EQ(heldCount(), 1);
    release();
}

// However the gesture ends, the note the mouse started stops.
TEST_F(KeyboardTest, NoMouseNoteOutlivesItsGesture)
{
    struct Case
    {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"button up", [this] { release(); }},
        {"left the keyboard",
         [this] {
             CPoint outside(300, 390);
             keyboard->onMouseExited(outside, kLeftClick);
         }},
        {"dragged above the keys", [this] { drag(300, -10); }},
        {"dragged past the last key", [this] { drag(580, 100); }},
        {"window closed", [this] { keyboard->releaseMouseNotes(); }},
        {"keyboard destroyed", [this] { keyboard.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(7 * 16 + 8, 90);
        render();
        Voice* voice = held(48);
        ASSERT_NE(voice, nullptr);
        c.end();
        render();
        EXPECT_EQ(heldCount(), 0);
        EXPECT_TRUE(voice->isReleased());
        if (keyboard) {
            EXPECT_EQ(keyboard->getMouseNote(), -1);
            EXPECT_FALSE(keyboard->isKeyLit(48));
            release();
        }
    }
}

TEST_F(KeyboardTest, DraggingBackOntoTheKeysPlaysAgain)
{
    press(8, 90);
    drag(8, 200);
    render();
    EXPECT_EQ(heldCount(), 0);
    drag(2 * 16 + 8, 90); // E, note 40
    render();
    EXPECT_NE(held(40), nullptr);
    EXPECT_EQ(heldCount(), 1);
    release();
    render();
    EXPECT_EQ(heldCount(), 0);
}

TEST_F(KeyboardTest, OtherButtonsAndMovesWithoutAPressPlayNothing)
{
    CPoint where(100, 490);
    EXPECT_EQ(keyboard->onMouseDown(where, CButtonState(kRButton)), kMouseEventHandled);
    EXPECT_EQ(keyboard->onMouseMoved(where, kLeftClick), kMouseEventNotHandled);
    render();
    EXPECT_EQ(heldCount(), 0);
    EXPECT_EQ(keyboard->getMouseNote(), -1);
}

// MIDI lights the key of the note: 60 is white key 14, 61 black key 14.
TEST_F(KeyboardTest, MidiNotesLightAndDarkenTheirKeys)
{
    Canvas canvas(589, 505);
    const int whiteKey14 = 14 * 16 + 8, whiteKey13 = 13 * 16 + 8, y = 400 + 90;
    const int blackKey14 = 15 * 16, blackKey15 = 16 * 16, blackY = 400 + 30;
    canvas.draw(keyboard.get());
    const uint32_t whiteUp = canvas.pixel(whiteKey14, y), blackUp = canvas.pixel(blackKey14, blackY);

    keyboard->setMidiNote(144, 60);
    keyboard->setMidiNote(144, 61);
    EXPECT_TRUE(keyboard->isKeyLit(60));
    EXPECT_TRUE(keyboard->isKeyLit(61));
    EXPECT_FALSE(keyboard->isKeyLit(62));
    canvas.draw(keyboard.get());
    EXPECT_NE(canvas.pixel(whiteKey14, y), whiteUp);
    EXPECT_EQ(canvas.pixel(whiteKey13, y), whiteUp);
    EXPECT_NE(canvas.pixel(blackKey14, blackY), blackUp);
    EXPECT_EQ(canvas.pixel(blackKey15, blackY), blackUp);

    keyboard->setMidiNote(128, 60);
    EXPECT_FALSE(keyboard->isKeyLit(60));
    EXPECT_TRUE(keyboard->isKeyLit(61));
    canvas.draw(keyboard.get());
    EXPECT_EQ(canvas.pixel(whiteKey14, y), whiteUp);

    // Out of reach or nonsense: nothing lit, nothing played.
    for (int note : {35, -1, 128, 127})
        keyboard->setMidiNote(144, note);
    keyboard->setMidiNote(0x90 + 3, 64);
    EXPECT_FALSE(keyboard->isKeyLit(35));
    EXPECT_FALSE(keyboard->isKeyLit(64));
    render();
    EXPECT_EQ(heldCount(), 0);
}

// --- level meter ---

namespace {

Ref<Vumeter> makeMeter(const CRect& size)
{
    Ref<Vumeter> meter(new Vumeter(size, 0, kVuMeterBar));
    meter->segment = 0;
    return meter;
}

} // namespace

TEST(Vumeter, FallsByItsDecayPerRedrawAndGoesDarkBelowItsRange)
{
    Ref<Vumeter> meter = makeMeter(CRect(0, 0, 220, 5));
    Canvas canvas(220, 5);
    meter->level = 1.f;
    canvas.draw(meter.get());
    EXPECT_EQ(meter->dB, 0);
    EXPECT_GT(canvas.green(2, 2), 200);                    // lit green
    EXPECT_GT(canvas.pixel(218, 2) & 0xFF0000, 0xC00000u); // lit red at the end

    meter->level = 0.f;
    float expected = 1.f;
    for (int redraw = 1; redraw <= 10; ++redraw) {
        SCOPED_TRACE(redraw);
        canvas.draw(meter.get());
        expected *= 0.7f;
        EXPECT_NEAR(meter->shownLevel, expected, 1e-6);
        if (redraw < 10) {
            EXPECT_GE(meter->dB, -30);
            EXPECT_GT(canvas.green(2, 2), 200);
        }
    }
    EXPECT_EQ(meter->dB, -31);
    EXPECT_LT(canvas.green(2, 2), 140); // dark green
    EXPECT_GT(canvas.green(2, 2), 100);
}

TEST(Vumeter, LitPartGrowsFromTheLeftOrFromTheBottom)
{
    struct Case
    {
        CRect size;
        float level;
        CPoint lit, dark;
    };
    // Just below -20 dB: the first third of the 30 dB lights.
    const Case cases[] = {
        {CRect(0, 0, 90, 6), 0.099f, CPoint(25, 3), CPoint(35, 3)},
        {CRect(0, 0, 6, 90), 0.099f, CPoint(3, 65), CPoint(3, 55)},
        {CRect(0, 0, 30, 30), 0.099f, CPoint(15, 25), CPoint(15, 15)}, // square: vertical
    };
    for (const Case& c : cases) {
        Ref<Vumeter> meter = makeMeter(c.size);
        EXPECT_EQ(meter->horizontal, c.size.getWidth() > c.size.getHeight());
        Canvas canvas((int)c.size.getWidth(), (int)c.size.getHeight());
        meter->level = c.level;
        canvas.draw(meter.get());
        EXPECT_EQ(meter->dB, -20);
        const uint32_t lit = canvas.pixel((int)c.lit.x, (int)c.lit.y);
        const uint32_t dark = canvas.pixel((int)c.dark.x, (int)c.dark.y);
        EXPECT_GT(std::max((lit >> 16) & 0xFF, (lit >> 8) & 0xFF), 200u);
        EXPECT_LT(std::max((dark >> 16) & 0xFF, (dark >> 8) & 0xFF), 140u);
    }
}

TEST(Vumeter, ASquareMeterPrintsNothing)
{
    testing::internal::CaptureStdout();
    Ref<Vumeter> meter = makeMeter(CRect(0, 0, 10, 10));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The meter shows a peak only while the plug-in renders: without a new block
// since its last tick the level is 0, and its own timer ticks it.
TEST_F(KeyboardTest, MeterReadsThePeakOnlyWhileBlocksAreRendered)
{
    uint64_t now = 1000;
    CVSTGUITimer::setClock([&] { return now; });
    Ref<Vumeter> meter = makeMeter(CRect(0, 108, 220, 113));
    meter->instrument = instrument;
    meter->channel = 1;
    meter->setPlugin(plugin.get());
    auto tick = [&] {
        now += Vumeter::kRefreshMs;
        CVSTGUITimer::fireDueTimers();
    };

    instrument->setPeak(1, 0.5f);
    tick();
    EXPECT_EQ(meter->level, 0.f) << "a peak from before the meter existed is old";

    render();
    instrument->setPeak(1, 0.5f);
    instrument->setPeak(0, 0.25f);
    tick();
    EXPECT_EQ(meter->level, 0.5f);

    tick(); // audio stopped: no block since
    EXPECT_EQ(meter->level, 0.f);

    render();
    instrument->setPeak(1, 0.5f);
    meter->instrument = nullptr; // disconnected
    tick();
    EXPECT_EQ(meter->level, 0.f);
    CVSTGUITimer::setClock(nullptr);
}
