#pragma once
// The two rule classes that restrict a field to ranges: "DateSpanRule" (ranges
// of dates, for date fields) and "SpanRule" (ranges of numbers, for decimal
// fields). A definition holds any number of ranges, stored as they are given:
// neither order nor overlap nor duplicates are checked.
//
// Items part of the definition archives (after the class's own version,
// before the base part):
//   CDateSpanRuleDef  int32 count, then per range six int32: day, month, year
//                     of the lower end, then of the upper end
//   CSpanRuleDef      int32 count, then per range two doubles, lower and upper
//                     end (-1.0 unset). Version 0. A definition holding a set
//                     end of -1 is written as version 1, where the two doubles
//                     of each range are followed by its two set flags (one
//                     byte each).
#include "Rules/RuleClass.h"
#include "Rules/Spans.h"

class CDateSpanRuleDef : public CRuleDef {
public:
    using CRuleDef::CRuleDef;

    // The ranges; changes through the model array are undoable.
    CModelArray<CDateSpan>& Items() { return spans; }
    const CModelArray<CDateSpan>& Items() const { return spans; }

    void Serialize(KV::CArchive& archive) override;

private:
    CRuleDefItems<CDateSpan> spans{this};
};

class CSpanRuleDef : public CRuleDef {
public:
    using CRuleDef::CRuleDef;

    CModelArray<CSpan>& Items() { return spans; }
    const CModelArray<CSpan>& Items() const { return spans; }

    void Serialize(KV::CArchive& archive) override;

private:
    CRuleDefItems<CSpan> spans{this};
};

// The rule class of date ranges: every definition can be used; it applies to
// fields with a date-time view.
class CDateSpanRule : public CRuleClass {
public:
    CDateSpanRule();
    bool Validate(IRuleDef*) override { return true; }
    KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) override;
    bool IsApplicable(IRuleField* field) override;
};

// The rule class of number ranges: every definition can be used; it applies to
// fields with a numeric view.
class CSpanRule : public CRuleClass {
public:
    CSpanRule();
    bool Validate(IRuleDef*) override { return true; }
    KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) override;
    bool IsApplicable(IRuleField* field) override;
};

using CDateSpanRuleDefinitionEditor = CItemsRuleDefinitionEditor<CDateSpanRuleDef>;
using CSpanRuleDefinitionEditor = CItemsRuleDefinitionEditor<CSpanRuleDef>;

// The registrars of the two classes.
CRegistrarRuleClassInfo& GetDateSpanRuleRegistrar();
CRegistrarRuleClassInfo& GetSpanRuleRegistrar();
