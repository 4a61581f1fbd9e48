#pragma once
// The font cache of one layout or drawing pass: the GDI font of every
// formatted character, built from the character's format for one device
// context, a scale of the font heights and the text's orientation. Characters
// whose formats lead to the same LOGFONTW share one font.
//
// Keys are the characters' addresses and a character's format is read only
// when it is first seen: the characters are known for one pass over a text
// that does not change. Between passes ForgetCharacters drops them (a
// character may have changed its format, or be gone and its address reused)
// and keeps the fonts, so that a layout formed partly again keeps the fonts
// of the runs it did not form. The fonts only grow.
//
// The holder owns its fonts: they are deleted with it, so nothing it handed
// out may stay selected into a device context after it is gone.
#include "kv/String.h"
#include "wex/Gdi.h"
#include "win/Windows.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CFormatedChar;
class ICharFormatInfo;

class CFormatedTextFontsHolder {
public:
    // Empty tables. dc is not owned; its vertical resolution sets the font
    // heights, which are multiplied by scaleNumerator / scaleDenominator (the
    // numerator must be positive). orientation is the whole-text orientation
    // (0, 1 or 2), which turns the fonts.
    CFormatedTextFontsHolder(HDC dc, int scaleNumerator, int scaleDenominator, int orientation);
    ~CFormatedTextFontsHolder();
    CFormatedTextFontsHolder(const CFormatedTextFontsHolder&) = delete;
    CFormatedTextFontsHolder& operator=(const CFormatedTextFontsHolder&) = delete;

    // The logical font of the character's format; the character is added on
    // first use. A null character is an internal error.
    const LOGFONTW& GetLogFont(const CFormatedChar* character);
    // The font made from that logical font, owned by the holder.
    WEX::CFont* GetFont(const CFormatedChar* character);
    // The same font with another face (a fallback for a script the format's
    // face lacks; see CCachedFont); the format's own for an empty face.
    WEX::CFont* GetFont(const CFormatedChar* character, const KV::CUnicodeString& face);
    // Forgets every character (their formats are read again on next use);
    // the fonts stay, and equal logical fonts keep finding them.
    void ForgetCharacters();

private:
    int IndexOf(const CFormatedChar* character);
    // The index of an equal logical font, made when there is none.
    int IndexOfLogFont(const LOGFONTW& log);
    void AddFormat(const CFormatedChar* character);
    // The width of a font narrowed or widened by scale percent.
    LONG ScaledWidth(const LOGFONTW& log, int scale);

    HDC dc;
    int numerator;
    int denominator;
    int orientation;
    // Parallel: font i was made from logical font i.
    std::vector<LOGFONTW> logFonts;
    std::vector<std::unique_ptr<WEX::CFont>> fonts;
    std::unordered_map<const CFormatedChar*, int> characters;
    // Widths measured at a scale, by the logical font before its width: one
    // measurement per distinct font and scale, not one per character.
    struct CMeasuredWidth {
        LOGFONTW log;
        int scale;
        LONG width;
    };
    std::vector<CMeasuredWidth> widths;
};

// The logical font of a character format: the face name (at most 31
// characters), the height of the size in points on dc at the scale, weight
// 700 for bold or 400, italic, default character set, ClearType quality, the
// escapement and orientation of the text orientation (0, 900 or -900; another
// orientation is an internal error), and no underline or strike-out (the text
// drawer draws those). The width stays 0 here; see the holder for the scale.
LOGFONTW MakeLogFont(HDC dc, const ICharFormatInfo& format, int orientation, int scaleNumerator, int scaleDenominator);

// Whether two logical fonts are equal in every field, the face name compared
// exactly up to its terminating zero.
bool IsSameLogFont(const LOGFONTW& a, const LOGFONTW& b);
