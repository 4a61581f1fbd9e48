#pragma once
// The formatting context of a selection: the attribute values the selected
// blocks have in common, so that one set of property pages and the format
// toolbar can show and edit them for the whole selection.
//
// Each attribute has a fixed bit (TFormatBit) in two 128-bit masks. A bit in
// PresentMask says some gathered block carries the attribute; a bit in
// UniformMask says all carriers agree and the member holds their common
// value. Presence and uniformity are judged only over the blocks that carry
// the attribute. The set of attributes to write back (the changed set) is not
// stored: the caller passes it to the apply operations, and every bit in it
// must be uniform here (an internal error otherwise) - the property pages
// pass the UniformMask of the copy they edited.
//
// The editing view builds a fresh context on every selection change (Reset,
// GatherBlock for every selected block, GatherPresentation for every selected
// presentation); the pages work on a copy and hand it back with Assign. The
// context holds counted references to the gathered blocks until the next
// Reset; the other block pointers are plain and live as long as those.
#include "Form/Block.h"
#include "kv/Array.h"
#include "kv/BitSet.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>
#include <unordered_set>

class CBoxPresentation;
class CFormatedParagraph;
class IParagraphFormatInfo;

// A set of attribute bits: four 32-bit words, bit n in word n / 32.
using CFormatMask = KV::CBitSet<128>;

// The bit of every attribute.
enum TFormatBit {
    FB_Top = 0,
    FB_Left = 1,
    FB_Height = 2,
    FB_Width = 3,
    FB_VerticalAlignment = 4,
    FB_IsMultiline = 5,
    FB_Orientation = 6,
    FB_Alignment = 7,
    FB_LeftIndentation = 8,
    FB_RightIndentation = 9,
    FB_BeforeSpacing = 10,
    FB_AfterSpacing = 11,
    FB_LineSpacing = 12,
    FB_FontName = 13,
    FB_FontSize = 14,
    FB_Bold = 15,
    FB_Italic = 16,
    FB_Underline = 17,
    FB_StrikeOut = 18,
    FB_Scale = 19,
    FB_Spacing = 20,
    FB_Raising = 21,
    FB_Text = 22,
    FB_HintFontName = 23,
    FB_HintFontSize = 24,
    FB_HintBold = 25,
    FB_HintItalic = 26,
    FB_HintUnderline = 27,
    FB_HintStrikeOut = 28,
    FB_HintGray = 29,
    FB_HintRgb = 30,
    FB_SingleBlock = 31,
    FB_CheckmarkType = 32,
    FB_CheckmarkValue2 = 33,
    FB_CheckmarkSize = 34,
    FB_CheckmarkLineWidth = 35,
    FB_CheckmarkLength2 = 36,
    FB_EntryFlag1 = 37,
    FB_MultiRow = 38,
    FB_EntryValue1 = 39,
    FB_MarkingType = 40,
    FB_AllowedMarkingTypes = 41,
    FB_EntryValue2 = 42,
    FB_BoldMarking = 43,
    FB_BarcodeType = 44,
    FB_BarcodeValue = 45,
    FB_LineWidth = 46,
    FB_LineStyle = 47,
    FB_LineRgb = 48,
    FB_PictureSourceFile = 49,
    FB_PictureSizeMode = 50,
    FB_PictureAlignment = 51,
    FB_IdentifierType = 52,
    FB_IdentifierOrientation = 53,
    FB_IdentifierText = 54,
    FB_ValueType = 55,
    FB_IdentifierBarcodeType = 56,
    FB_BackgroundGray = 57,
    FB_BackgroundAllowed = 58,
    FB_BackgroundRgb = 59,
    FB_BackgroundSameAsForm = 60,
    FB_CanChangeHeight = 61,
    FB_CanChangeWidth = 62,
    FB_TextGray = 63,
    FB_TextAllowed = 64,
    FB_TextRgb = 65,
    FB_MarkingGray = 66,
    FB_MarkingAllowed = 67,
    FB_MarkingRgb = 68,
    FB_HintText = 69,
    FB_HintFlag = 70,
    FB_HintAllowed = 71,
    FB_CheckmarkGray = 72,
    FB_CheckmarkAllowed = 73,
    FB_CheckmarkRgb = 74,
    FB_LineGray = 75,
    FB_LineAllowed = 76,
    FB_Separator = 77,
    FB_SeparatorGray = 78,
    FB_SeparatorRgb = 79,
    FB_SeparatorAllowed = 80,
    FB_DateOrder = 81,
    FB_YearSize = 82,
    FB_DayText = 83,
    FB_MonthText = 84,
    FB_YearText = 85,
    FB_DecimalPlaces = 86,
    FB_DecimalFirstText = 87,
    FB_DecimalSecondText = 88,
    FB_AnchorType = 89,
    FB_AnchorSize = 90,
    FB_AnchorLineWidth = 91,
    FB_Name = 92,
    FB_HasTitle = 93,
    FB_CellSpacing = 94,
    FB_NotInTable = 95,
    FB_FieldFlag = 96,
    FB_CommonRules = 97,
    // No member: in a changed set, asks that the fields' rules become NewRules.
    FB_RulesChanged = 98,
    FB_CornerStyle = 99,
    FB_CornerRadius = 100,
};
constexpr int FormatBitCount = 101;

