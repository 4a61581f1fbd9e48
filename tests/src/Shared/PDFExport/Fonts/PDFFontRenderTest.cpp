// The font choice of an export: finding fonts with candidate code pages,
// one-byte codes per character with extra characters and siblings, the
// writer's PDF font objects, and the characters encoded per code page.
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

CPdfFontDescription request(const char* face, std::uint32_t codePage)
{
    CPdfFontDescription description;
    description.FaceName = face;
    description.CodePage = codePage;
    return description;
}

KV::CArray<std::uint32_t> pages(std::initializer_list<std::uint32_t> list)
{
    KV::CArray<std::uint32_t> result;
    for (std::uint32_t page : list) {
        result.Add(page);
    }
    return result;
}

// Characters outside code page 1252, one after another.
char16_t extra(int n)
{
    return static_cast<char16_t>(0x0400 + n);
}

TEST(PDFFontRender, FindFontTriesTheCandidatesThenRaisesForAMissingFace)
{
    CPDFFontRender list;
    const int western = list.FindFont(request("DejaVu Sans", 1252), pages({1252}));
    EXPECT_EQ(list.FindFont(request("DejaVu Sans", 1252), pages({1252})), western);
    // A font that matches by description serves a request naming part of its face.
    CPdfFontDescription part = request("DejaVu", 1252);
    part.FamilyKind = CPdfFontDescription::FK_SansSerif;
    EXPECT_EQ(list.FindFont(part, pages({1252})), western);
    // Thai is not in DejaVu Sans: the next candidate serves.
    const int cyrillic = list.FindFont(request("DejaVu Sans", 874), pages({874, 1251}));
    EXPECT_NE(cyrillic, western);
    EXPECT_EQ(list.GetFont(cyrillic)->GetCodePage(), 1251u);
    // Without a fitting candidate the face is taken with no code page and
    // given the first candidate's.
    const int fallback = list.FindFont(request("DejaVu Sans", 874), pages({874}));
    EXPECT_EQ(list.GetFont(fallback)->GetCodePage(), 874u);
    try {
        list.FindFont(request("Velmora Missing Sans", 1252), pages({1252, 1251}));
        FAIL() << "a face that is not installed was found";
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::CCheckException::Tests(e, KV::CError("ERR_EXP_PDF_SOME_CHARS_USE_NOT_SUPPORTED_FONT")));
        EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"Velmora Missing Sans"));
    }
    EXPECT_THROW(list.GetFont(list.GetFontCount()), KV::CInternalException);
    EXPECT_THROW(list.GetFont(-1), KV::CInternalException);
}

TEST(PDFFontRender, CharactersOutsideTheCodePageTakeCodesBelowTheFirstCharacter)
{
    CPDFFontRender list;
    const int index = list.FindFont(request("DejaVu Sans", 1252), pages({1252}));
    CPdfRenderFont* font = list.GetFont(index);
    ASSERT_EQ(font->GetMetrics().FirstChar, 32);
    EXPECT_EQ(list.AddChar(index, u'A'), index);
    EXPECT_EQ(list.AddChar(index, 0x00E9), index);
    EXPECT_EQ(list.AddChar(index, 0x03B1), index);
    EXPECT_EQ(list.AddChar(index, 0x03B2), index);
    EXPECT_EQ(font->UnicodeToCode(0x00E9), 0xE9);
    EXPECT_EQ(font->UnicodeToCode(0x03B1), 31);
    EXPECT_EQ(font->UnicodeToCode(0x03B2), 30);
    EXPECT_EQ(font->CodeToUnicode(31), 0x03B1);
    EXPECT_EQ(font->CodeToUnicode(0xE9), 0x00E9);
    EXPECT_EQ(font->CodeToUnicode(0), 0);
    for (int code : {int{'A'}, 0xE9, 31, 30}) {
        EXPECT_TRUE(font->IsCodeUsed(code)) << code;
    }
    EXPECT_FALSE(font->IsCodeUsed('B'));
    EXPECT_TRUE(font->GetUsedChars().Has(0x03B1));
    EXPECT_TRUE(font->HasAssignedCodes());
    // The extra character is measured with the wide calls and found by its code.
    ABC abc{};
    font->GetCharMetrics(31, abc);
    EXPECT_GT(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 0);
    EXPECT_EQ(font->ToSingleByteString(KV::CUnicodeString(u"A\u03B1")), KV::CString("A\x1F"));
}

