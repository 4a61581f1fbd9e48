// The identifier block: its value by value type, fitting and full code, the
// checks of its setters, undo, its geometry (module width, bars, guards,
// digits and draft title), its XML item text and its archives.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/IdentifierBlock.h"
#include "Form/PageDefId.h"

#include <functional>
#include <vector>

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Stands in for the open form. The identifier is a plain public member read at the time of the
// call, so a test can register the form first and fill in the digits afterwards.
class CFixedForm : public IOpenFormIdentifier {
public:
    CUnicodeString GetFormIdentifier() override { return identifier; }
    CUnicodeString identifier;
};

class IdentifierBlock : public kindtest::CKindFixture {
protected:
    // The registration takes a bare pointer to a form that is a local of the test body and is gone
    // by now, so it is withdrawn before the base teardown runs, and the next test starts with no
    // open form.
    void TearDown() override
    {
        RegisterOpenFormIdentifier(nullptr);
        kindtest::CKindFixture::TearDown();
    }
    // A new block where a click at (100, 200) puts it: 565 by 215.
    CIdentifierBlock* NewIdentifier() { return Create<CIdentifierBlock>(BT_Identifier, CRect(100, 200, 665, 415)); }

    // Takes the base exception type so that a catch clause can pass on what it caught. The KV
    // qualifier picks the library function over this member of the same name.
    static bool IsCheckError(const std::exception& e, const char* id) { return KV::IsCheckError(e, KV::CError(id)); }

    // The rectangles of the cells, relative to (100, 200) and in module widths of 5.
    static std::vector<CRect> InModules(const KV::CArray<CIdentifierCharCell>& cells)
    {
        std::vector<CRect> rects;
        for (const CIdentifierCharCell& cell : cells) {
            const CRect& r = cell.Rect;
            rects.push_back(CRect((r.left - 100) / 5, (r.top - 200) / 5, (r.right - 100) / 5, (r.bottom - 200) / 5));
        }
        return rects;
    }

    // An archive of an older version, from the block's own parts.
    static CBytes StoredAs(CIdentifierBlock* block, int version, int type, int orientation, int byte, int valueType,
        const CUnicodeString& custom, int barcodeType)
    {
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version);
            if (version >= 4) {
                block->CStaticBaseBlock::Serialize(archive);
            } else {
                block->CBaseBlock::Serialize(archive);
            }
            CreateBarcodeGenerator(BK_EAN13)->Serialize(archive);
            archive.WriteSmallValue(type);
            archive.WriteSmallValue(orientation);
            if (version >= 1) {
                archive << std::uint8_t(byte);
            }
            if (version >= 2) {
                archive << std::int32_t(valueType) << custom;
            }
            if (version >= 3) {
                archive << std::int32_t(barcodeType);
            }
        });
    }
};

TEST_F(IdentifierBlock, ANewIdentifierShowsTheDraftTitleUntilItsValueIsGiven)
{
    CIdentifierBlock* identifier = NewIdentifier();
    EXPECT_EQ(identifier->GetIdentifierType(), IT_BarcodeWithText);
    EXPECT_EQ(identifier->GetOrientation(), IO_LeftToRight);
    EXPECT_EQ(identifier->GetValueType(), VT_PageIdentifier);
    EXPECT_EQ(identifier->GetBarcodeType(), BK_EAN13);
    EXPECT_TRUE(identifier->GetCustomValue().IsEmpty());
    // The default value type asks the page for its identifier, which is still empty. The full code
    // is then all zeros, a consistent code because the check digit of zeros is 0, and the draft
    // title tells the reader that it is no real value.
    EXPECT_TRUE(identifier->GetValue().IsEmpty());
    EXPECT_EQ(identifier->GetFullCode(), CUnicodeString(u"0000000000000"));
    EXPECT_TRUE(identifier->ShowsDraftTitle());

    // With both arguments null the block lands at the origin in its default size, the same 565 by
    // 215.
    CPtr<IBlock> clicked = page->CreateBlockAt(BT_Identifier, nullptr, nullptr);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(clicked)->GetBoundingRect(), CRect(0, 0, 565, 215));

    // The form identifier of the open form, once registered.
    CFixedForm form;
    // No open form is registered yet, and that gives an empty value, not an error.
    identifier->SetValueType(VT_FormIdentifier);
    EXPECT_TRUE(identifier->GetValue().IsEmpty());
    RegisterOpenFormIdentifier(&form);
    form.identifier = u"000111222333";
    EXPECT_EQ(identifier->GetValue(), form.identifier);
    EXPECT_FALSE(identifier->ShowsDraftTitle());

    // The page identifier: its full code is the page's barcode text.
    identifier->SetValueType(VT_PageIdentifier);
    page->SetPageDefId(u"123456789012");
    page->Unlock();
    EXPECT_EQ(identifier->GetValue(), CUnicodeString(u"123456789012"));
    EXPECT_EQ(identifier->GetFullCode(), page->GetPageDefIdBarcodeText());
    EXPECT_FALSE(identifier->ShowsDraftTitle());
    KV::CArray<CIdentifierCharCell> cells;
    // Once a value is shown, asking for the title's cells is harmless and yields none, but asking
    // for its rectangle is an internal error. Callers of GetDraftTitleRect have to check
    // ShowsDraftTitle first.
    identifier->GetDraftTitleCells(cells);
    EXPECT_TRUE(cells.IsEmpty());
    EXPECT_THROW(identifier->GetDraftTitleRect(), KV::CInternalException);
    page->SetPageDefId(CUnicodeString());
}