// The constant set holding only the bit (0 .. 127; others are internal errors).
const CFormatMask& FormatBitMask(int bit);

// The bit of a block kind in BlockKinds and in the view's selection by kind:
// 0 -> 0x8, 1 -> 0x1, 2 -> 0x2, 3 -> 0x10, 4 -> 0x4, 5 -> 0x80, 6 -> 0x20,
// 7 -> 0x40, 8 -> 0x100, 9 -> 0x200, 10 -> 0x400, 11 -> 0x800, 12 -> 0x1000,
// 13 -> 0x8000, 14 -> 0x4000; any other kind is an internal error.
std::uint32_t GetBlockKindMask(int kind);

// Everything Reset restores and a copy takes over, at its reset value.
// Lengths are hundredths of a millimetre; a colour is a grey value (0 White ..
// 4 Black), an RGB value and the set of grey values allowed in the page's
// colour mode (bit g for grey g).
struct CFormatValues {
    CFormatMask PresentMask;
    CFormatMask UniformMask;
    std::uint32_t BlockKinds = 0;
    IBlock* SingleBlock = nullptr;
    IBlock* CommonGroup = nullptr;
    bool CommonGroupSeen = false;
    bool CommonGroupUniform = true;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool CanChangeHeight = true;
    bool CanChangeWidth = true;
    bool NotInTable = true;
    int BackgroundGray = 0;
    std::uint32_t BackgroundAllowed = 0;
    int BackgroundRgb = 0xFFFFFF;
    bool BackgroundSameAsForm = true;
    int VerticalAlignment = 0;
    int Orientation = 0;
    std::uint32_t TextAllowed = 0;
    bool IsMultiline = false;
    int Alignment = 0;
    int LeftIndentation = 0;
    int RightIndentation = 0;
    int BeforeSpacing = 0;
    int AfterSpacing = 0;
    // A factor of single spacing (1.0), as the paragraph format keeps it.
    double LineSpacing = 1.0;
    KV::CUnicodeString FontName;
    int FontSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Scale = 100;
    int Spacing = 0;
    int Raising = 0;
    int TextGray = 0;
    int TextRgb = 0xFFFFFF;
    KV::CUnicodeString Text;
    KV::CUnicodeString HintFontName;
    int HintFontSize = 0;
    bool HintBold = false;
    bool HintItalic = false;
    bool HintUnderline = false;
    bool HintStrikeOut = false;
    int HintGray = 0;
    int HintRgb = 0xFFFFFF;
    int AnchorType = 0;
    int AnchorSize = 500;
    int AnchorLineWidth = 50;
    IBlock* AnchorFamily = nullptr;
    int CheckmarkType = 0;
    int CheckmarkValue2 = 0;
    int CheckmarkGray = 4;
    std::uint32_t CheckmarkAllowed = 0;
    int CheckmarkRgb = 0;
    int CheckmarkSize = 0;
    int CheckmarkLineWidth = 0;
    int CheckmarkLength2 = 0;
    KV::CUnicodeString Separator;
    int SeparatorGray = 4;
    std::uint32_t SeparatorAllowed = 0;
    int SeparatorRgb = 0;
    int DateOrder = 0;
    int YearSize = 1;
    KV::CUnicodeString DayText;
    KV::CUnicodeString MonthText;
    KV::CUnicodeString YearText;
    int DecimalPlaces = 0;
    KV::CUnicodeString DecimalFirstText;
    KV::CUnicodeString DecimalSecondText;
    bool EntryFlag1 = false;
    bool MultiRow = false;
    int EntryValue1 = 0;
    int MarkingType = 4;
    std::uint32_t AllowedMarkingTypes = 0;
    int EntryValue2 = 0;
    bool BoldMarking = false;
    int MarkingGray = 4;
    std::uint32_t MarkingAllowed = 0;
    int MarkingRgb = 0;
    KV::CUnicodeString HintText;
    std::uint32_t HintAllowed = 0;
    bool HintFlag = true;
    int LineWidth = 0;
    int LineStyle = 0;
    int LineRgb = 0;
    int LineGray = 4;
    std::uint32_t LineAllowed = 0;
    int BarcodeType = 3;
    KV::CUnicodeString BarcodeValue;
    // Non-zero when the picture page chose a new source file; never gathered.
    std::uint32_t PictureFileChosen = 0;
    KV::CUnicodeString PictureSourceFile;
    int PictureSizeMode = 2;
    int PictureAlignment = 0;
    int IdentifierType = 1;
    int IdentifierOrientation = 0;
    KV::CUnicodeString IdentifierText;
    int ValueType = 2;
    int IdentifierBarcodeType = 0;
    bool HasTitle = false;
    int CellSpacing = 0;
    bool FieldFlag = false;
    // The rule names to give the fields when FB_RulesChanged is applied.
    KV::CArray<KV::CUnicodeString> NewRules;
    int CornerStyle = 0;
    int CornerRadius = 0;
    // The gathered blocks, each once.
    KV::CArray<KV::CPtr<IBlock>> Blocks;
};

