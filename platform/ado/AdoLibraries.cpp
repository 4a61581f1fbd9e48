// Loading SQLite's and unixODBC's functions on first use (AdoLibraries.h).
#include "AdoLibraries.h"

#include "kv/LibraryOnFirstUse.h"

namespace Ado {

namespace {

// The library's handle, or null with standard error saying why.
void* openLibrary(const char* soName)
{
    return KV::OpenLibraryOnFirstUse(soName, "the database layer");
}

#define VELMORA_LIBRARY_LOOKUP(name)                                                                                   \
    if (!KV::FindLibrarySymbol(handle, soName, #name, functions.name)) {                                               \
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
