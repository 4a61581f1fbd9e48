// Dialogs: creation from templates, the modal run, OK and Cancel, the update
// of the controls' state, and the data exchange operations.
#include "Dialog.h"

#include "kv/Errors.h"

#include <vector>

namespace WEX {

namespace {

const KV::CMessage MsgNeedNotEmptyText("MSG_WEX_NEED_NOT_EMPTY_TEXT");
const KV::CMessage MsgInvalidValue("MSG_WEX_INVALID_VALUE");
const KV::CMessage MsgValueOutOfRange("MSG_WEX_VALUE_OUT_OF_RANGE");

// The state of a dialog's control as its dialog's update-UI rows set it.
class CControlCmdUI : public CCmdUI {
public:
    explicit CControlCmdUI(HWND control) : CCmdUI(static_cast<UINT>(::GetDlgCtrlID(control))), control(control) {}
    void Enable(bool on) override
    {
        // Each setter compares before it writes, because DoUpdateUI repeats at idle time and would
        // otherwise keep sending messages that change nothing.
        if ((::IsWindowEnabled(control) != FALSE) != on) {
            ::EnableWindow(control, on ? TRUE : FALSE);
        }
    }
    void SetCheck(int check) override
    {
        if (::SendMessageW(control, BM_GETCHECK, 0, 0) != check) {
            ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(check), 0);
        }
    }
    void SetRadio(bool on) override { SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }
    void SetText(const KV::CUnicodeString& text) override
    {
        // Rewriting an equal text would repaint the control and, in an edit, move the caret back
        // to the start while the user types.
        if (WindowText(control) != text) {
            ::SetWindowTextW(control, text.Ptr());
        }
    }

private:
    HWND control;
};

KV::CUnicodeString trimmed(KV::CUnicodeString text, int mode)
{
    // TM_Both is 3, so both bits test true and both ends are cut; TM_None leaves the text as
    // typed.
    if ((mode & TM_Left) != 0) {
        text.TrimLeft();
    }
    if ((mode & TM_Right) != 0) {
        text.TrimRight();
    }
    return text;
}

KV::CUnicodeString listItemText(HWND list, int index)
{
    const auto length = static_cast<int>(::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
    // LB_GETTEXTLEN gives -1 for a bad index; the clamp turns that into a buffer of one zero, so
    // the result is an empty text. A length of 5 gives 6 units, the last for the terminator.
    std::vector<char16_t> buffer(static_cast<std::size_t>(std::max(length, 0)) + 1, 0);
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    return KV::CUnicodeString(buffer.data());
}

bool isRadioButton(HWND control)
{
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole. The bits mean this only for the BUTTON class, hence the class test
    // beside it.
    const DWORD type = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE)) & BS_TYPEMASK;
    return GetClassNameW(control).CmpNoCase(u"BUTTON") == 0 && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// The radio buttons of the group that starts at the control.
std::vector<HWND> radioGroup(HWND first)
{
    std::vector<HWND> group;
    for (HWND control = first; control != nullptr && isRadioButton(control); control = ::GetWindow(control, GW_HWNDNEXT)) {
        // The first button usually carries WS_GROUP itself, so the style ends the walk only once
        // the group has a member. Buttons A (WS_GROUP), B, C (WS_GROUP) give A and B.
        if (!group.empty() && (static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE)) & WS_GROUP) != 0) {
            break;
        }
        group.push_back(control);
    }
    return group;
}

} // namespace

// ----- Dialogs -----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CDialog, CWindow)
    WEX::OnMessage<&CDialog::HandleInitDialog>(WM_INITDIALOG),
    WEX::OnCommand<&CDialog::HandleOK>(IDOK),
    WEX::OnCommand<&CDialog::HandleCancel>(IDCANCEL),
WEX_END_MESSAGE_MAP()

CDialog::CDialog(const KV::CUnicodeString& templateName) : templateName(templateName) {}

CDialog::~CDialog()
{
    // Derived destructors have already run here, so virtual calls made while the window goes away
    // no longer reach a derived class's overrides.
    DestroyWindow();
}

bool CDialog::Create(HWND parent)
{
    return Create(templateName, parent);
}

bool CDialog::Create(const KV::CUnicodeString& name, HWND parent)
{
    templateName = name;
    return CreateFromTemplate(templateName.Ptr(), parent) != nullptr;
}

INT_PTR CDialog::DoModal(HWND parent)
{
    return RunFromTemplate(templateName.Ptr(), parent == nullptr ? GetOwnerWindow() : parent);
}

