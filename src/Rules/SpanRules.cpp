// The date-span and span definitions with their archives, and their rule
// classes.
#include "Rules/SpanRules.h"

#include "kv/Errors.h"

namespace {

// Stores the range lists of the date and number definitions and supplies the rule classes that
// make such definitions. An archive holds the version, the range count, the ranges and then the
// base part; reading collects the ranges in a local array first and loads them into the model
// last. Each rule class creates definitions under its own class name and accepts a field by the
// view the field offers. The registrars are made when first asked for.
const KV::CMessage MsgDateSpanDisplayName("MSG_VM_RUL_DATESPAN_RULE_DISPLAY_NAME");
const KV::CMessage MsgSpanDisplayName("MSG_VM_RUL_SPAN_RULE_DISPLAY_NAME");

// Bytes of one stored range.
constexpr int StoredDateSpanSize = 6 * 4;
constexpr int StoredSpanSize = 2 * 8;

} // namespace

void CDateSpanRuleDef::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        archive.WriteCount(spans.GetCount());
        for (const CDateSpan& span : spans) {
            WriteRuleDate(archive, span.MinValue);
            WriteRuleDate(archive, span.MaxValue);
        }
        CRuleDef::Serialize(archive);
        return;
    }
    KV::CArray<CDateSpan> read;
    read.SetSize(archive.ReadCount(StoredDateSpanSize));
    for (CDateSpan& span : read) {
        span.MinValue = ReadRuleDate(archive);
        span.MaxValue = ReadRuleDate(archive);
    }
    // The ranges are taken once the whole definition was read.
    CRuleDef::Serialize(archive);
    spans.LoadArray(read);
}

void CSpanRuleDef::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        bool withFlags = false;
        for (const CSpan& span : spans) {
            // One range that needs flags switches the whole definition to version 1. With the
            // ranges 1 to 5 and -1 to 3, the second has a set end of -1, so both are written with
            // flags.
            withFlags = withFlags || span.NeedsSetFlags();
        }
        archive.SerializeVersion(withFlags ? 1 : 0);
        archive.WriteCount(spans.GetCount());
        for (const CSpan& span : spans) {
            WriteSpanEnds(archive, span, withFlags);
        }
        CRuleDef::Serialize(archive);
        return;
    }
    const bool withFlags = archive.SerializeVersion(1) >= 1;
    KV::CArray<CSpan> read;
    // A range takes 16 bytes in version 0 and 18 in version 1, so the version must be known before
    // the count is read.
    read.SetSize(archive.ReadCount(withFlags ? StoredSpanSize + 2 : StoredSpanSize));
    for (CSpan& span : read) {
        span = ReadSpanEnds(archive, withFlags);
    }
    CRuleDef::Serialize(archive);
    spans.LoadArray(read);
}

CDateSpanRule::CDateSpanRule()
    : CRuleClass(GetDateSpanRuleRegistrar(), new CDateSpanRuleDefinitionEditor(this))
{
}

KV::CPtr<IRuleDef> CDateSpanRule::CreateDefinition(const KV::CUnicodeString& name)
{
    // The class name comes from the class's own description, so the definition can be traced back
    // to this class in the registry.
    return KV::CPtr<IRuleDef>(new CDateSpanRuleDef(GetClassInfo()->GetName(), name));
}

bool CDateSpanRule::IsApplicable(IRuleField* field)
{
    // The check must come first, as the next line calls the field.
    checkField(field);
    return field->GetDateTimeField() != nullptr;
}

CSpanRule::CSpanRule() : CRuleClass(GetSpanRuleRegistrar(), new CSpanRuleDefinitionEditor(this)) {}

KV::CPtr<IRuleDef> CSpanRule::CreateDefinition(const KV::CUnicodeString& name)
{
    return KV::CPtr<IRuleDef>(new CSpanRuleDef(GetClassInfo()->GetName(), name));
}

bool CSpanRule::IsApplicable(IRuleField* field)
{
    checkField(field);
    return field->GetNumericField() != nullptr;
}

CRegistrarRuleClassInfo& GetDateSpanRuleRegistrar()
{
    // The static pointer keeps the registrar counted, so the returned reference stays valid until
    // exit.
    static const KV::CPtr<CRegistrarRuleClassInfo> registrar(
        new CRegistrarRuleClassInfo(u"DateSpanRule", &MsgDateSpanDisplayName, u"DateSpanRule"));
    return *registrar;
}

CRegistrarRuleClassInfo& GetSpanRuleRegistrar()
{
    static const KV::CPtr<CRegistrarRuleClassInfo> registrar(
        new CRegistrarRuleClassInfo(u"SpanRule", &MsgSpanDisplayName, u"SpanRule"));
    return *registrar;
}
