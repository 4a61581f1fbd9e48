// System metrics from the desktop's style and screen, fonts between Qt and
// font descriptions, and text drawn in a rectangle.
#include "WinFontFallback.h"
#include "WindowPrivate.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <vector>

namespace {

// Answers system metrics from the Qt application's style and primary screen, with fixed values
// where there is none, converts between QFont and LOGFONTW, and draws text in a rectangle.
// DrawTextW first turns the text into lines, with prefix marks removed and words wrapped, and then
// either measures them or places and draws them one by one. Measuring and drawing go through the
// same device context, so the line breaks match the font that is drawn.
QStyle* desktopStyle()
{
    // Only a QApplication has a widget style; a plain QGuiApplication or QCoreApplication fails
    // the cast and counts as having none.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? QApplication::style() : nullptr;
}

int styleMetric(QStyle::PixelMetric metric, int classic)
{
    QStyle* style = desktopStyle();
    return style == nullptr ? classic : style->pixelMetric(metric);
}

QSize screenSize()
{
    QScreen* screen = qGuiApp == nullptr ? nullptr : QGuiApplication::primaryScreen();
    return screen == nullptr ? QSize(1920, 1080) : screen->geometry().size();
}

} // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return screenSize().width();
    case SM_CYSCREEN: return screenSize().height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return styleMetric(QStyle::PM_ScrollBarExtent, 17);
    case SM_CYCAPTION: return styleMetric(QStyle::PM_TitleBarHeight, 23);
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return styleMetric(QStyle::PM_DefaultFrameWidth, 2);
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return styleMetric(QStyle::PM_LargeIconSize, 32);
    case SM_CXSMICON:
    case SM_CYSMICON: return styleMetric(QStyle::PM_SmallIconSize, 16);
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU:
        // The menu font's height plus 6, but at least 19: a height of 12 gives 18 and so 19, a
        // height of 16 gives 22.
        return desktopStyle() == nullptr ? 19 : std::max(19, QFontMetrics(QApplication::font("QMenuBar")).height() + 6);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return desktopStyle() == nullptr ? 4 : QApplication::startDragDistance();
    default: return 0;
    }
}

UINT GetDoubleClickTime()
{
    return qGuiApp == nullptr ? 500 : static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

namespace WinQt {

LOGFONTW LogFontOf(const QFont& font)
{
    LOGFONTW log{};
    // pointSizeF is -1 for a font sized in pixels; its pixels become points here so that the next
    // line serves both kinds.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    // Negative marks a character height. Adding 0.5 rounds to the nearest pixel: 10 points are
    // 13.33 pixels, and 13.83 is cut to 13, giving -13.
    log.lfHeight = -static_cast<LONG>(points * 96.0 / 72.0 + 0.5);
    log.lfWeight = font.weight();
    log.lfItalic = font.italic() ? 1 : 0;
    log.lfUnderline = font.underline() ? 1 : 0;
    log.lfStrikeOut = font.strikeOut() ? 1 : 0;
    log.lfCharSet = DEFAULT_CHARSET;
    const QString family = font.family();
    // The structure starts zero-filled, so stopping one short of LF_FACESIZE leaves a terminating
    // null after a long name.
    for (int i = 0; i < family.size() && i < LF_FACESIZE - 1; ++i) {
        log.lfFaceName[i] = family.at(i).unicode();
    }
    return log;
}

QFont FontOf(const LOGFONTW& log)
{
    // A Windows family that is not installed is named by its metric-compatible
    // stand-in, the face the text is drawn with anyway: Qt finds that face at
    // once, where a family it lacks costs it a sort of every installed face
    // for its fallbacks, each time the font is used with another script.
    const std::u16string face(log.lfFaceName, std::find(log.lfFaceName, log.lfFaceName + LF_FACESIZE, u'\0'));
    const std::u16string standIn = MetricCompatibleStandIn(log);
    QFont font(QString::fromStdU16String(standIn.empty() ? face : standIn));
    // A negative height is the character height; a positive cell height is taken as such.
    const LONG height = log.lfHeight < 0 ? -log.lfHeight : log.lfHeight;
    // A height of 0 asks for the default size, so the font keeps the one it was constructed with.
    if (height > 0) {
        font.setPixelSize(height);
    }
    // Weight 0 means "don't care" and becomes normal; the clamp keeps to the 1 to 1000 that Qt
    // accepts.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(log.lfWeight == 0 ? FW_NORMAL : log.lfWeight, 1, 1000)));
    font.setItalic(log.lfItalic != 0);
    font.setUnderline(log.lfUnderline != 0);
    font.setStrikeOut(log.lfStrikeOut != 0);
    return font;
}

} // namespace WinQt

// ----- Text in a rectangle --------------------------------------------------------------

namespace {

// One line to draw, with the position of its underlined character (-1: none).
struct CTextLine {
    std::u16string text;
    // Counts in the text after its marks are removed, so breaking the line has to shift it.
    int underline = -1;
};

// A negative count measures the whole text; drawLine passes a count to find where a character
// begins and ends.
int widthOf(HDC dc, const std::u16string& text, int count = -1)
{
    SIZE size{0, 0};
    const int length = count < 0 ? static_cast<int>(text.size()) : count;
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    return size.cx;
}

// Removes the prefix marks: "&&" is one "&", "&x" underlines x.
CTextLine withoutPrefixes(const std::u16string& text, bool prefixes)
{
    CTextLine line;
    if (!prefixes) {
        line.text = text;
        return line;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end has nothing to mark and stays as text. With several marks the
        // last one wins. "Sa&ve && go" becomes "Save & go" with underline 2.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') {
                line.underline = static_cast<int>(line.text.size());
            }
        }
        line.text += text[i];
    }
    return line;
}