void CDialog::EndDialog(INT_PTR result)
{
    ::EndDialog(GetSafeHwnd(), result);
}

bool CDialog::OnInitDialog()
{
    // Loading selects among items that already exist, so an override that fills combo or list
    // boxes must do that before it calls this.
    LoadData();
    return true;
}

void CDialog::OnOK()
{
    // On failure the dialog stays open, with the focus where the failed check put it.
    if (SaveData()) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoUpdateUI()
{
    for (HWND control = GetWindow(GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
        // Controls with id 0 or -1, as is customary for plain labels, are left alone.
        if (::GetDlgCtrlID(control) > 0) {
            CControlCmdUI state(control);
            state.DoUpdate(*this);
        }
    }
}

void CDialog::OnIdleUpdate()
{
    // A hidden dialog is skipped and catches up at the first idle update after it is shown.
    if (IsWindowVisible()) {
        DoUpdateUI();
    }
}

bool CDialog::UpdateData(int direction)
{
    try {
        CDataExchange exchange(*this, direction);
        DoDataExchange(exchange);
        return true;
    } catch (const KV::CUserException&) {
        // A failed check has already told the user, so this handler comes before the general one,
        // which would report the error again.
        return false;
    } catch (const KV::CException& error) {
        HandleWindowProcException(error);
        return false;
    }
}

bool CDialog::SaveData()
{
    // DoDataExchange runs twice for one save. If the third field fails in the first pass, the
    // second never starts and the first two fields keep their old values.
    return UpdateData(UDS_Validate) && UpdateData(UDS_Save);
}

bool CDialog::PreTranslateMessage(MSG* message)
{
    // True means the message has been processed, so it must not be dispatched again.
    return ::IsDialogMessageW(GetSafeHwnd(), message) != FALSE;
}

// ----- Data exchange --------------------------------------------------------------------

CDataExchange::CDataExchange(CWindow& dialog, int direction) : dialog(dialog), direction(direction)
{
    KV_ASSERT(direction >= UDS_Load && direction <= UDS_Save);
}

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = dialog.GetDlgItem(id);
    KV_ASSERT(control != nullptr);
    // Remembered before the operation checks anything, so that Fail knows where to put the focus.
    lastControl = control;
    return control;
}

void CDataExchange::Fail()
{
    if (lastControl != nullptr) {
        ::SetFocus(lastControl);
        if (GetClassNameW(lastControl).CmpNoCase(u"EDIT") == 0) {
            ::SendMessageW(lastControl, EM_SETSEL, 0, -1);
        }
    }
    KV::ThrowUserException();
}

void CDataExchange::Fail(const KV::CUnicodeString& message, int id)
{
    // Prepared again because the exchange may have moved on to another control. The focus is set
    // only after the message box closes, since the box takes it while open.
    PrepareCtrl(id);
    ::MessageBoxW(dialog.GetSafeHwnd(), message.Ptr(), WexGetAppTitle().Ptr(), MB_OK | MB_ICONWARNING);
    Fail();
}

bool CDataExchange::IsComboBox(HWND control) const
{
    return GetClassNameW(control).CmpNoCase(u"COMBOBOX") == 0;
}

void CDataExchange::Text(int id, KV::CUnicodeString& value, int minLength, int maxLength, int trimMode)
{
    HWND control = PrepareCtrl(id);
    if (direction == UDS_Load) {
        // INT_MAX stands for no limit and leaves the edit's own limit in place. The message
        // restrains typing only; a longer loaded value still appears whole.
        if (maxLength < INT_MAX) {
            ::SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(maxLength), 0);
        }
        ::SetWindowTextW(control, value.Ptr());
        return;
    }
    // Trimming comes before the length check: two blanks with TM_Both and a minLength of 1 fail,
    // while with TM_None they pass as length 2.
    const KV::CUnicodeString text = trimmed(WindowText(control), trimMode);
    if (direction == UDS_Validate) {
        if (text.Length() < minLength) {
            Fail(MsgNeedNotEmptyText.UnicodeStr(), id);
        }
        return;
    }
    value = text;
}

void CDataExchange::Integer(int id, int& value)
{
    Integer(id, value, INT_MIN, INT_MAX);
}

