#pragma once
// The dialog that asks for a new name of a rule definition (template
// "IDD_VM_RULEDEF_RENAME"): the definition dialogs open it on their working
// copy from their rename command.
//
// OK is enabled while the typed text differs from the current name. The
// text is taken trimmed at both ends; a name that then differs from the
// current one must not be the name of another definition of the list
// (ERR_VM_RULE_NEW_NAME_IS_ALREADY_USED; letter case counts) and must pass
// CheckObjectName (ERR_VM_INVALID_RULE_NAME). A refused name keeps the
// dialog open.
#include "Rules/RuleDef.h"
#include "wex/Dialog.h"

class CRenameRuleDialog : public WEX::CDialog {
public:
    // listEntry is the definition of the list whose name this is (null: the
    // definition itself); it is left out of the uniqueness test, so that a
    // working copy outside the list can take back the name of the definition
    // it copies. A null list or definition is an internal error.
    CRenameRuleDialog(HWND parent, IRuleDefs* definitionList, IRuleDef* definition, IRuleDef* listEntry = nullptr);

    // Runs the dialog over the parent window; after 1 (OK), GetNewName holds
    // the accepted name, which may equal the current one only when the user
    // typed it with blanks around it.
    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    const KV::CUnicodeString& GetOldName() const { return OldName; }
    const KV::CUnicodeString& GetNewName() const { return NewName; }

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Whether a definition of the list other than the list entry has the name.
    bool IsNameTaken(const KV::CUnicodeString& name) const;

    IRuleDefs* DefinitionList;
    IRuleDef* Definition;
    KV::CUnicodeString OldName;
    KV::CUnicodeString NewName;
    IRuleDef* ListEntry;
    HWND parentWindow;
};
