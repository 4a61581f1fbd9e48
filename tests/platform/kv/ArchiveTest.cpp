// Archives: every encoded type round-trips, and damaged input is refused with a
// clear error before anything large is allocated.
#include "kv/KV.h"
#include "kv/ArchiveRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

using KV::CArchive;
using KV::CMemoryFile;
using KV::CUnicodeString;

namespace {

// Damage and an unsupported version are told apart: contents that cannot be right give the first
// error, a version number higher than the reader knows gives the second.
const KV::CError ErrBadArchive("ERR_BAD_ARCHIVE");
const KV::CError ErrBadArchiveVersion("ERR_BAD_ARCHIVE_VERSION");

// Takes ints so that literals such as 0xFF need no cast at the call. Each value keeps its low
// eight bits, so 0xFF becomes the byte FF whether char is signed or not.
std::string bytesOf(const std::initializer_list<int>& values)
{
    std::string bytes;
    for (int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

// Runs f and passes if it raises a check exception carrying this very error. A missing exception
// is a non-fatal failure, so a loop over cases goes on to the next one. An exception of another
// type is not caught here and fails the whole test.
template <class F>
void expectCheckError(const KV::CError& error, F&& f)
{
    try {
        f();
        ADD_FAILURE() << "no error raised";
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, error)) << e.Error().Identifier();
    }
}

// Loads from raw bytes.
struct Loader {
    // The name is set in the body, when the archive member already exists. A test that finds this
    // name in an error therefore also shows that the archive does not depend on the name the file
    // had at construction.
    explicit Loader(const std::string& bytes) : file(bytes.data(), static_cast<int>(bytes.size()))
    {
        file.SetFileName(u"test.vmd");
    }
    CMemoryFile file;
    // Must stay declared below file: members are initialised in order of declaration, and the
    // archive is built over the file. Destruction runs the other way, so the archive goes first.
    CArchive archive{file, CArchive::D_Load};
};

TEST(Archive, RoundTripsEveryEncodedType)
{
    // The inner scope ends the storing archive before the file is rewound, because its last bytes
    // may still sit in its buffer until it is destroyed.
    CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        out.SerializeVersion(3);
        out << std::int8_t(-5) << std::uint16_t(65535) << std::int32_t(-123456) << std::int64_t(-1) << 2.5 << true
            << false;
        // The text holds a letter beyond ASCII and a character that takes two UTF-16 units. The
        // empty string and the narrow string with a control byte are further edge cases.
        out << CUnicodeString(u"Fr\u00e9d\u00e9ric \U0001F600") << CUnicodeString() << KV::CString("PDF\x01");
        out << KV::rational(-3, 4) << KV::CTime::FromUtc(2026, 12, 14, 8, 0, 1, 7);
        // The values sit on the borders of the variable length. Zigzag turns 63 and -64 into 126
        // and 127, the last that fit one byte, and 64 into 128, which needs two. 8191 and -8192
        // become 16382 and 16383, the last of two bytes, and the extremes of int need five. The
        // smallest int is written as a difference because 2147483648 does not fit an int.
        for (int v : {0, 1, -1, 63, -64, 64, 8191, -8192, 1 << 20, 2147483647, -2147483647 - 1}) {
            out.WriteSmallValue(v);
        }
        KV::CArray<int> ints;
        ints.Add(-1);
        ints.Add(7);
        ints.Serialize(out);
        KV::CArray<CUnicodeString> strings;
        strings.Add(u"a");
        strings.Add(u"");
        strings.Serialize(out);
    }
    file.Seek(0, KV::CFile::SO_Begin);
    CArchive in(file, CArchive::D_Load);
    // The bytes carry no type marks, so the reads below must follow the order and the types of the
    // writes above exactly.
    EXPECT_EQ(in.SerializeVersion(3), 3);
    std::int8_t i8;
    std::uint16_t u16;
    std::int32_t i32;
    std::int64_t i64;
    double d;
    bool t, f;
    in >> i8 >> u16 >> i32 >> i64 >> d >> t >> f;
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(i64, -1);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    CUnicodeString s1, s2;
    KV::CString narrow;
    in >> s1 >> s2 >> narrow;
    EXPECT_EQ(s1, CUnicodeString(u"Fr\u00e9d\u00e9ric \U0001F600"));
    EXPECT_TRUE(s2.IsEmpty());
    EXPECT_EQ(narrow, KV::CString("PDF\x01"));
    KV::rational r;
    KV::CTime time;
    in >> r >> time;
    EXPECT_EQ(r, KV::rational(-3, 4));
    EXPECT_EQ(time, KV::CTime::FromUtc(2026, 12, 14, 8, 0, 1, 7));
    for (int v : {0, 1, -1, 63, -64, 64, 8191, -8192, 1 << 20, 2147483647, -2147483647 - 1}) {
        EXPECT_EQ(in.ReadSmallValue(), v);
    }
    KV::CArray<int> ints;
    // An element present before loading must vanish: loading replaces the contents, so the size
    // afterwards is 2 and not 3.
    ints.Add(99);
    ints.Serialize(in);
    ASSERT_EQ(ints.Size(), 2);
    EXPECT_EQ(ints[0], -1);
    EXPECT_EQ(ints[1], 7);
    KV::CArray<CUnicodeString> strings;
    strings.Serialize(in);
    ASSERT_EQ(strings.Size(), 2);
    EXPECT_EQ(strings[0], CUnicodeString(u"a"));
    // Zero shows that the reads took exactly as many bytes as the writes gave.
    EXPECT_EQ(in.Remaining(), 0);
}

