// The pattern definition dialog.
#include "Dialogs/PatternRuleDialog.h"

#include "Dialogs/RuleDialogIds.h"

namespace {

// Edits the pattern list of a rule definition on top of the shared rule dialog base, which takes
// its template, control ids and error names from the table here. A typed pattern passes from the
// edit through the three checks of OnAdd and only then into the list. The base keeps the working
// copy that the compile check starts from.
const CRuleDialogKind PatternDialogKind{u"IDD_VM_RULEDEF_PATTERNS", IDC_VM_RULEDEF_PATTERNS_LIST, IDC_VM_RULEDEF_ADD,
    IDC_VM_RULEDEF_REMOVE, "ERR_VM_RULE_PATTERNS_EDIT_DIALOG_NO_SELECTION_TO_REMOVE",
    "ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_CREATE_PATTERN_WITH_EMPTY_LIST"};

const KV::CError ErrPatternEmpty("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_ADD_EMPTY_PATTERN");
const KV::CError ErrPatternInvalid("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_ADD_INVALID_PATTERN");
const KV::CError ErrPatternExists("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_PATTERN_ALREADY_EXISTS");

constexpr int PatternMaxLength = 1000;

} // namespace

WEX_BEGIN_MESSAGE_MAP(CPatternRuleDialog, WEX::CDialog)
    WEX::OnCommand<&CPatternRuleDialog::OnRename>(IDC_VM_RULEDEF_RENAME),
    WEX::OnCommand<&CPatternRuleDialog::OnAdd>(IDC_VM_RULEDEF_ADD),
    WEX::OnCommand<&CPatternRuleDialog::OnRemove>(IDC_VM_RULEDEF_REMOVE),
    WEX::OnCommand<&CPatternRuleDialog::OnAutoMessage>(IDC_VM_RULEDEF_CHECK),
WEX_END_MESSAGE_MAP()

CPatternRuleDialog::CPatternRuleDialog(CRuleDef* definition, HWND parent)
    : CRuleMessageDialog(PatternDialogKind, "MSG_VM_RULE_PATTERN_VALUE_DOESNT_MATCH_PATTERNS", definition, parent)
{
}

bool CPatternRuleDialog::OnInitDialog()
{
    WEX::CDialog::OnInitDialog();
    InitNameEdit();
    InitRichEdit(IDC_VM_RULEDEF_PATTERN, PatternMaxLength);
    FillItemList();
    RefreshMessage();
    return true;
}

void CPatternRuleDialog::DoUpdateUI()
{
    CRuleMessageDialog::DoUpdateUI();
    EnableControl(IDC_VM_RULEDEF_ADD, HasText(IDC_VM_RULEDEF_PATTERN));
}

bool CPatternRuleDialog::IsValidWith(const KV::CUnicodeString& pattern)
{
    // The new pattern is tried on a scratch copy, appended after the existing ones, so a refused
    // pattern leaves the working copy's list as it was.
    KV::CPtr<CPatternRuleDef> trial(new CPatternRuleDef());
    KV::CopyObject<CPatternRuleDef>(*WorkingCopy, *trial);
    trial->Items().InsertAt(trial->Items().GetCount(), pattern);
    return WorkingCopy->GetRuleClass()->Validate(trial.Ptr());
}

void CPatternRuleDialog::OnAdd()
{
    const KV::CUnicodeString pattern = WEX::WindowText(GetDlgItem(IDC_VM_RULEDEF_PATTERN));
    if (pattern.IsEmpty()) {
        KV::GenerateCheck(ErrPatternEmpty);
    }
    // Validity is tested before duplicates, so a pattern that fails both is reported as invalid.
    // The edit is emptied only after all three checks, which leaves a refused text in place for
    // correction.
    if (!IsValidWith(pattern)) {
        KV::GenerateCheck(ErrPatternInvalid);
    }
    if (ListHolds(pattern)) {
        KV::GenerateCheck(ErrPatternExists);
    }
    ::SetDlgItemTextW(GetSafeHwnd(), IDC_VM_RULEDEF_PATTERN, u"");
    AppendItem(pattern);
}
