/*
 * Tests view event dispatch, invalidation, drawing, bitmaps, fonts and key routing on an offscreen
 * frame. Each test adds ProbeView or small local CView subclasses, drives them through the
 * OffscreenFrame's pointer, key and idle calls, then checks either the order of entries in the
 * fixture's shared log or pixel colours compared with argb(). Logged event points are in the
 * receiving view's parent space, so views inside containers log container-relative numbers.
 */
#include "GuiTestSupport.h"

using namespace guitest;

namespace {

struct Views : OffscreenFixture
{
    std::vector<std::string> log;
};

TEST_F(Views, MouseGoesToFrontViewAndStaysWithItUntilUp)
{
    openFrame();
    auto* back = new ProbeView(CRect(0, 0, 100, 100), &log, "back");
    auto* front = new ProbeView(CRect(50, 0, 150, 100), &log, "front");
    auto* hidden = new ProbeView(CRect(0, 0, 200, 100), &log, "hidden");
    hidden->setVisible(false);
    auto* inert = new ProbeView(CRect(0, 0, 200, 100), &log, "inert");
    inert->setMouseEnabled(false);
    frame->addView(back);
    frame->addView(front);
    frame->addView(hidden);
    frame->addView(inert);

    // getViewAt yields inert, the last added and frontmost, yet the press goes to front because
    // hidden is invisible and inert has mouse input turned off.
    EXPECT_EQ(frame->getViewAt(CPoint(60, 10)), inert);
    screen->mouseDown(CPoint(60, 10), kLButton);
    screen->mouseMoved(CPoint(10, 10), kLButton); // captured: still the front view
    screen->mouseUp(CPoint(10, 10), kLButton);
    // After the release the same point hits back, which is told the pointer entered before it gets
    // the press.
    screen->mouseDown(CPoint(10, 10), kLButton);
    EXPECT_EQ(log, (std::vector<std::string>{"front:down@60,10", "front:moved@10,10", "front:up@10,10",
                                             "back:entered@10,10", "back:down@10,10"}));
}

TEST_F(Views, UnhandledMouseDownFallsThroughToTheViewBehind)
{
    openFrame();
    auto* back = new ProbeView(CRect(0, 0, 100, 100), &log, "back");
    auto* front = new ProbeView(CRect(0, 0, 100, 100), &log, "front");
    front->downResult = kMouseEventNotHandled;
    frame->addView(back);
    frame->addView(front);
    // front declines, so the same press goes on to back, which then gets the release; after it,
    // front, the topmost view under the pointer, is told the pointer entered.
    screen->mouseDown(CPoint(5, 5), kLButton);
    screen->mouseUp(CPoint(5, 5), kLButton);
    EXPECT_EQ(log, (std::vector<std::string>{"front:down@5,5", "back:down@5,5", "back:up@5,5", "front:entered@5,5"}));
}

TEST_F(Views, NestedContainersTranslateAndHonourMouseableArea)
{
    openFrame();
    auto* outer = new CViewContainer(CRect(20, 10, 120, 90));
    auto* inner = new CViewContainer(CRect(5, 5, 95, 75));
    auto* probe = new ProbeView(CRect(10, 10, 50, 50), &log, "probe");
    // The mouseable area uses the same parent space as the view size, so only 10 to 30 of the
    // probe's 10 to 50 take presses.
    probe->setMouseableArea(CRect(10, 10, 30, 30));
    inner->addView(probe);
    outer->addView(inner);
    frame->addView(outer);

    // Frame point 65,55 is 40,40 in inner's space.
    screen->mouseDown(CPoint(20 + 5 + 40, 10 + 5 + 40), kLButton); // outside its mouseable area
    screen->mouseUp(CPoint(20 + 5 + 40, 10 + 5 + 40), kLButton);
    log.clear();
    // 37,28 minus 20,10 and 5,5 is 12,13 in inner's space, inside the mouseable area.
    screen->mouseDown(CPoint(20 + 5 + 12, 10 + 5 + 13), kLButton);
    ASSERT_EQ(log, (std::vector<std::string>{"probe:down@12,13"}));

    CPoint p(12, 13);
    // localToFrame adds each container's origin: 12 + 5 + 20 = 37 and 13 + 5 + 10 = 28;
    // frameToLocal undoes it.
    probe->localToFrame(p);
    EXPECT_EQ(p, CPoint(37, 28));
    probe->frameToLocal(p);
    EXPECT_EQ(p, CPoint(12, 13));
}

TEST_F(Views, EnteredAndExitedFollowThePointer)
{
    openFrame();
    auto* a = new ProbeView(CRect(0, 0, 50, 50), &log, "a");
    auto* box = new CViewContainer(CRect(100, 0, 200, 100));
    auto* b = new ProbeView(CRect(0, 0, 50, 50), &log, "b");
    box->addView(b);
    frame->addView(a);
    frame->addView(box);

    // a sits at frame 0 to 50 and b at 0 to 50 inside the box at x 100, so frame 110,10 is b's
    // 10,10.
    screen->mouseMoved(CPoint(10, 10), 0);
    screen->mouseMoved(CPoint(20, 10), 0);
    screen->mouseMoved(CPoint(110, 10), 0);
    screen->mouseMoved(CPoint(170, 70), 0); // inside the box, off b
    screen->mouseMoved(CPoint(110, 20), 0);
    screen->mouseExited(CPoint(250, 20));
    // Exits are logged at the new point in the leaving view's parent space: a leaves at frame
    // 110,10, b at box 70,70, and on mouseExited at frame 250,20 it leaves at box 150,20.
    EXPECT_EQ(log, (std::vector<std::string>{"a:entered@10,10", "a:moved@10,10", "a:moved@20,10", "a:exited@110,10",
                                             "b:entered@10,10", "b:moved@10,10", "b:exited@70,70", "b:entered@10,20",
                                             "b:moved@10,20", "b:exited@150,20"}));
}

struct Mortal : ProbeView
{
    // Counts live instances in statics shared by every Mortal in the process; the handler removes
    // the view from its parent and records how many are alive right after.
    static inline int alive = 0;
    static inline int aliveDuringHandler = -1;
    Mortal(const CRect& r) : ProbeView(r, nullptr, "mortal") { ++alive; }
    ~Mortal() override { --alive; }
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        static_cast<CViewContainer*>(getParentView())->removeView(this);
        aliveDuringHandler = alive;
        color = kGreenCColor; // touches the object after its removal
        return kMouseEventHandled;
    }
};

