#include "AdoConnection.h"

#include "AdoException.h"
#include "AdoLibraries.h"
#include "AdoPrivate.h"
#include "AdoValues.h"
#include "ConnectionString.h"
#include "StatementCanceller.h"

#include "kv/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlIndex>
#include <QSqlResult>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <vector>

#include <sql.h>
#include <sqlext.h>

namespace {

using Ado::CRunningOdbcStatement;
using Ado::CStatementCanceller;

const KV::CError ErrDriverNotAvailable("ERR_VM_ADO_DRIVER_NOT_AVAILABLE");
const KV::CError ErrConnectionFailed("ERR_VM_ADO_CONNECTION_FAILED");
const KV::CError ErrUnknownTable("ERR_VM_ADO_UNKNOWN_TABLE");
const KV::CError ErrAmbiguousTable("ERR_VM_ADO_AMBIGUOUS_TABLE");

const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString PostgresDriver = QStringLiteral("QPSQL");
const QString OdbcDriver = QStringLiteral("QODBC");

KV::CUnicodeString fromQ(const QString& text)
{
    return KV::CUnicodeString::FromQString(text);
}

bool keyIs(const KV::CUnicodeString& key, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        if (key.CmpNoCase(KV::CUnicodeString(name)) == 0) {
            return true;
        }
    }
    return false;
}

// The Qt driver a connection string asks for: the two Qt drivers by name,
// ODBC for everything else.
QString driverOf(const KV::CUnicodeString& connectionString)
{
    KV::CUnicodeString driver;
    if (FindConnectionStringValue(connectionString, KV::CUnicodeString(u"Driver"), driver)) {
        if (driver.CmpNoCase(KV::CUnicodeString(u"QSQLITE")) == 0) {
            return SqliteDriver;
        }
        if (driver.CmpNoCase(KV::CUnicodeString(u"QPSQL")) == 0) {
            return PostgresDriver;
        }
    }
    return OdbcDriver;
}

// Connection options in Qt's form, "key=value;key=value".
void addOption(QStringList& options, const CConnectionStringItem& item)
{
    options.append(item.Key.ToQString() + QLatin1Char('=') + item.Value.ToQString());
}

void configureSqlite(QSqlDatabase& database, const KV::CUnicodeString& connectionString)
{
    QStringList options;
    for (const CConnectionStringItem& item : ParseConnectionString(connectionString)) {
        if (keyIs(item.Key, {u"Driver"})) {
            continue;
        }
        if (keyIs(item.Key, {u"Database", u"Data Source"})) {
            // SQLite would make an empty database of a mistyped name, and the
            // user would read "no such table" instead of the real fault.
            if (item.Value != KV::CUnicodeString(u":memory:") && !QFileInfo(item.Value.ToQString()).isFile()) {
                KV::ThrowFileException(KV::FE_NotFound, item.Value);
            }
            database.setDatabaseName(item.Value.ToQString());
        } else {
            addOption(options, item);
        }
    }
    database.setConnectOptions(options.join(QLatin1Char(';')));
}

void configurePostgres(QSqlDatabase& database, const KV::CUnicodeString& connectionString, int connectTimeout)
{
    QStringList options;
    bool timeoutGiven = false;
    for (const CConnectionStringItem& item : ParseConnectionString(connectionString)) {
        const QString value = item.Value.ToQString();
        if (keyIs(item.Key, {u"Driver"})) {
            continue;
        } else if (keyIs(item.Key, {u"Host", u"Server", u"Servername"})) {
            database.setHostName(value);
        } else if (keyIs(item.Key, {u"Port"})) {
            database.setPort(value.toInt());
        } else if (keyIs(item.Key, {u"Database", u"Dbname", u"Initial Catalog"})) {
            database.setDatabaseName(value);
        } else if (keyIs(item.Key, {u"User", u"Uid", u"User ID", u"Username"})) {
            database.setUserName(value);
        } else if (IsPasswordKey(item.Key)) {
            database.setPassword(value);
        } else {
            timeoutGiven = timeoutGiven || keyIs(item.Key, {u"connect_timeout"});
            addOption(options, item);
        }
    }
    // A server that accepts the connection and never answers is given up
    // after the timeout (libpq waits for good without one); a timeout the
    // connection string gives stands.
    if (!timeoutGiven) {
        options.append(QStringLiteral("connect_timeout=%1").arg(connectTimeout));
    }
    database.setConnectOptions(options.join(QLatin1Char(';')));
}

void configureOdbc(QSqlDatabase& database, const KV::CUnicodeString& connectionString, int connectTimeout)
{
    // The same for the login, and for every later request that is not a
    // statement (the driver manager hands both to the driver).
    database.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(connectTimeout));
    // Qt puts "DSN=" before a connection string that names no driver or
    // server, so a string that starts with its own "DSN=" gives the rest.
    QString text = connectionString.ToQString().trimmed();
    if (!text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive) &&
        text.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive)) {
        text = text.mid(4);
    }
    database.setDatabaseName(text);
}

void addType(KV::CArray<CProviderTypeInfo>& types, const char16_t* name, int dataType, int size,
    const char16_t* createParams = u"", bool quoted = false, bool autoUnique = false, bool isLong = false)
{
    CProviderTypeInfo type;
    type.TypeName = KV::CUnicodeString(name);
    type.DataType = dataType;
    type.ColumnSize = size;
    type.CreateParams = KV::CUnicodeString(createParams);
    if (quoted) {
        type.LiteralPrefix = KV::CUnicodeString(u"'");
        type.LiteralSuffix = KV::CUnicodeString(u"'");
    }
    type.AutoUnique = autoUnique;
    type.IsLong = isLong;
    types.Add(type);
}

// The data types the two Qt drivers' databases offer for new columns. ODBC
// drivers describe their own types through ODBC (loadProviderTypes).
void fillProviderTypes(const QString& driver, KV::CArray<CProviderTypeInfo>& types)
{
    if (driver == SqliteDriver) {
        addType(types, u"INTEGER", adInteger, 10);
        addType(types, u"INTEGER PRIMARY KEY AUTOINCREMENT", adInteger, 10, u"", false, true);
        addType(types, u"BIGINT", adBigInt, 19);
        addType(types, u"REAL", adDouble, 15);
        addType(types, u"NUMERIC", adNumeric, 15, u"precision,scale");
        addType(types, u"BOOLEAN", adBoolean, 1);
        addType(types, u"VARCHAR", adVarWChar, 1000000000, u"max length", true);
        addType(types, u"NCHAR", adWChar, 1000000000, u"length", true);
        addType(types, u"TEXT", adLongVarWChar, 1000000000, u"", true, false, true);
        addType(types, u"BLOB", adLongVarBinary, 1000000000, u"", false, false, true);
        addType(types, u"DATETIME", adDBTimeStamp, 19);
    } else if (driver == PostgresDriver) {
        addType(types, u"int4", adInteger, 10);
        addType(types, u"serial", adInteger, 10, u"", false, true);
        addType(types, u"int8", adBigInt, 19);
        addType(types, u"float8", adDouble, 15);
        addType(types, u"numeric", adNumeric, 1000, u"precision,scale");
        addType(types, u"bool", adBoolean, 1);
        addType(types, u"varchar", adVarWChar, 10485760, u"max length", true);
        addType(types, u"bpchar", adWChar, 10485760, u"length", true);
        addType(types, u"text", adLongVarWChar, 1073741823, u"", true, false, true);
        addType(types, u"bytea", adLongVarBinary, 1073741823, u"", false, false, true);
        addType(types, u"timestamp", adDBTimeStamp, 26);
        addType(types, u"date", adDBDate, 10);
    }
}

// Sets the name rules of tables, procedures and columns alike.
void setNameLength(CLiteralInfo& literals, int maxLength)
{
    literals.TableNames.MaxLength = maxLength;
    literals.ProcedureNames.MaxLength = maxLength;
    literals.ColumnNames.MaxLength = maxLength;
}

bool upperContains(const KV::CUnicodeString& text, const char16_t* part)
{
    KV::CUnicodeString upper(text);
    upper.MakeUpper();
    return upper.Find(KV::CUnicodeString(part)) >= 0;
}

// The smallest type of the data types (size at least the minimum, with create
// params, not long) among those that pass; false when none does.
template <class Accept>
bool smallestSized(const KV::CArray<CProviderTypeInfo>& types, int minimumSize, Accept accept,
    CProviderTypeInfo& found)
{
    int best = -1;
    for (int i = 0; i < types.Size(); ++i) {
        const CProviderTypeInfo& type = types[i];
        if (!accept(type) || type.CreateParams.IsEmpty() || type.IsLong || type.ColumnSize < minimumSize) {
            continue;
        }
        if (best < 0 || type.ColumnSize < types[best].ColumnSize) {
            best = i;
        }
    }
    if (best < 0) {
        return false;
    }
    found = types[best];
    return true;
}

std::atomic<int> connectionCounter{0};

// The listed table or procedure named by its schema and own name or, without
// a schema, as listed or by its own name; null when none is. Never through
// the server's search path: an entry of another schema that comes first on
// it (one named after the login) must not stand in for the one meant. Two
// that answer raise `ambiguous` naming both.
template <class Listed>
const Listed* findListed(const std::vector<Listed>& entries, const KV::CUnicodeString& schema,
    const KV::CUnicodeString& name, const QString& wanted, const KV::CError& ambiguous)
{
    const QString wantedSchema = schema.ToQString();
    const Listed* found = nullptr;
    for (const Listed& entry : entries) {
        const bool matches = wantedSchema.isEmpty() ? entry.Listed == wanted || entry.Name == wanted
                                                    : entry.Schema == wantedSchema && entry.Name == wanted;
        if (!matches) {
            continue;
        }
        if (found != nullptr) {
            KV::GenerateCheck(ambiguous, name, fromQ(found->Listed), fromQ(entry.Listed));
        }
        found = &entry;
    }
    return found;
}

} // namespace

