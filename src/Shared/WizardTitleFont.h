#pragma once
// The heavy font of titles in wizards and dialogs: the control's own font at
// weight 900, optionally half as high again.
#include "wex/Gdi.h"

class CWizardTitleFont {
public:
    // Makes the font from the control's current font and sets it on the
    // control. A null control is an internal error.
    CWizardTitleFont(HWND control, bool enlarge);
    CWizardTitleFont(const CWizardTitleFont&) = delete;
    CWizardTitleFont& operator=(const CWizardTitleFont&) = delete;
    // Deletes the font; the control must not draw with it any more (it is
    // destroyed first, or given another font).
    ~CWizardTitleFont() = default;

    HFONT GetFont() const { return font.GetSafeHandle(); }

private:
    WEX::CFont font;
};
