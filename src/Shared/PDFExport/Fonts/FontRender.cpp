// The font list and the GDI side of render fonts: making and checking GDI
// fonts, the font-wide metrics, measuring glyphs by code, by character and by
// glyph index, and the font file's data. Every call that selects a font into
// the list's device context selects the previous object back.
#include "FontRender.h"

#include "PFBFileParser.h"

#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "kv/Errors.h"
#include "kv/Memory.h"
#include "lang/CodePages.h"
#include "win/WinFontFallback.h"

#include <cstring>
#include <memory>

namespace {

// Selects a font into a device context for the scope's life.
class CSelectFont {
public:
    // The constructor keeps the object the font displaces, and the destructor puts it back. Scopes
    // may nest, as when MeasureCode opens one inside CreateGdiFont's, and they unwind in reverse
    // order. GDI does not delete a font that is still selected, so a scope must end before the
    // font's holder does.
    CSelectFont(HDC dc, HFONT font) : dc(dc), old(SelectObject(dc, font)) {}
    ~CSelectFont() { SelectObject(dc, old); }
    // A copy would put the old object back a second time, perhaps while another font's scope is
    // open.
    CSelectFont(const CSelectFont&) = delete;
    CSelectFont& operator=(const CSelectFont&) = delete;

private:
    HDC dc;
    HGDIOBJ old;
};

// The box of GDI's glyph metrics, y growing downward; all zero when the call failed.
CGlyphBox boxOf(const GLYPHMETRICS& gm, bool measured)
{
    if (!measured) {
        return CGlyphBox{};
    }
    // GDI measures the origin upward from the baseline, so its sign is turned. An origin of (50,
    // 700) with a black box of 400 by 710 gives left 50, top -700, right 450 and bottom 710 - 700
    // = 10, ten units below the baseline.
    return CGlyphBox{gm.gmptGlyphOrigin.x, -gm.gmptGlyphOrigin.y,
        gm.gmptGlyphOrigin.x + static_cast<int>(gm.gmBlackBoxX), static_cast<int>(gm.gmBlackBoxY) - gm.gmptGlyphOrigin.y};
}

// GetGlyphOutline requires a transform. Each pair is a FIXED with the fraction first, so {0, 1} is
// 1.0 and glyphs are measured unscaled and unturned.
const MAT2 IdentityMatrix = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A string of an OUTLINETEXTMETRICA's names.
KV::CString nameIn(const std::vector<unsigned char>& buffer, PSTR member)
{
    // GDI fills these members with byte offsets from the start of the structure, not with real
    // pointers. An offset outside the buffer gives an empty string, and strnlen stops at the
    // buffer's end if no terminator comes first.
    const auto offset = reinterpret_cast<std::uintptr_t>(member);
    if (offset >= buffer.size()) {
        return KV::CString();
    }
    const char* text = reinterpret_cast<const char*>(buffer.data() + offset);
    return KV::CString(text, static_cast<int>(strnlen(text, buffer.size() - offset)));
}

} // namespace

// ----- GDI font holder ---------------------------------------------------------------

CGdiFontHolderExt::~CGdiFontHolderExt()
{
    if (font != nullptr) {
        DeleteObject(font);
    }
}

// Takes ownership of the handle. The holder must be empty, because a handle overwritten here would
// never be deleted.
void CGdiFontHolderExt::Attach(HFONT handle)
{
    KV_ASSERT(font == nullptr);
    font = handle;
}

HFONT CGdiFontHolderExt::GetHandle() const
{
    KV_ASSERT(font == nullptr || GetObjectType(font) == OBJ_FONT);
    return font;
}

// ----- Making and checking GDI fonts ---------------------------------------------------

HDC CPdfRenderFont::DC() const
{
    KV_ASSERT(dc != nullptr);
    return dc->Get();
}

