/*
 * Drives VSTGUI widgets inside an offscreen frame through the fixture's simulated screen, which
 * feeds wheel and mouse events in and reads pixels back. The tests cover scrolling, tab layout,
 * the option menu popup, slider and knob dragging, and label drawing. Recorder acts as both the
 * control listener and the editor interface, so one log holds the whole begin/change/end sequence
 * for each edit in order. Recorder also supplies the knob mode that the knob reads when a drag
 * starts. Each test opens a frame and adds its views, then drives the screen, calling
 * frame->idle() before it checks pixels.
 */
#include "GuiTestSupport.h"

#include <cmath>

using namespace guitest;

namespace {

// Records what controls and the editor are told.
struct Recorder : IControlListener, VSTGUIEditorInterface
{
    // Each entry is one formatted line, and tests compare entries whole.
    std::vector<std::string> log;
    // Read through getKnobMode; the knob test switches it between linear and circular between
    // drags.
    int32_t knobMode = kCircularMode;
    void valueChanged(CControl* c) override
    {
        char buf[64];
        // %g prints a whole value without decimals, so value 2 on tag 3 logs as "changed 3 2".
        std::snprintf(buf, sizeof buf, "changed %d %g", c->getTag(), c->getValue());
        log.push_back(buf);
    }
    void controlBeginEdit(CControl* c) override { log.push_back("listener begin " + std::to_string(c->getTag())); }
    void controlEndEdit(CControl* c) override { log.push_back("listener end " + std::to_string(c->getTag())); }
    // The index passed here is expected to match the control's tag, as in "editor begin 3".
    void beginEdit(int32_t index) override { log.push_back("editor begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { log.push_back("editor end " + std::to_string(index)); }
    int32_t getKnobMode() const override { return knobMode; }
};

struct Widgets : OffscreenFixture
{
    Recorder rec;
    // ProbeViews append their mouse events here, kept apart from rec.log.
    std::vector<std::string> log;
};

TEST_F(Widgets, ScrollViewScrollsByWheelAndScrollerDrag)
{
    openFrame(200, 100);
    // The content is 84 px wide because the 16 px vertical scrollbar takes the rest of the 100 px.
    // The 400 px content in a 100 px view gives a scroll range of 0..300.
    auto* scroll = new CScrollView(CRect(0, 0, 100, 100), CRect(0, 0, 84, 400), CScrollView::kVerticalScrollbar, 16);
    auto* probe = new ProbeView(CRect(0, 200, 84, 220), &log, "probe", kGreenCColor);
    scroll->addView(probe);
    frame->addView(scroll);
    EXPECT_EQ(scroll->getNbViews(), 2); // the scrolled area and the scrollbar
    // Three steps up from the probe reach the scroll view, so two views lie between them.
    EXPECT_EQ(probe->getParentView()->getParentView()->getParentView(), scroll);

    struct Step
    {
        float wheel;
        CCoord offset;
    };
    // Each wheel unit moves 20 px and the offset is clamped to 0..300. -1 gives 20; -9 adds 180 to
    // reach 200; -100 stops at 300; +2 goes back 40 to 260; +100 clamps to 0.
    for (const Step& s : {Step{-1, 20}, Step{-9, 200}, Step{-100, 300}, Step{2, 260}, Step{100, 0}})
    {
        EXPECT_TRUE(screen->wheel(CPoint(40, 50), s.wheel));
        EXPECT_EQ(scroll->getScrollOffset(), CPoint(0, s.offset)) << s.wheel;
    }

    // A wheel of -10 scrolls to 200, which puts the probe (content y 200..220) at screen y 0..20.
    // A click at screen (10,5) therefore reaches it at content (10,205).
    screen->wheel(CPoint(40, 50), -10);
    frame->idle();
    EXPECT_EQ(screen->pixel(40, 10), argb(kGreenCColor));
    screen->mouseDown(CPoint(10, 5), kLButton);
    EXPECT_EQ(log.back(), "probe:down@10,205");
    screen->mouseUp(CPoint(10, 5), kLButton);

    // Dragging the scroller by half its free travel scrolls half the range.
    scroll->resetScrollOffset();
    CScrollbar* bar = scroll->getVerticalScrollbar();
    const CRect scroller = bar->getScrollerRect();
    // The travel the scroller can move is the bar height less 2 px and less the scroller's own
    // height. Half of it maps to half of the 300 px range.
    const CCoord freeTravel = bar->getViewSize().getHeight() - 2 - scroller.getHeight();
    const CPoint grab = scroller.getCenter();
    screen->mouseDown(grab, kLButton);
    screen->mouseMoved(CPoint(grab.x, grab.y + freeTravel / 2), kLButton);
    screen->mouseUp(CPoint(grab.x, grab.y + freeTravel / 2), kLButton);
    EXPECT_NEAR(scroll->getScrollOffset().y, 150, 0.5);

    // A target whose bottom is at 390 in a 100 px tall view needs offset 390 - 100 = 290.
    scroll->scrollRect(CRect(0, 380, 10, 390));
    EXPECT_EQ(scroll->getScrollOffset().y, 290);
    // Shrinking the content to 250 px cuts the maximum offset to 150, so the earlier 290 is
    // clamped.
    scroll->setContainerSize(CRect(0, 0, 84, 250), true);
    EXPECT_EQ(scroll->getScrollOffset().y, 150);
}

TEST_F(Widgets, TabViewLaysOutTabsAndSelectsByClick)
{
    struct Case
    {
        CTabView::TabPosition position;
        CRect secondTab, pages;
    };
    // Tabs are 50x20 inside a 200x100 tab view, with insets of 2 px horizontally and 3 px
    // vertically around the page area. For kPositionTop, the pages start below the 20 px tab row
    // plus 3 px, giving 23..97, and span x 2..198. kPositionLeft stacks the tabs in a 50 px
    // column, so the pages start at x 52.
    const Case cases[] = {
        {CTabView::kPositionTop, {50, 0, 100, 20}, {2, 23, 198, 97}},
        {CTabView::kPositionBottom, {50, 80, 100, 100}, {2, 3, 198, 77}},
        {CTabView::kPositionLeft, {0, 20, 50, 40}, {52, 3, 198, 97}},
        {CTabView::kPositionRight, {150, 20, 200, 40}, {2, 3, 148, 97}},
    };
    openFrame(300, 150);
    for (const Case& c : cases)
    {
        // No background bitmap is given, and the tab size is 50x20.
        auto* tabs = new CTabView(CRect(100, 50, 300, 150), CRect(0, 0, 50, 20), nullptr, c.position);
        tabs->setTabFontStyle(kNormalFont, 10, kBlackCColor, kWhiteCColor);
        tabs->setTabViewInsets(CPoint(2, 3));
        auto* first = new ProbeView(CRect(), &log, "first");
        auto* second = new ProbeView(CRect(), &log, "second");
        tabs->addTab(first, "One");
        tabs->addTab(second, "Two");
        frame->addView(tabs);
        EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        // Tab and page rects are local to the tab view, so the click below adds its origin
        // (100,50).
        EXPECT_EQ(tabs->getTabRect(1), c.secondTab);
        EXPECT_EQ(second->getViewSize(), c.pages);

        const CPoint centre = c.secondTab.getCenter();
        click(CPoint(100 + centre.x, 50 + centre.y));
        EXPECT_EQ(tabs->getCurrentSelectedTab(), 1) << c.position;
        EXPECT_FALSE(first->isVisible());
        EXPECT_TRUE(second->isVisible());
        // The tab view is removed so that each case starts with a frame holding nothing from the
        // previous one.
        frame->removeView(tabs);
    }
}

TEST_F(Widgets, OptionMenuPopsUpAListAndSelectsTheClickedEntry)
{
    openFrame(200, 100, &rec);
    auto* menu = new COptionMenu(CRect(10, 10, 90, 30), &rec, 3);
    for (const char* title : {"One", "Two", "Three"})
        menu->addEntry(title);
    menu->setCurrent(0);
    // The maximum is the last entry index: three entries give 2.
    EXPECT_EQ(menu->getMax(), 2);
    frame->addView(menu);
    // The view count is taken before the click, so that opening the popup can be seen as one extra
    // frame child.
    const int32_t views = frame->getNbViews();

    click(CPoint(50, 20));
    ASSERT_TRUE(menu->isPopupOpen());
    EXPECT_EQ(frame->getNbViews(), views + 1);
    frame->idle();
    // Items are font size + 8 high under the menu; the third is at 30 + 1 + 40.
    screen->mouseMoved(CPoint(50, 81), 0);
    // This click lands on the third item and selects it, which closes the popup and removes its
    // view.
    click(CPoint(50, 81));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(frame->getNbViews(), views);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_STREQ(menu->getCurrent()->getTitle(), "Three");
    // The listener calls wrap the editor calls, and the value change sits in the middle.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"listener begin 3", "editor begin 3", "changed 3 2", "editor end 3",
                                                 "listener end 3"}));

