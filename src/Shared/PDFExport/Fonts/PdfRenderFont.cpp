// Render fonts, the code side: descriptions and their matching, the codes of
// characters (own table, handed-out codes, the code page), extra characters,
// siblings and coverage. The GDI side is in FontRender.cpp.
#include "PdfRenderFont.h"

#include "Shared/ExportSupport/Tools/ArabicSupport.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"

#include <cstring>

// FamilyKind is compared as a plain value, so FK_Any equals only FK_Any here and does not act as a
// wildcard.
bool CPdfFontDescription::operator==(const CPdfFontDescription& other) const
{
    return FaceName.Equals(other.FaceName) && CodePage == other.CodePage && Bold == other.Bold && Italic == other.Italic
        && Vertical == other.Vertical && FamilyKind == other.FamilyKind;
}

// own and requested both start as the request. SetCodePage and SetDescription later change own
// alone, so GetRequest still gives what was asked for.
CPdfRenderFont::CPdfRenderFont(const CPdfFontDescription& request) : own(request), requested(request)
{
    KV_ASSERT(!CodePages::IsMultiByte(static_cast<int>(request.CodePage)));
    primary = new CGdiFontHolderExt;
    if (request.Vertical) {
        second = new CGdiFontHolderExt;
    }
}

CPdfRenderFont::CPdfRenderFont()
{
    primary = new CGdiFontHolderExt;
}

CPdfRenderFont::~CPdfRenderFont() = default;

// The test is one-sided: a description named "Arial" matches a font whose face is "Arial Narrow",
// but not the other way round. An empty name skips the name test only; the other fields must still
// agree.
bool CPdfRenderFont::MatchesDescription(const CPdfFontDescription& description) const
{
    if (!description.FaceName.IsEmpty() && own.FaceName.Find(description.FaceName) < 0) {
        return false;
    }
    return own.FamilyKind == description.FamilyKind && own.CodePage == description.CodePage
        && own.Italic == description.Italic && own.Bold == description.Bold && own.Vertical == description.Vertical;
}

bool CPdfRenderFont::HasValidCodePage() const
{
    return CodePages::IsValidId(static_cast<int>(own.CodePage));
}

// ----- Codes -------------------------------------------------------------------------

int CPdfRenderFont::UnicodeToCode(char16_t ch)
{
    if (ownCodes.Has(ch)) {
        const int code = ownCodes.Get(ch).Code;
        KV_ASSERT(code != 0);
        return code;
    }
    // Must come before the extra characters, which stay in extraAdvances after they get a code;
    // otherwise each call would use up another code for the same character.
    if (assignedCodes.Has(ch)) {
        return assignedCodes.Get(ch);
    }
    if (extraAdvances.Has(ch)) {
        KV_ASSERT(extraBoxes.Has(ch));
        return HandOutCode(ch);
    }
    // A sibling carries only its extra characters, apart from the two whose code-page codes
    // HandOutCode leaves free.
    KV_ASSERT(!sibling || ch == u' ' || ch == u'm');
    return Unicode::TranslateUnicodeToChar(ch, static_cast<int>(own.CodePage));
}

char16_t CPdfRenderFont::CodeToUnicode(int code) const
{
    // Own entries with code 0 mark excluded characters, so without this test the search below
    // could return one of them.
    if (code == 0) {
        return 0;
    }
    for (int p = ownCodes.GetFirstPosition(); p >= 0; p = ownCodes.GetNextPosition(p)) {
        if (ownCodes.GetValueAt(p).Code == code) {
            return ownCodes.GetValueAt(p).Char;
        }
    }
    // Handed-out codes go before the code page, which may give the same number another character,
    // as with 255 in a sibling.
    if (assignedChars.Has(code)) {
        return static_cast<char16_t>(assignedChars.Get(code));
    }
    return Unicode::TranslateCharToUnicode(static_cast<unsigned char>(code), static_cast<int>(own.CodePage));
}

char16_t CPdfRenderFont::CodeToGlyphChar(int code) const
{
    return MirroredPairs::DrawnOf(CodeToUnicode(code));
}

char16_t CPdfRenderFont::CodeToText(int code) const
{
    const char16_t ch = CodeToUnicode(code);
    const char16_t typed = MirroredPairs::TypedOf(ch);
    return typed != 0 ? typed : ch;
}

int CPdfRenderFont::HandOutCode(char16_t ch)
{
    KV_ASSERT(ch != u' ');
    // FirstCode is the lowest code taken so far. At 1 nothing is left, as 0 means no code; the
    // character is then not recorded and gets 0.
    const int first = metrics.FirstCode;
    if (first <= 1) {
        return 0;
    }
    KV_ASSERT(first <= 256);
    // Codes 32 and 109 keep their code-page meaning: they are skipped.
    const int code = first == 33 || first == 110 ? first - 2 : first - 1;
    metrics.FirstCode = code;
    assignedCodes.Add(ch, code);
    assignedChars.Add(code, ch);
    hasAssignedCodes = true;
    return code;
}

