// One reader test on every way into a database: SQLite through Qt's own
// driver, a PostgreSQL server of the test's own through Qt's driver, and both
// again through unixODBC with its SQLite and PostgreSQL drivers (from an
// odbcinst.ini of the test's own). Each reads the same table: user tables
// only, columns in order, three rows with a boolean and NULLs, and refuses
// table names the database does not list without harm to any table. The
// connection's results are walked, searched, changed and saved the same way
// on each, and its catalogue lists schemas and procedures where the
// database has them. A server that never answers is given up after the
// timeout of the settings, and a text for SQL Server is split as SQL Server
// reads it.
#include "DatabaseTestTools.h"
#include "PostgresServer.h"
#include "../../support/SilentServer.h"

#include "DatabasePrinter/AdoDatabaseReader.h"

#include "ado/AdoException.h"
#include "ado/AdoValues.h"
#include "kv/Errors.h"
#include "kv/Setup.h"
#include "kv/Termination.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

namespace {

using DatabaseTest::Texts;
using DatabaseTest::Utf8;
using KV::CUnicodeString;
using Fields = std::vector<std::string>;

// The ODBC drivers' library files, as the packages install them.
QString odbcDriverFile(const QString& name)
{
    for (const QString& folder : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        const QString path = QStringLiteral("/usr/lib/%1/odbc/%2").arg(folder, name);
        if (QFile::exists(path)) {
            return path;
        }
    }
    return QString();
}

// What the database tests of the program share: unixODBC's driver list of
// the test's own (unixODBC reads it once per process, from ODBCSYSINI, so it
// is in place before any test runs), and one PostgreSQL server, started by
// the first test that needs it and stopped after the last test, failed ones
// included.
class DatabaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile ini(folder.filePath(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[SQLite3]\nDriver=%1\n\n[PostgreSQL Unicode]\nDriver=%2\n")
                      .arg(odbcDriverFile(QStringLiteral("libsqlite3odbc.so")),
                          odbcDriverFile(QStringLiteral("psqlodbcw.so")))
                      .toUtf8());
#ifdef VELMORA_SQLSERVER_STANDIN
        ini.write("\n[SQL Server Stand-in]\nDriver=" VELMORA_SQLSERVER_STANDIN "\n");
#endif
        ini.close();
        QFile(folder.filePath(QStringLiteral("odbc.ini"))).open(QIODevice::WriteOnly);
        qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
        qputenv("ODBCINI", QFile::encodeName(folder.filePath(QStringLiteral("odbc.ini"))));
    }
    void TearDown() override { server.reset(); }

    // The running server; null with the reason when it did not start.
    static CPostgresServer* Server(QString& failure)
    {
        if (server == nullptr && startFailure.isEmpty()) {
            server = std::make_unique<CPostgresServer>();
            if (!server->Start(startFailure)) {
                server.reset();
            }
        }
        failure = startFailure;
        return server.get();
    }

private:
    QTemporaryDir folder;
    static std::unique_ptr<CPostgresServer> server;
    static QString startFailure;
};

std::unique_ptr<CPostgresServer> DatabaseEnvironment::server;
QString DatabaseEnvironment::startFailure;

::testing::Environment* const databaseEnvironment = ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);

enum TBackend { B_Sqlite, B_Postgres, B_OdbcSqlite, B_OdbcPostgres };

const char* backendName(TBackend backend)
{
    switch (backend) {
    case B_Sqlite: return "QSQLITE";
    case B_Postgres: return "QPSQL";
    case B_OdbcSqlite: return "ODBC_SQLite3";
    default: return "ODBC_PostgreSQL";
    }
}

bool onPostgres(TBackend backend)
{
    return backend == B_Postgres || backend == B_OdbcPostgres;
}

class DatabaseServers : public DatabaseTest::FolderTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        const TBackend backend = GetParam();
        if (onPostgres(backend)) {
            if (CPostgresServer::FindBinaries().isEmpty()) {
                GTEST_SKIP() << "PostgreSQL is not installed (no initdb and pg_ctl under /usr/lib/postgresql)";
            }
            QString failure;
            server = DatabaseEnvironment::Server(failure);
            ASSERT_NE(server, nullptr) << failure.toStdString();
        }
        if ((backend == B_OdbcSqlite && odbcDriverFile(QStringLiteral("libsqlite3odbc.so")).isEmpty()) ||
            (backend == B_OdbcPostgres && odbcDriverFile(QStringLiteral("psqlodbcw.so")).isEmpty())) {
            GTEST_SKIP() << "the ODBC driver is not installed";
        }
        makeTables();
    }

    // Qt's own driver to the database the backend reads.
    CUnicodeString adminConnectionString() const
    {
        if (onPostgres(GetParam())) {
            return CUnicodeString::FromQString(QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4")
                    .arg(server->SocketFolder())
                    .arg(CPostgresServer::Port())
                    .arg(CPostgresServer::Database(), CPostgresServer::User()));
        }
        return CUnicodeString(u"Driver=QSQLITE;Database=") + CUnicodeString::FromQString(folder.filePath(QStringLiteral("db")));
    }

    // The connection string the reader is given.
    CUnicodeString readerConnectionString() const
    {
        switch (GetParam()) {
        case B_OdbcSqlite:
            return CUnicodeString(u"Driver=SQLite3;Database=") + CUnicodeString::FromQString(folder.filePath(QStringLiteral("db")));
        case B_OdbcPostgres:
            return CUnicodeString::FromQString(
                QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;Username=%4;BoolsAsChar=0")
                    .arg(server->SocketFolder())
                    .arg(CPostgresServer::Port())
                    .arg(CPostgresServer::Database(), CPostgresServer::User()));
        default: return adminConnectionString();
        }
    }

    CUnicodeString source(const CUnicodeString& table) const
    {
        return CUnicodeString(u"connectionString:") + readerConnectionString() + CUnicodeString(u";table:") + table;
    }

    // The statements run in order over a connection of the database's owner.
    void runAsAdmin(std::initializer_list<const char16_t*> statements) const
    {
        CAdoConnection admin;
        admin.Open(adminConnectionString());
        for (const char16_t* statement : statements) {
            admin.Execute(statement);
        }
    }

    void makeTables()
    {
        if (!onPostgres(GetParam())) {
            writeBytes(QStringLiteral("db"), QByteArray());
        }
        CAdoConnection admin;
        admin.Open(adminConnectionString());
        const bool postgres = onPostgres(GetParam());
        for (const char16_t* drop : {u"DROP VIEW IF EXISTS \"OrderView\"", u"DROP TABLE IF EXISTS \"Orders\"",
                 u"DROP TABLE IF EXISTS \"a\"\"b\"", u"DROP TABLE IF EXISTS \"y\""}) {
            admin.Execute(drop);
        }
        admin.Execute(postgres ? CUnicodeString(u"CREATE TABLE \"Orders\" (\"Id\" integer, \"Name\" varchar(40), "
                                                u"\"Amount\" double precision, \"Paid\" boolean)")
                               : CUnicodeString(u"CREATE TABLE \"Orders\" (\"Id\" INTEGER, \"Name\" VARCHAR(40), "
                                                u"\"Amount\" REAL, \"Paid\" BOOLEAN)"));
        for (const char16_t* statement : {
                 u"INSERT INTO \"Orders\" VALUES (1, 'Anna', 12.5, TRUE)",
                 u"INSERT INTO \"Orders\" VALUES (2, 'Bo', NULL, FALSE)",
                 u"INSERT INTO \"Orders\" VALUES (3, 'Cy', 7, NULL)",
                 u"CREATE TABLE \"a\"\"b\" (\"v\" integer)",
                 u"INSERT INTO \"a\"\"b\" VALUES (42)",
                 u"CREATE TABLE \"y\" (\"z\" integer)",
                 u"CREATE VIEW \"OrderView\" AS SELECT \"Name\" FROM \"Orders\"",
             }) {
            admin.Execute(statement);
        }
    }

    CPostgresServer* server = nullptr;
};

