#pragma once
// Small pieces the wizards' pages share: the italic variant of a control's
// font, and the control that shows a picture centred in the place a dialog
// template reserved for it (the live previews).
//
// The heavy title font is CWizardTitleFont (Shared/WizardTitleFont.h).
#include "wex/Gdi.h"
#include "wex/Window.h"

// The control's own font, italic, with its weight and size unchanged, set on
// the control for the object's life. The object must outlive the control's use
// of the font (dialogs keep it as a member). A null control or one that is not
// a window is an internal error.
class CWizardItalicFont {
public:
    explicit CWizardItalicFont(HWND control);
    CWizardItalicFont(const CWizardItalicFont&) = delete;
    CWizardItalicFont& operator=(const CWizardItalicFont&) = delete;

    HFONT GetFont() const { return font.GetSafeHandle(); }

private:
    WEX::CFont font;
};

// Shows a bitmap centred in its client area, unstretched: a larger bitmap
// spills over every edge equally and is cut; with no bitmap the control is
// white. The control does not own the bitmap: SetBitmap hands the previous one
// back, and the owner deletes the last one after the control is gone.
class CBitmapCtrl : public WEX::CWindow {
public:
    CBitmapCtrl() = default;
    ~CBitmapCtrl() override;

    // Takes the place of the parent's child with the id: its rectangle and id;
    // the child is destroyed. A null parent or a missing child is an internal error.
    bool CreateInPlace(HWND parent, int id);
    // Stores the bitmap to show (null: none) and returns the one shown before;
    // the caller redraws the control.
    WEX::CBitmap* SetBitmap(WEX::CBitmap* shown);
    WEX::CBitmap* GetBitmap() const { return bitmap; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnPaint(WPARAM, LPARAM);

    WEX::CBitmap* bitmap = nullptr;
};
