#include "AdoConnection.h"

#include "AdoException.h"
#include "AdoPrivate.h"
#include "AdoValues.h"
#include "ConnectionString.h"

#include "kv/Errors.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QStringList>

#include <atomic>

namespace {

const KV::CError ErrDriverNotAvailable("ERR_VM_ADO_DRIVER_NOT_AVAILABLE");
const KV::CError ErrConnectionFailed("ERR_VM_ADO_CONNECTION_FAILED");
const KV::CError ErrUnknownTable("ERR_VM_ADO_UNKNOWN_TABLE");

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

void configurePostgres(QSqlDatabase& database, const KV::CUnicodeString& connectionString)
{
    QStringList options;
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
            addOption(options, item);
        }
    }
    database.setConnectOptions(options.join(QLatin1Char(';')));
}

void configureOdbc(QSqlDatabase& database, const KV::CUnicodeString& connectionString)
{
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
// drivers describe their own types through ODBC, which Qt SQL does not pass
// on: their table stays empty.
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

} // namespace

// ----- Shared state -------------------------------------------------------------

CAdoConnectionData::CAdoConnectionData(const QString& driverName)
    : Name(QStringLiteral("velmora-ado-%1").arg(connectionCounter.fetch_add(1)))
{
    Database = QSqlDatabase::addDatabase(driverName, Name);
}

CAdoConnectionData::~CAdoConnectionData()
{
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
        configurePostgres(data->Database, newConnectionString);
    } else {
        configureOdbc(data->Database, newConnectionString);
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
    fillProviderTypes(connection->Database.driverName(), providerTypes);
}