TEST_P(DatabaseServers, ReadsTheSameTableEverywhere)
{
    CAdoConnection connection;
    connection.Open(readerConnectionString());
    KV::CArray<CUnicodeString> tables;
    connection.GetTables(tables);
    Fields names = Texts(tables);
    std::sort(names.begin(), names.end());
    // No view, no system table; where the database has schemas, each table
    // with its schema.
    const Fields expected = onPostgres(GetParam()) ? Fields{"public.Orders", "public.a\"b", "public.y"}
                                                   : Fields{"Orders", "a\"b", "y"};
    EXPECT_EQ(names, expected);
    connection.Close();

    CAdoDatabaseReader reader;
    ASSERT_TRUE(reader.Open(source(u"Orders")));
    EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"Id", "Name", "Amount", "Paid"}));
    EXPECT_EQ(reader.GetProgressTotal(), 3);
    EXPECT_TRUE(reader.IsLarge());
    std::vector<Fields> records;
    KV::CArray<CUnicodeString> values;
    while (reader.ReadNextRecord(values)) {
        records.push_back(Texts(values));
    }
    EXPECT_EQ(records, (std::vector<Fields>{{"1", "Anna", "12.5", "Yes"}, {"2", "Bo", "", "No"}, {"3", "Cy", "7", ""}}));
    EXPECT_EQ(reader.GetProgressPosition(), 3);
}

TEST_P(DatabaseServers, OnlyListedTablesAreRead)
{
    {
        CAdoDatabaseReader reader;
        ASSERT_TRUE(reader.Open(source(u"a\"b")));
        KV::CArray<CUnicodeString> values;
        ASSERT_TRUE(reader.ReadNextRecord(values));
        EXPECT_EQ(Texts(values), (Fields{"42"}));
    }
    for (const char16_t* name : {u"x; DROP TABLE y", u"Nobody", u"Orders\"; DROP TABLE \"y"}) {
        SCOPED_TRACE(Utf8(CUnicodeString(name)));
        CAdoDatabaseReader reader;
        try {
            reader.Open(source(name));
            ADD_FAILURE() << "opened";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_UNKNOWN_TABLE");
        }
        EXPECT_FALSE(reader.IsOpen());
    }
    CAdoConnection connection;
    connection.Open(adminConnectionString());
    for (const char16_t* table : {u"Orders", u"a\"b", u"y"}) {
        EXPECT_TRUE(connection.HasTable(table)) << Utf8(CUnicodeString(table));
    }
}

// Table names the database lists are quoted whole, whatever they hold: each
// opens its own rows, and none runs a statement of its own.
TEST_P(DatabaseServers, TableNamesWithQuotesDotsAndBracketsOpenTheirOwnRows)
{
    const char16_t* names[] = {u"\"a\" ; DROP TABLE v; --", u"a.b", u"[x]", u"it's", u"with space"};
    {
        CAdoConnection admin;
        admin.Open(adminConnectionString());
        admin.Execute(u"DROP TABLE IF EXISTS v");
        admin.Execute(u"CREATE TABLE v (k integer)");
        admin.Execute(u"DROP TABLE IF EXISTS \"a\"");
        admin.Execute(u"CREATE TABLE \"a\" (k integer)");
        int value = 1;
        for (const char16_t* name : names) {
            QString quoted = CUnicodeString(name).ToQString();
            quoted = QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            admin.Execute(CUnicodeString::FromQString(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted)));
            admin.Execute(CUnicodeString::FromQString(QStringLiteral("CREATE TABLE %1 (k integer)").arg(quoted)));
            admin.Execute(CUnicodeString::FromQString(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted).arg(value++)));
        }
    }
    int value = 1;
    for (const char16_t* name : names) {
        SCOPED_TRACE(Utf8(CUnicodeString(name)));
        CAdoDatabaseReader reader;
        ASSERT_TRUE(reader.Open(source(name)));
        KV::CArray<CUnicodeString> values;
        ASSERT_TRUE(reader.ReadNextRecord(values));
        EXPECT_EQ(Texts(values), (Fields{std::to_string(value++)}));
        EXPECT_FALSE(reader.ReadNextRecord(values));
    }
    CAdoConnection connection;
    connection.Open(adminConnectionString());
    EXPECT_TRUE(connection.HasTable(u"v"));
    EXPECT_TRUE(connection.HasTable(u"a"));
}

// A profile's table is the one of its schema. A table of the same name in a
// schema named after the login (first on PostgreSQL's default search path)
// neither shadows it nor is read in its place; a bare name (a profile stored
// before schemas were kept) that two tables answer to is refused, naming
// both; a public table named "a.b" and table "b" of schema "a" are two
// entries, each read by its own source.
TEST_P(DatabaseServers, TablesOfOtherSchemasNeverStandInForTheProfilesTable)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "SQLite has no schemas";
    }
    CAdoConnection admin;
    admin.Open(adminConnectionString());
    const QString login = CPostgresServer::User();
    const auto dropSchemas = [&] {
        admin.Execute(CUnicodeString::FromQString(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(login)));
        admin.Execute(u"DROP SCHEMA IF EXISTS \"a\" CASCADE; DROP TABLE IF EXISTS \"v\"; DROP TABLE IF EXISTS \"a.b\"");
    };
    dropSchemas();
    struct CDropAtEnd {
        std::function<void()> drop;
        ~CDropAtEnd() { drop(); }
    } dropAtEnd{dropSchemas};
    for (const QString& statement : {
             QStringLiteral("CREATE SCHEMA \"%1\"").arg(login),
             QStringLiteral("CREATE TABLE \"%1\".\"v\" (k text)").arg(login),
             QStringLiteral("INSERT INTO \"%1\".\"v\" VALUES ('the login schema')").arg(login),
             QStringLiteral("CREATE TABLE public.\"v\" (k text)"),
             QStringLiteral("INSERT INTO public.\"v\" VALUES ('public')"),
             QStringLiteral("CREATE SCHEMA \"a\""),
             QStringLiteral("CREATE TABLE \"a\".\"b\" (k text)"),
             QStringLiteral("INSERT INTO \"a\".\"b\" VALUES ('b of a')"),
             QStringLiteral("CREATE TABLE public.\"a.b\" (k text)"),
             QStringLiteral("INSERT INTO public.\"a.b\" VALUES ('public a.b')"),
         }) {
        admin.Execute(CUnicodeString::FromQString(statement));
    }
    const auto readOne = [&](const CUnicodeString& sourceText) {
        CAdoDatabaseReader reader;
        EXPECT_TRUE(reader.Open(sourceText));
        KV::CArray<CUnicodeString> values;
        EXPECT_TRUE(reader.ReadNextRecord(values));
        return values.IsEmpty() ? std::string() : Utf8(values[0]);
    };
    const auto withSchema = [&](const char16_t* schema, const char16_t* table) {
        return CAdoDatabaseReader::MakeSource(readerConnectionString(), schema, table);
    };
    EXPECT_EQ(readOne(withSchema(u"public", u"v")), "public");
    EXPECT_EQ(readOne(withSchema(u"a", u"b")), "b of a");
    EXPECT_EQ(readOne(withSchema(u"public", u"a.b")), "public a.b");
    EXPECT_EQ(readOne(source(u"public.v")), "public");

    // Bare names: resolved among the listed tables, never by the server.
    const std::string other = Utf8(CUnicodeString::FromQString(login)) + ".v";
    for (const auto& [bare, first, second] : {std::tuple<const char16_t*, std::string, std::string>{u"v", "public.v", other},
             {u"a.b", "a.b", "public.a.b"}}) {
        SCOPED_TRACE(Utf8(CUnicodeString(bare)));
        try {
            CAdoDatabaseReader reader;
            reader.Open(source(bare));
            ADD_FAILURE() << "opened";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_AMBIGUOUS_TABLE");
            EXPECT_EQ(Utf8(error.Param(0)), Utf8(CUnicodeString(bare)));
            const std::set<std::string> named{Utf8(error.Param(1)), Utf8(error.Param(2))};
            EXPECT_EQ(named, (std::set<std::string>{first, second}));
        }
    }

    // Two entries for the two tables, and the one picked is stored with its
    // schema apart.
    CAdoConnection connection;
    connection.Open(readerConnectionString());
    KV::CArray<CUnicodeString> tables;
    connection.GetTables(tables);
    const Fields listed = Texts(tables);
    for (const char* name : {"a.b", "public.a.b", "public.v"}) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    }
    DatabaseTest::CScriptedChooser chooser;
    chooser.builtConnectionString = readerConnectionString();
    chooser.pickedTable = CUnicodeString(u"public.a.b");
    CAdoDatabaseReader reader;
    CUnicodeString chosen;
    ASSERT_TRUE(reader.ChooseSource(nullptr, chosen));
    EXPECT_EQ(Utf8(chosen), Utf8(withSchema(u"public", u"a.b")));
    EXPECT_EQ(readOne(chosen), "public a.b");
}