void CDataExchange::Integer(int id, int& value, int minimum, int maximum)
{
    HWND control = PrepareCtrl(id);
    if (direction == UDS_Load) {
        ::SetWindowTextW(control, KV::UnicodeStr(value).Ptr());
        return;
    }
    KV::CUnicodeString text = WindowText(control);
    text.Trim();
    int number = 0;
    const bool parsed = KV::Value(text, number);
    if (direction == UDS_Validate) {
        // The order picks the message: a blank field is reported as missing rather than invalid,
        // and the limits are tested only on a parsed number. With limits 1 and 10, both ends pass
        // and 12 fails.
        if (text.IsEmpty()) {
            Fail(MsgNeedNotEmptyText.UnicodeStr(), id);
        }
        if (!parsed) {
            Fail(MsgInvalidValue.UnicodeStr(), id);
        }
        if (number < minimum || number > maximum) {
            Fail(KV::SubstParam(MsgValueOutOfRange.UnicodeStr(), KV::UnicodeStr(minimum), KV::UnicodeStr(maximum)), id);
        }
        return;
    }
    // A direct save without validation leaves the value alone when the text is no number; the
    // limits are checked only when validating.
    if (parsed) {
        value = number;
    }
}

void CDataExchange::Check(int id, bool& value)
{
    int state = value ? BST_CHECKED : BST_UNCHECKED;
    Check(id, state);
    if (direction == UDS_Save) {
        // An indeterminate box saves as false.
        value = state == BST_CHECKED;
    }
}

void CDataExchange::Check(int id, int& state)
{
    HWND control = PrepareCtrl(id);
    if (direction == UDS_Load) {
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(state), 0);
    } else if (direction == UDS_Save) {
        state = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    }
}

void CDataExchange::Radio(int firstId, int& index)
{
    const std::vector<HWND> group = radioGroup(PrepareCtrl(firstId));
    if (direction == UDS_Load) {
        // Every button is set, not just the chosen one, so an index of -1 clears the group.
        for (std::size_t i = 0; i < group.size(); ++i) {
            ::SendMessageW(group[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    } else if (direction == UDS_Save) {
        index = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (::SendMessageW(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                index = static_cast<int>(i);
            }
        }
    }
}

void CDataExchange::RadioBool(int firstId, bool& value)
{
    int index = value ? 1 : 0;
    Radio(firstId, index);
    // With neither button checked the index is -1 and the value stays as it was.
    if (direction == UDS_Save && index >= 0) {
        value = index == 1;
    }
}

void CDataExchange::ListIndex(int id, int& index)
{
    HWND control = PrepareCtrl(id);
    // The two classes use different message numbers for the same request, so the class is settled
    // first; whatever is not a combo box is treated as a list box.
    const bool combo = IsComboBox(control);
    if (direction == UDS_Load) {
        ::SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    } else if (direction == UDS_Save) {
        index = static_cast<int>(::SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    }
}

void CDataExchange::ListData(int id, LPARAM& data)
{
    HWND control = PrepareCtrl(id);
    const bool combo = IsComboBox(control);
    const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT itemData = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
    if (direction == UDS_Load) {
        int selected = -1;
        const auto items = static_cast<int>(::SendMessageW(control, count, 0, 0));
        // The loop stops at the first match, so of several items with the same data the first is
        // selected. Without a match, -1 clears the selection.
        for (int i = 0; i < items && selected < 0; ++i) {
            if (::SendMessageW(control, itemData, static_cast<WPARAM>(i), 0) == data) {
                selected = i;
            }
        }
        ::SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    } else if (direction == UDS_Save) {
        const auto selected = static_cast<int>(::SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
        if (selected >= 0) {
            data = ::SendMessageW(control, itemData, static_cast<WPARAM>(selected), 0);
        }
    }
}

void CDataExchange::ListData(int id, int& data)
{
    // Starting from the current value means that validating, or saving without a selection, hands
    // the same number back.
    LPARAM wide = data;
    ListData(id, wide);
    data = static_cast<int>(wide);
}

void CDataExchange::ListText(int id, KV::CUnicodeString& text)
{
    HWND control = PrepareCtrl(id);
    const bool combo = IsComboBox(control);
    if (direction == UDS_Load) {
        const auto found = static_cast<int>(
            ::SendMessageW(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.Ptr())));
        ::SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        // This must follow the selection message, because selecting -1 empties the combo box's
        // edit field.
        if (found < 0 && combo) {
            ::SetWindowTextW(control, text.Ptr());
        }
    } else if (direction == UDS_Save) {
        const int selected = combo ? -1 : static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0));
        // A combo box gives its own text, so typed text that matches no item is saved too. A list
        // box without a selection saves an empty text, whereas ListData keeps the old value.
        text = combo ? WindowText(control) : selected < 0 ? KV::CUnicodeString() : listItemText(control, selected);
    }
}

} // namespace WEX
