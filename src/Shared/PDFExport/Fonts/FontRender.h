#pragma once
// The font list of a PDF export (CFontRender): it owns the render fonts and
// the one memory device context they are measured in, finds the font for a
// request or makes a new one through GDI, and refuses what GDI substitutes.
// CPDFFontRender (PDFFontRender.h) builds the font choice per character on it.
#include "PdfRenderFont.h"
#include "Shared/BitmapTools.h"

#include "kv/Array.h"

class CFontRender {
public:
    // An empty list and a memory device context like the screen's, in MM_TEXT
    // (failure to make it is an internal error).
    CFontRender();
    // Deletes every font, then the device context.
    virtual ~CFontRender();
    CFontRender(const CFontRender&) = delete;
    CFontRender& operator=(const CFontRender&) = delete;

    // The first font, in list order, whose request equals the description or
    // that matches it (CPdfRenderFont::MatchesDescription); else a new font.
    // Null when GDI cannot give the face.
    CPdfRenderFont* GetOrCreateFont(const CPdfFontDescription& description);
    // A new font appended to the list, null (and nothing appended) when GDI
    // refuses it. A code page that is not valid (a CJK collection) is made as
    // code page 0 and set back afterwards.
    CPdfRenderFont* CreateFont(const CPdfFontDescription& description);

    int GetFontCount() const { return fonts.Size(); }
    // The font at a list position, null for an empty one (a bad position is an
    // internal error).
    CPdfRenderFont* GetFontAt(int index) const;

    // The font list as the metrics archive holds it, in the archive's
    // direction: the number of positions N, each set position with its font's
    // record in increasing order, and N again. Loading empties the list first;
    // fonts read before a failure stay in it. A position beyond N is
    // ERR_EXP_FONT_METRICS_FILE_CORRUPTED.
    void SerializeFontList(KV::CArchive& archive);
    CDCHandle* GetDC() { return &dc; }

protected:
    // Owns its fonts; an entry may be empty (an archive with gaps).
    KV::CPointerArray<CPdfRenderFont> fonts;

private:
    CDCHandle dc;
};

// Whether a character lies in one of the ten CJK blocks ("CJKRadicalsSupplement"
// to "CJKCompatibilityForms"): those stand upright in vertical text.
// The ranges are ExportTools' (ExportTools::GetCjkUnicodeBlocks), collected once.
bool IsCharInKnownScripts(char16_t ch);
