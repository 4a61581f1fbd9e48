#pragma once
// Dialogs from templates of the resource module, and the exchange of their
// controls' contents with the dialog's data.
//
// A dialog exchanges data in three directions (TUpdateDataStatus): load (data
// to controls), validate (check the controls, change nothing) and save
// (controls to data). DoDataExchange names each control once with its
// exchange operation; the direction decides what the operation does. A check
// that fails shows its message, focuses the control and raises the foundation
// library's user exception, which ends the exchange; saving validates every
// control first, so either all fields are saved or none.
#include "Window.h"

#include <climits>

namespace WEX {

enum TUpdateDataStatus {
    UDS_Load = 0,
    UDS_Validate = 1,
    UDS_Save = 2,
};

// How Text trims what the user typed: bit 1 the start, bit 2 the end.
enum TTrimMode {
    TM_None = 0,
    TM_Left = 1,
    TM_Right = 2,
    TM_Both = 3,
};

class CDataExchange;

class CDialog : public CWindow {
public:
    explicit CDialog(const KV::CUnicodeString& templateName);
    ~CDialog() override;

    const KV::CUnicodeString& GetTemplateName() const { return templateName; }

    // A modeless dialog (hidden until shown), or a child dialog when the
    // template says WS_CHILD; false when the template cannot be made.
    bool Create(HWND parent);
    bool Create(const KV::CUnicodeString& templateName, HWND parent);
    // Runs the dialog modally (owner: GetOwnerWindow when null) and returns
    // EndDialog's result (IDOK, IDCANCEL, ...); -1 when it cannot be made.
    INT_PTR DoModal(HWND parent = nullptr);
    void EndDialog(INT_PTR result);

    // After the controls exist: loads them; true lets the first control take the focus.
    virtual bool OnInitDialog();
    // IDOK: saves and ends with IDOK when the data is valid.
    virtual void OnOK();
    // IDCANCEL, Escape, closing: ends with IDCANCEL.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange& exchange) {}
    // The controls' state as the dialog's update-UI rows say, for each control.
    virtual void DoUpdateUI();

    // One exchange in the direction; false when a check failed (its message shown).
    bool UpdateData(int direction);
    void LoadData() { UpdateData(UDS_Load); }
    // Validates, then saves; false when a check failed.
    bool SaveData();

    // Enter and Escape of the dialog manager.
    bool PreTranslateMessage(MSG* message) override;
    // A shown dialog's controls follow its update-UI rows.
    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog() ? TRUE : FALSE; }
    void HandleOK() { OnOK(); }
    void HandleCancel() { OnCancel(); }

    KV::CUnicodeString templateName;
};

// The exchange of one dialog's controls in one direction.
class CDataExchange {
public:
    CDataExchange(CWindow& dialog, int direction);

    int GetDirection() const { return direction; }
    bool IsLoading() const { return direction == UDS_Load; }
    bool IsValidating() const { return direction == UDS_Validate; }
    bool IsSaving() const { return direction == UDS_Save; }
    CWindow& GetDialog() const { return dialog; }

    // The dialog's control with the id, remembered as the one a failure
    // focuses; an id the dialog lacks is an internal error.
    HWND PrepareCtrl(int id);
    // Focuses the last prepared control (selecting an edit's text) and raises
    // the user exception; the message has been shown.
    [[noreturn]] void Fail();
    // Shows the message, then fails on the control.
    [[noreturn]] void Fail(const KV::CUnicodeString& message, int id);

    // An edit's text. Validating: shorter than minLength fails with
    // "MSG_WEX_NEED_NOT_EMPTY_TEXT"; loading limits the edit to maxLength.
    void Text(int id, KV::CUnicodeString& value, int minLength = 0, int maxLength = INT_MAX, int trimMode = TM_None);
    // A whole number in decimal. Validating: an empty text fails with
    // "MSG_WEX_NEED_NOT_EMPTY_TEXT", another non-number with
    // "MSG_WEX_INVALID_VALUE", and, for the ranged form, a number outside
    // minimum..maximum with "MSG_WEX_VALUE_OUT_OF_RANGE" (the limits as %1 and %2).
    void Integer(int id, int& value);
    void Integer(int id, int& value, int minimum, int maximum);
    // A check box: checked or not, or its BST_ state.
    void Check(int id, bool& value);
    void Check(int id, int& state);
    // A group of radio buttons starting at the first id (to the next WS_GROUP
    // or the next control that is no radio button): the index of the checked
    // one, -1 for none.
    void Radio(int firstId, int& index);
    // A group of two radio buttons: the second one checked is true.
    void RadioBool(int firstId, bool& value);
    // A combo or list box: the index of the selected item (-1: none).
    void ListIndex(int id, int& index);
    // The item data of the selected item; loading selects the item with the
    // data (none when no item has it); saving without a selection keeps the value.
    void ListData(int id, LPARAM& data);
    void ListData(int id, int& data);
    // The selected item's text: loading selects the item with the text (an
    // editable combo box shows any text); saving takes the box's text.
    void ListText(int id, KV::CUnicodeString& text);

private:
    bool IsComboBox(HWND control) const;

    CWindow& dialog;
    int direction;
    HWND lastControl = nullptr;
};

} // namespace WEX
