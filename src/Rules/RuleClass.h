#pragma once
// What the four rule classes share: the rule-class object with its own class
// description and definition editor, the editing algorithm that applies a
// confirmed dialog's working copy to a definition in one undo group, and the
// dialogs that the editors open, which the dialogs library registers.
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"

#include <memory>

class CRuleDefinitionEditor;

// The modal dialog that edits a working copy of one definition. The dialog
// never changes the definition it was given; after OK its working copy holds
// the name, the items, the error message and, for a list, the text-entry flag.
class IRuleDefinitionDialog {
public:
    virtual ~IRuleDefinitionDialog() = default;
    // Runs the dialog; 1 when it ended with OK.
    virtual int DoModal() = 0;
    // The working copy, of the definition's own class; it belongs to the
    // dialog.
    virtual CRuleDef* GetWorkingCopy() const = 0;
};

// Makes the definition dialogs ("DateSpanRule": the date-span dialog,
// "SpanRule": the span dialog, "ListRule": the list dialog, "RegExpRule": the
// pattern dialog), each built with the definition and the parent window.
class IRuleDefinitionDialogFactory {
public:
    virtual ~IRuleDefinitionDialogFactory() = default;
    virtual std::unique_ptr<IRuleDefinitionDialog> CreateDialog(const KV::CUnicodeString& className,
        CRuleDef* definition, HWND parent) = 0;
};

// Registers the factory (not owned; null removes it). Editing a definition
// without one is an internal error.
void RegisterRuleDefinitionDialogFactory(IRuleDefinitionDialogFactory* factory);
IRuleDefinitionDialogFactory* GetRuleDefinitionDialogFactory();

// The base of the rule-class objects: each holds a description of its class,
// made from its registrar when the object is made, and its editor. The editor
// points back at the object without holding it.
class CRuleClass : public IRuleClass {
public:
    IRuleClassInfo* GetClassInfo() const override { return classInfo.Ptr(); }
    IRuleDefinitionEditor* GetDefinitionEditor() const override;

protected:
    CRuleClass(const CRegistrarRuleClassInfo& registrar, CRuleDefinitionEditor* editor);

    // A null field is an internal error.
    static void checkField(IRuleField* field);

private:
    KV::CPtr<CRuleClassInfo> classInfo;
    KV::CPtr<CRuleDefinitionEditor> editor;
};

// The definition editor of every class; the classes say which definitions
// are theirs and how the items of a working copy replace a definition's.
class CRuleDefinitionEditor : public IRuleDefinitionEditor {
public:
    bool IsOwnDefinition(IRuleDef* definition) override;
    // The editing algorithm of every class:
    // 1. the definition must be the class's own (IsOwnDefinition) and of the
    //    class's definition type, else an internal error;
    // 2. the class's dialog runs on a working copy; not OK answers false;
    // 3. otherwise, in one undo group on the definition's undo stack: a name
    //    that differs exactly is set (SetName, which may raise
    //    ERR_VM_INVALID_RULE_NAME; the group is closed all the same), the
    //    items are replaced (remove-all, then the copy's items inserted at 0),
    //    a list's text-entry flag is taken, then the error message;
    // 4. true. The enabled flag is left alone.
    bool Edit(IRuleDef* definition, HWND parent, int flag) override;
    void Reserved(KV::IObject*) override {}

protected:
    // ruleClass is the object that owns the editor.
    explicit CRuleDefinitionEditor(IRuleClass* ruleClass) : ruleClass(ruleClass) {}

    // Whether the definition is of the class's definition type.
    virtual bool isOwnType(CRuleDef* definition) const = 0;
    // Replaces the items of target (and a list's text-entry flag) by those of
    // copy, undoably; both are of the class's definition type.
    virtual void applyItems(CRuleDef* target, CRuleDef* copy) const = 0;

private:
    IRuleClass* ruleClass;
};

// An editor of the definition class TDef, whose items are the model array
// that TDef::Items answers.
template <class TDef>
class CItemsRuleDefinitionEditor : public CRuleDefinitionEditor {
public:
    explicit CItemsRuleDefinitionEditor(IRuleClass* ruleClass) : CRuleDefinitionEditor(ruleClass) {}

protected:
    bool isOwnType(CRuleDef* definition) const override { return dynamic_cast<TDef*>(definition) != nullptr; }
    void applyItems(CRuleDef* target, CRuleDef* copy) const override
    {
        auto& items = static_cast<TDef*>(target)->Items();
        items.RemoveAll();
        items.InsertRange(0, static_cast<TDef*>(copy)->Items().GetArray());
    }
};
