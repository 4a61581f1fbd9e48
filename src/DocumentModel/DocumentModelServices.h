#pragma once
// What the data model asks of the layers above it, each registered at
// start-up by the library that provides it: the blocks bound to a field (the
// form document's index and the blocks themselves) and the XML Schema loader.
// Until a registration is made, the model answers without them where it can.
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"

class CDocumentModel;
class CFormFile;
// The DOM document of the XML layer (xml/XmlDom.h); the model only hands it
// to the loader.
class CXmlDomDocument;

// A block bound to a field, as its field's occurrences count it: the page that
// holds it (its integer identifier and its own occurrences). The blocks of the
// form model implement it.
class IFieldOccurrenceBlock {
public:
    virtual ~IFieldOccurrenceBlock() = default;
    virtual int GetPageTag() const = 0;
    virtual int GetPageMinOccurs() const = 0;
    virtual int GetPageMaxOccurs() const = 0;
};

// The form document as its data model reads it; the form document registers
// it at start-up.
class IDocumentModelOwnerServices {
public:
    virtual ~IDocumentModelOwnerServices() = default;
    // Empties the array, then appends every block the form file's index holds
    // under the UID, in index order.
    virtual void GetFieldBlocks(CFormFile* formFile, const KV::CUnicodeString& uid,
        KV::CArray<KV::IObject*>& blocks) = 0;
};
void RegisterDocumentModelOwnerServices(IDocumentModelOwnerServices* services);
IDocumentModelOwnerServices* GetDocumentModelOwnerServices();

// The XML Schema loader (XMLSchemaLoader.h registers it at start-up).
class IDocumentModelSchemaLoader {
public:
    virtual ~IDocumentModelSchemaLoader() = default;
    // Whether the document holds an XML Schema element anywhere.
    virtual bool HasSchema(const CXmlDomDocument* document) = 0;
    // Builds the model's tree from that schema (clearing the model when its
    // root element is met); failures are exceptions of the foundation library,
    // refusals of the schema checked errors. The model may be left half
    // built: CDocumentModel::LoadFromXmlSchema passes a fresh one.
    virtual void Load(const CXmlDomDocument* document, CDocumentModel* model) = 0;
};
void RegisterDocumentModelSchemaLoader(IDocumentModelSchemaLoader* loader);
IDocumentModelSchemaLoader* GetDocumentModelSchemaLoader();