namespace {

// The strings written into an archive and read back one by one; each must
// read back as written and nothing may be left.
template <class TStrings>
KV::CArray<CUnicodeString> writtenAndReadBack(const TStrings& names)
{
    CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        for (const CUnicodeString& name : names) {
            out << name;
        }
    }
    file.Seek(0, KV::CFile::SO_Begin);
    CArchive in(file, CArchive::D_Load);
    KV::CArray<CUnicodeString> read;
    // No count is stored in the archive, so the list of names itself decides how many strings are
    // read.
    for (const CUnicodeString& name : names) {
        read.Add(in.ReadUnicodeString());
        EXPECT_EQ(read[read.Size() - 1], name);
    }
    EXPECT_EQ(in.Remaining(), 0);
    return read;
}

} // namespace

// A string equal to the one read before it shares its text; every string
// still reads back as written, and changing one changes no other. Strings
// alike in length, first, middle and last unit are still told apart.
TEST(Archive, RepeatedStringsReadBackAsWrittenAndApart)
{
    // 65 units is beyond the short texts, which end at 63 units, so a repeated long string is
    // covered as well.
    const CUnicodeString longName(u'x', 65);
    // Arian differs from Arial in its last unit alone. AxBxC and AyByC agree in length and in
    // first, middle and last unit and differ at indexes 1 and 3, so a comparison of those features
    // alone would confuse them.
    const CUnicodeString names[] = {u"Arial", u"Arial", u"Arian", u"Arial", u"", u"Arial", longName, longName, u"Arial",
        u"AxBxC", u"AyByC", u"AxBxC", u"AyByC"};
    KV::CArray<CUnicodeString> read = writtenAndReadBack(names);
    // Strings 0, 1, 3, 5 and 8 are equal and may share one text. Writing to the first must give it
    // a text of its own, or the others would turn into Brial too.
    read[0].SetAt(0, u'B');
    EXPECT_EQ(read[0], CUnicodeString(u"Brial"));
    EXPECT_EQ(read[1], CUnicodeString(u"Arial"));
    EXPECT_EQ(read[3], CUnicodeString(u"Arial"));
    EXPECT_EQ(read[8], CUnicodeString(u"Arial"));
}

// A short string read a few strings after an equal one shares its text (the
// face names of the blocks of an open form); every string reads back as
// written.
TEST(Archive, AStringReadAFewStringsAfterAnEqualOneSharesItsText)
{
    KV::CArray<CUnicodeString> names;
    names.Add(u"Arial");
    for (int i = 0; i < 40; ++i) {
        names.Add(CUnicodeString::FromUtf8(("block " + std::to_string(i)).c_str()));
        // The repeats land at indexes 5, 13 and 43. Index 0 is the first Arial, blocks 0 to 3 take
        // 1 to 4, the repeat takes 5, blocks 4 to 10 take 6 to 12, and the next repeat takes 13.
        if (i == 3 || i == 10 || i == 39) {
            names.Add(u"Arial");
        }
    }
    KV::CArray<CUnicodeString> read = writtenAndReadBack(names);
    ASSERT_EQ(read.Size(), names.Size());
    // Equal pointers prove sharing, which equal contents could not. The repeat at index 43, after
    // 29 other strings, is checked for its contents only, so sharing over that distance is not
    // promised.
    EXPECT_EQ(read[5].Ptr(), read[0].Ptr()) << "four strings apart";
    EXPECT_EQ(read[13].Ptr(), read[0].Ptr()) << "seven strings apart";
}