// The context is borrowed and must outlive the font's use of it. A vertical font needs two GDI
// fonts: the '@' face in primary and the plain face in second. Their order counts: CheckGdiFont
// fills the same metrics both times, so those of the plain face, checked last, remain.
bool CPdfRenderFont::Init(CDCHandle* context)
{
    KV_ASSERT(context != nullptr);
    dc = context;
    if (own.Vertical) {
        KV_ASSERT(second);
        return CreateGdiFont(*primary, true) && CreateGdiFont(*second, false);
    }
    return CreateGdiFont(*primary, false);
}

LOGFONTA CPdfRenderFont::MakeLogFont(bool atSign) const
{
    const int codePage = static_cast<int>(own.CodePage);
    // Only 0 or a single-byte code page may come here, which is why CFontRender::CreateFont
    // replaces an id that is not valid with 0 before Init.
    KV_ASSERT(codePage == 0 || (CodePages::IsValidId(codePage) && !CodePages::IsMultiByte(codePage)));
    LOGFONTA log{};
    // A negative height asks for the height of the em rather than of the character cell. In
    // MM_TEXT this makes the em 1000 units, so widths, boxes and font-wide metrics come out in
    // thousandths of the em.
    log.lfHeight = -1000;
    log.lfWeight = own.Bold ? FW_BOLD : FW_DONTCARE;
    log.lfItalic = own.Italic ? 1 : 0;
    log.lfCharSet = static_cast<BYTE>(codePage == 0 ? DEFAULT_CHARSET : CodePages::GetDefaultCharSetCode(codePage));
    const KV::CString name = atSign ? '@' + own.FaceName : own.FaceName;
    // The name is cut to leave room for the terminator (a field of 32 bytes
    // filled to the end would be read past it), and never inside a UTF-8
    // sequence; a name that long names no installed face and is refused.
    int length = name.Length() < LF_FACESIZE ? name.Length() : LF_FACESIZE - 1;
    // In a 40-byte name whose bytes 30 and 31 form one character, length starts at 31, byte 31 is
    // a continuation byte, and the cut moves back to 30. The structure was zeroed, so the byte
    // after the copied name is the terminator.
    while (length > 0 && length < name.Length() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(log.lfFaceName, name.Ptr(), static_cast<std::size_t>(length));
    return log;
}

bool CPdfRenderFont::CreateGdiFont(CGdiFontHolderExt& holder, bool atSign)
{
    const LOGFONTA log = MakeLogFont(atSign);
    HFONT font = CreateFontIndirectA(&log);
    KV_ASSERT(font != nullptr);
    // The holder gets the font before the check, so a refused font is still deleted with it.
    holder.Attach(font);
    // CheckGdiFont asks the context, not the handle, so the new font must be selected while it
    // runs.
    CSelectFont select(DC(), holder.GetHandle());
    return CheckGdiFont(atSign);
}

bool CPdfRenderFont::CheckGdiFont(bool atSign)
{
    HDC context = DC();
    // CreateFontIndirect gives the nearest face instead of failing, so what was really selected is
    // examined here. The first call asks for the size, which includes the names stored behind the
    // structure; a font without outlines, such as a raster font, gives 0 and is refused.
    const UINT size = GetOutlineTextMetricsA(context, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICA)) {
        return false;
    }
    std::vector<unsigned char> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    if (GetOutlineTextMetricsA(context, size, otm) == 0) {
        return false;
    }
    const TEXTMETRICA& tm = otm->otmTextMetrics;
    const int codePage = static_cast<int>(own.CodePage);
    // Code page 0 was requested with DEFAULT_CHARSET, which names no particular character set, so
    // there is nothing to compare then.
    if (codePage != 0 && tm.tmCharSet != CodePages::GetDefaultCharSetCode(codePage)) {
        return false;
    }
    if (own.Italic && tm.tmItalic == 0) {
        return false;
    }
    // The name is compared as GDI was given it, with the '@' and after any cut, not as it stands
    // in the description.
    const LOGFONTA log = MakeLogFont(atSign);
    const KV::CString wanted(log.lfFaceName);
    const KV::CString family = nameIn(buffer, otm->otmpFamilyName);
    const KV::CString face = nameIn(buffer, otm->otmpFaceName);
    // Containing the wanted name is enough: "Arial" is found in the full name "Arial Bold".
    // Failing that, a family that IsMetricCompatibleFace accepts as a replacement passes too.
    if (family.Find(wanted) < 0 && face.Find(wanted) < 0
        && !IsMetricCompatibleFace(KV::AnsiToUnicode(wanted.Ptr()).Ptr(), KV::AnsiToUnicode(family.Ptr()).Ptr())) {
        return false;
    }
    metrics.BoxLeft = otm->otmrcFontBox.left;
    metrics.BoxBottom = otm->otmrcFontBox.bottom;
    metrics.BoxRight = otm->otmrcFontBox.right;
    metrics.BoxTop = otm->otmrcFontBox.top;
    // GDI gives this angle in tenths of a degree.
    metrics.ItalicAngle = otm->otmItalicAngle;
    metrics.FirstCode = tm.tmFirstChar;
    metrics.LastCode = tm.tmLastChar;
    metrics.FirstChar = tm.tmFirstChar;
    metrics.TextDescent = tm.tmDescent;
    metrics.TextAscent = tm.tmAscent;
    metrics.OutlineDescent = otm->otmDescent;
    metrics.OutlineAscent = otm->otmAscent;
    metrics.UnderscoreSize = otm->otmsUnderscoreSize;
    metrics.UnderscorePosition = otm->otmsUnderscorePosition;
    metrics.SuperscriptOffset = otm->otmptSuperscriptOffset.y;
    metrics.SubscriptOffset = otm->otmptSubscriptOffset.y;
    metrics.SuperscriptSize = otm->otmptSuperscriptSize.y;
    metrics.SubscriptSize = otm->otmptSubscriptSize.y;
    switch (tm.tmPitchAndFamily & 0xF0) {
    case FF_ROMAN:
        own.FamilyKind = CPdfFontDescription::FK_Serif;
        break;
    case FF_SWISS:
        own.FamilyKind = CPdfFontDescription::FK_SansSerif;
        break;
    case FF_MODERN:
        own.FamilyKind = CPdfFontDescription::FK_FixedPitch;
        break;
    default:
        own.FamilyKind = CPdfFontDescription::FK_Other;
        break;
    }
    // The mask keeps the pitch flags and the lowest family bit. Roman (0x10) keeps bit 4 and swiss
    // (0x20) loses it: 0x17 stays 0x17, variable and serif, while 0x27 becomes 0x07, variable
    // without serif. Modern (0x30) keeps it too, but a fixed-pitch face takes the last branch
    // below whatever that bit says.
    metrics.PitchAndFamily = tm.tmPitchAndFamily & 0x1F;
    // Stem width and cap height by kind of face; bit 0 is GDI's "variable pitch".
    const bool variable = (metrics.PitchAndFamily & 1) != 0;
    const bool serif = (metrics.PitchAndFamily & 16) != 0;
    if (variable && serif) {
        metrics.StemWidth = own.Bold ? 131 : 73;
        metrics.CapHeight = 891;
    } else if (variable) {
        metrics.StemWidth = own.Bold ? 153 : 80;
        metrics.CapHeight = 905;
    } else {
        metrics.StemWidth = own.Bold ? 191 : 109;
        metrics.CapHeight = 833;
    }
    // A face without a visible "m" is refused.
    return GetEmWidth() > 0;
}

