#pragma once
// The PDF font objects of an export and the small objects that complete them.
//
// Every font of the export's font set (CPDFFontRender) that some text uses
// gets one font object under the font storage of the tree (storage 2), named
// "/F" and its font index in every page's resources. A font whose render font
// has a valid code page of the language layer is simple: one-byte codes,
// /Widths, an encoding. Any other font stands for a CJK character collection
// and is composite: a CPDFType0Font over one descendant CID font, two-byte
// codes. The storage holds the simple fonts and the Type0 fonts; a
// descendant is the first child of its Type0 font.
//
// Children of a simple font: its CPDFFontDescriptor (not for a standard font
// of the Latin code page) and its CPDFUnicodeCMap where one is written. A
// Type0 font: the descendant (with the descriptor), then its ToUnicode CMap.
// A descriptor: a CPDFCIDSetStream (composite fonts in PDF/A), then the
// embedded program (CPDFTypeOneFontFile, CPDFCCFFontFile or
// CPDFTrueTypeFontFile).
//
// Dictionaries are computed only when the file is written, after every page
// has registered its characters with the font set. Parsers, subsets and glyph
// maps are made on first use and kept, so that the subset tag of a name, the
// codes of the content streams, the CIDSet and the embedded program all come
// from one prepared program.
//
// Codes (CodeOf): a simple font answers nothing (its codes are the font
// set's). An embedded composite font shows the CID of its program under the
// Identity encodings; a composite font that is not embedded shows the Unicode
// value, which its collection's UCS-2 CMap turns into the CID.
//
// Structural faults are internal errors; a font that forbids embedding
// raises ERR_EXP_FONT_EMBEDDING_PROHIBITED when it is to be embedded, a CFF
// program that cannot be read ERR_EXP_UNSUPPORTED_FONT, both with the font's
// name. The font set and the standard fonts archive are not owned and
// outlive the tree.
#include "Export/Pdf/PDFDocument.h"
#include "Shared/PDFExport/PDFDataTree.h"
#include "Shared/PDFExport/PDFFontCodes.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CPDFFontRender;
class CPdfRenderFont;
class CPFBFileParser;
class C1CFileParser;
class CCffFontProgram;
class CStdFontsArchive;
class CTTFParserHolder;
class ITTFUnicodeToIndexMap;
class ITTFDataSource;
class CPdfCMap;
class CPDFFontDescriptor;
class CPDFType0Font;

// Six capital letters and "+": "A" + h mod 26, then h / 26, six times (the
// least significant digit first). 0 gives "AAAAAA+".
KV::CString PdfSubsetTag(std::uint32_t hash);
// A name as a file name of the dump folder: the characters A-Z, a-z, 0-9,
// ",", "_" and "-" kept, every other dropped (so "../x" gives "x").
KV::CString PdfDumpFileStem(const KV::CString& name);
// The glyph name of a character in a simple font's /Differences: "space" for
// U+00A0, "hyphen" for U+00AD, else the glyph list's.
KV::CString PdfGlyphNameOf(char16_t unicode);
// The /Flags of a descriptor: 32 (4 for a symbol font), 1 for fixed pitch
// (bit 0 of the pitch-and-family value clear, or family kind 2), 2 for serif
// (family kind 0, GDI's roman family), 64 for italic.
int PdfFontFlags(int pitchAndFamily, int familyKind, bool italic, bool symbol);

// One entry of the CID widths: a CID and its metrics.
struct CPDFCidWidth {
    int cid = 0;
    int w = 0;  // horizontal advance
    int v = 0;  // vertical advance (vertical writing)
    int x = 0;  // position vector (vertical writing)
    int y = 0;
};
// The /DW and /W entries (and /DW2, /W2 with vertical) of CID widths, as text.
KV::CString PdfCidWidthsText(std::vector<CPDFCidWidth> entries, bool vertical);

class CPDFFont : public CPDFData, public IPDFContentFont, public IPDFFontObject {
public:
    // fontSet: not null (internal error).
    CPDFFont(KV::CArchive* archive, int fontIndex, CPDFFontRender* fontSet, bool pdfa);
    ~CPDFFont() override;

    int GetKind() const override { return PNK_Font; }
    void Number(int& counter) override;
    // The dictionary, then the children. A font without used characters is
    // an internal error.
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Font"); }

