// Strings: exact comparison, concatenation, copy-on-write and code page 0.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <cstdint>

using KV::CString;
using KV::CUnicodeString;

namespace {

// Exercises the strings and character sets of KV.h through small literal inputs whose results can
// be worked out by hand. The string tests run from comparison through concatenation, shared
// bodies, searching and conversion to number parsing and hashing; the set tests cover membership,
// ordered walking and white space. Each test builds its own values, so none depends on another
// having run. Within a test, however, later checks often build on strings or sets that earlier
// lines changed, so the order of statements matters there.
TEST(String, EqualityIsExactAndCaseSensitive)
{
    EXPECT_EQ(CUnicodeString(u"Abc"), CUnicodeString(u"Abc"));
    EXPECT_FALSE(CUnicodeString(u"Abc") == CUnicodeString(u"abc"));
    EXPECT_EQ(CUnicodeString(), CUnicodeString(u""));
    // Units compare as unsigned numbers.
    EXPECT_LT(CUnicodeString(u"a").Cmp(CUnicodeString(u"\xE9")), 0);
    EXPECT_LT(CUnicodeString(u"\x7FFF").Cmp(CUnicodeString(u"\x8000")), 0);

    EXPECT_LT(CString("ab").Compare("abc"), 0);
    EXPECT_EQ(CString("ab").Compare("ab"), 0);
    EXPECT_GT(CString("b").Compare("abc"), 0);
    // Bytes compare as unsigned too: 0xC0 is 192 and sorts after 'a' at 97, while as a signed char
    // it would be -64 and sort before it.
    EXPECT_GT(CString("\xC0").Compare("a"), 0);
    EXPECT_TRUE(CString("Subtype") == "Subtype");
}

// Equality and Cmp walk both texts to the first difference or to the first
// null of both; texts that hold a null unit inside compare up to it.
TEST(String, EqualityStopsAtTheFirstNullOfBoth)
{
    // order holds the expected sign of a.Cmp(b), with 0 also meaning that a == b. Texts with a
    // null inside are built with an explicit length, since a plain literal pointer would end at
    // that null.
    struct Case {
        const char* what;
        CUnicodeString a;
        CUnicodeString b;
        int order;
    } cases[] = {
        {"a null inside, then the end of the other", CUnicodeString(u"ab\0c", 4), CUnicodeString(u"ab"), 0},
        {"nulls at one place, different tails", CUnicodeString(u"a\0b", 3), CUnicodeString(u"a\0c", 3), 0},
        {"a null inside after a difference", CUnicodeString(u"ax\0c", 4), CUnicodeString(u"ay\0c", 4), -1},
        {"a shared long prefix of different lengths",
            CUnicodeString(u"Form/Page/Section/Table/Row/Cell/Field_12"),
            CUnicodeString(u"Form/Page/Section/Table/Row/Cell/Field_123"), -1},
        {"a difference in the last unit of a long text", CUnicodeString(u"Form/Page/Section/Table/Row/Cell/Field_1"),
            CUnicodeString(u"Form/Page/Section/Table/Row/Cell/Field_2"), -1},
        {"units compared as unsigned, in a long text", CUnicodeString(u"abcdefgh\x7FFF"),
            CUnicodeString(u"abcdefgh\x8000"), -1},
        {"an empty text and a text starting with a null", CUnicodeString(), CUnicodeString(u"\0x", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.order == 0);
        EXPECT_EQ(c.b == c.a, c.order == 0);
        // Reduces the result to -1, 0 or 1, so the table fixes the sign of Cmp and not its size.
        // The next check swaps the operands and expects the opposite sign.
        EXPECT_EQ((c.a.Cmp(c.b) > 0) - (c.a.Cmp(c.b) < 0), c.order);
        EXPECT_EQ((c.b.Cmp(c.a) > 0) - (c.b.Cmp(c.a) < 0), -c.order);
        // A bare pointer carries no length, yet the result must match, because comparison ends at
        // the first null of both in either form.
        EXPECT_EQ(c.a.Cmp(c.b.Ptr()), c.a.Cmp(c.b));
    }
}

TEST(String, ConcatenationInAllForms)
{
    // A typed null pointer picks the pointer form of operator+, where null adds nothing on either
    // side.
    const char16_t* none = nullptr;
    EXPECT_EQ(CUnicodeString(u"yz") + none, CUnicodeString(u"yz"));
    EXPECT_EQ(none + CUnicodeString(u"yz"), CUnicodeString(u"yz"));
    EXPECT_EQ(u'x' + CUnicodeString(u"yz"), CUnicodeString(u"xyz"));
    EXPECT_EQ(CUnicodeString(u"yz") + u'x', CUnicodeString(u"yzx"));
    EXPECT_EQ(u"ab" + CUnicodeString(u"cd") + u"ef", CUnicodeString(u"abcdef"));
    EXPECT_EQ(CString("UniJIS-UCS2-") + 'H', CString("UniJIS-UCS2-H"));

    CUnicodeString a(u"a");
    CUnicodeString bc(u"bc");
    Swap(a, bc);
    EXPECT_EQ(a, CUnicodeString(u"bc"));
    EXPECT_EQ(bc, CUnicodeString(u"a"));
}

TEST(String, CopiesShareUntilChanged)
{
    CUnicodeString original(u"form");
    CUnicodeString copy(original);
    // Equal pointers show that copying took no new buffer. The append that follows must give copy
    // a body of its own, or original would change as well.
    EXPECT_EQ(copy.Ptr(), original.Ptr());
    copy += u's';
    EXPECT_EQ(original, CUnicodeString(u"form"));
    EXPECT_EQ(copy, CUnicodeString(u"forms"));
    copy.SetAt(0, u'F');
    EXPECT_EQ(copy, CUnicodeString(u"Forms"));
    // Source and destination are the same string here, so the five old units must stay readable
    // while the text grows to ten.
    copy += copy;
    EXPECT_EQ(copy, CUnicodeString(u"FormsForms"));

    // Appending a string that shares this string's body, with room to spare
    // and without it.
    CUnicodeString grown(u"ab");
    // Makes room for 64 units, then sets the length back to 2. The append below would fit in
    // place, but sharer uses the same body and must still read "ab" afterwards.
    grown.GetBuffer(64);
    grown.ReleaseBuffer(2);
    CUnicodeString sharer(grown);
    grown += sharer;
    EXPECT_EQ(grown, CUnicodeString(u"abab"));
    EXPECT_EQ(sharer, CUnicodeString(u"ab"));
    // Six doublings take 4 units to 4 * 64 = 256, past the room requested above, so self-append is
    // also tested when the buffer has to grow.
    for (int i = 0; i < 6; ++i) {
        grown += grown;
    }
    EXPECT_EQ(grown.Length(), 256);
    EXPECT_EQ(grown.Right(4), CUnicodeString(u"abab"));
    CUnicodeString characters;
    for (int i = 0; i < 100; ++i) {
        characters += static_cast<char16_t>(u'a' + i % 26);
    }
    CUnicodeString shared(characters);
    characters += u'!';
    EXPECT_EQ(shared.Length(), 100);
    EXPECT_EQ(characters.Length(), 101);
    // The last appended letter has i = 99, and 99 % 26 = 21 gives 'v', so the right two units are
    // "v!".
    EXPECT_EQ(characters.Left(3) + characters.Right(2), CUnicodeString(u"abcv!"));
}

TEST(String, SearchAndSlices)
{
    CUnicodeString s(u"Name=Value=2");
    EXPECT_EQ(s.Find(u'='), 4);
    EXPECT_EQ(s.Find(u'=', 5), 10);
    EXPECT_EQ(s.ReverseFind(u'='), 10);
    EXPECT_EQ(s.Find(CUnicodeString(u"Value")), 5);
    EXPECT_EQ(s.Find(CUnicodeString(u"none")), -1);
    // The earliest position of either unit wins: '=' at 4 comes before 'V' at 5.
    EXPECT_EQ(s.FindOneOf(u"=V"), 4);
    EXPECT_EQ(s.Left(4), CUnicodeString(u"Name"));
    EXPECT_EQ(s.Mid(5, 5), CUnicodeString(u"Value"));
    EXPECT_EQ(s.Right(1), CUnicodeString(u"2"));
    // A start past the end gives an empty string, and a count past the end gives the whole text.
    EXPECT_EQ(s.Mid(50), CUnicodeString());
    EXPECT_EQ(s.Left(100), s);

    CUnicodeString t(u"  padded \t");
    t.Trim();
    EXPECT_EQ(t, CUnicodeString(u"padded"));
    CUnicodeString r(u"a.b.c");
    EXPECT_EQ(r.Replace(u".", u"::"), 2);
    EXPECT_EQ(r, CUnicodeString(u"a::b::c"));
    // Insert turns "a::b::c" into "aX::b::c"; Delete then drops the leading 'a'.
    r.Insert(1, u"X");
    r.Delete(0, 1);
    EXPECT_EQ(r, CUnicodeString(u"X::b::c"));
    // Upper-casing can lengthen a text: the sharp s becomes "SS", so six units become seven.
    CUnicodeString u(u"stra\u00dfe");
    u.MakeUpper();
    EXPECT_EQ(u, CUnicodeString(u"STRASSE"));
}

TEST(String, CodePageZeroIsUtf8WhenValidElseWindows1252)
{
    EXPECT_EQ(CUnicodeString("caf\xC3\xA9"), CUnicodeString(u"caf\u00e9"));
    // A final 0xE9 opens a three-byte UTF-8 sequence that never continues, so the whole text is
    // read as Windows-1252, where that byte is also e acute.
    EXPECT_EQ(CUnicodeString("caf\xE9"), CUnicodeString(u"caf\u00e9"));
    EXPECT_EQ(CUnicodeString("\x80 \x93q\x94"), CUnicodeString(u"\u20ac \u201cq\u201d"));
    EXPECT_EQ(CUnicodeString(static_cast<const char*>(nullptr)), CUnicodeString());
    // Overlong forms, surrogates and truncated sequences are not UTF-8.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80"}) {
        // In turn: an overlong slash, the surrogate U+D800, a sequence lacking its third byte, and
        // a value above U+10FFFF.
        EXPECT_FALSE(KV::IsValidUtf8(bad)) << bad;
    }
    EXPECT_TRUE(KV::IsValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(KV::UnicodeToAnsi(CUnicodeString(u"\u00e9")), CString("\xC3\xA9"));
}

TEST(String, NumbersAndHashing)
{
    EXPECT_EQ(KV::UnicodeStr(-42), CUnicodeString(u"-42"));
    EXPECT_EQ(KV::UnicodeStr(255, 16), CUnicodeString(u"ff"));
    int value = 0;
    EXPECT_TRUE(KV::Value(CUnicodeString(u" 17 "), value));
    EXPECT_EQ(value, 17);
    EXPECT_FALSE(KV::Value(CUnicodeString(u"17x"), value));
    // The digits are well formed, but the number exceeds the range of a 32-bit int.
    EXPECT_FALSE(KV::Value(CUnicodeString(u"99999999999"), value));

    // FNV-1a over UTF-16LE units.
    EXPECT_EQ(KV::HashKey(CUnicodeString()), 2166136261U);
    EXPECT_EQ(KV::HashKey(CString("a")), 0xE40C292CU);
    // A wide 'a' feeds a second, zero byte to the hash. XOR with 0 changes nothing but the
    // multiplication still happens, so narrow and wide forms of one text hash differently.
    EXPECT_EQ(KV::HashKey(CUnicodeString(u"a")), ((0xE40C292CU ^ 0U) * 16777619U));
    EXPECT_EQ(KV::HashKey(12345), 12345U);
    // Latin-1 and other units alike: the hash of a text is FNV-1a over its
    // UTF-16LE bytes.
    const CUnicodeString mixed(u"Fr\u00e9d\u00e9ric \u0416\u4e2d\U0001F600");
    std::uint32_t bytewise = 2166136261U;
    for (int i = 0; i < mixed.Length(); ++i) {
        // Low byte first gives little-endian order on any host. The emoji is a surrogate pair and
        // passes through as two units.
        for (unsigned byte : {mixed[i] & 0xFFU, static_cast<unsigned>(mixed[i]) >> 8}) {
            bytewise = (bytewise ^ byte) * 16777619U;
        }
    }
    EXPECT_EQ(KV::HashKey(mixed), bytewise);
}

TEST(UnicodeSet, MembersAndCombinations)
{
    KV::CUnicodeSet digits(u"0123456789");
    KV::CUnicodeSet signs(u"+-");
    EXPECT_TRUE(digits.Has(u'7'));
    EXPECT_FALSE(digits.Has(u'a'));
    KV::CUnicodeSet number = digits | signs;
    EXPECT_EQ(number.FindOneOf(u"abc-12"), 3);
    // The two sets share no member, so their intersection finds nothing.
    EXPECT_EQ((digits & signs).FindOneOf(u"+1"), -1);
    EXPECT_EQ(digits.FindOneOf(u""), -1);
}

TEST(UnicodeSet, MembersAreWalkedInOrderAcrossWordsAndTheComplementHoldsTheRest)
{
    KV::CUnicodeSet set(u"a\u00FF");
    set.Include(u'\uFFFF');
    EXPECT_FALSE(set.IsEmpty());
    // FindNext returns the smallest member above its argument, so a walk starts at -1 to include
    // unit 0, and a result of -1 ends it.
    EXPECT_EQ(set.FindNext(-1), 'a');
    EXPECT_EQ(set.FindNext('a'), 0xFF);
    EXPECT_EQ(set.FindNext(0xFF), 0xFFFF);
    EXPECT_EQ(set.FindNext(0xFFFF), -1);

    set.Complement();
    EXPECT_EQ(set.FindNext(-1), 0);
    // 'a' was a member before the complement, so the walk now steps over it.
    EXPECT_EQ(set.FindNext('a' - 1), 'a' + 1);
    EXPECT_FALSE(set.Has(0xFFFF));
    set.Empty();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.FindNext(-1), -1);
}

TEST(UnicodeSet, SpacesAreTheSingleUnitWhiteSpaceCharacters)
{
    for (char16_t ch : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u00A0', u'\u2003', u'\u2028', u'\u3000'}) {
        EXPECT_TRUE(KV::IsSpace(ch)) << int(ch);
    }
    // The zero width space U+200B and the byte order mark U+FEFF do not count as white space,
    // despite being invisible.
    for (char16_t ch : {u'a', u'0', u'\0', u'\u200B', u'_', u'\uFEFF'}) {
        EXPECT_FALSE(KV::IsSpace(ch)) << int(ch);
    }
}

} // namespace