// The rows of a column as the result walks them.
std::vector<int> walk(CAdoRecordset& result, bool forward)
{
    std::vector<int> ids;
    while (forward ? !result.IsEOF() : !result.IsBOF()) {
        ids.push_back(result.GetInt(u"Id"));
        forward ? result.MoveNext() : result.MovePrevious();
    }
    return ids;
}

template <class Body>
void expectCheck(const char* identifier, const char* param, Body body)
{
    try {
        body();
        ADD_FAILURE() << "no " << identifier;
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), identifier);
        EXPECT_EQ(Utf8(error.Param(0)), param);
    }
}

class DatabaseResults : public DatabaseServers {
protected:
    void SetUp() override
    {
        DatabaseServers::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const bool postgres = onPostgres(GetParam());
        CAdoConnection admin;
        admin.Open(adminConnectionString());
        // (With the functions made of its rows, on PostgreSQL.)
        admin.Execute(postgres ? CUnicodeString(u"DROP TABLE IF EXISTS \"Walk\" CASCADE")
                               : CUnicodeString(u"DROP TABLE IF EXISTS \"Walk\""));
        admin.Execute(postgres ? CUnicodeString(u"CREATE TABLE \"Walk\" (\"Id\" integer PRIMARY KEY, \"Name\" varchar(40), "
                                                u"\"Amount\" double precision, \"Data\" bytea)")
                               : CUnicodeString(u"CREATE TABLE \"Walk\" (\"Id\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(40), "
                                                u"\"Amount\" REAL, \"Data\" BLOB)"));
        for (int id = 1; id <= 5; ++id) {
            admin.Execute(CUnicodeString::FromQString(QStringLiteral("INSERT INTO \"Walk\" VALUES (%1, '%2', %3, NULL)")
                    .arg(id)
                    .arg(QChar(u'a' + id - 1))
                    .arg(id * 1.5)));
        }
        connection.Open(readerConnectionString());
    }

    CAdoConnection connection;
};

TEST_P(DatabaseResults, WalkForwardBackFromTheEndAndByBookmark)
{
    CAdoRecordset result = connection.Execute(u"SELECT \"Id\", \"Name\", \"Amount\" FROM \"Walk\" ORDER BY \"Id\"");
    ASSERT_TRUE(result.IsScrollable());
    EXPECT_EQ(walk(result, true), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(result.IsEOF());
    result.MovePrevious();
    EXPECT_EQ(walk(result, false), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(result.IsBOF());
    result.MoveLast();
    EXPECT_EQ(result.GetInt(u"Id"), 5);
    result.MoveFirst();
    EXPECT_EQ(result.GetInt(u"Id"), 1);
    EXPECT_EQ(result.GetRecordCount(), 5);
    EXPECT_EQ(result.GetInt(u"Id"), 1); // counting keeps the row
    result.SetBookmark(3);
    EXPECT_EQ(result.GetInt(u"Id"), 3);
    expectCheck("ERR_VM_ADO_BAD_BOOKMARK", "9", [&] { result.SetBookmark(9); });

    // From the end of a fresh result: the rows not read yet are read on the way.
    CAdoRecordset fromEnd = connection.Execute(u"SELECT \"Id\" FROM \"Walk\" ORDER BY \"Id\"");
    fromEnd.MoveLast();
    EXPECT_EQ(walk(fromEnd, false), (std::vector<int>{5, 4, 3, 2, 1}));
    CAdoRecordset none = connection.Execute(u"SELECT \"Id\" FROM \"Walk\" WHERE \"Id\" > 9");
    none.MoveLast();
    EXPECT_TRUE(none.IsEmpty());
}

TEST_P(DatabaseResults, FindSearchesTextAndNumberColumnsAfterTheCurrentRow)
{
    CAdoRecordset result = connection.Execute(u"SELECT \"Id\", \"Name\", \"Amount\" FROM \"Walk\" ORDER BY \"Id\"");
    const struct {
        const char16_t* criteria;
        int found; // 0: not found, back on the first row
    } cases[] = {
        {u"Name = 'd'", 4}, {u"Name = 'A'", 0}, {u"Amount = 6", 4}, {u"Amount > 2", 2}, {u"[Name] LIKE 'c*'", 3},
        {u"Name <> 'a'", 2}, {u"Amount <= 1.5", 0}, {u"Name = 'it''s'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(CUnicodeString(c.criteria)));
        result.MoveFirst();
        EXPECT_EQ(result.Find(c.criteria), c.found != 0);
        EXPECT_EQ(result.GetInt(u"Id"), c.found != 0 ? c.found : 1);
    }
    result.MoveFirst();
    EXPECT_TRUE(result.FindInt(u"Id", 3));
    EXPECT_EQ(Utf8(result.GetString(u"Name")), "c");
    expectCheck("ERR_VM_ADO_FIELD_NOT_FOUND", "Missing", [&] { result.Find(u"Missing = 1"); });
    expectCheck("ERR_VM_ADO_BAD_CRITERIA", "Name", [&] { result.Find(u"Name"); });
    result.MoveLast();
    result.MoveNext();
    EXPECT_FALSE(result.Find(u"Id = 1")); // at EOF nothing is searched
}

TEST_P(DatabaseResults, ValuesSetOnATableOpenedForUpdateAreSavedAndReadBack)
{
    expectCheck("ERR_VM_ADO_READ_ONLY_RESULT", "Name", [&] {
        CAdoRecordset result = connection.Execute(u"SELECT \"Id\", \"Name\" FROM \"Walk\"");
        result.SetString(u"Name", u"x");
    });
    expectCheck("ERR_VM_ADO_READ_ONLY_RESULT", "Name", [&] {
        CAdoRecordset result = connection.OpenTable(u"Walk");
        result.SetString(u"Name", u"x");
    });
    {
        CAdoRecordset table = connection.OpenTable(u"Walk", adLockBatchOptimistic);
        ASSERT_TRUE(table.FindInt(u"Id", 2));
        table.SetString(u"Name", u"it's \"new\"; DROP TABLE y");
        table.SetInt(u"Amount", -1); // NULL
        EXPECT_EQ(Utf8(table.GetString(u"Name")), "it's \"new\"; DROP TABLE y");
        table.MoveLast();
        table.SetNull(u"Name");
        table.UpdateBatch();
    }
    CAdoRecordset back = connection.Execute(u"SELECT \"Id\", \"Name\", \"Amount\" FROM \"Walk\" ORDER BY \"Id\"");
    std::vector<std::string> names;
    for (; !back.IsEOF(); back.MoveNext()) {
        names.push_back(back.IsNull(u"Name") ? "NULL" : Utf8(back.GetString(u"Name")));
        if (back.GetInt(u"Id") == 2) {
            EXPECT_TRUE(back.IsNull(u"Amount"));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "it's \"new\"; DROP TABLE y", "c", "d", "NULL"}));
    EXPECT_TRUE(connection.HasTable(u"y"));

    // A row removed since it was read is not updated, and says so.
    CAdoRecordset table = connection.OpenTable(u"Walk", adLockBatchOptimistic);
    table.SetString(u"Name", u"late");
    connection.Execute(u"DELETE FROM \"Walk\" WHERE \"Id\" = 1");
    expectCheck("ERR_VM_ADO_ROW_NOT_UPDATED", "1", [&] { table.UpdateBatch(); });
}

TEST_P(DatabaseResults, ABlobIsSavedToAFileByteForByte)
{
    QByteArray bytes(20000, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7) & 0xFF);
    }
    KV::CArray<CUnicodeString> files;
    files.Add(writeBytes(QStringLiteral("in.bin"), bytes));
    connection.ExecuteWithFiles(u"UPDATE \"Walk\" SET \"Data\" = ? WHERE \"Id\" = 3", files);
    const CUnicodeString target = writeBytes(QStringLiteral("out.bin"), QByteArray("old contents"));
    CAdoRecordset result = connection.Execute(u"SELECT \"Data\", \"Name\" FROM \"Walk\" WHERE \"Id\" = 3");
    result.SaveBlobToFile(u"Data", target);
    QFile saved(target.ToQString());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("out.bin*")}, QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("out.bin")}); // no temporary file left behind
    EXPECT_THROW(result.SaveBlobToFile(u"Data", CUnicodeString::FromQString(folder.filePath(QStringLiteral("no/such/out.bin")))),
        KV::CFileException);
    EXPECT_THROW(result.SaveBlobToFile(u"Name", target), KV::CInternalException);
}