// ----- Measuring ------------------------------------------------------------------------

int CPdfRenderFont::GetEmWidth()
{
    // A failed measurement leaves an all-zero box, so the width is 0 and CheckGdiFont refuses the
    // face.
    CGlyphBox box;
    GetCharBox(u'm', box);
    return box.Right - box.Left;
}

// Uses the ANSI calls, so GDI reads the code in the character set of the selected font. Advance
// and box are measured separately, and either is zero if its own call fails.
void CPdfRenderFont::MeasureCode(int code, ABC& abc, CGlyphBox& box)
{
    CSelectFont select(DC(), primary->GetHandle());
    const UINT c = static_cast<UINT>(code);
    if (!GetCharABCWidthsA(DC(), c, c, &abc)) {
        abc = ABC{0, 0, 0};
    }
    GLYPHMETRICS gm{};
    box = boxOf(gm, GetGlyphOutlineA(DC(), c, GGO_METRICS, &gm, 0, nullptr, &IdentityMatrix) != GDI_ERROR);
}

// With glyphIndex set, ch is a glyph's index in the font, otherwise a UTF-16 unit. The index call
// takes an array of WORD, and on little-endian Windows the address of ch is that of its low half,
// which holds the index.
void CPdfRenderFont::MeasureWide(HFONT font, UINT ch, bool glyphIndex, ABC& abc, CGlyphBox& box)
{
    CSelectFont select(DC(), font);
    const BOOL measured = glyphIndex ? GetCharABCWidthsI(DC(), 0, 1, reinterpret_cast<const WORD*>(&ch), &abc)
                                     : GetCharABCWidthsW(DC(), ch, ch, &abc);
    if (!measured) {
        abc = ABC{0, 0, 0};
    }
    GLYPHMETRICS gm{};
    const UINT format = GGO_METRICS | (glyphIndex ? GGO_GLYPH_INDEX : 0);
    box = boxOf(gm, GetGlyphOutlineW(DC(), ch, format, &gm, 0, nullptr, &IdentityMatrix) != GDI_ERROR);
}

