#pragma once
// Inside the XML layer: libxml2's functions. libxml2 is not linked into the
// program: it is loaded by its shared-object name with the first XML document
// read, made or checked against a schema, which nothing at start needs. Its
// calls go through Xml(). Not for use outside platform/xml.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace XmlLibrary {

#define VELMORA_XML_FUNCTIONS(X)                                                                                       \
    X(xmlInitParser)                                                                                                   \
    X(xmlNewParserCtxt)                                                                                                \
    X(xmlFreeParserCtxt)                                                                                               \
    X(xmlCtxtReadMemory)                                                                                               \
    X(xmlCtxtGetLastError)                                                                                             \
    X(xmlStopParser)                                                                                                   \
    X(xmlSAX2GetLineNumber)                                                                                            \
    X(xmlGetExternalEntityLoader)                                                                                      \
    X(xmlSetExternalEntityLoader)                                                                                      \
    X(xmlNewDoc)                                                                                                       \
    X(xmlFreeDoc)                                                                                                      \
    X(xmlDocGetRootElement)                                                                                            \
    X(xmlDocSetRootElement)                                                                                            \
    X(xmlDocCopyNode)                                                                                                  \
    X(xmlNewDocNode)                                                                                                   \
    X(xmlFreeNode)                                                                                                     \
    X(xmlUnlinkNode)                                                                                                   \
    X(xmlNewNs)                                                                                                        \
    X(xmlSearchNs)                                                                                                     \
    X(xmlGetNsList)                                                                                                    \
    X(xmlNewProp)                                                                                                      \
    X(xmlNodeGetContent)                                                                                               \
    X(xmlNodeListGetString)                                                                                            \
    X(xmlSchemaNewDocParserCtxt)                                                                                       \
    X(xmlSchemaSetParserStructuredErrors)                                                                              \
    X(xmlSchemaParse)                                                                                                  \
    X(xmlSchemaFree)                                                                                                   \
    X(xmlSchemaFreeParserCtxt)                                                                                         \
    X(xmlXPathNewContext)                                                                                              \
    X(xmlXPathFreeContext)                                                                                             \
    X(xmlXPathRegisterNs)                                                                                              \
    X(xmlXPathEvalExpression)                                                                                          \
    X(xmlXPathFreeObject)

#ifdef xmlFree
#error "libxml2's xmlFree is expected as a variable, as libxml2 exports it without per-thread allocators"
#endif

struct CXmlFunctions {
#define VELMORA_XML_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_XML_FUNCTIONS(VELMORA_XML_POINTER)
#undef VELMORA_XML_POINTER
    // libxml2's deallocator, a variable of the library.
    xmlFreeFunc* freeFunction = nullptr;
};

// libxml2's functions, loaded on the first call; when it cannot be loaded,
// standard error names it and why (once) and every call raises the generic
// file error naming it.
const CXmlFunctions& Xml();

// Frees what libxml2 allocated (its xmlFree).
inline void Free(void* memory)
{
    (*Xml().freeFunction)(memory);
}

} // namespace XmlLibrary
