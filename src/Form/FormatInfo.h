#pragma once
// The formats of a text and of a line as the XML writers read them. The text
// engine and the block kinds implement these on their format objects; the
// objects stay owned by their text or block.
#include "kv/Object.h"
#include "kv/String.h"

class CColorInfo;

// Bits of ICharFormatInfo::GetStyle.
constexpr int CFS_Bold = 1 << 0;
constexpr int CFS_Italic = 1 << 1;
constexpr int CFS_Underline = 1 << 2;
constexpr int CFS_Strikeout = 1 << 3;

// The character format of a text.
class ICharFormatInfo : public virtual KV::IObject {
public:
    // Bits: 0 bold, 1 italic, 2 underline, 3 strikeout.
    virtual int GetStyle() const = 0;
    virtual KV::CUnicodeString GetFontName() const = 0;
    // In points.
    virtual int GetFontSize() const = 0;
    virtual CColorInfo* GetTextColor() const = 0;
};

// Line style codes of blocks.
constexpr int LS_Solid = 0;
constexpr int LS_Dash = 1;
constexpr int LS_Dot = 2;
constexpr int LS_None = 3;

// The line format of a block.
class ILineFormatInfo : public virtual KV::IObject {
public:
    // 0 solid, 1 dash, 2 dot, 3 none.
    virtual int GetLineStyle() const = 0;
    // In hundredths of a millimetre.
    virtual int GetLineWidth() const = 0;
    virtual CColorInfo* GetLineColor() const = 0;
};