    // A click outside closes it and changes nothing.
    rec.log.clear();
    click(CPoint(50, 20));
    ASSERT_TRUE(menu->isPopupOpen());
    // (190,5) lies outside both the menu and its list.
    click(CPoint(190, 5));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_TRUE(rec.log.empty());

    // Removing the menu while open takes the list away too.
    click(CPoint(50, 20));
    // The count drops by one against the closed state because the menu and its open list both go.
    frame->removeView(menu);
    EXPECT_EQ(frame->getNbViews(), views - 1);
}

TEST_F(Widgets, HorizontalSliderFollowsTheDraggedHandle)
{
    openFrame(200, 100, &rec);
    // No handle bitmap: an 8 px bar whose left edge travels 0..90 px from the slider's left.
    auto* slider = new CHorizontalSlider(CRect(10, 10, 110, 30), &rec, 7, 0, 90, nullptr, nullptr);
    frame->addView(slider);
    // With value 0 the 8 px handle sits at the slider's left edge.
    EXPECT_EQ(slider->getHandleRect(), CRect(10, 10, 18, 30));

    // The press at x 14 is inside the handle (10..18), so the drag moves the handle by the pointer
    // delta. 45 px of the 90 px travel gives 0.5.
    screen->mouseDown(CPoint(14, 20), kLButton);
    screen->mouseMoved(CPoint(14 + 45, 20), kLButton);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    // With Shift held, the next 10 px count as 1 px, so the value is (45 + 1) / 90.
    screen->mouseMoved(CPoint(14 + 55, 20), kLButton | kShift); // fine: a tenth
    EXPECT_NEAR(slider->getValue(), 46.f / 90.f, 1e-5);
    // A pointer far past the end clamps the value to 1.
    screen->mouseMoved(CPoint(300, 20), kLButton);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.f);
    screen->mouseUp(CPoint(300, 20), kLButton);
    // The log must hold at least the begin pair and the end pair, with any value changes between
    // them.
    ASSERT_GE(rec.log.size(), 4u);
    EXPECT_EQ(rec.log[0], "listener begin 7");
    EXPECT_EQ(rec.log[1], "editor begin 7");
    EXPECT_EQ(rec.log[rec.log.size() - 2], "editor end 7");
    EXPECT_EQ(rec.log.back(), "listener end 7");
    EXPECT_FALSE(slider->isEditing());

    // A click beside the handle centres it on the pointer.
    slider->setValue(0);
    // Centring the 8 px handle on x 74 puts its left edge at 70, which is 60 px from the slider's
    // left edge: 60/90.
    click(CPoint(10 + 64, 20));
    EXPECT_NEAR(slider->getValue(), 60.f / 90.f, 1e-5);

    // With kRight, value 0 puts the handle at the right end, with its left edge at 10 + 90 = 100.
    auto* reversed = new CHorizontalSlider(CRect(10, 40, 110, 60), &rec, 8, 0, 90, nullptr, nullptr, CPoint(),
                                           CSliderBase::kRight);
    frame->addView(reversed);
    EXPECT_EQ(reversed->getHandleRect().left, 100);
    EXPECT_EQ(VSTGUI::kLeft, CSliderBase::kLeft);
}

