#pragma once
// The text format of a block as the text tools of these utilities read it
// (the wrapping engine, text in a rectangle, the font of a format): font style
// bits, face name, size, alignments, the multi-line switch and the text angle.
// The block kinds implement IFormatInfo on their format part; the page view has
// a plain implementation of its own for digit cells. The objects stay owned by
// their block.
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

namespace KVExt {

// A mix-in holding one 32-bit attribute word, 0 at first. SetAttributes sets the
// word to (word AND NOT mask) OR bits; the bits are not masked first, and no one
// is told. Classes that record or notify changes override it.
class IBinaryAttributes : public virtual KV::IObject {
public:
    virtual std::uint32_t GetAttributes() const { return attributes; }
    virtual void SetAttributes(std::uint32_t mask, std::uint32_t bits) { attributes = (attributes & ~mask) | bits; }

private:
    std::uint32_t attributes = 0;
};

} // namespace KVExt

// Style bits of the attribute word of character and block text formats.
constexpr std::uint32_t FS_Bold = 1u << 0;
constexpr std::uint32_t FS_Italic = 1u << 1;
constexpr std::uint32_t FS_Underline = 1u << 2;
constexpr std::uint32_t FS_StrikeOut = 1u << 3;

// Horizontal alignment codes of a block text format.
constexpr std::int16_t HA_Left = 0;
constexpr std::int16_t HA_Right = 2;
constexpr std::int16_t HA_Justified = 4;
constexpr std::int16_t HA_Centered = 6;
// Vertical alignment codes of a block text format (24 is "BaseLine" in the XML
// form description and centres the text).
constexpr std::int16_t VA_Top = 0;
constexpr std::int16_t VA_Bottom = 8;
constexpr std::int16_t VA_Centered = 24;

// A block's text format. Getters have no side effects; each setter follows its
// getter.
class IFormatInfo : public KVExt::IBinaryAttributes {
public:
    virtual const KV::CUnicodeString& GetFontName() const = 0;
    virtual void SetFontName(const KV::CUnicodeString& name) = 0;
    // In points, above 0.
    virtual int GetFontSize() const = 0;
    virtual void SetFontSize(int size) = 0;
    virtual std::int16_t GetHorizontalAlignment() const = 0;
    virtual void SetHorizontalAlignment(std::int16_t alignment) = 0;
    virtual std::int16_t GetVerticalAlignment() const = 0;
    virtual void SetVerticalAlignment(std::int16_t alignment) = 0;
    virtual bool IsMultiline() const = 0;
    virtual void SetMultiline(bool multiline) = 0;
    // The text angle in tenths of a degree, as a font's escapement; the block
    // text format keeps none and answers 0.
    virtual int GetEscapement() const = 0;
    virtual void SetEscapement(int escapement) = 0;
};
