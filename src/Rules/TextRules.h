#pragma once
// The two rule classes that restrict text entry fields by text: "ListRule"
// (the texts a field may take, with a flag that lets the interactive PDF
// export accept typed text too) and "RegExpRule" (patterns in the Quorix
// dialect that a value must match). Items are stored as they are given: no
// check of emptiness, duplicates or syntax is made by the definitions.
//
// Items part of the definition archives (after the class's own version 0,
// before the base part):
//   CListRuleDef     int32 count, each item as a string, then the text-entry
//                    flag as one byte, 0 or 1
//   CPatternRuleDef  int32 count, each pattern as a string
#include "Rules/RuleClass.h"
#include "Shared/RegExp/RegExpParser.h"

#include <utility>
#include <vector>

class CListRuleDef : public CRuleDef {
public:
    CListRuleDef();
    CListRuleDef(const KV::CUnicodeString& className, const KV::CUnicodeString& name);

    // The texts of the list, in order; changes are undoable.
    CModelArray<KV::CUnicodeString>& Items() { return items; }
    const CModelArray<KV::CUnicodeString>& Items() const { return items; }
    bool IsTextEntry() const { return textEntry.Get(); }
    // Undoable.
    void SetTextEntry(bool flag) { textEntry.Set(flag); }

    void Serialize(KV::CArchive& archive) override;

private:
    CRuleDefItems<KV::CUnicodeString> items{this};
    CModelProperty<bool> textEntry;
};

class CPatternRuleDef : public CRuleDef {
public:
    using CRuleDef::CRuleDef;

    // The patterns, in order; changes are undoable.
    CModelArray<KV::CUnicodeString>& Items() { return patterns; }
    const CModelArray<KV::CUnicodeString>& Items() const { return patterns; }

    void Serialize(KV::CArchive& archive) override;

private:
    CRuleDefItems<KV::CUnicodeString> patterns{this};
};

// The rule class of lists: every list definition can be used, an empty one
// too; it applies to fields with a text view.
class CListRule : public CRuleClass {
public:
    CListRule();
    bool Validate(IRuleDef*) override { return true; }
    KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) override;
    bool IsApplicable(IRuleField* field) override;
};

// The rule class of patterns; it applies to fields with a text view.
class CPatternRule : public CRuleClass {
public:
    CPatternRule();
    // Whether every pattern compiles: each is parsed and turned into its
    // JavaScript form, in order. The first failure (a syntax error, a
    // reported problem, ERR_VM_RUL_PATTERN_COMPILATION_ERRORS, or a
    // definition of another class) is shown as a warning and answers false;
    // the patterns after it are not compiled.
    bool Validate(IRuleDef* definition) override;
    KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) override;
    bool IsApplicable(IRuleField* field) override;
};

// The list editor also takes the working copy's text-entry flag.
class CListRuleDefinitionEditor : public CItemsRuleDefinitionEditor<CListRuleDef> {
public:
    using CItemsRuleDefinitionEditor::CItemsRuleDefinitionEditor;

protected:
    void applyItems(CRuleDef* target, CRuleDef* copy) const override;
};

using CPatternRuleDefinitionEditor = CItemsRuleDefinitionEditor<CPatternRuleDef>;

// Collects the problems reported while a pattern compiles, and resolves a
// dictionary reference to the installed Hunspell dictionary of that name
// (FindRegExpDictionary: an unknown name raises ERR_REGEXP_UNKNOWN_DICTIONARY).
class CPatternRuleRegExpCompilerCallback : public IRegExpCompilerCallback {
public:
    void ReportCompilationError(int number, const KV::CUnicodeString& text) override;
    KV::CUnicodeString ResolveDictionary(const KV::CUnicodeString& name, int, int) override;

    // The reported problems, in order.
    const std::vector<std::pair<int, KV::CUnicodeString>>& GetProblems() const { return problems; }
    // One line per problem (MSG_VM_RUL_PATTERN_COMPILATION_ERROR with its
    // number and text), joined by line feeds.
    KV::CUnicodeString GetProblemText() const;

private:
    std::vector<std::pair<int, KV::CUnicodeString>> problems;
};

// The registrars of the two classes.
CRegistrarRuleClassInfo& GetListRuleRegistrar();
CRegistrarRuleClassInfo& GetPatternRuleRegistrar();
