#pragma once
// Field blocks: the blocks that capture data (checkmark and entry fields). They
// add to every block whether the field must be filled in and the list of
// validation rules applied to the field's value; the block archive holds the
// rules by the names of their definitions.
#include "Form/Block.h"
#include "Form/RuleList.h"
#include "ModelTools/ModelProperty.h"

class CFieldBaseBlock : public CBaseBlock {
public:
    CFieldBaseBlock(ILayout* layout, int blockType);
    ~CFieldBaseBlock() override;

    int GetCategory() const override { return BC_Field; }

    virtual bool IsRequired() const { return isRequired.Get(); }
    // Undoable; an equal value changes nothing.
    virtual void SetRequired(bool required) { isRequired.Set(required); }
    // The object through which rules read the field's value.
    virtual IRuleField* GetRuleField() const = 0;
    virtual IRuleField* GetRuleField() = 0;

    // A rule name read from an archive whose definition was not found (or not
    // yet reachable), with the rules read after it: it is stored again before
    // the first of them still in the list (at the end when none is), so that
    // saving the block loses no rule and keeps the order.
    struct CUnresolvedRuleName {
        KV::CUnicodeString name;
        KV::CArray<KV::CPtr<CRule>> followingRules;
    };

    // The rule list; change it through its undoable operations.
    CRules* GetRules() const { return rules.Get().Ptr(); }
    // The names of rules without a definition, in stored order. They go when
    // the user empties the rule list, undoably: inside the command's undo
    // group, undoing it brings back the rules and the names in one step.
    KV::CArray<KV::CUnicodeString> GetUnresolvedRuleNames() const;
    // Sets them (undo of their removal), recording the ones there are now.
    void SetUnresolvedRuleNames(const KV::CArray<CUnresolvedRuleName>& names);

    // The rule list reports its changes here.
    void ChildChanged(KV::IObject* child) override;

    // Version 1: the CBaseBlock part, then the required flag (one byte) and the
    // names of the rules' definitions (a 4-byte count, then the names).
    void Serialize(KV::CArchive& archive) override;

private:
    // The rule list is set once, at construction, without an undo event.
    class CRulesPtr : public CModelPtr<CRules> {
    public:
        void Initialize(CModelNode* node, KV::CPtr<CRules> list);
    };

    void serializeFieldPart(KV::CArchive& archive);
    void storeRuleNames(KV::CArchive& archive) const;
    void readRuleNames(KV::CArchive& archive);

    CRulesPtr rules;
    CModelProperty<bool> isRequired;
    KV::CArray<CUnresolvedRuleName> unresolvedRuleNames;
};

// Puts back the rule names without a definition that emptying the rule list
// dropped.
class CUnresolvedRuleNamesUndoEvent : public IUndoEvent {
public:
    CUnresolvedRuleNamesUndoEvent(CFieldBaseBlock* block, const KV::CArray<CFieldBaseBlock::CUnresolvedRuleName>& names);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    // Plain, like the events of the rule list itself.
    CFieldBaseBlock* block;
    KV::CArray<CFieldBaseBlock::CUnresolvedRuleName> names;
};
