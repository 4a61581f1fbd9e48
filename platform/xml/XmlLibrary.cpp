// Loading libxml2's functions on first use (XmlLibrary.h).
#include "XmlLibrary.h"

#include "kv/Errors.h"
#include "kv/LibraryOnFirstUse.h"


namespace XmlLibrary {

namespace {

// libxml2 with every function the layer calls, or null with standard error
// saying why.
const CXmlFunctions* loadXml()
{
    void* handle = KV::OpenLibraryOnFirstUse(VELMORA_LIBXML2_SONAME, "XML documents");
    if (handle == nullptr) {
        return nullptr;
    }
    static CXmlFunctions functions;
#define VELMORA_XML_LOOKUP(name)                                                                                       \
    if (!KV::FindLibrarySymbol(handle, VELMORA_LIBXML2_SONAME, #name, functions.name)) {                              \
        return nullptr;                                                                                                \
    }
    VELMORA_XML_FUNCTIONS(VELMORA_XML_LOOKUP)
#undef VELMORA_XML_LOOKUP
    // xmlFree is a variable holding the library's free function.
    if (!KV::FindLibrarySymbol(handle, VELMORA_LIBXML2_SONAME, "xmlFree", functions.freeFunction)) {
        return nullptr;
    }
    return &functions;
}

} // namespace

const CXmlFunctions& Xml()
{
    // Tried once: a missing library stays missing for the process.
    static const CXmlFunctions* const functions = loadXml();
    if (functions == nullptr) {
        KV::ThrowFileException(KV::FE_Generic, KV::CUnicodeString(u"" VELMORA_LIBXML2_SONAME));
    }
    return *functions;
}

} // namespace XmlLibrary
