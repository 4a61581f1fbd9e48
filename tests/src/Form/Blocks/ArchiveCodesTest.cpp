// Every enumerated value a block archive reads is checked: for each such field
// of each kind, the stored block with a code that the field does not have is
// refused as damage (ERR_BAD_ARCHIVE) instead of being taken and failing
// later, when the block is laid out or drawn.
//
// The field is found in the archive by storing the block twice with two valid
// values: the bytes where the archives differ are the field's.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include <cstring>

using KV::CPtr;
using KV::CRect;
using kindtest::CBytes;

namespace {

// How a field's code is stored.
enum TCoding {
    Small, // zigzag LEB128, one byte for the codes used here
    Int16,
    Int32,
};

int codingWidth(TCoding coding)
{
    return coding == Small ? 1 : coding == Int16 ? 2 : 4;
}

// The bytes of a code in the field's coding.
CBytes encoded(int code, TCoding coding)
{
    if (coding == Small) {
        const auto zigzag = static_cast<std::uint32_t>((code << 1) ^ (code >> 31));
        EXPECT_LT(zigzag, 0x80U) << "the test's codes take one byte";
        return {static_cast<std::uint8_t>(zigzag)};
    }
    CBytes bytes(static_cast<std::size_t>(codingWidth(coding)));
    const auto value = static_cast<std::uint32_t>(code);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

template <class TBlock>
std::function<void(CShellBlock*, int)> setter(void (TBlock::*set)(int))
{
    return [set](CShellBlock* block, int code) { (KV::CheckCast<TBlock>(block)->*set)(code); };
}

void setHorizontal(CShellBlock* block, int code)
{
    KV::CheckCast<CEntryFieldBaseBlock>(block)->SetHorizontalAlignment(static_cast<std::int16_t>(code));
}

void setCornerStyle(CShellBlock* block, int code)
{
    KV::CheckCast<CFrameBlock>(block)->SetCornerStyle(static_cast<TCornerStyle>(code));
}

struct CCodeCase {
    const char* name;
    int kind;
    CRect rect;
    std::function<void(CShellBlock*, int)> set;
    int first;
    int second;
    TCoding coding;
    std::vector<int> refused;
    // Where the field lies after the one set, for a field whose setter also
    // changes other stored values (the cell size type resizes the cells, the
    // year size changes the year's hint text) or
    // changes nothing (an entry field keeps its vertical alignment): the field
    // stored right before it is set instead.
    int shift = 0;
};

const CRect FieldRect(100, 100, 100 + 5 * 61 + 14, 193);

class ArchiveCodes : public kindtest::CKindFixture {
protected:
    kindtest::CApplicationDouble application;
    kindtest::CTextDrawerDouble drawer;
};

TEST_F(ArchiveCodes, EveryEnumeratedFieldOfEveryKindRefusesACodeItDoesNotHave)
{
    const CCodeCase cases[] = {
        {"entry field: horizontal alignment", BT_EntryField, FieldRect, setHorizontal, HA_Left, HA_Right, Int16,
            {1, 3, 5, 7, 8, -2}},
        {"entry field: vertical alignment", BT_EntryField, FieldRect, setHorizontal, HA_Left, HA_Right, Int16,
            {1, 7, 16, 23, 25, -8}, 2},
        {"date field: horizontal alignment", BT_DateField, FieldRect, setHorizontal, HA_Left, HA_Centered, Int16,
            {1, 3, 9}},
        {"date field: vertical alignment", BT_DateField, FieldRect, setHorizontal, HA_Left, HA_Centered, Int16,
            {2, 12}, 2},
        {"decimal field: horizontal alignment", BT_DecimalField, FieldRect, setHorizontal, HA_Left, HA_Justified,
            Int16, {5, 6000}},
        {"entry field: marking type", BT_EntryField, FieldRect, setter(&CEntryFieldBaseBlock::SetMarkingType),
            MT_LettersInComb, MT_LettersInFrame, Small, {-1, MT_Count, 40}},
        {"entry field: cell size type", BT_EntryField, FieldRect, setter(&CEntryFieldBaseBlock::SetMarkingType),
            MT_LettersInComb, MT_LettersInFrame, Small, {-1, CST_Small + 1}, 1},
        {"entry field: orientation", BT_EntryField, FieldRect, setter(&CEntryFieldBaseBlock::SetOrientation),
            TO_LeftToRight, TO_BottomToTop, Small, {-1, TO_TopToBottom + 1}},
        {"date field: order", BT_DateField, FieldRect, setter(&CDateField::SetDateOrder), DO_DayMonthYear,
            DO_MonthDayYear, Small, {-1, DO_YearMonthDay + 1}},
        {"date field: year size", BT_DateField, FieldRect, setter(&CDateField::SetDateOrder), DO_DayMonthYear,
            DO_MonthDayYear, Small, {-1, 2}, 1},
        {"checkmark: mark shape", BT_Checkmark, CRect(100, 100, 400, 160), setter(&CCheckmarkBlock::SetMarkShape),
            CMS_Square, CMS_Circle, Small, {-1, CMS_Underscore + 1}},
        {"anchor: style", BT_Anchor, CRect(100, 100, 218, 218), setter(&CAnchorBlock::SetAnchorStyle), AS_Filled,
            AS_CornerMark, Small, {-1, 2, 7}},
        {"picture: size mode", BT_Picture, CRect(0, 0, 400, 400), setter(&CPictureBlock::SetSizeMode), PSM_Clip,
            PSM_Stretch, Small, {-1, PSM_Zoom + 1}},
        {"picture: alignment", BT_Picture, CRect(0, 0, 400, 400), setter(&CPictureBlock::SetAlignment), PIA_TopLeft,
            PIA_TopRight, Small, {-1, PIA_BottomRight + 1}},
        {"identifier: value type", BT_Identifier, CRect(100, 200, 665, 415),
            setter(&CIdentifierBlock::SetValueType), VT_PageIdentifier, VT_FormIdentifier, Int32,
            {-1, VT_CustomValue + 1}},
        {"frame: line style", BT_Frame, CRect(100, 200, 500, 400), setter(&CFrameBlock::SetLineStyle), LS_Solid,
            LS_Dash, Small, {-1, LS_None + 1}},
        {"frame: corner style", BT_Frame, CRect(100, 200, 500, 400), setCornerStyle, CS_Normal, CS_Radius, Small,
            {-1, CornerStyleCount}},
    };
    for (const CCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* block = KV::CheckCast<CShellBlock>(page->CreateBlockInRect(c.kind, c.rect).Ptr());
        c.set(block, c.first);
        const CBytes first = Store(block);
        c.set(block, c.second);
        const CBytes second = Store(block);
        ASSERT_EQ(first.size(), second.size());
        const auto differs = std::mismatch(first.begin(), first.end(), second.begin());
        ASSERT_NE(differs.first, first.end()) << "the field is not stored";
        const auto set = static_cast<std::size_t>(differs.first - first.begin());
        const std::size_t width = static_cast<std::size_t>(codingWidth(c.coding));
        ASSERT_TRUE(std::equal(first.begin() + static_cast<std::ptrdiff_t>(set + width), first.end(),
            second.begin() + static_cast<std::ptrdiff_t>(set + width)))
            << "the archives differ beyond the field";
        const std::size_t at = set + static_cast<std::size_t>(c.shift);
        ASSERT_LE(at + width, first.size());
        // Both valid codes are read.
        EXPECT_EQ(Load(Construct<CShellBlock>(c.kind).Ptr(), first), 0);
        EXPECT_EQ(Load(Construct<CShellBlock>(c.kind).Ptr(), second), 0);
        for (int code : c.refused) {
            SCOPED_TRACE(code);
            CBytes damaged = first;
            const CBytes bytes = encoded(code, c.coding);
            std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(at));
            ExpectRefused(Construct<CShellBlock>(c.kind).Ptr(), damaged);
        }
    }
}

} // namespace
