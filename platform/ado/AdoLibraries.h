#pragma once
// Inside the database layer: SQLite's, unixODBC's and libpq's own functions,
// which the layer calls beside Qt SQL (rows of scrollable SQLite results, ODBC
// catalogue calls, PostgreSQL's transaction state) on the statements and
// handles of Qt's drivers. None of the libraries is
// linked into the program, and the layer never loads one of its own: a handle
// made by one copy of SQLite or unixODBC and used by another (its own
// allocator, mutexes and globals) is undefined behaviour, and a Qt whose
// SQLite plugin carries its own SQLite, or whose ODBC plugin found another
// driver manager, would have every statement stepped by a stranger. So the
// functions are used only once the very library Qt's plugin runs on is proven
// to be the one named here: it is already loaded (RTLD_NOLOAD), and the
// function the plugin's own imports are bound to is the function found here.
// Otherwise the layer goes through Qt SQL alone.
// Not for use outside platform/ado.
#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

class QSqlDriver;

namespace Ado {

#define VELMORA_SQLITE_FUNCTIONS(X)                                                                                    \
    X(sqlite3_step)                                                                                                    \
    X(sqlite3_get_autocommit)                                                                                          \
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
    X(SQLCancel)                                                                                                       \
    X(SQLFreeHandle)                                                                                                   \
    X(SQLFetch)                                                                                                        \
    X(SQLGetData)                                                                                                      \
    X(SQLGetConnectAttr)                                                                                               \
    X(SQLGetInfoW)                                                                                                     \
    X(SQLGetTypeInfoW)                                                                                                 \
    X(SQLGetDiagRecW)                                                                                                  \
    X(SQLProceduresW)                                                                                                  \
    X(SQLProcedureColumnsW)                                                                                            \
    X(SQLSetStmtAttr)                                                                                                  \
    X(SQLTablesW)

#define VELMORA_PQ_FUNCTIONS(X)                                                                                        \
    X(PQstatus)                                                                                                        \
    X(PQtransactionStatus)                                                                                             \
    X(PQgetCancel)                                                                                                     \
    X(PQfreeCancel)                                                                                                    \
    X(PQcancel)

#define VELMORA_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
struct CSqliteFunctions {
    VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_POINTER)
};
struct COdbcFunctions {
    VELMORA_ODBC_FUNCTIONS(VELMORA_LIBRARY_POINTER)
};
struct CPqFunctions {
    VELMORA_PQ_FUNCTIONS(VELMORA_LIBRARY_POINTER)
};
#undef VELMORA_LIBRARY_POINTER

// The library's functions when the driver (a QSqlDriver of Qt's plugin of
// that kind) runs on that same library, as above; null otherwise. The answer
// for a plugin is found once.
const CSqliteFunctions* SqliteOfDriver(const QSqlDriver* driver);
const COdbcFunctions* OdbcOfDriver(const QSqlDriver* driver);
const CPqFunctions* PqOfDriver(const QSqlDriver* driver);

// The functions themselves, once SqliteOfDriver or OdbcOfDriver gave them
// (null before).
const CSqliteFunctions* Sqlite();
const COdbcFunctions* Odbc();

// The address a loaded module's own imports of a function are bound to (its
// global-offset-table slot, found through the module's dynamic section): the
// function the module really calls, whatever library that is. Null when no
// loaded module holds the address, or the module does not import the name.
// A slot not bound yet (lazy binding) points into the module itself.
void* ImportedFunction(const void* addressInModule, const char* name);

} // namespace Ado
