#pragma once
// The rule definition chooser: a tree of the rule classes that can be
// applied to every selected field, each with the form's definitions of that
// class beneath it and a new-definition item last. The user creates, edits,
// renames and deletes definitions there (each change one undo group of the
// form, kept also when the chooser is cancelled) and picks one with OK.
#include "Layout/FormatContext.h"
#include "Rules/RuleClass.h"
#include "wex/Dialog.h"
#include "wex/TreeCtrl.h"

#include <memory>

// Control and command ids of "IDD_VM_RULEDEF_SELECT" and its menus 1647
// (a definition) and 1648 (a class or a new-definition item).
constexpr int IDC_VM_RULEDEF_TREE = 1371;
constexpr int IDM_VM_RULEDEF_DEFINITION = 1647;
constexpr int IDM_VM_RULEDEF_CLASS = 1648;
constexpr UINT ID_RULEDEF_RENAME = 40483;
constexpr UINT ID_RULEDEF_EDIT = 40484;
constexpr UINT ID_RULEDEF_DELETE = 40485;
constexpr UINT ID_RULEDEF_NEW = 40486;

// Whether no rule class applies to every selected block: a class applies
// when each block is a field whose rule field the class accepts and none of
// whose rules is of that class already.
bool HasNoApplicableRuleClass(const CFormatContext& context);

class CSelectRuleDefDialog : public WEX::CDialog {
public:
    CSelectRuleDefDialog(CFormatContext* context, HWND parent);
    ~CSelectRuleDefDialog() override;

    // Runs over the parent given at construction.
    INT_PTR DoModal() { return WEX::CDialog::DoModal(Parent); }

    bool OnInitDialog() override;
    void OnOK() override;
    void DoUpdateUI() override;

    // The definition chosen with OK; null before and after Cancel.
    IRuleDef* GetChosenDefinition() const { return Chosen.Ptr(); }
    WEX::CTreeCtrl* GetTree() const { return Tree.get(); }

    // The operations of the menus and keys on a tree item; true when the
    // definition changed (the tree follows).
    bool RenameItem(HTREEITEM item);
    bool EditItem(HTREEITEM item);
    bool DeleteItem(HTREEITEM item);
    // A new definition of the item's class (a class item or an item under
    // one); its item, selected, or null when the editor was cancelled.
    HTREEITEM NewDefinition(HTREEITEM item);

    // The names of the fields that use the definition, as the delete question
    // lists them (a field without a data-model name is counted too).
    KV::CArray<KV::CUnicodeString> FieldsUsing(IRuleDef* definition) const;

    WEX_DECLARE_MESSAGE_MAP()

private:
    bool IsClassItem(HTREEITEM item) const;
    bool IsDefinitionItem(HTREEITEM item) const;
    IRuleDef* DefinitionOf(HTREEITEM item) const;
    IRuleClassInfo* ClassOf(HTREEITEM item) const;
    HTREEITEM InsertDefinition(HTREEITEM classItem, IRuleDef* definition);
    void FillTree();
    CFormFile* Form() const;
    bool RunEditor(IRuleDef* definition);

    LRESULT OnDestroyMessage(WPARAM, LPARAM);
    void OnDoubleClick(NMHDR*, LRESULT*);
    void OnRightClick(NMHDR*, LRESULT*);
    void OnKeyDown(NMHDR* header, LRESULT*);
    void OnMenuCommand(UINT command);

    HWND Parent;
    KV::CPtr<CFormatContext> Context;
    KV::CPtr<IRuleDef> Chosen;
    std::unique_ptr<WEX::CTreeCtrl> Tree;
    HTREEITEM MenuTarget = nullptr;
    KV::CPtr<IRulesSupport> RulesSupport;
    // The descriptions the tree's class items point at.
    KV::CArray<KV::CPtr<IRuleClassInfo>> Classes;
};
