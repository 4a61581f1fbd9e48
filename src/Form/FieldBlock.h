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

    // The rule list; change it through its undoable operations.
    CRules* GetRules() const { return rules.Get().Ptr(); }
    // Names of rules read from an archive whose definitions were not found
    // (or not yet reachable); they are stored again after the rules of the
    // list, so that saving the block does not lose them.
    const KV::CArray<KV::CUnicodeString>& GetUnresolvedRuleNames() const { return unresolvedRuleNames; }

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

    CRulesPtr rules;
    CModelProperty<bool> isRequired;
    KV::CArray<KV::CUnicodeString> unresolvedRuleNames;
};
