#pragma once
// XML Schema reading over libxml2: the stand-in for MSXML's schema cache and
// schema object model, as far as the program reads the schema of a form's
// data model.
//
// CXmlSchema::Load takes the first schema element (local name "schema" in the
// XML Schema namespace) found anywhere in a parsed DOM document, copies it
// into a document of its own, with every namespace declaration in scope at
// the original element, and has libxml2 compile the copy. That compilation
// is the gatekeeper: what libxml2 refuses is refused (a long sequence is
// compiled in pieces, with the one check that spans the pieces made here;
// see XmlSchemaGate.cpp). What it accepts is then
// read by walking the copy's elements through the handles below:
// - the global element declarations, in document order;
// - per element particle its name, "id", minOccurs and maxOccurs
//   ("unbounded" as -1) and its type; element references ("ref"), named
//   types ("type", "base") and group references resolve within the one
//   schema;
// - per complex type its content type and its content model (sequence, all
//   or choice with their occurrences and particles);
// - per simple type its derivation, base types, facets, patterns,
//   enumerations and whiteSpace, as its own restriction states them (facets
//   inherited from base types are not reported).
// Items the walk does not know (a particle that is neither an element, a
// wildcard nor a model group; a reference that names nothing) are reported
// as the kind Unknown, for the caller to refuse.
//
// Outside input. The DOM parse (XmlDom.h) has already refused document type
// declarations and never reached the network. A schema that holds an import,
// include or redefine is refused before it is compiled, and while libxml2
// compiles, an external-entity loader refuses every load: compiling never
// opens a file or a connection. A schema whose elements nest more than 2048
// levels is refused too: libxml2 copies and compiles by recursion.
//
// Lifetime: item handles share the copied schema with the CXmlSchema that
// made them; they stay valid after it is loaded again or destroyed. Handles
// are small values. Everything runs on one thread (the entity loader is
// libxml2's process-wide one, replaced only while compiling).
#include "XmlDom.h"

#include "kv/Array.h"
#include "kv/String.h"

#include <memory>

// The namespace name of the W3C XML Schema recommendation of 2001.
extern const char16_t* const XmlSchemaNamespaceName;

// The copied schema and its indexes (private to this layer).
class CXmlSchemaTree;

enum TXmlSchemaParticleKind {
    XSPK_Element,
    // An element wildcard ("any").
    XSPK_Any,
    XSPK_Sequence,
    XSPK_All,
    XSPK_Choice,
    XSPK_Unknown,
};

enum TXmlSchemaTypeKind {
    XSTK_Complex,
    // A simple type the schema defines.
    XSTK_Simple,
    // A type of the XML Schema namespace (also "anyType" and
    // "anySimpleType"), named by its local name.
    XSTK_BuiltIn,
    XSTK_Unknown,
};

enum TXmlSchemaContentType {
    XSCT_Empty,
    XSCT_TextOnly,
    XSCT_ElementOnly,
    XSCT_Mixed,
};

// How a simple type is derived.
enum TXmlSchemaDerivation {
    XSDM_None,
    XSDM_Restriction,
    XSDM_List,
    XSDM_Union,
};

// The whiteSpace facet; none when the type's restriction does not state one.
enum TXmlSchemaWhiteSpace {
    XSWS_None = -1,
    XSWS_Preserve = 0,
    XSWS_Replace = 1,
    XSWS_Collapse = 2,
};

// The facets with one value each.
enum TXmlSchemaFacet {
    XSF_MinExclusive,
    XSF_MinInclusive,
    XSF_MaxExclusive,
    XSF_MaxInclusive,
    XSF_Length,
    XSF_MinLength,
    XSF_MaxLength,
    XSF_TotalDigits,
    XSF_FractionDigits,
};

class CXmlSchemaParticle;

// A type: complex, simple, built-in or unknown. A null handle is no type.
class CXmlSchemaType {
public:
    CXmlSchemaType() = default;

