// The panels' text: the green of their labels, their small face, and a
// transparent label in it. Fonts are made once and never released.
#pragma once

#include "vstgui/vstgui.h"

inline const VSTGUI::CColor kLabelColour(0, 128, 0, 255);

inline VSTGUI::CFontRef labelFont()
{
    static VSTGUI::CFontDesc* font = new VSTGUI::CFontDesc("Corbel", 12, VSTGUI::kNormalFace);
    return font;
}

inline VSTGUI::CTextLabel* makeLabel(const VSTGUI::CRect& size, const char* text, VSTGUI::CFontRef font,
                                     VSTGUI::CHoriTxtAlign align)
{
    auto* label = new VSTGUI::CTextLabel(size, text);
    label->setTransparency(true);
    label->setFont(font);
    label->setFontColor(kLabelColour);
    label->setHoriAlign(align);
    return label;
}
