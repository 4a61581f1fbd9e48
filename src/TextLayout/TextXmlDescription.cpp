// Writing and reading the XML description of formatted text (see
// TextXmlDescription.h). Reading runs in two steps: the description is read
// into plain values and new objects, every check made, and only then applied
// to the target through its setters.
#include "TextLayout/TextXmlDescription.h"

#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"
#include "Shared/XmlElement.h"

#include "kv/Errors.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using KV::CPtr;
using KV::CUnicodeString;

namespace {

// Converts formatted text, its formats and its colours to XML and back. Writing either builds an
// element tree or sends markup straight to a stream, and both ways draw on printed character
// formats kept per thread, so that equal formats need not be printed again. Reading fills structs
// of optionals, and the apply functions call a setter just for the filled ones, so a skipped value
// leaves the target as it was. A missing attribute raises an error, an unreadable value is
// skipped, and a number outside a checked range raises an error.
const KV::CError errCantFindTag("ERR_XML_CANT_FIND_TAG");
const KV::CError errInvalidAttributeValue("ERR_XML_INVALID_ATTRIBUTE_VALUE");

// ---------------------------------------------------------------------------
// Names

template <std::size_t N>
CUnicodeString nameOf(const char16_t* const (&names)[N], int code)
{
    // The array is taken by reference, so N follows the table's length. A code outside it is a
    // fault of the caller, not bad input, and has no fallback name.
    KV_ASSERT(code >= 0 && code < static_cast<int>(N));
    return CUnicodeString(names[code]);
}

template <std::size_t N>
bool parseNameNoCase(const char16_t* const (&names)[N], const CUnicodeString& name, int& code)
{
    // The index of the match is the code: "RIGHT" among the paragraph alignments gives 2. When
    // nothing matches, code keeps its old value. Blanks around the name are not removed here.
    for (std::size_t i = 0; i < N; ++i) {
        if (name.CmpNoCase(CUnicodeString(names[i])) == 0) {
            code = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// The position in each table is the code that the formats hold, so "Justify" is 3. Reordering a
// table or inserting in its middle changes what existing codes are written as and what names are
// read as; the writer and the reader share these tables.
const char16_t* const paragraphAlignmentNames[] = {u"Left", u"Center", u"Right", u"Justify"};
const char16_t* const verticalAlignmentNames[] = {u"Top", u"Center", u"Bottom"};
const char16_t* const paletteNames[] = {u"BlackWhiteGray", u"BlackWhite", u"WhiteGray", u"Black", u"White"};

// An element's text as a name: the blanks around it are not part of it (a
// DOM that trims text gives the same).
CUnicodeString trimmed(const CUnicodeString& text)
{
    CUnicodeString result(text);
    result.Trim();
    return result;
}

// ---------------------------------------------------------------------------
// Access

[[noreturn]] void cantFind(const CUnicodeString& name)
{
    KV::GenerateCheck(errCantFindTag, name);
}

// The first child element of the name; ERR_XML_CANT_FIND_TAG when none.
CXmlDomNode requiredChild(const CXmlDomNode& element, const char16_t* name)
{
    const CXmlDomNode child = element.SelectSingleNode(CUnicodeString(name));
    if (child.IsNull()) {
        cantFind(CUnicodeString(name));
    }
    return child;
}

// The value of a required attribute, or none when it cannot be taken.
std::optional<CUnicodeString> attributeText(const CXmlDomNode& element, const char16_t* name)
{
    CUnicodeString text;
    // A missing attribute does not end up here as none: GetXmlAttributeText raises an error for
    // it. None means that the attribute exists but taking its value failed.
    if (!GetXmlAttributeText(element, CUnicodeString(name), text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<bool> attributeBool(const CXmlDomNode& element, const char16_t* name)
{
    bool value = false;
    // Text that is no boolean gives none, and the target then keeps its flag; a missing attribute
    // still raises an error.
    if (!GetXmlAttributeBool(element, CUnicodeString(name), value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> attributeInt(const CXmlDomNode& element, const char16_t* name)
{
    int value = 0;
    if (!GetXmlAttributeInt(element, CUnicodeString(name), value)) {
        return std::nullopt;
    }
    return value;
}

// A required integer attribute whose value must lie in the range the format
// holds. Not a number: none (skipped, as every unreadable value). A number
// outside the range: ERR_XML_INVALID_ATTRIBUTE_VALUE; the setters would refuse
// it as a fault, and the layout cannot use a zero or huge size.
std::optional<int> attributeIntInRange(const CXmlDomNode& element, const char16_t* name, bool (*isValid)(int))
{
    const std::optional<CUnicodeString> text = attributeText(element, name);
    // Parsed wider than int so that a number too large for int is still seen as a number:
    // "3000000000" is refused with an error, where parsing into an int could not tell it from
    // plain garbage.
    long long value = 0;
    if (!text || !KV::Value(*text, value)) {
        return std::nullopt;
    }
    // The limits are tested before the cast because the cast would wrap: 4294967306 would become
    // 10 and could pass isValid as an ordinary size.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max() ||
        !isValid(static_cast<int>(value))) {
        KV::GenerateCheck(errInvalidAttributeValue, CUnicodeString(name), *text);
    }
    return static_cast<int>(value);
}

// A named value given by name (compared by the parse function) or, where the
// description allows it, as a number of the list.
std::optional<int> attributeNameOrInt(const CXmlDomNode& element, const char16_t* name,
    bool (*parseName)(const CUnicodeString&, int&), bool (*fromInt)(int, int&))
{
    const std::optional<CUnicodeString> text = attributeText(element, name);
    if (!text) {
        return std::nullopt;
    }
    int code = 0;
    // The name is tried first and the number second. For the vertical alignment, "Center" is found
    // in the table, while "1" fails there and goes through TextVerticalAlignmentFromInt. A null
    // fromInt switches the numeric form off, and text that fits neither form is skipped.
    if (parseName(*text, code)) {
        return code;
    }
    int number = 0;
    if (fromInt != nullptr && KV::Value(*text, number) && fromInt(number, code)) {
        return code;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Values read from the description, before they are applied

struct CColorValues {
    // Both may be filled at once; applyColor then sets the grey level first and the RGB value
    // after it.
    std::optional<TDropoutColor> grayLevel;
    std::optional<COLORREF> rgb;
};

struct CCharFormatValues {
    std::optional<CUnicodeString> name;
    std::optional<int> size;
    std::optional<int> scale;
    std::optional<int> spacing;
    std::optional<int> raising;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strikeOut;
    // Not an optional itself: a format without a readable colour leaves both of its fields empty,
    // and applyColor then does nothing.
    CColorValues color;
};

struct CParagraphFormatValues {
    std::optional<int> alignment;
    std::optional<int> leftIndentation;
    std::optional<int> rightIndentation;
    std::optional<int> beforeSpacing;
    std::optional<int> afterSpacing;
    std::optional<double> lineSpacing;
};

struct CTextFormatValues {
    std::optional<bool> multiline;
    std::optional<int> orientation;
    std::optional<int> verticalAlignment;
};

// A grey level from an element's text; none when it is no grey-level name.
std::optional<TDropoutColor> grayLevelText(const CXmlDomNode& element)
{
    CUnicodeString text;
    int level = 0;
    if (!GetXmlNodeText(element, text) || !ParseGrayLevelXmlName(trimmed(text), level)) {
        return std::nullopt;
    }
    return level;
}

// An RGB colour from an element's text: an unsigned 32-bit decimal number.
std::optional<COLORREF> rgbText(const CXmlDomNode& element)
{
    CUnicodeString text;
    long long value = 0;
    // A long long is needed because the upper half of the range does not fit an int. 4294967295 is
    // accepted, while "-1" and "4294967296" give none. Unlike a size out of range, a bad colour is
    // skipped without an error.
    if (!GetXmlNodeText(element, text) || !KV::Value(text, value) || value < 0 ||
        value > std::numeric_limits<COLORREF>::max()) {
        return std::nullopt;
    }
    return static_cast<COLORREF>(value);
}

// The colour of an element; false when it has neither a "Color" child nor a
// grey-level name as its text.
bool parseColor(const CXmlDomNode& element, CColorValues& values)
{
    if (element.IsNull()) {
        return false;
    }
    // A "Color" child decides alone: once it exists, the element's own text is not looked at. The
    // result is true even if neither "Grayscale" nor "Rgb" could be read, so true means that a
    // colour was described, not that a value was found.
    const CXmlDomNode color = element.SelectSingleNode(CUnicodeString(u"Color"));
    if (!color.IsNull()) {
        const CXmlDomNode gray = color.SelectSingleNode(CUnicodeString(u"Grayscale"));
        if (!gray.IsNull()) {
            values.grayLevel = grayLevelText(gray);
        }
        const CXmlDomNode rgb = color.SelectSingleNode(CUnicodeString(u"Rgb"));
        if (!rgb.IsNull()) {
            values.rgb = rgbText(rgb);
        }
        return true;
    }
    // The short form, with the grey-level name as the element's own text. WriteColorXml writes
    // that text beside the "Color" child, but it is read just when the child is absent.
    values.grayLevel = grayLevelText(element);
    return values.grayLevel.has_value();
}

void applyColor(const CColorValues& values, CColorInfo* color)
{
    if (values.grayLevel) {
        color->SetDropoutColor(*values.grayLevel);
    }
    // Set after the grey level, so when both were read the RGB setter has the last word on
    // whatever the two setters share.
    if (values.rgb) {
        color->SetRgbColor(*values.rgb);
    }
}

// The attributes of a character "Format" element, in the order they are
// required.
CCharFormatValues parseCharFormat(const CXmlDomNode& format)
{
    CCharFormatValues values;
    // Each of these calls raises an error if its attribute is missing, so the first one absent in
    // this order is the one reported: without "Size" and "Bold", the error names "Size".
    values.name = attributeText(format, u"Name");
    values.size = attributeIntInRange(format, u"Size", IsValidFontSize);
    values.scale = attributeIntInRange(format, u"Scale", IsValidCharScale);
    values.spacing = attributeIntInRange(format, u"Spacing", IsValidCharOffset);
    values.raising = attributeIntInRange(format, u"Raising", IsValidCharOffset);
    values.bold = attributeBool(format, u"Bold");
    values.italic = attributeBool(format, u"Italic");
    values.underline = attributeBool(format, u"Underline");
    values.strikeOut = attributeBool(format, u"StrikeOut");
    // The result is dropped on purpose of the format's rules: unlike the nine attributes above,
    // the colour may be absent.
    parseColor(format, values.color);
    return values;
}

void applyCharFormat(const CCharFormatValues& values, ICharFormatInfo* format)
{
    // Setters run just for values that were read, so a font name that could not be taken leaves
    // the name the format already had. The same holds for each value below.
    if (values.name) {
        format->SetFontName(*values.name);
    }
    if (values.size) {
        format->SetFontSize(*values.size);
    }
    if (values.scale) {
        format->SetScale(*values.scale);
    }
    if (values.spacing) {
        format->SetSpacing(*values.spacing);
    }
    if (values.raising) {
        format->SetRaising(*values.raising);
    }
    if (values.bold) {
        format->SetBold(*values.bold);
    }
    if (values.italic) {
        format->SetItalic(*values.italic);
    }
    if (values.underline) {
        format->SetUnderline(*values.underline);
    }
    if (values.strikeOut) {
        format->SetStrikeOut(*values.strikeOut);
    }
    // The colour object got from the format is changed in place rather than replaced. With no
    // colour value read, it is not touched.
    applyColor(values.color, format->GetColor());
}

// A line spacing factor: not a number is skipped, a number outside the
// range the format holds is refused.
std::optional<double> lineSpacingAttribute(const CXmlDomNode& format)
{
    const std::optional<CUnicodeString> text = attributeText(format, u"LineSpacing");
    double value = 0;
    if (!text || !KV::Value(*text, value)) {
        return std::nullopt;
    }
    // The error carries the attribute's original text, not the parsed number, so the message shows
    // what stood in the description.
    if (!IsValidLineSpacing(value)) {
        KV::GenerateCheck(errInvalidAttributeValue, CUnicodeString(u"LineSpacing"), *text);
    }
    return value;
}

CParagraphFormatValues parseParagraphFormat(const CXmlDomNode& format)
{
    CParagraphFormatValues values;
    // Only a name: no numeric form is read for the paragraph alignment.
    values.alignment = attributeNameOrInt(format, u"Alignment", ParseParagraphAlignmentXmlName, nullptr);
    // These four have no range test here: an int, negative ones included, goes on to its setter as
    // it is, and just text that is not an int is skipped.
    values.leftIndentation = attributeInt(format, u"LeftIndentation");
    values.rightIndentation = attributeInt(format, u"RightIndentation");
    values.beforeSpacing = attributeInt(format, u"BeforeSpacing");
    values.afterSpacing = attributeInt(format, u"AfterSpacing");
    values.lineSpacing = lineSpacingAttribute(format);
    return values;
}

void applyParagraphFormat(const CParagraphFormatValues& values, IParagraphFormatInfo* format)
{
    if (values.alignment) {
        format->SetAlignment(*values.alignment);
    }
    if (values.leftIndentation) {
        format->SetLeftIndentation(*values.leftIndentation);
    }
    if (values.rightIndentation) {
        format->SetRightIndentation(*values.rightIndentation);
    }
    if (values.beforeSpacing) {
        format->SetBeforeSpacing(*values.beforeSpacing);
    }
    if (values.afterSpacing) {
        format->SetAfterSpacing(*values.afterSpacing);
    }
    if (values.lineSpacing) {
        format->SetLineSpacing(*values.lineSpacing);
    }
}

// The whole-text "Format" child of a "FormatedText" element. "Palette" is
// written for readers of the form description, not read back: the palette of
// a text changes only with its archive.
CTextFormatValues parseTextFormat(const CXmlDomNode& text)
{
    // Required here, unlike the "Format" of a paragraph or a character, whose absence makes their
    // readers return false.
    const CXmlDomNode format = requiredChild(text, u"Format");
    CTextFormatValues values;
    values.multiline = attributeBool(format, u"IsMultiline");
    values.orientation =
        attributeNameOrInt(format, u"Orientation", ParseTextOrientationXmlName, TextOrientationFromInt);
    values.verticalAlignment = attributeNameOrInt(format, u"VerticalAlignment", ParseTextVerticalAlignmentXmlName,
        TextVerticalAlignmentFromInt);
    return values;
}

void applyTextFormat(const CTextFormatValues& values, ITextFormatInfo* format)
{
    if (values.multiline) {
        format->SetMultiline(*values.multiline);
    }
    if (values.orientation) {
        format->SetOrientation(*values.orientation);
    }
    if (values.verticalAlignment) {
        format->SetVerticalAlignment(*values.verticalAlignment);
    }
}

// ---------------------------------------------------------------------------
// Writing

std::unique_ptr<CXmlElement> newElement(const char16_t* name)
{
    return std::make_unique<CXmlElement>(name);
}

void addChild(CXmlElement& parent, std::unique_ptr<CXmlElement> child)
{
    // release() gives up the caller's ownership in favour of the parent. The moved pointer is
    // empty afterwards, so a child is filled before it is added.
    parent.AddChild(child.release());
}

void setAttribute(CXmlElement& element, const char16_t* name, const CUnicodeString& value)
{
    element.SetAttribute(name, value);
}

void setAttribute(CXmlElement& element, const char16_t* name, int value)
{
    element.SetAttribute(name, XmlNumberText(value));
}

// A bare char16_t literal passed as the value would land in this overload, because the conversion
// from pointer to bool ranks above one to CUnicodeString. Pass text as a CUnicodeString.
void setAttribute(CXmlElement& element, const char16_t* name, bool value)
{
    // Made at the first call and then reused, as a character format alone writes four flags.
    static const CUnicodeString trueText = XmlBoolText(true);
    static const CUnicodeString falseText = XmlBoolText(false);
    element.SetAttribute(name, value ? trueText : falseText);
}

// What a character's Format element says.
struct CCharFormatKey {
    // Must read each value that WriteCharFormatXml writes. If an attribute is added there but not
    // here and in operator==, two formats that differ in it alone would share one print, and one
    // of them would be written wrongly. Neither the format nor its colour may be null.
    explicit CCharFormatKey(const ICharFormatInfo* format)
        : name(format->GetFontName()), size(format->GetFontSize()), scale(format->GetScale()),
          spacing(format->GetSpacing()), raising(format->GetRaising()), bold(IsFontBold(format)),
          italic(IsFontItalic(format)), underline(IsFontUnderline(format)), strikeOut(IsFontStrikeOut(format)),
          color(format->GetColor()->GetColor())
    {
    }
    bool operator==(const CCharFormatKey& other) const
    {
        return name.Equals(other.name) && size == other.size && scale == other.scale && spacing == other.spacing
            && raising == other.raising && bold == other.bold && italic == other.italic
            && underline == other.underline && strikeOut == other.strikeOut && color == other.color;
    }

    CUnicodeString name;
    int size;
    int scale;
    int spacing;
    int raising;
    bool bold;
    bool italic;
    bool underline;
    bool strikeOut;
    CColorValue color;
};

std::unique_ptr<CXmlElement> writeCharXml(const CFormatedChar* character)
{
    KV_ASSERT(character != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"Char");
    std::unique_ptr<CXmlElement> value = newElement(u"Value");
    value->SetText(XmlUnitText(character->GetCode()));
    // Value goes before Format, the order in which CPrintedChars prints them too, so that both
    // ways of writing a character have the same shape.
    addChild(*element, std::move(value));
    addChild(*element, WriteCharFormatXml(character->GetCharFormat()));
    return element;
}

// The printed Format element of a character at depth 0, made once for a run
// of characters whose formats say the same.
class CCharFormatMarkup {
public:
    // Looks in three places, cheapest first: the format object of the last call, the kept entries
    // compared by value, and finally a new print. The markup is shared, so a run that holds it can
    // still use it after its entry here has been replaced.
    std::shared_ptr<const std::u16string> Of(const ICharFormatInfo* format)
    {
        // Characters of a run share their format object: nothing to compare.
        if (markup != nullptr && format == lastFormat) {
            return markup;
        }
        CCharFormatKey key(format);
        // The member doubles as the result of the search: still null after the loop means that no
        // kept entry says the same.
        markup = nullptr;
        for (const CEntry& entry : kept) {
            if (entry.key == key) {
                markup = entry.markup;
                break;
            }
        }
        if (markup == nullptr) {
            const CUnicodeString text = WriteCharFormatXml(format)->ToStringIndented(0);
            markup = std::make_shared<const std::u16string>(text.Ptr(), static_cast<std::size_t>(text.Length()));
            if (kept.size() < KeptCount) {
                kept.push_back(CEntry{std::move(key), markup});
            } else {
                // Slots are replaced in turn, whatever their use. With eight taken, the ninth
                // format goes into slot 0 and the tenth into slot 1; after slot 7 the turn comes
                // back to 0.
                kept[next] = CEntry{std::move(key), markup};
                next = (next + 1) % KeptCount;
            }
        }
        // Noted last, when markup already holds this format's print: the shortcut at the top
        // returns markup for this address without looking at any value.
        lastFormat = format;
        return markup;
    }

    // The prints are kept from one description to the next (texts of a form
    // mostly say one of a few things), compared by values; an address stands
    // for its values only while one description is written.
    void ForgetAddress() { lastFormat = nullptr; }

private:
    struct CEntry {
        CCharFormatKey key;
        std::shared_ptr<const std::u16string> markup;
    };
    static constexpr std::size_t KeptCount = 8;

    // Nothing changes while a description is written, so the address stands
    // for the values it held.
    const ICharFormatInfo* lastFormat = nullptr;
    std::shared_ptr<const std::u16string> markup;
    std::vector<CEntry> kept;
    // The entry replaced next once all are taken.
    std::size_t next = 0;
};

// The markup kept for the descriptions written on this thread.
CCharFormatMarkup& keptCharFormats()
{
    thread_local CCharFormatMarkup formats;
    // A format freed since the last description may have left its address to another one with
    // other values; without this reset the shortcut in Of could hand out the old print. The kept
    // entries survive, since they are found by value. Being per thread, the store needs no lock.
    formats.ForgetAddress();
    return formats;
}

// Appends the lines of markup printed at depth 0 (each ending in CR) with
// tabs more tabs in front of each.
void appendIndented(std::u16string& out, const std::u16string& markup, int tabs)
{
    std::size_t start = 0;
    while (start < markup.size()) {
        // The CR belongs to its line, and a last line without one runs to the end. For "ab", CR,
        // "cd", CR, the first pass copies units 0 to 2 and the second units 3 to 5; start is then
        // 6 and the loop ends. Empty markup adds nothing.
        std::size_t end = markup.find(u'\r', start);
        end = end == std::u16string::npos ? markup.size() : end + 1;
        out.append(static_cast<std::size_t>(tabs), u'\t');
        out.append(markup, start, end - start);
        start = end;
    }
}

// The characters of a paragraph as their Char elements print: the Value
// element of each, and the Format element printed once per run of characters
// that say the same and repeated for the others. A paragraph of a large form
// printed element by element cost six elements a character.
class CPrintedChars {
public:
    // The characters of a paragraph, a run of one format object at a time.
    void Add(const CFormatedParagraph& paragraph, CCharFormatMarkup& formats)
    {
        paragraph.VisitCharRuns([&](const char16_t* units, int count, const CCharFormatInfoImpl* charFormat) {
            std::shared_ptr<const std::u16string> format = formats.Of(charFormat);
            // Comparing pointers is enough, as Of returns the same string for equal values while
            // their entry is kept. If the entry was replaced in between, equal formats just start
            // another run, and the output stays the same.
            if (runs.empty() || runs.back().format != format) {
                runs.push_back(CRun{0, std::move(format)});
            }
            codes.append(units, static_cast<std::size_t>(count));
            // The end is exclusive and counts from the start of the paragraph, so codes must be
            // appended first. Runs of 3 and 2 characters get the ends 3 and 5; if both say the
            // same, one run remains and its end moves from 3 to 5.
            runs.back().end = static_cast<int>(codes.size());
        });
    }

    bool IsEmpty() const { return codes.empty(); }

    void Print(std::u16string& out, int depth) const
    {
        const auto tabs = static_cast<std::size_t>(depth);
        // What stands before a character's value is the same for all of them, so it is built once.
        // At depth 2 it is the opening line behind two tabs, then the three tabs of the Value
        // line.
        std::u16string head(tabs, u'\t');
        head += u"<Char>\r";
        head.append(tabs + 1, u'\t');
        std::u16string tail;
        std::size_t start = 0;
        for (const CRun& run : runs) {
            tail.clear();
            // The tail changes with the format, so it is built once per run and not per character.
            // The Format element lies inside Char, hence one level deeper.
            appendIndented(tail, *run.format, depth + 1);
            tail.append(tabs, u'\t');
            tail += u"</Char>\r";
            for (std::size_t i = start; i < static_cast<std::size_t>(run.end); ++i) {
                out += head;
                appendValue(out, codes[i]);
                out += tail;
            }
            start = static_cast<std::size_t>(run.end);
        }
    }

private:
    struct CRun {
        int end;
        std::shared_ptr<const std::u16string> format;
    };

    // The Value line of a code as its element prints at depth 0.
    static void appendValue(std::u16string& out, char16_t code)
    {
        // The short way has to give the same units as the element below: one line ending in CR and
        // without tabs, which Print has already put at the end of head. Units refused by the test
        // go through CXmlElement, which prints them by its own rules.
        if (IsPlainXmlUnit(code)) {
            out += u"<Value>";
            out += code;
            out += u"</Value>\r";
            return;
        }
        std::unique_ptr<CXmlElement> value = newElement(u"Value");
        value->SetText(XmlUnitText(code));
        const CUnicodeString printed = value->ToStringIndented(0);
        out.append(printed.Ptr(), static_cast<std::size_t>(printed.Length()));
    }

    std::u16string codes;
    std::vector<CRun> runs;
};

std::unique_ptr<CXmlElement> writeParagraphXml(const CFormatedParagraph* paragraph, CCharFormatMarkup& formats)
{
    KV_ASSERT(paragraph != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"Paragraph");
    // Shared because the function below is stored in the tree and runs when the tree is printed.
    // It owns the codes and the markup of the formats, so printing does not go back to the
    // paragraph's characters.
    auto chars = std::make_shared<CPrintedChars>();
    chars->Add(*paragraph, formats);
    // An empty paragraph gets no printed child, just its Format element. ReadParagraphXml accepts
    // that and returns a paragraph to which no characters were added.
    if (!chars->IsEmpty()) {
        addChild(*element, CXmlElement::NewPrinted([chars](std::u16string& out, int depth) {
            chars->Print(out, depth);
        }));
    }
    addChild(*element, WriteParagraphFormatXml(paragraph->GetParagraphFormat()));
    return element;
}

// The prints of the last few "Format" elements of paragraphs or whole
// texts, by what they say (a key of values that fixes the print).
template <class Key>
class CFormatMarkup {
public:
    // The print function is called just when no kept key is equal. The reference points into the
    // vector, where the next call may replace the entry or move the storage, so use it or copy it
    // before calling again.
    template <class Print>
    const std::u16string& Of(const Key& key, Print print)
    {
        for (const auto& entry : kept) {
            if (entry.first == key) {
                return entry.second;
            }
        }
        const CUnicodeString text = print()->ToStringIndented(0);
        // Printed in full before the store is touched, so an exception from the printing leaves
        // the kept entries as they were.
        std::pair<Key, std::u16string> entry(key, std::u16string(text.Ptr(), static_cast<std::size_t>(text.Length())));
        if (kept.size() < KeptCount) {
            kept.push_back(std::move(entry));
            return kept.back().second;
        }
        kept[next] = std::move(entry);
        // The slot is remembered because next moves on before the reference is returned.
        const std::size_t used = next;
        next = (next + 1) % KeptCount;
        return kept[used].second;
    }

private:
    static constexpr std::size_t KeptCount = 8;
    std::vector<std::pair<Key, std::u16string>> kept;
    std::size_t next = 0;
};

// What a paragraph's Format element says: alignment, the four indentations
// and spacings, and the line spacing (compared as its bits, which fix its text).
using CParagraphFormatKey = std::array<std::int64_t, 6>;

// Has to cover each value that WriteParagraphFormatXml writes, or paragraphs that differ in the
// one left out would get the same print. The slots have 64 bits because the last holds a whole
// double; the ints widen without loss.
CParagraphFormatKey paragraphFormatKey(const IParagraphFormatInfo* format)
{
    const double lineSpacing = format->GetLineSpacing();
    std::int64_t bits = 0;
    static_assert(sizeof bits == sizeof lineSpacing);
    std::memcpy(&bits, &lineSpacing, sizeof bits);
    return {format->GetAlignment(), format->GetLeftIndentation(), format->GetRightIndentation(),
        format->GetBeforeSpacing(), format->GetAfterSpacing(), bits};
}

// What a whole text's Format element says.
using CTextFormatKey = std::array<int, 4>;

} // namespace

// ---------------------------------------------------------------------------
// Names

CUnicodeString GetGrayLevelXmlName(int grayLevel)
{
    return DropoutColorName(grayLevel);
}

bool ParseGrayLevelXmlName(const CUnicodeString& name, int& grayLevel)
{
    // Both ends are included. The names come from the function that also serves the writer, so a
    // written level reads back as itself. Without a match, grayLevel is left unchanged.
    for (int level = DC_White; level <= DC_Black; ++level) {
        if (name.CmpNoCase(DropoutColorName(level)) == 0) {
            grayLevel = level;
            return true;
        }
    }
    return false;
}

CUnicodeString GetParagraphAlignmentXmlName(int alignment)
{
    return nameOf(paragraphAlignmentNames, alignment);
}

bool ParseParagraphAlignmentXmlName(const CUnicodeString& name, int& alignment)
{
    return parseNameNoCase(paragraphAlignmentNames, name, alignment);
}

CUnicodeString GetTextVerticalAlignmentXmlName(int alignment)
{
    return nameOf(verticalAlignmentNames, alignment);
}

bool ParseTextVerticalAlignmentXmlName(const CUnicodeString& name, int& alignment)
{
    return parseNameNoCase(verticalAlignmentNames, name, alignment);
}

bool TextVerticalAlignmentFromInt(int value, int& alignment)
{
    // On refusal alignment stays as it was and attributeNameOrInt returns none, so a number
    // outside the list is skipped and not reported as an error.
    if (value < TVA_Top || value > TVA_Bottom) {
        return false;
    }
    alignment = value;
    return true;
}

CUnicodeString GetPaletteXmlName(int palette)
{
    return nameOf(paletteNames, palette);
}

bool ParsePaletteXmlName(const CUnicodeString& name, int& palette)
{
    return parseNameNoCase(paletteNames, name, palette);
}

// ---------------------------------------------------------------------------
// Writer

std::unique_ptr<CXmlElement> WriteFormatedTextXml(const CFormatedText* text, const ILayout* layout)
{
    KV_ASSERT(text != nullptr && layout != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"FormatedText");
    CCharFormatMarkup& formats = keptCharFormats();
    for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
        addChild(*element, writeParagraphXml(paragraph.Ptr(), formats));
    }
    // The layout serves just this last element: its colour mode selects the palette that is named
    // there.
    addChild(*element, WriteTextFormatXml(text->GetTextFormat(), layout));
    return element;
}

// Writes the same elements in the same order as WriteFormatedTextXml, but without building a tree
// for the text. A change to the shape of the description has to be made in both.
void PrintFormatedTextXml(CXmlStreamWriter& out, const CFormatedText* text, const ILayout* layout)
{
    KV_ASSERT(text != nullptr && layout != nullptr);
    // These stores live as long as the thread and serve later texts too. They compare values and
    // hold no addresses, so unlike the character formats they need no reset.
    thread_local CFormatMarkup<CParagraphFormatKey> paragraphFormats;
    thread_local CFormatMarkup<CTextFormatKey> textFormats;
    CCharFormatMarkup& formats = keptCharFormats();
    out.StartElement(u"FormatedText");
    out.EndStart();
    for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
        out.StartElement(u"Paragraph");
        out.EndStart();
        CPrintedChars chars;
        chars.Add(*paragraph, formats);
        if (!chars.IsEmpty()) {
            // Captured by reference, unlike in writeParagraphXml: chars ends with this pass of the
            // loop, so WritePrinted has to be done with the function when it returns.
            out.WritePrinted([&chars](std::u16string& printed, int depth) { chars.Print(printed, depth); });
        }
        const IParagraphFormatInfo* paragraphFormat = paragraph->GetParagraphFormat();
        out.WriteMarkup(paragraphFormats.Of(
            paragraphFormatKey(paragraphFormat), [&] { return WriteParagraphFormatXml(paragraphFormat); }));
        out.CloseElement();
    }
    const ITextFormatInfo* textFormat = text->GetTextFormat();
    // The four values that WriteTextFormatXml writes. The multiline bit is taken out of the
    // attribute word, so texts that differ in other bits still share a print. The palette is
    // looked up for the layout's colour mode first, so the same format under two modes gets two
    // keys if the palettes differ.
    const CTextFormatKey key{(textFormat->GetAttributes() & TextAttributeMultiline) != 0 ? 1 : 0,
        static_cast<int>(textFormat->GetOrientation()), static_cast<int>(textFormat->GetVerticalAlignment()),
        static_cast<int>(textFormat->GetPalette(layout->GetColorSystemMode()))};
    out.WriteMarkup(textFormats.Of(key, [&] { return WriteTextFormatXml(textFormat, layout); }));
    out.CloseElement();
}

std::unique_ptr<CXmlElement> WriteParagraphXml(const CFormatedParagraph* paragraph)
{
    return writeParagraphXml(paragraph, keptCharFormats());
}

std::shared_ptr<const std::u16string> PrintCharFormatXml(const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    // The markup is the print at depth 0, so a caller that nests it has to add the tabs. As each
    // call forgets the last address, equal formats are found here by their values.
    return keptCharFormats().Of(format);
}

std::unique_ptr<CXmlElement> WriteCharXml(const CFormatedChar* character)
{
    return writeCharXml(character);
}

std::unique_ptr<CXmlElement> WriteCharFormatXml(const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"Format");
    // The stored name is written, whereas the layout key takes the face that is drawn. All nine
    // attributes have to be written even when they hold default values, since parseCharFormat
    // raises an error for a missing one.
    setAttribute(*element, u"Name", format->GetFontName());
    setAttribute(*element, u"Size", format->GetFontSize());
    setAttribute(*element, u"Scale", format->GetScale());
    setAttribute(*element, u"Spacing", format->GetSpacing());
    setAttribute(*element, u"Raising", format->GetRaising());
    setAttribute(*element, u"Bold", IsFontBold(format));
    setAttribute(*element, u"Italic", IsFontItalic(format));
    setAttribute(*element, u"Underline", IsFontUnderline(format));
    setAttribute(*element, u"StrikeOut", IsFontStrikeOut(format));
    WriteColorXml(element.get(), format->GetColor());
    return element;
}

std::unique_ptr<CXmlElement> WriteParagraphFormatXml(const IParagraphFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"Format");
    setAttribute(*element, u"Alignment", GetParagraphAlignmentXmlName(format->GetAlignment()));
    setAttribute(*element, u"LeftIndentation", format->GetLeftIndentation());
    setAttribute(*element, u"RightIndentation", format->GetRightIndentation());
    setAttribute(*element, u"BeforeSpacing", format->GetBeforeSpacing());
    setAttribute(*element, u"AfterSpacing", format->GetAfterSpacing());
    setAttribute(*element, u"LineSpacing", KV::UnicodeStr(format->GetLineSpacing()));
    return element;
}

std::unique_ptr<CXmlElement> WriteTextFormatXml(const ITextFormatInfo* format, const ILayout* layout)
{
    KV_ASSERT(format != nullptr && layout != nullptr);
    std::unique_ptr<CXmlElement> element = newElement(u"Format");
    setAttribute(*element, u"IsMultiline", (format->GetAttributes() & TextAttributeMultiline) != 0);
    setAttribute(*element, u"Orientation", GetTextOrientationXmlName(format->GetOrientation()));
    setAttribute(*element, u"VerticalAlignment", GetTextVerticalAlignmentXmlName(format->GetVerticalAlignment()));
    // The palette depends on the colour mode of the layout as well as on the format, so one text
    // may be described differently under two layouts.
    setAttribute(*element, u"Palette", GetPaletteXmlName(format->GetPalette(layout->GetColorSystemMode())));
    return element;
}

void WriteColorXml(CXmlElement* parent, const CColorInfo* color)
{
    KV_ASSERT(parent != nullptr && color != nullptr);
    const CColorValue value = color->GetColor();
    const CUnicodeString grayName = GetGrayLevelXmlName(value.Dropout);
    std::unique_ptr<CXmlElement> element = newElement(u"Color");
    std::unique_ptr<CXmlElement> gray = newElement(u"Grayscale");
    gray->SetText(grayName);
    addChild(*element, std::move(gray));
    std::unique_ptr<CXmlElement> rgb = newElement(u"Rgb");
    // Widened because an RGB value is unsigned and its upper half would not fit an int; rgbText
    // reads the same range back.
    rgb->SetText(XmlNumberText(static_cast<long long>(value.Rgb)));
    addChild(*element, std::move(rgb));
    addChild(*parent, std::move(element));
    // The grey-level name is repeated as the parent's own text, the short form that parseColor
    // understands when there is no "Color" child.
    parent->SetText(grayName);
}

// ---------------------------------------------------------------------------
// Reader

bool ReadFormatedTextXml(const CXmlDomNode& element, CFormatedText* text)
{
    KV_ASSERT(!element.IsNull() && text != nullptr);
    const CXmlDomNode description = element.SelectSingleNode(CUnicodeString(u"FormatedText"));
    // False means that there is no description at all, and the text is left alone. A description
    // that exists but has no paragraph is an error instead.
    if (description.IsNull()) {
        return false;
    }
    const CXmlDomNodeList paragraphNodes = description.SelectNodes(CUnicodeString(u"Paragraph"));
    if (paragraphNodes.IsEmpty()) {
        cantFind(CUnicodeString(u"Paragraph"));
    }
    // The whole description is read before the text changes, so that a
    // failure leaves the text as it was (and its paragraphs in place).
    CFormatedParagraphs paragraphs;
    for (int i = 0; i < paragraphNodes.GetLength(); ++i) {
        paragraphs.Add(ReadParagraphXml(paragraphNodes.GetItem(i)));
    }
    // Read before the undo group opens, because a missing "Format" or attribute raises an error
    // here, and nothing has been changed up to this point.
    const CTextFormatValues format = parseTextFormat(description);

    // The guard lives until the function returns, so the new paragraphs and the whole-text setters
    // fall into the same group.
    CUndoGroupGuard group(text->GetUndoStack());
    text->SetParagraphs(paragraphs);
    applyTextFormat(format, text->GetTextFormat());
    return true;
}

CPtr<CFormatedParagraph> ReadParagraphXml(const CXmlDomNode& paragraph)
{
    KV_ASSERT(!paragraph.IsNull());
    CPtr<CFormatedParagraph> result(new CFormatedParagraph());
    const CXmlDomNodeList charNodes = paragraph.SelectNodes(CUnicodeString(u"Char"));
    CFormatedChars chars;
    for (int i = 0; i < charNodes.GetLength(); ++i) {
        chars.Add(ReadCharXml(charNodes.GetItem(i)));
    }
    // Collected first and appended in one call. If a character raises an error, the new paragraph
    // is simply dropped with its pointer.
    result->AppendChars(chars);
    // The result is not needed: without a "Format" child the paragraph keeps the values it was
    // created with.
    ReadParagraphFormatXml(paragraph, result->GetParagraphFormat());
    return result;
}

CPtr<CFormatedChar> ReadCharXml(const CXmlDomNode& character)
{
    KV_ASSERT(!character.IsNull());
    const CXmlDomNode value = requiredChild(character, u"Value");
    CUnicodeString text;
    // A Value element whose text cannot be taken is reported like a missing one, as there is no
    // character to put in its place.
    if (!GetXmlNodeText(value, text)) {
        cantFind(CUnicodeString(u"Value"));
    }
    // An empty Value gives a space, and of a longer text just the first unit counts: "ab" gives
    // "a". The emptiness test also keeps text[0] within the string.
    CPtr<CFormatedChar> result(new CFormatedChar(text.IsEmpty() ? u' ' : text[0]));
    // Without a "Format" child the character keeps the format it was created with. With one, the
    // attributes are all parsed before the first setter runs, so an error comes before any change
    // to the format.
    result->ChangeCharFormat([&](CCharFormatInfoImpl& format) { ReadCharFormatXml(character, &format); });
    return result;
}

void ReadTextFormatXml(const CXmlDomNode& text, ITextFormatInfo* format)
{
    KV_ASSERT(!text.IsNull() && format != nullptr);
    // The argument to applyTextFormat is complete before the first setter is called, so a missing
    // attribute leaves the format unchanged. No undo group is opened here; that is up to the
    // caller.
    applyTextFormat(parseTextFormat(text), format);
}

bool ReadParagraphFormatXml(const CXmlDomNode& paragraph, IParagraphFormatInfo* format)
{
    KV_ASSERT(!paragraph.IsNull() && format != nullptr);
    const CXmlDomNode element = paragraph.SelectSingleNode(CUnicodeString(u"Format"));
    if (element.IsNull()) {
        return false;
    }
    applyParagraphFormat(parseParagraphFormat(element), format);
    return true;
}

bool ReadCharFormatXml(const CXmlDomNode& character, ICharFormatInfo* format)
{
    KV_ASSERT(!character.IsNull() && format != nullptr);
    const CXmlDomNode element = character.SelectSingleNode(CUnicodeString(u"Format"));
    // A missing "Format" is reported by false, but a "Format" that lacks one of its attributes
    // raises an error, so callers have to expect both.
    if (element.IsNull()) {
        return false;
    }
    applyCharFormat(parseCharFormat(element), format);
    return true;
}

bool ReadColorXml(const CXmlDomNode& element, CColorInfo* color)
{
    KV_ASSERT(color != nullptr);
    CColorValues values;
    // A null element is allowed here, unlike in the other readers: parseColor answers false for
    // it, and the colour is not changed.
    if (!parseColor(element, values)) {
        return false;
    }
    applyColor(values, color);
    return true;
}

// ---------------------------------------------------------------------------
// Text and attribute access

bool GetXmlNodeText(const CXmlDomNode& node, CUnicodeString& text)
{
    KV_ASSERT(!node.IsNull());
    // Turns a KV exception into false, which lets callers skip the value or raise an error of
    // their own. The text is emptied so that no old content passes for the node's; other
    // exceptions go through.
    try {
        text = node.GetText();
        return true;
    } catch (const KV::CException&) {
        text.Empty();
        return false;
    }
}

bool GetXmlNodeInt(const CXmlDomNode& node, int& value)
{
    CUnicodeString text;
    // False covers both text that cannot be taken and text that is not an int; the caller cannot
    // tell them apart.
    return GetXmlNodeText(node, text) && KV::Value(text, value);
}

bool GetXmlAttributeText(const CXmlDomNode& element, const CUnicodeString& name, CUnicodeString& text)
{
    KV_ASSERT(!element.IsNull());
    // Kept outside the try block: inside it, the handler below could catch the error for a missing
    // attribute and turn it into a plain false, and required attributes would be skipped silently.
    if (!element.HasAttribute(name)) {
        cantFind(name);
    }
    try {
        element.GetAttribute(name, text);
        return true;
    } catch (const KV::CException&) {
        text.Empty();
        return false;
    }
}

bool GetXmlAttributeBool(const CXmlDomNode& element, const CUnicodeString& name, bool& value)
{
    CUnicodeString text;
    // Parsed just when the text could be taken. A missing attribute does not give false but leaves
    // through the error raised in GetXmlAttributeText; the int version below works the same way.
    return GetXmlAttributeText(element, name, text) && ParseXmlBool(text, value);
}

bool GetXmlAttributeInt(const CXmlDomNode& element, const CUnicodeString& name, int& value)
{
    CUnicodeString text;
    return GetXmlAttributeText(element, name, text) && KV::Value(text, value);
}
