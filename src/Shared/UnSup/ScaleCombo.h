#pragma once
// The zoom box of the main toolbar: its list is asked from the active view
// (through the frame) each time it opens or gets the focus, and the scale the
// user chose or typed is sent back the same way. Which scales the view offers
// and how it applies them are the view's.
#include "ComboBoxExt.h"

#include "kv/Array.h"

// A scale of the view: a percentage, or one of the fitting kinds.
struct CScale {
    enum TKind {
        Percent = 0,
        FitWidth = 1,
        FitHeight = 2,
        WholePage = 3,
        ActualPixels = 4,
    };
    int kind = Percent;
    int percent = 100; // of kind Percent only: 1..1000
};

using CScaleList = KV::CArray<CScale>;

// Sent to the frame to fill the list: wParam the address of a CScaleList, which
// the receiver appends to; lParam 0.
extern const UINT WM_GETSCALELIST;
// Sent to the frame when the user chose a scale: wParam the address of a CScale.
extern const UINT WM_SCALECHANGED;

class CScaleComboBox : public CComboBoxExt {
public:
    CScaleComboBox();
    ~CScaleComboBox() override;

    // Asks the frame for the scales and lists them, keeping the typed text.
    void FillList() override;
    // An item's scale, or a typed percentage ("250", "250 %"), sent to the
    // frame; a text that is neither sends nothing.
    void ApplyText(const KV::CUnicodeString& text) override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    bool OnDropDown();
    bool OnSetFocusAndFill();

private:
    CScaleList scales;
};

// The text of a scale's item: "75%" for a percentage, the kind's name for the
// others; an unknown kind is an internal error.
KV::CUnicodeString ScaleText(const CScale& scale);
