#pragma once
// What the four rule definition dialogs share (DateSpanRuleDialog.h,
// SpanRuleDialog.h, ListRuleDialog.h, PatternRuleDialog.h).
//
// A dialog edits a working copy: a new definition of the edited one's class
// that receives the whole content of the edited definition when the dialog
// is made. The copy belongs to no definition list and has no undo stack, so
// nothing the dialog does reaches the form or its undo stack; the caller
// (the class's definition editor, Rules/RuleClass.h) applies the copy after
// OK, and Cancel drops it. The rows of the item list and the copy's items
// keep one order: every add and remove changes both at the same index.
//
// Checked errors of the commands and of OK are raised out of their handlers;
// the window library shows their text, and the dialog stays open with the
// working copy as it was before the command.
#include "Rules/RuleDef.h"
#include "Shared/WizardTitleFont.h"
#include "wex/Controls.h"
#include "wex/Dialog.h"

#include "kv/Errors.h"

#include <memory>
#include <type_traits>
#include <utility>

// The ids and errors in which the four dialogs differ.
struct CRuleDialogKind {
    const char16_t* templateName;
    int itemList;
    int addCommand;
    int removeCommand;
    const char* noSelectionError;
    const char* emptyListError;
};

template <class TDef>
class CRuleDefinitionDialog : public WEX::CDialog {
public:
    using TItem = std::remove_cvref_t<decltype(std::declval<TDef&>().Items()[0])>;

    // Runs the dialog modally over the parent window it was made with; 1
    // (OK) when the working copy holds the edited definition.
    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    TDef* GetWorkingCopy() const { return WorkingCopy.Ptr(); }

    // The name edit with NameText (trimmed at both ends).
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // An empty item list raises the kind's error; otherwise saves and ends with 1.
    void OnOK() override;
    // OK: the list has a row; remove: a row is selected.
    void DoUpdateUI() override;

    // Commands of every definition dialog.
    void OnRename();
    void OnRemove();

protected:
    // A null definition, one of another class, or one outside a definition
    // list is an internal error.
    CRuleDefinitionDialog(const CRuleDialogKind& kind, CRuleDef* definition, HWND parent);

    // Initialisation steps: the name edit read-only with the heavy font; the
    // item list with one column and a row per item of the working copy.
    void InitNameEdit();
    void FillItemList();
    // Limits a rich edit of the dialog to one line of plain text.
    void InitRichEdit(int id, int maxLength);

    // Appends a row with the item's text and the item at the row's index.
    void AppendItem(const TItem& item);
    // Whether the list has a row with the text, ignoring letter case.
    bool ListHolds(const KV::CUnicodeString& text) const;
    // The text of an item's row.
    static KV::CUnicodeString ItemText(const TItem& item);
    // After an add or a remove.
    virtual void OnItemsChanged() {}

    bool HasText(int id) const;
    void EnableControl(int id, bool on);

    KV::CPtr<TDef> WorkingCopy;
    CRuleDefs* DefinitionList = nullptr;
    std::unique_ptr<CWizardTitleFont> TitleFont;
    KV::CUnicodeString NameText;

private:
    const CRuleDialogKind& kind;
    // The definition of the list that the dialog edits; the rename dialog
    // leaves it out when it looks for the new name in the list.
    CRuleDef* editedDefinition;
    HWND parentWindow;
    WEX::CListCtrl itemList;
};

// The date span, span and pattern dialogs: an error message that follows the
// items while the automatic-message box is checked.
template <class TDef>
class CRuleMessageDialog : public CRuleDefinitionDialog<TDef> {
public:
    // Besides the name: MessageText with the message edit, AutoMessage with
    // the box; saving stores MessageText as the working copy's message.
    void DoDataExchange(WEX::CDataExchange& exchange) override;

    // The automatic-message box was clicked.
    void OnAutoMessage();

protected:
    // automaticMessage: the kind's message, with %1 the items' texts.
    CRuleMessageDialog(const CRuleDialogKind& kind, const char* automaticMessage, CRuleDef* definition, HWND parent);

    // The automatic message of the working copy's items, joined by ", ".
    KV::CUnicodeString AutomaticMessage() const;
    // While AutoMessage is set, the message edit shows a fresh automatic
    // message and is disabled; otherwise it is enabled and keeps its text.
    void RefreshMessage();
    void OnItemsChanged() override { RefreshMessage(); }

    KV::CUnicodeString MessageText;
    bool AutoMessage = false;

private:
    const char* automaticMessage;
};
