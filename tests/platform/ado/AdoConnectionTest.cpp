// The connection over SQLite files: opening, the catalogue, statements and
// their results, and the failures a user can meet.
#include "ado/AdoConnection.h"
#include "ado/AdoException.h"
#include "ado/AdoValues.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

// Turns the text into a UTF-8 std::string, which the test macros can compare with plain literals
// and print readably when a check fails.
std::string text8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

// Gives each test its own temporary folder, database file and open connection. The test framework
// builds a new fixture for every test, so a test may add tables and rows or close the connection
// without disturbing the others.
class SqliteConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        file = folder.filePath(QStringLiteral("orders.db"));
        // The file must exist before Open, which refuses a missing SQLite file (see
        // OpeningFailuresAreClear). SQLite takes a file of zero length as an empty database.
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.close();
        connection.Open(connectionString());
        // The tests count on these rows and on this order of creation. NULL stands in a different
        // column in different rows: Amount in row 2, Name and Paid in row 3, Picture in all three.
        // The doubled quotes make a table whose real name is a"b, and the view is there to be left
        // out of table lists.
        for (const char16_t* statement : {
                 u"CREATE TABLE Orders (Id INTEGER, Name VARCHAR(40), Amount REAL, Paid BOOLEAN, Picture BLOB)",
                 u"INSERT INTO Orders VALUES (1, 'Anna', 12.5, 1, NULL)",
                 u"INSERT INTO Orders VALUES (2, 'Bo', NULL, 0, NULL)",
                 u"INSERT INTO Orders VALUES (3, NULL, 7, NULL, NULL)",
                 u"CREATE TABLE \"a\"\"b\" (x INTEGER)",
                 u"CREATE VIEW OrderNames AS SELECT Name FROM Orders",
             }) {
            connection.Execute(statement);
        }
    }

    // Usable only once SetUp has set the file path.
    CUnicodeString connectionString() const
    {
        return CUnicodeString(u"Driver=QSQLITE;Database=") + CUnicodeString::FromQString(file);
    }

    // The order of these members matters: they are destroyed from last to first, so the connection
    // goes before the folder deletes the database file under it.
    QTemporaryDir folder;
    QString file;
    CAdoConnection connection;
};

TEST_F(SqliteConnection, ListsUserTablesAndOrderedColumns)
{
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(text8(connection.GetDriverName()), "QSQLITE");
    KV::CArray<CUnicodeString> tables;
    connection.GetTables(tables);
    ASSERT_EQ(tables.Size(), 2); // the view is no table
    EXPECT_EQ(text8(tables[0]), "Orders");
    EXPECT_EQ(text8(tables[1]), "a\"b");
    // The same array is passed again and ends with one entry, so the call replaces the old content
    // instead of adding to it. The last argument narrows the list to one table name.
    connection.GetTables(tables, CUnicodeString(), u"Orders");
    ASSERT_EQ(tables.Size(), 1);
    // HasTable ignores letter case, unlike OpenTable, which refuses "orders" in a later test. A
    // view does not count here either.
    EXPECT_TRUE(connection.HasTable(u"orders"));
    EXPECT_FALSE(connection.HasTable(u"OrderNames"));

    KV::CArray<CUnicodeString> columns;
    connection.GetColumns(columns, u"Orders");
    ASSERT_EQ(columns.Size(), 5);
    const char* expected[] = {"Id", "Name", "Amount", "Paid", "Picture"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(text8(columns[i]), expected[i]);
    }
    KV::CArray<CColumnInfo> infos;
    connection.GetColumnInfos(infos, u"Orders");
    // Index 3 is Paid and index 4 is Picture, in the order of the CREATE TABLE statement. The
    // declared type name decides the kind: SQLite itself has no boolean storage class.
    EXPECT_EQ(infos[3].DataType, adBoolean);
    EXPECT_EQ(text8(infos[3].TypeNames), "BOOLEAN");
    EXPECT_TRUE(infos[4].IsLong);

    CUnicodeString prefix, suffix;
    connection.GetQuoteChars(prefix, suffix);
    EXPECT_EQ(text8(prefix), "\"");
    EXPECT_EQ(text8(suffix), "\"");
    // A quote inside the name is doubled and the whole is then quoted: a"b becomes "a""b", the
    // same spelling SetUp uses to create that table.
    EXPECT_EQ(text8(connection.QuoteTableName(u"a\"b")), "\"a\"\"b\"");
    CProviderTypeInfo type;
    EXPECT_TRUE(FindTextType(connection.GetProviderTypes(), type));
    // SQLite gives no schema separator, so the answer is false; prefix serves here only as a place
    // for the output.
    EXPECT_FALSE(connection.GetSchemaSeparator(prefix));
}