void CPdfRenderFont::AddExtraChar(char16_t ch)
{
    KV_ASSERT(ownCodes.IsEmpty());
    if (Unicode::TranslateUnicodeToChar(ch, static_cast<int>(own.CodePage)) != 0) {
        return;
    }
    KV_ASSERT(!own.Vertical);
    if (extraAdvances.Has(ch)) {
        return;
    }
    ABC abc{};
    CGlyphBox box;
    MeasureExtra(ch, abc, box);
    // Both maps get the same keys; UnicodeToCode and GetCoverage assert this.
    extraAdvances.Add(ch, abc);
    extraBoxes.Add(ch, box);
}

void CPdfRenderFont::MeasureExtra(char16_t ch, ABC& abc, CGlyphBox& box)
{
    const char16_t drawn = MirroredPairs::DrawnOf(ch);
    if (dc != nullptr) {
        MeasureUnicode(drawn, abc, box);
        return;
    }
    // A font of the metrics archive (the standard fonts) has no GDI font to
    // measure with, only the metrics of its codes: a mirrored character's
    // stand-in takes those of its mirror's code. The font choice sends such a
    // font no other character it cannot encode. (Extra characters go only to
    // fonts without codes of their own.)
    const int code = drawn != ch ? Unicode::TranslateUnicodeToChar(drawn, static_cast<int>(own.CodePage)) : 0;
    // The code is 0 both for a character that is its own drawn form and for a mirror the code page
    // cannot encode; neither has metrics to borrow.
    KV_ASSERT(code != 0 && codeAdvances.Has(code) && codeBoxes.Has(code));
    abc = codeAdvances.Get(code);
    box = codeBoxes.Get(code);
}

// Only looks up, unlike UnicodeToCode, so asking never uses up a code.
int CPdfRenderFont::GetAssignedCode(char16_t ch) const
{
    KV_ASSERT(sibling);
    return assignedCodes.Has(ch) ? assignedCodes.Get(ch) : 0;
}

bool CPdfRenderFont::HasFreeCodes() const
{
    KV_ASSERT(sibling);
    return metrics.FirstCode > 1;
}

KV::CString CPdfRenderFont::ToSingleByteString(const KV::CUnicodeString& text)
{
    KV::CString result;
    for (int i = 0; i < text.Length(); ++i) {
        result += static_cast<char>(UnicodeToCode(text[i]));
    }
    return result;
}

KV::CUnicodeSet CPdfRenderFont::GetCoverage() const
{
    KV::CUnicodeSet coverage;
    KV::CUnicodeSet excluded;
    for (int p = ownCodes.GetFirstPosition(); p >= 0; p = ownCodes.GetNextPosition(p)) {
        const COwnCode& entry = ownCodes.GetValueAt(p);
        if (entry.Code != 0) {
            KV_ASSERT(entry.Char != 0);
            coverage.Include(entry.Char);
        } else {
            // Exclusion holds back only the code-page characters added in the last loop.
            excluded.Include(entry.Char);
        }
    }
    for (int p = extraAdvances.GetFirstPosition(); p >= 0; p = extraAdvances.GetNextPosition(p)) {
        const int ch = extraAdvances.GetKeyAt(p);
        KV_ASSERT(extraBoxes.Has(ch));
        coverage.Include(static_cast<char16_t>(ch));
    }
    const int codePage = static_cast<int>(own.CodePage);
    const KV::CUnicodeSet& symbols = CodePages::GetSymbols(codePage);
    for (int ch = symbols.FindNext(-1); ch >= 0; ch = symbols.FindNext(ch)) {
        const int code = Unicode::TranslateUnicodeToChar(static_cast<char16_t>(ch), codePage);
        // The range starts at FirstChar because FirstCode moves down as codes are handed out. In a
        // sibling FirstChar is 256 and LastCode 255, so no code passes and its coverage is its
        // extra characters alone.
        if (!excluded.Has(static_cast<char16_t>(ch)) && code != 0 && code >= metrics.FirstChar && code <= metrics.LastCode) {
            coverage.Include(static_cast<char16_t>(ch));
        }
    }
    return coverage;
}

// Extra characters, handed-out codes, measured metrics and usage marks are not copied; the sibling
// starts with none. The shared holder keeps the GDI font alive even if the base font goes first.
CPdfRenderFont* CPdfRenderFont::CreateSibling() const
{
    KV_ASSERT(!own.Vertical);
    auto* copy = new CPdfRenderFont;
    copy->own = own;
    copy->requested = requested;
    copy->primary = primary;
    copy->dc = dc;
    copy->metrics = metrics;
    // An empty code-page range: every code is handed out, 255 first.
    copy->metrics.FirstCode = 256;
    copy->metrics.FirstChar = 256;
    copy->metrics.LastCode = 255;
    copy->sibling = true;
    return copy;
}

void CPdfRenderFont::MarkUsed(int code, char16_t ch)
{
    KV_ASSERT(code >= 0 && code < 256);
    // One bit per code in eight 32-bit words: code 109 is bit 13 of word 3. IsCodeUsed splits the
    // code the same way.
    usedCodes[code / 32] |= 1U << (code % 32);
    // The used characters choose the glyphs a subset keeps: a stand-in's
    // is its mirror's.
    usedChars.Include(MirroredPairs::DrawnOf(ch));
}