TEST_F(Widgets, AnimKnobShowsTheFrameOfItsValueAndDragsLinearly)
{
    TempDir dir;
    // The strip has three coloured bands, one per frame the knob can show.
    writeBandsPNG(dir.file("knob.png"), 8, 8, {kRedCColor, kGreenCColor, kBlueCColor});
    setResourceDirectory(dir.path);
    auto* strip = new CBitmap(CResourceDescription("knob.png"));
    // The resource directory is set only while the bitmap loads.
    setResourceDirectory("");
    rec.knobMode = kLinearMode;
    openFrame(200, 200, &rec);
    auto* knob = new CAnimKnob(CRect(20, 100, 28, 108), &rec, 1, strip);
    // The test drops its own reference once the bitmap has been handed to the knob.
    strip->forget();
    frame->addView(knob);
    EXPECT_EQ(knob->getNumSubPixmaps(), 3);

    struct Case
    {
        float value;
        CColor shown;
    };
    // With three frames, 0 shows the first band, 0.5 the second and 0.9 the third.
    for (const Case& c : {Case{0.f, kRedCColor}, Case{0.5f, kGreenCColor}, Case{0.9f, kBlueCColor}})
    {
        knob->setValue(c.value);
        frame->idle();
        // (24,104) is the centre of the knob rect 20..28 x 100..108.
        EXPECT_EQ(screen->pixel(24, 104), argb(c.shown)) << c.value;
    }

    knob->setValue(0);
    screen->mouseDown(CPoint(24, 104), kLButton);
    // In linear mode, 75 px upward gives 0.5, so the full range takes 150 px.
    screen->mouseMoved(CPoint(24, 104 - 75), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    // A further 15 px with Shift counts a tenth: 0.5 + 15/150/10 = 0.51.
    screen->mouseMoved(CPoint(24, 104 - 90), kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.51f, 1e-5);
    // Dragging far below clamps the value to 0.
    screen->mouseMoved(CPoint(24, 104 + 200), kLButton);
    EXPECT_EQ(knob->getValue(), 0.f);
    screen->mouseUp(CPoint(24, 104 + 200), kLButton);
    EXPECT_EQ(rec.log.front(), "listener begin 1");
    EXPECT_EQ(rec.log.back(), "listener end 1");

    // Circular mode: the angle of the pointer sets the value.
    rec.knobMode = kCircularMode;
    screen->mouseDown(CPoint(24, 100), kLButton); // straight above the centre
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    screen->mouseMoved(CPoint(124, 104), kLButton);
    // With the pointer straight right of the centre, the value reads 5/6, and straight above reads
    // 0.5.
    EXPECT_NEAR(knob->getValue(), 5.f / 6.f, 1e-5);
    screen->mouseUp(CPoint(124, 104), kLButton);
}

TEST_F(Widgets, TextLabelDrawsItsTextOnItsBackColour)
{
    openFrame(200, 40);
    // kNoFrame: no border, so only the background and the text are drawn.
    auto* label = new CTextLabel(CRect(0, 0, 200, 40), "Volume", nullptr, kNoFrame);
    label->setBackColor(kBlueCColor);
    label->setFontColor(kWhiteCColor);
    label->setFont(kNormalFont);
    label->setHoriAlign(kLeftText);
    frame->addView(label);
    frame->idle();
    // (150,5) lies right of the left-aligned text, so it must stay background.
    EXPECT_EQ(screen->pixel(150, 5), argb(kBlueCColor));
    int ink = 0;
    // Counts non-background pixels in the 60x20 area where the left-aligned text is drawn.
    for (int x = 0; x < 60; ++x)
        for (int y = 10; y < 30; ++y)
            ink += screen->pixel(x, y) != argb(kBlueCColor);
    EXPECT_GT(ink, 20);
    // Once the text is emptied, the same area must be all background.
    label->setText("");
    frame->idle();
    EXPECT_EQ(screen->pixel(150, 5), argb(kBlueCColor));
    EXPECT_STREQ(label->getText(), "");
    ink = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 10; y < 30; ++y)
            ink += screen->pixel(x, y) != argb(kBlueCColor);
    EXPECT_EQ(ink, 0);
}

} // namespace