namespace {

const KV::CError ErrUnknownProcedure("ERR_VM_ADO_UNKNOWN_PROCEDURE");
const KV::CError ErrAmbiguousProcedure("ERR_VM_ADO_AMBIGUOUS_PROCEDURE");
const KV::CError ErrUnknownSchemaRowset("ERR_VM_ADO_UNKNOWN_SCHEMA_ROWSET");
const KV::CError ErrTrancountIsNonzero("ERR_TRANCOUNT_IS_NONZERO");

// The ODBC handle behind a Qt driver or result (Qt 6 gives it as a void*,
// Qt 5 named it SQLHANDLE); null when there is none.
SQLHANDLE OdbcHandle(const QSqlDriver* driver, const QVariant& handle)
{
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0)) {
        return nullptr;
    }
    // Only the driver manager Qt's plugin runs on may take its handles
    // (AdoLibraries.h); without it the catalogue calls are left out, as for
    // a driver without a handle.
    if (Ado::OdbcOfDriver(driver) == nullptr) {
        return nullptr;
    }
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

// The ADO type of a PostgreSQL type as information_schema names it.
int adoTypeOfPostgresType(const QString& type)
{
    static const std::pair<const char*, int> types[] = {{"integer", adInteger}, {"smallint", adSmallInt},
        {"bigint", adBigInt}, {"double precision", adDouble}, {"real", adSingle}, {"numeric", adNumeric},
        {"boolean", adBoolean}, {"text", adLongVarWChar}, {"character varying", adVarWChar}, {"character", adWChar},
        {"bytea", adLongVarBinary}, {"date", adDBDate}, {"time without time zone", adDBTime},
        {"timestamp without time zone", adDBTimeStamp}, {"timestamp with time zone", adDBTimeStamp},
        {"uuid", adGUID}};
    for (const auto& [name, code] : types) {
        if (type == QLatin1String(name)) {
            return code;
        }
    }
    return adVariant;
}

// The ADO type of an ODBC SQL type.
int adoTypeOfOdbcType(int type)
{
    switch (type) {
    case SQL_INTEGER: return adInteger;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_TINYINT: return adTinyInt;
    case SQL_DOUBLE:
    case SQL_FLOAT: return adDouble;
    case SQL_REAL: return adSingle;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return adNumeric;
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_BIT: return adBoolean;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    // (Drivers of ODBC 2 give the older codes of the three.)
    case SQL_DATE:
    case SQL_TYPE_DATE: return adDBDate;
    case SQL_TIME:
    case SQL_TYPE_TIME: return adDBTime;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return adDBTimeStamp;
    case SQL_GUID: return adGUID;
    default: return adVariant;
    }
}

// A catalogue function of the ODBC driver behind a Qt connection, read
// whole: one string or integer per column of each row.
class COdbcCatalogue {
public:
    explicit COdbcCatalogue(const QSqlDatabase& database)
    {
        SQLHANDLE connection = OdbcHandle(database.driver(), database.driver()->handle());
        if (connection != nullptr) {
            if (SQL_SUCCEEDED(Ado::Odbc()->SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
                return;
            }
        }
        statement = nullptr;
    }
    ~COdbcCatalogue()
    {
        if (statement != nullptr) {
            Ado::Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, statement);
        }
    }
    COdbcCatalogue(const COdbcCatalogue&) = delete;
    COdbcCatalogue& operator=(const COdbcCatalogue&) = delete;

    SQLHSTMT Statement() const { return statement; }
    // The driver's diagnostics as an exception.
    [[noreturn]] void Fail() const
    {
        KV::CArray<CAdoErrorRecord> records;
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        for (SQLSMALLINT i = 1; statement != nullptr && SQL_SUCCEEDED(Ado::Odbc()->SQLGetDiagRecW(SQL_HANDLE_STMT, statement, i,
                                    state, &native, text, 1024, &length));
             ++i) {
            CAdoErrorRecord record;
            record.NativeError = native;
            record.Description = KV::CUnicodeString(reinterpret_cast<const char16_t*>(text),
                std::min<int>(length, 1023));
            records.Add(record);
        }
        throw CAdoException(records, KV::CUnicodeString());
    }
    // The rows of the call made on the statement: the columns wanted, texts
    // or integers.
    std::vector<std::vector<QVariant>> Rows(const std::vector<std::pair<int, bool>>& columns) const
    {
        std::vector<std::vector<QVariant>> rows;
        for (;;) {
            const SQLRETURN fetched = Ado::Odbc()->SQLFetch(statement);
            if (fetched == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(fetched)) {
                Fail();
            }
            std::vector<QVariant> row;
            for (const auto& [column, number] : columns) {
                SQLLEN indicator = 0;
                if (number) {
                    SQLINTEGER value = 0;
                    if (!SQL_SUCCEEDED(Ado::Odbc()->SQLGetData(statement, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &value,
                            sizeof value, &indicator))) {
                        Fail();
                    }
                    row.push_back(indicator == SQL_NULL_DATA ? QVariant() : QVariant(static_cast<int>(value)));
                } else {
                    SQLWCHAR text[1024] = {};
                    if (!SQL_SUCCEEDED(Ado::Odbc()->SQLGetData(statement, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, text,
                            sizeof text, &indicator))) {
                        Fail();
                    }
                    row.push_back(indicator == SQL_NULL_DATA
                                      ? QVariant()
                                      : QVariant(QString::fromUtf16(reinterpret_cast<const char16_t*>(text))));
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

private:
    SQLHSTMT statement = nullptr;
};

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A text the ODBC driver reports with SQLGetInfo; empty when it cannot.
QString odbcInfoText(const QSqlDatabase& database, SQLUSMALLINT info)
{
    SQLHANDLE connection = OdbcHandle(database.driver(), database.driver()->handle());
    if (connection == nullptr) {
        return QString();
    }
    SQLWCHAR text[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(Ado::Odbc()->SQLGetInfoW(connection, info, text, sizeof text, &length))) {
        return QString();
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
}

// A number the ODBC driver reports with SQLGetInfo; -1 when it cannot.
int odbcInfoNumber(const QSqlDatabase& database, SQLUSMALLINT info)
{
    SQLHANDLE connection = OdbcHandle(database.driver(), database.driver()->handle());
    SQLUSMALLINT value = 0;
    if (connection == nullptr ||
        !SQL_SUCCEEDED(Ado::Odbc()->SQLGetInfoW(connection, info, &value, sizeof value, nullptr))) {
        return -1;
    }
    return value;
}

} // namespace

// ----- Shared state -------------------------------------------------------------

CAdoConnectionData::CAdoConnectionData(const QString& driverName)
    : Name(QStringLiteral("velmora-ado-%1").arg(connectionCounter.fetch_add(1)))
{
    Database = QSqlDatabase::addDatabase(driverName, Name);
}

CAdoConnectionData::~CAdoConnectionData()
{
    if (PostgresCancel != nullptr) {
        auto* cancel = static_cast<PGcancel*>(PostgresCancel);
        CStatementCanceller::Instance().RemovePostgres(cancel);
        if (const Ado::CPqFunctions* pq = Ado::PqOfDriver(Database.driver())) {
            pq->PQfreeCancel(cancel);
        }
    }
    Database.close();
    Database = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
}

CAdoQueryData::CAdoQueryData(CAdoConnectionData* connection) : Connection(connection)
{
    KV_ASSERT(connection != nullptr);
    Query = std::make_unique<QSqlQuery>(connection->Database);
    Query->setForwardOnly(true);
}

CAdoQueryData::~CAdoQueryData()
{
    Query.reset();
}

// ----- Restrictions and type choices ---------------------------------------------

bool BuildSchemaRestrictions(const KV::CArray<KV::CUnicodeString>& restrictions, const KV::CUnicodeString& pattern,
    KV::CArray<CSchemaRestriction>& result)
{
    result.DeleteAll();
    KV::CUnicodeString letters(pattern);
    letters.MakeLower();
    while (letters.Length() < restrictions.Size()) {
        letters += u'n';
    }
    bool anyUsed = false;
    for (int i = 0; i < restrictions.Size(); ++i) {
        anyUsed = anyUsed || letters[i] == u'w';
    }
    if (!anyUsed) {
        return false;
    }
    for (int i = 0; i < restrictions.Size(); ++i) {
        CSchemaRestriction restriction;
        restriction.Used = letters[i] == u'w';
        if (restriction.Used) {
            restriction.Text = restrictions[i];
        }
        result.Add(restriction);
    }
    return true;
}

KV::CUnicodeString PatternOfNonEmpty(const KV::CArray<KV::CUnicodeString>& restrictions)
{
    KV::CUnicodeString pattern;
    for (const KV::CUnicodeString& restriction : restrictions) {
        pattern += restriction.IsEmpty() ? u'n' : u'w';
    }
    return pattern;
}

KV::CUnicodeString GetTypeNames(const KV::CArray<CProviderTypeInfo>& types, int dataType)
{
    KV::CUnicodeString names;
    for (const CProviderTypeInfo& type : types) {
        if (type.DataType == dataType) {
            if (!names.IsEmpty()) {
                names += u',';
            }
            names += type.TypeName;
        }
    }
    return names;
}

bool FindProviderType(const KV::CArray<CProviderTypeInfo>& types, const KV::CUnicodeString& name,
    CProviderTypeInfo& found)
{
    for (const CProviderTypeInfo& type : types) {
        if (type.TypeName.CmpNoCase(name) == 0) {
            found = type;
            return true;
        }
    }
    return false;
}

KV::CUnicodeString GetIdentityTypeName(const KV::CArray<CProviderTypeInfo>& types)
{
    for (const CProviderTypeInfo& type : types) {
        if (type.DataType == adInteger && type.AutoUnique) {
            return type.TypeName;
        }
    }
    return KV::CUnicodeString();
}

bool FindTextType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found)
{
    for (const char16_t* name : {u"VarChar", u"Char", u"LongChar", u"Text", u"LongText"}) {
        CProviderTypeInfo type;
        if (FindProviderType(types, KV::CUnicodeString(name), type) && !type.LiteralPrefix.IsEmpty()) {
            found = type;
            return true;
        }
    }
    return false;
}

bool FindBinaryType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found)
{
    for (const CProviderTypeInfo& type : types) {
        if (type.IsLong &&
            (type.DataType == adBinary || type.DataType == adVarBinary || type.DataType == adLongVarBinary)) {
            found = type;
            return true;
        }
    }
    return false;
}

bool FindNCharType(const KV::CArray<CProviderTypeInfo>& types, int minimumSize, CProviderTypeInfo& found)
{
    const auto named = [](const CProviderTypeInfo& type) {
        return type.DataType == adWChar && upperContains(type.TypeName, u"NCHAR");
    };
    const auto any = [](const CProviderTypeInfo& type) { return type.DataType == adWChar; };
    return smallestSized(types, minimumSize, named, found) || smallestSized(types, minimumSize, any, found);
}

bool FindNVarCharType(const KV::CArray<CProviderTypeInfo>& types, int minimumSize, CProviderTypeInfo& found)
{
    const auto named = [](const CProviderTypeInfo& type) {
        return (type.DataType == adVarWChar || type.DataType == adWChar) && upperContains(type.TypeName, u"NVARCHAR");
    };
    const auto any = [](const CProviderTypeInfo& type) { return type.DataType == adVarWChar; };
    return smallestSized(types, minimumSize, named, found) || smallestSized(types, minimumSize, any, found);
}

bool FindIntegerType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found)
{
    int lastIdentity = -1;
    int lastNumeric = -1;
    for (int i = 0; i < types.Size(); ++i) {
        if (types[i].DataType == adInteger && !types[i].AutoUnique) {
            found = types[i];
            return true;
        }
        if (types[i].DataType == adInteger) {
            lastIdentity = i;
        } else if (types[i].DataType == adNumeric) {
            lastNumeric = i;
        }
    }
    const int chosen = lastIdentity >= 0 ? lastIdentity : lastNumeric;
    if (chosen < 0) {
        return false;
    }
    found = types[chosen];
    return true;
}

bool FindLongTextType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found)
{
    int lastVarWChar = -1;
    int lastWChar = -1;
    for (int i = 0; i < types.Size(); ++i) {
        const CProviderTypeInfo& type = types[i];
        if (type.DataType == adLongVarWChar || ((type.DataType == adVarWChar || type.DataType == adWChar) && type.IsLong)) {
            found = type;
            return true;
        }
        if (type.DataType == adVarWChar) {
            lastVarWChar = i;
        } else if (type.DataType == adWChar) {
            lastWChar = i;
        }
    }
    const int chosen = lastVarWChar >= 0 ? lastVarWChar : lastWChar;
    if (chosen < 0) {
        return false;
    }
    found = types[chosen];
    return true;
}