// Pins the stored bytes themselves. A round trip would still pass if writer and reader changed
// together, yet archives written earlier could then no longer be read.
TEST(Archive, ByteFormsAreFixed)
{
    CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        out.SerializeVersion(1);
        out.WriteSmallValue(-1);  // zigzag 1
        out.WriteSmallValue(64);  // zigzag 128: two bytes
        out << CUnicodeString(u"A\u00e9");
        out << KV::rational(1, 2);
        out << KV::CTime(1);
    }
    // In order: the version in four bytes, low byte first; -1 as 01; 64 as 80 01, seven bits to a
    // byte with the top bit meaning that more follow; the text as its length 2 in zigzag form, 04,
    // and two bytes per unit; the numerator and denominator in four bytes each; the time in eight.
    EXPECT_EQ(file.Data(), bytesOf({1, 0, 0, 0, 0x01, 0x80, 0x01, 0x04, 'A', 0, 0xE9, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                               0, 0, 0, 0, 0, 0}));
}

TEST(Archive, RefusesNewerVersions)
{
    // Version 4 is stored while the reader knows versions up to 3. The error's first parameter
    // must name the file, so that a user can tell which one is too new.
    Loader load(bytesOf({4, 0, 0, 0}));
    try {
        load.archive.SerializeVersion(3);
        FAIL();
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, ErrBadArchiveVersion));
        EXPECT_EQ(e.Param(0), CUnicodeString(u"test.vmd"));
    }
    // An older version is accepted and returned as stored, 2 and not 3, so that the caller can
    // choose the layout to read.
    Loader older(bytesOf({2, 0, 0, 0}));
    EXPECT_EQ(older.archive.SerializeVersion(3), 2);
}

