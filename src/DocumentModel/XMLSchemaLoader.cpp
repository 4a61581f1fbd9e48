// The walk over a compiled XML Schema and the data-model tree built from it
// (see XMLSchemaLoader.h).
#include "DocumentModel/XMLSchemaLoader.h"

#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "kv/Errors.h"

#include <string>
#include <unordered_map>

namespace {

// Turns a compiled XML Schema into a tree of data-model nodes. CXMLSchemaLoader walks the schema
// recursively and reports what it meets through hooks: a root, simple elements, the begin and end
// of complex elements, the end of the schema. CDocumentModelLoader answers them by building nodes,
// with a stack whose last entry is the group that receives the next node. Each begin therefore
// needs its matching end, and the model itself stays at the bottom until the schema ends. Input
// the model cannot hold leaves the walk by an exception, so the guards restore the depth count and
// the set of open types while it unwinds.
const KV::CError ErrNoSchema("ERR_VM_CAN_NOT_FIND_SCHEMA_IN_DOCUMENT");
const KV::CError ErrIncorrectSchema("ERR_VM_INCORRECT_SCHEMA");
const KV::CError ErrOneRootElement("ERR_VM_SCHEMA_MUST_HAVE_ONLY_ONE_ROOT_ELEMENT");
const KV::CError ErrRootNotComplex("ERR_VM_ROOT_ELEMENT_MUST_HAVE_COMPLEX_TYPE");
const KV::CError ErrChoice("ERR_VM_XSD_CHOICE_ELEMENT_IS_UNSUPPORTED");
const KV::CError ErrAny("ERR_VM_XSD_ANY_ELEMENT_IS_UNSUPPORTED");
const KV::CError ErrSameId("ERR_VM_FIELDS_WITH_SAME_IDENTIFICATOR");

// What the schema walk cannot map onto the model. The schema compiled, so
// this is outside input the model cannot hold, not a fault of the program:
// a checked error, never an internal one.
[[noreturn]] void refuseSchema()
{
    KV::GenerateCheck(ErrIncorrectSchema);
}

// Model groups may nest in place without making nodes; the walk recurses per
// level, so a bound keeps a hostile schema from exhausting the stack. The
// model's own nesting is bounded by what a stored model may hold.
constexpr int MaxModelGroupDepth = 4 * MaxStoredNodeDepth;

// Counts one level of nesting while it lives.
class CDepthGuard {
public:
    // A constructor that throws gets no destructor call, so the count is put back by hand before
    // refusing. With a maximum of 3 and a count of 3, the count goes to 4, back to 3, and the
    // schema is refused.
    CDepthGuard(int& depth, int maximum) : depth(depth)
    {
        if (++depth > maximum) {
            --depth;
            refuseSchema();
        }
    }
    ~CDepthGuard() { --depth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    int& depth;
};

// Marks a complex type as being read while it lives; meeting it again inside
// itself is refused.
class COpenTypeGuard {
public:
    // The check comes before the key is set: a refused inner guard has added nothing, and the
    // outer guard still removes its own key.
    COpenTypeGuard(KV::CHashTable<const void*>& open, const void* key) : open(open), key(key)
    {
        if (open.Find(key) >= 0) {
            refuseSchema();
        }
        open.Set(key);
    }
    // Closing the type lets a later sibling use it again; only nesting inside itself is refused.
    ~COpenTypeGuard() { open.Deletes(key); }
    COpenTypeGuard(const COpenTypeGuard&) = delete;
    COpenTypeGuard& operator=(const COpenTypeGuard&) = delete;

private:
    KV::CHashTable<const void*>& open;
    const void* key;
};

// The name of the model from the root element's name: names from outside may
// exceed the model's limit or carry spaces at their ends, which a node name
// may not; nothing left keeps the model's name.
KV::CUnicodeString modelNameOf(const KV::CUnicodeString& elementName)
{
    KV::CUnicodeString name = NormalizeNameSpaces(XmlElementNameToName(elementName));
    if (name.Length() > MaxNodeNameLength) {
        // The cut can fall just after a space, so the name is normalised a second time. A longer
        // name whose character at the limit is a space ends up one character shorter than the
        // limit.
        name = NormalizeNameSpaces(name.Left(MaxNodeNameLength));
    }
    return name;
}

// Type codes of the built-in types that are not text.
const std::unordered_map<std::u16string, int>& builtInTypeCodes()
{
    // Built once, on the first call. The keys are local names without a prefix and match case
    // exactly; a built-in type not listed here, such as "string" or "duration", becomes text.
    static const std::unordered_map<std::u16string, int> codes = {
        {u"boolean", DFT_Boolean},
        {u"byte", DFT_Decimal},
        {u"decimal", DFT_Decimal},
        {u"double", DFT_Decimal},
        {u"float", DFT_Decimal},
        {u"int", DFT_Decimal},
        {u"integer", DFT_Decimal},
        {u"long", DFT_Decimal},
        {u"negativeInteger", DFT_Decimal},
        {u"nonNegativeInteger", DFT_Decimal},
        {u"nonPositiveInteger", DFT_Decimal},
        {u"positiveInteger", DFT_Decimal},
        {u"short", DFT_Decimal},
        {u"unsignedByte", DFT_Decimal},
        {u"unsignedInt", DFT_Decimal},
        {u"unsignedLong", DFT_Decimal},
        {u"unsignedShort", DFT_Decimal},
        {u"date", DFT_Date},
        {u"dateTime", DFT_Date},
        {u"gDay", DFT_Date},
        {u"gMonth", DFT_Date},
        {u"gMonthDay", DFT_Date},
        {u"time", DFT_Date},
        {u"gYear", DFT_Date},
        {u"gYearMonth", DFT_Date},
    };
    return codes;
}

} // namespace

// Type mapping -----------------------------------------------------------------

int DataTypeToDocFieldType(const CXmlSchemaType& type)
{
    if (type.IsNull() || type.GetKind() == XSTK_Unknown) {
        refuseSchema();
    }
    // Only a built-in type is looked up by name. A user-defined type handed in as a base gives
    // text, because its own bases are not followed: a restriction of a restriction of decimal is a
    // text field.
    if (type.GetKind() != XSTK_BuiltIn) {
        return DFT_Text;
    }
    const KV::CUnicodeString name = type.GetName();
    const auto& codes = builtInTypeCodes();
    const auto found = codes.find(std::u16string(name.Ptr(), static_cast<std::size_t>(name.Length())));
    return found == codes.end() ? DFT_Text : found->second;
}

// Looks one step down the derivation. A restriction of xsd:decimal has the single base decimal and
// gives DFT_Decimal; no base or several bases give text.
int SimpleTypeToDocFieldType(const CXmlSchemaType& type)
{
    KV::CArray<CXmlSchemaType> bases;
    type.GetBaseTypes(bases);
    return bases.Size() == 1 ? DataTypeToDocFieldType(bases[0]) : DFT_Text;
}

// A complex type is a table when its content model may repeat and holds nothing but elements,
// which become the columns. A sequence with maxOccurs 5 and three elements qualifies; put a nested
// sequence among them and the type is an ordinary group. A choice also answers false here and is
// refused later, when ReadModelGroup reaches it.
bool IsTableContentModel(const CXmlSchemaType& type)
{
    const CXmlSchemaParticle content = type.GetContentModel();
    if (content.IsNull() || (content.GetKind() != XSPK_Sequence && content.GetKind() != XSPK_All) ||
        content.GetMaxOccurs() <= 1) {
        return false;
    }
    KV::CArray<CXmlSchemaParticle> particles;
    content.GetParticles(particles);
    for (const CXmlSchemaParticle& particle : particles) {
        if (particle.GetKind() != XSPK_Element) {
            return false;
        }
    }
    return true;
}

// The walk ---------------------------------------------------------------------

bool CXMLSchemaLoader::HasSchema(const CXmlDomDocument* document)
{
    return !FindSchemaNode(document).IsNull();
}

CXmlDomNode CXMLSchemaLoader::FindSchemaNode(const CXmlDomDocument* document)
{
    KV_ASSERT(document != nullptr);
    return CXmlSchema::FindSchemaNode(*document);
}

void CXMLSchemaLoader::Load(const CXmlDomDocument* document)
{
    KV_ASSERT(document != nullptr);
    CXmlSchema schema;
    // GenerateCheck and refuseSchema both leave by exception, so the first two cases do not fall
    // through although they have no break.
    switch (schema.Load(*document)) {
    case XSLR_NoSchema:
        KV::GenerateCheck(ErrNoSchema);
    case XSLR_Refused:
        refuseSchema();
    case XSLR_Compiled:
        break;
    }
    ReadSchema(schema);
}

void CXMLSchemaLoader::ReadSchema(const CXmlSchema& schema)
{
    KV::CArray<CXmlSchemaParticle> elements;
    schema.GetElements(elements);
    // Every global element is passed on with its index, so a second one is reported by
    // OnSchemaRoot only after the first has been read completely. Without global elements no hook
    // runs and the model is not touched.
    for (int i = 0; i < elements.Size(); ++i) {
        ReadRootElement(elements[i], i);
    }
}

void CXMLSchemaLoader::ReadRootElement(const CXmlSchemaParticle& element, int i)
{
    const CXmlSchemaType type = element.GetType();
    // This check runs before the index is looked at: a second global element of a simple type
    // gives this error, not the one about several roots.
    if (type.GetKind() != XSTK_Complex) {
        KV::GenerateCheck(ErrRootNotComplex);
    }
    OnSchemaRoot(element.GetName(), i);
    {
        // The root's type stays open while its content is read, so a descendant element of the
        // same type is refused. The inner block closes it before the end is reported.
        COpenTypeGuard open(openTypes, type.GetKey());
        ReadComplexType(type, false);
    }
    OnSchemaEnd();
}

// Reads only the child elements of the type; the text of mixed content makes no node. The
// transparent flag is handed to the outermost model group alone.
void CXMLSchemaLoader::ReadComplexType(const CXmlSchemaType& type, bool transparent)
{
    switch (type.GetContentType()) {
    case XSCT_Empty:
    case XSCT_TextOnly:
        return;
    case XSCT_ElementOnly:
    case XSCT_Mixed:
        ReadModelGroup(type.GetContentModel(), transparent);
        return;
    }
    KV_INTERNAL_ERROR();
}

void CXMLSchemaLoader::ReadModelGroup(const CXmlSchemaParticle& group, bool transparent)
{
    CDepthGuard depth(groupDepth, MaxModelGroupDepth);
    // A null particle is treated as an unknown kind, so it is refused before its kind is asked
    // for.
    switch (group.IsNull() ? XSPK_Unknown : group.GetKind()) {
    case XSPK_All:
    case XSPK_Sequence:
        break;
    case XSPK_Choice:
        KV::GenerateCheck(ErrChoice);
    default:
        refuseSchema();
    }
    KV::CArray<CXmlSchemaParticle> particles;
    group.GetParticles(particles);
    const int minOccurs = group.GetMinOccurs();
    const int maxOccurs = group.GetMaxOccurs();
    // A group gets a node of its own only when its occurrence bounds would otherwise be lost. A
    // sequence occurring 0 to 1 times around two elements becomes an unnamed group holding both;
    // the same sequence occurring exactly once puts them straight into the parent.
    if (transparent || particles.IsEmpty() || (minOccurs == 1 && maxOccurs == 1)) {
        ReadParticles(particles);
        return;
    }
    // The empty name makes CreateNamedDocField fall back on the model's default name. The row
    // counts of 1 have no effect, as only tables read them.
    BeginComplexElement(KV::CUnicodeString(), DFT_Group, group.GetId(), minOccurs, maxOccurs, CXmlSchemaType(), 1, 1);
    ReadParticles(particles);
    EndComplexElement();
}

void CXMLSchemaLoader::ReadParticles(const KV::CArray<CXmlSchemaParticle>& particles)
{
    for (const CXmlSchemaParticle& item : particles) {
        ReadParticle(item);
    }
}

// Nested model groups go back to ReadModelGroup as not transparent, so each one decides for itself
// whether it needs a node. A choice takes the same way and is refused there.
void CXMLSchemaLoader::ReadParticle(const CXmlSchemaParticle& item)
{
    switch (item.IsNull() ? XSPK_Unknown : item.GetKind()) {
    case XSPK_Any:
        KV::GenerateCheck(ErrAny);
    case XSPK_Element:
        ReadElement(item);
        return;
    case XSPK_All:
    case XSPK_Choice:
    case XSPK_Sequence:
        ReadModelGroup(item, false);
        return;
    case XSPK_Unknown:
        refuseSchema();
    }
    KV_INTERNAL_ERROR();
}

void CXMLSchemaLoader::ReadElement(const CXmlSchemaParticle& element)
{
    const CXmlSchemaType type = element.GetType();
    const KV::CUnicodeString name = element.GetName();
    const KV::CUnicodeString id = element.GetId();
    const int minOccurs = element.GetMinOccurs();
    const int maxOccurs = element.GetMaxOccurs();
    // A simple type takes its field type from its base, a built-in type from its own name.
    switch (type.GetKind()) {
    case XSTK_Complex:
        ReadComplexElement(type, name, id, minOccurs, maxOccurs);
        return;
    case XSTK_Simple:
        OnSimpleElement(name, SimpleTypeToDocFieldType(type), id, minOccurs, maxOccurs, type);
        return;
    case XSTK_BuiltIn:
        OnSimpleElement(name, DataTypeToDocFieldType(type), id, minOccurs, maxOccurs, type);
        return;
    case XSTK_Unknown:
        refuseSchema();
    }
    KV_INTERNAL_ERROR();
}

void CXMLSchemaLoader::ReadComplexElement(const CXmlSchemaType& type, const KV::CUnicodeString& name,
    const KV::CUnicodeString& id, int minOccurs, int maxOccurs)
{
    // Stops endless recursion: if a type T contains an element of type T, the inner call finds the
    // key already open and refuses the schema. Two sibling elements of type T are accepted.
    COpenTypeGuard open(openTypes, type.GetKey());
    const bool table = IsTableContentModel(type);
    const CXmlSchemaParticle content = type.GetContentModel();
    // The element's bounds and the row bounds are separate. An element occurring 0 to 1 times
    // whose sequence occurs 2 to 10 times gives a table with occurrences 0..1 and rows 2..10.
    const int rowMin = content.IsNull() ? 1 : content.GetMinOccurs();
    const int rowMax = content.IsNull() ? 1 : content.GetMaxOccurs();
    BeginComplexElement(name, table ? DFT_Table : DFT_Group, id, minOccurs, maxOccurs, type, rowMin, rowMax);
    // A table's content model is its rows, not an unnamed group of its own.
    ReadComplexType(type, table);
    EndComplexElement();
}

// The model loader -------------------------------------------------------------

CDocumentModelLoader::CDocumentModelLoader(CDocumentModel* model) : model(model)
{
    KV_ASSERT(model != nullptr);
}

CDocumentModelLoader::~CDocumentModelLoader()
{
    // When an exception ends the walk, OnSchemaEnd is not reached and the open groups are still on
    // the stack.
    stack.DeleteAll();
}

CDocModelNode* CDocumentModelLoader::currentGroup() const
{
    KV_ASSERT(!stack.IsEmpty() && stack.Last()->IsGroup());
    return stack.Last();
}

CDocModelNode* CDocumentModelLoader::addNode(int fieldType, const KV::CUnicodeString& elementName,
    const KV::CUnicodeString& id, int minOccurs, int maxOccurs)
{
    CDocModelNode* group = currentGroup();
    // Blocks bind to fields by UID, so two nodes of one UID would bind a block
    // to the wrong one: every id (fields, groups, tables) must be new in the
    // model.
    if (!id.IsEmpty() && model->HasNodeWithId(id)) {
        KV::GenerateCheck(ErrSameId, id);
    }
    if (minOccurs < 0) {
        refuseSchema();
    }
    // The name is chosen while the node is still outside the group, so it cannot clash with
    // itself. "first_name" decodes to "first name"; a second "Item" in the same group becomes
    // "Item_0".
    KV::CPtr<CDocModelNode> node = CreateNamedDocField(fieldType, XmlElementNameToName(elementName), id, group);
    group->GetChildren()->Add(node.Ptr());
    node->SetMinOccurs(minOccurs);
    node->SetMaxOccurs(maxOccurs);
    // The local smart pointer ends here; callers go on using the plain pointer because the group's
    // child list keeps the node.
    return node.Ptr();
}

void CDocumentModelLoader::OnSchemaRoot(const KV::CUnicodeString& name, int i)
{
    KV_ASSERT(stack.IsEmpty());
    // Refused before Clear, so a second root does not wipe the tree built from the first.
    if (i != 0) {
        KV::GenerateCheck(ErrOneRootElement);
    }
    stack.Add(model);
    model->Clear();
    model->SetName(modelNameOf(name), false);
}

void CDocumentModelLoader::OnSimpleElement(const KV::CUnicodeString& name, int fieldType, const KV::CUnicodeString& id,
    int minOccurs, int maxOccurs, const CXmlSchemaType& type)
{
    CDocModelNode* node = addNode(fieldType, name, id, minOccurs, maxOccurs);
    // Built-in types and simple types derived in other ways carry no restrictions here. The cast
    // holds because the field types that reach this hook (text, date, decimal, boolean) are all
    // created as CDocField.
    if (type.GetKind() == XSTK_Simple && type.GetDerivation() == XSDM_Restriction) {
        ReadRestrictions(type, KV::CheckCast<CDocField>(node));
    }
}

void CDocumentModelLoader::BeginComplexElement(const KV::CUnicodeString& name, int fieldType,
    const KV::CUnicodeString& id, int minOccurs, int maxOccurs, const CXmlSchemaType&, int rowMin, int rowMax)
{
    KV_ASSERT(fieldType == DFT_GroupAlias || fieldType == DFT_Group || fieldType == DFT_Table);
    // Each group adds a level to the stored model, which refuses to read
    // more than MaxStoredNodeDepth: a deeper model could be saved but never
    // opened again.
    if (stack.Size() >= MaxStoredNodeDepth) {
        refuseSchema();
    }
    CDocModelNode* node = addNode(fieldType, name, id, minOccurs, maxOccurs);
    KV_ASSERT(node->IsGroup());
    stack.Add(node);
    // Row counts exist only on tables; for a plain group both values are ignored, even a negative
    // one.
    if (auto* table = dynamic_cast<CTableDocField*>(node)) {
        if (rowMin < 0) {
            refuseSchema();
        }
        table->SetMinRowsCount(rowMin);
        table->SetMaxRowsCount(rowMax);
    }
}

void CDocumentModelLoader::EndComplexElement()
{
    // The bottom entry is the model, which only OnSchemaEnd may remove; a size of 1 here means an
    // end without its begin.
    KV_ASSERT(stack.Size() > 1);
    stack.DeleteAt(stack.Size() - 1);
}

void CDocumentModelLoader::OnSchemaEnd()
{
    // Only the model may be left, which proves that every group begun was also ended.
    KV_ASSERT(stack.Size() == 1);
    stack.DeleteAll();
}

void CDocumentModelLoader::ReadRestrictions(const CXmlSchemaType& type, CDocField* field)
{
    KV_ASSERT(field != nullptr);
    // Facets that give at most one value each. The order of the entries is the order in which
    // their restrictions are added to the field.
    static const struct {
        TXmlSchemaFacet facet;
        int kind;
    } single[] = {
        {XSF_MaxExclusive, FRK_MaxExclusive},
        {XSF_MaxInclusive, FRK_MaxInclusive},
        {XSF_MinExclusive, FRK_MinExclusive},
        {XSF_MinInclusive, FRK_MinInclusive},
        {XSF_Length, FRK_Length},
        {XSF_MaxLength, FRK_MaxLength},
        {XSF_MinLength, FRK_MinLength},
        {XSF_TotalDigits, FRK_TotalDigits},
        {XSF_FractionDigits, FRK_FractionDigits},
    };
    KV::CUnicodeString value;
    for (const auto& entry : single) {
        // An absent facet adds nothing. The value is passed on as text: a maxLength of 10 becomes
        // the kind FRK_MaxLength with "10".
        if (type.GetFacet(entry.facet, value)) {
            field->AddRestriction(entry.kind, value);
        }
    }
    // Patterns and enumerations may occur several times, and each value becomes a restriction of
    // its own: the allowed values "A" and "B" give two FRK_Enumeration entries.
    KV::CArray<KV::CUnicodeString> values;
    type.GetPatterns(values);
    for (const KV::CUnicodeString& pattern : values) {
        field->AddRestriction(FRK_Pattern, pattern);
    }
    type.GetEnumerations(values);
    for (const KV::CUnicodeString& enumeration : values) {
        field->AddRestriction(FRK_Enumeration, enumeration);
    }
    // The schema layer reports white space as a code while a restriction stores text, so the code
    // is turned back into the word used in the schema.
    switch (type.GetWhiteSpace()) {
    case XSWS_None:
        break;
    case XSWS_Preserve:
        field->AddRestriction(FRK_WhiteSpace, u"preserve");
        break;
    case XSWS_Replace:
        field->AddRestriction(FRK_WhiteSpace, u"replace");
        break;
    case XSWS_Collapse:
        field->AddRestriction(FRK_WhiteSpace, u"collapse");
        break;
    }
}

// Registration -----------------------------------------------------------------

namespace {

class CDocumentModelSchemaLoader : public IDocumentModelSchemaLoader {
public:
    bool HasSchema(const CXmlDomDocument* document) override { return CXMLSchemaLoader::HasSchema(document); }
    void Load(const CXmlDomDocument* document, CDocumentModel* model) override
    {
        // A new loader for each call, so the stack, the open types and the depth count of an
        // earlier or failed load cannot carry over.
        CDocumentModelLoader loader(model);
        loader.Load(document);
    }
};

} // namespace

void RegisterXmlSchemaLoader()
{
    // A static object, because the registration is given its address and uses it after this
    // function has returned. Calling again registers the same object.
    static CDocumentModelSchemaLoader loader;
    RegisterDocumentModelSchemaLoader(&loader);
}