// ----- The connection -------------------------------------------------------------

CAdoConnection::CAdoConnection() = default;

CAdoConnection::~CAdoConnection()
{
    Close();
}

void CAdoConnection::Open(const KV::CUnicodeString& newConnectionString)
{
    connectionString = newConnectionString;
    connection.Release();
    providerTypes.DeleteAll();
    literals.Clear();
    schemaSeparator.Empty();

    const QString driver = driverOf(newConnectionString);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        KV::GenerateCheck(ErrDriverNotAvailable, fromQ(driver));
    }
    KV::CPtr<CAdoConnectionData> data(new CAdoConnectionData(driver));
    if (driver == SqliteDriver) {
        configureSqlite(data->Database, newConnectionString);
    } else if (driver == PostgresDriver) {
        configurePostgres(data->Database, newConnectionString, connectTimeout);
    } else {
        configureOdbc(data->Database, newConnectionString, connectTimeout);
    }
    connection = data;
    if (!data->Database.open()) {
        // The connection string heads the lines, masked: it is what the user
        // can correct, and drivers seldom name it themselves.
        KV::CArray<KV::CUnicodeString> lines;
        lines.Add(KV::SubstParam(ErrConnectionFailed.UnicodeStr(), MaskPassword(newConnectionString)));
        const QSqlError error = data->Database.lastError();
        for (const CAdoErrorRecord& record : ErrorRecordsFromSqlError(error)) {
            const KV::CUnicodeString line = MapProviderMessage(record.NativeError, record.Description);
            if (!line.IsEmpty()) {
                lines.Add(line);
            }
        }
        throw CAdoException(lines);
    }
    if (driver == SqliteDriver) {
        // SQLite reads the file only at the first statement; a damaged file
        // is refused here, not later as a database without tables.
        QSqlQuery probe(data->Database);
        if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
            const QSqlError error = probe.lastError();
            probe = QSqlQuery();
            data->Database.close();
            ThrowAdoException(error);
        }
    } else if (driver == PostgresDriver) {
        // A statement that runs longer than ten minutes is cancelled rather
        // than holding the run forever; Qt SQL offers no such timeout for
        // SQLite and ODBC.
        QSqlQuery timeout(data->Database);
        if (!timeout.exec(QStringLiteral("SET statement_timeout = 600000"))) {
            const QSqlError error = timeout.lastError();
            timeout = QSqlQuery();
            data->Database.close();
            ThrowAdoException(error);
        }
        // Its statements are cancelled when the process is asked to end.
        const Ado::CPqFunctions* pq = Ado::PqOfDriver(data->Database.driver());
        const QVariant handle = data->Database.driver()->handle();
        // Qt names libpq's type by its struct ("pg_conn*").
        if (pq != nullptr &&
            (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0)) {
            if (PGcancel* cancel = pq->PQgetCancel(*static_cast<PGconn* const*>(handle.constData()))) {
                data->PostgresCancel = cancel;
                CStatementCanceller::Instance().AddPostgres(cancel, pq->PQcancel);
            }
        }
    }
    if (driver == SqliteDriver) {
        data->Dbms = CAdoConnectionData::DbmsSqlite;
    } else if (driver == PostgresDriver || data->Database.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        data->Dbms = CAdoConnectionData::DbmsPostgres;
    } else if (data->Database.driver()->dbmsType() == QSqlDriver::MSSqlServer) {
        data->Dbms = CAdoConnectionData::DbmsSqlServer;
    } else if (odbcInfoText(data->Database, SQL_DBMS_NAME).contains(QLatin1String("SQLite"), Qt::CaseInsensitive)) {
        data->Dbms = CAdoConnectionData::DbmsSqlite;
    }
    OnOpened();
}

void CAdoConnection::Close()
{
    connection.Release();
    connectionString.Empty();
    literals.Clear();
    providerTypes.DeleteAll();
    schemaSeparator.Empty();
}

bool CAdoConnection::IsOpen() const
{
    return !connection.IsNull() && connection->Database.isOpen();
}

KV::CUnicodeString CAdoConnection::GetDriverName() const
{
    return connection.IsNull() ? KV::CUnicodeString() : fromQ(connection->Database.driverName());
}

void CAdoConnection::requireConnection() const
{
    KV_ASSERT(!connection.IsNull());
}

void CAdoConnection::OnOpened()
{
    KV_ASSERT(IsOpen());
    loadProviderTypes();
    loadLiterals();
}

void CAdoConnection::OnBeforeQuery() {}

void CAdoConnection::loadProviderTypes()
{
    KV_ASSERT(IsOpen());
    providerTypes.DeleteAll();
    OnBeforeQuery();
    const QString driver = connection->Database.driverName();
    if (driver != OdbcDriver) {
        fillProviderTypes(driver, providerTypes);
        return;
    }
    // An ODBC driver describes its types itself (SQLGetTypeInfo); a long
    // type is one of ODBC's long data types.
    COdbcCatalogue odbc(connection->Database);
    if (odbc.Statement() == nullptr) {
        return;
    }
    if (!SQL_SUCCEEDED(Ado::Odbc()->SQLGetTypeInfoW(odbc.Statement(), SQL_ALL_TYPES))) {
        odbc.Fail();
    }
    for (const std::vector<QVariant>& row :
        odbc.Rows({{1, false}, {2, true}, {3, true}, {4, false}, {5, false}, {6, false}, {12, true}})) {
        CProviderTypeInfo type;
        type.TypeName = fromQ(textOf(row[0]));
        const int odbcType = row[1].toInt();
        type.DataType = adoTypeOfOdbcType(odbcType);
        type.ColumnSize = row[2].toInt();
        type.LiteralPrefix = fromQ(textOf(row[3]));
        type.LiteralSuffix = fromQ(textOf(row[4]));
        type.CreateParams = fromQ(textOf(row[5]));
        type.AutoUnique = row[6].toInt() != 0;
        type.IsLong = odbcType == SQL_LONGVARCHAR || odbcType == SQL_WLONGVARCHAR || odbcType == SQL_LONGVARBINARY;
        providerTypes.Add(type);
    }
}

void CAdoConnection::loadLiterals()
{
    KV_ASSERT(IsOpen());
    literals.Clear();
    schemaSeparator.Empty();
    const QString driver = connection->Database.driverName();
    if (driver == OdbcDriver) {
        // Qt's ODBC driver quotes with the one character the ODBC driver
        // reports (SQL_IDENTIFIER_QUOTE_CHAR); a "[" asks for brackets, a
        // space for no quoting at all.
        const QString quoted = connection->Database.driver()->escapeIdentifier(QStringLiteral("x"), QSqlDriver::TableName);
        const QChar quote = quoted.size() == 3 && quoted[1] == QLatin1Char('x') ? quoted[0] : QChar(u' ');
        if (quote == QLatin1Char('[')) {
            literals.QuotePrefix = KV::CUnicodeString(u"[");
            literals.QuoteSuffix = KV::CUnicodeString(u"]");
        } else if (!quote.isSpace() && !quote.isLetterOrNumber()) {
            literals.QuotePrefix = fromQ(QString(quote));
            literals.QuoteSuffix = literals.QuotePrefix;
        }
        // The driver's name rules: the longest names, and as invalid every
        // printable ASCII sign a plain identifier may not hold (letters,
        // digits, "_" and the driver's special characters may); a name does
        // not start with a digit either.
        const QString special = odbcInfoText(connection->Database, SQL_SPECIAL_CHARACTERS);
        QString invalid;
        for (char16_t c = u' '; c < 0x7F; ++c) {
            const QChar sign(c);
            if (!sign.isLetterOrNumber() && sign != QLatin1Char('_') && !special.contains(sign)) {
                invalid += sign;
            }
        }
        const auto rules = [&](CNameRules& names, SQLUSMALLINT maxLength) {
            names.MaxLength = odbcInfoNumber(connection->Database, maxLength);
            if (names.MaxLength >= 0) {
                names.InvalidChars = fromQ(invalid);
                names.InvalidStartingChars = fromQ(invalid + QStringLiteral("0123456789"));
            }
        };
        rules(literals.TableNames, SQL_MAX_TABLE_NAME_LEN);
        rules(literals.ProcedureNames, SQL_MAX_PROCEDURE_NAME_LEN);
        rules(literals.ColumnNames, SQL_MAX_COLUMN_NAME_LEN);
        // A schema is written before its table's name with the driver's
        // separator (SQL's "." where it reports none); a driver without
        // schemas has none.
        SQLHANDLE handle = OdbcHandle(connection->Database.driver(), connection->Database.driver()->handle());
        SQLUINTEGER schemaUsage = 0;
        if (handle != nullptr &&
            SQL_SUCCEEDED(Ado::Odbc()->SQLGetInfoW(handle, SQL_SCHEMA_USAGE, &schemaUsage, sizeof schemaUsage, nullptr)) &&
            schemaUsage != 0) {
            const QString separator = odbcInfoText(connection->Database, SQL_CATALOG_NAME_SEPARATOR);
            schemaSeparator = fromQ(separator.isEmpty() ? QStringLiteral(".") : separator);
        }
    } else {
        literals.QuotePrefix = KV::CUnicodeString(u"\"");
        literals.QuoteSuffix = KV::CUnicodeString(u"\"");
    }
    connection->QuotePrefix = literals.QuotePrefix.ToQString();
    connection->QuoteSuffix = literals.QuoteSuffix.ToQString();
    if (driver == PostgresDriver) {
        // NAMEDATALEN - 1 bytes; names of more are cut by the server.
        setNameLength(literals, 63);
        schemaSeparator = KV::CUnicodeString(u".");
    }
}