    virtual KV::CString GetBaseFontName();
    virtual bool NeedsSyntheticBold() { return false; }
    virtual bool NeedsSyntheticItalic() { return false; }
    // 0 not embedded, 1 subset, 2 whole.
    virtual int GetEmbeddingMode() const { return embeddingMode; }
    // The CID of a character in a composite font for its widths and CIDSet,
    // -1 when none.
    virtual int CidOf(int unicode);

    // IPDFContentFont
    IPDFFontRender* GetFontRender() const override;
    int GetFontIndex() const override { return fontIndex; }
    int CodeOf(int unicode) const override;
    // IPDFFontObject
    int GetResourceNumber() const override { return fontIndex; }

    // The render font (its name must not be empty).
    CPdfRenderFont* GetRenderFont() const;
    CPDFFontRender* GetFontSet() const { return fontSet; }
    bool IsComposite() const;
    bool IsPdfa() const { return pdfa; }
    // The Type0 font above a descendant, or null.
    CPDFType0Font* GetType0() const;
    // The descriptor: its own child, or the companion's it shares.
    CPDFFontDescriptor* GetDescriptor() const;
    void ShareDescriptor(CPDFFontDescriptor* descriptor) { sharedDescriptor = descriptor; }
    // The /CharSet of a Type 1 program in PDF/A; empty for the other classes.
    virtual KV::CString GetCharSet() { return {}; }
    // What names the program of a font embedded whole (its kind, its face and
    // the stream's subtype), which every font of that face shares: one face,
    // one program in the file. Empty for a subset and a font not embedded.
    virtual std::string WholeProgramKey() { return {}; }
    // Whether a symbol font (a (3,0) character map): flag 4 instead of 32.
    virtual bool IsSymbolFont() { return false; }

protected:
    virtual int FindCode(int unicode);
    // The entries after /Type.
    virtual void WriteEntries() = 0;
    // "/FontDescriptor" and "/ToUnicode" of the children.
    virtual void WriteChildReferences();
    // Writes the program into the dump folder when the switch asks for it.
    virtual void DumpProgram() {}

    void WriteFontName();
    void WriteBaseFont();
    void WriteSimpleWidths();
    // The code-page encoding of a simple font.
    void WriteCodePageEncoding();
    // The glyph-name encoding over reference names (256 entries).
    void WriteGlyphNameEncoding(const KV::CString* referenceNames);
    void WriteCIDSystemInfo();
    void WriteCidWidths();
    void WriteDifferencesEntries(const std::vector<std::pair<int, KV::CString>>& entries);
    // The collection's UCS-2 CMap CID of a character (a composite font).
    int CollectionCid(int unicode);

    int fontIndex;
    CPDFFontRender* fontSet;
    bool pdfa;
    int embeddingMode = 0;
    CPDFFontDescriptor* sharedDescriptor = nullptr;
};

// A Type 1 font: a standard font of the archive (kind 0) or a system Type 1
// font (kind 1).
class CPDFTypeOneFont : public CPDFFont {
public:
    std::string WholeProgramKey() override;
    enum TKind { TK_Standard = 0, TK_System = 1 };
    CPDFTypeOneFont(int fontIndex, KV::CArchive* archive, const CStdFontsArchive* standardFonts, int kind,
        int embeddingMode, CPDFFontRender* fontSet, bool pdfa);
    ~CPDFTypeOneFont() override;

    KV::CString GetBaseFontName() override;
    bool NeedsSyntheticBold() override;
    bool NeedsSyntheticItalic() override;
    KV::CString GetCharSet() override;
    int CidOf(int unicode) override;
    int GetTypeOneKind() const { return kind; }
    // The program, made on first use: from the archive or the system font,
    // subset in mode 1.
    CPFBFileParser& GetProgram();

protected:
    int FindCode(int unicode) override;
    void WriteEntries() override;
    void DumpProgram() override;

private:
    std::unique_ptr<CPFBFileParser> LoadProgram();

    const CStdFontsArchive* standardFonts;
    int kind;
    std::unique_ptr<CPFBFileParser> program;
    KV::CString charSet;
};