void CPdfRenderFont::MeasureUnicode(char16_t ch, ABC& abc, CGlyphBox& box)
{
    MeasureWide(primary->GetHandle(), ch, false, abc, box);
}

// Looks first among the measured codes, then among the assigned characters, and asks GDI last. One
// measurement fills both codeAdvances and codeBoxes, so a code is in both or in neither, and
// GetCharBox must keep to the same rule.
void CPdfRenderFont::GetCharMetrics(int code, ABC& abc)
{
    CGlyphBox box;
    if (codeAdvances.Has(code)) {
        abc = codeAdvances.Get(code);
        return;
    }
    if (assignedChars.Has(code)) {
        abc = extraAdvances.Get(assignedChars.Get(code));
        return;
    }
    KV_ASSERT(!sibling || code == u' ' || code == u'm');
    KV_ASSERT(!codeBoxes.Has(code));
    MeasureCode(code, abc, box);
    codeAdvances.Add(code, abc);
    codeBoxes.Add(code, box);
}

void CPdfRenderFont::GetCharBox(int code, CGlyphBox& box)
{
    if (codeBoxes.Has(code)) {
        box = codeBoxes.Get(code);
        return;
    }
    if (assignedChars.Has(code)) {
        box = extraBoxes.Get(assignedChars.Get(code));
        return;
    }
    KV_ASSERT(!sibling || code == u' ' || code == u'm');
    KV_ASSERT(!codeAdvances.Has(code));
    ABC abc{};
    MeasureCode(code, abc, box);
    codeAdvances.Add(code, abc);
    codeBoxes.Add(code, box);
}

// Here the code tables are keyed by character instead of by code, so a font with a valid code page
// is not allowed: the two kinds of key would mix. GetUnicodeCharBox stores the advance along with
// the box, which the last line relies on.
void CPdfRenderFont::GetUnicodeCharMetrics(char16_t ch, ABC& abc)
{
    KV_ASSERT(extraAdvances.IsEmpty() && !HasValidCodePage());
    CGlyphBox box;
    if (!codeAdvances.Has(ch)) {
        GetUnicodeCharBox(ch, box);
    }
    abc = codeAdvances.Get(ch);
}

