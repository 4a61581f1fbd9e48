// UTF-16 text files: writing, appending, reading by lines and characters, and
// the refusal of files that are not little-endian UTF-16.
#include "Shared/UnicodeTextFile.h"

#include "FileTestTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

using KV::CUnicodeString;

// The writer sits in a block of its own and is never closed by name, so the byte check below
// depends on everything being on disk once the object is gone. The second object then reads the
// same file in three ways that share one position: by line, by character count and to the end.
TEST(UnicodeTextFile, WritesLinesThatReadBack)
{
    CTestFolder folder;
    const CUnicodeString path = folder.Path("captions.txt");
    {
        CUnicodeTextFile file(path);
        file.SetMode(CUnicodeTextFile::M_Write);
        file.WriteLine(u"Yes");
        file.Write(u"N");
        file.WriteLine(u"o \u20ac");
        file.WriteLine(u"");
        file.Write(u"Maybe");
    }
    // WriteLine adds CR LF as four bytes, Write adds nothing, and each character has its low byte
    // first: U+20AC becomes AC 20. The last \0 belongs to "e", so sizeof minus 1 drops only the
    // terminator of the literal.
    const char expected[] = "\xFF\xFEY\0e\0s\0\r\0\n\0N\0o\0 \0\xAC\x20\r\0\n\0\r\0\n\0M\0a\0y\0b\0e\0";
    EXPECT_EQ(ReadBytes(path), std::string(expected, sizeof expected - 1));

    CUnicodeTextFile file(path);
    // Starts filled, so the last ReadLine has to empty it and not merely leave it alone.
    CUnicodeString line = u"stale";
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, CUnicodeString(u"Yes"));
    // Stops in the middle of the second line; ReadAll goes on from there and gives every CR LF as
    // a single \n.
    EXPECT_EQ(file.ReadChars(3), CUnicodeString(u"No "));
    EXPECT_EQ(file.ReadAll(), CUnicodeString(u"\u20ac\n\nMaybe"));
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_THROW(file.ReadChars(1), KV::CFileException);

    // Closed, the object opens again from the start.
    file.Close();
    EXPECT_EQ(file.ReadAll(), CUnicodeString(u"Yes\nNo \u20ac\n\nMaybe"));
}

TEST(UnicodeTextFile, LineEndsAndLongFiles)
{
    CTestFolder folder;
    const CUnicodeString path = folder.Path("lines.txt");
    // The length is passed because the bytes contain zeros: 2 for the mark and 7 characters of 2.
    // The literal is split after \xFE, or the hex escape would swallow the "a". A lone LF, a lone
    // CR and CR LF each end a line, and the last one adds no empty line.
    WriteBytes(path, std::string("\xFF\xFE" "a\0\n\0b\0\r\0c\0\r\0\n\0", 16));
    CUnicodeTextFile file(path);
    EXPECT_EQ(file.ReadAll(), CUnicodeString(u"a\nb\nc"));

    // Lines that cross the read buffer.
    const CUnicodeString longLine(u'x', 5000);
    {
        CUnicodeTextFile out(path);
        // Write mode replaces the old contents; the count of 3 would be wrong if "a", "b" and "c"
        // were still there.
        out.SetMode(CUnicodeTextFile::M_Write);
        for (int i = 0; i < 3; ++i) {
            out.WriteLine(longLine);
        }
    }
    CUnicodeTextFile in(path);
    CUnicodeString line;
    int count = 0;
    while (in.ReadLine(line)) {
        EXPECT_EQ(line, longLine);
        ++count;
    }
    EXPECT_EQ(count, 3);
}

// Size decides about the mark, not whether the file existed: a new and an empty file both end as 2
// + 6 = 8 bytes, while the full one grows from 8 to 14.
TEST(UnicodeTextFile, AppendingWritesTheMarkOnlyIntoAnEmptyFile)
{
    CTestFolder folder;
    for (const char* name : {"new.txt", "empty.txt", "full.txt"}) {
        const CUnicodeString path = folder.Path(name);
        if (std::string(name) == "empty.txt") {
            WriteBytes(path, "");
        } else if (std::string(name) == "full.txt") {
            WriteBytes(path, std::string("\xFF\xFE" "a\0\r\0\n\0", 8));
        }
        CUnicodeTextFile file(path);
        file.SetMode(CUnicodeTextFile::M_Append);
        file.WriteLine(u"b");
        file.Close();
        const std::string expected = std::string(name) == "full.txt"
                                         ? std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14)
                                         : std::string("\xFF\xFE" "b\0\r\0\n\0", 8);
        EXPECT_EQ(ReadBytes(path), expected) << name;
    }
}

TEST(UnicodeTextFile, FilesWithoutTheLittleEndianMarkAreRefused)
{
    CTestFolder folder;
    struct Case {
        const char* what;
        std::string bytes;
        const char* error; // null: opens
        // What IsUnicodeTextFile answers. It differs from being readable: a big-endian file counts
        // as Unicode, yet reading it is refused.
        bool isUnicode;
    } cases[] = {
        {"mark only", "\xFF\xFE", nullptr, true},
        {"one byte", "\xFF", "ERR_SH_NOT_UNICODE_TEXT_FILE", false},
        {"empty", "", "ERR_SH_NOT_UNICODE_TEXT_FILE", false},
        {"big-endian", std::string("\xFE\xFF\0a", 4), "ERR_SH_UNICODE_REVERSE_BYTE_ORDER", true},
        {"narrow text", "abc", "ERR_SH_NOT_UNICODE_TEXT_FILE", false},
    };
    for (const Case& c : cases) {
        const CUnicodeString path = folder.Path("in.txt");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(IsUnicodeTextFile(path), c.isUnicode) << c.what;
        CUnicodeTextFile file(path);
        CUnicodeString line;
        if (c.error == nullptr) {
            EXPECT_FALSE(file.ReadLine(line)) << c.what;
            continue;
        }
        try {
            file.ReadLine(line);
            ADD_FAILURE() << c.what << " was read";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), c.error) << c.what;
            EXPECT_EQ(error.Param(0), path);
        }
        // A refused file stays closed, and a second try is refused again.
        EXPECT_FALSE(file.IsOpen());
        EXPECT_THROW(file.ReadLine(line), KV::CCheckException);
    }
    EXPECT_THROW(IsUnicodeTextFile(folder.Path("missing.txt")), KV::CFileException);
    // Constructing on a missing path must not throw; only opening does, and with a file error
    // instead of the check error used for wrong contents.
    CUnicodeTextFile missing(folder.Path("missing.txt"));
    EXPECT_THROW(missing.Open(), KV::CFileException);
}

} // namespace