TEST_F(IdentifierBlock, ValuesAreFittedToTheDigitCountOfTheSymbol)
{
    CIdentifierBlock* identifier = NewIdentifier();
    identifier->SetValueType(VT_CustomValue);
    // EAN-8 carries seven digits and a check digit. "12345" is filled with zeros on the right to
    // "1234500"; the weighted sum 3x1 + 2 + 3x3 + 4 + 3x5 is 33, so the check digit is 7.
    identifier->SetBarcodeType(BK_EAN8);
    identifier->SetCustomValue(u"12345");
    EXPECT_EQ(identifier->GetFullCode(), CUnicodeString(u"12345007"));

    identifier->SetBarcodeType(BK_EAN13);
    // Fourteen digits are too many for EAN-13, so the code is built from the first twelve and the
    // rest is dropped. The setter accepts the long value; the fitting happens in GetFullCode.
    identifier->SetCustomValue(u"12345678901234");
    EXPECT_EQ(identifier->GetFullCode(), MakeBarcodeText(u"123456789012"));
    EXPECT_THROW(identifier->SetBarcodeType(BK_CODE128), KV::CInternalException);
}

TEST_F(IdentifierBlock, GeometryOfANewBlockAtThreeHundredDotsPerInch)
{
    CIdentifierBlock* identifier = NewIdentifier();
    // The width allows 565 / 113 = 5 dots a module. Of the 43 modules of height, 10 go to the
    // margins and the digits, which leaves 33 x 5 = 165 for the bars; guard bars reach 5 modules
    // further down, to 190. The minimum size uses 4 dots a module: 113 x 4 = 452 by 30 x 4 = 120.
    EXPECT_EQ(identifier->GetModuleWidth(), 5);
    EXPECT_EQ(identifier->GetBarsHeight(false), 165);
    EXPECT_EQ(identifier->GetBarsHeight(true), 190);
    EXPECT_EQ(identifier->GetIdentifierQuietZone(), CSize(55, 5));
    EXPECT_EQ(identifier->GetBarcodeExtent(), CSize(565, 110));
    EXPECT_EQ(identifier->GetContentSize(), CSize(565, 215));
    EXPECT_EQ(identifier->GetMinSize(), CSize(452, 120));
    EXPECT_EQ(identifier->GetDefaultSize(), CSize(565, 215));

    // Without digits only 2 modules of the height are not bars, so 215 - 10 = 205, and the minimum
    // height falls to 22 x 4 = 88.
    identifier->SetIdentifierType(IT_Barcode);
    EXPECT_EQ(identifier->GetBarsHeight(true), 205) << "no guard extension without digits";
    EXPECT_EQ(identifier->GetMinSize(), CSize(452, 88));
    EXPECT_EQ(identifier->GetDefaultSize(), CSize(565, 175));
    identifier->SetIdentifierType(IT_TextOnly);
    // The minimum width still counts 4 dots a module, while the height of digits alone follows the
    // current module width: 14 x 5 = 70.
    EXPECT_EQ(identifier->GetMinSize(), CSize(452, 14 * identifier->GetModuleWidth()));
    EXPECT_EQ(identifier->GetContentSize(), CSize(565, 70));
    // Setting the orientation exchanges the computed sizes only. TurnToOrientation is the call
    // that also turns the region.
    identifier->SetOrientation(IO_DownToUp);
    EXPECT_EQ(identifier->GetDefaultSize(), CSize(70, 565));
    EXPECT_EQ(identifier->GetBoundingRect(), CRect(100, 200, 665, 415)) << "the region stays";

    identifier->SetBarcodeType(BK_EAN8);
    identifier->SetIdentifierType(IT_BarcodeWithText);
    // The block is still turned, so the height comes first: 30 x 4 = 120, then the 85 modules of
    // EAN-8, 85 x 4 = 340.
    EXPECT_EQ(identifier->GetMinSize(), CSize(120, 340));
}

