/*
 * Builds XML text by joining small strings: tag builders supply the markup, element writers put a
 * value between an open and a close tag, and the typed writers nest those elements. Text and
 * attribute values pass through XmlEscape on the way, while integers go straight from number to
 * digits. Enumeration codes are turned into names by a search in constant tables, and the
 * orientation parser reads one of these tables the other way round. No state is kept between
 * calls, so callers decide the order and balance of the tags.
 */
#include "XMLTools.h"

#include "kv/Errors.h"

#include <cstdint>
#include <limits>
#include <numeric>

using KV::CUnicodeString;

namespace {

// XmlLineBreak passes the address of this one unit with a length of 1; no terminating zero follows
// it, so it must not be used as a string without that length.
const char16_t lineFeed = u'\n';

// Whether a single code unit outside a surrogate pair may stand in an XML 1.0
// document.
bool isAllowedUnit(char16_t ch)
{
    if (ch < 0x20) {
        return ch == u'\t' || ch == u'\n' || ch == u'\r';
    }
    // Surrogates (0xD800 to 0xDFFF) pass this test, so the caller has to deal with them first.
    return ch != 0xFFFE && ch != 0xFFFF;
}

CUnicodeString escaped(const CUnicodeString& value)
{
    // XmlEscape rewrites its argument, so it is given a copy and the caller's string stays as it
    // was.
    CUnicodeString text(value);
    XmlEscape(text);
    return text;
}

// " name="value"" for each pair.
CUnicodeString attributeText(const CStringPairList& attributes)
{
    CUnicodeString text;
    for (const CStringPair& pair : attributes) {
        // The space goes before each pair, so the result can be joined directly to the tag name,
        // and an empty list adds nothing.
        text += u' ';
        text += pair.Name;
        text += u"=\"";
        text += escaped(pair.Value);
        text += u'"';
    }
    return text;
}

// The name of a value in a table of (value, name) rows; an unknown value is an
// internal error.
struct CNameRow {
    int value;
    const char16_t* name;
};

// N is deduced from the table, so a new row needs no count to be kept in step.
template <std::size_t N>
CUnicodeString nameOf(const CNameRow (&table)[N], int value)
{
    for (const CNameRow& row : table) {
        if (row.value == value) {
            return CUnicodeString(row.name);
        }
    }
    // No value is returned after the search, so control must not go on past this line.
    KV_INTERNAL_ERROR();
}

const CNameRow lineStyleNames[] = {{0, u"Solid"}, {1, u"Dash"}, {2, u"Dot"}, {3, u"None"}};
const CNameRow dropoutColorNames[] = {
    {0, u"White"}, {1, u"LightDropout"}, {2, u"MiddleDropout"}, {3, u"DeepDropout"}, {4, u"Black"}};
const CNameRow barcodeTypeNames[] = {{0, u"EAN13"}, {1, u"EAN8"}, {2, u"CODE128"}, {3, u"Undefined"}};
// The codes have gaps, which is why nameOf compares values and does not index: 24 finds the third
// row.
const CNameRow verticalAlignmentNames[] = {{0, u"Top"}, {8, u"Bottom"}, {24, u"BaseLine"}};
const CNameRow horizontalAlignmentNames[] = {
    {0, u"LeftJustified"}, {2, u"RightJustified"}, {4, u"Justified"}, {6, u"Centered"}};
// Shared by orientation and text direction names and by the parser, so a changed name alters both
// writing and reading.
const CNameRow directionNames[] = {{0, u"LeftToRight"}, {1, u"BottomToTop"}, {2, u"TopToBottom"}};

} // namespace

CStringPair::CStringPair(const CUnicodeString& name, int value) : Name(name), Value(KV::UnicodeStr(value))
{
}

// Apply it once per value: a second pass would escape the ampersands of the first, turning "&lt;"
// into "&amp;lt;".
void XmlEscape(CUnicodeString& text)
{
    const int length = text.Length();
    CUnicodeString result;
    bool changed = false;
    for (int i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        switch (ch) {
        case u'"':
            result += u"&quot;";
            changed = true;
            // Goes on with the next unit of the loop; a break would leave only the switch, and the
            // raw character would be appended too.
            continue;
        case u'&':
            result += u"&amp;";
            changed = true;
            continue;
        case u'\'':
            result += u"&apos;";
            changed = true;
            continue;
        case u'<':
            result += u"&lt;";
            changed = true;
            continue;
        case u'>':
            result += u"&gt;";
            changed = true;
            continue;
        default:
            break;
        }
        // Both halves are copied and the index moves past the low one; otherwise the next round
        // would see it as a lone surrogate and drop it. The length test keeps a high surrogate at
        // the very end from reading beyond the text.
        if (IsHighSurrogate(ch) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            result += ch;
            result += text[i + 1];
            ++i;
            continue;
        }
        if (IsHighSurrogate(ch) || IsLowSurrogate(ch) || !isAllowedUnit(ch)) {
            // A character no XML reader accepts: leaving it would make the whole
            // document unreadable.
            changed = true;
            continue;
        }
        result += ch;
    }
    if (changed) {
        text = result;
    }
}