TEST_P(DatabaseResults, TheStatementsOfOneTextGiveOneResultEach)
{
    CAdoRecordset first = connection.Execute(
        u"SELECT \"Id\" FROM \"Walk\" WHERE \"Id\" < 3 ORDER BY \"Id\"; -- two ; results\n"
        u"UPDATE \"Walk\" SET \"Name\" = 'x;y' WHERE \"Id\" = 5;\n"
        u"SELECT \"Name\", \"Id\" FROM \"Walk\" WHERE \"Id\" >= 4 ORDER BY \"Id\";");
    EXPECT_EQ(first.GetInt(u"Id"), 1);
    CAdoRecordset second = first.NextRecordset();
    ASSERT_FALSE(second.IsNull());
    EXPECT_FALSE(second.IsOpen()); // an UPDATE gives no rows
    CAdoRecordset third = second.NextRecordset();
    ASSERT_FALSE(third.IsNull());
    EXPECT_EQ(Utf8(third.GetString(u"Name")), "d");
    EXPECT_TRUE(third.NextRecordset().IsNull());

    CUnicodeString rows;
    first.GetAllRowsAsString(u",", u"|", rows);
    EXPECT_EQ(Utf8(rows), "1|2|d,4|x;y,5|");
    CAdoRecordset again = connection.Execute(u"SELECT \"Id\", \"Name\" FROM \"Walk\" ORDER BY \"Id\"");
    again.GetRowsAsString(2, u";", u"\n", rows);
    EXPECT_EQ(Utf8(rows), "1;a\n2;b\n");
    EXPECT_EQ(again.GetInt(u"Id"), 3);
    again.SkipAllRecordsets();
}

// Rows read by one column, in the column's order.
std::vector<std::string> columnOf(CAdoConnection& connection, const char16_t* sql, const char16_t* field)
{
    std::vector<std::string> values;
    for (CAdoRecordset rows = connection.Execute(sql); !rows.IsEOF(); rows.MoveNext()) {
        values.push_back(rows.IsNull(field) ? "NULL" : Utf8(rows.GetString(field)));
    }
    return values;
}

// The statement that makes the function AddTo of the database's public schema
// (PostgreSQL).
const char16_t* const createAddTo =
    u"CREATE OR REPLACE FUNCTION \"AddTo\"(base integer, label text) "
    u"RETURNS TABLE(total integer, said text) AS $$ SELECT base + 1, label || '; done' $$ LANGUAGE sql";