TEST_F(Views, ViewRemovedDuringItsOwnMouseDownDiesAfterTheHandler)
{
    openFrame();
    auto* box = new CViewContainer(CRect(0, 0, 100, 100));
    box->addView(new Mortal(CRect(0, 0, 10, 10)));
    frame->addView(box);
    ASSERT_EQ(Mortal::alive, 1);
    screen->mouseDown(CPoint(5, 5), kLButton);
    // One alive inside the handler and none after shows the removed view lives until its handler
    // returns.
    EXPECT_EQ(Mortal::aliveDuringHandler, 1);
    EXPECT_EQ(Mortal::alive, 0);
    EXPECT_EQ(box->getNbViews(), 0);
    // No capture left behind pointing at the dead view.
    screen->mouseMoved(CPoint(6, 6), kLButton);
    screen->mouseUp(CPoint(6, 6), kLButton);
}

TEST_F(Views, InvalidatingARectRedrawsOnlyThatRegion)
{
    openFrame();
    auto* left = new ProbeView(CRect(0, 0, 100, 100), &log, "left", kRedCColor);
    auto* right = new ProbeView(CRect(100, 0, 200, 100), &log, "right", kGreenCColor);
    frame->addView(left);
    frame->addView(right);
    // The first idle paints left red and right green in full.
    frame->idle();
    EXPECT_EQ(screen->pixel(10, 10), argb(kRedCColor));
    EXPECT_EQ(screen->pixel(150, 10), argb(kGreenCColor));
    const int rightDraws = right->draws;

    left->color = kBlueCColor;
    // Only this 10 by 10 square is repainted: 15,15 turns blue while 25,15 and 15,25 stay red
    // although left's colour changed, and right is not drawn.
    left->invalidRect(CRect(10, 10, 20, 20));
    frame->idle();
    EXPECT_EQ(screen->pixel(15, 15), argb(kBlueCColor));
    EXPECT_EQ(screen->pixel(25, 15), argb(kRedCColor));
    EXPECT_EQ(screen->pixel(15, 25), argb(kRedCColor));
    EXPECT_EQ(right->draws, rightDraws);

    frame->idle(); // nothing invalid: nothing drawn
    // Counted after the settling pass, so the next pass has to add no draws.
    const int leftDraws = left->draws;
    frame->idle();
    EXPECT_EQ(left->draws, leftDraws);

    // setDirty marks the whole view; the next idle draws it once and clears the flag.
    right->setDirty(true);
    EXPECT_TRUE(right->isDirty());
    frame->idle();
    EXPECT_FALSE(right->isDirty());
    EXPECT_EQ(right->draws, rightDraws + 1);
}

