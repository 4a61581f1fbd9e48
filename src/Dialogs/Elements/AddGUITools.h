#pragma once
// Drawing helpers of the owner-drawn controls and the wizards: one text line
// rendered into a bitmap of its own, the text settings of a device context
// saved and switched, a text split at a separator, and the test whether a
// device context's pixels can be read back (painting that blends with what is
// already there needs it).
#include "kv/Array.h"
#include "kv/String.h"
#include "wex/Gdi.h"

// The text settings of a device context that drawing code switches.
struct CDrawTextContext {
    COLORREF textColour = 0;
    COLORREF backColour = 0;
    UINT textAlign = 0;
    int backMode = 0;
    HGDIOBJ font = nullptr;

    bool operator==(const CDrawTextContext&) const = default;
};

// Saves a device context's text settings when made; Apply sets only the
// settings that differ from the ones it set last, Restore brings back the
// saved ones. Restoring is the caller's (the object does not restore by
// itself), and the device context must outlive the object.
class DrawTextContextSwitcher {
public:
    // A null device context is an internal error.
    explicit DrawTextContextSwitcher(HDC dc);
    DrawTextContextSwitcher(const DrawTextContextSwitcher&) = delete;
    DrawTextContextSwitcher& operator=(const DrawTextContextSwitcher&) = delete;

    void Apply(const CDrawTextContext& state);
    void Restore() { Apply(saved); }
    const CDrawTextContext& GetSaved() const { return saved; }
    const CDrawTextContext& GetCurrent() const { return current; }

private:
    HDC dc;
    CDrawTextContext saved;
    CDrawTextContext current;
};

// Makes bitmap a 24-bit DIB section of the size holding text drawn from its
// top-left corner in the font and colour over white: a shorter text leaves
// the rest white, a longer one is cut at the edge. The bitmap must be empty
// (an internal error otherwise).
void RenderTextLine(SIZE size, WEX::CBitmap& bitmap, const KV::CUnicodeString& text, HFONT font, COLORREF textColour);

// Replaces pieces by the runs of text between separators, in order; empty
// runs (leading, trailing or doubled separators) give no piece.
void SplitStringByChar(const KV::CUnicodeString& text, char16_t separator, KV::CArray<KV::CUnicodeString>& pieces);

// Whether one pixel at (0, 0) of the device context can be copied out of it.
bool CanReadBackDC(HDC dc);