TEST(Archive, RefusesDamagedInput)
{
    // Each case pairs the raw bytes with the one read that must refuse them. The bytes are kept as
    // short as possible, so that the named damage is the cause of the error.
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(CArchive&)> read;
    } cases[] = {
        {"negative array count", bytesOf({0xFF, 0xFF, 0xFF, 0xFF}),
            [](CArchive& a) {
                // The four bytes are the count -1.
                KV::CArray<int> v;
                v.Serialize(a);
            }},
        {"array count beyond the data", bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}),
            [](CArchive& a) {
                // The count is 2147483647 with only four bytes behind it. It has to be checked
                // against the remaining data before room is made for that many elements.
                KV::CArray<int> v;
                v.Serialize(a);
            }},
        {"string array count beyond the data", bytesOf({3, 0, 0, 0, 0, 0}),
            [](CArchive& a) {
                // Three strings are announced with two bytes left. Even an empty string takes one
                // byte for its length, so three cannot fit.
                KV::CArray<CUnicodeString> v;
                v.Serialize(a);
            }},
        {"string length beyond the data", bytesOf({0xFE, 0xFF, 0xFF, 0xFF, 0x0F}), [](CArchive& a) { a.ReadUnicodeString(); }},
        {"negative string length", bytesOf({0x01}), [](CArchive& a) { a.ReadUnicodeString(); }},
        {"small value of six bytes", bytesOf({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), [](CArchive& a) { a.ReadSmallValue(); }},
        {"truncated int", bytesOf({1, 2}),
            [](CArchive& a) {
                std::int32_t v;
                a >> v;
            }},
        {"bool of 2", bytesOf({2}), [](CArchive& a) { a.ReadBool(); }},
        {"zero denominator", bytesOf({1, 0, 0, 0, 0, 0, 0, 0}),
            [](CArchive& a) {
                KV::rational r;
                a >> r;
            }},
        {"negative version", bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), [](CArchive& a) { a.SerializeVersion(1); }},
        {"count check", bytesOf({2, 0, 0, 0, 0, 0, 0, 0}), [](CArchive& a) { a.ReadCount(8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh loader for each case starts at the first byte, untouched by the failure of the
        // case before.
        Loader load(c.bytes);
        expectCheckError(ErrBadArchive, [&] { c.read(load.archive); });
    }
}

// Values of every size around the buffer's edges: the bytes are those that
// archives of one value each write, and they load back. The values fill the
// buffer several times over, so that every kind of value meets its edge.
TEST(Archive, ValuesAcrossTheBufferRoundTrip)
{
    // A round writes about twelve bytes: three or four, then four, then one to seven, then one. A
    // quarter of the buffer size in rounds thus fills the buffer about three times.
    constexpr int Rounds = CArchive::BufferSize / 4;
    const CUnicodeString longText(u'\u00e9', CArchive::BufferSize / 2 + 1000); // more than the buffer
    const std::string block(CArchive::BufferSize + 10000, 'b');
    auto shortText = [](int i) { return CUnicodeString(u'a', i % 4); };
    // Stores the same values in two ways: through one archive, whose buffer they cross, or through
    // a new archive for each value, where no value meets a buffer already partly filled by others.
    auto storeAll = [&](CMemoryFile& file, bool oneArchivePerValue) {
        std::optional<CArchive> out;
        auto archive = [&]() -> CArchive& {
            if (oneArchivePerValue || !out) {
                // The archive before must hand its bytes to the file before the next one writes,
                // or the values would change their order.
                out.reset();
                out.emplace(file, CArchive::D_Store);
            }
            return *out;
        };
        for (int i = 0; i < Rounds; ++i) {
            archive().WriteSmallValue(i * 1237 - 1000000); // three and four bytes
            archive() << std::int32_t(i);
            archive() << shortText(i); // in place, empty too
            archive().WriteBool(i % 3 == 0);
        }
        archive() << longText;
        archive().Write(block.data(), static_cast<int>(block.size()));
        archive() << true;
    };
    CMemoryFile file;
    storeAll(file, false);
    CMemoryFile unbuffered;
    storeAll(unbuffered, true);
    // Equal bytes mean that the place where the buffer happens to end leaves no trace in the file.
    EXPECT_EQ(file.Data(), unbuffered.Data());

    file.Seek(0, KV::CFile::SO_Begin);
    CArchive in(file, CArchive::D_Load);
    for (int i = 0; i < Rounds; ++i) {
        ASSERT_EQ(in.ReadSmallValue(), i * 1237 - 1000000) << i;
        std::int32_t value = 0;
        in >> value;
        ASSERT_EQ(value, i) << i;
        ASSERT_EQ(in.ReadUnicodeString(), shortText(i)) << i;
        ASSERT_EQ(in.ReadBool(), i % 3 == 0) << i;
    }
    EXPECT_EQ(in.ReadUnicodeString(), longText);
    // The remaining count covers what the archive has already taken into its buffer but not yet
    // handed out: here the block and the one byte of the last bool.
    EXPECT_EQ(in.Remaining(), static_cast<std::int64_t>(block.size()) + 1);
    std::string loaded(block.size(), '\0');
    in.Read(loaded.data(), static_cast<int>(loaded.size()));
    EXPECT_EQ(loaded, block);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.Remaining(), 0);
    expectCheckError(ErrBadArchive, [&] { in.ReadBool(); });
}