// An OpenType font whose outlines are a CFF program: embedded as CFF, whole or
// as a subset of the glyphs the document uses, as PDF 1.3 has it (Type1C, or
// CIDFontType0C for a CID-keyed program), so that PDF/A-1 takes it too.
class CPDFCCFFont : public CPDFFont {
public:
    std::string WholeProgramKey() override;
    CPDFCCFFont(KV::CArchive* archive, int fontIndex, CPDFFontRender* fontSet, const KV::CString& fontName,
        std::vector<std::uint8_t> program, bool embeddingAllowed, int styleFlags, bool pdfa, int embeddingMode);
    ~CPDFCCFFont() override;

    KV::CString GetBaseFontName() override;
    bool NeedsSyntheticBold() override;
    bool NeedsSyntheticItalic() override;
    int CidOf(int unicode) override;
    KV::CString GetCharSet() override;
    // The program the file carries: the subset in mode 1, else the whole.
    const std::vector<std::uint8_t>& GetEmbeddedProgram();
    // The program is CID-keyed (its Top DICT has ROS).
    bool IsCidKeyed();

protected:
    int FindCode(int unicode) override;
    void WriteEntries() override;
    void DumpProgram() override;

private:
    C1CFileParser& Parser();
    CCffFontProgram& Structure();
    // The face's glyph of a character, -1 for none.
    int GlyphOf(char16_t unicode);
    // The glyph of each used code of a simple font.
    std::vector<std::pair<int, int>> UsedCodeGlyphs();
    void WriteEmbeddedEncoding();

    KV::CString fontName;
    std::vector<std::uint8_t> program;
    bool embeddingAllowed;
    int styleFlags;
    std::unique_ptr<C1CFileParser> parser;
    std::unique_ptr<CCffFontProgram> structure;
    bool subsetMade = false;
    std::vector<std::uint8_t> subset;
    std::vector<int> kept; // the face's glyph of each glyph of the subset
    KV::CPtr<ITTFDataSource> glyphSource;
};

// A TrueType font (or an OpenType font read as one), simple or the
// descendant of a Type0 font.
class CPDFTrueTypeFont : public CPDFFont {
public:
    std::string WholeProgramKey() override;
    CPDFTrueTypeFont(bool pdfa, int fontIndex, KV::CArchive* archive, CPDFFontRender* fontSet, int embeddingMode);
    ~CPDFTrueTypeFont() override;

    KV::CString GetBaseFontName() override;
    bool NeedsSyntheticBold() override;
    bool NeedsSyntheticItalic() override;
    int CidOf(int unicode) override;
    bool IsSymbolFont() override;
    // Whether the font is written symbolic, its codes finding their glyphs
    // through the subset's own (3,0) 'cmap' rather than through glyph names:
    // an embedded simple subset with a code for a character the glyph list
    // has no name for (the Arabic presentation forms, among others), whose
    // made-up name readers such as poppler cannot resolve.
    bool CodesThroughCMap();
    // The parser with the subset (or whole font) prepared; raises
    // ERR_EXP_FONT_EMBEDDING_PROHIBITED for an embedded font that forbids it.
    CTTFParserHolder& GetPreparedParser();
    bool IsPrepared() const { return prepared; }

protected:
    int FindCode(int unicode) override;
    void WriteEntries() override;
    void DumpProgram() override;

private:
    CTTFParserHolder& Parser();
    void Prepare();
    CPDFTrueTypeFont* Companion() const;

    KV::CPtr<ITTFDataSource> source;
    KV::CPtr<CTTFParserHolder> parser;
    bool prepared = false;
    KV::CPtr<ITTFUnicodeToIndexMap> glyphMap;
};

// The composite font over one descendant.
class CPDFType0Font : public CPDFFont {
public:
    CPDFType0Font(bool pdfa, int fontIndex, KV::CArchive* archive, CPDFFontRender* fontSet, int embeddingMode);

    KV::CString GetBaseFontName() override;
    bool NeedsSyntheticBold() override;
    bool NeedsSyntheticItalic() override;
    int CidOf(int unicode) override;
    // The first child (internal error when there is none or it is no font).
    CPDFFont* GetDescendant() const;
    // The Type0 font of the same font in the other writing direction among
    // the fonts of the storage, or null.
    CPDFType0Font* FindCompanion() const;

protected:
    int FindCode(int unicode) override;
    void WriteEntries() override;
    void WriteChildReferences() override;
};