    bool IsNull() const { return !present; }
    TXmlSchemaTypeKind GetKind() const { return kind; }
    // The name of a named or built-in type (local name); empty for an
    // anonymous one.
    KV::CUnicodeString GetName() const;
    // The same type of the same schema (identity, for finding cycles).
    const void* GetKey() const { return node; }

    // Complex types. Content without particles, or whose particle can never
    // hold an element, is empty (or text only for simple content); the content
    // model is then a null handle. A complex type derived by extension of
    // another has the base's content model followed by its own, in a sequence
    // occurring once, when both have one.
    TXmlSchemaContentType GetContentType() const;
    CXmlSchemaParticle GetContentModel() const;

    // Simple types the schema defines (built-in types report none of this).
    TXmlSchemaDerivation GetDerivation() const;
    // The base of a restriction (one type); the member types of a union, in
    // order; none for a list.
    void GetBaseTypes(KV::CArray<CXmlSchemaType>& types) const;
    // The value of the facet as written in the type's restriction; false when
    // it states none.
    bool GetFacet(TXmlSchemaFacet facet, KV::CUnicodeString& value) const;
    // The values of the pattern and of the enumeration facets, in order.
    void GetPatterns(KV::CArray<KV::CUnicodeString>& values) const;
    void GetEnumerations(KV::CArray<KV::CUnicodeString>& values) const;
    TXmlSchemaWhiteSpace GetWhiteSpace() const;

private:
    friend struct CXmlSchemaWalk;

    std::shared_ptr<CXmlSchemaTree> tree;
    bool present = false;
    TXmlSchemaTypeKind kind = XSTK_Unknown;
    // The complexType or simpleType element; null for built-in types.
    void* node = nullptr;
    KV::CUnicodeString builtIn;
};

// A particle: an element, a wildcard or a model group, with the occurrences
// of its place. A null handle is no particle.
class CXmlSchemaParticle {
public:
    CXmlSchemaParticle() = default;

    bool IsNull() const { return !present; }
    TXmlSchemaParticleKind GetKind() const { return kind; }
    int GetMinOccurs() const;
    // -1 for "unbounded".
    int GetMaxOccurs() const;
    // The "id" of the element declaration or of the model group; empty
    // without one.
    KV::CUnicodeString GetId() const;

    // Elements: the declared name (a reference gives the referenced
    // declaration's name, id and type, and its own occurrences).
    KV::CUnicodeString GetName() const;
    // An element without a type of its own has "anyType".
    CXmlSchemaType GetType() const;

    // Model groups: the particles in order.
    void GetParticles(KV::CArray<CXmlSchemaParticle>& particles) const;

private:
    friend struct CXmlSchemaWalk;

    std::shared_ptr<CXmlSchemaTree> tree;
    bool present = false;
    TXmlSchemaParticleKind kind = XSPK_Unknown;
    // The declaration or compositor element.
    void* node = nullptr;
    // The element whose minOccurs and maxOccurs apply (a reference's own);
    // null for occurrences of 1 and 1.
    void* occursNode = nullptr;
    // A content model put together from an extension: its base type's
    // content model followed by the extension's own particle.
    void* extension = nullptr;
};

enum TXmlSchemaLoadResult {
    XSLR_Compiled,
    XSLR_NoSchema,
    // libxml2 refused the schema, or it reaches outside the document.
    XSLR_Refused,
};

// A compiled schema and the walk over it.
class CXmlSchema {
public:
    CXmlSchema();
    ~CXmlSchema();
    CXmlSchema(const CXmlSchema&) = delete;
    CXmlSchema& operator=(const CXmlSchema&) = delete;

    // The first schema element anywhere in the document, in document order;
    // null when it holds none (or nothing is loaded).
    static CXmlDomNode FindSchemaNode(const CXmlDomDocument& document);

    // Finds, copies and compiles the schema of the document. Only a compiled
    // schema replaces the one held; no memory is CMemoryException.
    TXmlSchemaLoadResult Load(const CXmlDomDocument& document);

    // The global element declarations, in document order (none before a load).
    void GetElements(KV::CArray<CXmlSchemaParticle>& elements) const;

private:
    std::shared_ptr<CXmlSchemaTree> tree;
};
