#pragma once
// The fonts of a PDF export as the writer sees them: what is asked for
// (CPdfFontDescription) and one GDI font of a face, style and code page,
// measured in 1/1000 of its em (CPdfRenderFont), with the one-byte code each
// Unicode character takes in it.
//
// Codes come from the font's own table (fonts read from the metrics archive),
// from the code page, or are handed out to characters the code page cannot
// encode ("extra characters"): downward from the font's first character, and
// in a sibling (a copy of a font that takes only extra characters) from 255
// down to 1. Codes 32 (space) and 109 ("m") keep their code-page meaning in
// every font, because the writer measures them in each one.
//
// Every font of an export is made 1000 pixels high in one memory device
// context, so that GDI's pixels are PDF glyph units; every glyph is measured
// through GDI at most once per font and kind of key. Internal errors name
// misuse (a sibling asked for a character it does not carry, measuring paths
// used on the wrong kind of font). User-interface thread only.
#include "Shared/PDFExport/PDFFontCodes.h"
#include "kv/Map.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "win/Windows.h"

namespace KV {
class CArchive;
}

#include <cstdint>
#include <vector>

class CDCHandle;

// What the writer asks for. Code page 0 is no code page (GDI's default
// character set); a CJK collection identifier (ExportTools) also stands here
// and is not a valid code page.
struct CPdfFontDescription {
    // The family kinds, as GDI's families: roman, swiss, modern, the others;
    // FK_Any only in requests.
    enum TFamilyKind { FK_Serif = 0, FK_SansSerif = 1, FK_FixedPitch = 2, FK_Other = 3, FK_Any = 4 };

    KV::CString FaceName; // "ANSI": UTF-8
    std::uint32_t CodePage = 0;
    bool Bold = false;
    bool Italic = false;
    bool Vertical = false; // written top to bottom
    std::int32_t FamilyKind = FK_Serif;

    // Names equal (exact, letter case counts) and every other field equal.
    bool operator==(const CPdfFontDescription& other) const;
};

// A glyph's box in font units, y growing downward; {0, 0, 0, 0} for a glyph
// without outline.
struct CGlyphBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const CGlyphBox&) const = default;
};

// A counted owner of one GDI font: the font is deleted when the last holder
// goes, so a sibling shares its base font's GDI font.
class CGdiFontHolderExt : public KV::IObject {
public:
    CGdiFontHolderExt() = default;
    ~CGdiFontHolderExt() override;
    CGdiFontHolderExt(const CGdiFontHolderExt&) = delete;
    CGdiFontHolderExt& operator=(const CGdiFontHolderExt&) = delete;

    // Takes a font handle; the holder must be empty (internal error otherwise).
    void Attach(HFONT font);
    // The handle, null when empty; a handle that is not a GDI font is an internal error.
    HFONT GetHandle() const;

private:
    HFONT font = nullptr;
};

// The font-wide metrics of a render font, in font units (1/1000 em).
struct CPdfFontMetrics {
    int BoxLeft = 0;
    int BoxBottom = 0;
    int BoxRight = 0;
    int BoxTop = 0;
    int ItalicAngle = 0; // tenths of a degree, as GDI gives it; negative leans forward
    int FirstCode = 0;   // moves downward while codes are handed out
    int LastCode = 0;
    int FirstChar = 0;   // GDI's first character, kept
    int TextDescent = 0;
    int TextAscent = 0;
    int OutlineDescent = 0;
    int OutlineAscent = 0;
    int UnderscoreSize = 0;
    int UnderscorePosition = 0;
    int SuperscriptOffset = 0; // the vertical parts of GDI's points
    int SubscriptOffset = 0;
    int SuperscriptSize = 0;
    int SubscriptSize = 0;
    int StemWidth = 0;
    int CapHeight = 0;
    int PitchAndFamily = 0; // bits 0 to 4 of GDI's pitch-and-family byte
};

// An entry of a font's own code table (filled from the metrics archive): code 0
// marks a character the font must not encode.
struct COwnCode {
    char16_t Char = 0;
    std::uint8_t Code = 0;
};

