// A gradient bar meter of an instrument's peak level in decibels, green to
// yellow to red, refreshed by its own timer from the frame's idle.
#pragma once

#include "vstgui/vstgui.h"

class Instrument;
class Volantor2;

enum VuMeterStyle { kVuMeterBar = 0 };

class Vumeter : public VSTGUI::CView
{
public:
    static constexpr uint32_t kRefreshMs = 40;

    // The int argument is not used.
    Vumeter(const VSTGUI::CRect& size, int, VuMeterStyle style);
    ~Vumeter() override;

    // The plug-in whose rendered blocks tell whether the peak is fresh.
    void setPlugin(Volantor2* p);
    // GUI thread, once per timer tick; allocates nothing. The instrument's
    // peak while the plug-in renders blocks, 0 once it stops or without an
    // instrument.
    void update();

    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;

    // Public so that the panels can set them up directly; instrument must be
    // set to null before the instrument goes.
    float level = 0.f;
    float shownLevel = 0.f;
    float decay = 0.7f;
    int dB = -30;
    int range = 30;
    bool horizontal = true;
    int style = 0;
    int segment = 3;
    int channel = 0;
    Instrument* instrument = nullptr;

private:
    // The two zones' outlines, rebuilt only when the view moves or resizes.
    void layOut();

    VSTGUI::CVSTGUITimer* timer = nullptr;
    Volantor2* plugin = nullptr;
    unsigned lastBlocks = 0;
    VSTGUI::CRect laidOut;
    VSTGUI::CGraphicsPath* lowZone = nullptr;
    VSTGUI::CGraphicsPath* highZone = nullptr;
    VSTGUI::CPoint lowStart, lowEnd, highStart, highEnd;
    VSTGUI::CGradient* darkLow;
    VSTGUI::CGradient* darkHigh;
    VSTGUI::CGradient* litLow;
    VSTGUI::CGradient* litHigh;
};
