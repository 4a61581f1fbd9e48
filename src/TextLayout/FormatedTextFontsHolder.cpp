// The font cache of a layout or drawing pass (see the header).
#include "TextLayout/FormatedTextFontsHolder.h"
#include "Shared/EmbeddedFont.h"

#include "TextLayout/FormatedText.h"

#include "Shared/GDITools.h"
#include "kv/Errors.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// The escapement of a whole-text orientation, in tenths of a degree.
LONG escapementOf(int orientation)
{
    KV_ASSERT(orientation >= TO_LeftToRight && orientation <= TO_TopToBottom);
    return EscapementOfRotation(orientation);
}

// Units after the terminating zero are ignored, so leftovers behind it cannot make two equal names
// differ. A name that fills all LF_FACESIZE units without a zero is compared to the array's end
// and no further.
bool sameFaceName(const WCHAR* a, const WCHAR* b)
{
    for (int i = 0; i < LF_FACESIZE; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        if (a[i] == 0) {
            return true;
        }
    }
    return true;
}

// The average character width of a font as the device context measures it.
LONG averageCharWidth(HDC dc, const LOGFONTW& log)
{
    WEX::CFont font;
    if (!font.CreateFontIndirectW(&log)) {
        throw KV::CMemoryException();
    }
    // Without a device context the font is measured on the screen.
    std::unique_ptr<WEX::CMemoryDC> screen;
    if (dc == nullptr) {
        // The pointer is declared outside this block so that the screen context lives until the
        // metrics have been read.
        screen = std::make_unique<WEX::CMemoryDC>();
        dc = *screen;
    }
    // Declared after font and screen, so it is destroyed before them, while both still exist.
    WEX::CGdiObjectSwitcher select(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    return metrics.tmAveCharWidth;
}

} // namespace

LOGFONTW MakeLogFont(HDC dc, const ICharFormatInfo& format, int orientation, int scaleNumerator, int scaleDenominator)
{
    LOGFONTW log{};
    const KV::CUnicodeString& name = FaceToDraw(format.GetFontName());
    // One unit is held back for the terminating zero, which the zeroed log already contains, so a
    // longer name is cut but stays terminated.
    const int length = std::min(name.Length(), LF_FACESIZE - 1);
    std::copy(name.Ptr(), name.Ptr() + length, log.lfFaceName);
    log.lfHeight = FontHeightFromPointsRounded(dc, format.GetFontSize(), scaleNumerator, scaleDenominator);
    log.lfItalic = IsFontItalic(&format) ? 1 : 0;
    log.lfWeight = IsFontBold(&format) ? FW_BOLD : FW_NORMAL;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfQuality = CLEARTYPE_QUALITY;
    log.lfEscapement = escapementOf(orientation);
    log.lfOrientation = log.lfEscapement;
    return log;
}

// Compared field by field, since a comparison of raw bytes would also see the units behind the
// face name's zero.
bool IsSameLogFont(const LOGFONTW& a, const LOGFONTW& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
           a.lfPitchAndFamily == b.lfPitchAndFamily && sameFaceName(a.lfFaceName, b.lfFaceName);
}

CFormatedTextFontsHolder::CFormatedTextFontsHolder(HDC dc, int scaleNumerator, int scaleDenominator, int orientation)
    : dc(dc), numerator(scaleNumerator), denominator(scaleDenominator), orientation(orientation)
{
}

CFormatedTextFontsHolder::~CFormatedTextFontsHolder() = default;

// The reference points into a vector that grows when a new logical font is added, so copy the
// value before asking for another character.
const LOGFONTW& CFormatedTextFontsHolder::GetLogFont(const CFormatedChar* character)
{
    return logFonts[IndexOf(character)];
}

WEX::CFont* CFormatedTextFontsHolder::GetFont(const CFormatedChar* character)
{
    // Growth of the vector moves only the owning pointers, so fonts handed out earlier keep their
    // addresses.
    return fonts[IndexOf(character)].get();
}

WEX::CFont* CFormatedTextFontsHolder::GetFont(const CFormatedChar* character, const KV::CUnicodeString& face)
{
    if (face.IsEmpty()) {
        return GetFont(character);
    }
    // A copy, so the stored entry keeps its own face. A width set for the format's scale is
    // carried over as measured with the format's face.
    LOGFONTW log = GetLogFont(character);
    // Without clearing, a shorter face would keep the old tail: "xyz" copied over "abcdef" would
    // read "xyzdef".
    std::fill(std::begin(log.lfFaceName), std::end(log.lfFaceName), WCHAR{0});
    const int length = std::min(face.Length(), LF_FACESIZE - 1);
    std::copy(face.Ptr(), face.Ptr() + length, log.lfFaceName);
    return fonts[IndexOfLogFont(log)].get();
}

// Measured widths stay along with the fonts, so a character seen again with an unchanged format
// costs lookups but no new GDI font.
void CFormatedTextFontsHolder::ForgetCharacters()
{
    // A fresh table rather than clear(): clearing keeps the buckets of a long
    // text and costs their count on every later pass.
    std::unordered_map<const CFormatedChar*, int>().swap(characters);
}

int CFormatedTextFontsHolder::IndexOf(const CFormatedChar* character)
{
    KV_ASSERT(character != nullptr);
    auto found = characters.find(character);
    if (found == characters.end()) {
        AddFormat(character);
        found = characters.find(character);
        KV_ASSERT(found != characters.end());
    }
    KV_ASSERT(found->second >= 0 && found->second < static_cast<int>(fonts.size()));
    return found->second;
}

void CFormatedTextFontsHolder::AddFormat(const CFormatedChar* character)
{
    const ICharFormatInfo* format = character->GetCharFormat();
    KV_ASSERT(format != nullptr);
    LOGFONTW log = MakeLogFont(dc, *format, orientation, numerator, denominator);
    // At scale 100 the width stays 0, which lets GDI choose the font's natural width. ScaledWidth
    // must get log while its width is still 0, because it measures the unscaled font and uses that
    // log as its key.
    if (format->GetScale() != 100) {
        log.lfWidth = ScaledWidth(log, format->GetScale());
    }
    // Since C++17 the right side is evaluated first, so a font that cannot be made throws before
    // the character gets an entry.
    characters[character] = IndexOfLogFont(log);
}

int CFormatedTextFontsHolder::IndexOfLogFont(const LOGFONTW& log)
{
    auto equal = std::find_if(logFonts.begin(), logFonts.end(), [&](const LOGFONTW& stored) { return IsSameLogFont(stored, log); });
    if (equal != logFonts.end()) {
        return static_cast<int>(equal - logFonts.begin());
    }
    KV_ASSERT(logFonts.size() == fonts.size());
    auto font = std::make_unique<WEX::CFont>();
    // The font is made before either table grows, so a failure here leaves them parallel.
    if (!font->CreateFontIndirectW(&log)) {
        throw KV::CMemoryException();
    }
    logFonts.push_back(log);
    fonts.push_back(std::move(font));
    return static_cast<int>(fonts.size()) - 1;
}

LONG CFormatedTextFontsHolder::ScaledWidth(const LOGFONTW& log, int scale)
{
    for (const CMeasuredWidth& measured : widths) {
        if (measured.scale == scale && IsSameLogFont(measured.log, log)) {
            return measured.width;
        }
    }
    // The fraction is cut off: an average width of 7 at scale 150 gives 10.5, stored as 10.
    const LONG width = static_cast<LONG>(scale * 0.01 * averageCharWidth(dc, log));
    widths.push_back(CMeasuredWidth{log, scale, width});
    return width;
}
