// The XML Schema of a data model: one document element whose complex type
// holds one element per top-level node; groups and tables are elements with
// nested complex types, fields are elements of a built-in type or of an inline
// simple type that carries the field's restrictions as facets. Every tag
// starts on a new line and nothing is indented (Shared/XMLTools.h).
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Shared/XMLTools.h"
#include "kv/Errors.h"

namespace {

const char16_t* const XmlSchemaNamespace = u"http://www.w3.org/2001/XMLSchema";

// A sequence that occurs exactly once.
CStringPairList onceOccurs()
{
    CStringPairList occurs;
    occurs.Add(CStringPair(u"minOccurs", u"1"));
    occurs.Add(CStringPair(u"maxOccurs", u"1"));
    return occurs;
}

// The occurrence attributes of an element or a sequence. An unbounded maximum
// (-1) is written as "unbounded": left out, XML Schema would read it as at
// most one, and a minimum above one would even make the schema invalid.
void addSchemaOccurs(int minimum, CStringPairList& attributes, int maximum)
{
    AddOccursAttributes(minimum, attributes, maximum);
    if (maximum == -1) {
        attributes.Add(CStringPair(u"maxOccurs", u"unbounded"));
    }
}

// The element text of a node, which must be a field, group or table.
KV::CUnicodeString elementTextOf(CDocModelNode* node)
{
    return KV::CheckCast<CDocField>(node)->GetXsdElementText();
}

// Empties the document's set of element names when the writing ends, also
// when it fails.
class CElementNamesScope {
public:
    explicit CElementNamesScope(CDocumentModel& model) : model(model) {}
    ~CElementNamesScope() { model.ClearXmlElementNames(); }
    CElementNamesScope(const CElementNamesScope&) = delete;
    CElementNamesScope& operator=(const CElementNamesScope&) = delete;

private:
    CDocumentModel& model;
};

} // namespace

// Element names ----------------------------------------------------------------

void CDocumentModel::ClearXmlElementNames()
{
    xmlElementNames = CUnicodeStringSet();
}

void CDocumentModel::RegisterXmlElementName(const KV::CUnicodeString& key)
{
    KV_ASSERT(!IsXmlElementNameUsed(key));
    xmlElementNames.Set(key);
}

bool CDocumentModel::IsXmlElementNameUsed(const KV::CUnicodeString& key) const
{
    return xmlElementNames.Find(key) >= 0;
}

KV::CUnicodeString CDocField::GetXmlElementName()
{
    auto* model = dynamic_cast<CDocumentModel*>(GetRoot());
    KV_ASSERT(model != nullptr);
    const KV::CUnicodeString base = NameToXmlElementName(GetName());
    // The names (not the element names) of the ancestors below the document,
    // outermost first, joined by "!".
    KV::CUnicodeString prefix;
    for (CDocModelNode* ancestor = GetParent(); ancestor != nullptr && ancestor != model;
         ancestor = ancestor->GetParent()) {
        prefix = prefix.IsEmpty() ? ancestor->GetName() : ancestor->GetName() + u"!" + prefix;
    }
    KV::CUnicodeString candidate = base;
    for (long long number = 1; model->IsXmlElementNameUsed(prefix + candidate); ++number) {
        candidate = base + KV::UnicodeStr(number);
    }
    model->RegisterXmlElementName(prefix + candidate);
    return candidate;
}

// Fields -----------------------------------------------------------------------

KV::CUnicodeString CDocField::GetXsdTypeName() const
{
    switch (GetType()) {
    case DFT_Text:
        return u"xsd:string";
    case DFT_Date:
        return u"xsd:date";
    case DFT_Decimal:
        return u"xsd:decimal";
    case DFT_Boolean:
        return u"xsd:boolean";
    default:
        KV_INTERNAL_ERROR();
    }
}

CStringPairList CDocField::getXsdElementAttributes()
{
    CStringPairList attributes;
    attributes.Add(CStringPair(u"name", GetXmlElementName()));
    // An empty "id" would make the schema invalid (an id must be an XML name),
    // so a node without UID, as a schema without ids gives, has none.
    if (!GetUID().IsEmpty()) {
        attributes.Add(CStringPair(u"id", GetUID()));
    }
    addSchemaOccurs(GetMinOccurs(), attributes, GetMaxOccurs());
    return attributes;
}