// Breaks a line between words so that each piece fits the width; a word wider
// than the width stands alone.
void breakWords(HDC dc, const CTextLine& line, int width, std::vector<CTextLine>& lines)
{
    std::size_t start = 0;
    while (start < line.text.size()) {
        std::size_t end = line.text.size();
        // With characters 10 pixels wide and a width of 75, "one two three" (130) is too wide; the
        // blanks at 3 and 7 give 30 and 70, so the first piece is "one two" and "three" follows.
        if (widthOf(dc, line.text.substr(start)) > width) {
            std::size_t fit = start;
            for (std::size_t blank = line.text.find(u' ', start); blank != std::u16string::npos;
                 blank = line.text.find(u' ', blank + 1)) {
                if (widthOf(dc, line.text.substr(start, blank - start)) > width) {
                    break;
                }
                fit = blank;
            }
            // When no blank after start fits, the piece runs to the next blank, or to the end of
            // the line, so an overlong word stays whole and the loop still advances.
            end = fit > start ? fit : line.text.find(u' ', start);
            end = end == std::u16string::npos ? line.text.size() : end;
        }
        CTextLine piece{line.text.substr(start, end - start), -1};
        // The underline goes to the piece that holds its character: position 9 becomes 1 in a
        // piece that starts at 8.
        if (line.underline >= static_cast<int>(start) && line.underline < static_cast<int>(end)) {
            piece.underline = line.underline - static_cast<int>(start);
        }
        lines.push_back(piece);
        start = end;
        // The blanks at a break are dropped, so the next piece begins with a word.
        while (start < line.text.size() && line.text[start] == u' ') {
            ++start;
        }
    }
    // The loop adds nothing for an empty line, which must still take up its height.
    if (line.text.empty()) {
        lines.push_back(line);
    }
}

std::vector<CTextLine> linesOf(HDC dc, const std::u16string& text, const RECT& rect, UINT format)
{
    std::vector<CTextLine> lines;
    const bool prefixes = (format & DT_NOPREFIX) == 0;
    // A single line is neither split at line breaks nor wrapped, so DT_WORDBREAK has no effect
    // with it.
    if ((format & DT_SINGLELINE) != 0) {
        lines.push_back(withoutPrefixes(text, prefixes));
        return lines;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        // Marks are removed line by line, so that each line has its own underline, counted from
        // its own start.
        const CTextLine line = withoutPrefixes(text.substr(start, end == std::u16string::npos ? end : end - start), prefixes);
        if ((format & DT_WORDBREAK) != 0) {
            breakWords(dc, line, rect.right - rect.left, lines);
        } else {
            lines.push_back(line);
        }
        if (end == std::u16string::npos) {
            break;
        }
        // A carriage return and line feed together are one break. After a break at the very end,
        // start equals the text's size, which the searches accept, and an empty last line follows.
        start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void drawLine(HDC dc, const CTextLine& line, int x, int y, const RECT& clip, UINT format, int ascent)
{
    const UINT options = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
    ExtTextOutW(dc, x, y, options, &clip, line.text.c_str(), static_cast<UINT>(line.text.size()), nullptr);
    if (line.underline >= 0) {
        // The edges are the widths of the text before the character and through it: at x 100 with
        // 10 pixels each, position 2 gives 120 to 130.
        const int left = x + widthOf(dc, line.text, line.underline);
        const int right = x + widthOf(dc, line.text, line.underline + 1);
        HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
        // One pixel high, just under the baseline. This relies on y being the top of the line, as
        // the alignment set in DrawTextW makes it.
        const RECT bar{left, y + ascent + 1, right, y + ascent + 2};
        FillRect(dc, &bar, brush);
        DeleteObject(brush);
    }
}

} // namespace

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    TEXTMETRICW metrics{};
    if (text == nullptr || rect == nullptr || !GetTextMetricsW(dc, &metrics)) {
        return 0;
    }
    const std::u16string all = count < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(count));
    const std::vector<CTextLine> lines = linesOf(dc, all, *rect, format);
    const int lineHeight = metrics.tmHeight;
    const int height = lineHeight * static_cast<int>(lines.size());
    // Only the right and bottom edges change. Wrapping has already used the width passed in, so
    // with DT_WORDBREAK the caller must supply one; a single word wider than that still widens the
    // result.
    if ((format & DT_CALCRECT) != 0) {
        int width = 0;
        for (const CTextLine& line : lines) {
            width = std::max(width, widthOf(dc, line.text));
        }
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical placement applies to single lines only; other text starts at the top. A 16-pixel
    // line in a height of 30 starts 7 pixels down.
    if ((format & DT_SINGLELINE) != 0 && (format & DT_VCENTER) != 0) {
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    } else if ((format & DT_SINGLELINE) != 0 && (format & DT_BOTTOM) != 0) {
        y = rect->bottom - lineHeight;
    }
    // The positions below are top left corners whatever the caller's alignment, which is put back
    // after the loop; a return added in between would leave it changed.
    const UINT alignment = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    for (const CTextLine& line : lines) {
        const int width = widthOf(dc, line.text);
        int x = rect->left;
        // Centring wins when both flags are given. A line of 120 in a width of 100 starts at -10
        // and overhangs both sides equally.
        if ((format & DT_CENTER) != 0) {
            x = rect->left + (rect->right - rect->left - width) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect->right - width;
        }
        drawLine(dc, line, x, y, *rect, format, metrics.tmAscent);
        y += lineHeight;
    }
    SetTextAlign(dc, alignment);
    // Counted from the rectangle's top, so the offset of a centred or bottom line is included: 7 +
    // 16 gives 23, where DT_CALCRECT answers 16.
    return y - rect->top;
}
