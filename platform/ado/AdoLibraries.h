#pragma once
// Inside the database layer: SQLite's and unixODBC's own functions, which the
// layer calls beside Qt SQL (rows of scrollable SQLite results, ODBC catalogue
// calls). Neither library is linked into the program: each is loaded by its
// shared-object name the first time a connection of its kind needs it (Qt's
// driver of that kind has loaded it by then), so neither is mapped at start.
// Not for use outside platform/ado.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace Ado {

#define VELMORA_SQLITE_FUNCTIONS(X)                                                                                    \
    X(sqlite3_step)                                                                                                    \
    X(sqlite3_reset)                                                                                                   \
    X(sqlite3_errmsg16)                                                                                                \
    X(sqlite3_db_handle)                                                                                               \
    X(sqlite3_column_type)                                                                                             \
    X(sqlite3_column_int64)                                                                                            \
    X(sqlite3_column_double)                                                                                           \
    X(sqlite3_column_blob)                                                                                             \
    X(sqlite3_column_bytes)                                                                                            \
    X(sqlite3_column_text16)                                                                                           \
    X(sqlite3_column_bytes16)

#define VELMORA_ODBC_FUNCTIONS(X)                                                                                      \
    X(SQLAllocHandle)                                                                                                  \
    X(SQLFreeHandle)                                                                                                   \
    X(SQLFetch)                                                                                                        \
    X(SQLGetData)                                                                                                      \
    X(SQLGetDiagRecW)                                                                                                  \
    X(SQLProceduresW)                                                                                                  \
    X(SQLProcedureColumnsW)                                                                                            \
    X(SQLSetStmtAttr)                                                                                                  \
    X(SQLTablesW)

#define VELMORA_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
struct CSqliteFunctions {
    VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_POINTER)
};
struct COdbcFunctions {
    VELMORA_ODBC_FUNCTIONS(VELMORA_LIBRARY_POINTER)
};
#undef VELMORA_LIBRARY_POINTER

// The library's functions, loaded on the first call; null when it cannot be
// loaded (standard error then names the library and why, once), and the
// layer goes on through Qt SQL alone.
const CSqliteFunctions* Sqlite();
const COdbcFunctions* Odbc();

} // namespace Ado
