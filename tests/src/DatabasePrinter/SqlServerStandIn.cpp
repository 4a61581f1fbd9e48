// An ODBC driver for the tests that says it reaches Microsoft SQL Server:
// SQLite's ODBC driver, linked as this library's dependency, so that the
// driver manager finds each of its functions through this one, and only the
// name of the database (SQL_DBMS_NAME) is this library's own. The statements
// then run on SQLite, as the text sent for SQL Server was split.
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

extern "C" SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT size,
    SQLSMALLINT* length)
{
    if (info == SQL_DBMS_NAME) {
        static const char name[] = "Microsoft SQL Server";
        if (length != nullptr) {
            *length = static_cast<SQLSMALLINT>(sizeof name - 1);
        }
        if (value != nullptr && size > 0) {
            const std::size_t copied = std::min<std::size_t>(sizeof name - 1, static_cast<std::size_t>(size) - 1);
            std::memcpy(value, name, copied);
            static_cast<char*>(value)[copied] = '\0';
        }
        return SQL_SUCCESS;
    }
    using TGetInfo = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
    static const auto sqliteGetInfo = reinterpret_cast<TGetInfo>(::dlsym(RTLD_NEXT, "SQLGetInfo"));
    return sqliteGetInfo == nullptr ? SQL_ERROR : sqliteGetInfo(connection, info, value, size, length);
}