TEST_F(SqliteConnection, ReadsATableForwardWithItsCount)
{
    CAdoRecordset result = connection.OpenTable(u"Orders");
    EXPECT_EQ(result.GetRecordCount(), 3);
    EXPECT_FALSE(result.IsBOF());
    EXPECT_EQ(result.GetType(u"Id"), adInteger);
    EXPECT_EQ(result.GetType(u"paid"), adBoolean); // names ignore case
    // The kinds differ by column type: the VARCHAR column gives 1 and the BLOB column gives 2.
    EXPECT_EQ(result.GetFieldKind(u"Name"), 1);
    EXPECT_EQ(result.GetFieldKind(u"Picture"), 2);
    EXPECT_TRUE(result.HasField(u"Amount"));
    // HasField compares names exactly, while GetType above finds "paid" for the column Paid. A
    // name that HasField denies may therefore still be found by the getters.
    EXPECT_FALSE(result.HasField(u"amount"));

    EXPECT_EQ(result.GetInt(u"Id"), 1);
    EXPECT_EQ(text8(result.GetString(u"Name")), "Anna");
    EXPECT_DOUBLE_EQ(result.GetDouble(u"Amount"), 12.5);
    EXPECT_TRUE(result.GetBool(u"Paid"));
    // A true boolean reads as the text "-1" and a false one as "0", although the file stores 1 and
    // 0.
    EXPECT_EQ(text8(result.GetString(u"Paid")), "-1");
    result.MoveNext();
    EXPECT_TRUE(result.IsNull(u"Amount"));
    EXPECT_EQ(result.GetInt(u"Amount"), 0);
    EXPECT_EQ(result.GetIntOrMinusOne(u"Amount"), -1);
    EXPECT_EQ(text8(result.GetString(u"Amount")), "");
    EXPECT_EQ(text8(result.GetString(u"Paid")), "0");
    EXPECT_THROW(result.GetTime(u"Amount"), KV::CCheckException);
    const CAdoRecordset copy(result); // copies share the cursor
    result.MoveNext();
    EXPECT_EQ(copy.GetInt(0), 3);
    EXPECT_TRUE(copy.IsNull(u"Paid"));
    // This step leaves row 3, the last one. At the end the count reads 0 although it was 3 at the
    // start, so a caller who needs it must take it before moving. One more step is an internal
    // error, not a silent no-op.
    result.MoveNext();
    EXPECT_TRUE(copy.IsEOF());
    EXPECT_EQ(copy.GetRecordCount(), 0);
    EXPECT_THROW(result.MoveNext(), KV::CInternalException);
    try {
        result.GetFieldIndex(u"Missing");
        ADD_FAILURE();
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_FIELD_NOT_FOUND");
    }
}

TEST_F(SqliteConnection, ResultsOutliveTheirConnection)
{
    CAdoRecordset result = connection.Execute(u"SELECT Name FROM Orders WHERE Id = 2");
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(text8(result.GetString(u"Name")), "Bo");
    EXPECT_EQ(result.GetRecordCount(), 1); // a statement's result knows all its rows
    // A new connection is not open, so the condition is false and the variable receives a copy of
    // the result. The copy is still not null after its connection was closed.
    CAdoRecordset empty = CAdoConnection().IsOpen() ? CAdoRecordset() : result;
    EXPECT_FALSE(empty.IsNull());
}

TEST_F(SqliteConnection, AnEmptyTableIsAtItsEndAtOnce)
{
    connection.Execute(u"CREATE TABLE Empty (x INTEGER)");
    CAdoRecordset result = connection.OpenTable(u"Empty");
    // No MoveNext is needed to find the end, so a loop that tests IsEOF before reading a row
    // handles an empty table without a special case.
    EXPECT_TRUE(result.IsEOF());
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(result.GetRecordCount(), 0);
}

