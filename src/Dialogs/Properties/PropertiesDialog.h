#pragma once
// The base of the block property pages that the properties pane
// (CPropertiesWindow) shows as tabs: a modeless child dialog that edits the
// selection's formatting context in place and hands it back to the pane at
// every change.
//
// A page loads its controls from the context (ReloadFromContext), and every
// change the user makes (an edit left, a combo selection, a click) runs
// Apply: the whole page is validated, then saved into the context, then the
// pane applies the context to the selected blocks. Because validation runs
// completely before the save, either every field of the page is saved or
// none; a refused entry shows its message once, and the page then shows the
// context again. There is no OK or Cancel: Enter in a box of one line (or a
// combo box) applies the page as leaving the box does, Escape does nothing.
//
// The Initialised flag guards against re-entry: it is false before the
// window exists, during every exchange (a message box pumps messages, and a
// focus loss arriving then must not start a second apply) and after the
// window is gone. Closing the page (WM_CLOSE, or the pane being destroyed)
// saves it silently into the context without applying.
#include "Frame/PropertiesWindow.h"
#include "Layout/FormatContext.h"
#include "kv/Object.h"
#include "wex/Dialog.h"

class ILayout;

class CPropertiesDialog : public WEX::CDialog, public IPropertiesPage {
public:
    // The page of the template; readOnly: the form page is locked, so the
    // page disables its controls and never changes the context.
    CPropertiesDialog(const KV::CUnicodeString& templateName, bool readOnly);
    ~CPropertiesDialog() override;

    // IPropertiesPage: the window from the page's template in the pane.
    bool CreatePage(HWND parent) override;
    HWND GetPageWindow() const override { return GetSafeHwnd(); }
    // Takes a reference to the context, releases the previous one and reloads.
    void SetFormatContext(CFormatContext* context) override;
    void DestroyPage() override;

    // Saves the page into the context and has the pane apply it; nothing
    // while not initialised. After a refused entry the context still holds
    // the last saved values, so the apply writes nothing new.
    virtual void Apply();
    // Exchanges every control with its field in the exchange's direction.
    virtual void ExchangeWithContext(WEX::CDataExchange& exchange) = 0;
    // Brings the whole page up to date with the context (enabled states,
    // lists, colour controls, then the values through LoadFromContext).
    virtual void ReloadFromContext() = 0;

    // The load every ReloadFromContext ends with.
    void LoadFromContext();
    // One exchange in the direction; nothing without a context.
    void Exchange(int direction);
    // Validates, then saves; a refusal (shown when warn) reloads the context.
    void ExchangePropertiesPage(bool warn);

    // False: a new page takes no keyboard focus.
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // Keys go to the pane's keys first, then to the dialog's own handling.
    bool PreTranslateMessage(MSG* message) override;

    bool IsInitialised() const { return Initialised; }
    bool IsReadOnly() const { return ReadOnly; }
    CFormatContext* GetContext() const { return Context.Ptr(); }

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // Whether Return in the control applies the page: a box of one line or a
    // combo box (or its field) of this page.
    bool appliesOnReturn(HWND control) const;
    // The context a page exchanges with; a missing one is an internal error.
    CFormatContext& RequireContext() const;
    // The pane this page stands in; null outside one.
    CPropertiesWindow* GetPropertiesWindow() const;
    // Enables or disables the page's controls by id (missing ones are skipped).
    void EnableControls(std::initializer_list<int> ids, bool enable);

private:
    LRESULT OnDestroyMessage(WPARAM, LPARAM);
    void OnCloseMessage();

    bool Initialised = false;
    bool ReadOnly;
    KV::CPtr<CFormatContext> Context;
};

// The colour mode (0..5) of the form page that holds the context's first
// block; 1 without blocks.
int GetSelectionColorMode(const CFormatContext& context);

// Shared helpers of the pages.

// Adds an item with its data at the end of a combo box.
void AddComboItem(HWND combo, const KV::CUnicodeString& text, int data);
// Selects the combo's first item whose data is value; none when no item has it.
void SelectComboItemByData(int value, HWND combo);
// Styles a check box from the field's bits: disabled when no selected block
// carries the field, else enabled, two-state when the field is defined and
// three-state when it is mixed.
void SetCheckStyleFromMasks(const CFormatContext& context, HWND button, int bit);
// Appends item to text, with separator first when text is not empty.
void AppendWithSeparator(const KV::CUnicodeString& separator, KV::CUnicodeString& text,
    const KV::CUnicodeString& item);
// The defined parts of the text (hint) font: name, size in points, then
// "Bold", "Italic", "Underline", "StrikeOut" when set; joined by ", ".
KV::CUnicodeString GetTextFontDescription(const CFormatContext& context);
KV::CUnicodeString GetHintFontDescription(const CFormatContext& context);
// The palette name of the text (hint) colour when defined; empty otherwise.
KV::CUnicodeString GetTextColorName(const CFormatContext& context);
KV::CUnicodeString GetHintColorName(const CFormatContext& context);
// The RGB text (hint) colour when defined; 0xFFFFFFFF (no colour) otherwise.
int GetTextColorKindOrNone(const CFormatContext& context);
int GetHintColorKindOrNone(const CFormatContext& context);
