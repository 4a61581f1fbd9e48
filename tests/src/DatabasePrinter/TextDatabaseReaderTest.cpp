// The text-file record source: splitting lines at the header's separator,
// quotes, the header's width, byte-order marks, progress and choosing a file.
#include "DatabaseTestTools.h"

#include "../../platform/kv/BlockingFifo.h"

#include "DatabasePrinter/RecordTextFile.h"
#include "DatabasePrinter/TextDatabaseReader.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

namespace {

using DatabaseTest::Texts;
using DatabaseTest::Utf8;
using KV::CUnicodeString;
using Fields = std::vector<std::string>;

TEST(TextLineSplitting, FollowsQuotesAndTheOneSeparator)
{
    struct Case {
        const char* name;
        const char16_t* line;
        char16_t separator;
        Fields fields;
    };
    const Case cases[] = {
        {"empty fields, none after a last separator", u"a,,b,", u',', {"a", "", "b"}},
        {"a separator inside quotes separates nothing", u"a;\"b;c\";d", u';', {"a", "b;c", "d"}},
        {"two pairs of quotes go, doubled quotes stay", u"\"\"x\"\";\"say \"\"hi\"\"\"", u';', {"x", "say \"\"hi\"\""}},
        {"a decimal comma in a file separated by ;", u"Anna;12,5;3,75", u';', {"Anna", "12,5", "3,75"}},
        {"tabs", u"a\tb,c\td", u'\t', {"a", "b,c", "d"}},
        {"no separator: one field", u"a;b,c", 0, {"a;b,c"}},
        {"an empty line has no field", u"", u',', {}},
        {"a lone separator", u",", u',', {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(CTextDatabaseReader::SplitLine(c.line, c.separator)), c.fields);
    }
    EXPECT_EQ(CTextDatabaseReader::FindSeparator(u"\"a,b\";c,d"), u';');
    EXPECT_EQ(CTextDatabaseReader::FindSeparator(u"Name\tAmount"), u'\t');
    EXPECT_EQ(CTextDatabaseReader::FindSeparator(u"Name"), 0);
}

class TextReader : public DatabaseTest::FolderTest {
protected:
    std::vector<Fields> readAll(CTextDatabaseReader& reader)
    {
        std::vector<Fields> records;
        KV::CArray<CUnicodeString> values;
        while (reader.ReadNextRecord(values)) {
            records.push_back(Texts(values));
        }
        EXPECT_TRUE(values.IsEmpty());
        return records;
    }
};

TEST_F(TextReader, RecordsHaveTheHeadersWidth)
{
    const CUnicodeString path = writeUnicode(QStringLiteral("people.csv"),
        QStringLiteral("Name;Amount;City\r\nAnna;12,5;Oslo;x;y\r\nBo\r\n\r\n\"Cy;D\";\"7\";Rome"));
    CTextDatabaseReader reader;
    EXPECT_TRUE(reader.GetColumns().IsEmpty());
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"Name", "Amount", "City"}));
    EXPECT_EQ(readAll(reader), (std::vector<Fields>{{"Anna", "12,5", "Oslo"}, {"Bo", "", ""}, {"", "", ""},
                                   {"Cy;D", "7", "Rome"}}));
    EXPECT_EQ(reader.GetProgressPosition(), reader.GetProgressTotal());
    EXPECT_THROW(reader.Open(path), KV::CInternalException);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetProgressTotal(), 0);
    KV::CArray<CUnicodeString> values;
    EXPECT_THROW(reader.ReadNextRecord(values), KV::CInternalException);
    // The folder of the source is remembered for the next choice.
    EXPECT_EQ(Utf8(KV::CSetup<CUnicodeString>(u"Database", u"DatabaseFolder", CUnicodeString()).Get()),
        Utf8(KV::FileSystem::GetPath(path)));
}

TEST_F(TextReader, AHeaderWithTrailingSeparatorKeepsItsEmptyColumns)
{
    CTextDatabaseReader reader;
    reader.Open(writeUnicode(QStringLiteral("a.txt"), QStringLiteral("a,,b,\n1,2,3,4,5")));
    EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"a", "", "b"}));
    EXPECT_EQ(readAll(reader), (std::vector<Fields>{{"1", "2", "3"}}));
}

