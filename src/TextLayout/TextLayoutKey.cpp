// The layout key of a formatted text (see the header for what it holds and why).
#include "TextLayout/TextLayoutKey.h"
#include "Shared/EmbeddedFont.h"

#include "TextLayout/FormatedText.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace {

// Flattens the values that a layout depends on into 16-bit units appended to the caller's string.
// Each number takes a fixed count of units and each string goes behind its length, so a key can be
// split in one way only. AppendTextLayoutKey writes the resolution, the region and the whole-text
// values, then goes through the paragraphs and calls AppendCharFormatLayoutKey for each run of
// characters. Nothing is kept between calls, and the order of the appends is itself part of the
// key.
void appendKeyWord(std::u16string& key, std::uint32_t value)
{
    // Low half first: 0x00012345 gives the units 0x2345 and 0x0001. The units are data, not text,
    // so zeros and lone surrogates may occur.
    key += static_cast<char16_t>(value & 0xFFFFU);
    key += static_cast<char16_t>(value >> 16);
}

void appendKeyInt(std::u16string& key, int value)
{
    // The conversion wraps modulo 2^32, so different ints stay different: -1 becomes two units of
    // 0xFFFF.
    appendKeyWord(key, static_cast<std::uint32_t>(value));
}

void appendKeyWide(std::u16string& key, std::uint64_t value)
{
    appendKeyWord(key, static_cast<std::uint32_t>(value & 0xFFFFFFFFU));
    appendKeyWord(key, static_cast<std::uint32_t>(value >> 32));
}

void appendKeyDouble(std::u16string& key, double value)
{
    // Bits are compared, not values: 0.0 and -0.0 give different keys although they compare equal.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendKeyWide(key, bits);
}

// A length ahead of the units, so that no two different sequences of
// strings give one key.
void appendKeyUnits(std::u16string& key, const char16_t* units, int count)
{
    appendKeyInt(key, count);
    key.append(units, static_cast<std::size_t>(count));
}

} // namespace

void AppendCharFormatLayoutKey(const ICharFormatInfo& format, std::u16string& key)
{
    appendKeyWord(key, format.GetAttributes());
    // The face drawn, not the one stored: a vanished face's layout follows
    // its stand-in.
    const KV::CUnicodeString& face = FaceToDraw(format.GetFontName());
    appendKeyUnits(key, face.Ptr(), face.Length());
    appendKeyInt(key, format.GetFontSize());
    appendKeyInt(key, format.GetScale());
    appendKeyInt(key, format.GetSpacing());
    appendKeyInt(key, format.GetRaising());
    const CColorInfo* colour = format.GetColor();
    // The flag keeps a format without a colour apart from one whose colour values are zero.
    appendKeyInt(key, colour != nullptr ? 1 : 0);
    if (colour == nullptr) {
        return;
    }
    // The layout tells colours of different kinds apart even at equal values.
    const char* kind = typeid(*colour).name();
    const std::size_t length = std::strlen(kind);
    // Type names differ in length, so the count marks where the name ends and the stored value
    // begins.
    appendKeyInt(key, static_cast<int>(length));
    key.append(kind, kind + length);
    appendKeyInt(key, static_cast<int>(colour->GetStoredValue().Dropout));
    appendKeyWord(key, static_cast<std::uint32_t>(colour->GetStoredValue().Rgb));
}

namespace {

void appendKeyParagraphFormat(std::u16string& key, const CParagraphFormatInfoImpl& format)
{
    appendKeyInt(key, format.GetAlignment());
    appendKeyInt(key, format.GetLeftIndentation());
    appendKeyInt(key, format.GetRightIndentation());
    appendKeyInt(key, format.GetBeforeSpacing());
    appendKeyInt(key, format.GetAfterSpacing());
    appendKeyDouble(key, format.GetLineSpacing());
}

} // namespace

void AppendTextLayoutKey(const CFormatedText& text, int resolution, const CRegion& region, std::u16string& key)
{
    appendKeyInt(key, resolution);
    const KV::CRect box = GetRegionBoundingRect(region);
    appendKeyInt(key, region.Size());
    for (const KV::CRect& rect : region) {
        // A region moved as a whole keeps its key: a left edge of 110 in a box starting at 100 is
        // written as 10.
        appendKeyInt(key, rect.left - box.left);
        appendKeyInt(key, rect.top - box.top);
        appendKeyInt(key, rect.right - box.left);
        appendKeyInt(key, rect.bottom - box.top);
    }
    const CTextFormatInfoImpl& whole = text.GetTextFormatValues();
    appendKeyWord(key, whole.GetAttributes());
    appendKeyInt(key, whole.GetOrientation());
    appendKeyInt(key, whole.GetVerticalAlignment());
    const CFormatedParagraphs& paragraphs = text.GetParagraphs();
    appendKeyInt(key, paragraphs.Size());
    for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        appendKeyParagraphFormat(key, paragraph->GetParagraphFormatValues());
        // The count of runs is not written; this total closes the paragraph. With 5 here, runs of
        // 3 and 2 complete it, and the next units belong to the following paragraph.
        appendKeyInt(key, paragraph->GetCharCount());
        paragraph->VisitCharRuns([&key](const char16_t* codes, int count, const CCharFormatInfoImpl* format) {
            AppendCharFormatLayoutKey(*format, key);
            appendKeyUnits(key, codes, count);
        });
    }
}