void CAdoConnection::GetQuoteChars(KV::CUnicodeString& prefix, KV::CUnicodeString& suffix) const
{
    prefix = literals.QuotePrefix;
    suffix = literals.QuoteSuffix;
}

bool CAdoConnection::GetSchemaSeparator(KV::CUnicodeString& separator) const
{
    separator = schemaSeparator;
    return !separator.IsEmpty();
}

void CAdoConnection::listTables(std::vector<CListedTable>& tables)
{
    requireConnection();
    OnBeforeQuery();
    tables.clear();
    if (connection->Database.driverName() == PostgresDriver) {
        // From the catalogue, with each table's schema beside its name: Qt's
        // list joins them with a "." (so "a.b" of the default schema and "b"
        // of schema "a" read alike) and leaves out every table whose name
        // starts with "Inv".
        QSqlQuery query(connection->Database);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral(
                "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE c.relkind IN ('r', 'p') AND n.nspname <> 'information_schema' "
                "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY c.oid"))) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            CListedTable table;
            table.Schema = query.value(0).toString();
            table.Name = query.value(1).toString();
            table.Listed = table.Schema + QLatin1Char('.') + table.Name;
            tables.push_back(table);
        }
        if (query.lastError().isValid()) {
            ThrowAdoException(query.lastError());
        }
        return;
    }
    if (connection->Database.driverName() == OdbcDriver) {
        // The driver's own catalogue, as Qt reads it (the TABLE rows: no
        // views, no system tables), each table named with its schema where
        // the database has schemas.
        COdbcCatalogue odbc(connection->Database);
        if (odbc.Statement() != nullptr) {
            SQLWCHAR tableType[] = {u'T', u'A', u'B', u'L', u'E', 0};
            if (!SQL_SUCCEEDED(Ado::Odbc()->SQLTablesW(odbc.Statement(), nullptr, 0, nullptr, 0, nullptr, 0, tableType, SQL_NTS))) {
                odbc.Fail();
            }
            for (const std::vector<QVariant>& row : odbc.Rows({{2, false}, {3, false}})) {
                const QString schema = textOf(row[0]);
                const QString name = textOf(row[1]);
                tables.push_back(CListedTable{schema, name, schema.isEmpty() ? name : schema + QLatin1Char('.') + name});
            }
            return;
        }
    }
    // Qt's list of user tables (QSql::Tables) stands for the TABLE rows of the
    // catalogue: no views, no system tables.
    const QStringList names = connection->Database.tables(QSql::Tables);
    if (connection->Database.lastError().isValid()) {
        ThrowAdoException(connection->Database.lastError());
    }
    for (const QString& name : names) {
        tables.push_back(CListedTable{QString(), name, name});
    }
}

void CAdoConnection::GetTables(KV::CArray<KV::CUnicodeString>& tables, const KV::CUnicodeString& schema,
    const KV::CUnicodeString& tableName)
{
    tables.DeleteAll();
    std::vector<CListedTable> listed;
    listTables(listed);
    const QString wantedSchema = schema.ToQString();
    const QString wantedName = tableName.ToQString();
    for (const CListedTable& table : listed) {
        if (!wantedSchema.isEmpty() && table.Schema != wantedSchema) {
            continue;
        }
        if (!wantedName.isEmpty() && table.Name != wantedName && table.Listed != wantedName) {
            continue;
        }
        tables.Add(fromQ(table.Listed));
    }
}

bool CAdoConnection::HasTable(const KV::CUnicodeString& name, const KV::CUnicodeString& schema)
{
    // Names compare ignoring case, as the existence tests of the catalogue
    // do; with a schema, the schema and the table's own name each apart.
    std::vector<CListedTable> tables;
    listTables(tables);
    for (const CListedTable& table : tables) {
        if (schema.IsEmpty() ? fromQ(table.Listed).CmpNoCase(name) == 0 || fromQ(table.Name).CmpNoCase(name) == 0
                             : fromQ(table.Schema).CmpNoCase(schema) == 0 && fromQ(table.Name).CmpNoCase(name) == 0) {
            return true;
        }
    }
    return false;
}

QString CAdoConnectionData::Quote(const QString& name) const
{
    // Quoted here, not by Qt: Qt's drivers hand back unchanged a name that
    // starts or ends with a quote and split a name at every ".", so a table
    // named '"a" ; DROP TABLE v; --' would run its own statement. The whole
    // name goes between the quotes, each closing quote in it doubled.
    if (QuotePrefix.isEmpty()) {
        // A driver without quoting takes plain names only.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!plain.match(name).hasMatch()) {
            KV::GenerateCheck(ErrUnknownTable, fromQ(name));
        }
        return name;
    }
    QString quoted = QuotePrefix;
    for (const QChar c : name) {
        quoted += c;
        if (c == QuoteSuffix[0]) {
            quoted += c;
        }
    }
    return quoted + QuoteSuffix;
}

bool CAdoConnectionData::TransactionOpen()
{
    const QString driver = Database.driverName();
    if (driver == OdbcDriver) {
        SQLHANDLE handle = OdbcHandle(Database.driver(), Database.driver()->handle());
        SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
        if (handle != nullptr &&
            SQL_SUCCEEDED(Ado::Odbc()->SQLGetConnectAttr(handle, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) &&
            autocommit == SQL_AUTOCOMMIT_OFF) {
            return true;
        }
    }
    if (Dbms == DbmsPostgres) {
        // Asked so that no transaction id is assigned (a check before every
        // procedure would use up ids) and so that a read-only server (a
        // standby) answers too. Qt's own driver: libpq tells the state it
        // read from the server with the last answer.
        if (driver == PostgresDriver) {
            const QVariant handle = Database.driver()->handle();
            const Ado::CPqFunctions* pq = Ado::PqOfDriver(Database.driver());
            if (pq != nullptr && qstrcmp(handle.typeName(), "PGconn*") == 0) {
                switch (pq->PQtransactionStatus(*static_cast<PGconn* const*>(handle.constData()))) {
                case PQTRANS_IDLE: return false;
                case PQTRANS_INTRANS:
                case PQTRANS_INERROR: return true;
                default: break; // a command still running: asked as below
                }
            }
        }
        // A value set for the transaction only stays set for the next
        // statement when both run in one transaction block; outside one, each
        // statement is a transaction of its own and the value is gone. (Times
        // would not do: PostgreSQL's ODBC driver sends a statement in parts,
        // each of which starts a new statement time.)
        QSqlQuery set(Database);
        set.setForwardOnly(true);
        if (!set.exec(QStringLiteral("SELECT set_config('velmora.transaction_check', 'open', true)"))) {
            ThrowAdoException(set.lastError());
        }
        set.finish();
        QSqlQuery read(Database);
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("SELECT current_setting('velmora.transaction_check', true)")) || !read.next()) {
            ThrowAdoException(read.lastError());
        }
        return read.value(0).toString() == QLatin1String("open");
    }
    if (Dbms == DbmsSqlite) {
        const QVariant handle = Database.driver()->handle();
        if (driver == SqliteDriver && qstrcmp(handle.typeName(), "sqlite3*") == 0 &&
            Ado::SqliteOfDriver(Database.driver()) != nullptr) {
            return Ado::Sqlite()->sqlite3_get_autocommit(*static_cast<sqlite3* const*>(handle.constData())) == 0;
        }
        // SQLite refuses a BEGIN inside a transaction; outside one the
        // transaction it begins is ended at once, untouched.
        QSqlQuery probe(Database);
        if (!probe.exec(QStringLiteral("BEGIN"))) {
            return true;
        }
        QSqlQuery end(Database);
        if (!end.exec(QStringLiteral("ROLLBACK"))) {
            ThrowAdoException(end.lastError());
        }
    }
    return false;
}

KV::CUnicodeString CAdoConnection::quoteIdentifier(const KV::CUnicodeString& name) const
{
    return fromQ(connection->Quote(name.ToQString()));
}

const CAdoConnection::CListedTable& CAdoConnection::findListedTable(const std::vector<CListedTable>& tables,
    const KV::CUnicodeString& schema, const KV::CUnicodeString& tableName) const
{
    // Without a schema a table's own name also answers: a source stored
    // before tables were listed with their schemas.
    const CListedTable* found = findListed(tables, schema, tableName, tableName.ToQString(), ErrAmbiguousTable);
    if (found == nullptr) {
        KV::GenerateCheck(ErrUnknownTable, schema.IsEmpty() ? tableName : schema + u'.' + tableName);
    }
    return *found;
}

KV::CUnicodeString CAdoConnection::quoteTable(const CListedTable& table) const
{
    // Always with its schema where it has one, "public" included, for the
    // same reason.
    const KV::CUnicodeString name = quoteIdentifier(fromQ(table.Name));
    return table.Schema.isEmpty() ? name : quoteIdentifier(fromQ(table.Schema)) + KV::CUnicodeString(u".") + name;
}