TEST_F(SqliteConnection, RefusesNamesTheDatabaseDoesNotList)
{
    // This table is the one named after the semicolon in the first name below; finding it again
    // after the loop shows that no part of that name ran as a statement.
    connection.Execute(u"CREATE TABLE y (z INTEGER)");
    // Each name fails for its own reason: the first two match no table, "orders" differs in letter
    // case from Orders, and OrderNames is a view.
    for (const char16_t* name : {u"x; DROP TABLE y", u"Nobody", u"orders", u"OrderNames"}) {
        SCOPED_TRACE(text8(CUnicodeString(name)));
        try {
            connection.OpenTable(name);
            ADD_FAILURE() << "opened";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_UNKNOWN_TABLE");
            EXPECT_EQ(text8(error.Param(0)), text8(CUnicodeString(name)));
        }
    }
    EXPECT_TRUE(connection.HasTable(u"y"));
    // The check is against the listed names, not against a set of allowed characters, so a name
    // holding a quote opens when the table exists.
    EXPECT_TRUE(connection.OpenTable(u"a\"b").IsEOF());
}

TEST_F(SqliteConnection, DatabaseErrorsBecomeAdoExceptions)
{
    try {
        connection.Execute(u"SELECT * FROM NoSuchTable");
        ADD_FAILURE();
    } catch (const CAdoException& error) {
        EXPECT_NE(text8(error.GetMessageText()).find("NoSuchTable"), std::string::npos) << text8(error.GetMessageText());
    }
    // An empty statement is a mistake of the caller and so an internal error, not one reported by
    // the database.
    EXPECT_THROW(connection.Execute(CUnicodeString()), KV::CInternalException);
}

TEST_F(SqliteConnection, FilesTravelAsParameters)
{
    const QString path = folder.filePath(QStringLiteral("picture.bin"));
    QByteArray bytes(20000, 'p');
    // One differing byte fixes a position in the data, so a shifted or reordered part would show;
    // equal bytes throughout would hide it.
    bytes[8191] = 'q';
    QFile picture(path);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(bytes);
    picture.close();
    KV::CArray<CUnicodeString> files;
    files.Add(CUnicodeString::FromQString(path));
    // The files fill the question marks in order: the first goes to Picture, the second to Name.
    // An empty path stores NULL.
    files.Add(CUnicodeString());
    connection.ExecuteWithFiles(u"INSERT INTO Orders (Id, Picture, Name) VALUES (9, ?, ?)", files);
    const CAdoRecordset result = connection.Execute(u"SELECT Picture, Name FROM Orders WHERE Id = 9");
    EXPECT_EQ(result.GetValue(u"Picture").toByteArray(), bytes);
    EXPECT_TRUE(result.IsNull(u"Name"));
}

// A text's statements end at a ";" of their own, never at one inside a
// text, a quoted name, a comment, a dollar quote or a trigger's body.
TEST(AdoConnection, TextsSplitIntoStatementsAtTheirOwnSemicolons)
{
    // One row per case: the text, whether square brackets quote names, the statements expected,
    // and whether block comments nest. In the third case the empty pieces vanish and outer spaces
    // are trimmed, while the semicolons inside the quoted text stay, which leaves one statement
    // from four semicolons outside it.
    const struct {
        const char* text;
        bool brackets;
        std::vector<std::string> statements;
        bool nested = false;
    } cases[] = {
        {"SELECT 1", false, {"SELECT 1"}},
        {"SELECT 1; SELECT 2;", false, {"SELECT 1", "SELECT 2"}},
        {" ; ;SELECT 'a;b''c;' ; ", false, {"SELECT 'a;b''c;'"}},
        {"SELECT \"x;\"\"y\" FROM t; DELETE FROM u", false, {"SELECT \"x;\"\"y\" FROM t", "DELETE FROM u"}},
        {"SELECT [a;b] FROM t", true, {"SELECT [a;b] FROM t"}},
        {"SELECT a[1]; SELECT 2", false, {"SELECT a[1]", "SELECT 2"}},
        {"SELECT 1 -- x; y\n; /* ; */ SELECT 2", false, {"SELECT 1 -- x; y", "SELECT 2"}},
        {"SELECT E'a\\';b'; SELECT 2", false, {"SELECT E'a\\';b'", "SELECT 2"}},
        {"CREATE FUNCTION f() RETURNS int AS $body$ SELECT 1; $body$ LANGUAGE sql; SELECT f()", false,
            {"CREATE FUNCTION f() RETURNS int AS $body$ SELECT 1; $body$ LANGUAGE sql", "SELECT f()"}},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (CASE WHEN 1 THEN 2 END); DELETE FROM c; END;"
         " BEGIN; COMMIT",
            false,
            {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (CASE WHEN 1 THEN 2 END); DELETE FROM c; END",
                "BEGIN", "COMMIT"}},
        {"-- only a comment", false, {}},
        // Block comments nest where the database nests them (PostgreSQL)...
        {"/* a /* b */ ; DELETE FROM t; */ SELECT 1", false, {"SELECT 1"}, true},
        {"SELECT 1 /* /* */ ; */; SELECT 2 /* x", false, {"SELECT 1 /* /* */ ; */", "SELECT 2 /* x"}, true},
        // ... and end at the first */ where it does not (SQLite).
        {"/* a /* b */ ; DELETE FROM t; */ SELECT 1", false, {"DELETE FROM t", "*/ SELECT 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const QString& statement : SplitSqlStatements(QString::fromUtf8(c.text), c.brackets, c.nested)) {
            got.push_back(statement.toStdString());
        }
        EXPECT_EQ(got, c.statements);
    }
}

