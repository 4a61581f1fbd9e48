// The pure parts of the database layer: connection strings and their
// passwords, the error lines, value conversions and automation dates, the
// streaming of long values, schema restrictions and column type choices.
#include "ado/AdoConnection.h"
#include "ado/AdoException.h"
#include "ado/AdoValues.h"
#include "ado/ConnectionString.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

using KV::CUnicodeString;

std::string utf8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

// ----- Connection strings ----------------------------------------------------------

TEST(ConnectionString, PairsKeepBracedAndQuotedValuesWhole)
{
    const auto items = ParseConnectionString(u"Driver={PostgreSQL Unicode};Server=db;Pwd={a;b}};c}; X = \"q;r\" ;;Flag");
    ASSERT_EQ(items.Size(), 5);
    EXPECT_EQ(utf8(items[0].Value), "PostgreSQL Unicode");
    EXPECT_EQ(utf8(items[2].Key), "Pwd");
    EXPECT_EQ(utf8(items[2].Value), "a;b};c");
    EXPECT_EQ(utf8(items[3].Key), "X");
    EXPECT_EQ(utf8(items[3].Value), "q;r");
    EXPECT_EQ(utf8(items[4].Key), "Flag");
}

TEST(ConnectionString, PasswordsAreStrippedMaskedAndPutBack)
{
    struct Case {
        const char16_t* text;
        const char* stripped;
        const char* masked;
    };
    const Case cases[] = {
        {u"Driver=QPSQL;User=anna;Password=s3cret;Database=x", "Driver=QPSQL;User=anna;Database=x",
            "Driver=QPSQL;User=anna;Password=***;Database=x"},
        {u"DSN=orders;PWD={se;cret};UID=bo", "DSN=orders;UID=bo", "DSN=orders;PWD=***;UID=bo"},
        {u"Driver=QSQLITE;Database=/tmp/a.db", "Driver=QSQLITE;Database=/tmp/a.db", "Driver=QSQLITE;Database=/tmp/a.db"},
        {u"Uid=x;pwd=last", "Uid=x", "Uid=x;pwd=***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(CUnicodeString(c.text)));
        EXPECT_EQ(utf8(StripPassword(c.text)), c.stripped);
        EXPECT_EQ(utf8(MaskPassword(c.text)), c.masked);
        EXPECT_FALSE(HasPassword(StripPassword(c.text)));
    }
    // In the middle of a message, as far as the parser reads the value: a
    // quote does not end it.
    EXPECT_EQ(utf8(MaskPassword(u"Could not open \"Host=h;Pwd=abc\" (Password=a;b)")),
        "Could not open \"Host=h;Pwd=***;b)");
    const CUnicodeString withPassword = WithPassword(u"Driver=QPSQL;User=anna;Pwd=old", u"n;ew");
    CUnicodeString value;
    ASSERT_TRUE(FindConnectionStringValue(withPassword, u"pwd", value));
    EXPECT_EQ(utf8(value), "n;ew");
    EXPECT_EQ(utf8(StripPassword(withPassword)), "Driver=QPSQL;User=anna");
}

// Every key that holds "pass", "pwd", "secret" or "token" (any case), and the
// password of a URI: masked where shown, taken out where stored (the login
// password's pair whole, any other secret's value, so that its key tells
// what to ask for at use); the other pairs stay as written.
TEST(ConnectionString, EveryKeyNamingASecretAndAUrisPasswordAreMaskedAndStripped)
{
    struct Case {
        const char16_t* text;
        const char* masked;
        const char* stripped;
    };
    const Case cases[] = {
        {u"DSN=x;Pwd=k3y;UID=u", "DSN=x;Pwd=***;UID=u", "DSN=x;UID=u"},
        {u"Host=h;sslpassword=k3y;User=u", "Host=h;sslpassword=***;User=u", "Host=h;sslpassword=;User=u"},
        {u"DSN=x;PWD1=k3y", "DSN=x;PWD1=***", "DSN=x;PWD1="},
        {u"DSN=x;Password1 = {k3y;b};UID=u", "DSN=x;Password1 = ***;UID=u", "DSN=x;Password1 =;UID=u"},
        {u"DSN=x;passwd=k3y;UID=u", "DSN=x;passwd=***;UID=u", "DSN=x;passwd=;UID=u"},
        {u"DSN=x;SSL Password=k3y", "DSN=x;SSL Password=***", "DSN=x;SSL Password="},
        {u"DSN=x;Client_Secret=k3y", "DSN=x;Client_Secret=***", "DSN=x;Client_Secret="},
        {u"DSN=x;OldPWD=k3y;UID=u", "DSN=x;OldPWD=***;UID=u", "DSN=x;OldPWD=;UID=u"},
        {u"DSN=x;token=k3y;UID=u", "DSN=x;token=***;UID=u", "DSN=x;token=;UID=u"},
        {u"DSN=x;AccessToken={k;3y}", "DSN=x;AccessToken=***", "DSN=x;AccessToken="},
        {u"Host=h;sslpassphrase=k3y;User=u", "Host=h;sslpassphrase=***;User=u", "Host=h;sslpassphrase=;User=u"},
        {u"DSN=x;Pass=k3y", "DSN=x;Pass=***", "DSN=x;Pass="},
        {u"DSN=x;PasswordHint=k3y", "DSN=x;PasswordHint=***", "DSN=x;PasswordHint="},
        {u"Driver=QPSQL;Database=postgresql://anna:k3y@db.example.com:5432/x",
            "Driver=QPSQL;Database=postgresql://anna:***@db.example.com:5432/x",
            "Driver=QPSQL;Database=postgresql://anna@db.example.com:5432/x"},
        {u"Database={postgresql://anna:k3y@h/x?sslmode=require&password=k3y&x=1}",
            "Database={postgresql://anna:***@h/x?sslmode=require&password=***&x=1}",
            "Database={postgresql://anna@h/x?sslmode=require&password=***&x=1}"},
        {u"Database={postgresql://h/x?access_token=k3y&x=1}", "Database={postgresql://h/x?access_token=***&x=1}",
            "Database={postgresql://h/x?access_token=***&x=1}"},
        // Not secrets: a user alone, keys that hold no secret's word.
        {u"Database=postgresql://anna@h/x;SSLMode=require;User=u", "Database=postgresql://anna@h/x;SSLMode=require;User=u",
            "Database=postgresql://anna@h/x;SSLMode=require;User=u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(CUnicodeString(c.text)));
        EXPECT_EQ(utf8(MaskPassword(c.text)), c.masked);
        EXPECT_EQ(utf8(StripPassword(c.text)), c.stripped);
    }
    EXPECT_FALSE(IsSecretKey(u"User"));
    EXPECT_FALSE(IsPasswordKey(u"sslpassword")) << "the login password is another";
}

// A stored source names the secrets it lost, not the login password (asked
// for when the server wants it); the value the user gives goes back in, braced
// when it must be, and nothing else changes.
TEST(ConnectionString, TheSecretsAStoredSourceLostAreNamedAndPutBack)
{
    const CUnicodeString stored =
        StripPassword(u"Host=h;sslpassphrase={a;b};Pwd=p;AccessToken=t;User=u;Token=");
    EXPECT_EQ(utf8(stored), "Host=h;sslpassphrase=;AccessToken=;User=u;Token=");
    const auto keys = GetDroppedSecretKeys(stored);
    ASSERT_EQ(keys.Size(), 3);
    EXPECT_EQ(utf8(keys[0]), "sslpassphrase");
    EXPECT_EQ(utf8(keys[1]), "AccessToken");
    EXPECT_EQ(utf8(keys[2]), "Token");
    EXPECT_TRUE(GetDroppedSecretKeys(u"Host=h;Token=t;Pwd=;User=").IsEmpty());
    const CUnicodeString filled = WithSecret(WithSecret(stored, u"SSLPASSPHRASE", u"x;y"), u"accesstoken", u"t0k");
    CUnicodeString value;
    ASSERT_TRUE(FindConnectionStringValue(filled, u"sslpassphrase", value));
    EXPECT_EQ(utf8(value), "x;y");
    ASSERT_TRUE(FindConnectionStringValue(filled, u"AccessToken", value));
    EXPECT_EQ(utf8(value), "t0k");
    ASSERT_TRUE(FindConnectionStringValue(filled, u"User", value));
    EXPECT_EQ(utf8(value), "u");
    EXPECT_EQ(GetDroppedSecretKeys(filled).Size(), 1) << "Token is still to be asked for";
}

TEST(ConnectionString, EverySpellingOfAPasswordIsMaskedAndEveryValueReadsBackAsWritten)
{
    // Each spelling the parser takes for a password: its value is masked
    // whole, and a new password replaces it.
    struct Case {
        const char16_t* text;
        const char* masked;
    };
    const Case cases[] = {
        {u"DSN=x;Pwd = secret;UID=bo", "DSN=x;Pwd = ***;UID=bo"},
        {u"DSN=x;PASSWORD\t=\tsecret", "DSN=x;PASSWORD\t=\t***"},
        {u"DSN=x; pwd\r\n= {se;cr}}et} ;UID=bo", "DSN=x; pwd\r\n= ***;UID=bo"},
        {u"Pwd =\"se;cret\";DSN=x", "Pwd =***;DSN=x"},
        {u"Pwd = {unclosed;DSN=x", "Pwd = ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(CUnicodeString(c.text)));
        ASSERT_TRUE(HasPassword(c.text));
        EXPECT_EQ(utf8(MaskPassword(c.text)), c.masked);
        const CUnicodeString replaced = WithPassword(c.text, u"new");
        CUnicodeString value;
        ASSERT_TRUE(FindConnectionStringValue(replaced, u"pwd", value));
        EXPECT_EQ(utf8(value), "new");
        EXPECT_EQ(utf8(MaskPassword(replaced)).find("new"), std::string::npos);
    }
    // A value whose brace or quote never closes: the password goes after it,
    // not into it, and the value stays what it was.
    for (const char16_t* text : {u"DSN=x;Extra={a;b", u"DSN=x;Extra=\"a;b", u"DSN=x;Extra={a}};b"}) {
        SCOPED_TRACE(utf8(CUnicodeString(text)));
        CUnicodeString before;
        ASSERT_TRUE(FindConnectionStringValue(text, u"Extra", before));
        const CUnicodeString replaced = WithPassword(text, u"p;w");
        const auto items = ParseConnectionString(replaced);
        ASSERT_EQ(items.Size(), 3);
        EXPECT_EQ(utf8(items[1].Value), utf8(before));
        EXPECT_EQ(utf8(items[2].Key), "Pwd");
        EXPECT_EQ(utf8(items[2].Value), "p;w");
    }
    // Values written by ConnectionStringValue read back as they were, the
    // characters the reader trims off an unbraced value's ends included.
    for (const char16_t* value : {u"plain", u" lead", u"trail\t", u"\rcr", u"lf\n", u"\vvt", u"ff\f", u"a;b",
             u"{x}", u"\"q\"", u"in ner", u""}) {
        SCOPED_TRACE(utf8(CUnicodeString(value)));
        const CUnicodeString text = CUnicodeString(u"A=1;B=") + ConnectionStringValue(value) + CUnicodeString(u";C=2");
        const auto items = ParseConnectionString(text);
        ASSERT_EQ(items.Size(), 3);
        EXPECT_EQ(utf8(items[1].Value), utf8(CUnicodeString(value)));
        CUnicodeString password;
        ASSERT_TRUE(FindConnectionStringValue(WithPassword(u"DSN=x", value), u"Pwd", password));
        EXPECT_EQ(utf8(password), utf8(CUnicodeString(value)));
    }
}

TEST(ConnectionString, NoPasswordSurvivesMaskingWhateverTextSurroundsIt)
{
    // Letters whose lowercase has another length (a dotted capital I gives
    // two units), letters that fold to more than one, and nulls before and
    // inside the key: the key is found where it stands in the text.
    using namespace std::string_view_literals;
    const std::u16string_view texts[] = {
        u"Driver=QPSQL;Database=\u0130stanbul;Pwd=secret"sv,
        u"Database=\u0130\u0130\u0130\u0130;User=x;Password=secret;Port=5"sv,
        u"Database=Stra\u00dfe;PWD=secret"sv,
        u"Database=\ufb01le;pwd=secret"sv,
        u"Could not open \"\u0130\u0130;Pwd = {se;cret}\""sv,
        u"DSN=x;\0Pwd=secret"sv,
        u"DSN=x;Pwd\0=secret"sv,
        u"DSN=x;Pwd\0junk=secret;UID=bo"sv,
        u"\u0130\0;PASSWORD\0\u0130=secret"sv,
    };
    for (const std::u16string_view text : texts) {
        const CUnicodeString connection(text.data(), static_cast<int>(text.size()));
        const std::string masked = utf8(MaskPassword(connection));
        SCOPED_TRACE(masked);
        EXPECT_EQ(masked.find("cret"), std::string::npos);
        EXPECT_NE(masked.find("***"), std::string::npos);
    }
}

// Whatever the parser (and so the driver) takes as a secret's value is masked
// whole: an unbraced value runs to its ";" over quotes and line breaks, and a
// key is all the parser takes as one. No letter or digit of the secret is
// left (none of them stands elsewhere in the texts).
TEST(ConnectionString, TheMaskingReadsSecretsAsTheParserDoes)
{
    struct Case {
        const char16_t* text;
        const char* masked;
    };
    const Case cases[] = {
        {u"Pwd=12\"345678", "Pwd=***"},
        {u"DSN=x;Pwd=12\"34;UID=u", "DSN=x;Pwd=***;UID=u"},
        {u"Pwd=\"12\"34", "Pwd=***"},
        {u"Pwd=\n1234", "Pwd=***"},
        {u"DSN=x;Pwd=\r\n  1234;UID=u", "DSN=x;Pwd=***;UID=u"},
        {u"Pass(1)=5678", "Pass(1)=***"},
        {u"DSN=x;My Pwd[2]=5678;UID=u", "DSN=x;My Pwd[2]=***;UID=u"},
        {u"Could not open \"DSN=x;Pwd=12\"34\"", "Could not open \"DSN=x;Pwd=***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(CUnicodeString(c.text)));
        CUnicodeString secret;
        for (const CConnectionStringItem& item : ParseConnectionString(c.text)) {
            if (IsSecretKey(item.Key)) {
                secret = item.Value;
            }
        }
        ASSERT_FALSE(secret.IsEmpty()) << "a secret to the parser";
        const std::string masked = utf8(MaskPassword(c.text));
        EXPECT_EQ(masked, c.masked);
        for (const char ch : utf8(secret)) {
            if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
                EXPECT_EQ(masked.find(ch), std::string::npos) << "'" << ch << "' of " << utf8(secret);
            }
        }
    }
}

// ----- Error lines -----------------------------------------------------------------

CAdoErrorRecord record(int native, const char16_t* description)
{
    return CAdoErrorRecord{native, CUnicodeString(description)};
}

TEST(AdoException, DuplicateKeyAndTerminationGiveOneLine)
{
    // The catalogue has no MSG_SQL_INS_PK_T: the first description stands.
    KV::CArray<CAdoErrorRecord> errors;
    errors.Add(record(2627, u"Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'T'."));
    errors.Add(record(3621, u"The statement has been terminated."));
    const CAdoException error(errors, u"fallback");
    ASSERT_EQ(error.GetLines().Size(), 1);
    EXPECT_EQ(utf8(error.GetMessageText()),
        "Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'T'.");
}

TEST(AdoException, QuotedNamesPickTheMessageKey)
{
    // The second quoted item of 2601, the first of 2627 and 547; a key the
    // catalogue has replaces the description (ERR_BAD_ARCHIVE stands in for a
    // database's own wording through the prefix "ERR_BAD_").
    EXPECT_EQ(utf8(GetQuotedItem(u"Cannot insert duplicate key row in object 'T' with unique index 'IX_U'.", 1)), "IX_U");
    EXPECT_EQ(utf8(GetQuotedItem(u"no quotes", 0)), "no quotes");
    EXPECT_EQ(utf8(MapQuotedNameMessage(u"x 'archive' y", 0, u"ERR_BAD_")), utf8(KV::MessageText("ERR_BAD_ARCHIVE")));
    EXPECT_EQ(utf8(MapQuotedNameMessage(u"x '' y", 0, u"ERR_BAD_")), "x '' y");
}

TEST(AdoException, ConstraintConflictsMapByStatement)
{
    // 547 uses the statement's prefix; the catalogue lacks the keys, so the
    // description stays, but the key looked up is the DELETE one.
    const CUnicodeString del(u"delete statement conflicted with COLUMN REFERENCE constraint 'FK_ORDERS'.");
    EXPECT_EQ(utf8(MapProviderMessage(547, del)), utf8(del));
    EXPECT_EQ(utf8(StatementMessagePrefix(del)), "MSG_SQL_DEL_");
    EXPECT_EQ(utf8(StatementMessagePrefix(u"INSERT x")), "MSG_SQL_INS_");
    EXPECT_EQ(utf8(StatementMessagePrefix(u"Update x")), "MSG_SQL_UPD_");
    EXPECT_EQ(utf8(MapStatementMessage(u"DELETE 'ARCHIVE'")), "DELETE 'ARCHIVE'");
    EXPECT_EQ(utf8(MapStatementMessage(u"Conflict 'x'")), "Conflict 'x'");
    EXPECT_EQ(utf8(MapStatementMessage(u"DELETE")), "DELETE");
}

TEST(AdoException, EmbeddedKeysTakeTheirParameters)
{
    // ERR_FILE_NOT_FOUND has one placeholder.
    const std::string withParameter = utf8(MapProviderMessage(50000, u"MSG_SQL_x;4711;"));
    EXPECT_EQ(withParameter, "MSG_SQL_x"); // no text in the catalogue: the key itself
    EXPECT_EQ(utf8(FormatEmbeddedMessage(u"ERR_FILE_NOT_FOUND;4711;")),
        utf8(KV::SubstParam(KV::MessageText("ERR_FILE_NOT_FOUND"), u"4711")));
    // Without the final ";" the text after the key is no parameter.
    EXPECT_EQ(utf8(FormatEmbeddedMessage(u"ERR_FILE_NOT_FOUND;4711")),
        utf8(KV::SubstParam(KV::MessageText("ERR_FILE_NOT_FOUND"))));
}

TEST(AdoException, LinesJoinAndFallBack)
{
    KV::CArray<CUnicodeString> lines;
    lines.Add(u"one");
    lines.Add(u"two Pwd=secret");
    lines.Add(u"three");
    EXPECT_EQ(utf8(CAdoException(lines).GetMessageText()), "one\ntwo Pwd=***\nthree");
    EXPECT_EQ(utf8(CAdoException(KV::CArray<CAdoErrorRecord>(), u"driver text").GetMessageText()), "driver text");
    EXPECT_EQ(utf8(CAdoException(KV::CArray<CAdoErrorRecord>(), u"").GetMessageText()),
        utf8(KV::MessageText("ERR_VM_ADO_DATABASE_ERROR")));
}

TEST(AdoException, PostgresStatesMapAsServerNumbers)
{
    EXPECT_EQ(NativeErrorFromCode(QStringLiteral("23505")), 2627);
    EXPECT_EQ(NativeErrorFromCode(QStringLiteral("23503")), 547);
    EXPECT_EQ(NativeErrorFromCode(QStringLiteral("42P01")), 0);
    EXPECT_EQ(NativeErrorFromCode(QStringLiteral("2627")), 2627);
    EXPECT_EQ(NativeErrorFromCode(QString()), 0);
}

// ----- Values and dates ----------------------------------------------------------------

TEST(AdoValues, ConversionsFollowAutomation)
{
    EXPECT_EQ(VariantToInt(QVariant(QStringLiteral(" 42 "))), 42);
    EXPECT_EQ(VariantToInt(QVariant(2.6)), 3);
    EXPECT_DOUBLE_EQ(VariantToDouble(QVariant(QStringLiteral("12.5"))), 12.5);
    EXPECT_TRUE(VariantToBool(QVariant(QStringLiteral("t"))));
    EXPECT_FALSE(VariantToBool(QVariant(qlonglong(0))));
    EXPECT_TRUE(VariantToBool(QVariant(-1)));
    EXPECT_EQ(utf8(VariantToString(QVariant(true))), "-1");
    EXPECT_EQ(utf8(VariantToString(QVariant(false))), "0");
    EXPECT_EQ(utf8(VariantToString(QVariant(12.5))), "12.5");
    // Doubles in fixed digits, 15 significant at most, never an exponent:
    // a decimal field takes digits and a separator only.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.00005, "0.00005"},
        {1e15, "1000000000000000"},
        {123456789.125, "123456789.125"},
        {-4.5, "-4.5"},
        {7.0, "7"},
        {0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {-1.5e-10, "-0.00000000015"},
        {1.25e20, "125000000000000000000"},
    };
    for (const auto& d : doubles) {
        EXPECT_EQ(utf8(VariantToString(QVariant(d.value))), d.text) << d.text;
    }
    EXPECT_EQ(utf8(VariantToString(QVariant(QByteArray("\x01\xab", 2)))), "01AB");
    for (const QVariant& bad : {QVariant(QStringLiteral("abc")), QVariant(QStringLiteral("99999999999"))}) {
        try {
            VariantToInt(bad);
            ADD_FAILURE() << "converted " << bad.toString().toStdString();
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_VM_ADO_VALUE_NOT_CONVERTIBLE");
        }
    }
}

TEST(AdoValues, AutomationDatesCountFromTheEndOf1899)
{
    struct Case {
        int year, month, day, hour, minute;
        double date;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0.0},
        {1899, 12, 31, 12, 0, 1.5},
        {1899, 12, 29, 6, 0, -1.25}, // the time of day counts forward also before the epoch
        {1899, 12, 29, 18, 0, -1.75},
        {1899, 12, 29, 0, 0, -1.0},
        {1900, 1, 1, 6, 0, 2.25},
        {2024, 2, 29, 18, 0, 45351.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const KV::CTime time = KV::CTime::FromUtc(c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_DOUBLE_EQ(TimeToAutomationDate(time), c.date);
        EXPECT_EQ(AutomationDateToTime(c.date), time);
    }
    // Fractions of a second are dropped; a tenth of a day is 2:24 exactly.
    EXPECT_EQ(AutomationDateToTime(0.1), KV::CTime::FromUtc(1899, 12, 30, 2, 24));
    EXPECT_DOUBLE_EQ(TimeToAutomationDate(KV::CTime::FromUtc(1899, 12, 30, 0, 0, 1, 999999)), 1.0 / 86400.0);
    EXPECT_TRUE(TimeToVariant(KV::CTime()).isNull());
    EXPECT_EQ(TimeToVariant(KV::CTime::FromUtc(2024, 3, 1, 13, 45, 7, 500)).toDateTime(),
        QDateTime(QDate(2024, 3, 1), QTime(13, 45, 7)));
}

TEST(AdoValues, IntegersTravelAsSlashedText)
{
    KV::CArray<int> values;
    values.Add(1);
    values.Add(-2);
    values.Add(3);
    EXPECT_EQ(utf8(IntegersToText(values)), "1/-2/3/");
    const KV::CArray<int> back = TextToIntegers(u"1/-2/3/4");
    ASSERT_EQ(back.Size(), 3);
    EXPECT_EQ(back[1], -2);
}

// ----- Streaming -------------------------------------------------------------------

// Records what the streaming hands its target.
class CRecordingWrapper : public IBinaryObjectWrapper {
public:
    void SetSize(int newSize) override { size = newSize; }
    void SetValue(const QVariant& newValue) override { value = newValue; valueSet = true; }
    void SetType(int newType) override { type = newType; }
    void AppendChunk(const QVariant& chunk) override
    {
        chunkSizes.push_back(chunk.typeId() == QMetaType::QString ? int(chunk.toString().size()) : int(chunk.toByteArray().size()));
        joined += chunk.typeId() == QMetaType::QString ? chunk.toString().toUtf8() : chunk.toByteArray();
    }
    int size = -1;
    int type = -1;
    QVariant value;
    bool valueSet = false;
    std::vector<int> chunkSizes;
    QByteArray joined;
};

TEST(AdoStreaming, FilesGoInPiecesOf8192Bytes)
{
    QTemporaryDir folder;
    struct Case {
        int length;
        std::vector<int> chunks;
    };
    const Case cases[] = {{8192, {8192}}, {8193, {8192, 1}}, {20000, {8192, 8192, 3616}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QString path = folder.filePath(QString::number(c.length));
        QByteArray bytes(c.length, '\0');
        for (int i = 0; i < c.length; ++i) {
            bytes[i] = static_cast<char>(i * 7);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        CRecordingWrapper wrapper;
        const CUnicodeString name = CUnicodeString::FromQString(path);
        WriteFileToBinary(&name, wrapper);
        EXPECT_EQ(wrapper.size, c.length);
        EXPECT_EQ(wrapper.type, adLongVarBinary);
        EXPECT_EQ(wrapper.chunkSizes, c.chunks);
        EXPECT_EQ(wrapper.joined, bytes);
    }
    CRecordingWrapper none;
    WriteFileToBinary(nullptr, none);
    EXPECT_EQ(none.size, 1);
    EXPECT_TRUE(none.valueSet && none.value.isNull());
    const CUnicodeString missing = CUnicodeString::FromQString(folder.filePath(QStringLiteral("missing")));
    CRecordingWrapper failing;
    EXPECT_THROW(WriteFileToBinary(&missing, failing), KV::CFileException);
}

TEST(AdoStreaming, LongTextsGoInPiecesOf64Characters)
{
    CRecordingWrapper wrapper;
    const CUnicodeString text(u'x', 130);
    WriteTextToLongText(wrapper, text);
    EXPECT_EQ(wrapper.type, adLongVarWChar);
    EXPECT_EQ(wrapper.size, 130);
    EXPECT_EQ(wrapper.chunkSizes, (std::vector<int>{64, 64, 2}));
    CRecordingWrapper empty;
    WriteTextToLongText(empty, CUnicodeString());
    EXPECT_EQ(empty.size, 1);
    EXPECT_TRUE(empty.valueSet && empty.value.isNull());
    EXPECT_TRUE(empty.chunkSizes.empty());
}

// ----- Restrictions and type choices --------------------------------------------------

TEST(AdoSchema, RestrictionsFollowTheirPattern)
{
    KV::CArray<CUnicodeString> given;
    given.Add(CUnicodeString());
    given.Add(CUnicodeString());
    given.Add(u"Orders");
    given.Add(u"TABLE");
    KV::CArray<CSchemaRestriction> result;
    EXPECT_EQ(utf8(PatternOfNonEmpty(given)), "nnww");
    ASSERT_TRUE(BuildSchemaRestrictions(given, u"NNW", result));
    ASSERT_EQ(result.Size(), 4);
    EXPECT_FALSE(result[0].Used);
    EXPECT_TRUE(result[2].Used);
    EXPECT_EQ(utf8(result[2].Text), "Orders");
    EXPECT_FALSE(result[3].Used); // padded with "n"
    EXPECT_FALSE(BuildSchemaRestrictions(given, u"nnnn", result));
    EXPECT_EQ(result.Size(), 0);
}

CProviderTypeInfo typeInfo(const char16_t* name, int dataType, int size, const char16_t* createParams = u"",
    const char16_t* prefix = u"", bool autoUnique = false, bool isLong = false)
{
    CProviderTypeInfo type;
    type.TypeName = name;
    type.DataType = dataType;
    type.ColumnSize = size;
    type.CreateParams = createParams;
    type.LiteralPrefix = prefix;
    type.AutoUnique = autoUnique;
    type.IsLong = isLong;
    return type;
}

TEST(AdoSchema, TypeChoicesScanTheProviderTable)
{
    KV::CArray<CProviderTypeInfo> types;
    types.Add(typeInfo(u"identity", adInteger, 10, u"", u"", true));
    types.Add(typeInfo(u"int", adInteger, 10));
    types.Add(typeInfo(u"Text", adLongVarWChar, 1 << 30));
    types.Add(typeInfo(u"LongText", adLongVarWChar, 1 << 30, u"", u"'", false, true));
    types.Add(typeInfo(u"char", adWChar, 8000, u"length"));
    types.Add(typeInfo(u"nchar", adWChar, 4000, u"length"));
    types.Add(typeInfo(u"nvarchar", adVarWChar, 4000, u"max length"));
    types.Add(typeInfo(u"image", adLongVarBinary, 1 << 30, u"", u"", false, true));
    CProviderTypeInfo found;
    ASSERT_TRUE(FindTextType(types, found));
    EXPECT_EQ(utf8(found.TypeName), "LongText");
    ASSERT_TRUE(FindNCharType(types, 10, found));
    EXPECT_EQ(utf8(found.TypeName), "nchar");
    ASSERT_TRUE(FindNCharType(types, 5000, found));
    EXPECT_EQ(utf8(found.TypeName), "char"); // no NCHAR type is large enough
    ASSERT_TRUE(FindNVarCharType(types, 10, found));
    EXPECT_EQ(utf8(found.TypeName), "nvarchar");
    ASSERT_TRUE(FindIntegerType(types, found));
    EXPECT_EQ(utf8(found.TypeName), "int");
    ASSERT_TRUE(FindBinaryType(types, found));
    EXPECT_EQ(utf8(found.TypeName), "image");
    ASSERT_TRUE(FindLongTextType(types, found));
    EXPECT_EQ(utf8(found.TypeName), "Text");
    EXPECT_EQ(utf8(GetIdentityTypeName(types)), "identity");
    EXPECT_EQ(utf8(GetTypeNames(types, adWChar)), "char,nchar");
    EXPECT_EQ(utf8(GetTypeNames(types, adBoolean)), "");
    KV::CArray<CProviderTypeInfo> identityOnly;
    identityOnly.Add(typeInfo(u"serial", adInteger, 10, u"", u"", true));
    ASSERT_TRUE(FindIntegerType(identityOnly, found));
    EXPECT_EQ(utf8(found.TypeName), "serial");
    EXPECT_FALSE(FindTextType(identityOnly, found));
}

} // namespace