TEST_F(TextReader, ReadsUtf8AndUtf16AndRefusesOtherBytesNamingTheirLine)
{
    const QString text = QStringLiteral("Name;City\r\nM\u00FCller;K\u00F8benhavn\nZo\u00EB;\u6771\u4EAC\rAl;Oslo");
    const std::vector<Fields> records{{"M\u00FCller", "K\u00F8benhavn"}, {"Zo\u00EB", "\u6771\u4EAC"}, {"Al", "Oslo"}};
    const auto utf16 = [&text](bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar ch : text) {
            const char high = static_cast<char>(ch.unicode() >> 8);
            const char low = static_cast<char>(ch.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low);
            bytes.append(bigEndian ? low : high);
        }
        return bytes;
    };
    struct Encoded {
        const char* name;
        QByteArray bytes;
    };
    const Encoded encodings[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 little-endian", utf16(false)},
        {"UTF-16 big-endian", utf16(true)},
    };
    for (const Encoded& e : encodings) {
        SCOPED_TRACE(e.name);
        CTextDatabaseReader reader;
        ASSERT_TRUE(reader.Open(writeBytes(QStringLiteral("people.csv"), e.bytes)));
        EXPECT_EQ(Texts(reader.GetColumns()), (Fields{"Name", "City"}));
        EXPECT_EQ(readAll(reader), records);
    }

    struct Refused {
        const char* name;
        QByteArray bytes;
        int line;
    };
    const Refused refused[] = {
        {"Latin-1 in the header", QByteArray("Stra\xDF" "e;City\n1;2"), 1},
        {"Latin-1 in a record", QByteArray("Name;City\nAl;Oslo\nM\xFCller;Bonn\n"), 3},
        {"UTF-16 without its mark", QByteArray("N\0a\0m\0e\0", 8), 1},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const CUnicodeString path = writeBytes(QStringLiteral("bad.csv"), r.bytes);
        CTextDatabaseReader reader;
        try {
            reader.Open(path);
            KV::CArray<CUnicodeString> values;
            while (reader.ReadNextRecord(values)) {
            }
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_SH_TEXT_FILE_LINE_NOT_UNICODE");
            EXPECT_EQ(Utf8(error.MessageText()),
                Utf8(KV::SubstParam(KV::MessageText("ERR_SH_TEXT_FILE_LINE_NOT_UNICODE"), path, KV::UnicodeStr(r.line))));
        }
        // Still usable: a good file opens afterwards.
        reader.Close();
        EXPECT_TRUE(reader.Open(writeUnicode(QStringLiteral("good.csv"), QStringLiteral("a"))));
    }
    CTextDatabaseReader reader;
    EXPECT_THROW(reader.Open(KV::CUnicodeString::FromQString(folder.filePath(QStringLiteral("none.csv")))),
        KV::CFileException);
    EXPECT_FALSE(reader.IsOpen());
}

// A FIFO (a shell's "<(...)", say) waits for a writer when it is opened: it
// is refused at once with the file error.
TEST_F(TextReader, AFifoIsRefusedAtOnceWithTheFileError)
{
    const QString path = folder.filePath(QStringLiteral("fifo.txt"));
    const CBlockingFifo fifo(path);
    ASSERT_TRUE(fifo.Made());
    CTextDatabaseReader reader;
    try {
        reader.Open(CUnicodeString::FromQString(path));
        ADD_FAILURE() << "opened";
    } catch (const KV::CFileException& error) {
        EXPECT_EQ(error.Kind(), KV::FE_Generic);
        EXPECT_EQ(Utf8(error.FileName()), path.toStdString());
    }
    EXPECT_FALSE(fifo.Rescued()) << "the open waited for a writer";
    EXPECT_FALSE(reader.IsOpen());
}

