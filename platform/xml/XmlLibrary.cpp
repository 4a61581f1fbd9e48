// Loading libxml2's functions on first use (XmlLibrary.h).
#include "XmlLibrary.h"

#include "kv/Errors.h"

#include <dlfcn.h>

#include <cstdio>

namespace XmlLibrary {

namespace {

// libxml2 with every function the layer calls, or null with standard error
// saying why.
const CXmlFunctions* loadXml()
{
    void* handle = dlopen(VELMORA_LIBXML2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        std::fprintf(stderr, "velmora: XML documents need " VELMORA_LIBXML2_SONAME ", which could not be loaded: %s\n",
            error != nullptr ? error : "");
        return nullptr;
    }
    static CXmlFunctions functions;
#define VELMORA_XML_LOOKUP(name)                                                                                       \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                        \
    if (functions.name == nullptr) {                                                                                   \
        std::fprintf(stderr, "velmora: " VELMORA_LIBXML2_SONAME " lacks the function " #name "\n");                    \
        return nullptr;                                                                                                \
    }
    VELMORA_XML_FUNCTIONS(VELMORA_XML_LOOKUP)
#undef VELMORA_XML_LOOKUP
    functions.freeFunction = static_cast<xmlFreeFunc*>(dlsym(handle, "xmlFree"));
    if (functions.freeFunction == nullptr) {
        std::fprintf(stderr, "velmora: " VELMORA_LIBXML2_SONAME " lacks xmlFree\n");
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