TEST_F(IdentifierBlock, TheModuleWidthFitsTheBlockWithinThePageLimits)
{
    // The module width is the smaller of what width and height allow, kept between 4 and 7 dots at
    // this resolution. For bars alone at 791 by 132 the width allows 791 / 113 = 7 but the height
    // only 132 / 22 = 6, so 6 wins and the bars get 132 - 2 x 6 = 120. The bars are at least 20
    // modules high even where the block is lower: 20 x 4 = 80 in the tiny block, 20 x 7 = 140 for
    // digits alone.
    struct {
        const char* name;
        int type;
        int orientation;
        CSize size;
        int module;
        int bars;
    } const cases[] = {
        {"the default block", IT_BarcodeWithText, IO_LeftToRight, {565, 215}, 5, 165},
        {"a tiny block takes the minimum", IT_BarcodeWithText, IO_LeftToRight, {100, 50}, 4, 80},
        {"a huge block takes the maximum", IT_BarcodeWithText, IO_LeftToRight, {5000, 5000}, 7, 483},
        {"turned: width and height change roles", IT_BarcodeWithText, IO_DownToUp, {215, 565}, 5, 165},
        {"bars alone need 22 modules of height", IT_Barcode, IO_LeftToRight, {791, 132}, 6, 120},
        {"digits alone have no height limit", IT_TextOnly, IO_LeftToRight, {791, 20}, 7, 140},
    };
    CIdentifierBlock* identifier = NewIdentifier();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        identifier->SetIdentifierType(c.type);
        identifier->SetOrientation(c.orientation);
        identifier->SetRegionRect(CRect(0, 0, c.size.cx, c.size.cy));
        EXPECT_EQ(identifier->GetModuleWidth(), c.module);
        EXPECT_EQ(identifier->GetBarsHeight(false), c.bars);
    }
}

// At 96 dots per inch the module width is 1 dot, as wide as the width
// reduction; the symbol is still drawn, its bars not reduced.
TEST_F(IdentifierBlock, BarsAreDrawnOnPagesOfLowResolution)
{
    // The fixture's page has a higher resolution, so this test makes its own page and constructs
    // the block directly on it. The region of 113 by 43 dots leaves exactly one dot a module.
    KV::CPtr<CFormLayout> screen = CreateFormLayout(nullptr, CSize(794, 1123), 96, CRect(0, 0, 794, 1123));
    KV::CPtr<CShellBlock> onScreen = ConstructBlock(BT_Identifier, screen.Ptr());
    auto* block = KV::CheckCast<CIdentifierBlock>(onScreen.Ptr());
    block->SetRegionRect(CRect(0, 0, 113, 43));
    EXPECT_EQ(block->GetModuleWidth(), 1);
    KV::CArray<int> widths;
    block->GetBarWidths(widths);
    // EAN-13 has 59 bars and spaces: 3 in the left guard, 24 in the left half, 5 in the centre, 24
    // in the right half and 3 in the right guard. A reduction of 1 dot would leave one-module bars
    // with a width of 0, hence the check that the first one is still 1.
    ASSERT_EQ(widths.Size(), 59);
    EXPECT_EQ(widths[0], 1);
    int total = 0;
    for (int width : widths) {
        total += width;
    }
    // The widths add up to the symbol's 95 modules at one dot each, so no element has lost or
    // gained a dot.
    EXPECT_EQ(total, 95);
}

