// Parsing with libxml2 and the node handles over its tree (see XmlDom.h).
#include "XmlDomPrivate.h"
#include "XmlLibrary.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <string>
#include <string_view>

using KV::CUnicodeString;

namespace {

// No network, no entity substitution, no DTD loaded or applied, no reports on
// stderr (errors are read from the context). The text-size limits are lifted
// (XML_PARSE_HUGE): the form description carries pictures as long hex texts,
// and with every document type declaration refused nothing can expand, so
// the input's own size bounds the tree.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// What the parse of one document met; reached from the SAX callbacks.
struct CParseState {
    // Tells a parse that refuseDoctype stopped from one that failed by itself; parse() tests it
    // before it looks at well-formedness.
    bool doctypeMet = false;
    int doctypeLine = 0;
};

// The SAX callback is handed only the parser context, so parse() points this at its local state
// for the read and resets it afterwards. Being per thread, parses on different threads do not see
// each other's state.
thread_local CParseState* currentParse = nullptr;

// The SAX callback of "<!DOCTYPE": called before the internal subset is read,
// so stopping here leaves every declaration unread.
void refuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (currentParse != nullptr) {
        currentParse->doctypeMet = true;
        currentParse->doctypeLine = XmlLibrary::Xml().xmlSAX2GetLineNumber(context);
    }
    XmlLibrary::Xml().xmlStopParser(parser);
}

// Errors are taken from the context after the parse; nothing is printed.
void ignoreError(void*, xmlErrorPtr) {}

// Freeing a parser context does not free the document it built, so parse() handles the xmlDocPtr
// separately.
struct CParserContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { XmlLibrary::Xml().xmlFreeParserCtxt(context); }
};

CUnicodeString fromXmlText(const xmlChar* text)
{
    return CUnicodeString::FromUtf8(XmlTextView(text));
}

// Whether prefix:local (or local without a prefix) is the name.
bool isQualifiedName(const xmlNs* ns, const xmlChar* local, std::string_view name)
{
    // Prefixes are compared as written, not by namespace URI: the same namespace bound to another
    // prefix does not match. An element in a default namespace has an ns without a prefix, so its
    // bare local name is enough.
    const std::string_view localName = XmlTextView(local);
    if (ns == nullptr || ns->prefix == nullptr) {
        return localName == name;
    }
    const std::string_view prefix = XmlTextView(ns->prefix);
    // The size test comes first because it keeps the index and the substr calls within the name.
    // For prefix "a" and local "bc", the name "a:bc" has 1 + 1 + 2 = 4 characters, name[1] is the
    // colon and the rest from 2 is "bc".
    return name.size() == prefix.size() + 1 + localName.size() && name.substr(0, prefix.size()) == prefix &&
        name[prefix.size()] == ':' && name.substr(prefix.size() + 1) == localName;
}

CUnicodeString qualifiedName(const xmlNs* ns, const xmlChar* local)
{
    if (ns == nullptr || ns->prefix == nullptr) {
        return fromXmlText(local);
    }
    return fromXmlText(ns->prefix) + u':' + fromXmlText(local);
}

bool isElementNamed(const xmlNode* node, std::string_view name)
{
    return node->type == XML_ELEMENT_NODE && isQualifiedName(node->ns, node->name, name);
}

// The attribute of that qualified name, or null.
xmlAttrPtr findAttribute(const xmlNode* node, const CUnicodeString& name)
{
    // The attribute list exists only in element nodes; a document or an attribute is a different
    // struct behind the same pointer type, without that field.
    if (node->type != XML_ELEMENT_NODE) {
        return nullptr;
    }
    const std::string wanted = name.ToUtf8();
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (isQualifiedName(attribute->ns, attribute->name, wanted)) {
            return attribute;
        }
    }
    return nullptr;
}

// The text content of a node; only nodes that hold no text may give none.
CUnicodeString contentOf(const xmlNode* node)
{
    // libxml2 returns a new string that has to be freed with its own allocator. For an element it
    // joins the text of all descendants, not just of the direct children.
    xmlChar* content = XmlLibrary::Xml().xmlNodeGetContent(node);
    if (content == nullptr) {
        // For the kinds that can hold text a null is taken as a failed allocation; for the rest it
        // just means an empty text.
        switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_DOCUMENT_NODE:
            throw KV::CMemoryException();
        default:
            return CUnicodeString();
        }
    }
    CUnicodeString text = fromXmlText(content);
    XmlLibrary::Free(content);
    return text;
}

