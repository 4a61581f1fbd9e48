#pragma once
// The XML element tree from which the program writes XML documents: the XML
// form description, the XML parts of the PDF export and the InfoPath export
// build one tree of CXmlElement and print it in one pass. The tree only
// builds and prints; reading XML goes through the DOM (platform/xml).
//
// Text form of an element at depth d (ToStringIndented):
//   d TABs, "<" name, for each attribute ' name="value"' (in the attribute
//   map's order, which is stable but not the order of setting), then
//   - no children, empty body:  "/>" CR
//   - no children:              ">" body "</" name ">" CR
//   - children:                 ">" body CR, each child at depth d + 1,
//                               d TABs "</" name ">" CR
// The line end is a single carriage return; no XML declaration and no
// byte-order mark are written. Tag names are written as they are.
//
// Escaping (attribute names and values, and the text while its escape flag is
// set) follows XmlEscape (XMLTools.h): the five special characters become
// entity references and characters that XML 1.0 cannot hold are dropped, so
// that the document is always well-formed. Besides, characters that a parser
// would not give back as written become character references: tab, line feed
// and carriage return in attribute values (attribute-value normalisation
// would turn them into spaces) and carriage return in text (line-end
// normalisation would turn it into a line feed).
//
// Ownership: an element owns its children (KV::CTree); whoever builds a tree
// owns only its root.
//
// A large document need not be held whole: CXmlStreamWriter prints it while
// it is built, one part at a time, with the same bytes as WriteUtf8 gives for
// the whole tree.
#include "kv/String.h"
#include "kv/Tree.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CXmlElement : public KV::CTree<CXmlElement> {
public:
    // An empty name is an internal error.
    explicit CXmlElement(const KV::CUnicodeString& name);
    // The same for a name that stays unchanged while the program runs (a
    // literal): the name's text is looked up, not copied, each time.
    explicit CXmlElement(const char16_t* name);
    ~CXmlElement() override = default;

    // Elements come from a pool of their own (see XmlElement.cpp).
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    const KV::CUnicodeString& GetName() const { return name; }
    const KV::CUnicodeString& GetText() const { return text; }
    // Replaces the text.
    void SetText(const KV::CUnicodeString& newText);
    // True (the default): the text is escaped on output. False: it is written
    // unchanged, and the caller guarantees that it is well-formed markup.
    void SetEscapeText(bool escape) { escapeText = escape; }

    // Replaces every value of that name by this one.
    void SetAttribute(const KV::CUnicodeString& attributeName, const KV::CUnicodeString& value);
    // The same for a name that stays unchanged while the program runs.
    void SetAttribute(const char16_t* attributeName, const KV::CUnicodeString& value);
    // The value of that name; false (value untouched) when there is none.
    bool GetAttribute(const KV::CUnicodeString& attributeName, KV::CUnicodeString& value) const;

    // AddChild (from KV::CTree) appends a child, which the element then owns;
    // children are printed in the order they were added.

    // The text of the element and its subtree at depth 0.
    KV::CUnicodeString ToString() const { return ToStringIndented(0); }
    // The text of the element and its subtree at the given depth.
    KV::CUnicodeString ToStringIndented(int depth) const;
    // The UTF-8 bytes of ToString (as XmlUnicodeToUtf8 makes them), handed to
    // write piece by piece, so that a large document is never held whole.
    void WriteUtf8(const std::function<void(const char* bytes, int count)>& write) const;

    // A copy of the element and its subtree, without parent.
    std::unique_ptr<CXmlElement> Clone() const;

    // A stand-in for a long run of elements that say nearly the same (the
    // characters of a text): print(out, depth) appends their text at that
    // depth, as ToStringIndented would print the elements one after the
    // other, each line ending in CR. It has no attributes, text or children of
    // its own; added as a child, it prints in its place among the siblings.
    using CPrintFunction = std::function<void(std::u16string& out, int depth)>;
    static std::unique_ptr<CXmlElement> NewPrinted(CPrintFunction print);

private:
    friend class CXmlStreamWriter;
    friend class CXmlAttributeNames;
    class CPrinter;
    void setAttributeShared(const KV::CUnicodeString& sharedName, const KV::CUnicodeString& value);
    struct CopyTag {};
    CXmlElement(const CXmlElement& other, CopyTag);
    void appendTo(CPrinter& out, int depth) const;
    std::size_t appendStart(CPrinter& out, int depth) const;
    static void appendEnd(std::u16string& out, const KV::CUnicodeString& name, int depth);
    // The positions in attributes in the order the element prints them.
    void getPrintOrder(std::vector<int>& order) const;

    KV::CUnicodeString name;
    KV::CUnicodeString text;
    // In the order each name was first set. Printed in the order of a
    // KV::CMap that the pairs were added to in this order (see getPrintOrder):
    // a map of its own for every element cost more memory than the rest of
    // the element, and large documents hold hundreds of thousands of them.
    std::vector<std::pair<KV::CUnicodeString, KV::CUnicodeString>> attributes;
    bool escapeText = true;
    // Set for a stand-in made by NewPrinted; clones share it.
    std::shared_ptr<const CPrintFunction> printed;
};

// A value that CXmlStreamWriter prints straight into the document: a text,
// escaped as the element tree escapes it, or a decimal number (as
// XmlNumberText writes it), printed without a string of its own. A value
// made from a text refers to it: the text must outlive the call it is
// given to.
class CXmlValue {
public:
    CXmlValue() = default;
    CXmlValue(const KV::CUnicodeString& text) : units(text.Ptr()), length(text.Length()) {}
    // A text ending in a zero unit (a literal).
    CXmlValue(const char16_t* text);
    CXmlValue(int number) : number(number), isNumber(true) {}
    CXmlValue(long long number) : number(number), isNumber(true) {}