// A record writes the bytes that the archive's own writes of its values
// give, in the buffer and where the buffer lacks the room (the record is then
// gathered aside): the records start at every offset before the buffer's end,
// and their small values and texts take every length.
TEST(Archive, RecordsWriteTheArchivesOwnBytesAlsoAcrossTheBuffersEnd)
{
    constexpr int Records = 3000;
    auto text = [](int i) { return CUnicodeString(static_cast<char16_t>(u'A' + i % 26), i % 0x40); };
    // The product is shifted by 0 to 30 bits, so that the stored lengths vary. For i = 30 it is
    // 299190 >> 30 = 0, one byte; for i = 31 it is -309163 unshifted, three bytes.
    auto small = [](int i) { return (i % 2 == 0 ? 1 : -1) * (i * 9973 % 0x7FFFFFFF) >> (i % 31); };
    const double spacing = 1.25;
    const char raw[] = {'r', 'a', 'w'};
    CMemoryFile byValues;
    {
        CArchive archive(byValues, CArchive::D_Store);
        for (int i = 0; i < Records; ++i) {
            archive.SerializeVersion(i % 7);
            archive.WriteSmallValue(small(i));
            archive << std::uint32_t(0xA0B0C0D0u + i) << std::int16_t(-i) << (i % 3 == 0);
            archive.WriteUnicodeString(text(i));
            archive << spacing << std::uint8_t(i);
            archive.Write(raw, 1 + i % 3);
        }
    }
    CMemoryFile byRecords;
    {
        CArchive archive(byRecords, CArchive::D_Store);
        for (int i = 0; i < Records; ++i) {
            // The template argument is the most bytes the record can take, summed in the order of
            // the fields: version, small value at its longest, two integers, bool, text, double,
            // byte and up to three raw bytes. A field added below needs its size added here.
            KV::CArchiveRecord<4 + 5 + 4 + 2 + 1 + KV::ShortTextSize + 8 + 1 + 3> record(archive);
            record.Int(i % 7).Small(small(i));
            record << std::uint32_t(0xA0B0C0D0u + i) << std::int16_t(-i) << (i % 3 == 0);
            ASSERT_TRUE(KV::IsShortText(text(i)));
            record.ShortText(text(i)) << spacing << std::uint8_t(i);
            record.Bytes(raw, 1 + i % 3);
            record.Done();
        }
    }
    // Guards the test itself: with less data the records would hardly meet the end of the buffer,
    // and equal bytes would prove little.
    ASSERT_GT(byValues.Data().size(), 3U * CArchive::BufferSize);
    EXPECT_EQ(byRecords.Data(), byValues.Data());
    // The loop has shown lengths 0 to 63 to be short texts; 64 is the first that is not.
    EXPECT_FALSE(KV::IsShortText(CUnicodeString(u'x', 0x40)));
}

// After the archive, the file stands just behind the last byte the archive
// read or wrote, as if there were no buffer.
TEST(Archive, ClosingLeavesTheFileBehindTheLastByteMoved)
{
    CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        for (int i = 0; i < 2000; ++i) {
            out << std::int32_t(i);
        }
        // Closing writes out the buffer at once, so all 2000 values of four bytes are in the file
        // while the archive object still lives. The second call, and the destructor after it, must
        // add nothing.
        out.Close();
        EXPECT_EQ(file.GetLength(), 8000);
        out.Close();
        // A closed archive takes nothing more, not even into its buffer.
        EXPECT_THROW(out << std::int32_t(0), KV::CInternalException);
    }
    EXPECT_EQ(file.GetLength(), 8000);

    file.Seek(0, KV::CFile::SO_Begin);
    {
        CArchive in(file, CArchive::D_Load);
        std::int32_t first = 0;
        std::int32_t second = 0;
        in >> first >> second;
        EXPECT_EQ(second, 1);
    }
    // Two ints were read. Whatever the archive had fetched beyond them is given back when it is
    // destroyed, so the next archive starts at the third int.
    EXPECT_EQ(file.GetPosition(), 8);
    CArchive rest(file, CArchive::D_Load);
    EXPECT_EQ(rest.Remaining(), 7992);
    std::int32_t third = 0;
    rest >> third;
    EXPECT_EQ(third, 2);
    rest.Close();
    EXPECT_EQ(file.GetPosition(), 12);
    EXPECT_THROW(rest >> third, KV::CInternalException);
}

// A file whose writes fail, as a full disk does.
class CFailingFile : public CMemoryFile {
public:
    void Write(const void*, int) override { KV::ThrowFileException(KV::FE_DiskFull, u"full.vmd"); }
};

TEST(Archive, AFailedWriteOfTheBufferIsReported)
{
    CFailingFile file;
    // There is no call to Close: the value waits in the buffer, and the write fails only when the
    // archive is destroyed. The destructor therefore has to let the exception out, or the loss of
    // data would go unnoticed.
    auto storeAndClose = [&] {
        CArchive out(file, CArchive::D_Store);
        out << std::int32_t(1);
    };
    EXPECT_THROW(storeAndClose(), KV::CFileException);
    // While another exception unwinds, that one reaches the caller.
    auto storeAndFail = [&] {
        CArchive out(file, CArchive::D_Store);
        out << std::int32_t(1);
        throw std::runtime_error("serialising failed");
    };
    // The destructor meets the same failing write here during unwinding. A second exception
    // leaving it would end the program through std::terminate, so it has to keep that one to
    // itself.
    EXPECT_THROW(storeAndFail(), std::runtime_error);
}