TEST_P(DatabaseResults, SchemasAndProceduresAreListedWhereTheDatabaseHasThem)
{
    KV::CArray<CUnicodeString> schemas;
    KV::CArray<CUnicodeString> procedures;
    if (!onPostgres(GetParam())) {
        // SQLite has neither: empty lists, no errors.
        connection.GetSchemas(schemas);
        connection.GetProcedures(procedures);
        EXPECT_TRUE(schemas.IsEmpty());
        EXPECT_TRUE(procedures.IsEmpty());
        EXPECT_FALSE(connection.HasSchema(u"main"));
        EXPECT_TRUE(connection.OpenSchema(adSchemaSchemata).IsEmpty());
        expectCheck("ERR_VM_ADO_UNKNOWN_PROCEDURE", "AddTo", [&] { connection.ExecuteProcedure(u"AddTo", "", {}); });
        return;
    }
    runAsAdmin({u"DROP SCHEMA IF EXISTS \"Sales\" CASCADE; CREATE SCHEMA \"Sales\"",
        u"CREATE TABLE \"Sales\".\"Deals\" (\"Id\" integer)", u"INSERT INTO \"Sales\".\"Deals\" VALUES (7)",
        u"CREATE FUNCTION \"Sales\".\"Close\"() RETURNS integer AS $$ SELECT 1 $$ LANGUAGE sql", createAddTo});
    connection.GetSchemas(schemas);
    const Fields listed = Texts(schemas);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Sales"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "public"), listed.end());
    EXPECT_TRUE(connection.HasSchema(u"sales"));
    CAdoRecordset rowset = connection.OpenSchema(adSchemaSchemata);
    bool found = false;
    for (; !rowset.IsEOF(); rowset.MoveNext()) {
        found = found || rowset.GetString(u"SCHEMA_NAME") == CUnicodeString(u"Sales");
    }
    EXPECT_TRUE(found);
    // A table of the schema is listed and opens with its schema's name, and
    // is found by its schema and own name apart.
    KV::CArray<CUnicodeString> tables;
    connection.GetTables(tables, u"Sales");
    EXPECT_EQ(Texts(tables), (Fields{"Sales.Deals"}));
    EXPECT_EQ(connection.OpenTable(u"Sales.Deals").GetInt(u"Id"), 7);
    EXPECT_EQ(connection.OpenTable(u"Deals", u"Sales").GetInt(u"Id"), 7);
    KV::CArray<CUnicodeString> columns;
    connection.GetColumns(columns, u"Deals", u"Sales");
    EXPECT_EQ(Texts(columns), (Fields{"Id"}));
    EXPECT_TRUE(connection.HasTable(u"Deals", u"Sales"));
    EXPECT_TRUE(connection.HasTable(u"deals", u"sales"));
    EXPECT_TRUE(connection.HasTable(u"Sales.Deals"));
    EXPECT_FALSE(connection.HasTable(u"Deals", u"public"));
    EXPECT_FALSE(connection.HasTable(u"Sales.Deals", u"Sales"));
    EXPECT_TRUE(connection.HasProcedure(u"Close", u"Sales"));
    EXPECT_TRUE(connection.HasProcedure(u"Sales.Close"));
    EXPECT_FALSE(connection.HasProcedure(u"Close", u"public"));
    EXPECT_TRUE(connection.HasProcedure(u"Close")) << "its own name, as a table's";
    EXPECT_FALSE(connection.HasProcedure(u"public.Close"));
    EXPECT_TRUE(connection.HasProcedure(u"AddTo", u"public"));

    connection.GetProcedures(procedures);
    Fields procedureNames = Texts(procedures);
    std::sort(procedureNames.begin(), procedureNames.end());
    EXPECT_EQ(procedureNames, (Fields{"Sales.Close", "public.AddTo"}));
    EXPECT_TRUE(connection.HasProcedure(u"addto"));
    KV::CArray<CUnicodeString> inputs;
    connection.GetProcedureInputParameters(inputs, u"AddTo");
    EXPECT_EQ(Texts(inputs), (Fields{"base", "label"}));
    KV::CArray<CProcedureParameterInfo> infos;
    connection.GetProcedureParameterInfos(infos, u"AddTo");
    ASSERT_GE(infos.Size(), 2);
    EXPECT_EQ(infos[0].DataType, adInteger);
    EXPECT_EQ(infos[0].ParameterKind, 1);
    CAdoRecordset called = connection.ExecuteProcedure(u"AddTo", "iW", {41, u"it's"});
    EXPECT_EQ(called.GetInt(u"total"), 42);
    EXPECT_EQ(Utf8(called.GetString(u"said")), "it's; done");
    CAdoRecordset nulls = connection.ExecuteProcedure(u"AddTo", "IW", {-1, static_cast<const char16_t*>(nullptr)});
    EXPECT_TRUE(nulls.IsNull(u"total"));
    EXPECT_TRUE(nulls.IsNull(u"said"));
    expectCheck("ERR_VM_ADO_UNKNOWN_PROCEDURE", "Nobody", [&] { connection.ExecuteProcedure(u"Nobody", "i", {1}); });
}

// Procedures are listed and called with their schema, "public" included. A
// function of a schema named after the login (first on PostgreSQL's default
// search path) never runs in place of the public one of the same name; a
// bare name that two answer to is refused, naming both; a public function
// named "a.b" and function "b" of schema "a" are two entries.
TEST_P(DatabaseResults, ProceduresRunByTheirSchemaNeverByTheSearchPath)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "SQLite has no procedures";
    }
    CAdoConnection admin;
    admin.Open(adminConnectionString());
    const QString login = CPostgresServer::User();
    const auto dropAll = [&] {
        admin.Execute(CUnicodeString::FromQString(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(login)));
        admin.Execute(u"DROP SCHEMA IF EXISTS \"a\" CASCADE; DROP FUNCTION IF EXISTS public.\"total\"(); "
                      u"DROP FUNCTION IF EXISTS public.\"a.b\"()");
    };
    dropAll();
    struct CDropAtEnd {
        std::function<void()> drop;
        ~CDropAtEnd() { drop(); }
    } dropAtEnd{dropAll};
    const auto function = [](const QString& qualified, const char* said) {
        return CUnicodeString::FromQString(
            QStringLiteral("CREATE FUNCTION %1() RETURNS TABLE(said text) AS $$ SELECT '%2'::text $$ LANGUAGE sql")
                .arg(qualified, QString::fromLatin1(said)));
    };
    admin.Execute(CUnicodeString::FromQString(QStringLiteral("CREATE SCHEMA \"%1\"").arg(login)));
    admin.Execute(u"CREATE SCHEMA \"a\"");
    admin.Execute(function(QStringLiteral("public.\"total\""), "public"));
    admin.Execute(function(QStringLiteral("\"%1\".\"total\"").arg(login), "login"));
    admin.Execute(function(QStringLiteral("public.\"a.b\""), "public a.b"));
    admin.Execute(function(QStringLiteral("\"a\".\"b\""), "b of a"));

    const auto said = [&](const CUnicodeString& procedure) {
        return Utf8(connection.ExecuteProcedure(procedure, "", {}).GetString(u"said"));
    };
    const std::string loginTotal = Utf8(CUnicodeString::FromQString(login)) + ".total";
    EXPECT_EQ(said(u"public.total"), "public");
    EXPECT_EQ(said(CUnicodeString::FromQString(login + QStringLiteral(".total"))), "login");
    EXPECT_EQ(said(u"public.a.b"), "public a.b");
    for (const auto& [bare, first, second] : {std::tuple<const char16_t*, std::string, std::string>{u"total", "public.total", loginTotal},
             {u"a.b", "a.b", "public.a.b"}}) {
        SCOPED_TRACE(Utf8(CUnicodeString(bare)));
        try {
            connection.ExecuteProcedure(bare, "", {});
            ADD_FAILURE() << "ran";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_AMBIGUOUS_PROCEDURE");
            const std::set<std::string> named{Utf8(error.Param(1)), Utf8(error.Param(2))};
            EXPECT_EQ(named, (std::set<std::string>{first, second}));
        }
    }
    KV::CArray<CUnicodeString> procedures;
    connection.GetProcedures(procedures);
    const Fields listed = Texts(procedures);
    for (const std::string& name : {std::string("a.b"), std::string("public.a.b"), std::string("public.total"), loginTotal}) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    }
}

// A procedure is refused while a transaction is open, before anything of it
// is made or sent; once the transaction is ended it runs (SQLite has no
// procedures: there it is refused as unknown).
TEST_P(DatabaseResults, ProceduresDoNotRunInsideAnOpenTransaction)
{
    const bool postgres = onPostgres(GetParam());
    if (postgres) {
        runAsAdmin({createAddTo});
    }
    const auto call = [&] { return connection.ExecuteProcedure(u"AddTo", "iW", {1, u"x"}); };
    connection.Execute(u"BEGIN");
    expectCheck("ERR_TRANCOUNT_IS_NONZERO", "AddTo", call);
    expectCheck("ERR_TRANCOUNT_IS_NONZERO", "AddTo", [&] { connection.ExecuteProcedureForUpdate(u"AddTo", "iW", {1, u"x"}); });
    connection.Execute(u"ROLLBACK");
    if (postgres) {
        EXPECT_EQ(call().GetInt(u"total"), 2);
    } else {
        expectCheck("ERR_VM_ADO_UNKNOWN_PROCEDURE", "AddTo", call);
    }
    // The check itself leaves no transaction behind.
    connection.Execute(u"BEGIN");
    connection.Execute(u"COMMIT");
}

