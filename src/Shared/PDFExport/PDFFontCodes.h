#pragma once
// What page content asks of the export's fonts.
//
// The text of a page names each character's font by its font index ("/F" and
// the index) and writes each character as that font's code. Simple fonts
// (a single-byte code page) give their codes while the page is written;
// composite fonts (CJK collections, embedded CID fonts) know their codes only
// when every page has been added and the subsets are fixed, so the content
// stream keeps Unicode values in their place and asks the font object for the
// codes when the file is written.
//
// The font set of the export (CPDFFontRender) and its PDF font objects
// implement these interfaces; tests give tables.

// A font of the export's font set, as the text writer sees it.
class IPDFRenderFont {
public:
    virtual ~IPDFRenderFont() = default;
    // Whether the font's code page is a valid code page of the language
    // library: a simple font with one-byte codes. False for a CJK collection.
    virtual bool IsSimpleFont() const = 0;
    // The one-byte code of a character in a simple font, 0 when there is none.
    // Not const: a font hands out a code of its own on first request.
    virtual int UnicodeToCode(char16_t unicode) = 0;
    // Whether the font set registered the code as used (0 .. 255).
    virtual bool IsCodeUsed(int code) const = 0;
};

class IPDFContentFont;

// The font set of one export.
class IPDFFontRender {
public:
    virtual ~IPDFFontRender() = default;
    // The font at a font index (never null); an index out of range or an
    // empty entry is an internal error.
    virtual IPDFRenderFont* GetFont(int index) const = 0;
    // The PDF font object recorded for a font index; an index without one is
    // an internal error.
    virtual IPDFContentFont* GetPdfFont(int index) const = 0;
};

// A PDF font object, as content streams see it.
class IPDFContentFont {
public:
    virtual ~IPDFContentFont() = default;
    // The font set the object belongs to (null only in a broken set).
    virtual IPDFFontRender* GetFontRender() const = 0;
    // Its font index: the content selects it as "/F", the index and " 1 Tf".
    virtual int GetFontIndex() const = 0;
    // The 16-bit code or CID under which the font shows a Unicode value, or -1
    // when it has none. Asked only once the subsets are fixed.
    virtual int CodeOf(int unicode) const = 0;
};
