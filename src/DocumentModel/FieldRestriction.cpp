// Field restrictions: facet names, facet text and the archive of one restriction.
#include "DocumentModel/FieldRestriction.h"

#include "Shared/XMLTools.h"
#include "kv/Errors.h"

namespace {

const char16_t* const FacetNames[] = {
    u"xsd:pattern",
    u"xsd:minExclusive",
    u"xsd:minInclusive",
    u"xsd:maxExclusive",
    u"xsd:maxInclusive",
    u"xsd:totalDigits",
    u"xsd:fractionDigits",
    u"xsd:length",
    u"xsd:minLength",
    u"xsd:maxLength",
    u"xsd:enumeration",
    u"xsd:whiteSpace",
};

bool isFacetKind(int kind)
{
    return kind >= FRK_Pattern && kind <= FRK_WhiteSpace;
}

} // namespace

KV::CUnicodeString CFieldRestriction::GetXsdFacetName() const
{
    KV_ASSERT(isFacetKind(kind));
    return KV::CUnicodeString(FacetNames[kind]);
}

KV::CUnicodeString CFieldRestriction::GetXsdFacetText() const
{
    CStringPairList attributes;
    attributes.Add(CStringPair(u"value", value));
    return XmlEmptyTagWithAttributes(attributes, GetXsdFacetName());
}

void CFieldRestriction::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        KV_ASSERT(isFacetKind(kind));
        archive.SerializeVersion(0);
        archive.WriteSmallValue(kind);
        archive.WriteUnicodeString(value);
        return;
    }
    archive.SerializeVersion(0);
    const int storedKind = archive.ReadSmallValue();
    // A kind without facet can only come from a damaged file: it is refused as
    // such rather than as a programming fault.
    if (!isFacetKind(storedKind)) {
        archive.ThrowBadArchive();
    }
    KV::CUnicodeString storedValue = archive.ReadUnicodeString();
    kind = storedKind;
    value = storedValue;
}