KV::CUnicodeString CAdoConnection::quoteListedTable(const KV::CUnicodeString& schema, const KV::CUnicodeString& tableName)
{
    std::vector<CListedTable> tables;
    listTables(tables);
    return quoteTable(findListedTable(tables, schema, tableName));
}

void CAdoConnection::ResolveTable(const KV::CUnicodeString& tableName, KV::CUnicodeString& schema,
    KV::CUnicodeString& name)
{
    std::vector<CListedTable> tables;
    listTables(tables);
    const CListedTable& table = findListedTable(tables, schema, tableName);
    schema = fromQ(table.Schema);
    name = fromQ(table.Name);
}

KV::CUnicodeString CAdoConnection::QuoteTableName(const KV::CUnicodeString& tableName)
{
    return quoteListedTable(KV::CUnicodeString(), tableName);
}

void CAdoConnection::GetColumnInfos(KV::CArray<CColumnInfo>& columns, const KV::CUnicodeString& tableName,
    const KV::CUnicodeString& schema)
{
    requireConnection();
    columns.DeleteAll();
    // An empty result of the table gives its columns in the table's order
    // the same way for every driver.
    const CAdoRecordset result = Execute(
        KV::CUnicodeString(u"SELECT * FROM ") + quoteListedTable(schema, tableName) + KV::CUnicodeString(u" WHERE 1=0"));
    KV::CArray<KV::CUnicodeString> names;
    result.GetFieldNames(names);
    for (int i = 0; i < names.Size(); ++i) {
        CColumnInfo column;
        column.Name = names[i];
        column.DataType = result.GetType(i);
        column.TypeNames = GetTypeNames(column.DataType);
        column.IsLong = column.DataType == adLongVarWChar || column.DataType == adLongVarBinary;
        columns.Add(column);
    }
}

void CAdoConnection::GetColumns(KV::CArray<KV::CUnicodeString>& columns, const KV::CUnicodeString& tableName,
    const KV::CUnicodeString& schema)
{
    columns.DeleteAll();
    KV::CArray<CColumnInfo> infos;
    GetColumnInfos(infos, tableName, schema);
    for (const CColumnInfo& info : infos) {
        columns.Add(info.Name);
    }
}

// The ADO type of a result's field. A column declared BOOLEAN (or BOOL)
// comes as a boolean from the Qt drivers, which read the declared type
// (SQLite keeps such values as numbers); ODBC drivers report it as SQL_BIT,
// which Qt reads as a number.
static int fieldType(const QSqlField& field, const QString& driver)
{
    constexpr int SqlBit = -7;
    if (driver == OdbcDriver && field.typeID() == SqlBit) {
        return adBoolean;
    }
    return AdoTypeFromMetaType(field.metaType().id());
}

// Ten minutes for every statement. PostgreSQL has its setting on the
// connection (statement_timeout, set at Open); ODBC has it on each statement
// (SQL_ATTR_QUERY_TIMEOUT), set here on the statement Qt prepared. SQLite
// has no timeout setting: its statements run in this process, on the
// local file, and are not cancelled. The statement's handle (null: none).
static SQLHANDLE setOdbcTimeout(QSqlQuery& query)
{
    SQLHANDLE statement = OdbcHandle(query.driver(), query.result() != nullptr ? query.result()->handle() : QVariant());
    if (statement != nullptr) {
        Ado::Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(600), SQL_IS_UINTEGER);
    }
    return statement;
}

CAdoRecordset CAdoConnection::run(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>* files,
    const QString& countSql, bool scrollable)
{
    requireConnection();
    KV_ASSERT(!sql.IsEmpty());
    if (!connection->Database.isOpen()) {
        // A connection that was refused: its refusal is the error to show.
        ThrowAdoException(connection->Database.lastError());
    }
    OnBeforeQuery();
    const QString driver = connection->Database.driverName();
    KV::CPtr<CAdoQueryData> data(new CAdoQueryData(connection.Ptr()));
    if (connection->PostgresCancel != nullptr) {
        CStatementCanceller::Instance().StartPostgres(static_cast<PGcancel*>(connection->PostgresCancel));
    }
    if (!countSql.isEmpty()) {
        // Counted first: a server that streams rows takes no other statement
        // on the connection until they are all read.
        QSqlQuery count(connection->Database);
        count.setForwardOnly(true);
        bool counted = false;
        if (driver == OdbcDriver) {
            // Under the statement timeout, and cancelled when the process is
            // asked to end, as the statement after it.
            counted = count.prepare(countSql);
            if (counted) {
                const CRunningOdbcStatement running(setOdbcTimeout(count));
                counted = count.exec();
            }
        } else {
            counted = count.exec(countSql);
        }
        if (!counted || !count.next()) {
            ThrowAdoException(count.lastError());
        }
        data->RecordCount = VariantToInt(count.value(0));
    }
    QSqlQuery& query = *data->Query;
    // PostgreSQL streams a forward-only result and drops the rest of it when
    // the connection runs another statement; a scrollable result comes whole.
    if (scrollable && driver == PostgresDriver) {
        query.setForwardOnly(false);
    }
    data->Scrollable = scrollable;
    bool ran = false;
    if (files == nullptr && driver != OdbcDriver) {
        ran = query.exec(sql.ToQString());
    } else {
        if (!query.prepare(sql.ToQString())) {
            ThrowAdoException(query.lastError());
        }
        const SQLHANDLE statement = driver == OdbcDriver ? setOdbcTimeout(query) : nullptr;
        for (int i = 0; files != nullptr && i < files->Size(); ++i) {
            const KV::CUnicodeString& file = (*files)[i];
            BindFileToParameter(query, i, file.IsEmpty() ? nullptr : &file);
        }
        const CRunningOdbcStatement running(statement);
        ran = query.exec();
    }
    if (!ran) {
        ThrowAdoException(query.lastError());
    }
    if (query.isSelect()) {
        data->Record = query.record();
        for (int i = 0; i < data->Record.count(); ++i) {
            data->FieldTypes.push_back(fieldType(data->Record.field(i), driver));
        }
        bool hasRow = false;
        if (driver == SqliteDriver) {
            data->TakeSqliteStatement();
        }
        if (scrollable) {
            hasRow = data->FetchRow();
            data->Position = hasRow ? 0 : -1;
        } else {
            hasRow = query.next();
            if (!hasRow && query.lastError().isValid()) {
                ThrowAdoException(query.lastError());
            }
        }
        data->Bof = !hasRow;
        data->Eof = !hasRow;
    } else {
        data->Complete = true;
    }
    return CAdoRecordset(data.Ptr());
}

CAdoRecordset CAdoConnection::runStatement(const QString& sql, const std::vector<QVariant>* values, bool scrollable)
{
    requireConnection();
    if (!connection->Database.isOpen()) {
        ThrowAdoException(connection->Database.lastError());
    }
    OnBeforeQuery();
    const QString driver = connection->Database.driverName();
    KV::CPtr<CAdoQueryData> data(new CAdoQueryData(connection.Ptr()));
    if (connection->PostgresCancel != nullptr) {
        CStatementCanceller::Instance().StartPostgres(static_cast<PGcancel*>(connection->PostgresCancel));
    }
    QSqlQuery& query = *data->Query;
    if (scrollable && driver == PostgresDriver) {
        query.setForwardOnly(false);
    }
    data->Scrollable = scrollable;
    if (!query.prepare(sql)) {
        ThrowAdoException(query.lastError());
    }
    const SQLHANDLE statement = driver == OdbcDriver ? setOdbcTimeout(query) : nullptr;
    for (std::size_t i = 0; values != nullptr && i < values->size(); ++i) {
        query.bindValue(static_cast<int>(i), (*values)[i]);
    }
    bool ran = false;
    {
        const CRunningOdbcStatement running(statement);
        ran = query.exec();
    }
    if (!ran) {
        ThrowAdoException(query.lastError());
    }
    if (query.isSelect()) {
        data->Record = query.record();
        for (int i = 0; i < data->Record.count(); ++i) {
            data->FieldTypes.push_back(fieldType(data->Record.field(i), driver));
        }
        if (scrollable && driver == SqliteDriver) {
            data->TakeSqliteStatement();
        }
        const bool hasRow = data->FetchRow();
        data->Position = hasRow ? 0 : -1;
        data->Bof = data->Eof = !hasRow;
    } else {
        data->Complete = true;
    }
    return CAdoRecordset(data.Ptr());
}

CAdoRecordset CAdoConnection::Execute(const KV::CUnicodeString& sql)
{
    requireConnection();
    KV_ASSERT(!sql.IsEmpty());
    // Split as the database that runs the text reads it.
    const QStringList statements = SplitSqlStatements(sql.ToQString(), literals.QuotePrefix == KV::CUnicodeString(u"["),
        connection->NestedComments());
    if (statements.size() <= 1) {
        return run(statements.isEmpty() ? sql : fromQ(statements.front()), nullptr, QString(), true);
    }
    // Each statement its own call, all of them run now, in order.
    CAdoRecordset first = run(fromQ(statements.front()), nullptr, QString(), true);
    std::vector<KV::CPtr<CAdoQueryData>> following;
    for (qsizetype i = 1; i < statements.size(); ++i) {
        CAdoRecordset next = run(fromQ(statements[i]), nullptr, QString(), true);
        following.push_back(KV::CPtr<CAdoQueryData>(next.Data()));
    }
    first.Data()->Following = following;
    return first;
}

CAdoRecordset CAdoConnection::ExecuteWithFiles(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>& files)
{
    return run(sql, &files, QString(), true);
}

CAdoRecordset CAdoConnection::OpenTable(const KV::CUnicodeString& tableName, int lockType)
{
    return OpenTable(tableName, KV::CUnicodeString(), lockType);
}