// One code of a composite font and the text it reads as.
struct CPDFCodeText {
    int code = 0;
    KV::CUnicodeString text;
};
// The ToUnicode CMap of two-byte codes under the CIDSystemInfo and name
// given: codes that read as consecutive single characters of one block of 256
// join in bfrange lines, the other codes of one character follow in bfchar
// lines in the order of their codes, then those of several characters (or
// none) in the order given; blocks of at most 100 lines.
KV::CString PdfCompositeUnicodeCMapText(std::vector<CPDFCodeText> entries, std::string_view registry,
    std::string_view ordering, int supplement, std::string_view cmapName);
// The kinds of font stream, which differ in their dictionary's bytes: a
// ToUnicode CMap's opens with a line end and ends its /Length with the line
// end alone, as readers of the program's earlier files have them; a program
// adds what its kind needs: a TrueType program (Program) /Length1, the size
// before compression; a Type 1 program /Length1 to /Length3, the sizes of its
// clear part, its encrypted part and its trailer; a CFF program its /Subtype,
// Type1C for a simple font's, CIDFontType0C for a CID font's.
enum class CPDFFontStreamKind { Plain, UnicodeMap, Program, Type1Program, CffProgram, CidCffProgram };
// A font stream (ToUnicode CMap, CIDSet, program, glyph map) as the node's
// object body: /Filter when compressed, /Length, and what its kind adds. The
// one writer of every font program: a program is compressed where the
// export compresses its streams. parts: a Type 1 program's three sizes.
void PdfWriteFontStream(CPDFData& node, const std::vector<std::uint8_t>& bytes, bool compress, CPDFFontStreamKind kind,
    const std::array<int, 3>& parts = {0, 0, 0});

// What a font descriptor says of its font before its program and CIDSet.
struct CPDFDescriptorValues {
    KV::CString fontName;
    int ascent = 0;
    int capHeight = 0;
    int descent = 0;
    int flags = 0;
    int box[4] = {0, 0, 0, 0}; // left, bottom, right, top
    double italicAngle = 0;    // degrees
    int stemV = 0;
};
// "/Type /FontDescriptor" to "/StemV" of a descriptor's dictionary.
void PdfWriteDescriptorValues(CPDFData& node, const CPDFDescriptorValues& values);

// The /ToUnicode stream of a font.
class CPDFUnicodeCMap : public CPDFData {
public:
    CPDFUnicodeCMap(KV::CArchive* archive, bool compress);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

    // The CMap text of a simple font, and of a composite font.
    static KV::CString SimpleText(CPdfRenderFont& font);
    static KV::CString CompositeText(CPDFFont& font);

private:
    bool compress;
};

// The /CIDSet stream of a composite font's descriptor (PDF/A).
class CPDFCIDSetStream : public CPDFData {
public:
    explicit CPDFCIDSetStream(KV::CArchive* archive) : CPDFData(archive) {}
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

    // Sets the bit of each CID (the first CID is the high bit of byte 0); -1 sets nothing.
    static void AddCid(std::vector<std::uint8_t>& bits, int cid);
};

class CPDFFontDescriptor : public CPDFData {
public:
    CPDFFontDescriptor(KV::CArchive* archive, bool pdfa) : CPDFData(archive), pdfa(pdfa) {}
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "FontDescriptor"); }
    // Its font (the parent).
    CPDFFont* GetFont() const;
    // Its program: its own child, or the one it shares; null when none.
    CPDFData* GetProgram() const;
    // Refers to the program of another descriptor (of the same face, written
    // whole) instead of a child of its own.
    void ShareProgram(CPDFData* program) { sharedProgram = program; }

private:
    bool pdfa;
    CPDFData* sharedProgram = nullptr;
};

// The embedded programs of the fonts, each written by PdfWriteFontStream.
// The program of a Type 1 font (Type1Program).
class CPDFTypeOneFontFile : public CPDFData {
public:
    CPDFTypeOneFontFile(KV::CArchive* archive, bool compress) : CPDFData(archive), compress(compress) {}
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

private:
    bool compress;
};

// The CFF program (CffProgram; CidCffProgram for a CID font or a CID-keyed
// program).
class CPDFCCFFontFile : public CPDFData {
public:
    CPDFCCFFontFile(KV::CArchive* archive, bool compress) : CPDFData(archive), compress(compress) {}
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

private:
    bool compress;
};

// The sfnt program (Program).
class CPDFTrueTypeFontFile : public CPDFData {
public:
    CPDFTrueTypeFontFile(KV::CArchive* archive, bool compress) : CPDFData(archive), compress(compress) {}
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

private:
    bool compress;
};