// The check for an open transaction assigns no transaction id (the next id
// to be assigned is the same after three procedure calls, and inside a
// transaction block the check leaves txid_current_if_assigned() null), and it
// works where transactions are read-only, as on a standby.
TEST_P(DatabaseResults, TheTransactionCheckAssignsNoIdAndWorksOnAReadOnlyConnection)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "PostgreSQL's transaction ids";
    }
    runAsAdmin({createAddTo});
    const auto nextId = [&] {
        return Utf8(connection.Execute(u"SELECT CAST(txid_snapshot_xmax(txid_current_snapshot()) AS text) AS x").GetString(u"x"));
    };
    const auto call = [&] { return connection.ExecuteProcedure(u"AddTo", "iW", {1, u"x"}).GetInt(u"total"); };
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        if (readOnly) {
            connection.Execute(u"SET default_transaction_read_only = on");
        }
        const std::string before = nextId();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(call(), 2);
        }
        EXPECT_EQ(nextId(), before);
        connection.Execute(u"BEGIN");
        expectCheck("ERR_TRANCOUNT_IS_NONZERO", "AddTo", call);
        EXPECT_TRUE(connection.Execute(u"SELECT txid_current_if_assigned() AS x").IsNull(u"x"));
        connection.Execute(u"ROLLBACK");
        EXPECT_EQ(call(), 2);
    }
    connection.Execute(u"SET default_transaction_read_only = off");
}

// A batch is all or nothing: when its third row is gone its first two keep
// their values, also inside a transaction the caller opened, which stays
// open with its own work in it.
TEST_P(DatabaseResults, ABatchWhoseThirdRowFailsLeavesTheTableAsItWas)
{
    // PostgreSQL's ODBC driver takes no savepoint of the caller's: a batch
    // inside the caller's transaction is refused there, before anything is
    // sent. (That driver also commits a transaction begun by a statement on
    // its own, after a later statement: by the time of the batch the
    // transaction may be gone, and the batch opens one of its own.)
    const bool noSavepoints = GetParam() == B_OdbcPostgres;
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "after BEGIN" : "alone");
        if (begun) {
            connection.Execute(u"BEGIN");
        }
        const std::vector<std::string> before =
            columnOf(connection, u"SELECT \"Name\" FROM \"Walk\" ORDER BY \"Id\"", u"Name");
        CAdoRecordset table = connection.OpenTable(u"Walk", adLockBatchOptimistic);
        int third = 0;
        for (int row = 0; row < 3; ++row) {
            table.SetString(u"Name", u"changed");
            third = table.GetInt(u"Id");
            table.MoveNext();
        }
        connection.Execute(CUnicodeString::FromQString(QStringLiteral("DELETE FROM \"Walk\" WHERE \"Id\" = %1").arg(third)));
        if (begun && noSavepoints) {
            try {
                table.UpdateBatch();
                ADD_FAILURE() << "saved";
            } catch (const KV::CCheckException& error) {
                const std::string identifier = error.Error().Identifier();
                EXPECT_TRUE(identifier == "ERR_VM_ADO_BATCH_NOT_ATOMIC" || identifier == "ERR_VM_ADO_ROW_NOT_UPDATED")
                    << identifier;
            }
        } else {
            expectCheck("ERR_VM_ADO_ROW_NOT_UPDATED", "3", [&] { table.UpdateBatch(); });
        }
        if (begun) {
            connection.Execute(u"COMMIT");
        }
        std::vector<std::string> expected = before;
        expected.erase(expected.begin() + (third - 1));
        EXPECT_EQ(columnOf(connection, u"SELECT \"Name\" FROM \"Walk\" ORDER BY \"Id\"", u"Name"), expected);
        connection.Execute(CUnicodeString::FromQString(
            QStringLiteral("INSERT INTO \"Walk\" VALUES (%1, '%2', 0, NULL)").arg(third).arg(QChar(u'a' + third - 1))));
    }
    if (noSavepoints) {
        return;
    }
    // A batch that succeeds inside the caller's transaction is the caller's
    // to commit or roll back.
    connection.Execute(u"BEGIN");
    CAdoRecordset table = connection.OpenTable(u"Walk", adLockBatchOptimistic);
    table.SetString(u"Name", u"kept?");
    table.UpdateBatch();
    EXPECT_EQ(columnOf(connection, u"SELECT \"Name\" FROM \"Walk\" WHERE \"Id\" = 1", u"Name"),
        (std::vector<std::string>{"kept?"}));
    connection.Execute(u"ROLLBACK");
    EXPECT_EQ(columnOf(connection, u"SELECT \"Name\" FROM \"Walk\" ORDER BY \"Id\"", u"Name"),
        (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// A table without a key names its row by all its values, a real among them:
// the real is compared as the database keeps it, so the row is found.
TEST_P(DatabaseResults, AKeylessTableWithARealColumnUpdatesItsRows)
{
    runAsAdmin({u"DROP TABLE IF EXISTS \"Loose\"", u"CREATE TABLE \"Loose\" (\"Name\" varchar(10), \"Ratio\" real)",
        u"INSERT INTO \"Loose\" VALUES ('x', 0.1), ('y', 0.30000000000000004), ('z', 1e-7)"});
    CAdoRecordset table = connection.OpenTable(u"Loose", adLockBatchOptimistic);
    for (; !table.IsEOF(); table.MoveNext()) {
        table.SetString(u"Name", table.GetString(u"Name") + CUnicodeString(u"2"));
    }
    table.UpdateBatch();
    EXPECT_EQ(columnOf(connection, u"SELECT \"Name\" FROM \"Loose\" ORDER BY \"Name\"", u"Name"),
        (std::vector<std::string>{"x2", "y2", "z2"}));
}

// PostgreSQL nests block comments: what a nested comment holds is no
// statement, and is not sent as one.
TEST_P(DatabaseResults, NestedCommentsHideTheirStatementsOnPostgres)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "SQLite ends a block comment at its first */";
    }
    CAdoRecordset result = connection.Execute(u"/* a /* b */ ; DELETE FROM \"Walk\"; */ SELECT 1 AS one");
    EXPECT_EQ(result.GetInt(u"one"), 1);
    EXPECT_TRUE(result.NextRecordset().IsNull());
    EXPECT_EQ(columnOf(connection, u"SELECT COUNT(*) AS n FROM \"Walk\"", u"n"), (std::vector<std::string>{"5"}));
}

// PostgreSQL's procedure commands: a command made alone holds the values of
// its letters and sends nothing; a procedure (not a function) is called with
// CALL; a function's rows asked for update come scrollable, read-only.
TEST_P(DatabaseResults, PostgresProcedureCommands)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "SQLite has no procedures";
    }
    runAsAdmin({createAddTo,
        u"CREATE OR REPLACE FUNCTION \"WalkFrom\"(low integer) RETURNS SETOF \"Walk\" "
        u"AS $$ SELECT * FROM \"Walk\" WHERE \"Id\" >= low ORDER BY \"Id\" $$ LANGUAGE sql",
        u"CREATE OR REPLACE PROCEDURE \"Rename\"(wanted integer, label text) LANGUAGE sql "
        u"AS $$ UPDATE \"Walk\" SET \"Name\" = label WHERE \"Id\" = wanted $$"});
    const QString file = writeBytes(QStringLiteral("blob.bin"), QByteArray("a\0b", 3)).ToQString();
    const CAdoProcedureCommand command = connection.CreateProcedureCommand(u"AddTo", "WiINdcB",
        {static_cast<const char16_t*>(nullptr), -1, -1, 2.5, "x", reinterpret_cast<const char16_t*>(file.utf16())});
    EXPECT_EQ(Utf8(command.Procedure), "AddTo");
    ASSERT_EQ(command.Values.size(), 7u);
    EXPECT_TRUE(command.Values[0].isNull());
    EXPECT_EQ(command.Values[1], QVariant(-1));
    EXPECT_TRUE(command.Values[2].isNull());
    EXPECT_TRUE(command.Values[3].isNull());
    EXPECT_EQ(command.Values[4], QVariant(2.5));
    EXPECT_EQ(command.Values[5], QVariant(QStringLiteral("x")));
    EXPECT_EQ(command.Values[6], QVariant(QByteArray("a\0b", 3)));
    EXPECT_THROW(connection.CreateProcedureCommand(u"AddTo", "i", {}), KV::CInternalException);
    EXPECT_THROW(connection.CreateProcedureCommand(u"AddTo", "i", {u"text"}), KV::CInternalException);

    CAdoRecordset called = connection.ExecuteProcedure(u"Rename", "iW", {2, u"it's renamed"});
    EXPECT_EQ(columnOf(connection, u"SELECT \"Name\" FROM \"Walk\" ORDER BY \"Id\"", u"Name"),
        (std::vector<std::string>{"a", "it's renamed", "c", "d", "e"}));

    CAdoRecordset rows = connection.ExecuteProcedureForUpdate(u"WalkFrom", "i", {4});
    ASSERT_TRUE(rows.IsScrollable());
    EXPECT_EQ(walk(rows, true), (std::vector<int>{4, 5}));
    // PostgreSQL does not say which table a function's rows come from (they
    // may be made up): they are not written back anywhere.
    rows.MoveFirst();
    expectCheck("ERR_VM_ADO_READ_ONLY_RESULT", "Name", [&] { rows.SetString(u"Name", u"from the function"); });
}