class CFormatContext : public virtual KV::IObject, public CFormatValues {
public:
    // As after Reset.
    CFormatContext() = default;
    // Copies everything but Name and CommonRules, which stay empty.
    CFormatContext(const CFormatContext& other);
    CFormatContext& operator=(const CFormatContext&) = delete;
    // Takes everything but Name and CommonRules, which keep their values.
    void Assign(const CFormatContext& other);
    // Empties Blocks and NewRules, clears both masks and BlockKinds, and sets
    // every attribute to its reset value (Name and CommonRules stay).
    void Reset();

    // The block's name (the name of its data-model field).
    KV::CUnicodeString Name;
    // The names of the rules every gathered field carries, in UTF-16 order.
    KV::CArray<KV::CUnicodeString> CommonRules;

    // Adds one block's attributes; a block already gathered is not added
    // again. A null block is an internal error.
    void GatherBlock(IBlock* block);
    // Adds the geometry and resizability of one selected presentation.
    void GatherPresentation(CBoxPresentation* presentation);
    // What the editing view does once every selected block is gathered: with
    // a checkmark among them, the vertical and paragraph alignments (bits 4
    // and 7) leave both masks, as a checkmark lays its caption out itself.
    void FinishGathering();
    // Writes the attributes whose bits are in changed into the block through
    // its own undoable setters, in the fixed order (background, static-text
    // part, line format, frame corner, field part, the kind's own). A changed
    // bit that is not uniform here is an internal error.
    void ApplyToBlock(IBlock* block, const CFormatMask& changed);
    // Writes the changed anchor attributes into the form's anchor family
    // block, then lays the page's anchors out again; nothing without one.
    void ApplyAnchorAttributes(const CFormatMask& changed);
    // Writes the changed paragraph attributes (bits 7-12) into the
    // paragraph's format and the changed character attributes (bits 13-21,
    // 63, 65) into each of its characters.
    void ApplyFormatToParagraph(const CFormatMask& changed, CFormatedParagraph* paragraph);

    // The uniformity rule for one attribute: the first carrier stores its
    // value and makes the bit present and uniform; a later different value
    // stores the conflict value and makes the bit not uniform.
    template <class T>
    void AddValue(int bit, T& member, const T& value, const T& conflict)
    {
        if (!PresentMask.Has(bit)) {
            member = value;
            PresentMask.Include(bit);
            UniformMask.Include(bit);
        } else if (UniformMask.Has(bit) && !(member == value)) {
            member = conflict;
            UniformMask.Exclude(bit);
        }
    }
    // The six paragraph attributes (bits 7-12) of one more paragraph.
    void AddParagraphFormat(const IParagraphFormatInfo* format);
    // An allowed set: intersected over the carriers; the bit leaves
    // UniformMask once the set is empty (unless emptyIsUniform).
    void AddSet(int bit, std::uint32_t& member, std::uint32_t value, bool emptyIsUniform = false);
    // The rule names of one more field: the intersection so far.
    void AddRuleNames(KV::CArray<KV::CUnicodeString> names);

private:
    // Whether the bit is in both the changed set and (checked) the uniform mask.
    bool changes(const CFormatMask& changed, int bit) const;
    void checkChanged(const CFormatMask& changed) const;

    std::unordered_set<const IBlock*> gathered;
};