void CPdfRenderFont::GetUnicodeCharBox(char16_t ch, CGlyphBox& box)
{
    KV_ASSERT(extraAdvances.IsEmpty() && !HasValidCodePage());
    if (codeBoxes.Has(ch)) {
        box = codeBoxes.Get(ch);
        return;
    }
    KV_ASSERT(!codeAdvances.Has(ch));
    ABC abc{};
    MeasureUnicode(ch, abc, box);
    if (own.Vertical && !IsCharInKnownScripts(ch)) {
        // Lying on its side in the column: the advance runs from the ascent
        // down to the descent, the box turns a quarter.
        const CGlyphBox flat = box;
        // With ascent 800, descent -200 and a flat box of left 50, top -700, right 450, bottom 10:
        // A is 800 - 700 = 100, B is 710 and C is 200 - 10 = 190. They add up to 1000, the ascent
        // less the descent. The turned box is 100, -400, 810, 0.
        abc.abcA = metrics.OutlineAscent + flat.Top;
        abc.abcB = static_cast<UINT>(flat.Bottom - flat.Top);
        abc.abcC = -metrics.OutlineDescent - flat.Bottom;
        box = CGlyphBox{abc.abcA, flat.Left - flat.Right, abc.abcA + static_cast<int>(abc.abcB), 0};
    }
    codeAdvances.Add(ch, abc);
    codeBoxes.Add(ch, box);
}

void CPdfRenderFont::GetGlyphMetrics(char16_t ch, ABC& abc, CGlyphBox& box)
{
    KV_ASSERT(own.Vertical);
    KV_ASSERT(primary && second && primary->GetHandle() != nullptr && second->GetHandle() != nullptr);
    if (glyphAdvances.Has(ch)) {
        abc = glyphAdvances.Get(ch);
        box = glyphBoxes.Get(ch);
        return;
    }
    // A character without a glyph keeps these zeros, and they are stored too, so it is not looked
    // up again.
    abc = ABC{0, 0, 0};
    box = CGlyphBox{};
    // The '@' font gives the upright form of a CJK character; the plain font
    // measures whatever glyph was found.
    const int index = GetCharGlyphIndex(ch, IsCharInKnownScripts(ch));
    if (index >= 0) {
        MeasureWide(second->GetHandle(), static_cast<UINT>(index), true, abc, box);
    }
    glyphAdvances.Add(ch, abc);
    glyphBoxes.Add(ch, box);
}

// The extent is the whole advance, side bearings included, so it goes into B with A and C at 0. It
// tells nothing about where the ink lies, and the result is not stored.
ABC CPdfRenderFont::GetCharExtent(char16_t ch)
{
    CSelectFont select(DC(), primary->GetHandle());
    SIZE size{};
    const char16_t text[1] = {ch};
    KV_ASSERT(GetTextExtentPoint32W(DC(), text, 1, &size));
    return ABC{0, static_cast<UINT>(size.cx), 0};
}