TEST_F(SqliteConnection, TriggersAndSeveralStatementsRunThroughExecute)
{
    connection.Execute(u"CREATE TABLE Log (Id INTEGER); CREATE TRIGGER Logged AFTER INSERT ON Orders "
                       u"BEGIN INSERT INTO Log VALUES (new.Id); INSERT INTO Log VALUES (-new.Id); END;");
    // Each inserted row fires the trigger, which logs the number and its negative: 8 gives 8 and
    // -8, 9 gives 9 and -9. Sorted, that is -9 -8 8 9.
    connection.Execute(u"INSERT INTO Orders (Id) VALUES (8); INSERT INTO Orders (Id) VALUES (9)");
    CAdoRecordset log = connection.Execute(u"SELECT Id FROM Log ORDER BY Id");
    CUnicodeString rows;
    // The space is written after every row, the last one too, hence the trailing space expected
    // below. With a single column the comma never appears.
    log.GetRowsAsString(log.GetRecordCount(), u",", u" ", rows);
    EXPECT_EQ(text8(rows), "-9 -8 8 9 ");
    // SQLite has no schemas or procedures: empty lists, not errors.
    KV::CArray<CUnicodeString> names;
    connection.GetSchemas(names);
    EXPECT_TRUE(names.IsEmpty());
    connection.GetProcedureInputParameters(names, u"Any");
    EXPECT_TRUE(names.IsEmpty());
    EXPECT_FALSE(connection.HasProcedure(u"Any"));
    // The database fills an INTEGER PRIMARY KEY itself.
    connection.Execute(u"CREATE TABLE Auto (Id INTEGER PRIMARY KEY, Name TEXT); INSERT INTO Auto (Name) VALUES ('a')");
    CAdoRecordset automatic = connection.OpenTable(u"Auto", adLockBatchOptimistic);
    EXPECT_TRUE(automatic.IsAutoIncrement(u"Id"));
    EXPECT_FALSE(automatic.IsAutoIncrement(u"Name"));
    CAdoRecordset tables = connection.OpenSchema(adSchemaTables);
    // Orders was created first. A list sorted by name would begin with Auto instead.
    EXPECT_EQ(text8(tables.GetString(u"TABLE_NAME")), "Orders");
    EXPECT_THROW(connection.OpenSchema(5), KV::CCheckException);
}

// A negative timeout (a settings file edited by hand) means the default, not
// a wait for good; 0 is the one way to ask for that.
TEST(AdoConnection, ANegativeConnectTimeoutIsTheDefault)
{
    const struct {
        int given;
        int used;
    } cases[] = {{-1, CAdoConnection::DefaultConnectTimeout}, {-600, CAdoConnection::DefaultConnectTimeout},
        {0, 0}, {7, 7}};
    for (const auto& c : cases) {
        CAdoConnection connection;
        connection.SetConnectTimeout(c.given);
        EXPECT_EQ(connection.GetConnectTimeout(), c.used) << c.given;
    }
}