CAdoRecordset CAdoConnection::OpenTable(const KV::CUnicodeString& tableName, const KV::CUnicodeString& schema,
    int lockType)
{
    std::vector<CListedTable> tables;
    listTables(tables);
    const CListedTable table = findListedTable(tables, schema, tableName);
    const KV::CUnicodeString quoted = quoteTable(table);
    if (lockType == adLockReadOnly) {
        return run(KV::CUnicodeString(u"SELECT * FROM ") + quoted, nullptr,
            QStringLiteral("SELECT COUNT(*) FROM ") + quoted.ToQString(), false);
    }
    CAdoRecordset result = run(KV::CUnicodeString(u"SELECT * FROM ") + quoted, nullptr, QString(), true);
    makeUpdatable(*result.Data(), table.Schema, table.Name);
    return result;
}

void CAdoConnection::makeUpdatable(CAdoQueryData& data, const QString& schema, const QString& table)
{
    const KV::CUnicodeString quoted = quoteListedTable(fromQ(schema), fromQ(table));
    data.Table = quoted.ToQString();
    const QString driver = connection->Database.driverName();
    QStringList keys;
    if (driver == PostgresDriver) {
        QSqlQuery query(connection->Database);
        query.prepare(QStringLiteral("SELECT a.attname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a "
                                     "ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                                     "WHERE i.indrelid = CAST(? AS regclass) AND i.indisprimary"));
        query.bindValue(0, data.Table);
        if (!query.exec()) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            keys.append(query.value(0).toString());
        }
    } else if (driver == SqliteDriver) {
        QSqlQuery query(connection->Database);
        if (!query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"))) {
            ThrowAdoException(query.lastError());
        }
        query.bindValue(0, table);
        if (!query.exec()) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            keys.append(query.value(0).toString());
        }
    } else if (!table.contains(QLatin1Char('.'))) {
        const QSqlIndex index = connection->Database.primaryIndex(table);
        for (int i = 0; i < index.count(); ++i) {
            keys.append(index.fieldName(i));
        }
    }
    // Which columns the database fills itself, as Qt's description of a
    // table tells (SQLite's INTEGER PRIMARY KEY, PostgreSQL's serial); Qt
    // takes the name as text, so only a plain name of the default schema.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plainName.match(table).hasMatch() && (schema.isEmpty() || schema == QLatin1String("public"))) {
        const QSqlRecord described = connection->Database.record(table);
        for (int i = 0; i < data.Record.count(); ++i) {
            const int at = described.indexOf(data.Record.fieldName(i));
            if (at >= 0 && described.field(at).isAutoValue()) {
                QSqlField field = data.Record.field(i);
                field.setAutoValue(true);
                data.Record.replace(i, field);
            }
        }
    }
    // PostgreSQL's real (type 700 to Qt's driver, SQL_REAL to ODBC's) is
    // compared as a real; a floating value of SQLite's ODBC driver as the
    // text SQLite makes of it, which the driver read.
    constexpr int PostgresReal = 700;
    data.CompareAs.assign(static_cast<std::size_t>(data.Record.count()), QString());
    for (int i = 0; i < data.Record.count(); ++i) {
        const int type = data.Record.field(i).typeID();
        QString& compare = data.CompareAs[static_cast<std::size_t>(i)];
        if (connection->Dbms == CAdoConnectionData::DbmsPostgres &&
            ((driver == PostgresDriver && type == PostgresReal) || (driver == OdbcDriver && type == SQL_REAL))) {
            compare = QStringLiteral("%1 = CAST(? AS real)");
        } else if (connection->Dbms == CAdoConnectionData::DbmsSqlite && driver == OdbcDriver &&
                   (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE)) {
            compare = QStringLiteral("CAST(%1 AS TEXT) = CAST(? AS TEXT)");
        }
    }
    data.KeyFields.clear();
    for (const QString& key : keys) {
        const int at = data.Record.indexOf(key);
        if (at < 0) {
            data.KeyFields.clear();
            break;
        }
        data.KeyFields.push_back(at);
    }
    if (data.KeyFields.empty()) {
        // No primary key: a row is named by all its values but the long ones.
        for (int i = 0; i < data.Record.count(); ++i) {
            const int type = data.FieldTypes[static_cast<std::size_t>(i)];
            if (type != adLongVarBinary && type != adLongVarWChar && type != adLongVarChar) {
                data.KeyFields.push_back(i);
            }
        }
    }
    data.Updatable = true;
}

// ----- Statements of a text -----------------------------------------------------

QStringList SplitSqlStatements(const QString& sql, bool bracketsQuote, bool nestedComments)
{
    QStringList statements;
    QString current;
    int depth = 0;        // BEGIN/CASE ... END inside a CREATE statement
    bool creating = false; // the statement starts with CREATE
    bool firstWord = true;
    const auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty()) {
            statements.append(statement);
        }
        current.clear();
        depth = 0;
        creating = false;
        firstWord = true;
    };
    // A comment before a statement is left out: some ODBC drivers (SQLite's)
    // take a ";" in it for the end of a statement.
    const auto appendComment = [&current](const QString& comment) {
        if (current.trimmed().isEmpty()) {
            current.clear();
        } else {
            current += comment;
        }
    };
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            appendComment(sql.mid(i, stop - i));
            i = stop;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype stop = n;
            int open = 1;
            for (qsizetype j = i + 2; j + 1 < n; ++j) {
                if (sql[j] == QLatin1Char('*') && sql[j + 1] == QLatin1Char('/')) {
                    ++j;
                    if (--open == 0) {
                        stop = j + 1;
                        break;
                    }
                } else if (nestedComments && sql[j] == QLatin1Char('/') && sql[j + 1] == QLatin1Char('*')) {
                    ++j;
                    ++open;
                }
            }
            appendComment(sql.mid(i, stop - i));
            i = stop;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            (bracketsQuote && c == QLatin1Char('['))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // PostgreSQL's E'...' takes backslash escapes.
            const bool backslashes = c == QLatin1Char('\'') && i > 0 &&
                                     (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e')) &&
                                     (i < 2 || !sql[i - 2].isLetterOrNumber());
            qsizetype j = i + 1;
            while (j < n) {
                if (backslashes && sql[j] == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql[j] == close) {
                    if (j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype stop = j < n ? j + 1 : n;
            current += sql.mid(i, stop - i);
            i = stop;
            firstWord = false;
            continue;
        }
        if (c == QLatin1Char('$')) {
            static const QRegularExpression tag(QStringLiteral("\\$[A-Za-z_]*\\$"));
            const QRegularExpressionMatch match = tag.match(sql, i, QRegularExpression::NormalMatch,
                QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch() && (i == 0 || !sql[i - 1].isLetterOrNumber())) {
                const QString opening = match.captured(0);
                const qsizetype end = sql.indexOf(opening, i + opening.size());
                const qsizetype stop = end < 0 ? n : end + opening.size();
                current += sql.mid(i, stop - i);
                i = stop;
                continue;
            }
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) {
                ++j;
            }
            const QString word = sql.mid(i, j - i);
            if (firstWord) {
                creating = word.compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0;
                firstWord = false;
            } else if (creating) {
                if (word.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0 ||
                    word.compare(QLatin1String("CASE"), Qt::CaseInsensitive) == 0) {
                    ++depth;
                } else if (word.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0 && depth > 0) {
                    --depth;
                }
            }
            current += word;
            i = j;
            continue;
        }
        if (c == QLatin1Char(';') && depth == 0) {
            finish();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    finish();
    return statements;
}

// ----- Procedures and schemas ------------------------------------------------------


void CAdoConnection::listProcedures(std::vector<CListedProcedure>& procedures)
{
    requireConnection();
    OnBeforeQuery();
    procedures.clear();
    const QString driver = connection->Database.driverName();
    // PostgreSQL's own catalogue also over ODBC: only it tells a procedure
    // (called with CALL) from a function.
    if (connection->Dbms == CAdoConnectionData::DbmsPostgres) {
        QSqlQuery query(connection->Database);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral(
                "SELECT n.nspname, p.proname, p.prokind = 'p' FROM pg_catalog.pg_proc p "
                "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                "WHERE p.prokind IN ('f', 'p') AND n.nspname <> 'information_schema' "
                "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY n.nspname, p.proname"))) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            CListedProcedure procedure;
            procedure.Schema = query.value(0).toString();
            procedure.Name = query.value(1).toString();
            // Always with its schema, "public" included, as tables are: a
            // public "a.b" and "b" of schema "a" are two entries.
            procedure.Listed = procedure.Schema + QLatin1Char('.') + procedure.Name;
            procedure.IsProcedure = query.value(2).toBool();
            // Overloads are one name.
            if (!procedures.empty() && procedures.back().Listed == procedure.Listed) {
                continue;
            }
            procedures.push_back(procedure);
        }
    } else if (driver == OdbcDriver) {
        COdbcCatalogue odbc(connection->Database);
        if (odbc.Statement() == nullptr) {
            return;
        }
        if (!SQL_SUCCEEDED(Ado::Odbc()->SQLProceduresW(odbc.Statement(), nullptr, 0, nullptr, 0, nullptr, 0))) {
            odbc.Fail();
        }
        for (const std::vector<QVariant>& row : odbc.Rows({{2, false}, {3, false}})) {
            CListedProcedure procedure;
            procedure.Schema = textOf(row[0]);
            // Some drivers number their procedures, "name;1".
            procedure.Name = textOf(row[1]).section(QLatin1Char(';'), 0, 0);
            procedure.Listed = procedure.Schema.isEmpty() ? procedure.Name
                                                          : procedure.Schema + QLatin1Char('.') + procedure.Name;
            if (procedure.Schema == QLatin1String("pg_catalog") || procedure.Schema == QLatin1String("information_schema")) {
                continue;
            }
            procedures.push_back(procedure);
        }
    }
    // SQLite has no procedures.
}

void CAdoConnection::GetProcedures(KV::CArray<KV::CUnicodeString>& procedures, const KV::CUnicodeString& schema,
    const KV::CUnicodeString& procedureName)
{
    procedures.DeleteAll();
    std::vector<CListedProcedure> listed;
    listProcedures(listed);
    const QString wantedSchema = schema.ToQString();
    const QString wantedName = procedureName.ToQString().section(QLatin1Char(';'), 0, 0);
    for (const CListedProcedure& procedure : listed) {
        if (!wantedSchema.isEmpty() && procedure.Schema != wantedSchema) {
            continue;
        }
        if (!wantedName.isEmpty() && procedure.Name != wantedName && procedure.Listed != wantedName) {
            continue;
        }
        procedures.Add(fromQ(procedure.Listed));
    }
}

