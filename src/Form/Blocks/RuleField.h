#pragma once
// The rule-field adaptor base (CRuleField).
//
// Rules never see blocks: every field block owns a small adaptor through which
// its rules read the field (IRuleField, Form/RuleList.h). CRuleField is the
// base adaptor: it answers its block and no typed view. The checkmark uses it
// as it is; the entry fields derive typed adaptors from it (text, date-time,
// number), each answering its own view and kind code.
//
// The block makes its adaptor in its constructor and holds the only counted
// reference to it; the adaptor points back to the block without a reference,
// so it never keeps the block alive, and lives exactly as long as the block.
#include "Form/RuleList.h"

class CRuleField : public IRuleField {
public:
    // The block the adaptor belongs to (not counted). A null block is an
    // internal error.
    explicit CRuleField(IBlock* block);
    CRuleField(const CRuleField&) = delete;
    CRuleField& operator=(const CRuleField&) = delete;

    IBlock* GetBlock() const override { return block; }
    // No typed view and kind code 0; derived adaptors override the view that
    // matches their own interface and their kind code.
    IRuleTextField* GetTextField() const override { return nullptr; }
    IRuleDateTimeField* GetDateTimeField() const override { return nullptr; }
    IRuleNumericField* GetNumericField() const override { return nullptr; }
    int GetFieldKind() const override { return 0; }

private:
    IBlock* block;
};