    bool IsEmpty() const { return !isNumber && length == 0; }

private:
    friend class CXmlStreamWriter;
    const char16_t* units = u"";
    int length = 0;
    long long number = 0;
    bool isNumber = false;
};

// The attribute names of elements printed straight into a document, in the
// order a builder of the element tree would set them, fixed where they are
// printed (a static object). They print in the order the element tree
// prints those names, which this works out once.
class CXmlAttributeNames {
public:
    CXmlAttributeNames(std::initializer_list<const char16_t*> names);
    std::size_t Size() const { return printed.size(); }

private:
    friend class CXmlStreamWriter;
    // ' name="' for each name, in the order given.
    std::vector<std::u16string> printed;
    // The positions in names in print order.
    std::vector<int> order;
};

// Prints a document as UTF-8 while it is built. An element is opened (its
// start tag, its text and the children it has so far), more children are
// written after it, whole or opened in turn, and it is closed. Each part may
// be freed as soon as it is written. The bytes are those that WriteUtf8 gives
// for the tree the parts make together, an opened element counted as one
// with children; they go to write piece by piece.
class CXmlStreamWriter {
public:
    explicit CXmlStreamWriter(std::function<void(const char* bytes, int count)> write);
    ~CXmlStreamWriter();
    CXmlStreamWriter(const CXmlStreamWriter&) = delete;
    CXmlStreamWriter& operator=(const CXmlStreamWriter&) = delete;

    void OpenElement(const CXmlElement& element);
    void WriteElement(const CXmlElement& element);
    // Closes the innermost open element; none open is an internal error.
    void CloseElement();
    // Hands out what is left; an element still open is an internal error.
    void Finish();

    // Elements printed straight into the document, without element objects,
    // with the bytes the same element of the tree prints: StartElement begins
    // the start tag at the present depth; at most one call of Attribute (an
    // element of one attribute) or Attributes (values in the order of the
    // names) gives the attributes; EndEmpty ends the element there, with its
    // text or as an empty tag, or EndStart ends the start tag with its text
    // and opens the element for children, closed by CloseElement. A second
    // attribute call, or an end without a start, is an internal error.
    // (The length of a literal name is worked out where it is given.)
    void StartElement(const char16_t* name) { startElement(name, std::char_traits<char16_t>::length(name)); }
    void Attribute(const char16_t* name, const CXmlValue& value);
    void Attributes(const CXmlAttributeNames& names, std::initializer_list<CXmlValue> values);
    void EndEmpty(const CXmlValue& text = CXmlValue());
    void EndStart(const CXmlValue& text = CXmlValue());
    // An element with its text alone: StartElement, then EndEmpty.
    void TextElement(const char16_t* name, const CXmlValue& text)
    {
        startElement(name, std::char_traits<char16_t>::length(name));
        EndEmpty(text);
    }
    // Elements as ToStringIndented(0) printed them (each line ending in CR),
    // each line indented to the present depth.
    void WriteMarkup(const std::u16string& markup);
    // What the function prints at the present depth (see NewPrinted).
    void WritePrinted(const CXmlElement::CPrintFunction& print);

    // A writer that keeps the text it prints, as ToStringIndented makes it;
    // Finish hands nothing out. The text printed so far.
    CXmlStreamWriter();
    const std::u16string& GetText() const;

private:
    void startElement(const char16_t* name, std::size_t length);
    void appendValue(const CXmlValue& value, int kind);
    void appendText(const CXmlValue& value, int kind);
    void appendNumber(long long number);
    void put(const char16_t* units, std::size_t count);
    void putTabs(std::size_t count);
    void putManyTabs(std::size_t count);
    // Hands the staged units to the printer's text, and the text out as
    // UTF-8 once it has grown large; only where a line has ended.
    void flushStage() const;
    void flushIfLarge();
    void flushLarge();

    // The name of an open element; an element given whole keeps its name.
    struct COpenElement {
        const char16_t* units;
        std::size_t length;
        KV::CUnicodeString owner;
    };

    std::function<void(const char*, int)> write;
    std::unique_ptr<CXmlElement::CPrinter> printer;
    std::vector<COpenElement> open;
    // The start tag begun by StartElement, while it is not ended.
    const char16_t* started = nullptr;
    std::size_t startedLength = 0;
    bool attributesGiven = false;
    // What the direct calls print is put together here and handed to the
    // printer's text a few thousand units at a time: appending each piece
    // to the text cost more than making it. Everything that appends to the
    // text itself hands over the stage first.
    static constexpr std::size_t StageSize = 4096;
    char16_t stage[StageSize];
    mutable std::size_t staged = 0;
    // The last markups WriteMarkup printed, with their lines indented.
    struct CIndentedMarkup {
        std::u16string markup;
        std::size_t depth;
        std::u16string indented;
    };
    static constexpr std::size_t KeptMarkupCount = 16;
    std::vector<CIndentedMarkup> indentedMarkup;
    std::size_t nextIndented = 0;
};

// The decimal text of a number (as KV::UnicodeStr writes it) and the text of
// one code unit. Those of the small numbers and units that fill a large
// document (coordinates, sizes, characters) are made once a thread and
// shared, so that writing one costs no new string.
KV::CUnicodeString XmlNumberText(long long value);
KV::CUnicodeString XmlUnitText(char16_t unit);
// Whether a code unit is written as itself in every kind of escaping (no
// reference, no replacement).
bool IsPlainXmlUnit(char16_t unit);

// The UTF-8 bytes of a text. A surrogate pair becomes the four bytes of its
// character; a surrogate without its partner becomes the three bytes of its
// own code unit.
KV::CString XmlUnicodeToUtf8(const KV::CUnicodeString& text);
