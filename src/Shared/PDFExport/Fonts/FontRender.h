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
