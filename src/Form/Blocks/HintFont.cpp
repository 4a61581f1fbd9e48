// The font size of a hint text fitted to a box.
#include "Form/Blocks/HintFont.h"
#include "Shared/EmbeddedFont.h"

#include "Form/FormatInfo.h"
#include "Shared/GDITools.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "wex/Gdi.h"

#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>

// Turns a character format into a GDI font description and finds the point size at which a hint
// fills its box. The two conversions serve callers that prepare the input: one fills the LOGFONTW,
// the other brings page units to points. The fitting then creates that font at the box's
// proportions, measures it and scales the result.
void MakeLogFontFromTextFormat(const ICharFormatInfo& charFormat, const ITextFormatInfo& textFormat, LOGFONTW& log,
    HDC dc, int num, int den)
{
    log = LOGFONTW{};
    const KV::CUnicodeString& name = FaceToDraw(charFormat.GetFontName());
    const int nameLength = std::min(name.Length(), LF_FACESIZE - 1);
    std::copy(name.Ptr(), name.Ptr() + nameLength, log.lfFaceName);
    log.lfHeight = FontHeightFromPointsRounded(dc, charFormat.GetFontSize(), num, den);
    log.lfWeight = IsFontBold(&charFormat) ? FW_BOLD : FW_NORMAL;
    log.lfItalic = IsFontItalic(&charFormat) ? 1 : 0;
    log.lfUnderline = IsFontUnderline(&charFormat) ? 1 : 0;
    log.lfStrikeOut = IsFontStrikeOut(&charFormat) ? 1 : 0;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfEscapement = EscapementOfRotation(textFormat.GetOrientation());
    log.lfOrientation = log.lfEscapement;
}

int PageUnitsToPoints(int value, int resolution)
{
    KV_ASSERT(resolution > 0);
    // Widened to 64 bits before use, since 72 times a large length can exceed an int. At 300 dots
    // per inch, 101 units give 7272 / 300 = 24.24 and so 25 points, while -101 gives -24.
    const std::int64_t points = 72 * static_cast<std::int64_t>(value);
    return static_cast<int>(points > 0 ? (points + resolution - 1) / resolution : points / resolution);
}

int FitFontSizeToBox(LOGFONTW log, int width, int height, int keptSize)
{
    // A mend: a box no wider (or higher) than its frame lines leaves nothing
    // to fit into, and the size would be divided by zero.
    if (width <= 0 || height <= 0) {
        return keptSize;
    }
    log.lfHeight = height;
    log.lfWidth = width;
    WEX::CMemoryDC dc;
    WEX::CFont font;
    if (!font.CreateFontIndirectW(&log)) {
        return keptSize;
    }
    // Declared after dc and font, so it is destroyed before both of them.
    WEX::CGdiObjectSwitcher select(dc, font);
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) {
        return keptSize;
    }
    const std::int64_t product = static_cast<std::int64_t>(height) * metrics.tmAveCharWidth;
    // Adding half the width rounds to nearest: height 20, width 100 and a measured average of 95
    // give (1900 + 50) / 100 = 19.
    std::int64_t size = (product + width / 2) / width;
    size = std::min<std::int64_t>(size, metrics.tmHeight - metrics.tmInternalLeading);
    return static_cast<int>(std::clamp<std::int64_t>(size, MinFontSize, MaxFontSize));
}
