// The date span definition dialog.
#include "Dialogs/DateSpanRuleDialog.h"

#include "Dialogs/RuleDialogIds.h"
#include "wex/CommonControls.h"

namespace {

// Edits a date span definition: two date pickers supply the ends of a range, and adding it puts
// the ordered range into the working copy's list. The pickers are read afresh at each add, with a
// cleared picker standing for an open end. A range is checked for being empty and for being a
// duplicate before it is appended.
const CRuleDialogKind DateSpanDialogKind{u"IDD_VM_RULEDEF_DATESPANS", IDC_VM_RULEDEF_DATESPANS_LIST,
    IDC_VM_RULEDEF_ADD_ITEM, IDC_VM_RULEDEF_REMOVE_ITEM, "ERR_VM_RULE_DATESPAN_EDIT_DIALOG_NO_SELECTION_TO_REMOVE",
    "ERR_VM_RULE_DATESPAN_EDIT_DIALOG_CANT_CREATE_EMPTY_LIST_RULE"};

const KV::CError ErrDateSpanNotValidDate("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_NOT_VALID_DATE_SELECTED");
const KV::CError ErrDateSpanNotSet("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_SPAN_NOT_SETTED");
const KV::CError ErrDateSpanExists("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_SPAN_ALREADY_EXISTS");

// The quoted slashes are literal text, so the date looks the same whatever separator the system
// uses, such as 05/03/2024 for 5 March.
const char16_t* const DateSpanPickerFormat = u"dd'/'MM'/'yyyy";

} // namespace

WEX_BEGIN_MESSAGE_MAP(CDateSpanRuleDialog, WEX::CDialog)
    WEX::OnCommand<&CDateSpanRuleDialog::OnRename>(IDC_VM_RULEDEF_RENAME),
    WEX::OnCommand<&CDateSpanRuleDialog::OnAdd>(IDC_VM_RULEDEF_ADD_ITEM),
    WEX::OnCommand<&CDateSpanRuleDialog::OnRemove>(IDC_VM_RULEDEF_REMOVE_ITEM),
    WEX::OnCommand<&CDateSpanRuleDialog::OnAutoMessage>(IDC_VM_RULEDEF_CHECK),
WEX_END_MESSAGE_MAP()

CDateSpanRuleDialog::CDateSpanRuleDialog(CRuleDef* definition, HWND parent)
    : CRuleMessageDialog(DateSpanDialogKind, "MSG_VM_RULE_DATESPAN_VALUE_IS_OUT_OF_SPAN", definition, parent)
{
}

bool CDateSpanRuleDialog::OnInitDialog()
{
    InitNameEdit();
    for (const int id : {IDC_VM_RULEDEF_LOWER, IDC_VM_RULEDEF_UPPER}) {
        WEX::CDateTimeCtrl picker;
        picker.SubclassDlgItem(static_cast<UINT>(id), *this);
        // This style gives the picker its check box; clearing it is what makes ReadDate get
        // GDT_NONE.
        picker.ModifyStyle(0, DTS_SHOWNONE);
        picker.SetFormat(DateSpanPickerFormat);
        // Lets go of the control before the local wrapper is destroyed at the end of the pass.
        picker.UnsubclassWindow();
    }
    FillItemList();
    RefreshMessage();
    return WEX::CDialog::OnInitDialog();
}

CRuleDate CDateSpanRuleDialog::ReadDate(int id) const
{
    SYSTEMTIME time{};
    const auto state = ::SendDlgItemMessageW(GetSafeHwnd(), id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    if (state == GDT_NONE) {
        return CRuleDate();
    }
    // Qt's picker always holds a valid date; the error stays for a picker
    // that cannot answer.
    if (state != GDT_VALID) {
        KV::GenerateCheck(ErrDateSpanNotValidDate);
    }
    return CRuleDate(time.wDay, time.wMonth, time.wYear);
}

void CDateSpanRuleDialog::OnAdd()
{
    const CRuleDate lower = ReadDate(IDC_VM_RULEDEF_LOWER);
    const CRuleDate upper = ReadDate(IDC_VM_RULEDEF_UPPER);
    // Ordered before the comparison, so 10 May to 1 May is found equal to a held 1 May to 10 May.
    const CDateSpan span = CDateSpan(lower, upper).GetOrdered();
    // One open end is allowed; only a range without either date is refused.
    if (!span.MinValue.IsSet() && !span.MaxValue.IsSet()) {
        KV::GenerateCheck(ErrDateSpanNotSet);
    }
    for (const CDateSpan& held : WorkingCopy->Items()) {
        if (held == span) {
            KV::GenerateCheck(ErrDateSpanExists);
        }
    }
    AppendItem(span);
}
