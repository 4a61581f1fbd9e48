// The value tables of the XML form description (see XvmValueTables.h).
#include "FormFile/Xvm/XvmValueTables.h"

#include "kv/Errors.h"

#include <cstddef>
#include <unordered_map>

using KV::CUnicodeString;

namespace {

// Raised with the offending name by the strict parse functions, all but those for date order and
// year size. Nothing in the tables falls back silently when this is used.
const KV::CError errUnknownValue("ERR_XML_UNKNOWN_VALUE");
// Raised only for the two date settings, date order and year size, so that a bad date format is
// told apart from other bad values.
const KV::CError errUnknownDateFormat("ERR_XML_UNKNOWN_DATE_FORMAT");

// One row of a table whose codes have gaps, where the position in the array can't serve as the
// code.
struct CCodeName {
    int code;
    const char16_t* name;
};

// The string of a name of the tables, made once a thread and handed out as
// it is: a form's description writes a few names for each of its thousands
// of blocks, and a new string (or even a copy) for each cost more than the
// rest of writing it.
const CUnicodeString& keptName(const char16_t* name)
{
    // Keyed by the address of the literal, not by its text, so a look-up compares no characters. A
    // name passed here must therefore live unchanged as long as the thread; a temporary buffer
    // reused for another text would get the old string back. Being per thread, the map needs no
    // lock.
    thread_local std::unordered_map<const char16_t*, CUnicodeString> kept;
    CUnicodeString& text = kept[name];
    // An empty string means the look-up has just made the entry; it is filled on this first use
    // only.
    if (text.IsEmpty()) {
        text = CUnicodeString(name);
    }
    // The reference stays good while the map grows, since an unordered_map never moves its
    // elements, but it ends with the thread that asked for it.
    return text;
}

// For tables whose code is the position. N comes from the array itself, so the range check follows
// a table that grows.
template <std::size_t N>
const CUnicodeString& nameOf(const char16_t* const (&names)[N], int code)
{
    KV_ASSERT(code >= 0 && code < static_cast<int>(N));
    return keptName(names[code]);
}

// The code of the name, -1 when the table lacks it.
template <std::size_t N>
int findName(const char16_t* const (&names)[N], const CUnicodeString& name, bool noCase = false)
{
    // The position of the match is the code: "Dot" in lineStyleNames gives 2.
    for (std::size_t i = 0; i < N; ++i) {
        const CUnicodeString entry(names[i]);
        if (noCase ? name.CmpNoCase(entry) == 0 : name == entry) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Strict parse: the -1 of findName never reaches the caller, because the check raised for it does
// not return.
template <std::size_t N>
int parseOrFail(const char16_t* const (&names)[N], const CUnicodeString& name)
{
    const int code = findName(names, name);
    if (code < 0) {
        KV::GenerateCheck(errUnknownValue, name);
    }
    return code;
}

// Lenient parse: an unknown name gives the caller's fallback and raises nothing, so a misspelt
// value can't be told from the fallback itself.
template <std::size_t N>
int parseOr(const char16_t* const (&names)[N], const CUnicodeString& name, int fallback)
{
    const int code = findName(names, name);
    return code < 0 ? fallback : code;
}

// Searches by code instead of indexing. With verticalAlignmentNames, 8 gives "Bottom", while 1
// matches no row and ends in the internal error.
template <std::size_t N>
const CUnicodeString& nameOfCode(const CCodeName (&table)[N], int code)
{
    for (const CCodeName& entry : table) {
        if (entry.code == code) {
            return keptName(entry.name);
        }
    }
    KV_INTERNAL_ERROR();
}

template <std::size_t N>
int codeOfName(const CCodeName (&table)[N], const CUnicodeString& name)
{
    for (const CCodeName& entry : table) {
        if (name == CUnicodeString(entry.name)) {
            return entry.code;
        }
    }
    // No return follows, so the function relies on this call never coming back.
    KV::GenerateCheck(errUnknownValue, name);
}

// In the plain arrays from here on, the order is the code: "Square" is 0 and "Corner" 1. Inserting
// or reordering entries shifts the codes of those after them, for writing and reading alike.
const char16_t* const cornerKindNames[] = {u"Square", u"Corner"};
const char16_t* const cornerPositionNames[] = {u"TopLeft", u"TopRight", u"BottomRight", u"BottomLeft"};
// "Undefined" is an ordinary entry, read back as 3; it is not the answer for unknown names.
const char16_t* const barcodeTypeNames[] = {u"EAN13", u"EAN8", u"CODE128", u"Undefined"};
const char16_t* const markingTypeNames[] = {u"LettersInComb", u"LettersInFrameWithComb", u"LettersInFrame",
    u"LettersInSeparateFrames", u"LettersInSeparateDottedFrames"};
const char16_t* const dateOrderNames[] = {u"DayMonthYear", u"MonthDayYear", u"YearMonthDay"};
const char16_t* const markShapeNames[] = {u"Square", u"Circle", u"Underscore"};
const char16_t* const lineStyleNames[] = {u"Solid", u"Dash", u"Dot", u"None"};
const char16_t* const cornerStyleNames[] = {u"Normal", u"InternalRect", u"Radius", u"InternalRadius"};
const char16_t* const identifierTypeNames[] = {u"IT_Barcode", u"IT_BarcodeWithText", u"IT_TextOnly"};
const char16_t* const identifierValueNames[] = {u"PageIdentifier", u"FormIdentifier", u"CustomValue"};
const char16_t* const identifierOrientationNames[] = {u"LeftToRight", u"DownToUp"};
const char16_t* const pictureSizeModeNames[] = {u"Clip", u"Stretch", u"Zoom"};
// The order differs from cornerPositionNames despite the shared names: "BottomRight" is 4 here and
// 2 there, so codes of the two tables can't be exchanged.
const char16_t* const pictureAlignmentNames[] = {u"TopLeft", u"TopRight", u"Center", u"BottomLeft", u"BottomRight"};
const char16_t* const pageColorTypeNames[] = {u"Gray", u"BlackWhite", u"Orange", u"Red", u"Green", u"Color"};
const char16_t* const pageOrientationNames[] = {u"Portrait", u"Landscape"};
// The codes 0, 8 and 24 are not consecutive, hence pairs and the searching functions.
const CCodeName verticalAlignmentNames[] = {{0, u"Top"}, {8, u"Bottom"}, {24, u"BaseLine"}};
const CCodeName horizontalAlignmentNames[] = {
    {0, u"LeftJustified"}, {2, u"RightJustified"}, {4, u"Justified"}, {6, u"Centered"}};
// Indexed by the flag, not by the digit: "2" sits at 0 for false and "4" at 1 for true.
const char16_t* const yearSizeNames[] = {u"2", u"4"};
const char16_t* const backgroundSizeNames[] = {u"WholePage", u"InsideMargins"};

} // namespace

const CUnicodeString& GetCornerKindXmlName(int code) { return nameOf(cornerKindNames, code); }
int ParseCornerKindXmlName(const CUnicodeString& name) { return parseOrFail(cornerKindNames, name); }
const CUnicodeString& GetCornerPositionXmlName(int code) { return nameOf(cornerPositionNames, code); }
int ParseCornerPositionXmlName(const CUnicodeString& name) { return parseOrFail(cornerPositionNames, name); }
const CUnicodeString& GetBarcodeTypeXmlName(int code) { return nameOf(barcodeTypeNames, code); }
int ParseBarcodeTypeXmlName(const CUnicodeString& name) { return parseOrFail(barcodeTypeNames, name); }
const CUnicodeString& GetMarkingTypeXmlName(int code) { return nameOf(markingTypeNames, code); }
int ParseMarkingTypeXmlName(const CUnicodeString& name) { return parseOrFail(markingTypeNames, name); }
const CUnicodeString& GetDateOrderXmlName(int code) { return nameOf(dateOrderNames, code); }

// Doesn't use parseOrFail, because that would raise the general unknown-value error.
int ParseDateOrderXmlName(const CUnicodeString& name)
{
    const int code = findName(dateOrderNames, name);
    if (code < 0) {
        KV::GenerateCheck(errUnknownDateFormat, name);
    }
    return code;
}

const CUnicodeString& GetMarkShapeXmlName(int code) { return nameOf(markShapeNames, code); }
int ParseMarkShapeXmlName(const CUnicodeString& name) { return parseOr(markShapeNames, name, 0); }
const CUnicodeString& GetLineStyleXmlName(int code) { return nameOf(lineStyleNames, code); }
int ParseLineStyleXmlName(const CUnicodeString& name) { return parseOr(lineStyleNames, name, 0); }
const CUnicodeString& GetCornerStyleXmlName(int code) { return nameOf(cornerStyleNames, code); }
int ParseCornerStyleXmlName(const CUnicodeString& name) { return parseOr(cornerStyleNames, name, 0); }
const CUnicodeString& GetIdentifierTypeXmlName(int code) { return nameOf(identifierTypeNames, code); }
int ParseIdentifierTypeXmlName(const CUnicodeString& name) { return parseOrFail(identifierTypeNames, name); }
const CUnicodeString& GetIdentifierValueXmlName(int code) { return nameOf(identifierValueNames, code); }
int ParseIdentifierValueXmlName(const CUnicodeString& name) { return parseOrFail(identifierValueNames, name); }
const CUnicodeString& GetIdentifierOrientationXmlName(int code) { return nameOf(identifierOrientationNames, code); }

int ParseIdentifierOrientationXmlName(const CUnicodeString& name)
{
    return parseOrFail(identifierOrientationNames, name);
}

const CUnicodeString& GetPictureSizeModeXmlName(int code) { return nameOf(pictureSizeModeNames, code); }
int ParsePictureSizeModeXmlName(const CUnicodeString& name) { return parseOrFail(pictureSizeModeNames, name); }
const CUnicodeString& GetPictureAlignmentXmlName(int code) { return nameOf(pictureAlignmentNames, code); }
int ParsePictureAlignmentXmlName(const CUnicodeString& name) { return parseOrFail(pictureAlignmentNames, name); }
const CUnicodeString& GetPageColorTypeXmlName(int code) { return nameOf(pageColorTypeNames, code); }

int ParsePageColorTypeXmlName(const CUnicodeString& name)
{
    // The only look-up that ignores case: "GRAY" gives 0 like "Gray".
    const int code = findName(pageColorTypeNames, name, true);
    // An unknown name becomes 1, "BlackWhite", and not the first entry as in the other lenient
    // tables.
    return code < 0 ? 1 : code;
}

const CUnicodeString& GetPageOrientationXmlName(int code) { return nameOf(pageOrientationNames, code); }
const CUnicodeString& GetVerticalAlignmentXmlName(int code) { return nameOfCode(verticalAlignmentNames, code); }
int ParseVerticalAlignmentXmlName(const CUnicodeString& name) { return codeOfName(verticalAlignmentNames, name); }
const CUnicodeString& GetHorizontalAlignmentXmlName(int code) { return nameOfCode(horizontalAlignmentNames, code); }

int ParseHorizontalAlignmentXmlName(const CUnicodeString& name)
{
    return codeOfName(horizontalAlignmentNames, name);
}

const CUnicodeString& GetYearSizeXmlName(bool fourDigits) { return keptName(yearSizeNames[fourDigits ? 1 : 0]); }

bool ParseYearSizeXmlName(const CUnicodeString& name)
{
    const int code = findName(yearSizeNames, name);
    if (code < 0) {
        KV::GenerateCheck(errUnknownDateFormat, name);
    }
    // "2" is found at 0 and gives false, "4" at 1 and gives true; any other text has already
    // raised the error.
    return code == 1;
}

const CUnicodeString& GetBackgroundSizeXmlName(bool insideMargins)
{
    return keptName(backgroundSizeNames[insideMargins ? 1 : 0]);
}

// Unlike the year size, an unknown name raises the general unknown-value error. Case counts, so
// "wholepage" is refused.
bool ParseBackgroundSizeXmlName(const CUnicodeString& name) { return parseOrFail(backgroundSizeNames, name) == 1; }