TEST_F(IdentifierBlock, GuardModulesLieAtTheStartTheCentreAndTheEnd)
{
    CIdentifierBlock* identifier = NewIdentifier();
    for (int kind : {BK_EAN13, BK_EAN8}) {
        identifier->SetBarcodeType(kind);
        KV::CArray<int> widths;
        identifier->GetBarWidths(widths);
        EXPECT_EQ(widths.Size(), kind == BK_EAN13 ? 59 : 43);
        // Read again for each kind: the region keeps its 565 dots, and the narrower EAN-8 symbol
        // can get wider modules from them.
        const int mw = identifier->GetModuleWidth();
        std::vector<int> guards;
        for (int module = 0; module < (kind == BK_EAN13 ? 95 : 67); ++module) {
            // The position is in dots from the first bar; half a module is added to probe the
            // middle of the module and stay clear of its edges.
            if (identifier->IsGuardModule(module * mw + mw / 2)) {
                guards.push_back(module);
            }
        }
        // The centre guard follows the left guard and the left digits of 7 modules each: 3 + 6 x 7
        // = 45 for EAN-13 and 3 + 4 x 7 = 31 for EAN-8.
        const std::vector<int> expected = kind == BK_EAN13
            ? std::vector<int>{0, 1, 2, 45, 46, 47, 48, 49, 92, 93, 94}
            : std::vector<int>{0, 1, 2, 31, 32, 33, 34, 35, 64, 65, 66};
        EXPECT_EQ(guards, expected) << "kind " << kind;
        // Elements alternate from a bar at index 0, so even indexes are bars and odd ones are
        // spaces.
        EXPECT_TRUE(identifier->IsBarElement(0));
        EXPECT_FALSE(identifier->IsBarElement(1));
    }
}

TEST_F(IdentifierBlock, DigitsStandUnderTheBarsTheEanWay)
{
    CIdentifierBlock* identifier = NewIdentifier();
    KV::CArray<CIdentifierCharCell> cells;
    identifier->GetTextCells(cells);
    ASSERT_EQ(cells.Size(), 13);
    // Under bars the digits are drawn even while no value is given, here as zeros. Digits alone
    // behave differently, as checked further down.
    EXPECT_EQ(cells[0].Char, CUnicodeString(u"0"));
    // Top: one module above the bars, then the bars' 33 modules.
    const std::vector<CRect> ean13 = InModules(cells);
    EXPECT_EQ(ean13[0], CRect(4, 35, 11, 43)) << "the leading digit in the left quiet zone";
    // The bars begin at module 11 and the left guard takes 3, so the second digit starts at 14.
    // Each digit is 7 modules wide, which puts the seventh at 14 + 5 x 7 = 49; the centre guard's
    // 5 modules then move the eighth to 56 + 5 = 61.
    EXPECT_EQ(ean13[1], CRect(14, 35, 21, 43));
    EXPECT_EQ(ean13[6], CRect(49, 35, 56, 43));
    EXPECT_EQ(ean13[7], CRect(61, 35, 68, 43)) << "after the centre guard";
    EXPECT_EQ(ean13[12], CRect(96, 35, 103, 43));

    // An EAN-8 symbol is 85 modules wide: 425 dots keep the module width 5.
    identifier->SetBarcodeType(BK_EAN8);
    // The region has to shrink with the symbol because InModules divides by 5; at the old 565 dots
    // the module width would not stay 5.
    identifier->SetRegionRect(CRect(100, 200, 525, 415));
    identifier->GetTextCells(cells);
    ASSERT_EQ(cells.Size(), 8);
    const std::vector<CRect> ean8 = InModules(cells);
    EXPECT_EQ(ean8[0], CRect(14, 35, 21, 43));
    EXPECT_EQ(ean8[3], CRect(35, 35, 42, 43));
    EXPECT_EQ(ean8[4], CRect(47, 35, 54, 43));

    identifier->SetIdentifierType(IT_Barcode);
    identifier->GetTextCells(cells);
    EXPECT_TRUE(cells.IsEmpty());

    // Digits only: nothing while unset, then spread at an equal pitch.
    identifier->SetIdentifierType(IT_TextOnly);
    identifier->SetBarcodeType(BK_EAN13);
    identifier->SetRegionRect(CRect(100, 200, 665, 415));
    identifier->GetTextCells(cells);
    EXPECT_TRUE(cells.IsEmpty());
    page->SetPageDefId(u"123456789012");
    page->Unlock();
    identifier->GetTextCells(cells);
    ASSERT_EQ(cells.Size(), 13);
    // The pitch is 565 / 13 = 43 dots, rounded down, so the last cell starts at 100 + 12 x 43 =
    // 616 and ends at 659, 6 dots short of the block's edge. The height is 14 modules, 70 dots.
    EXPECT_EQ(cells[0].Rect, CRect(100, 200, 143, 270));
    EXPECT_EQ(cells[12].Rect, CRect(616, 200, 659, 270));
    EXPECT_EQ(cells[1].Char, CUnicodeString(u"1"));
    page->SetPageDefId(CUnicodeString());
}