bool CAdoConnection::HasProcedure(const KV::CUnicodeString& name, const KV::CUnicodeString& schema)
{
    // As HasTable: without a schema, a name as listed or a procedure's own
    // name; with one, the schema and the own name each apart.
    std::vector<CListedProcedure> procedures;
    listProcedures(procedures);
    const KV::CUnicodeString bare = fromQ(name.ToQString().section(QLatin1Char(';'), 0, 0));
    for (const CListedProcedure& procedure : procedures) {
        if (schema.IsEmpty() ? fromQ(procedure.Listed).CmpNoCase(bare) == 0 || fromQ(procedure.Name).CmpNoCase(bare) == 0
                             : fromQ(procedure.Schema).CmpNoCase(schema) == 0 && fromQ(procedure.Name).CmpNoCase(bare) == 0) {
            return true;
        }
    }
    return false;
}

const CAdoConnection::CListedProcedure* CAdoConnection::findListedProcedure(
    const std::vector<CListedProcedure>& procedures, const KV::CUnicodeString& schema,
    const KV::CUnicodeString& procedureName) const
{
    return findListed(procedures, schema, procedureName, procedureName.ToQString().section(QLatin1Char(';'), 0, 0),
        ErrAmbiguousProcedure);
}

void CAdoConnection::listParameters(const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema,
    KV::CArray<CProcedureParameterInfo>& parameters)
{
    parameters.DeleteAll();
    std::vector<CListedProcedure> listed;
    listProcedures(listed);
    const CListedProcedure* found = findListedProcedure(listed, schema, procedureName);
    if (found == nullptr) {
        return;
    }
    const QString driver = connection->Database.driverName();
    if (driver == PostgresDriver) {
        QSqlQuery query(connection->Database);
        query.setForwardOnly(true);
        // The first of overloaded functions, its parameters in order.
        query.prepare(QStringLiteral(
            "SELECT p.parameter_name, p.parameter_mode, p.data_type FROM information_schema.parameters p "
            "WHERE p.specific_schema = ? AND p.specific_name = (SELECT min(r.specific_name) "
            "FROM information_schema.routines r WHERE r.routine_schema = ? AND r.routine_name = ?) "
            "ORDER BY p.ordinal_position"));
        query.bindValue(0, found->Schema);
        query.bindValue(1, found->Schema);
        query.bindValue(2, found->Name);
        if (!query.exec()) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            CProcedureParameterInfo info;
            info.Name = fromQ(query.value(0).toString());
            const QString mode = query.value(1).toString();
            info.ParameterKind = mode == QLatin1String("IN") ? 1 : (mode == QLatin1String("INOUT") ? 2 : 3);
            info.DataType = adoTypeOfPostgresType(query.value(2).toString());
            info.TypeNames = GetTypeNames(info.DataType);
            parameters.Add(info);
        }
    } else if (driver == OdbcDriver) {
        COdbcCatalogue odbc(connection->Database);
        if (odbc.Statement() == nullptr) {
            return;
        }
        if (!SQL_SUCCEEDED(Ado::Odbc()->SQLProcedureColumnsW(odbc.Statement(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) {
            odbc.Fail();
        }
        for (const std::vector<QVariant>& row : odbc.Rows({{2, false}, {3, false}, {4, false}, {5, true}, {6, true}})) {
            if (textOf(row[0]) != found->Schema || textOf(row[1]).section(QLatin1Char(';'), 0, 0) != found->Name) {
                continue;
            }
            const int kind = row[3].toInt();
            if (kind == SQL_RESULT_COL) {
                continue;
            }
            CProcedureParameterInfo info;
            info.Name = fromQ(textOf(row[2]));
            info.ParameterKind = kind == SQL_PARAM_INPUT ? 1 : kind == SQL_PARAM_INPUT_OUTPUT ? 2 : kind == SQL_RETURN_VALUE ? 4 : 3;
            info.DataType = adoTypeOfOdbcType(row[4].toInt());
            info.TypeNames = GetTypeNames(info.DataType);
            parameters.Add(info);
        }
    }
}

void CAdoConnection::GetProcedureParameterInfos(KV::CArray<CProcedureParameterInfo>& parameters,
    const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema)
{
    listParameters(procedureName, schema, parameters);
}

void CAdoConnection::GetProcedureInputParameters(KV::CArray<KV::CUnicodeString>& parameters,
    const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema)
{
    parameters.DeleteAll();
    KV::CArray<CProcedureParameterInfo> infos;
    listParameters(procedureName, schema, infos);
    for (const CProcedureParameterInfo& info : infos) {
        if (info.ParameterKind == 1) {
            parameters.Add(info.Name);
        }
    }
}

void CAdoConnection::GetSchemas(KV::CArray<KV::CUnicodeString>& schemas)
{
    requireConnection();
    OnBeforeQuery();
    schemas.DeleteAll();
    QStringList names;
    const QString driver = connection->Database.driverName();
    if (driver == PostgresDriver) {
        QSqlQuery query(connection->Database);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT schema_name FROM information_schema.schemata ORDER BY schema_name"))) {
            ThrowAdoException(query.lastError());
        }
        while (query.next()) {
            names.append(query.value(0).toString());
        }
    } else if (driver == OdbcDriver) {
        COdbcCatalogue odbc(connection->Database);
        if (odbc.Statement() == nullptr) {
            return;
        }
        SQLWCHAR all[] = {u'%', 0};
        SQLWCHAR none[] = {0};
        if (!SQL_SUCCEEDED(Ado::Odbc()->SQLTablesW(odbc.Statement(), none, 0, all, SQL_NTS, none, 0, none, 0))) {
            odbc.Fail();
        }
        for (const std::vector<QVariant>& row : odbc.Rows({{2, false}})) {
            names.append(textOf(row[0]));
        }
    }
    // SQLite has no schemas.
    for (const QString& name : names) {
        const KV::CUnicodeString schema = fromQ(name);
        if (!schema.IsEmpty() && schemas.Find(schema) < 0) {
            schemas.Add(schema);
        }
    }
}

bool CAdoConnection::HasSchema(const KV::CUnicodeString& name)
{
    KV::CArray<KV::CUnicodeString> schemas;
    GetSchemas(schemas);
    for (const KV::CUnicodeString& schema : schemas) {
        if (schema.CmpNoCase(name) == 0) {
            return true;
        }
    }
    return false;
}

CAdoConnection::CCatalogue CAdoConnection::catalogue(int schema)
{
    CCatalogue rows;
    const auto text = [](const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); };
    switch (schema) {
    case adSchemaSchemata: {
        rows.Columns = {QStringLiteral("CATALOG_NAME"), QStringLiteral("SCHEMA_NAME"), QStringLiteral("SCHEMA_OWNER")};
        KV::CArray<KV::CUnicodeString> schemas;
        GetSchemas(schemas);
        for (const KV::CUnicodeString& name : schemas) {
            rows.Values.insert(rows.Values.end(), {QVariant(), name.ToQString(), QVariant()});
        }
        break;
    }
    case adSchemaTables: {
        rows.Columns = {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
            QStringLiteral("TABLE_TYPE")};
        std::vector<CListedTable> tables;
        listTables(tables);
        for (const CListedTable& table : tables) {
            rows.Values.insert(rows.Values.end(), {QVariant(), text(table.Schema), table.Name, QStringLiteral("TABLE")});
        }
        break;
    }
    case adSchemaProcedures: {
        rows.Columns = {QStringLiteral("PROCEDURE_CATALOG"), QStringLiteral("PROCEDURE_SCHEMA"),
            QStringLiteral("PROCEDURE_NAME"), QStringLiteral("PROCEDURE_TYPE")};
        std::vector<CListedProcedure> procedures;
        listProcedures(procedures);
        for (const CListedProcedure& procedure : procedures) {
            // DB_PT_PROCEDURE 2, DB_PT_FUNCTION 3.
            rows.Values.insert(rows.Values.end(),
                {QVariant(), text(procedure.Schema), procedure.Name, QVariant(procedure.IsProcedure ? 2 : 3)});
        }
        break;
    }
    case adSchemaProcedureParameters: {
        rows.Columns = {QStringLiteral("PROCEDURE_CATALOG"), QStringLiteral("PROCEDURE_SCHEMA"),
            QStringLiteral("PROCEDURE_NAME"), QStringLiteral("PARAMETER_NAME"), QStringLiteral("ORDINAL_POSITION"),
            QStringLiteral("PARAMETER_TYPE"), QStringLiteral("DATA_TYPE")};
        std::vector<CListedProcedure> procedures;
        listProcedures(procedures);
        for (const CListedProcedure& procedure : procedures) {
            KV::CArray<CProcedureParameterInfo> parameters;
            listParameters(fromQ(procedure.Name), fromQ(procedure.Schema), parameters);
            for (int i = 0; i < parameters.Size(); ++i) {
                rows.Values.insert(rows.Values.end(), {QVariant(), text(procedure.Schema), procedure.Name,
                                                          parameters[i].Name.ToQString(), QVariant(i + 1),
                                                          QVariant(parameters[i].ParameterKind), QVariant(parameters[i].DataType)});
            }
        }
        break;
    }
    case adSchemaProviderTypes: {
        rows.Columns = {QStringLiteral("TYPE_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("COLUMN_SIZE"),
            QStringLiteral("LITERAL_PREFIX"), QStringLiteral("LITERAL_SUFFIX"), QStringLiteral("CREATE_PARAMS"),
            QStringLiteral("IS_LONG"), QStringLiteral("AUTO_UNIQUE_VALUE")};
        for (const CProviderTypeInfo& type : providerTypes) {
            rows.Values.insert(rows.Values.end(),
                {type.TypeName.ToQString(), QVariant(type.DataType), QVariant(type.ColumnSize),
                    text(type.LiteralPrefix.ToQString()), text(type.LiteralSuffix.ToQString()),
                    text(type.CreateParams.ToQString()), QVariant(type.IsLong), QVariant(type.AutoUnique)});
        }
        break;
    }
    case adSchemaColumns: {
        // Every listed table's columns in the table's order; a long column
        // has the flag 0x80.
        rows.Columns = {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
            QStringLiteral("COLUMN_NAME"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("COLUMN_FLAGS"),
            QStringLiteral("DATA_TYPE")};
        std::vector<CListedTable> tables;
        listTables(tables);
        for (const CListedTable& table : tables) {
            KV::CArray<CColumnInfo> columns;
            GetColumnInfos(columns, fromQ(table.Name), fromQ(table.Schema));
            for (int i = 0; i < columns.Size(); ++i) {
                rows.Values.insert(rows.Values.end(), {QVariant(), text(table.Schema), table.Name,
                                                          columns[i].Name.ToQString(), QVariant(i + 1),
                                                          QVariant(columns[i].IsLong ? 0x80 : 0), QVariant(columns[i].DataType)});
            }
        }
        break;
    }
    case adSchemaDBInfoLiterals: {
        // The literals the connection holds, under the names and numbers of
        // the rowset; a name rule's length -1 (not reported) is NULL.
        rows.Columns = {QStringLiteral("LiteralName"), QStringLiteral("LiteralValue"), QStringLiteral("InvalidChars"),
            QStringLiteral("InvalidStartingChars"), QStringLiteral("Literal"), QStringLiteral("Supported"),
            QStringLiteral("Maxlen")};
        const auto value = [&](const char* name, const KV::CUnicodeString& literal, int number) {
            rows.Values.insert(rows.Values.end(), {QString::fromLatin1(name), text(literal.ToQString()), QVariant(),
                                                      QVariant(), QVariant(number), QVariant(!literal.IsEmpty()), QVariant()});
        };
        const auto names = [&](const char* name, const CNameRules& rules, int number) {
            rows.Values.insert(rows.Values.end(), {QString::fromLatin1(name), QVariant(), text(rules.InvalidChars.ToQString()),
                                                      text(rules.InvalidStartingChars.ToQString()), QVariant(number), QVariant(true),
                                                      rules.MaxLength < 0 ? QVariant() : QVariant(rules.MaxLength)});
        };
        value("QUOTE_PREFIX", literals.QuotePrefix, 15);
        value("QUOTE_SUFFIX", literals.QuoteSuffix, 30);
        value("SCHEMA_SEPARATOR", schemaSeparator, 29);
        names("COLUMN_NAME", literals.ColumnNames, 5);
        names("PROCEDURE_NAME", literals.ProcedureNames, 13);
        names("TABLE_NAME", literals.TableNames, 17);
        break;
    }
    default: KV::GenerateCheck(ErrUnknownSchemaRowset, KV::UnicodeStr(schema));
    }
    return rows;
}

CAdoRecordset CAdoConnection::OpenSchema(int schema)
{
    requireConnection();
    CCatalogue rows = catalogue(schema);
    KV::CPtr<CAdoQueryData> data(new CAdoQueryData(connection.Ptr()));
    for (qsizetype i = 0; i < rows.Columns.size(); ++i) {
        // A column's type is that of its first value that is not NULL.
        QMetaType type(QMetaType::QString);
        for (std::size_t row = static_cast<std::size_t>(i); row < rows.Values.size(); row += static_cast<std::size_t>(rows.Columns.size())) {
            if (!rows.Values[row].isNull()) {
                type = rows.Values[row].metaType();
                break;
            }
        }
        data->Record.append(QSqlField(rows.Columns[i], type));
        data->FieldTypes.push_back(AdoTypeFromMetaType(type.id()));
    }
    data->Rows = CKeptValues(std::move(rows.Values));
    data->Scrollable = true;
    data->Complete = true;
    const bool hasRow = !data->Rows.empty();
    data->Position = hasRow ? 0 : -1;
    data->Bof = data->Eof = !hasRow;
    // A rowset is no statement: its "query" never ran, and IsOpen reads
    // the record instead.
    data->Rowset = true;
    return CAdoRecordset(data.Ptr());
}

// ----- Procedure commands ------------------------------------------------------------

QVariant CAdoArgument::nullable(const char16_t* text)
{
    return text == nullptr ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromUtf16(text));
}

CAdoArgument::CAdoArgument(const char* text)
    : kind(K_Bytes), pointerNull(text == nullptr),
      value(text == nullptr ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromLocal8Bit(text)))
{
}

