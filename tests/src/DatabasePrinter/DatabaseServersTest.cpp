// One reader test on every way into a database: SQLite through Qt's own
// driver, a PostgreSQL server of the test's own through Qt's driver, and both
// again through unixODBC with its SQLite and PostgreSQL drivers (from an
// odbcinst.ini of the test's own). Each reads the same table: user tables
// only, columns in order, three rows with a boolean and NULLs, and refuses
// table names the database does not list without harm to any table.
#include "DatabaseTestTools.h"
#include "PostgresServer.h"

#include "DatabasePrinter/AdoDatabaseReader.h"

#include "ado/AdoException.h"
#include "kv/Errors.h"

#include <QDir>

#include <algorithm>
#include <memory>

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
    EXPECT_EQ(names, (Fields{"Orders", "a\"b", "y"})); // no view, no system table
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

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseServers,
    ::testing::Values(B_Sqlite, B_Postgres, B_OdbcSqlite, B_OdbcPostgres),
    [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(backendName(info.param)); });

// A server that wants a password: the stored source holds none, so opening
// asks for it, and the question shows none either.
class PostgresPassword : public DatabaseServers {
};

TEST_P(PostgresPassword, IsAskedForWhenOpening)
{
    CAdoConnection admin;
    admin.Open(adminConnectionString());
    admin.Execute(u"DROP ROLE IF EXISTS secured");
    admin.Execute(u"CREATE ROLE secured LOGIN PASSWORD 'pw-secured'");
    admin.Execute(u"GRANT SELECT ON \"Orders\" TO secured");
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