TEST(Archive, BoolsAndIntsThroughTheHelpers)
{
    Loader bools(bytesOf({0, 1}));
    EXPECT_FALSE(KV::ReadBool(bools.archive));
    EXPECT_TRUE(KV::ReadBool(bools.archive));

    CMemoryFile file;
    int values[] = {0, -1, 2147483647, -2147483647 - 1};
    {
        CArchive out(file, CArchive::D_Store);
        for (int v : values) {
            // The same call stores or loads, depending on the direction of the archive, which is
            // why it takes a variable and not a value.
            KV::SerializeInt(v, out);
        }
    }
    file.Seek(0, KV::CFile::SO_Begin);
    CArchive in(file, CArchive::D_Load);
    for (int expected : values) {
        // The starting value is none of the expected ones, so a load that left the variable alone
        // would show.
        int v = 12345;
        KV::SerializeInt(v, in);
        EXPECT_EQ(v, expected);
    }
}

// A persistent object with a version and a few fields.
struct CSample : KV::IObject {
    CUnicodeString name;
    int size = 0;
    bool visible = false;
    // One function serves both directions. The two branches must name the fields in the same
    // order, and size passes through a 32-bit integer so that its stored width is fixed.
    void Serialize(CArchive& archive) override
    {
        archive.SerializeVersion(1);
        if (archive.IsStoring()) {
            archive << name << static_cast<std::int32_t>(size) << visible;
        } else {
            std::int32_t stored = 0;
            archive >> name >> stored >> visible;
            size = stored;
        }
    }
};

TEST(Archive, CopyObjectCopiesPersistentState)
{
    CSample source;
    source.name = u"Entry field";
    source.size = 42;
    source.visible = true;
    // Starts with an empty name, zero and false, all unlike the source, so the matches below can
    // come only from the copy.
    CSample target;
    KV::CopyObject(source, target);
    EXPECT_EQ(target.name, source.name);
    EXPECT_EQ(target.size, 42);
    EXPECT_TRUE(target.visible);
}

TEST(Archive, WorksOverFilesOnDisk)
{
    KV::TempFile temp(u"bin");
    {
        KV::CFile file(temp.Name(), KV::CFile::OM_Create | KV::CFile::OM_Write);
        // Declared after the file and so destroyed before it: the buffer is written out while the
        // file is still open.
        CArchive out(file, CArchive::D_Store);
        out << CUnicodeString(u"on disk");
    }
    KV::CFile file(temp.Name(), KV::CFile::OM_Read);
    CArchive in(file, CArchive::D_Load);
    EXPECT_EQ(in.ReadUnicodeString(), CUnicodeString(u"on disk"));
    EXPECT_EQ(in.UnicodeName(), temp.Name());
    expectCheckError(ErrBadArchive, [&] { in.ReadBool(); });
}

} // namespace

namespace {

// An object an archive keeps, counting how many live.
struct CKeptCounted {
    CKeptCounted() { ++alive; }
    ~CKeptCounted() { --alive; }
    // A copy would raise the count when it dies without having raised it when born, and would be a
    // second object where one per type is expected.
    CKeptCounted(const CKeptCounted&) = delete;
    CKeptCounted& operator=(const CKeptCounted&) = delete;
    int value = 0;
    static inline int alive = 0;
};

// A second type with a default other than zero shows that objects are kept apart by type and start
// from their own initial values.
struct CKeptNumber {
    int value = 7;
};

} // namespace

TEST(Archive, KeptObjectsAreOnePerTypeAndGoWithTheArchive)
{
    using CCounted = CKeptCounted;
    using CNumber = CKeptNumber;
    CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        CCounted& first = out.Kept<CCounted>();
        first.value = 3;
        EXPECT_EQ(CCounted::alive, 1);
        EXPECT_EQ(&out.Kept<CCounted>(), &first);
        EXPECT_EQ(out.Kept<CCounted>().value, 3);
        EXPECT_EQ(out.Kept<CNumber>().value, 7);
        // Keeping an object of another type must not move the first one, since callers may hold on
        // to the reference.
        EXPECT_EQ(&out.Kept<CCounted>(), &first);
        // Another archive keeps objects of its own.
        CMemoryFile other;
        CArchive second(other, CArchive::D_Store);
        // The value is 0 and not the 3 set through the other archive, so nothing is shared between
        // archives.
        EXPECT_EQ(second.Kept<CCounted>().value, 0);
        EXPECT_EQ(CCounted::alive, 2);
    }
    // Both archives have ended with the scope, and each has destroyed the object it kept.
    EXPECT_EQ(CCounted::alive, 0);
}