TEST_F(IdentifierBlock, TheDraftTitleSpreadsAcrossTheBars)
{
    CIdentifierBlock* identifier = NewIdentifier();
    KV::CArray<CIdentifierCharCell> cells;
    identifier->GetDraftTitleCells(cells);
    // The title comes from the message table and its length may differ by language, so the
    // expected cells are computed from it. At least two characters are required because the pitch
    // is divided by the length less one.
    const CUnicodeString title = KV::CMessage("MSG_VM_FORM_IDENTIFIER_DRAFT_TITLE").UnicodeStr();
    ASSERT_EQ(cells.Size(), title.Length());
    ASSERT_GE(cells.Size(), 2);
    // Between modules 18 and 99, centred on the bars' middle.
    const int pitch = (495 - 90 - 35) / (title.Length() - 1);
    // The bars run from 205 to 370 with their middle at 287.5. A character 8 modules high, 40
    // dots, centred there begins at 267.
    EXPECT_EQ(cells[0].Rect, CRect(190, 267, 225, 307));
    EXPECT_EQ(cells[1].Rect.left, 190 + pitch);
    EXPECT_EQ(cells.Last().Char, title.Right(1));
    EXPECT_EQ(identifier->GetDraftTitleRect(), CRect(190, 267, cells.Last().Rect.right, 307));
    EXPECT_LE(cells.Last().Rect.right, 595);

    // A one-character title is centred, without dividing by zero.
    SpreadTitleCells(u"X", 0, 100, 0, 10, 20, cells);
    ASSERT_EQ(cells.Size(), 1);
    EXPECT_EQ(cells[0].Rect, CRect(40, 0, 60, 10));
    // The list still holds the cell of the previous call, so this also shows that the function
    // clears it.
    SpreadTitleCells(CUnicodeString(), 0, 100, 0, 10, 20, cells);
    EXPECT_TRUE(cells.IsEmpty());
}

TEST_F(IdentifierBlock, SettersRefuseACustomValueTheSymbolCannotShow)
{
    CIdentifierBlock* identifier = NewIdentifier();
    kindtest::CChangeRecorder& changes = Listen(identifier);
    // Caught by hand because the error's identifier matters here, not just the exception type. The
    // value is refused although the block is set to show the page identifier.
    try {
        identifier->SetCustomValue(u"12a");
        ADD_FAILURE() << "taken";
    } catch (const KV::CException& e) {
        EXPECT_TRUE(IsCheckError(e, "ERR_VM_IDENTIFIER_VALUE_NOT_DIGITS")) << e.what();
    }
    identifier->SetValueType(VT_CustomValue);
    try {
        identifier->SetIdentifierType(IT_TextOnly);
        ADD_FAILURE() << "taken";
    } catch (const KV::CException& e) {
        EXPECT_TRUE(IsCheckError(e, "ERR_VM_IDENTIFIER_WITH_CUSTOM_VALUE")) << e.what();
    }
    EXPECT_EQ(identifier->GetIdentifierType(), IT_BarcodeWithText);
    EXPECT_TRUE(identifier->GetCustomValue().IsEmpty());
    // The one pair comes from SetValueType. Both refused setters threw before announcing a change.
    EXPECT_EQ(changes.Text(), "before after");

    // A value that is not all digits is refused whatever the identifier shows
    // (it reaches the barcode and the XML form description once bars are
    // shown), and the block keeps its value.
    identifier->SetCustomValue(u"123");
    // The change to digits alone was refused above while the custom value type was set, so the
    // block goes by way of the page identifier and returns to the custom value afterwards.
    identifier->SetValueType(VT_PageIdentifier);
    identifier->SetIdentifierType(IT_TextOnly);
    identifier->SetValueType(VT_CustomValue);
    EXPECT_THROW(identifier->SetCustomValue(u"AB-12"), KV::CCheckException);
    EXPECT_EQ(identifier->GetCustomValue(), CUnicodeString(u"123"));
}