// A parsed document, or an error that says why there is none.
xmlDocPtr parse(const void* data, std::size_t length, const CUnicodeString& sourceName)
{
    // xmlCtxtReadMemory takes its size as an int, so a longer input is refused before the cast
    // below could cut it.
    if (length > static_cast<std::size_t>(INT_MAX)) {
        KV::ThrowFileException(KV::FE_Generic, sourceName);
    }
    XmlLibrary::Xml().xmlInitParser();
    std::unique_ptr<xmlParserCtxt, CParserContextDeleter> context(XmlLibrary::Xml().xmlNewParserCtxt());
    if (context == nullptr || context->sax == nullptr) {
        throw KV::CMemoryException();
    }
    // The handler table belongs to this context, so replacing entries affects no other parse. Both
    // must be set before the read starts.
    context->sax->internalSubset = refuseDoctype;
    context->sax->serror = ignoreError;

    CParseState state;
    currentParse = &state;
    const std::string url = sourceName.ToUtf8();
    xmlDocPtr document = XmlLibrary::Xml().xmlCtxtReadMemory(context.get(), static_cast<const char*>(data), static_cast<int>(length),
        url.c_str(), nullptr, ParseOptions);
    currentParse = nullptr;

    // Comes before the general check because a stopped parse may give a partial tree or none, and
    // neither is to be reported as a plain syntax error. xmlFreeDoc accepts null.
    if (state.doctypeMet) {
        XmlLibrary::Xml().xmlFreeDoc(document);
        KV::GenerateCheck(KV::CError("ERR_XML_DOCTYPE_NOT_ALLOWED"), sourceName, KV::UnicodeStr(state.doctypeLine));
    }
    // A prefix without a namespace declaration is an error too, as in every
    // namespace-aware DOM.
    if (document == nullptr || !context->wellFormed || !context->nsWellFormed) {
        // The tree is freed first, as GenerateCheck is expected to leave by an exception. The
        // error stays readable because it is kept in the context, which lives until the function
        // ends.
        XmlLibrary::Xml().xmlFreeDoc(document);
        const xmlError* error = XmlLibrary::Xml().xmlCtxtGetLastError(context.get());
        if (error != nullptr && error->code == XML_ERR_NO_MEMORY) {
            throw KV::CMemoryException();
        }
        const int line = error != nullptr ? error->line : 0;
        // For parser errors libxml2 keeps the column in int2. Line and column are both 0 when the
        // context recorded no error.
        const int column = error != nullptr ? error->int2 : 0;
        KV::GenerateCheck(KV::CError("ERR_XML_NOT_WELL_FORMED"), sourceName, KV::UnicodeStr(line),
            KV::UnicodeStr(column));
    }
    // The caller owns the document from here and has to free it or hand it on.
    return document;
}

} // namespace

// ---------------------------------------------------------------------------
// Nodes

void* CXmlDomNode::require() const
{
    KV_ASSERT(node != nullptr);
    return node;
}

// Reading any node as an xmlNode works because libxml2's node structs, documents and attributes
// included, begin with the same fields: type, name, children, siblings. The kinds listed first
// have numbers above 12, outside the range that maps straight to the DOM's; a comment, for one, is
// 8 in both.
TXmlDomNodeType CXmlDomNode::GetNodeType() const
{
    const auto* self = static_cast<const xmlNode*>(require());
    switch (self->type) {
    case XML_HTML_DOCUMENT_NODE:
        return XDNT_Document;
    case XML_DTD_NODE:
        return XDNT_DocumentType;
    case XML_ENTITY_DECL:
        return XDNT_Entity;
    default:
        // libxml2 numbers the kinds 1 to 12 as the DOM does.
        KV_ASSERT(self->type >= XML_ELEMENT_NODE && self->type <= XML_NOTATION_NODE);
        return static_cast<TXmlDomNodeType>(self->type);
    }
}

// Text, comment and document nodes need the fixed DOM names, since libxml2 keeps its own words or
// a document's file name in that field. The default serves kinds whose stored name is the DOM
// name, such as a processing instruction's target.
CUnicodeString CXmlDomNode::GetNodeName() const
{
    const auto* self = static_cast<const xmlNode*>(require());
    switch (self->type) {
    case XML_ELEMENT_NODE:
        return qualifiedName(self->ns, self->name);
    case XML_ATTRIBUTE_NODE:
        return qualifiedName(reinterpret_cast<const xmlAttr*>(self)->ns, self->name);
    case XML_TEXT_NODE:
        return CUnicodeString(u"#text");
    case XML_CDATA_SECTION_NODE:
        return CUnicodeString(u"#cdata-section");
    case XML_COMMENT_NODE:
        return CUnicodeString(u"#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return CUnicodeString(u"#document");
    case XML_DOCUMENT_FRAG_NODE:
        return CUnicodeString(u"#document-fragment");
    default:
        return fromXmlText(self->name);
    }
}

CUnicodeString CXmlDomNode::GetText() const
{
    return contentOf(static_cast<const xmlNode*>(require()));
}

// The new handle carries the same tree as this one. Blank text is kept by the parse options, so in
// "<a> <b/></a>" the first child of a is a #text node, not b. Without children the result is an
// empty handle, on which require() asserts.
CXmlDomNode CXmlDomNode::GetFirstChild() const
{
    const auto* self = static_cast<const xmlNode*>(require());
    return self->children == nullptr ? CXmlDomNode() : CXmlDomNode(tree, self->children);
}

CXmlDomNode CXmlDomNode::GetNextSibling() const
{
    const auto* self = static_cast<const xmlNode*>(require());
    return self->next == nullptr ? CXmlDomNode() : CXmlDomNode(tree, self->next);
}

// When the attribute is missing, value keeps what it held, so a caller can preset a default.
bool CXmlDomNode::GetAttribute(const CUnicodeString& name, CUnicodeString& value) const
{
    const xmlAttrPtr attribute = findAttribute(static_cast<const xmlNode*>(require()), name);
    if (attribute == nullptr) {
        return false;
    }
    value = contentOf(reinterpret_cast<const xmlNode*>(attribute));
    return true;
}

bool CXmlDomNode::HasAttribute(const CUnicodeString& name) const
{
    return findAttribute(static_cast<const xmlNode*>(require()), name) != nullptr;
}

// The name is a plain qualified name, not an XPath expression: only direct children are compared,
// the first match in document order wins, and a path such as "a/b" finds nothing.
CXmlDomNode CXmlDomNode::SelectSingleNode(const CUnicodeString& name) const
{
    const auto* self = static_cast<const xmlNode*>(require());
    const std::string wanted = name.ToUtf8();
    for (xmlNodePtr child = self->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, wanted)) {
            return CXmlDomNode(tree, child);
        }
    }
    return CXmlDomNode();
}

