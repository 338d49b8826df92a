// Offscreen frames and recording views for the toolkit's tests.
#pragma once

#include "vstgui/vstgui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

using namespace VSTGUI;

// A frame opened offscreen on a black background; forgets it at the end.
struct OffscreenFixture : ::testing::Test
{
    // Both null until openFrame; screen is the frame's offscreen surface, through which tests send
    // input and read pixels.
    CFrame* frame = nullptr;
    OffscreenFrame* screen = nullptr;

    // A failed ASSERT here returns from this helper only, so the calling test carries on.
    void openFrame(CCoord width = 200, CCoord height = 100, VSTGUIEditorInterface* editor = nullptr)
    {
        frame = new CFrame(CRect(0, 0, width, height), editor);
        ASSERT_TRUE(frame->open(nullptr, CFrame::PlatformType::kOffscreen));
        screen = frame->getOffscreen();
        ASSERT_NE(screen, nullptr);
    }
    // Skipped when openFrame never ran; otherwise the frame is closed before the reference from
    // openFrame is dropped.
    void TearDown() override
    {
        if (frame)
        {
            frame->close();
            frame->forget();
        }
    }
    // A full click: down then up at the same point with the same buttons.
    void click(CPoint where, int32_t buttons = kLButton)
    {
        screen->mouseDown(where, buttons);
        screen->mouseUp(where, buttons);
    }
};

// Fills its rect with a colour and writes what happens to it into a log.
struct ProbeView : CView
{
    // log may be null, and then nothing is recorded; name prefixes each entry.
    ProbeView(const CRect& r, std::vector<std::string>* log_, const char* name_, CColor c = kRedCColor)
        : CView(r), log(log_), name(name_), color(c)
    {
    }
    void draw(CDrawContext* context) override
    {
        // draws counts calls so tests can tell which views an idle pass repainted.
        ++draws;
        context->setFillColor(color);
        context->drawRect(getViewSize(), kDrawFilled);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        record("down", where);
        // downResult lets a test make this view decline the click.
        return downResult;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override
    {
        record("moved", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override
    {
        record("up", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState&) override
    {
        record("entered", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState&) override
    {
        record("exited", where);
        return kMouseEventHandled;
    }
    void record(const char* what, const CPoint& where)
    {
        char buf[96];
        // %g drops trailing zeros, so a press at 60,10 on "front" reads front:down@60,10; entries
        // past 95 characters are cut.
        std::snprintf(buf, sizeof buf, "%s:%s@%g,%g", name.c_str(), what, where.x, where.y);
        if (log)
            log->push_back(buf);
    }

    std::vector<std::string>* log;
    std::string name;
    CColor color;
    CMouseEventResult downResult = kMouseEventHandled;
    int draws = 0;
};

// Packs the 8-bit channels as 0xAARRGGBB, the form pixel() is compared in: alpha 255, red 0, green
// 255, blue 0 gives 0xFF00FF00.
inline uint32_t argb(const CColor& c) { return (uint32_t(c.alpha) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue; }

// A temporary directory removed with its files at the end.
struct TempDir
{
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/vlt2-gui-XXXXXX";
        // mkdtemp replaces the six X's with a unique suffix and creates the directory.
        path = mkdtemp(tmpl);
    }
    // Removes the directory with everything written into it.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Writes a PNG of stacked solid colour bands, each `width` x `bandHeight`.
inline void writeBandsPNG(const std::string& path, int width, int bandHeight, const std::vector<CColor>& bands)
{
    // Height is bandHeight times the band count, band i covering rows from i*bandHeight, so three
    // 8-row bands give 8 by 24. Each band is drawn opaque whatever the colour's alpha.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, bandHeight * int(bands.size()));
    cairo_t* cr = cairo_create(s);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        cairo_set_source_rgba(cr, bands[i].red / 255.0, bands[i].green / 255.0, bands[i].blue / 255.0, 1);
        cairo_rectangle(cr, 0, double(i) * bandHeight, width, bandHeight);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

} // namespace guitest
