#pragma once
// Restrictions of a data-model field: the constraining facets of XML Schema
// (pattern, bounds, lengths, digits, enumeration values, white-space handling)
// that the field's values must satisfy.
//
// The program does not interpret them: a restriction is a kind and a text
// value, stored exactly as it was read from a schema, kept with its field in
// the form file and written back as a facet of the field's simple type.
#include "kv/Archive.h"
#include "kv/String.h"

// Restriction kinds; each names one facet element of XML Schema.
enum TFieldRestrictionKind {
    FRK_Pattern = 0,        // "xsd:pattern"
    FRK_MinExclusive = 1,   // "xsd:minExclusive"
    FRK_MinInclusive = 2,   // "xsd:minInclusive"
    FRK_MaxExclusive = 3,   // "xsd:maxExclusive"
    FRK_MaxInclusive = 4,   // "xsd:maxInclusive"
    FRK_TotalDigits = 5,    // "xsd:totalDigits"
    FRK_FractionDigits = 6, // "xsd:fractionDigits"
    FRK_Length = 7,         // "xsd:length"
    FRK_MinLength = 8,      // "xsd:minLength"
    FRK_MaxLength = 9,      // "xsd:maxLength"
    FRK_Enumeration = 10,   // "xsd:enumeration", one allowed value each
    FRK_WhiteSpace = 11,    // "xsd:whiteSpace": "preserve", "replace" or "collapse"
    FRK_None = 12,          // not given a kind yet: cannot be stored or written
};

// One restriction: a kind and its value, a plain value object.
class CFieldRestriction {
public:
    // Kind FRK_None and an empty value.
    CFieldRestriction() = default;
    CFieldRestriction(int kind, const KV::CUnicodeString& value) : kind(kind), value(value) {}
    CFieldRestriction(const CFieldRestriction&) = default;
    CFieldRestriction& operator=(const CFieldRestriction&) = default;
    virtual ~CFieldRestriction() = default;

    // Equal kinds and equal values (exact comparison).
    bool operator==(const CFieldRestriction& other) const { return kind == other.kind && value == other.value; }

    int GetKind() const { return kind; }
    void SetKind(int newKind) { kind = newKind; }
    KV::CUnicodeString GetValue() const { return value; }
    void SetValue(const KV::CUnicodeString& newValue) { value = newValue; }

    // The facet element name ("xsd:pattern" ...); FRK_None and codes outside
    // 0..11 are internal errors.
    KV::CUnicodeString GetXsdFacetName() const;

    // Version 0, the kind as a small value, the value as a string. Storing a
    // restriction without kind is an internal error; a stored kind outside
    // 0..11 is ERR_BAD_ARCHIVE. A failed read leaves the restriction as it was.
    virtual void Serialize(KV::CArchive& archive);
    // The facet as an empty element with the one attribute "value" (escaped):
    // a line feed, then <name value="..."/>. FRK_None is an internal error.
    virtual KV::CUnicodeString GetXsdFacetText() const;

private:
    int kind = FRK_None;
    KV::CUnicodeString value;
};
