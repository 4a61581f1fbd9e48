// The shared part of the rule definition dialogs, made for the four
// definition classes.
#include "Dialogs/RuleDefinitionDialog.h"

#include "Dialogs/RenameRuleDialog.h"
#include "Dialogs/RuleDialogIds.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "wex/CommonControls.h"

#include <climits>

namespace {

const char16_t* const RuleDialogItemSeparator = u", ";

} // namespace

// The dialog edits WorkingCopy, a separate object, so the add, remove and rename steps below leave
// the caller's definition as it was.
template <class TDef>
CRuleDefinitionDialog<TDef>::CRuleDefinitionDialog(const CRuleDialogKind& kind, CRuleDef* definition, HWND parent)
    : WEX::CDialog(kind.templateName), kind(kind), editedDefinition(definition), parentWindow(parent)
{
    auto* own = dynamic_cast<TDef*>(definition);
    // The cast gives null when the definition is of another class than TDef; this has to be caught
    // before the copy below dereferences it.
    KV_ASSERT(own != nullptr);
    WorkingCopy = new TDef();
    KV::CopyObject<TDef>(*own, *WorkingCopy);
    // The list is asked of the original definition, since the working copy belongs to none.
    DefinitionList = definition->FindDefinitionList();
    KV_ASSERT(DefinitionList != nullptr);
    NameText = WorkingCopy->GetName();
}