// A line has a bound: one beyond it is refused naming the file and the line,
// once the reading has gone that far into the line (what the reader holds
// stays within the bound, however long the line). A line of the bound itself
// is read.
TEST_F(TextReader, ALineBeyondTheLimitIsRefusedWithItsNumberAndNotReadWhole)
{
    const auto utf16 = [](const QByteArray& latin) {
        QByteArray bytes("\xFF\xFE", 2);
        for (const char ch : latin) {
            bytes.append(ch);
            bytes.append('\0');
        }
        return bytes;
    };
    const int limit = static_cast<int>(RecordTextFileLineLimit);
    const QByteArray longest = QByteArray("a;") + QByteArray(limit - 2, 'x');
    const QByteArray tooLong = QByteArray(2 * limit, 'y');
    const QByteArray first("Name;City\nAl;Oslo\n");
    const QByteArray good = first + longest + "\nBo;Rome\n";
    const QByteArray bad = first + tooLong + "\nBo;Rome\n";
    const struct {
        const char* name;
        QByteArray good;
        QByteArray bad;
    } cases[] = {
        {"UTF-8", good, bad},
        {"UTF-16", utf16(first + longest.left(limit / 2) + "\nBo;Rome\n"), utf16(bad)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CTextDatabaseReader reader;
            ASSERT_TRUE(reader.Open(writeBytes(QStringLiteral("good.csv"), c.good)));
            EXPECT_EQ(readAll(reader).size(), 3u) << "a line of the limit is read";
        }
        const CUnicodeString path = writeBytes(QStringLiteral("long.csv"), c.bad);
        CTextDatabaseReader reader;
        ASSERT_TRUE(reader.Open(path));
        KV::CArray<CUnicodeString> values;
        EXPECT_TRUE(reader.ReadNextRecord(values));
        try {
            reader.ReadNextRecord(values);
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_SH_TEXT_FILE_LINE_TOO_LONG");
            EXPECT_EQ(Utf8(error.MessageText()), Utf8(KV::SubstParam(KV::MessageText("ERR_SH_TEXT_FILE_LINE_TOO_LONG"),
                                                      path, CUnicodeString(u"3"), CUnicodeString(u"1"))));
        }
        // The reading stops at the bound: it does not go on to the line's end.
        EXPECT_LT(reader.GetProgressPosition(), 64 + RecordTextFileLineLimit + 64 * 1024);
    }
}

TEST_F(TextReader, IsLargeAbove500Bytes)
{
    for (int size : {500, 501}) {
        SCOPED_TRACE(size);
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(QByteArray("a\0", 2));
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        CTextDatabaseReader reader;
        reader.Open(writeBytes(QStringLiteral("size.csv"), bytes));
        EXPECT_EQ(reader.GetProgressTotal(), size);
        EXPECT_EQ(reader.IsLarge(), size > 500);
    }
}

TEST_F(TextReader, ChoosesAFileInTheRememberedFolder)
{
    CTextDatabaseReader reader;
    CUnicodeString source(u"old");
    EXPECT_FALSE(reader.ChooseSource(nullptr, source)); // no dialogs registered
    DatabaseTest::CScriptedChooser chooser;
    const CUnicodeString path = writeUnicode(QStringLiteral("list.csv"), QStringLiteral("a"));
    KV::CSetup<CUnicodeString>(u"Database", u"DatabaseFolder", CUnicodeString()).Set(KV::FileSystem::GetPath(path));
    chooser.filePath = path;
    ASSERT_TRUE(reader.ChooseSource(nullptr, source));
    EXPECT_EQ(Utf8(source), Utf8(path));
    EXPECT_EQ(Utf8(chooser.shownFolder), Utf8(KV::FileSystem::GetPath(path)));
    ASSERT_EQ(chooser.shownTypes.Size(), 2);
    EXPECT_EQ(Utf8(chooser.shownTypes[0].Extension), "csv");
    EXPECT_EQ(Utf8(chooser.shownTypes[1].Name), Utf8(KV::MessageText("MSG_VM_TXT_FILE_FORMAT_NAME")));
    chooser.filePath.Empty();
    EXPECT_FALSE(reader.ChooseSource(nullptr, source));
    EXPECT_TRUE(source.IsEmpty());
}

} // namespace