// An ODBC source knows its database's types, name rules and schema
// separator as the database's own driver does: each type finder finds a type
// of the same kind on both. The catalogue rowsets of the columns and the
// literals come from what the connection holds, on every back end.
TEST_P(DatabaseResults, TypesNameRulesAndLiteralsAnswerAsOnTheDatabasesOwnDriver)
{
    CAdoConnection native;
    native.Open(adminConnectionString());
    const KV::CArray<CProviderTypeInfo>& own = native.GetProviderTypes();
    const KV::CArray<CProviderTypeInfo>& types = connection.GetProviderTypes();
    ASSERT_FALSE(types.IsEmpty());
    // Narrow and wide texts are one kind here: ODBC drivers name either.
    const auto kind = [](int type) -> int {
        switch (type) {
        case adChar:
        case adWChar: return adWChar;
        case adVarChar:
        case adVarWChar: return adVarWChar;
        case adLongVarChar:
        case adLongVarWChar: return adLongVarWChar;
        default: return type;
        }
    };
    const auto describe = [](const KV::CArray<CProviderTypeInfo>& list) {
        std::string text;
        for (const CProviderTypeInfo& type : list) {
            text += Utf8(type.TypeName) + ":" + std::to_string(type.DataType) + ":" + std::to_string(type.ColumnSize) + ":" +
                    Utf8(type.CreateParams) + (type.IsLong ? ":long" : "") + (type.AutoUnique ? ":auto" : "") + " ";
        }
        return text;
    };
    using Finder = std::function<bool(const KV::CArray<CProviderTypeInfo>&, CProviderTypeInfo&)>;
    // The finders of wide texts find nothing where the driver describes only
    // narrow ones (SQLite's ODBC driver): its answer, faithfully passed on.
    bool wide = false;
    for (const CProviderTypeInfo& type : types) {
        wide = wide || type.DataType == adWChar || type.DataType == adVarWChar || type.DataType == adLongVarWChar;
    }
    const std::tuple<const char*, bool, Finder> finders[] = {
        {"text", false, [](const auto& t, auto& f) { return FindTextType(t, f); }},
        {"binary", false, [](const auto& t, auto& f) { return FindBinaryType(t, f); }},
        {"nchar", true, [](const auto& t, auto& f) { return FindNCharType(t, 10, f); }},
        {"nvarchar", true, [](const auto& t, auto& f) { return FindNVarCharType(t, 10, f); }},
        {"integer", false, [](const auto& t, auto& f) { return FindIntegerType(t, f); }},
        {"long text", true, [](const auto& t, auto& f) { return FindLongTextType(t, f); }},
    };
    for (const auto& [name, needsWide, find] : finders) {
        SCOPED_TRACE(name);
        CProviderTypeInfo ownType;
        CProviderTypeInfo type;
        const bool foundOwn = find(own, ownType);
        ASSERT_EQ(find(types, type), foundOwn && (wide || !needsWide)) << describe(types);
        if (!foundOwn || (needsWide && !wide)) {
            continue;
        }
        EXPECT_EQ(kind(type.DataType), kind(ownType.DataType)) << Utf8(type.TypeName) << " / " << Utf8(ownType.TypeName);
        EXPECT_EQ(type.IsLong, ownType.IsLong) << Utf8(type.TypeName);
    }
    EXPECT_EQ(connection.GetTypeNames(adInteger).IsEmpty(), native.GetTypeNames(adInteger).IsEmpty());
    const CUnicodeString integers = connection.GetTypeNames(adInteger);
    CProviderTypeInfo found;
    EXPECT_TRUE(connection.FindProviderType(integers.Find(u',') < 0 ? integers : integers.Left(integers.Find(u',')), found));
    KV::CArray<CColumnInfo> infos;
    connection.GetColumnInfos(infos, u"Walk");
    ASSERT_EQ(infos.Size(), 4);
    EXPECT_FALSE(infos[0].TypeNames.IsEmpty());
    EXPECT_TRUE(infos[3].IsLong);
    EXPECT_FALSE(connection.OpenSchema(adSchemaProviderTypes).IsEmpty());

    CUnicodeString separator;
    CUnicodeString ownSeparator;
    EXPECT_EQ(connection.GetSchemaSeparator(separator), native.GetSchemaSeparator(ownSeparator));
    EXPECT_EQ(Utf8(separator), Utf8(ownSeparator));
    const CLiteralInfo literals = connection.GetLiterals();
    if (onPostgres(GetParam())) {
        EXPECT_EQ(literals.TableNames.MaxLength, 63);
        EXPECT_EQ(literals.ColumnNames.MaxLength, 63);
    }

    // The rowsets: the table's columns in order, a long one flagged; the
    // quote characters among the literals.
    std::vector<std::string> columns;
    for (CAdoRecordset rowset = connection.OpenSchema(adSchemaColumns); !rowset.IsEOF(); rowset.MoveNext()) {
        if (rowset.GetString(u"TABLE_NAME") == CUnicodeString(u"Walk")) {
            columns.push_back(Utf8(rowset.GetString(u"COLUMN_NAME")) + ":" + std::to_string(rowset.GetInt(u"ORDINAL_POSITION")) +
                              ":" + std::to_string(rowset.GetInt(u"COLUMN_FLAGS")));
        }
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"Id:1:0", "Name:2:0", "Amount:3:0", "Data:4:128"}));
    std::map<std::string, std::string> named;
    for (CAdoRecordset rowset = connection.OpenSchema(adSchemaDBInfoLiterals); !rowset.IsEOF(); rowset.MoveNext()) {
        named[Utf8(rowset.GetString(u"LiteralName"))] = Utf8(rowset.GetString(u"LiteralValue"));
    }
    EXPECT_EQ(named["QUOTE_PREFIX"], "\"");
    EXPECT_EQ(named["QUOTE_SUFFIX"], "\"");
    EXPECT_EQ(named["SCHEMA_SEPARATOR"], Utf8(ownSeparator));
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseResults,
    ::testing::Values(B_Sqlite, B_Postgres, B_OdbcSqlite, B_OdbcPostgres),
    [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(backendName(info.param)); });

