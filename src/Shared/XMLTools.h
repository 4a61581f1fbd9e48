#pragma once
// Builders of XML text.
//
// Every function returns a new string; callers concatenate the pieces and hand
// the whole text to whatever writes the file. A single line feed (U+000A) comes
// before each opening tag and, where asked, before a closing tag; no carriage
// return and no indentation are ever written. Attribute values and element text
// are escaped (XmlEscape); element and attribute names, integers and the fixed
// enumeration names are written as they are.
//
// The rectangle and size writers take values at 300 dots per inch and scale
// them to the resolution the caller names.
//
// The writers that read a page or the colour of a line or a text stand beside
// the page (Form/XMLFormTools.h).
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Relocation.h"
#include "kv/String.h"
#include "kv/Time.h"

// One attribute of a tag: its name and its (unescaped) value.
class CStringPair {
public:
    CStringPair() = default;
    CStringPair(const KV::CUnicodeString& name, const KV::CUnicodeString& value) : Name(name), Value(value) {}
    // The integer in decimal, with a leading minus sign when negative.
    CStringPair(const KV::CUnicodeString& name, int value);

    KV::CUnicodeString Name;
    KV::CUnicodeString Value;
};

namespace KV {
template <>
struct IsBitwiseMovable<CStringPair> : std::true_type {
};
} // namespace KV

// The attributes of a tag, in the order written.
using CStringPairList = KV::CArray<CStringPair>;

// The two halves of a UTF-16 surrogate pair, which the escaping keeps together
// and never writes alone.
inline bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Escaping of attribute values and element text, in place: the five special
// characters become "&quot;", "&amp;", "&apos;", "&lt;" and "&gt;". Characters
// that XML 1.0 does not allow in a document are dropped: the control characters
// other than tab, line feed and carriage return, surrogates that are not part
// of a pair, and U+FFFE and U+FFFF.
void XmlEscape(KV::CUnicodeString& text);

// Tags.
// A line feed when the flag is true, else the empty string.
KV::CUnicodeString XmlLineBreak(bool lineBreak);
// LF "<name>".
KV::CUnicodeString XmlOpenTag(const KV::CUnicodeString& name);
// [LF] "</name>".
KV::CUnicodeString XmlCloseTag(const KV::CUnicodeString& name, bool lineBreak);
// [LF] "<name/>".
KV::CUnicodeString XmlEmptyTag(const KV::CUnicodeString& name, bool lineBreak);
// LF "<name a="v" ...>" with the attributes in list order; an empty list gives
// the plain opening tag.
KV::CUnicodeString XmlOpenTagWithAttributes(const CStringPairList& attributes, const KV::CUnicodeString& name);
// LF "<name a="v" .../>".
KV::CUnicodeString XmlEmptyTagWithAttributes(const CStringPairList& attributes, const KV::CUnicodeString& name);
KV::CUnicodeString XmlOpenTagWithAttribute(const KV::CUnicodeString& name, const CStringPair& first);
KV::CUnicodeString XmlOpenTagWith2Attributes(const KV::CUnicodeString& name, const CStringPair& first,
    const CStringPair& second);
KV::CUnicodeString XmlOpenTagWith3Attributes(const KV::CUnicodeString& name, const CStringPair& first,
    const CStringPair& second, const CStringPair& third);
// Appends ("minOccurs", minimum) unless the minimum is -1, then ("maxOccurs",
// maximum) unless the maximum is -1.
void AddOccursAttributes(int minimum, CStringPairList& attributes, int maximum);

// Elements.
// LF "<name>" escaped value "</name>".
KV::CUnicodeString XmlTextElement(const KV::CUnicodeString& name, const KV::CUnicodeString& value);
// LF "<name>" decimal integer "</name>".
KV::CUnicodeString XmlIntElement(const KV::CUnicodeString& name, int value);
// XmlTextElement with "true" or "false".
KV::CUnicodeString XmlBoolElement(const KV::CUnicodeString& name, bool value);

// Booleans in XML texts: written "true" or "false"; read from those in any
// letter case or from "1" and "0", with blanks around; false (value untouched)
// for any other text.
KV::CUnicodeString XmlBoolText(bool value);
bool ParseXmlBool(const KV::CUnicodeString& text, bool& value);

// Typed writers.
// A value at 300 dots per inch at another resolution: v × resolution / 300 to
// the nearest integer, exact halves upwards.
int XmlScaleFrom300Dpi(int value, int resolution);
// The empty element "Rect" with the scaled attributes "l", "t", "r", "b".
KV::CUnicodeString XmlRectElement(const KV::CRect& rect, int resolution);
// "Rects" holding one "Rect" per rectangle, in array order.
KV::CUnicodeString XmlRectsElement(const KV::CArray<KV::CRect>& rects, int resolution);
// "Size" holding the scaled "Width" and "Height".
KV::CUnicodeString XmlSizeElement(int width, int height, int resolution);
// "PublishTime" holding "Year", "Month", "Day", "Hour", "Minute", "Second",
// "Millisecond" and "Microsecond" as the time's getters give them (the UTC
// fields of the time; pass CTime::ToLocal() for wall-clock time).
KV::CUnicodeString XmlPublishTimeElement(const KV::CTime& time);
// "Width" then "Style" (the line style's name), without an enclosing element.
KV::CUnicodeString XmlLineStyleElements(int lineStyle, int width);

// The fixed names of the enumerations in the form's XML descriptions; a value
// outside a table is an internal error.
// 0 "Solid", 1 "Dash", 2 "Dot", 3 "None".
KV::CUnicodeString LineStyleName(int lineStyle);
// 0 "White", 1 "LightDropout", 2 "MiddleDropout", 3 "DeepDropout", 4 "Black".
KV::CUnicodeString DropoutColorName(int dropoutColor);
// 0 "EAN13", 1 "EAN8", 2 "CODE128", 3 "Undefined".
KV::CUnicodeString BarcodeTypeName(int barcodeType);
// 0 "Top", 8 "Bottom", 24 "BaseLine".
KV::CUnicodeString VerticalAlignmentName(int alignment);
// 0 "LeftJustified", 2 "RightJustified", 4 "Justified", 6 "Centered".
KV::CUnicodeString HorizontalAlignmentName(int alignment);
// 0 "LeftToRight", 1 "BottomToTop", 2 "TopToBottom".
KV::CUnicodeString OrientationName(int orientation);
// The same names for text orientations as the XML form description and the
// formatted-text description write and read them. The parse compares exactly
// (case-sensitively) and leaves the code untouched for another name.
KV::CUnicodeString GetTextOrientationXmlName(int orientation);
bool ParseTextOrientationXmlName(const KV::CUnicodeString& name, int& orientation);
// Accepts 0, 1 and 2 as they are; false (code untouched) for other values.
bool TextOrientationFromInt(int value, int& orientation);
KV::CUnicodeString TextDirectionName(int direction);