// Matches the same way as SelectSingleNode but collects every direct child of the name in document
// order. The list stores bare node pointers, so it takes the tree along for the handles GetItem
// makes; no match gives an empty list.
CXmlDomNodeList CXmlDomNode::SelectNodes(const CUnicodeString& name) const
{
    const auto* self = static_cast<const xmlNode*>(require());
    const std::string wanted = name.ToUtf8();
    CXmlDomNodeList list;
    list.tree = tree;
    for (xmlNodePtr child = self->children; child != nullptr; child = child->next) {
        if (isElementNamed(child, wanted)) {
            list.nodes.Add(child);
        }
    }
    return list;
}

CXmlDomNode CXmlDomNodeList::GetItem(int index) const
{
    KV_ASSERT(index >= 0 && index < nodes.Size());
    return CXmlDomNode(tree, nodes[index]);
}

// ---------------------------------------------------------------------------
// Documents

CXmlDomDocument::CXmlDomDocument() = default;
CXmlDomDocument::~CXmlDomDocument() = default;

void CXmlDomDocument::LoadFile(const CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    const std::int64_t length = file.GetLength();
    // Checked before the casts below, since Read counts in int.
    if (length > INT_MAX) {
        KV::ThrowFileException(KV::FE_Generic, path);
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const int read = file.Read(bytes.data(), static_cast<int>(length));
    // A short read is an error, so a truncated text never reaches the parser. An empty file passes
    // here and is refused there as not well-formed.
    if (read != length) {
        KV::ThrowFileException(KV::FE_EndOfFile, path);
    }
    LoadBytes(bytes.data(), bytes.size(), path);
}

// The tree is replaced only after a successful parse; when parse() throws, the document loaded
// before stays in place.
void CXmlDomDocument::LoadBytes(const void* data, std::size_t length, const CUnicodeString& sourceName)
{
    xmlDocPtr document = parse(data, length, sourceName);
    try {
        // Until the CXmlDomTree stands nothing else owns the parsed document, so a failure to make
        // it has to free the document here.
        tree = std::make_shared<CXmlDomTree>(document);
    } catch (...) {
        XmlLibrary::Xml().xmlFreeDoc(document);
        throw;
    }
}

CXmlDomNode CXmlDomDocument::GetDocumentNode() const
{
    if (!tree) {
        return CXmlDomNode();
    }
    return CXmlDomNode(tree, tree->Document());
}

// Finds the root element even when comments or processing instructions precede it, unlike the
// first child of the document node. Before a load the handle is empty.
CXmlDomNode CXmlDomDocument::GetDocumentElement() const
{
    if (!tree) {
        return CXmlDomNode();
    }
    xmlNodePtr root = XmlLibrary::Xml().xmlDocGetRootElement(tree->Document());
    return root == nullptr ? CXmlDomNode() : CXmlDomNode(tree, root);
}

// Unlike GetAttribute this accepts a null node and matches only attributes without a namespace:
// "id" does not find "x:id", and asking for "x:id" finds nothing either. The value stays unchanged
// when false is returned.
bool XmlAttributeValue(const xmlNode* node, std::string_view name, std::string& value)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return false;
    }
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns != nullptr || XmlTextView(attribute->name) != name) {
            continue;
        }
        const xmlNode* text = attribute->children;
        // An empty value has no child node and a simple one has a single text node, so both are
        // copied directly without a temporary libxml2 string.
        if (text == nullptr || (text->next == nullptr && text->type == XML_TEXT_NODE)) {
            value.assign(XmlTextView(text == nullptr ? nullptr : text->content));
            return true;
        }
        // A value split over several nodes is joined into a new string; the final 1 asks for
        // entity references to be replaced by their text. The list is not empty here, so null is
        // treated as a failed allocation.
        xmlChar* joined = XmlLibrary::Xml().xmlNodeListGetString(node->doc, attribute->children, 1);
        if (joined == nullptr) {
            throw KV::CMemoryException();
        }
        value.assign(reinterpret_cast<const char*>(joined));
        XmlLibrary::Free(joined);
        return true;
    }
    return false;
}