// A horizontal font has only primary; in a vertical one primary is the '@' face and second the
// plain one. The flag makes GDI mark a missing character with 0xFFFF instead of giving the default
// glyph, and that becomes -1.
int CPdfRenderFont::GetCharGlyphIndex(char16_t ch, bool fromAtFont)
{
    KV_ASSERT(!fromAtFont || own.Vertical);
    HFONT font = fromAtFont || !own.Vertical ? primary->GetHandle() : second->GetHandle();
    CSelectFont select(DC(), font);
    const char16_t text[1] = {ch};
    WORD glyph = 0;
    if (GetGlyphIndicesW(DC(), text, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || glyph == 0xFFFF) {
        return -1;
    }
    return glyph;
}

// ----- Font data -----------------------------------------------------------------------

std::vector<unsigned char> CPdfRenderFont::GetFontFileData()
{
    CSelectFont select(DC(), primary->GetHandle());
    // Table tag 0 with offset 0 stands for the whole file, and a null buffer asks only for its
    // size.
    const DWORD size = GetFontData(DC(), 0, 0, nullptr, 0);
    if (size == 0 || size == GDI_ERROR || size > 0x7FFFFFFF) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    std::vector<unsigned char> data(size);
    KV_ASSERT(GetFontData(DC(), 0, 0, data.data(), size) == size);
    // A Type 1 face reaches the Type 1 parser in PFB segments, whether its
    // file is a PFB, a PFA or a raw .t1 file.
    if (data[0] == 0x80 || (size >= 2 && data[0] == '%' && data[1] == '!')) {
        ConvertType1ToPfb(data);
    }
    return data;
}

// Tag 0 reads from the whole file, and length 0 means everything from offset on. A table that GDI
// does not give is an ordinary case and returns an empty vector, while failing to read the file
// itself is an error.
std::vector<unsigned char> CPdfRenderFont::GetFontTableData(DWORD tag, int offset, int length)
{
    KV_ASSERT(offset >= 0 && length >= 0);
    CSelectFont select(DC(), primary->GetHandle());
    if (length != 0) {
        // A part of known length is read in one call, which gives as many
        // bytes as there are up to length: the parser reads a font's header
        // and directory this way, and asking for the size first read the
        // whole file once more each time.
        std::vector<unsigned char> data(static_cast<std::size_t>(length));
        const DWORD read = GetFontData(DC(), tag, static_cast<DWORD>(offset), data.data(), static_cast<DWORD>(length));
        if (read == GDI_ERROR && tag != 0) {
            return {};
        }
        if (read == GDI_ERROR || (read == 0 && tag == 0)) {
            KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
        }
        KV_ASSERT(read <= static_cast<DWORD>(length));
        // The result may be shorter than asked: with 8 bytes left, a request for 12 returns 8.
        // Callers must go by its size.
        data.resize(read);
        return data;
    }
    DWORD size = GetFontData(DC(), tag, static_cast<DWORD>(offset), nullptr, 0);
    if (size == GDI_ERROR && tag != 0) {
        return {};
    }
    if (size == GDI_ERROR || (size == 0 && tag == 0)) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    if (length != 0 && static_cast<DWORD>(length) <= size) {
        size = static_cast<DWORD>(length);
    }
    std::vector<unsigned char> data(size);
    // Only an empty rest of a table gets here, as tag 0 was refused above. A further call with a
    // zero length would ask for the size again, not read.
    if (size == 0) {
        return data;
    }
    const DWORD read = GetFontData(DC(), tag, static_cast<DWORD>(offset), data.data(), size);
    if (read == GDI_ERROR) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    KV_ASSERT(read == size);
    return data;
}

// ----- The font list ---------------------------------------------------------------------

CFontRender::CFontRender() : dc(CreateCompatibleDC(nullptr))
{
    KV_ASSERT(dc.Get() != nullptr);
    // One logical unit is one pixel in this mode, which the font height of 1000 in MakeLogFont
    // counts on.
    SetMapMode(dc.Get(), MM_TEXT);
}

CFontRender::~CFontRender()
{
    // Members are destroyed in reverse order of declaration, dc before fonts. The fonts hold the
    // address of dc, so they are deleted here while it still exists.
    fonts.DeleteAt(0, fonts.Size());
}

// A refused description is not remembered, so asking for it again tries GDI again.
CPdfRenderFont* CFontRender::GetOrCreateFont(const CPdfFontDescription& description)
{
    for (CPdfRenderFont* font : fonts) {
        if (font != nullptr && (font->GetRequest() == description || font->MatchesDescription(description))) {
            return font;
        }
    }
    return CreateFont(description);
}

CPdfRenderFont* CFontRender::CreateFont(const CPdfFontDescription& description)
{
    KV::CMemoryManagerSwitcher scope(nullptr);
    auto font = std::make_unique<CPdfRenderFont>(description);
    // A CJK collection is made with GDI's default character set.
    if (!CodePages::IsValidId(static_cast<int>(description.CodePage))) {
        font->SetCodePage(0);
    }
    if (!font->Init(&dc)) {
        return nullptr;
    }
    // Set back only after Init, which must see 0, and before the font joins the list, so that
    // later searches meet the code page that was requested.
    font->SetCodePage(description.CodePage);
    // The pointer is released only after Add, so if Add throws, the font is still deleted.
    fonts.Add(font.get());
    return font.release();
}

bool IsCharInKnownScripts(char16_t ch)
{
    // GetUnicodeCharBox turns the characters that fail this test, and GetGlyphMetrics takes those
    // that pass it from the '@' face. Changing the ranges moves both.
    return ExportTools::IsInCjkUnicodeBlock(ch);
}