TEST(PDFFontRender, SiblingsHandOutTwoHundredFiftyThreeCodesEach)
{
    CPDFFontRender list;
    const int base = list.FindFont(request("DejaVu Sans", 1252), pages({1252}));
    // Codes 31 down to 1 in the base font.
    for (int n = 0; n < 31; ++n) {
        ASSERT_EQ(list.AddChar(base, extra(n)), base);
    }
    EXPECT_EQ(list.GetFont(base)->GetMetrics().FirstCode, 1);
    const int sibling = list.AddChar(base, extra(31));
    ASSERT_NE(sibling, base);
    CPdfRenderFont* first = list.GetFont(sibling);
    EXPECT_TRUE(first->IsSibling());
    EXPECT_EQ(first->GetAssignedCode(extra(31)), 255);
    EXPECT_EQ(first->GetDescription(), list.GetFont(base)->GetDescription());
    std::vector<int> codes{255};
    for (int n = 32; n < 31 + 253; ++n) {
        ASSERT_EQ(list.AddChar(base, extra(n)), sibling) << n;
        codes.push_back(first->GetAssignedCode(extra(n)));
    }
    ASSERT_EQ(codes.size(), 253u);
    const auto after = [&](int code) { return *(std::find(codes.begin(), codes.end(), code) + 1); };
    EXPECT_EQ(after(110), 108);
    EXPECT_EQ(after(33), 31);
    EXPECT_EQ(codes.back(), 1);
    EXPECT_FALSE(first->HasFreeCodes());
    // A character a sibling carries goes back to it with the same code.
    EXPECT_EQ(list.AddChar(base, extra(40)), sibling);
    EXPECT_EQ(first->UnicodeToCode(extra(40)), first->GetAssignedCode(extra(40)));
    // The 254th opens a second sibling.
    const int second = list.AddChar(base, extra(31 + 253));
    EXPECT_NE(second, sibling);
    EXPECT_NE(second, base);
    EXPECT_EQ(list.GetFont(second)->GetAssignedCode(extra(31 + 253)), 255);
    // A sibling takes no character of the code page, and measures only space and "m" by code.
    EXPECT_THROW(first->UnicodeToCode(u'A'), KV::CInternalException);
    ABC abc{};
    EXPECT_NO_THROW(first->GetCharMetrics(u'm', abc));
    EXPECT_THROW(list.GetFont(second)->GetCharMetrics('A', abc), KV::CInternalException);
    EXPECT_THROW(list.GetFont(base)->GetAssignedCode(u'A'), KV::CInternalException);
    // Coverage of a sibling holds only its extra characters.
    const KV::CUnicodeSet coverage = first->GetCoverage();
    EXPECT_TRUE(coverage.Has(extra(31)));
    EXPECT_FALSE(coverage.Has(u'A'));
}

TEST(PDFFontRender, EachFontHasOnePdfFontObject)
{
    CPDFFontRender list;
    const int index = list.FindFont(request("DejaVu Sans", 1252), pages({1252}));
    auto* object = reinterpret_cast<IPDFContentFont*>(0x1000);
    EXPECT_THROW(list.GetPdfFont(index), KV::CInternalException);
    list.SetPdfFont(index, object);
    EXPECT_EQ(list.GetPdfFont(index), object);
    EXPECT_THROW(list.SetPdfFont(index, object), KV::CInternalException);
}

TEST(PDFFontRender, UsedCharactersAreListedOncePerCodePage)
{
    CPDFFontRender list;
    const int western = list.FindFont(request("DejaVu Sans", 1252), pages({1252}));
    list.FindFont(request("DejaVu Sans", 1251), pages({1251}));
    list.FindFont(request("Arial", 1252), pages({1252}));
    // An extra character in one 1252 font does not set the two apart.
    list.AddChar(western, 0x03B1);
    KV::CArray<std::uint32_t> codePages;
    KV::CArray<KV::CUnicodeSet> coverages;
    list.GetUsedCharsByCodePage(codePages, coverages);
    ASSERT_EQ(codePages.Size(), 2);
    ASSERT_EQ(coverages.Size(), 2);
    EXPECT_EQ(codePages[0], 1252u);
    EXPECT_EQ(codePages[1], 1251u);
    EXPECT_TRUE(coverages[0].Has(0x00E9));
    EXPECT_TRUE(coverages[0].Has(0x20AC));
    EXPECT_TRUE(coverages[0].Has(0x03B1));
    EXPECT_FALSE(coverages[0].Has(0x0416));
    EXPECT_FALSE(coverages[0].Has(u'\x1F'));
    EXPECT_TRUE(coverages[1].Has(0x0416));
    EXPECT_FALSE(coverages[1].Has(0x00E9));
}

} // namespace