TEST_F(Views, ContainerDrawsBackgroundAndClipsChildren)
{
    openFrame();
    // The box covers frame 50,20 to 150,80; the child at 80,10 to 140,30 inside it spans frame
    // 130,30 to 190,50, past the box's right edge.
    auto* box = new CViewContainer(CRect(50, 20, 150, 80));
    box->setBackgroundColor(kBlueCColor);
    // Sticks out of the box on the right: only the part inside is drawn.
    box->addView(new ProbeView(CRect(80, 10, 140, 30), nullptr, "child", kRedCColor));
    frame->addView(box);
    frame->idle();
    EXPECT_EQ(screen->pixel(40, 30), argb(kBlackCColor)); // frame background
    EXPECT_EQ(screen->pixel(60, 70), argb(kBlueCColor));
    EXPECT_EQ(screen->pixel(50 + 85, 20 + 15), argb(kRedCColor));
    // 155,35 lies in the child's rect but outside the box, so it stays background.
    EXPECT_EQ(screen->pixel(155, 35), argb(kBlackCColor));
}

TEST_F(Views, BitmapDrawsTheFilmstripFrameAtTheOffset)
{
    TempDir dir;
    // Three 8-pixel bands make an 8 by 24 filmstrip: red rows 0 to 7, green 8 to 15, blue 16 to
    // 23.
    writeBandsPNG(dir.file("strip.png"), 8, 8, {kRedCColor, kGreenCColor, kBlueCColor});
    setResourceDirectory(dir.path);
    auto* strip = new CBitmap(CResourceDescription("strip.png"));
    ASSERT_TRUE(strip->isLoaded());
    EXPECT_EQ(strip->getWidth(), 8);
    EXPECT_EQ(strip->getHeight(), 24);
    // A missing file leaves an unloaded bitmap of zero width; drawing it below leaves the green in
    // place.
    auto* missing = new CBitmap(CResourceDescription("nothing.png"));
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getWidth(), 0);

    struct Strip : CView
    {
        CBitmap* bitmap;
        CBitmap* missing;
        Strip(CBitmap* b, CBitmap* m) : CView(CRect(30, 40, 38, 48)), bitmap(b), missing(m) {}
        void draw(CDrawContext* context) override
        {
            bitmap->draw(context, getViewSize(), CPoint(0, 8)); // the second frame only
            missing->draw(context, getViewSize());
        }
    };
    openFrame();
    auto* box = new CViewContainer(CRect(10, 10, 100, 100));
    // Strip's rect inside the box at 10,10 covers frame 40,50 to 48,58.
    box->addView(new Strip(strip, missing));
    frame->addView(box);
    frame->idle();
    EXPECT_EQ(screen->pixel(40, 50), argb(kGreenCColor));
    EXPECT_EQ(screen->pixel(47, 57), argb(kGreenCColor));
    EXPECT_EQ(screen->pixel(47, 58), argb(kBlackCColor)); // the next frame is clipped away
    // 39,50 is one pixel left of the view.
    EXPECT_EQ(screen->pixel(39, 50), argb(kBlackCColor));
    strip->forget();
    missing->forget();
    setResourceDirectory("");
}

int countNonBackground(OffscreenFrame* screen, const CRect& r)
{
    // Counts pixels in r, right and bottom excluded, that differ from the black background.
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
            n += screen->pixel(x, y) != argb(kBlackCColor);
    return n;
}

TEST_F(Views, TextIsDrawnCentredInItsRect)
{
    struct Text : CView
    {
        CHoriTxtAlign align;
        Text(const CRect& r, CHoriTxtAlign a) : CView(r), align(a) {}
        void draw(CDrawContext* context) override
        {
            // Bold 14-point white "Hi", drawn in three 100-wide columns with centre, left and
            // right alignment.
            context->setFont(kNormalFont, 14, kBoldFace);
            context->setFontColor(kWhiteCColor);
            context->drawString("Hi", getViewSize(), align);
        }
    };
    openFrame(300, 100);
    frame->addView(new Text(CRect(0, 0, 100, 100), kCenterText));
    frame->addView(new Text(CRect(100, 0, 200, 100), kLeftText));
    frame->addView(new Text(CRect(200, 0, 300, 100), kRightText));
    frame->idle();
    // Vertically centred: ink in the middle band only.
    EXPECT_GT(countNonBackground(screen, CRect(40, 40, 60, 60)), 10);
    EXPECT_EQ(countNonBackground(screen, CRect(0, 0, 300, 35)), 0);
    EXPECT_EQ(countNonBackground(screen, CRect(0, 65, 300, 100)), 0);
    // Horizontal alignment.
    EXPECT_GT(countNonBackground(screen, CRect(100, 40, 120, 60)), 10);
    // Left-aligned ink starts at x 100 and nothing reaches 130; right-aligned ink ends by 300 and
    // nothing lies left of 270.
    EXPECT_EQ(countNonBackground(screen, CRect(130, 0, 200, 100)), 0);
    EXPECT_GT(countNonBackground(screen, CRect(280, 40, 300, 60)), 10);
    EXPECT_EQ(countNonBackground(screen, CRect(200, 0, 270, 100)), 0);
}

