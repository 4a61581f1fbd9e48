#pragma once
// The formats of a text and of a line as the text engine, the block kinds and
// the XML writers read them. The text engine and the block kinds implement
// these on their format objects; the objects stay owned by their text or block.
#include "Shared/BlockFormatInfo.h"
#include "Shared/LineStyles.h"

#include "kv/Errors.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

class CColorInfo;

// KVExt::IBinaryAttributes and the style bits FS_Bold, FS_Italic,
// FS_Underline and FS_StrikeOut stand in Shared/BlockFormatInfo.h.

// Whether the object's attribute word has all bits of the mask. A null object
// is an internal error.
inline bool HasAttributeBits(const KVExt::IBinaryAttributes* format, std::uint32_t mask)
{
    KV_ASSERT(format != nullptr);
    return (format->GetAttributes() & mask) == mask;
}
inline bool IsFontBold(const KVExt::IBinaryAttributes* format)
{
    return HasAttributeBits(format, FS_Bold);
}
inline bool IsFontItalic(const KVExt::IBinaryAttributes* format)
{
    return HasAttributeBits(format, FS_Italic);
}
inline bool IsFontUnderline(const KVExt::IBinaryAttributes* format)
{
    return HasAttributeBits(format, FS_Underline);
}
inline bool IsFontStrikeOut(const KVExt::IBinaryAttributes* format)
{
    return HasAttributeBits(format, FS_StrikeOut);
}

// The format of characters of a formatted text: face, size, width scale,
// spacing, raising, style bits (in the attribute word) and colour. The setters
// notify the format's listeners (see TextLayout/TextFormatInfoImpl.h); there
// is no getter per style bit: readers use the attribute word or the IsFont...
// functions.
class ICharFormatInfo : public KVExt::IBinaryAttributes {
public:
    virtual const KV::CUnicodeString& GetFontName() const = 0;
    virtual void SetFontName(const KV::CUnicodeString& name) = 0;
    // In whole points.
    virtual int GetFontSize() const = 0;
    virtual void SetFontSize(int points) = 0;
    // Width of the characters in percent of the face's natural width.
    virtual int GetScale() const = 0;
    virtual void SetScale(int percent) = 0;
    // Extra space between characters, in hundredths of a point.
    virtual int GetSpacing() const = 0;
    virtual void SetSpacing(int hundredthsOfPoint) = 0;
    // Shift of the baseline upwards, in hundredths of a point.
    virtual int GetRaising() const = 0;
    virtual void SetRaising(int hundredthsOfPoint) = 0;
    // The character colour, owned by the format (never null).
    virtual const CColorInfo* GetColor() const = 0;
    virtual CColorInfo* GetColor() = 0;
    virtual void SetBold(bool bold) = 0;
    virtual void SetItalic(bool italic) = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual void SetStrikeOut(bool strikeOut) = 0;
};

// Line style codes of blocks (LS_Solid ...) stand in Shared/LineStyles.h.

// The line format of a block.
class ILineFormatInfo : public virtual KV::IObject {
public:
    // 0 solid, 1 dash, 2 dot, 3 none.
    virtual int GetLineStyle() const = 0;
    // In hundredths of a millimetre.
    virtual int GetLineWidth() const = 0;
    virtual CColorInfo* GetLineColor() const = 0;
};
