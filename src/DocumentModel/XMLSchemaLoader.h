#pragma once
// Loading the data model from an XML Schema: the walk over a compiled schema
// (CXMLSchemaLoader) and the callbacks that build the tree from it
// (CDocumentModelLoader).
//
// Only the subset of XML Schema that the model's own schema text uses is
// understood: one global element of a complex type; sequence and all groups,
// read in place when they occur exactly once and as an unnamed group field
// otherwise; complex elements, which become tables when their content model
// repeats and holds elements only (the rows are that model's occurrences)
// and groups otherwise; simple elements, which become fields typed from
// their (base) type, with the facets of a restriction as field restrictions.
// Attributes, annotations, identity constraints, substitution groups and
// default or fixed values are not read.
//
// Every refusal is a checked error (the seven ERR_VM_ identifiers below); a
// schema that libxml2 compiles but that cannot be mapped onto the model (an
// item the walk does not know, a type that contains itself, nesting deeper
// than a stored model may be) is ERR_VM_INCORRECT_SCHEMA. The loader fills
// the model it is given as it walks: CDocumentModel::LoadFromXmlSchema hands
// it a fresh model and keeps the result only when the whole load succeeds.
#include "DocumentModel/DocModelNode.h"
#include "kv/HashTable.h"
#include "xml/XmlSchema.h"

// The walk over the schema and its five callbacks.
class CXMLSchemaLoader {
public:
    virtual ~CXMLSchemaLoader() = default;

    // Whether the document holds a schema element anywhere (a null document
    // is an internal error).
    static bool HasSchema(const CXmlDomDocument* document);
    // The first schema element of the document, null when there is none.
    static CXmlDomNode FindSchemaNode(const CXmlDomDocument* document);

    // Compiles the document's schema and walks it, calling the callbacks.
    // ERR_VM_CAN_NOT_FIND_SCHEMA_IN_DOCUMENT without schema;
    // ERR_VM_INCORRECT_SCHEMA when libxml2 refuses it or it reaches outside
    // the document; then the errors of the walk.
    void Load(const CXmlDomDocument* document);

protected:
    // A global element (its index i in schema order) whose type is complex.
    virtual void OnSchemaRoot(const KV::CUnicodeString& name, int i) = 0;
    virtual void OnSimpleElement(const KV::CUnicodeString& name, int fieldType, const KV::CUnicodeString& id,
        int minOccurs, int maxOccurs, const CXmlSchemaType& type) = 0;
    // type is a null handle for an unnamed group made of a repeated model group.
    virtual void BeginComplexElement(const KV::CUnicodeString& name, int fieldType, const KV::CUnicodeString& id,
        int minOccurs, int maxOccurs, const CXmlSchemaType& type, int rowMin, int rowMax) = 0;
    virtual void EndComplexElement() = 0;
    virtual void OnSchemaEnd() = 0;

    // The steps of the walk, in the order they call each other.
    void ReadSchema(const CXmlSchema& schema);
    void ReadRootElement(const CXmlSchemaParticle& element, int i);
    void ReadComplexType(const CXmlSchemaType& type, bool transparent);
    void ReadModelGroup(const CXmlSchemaParticle& group, bool transparent);
    void ReadParticles(const KV::CArray<CXmlSchemaParticle>& particles);
    void ReadParticle(const CXmlSchemaParticle& item);
    void ReadElement(const CXmlSchemaParticle& element);
    void ReadComplexElement(const CXmlSchemaType& type, const KV::CUnicodeString& name, const KV::CUnicodeString& id,
        int minOccurs, int maxOccurs);

private:
    // The complex types being read, outermost first: meeting one again
    // would repeat the walk without end.
    KV::CHashTable<const void*> openTypes;
    // How deep the model groups being read nest.
    int groupDepth = 0;
};

// The type code of a built-in (or any other) type: 4 for boolean; 2 for the
// decimal, floating-point and integer types; 1 for date, dateTime, time and
// the g... types; 0 for every other one (string, duration, anyURI, a simple
// type of the schema met as a base, anyType). An unknown type is
// ERR_VM_INCORRECT_SCHEMA.
int DataTypeToDocFieldType(const CXmlSchemaType& type);
// A simple type of the schema: the type code of its base when it has
// exactly one, 0 otherwise.
int SimpleTypeToDocFieldType(const CXmlSchemaType& type);
// Whether a complex type describes table rows: its content model is a
// sequence or all group occurring more than once (an unbounded one is no
// table) and holding elements only.
bool IsTableContentModel(const CXmlSchemaType& type);

// Builds the tree of a document model from the walk.
class CDocumentModelLoader : public CXMLSchemaLoader {
public:
    // The model to fill (required); it is cleared when the root element is met.
    explicit CDocumentModelLoader(CDocumentModel* model);
    ~CDocumentModelLoader() override;

    // Adds the facets of a simple type's restriction to the field, in this
    // order: maxExclusive, maxInclusive, minExclusive, minInclusive, length,
    // maxLength, minLength, totalDigits, fractionDigits, the patterns, the
    // enumeration values, whiteSpace.
    static void ReadRestrictions(const CXmlSchemaType& type, CDocField* field);

protected:
    void OnSchemaRoot(const KV::CUnicodeString& name, int i) override;
    void OnSimpleElement(const KV::CUnicodeString& name, int fieldType, const KV::CUnicodeString& id, int minOccurs,
        int maxOccurs, const CXmlSchemaType& type) override;
    void BeginComplexElement(const KV::CUnicodeString& name, int fieldType, const KV::CUnicodeString& id,
        int minOccurs, int maxOccurs, const CXmlSchemaType& type, int rowMin, int rowMax) override;
    void EndComplexElement() override;
    void OnSchemaEnd() override;

private:
    // The group being filled: the top of the stack.
    CDocModelNode* currentGroup() const;
    // A new node of the type, named from the element name, with the id and
    // occurrences, added to the current group. A non-empty id that a node of
    // the model already has is ERR_VM_FIELDS_WITH_SAME_IDENTIFICATOR.
    CDocModelNode* addNode(int fieldType, const KV::CUnicodeString& elementName, const KV::CUnicodeString& id,
        int minOccurs, int maxOccurs);

    CDocumentModel* model;
    KV::CArray<CDocModelNode*> stack;
};

// Registers the schema loader of this file as the data model's
// (DocumentModelServices.h); the program does it at start-up.
void RegisterXmlSchemaLoader();
