#pragma once
// The libxml2 tree behind the DOM handles of XmlDom.h. Not for use outside
// platform/xml: the parts of this layer that work on libxml2's own tree
// (reading, and XML Schema) reach it through CXmlDomAccess.
#include "XmlDom.h"
#include "XmlLibrary.h"

#include <libxml/tree.h>

#include <string>
#include <string_view>

// libxml2's text as a view (empty for null).
inline std::string_view XmlTextView(const xmlChar* text)
{
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// The value of the element's attribute of that name without namespace (as
// xmlGetNoNsProp gives it); false when there is none or the node is no
// element. The schema walk reads several attributes of every particle, so a
// value that is one text node (as the DOM parse leaves every value: it
// substitutes no entities and reads no DTD defaults) is read in place instead
// of copied. No memory is CMemoryException.
bool XmlAttributeValue(const xmlNode* node, std::string_view name, std::string& value);

// Owns one parsed libxml2 document; freed with the last handle that shares it.
class CXmlDomTree {
public:
    explicit CXmlDomTree(xmlDocPtr document) : document(document) {}
    ~CXmlDomTree() { XmlLibrary::Xml().xmlFreeDoc(document); }
    CXmlDomTree(const CXmlDomTree&) = delete;
    CXmlDomTree& operator=(const CXmlDomTree&) = delete;

    xmlDocPtr Document() const { return document; }

private:
    xmlDocPtr document;
};

// The libxml2 objects behind the handles, and handles made from them.
struct CXmlDomAccess {
    // Null while nothing is loaded.
    static xmlDocPtr Document(const CXmlDomDocument& document)
    {
        return document.tree ? document.tree->Document() : nullptr;
    }
    // The node of a handle; an internal error for a null handle.
    static xmlNodePtr Node(const CXmlDomNode& node) { return static_cast<xmlNodePtr>(node.require()); }
    // A handle to a node of the tree of an existing handle (null for null).
    static CXmlDomNode MakeNode(const CXmlDomNode& sameTree, xmlNodePtr node)
    {
        return node == nullptr ? CXmlDomNode() : CXmlDomNode(sameTree.tree, node);
    }
};
