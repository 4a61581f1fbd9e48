#pragma once
// The fonts of shaped text: one composite font per face, which shows the
// glyphs the page's shaping chose.
//
// A run of a script whose letters take their shapes and places from their
// neighbours (Arabic and Hebrew, the Indic scripts, Thai, Khmer) is drawn on
// the page from the glyphs its shaping chose: conjuncts, vowel signs moved
// before their consonant, joining forms, marks placed on their letters; most
// of them no character reaches. Such a run goes out as those glyphs at the
// page's places, in the one CPDFGlyphFont of its face: a Type0 font with the
// Identity-H encoding over a CIDFontType2 (a CIDFontType0 for a face with
// CFF outlines). All runs of a face share it, so a line drawn from one face
// stays in one font object.
//
// Codes: each code stands for one glyph read as one text, handed out from 1
// in the order asked (code 0 is the face's missing glyph): a glyph that reads
// as different texts (a bracket drawn mirrored reads as the bracket typed)
// takes a code for each, and the /CIDToGIDMap gives every code its glyph (in
// a CIDFontType0 the code is the CID, and CID n of the program draws the
// glyph of code n). The ToUnicode CMap gives each code its text; a code
// asked for without a text (the later glyphs of a cluster of several) reads
// as the word joiner, an invisible format mark, and the content writes such
// a cluster inside a marked span whose /ActualText is the cluster's text.
//
// The program is the face's file with only the glyphs used (and those they
// are built of) kept and the others left empty, so that glyph numbers stay
// the face's and the shaping's; or the whole file. A face with CFF outlines
// embeds a CFF program (/FontFile3, CIDFontType0C) of the glyphs in the order
// of the codes, whole embedding too. Only faces with TrueType or CFF outlines
// that allow embedding are made; for any other face the writer keeps its
// character road.
//
// Objects: the Type0 font (in the font storage, named "/F" and its resource
// number, which the font set reserved), its descendant, the descriptor, the
// program, the /CIDToGIDMap (TrueType outlines only), the ToUnicode CMap
// and, in PDF/A, the /CIDSet; the children write what their font gives them.
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFFonts.h"
#include "Shared/PDFExport/PDFDataTree.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCffFontProgram;
class CTTFParser;

// What the export read of a face: its file (a collection's face alone), its
// compact outlines once read, and the last program by code made of them with
// its glyphs. An installed face's is kept for the process while its file is
// unchanged, so that an export does not read and build again what the last
// one did (a CJK face's file and typing font are megabytes).
struct CPDFReadFace {
    std::vector<std::uint8_t> file;
    std::shared_ptr<const CCffFontProgram> cff;
    std::vector<int> programGlyphs;
    std::vector<std::uint8_t> program;
};
// The face read from the file at path (the face of that index in it): the
// one kept when the file's size and time of last change are those it was read
// with, else what read() gives, kept (not when empty, or when the file cannot
// be looked at).
std::shared_ptr<CPDFReadFace> PdfReadFace(
    const std::string& path, int faceIndex, const std::function<std::vector<std::uint8_t>()>& read);

// One object of a glyph font beside the Type0 font: it writes what its font
// (its parent) gives it.
class CPDFGlyphFontPart : public CPDFData {
public:
    CPDFGlyphFontPart(KV::CArchive* archive, int part) : CPDFData(archive), part(part) {}
    int GetPart() const { return part; }
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

private:
    int part;
};

class CPDFGlyphFont : public CPDFData, public IPDFFontObject {
public:
    // The font of the face the font stands for (any height: only its face,
    // weight and style count), made with the GDI layer's matching as the
    // page's was; null when the face has neither TrueType nor CFF outlines,
    // forbids embedding, or cannot be read.
    static std::unique_ptr<CPDFGlyphFont> Make(KV::CArchive* archive, int resourceNumber, const LOGFONTW& face,
        bool whole, bool pdfa, bool compress);
    // The same from the bytes of the face's file; faceName names the face in
    // errors.
    static std::unique_ptr<CPDFGlyphFont> MakeFromFile(KV::CArchive* archive, int resourceNumber,
        std::vector<std::uint8_t> file, const KV::CUnicodeString& faceName, bool whole, bool pdfa, bool compress);
    ~CPDFGlyphFont() override;

    // Whether the face has the glyph.
    bool HasGlyph(unsigned glyph) const;
    // The code of a glyph read as text (empty: read through the span around
    // it); the same pair gives the same code. A glyph the face lacks is an
    // internal error.
    int CodeOf(unsigned glyph, const KV::CUnicodeString& text);
    // The glyph's advance in thousandths of the em, as the widths give it.
    int AdvanceOf(unsigned glyph) const;
    // Hands a code to every character of the Basic Multilingual Plane that
    // the face's Unicode 'cmap' gives a glyph, each reading as its character,
    // so that a viewer can draw whatever is typed into a field whose default
    // appearance names the font: viewers find a typed character's code
    // through the ToUnicode CMap. The program then keeps all those glyphs.
    // Once only (later calls do nothing); nothing for a face without such a map.
    void AddTypingCodes();
    // Whether every character of the text but blanks and controls has a code
    // from AddTypingCodes.
    bool CanType(const KV::CUnicodeString& text) const;

