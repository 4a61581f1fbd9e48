#pragma once
// Page content streams.
//
// Every page has one content stream, a CPDFContents. While the page is added,
// the exporter hands it each adjusted primitive in drawing order (a picture as
// a CStreamImage item; a text or a path as itself, which CStreamText and
// CStreamPath write without an item object of its own); StoreText then writes
// their operators, in the order they were added, into one buffer, and keeps that text in the exporter's file of stream
// bodies together with a table of the places that still hold Unicode values
// instead of the codes of composite fonts. When the file is written the
// content object reads its text back, patches those places with the codes the
// font objects give (CodeOf, known only once every page is added), compresses
// the text and writes it as a stream with an indirect /Length. Text without
// such places is final when stored: it goes into the bodies compressed, and
// is written as it is read back.
//
// Operator text is 8-bit, lines end with a carriage return alone. Path and
// matrix numbers are written by PdfRealText (integers bare, else three
// decimals); line width, spacing, rise and the font scale by PdfDecimalText.
//
// Items refer to their primitives, which belong to the page's adjusted list
// and must outlive the items. Faults of structure raise internal errors.
#include "PDFAdjusted.h"
#include "Shared/PDFExport/PDFDataTree.h"
#include "Shared/PDFExport/PDFFontCodes.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The shortest decimal text, without exponent, that reads back as x ("2",
// "0.1", "-1.5"); negative zero is "0".
KV::CString PdfDecimalText(double x);

// The buffer the items of one page write into.
class CContentStreamBuffer {
public:
    CPDFByteBuffer text;
    // Per font index, the offsets of the hexadecimal placeholder groups
    // written for that font.
    std::vector<std::vector<std::int32_t>> fixups;

    // Inline: a page writes tens of thousands of short pieces, most of them
    // operators of a known length, which then go in without a call.
    void Append(std::string_view bytes)
    {
        const int size = text.Size();
        text.SetSize(size + static_cast<int>(bytes.size()));
        std::memcpy(text.GetPtr() + size, bytes.data(), bytes.size());
    }
    void Append(const char* text) { Append(std::string_view(text)); }
    void Append(const KV::CString& bytes) { Append(std::string_view(bytes.Ptr(), static_cast<std::size_t>(bytes.Length()))); }
    void AppendByte(char c)
    {
        const int size = text.Size();
        text.SetSize(size + 1);
        text.GetPtr()[size] = static_cast<std::uint8_t>(c);
    }
    // The texts of PdfRealText, PdfDecimalText and PdfColorText, written
    // straight into the text.
    void AppendReal(double x);
    void AppendDecimal(double x);
    void AppendColor(std::uint32_t color);
    // Records the current end of the text as a placeholder of font index.
    void AddFixup(int fontIndex);

    // The operators of the last path's colours, joins, width and dash, with
    // what they were written from: most paths of a page share their style
    // with the one before (cell grounds, frames), and theirs is copied.
    struct CPathStyle {
        bool valid = false;
        std::uint32_t strokeColor = 0;
        bool filled = false;
        std::uint32_t fillColor = 0;
        double width = 0;
        int dash[4] = {};
        std::string text;
    };
    CPathStyle lastPathStyle;
    // Whether the last dash operator set a pattern: a hairline writes no dash
    // of its own, and would be stroked with that pattern.
    bool dashInForce = false;
};

class CStreamData {
public:
    virtual ~CStreamData() = default;
    // Appends the item's operators.
    virtual void WriteTo(CContentStreamBuffer& buffer) = 0;
};

// A picture: "q", its matrix, "/name Do", "Q".
class CStreamImage : public CStreamData {
public:
    // A null picture is an internal error.
    explicit CStreamImage(const CPDFAdjustedPicture* picture);
    void WriteTo(CContentStreamBuffer& buffer) override;

private:
    const CPDFAdjustedPicture* picture;
};

// A text between BT and ET, a run per font.
class CStreamText : public CStreamData {
public:
    explicit CStreamText(const CPDFAdjustedText* text);
    void WriteTo(CContentStreamBuffer& buffer) override { Write(*text, buffer); }
    static void Write(const CPDFAdjustedText& text, CContentStreamBuffer& buffer);

private:
    static void writeRun(CContentStreamBuffer& buffer, const char16_t* characters, int count, IPDFContentFont* font);
    // A text drawn from its glyphs in its face's glyph font.
    static void writeGlyphs(const CPDFAdjustedText& text, CContentStreamBuffer& buffer);

    const CPDFAdjustedText* text;
};

// A path: its colours, joins, width and dash, then each sub-path painted on
// its own.
class CStreamPath : public CStreamData {
public:
    // A sub-path of a kind the writer does not know is an internal error.
    explicit CStreamPath(const CPDFAdjustedPath* path);
    void WriteTo(CContentStreamBuffer& buffer) override { Write(*path, buffer); }
    const CPDFAdjustedPath& GetPath() const { return *path; }
    // The path's sub-paths checked as the constructor checks them, and the
    // path's operators.
    static void Check(const CPDFAdjustedPath& path);
    static void Write(const CPDFAdjustedPath& path, CContentStreamBuffer& buffer);

private:
    const CPDFAdjustedPath* path;
};

// A page's content stream. Its one child is its CPDFLength.
class CPDFContents : public CPDFData {
public:
    // compress: the export's compression switch; fontSet: the export's fonts
    // (may be null for pages without composite text).
    CPDFContents(KV::CArchive* archive, bool compress, IPDFFontRender* fontSet);
    ~CPDFContents() override;

    // Appends an item (taken over).
    void AddItem(CStreamData* item);
    // Appends a page's path or text as CStreamPath and CStreamText write
    // them, without an item object: a page has hundreds of them. The path is
    // checked here as CStreamPath's constructor checks it.
    void AddPath(const CPDFAdjustedPath* path);
    void AddText(const CPDFAdjustedText* text);
    int GetItemCount() const { return static_cast<int>(items.size()); }
    // Writes the items' text and then the placeholder table (text without
    // placeholders: compressed when asked, without a table) into the stream
    // bodies at offset, which advances past both. Once only.
    void StoreText(KV::CArchive& bodies, int& offset);

    // The length child first, then this object.
    void Number(int& counter) override;
    // The stream with its placeholders patched, then the length object.
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Contents"); }
    int GetKind() const override { return PNK_Contents; }
    bool IsCompressed() const { return compressed; }

private:
    CPDFLength* lengthChild() const;
    void patchPlaceholders(CPDFByteBuffer& text, KV::CFile* source) const;

    int textLength = 0;
    int textOffset = 0;
    bool stored = false;
    // The text had no placeholders and is in the bodies as the stream holds
    // it (compressed when asked), without a placeholder table.
    bool finished = false;
    IPDFFontRender* fontSet;
    bool compress;
    // In the order added: a path, a text or an item object.
    struct CEntry {
        const CPDFAdjustedPath* path = nullptr;
        const CPDFAdjustedText* text = nullptr;
        std::unique_ptr<CStreamData> item;
    };
    std::vector<CEntry> items;
    bool compressed = false;
};
