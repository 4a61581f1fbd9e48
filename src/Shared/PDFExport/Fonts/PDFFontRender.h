#pragma once
// The font choice of one PDF export: for every run of text the writer asks
// which font serves a description and a list of candidate code pages
// (FindFont), then adds the run's characters one by one (AddChar), and the
// list maps each to a one-byte code of that font or of one of its siblings.
// It also records the PDF font object the writer made for each font, and
// tells per code page which characters its fonts encode.
//
// Fonts are addressed by their position in the list (the font index), which
// never changes while the export runs; fonts are only appended.
#include "FontRender.h"
#include "Shared/PDFExport/PDFFontCodes.h"

#include "kv/Array.h"
#include "kv/Map.h"

class CPDFFontRender : public CFontRender, public IPDFFontRender {
public:
    CPDFFontRender() = default;
    ~CPDFFontRender() override;

    // The index of the font to use for a description, trying it as given,
    // then with each candidate code page in turn, then with no code page (the
    // font found then takes the first candidate's code page). Raises
    // ERR_EXP_PDF_SOME_CHARS_USE_NOT_SUPPORTED_FONT with the face name when
    // GDI gives none.
    int FindFont(CPdfFontDescription description, const KV::CArray<std::uint32_t>& codePages);
    // The font at an index; a bad index or an empty entry is an internal error.
    CPdfRenderFont* GetFont(int index) const override;
    // Maps a character to a code of the font or of a sibling, marks it used
    // and returns the index of the font that carries it. The font must have a
    // valid single-byte code page.
    int AddChar(int index, char16_t ch);
    // The PDF font object the writer made for a font (not owned); once per index.
    void SetPdfFont(int index, IPDFContentFont* font);
    // An index without one is an internal error.
    IPDFContentFont* GetPdfFont(int index) const override;
    // The font object of an index, or null when none is recorded.
    IPDFContentFont* FindPdfFont(int index) const { return pdfFonts.Has(index) ? pdfFonts.Get(index) : nullptr; }
    // Appends, for each distinct code page of the fonts, in the order of its
    // first font, the code page and the characters any of its fonts encodes
    // (the code page's own within each font's range, and the extra characters
    // of the fonts and their siblings). A font whose code page is not a valid
    // single-byte one is an internal error.
    void GetUsedCharsByCodePage(KV::CArray<std::uint32_t>& codePages, KV::CArray<KV::CUnicodeSet>& coverages) const;
    // Replaces the list by the fonts of a metrics archive (the standard fonts'
    // "StdFonts.mtr"), read through a loading archive; positions the archive
    // does not name stay empty. A bare name is taken from the program's
    // folder, a full path stays as it is. File errors are the file's; the
    // archive's errors are those of SerializeFontList, and the fonts read
    // before a failure stay in the list.
    void LoadMetricsFile(const KV::CUnicodeString& fileName);
    // A font index of no font of the set, for a font object the writer makes
    // without one (a face's glyph font): its resource name is "/F" and the
    // index. The entry stays empty.
    int ReserveIndex();

private:
    // The sibling of the font at an index that takes a character: one that
    // carries it, else the last with free codes, else a new one.
    int FindSibling(int index, char16_t ch);
    int IndexOf(const CPdfRenderFont* font) const;

    KV::CMap<int, KV::CArray<int>> siblings; // font index to its siblings' indices, in the order made
    KV::CMap<int, IPDFContentFont*> pdfFonts;    // font index to the writer's font object
};