TEST(Fonts, NamesResolveToFamiliesAndRegisteredFilesAreUsable)
{
    struct Case
    {
        const char* name;
        const char* family;
    };
    // Unknown, generic, empty and system names fall back to Sans; an installed family resolves to
    // itself.
    for (const Case& c : {Case{"System", "Sans"}, Case{"Helvetica", "Sans"}, Case{"", "Sans"},
                          Case{"No Such Font Family 123", "Sans"}, Case{"DejaVu Serif", "DejaVu Serif"}})
        EXPECT_EQ(CFontDesc(c.name, 12).getResolvedFamily(), c.family) << c.name;

    std::string family;
    // Needs the DejaVu font at that path; the family name read from the file comes back through
    // the pointer.
    ASSERT_TRUE(registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", &family));
    EXPECT_EQ(family, "DejaVu Sans Mono");
    EXPECT_FALSE(registerFontFile("/nonexistent/font.ttf"));
    // The alias maps a name to the registered family, so Corbel then resolves to DejaVu Sans Mono.
    addFontAlias("Corbel", family);
    EXPECT_EQ(CFontDesc("Corbel", 12).getResolvedFamily(), "DejaVu Sans Mono");

    // A monospaced alias measures "iiii" as wide as "WWWW"; the proportional default does not.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(s);
    // A CDrawContext over a plain cairo surface, used only to measure text.
    auto* context = new CDrawContext(cr, CRect(0, 0, 10, 10));
    auto* corbel = new CFontDesc("Corbel", 20);
    context->setFont(corbel);
    EXPECT_DOUBLE_EQ(context->getStringWidth("iiii"), context->getStringWidth("WWWW"));
    context->setFont(kSystemFont, 20);
    EXPECT_LT(context->getStringWidth("iiii"), context->getStringWidth("WWWW"));
    corbel->forget();
    // The context is released before the cairo objects it was built on are destroyed.
    context->forget();
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST_F(Views, WritePNGSavesTheFrame)
{
    TempDir dir;
    openFrame(64, 32);
    frame->addView(new ProbeView(CRect(0, 0, 32, 32), nullptr, "p", kRedCColor));
    // render() draws straight away, without an idle pass.
    screen->render();
    ASSERT_TRUE(screen->writePNG(dir.file("shot.png")));
    cairo_surface_t* s = cairo_image_surface_create_from_png(dir.file("shot.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 64);
    EXPECT_EQ(cairo_image_surface_get_height(s), 32);
    // Cairo ARGB32 pixels are native-endian 32-bit words, the layout argb() builds; row[1] is
    // pixel 1,0 in the red half and row[40] is 40,0 in the black half.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    EXPECT_EQ(row[1], argb(kRedCColor));
    EXPECT_EQ(row[40], argb(kBlackCColor));
    cairo_surface_destroy(s);
}

TEST_F(Views, KeysGoToTheFocusViewFirstThenFrontToBack)
{
    struct Keys : CView
    {
        std::vector<std::string>* log;
        const char* name;
        int32_t answer;
        Keys(std::vector<std::string>* l, const char* n, int32_t a) : CView(CRect(0, 0, 10, 10)), log(l), name(n), answer(a) {}
        // Logs name:char and returns the set answer; -1 passes the key on, so the focus view is
        // asked first, then the views front to back until back answers 1, which keyDown returns.
        int32_t onKeyDown(VstKeyCode& key) override
        {
            log->push_back(std::string(name) + ":" + char(key.character));
            return answer;
        }
    };
    openFrame();
    auto* back = new Keys(&log, "back", 1);
    auto* front = new Keys(&log, "front", -1);
    auto* focus = new Keys(&log, "focus", -1);
    frame->addView(back);
    frame->addView(focus);
    frame->addView(front);
    frame->setFocusView(focus);
    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(screen->keyDown(key), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"focus:a", "front:a", "back:a"}));
    // Removing the focus view clears the frame's focus.
    frame->removeView(focus);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

} // namespace
