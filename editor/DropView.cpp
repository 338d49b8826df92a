#include "editor/DropView.h"

#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/InstrumentView.h"
#include "editor/Volantor2Editor.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"

#include <algorithm>

using namespace VSTGUI;
using namespace ParameterLayout;

DropView::DropView(const CRect& size, Volantor2* plugin) : CViewContainer(size), plugin(plugin)
{
    setTransparency(true);
}

DropView::~DropView() = default;

Volantor2Editor* DropView::editor() const
{
    return plugin ? static_cast<Volantor2Editor*>(plugin->getEditor()) : nullptr;
}

InstrumentView* DropView::getPanel(int position) const
{
    return (position >= 0 && position < (int)panels.size()) ? panels[position] : nullptr;
}

int DropView::getShown() const
{
    Volantor2Editor* e = editor();
    WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr;
    Instrument* shown = display ? display->getInstrument() : nullptr;
    if (!shown)
        return -1;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->getInstrument() == shown)
            return (int)i;
    return -1;
}

// The strip grows with its panels; the scroll view around it follows.
void DropView::resizeStrip(int bottom)
{
    CRect size = getViewSize();
    size.bottom = size.top + std::max(bottom, kStripHeight);
    setViewSize(size);
    setMouseableArea(size);
    if (CView* scroller = getParentView())
        scroller->setDirty(true);
}

void DropView::addInstrumentView(Instrument* instrument)
{
    Volantor2Editor* e = editor();
    if (!instrument || !e)
        return;
    auto* panel = new InstrumentView(instrument, e);
    const int n = (int)panels.size();
    CRect size = panel->getViewSize();
    size.offset(0, n * kPanelStep);
    panel->setViewSize(size);
    panel->setMouseableArea(size);
    if (kPanelStep * (n + 1) >= kStripHeight)
        resizeStrip(kPanelStep * (n + 1));
    addView(panel);
    panels.push_back(panel);
    setDirty(true);
    changed = true;
}

void DropView::removeInstrumentView(InstrumentView* panel)
{
    auto found = std::find(panels.begin(), panels.end(), panel);
    if (found == panels.end())
        return;
    const int position = (int)(found - panels.begin());
    resizeStrip(kPanelStep * ((int)panels.size() - 1));

    // The display moves to another panel, or is emptied with the last one.
    Volantor2Editor* e = editor();
    if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr) {
        if (getShown() == position || !display->getInstrument()) {
            if (panels.size() == 1)
                display->clearAndUpdateLoop();
            else
                panels[position == 0 ? 1 : 0]->clickDaButton();
        }
    }
    panels.erase(found);
    removeView(panel, true);

    // The instruments after it moved down one slot in the rack.
    for (int j = position; j < (int)panels.size(); ++j) {
        InstrumentView* later = panels[j];
        later->reassignParamId(j);
        CRect size = later->getViewSize();
        size.offset(0, -kPanelStep);
        later->setViewSize(size);
        later->setMouseableArea(size);
    }
    if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr)
        display->updateInstruId();
    setDirty(true);
}

void DropView::clearView()
{
    for (InstrumentView* panel : panels)
        panel->disconnectInstrument();
    panels.clear();
    removeAll(true);
    CRect size = getViewSize();
    size.bottom = size.top + kStripHeight;
    setViewSize(size);
    setMouseableArea(size);
    changed = true;
    setDirty(true);
}

void DropView::setWaveform(int position)
{
    if (InstrumentView* panel = getPanel(position))
        panel->clickDaButton();
}

void DropView::cleanWaveform(Instrument* instrument)
{
    Volantor2Editor* e = editor();
    WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr;
    if (display && instrument && display->getInstrument() == instrument)
        display->dropInstrument();
}

void DropView::valueChanged(CControl* control)
{
    if (!control || !plugin)
        return;
    const int tag = control->getTag();
    if (isInstrument(tag)) {
        // A wave button switched on selects its instrument.
        if (control->getValue() != 0.f && instrumentParameterOf(tag) == Instrument::kShowWave)
            plugin->setParameter(kSelectedInstrument, instrumentSlotOf(tag) / (float)kInstrumentSlots);
        return;
    }
    if (tag >= InstrumentView::kMidiMenuTagBase && tag < InstrumentView::kMidiMenuTagBase + kInstrumentSlots) {
        // Entry 0 is omni (-1), entry k channel k - 1.
        ReadGate::Reader reading(plugin->getRackReaders());
        Rack* rack = plugin->getRack(0);
        if (Instrument* instrument = rack ? rack->getInstrumentAt(tag - InstrumentView::kMidiMenuTagBase) : nullptr)
            instrument->setMidiChannel((int)(control->getValue() - 1));
    }
}

void DropView::onIdle()
{
    for (InstrumentView* panel : panels) {
        if (panel->isMarkedForDelete()) {
            removeInstrumentView(panel);
            break;
        }
    }
    if (changed) {
        setDirty(true);
        Volantor2Editor* e = editor();
        if (WaveformDisplay* display = e ? e->getWaveformDisplay() : nullptr)
            display->setDirty(true);
        changed = false;
    }
}

void DropView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    static CFontDesc* textFont = new CFontDesc("System", 14, kNormalFace);
    // From two panels on, the second covers the invitation; its background
    // is translucent, so the text is not drawn under it.
    if (panels.size() >= 2)
        return CViewContainer::drawRect(context, updateRect);
    CRect text(70, 192, 170, 208);
    text.offset(getViewSize().left, getViewSize().top);
    context->setFont(textFont);
    context->setFontColor(CColor(0, 128, 0, 96));
    context->drawString("drag sample here !", text, kCenterText, true);
    CViewContainer::drawRect(context, updateRect);
}

void DropView::setMouseableArea(const CRect& rect)
{
    if (panels.empty())
        return;
    const int total = (int)panels.size() * (int)(panels.front()->getViewSize().getHeight() + 4);
    CRect area = rect;
    if (total > kStripHeight) {
        area.top = getViewSize().top;
        area.bottom = total > rect.getHeight() ? rect.top + total : rect.bottom;
    } else {
        area.bottom = area.top + kStripHeight;
    }
    CViewContainer::setMouseableArea(area);
}
