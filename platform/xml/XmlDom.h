#pragma once
// The XML document object model the program reads XML through: the stand-in
// for MSXML's DOM document, nodes and node lists, over libxml2.
//
// A document (CXmlDomDocument) is parsed whole from a file or from bytes and
// then read through node handles (CXmlDomNode) and lists of them
// (CXmlDomNodeList). Nothing here changes a document; the program writes XML
// through its own element tree (Shared/XmlElement.h).
//
// What reading offers, as the readers of the XML form description, of the
// formatted-text description and of XML Schema use it:
// - the document node, and from any node its first child and next sibling,
//   each node with its type and name ("xsd:element" with its prefix; "#text",
//   "#document" ... for the other kinds);
// - a node's text: the text of the node and all its descendants joined, as
//   the document holds it (white space is kept, also text of white space only);
// - an attribute's value by its name as written (with its prefix);
// - the first child element of a name and all child elements of a name in
//   document order (SelectSingleNode, SelectNodes). The name is compared
//   exactly, case-sensitively, with the prefix as written; it is a name, not a
//   path expression.
//
// Outside input. Parsing never reads anything but the bytes it is given:
// nothing is fetched from the network, no external DTD or entity is loaded,
// and a document that holds a document type declaration ("<!DOCTYPE") is
// refused as soon as the parser meets it, so that no declaration can reach
// outside the document or make it expand (entity references and attribute
// defaults) without bound. The descriptions the program reads never hold one.
// The character references and the five predefined entities ("&amp;" ...)
// are part of the text and read as usual.
//
// Errors are the foundation library's exceptions:
// - a file that cannot be read: CFileException with its name;
// - bytes that are not a well-formed XML document: ERR_XML_NOT_WELL_FORMED
//   (source name, line, column);
// - a document type declaration: ERR_XML_DOCTYPE_NOT_ALLOWED (source name,
//   line);
// - no memory: CMemoryException;
// - asking a null handle anything but IsNull, or a list for an item outside
//   it: an internal error (a fault of the caller).
// A failed load leaves the document as it was.
//
// Lifetime: a node handle or node list shares the parsed tree with its
// document; it stays valid after the document is loaded again or destroyed,
// and the tree is freed with the last of them. Handles are small values;
// copy them freely. Everything runs on one thread.
#include "kv/Array.h"
#include "kv/String.h"

#include <cstddef>
#include <memory>

// The parsed tree of a document (private to this layer; see XmlDomPrivate.h).
class CXmlDomTree;

// Node types, as MSXML numbers them.
enum TXmlDomNodeType {
    XDNT_Element = 1,
    XDNT_Attribute = 2,
    XDNT_Text = 3,
    XDNT_CDataSection = 4,
    XDNT_EntityReference = 5,
    XDNT_Entity = 6,
    XDNT_ProcessingInstruction = 7,
    XDNT_Comment = 8,
    XDNT_Document = 9,
    XDNT_DocumentType = 10,
    XDNT_DocumentFragment = 11,
    XDNT_Notation = 12,
};

class CXmlDomNodeList;

// A handle to one node of a parsed document, or null.
class CXmlDomNode {
public:
    // A null handle.
    CXmlDomNode() = default;

    bool IsNull() const { return node == nullptr; }

    TXmlDomNodeType GetNodeType() const;
    // The qualified name of an element or attribute ("xsd:schema"); "#text",
    // "#cdata-section", "#comment" and "#document" for those kinds; the target
    // of a processing instruction.
    KV::CUnicodeString GetNodeName() const;
    // The text of the node and its descendants, in document order.
    KV::CUnicodeString GetText() const;

    // Null when there is none.
    CXmlDomNode GetFirstChild() const;
    CXmlDomNode GetNextSibling() const;

    // The value of the attribute of that qualified name; false (value
    // untouched) when the node has none. A node other than an element has no
    // attributes.
    bool GetAttribute(const KV::CUnicodeString& name, KV::CUnicodeString& value) const;
    bool HasAttribute(const KV::CUnicodeString& name) const;

    // The first child element of that qualified name; null when there is none.
    CXmlDomNode SelectSingleNode(const KV::CUnicodeString& name) const;
    // All child elements of that qualified name, in document order (an empty
    // list when there is none).
    CXmlDomNodeList SelectNodes(const KV::CUnicodeString& name) const;

    // The same node of the same tree.
    bool operator==(const CXmlDomNode& other) const { return node == other.node; }

private:
    friend class CXmlDomDocument;
    friend class CXmlDomNodeList;
    friend struct CXmlDomAccess;

    CXmlDomNode(std::shared_ptr<CXmlDomTree> tree, void* node) : tree(std::move(tree)), node(node) {}
    // The node, or an internal error for a null handle.
    void* require() const;

    std::shared_ptr<CXmlDomTree> tree;
    void* node = nullptr;
};

// Nodes in document order, as SelectNodes finds them.
class CXmlDomNodeList {
public:
    CXmlDomNodeList() = default;

    int GetLength() const { return nodes.Size(); }
    bool IsEmpty() const { return nodes.IsEmpty(); }
    // index 0 .. length - 1; any other index is an internal error.
    CXmlDomNode GetItem(int index) const;

private:
    friend class CXmlDomNode;

    std::shared_ptr<CXmlDomTree> tree;
    KV::CArray<void*> nodes;
};

// A parsed XML document; empty until a load succeeds.
class CXmlDomDocument {
public:
    CXmlDomDocument();
    ~CXmlDomDocument();
    CXmlDomDocument(const CXmlDomDocument&) = delete;
    CXmlDomDocument& operator=(const CXmlDomDocument&) = delete;

    // Parses the file (errors above; the path names the document in them).
    void LoadFile(const KV::CUnicodeString& path);
    // Parses the bytes; the encoding comes from a byte-order mark or the XML
    // declaration, UTF-8 without either. sourceName names the document in
    // error messages.
    void LoadBytes(const void* data, std::size_t length, const KV::CUnicodeString& sourceName);

    bool IsLoaded() const { return tree != nullptr; }
    // The document node (type XDNT_Document); null while nothing is loaded.
    CXmlDomNode GetDocumentNode() const;
    // The root element; null while nothing is loaded.
    CXmlDomNode GetDocumentElement() const;

private:
    friend struct CXmlDomAccess;

    std::shared_ptr<CXmlDomTree> tree;
};