template <class TDef>
KV::CUnicodeString CRuleDefinitionDialog<TDef>::ItemText(const TItem& item)
{
    // The untaken branch is discarded at compile time, so an item type that is a plain string
    // needs no GetDescription.
    if constexpr (std::is_same_v<TItem, KV::CUnicodeString>) {
        return item;
    } else {
        return item.GetDescription();
    }
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::InitNameEdit()
{
    HWND name = GetDlgItem(IDC_VM_RULEDEF_NAME);
    ::SendMessageW(name, EM_SETREADONLY, TRUE, 0);
    TitleFont = std::make_unique<CWizardTitleFont>(name, false);
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::InitRichEdit(int id, int maxLength)
{
    WEX::CRichEditCtrl edit;
    edit.SubclassDlgItem(static_cast<UINT>(id), *this);
    edit.ModifyStyle(ES_MULTILINE, 0);
    // A rich edit control accepts a change of text mode only while it is empty, so this must run
    // before any text is put in.
    edit.SetTextMode(TM_PLAINTEXT | TM_MULTICODEPAGE);
    edit.LimitText(maxLength);
    // The wrapper is a local object and lets go of the control before it is destroyed; the
    // settings made through it stay with the control.
    edit.UnsubclassWindow();
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::FillItemList()
{
    // The control is subclassed on the first call only; later calls find the window attached and
    // just refill it.
    if (itemList.GetSafeHwnd() == nullptr) {
        itemList.SubclassDlgItem(static_cast<UINT>(kind.itemList), *this);
    }
    itemList.DeleteAllItems();
    itemList.InsertColumn(0, KV::CUnicodeString());
    const auto& items = WorkingCopy->Items();
    for (int i = 0; i < items.GetCount(); ++i) {
        // Row i shows item i. AppendItem and OnRemove rely on this, using one index for both the
        // list control and the working copy, so any new edit must change the two together.
        itemList.InsertItem(i, ItemText(items[i]));
    }
    itemList.SetColumnWidth(0, LVSCW_AUTOSIZE);
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::AppendItem(const TItem& item)
{
    const int row = itemList.InsertItem(itemList.GetItemCount(), ItemText(item));
    itemList.SetColumnWidth(0, LVSCW_AUTOSIZE);
    // The item goes in at the row the control reported. With three rows present the new row is 3,
    // and the item becomes number 3 in the working copy.
    WorkingCopy->Items().InsertAt(row, item);
    // The hook runs last, when the control and the working copy agree again.
    OnItemsChanged();
}

// Duplicates are looked for by displayed text: without the partial flag the whole row text has to
// match, and -1 starts the search at the first row.
template <class TDef>
bool CRuleDefinitionDialog<TDef>::ListHolds(const KV::CUnicodeString& text) const
{
    LVFINDINFOW find{};
    find.flags = LVFI_STRING;
    find.psz = text.Ptr();
    return itemList.FindItem(find, -1) >= 0;
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::OnRemove()
{
    const int row = itemList.GetNextItem(-1, LVNI_SELECTED);
    // Without a selection the row is -1, which must not reach the two deletions below.
    if (row < 0) {
        KV::GenerateCheck(KV::CError(kind.noSelectionError));
    }
    itemList.DeleteItem(row);
    itemList.SetColumnWidth(0, LVSCW_AUTOSIZE);
    WorkingCopy->Items().DeleteAt(row);
    OnItemsChanged();
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::OnRename()
{
    CRenameRuleDialog rename(GetSafeHwnd(), DefinitionList, WorkingCopy.Ptr(), editedDefinition);
    if (rename.DoModal() != IDOK || rename.GetNewName() == WorkingCopy->GetName()) {
        return;
    }
    // The copy is in no list, so it takes the name as it is.
    WorkingCopy->SetName(rename.GetNewName());
    // NameText has to follow the rename, because DoDataExchange fills the name box from it and a
    // later load would bring back the old name.
    NameText = WorkingCopy->GetName();
    ::SetDlgItemTextW(GetSafeHwnd(), IDC_VM_RULEDEF_NAME, NameText.Ptr());
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::DoDataExchange(WEX::CDataExchange& exchange)
{
    // The name is exchanged with NameText only; the working copy gets its new name in OnRename,
    // after the rename dialog has checked it.
    exchange.Text(IDC_VM_RULEDEF_NAME, NameText, 0, INT_MAX, WEX::TM_Both);
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::OnOK()
{
    // Counting rows is enough because each row stands for one item. The check comes before the
    // base class handles OK, so an empty rule does not get that far.
    if (itemList.GetItemCount() == 0) {
        KV::GenerateCheck(KV::CError(kind.emptyListError));
    }
    WEX::CDialog::OnOK();
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::DoUpdateUI()
{
    WEX::CDialog::DoUpdateUI();
    EnableControl(IDOK, itemList.GetItemCount() > 0);
    EnableControl(kind.removeCommand, itemList.GetNextItem(-1, LVNI_SELECTED) >= 0);
}

// Blanks count as text here, since only the length is looked at.
template <class TDef>
bool CRuleDefinitionDialog<TDef>::HasText(int id) const
{
    return ::GetWindowTextLengthW(GetDlgItem(id)) > 0;
}

template <class TDef>
void CRuleDefinitionDialog<TDef>::EnableControl(int id, bool on)
{
    HWND control = GetDlgItem(id);
    // The state is changed only when it differs, so repeated UI updates do not keep sending enable
    // messages to the control.
    if (control != nullptr && (::IsWindowEnabled(control) != FALSE) != on) {
        ::EnableWindow(control, on ? TRUE : FALSE);
    }
}

// ----- The automatic message ------------------------------------------------------------

template <class TDef>
CRuleMessageDialog<TDef>::CRuleMessageDialog(const CRuleDialogKind& kind, const char* automaticMessage,
    CRuleDef* definition, HWND parent)
    : CRuleDefinitionDialog<TDef>(kind, definition, parent), automaticMessage(automaticMessage)
{
    const KV::CUnicodeString automatic = AutomaticMessage();
    const KV::CUnicodeString stored = this->WorkingCopy->GetErrorMessage();
    MessageText = stored.IsEmpty() ? automatic : stored;
    // Whether the message is automatic is not stored but found by comparison: an empty stored
    // message, or one equal to the text built from the present items, ticks the box. A custom text
    // that happens to be identical therefore also counts as automatic.
    AutoMessage = MessageText == automatic;
}

// Builds the text from the working copy's current items, so it changes with every add or remove.
// Items A, B and C are joined as "A, B, C" and put into the message template; without items an
// empty string is put in.
template <class TDef>
KV::CUnicodeString CRuleMessageDialog<TDef>::AutomaticMessage() const
{
    KV::CUnicodeString items;
    const auto& all = this->WorkingCopy->Items();
    for (int i = 0; i < all.GetCount(); ++i) {
        if (i > 0) {
            items += RuleDialogItemSeparator;
        }
        items += this->ItemText(all[i]);
    }
    return KV::SubstParam(KV::CMessage(automaticMessage).UnicodeStr(), items);
}

template <class TDef>
void CRuleMessageDialog<TDef>::RefreshMessage()
{
    // When the automatic message is switched off the box keeps its last text, which the user can
    // then edit.
    if (AutoMessage) {
        ::SetDlgItemTextW(this->GetSafeHwnd(), IDC_VM_RULEDEF_MESSAGE, AutomaticMessage().Ptr());
    }
    this->EnableControl(IDC_VM_RULEDEF_MESSAGE, !AutoMessage);
}

template <class TDef>
void CRuleMessageDialog<TDef>::OnAutoMessage()
{
    // The button is read directly, because AutoMessage otherwise changes only at a data exchange
    // and would still hold the old state.
    AutoMessage = ::SendDlgItemMessageW(this->GetSafeHwnd(), IDC_VM_RULEDEF_CHECK, BM_GETCHECK, 0, 0) == BST_CHECKED;
    RefreshMessage();
}

template <class TDef>
void CRuleMessageDialog<TDef>::DoDataExchange(WEX::CDataExchange& exchange)
{
    CRuleDefinitionDialog<TDef>::DoDataExchange(exchange);
    exchange.Text(IDC_VM_RULEDEF_MESSAGE, MessageText, 0, INT_MAX, WEX::TM_Both);
    exchange.Check(IDC_VM_RULEDEF_CHECK, AutoMessage);
    if (exchange.IsSaving()) {
        // The text is saved in both modes. An automatic message is thus stored as ordinary text,
        // and the constructor recognises it next time by comparing it.
        this->WorkingCopy->SetErrorMessage(MessageText);
    }
}

// The member bodies stand in this source file, so other files can link only to the instantiations
// listed here; a new definition class needs its own line. CListRuleDef has just the base dialog,
// without the message part.
template class CRuleDefinitionDialog<CDateSpanRuleDef>;
template class CRuleDefinitionDialog<CSpanRuleDef>;
template class CRuleDefinitionDialog<CListRuleDef>;
template class CRuleDefinitionDialog<CPatternRuleDef>;
template class CRuleMessageDialog<CDateSpanRuleDef>;
template class CRuleMessageDialog<CSpanRuleDef>;
template class CRuleMessageDialog<CPatternRuleDef>;
