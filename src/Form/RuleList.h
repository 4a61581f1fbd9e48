#pragma once
// The rule list of a field block and what it needs of the rules subsystem.
//
// A rule applies a rule definition (a pattern, a list of values, a span ...)
// to the value of one field. The definitions, the rule classes and the check
// of a definition belong to the rules library, which sits above the form model
// and registers its check at start-up; the form model keeps the list of a
// field's rules as an undoable model node, stores it by the names of the
// definitions and combines the results of its rules.
//
// Checking a rule only tests whether its definition can be used (its rule
// class is registered and accepts it); field values are checked elsewhere.
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "kv/Time.h"

class IRuleClassInfo;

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
    // Whether the field holds a date at all (a placeholder or a part out of
    // range holds none); GetDateTime is meaningful only then.
    virtual bool HasDateTime() = 0;
    virtual KV::CTime GetDateTime() = 0;
};

class IRuleNumericField {
public:
    virtual ~IRuleNumericField() = default;
    virtual double GetNumber() = 0;
};

// A rule definition of the form: a named, enabled or disabled validation rule
// of one rule class. The rules library implements it (CRuleDef).
class IRuleDef : public virtual KV::IObject {
public:
    virtual KV::CUnicodeString GetName() const = 0;
    // Renames the definition, undoably; a definition in a list gets a valid
    // name unique in that list. May raise ERR_VM_INVALID_RULE_NAME.
    virtual void SetName(const KV::CUnicodeString& name) = 0;
    virtual KV::CUnicodeString GetClassName() const = 0;
    // The description of the definition's rule class, or null when the class
    // is not registered (not counted).
    virtual IRuleClassInfo* IsClassAvailable() const = 0;
    virtual bool IsEnabled() const = 0;
    // Undoable.
    virtual void SetEnabled(bool enabled) = 0;
    virtual KV::CUnicodeString GetErrorMessage() const = 0;
    // Undoable.
    virtual void SetErrorMessage(const KV::CUnicodeString& text) = 0;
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
//
// The rule keeps its definition alive (a counted reference), so that a rule
// whose definition was removed from the form, and whose removal can no longer
// be undone, still names it when the block is stored. The field is a plain
// pointer: the block owns both its rules and its rule field.
class CRule : public virtual KV::IObject {
public:
    // A rule without definition or field; it always passes.
    CRule();
    // The definition must not be null; the field must not be null and its
    // block must be a CShellBlock (internal errors otherwise). The rule keeps
    // the block's form file, whose data model the field belongs to.
    CRule(IRuleDef* definition, IRuleField* field);
    CRule(const CRule&) = delete;
    CRule& operator=(const CRule&) = delete;

    IRuleDef* GetRuleDef() const { return definition.Ptr(); }
    IRuleField* GetRuleField() const { return field; }
    CFormFile* GetFormFile() const { return formFile; }

    // Whether the definition can be used. Empties message first; a rule
    // without definition passes. Errors of the foundation library (the rule
    // class missing, ERR_VM_RULE_UNAVAILABLE) are caught: their text goes into
    // message and the answer is false.
    virtual bool Check(KV::CUnicodeString& message);

private:
    CFormFile* formFile = nullptr;
    IRuleField* field = nullptr;
    KV::CPtr<IRuleDef> definition;
};

// Whether a definition can be used: its rule class's answer. Raises an error
// of the foundation library when the class cannot be had. The rules library
// registers it at start-up; until then every check fails with
// ERR_VM_RULE_UNAVAILABLE.
using TValidateRuleDefFunction = bool (*)(IRuleDef* definition);
void RegisterValidateRuleDefFunction(TValidateRuleDefFunction function);

// Makes the rule of a definition for a field as the block archive rebuilds
// it, without asking whether the definition's class applies to the field.
// A registered factory replaces the plain CRule.
using TCreateRuleFunction = KV::CPtr<CRule> (*)(IRuleDef* definition, IRuleField* field);
void RegisterCreateRuleFunction(TCreateRuleFunction function);
KV::CPtr<CRule> CreateRule(IRuleDef* definition, IRuleField* field);

// The first definition whose name equals the name exactly (case-sensitive),
// or null.
IRuleDef* FindRuleDefByName(const IArray<IRuleDef>* definitions, const KV::CUnicodeString& name);

// Combines the checks of the rules of a list. Checkers hold no state.
class IRulesValidChecker : public virtual KV::IObject {
public:
    // Checks the rules in order and stops as soon as the result is known;
    // message is that of the last rule checked.
    virtual bool Check(const KV::CArray<CRule*>& rules, KV::CUnicodeString& message) = 0;
};

// Every rule must pass: false at the first rule that fails; true for no rules.
class CAndRulesValidChecker : public IRulesValidChecker {
public:
    bool Check(const KV::CArray<CRule*>& rules, KV::CUnicodeString& message) override;
};

// One rule must pass: true at the first rule that passes; false for no rules.
class COrRulesValidChecker : public IRulesValidChecker {
public:
    bool Check(const KV::CArray<CRule*>& rules, KV::CUnicodeString& message) override;
};

// The checker of a combination mode: AND for 0, OR for 1. Any other mode is
// an internal error.
KV::CPtr<IRulesValidChecker> CreateRulesValidChecker(int mode);

// The ordered, undoable list of a field's rules: a model node that owns its
// array, so that its changes are recorded in the undo sink of its parent (the
// field block) and reach the block as change notifications.
class CRules : public CModelArray<KV::CPtr<CRule>>, public CModelNode {
public:
    CRules();

    // Whether all (0) or any (1) rule must hold when the list is checked.
    int GetCombinationMode() const { return combinationMode; }
    void SetCombinationMode(int mode) { combinationMode = mode; }

    // Checks the rules with the checker of the combination mode (an internal
    // error for another mode); message is that of the last rule checked.
    virtual bool CheckAll(KV::CUnicodeString& message);

    // The index of the nearest rule at or before start whose definition has
    // exactly the name, or -1. Pass the last index to find the last such rule.
    int FindByDefinitionName(int start, const KV::CUnicodeString& name) const;
    // The index of the first rule at or after start whose definition has
    // exactly the name, or -1 (also for a start at or beyond the count).
    int FindByDefinitionNameForward(int start, const KV::CUnicodeString& name) const;

private:
    bool hasDefinitionName(int index, const KV::CUnicodeString& name) const;

    int combinationMode = 0;
};
