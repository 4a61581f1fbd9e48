#pragma once
// The rule list of a field block and what it needs of the rules subsystem.
//
// A rule applies a rule definition (a pattern, a list of values, a span ...)
// to the value of one field. The definitions, the checking and the rule
// classes that check belong to the rules subsystem, which registers its rule
// factory at start-up; the form model keeps the list of a field's rules as an
// undoable model node and stores it by the names of the definitions.
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "kv/Time.h"

// The typed views of a field's value, which the field kinds' rule fields
// provide: text for text entry fields, a date for date fields, a number for
// decimal fields.
class IRuleTextField {
public:
    virtual ~IRuleTextField() = default;
    // The field's text, into text and as the answer.
    virtual KV::CUnicodeString GetText(KV::CUnicodeString& text) = 0;
};

class IRuleDateTimeField {
public:
    virtual ~IRuleDateTimeField() = default;
    virtual KV::CTime GetDateTime() = 0;
};

class IRuleNumericField {
public:
    virtual ~IRuleNumericField() = default;
    virtual double GetNumber() = 0;
};

// A rule definition of the form.
class IRuleDef : public virtual KV::IObject {
public:
    virtual KV::CUnicodeString GetName() const = 0;
};

// The object of a field block through which rules see what kind of value the
// field holds. It belongs to its field block, which outlives the rules that
// read it. Text entry fields answer the text view, date fields the date-time
// view, decimal fields the numeric view; every other view is null.
class IRuleField : public virtual KV::IObject {
public:
    // The field's block.
    virtual IBlock* GetBlock() const = 0;
    virtual IRuleTextField* GetTextField() const = 0;
    virtual IRuleDateTimeField* GetDateTimeField() const = 0;
    virtual IRuleNumericField* GetNumericField() const = 0;
    // The kind of value as a number: 1 for the text view, 4 for the numeric
    // view, 0 for a field without a kind code of its own (checkmarks).
    virtual int GetFieldKind() const = 0;
};

// One rule applied to a field: a definition and the field it reads.
class CRule : public virtual KV::IObject {
public:
    // Neither may be null.
    CRule(IRuleDef* definition, IRuleField* field);
    CRule(const CRule&) = delete;
    CRule& operator=(const CRule&) = delete;

    IRuleDef* GetRuleDef() const { return definition.Ptr(); }
    IRuleField* GetRuleField() const { return field; }

private:
    KV::CPtr<IRuleDef> definition;
    IRuleField* field;
};

// Makes the rule of a definition for a field. The rules subsystem registers
// its own factory; until then a plain CRule is made.
using TCreateRuleFunction = KV::CPtr<CRule> (*)(IRuleDef* definition, IRuleField* field);
void RegisterCreateRuleFunction(TCreateRuleFunction function);
KV::CPtr<CRule> CreateRule(IRuleDef* definition, IRuleField* field);

// The first definition whose name equals the name exactly (case-sensitive),
// or null.
IRuleDef* FindRuleDefByName(const IArray<IRuleDef>* definitions, const KV::CUnicodeString& name);

// The ordered, undoable list of a field's rules: a model node that owns its
// array, so that its changes are recorded in the undo sink of its parent (the
// field block) and reach the block as change notifications.
class CRules : public CModelArray<KV::CPtr<CRule>>, public CModelNode {
public:
    CRules();

    // Whether all (0) or any rule must hold when the list is checked.
    int GetCombinationMode() const { return combinationMode; }
    void SetCombinationMode(int mode) { combinationMode = mode; }

private:
    int combinationMode = 0;
};
