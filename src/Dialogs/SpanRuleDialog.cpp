// The span definition dialog.
#include "Dialogs/SpanRuleDialog.h"

#include "Dialogs/RuleDialogIds.h"

namespace {

// Lets the user build the list of number ranges of a rule definition, on top of the shared rule
// message dialog. OnAdd reads both edits through ReadEnd, orders the range, checks it against the
// working copy and appends it. A refusal raises a check error before anything is changed, so the
// typed text stays for correction.
const CRuleDialogKind SpanDialogKind{u"IDD_VM_RULEDEF_SPANS", IDC_VM_RULEDEF_SPANS_LIST, IDC_VM_RULEDEF_ADD,
    IDC_VM_RULEDEF_REMOVE, "ERR_VM_RULE_SPAN_EDIT_DIALOG_NO_SELECTION_TO_REMOVE",
    "ERR_VM_RULE_SPAN_EDIT_DIALOG_CANT_CREATE_EMPTY_LIST_RULE"};

const KV::CError ErrSpanNotValidNumber("ERR_VM_RULE_SPAN_EDIT_DIALOG_NOT_VALID_NUMBER_SELECTED");
const KV::CError ErrSpanNotSet("ERR_VM_RULE_SPAN_EDIT_DIALOG_SPAN_NOT_SETTED");
const KV::CError ErrSpanExists("ERR_VM_RULE_SPAN_EDIT_DIALOG_SPAN_ALREADY_EXISTS");

} // namespace

WEX_BEGIN_MESSAGE_MAP(CSpanRuleDialog, WEX::CDialog)
    WEX::OnCommand<&CSpanRuleDialog::OnRename>(IDC_VM_RULEDEF_RENAME),
    WEX::OnCommand<&CSpanRuleDialog::OnAdd>(IDC_VM_RULEDEF_ADD),
    WEX::OnCommand<&CSpanRuleDialog::OnRemove>(IDC_VM_RULEDEF_REMOVE),
    WEX::OnCommand<&CSpanRuleDialog::OnAutoMessage>(IDC_VM_RULEDEF_CHECK),
WEX_END_MESSAGE_MAP()

CSpanRuleDialog::CSpanRuleDialog(CRuleDef* definition, HWND parent)
    : CRuleMessageDialog(SpanDialogKind, "MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN", definition, parent)
{
}

bool CSpanRuleDialog::OnInitDialog()
{
    // The name, list and message are filled before the base call, which goes to WEX::CDialog
    // directly and not to CRuleMessageDialog.
    InitNameEdit();
    FillItemList();
    RefreshMessage();
    return WEX::CDialog::OnInitDialog();
}

void CSpanRuleDialog::DoUpdateUI()
{
    CRuleMessageDialog::DoUpdateUI();
    EnableControl(IDC_VM_RULEDEF_ADD, HasText(IDC_VM_RULEDEF_LOWER) || HasText(IDC_VM_RULEDEF_UPPER));
}

void CSpanRuleDialog::ReadEnd(int id, CSpan& span, bool lower) const
{
    KV::CUnicodeString text = WEX::WindowText(GetDlgItem(id));
    text.Trim();
    // An empty edit is an open end. Reading it as -1, the old mark of an
    // open end, made -1 impossible as a bound; the span keeps a flag per end.
    if (text.IsEmpty()) {
        lower ? span.ClearMin() : span.ClearMax();
        return;
    }
    double value = 0.0;
    if (!KV::Value(text, value)) {
        // GenerateCheck must not return here, else the 0.0 set above would become the bound.
        KV::GenerateCheck(ErrSpanNotValidNumber);
    }
    lower ? span.SetMin(value) : span.SetMax(value);
}

void CSpanRuleDialog::OnAdd()
{
    CSpan read;
    ReadEnd(IDC_VM_RULEDEF_LOWER, read, true);
    ReadEnd(IDC_VM_RULEDEF_UPPER, read, false);
    // Ordering comes before the duplicate check: 10 and 3 become 3 to 10, so a range typed
    // backwards is still found among those held.
    const CSpan span = read.GetOrdered();
    if (!span.MinIsSet && !span.MaxIsSet) {
        KV::GenerateCheck(ErrSpanNotSet);
    }
    for (const CSpan& held : WorkingCopy->Items()) {
        if (held == span) {
            KV::GenerateCheck(ErrSpanExists);
        }
    }
    ::SetDlgItemTextW(GetSafeHwnd(), IDC_VM_RULEDEF_LOWER, u"");
    ::SetDlgItemTextW(GetSafeHwnd(), IDC_VM_RULEDEF_UPPER, u"");
    AppendItem(span);
}