class CPdfRenderFont : public IPDFRenderFont {
public:
    // A font for a request (the font list makes it); a valid multi-byte code
    // page is an internal error. Init makes its GDI fonts.
    explicit CPdfRenderFont(const CPdfFontDescription& request);
    // An empty font with default descriptions (the metrics archive fills it).
    CPdfRenderFont();
    ~CPdfRenderFont() override;
    CPdfRenderFont(const CPdfRenderFont&) = delete;
    CPdfRenderFont& operator=(const CPdfRenderFont&) = delete;

    // ----- Descriptions
    const CPdfFontDescription& GetDescription() const { return own; }
    const CPdfFontDescription& GetRequest() const { return requested; }
    std::uint32_t GetCodePage() const { return own.CodePage; }
    void SetCodePage(std::uint32_t codePage) { own.CodePage = codePage; }
    std::int32_t GetFamilyKind() const { return own.FamilyKind; }
    // The description's name empty or contained in the font's face name
    // (letter case counts), and family kind, code page, italic, bold and
    // vertical equal.
    bool MatchesDescription(const CPdfFontDescription& description) const;

    // ----- Metrics
    const CPdfFontMetrics& GetMetrics() const { return metrics; }
    // The italic angle in degrees (the metrics keep tenths), as PDF writes it.
    double GetItalicAngle() const { return metrics.ItalicAngle / 10.0; }
    bool IsSibling() const { return sibling; }

    // ----- The GDI side
    // Makes the GDI fonts in the font list's device context (absent: internal
    // error): a vertical font its '@' font and then the plain one, both to be
    // accepted; any other font the plain one. False when GDI refuses.
    bool Init(CDCHandle* dc);
    // Builds the logical font: 1000 high, bold 700, the code page's character
    // set (DEFAULT_CHARSET for code page 0), the face name ('@' first when
    // asked) cut to LF_FACESIZE - 1 bytes on a character boundary.
    LOGFONTA MakeLogFont(bool atSign) const;
    // Creates a GDI font into the holder and checks it (CheckGdiFont).
    bool CreateGdiFont(CGdiFontHolderExt& holder, bool atSign);
    // With the font selected: whether GDI gave the face, italic and character
    // set asked for; on success the font-wide metrics are set. The face's
    // metric-compatible stand-ins (WinFontFallback.h) count as the face.
    bool CheckGdiFont(bool atSign);

    void GetCharMetrics(int code, ABC& abc);
    void GetCharBox(int code, CGlyphBox& box);
    void GetUnicodeCharMetrics(char16_t ch, ABC& abc);
    void GetUnicodeCharBox(char16_t ch, CGlyphBox& box);
    // Vertical fonts: the metrics of the glyph the font shows for a character.
    void GetGlyphMetrics(char16_t ch, ABC& abc, CGlyphBox& box);
    // Right minus left of the box of "m".
    int GetEmWidth();
    // The advance of a character by GetTextExtentPoint32W: {0, width, 0}.
    ABC GetCharExtent(char16_t ch);
    // The glyph index of a character, -1 when the font has none; with
    // fromAtFont (vertical fonts only) in the '@' font.
    int GetCharGlyphIndex(char16_t ch, bool fromAtFont);
    // The whole font file of the primary font (ERR_NO_GDI_RESOURCE when GDI has none).
    std::vector<unsigned char> GetFontFileData();
    // A table (tag in memory order, 0 for the whole file) from offset, length
    // bytes (0: all); empty when the font has no such table.
    std::vector<unsigned char> GetFontTableData(DWORD tag, int offset, int length);