KV::CUnicodeString CDocField::WriteXsdElement()
{
    CStringPairList attributes = getXsdElementAttributes();
    const KV::CUnicodeString typeName = GetXsdTypeName();
    KV_ASSERT(!typeName.IsEmpty());
    if (GetRestrictionCount() == 0) {
        attributes.Add(CStringPair(u"type", typeName));
        return XmlOpenTagWithAttributes(attributes, u"xsd:element");
    }
    return XmlOpenTagWithAttributes(attributes, u"xsd:element") + writeXsdSimpleType(typeName);
}

KV::CUnicodeString CDocField::writeXsdSimpleType(const KV::CUnicodeString& typeName) const
{
    KV::CUnicodeString text = XmlOpenTag(u"xsd:simpleType");
    text += XmlOpenTagWithAttribute(u"xsd:restriction", CStringPair(u"base", typeName));
    for (int i = 0; i < GetRestrictionCount(); ++i) {
        text += restrictions.GetAt(i).GetXsdFacetText();
    }
    text += XmlCloseTag(u"xsd:restriction", true);
    text += XmlCloseTag(u"xsd:simpleType", true);
    return text;
}

KV::CUnicodeString CDocField::WriteXsdElementEnd()
{
    return XmlCloseTag(u"xsd:element", true);
}

KV::CUnicodeString CDocField::GetXsdElementText()
{
    const KV::CUnicodeString end = WriteXsdElementEnd();
    return WriteXsdElement() + end;
}

// Groups and tables ------------------------------------------------------------

KV::CUnicodeString CGroupDocField::WriteXsdElement()
{
    return XmlOpenTagWithAttributes(getXsdElementAttributes(), u"xsd:element") + XmlOpenTag(u"xsd:complexType");
}

KV::CUnicodeString CGroupDocField::WriteXsdElementEnd()
{
    return WriteXsdContent() + XmlCloseTag(u"xsd:complexType", true) + XmlCloseTag(u"xsd:element", true);
}

KV::CUnicodeString CGroupDocField::writeXsdSequence(const CStringPairList& occurs)
{
    if (children.GetCount() == 0) {
        return KV::CUnicodeString();
    }
    KV::CUnicodeString text = XmlOpenTagWithAttributes(occurs, u"xsd:sequence");
    for (int i = 0; i < children.GetCount(); ++i) {
        text += elementTextOf(children.GetAt(i));
    }
    return text + XmlCloseTag(u"xsd:sequence", true);
}

KV::CUnicodeString CGroupDocField::WriteXsdContent()
{
    return writeXsdSequence(onceOccurs());
}

KV::CUnicodeString CTableDocField::WriteXsdContent()
{
    CStringPairList rows;
    addSchemaOccurs(GetMinRowsCount(), rows, GetMaxRowsCount());
    return writeXsdSequence(rows);
}

// The document -----------------------------------------------------------------

KV::CUnicodeString CDocumentModel::writeXsdDocumentContent()
{
    KV::CUnicodeString text = XmlOpenTag(u"xsd:complexType");
    text += XmlOpenTagWithAttributes(onceOccurs(), u"xsd:sequence");
    for (int i = 0; i < children.GetCount(); ++i) {
        text += elementTextOf(children.GetAt(i));
    }
    text += XmlCloseTag(u"xsd:sequence", true);
    return text + XmlCloseTag(u"xsd:complexType", true);
}

KV::CUnicodeString CDocumentModel::WriteXsd()
{
    CElementNamesScope names(*this);
    KV::CUnicodeString text = XmlOpenTagWithAttribute(u"xsd:schema", CStringPair(u"xmlns:xsd", XmlSchemaNamespace));
    text += XmlOpenTagWithAttribute(u"xsd:element", CStringPair(u"name", NameToXmlElementName(GetName())));
    text += writeXsdDocumentContent();
    text += XmlCloseTag(u"xsd:element", true);
    return text + XmlCloseTag(u"xsd:schema", true);
}