CAdoArgument::CAdoArgument(const KV::CTime& time) : kind(K_Time), time(time)
{
    value = TimeToVariant(time);
}

QVariant CAdoArgument::ForLetter(char letter) const
{
    switch (letter) {
    case 'W':
    case 'w':
        KV_ASSERT(kind == K_Text);
        return value;
    case 'C':
    case 'c':
        KV_ASSERT(kind == K_Bytes);
        return value;
    case 'I':
        KV_ASSERT(kind == K_Int);
        return value.toInt() == -1 ? QVariant(QMetaType(QMetaType::Int)) : value;
    case 'i':
        KV_ASSERT(kind == K_Int);
        return value;
    case 'D':
    case 'd':
        KV_ASSERT(kind == K_Double);
        return value;
    case 'T':
    case 't':
        KV_ASSERT(kind == K_Time);
        return value;
    case 'B':
    case 'b': {
        KV_ASSERT(kind == K_Text);
        if (pointerNull) {
            return QVariant(QMetaType(QMetaType::QByteArray));
        }
        QFile file(value.toString());
        if (!file.open(QIODevice::ReadOnly)) {
            KV::ThrowFileException(file.exists() ? KV::FE_AccessDenied : KV::FE_NotFound, fromQ(value.toString()));
        }
        return file.readAll();
    }
    default: KV_INTERNAL_ERROR();
    }
}

CAdoProcedureCommand CAdoConnection::CreateProcedureCommand(const KV::CUnicodeString& procedure, const char* letters,
    const std::vector<CAdoArgument>& arguments)
{
    requireConnection();
    KV_ASSERT(letters != nullptr);
    CAdoProcedureCommand command;
    command.Procedure = procedure;
    std::size_t next = 0;
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        if (*letter == 'N' || *letter == 'n') {
            command.Values.push_back(QVariant());
            continue;
        }
        KV_ASSERT(next < arguments.size());
        command.Values.push_back(arguments[next++].ForLetter(*letter));
    }
    KV_ASSERT(next == arguments.size());
    return command;
}

CAdoRecordset CAdoConnection::OpenProcedure(const KV::CUnicodeString& procedure, int lockType, const char* letters,
    const std::vector<CAdoArgument>& arguments)
{
    requireConnection();
    // Procedures run through this road only outside a transaction: what they
    // do is theirs to commit, and a caller's open transaction would take it
    // along (or lose it) unseen. Checked before the command is made.
    if (connection->TransactionOpen()) {
        KV::GenerateCheck(ErrTrancountIsNonzero, procedure);
    }
    const CAdoProcedureCommand command = CreateProcedureCommand(procedure, letters, arguments);
    std::vector<CListedProcedure> listed;
    listProcedures(listed);
    const CListedProcedure* found = findListedProcedure(listed, KV::CUnicodeString(), procedure);
    if (found == nullptr) {
        KV::GenerateCheck(ErrUnknownProcedure, procedure);
    }
    // Called with its schema wherever it has one, "public" included.
    QString name = connection->Quote(found->Name);
    if (!found->Schema.isEmpty()) {
        name = connection->Quote(found->Schema) + QLatin1Char('.') + name;
    }
    QStringList marks;
    for (std::size_t i = 0; i < command.Values.size(); ++i) {
        marks.append(QStringLiteral("?"));
    }
    const QString call = name + QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QString sql;
    if (connection->Database.driverName() == OdbcDriver && found->IsProcedure) {
        // PostgreSQL's ODBC driver turns the call escape into a SELECT, which
        // a procedure refuses; its own CALL it passes on.
        sql = QStringLiteral("CALL ") + call;
    } else if (connection->Database.driverName() == OdbcDriver) {
        sql = QStringLiteral("{CALL ") + call + QLatin1Char('}');
    } else {
        sql = found->IsProcedure ? QStringLiteral("CALL ") + call : QStringLiteral("SELECT * FROM ") + call;
    }
    CAdoRecordset result;
    if (found->IsProcedure && connection->Database.driverName() == PostgresDriver) {
        // PostgreSQL prepares no CALL, and Qt's driver binds values only in
        // statements it prepares: the values go as the literals the driver
        // itself writes for them (its own escaping, by the connection's
        // settings), the statement is run as it is.
        QStringList values;
        for (const QVariant& value : command.Values) {
            QSqlField field(QString(), value.metaType());
            field.setValue(value);
            values.append(connection->Database.driver()->formatValue(field));
        }
        result = run(fromQ(QStringLiteral("CALL ") + name + QLatin1Char('(') + values.join(QStringLiteral(", ")) +
                           QLatin1Char(')')),
            nullptr, QString(), true);
    } else {
        result = runStatement(sql, &command.Values, true);
    }
    if (lockType != adLockReadOnly && result.IsOpen()) {
        // Updatable when every column names one table the database lists.
        const QSqlRecord& record = result.Data()->Record;
        QString table;
        bool one = record.count() > 0;
        for (int i = 0; i < record.count() && one; ++i) {
            const QString from = record.field(i).tableName();
            one = !from.isEmpty() && (table.isEmpty() || table == from);
            table = from;
        }
        std::vector<CListedTable> tables;
        listTables(tables);
        for (const CListedTable& candidate : tables) {
            if (one && candidate.Name == table) {
                makeUpdatable(*result.Data(), candidate.Schema, candidate.Name);
                break;
            }
        }
    }
    return result;
}

CAdoRecordset CAdoConnection::ExecuteProcedure(const KV::CUnicodeString& procedure, const char* letters,
    const std::vector<CAdoArgument>& arguments)
{
    requireConnection();
    OnBeforeQuery();
    return OpenProcedure(procedure, adLockReadOnly, letters, arguments);
}

CAdoRecordset CAdoConnection::ExecuteProcedureQuery(const KV::CUnicodeString& procedure, const char* letters,
    const std::vector<CAdoArgument>& arguments)
{
    return ExecuteProcedure(procedure, letters, arguments);
}

CAdoRecordset CAdoConnection::ExecuteProcedureForUpdate(const KV::CUnicodeString& procedure, const char* letters,
    const std::vector<CAdoArgument>& arguments)
{
    requireConnection();
    OnBeforeQuery();
    return OpenProcedure(procedure, adLockBatchOptimistic, letters, arguments);
}
