// The database record source over SQLite: the source text, choosing a table,
// passwords that are never kept, and failures that leave the reader closed.
#include "DatabaseTestTools.h"

#include "DatabasePrinter/AdoDatabaseReader.h"

#include "ado/AdoException.h"
#include "kv/Errors.h"

namespace {

using DatabaseTest::Texts;
using DatabaseTest::Utf8;
using KV::CUnicodeString;
using Fields = std::vector<std::string>;

TEST(AdoSourceText, SplitsAtTheLastTablePart)
{
    struct Case {
        const char16_t* source;
        bool valid;
        const char* connectionString;
        const char* table;
        const char* schema = "";
    };
    const Case cases[] = {
        {u"connectionString:Driver=QSQLITE;Database=a.db;table:Orders", true, "Driver=QSQLITE;Database=a.db", "Orders"},
        {u"CONNECTIONSTRING:DSN=x;TABLE:T", true, "DSN=x", "T"},
        {u"connectionString:;table:T", true, "", "T"},
        {u"connectionString:Extra=;table:a;table:b", true, "Extra=;table:a", "b"},
        {u"connectionString:DSN=x", false, "", ""},
        {u"connectionString:DSN=x;table:", false, "", ""},
        {u"DSN=x;table:T", false, "", ""},
        {u"connectionString:DSN=x;Schema:Sales;table:Deals", true, "DSN=x", "Deals", "Sales"},
        {u"connectionString:DSN=x;schema:a;schema:a.b;table:c", true, "DSN=x;schema:a", "c", "a.b"},
        {u"connectionString:DSN=x;schema:;table:c", false, "", ""},
        // Letters whose lowercase or folded form has another length stand
        // before the markers: the parts are cut where the markers stand.
        {u"connectionString:application_name=\u0130;table:xw", true, "application_name=\u0130", "xw"},
        {u"connectionString:A=\u0130\u0130;B=Stra\u00dfe;C=\ufb01;schema:s\u0130;TABLE:xyz", true,
            "A=\u0130\u0130;B=Stra\u00dfe;C=\ufb01", "xyz", "s\u0130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(CUnicodeString(c.source)));
        CUnicodeString connectionString;
        CUnicodeString schema;
        CUnicodeString table;
        ASSERT_EQ(CAdoDatabaseReader::ParseSource(c.source, connectionString, schema, table), c.valid);
        if (c.valid) {
            EXPECT_EQ(Utf8(connectionString), c.connectionString);
            EXPECT_EQ(Utf8(table), c.table);
            EXPECT_EQ(Utf8(schema), c.schema);
        }
    }
    EXPECT_EQ(Utf8(CAdoDatabaseReader::MakeSource(u"DSN=x;Pwd=secret;UID=a", u"", u"T")), "connectionString:DSN=x;UID=a;table:T");
    EXPECT_EQ(Utf8(CAdoDatabaseReader::MakeSource(u"DSN=x", u"a", u"b.c")), "connectionString:DSN=x;schema:a;table:b.c");
}

class AdoReader : public DatabaseTest::FolderTest {
protected:
    CUnicodeString makeOrders()
    {
        return makeSqlite(QStringLiteral("orders.db"),
            {u"CREATE TABLE Orders (Id INTEGER, Name VARCHAR(40), Paid BOOLEAN)",
                u"INSERT INTO Orders VALUES (1, 'Anna', TRUE)", u"INSERT INTO Orders VALUES (2, 'Bo', FALSE)",
                u"INSERT INTO Orders VALUES (3, NULL, NULL)", u"CREATE TABLE Small (x INTEGER)",
                u"INSERT INTO Small VALUES (1)", u"INSERT INTO Small VALUES (2)"});
    }
};

TEST_F(AdoReader, ReadsRowsWithBooleansAsYesAndNo)
{
    const CUnicodeString connectionString = makeOrders();
    CAdoDatabaseReader reader;
    ASSERT_TRUE(reader.Open(CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:Orders")));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"Id", "Name", "Paid"}));
    EXPECT_EQ(reader.GetProgressTotal(), 3);
    EXPECT_TRUE(reader.IsLarge());
    std::vector<Fields> records;
    KV::CArray<CUnicodeString> values;
    while (reader.ReadNextRecord(values)) {
        records.push_back(Texts(values));
    }
    // A NULL boolean is no answer: an empty text, not "Yes".
    EXPECT_EQ(records, (std::vector<Fields>{{"1", "Anna", "Yes"}, {"2", "Bo", "No"}, {"3", "", ""}}));
    EXPECT_EQ(reader.GetProgressPosition(), 3);
    EXPECT_THROW(reader.Open(CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:Small")),
        KV::CInternalException);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_THROW(reader.ReadNextRecord(values), KV::CInternalException);

    ASSERT_TRUE(reader.Open(CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:Small")));
    EXPECT_FALSE(reader.IsLarge()); // two records
}

// A pair before the table whose value holds a dotted capital I, a sharp s or
// a ligature: the table named is the one read.
TEST_F(AdoReader, LettersOfOtherLengthsBeforeTheTableReadTheNamedTable)
{
    const CUnicodeString connectionString = makeOrders();
    for (const char16_t* extra : {u";application_name=\u0130", u";application_name=\u0130\u0130",
             u";application_name=Stra\u00dfe", u";application_name=\ufb01le"}) {
        SCOPED_TRACE(Utf8(CUnicodeString(extra)));
        CAdoDatabaseReader reader;
        ASSERT_TRUE(reader.Open(CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(extra) +
                                CUnicodeString(u";table:Small")));
        EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"x"}));
        EXPECT_EQ(reader.GetProgressTotal(), 2);
    }
}

TEST_F(AdoReader, FailuresLeaveTheReaderClosed)
{
    const CUnicodeString connectionString = makeOrders();
    struct Case {
        CUnicodeString source;
        const char* error; // a checked error, or null for a database error
    };
    const Case cases[] = {
        {CUnicodeString(u"connectionString:Driver=QSQLITE;Pwd=secret"), "ERR_VM_WRONG_ADO_DATABASE_CONNECTION_STRING_FORMAT"},
        {CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:x; DROP TABLE Small"),
            "ERR_VM_ADO_UNKNOWN_TABLE"},
        {CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:orders"),
            "ERR_VM_ADO_UNKNOWN_TABLE"},
        {CUnicodeString(u"connectionString:Driver=QNOSUCH;table:T"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.source));
        CAdoDatabaseReader reader;
        try {
            reader.Open(c.source);
            ADD_FAILURE() << "opened";
        } catch (const KV::CCheckException& error) {
            ASSERT_NE(c.error, nullptr) << Utf8(error.MessageText());
            EXPECT_STREQ(error.Error().Identifier(), c.error);
            EXPECT_EQ(Utf8(error.MessageText()).find("secret"), std::string::npos);
        } catch (const CAdoException& error) {
            EXPECT_EQ(c.error, nullptr) << Utf8(error.GetMessageText());
        }
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_TRUE(reader.GetColumns().IsEmpty());
    }
    CAdoConnection check;
    check.Open(connectionString);
    EXPECT_TRUE(check.HasTable(u"Small"));
}

TEST_F(AdoReader, ChoosingKeepsNoPassword)
{
    const CUnicodeString connectionString = makeOrders();
    CAdoDatabaseReader reader;
    DatabaseTest::CScriptedChooser chooser;
    CUnicodeString source(u"earlier");
    EXPECT_FALSE(reader.ChooseSource(nullptr, source)); // the data-link dialog cancelled
    chooser.builtConnectionString = connectionString + CUnicodeString(u";Pwd=secret");
    EXPECT_FALSE(reader.ChooseSource(nullptr, source)); // the table picker cancelled
    EXPECT_EQ(Utf8(source), "earlier");
    EXPECT_EQ(Texts(chooser.offeredTables), (Fields{"Orders", "Small"}));
    chooser.pickedTable = CUnicodeString(u"Small");
    ASSERT_TRUE(reader.ChooseSource(nullptr, source));
    EXPECT_EQ(Utf8(source), Utf8(CUnicodeString(u"connectionString:") + connectionString + CUnicodeString(u";table:Small")));
    EXPECT_FALSE(reader.IsOpen());

    // One table is taken without asking; none is an error.
    chooser.offeredTables.DeleteAll();
    chooser.builtConnectionString = makeSqlite(QStringLiteral("one.db"), {u"CREATE TABLE Only (x INTEGER)"});
    ASSERT_TRUE(reader.ChooseSource(nullptr, source));
    EXPECT_TRUE(chooser.offeredTables.IsEmpty());
    EXPECT_EQ(Utf8(source).substr(Utf8(source).size() - 11), ";table:Only");
    chooser.builtConnectionString = makeSqlite(QStringLiteral("none.db"), {u"CREATE VIEW V AS SELECT 1"});
    try {
        reader.ChooseSource(nullptr, source);
        ADD_FAILURE();
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_DATABASE_HAS_NO_TABLES");
    }
    EXPECT_FALSE(reader.IsOpen());
}

// A stored source keeps a secret's key without its value: opening asks for
// each such secret by its key (the question shows no secret) and opens with
// the answers; a secret the source holds is not asked for.
TEST_F(AdoReader, ASecretTheStoredSourceLostIsAskedForAtOpening)
{
    const CUnicodeString connectionString = makeOrders();
    DatabaseTest::CScriptedChooser chooser;
    chooser.password = CUnicodeString(u"t0k");
    const CUnicodeString stored = CAdoDatabaseReader::MakeSource(
        connectionString + CUnicodeString(u";AccessToken=s3cret;sslpassphrase={x;y}"), u"", u"Orders");
    EXPECT_EQ(Utf8(stored).find("s3cret"), std::string::npos);
    {
        CAdoDatabaseReader reader;
        ASSERT_TRUE(reader.Open(stored));
        EXPECT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetProgressTotal(), 3);
    }
    EXPECT_EQ(Texts(chooser.askedKeys), (Fields{"AccessToken", "sslpassphrase"}));
    EXPECT_EQ(Utf8(chooser.askedWith).find("x;y"), std::string::npos);

    chooser.askedKeys.DeleteAll();
    CAdoDatabaseReader reader;
    ASSERT_TRUE(reader.Open(CUnicodeString(u"connectionString:") + connectionString +
        CUnicodeString(u";AccessToken=given;table:Orders")));
    EXPECT_TRUE(chooser.askedKeys.IsEmpty());
}

TEST_F(AdoReader, ARefusedOpenShowsNoPassword)
{
    // No server listens in the folder: the connection is refused, and its
    // message quotes the connection string with every secret masked.
    struct Case {
        const char16_t* secret;
        const char* shown;
    };
    const Case cases[] = {
        {u";Pwd=s3cret", "Pwd=***"},
        {u";sslpassword=s3cret", "sslpassword=***"},
        {u";PWD1=s3cret", "PWD1=***"},
        {u";Password1={s3cret}", "Password1=***"},
        {u";Dbname=postgresql://anna:s3cret@localhost/x", "postgresql://anna:***@localhost/x"},
        {u";sslpassphrase=s3cret", "sslpassphrase=***"},
        {u";token=s3cret", "token=***"},
        {u";AccessToken={s3cret}", "AccessToken=***"},
        {u";Pass=s3cret", "Pass=***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const CUnicodeString source = CUnicodeString(u"connectionString:Driver=QPSQL;Host=") +
                                      CUnicodeString::FromQString(folder.path()) +
                                      CUnicodeString(u";Database=x;User=anna") + CUnicodeString(c.secret) +
                                      CUnicodeString(u";table:T");
        CAdoDatabaseReader reader;
        try {
            reader.Open(source);
            ADD_FAILURE();
        } catch (const CAdoException& error) {
            const std::string message = Utf8(error.GetMessageText());
            EXPECT_NE(message.find(c.shown), std::string::npos) << message;
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        }
        EXPECT_FALSE(reader.IsOpen());
    }
}

} // namespace
