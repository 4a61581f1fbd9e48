#pragma once
// An owner-drawn combo box that edits one value of the active view from a
// toolbar (font name, font size, zoom) or sits in a dialog page. It works out
// the text the user chose or typed and hands it to its subclass once per
// change (ApplyText), gives the keyboard back to the frame when the user
// confirms (Enter, or a click in the dropped list; moving through the
// dropped list applies nothing yet) or cancels (Escape, which restores the
// applied text), asks the frame at idle time whether it is enabled, and
// sizes its dropped list to its longest item.
//
// The frame is the top-level frame of the target window; a combo in a dialog
// has no target and so no frame: it applies nothing and asks nothing.
#include "wex/Controls.h"
#include "wex/Frame.h"
#include "wex/ToolBar.h"

// Sent to the frame at idle time: wParam the combo's control id, lParam the
// address of a BYTE that holds the default enabled state, which the frame may
// overwrite with 0 or 1.
extern const UINT ZENT_WM_QUERYTARGET;
// Posted by a combo to itself to give the focus back to its frame.
extern const UINT ZENT_WM_SET_FOCUS_TO_TARGET;

class CComboBoxExt : public WEX::CComboBox {
public:
    CComboBoxExt();
    ~CComboBoxExt() override;

    // The window on whose top-level frame the combo acts; null in dialogs.
    void SetTargetWindow(HWND target);
    // Creates the combo in place of the toolbar's button of the command (no
    // such button: nothing happens), as wide as the sample text needs, fills
    // its list and hands it to the toolbar. A null toolbar is an internal error.
    void PlaceOnToolBar(WEX::CToolBar* toolBar, UINT command, const KV::CUnicodeString& sampleText);
    // Takes over the dialog's combo box with the id as an owner-drawn one
    // (keeping the dialog's font) and fills its list. A null dialog is an
    // internal error.
    bool SubclassDlgItem(UINT id, HWND dialog);
    // Makes the dropped list as wide as its widest item, with room for the
    // scroll bar when the items do not fit, at most half the screen.
    void AdjustDroppedWidth();
    // The target window's top-level frame; null without a target. A top-level
    // window that is no frame is an internal error.
    WEX::CFrameWindow* GetFrame() const;

    void OnIdleUpdate() override;
    bool PreTranslateMessage(MSG* message) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;

    // Fills the list; empty here.
    virtual void FillList() {}
    // Receives a text the user changed; empty here.
    virtual void ApplyText(const KV::CUnicodeString& text) {}
    // The text of an item (editPart: it is drawn in the selection field);
    // empty for a negative index.
    using WEX::CItemListControl::GetItemText;
    virtual KV::CUnicodeString GetItemText(int index, bool editPart) const;

    // Combo style bits added at creation (CBS_DROPDOWN by default).
    DWORD ComboStyle = CBS_DROPDOWN;
    // The enabled state the idle query starts from.
    bool EnabledByDefault = true;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    bool IsInDialog() const { return inDialog; }
    // The font items are drawn and measured in: the dialog's, else the stock GUI font.
    HFONT ItemFont();

    bool OnSetFocusNotify();
    bool OnEditChange();
    bool OnSelChange();
    bool OnSelEndOk();
    bool OnKillFocusNotify();
    LRESULT OnSetFocusToTarget(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnCharMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetTextMessage(WPARAM wParam, LPARAM lParam);

private:
    // Hands edited to ApplyText when it differs from the applied text.
    void ApplyEdited();
    // The text of the current selection; empty without one.
    KV::CUnicodeString SelectedText() const;
    int WidestItem(HDC dc) const;

    HWND target = nullptr;
    WEX::CFrameWindow* frameAtFocus = nullptr; // not owned
    HFONT stockFont = nullptr;                 // the stock font: never deleted
    KV::CUnicodeString applied;
    KV::CUnicodeString edited;
    bool inDialog = false;
};

// 2 borders and 3 pixels: the room around an item's text.
int ComboTextMargin();
// The text margin, the scroll bar and 1: what a box needs besides its text.
int ComboBoxMargin();