CUnicodeString XmlLineBreak(bool lineBreak)
{
    return lineBreak ? CUnicodeString(&lineFeed, 1) : CUnicodeString();
}

CUnicodeString XmlOpenTag(const CUnicodeString& name)
{
    return u"\n<" + name + u'>';
}

CUnicodeString XmlCloseTag(const CUnicodeString& name, bool lineBreak)
{
    return XmlLineBreak(lineBreak) + u"</" + name + u'>';
}

CUnicodeString XmlEmptyTag(const CUnicodeString& name, bool lineBreak)
{
    return XmlLineBreak(lineBreak) + u"<" + name + u"/>";
}

CUnicodeString XmlOpenTagWithAttributes(const CStringPairList& attributes, const CUnicodeString& name)
{
    return u"\n<" + name + attributeText(attributes) + u'>';
}

CUnicodeString XmlEmptyTagWithAttributes(const CStringPairList& attributes, const CUnicodeString& name)
{
    return u"\n<" + name + attributeText(attributes) + u"/>";
}

CUnicodeString XmlOpenTagWithAttribute(const CUnicodeString& name, const CStringPair& first)
{
    CStringPairList attributes;
    attributes.Add(first);
    return XmlOpenTagWithAttributes(attributes, name);
}

CUnicodeString XmlOpenTagWith2Attributes(const CUnicodeString& name, const CStringPair& first,
    const CStringPair& second)
{
    CStringPairList attributes;
    attributes.Add(first);
    attributes.Add(second);
    return XmlOpenTagWithAttributes(attributes, name);
}

CUnicodeString XmlOpenTagWith3Attributes(const CUnicodeString& name, const CStringPair& first,
    const CStringPair& second, const CStringPair& third)
{
    CStringPairList attributes;
    attributes.Add(first);
    attributes.Add(second);
    attributes.Add(third);
    return XmlOpenTagWithAttributes(attributes, name);
}

void AddOccursAttributes(int minimum, CStringPairList& attributes, int maximum)
{
    // Only -1 leaves an attribute out; zero is written. Limits 0 and -1 append just minOccurs="0".
    if (minimum != -1) {
        attributes.Add(CStringPair(u"minOccurs", minimum));
    }
    if (maximum != -1) {
        attributes.Add(CStringPair(u"maxOccurs", maximum));
    }
}

CUnicodeString XmlTextElement(const CUnicodeString& name, const CUnicodeString& value)
{
    // No line feed before the closing tag, since it would become part of the element's value.
    return XmlOpenTag(name) + escaped(value) + XmlCloseTag(name, false);
}

CUnicodeString XmlIntElement(const CUnicodeString& name, int value)
{
    return XmlOpenTag(name) + KV::UnicodeStr(value) + XmlCloseTag(name, false);
}

CUnicodeString XmlBoolElement(const CUnicodeString& name, bool value)
{
    return XmlTextElement(name, XmlBoolText(value));
}

CUnicodeString XmlBoolText(bool value)
{
    return CUnicodeString(value ? u"true" : u"false");
}

bool ParseXmlBool(const CUnicodeString& text, bool& value)
{
    // The result tells whether the text was recognised, not what it says: " 0 " gives true and
    // sets the value to false.
    CUnicodeString trimmed(text);
    trimmed.Trim();
    if (trimmed.CmpNoCase(CUnicodeString(u"true")) == 0 || trimmed == u"1") {
        value = true;
        return true;
    }
    if (trimmed.CmpNoCase(CUnicodeString(u"false")) == 0 || trimmed == u"0") {
        value = false;
        return true;
    }
    return false;
}

int XmlScaleFrom300Dpi(int value, int resolution)
{
    // Most pages are at 300 dots per inch, where the scale is one: a form's
    // description holds a few coordinates for every block.
    if (resolution == 300) {
        return value;
    }
    // The scale resolution/300, reduced, so that the rounding below sees the
    // same fraction for every resolution that reduces alike.
    const std::int64_t divisor = std::gcd(static_cast<std::int64_t>(resolution), std::int64_t{300});
    const std::int64_t numerator = static_cast<std::int64_t>(value) * (resolution / divisor);
    const std::int64_t denominator = 300 / divisor;
    // Adding half the denominator turns rounding into a floor: at 150 dots per inch, 1 becomes 1
    // and -1 becomes 0. An odd denominator has no exact halves, so cutting its half down does no
    // harm.
    std::int64_t shifted = numerator + denominator / 2;
    std::int64_t result = shifted / denominator;
    // Division truncates towards zero, so a negative quotient with a remainder is one too high.
    // For -1 at 200 dots per inch the shifted sum is -1, the quotient 0 and the result -1.
    if (shifted % denominator != 0 && shifted < 0) {
        --result; // floor, also for negative values
    }
    // Resolutions above 300 enlarge the value, so the 64-bit result may not fit an int: 2000000000
    // at 600 would give 4000000000.
    KV_ASSERT(result >= std::numeric_limits<int>::min() && result <= std::numeric_limits<int>::max());
    return static_cast<int>(result);
}