// A statement may run ten minutes on PostgreSQL, no longer.
TEST_P(DatabaseServers, PostgresStatementsTimeOutAfterTenMinutes)
{
    if (GetParam() != B_Postgres) {
        GTEST_SKIP() << "only the PostgreSQL driver sets a timeout";
    }
    CAdoConnection connection;
    connection.Open(readerConnectionString());
    CAdoRecordset shown = connection.Execute(u"SHOW statement_timeout");
    ASSERT_FALSE(shown.IsEOF());
    EXPECT_EQ(Utf8(shown.GetString(0)), "10min");
}

// The process is asked to end (a signal runs the termination hooks) while a
// server works on its statement: the server is sent a cancel, and the
// statement ends at once with the server's error instead of running on after
// the process is gone. The request comes again until the statement ended, as
// it may come before the statement reached the server. A read-only table is
// counted first, by a statement of its own, which is cancelled the same way
// (here one another session keeps locked; it lets go after 30 s at most).
TEST_P(DatabaseServers, AStatementIsCancelledWhenTheProcessIsAskedToEnd)
{
    if (!onPostgres(GetParam())) {
        GTEST_SKIP() << "SQLite runs its statements in the process";
    }
    CAdoConnection holder;
    holder.Open(adminConnectionString());
    for (const char16_t* statement : {u"SET idle_in_transaction_session_timeout = 30000", u"BEGIN",
             u"LOCK TABLE \"Orders\" IN ACCESS EXCLUSIVE MODE"}) {
        holder.Execute(statement);
    }
    const std::pair<const char*, std::function<void(CAdoConnection&)>> statements[] = {
        {"a statement", [](CAdoConnection& connection) { connection.Execute(u"SELECT pg_sleep(40)"); }},
        {"the count of a read-only table",
            [](CAdoConnection& connection) { connection.OpenTable(u"Orders", adLockReadOnly); }},
    };
    for (const auto& [name, run] : statements) {
        SCOPED_TRACE(name);
        CAdoConnection connection;
        connection.Open(readerConnectionString());
        std::atomic<bool> running{true};
        std::thread asker([&running] {
            while (running) {
                QThread::msleep(300);
                KV::RunTerminationHooks();
            }
        });
        QElapsedTimer took;
        took.start();
        EXPECT_THROW(run(connection), CAdoException);
        const qint64 elapsed = took.elapsed();
        running = false;
        asker.join();
        EXPECT_LT(elapsed, 20000);
        // The connection takes the next statement.
        EXPECT_EQ(connection.Execute(u"SELECT 7 AS n").GetInt(u"n"), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseServers,
    ::testing::Values(B_Sqlite, B_Postgres, B_OdbcSqlite, B_OdbcPostgres),
    [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(backendName(info.param)); });

// A server that accepts the connection and never answers: opening ends with
// the connection's error once the timeout of the settings is over, through
// PostgreSQL's own driver and through its ODBC driver alike. libpq counts the
// timeout in whole seconds of the clock, so n seconds end after n - 1 to n.
class SilentServer : public DatabaseTest::FolderTest {
};

TEST_F(SilentServer, OpeningEndsWithTheConnectionErrorAfterTheTimeoutOfTheSettings)
{
    // Without a timeout the wait would last until the server closes.
    CSilentServer silent(std::chrono::seconds(40));
    ASSERT_NE(silent.Port(), 0);
    KV::CSetup<int>(u"Database", u"ConnectTimeout", 30).Set(3);
    QStringList connectionStrings{
        QStringLiteral("Driver=QPSQL;Host=127.0.0.1;Port=%1;Database=x;User=anna").arg(silent.Port())};
    if (!odbcDriverFile(QStringLiteral("psqlodbcw.so")).isEmpty()) {
        connectionStrings.append(
            QStringLiteral("Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;Database=x;Username=anna")
                .arg(silent.Port()));
    }
    int connections = 0;
    for (const QString& connectionString : connectionStrings) {
        SCOPED_TRACE(connectionString.toStdString());
        ++connections;
        CAdoDatabaseReader reader;
        QElapsedTimer waited;
        waited.start();
        EXPECT_THROW(reader.Open(CUnicodeString::FromQString(QStringLiteral("connectionString:%1;table:T").arg(connectionString))),
            CAdoException);
        const qint64 elapsed = waited.elapsed();
        EXPECT_TRUE(silent.WaitForConnections(connections, std::chrono::milliseconds(0))) << "the server took it";
        EXPECT_GE(elapsed, 1900);
        EXPECT_LT(elapsed, 20000);
        EXPECT_FALSE(reader.IsOpen());
    }
}

// SQL Server nests block comments as PostgreSQL does: a text it runs over
// ODBC is split as it reads it, so what a nested comment holds is no
// statement and is not sent as one. (SQLite's ODBC driver stands in for SQL
// Server's, under its name.)
class SqlServerOverOdbc : public DatabaseTest::FolderTest {
};

TEST_F(SqlServerOverOdbc, NestedCommentsHideTheirStatements)
{
#ifndef VELMORA_SQLSERVER_STANDIN
    GTEST_SKIP() << "SQLite's ODBC driver is not installed";
#else
    const CUnicodeString file = CUnicodeString::FromQString(folder.filePath(QStringLiteral("server.db")));
    makeSqlite(QStringLiteral("server.db"), {u"CREATE TABLE t (x INTEGER)", u"INSERT INTO t VALUES (1), (2), (3)"});
    CAdoConnection connection;
    connection.Open(CUnicodeString(u"Driver={SQL Server Stand-in};Database=") + file);
    CAdoRecordset result = connection.Execute(u"/* a /* b */ ; DELETE FROM t; */ SELECT 1 AS one");
    EXPECT_EQ(result.GetInt(u"one"), 1);
    EXPECT_TRUE(result.NextRecordset().IsNull());
    EXPECT_EQ(connection.Execute(u"SELECT COUNT(*) AS n FROM t").GetInt(u"n"), 3);
#endif
}

// A server that wants a password: the stored source holds none, so opening
// asks for it, and the question shows none either.
class PostgresPassword : public DatabaseServers {
};

TEST_P(PostgresPassword, IsAskedForWhenOpening)
{
    runAsAdmin({u"DROP ROLE IF EXISTS secured", u"CREATE ROLE secured LOGIN PASSWORD 'pw-secured'",
        u"GRANT SELECT ON \"Orders\" TO secured"});
    const CUnicodeString source = CUnicodeString::FromQString(
        QStringLiteral("connectionString:Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=secured;table:Orders")
            .arg(server->SocketFolder())
            .arg(CPostgresServer::Port())
            .arg(CPostgresServer::Database()));
    DatabaseTest::CScriptedChooser chooser;
    CAdoDatabaseReader reader;
    EXPECT_THROW(reader.Open(source), CAdoException); // the user cancels the question
    EXPECT_EQ(chooser.passwordQuestions, 1);
    EXPECT_FALSE(reader.IsOpen());
    chooser.password = CUnicodeString(u"wrong");
    try {
        reader.Open(source);
        ADD_FAILURE();
    } catch (const CAdoException& error) {
        const std::string message = Utf8(error.GetMessageText());
        EXPECT_NE(message.find("Pwd=***"), std::string::npos) << message;
        EXPECT_EQ(message.find("wrong"), std::string::npos) << message;
    }
    chooser.password = CUnicodeString(u"pw-secured");
    ASSERT_TRUE(reader.Open(source));
    EXPECT_EQ(reader.GetProgressTotal(), 3);
    EXPECT_EQ(Utf8(chooser.askedWith).find("pw-secured"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Server, PostgresPassword, ::testing::Values(B_Postgres),
    [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(backendName(info.param)); });

} // namespace