void CAdoConnection::loadLiterals()
{
    KV_ASSERT(IsOpen());
    literals.Clear();
    schemaSeparator.Empty();
    // The driver's own quoting of a plain name shows its quote characters.
    const QString marker = QStringLiteral("x");
    const QString quoted = connection->Database.driver()->escapeIdentifier(marker, QSqlDriver::TableName);
    const qsizetype at = quoted.indexOf(marker);
    if (at >= 0 && quoted != marker) {
        literals.QuotePrefix = fromQ(quoted.left(at));
        literals.QuoteSuffix = fromQ(quoted.mid(at + marker.size()));
    }
    if (connection->Database.driverName() == PostgresDriver) {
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

void CAdoConnection::GetTables(KV::CArray<KV::CUnicodeString>& tables, const KV::CUnicodeString& schema,
    const KV::CUnicodeString& tableName)
{
    requireConnection();
    OnBeforeQuery();
    tables.DeleteAll();
    KV::CArray<KV::CUnicodeString> given;
    given.Add(KV::CUnicodeString());
    given.Add(schema);
    given.Add(tableName);
    given.Add(KV::CUnicodeString(u"TABLE"));
    KV::CArray<CSchemaRestriction> restrictions;
    BuildSchemaRestrictions(given, PatternOfNonEmpty(given), restrictions);
    // Qt's list of user tables (QSql::Tables) stands for the TABLE rows of the
    // catalogue: no views, no system tables.
    const QStringList names = connection->Database.tables(QSql::Tables);
    if (connection->Database.lastError().isValid()) {
        ThrowAdoException(connection->Database.lastError());
    }
    for (const QString& qualified : names) {
        const qsizetype dot = connection->Database.driverName() == PostgresDriver ? qualified.indexOf(QLatin1Char('.')) : -1;
        const KV::CUnicodeString tableSchema = dot >= 0 ? fromQ(qualified.left(dot)) : KV::CUnicodeString();
        const KV::CUnicodeString name = dot >= 0 ? fromQ(qualified.mid(dot + 1)) : fromQ(qualified);
        if (restrictions[1].Used && tableSchema != restrictions[1].Text) {
            continue;
        }
        if (restrictions[2].Used && name != restrictions[2].Text && fromQ(qualified) != restrictions[2].Text) {
            continue;
        }
        tables.Add(fromQ(qualified));
    }
}

bool CAdoConnection::HasTable(const KV::CUnicodeString& name, const KV::CUnicodeString& schema)
{
    // Names compare ignoring case, as the existence tests of the catalogue do.
    KV::CArray<KV::CUnicodeString> tables;
    GetTables(tables, schema);
    for (const KV::CUnicodeString& table : tables) {
        if (table.CmpNoCase(name) == 0) {
            return true;
        }
    }
    return false;
}

KV::CUnicodeString CAdoConnection::quoteIdentifier(const KV::CUnicodeString& name) const
{
    QSqlDriver* driver = connection->Database.driver();
    const QString text = name.ToQString();
    // A name that already looks quoted is a name with quotes in it here: it
    // came from the table list, so it is quoted whole, its quotes doubled.
    if (!driver->isIdentifierEscaped(text, QSqlDriver::TableName)) {
        return fromQ(driver->escapeIdentifier(text, QSqlDriver::TableName));
    }
    KV::CUnicodeString quoted = literals.QuotePrefix;
    for (int i = 0; i < name.Length(); ++i) {
        quoted += name[i];
        if (!literals.QuoteSuffix.IsEmpty() && name[i] == literals.QuoteSuffix[0]) {
            quoted += name[i];
        }
    }
    quoted += literals.QuoteSuffix;
    return quoted;
}

KV::CUnicodeString CAdoConnection::QuoteTableName(const KV::CUnicodeString& tableName)
{
    KV::CArray<KV::CUnicodeString> tables;
    GetTables(tables);
    for (const KV::CUnicodeString& table : tables) {
        if (table == tableName) {
            return quoteIdentifier(table);
        }
    }
    KV::GenerateCheck(ErrUnknownTable, tableName);
}

void CAdoConnection::GetColumnInfos(KV::CArray<CColumnInfo>& columns, const KV::CUnicodeString& tableName,
    const KV::CUnicodeString& schema)
{
    requireConnection();
    columns.DeleteAll();
    const KV::CUnicodeString qualified = schema.IsEmpty() ? tableName : schema + u'.' + tableName;
    // An empty result of the table gives its columns in the table's order
    // the same way for every driver.
    const CAdoRecordset result =
        Execute(KV::CUnicodeString(u"SELECT * FROM ") + QuoteTableName(qualified) + KV::CUnicodeString(u" WHERE 1=0"));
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

CAdoRecordset CAdoConnection::run(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>* files,
    const QString& countSql)
{
    requireConnection();
    KV_ASSERT(!sql.IsEmpty());
    if (!connection->Database.isOpen()) {
        // A connection that was refused: its refusal is the error to show.
        ThrowAdoException(connection->Database.lastError());
    }
    OnBeforeQuery();
    KV::CPtr<CAdoQueryData> data(new CAdoQueryData(connection.Ptr()));
    if (!countSql.isEmpty()) {
        // Counted first: a server that streams rows takes no other statement
        // on the connection until they are all read.
        QSqlQuery count(connection->Database);
        count.setForwardOnly(true);
        if (!count.exec(countSql) || !count.next()) {
            ThrowAdoException(count.lastError());
        }
        data->RecordCount = VariantToInt(count.value(0));
    }
    QSqlQuery& query = *data->Query;
    bool ran = false;
    if (files == nullptr) {
        ran = query.exec(sql.ToQString());
    } else {
        if (!query.prepare(sql.ToQString())) {
            ThrowAdoException(query.lastError());
        }
        for (int i = 0; i < files->Size(); ++i) {
            const KV::CUnicodeString& file = (*files)[i];
            BindFileToParameter(query, i, file.IsEmpty() ? nullptr : &file);
        }
        ran = query.exec();
    }
    if (!ran) {
        ThrowAdoException(query.lastError());
    }
    if (query.isSelect()) {
        data->Record = query.record();
        const QString driver = connection->Database.driverName();
        for (int i = 0; i < data->Record.count(); ++i) {
            data->FieldTypes.push_back(fieldType(data->Record.field(i), driver));
        }
        const bool hasRow = query.next();
        if (!hasRow && query.lastError().isValid()) {
            ThrowAdoException(query.lastError());
        }
        data->Bof = !hasRow;
        data->Eof = !hasRow;
    }
    return CAdoRecordset(data.Ptr());
}

CAdoRecordset CAdoConnection::Execute(const KV::CUnicodeString& sql)
{
    return run(sql, nullptr, QString());
}

CAdoRecordset CAdoConnection::ExecuteWithFiles(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>& files)
{
    return run(sql, &files, QString());
}

CAdoRecordset CAdoConnection::OpenTable(const KV::CUnicodeString& tableName)
{
    const KV::CUnicodeString quoted = QuoteTableName(tableName);
    return run(KV::CUnicodeString(u"SELECT * FROM ") + quoted,
        nullptr, QStringLiteral("SELECT COUNT(*) FROM ") + quoted.ToQString());
}