CUnicodeString XmlRectElement(const KV::CRect& rect, int resolution)
{
    CStringPairList attributes;
    // Each edge is rounded on its own, so the written width can differ from the scaled width: at
    // 150 dots per inch, edges 1 and 4 become 1 and 2, while a width of 3 becomes 2.
    attributes.Add(CStringPair(u"l", XmlScaleFrom300Dpi(rect.left, resolution)));
    attributes.Add(CStringPair(u"t", XmlScaleFrom300Dpi(rect.top, resolution)));
    attributes.Add(CStringPair(u"r", XmlScaleFrom300Dpi(rect.right, resolution)));
    attributes.Add(CStringPair(u"b", XmlScaleFrom300Dpi(rect.bottom, resolution)));
    return XmlEmptyTagWithAttributes(attributes, u"Rect");
}

CUnicodeString XmlRectsElement(const KV::CArray<KV::CRect>& rects, int resolution)
{
    // An empty array still gives an opening and a closing tag on separate lines, not an empty tag.
    CUnicodeString text = XmlOpenTag(u"Rects");
    for (const KV::CRect& rect : rects) {
        text += XmlRectElement(rect, resolution);
    }
    text += XmlCloseTag(u"Rects", true);
    return text;
}

CUnicodeString XmlSizeElement(int width, int height, int resolution)
{
    return XmlOpenTag(u"Size") + XmlIntElement(u"Width", XmlScaleFrom300Dpi(width, resolution)) +
        XmlIntElement(u"Height", XmlScaleFrom300Dpi(height, resolution)) + XmlCloseTag(u"Size", true);
}

CUnicodeString XmlPublishTimeElement(const KV::CTime& time)
{
    CUnicodeString text = XmlOpenTag(u"PublishTime");
    text += XmlIntElement(u"Year", time.GetYear());
    text += XmlIntElement(u"Month", time.GetMonth());
    text += XmlIntElement(u"Day", time.GetDay());
    text += XmlIntElement(u"Hour", time.GetHour());
    text += XmlIntElement(u"Minute", time.GetMinute());
    text += XmlIntElement(u"Second", time.GetSecond());
    text += XmlIntElement(u"Millisecond", time.GetMillisecond());
    text += XmlIntElement(u"Microsecond", time.GetMicrosecond());
    text += XmlCloseTag(u"PublishTime", true);
    return text;
}

CUnicodeString XmlLineStyleElements(int lineStyle, int width)
{
    // The width is written as given, without the resolution scaling of the rectangle and size
    // writers.
    return XmlIntElement(u"Width", width) + XmlTextElement(u"Style", LineStyleName(lineStyle));
}

CUnicodeString LineStyleName(int lineStyle)
{
    return nameOf(lineStyleNames, lineStyle);
}

CUnicodeString DropoutColorName(int dropoutColor)
{
    return nameOf(dropoutColorNames, dropoutColor);
}

CUnicodeString BarcodeTypeName(int barcodeType)
{
    return nameOf(barcodeTypeNames, barcodeType);
}

CUnicodeString VerticalAlignmentName(int alignment)
{
    return nameOf(verticalAlignmentNames, alignment);
}

CUnicodeString HorizontalAlignmentName(int alignment)
{
    return nameOf(horizontalAlignmentNames, alignment);
}

CUnicodeString OrientationName(int orientation)
{
    return nameOf(directionNames, orientation);
}

CUnicodeString TextDirectionName(int direction)
{
    return nameOf(directionNames, direction);
}

CUnicodeString GetTextOrientationXmlName(int orientation)
{
    return nameOf(directionNames, orientation);
}

bool ParseTextOrientationXmlName(const CUnicodeString& name, int& orientation)
{
    // Reverses GetTextOrientationXmlName over the same rows: "BottomToTop" gives 1. An unknown
    // name is reported by the result, whereas an unknown code in nameOf is an internal error.
    for (const CNameRow& row : directionNames) {
        if (name == row.name) {
            orientation = row.value;
            return true;
        }
    }
    return false;
}

bool TextOrientationFromInt(int value, int& orientation)
{
    // These bounds must match the codes in directionNames, so that an accepted value always has a
    // name.
    if (value < 0 || value > 2) {
        return false;
    }
    orientation = value;
    return true;
}