// A stored value the bars cannot show draws the draft title and zeros, and undo
// restores states the setters would refuse.
TEST_F(IdentifierBlock, AValueTheBarsCannotShowGivesTheDraftTitleAndUndoStillWorks)
{
    CIdentifierBlock* identifier = NewIdentifier();
    // The page is not published: its identifier is empty.
    identifier->SetIdentifierType(IT_TextOnly);
    identifier->SetIdentifierType(IT_Barcode);

    EXPECT_TRUE(identifier->ShowsDraftTitle());
    EXPECT_EQ(identifier->GetFullCode(), CUnicodeString(u"0000000000000"));
    KV::CArray<int> widths;
    identifier->GetBarWidths(widths);
    EXPECT_EQ(widths.Size(), 59);
    KV::CArray<CIdentifierCharCell> cells;
    identifier->GetDraftTitleCells(cells);
    EXPECT_FALSE(cells.IsEmpty());

    stack->Undo();
    EXPECT_EQ(identifier->GetIdentifierType(), IT_TextOnly);
    stack->Redo();
    EXPECT_EQ(identifier->GetIdentifierType(), IT_Barcode);
    // Emptying the stack must bring back the defaults of a new block, whatever steps were
    // recorded.
    while (stack->CanUndo()) {
        stack->Undo();
    }
    EXPECT_EQ(identifier->GetIdentifierType(), IT_BarcodeWithText);
    EXPECT_EQ(identifier->GetValueType(), VT_PageIdentifier);
    EXPECT_TRUE(identifier->GetCustomValue().IsEmpty());
}

TEST_F(IdentifierBlock, TurningExchangesWidthAndHeightInOneUndoStep)
{
    CIdentifierBlock* identifier = NewIdentifier();
    stack->SetSavePoint();
    // Turning to the orientation the block already has records nothing, so the stack stays at its
    // save point.
    identifier->TurnToOrientation(IO_LeftToRight);
    EXPECT_FALSE(stack->IsModified());
    identifier->TurnToOrientation(IO_DownToUp);
    EXPECT_EQ(identifier->GetOrientation(), IO_DownToUp);
    // The top left corner stays and the sides change places: 100 + 215 = 315 and 200 + 565 = 765.
    // The module width remains 5, since the symbol now runs along the height.
    EXPECT_EQ(identifier->GetBoundingRect(), CRect(100, 200, 315, 765));
    EXPECT_EQ(identifier->GetModuleWidth(), 5);
    stack->Undo();
    EXPECT_EQ(identifier->GetOrientation(), IO_LeftToRight);
    EXPECT_EQ(identifier->GetBoundingRect(), CRect(100, 200, 665, 415));
    // One undo is enough to reach the save point again, which shows that orientation and rectangle
    // were recorded together.
    EXPECT_FALSE(stack->IsModified());
}

