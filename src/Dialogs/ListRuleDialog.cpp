// The list definition dialog.
#include "Dialogs/ListRuleDialog.h"

#include "Dialogs/RuleDialogIds.h"

namespace {

// Lets the user build a list of texts for a rule definition, on top of the name, list and removal
// handling inherited from CRuleDefinitionDialog. The kind record gives that base the template,
// control ids and error names of this dialog. Edits go to WorkingCopy, and OnAdd moves a typed
// text into the item list.
const CRuleDialogKind ListDialogKind{u"IDD_VM_RULEDEF_LIST", IDC_VM_RULEDEF_LIST_ITEMS, IDC_VM_RULEDEF_ADD_ITEM,
    IDC_VM_RULEDEF_REMOVE_ITEM, "ERR_VM_RULE_LIST_EDIT_DIALOG_NO_SELECTION_TO_REMOVE",
    "ERR_VM_RULE_LIST_EDIT_DIALOG_CANT_CREATE_RULE_TO_FEW_LIST_ITEMS"};

const KV::CError ErrListEmptyItem("ERR_VM_RULE_LIST_EDIT_DIALOG_CANT_ADD_EMPTY_ITEM");
const KV::CError ErrListItemExists("ERR_VM_RULE_LIST_EDIT_DIALOG_ITEM_ALREADY_EXISTS");

constexpr int ListItemMaxLength = 100;

} // namespace

// The map names WEX::CDialog as its base, so the inherited OnRename and OnRemove handlers have to
// be listed here as well.
WEX_BEGIN_MESSAGE_MAP(CListRuleDialog, WEX::CDialog)
    WEX::OnCommand<&CListRuleDialog::OnRename>(IDC_VM_RULEDEF_RENAME),
    WEX::OnCommand<&CListRuleDialog::OnAdd>(IDC_VM_RULEDEF_ADD_ITEM),
    WEX::OnCommand<&CListRuleDialog::OnRemove>(IDC_VM_RULEDEF_REMOVE_ITEM),
WEX_END_MESSAGE_MAP()

CListRuleDialog::CListRuleDialog(CRuleDef* definition, HWND parent)
    : CRuleDefinitionDialog(ListDialogKind, definition, parent)
{
}

bool CListRuleDialog::OnInitDialog()
{
    InitNameEdit();
    InitRichEdit(IDC_VM_RULEDEF_LIST_ITEM, ListItemMaxLength);
    FillItemList();
    return WEX::CDialog::OnInitDialog();
}

void CListRuleDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    CRuleDefinitionDialog::DoDataExchange(exchange);
    // Loading shows this value; saving overwrites it from the check box before it is put back into
    // the working copy.
    bool textEntry = WorkingCopy->IsTextEntry();
    exchange.Check(IDC_VM_RULEDEF_CHECK, textEntry);
    if (exchange.IsSaving()) {
        WorkingCopy->SetTextEntry(textEntry);
    }
}

void CListRuleDialog::DoUpdateUI()
{
    CRuleDefinitionDialog::DoUpdateUI();
    EnableControl(IDC_VM_RULEDEF_ADD_ITEM, HasText(IDC_VM_RULEDEF_LIST_ITEM));
}

void CListRuleDialog::OnAdd()
{
    // The text is copied before the edit is cleared, and both checks precede the clearing.
    const KV::CUnicodeString item = WEX::WindowText(GetDlgItem(IDC_VM_RULEDEF_LIST_ITEM));
    if (item.IsEmpty()) {
        KV::GenerateCheck(ErrListEmptyItem);
    }
    if (ListHolds(item)) {
        KV::GenerateCheck(ErrListItemExists);
    }
    ::SetDlgItemTextW(GetSafeHwnd(), IDC_VM_RULEDEF_LIST_ITEM, u"");
    AppendItem(item);
}