TEST(AdoConnection, OpeningFailuresAreClear)
{
    CAdoConnection connection;
    EXPECT_FALSE(connection.IsOpen());
    // A mistyped SQLite file is not made anew.
    QTemporaryDir folder;
    const CUnicodeString missing = CUnicodeString(u"Driver=QSQLITE;Database=") +
                                   CUnicodeString::FromQString(folder.filePath(QStringLiteral("missing.db")));
    // A missing file is reported as a file error, while the damaged one below gives the database's
    // own exception; a caller has to expect both kinds from Open.
    EXPECT_THROW(connection.Open(missing), KV::CFileException);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("missing.db"))));
    // A damaged file is refused at once, as the database's error.
    QFile damaged(folder.filePath(QStringLiteral("damaged.db")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // These bytes do not begin with the header every non-empty SQLite file has, so the content
    // cannot be taken for a database.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_THROW(connection.Open(CUnicodeString(u"Driver=QSQLITE;Database=") + CUnicodeString::FromQString(damaged.fileName())),
        CAdoException);
    EXPECT_FALSE(connection.IsOpen());
    // A refused server: the connection string leads, its password masked.
    const CUnicodeString refused = CUnicodeString(u"Driver=QPSQL;Host=") +
                                   CUnicodeString::FromQString(folder.path()) +
                                   CUnicodeString(u";Database=x;User=anna;Pwd=s3cret");
    // The host is a folder path, which PostgreSQL's client library takes as the directory of a
    // Unix socket. The temporary folder holds no socket, so the attempt fails without any network
    // or server.
    try {
        connection.Open(refused);
        ADD_FAILURE();
    } catch (const CAdoException& error) {
        const std::string message = text8(error.GetMessageText());
        EXPECT_NE(message.find("Pwd=***"), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        EXPECT_GE(error.GetLines().Size(), 2);
    }
    EXPECT_FALSE(connection.IsOpen());
    // The refused connection stays assigned: statements fail as the database's errors.
    EXPECT_THROW(connection.Execute(u"SELECT 1"), CAdoException);
    // Close drops the refused connection. From here a call finds no connection at all, which is an
    // internal error, in contrast to the database error just above.
    connection.Close();
    KV::CArray<CUnicodeString> tables;
    EXPECT_THROW(connection.GetTables(tables), KV::CInternalException);
}

} // namespace

// A scrollable SQLite result reads its rows after the first from SQLite
// itself: every value, kind and NULL must be what Qt's driver gives, forward
// and back, across many rows.
TEST_F(SqliteConnection, ScrollableResultsReadEveryValueAsQtsDriverDoes)
{
    // Makes 700 rows of five kinds: integer, text with characters beyond ASCII, real, integer or
    // NULL, and blob or NULL. Row 6, for example, holds 6, its text, 3.0, NULL and a blob, whose
    // leading zero byte would cut it short if it were read as terminated text.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
        "SELECT i, 'row ' || i || ' \u00e9\u4e2d', i * 0.5, CASE WHEN i % 3 = 0 THEN NULL ELSE i END, "
        "CASE WHEN i % 2 = 0 THEN X'00FF10' ELSE NULL END FROM n");
    std::vector<QVariant> expected;
    {
        // A connection name of its own keeps this one apart from Qt's default connection. The
        // inner block ends the database and query objects before removeDatabase, which must not
        // run while they are still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
        database.setDatabaseName(file);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(sql));
        while (query.next()) {
            for (int i = 0; i < 5; ++i) {
                expected.push_back(query.value(i));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reference"));
    // 700 rows of 5 fields. The values lie row after row, so field i of row r, counted from 0, is
    // at r * 5 + i.
    ASSERT_EQ(expected.size(), 3500u);

    CAdoRecordset result = connection.Execute(CUnicodeString::FromQString(sql));
    ASSERT_TRUE(result.IsScrollable());
    // Compares one row with the reference. Type and NULL state are checked before the value, since
    // QVariant's equality can convert between number types and would let 2 equal 2.0. A failed
    // ASSERT leaves only this lambda, so the loops below go on to the next row.
    const auto check = [&](std::size_t row) {
        for (int i = 0; i < 5; ++i) {
            const QVariant& wanted = expected[row * 5 + static_cast<std::size_t>(i)];
            const QVariant value = result.GetValue(i);
            ASSERT_EQ(value.metaType(), wanted.metaType()) << "row " << row << " field " << i;
            ASSERT_EQ(value.isNull(), wanted.isNull()) << "row " << row << " field " << i;
            ASSERT_EQ(value, wanted) << "row " << row << " field " << i;
        }
    };
    std::size_t row = 0;
    for (; !result.IsEOF(); result.MoveNext(), ++row) {
        check(row);
    }
    EXPECT_EQ(row, 700u);
    // The forward loop stops past the last row with row at 700. The first step back lands on the
    // last row, so row is lowered before the check, to 699, and reaches 0 exactly at the first
    // row.
    for (result.MovePrevious(); !result.IsBOF(); result.MovePrevious()) {
        check(--row);
    }
    EXPECT_EQ(row, 0u);
}
