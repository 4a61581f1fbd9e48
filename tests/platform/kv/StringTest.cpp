// Strings: exact comparison, concatenation, copy-on-write and code page 0.
#include "kv/KV.h"

#include <gtest/gtest.h>

using KV::CString;
using KV::CUnicodeString;

namespace {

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
    EXPECT_GT(CString("\xC0").Compare("a"), 0);
    EXPECT_TRUE(CString("Subtype") == "Subtype");
}

TEST(String, ConcatenationInAllForms)
{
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
    EXPECT_EQ(copy.Ptr(), original.Ptr());
    copy += u's';
    EXPECT_EQ(original, CUnicodeString(u"form"));
    EXPECT_EQ(copy, CUnicodeString(u"forms"));
    copy.SetAt(0, u'F');
    EXPECT_EQ(copy, CUnicodeString(u"Forms"));
    copy += copy;
    EXPECT_EQ(copy, CUnicodeString(u"FormsForms"));
}

TEST(String, SearchAndSlices)
{
    CUnicodeString s(u"Name=Value=2");
    EXPECT_EQ(s.Find(u'='), 4);
    EXPECT_EQ(s.Find(u'=', 5), 10);
    EXPECT_EQ(s.ReverseFind(u'='), 10);
    EXPECT_EQ(s.Find(CUnicodeString(u"Value")), 5);
    EXPECT_EQ(s.Find(CUnicodeString(u"none")), -1);
    EXPECT_EQ(s.FindOneOf(u"=V"), 4);
    EXPECT_EQ(s.Left(4), CUnicodeString(u"Name"));
    EXPECT_EQ(s.Mid(5, 5), CUnicodeString(u"Value"));
    EXPECT_EQ(s.Right(1), CUnicodeString(u"2"));
    EXPECT_EQ(s.Mid(50), CUnicodeString());
    EXPECT_EQ(s.Left(100), s);

    CUnicodeString t(u"  padded \t");
    t.Trim();
    EXPECT_EQ(t, CUnicodeString(u"padded"));
    CUnicodeString r(u"a.b.c");
    EXPECT_EQ(r.Replace(u".", u"::"), 2);
    EXPECT_EQ(r, CUnicodeString(u"a::b::c"));
    r.Insert(1, u"X");
    r.Delete(0, 1);
    EXPECT_EQ(r, CUnicodeString(u"X::b::c"));
    CUnicodeString u(u"stra\u00dfe");
    u.MakeUpper();
    EXPECT_EQ(u, CUnicodeString(u"STRASSE"));
}

TEST(String, CodePageZeroIsUtf8WhenValidElseWindows1252)
{
    EXPECT_EQ(CUnicodeString("caf\xC3\xA9"), CUnicodeString(u"caf\u00e9"));
    EXPECT_EQ(CUnicodeString("caf\xE9"), CUnicodeString(u"caf\u00e9"));
    EXPECT_EQ(CUnicodeString("\x80 \x93q\x94"), CUnicodeString(u"\u20ac \u201cq\u201d"));
    EXPECT_EQ(CUnicodeString(static_cast<const char*>(nullptr)), CUnicodeString());
    // Overlong forms, surrogates and truncated sequences are not UTF-8.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80"}) {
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
    EXPECT_FALSE(KV::Value(CUnicodeString(u"99999999999"), value));

    // FNV-1a over UTF-16LE units.
    EXPECT_EQ(KV::HashKey(CUnicodeString()), 2166136261U);
    EXPECT_EQ(KV::HashKey(CString("a")), 0xE40C292CU);
    EXPECT_EQ(KV::HashKey(CUnicodeString(u"a")), ((0xE40C292CU ^ 0U) * 16777619U));
    EXPECT_EQ(KV::HashKey(12345), 12345U);
}

TEST(UnicodeSet, MembersAndCombinations)
{
    KV::CUnicodeSet digits(u"0123456789");
    KV::CUnicodeSet signs(u"+-");
    EXPECT_TRUE(digits.Has(u'7'));
    EXPECT_FALSE(digits.Has(u'a'));
    KV::CUnicodeSet number = digits | signs;
    EXPECT_EQ(number.FindOneOf(u"abc-12"), 3);
    EXPECT_EQ((digits & signs).FindOneOf(u"+1"), -1);
    EXPECT_EQ(digits.FindOneOf(u""), -1);
}

TEST(UnicodeSet, MembersAreWalkedInOrderAcrossWordsAndTheComplementHoldsTheRest)
{
    KV::CUnicodeSet set(u"a\u00FF");
    set.Include(u'\uFFFF');
    EXPECT_FALSE(set.IsEmpty());
    EXPECT_EQ(set.FindNext(-1), 'a');
    EXPECT_EQ(set.FindNext('a'), 0xFF);
    EXPECT_EQ(set.FindNext(0xFF), 0xFFFF);
    EXPECT_EQ(set.FindNext(0xFFFF), -1);

    set.Complement();
    EXPECT_EQ(set.FindNext(-1), 0);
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
    for (char16_t ch : {u'a', u'0', u'\0', u'\u200B', u'_', u'\uFEFF'}) {
        EXPECT_FALSE(KV::IsSpace(ch)) << int(ch);
    }
}

} // namespace
