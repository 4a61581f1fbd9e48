// The rename dialog of rule definitions.
#include "Dialogs/RenameRuleDialog.h"

#include "Dialogs/RuleDialogIds.h"
#include "Shared/ObjectName.h"
#include "kv/Errors.h"

#include <climits>

namespace {

const KV::CError ErrRuleNameAlreadyUsed("ERR_VM_RULE_NEW_NAME_IS_ALREADY_USED");
const KV::CError ErrInvalidRuleNameInDialog("ERR_VM_INVALID_RULE_NAME");

KV::CUnicodeString renameTrimmed(KV::CUnicodeString text)
{
    text.Trim();
    return text;
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CRenameRuleDialog, WEX::CDialog)
WEX_END_MESSAGE_MAP()

CRenameRuleDialog::CRenameRuleDialog(HWND parent, IRuleDefs* definitionList, IRuleDef* definition, IRuleDef* listEntry)
    : WEX::CDialog(u"IDD_VM_RULEDEF_RENAME"), DefinitionList(definitionList), Definition(definition),
      ListEntry(listEntry != nullptr ? listEntry : definition), parentWindow(parent)
{
    KV_ASSERT(DefinitionList != nullptr && Definition != nullptr);
    OldName = Definition->GetName();
    NewName = OldName;
}

void CRenameRuleDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    KV::CUnicodeString text = NewName;
    exchange.Text(IDC_VM_RULEDEF_NEW_NAME, text, 0, INT_MAX, WEX::TM_Both);
    if (!exchange.IsSaving() || text == OldName) {
        NewName = text;
        return;
    }
    // The definition being renamed is left out and names are compared
    // trimmed, as the list itself compares them: a working copy renamed to B
    // may take back its own name A, which its definition in the list still
    // bears.
    if (IsNameTaken(text)) {
        KV::GenerateCheck(ErrRuleNameAlreadyUsed);
    }
    KV::CUnicodeString reason;
    if (!CheckObjectName(text, &reason)) {
        KV::GenerateCheck(ErrInvalidRuleNameInDialog, reason, text);
    }
    NewName = text;
}

bool CRenameRuleDialog::IsNameTaken(const KV::CUnicodeString& name) const
{
    const KV::CUnicodeString wanted = renameTrimmed(name);
    for (int i = 0; i < DefinitionList->GetCount(); ++i) {
        IRuleDef* other = DefinitionList->GetAt(i);
        if (other != nullptr && other != ListEntry && renameTrimmed(other->GetName()) == wanted) {
            return true;
        }
    }
    return false;
}

void CRenameRuleDialog::DoUpdateUI()
{
    WEX::CDialog::DoUpdateUI();
    HWND ok = GetDlgItem(IDOK);
    const bool changed = WEX::WindowText(GetDlgItem(IDC_VM_RULEDEF_NEW_NAME)) != OldName;
    if (ok != nullptr && (::IsWindowEnabled(ok) != FALSE) != changed) {
        ::EnableWindow(ok, changed ? TRUE : FALSE);
    }
}