    int GetKind() const override { return PNK_Font; }
    int GetResourceNumber() const override { return resourceNumber; }
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Font"); }

    // What the children write (the objects in the order of TPart).
    enum TPart { P_Descendant, P_Descriptor, P_Program, P_GlyphMap, P_ToUnicode, P_CidSet };
    void WritePart(int part, CPDFData& node);

private:
    CPDFGlyphFont(KV::CArchive* archive, int resourceNumber, std::unique_ptr<CTTFParser> parser,
        std::shared_ptr<CPDFReadFace> read, bool whole, bool pdfa, bool compress);
    static std::unique_ptr<CPDFGlyphFont> MakeFromRead(KV::CArchive* archive, int resourceNumber,
        std::shared_ptr<CPDFReadFace> read, const KV::CUnicodeString& faceName, bool whole, bool pdfa, bool compress);

    // The program embedded: the face's file, or its subset of the glyphs
    // used and those they are built of; for CFF outlines the program by code.
    // A damaged composite or charstring among them raises
    // ERR_EXP_UNSUPPORTED_FONT with the face's name, as on the character road.
    std::vector<std::uint8_t> Program();
    // The name with its subset tag.
    KV::CString BaseFontName();
    // Font units to thousandths of the em.
    int Scaled(int fontUnits) const;

    int resourceNumber;
    std::unique_ptr<CTTFParser> parser;
    std::shared_ptr<CPDFReadFace> read;        // the face's file, its outlines, its last program
    std::shared_ptr<const CCffFontProgram> cff; // the compact outlines of a CFF face
    bool whole;
    bool pdfa;
    bool compress;
    int unitsPerEm = 1000;
    std::vector<std::uint16_t> advances; // by glyph, font units
    // By code: the glyph and the text it reads as; code 0 the missing glyph.
    std::vector<std::pair<unsigned, KV::CUnicodeString>> codes;
    std::map<std::pair<unsigned, std::u16string>, int> codeOf;
    std::vector<std::uint8_t> program; // made once, when the file is written
    KV::CString baseFontName;
    bool typingCodes = false;
    std::vector<bool> typable; // by character, once AddTypingCodes ran
};

// The typing font of a face where fonts are named, not embedded (as every
// font of such a file is): a viewer draws what is typed in a face it finds by
// the name. A face of a CJK character set (its OS/2 code pages; of several,
// the one its name gives, "JP", "KR", "TC", "HK" or "SC", else the first)
// goes out as a Type0 font over a CIDFontType0 (CFF outlines) or
// CIDFontType2 of the set's Adobe collection, with the face's widths by CID;
// its codes are the collection's CIDs (Identity-H), which its ToUnicode CMap
// reads as the characters, so that a viewer finds a typed character's code
// without the collection's CMap files (pdf.js has none unless told where).
// Any other face goes out as a simple font (TrueType, Type1 for CFF outlines)
// of WinAnsiEncoding with the face's widths. The descriptor names no
// program. Objects: the font, the CID font of a CJK face, the descriptor, the
// CJK font's ToUnicode CMap.
class CPDFNamedTypingFont : public CPDFData, public IPDFFontObject {
public:
    // The font of the face as the GDI layer matches it; null when the face
    // has no sfnt tables to read (or no Unicode character map).
    static std::unique_ptr<CPDFNamedTypingFont> Make(
        KV::CArchive* archive, int resourceNumber, const LOGFONTW& face, bool compress);
    static std::unique_ptr<CPDFNamedTypingFont> MakeFromFile(KV::CArchive* archive, int resourceNumber,
        const std::vector<std::uint8_t>& file, const KV::CUnicodeString& faceName, bool compress);
    ~CPDFNamedTypingFont() override;

    // Whether a viewer can type every character of the text but blanks and
    // controls: the face has it, and the font's codes reach it.
    bool CanType(const KV::CUnicodeString& text) const;
    // The CJK collection it names (ExportTools' identifier), 0 for a simple font.
    int GetCollection() const { return collection; }

    int GetKind() const override { return PNK_Font; }
    int GetResourceNumber() const override { return resourceNumber; }
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Font"); }
    enum TPart { P_Descendant, P_Descriptor, P_ToUnicode };
    void WritePart(int part, CPDFData& node);

private:
    CPDFNamedTypingFont(KV::CArchive* archive, int resourceNumber, bool compress)
        : CPDFData(archive), resourceNumber(resourceNumber), compress(compress)
    {
    }
    CPDFData* Part(int part) const;

    int resourceNumber;
    bool compress;
    int collection = 0;
    bool cff = false;
    KV::CString baseFont;
    CPDFDescriptorValues descriptor;
    std::vector<int> widths;      // a simple font's, codes 32 to 255
    std::vector<CPDFCidWidth> cidWidths;
    std::map<int, char16_t> cidTexts; // the first character of each CID
    std::vector<bool> typable;    // by character
};