    // ----- Codes
    // The one-byte code of a character, 0 for none.
    int UnicodeToCode(char16_t ch) override;
    // A valid code page of the language layer: one-byte codes. False for a
    // CJK collection (a composite font of the PDF).
    bool IsSimpleFont() const override { return HasValidCodePage(); }
    // The character of a code, 0 for code 0 (a mirrored character's stand-in
    // as itself: see MirroredPairs).
    char16_t CodeToUnicode(int code) const;
    // The character whose glyph a code draws: for a stand-in its mirror.
    char16_t CodeToGlyphChar(int code) const;
    // What a code reads as in the text layer: for a stand-in the character
    // typed.
    char16_t CodeToText(int code) const;
    // Measures a character the code page cannot encode and records it (a
    // mirrored character's stand-in by the glyph it draws).
    void AddExtraChar(char16_t ch);
    // Siblings only: the code handed out to a character, 0 when none.
    int GetAssignedCode(char16_t ch) const;
    // Siblings only: whether codes are left.
    bool HasFreeCodes() const;
    bool HasAssignedCodes() const { return hasAssignedCodes; }
    // The code of each character, in order.
    KV::CString ToSingleByteString(const KV::CUnicodeString& text);
    // The characters the font can encode.
    KV::CUnicodeSet GetCoverage() const;
    // A copy that shares the GDI font and takes only extra characters, from
    // 255 down (a vertical font has none: internal error).
    CPdfRenderFont* CreateSibling() const;

    // ----- What the export used
    // Marks the code used and the character it draws.
    void MarkUsed(int code, char16_t ch);
    bool IsCodeUsed(int code) const override { return code >= 0 && code < 256 && ((usedCodes[code / 32] >> (code % 32)) & 1U) != 0; }
    const KV::CUnicodeSet& GetUsedChars() const { return usedChars; }
    KV::CUnicodeSet& GetUsedChars() { return usedChars; }
    // The own code table (the metrics archive fills it).
    KV::CMap<int, COwnCode>& GetOwnCodes() { return ownCodes; }

    // ----- The metrics archive (FontMetricsArchive.cpp)
    // Writes the font's record (version 4): its own description, the code
    // metrics, the font-wide metrics, the own code table and the extra
    // characters' metrics. The archive must be storing (internal error).
    void StoreToArchive(KV::CArchive& archive) const;
    // Reads a record of version 3 or 4 into this font. A record of another
    // version raises ERR_EXP_FONT_METRICS_FILE_INVALID_VERSION before anything
    // else is read; a code page that is not a valid single-byte one, or a
    // family kind outside 0 to 2, ERR_EXP_FONT_METRICS_FILE_CORRUPTED (both
    // with the archive's file name). The archive must be loading.
    void LoadFromArchive(KV::CArchive& archive);
    // What a record holds, for the program that makes the standard fonts'
    // metrics: the font's own description, its font-wide metrics, and the
    // metrics of a one-byte code.
    void SetDescription(const CPdfFontDescription& description) { own = description; }
    void SetMetrics(const CPdfFontMetrics& values) { metrics = values; }
    void SetCodeMetrics(int code, const ABC& abc, const CGlyphBox& box);

private:
    bool HasValidCodePage() const;
    int HandOutCode(char16_t ch);
    // Selects the font, measures with GDI, selects the previous object back.
    void MeasureCode(int code, ABC& abc, CGlyphBox& box);
    void MeasureUnicode(char16_t ch, ABC& abc, CGlyphBox& box);
    // An extra character's metrics: its drawn character's, measured with GDI,
    // or in a font without a device context (the metrics archive's) those of
    // the drawn character's code.
    void MeasureExtra(char16_t ch, ABC& abc, CGlyphBox& box);
    void MeasureWide(HFONT font, UINT ch, bool glyphIndex, ABC& abc, CGlyphBox& box);
    HDC DC() const;

    CPdfFontDescription own;
    std::uint32_t usedCodes[8] = {};
    KV::CUnicodeSet usedChars;
    CPdfFontDescription requested;
    KV::CMap<int, ABC> codeAdvances;
    KV::CMap<int, CGlyphBox> codeBoxes;
    KV::CMap<int, ABC> glyphAdvances;
    KV::CMap<int, CGlyphBox> glyphBoxes;
    KV::CPtr<CGdiFontHolderExt> primary;
    KV::CPtr<CGdiFontHolderExt> second;
    CDCHandle* dc = nullptr; // the font list's, not owned
    CPdfFontMetrics metrics;
    KV::CMap<int, COwnCode> ownCodes;
    KV::CMap<int, ABC> extraAdvances;
    KV::CMap<int, CGlyphBox> extraBoxes;
    KV::CMap<int, int> assignedCodes; // character to code
    KV::CMap<int, int> assignedChars; // code to character
    bool hasAssignedCodes = false;
    bool sibling = false;
};