TEST_F(IdentifierBlock, CopyingAttributesTakesTypeAndOrientationOnly)
{
    // The family's attributes have to be set before the block is made, since a new block takes
    // them over on creation. Value type and barcode type are changed as well to show that these
    // two are not taken over.
    CIdentifierBlock* family = Family<CIdentifierBlock>(BT_Identifier);
    family->SetIdentifierType(IT_Barcode);
    family->SetOrientation(IO_DownToUp);
    family->SetValueType(VT_FormIdentifier);
    family->SetBarcodeType(BK_EAN8);
    CIdentifierBlock* created = NewIdentifier();
    EXPECT_EQ(created->GetIdentifierType(), IT_Barcode);
    EXPECT_EQ(created->GetOrientation(), IO_DownToUp);
    EXPECT_EQ(created->GetValueType(), VT_PageIdentifier);
    EXPECT_EQ(created->GetBarcodeType(), BK_EAN13);

    family->SetIdentifierType(IT_TextOnly);
    family->SetOrientation(IO_LeftToRight);
    created->CopyAttributesFrom(family);
    EXPECT_EQ(created->GetIdentifierType(), IT_TextOnly);
    stack->Undo();
    EXPECT_EQ(created->GetIdentifierType(), IT_Barcode);
    EXPECT_EQ(created->GetOrientation(), IO_DownToUp);
    // A null source is accepted, while a block of another class is an internal error.
    created->CopyAttributesFrom(nullptr);
    EXPECT_THROW(created->CopyAttributesFrom(Create<CShellBlock>(BT_Frame, CRect(0, 0, 100, 100))),
        KV::CInternalException);
}

TEST_F(IdentifierBlock, TheXmlItemNamesTypesValueAndOrientation)
{
    CIdentifierBlock* identifier = NewIdentifier();
    const std::string head = "\n<FormItem Type=\"FormIdentifier\" UID=\"" + identifier->GetIdText().ToUtf8() + "\">";
    const std::string rect = "\n<Rect l=\"100\" t=\"200\" r=\"665\" b=\"415\"/>";
    EXPECT_EQ(identifier->GetXmlDescription(300).ToUtf8(),
        head + "\n<IdentifierType>IT_BarcodeWithText</IdentifierType>\n<BarcodeType>EAN13</BarcodeType>"
               "\n<ValueType>PageIdentifier</ValueType>\n<Value>0000000000000</Value>"
               "\n<BlockOrientation>LeftToRight</BlockOrientation>"
            + rect);
    // With digits alone the BarcodeType element is left out. The rectangle stays the same because
    // SetOrientation does not touch the region.
    identifier->SetIdentifierType(IT_TextOnly);
    identifier->SetOrientation(IO_DownToUp);
    EXPECT_EQ(identifier->GetXmlDescription(300).ToUtf8(),
        head + "\n<IdentifierType>IT_TextOnly</IdentifierType>"
               "\n<ValueType>PageIdentifier</ValueType>\n<Value>0000000000000</Value>"
               "\n<BlockOrientation>DownToUp</BlockOrientation>"
            + rect);
    // The indexes lie just outside the name tables: types run from 0 to 2, orientations from 0 to
    // 1, and no negative index is taken.
    EXPECT_THROW(IdentifierTypeName(3), KV::CInternalException);
    EXPECT_THROW(ValueTypeName(-1), KV::CInternalException);
    EXPECT_THROW(IdentifierOrientationName(2), KV::CInternalException);
}

