// Loading SQLite's and unixODBC's functions on first use (AdoLibraries.h).
#include "AdoLibraries.h"

#include <dlfcn.h>

#include <cstdio>

namespace Ado {

namespace {

// The library's handle, or null with standard error saying why.
void* openLibrary(const char* soName)
{
    void* handle = dlopen(soName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        std::fprintf(stderr, "velmora: the database layer needs %s, which could not be loaded: %s\n", soName,
            error != nullptr ? error : "");
    }
    return handle;
}

#define VELMORA_LIBRARY_LOOKUP(name)                                                                                   \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                        \
    if (functions.name == nullptr) {                                                                                   \
        std::fprintf(stderr, "velmora: %s lacks the function " #name "\n", soName);                                    \
        return nullptr;                                                                                                \
    }

const CSqliteFunctions* loadSqlite()
{
    const char* soName = VELMORA_SQLITE3_SONAME;
    void* handle = openLibrary(soName);
    if (handle == nullptr) {
        return nullptr;
    }
    static CSqliteFunctions functions;
    VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_LOOKUP)
    return &functions;
}

const COdbcFunctions* loadOdbc()
{
    const char* soName = VELMORA_ODBC_SONAME;
    void* handle = openLibrary(soName);
    if (handle == nullptr) {
        return nullptr;
    }
    static COdbcFunctions functions;
    VELMORA_ODBC_FUNCTIONS(VELMORA_LIBRARY_LOOKUP)
    return &functions;
}

#undef VELMORA_LIBRARY_LOOKUP

} // namespace

const CSqliteFunctions* Sqlite()
{
    // Tried once: a missing library stays missing for the process.
    static const CSqliteFunctions* const functions = loadSqlite();
    return functions;
}

const COdbcFunctions* Odbc()
{
    static const COdbcFunctions* const functions = loadOdbc();
    return functions;
}

} // namespace Ado