TEST_F(IdentifierBlock, ArchivesOfEveryVersionAreReadAndDamageIsRefused)
{
    CIdentifierBlock* source = NewIdentifier();
    // All five attributes differ from a new block's defaults, so a field lost in storing or
    // loading cannot pass as a default in the copy.
    source->SetIdentifierType(IT_Barcode);
    source->SetOrientation(IO_DownToUp);
    source->SetValueType(VT_CustomValue);
    source->SetCustomValue(u"4711");
    source->SetBarcodeType(BK_EAN8);
    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    // The version comes first in the archive, and its lowest byte is the first one stored.
    EXPECT_EQ(bytes[0], 4);
    CPtr<CIdentifierBlock> copy = Construct<CIdentifierBlock>(BT_Identifier);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetIdentifierType(), IT_Barcode);
    EXPECT_EQ(copy->GetOrientation(), IO_DownToUp);
    EXPECT_EQ(copy->GetValueType(), VT_CustomValue);
    EXPECT_EQ(copy->GetCustomValue(), CUnicodeString(u"4711"));
    EXPECT_EQ(copy->GetBarcodeType(), BK_EAN8);
    EXPECT_EQ(copy->GetBoundingRect(), source->GetBoundingRect());
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    // A field of -1 is one that version does not store. In version 1 the byte alone selects the
    // value: 1 is the form identifier, 0 the page identifier. From version 2 the stored value type
    // decides, so the byte 1 in that case has no effect. A missing barcode type means EAN-13.
    struct {
        const char* name;
        int version;
        int byte;
        int valueType;
        int barcodeType;
        int expectedValueType;
        int expectedBarcode;
    } const cases[] = {
        {"version 3", 3, 0, VT_CustomValue, BK_EAN8, VT_CustomValue, BK_EAN8},
        {"version 2 has no barcode type", 2, 1, VT_PageIdentifier, -1, VT_PageIdentifier, BK_EAN13},
        {"version 1 with byte 1", 1, 1, -1, -1, VT_FormIdentifier, BK_EAN13},
        {"version 1 with byte 0", 1, 0, -1, -1, VT_PageIdentifier, BK_EAN13},
        {"version 0", 0, -1, -1, -1, VT_PageIdentifier, BK_EAN13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CIdentifierBlock> old = Construct<CIdentifierBlock>(BT_Identifier);
        EXPECT_EQ(Load(old.Ptr(), StoredAs(source, c.version, IT_TextOnly, IO_LeftToRight, c.byte, c.valueType,
                                      u"99", c.barcodeType)),
            0);
        EXPECT_EQ(old->GetIdentifierType(), IT_TextOnly);
        EXPECT_EQ(old->GetValueType(), c.expectedValueType);
        EXPECT_EQ(old->GetBarcodeType(), c.expectedBarcode);
        EXPECT_EQ(old->GetBoundingRect(), source->GetBoundingRect());
    }

    // The archives use the current version, where every field is present, and each spoils one
    // field, so a refusal can be traced to that field.
    struct {
        const char* name;
        CBytes bytes;
    } const damaged[] = {
        {"a byte above 1", StoredAs(source, 4, IT_Barcode, IO_LeftToRight, 2, VT_PageIdentifier, u"", BK_EAN13)},
        {"an identifier type outside the table", StoredAs(source, 4, 3, IO_LeftToRight, 0, 0, u"", BK_EAN13)},
        {"a barcode type outside the table", StoredAs(source, 4, IT_Barcode, IO_LeftToRight, 0, 0, u"", BK_CODE128)},
        {"a value type outside the table", StoredAs(source, 4, IT_Barcode, IO_LeftToRight, 0, 5, u"", BK_EAN13)},
        // Nothing can encode it.
        {"a custom value that is not all digits",
            StoredAs(source, 4, IT_Barcode, IO_LeftToRight, 0, VT_CustomValue, u"12a", BK_EAN13)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        CPtr<CIdentifierBlock> target = Construct<CIdentifierBlock>(BT_Identifier);
        ExpectRefused(target.Ptr(), d.bytes);
        // The archives hold other identifier types than the new block's, so a load that took over
        // fields before failing would show here.
        EXPECT_EQ(target->GetIdentifierType(), IT_BarcodeWithText);
    }
}

} // namespace

TEST_F(IdentifierBlock, AnUnknownTypeOrOrientationIsACheckedErrorAndChangesNothing)
{
    CIdentifierBlock* identifier = NewIdentifier();
    kindtest::CChangeRecorder& changes = Listen(identifier);
    // The values 3, -1 and 2 lie directly beside the valid ranges.
    ExpectCheckError([&] { identifier->SetIdentifierType(3); }, "ERR_VM_IDENTIFIER_BAD_TYPE");
    ExpectCheckError([&] { identifier->SetIdentifierType(-1); }, "ERR_VM_IDENTIFIER_BAD_TYPE");
    ExpectCheckError([&] { identifier->SetOrientation(2); }, "ERR_VM_IDENTIFIER_BAD_ORIENTATION");
    ExpectCheckError([&] { identifier->TurnToOrientation(5); }, "ERR_VM_IDENTIFIER_BAD_ORIENTATION");
    EXPECT_EQ(identifier->GetIdentifierType(), IT_BarcodeWithText);
    EXPECT_EQ(identifier->GetOrientation(), IO_LeftToRight);
    EXPECT_EQ(identifier->GetBoundingRect(), CRect(100, 200, 665, 415));
    // The empty record shows that the checks come before any change is announced; an accepted
    // setter would have left "before after".
    EXPECT_EQ(changes.Text(), "");
}
