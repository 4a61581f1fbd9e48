// The barcode block: defaults and sizes, undoable attributes, the checked
// value and the placeholder of a stored value that is not valid, attribute
// copying, its XML item text and its archive.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/BarcodeBlock.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using kindtest::CBytes;

namespace {

// Checks barcode blocks through their setters, the family defaults, XML text and Serialize, with
// sizes worked out from the module width. NewBarcode makes a block of 600 by 200 that takes the
// family's attributes, and StoredWithValue writes archives by hand so that values SetValue would
// refuse can still reach a load. The tests contrast two entrances: setters check a value and throw
// before anything changes, while loading and undo keep what was stored. Undo checks use the
// fixture's stack.
class BarcodeBlock : public kindtest::CKindFixture {
protected:
    CBarcodeBlock* NewBarcode() { return Create<CBarcodeBlock>(BT_Barcode, CRect(100, 200, 700, 400)); }

    // A version-0 or version-1 archive of the block with another value.
    static CBytes StoredWithValue(CBarcodeBlock* block, int version, const char* value)
    {
        // The versions differ in the base part: version 0 stores that of CBaseBlock, version 1
        // that of CStaticBaseBlock. The final flag is always 3, unlike the default of 1, so a test
        // can tell that the flag was really read.
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version);
            if (version == 0) {
                block->CBaseBlock::Serialize(archive);
            } else {
                block->CStaticBaseBlock::Serialize(archive);
            }
            archive << std::int32_t(0) << std::int32_t(block->GetModuleWidth()) << std::int32_t(block->GetWidthReduction())
                    << std::int32_t(block->GetBarHeight()) << KV::CString(value) << std::int32_t(3);
        });
    }
};

TEST_F(BarcodeBlock, ANewBarcodeIsAnEanThirteenOfTwelveZerosSizedByItsQuietZones)
{
    CBarcodeBlock* barcode = NewBarcode();
    EXPECT_EQ(barcode->GetBarcodeType(), BK_EAN13);
    EXPECT_EQ(barcode->GetValue(), KV::CUnicodeString(u"000000000000"));
    EXPECT_EQ(barcode->GetModuleWidth(), 5);
    EXPECT_EQ(barcode->GetWidthReduction(), 1);
    EXPECT_EQ(barcode->GetBarHeight(), 150);
    EXPECT_EQ(barcode->GetBarcodeFlag(), 1);
    // An EAN-13 symbol is 95 modules wide: 95 * 5 = 475, plus quiet zones of 11 modules, 55 dots,
    // on both sides gives 585. The height is 150 plus 3 modules, 15 dots, above and below, which
    // gives 180.
    EXPECT_EQ(barcode->GetMinSize(), CSize(585, 180));

    // With no position or size given, the block gets its default size at the page's origin.
    CPtr<IBlock> clicked = page->CreateBlockAt(BT_Barcode, nullptr, nullptr);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(clicked)->GetBoundingRect(), CRect(0, 0, 585, 180));

    barcode->SetModuleWidth(10);
    EXPECT_EQ(barcode->GetSymbolWidth(), 950);
    EXPECT_EQ(barcode->GetQuietZone(), CSize(110, 30));
    EXPECT_EQ(barcode->GetMinSize(), CSize(1170, 210));

    barcode->SetBarcodeType(BK_EAN13);
    // EAN-13 is accepted as the current type; EAN-8 is refused.
    EXPECT_THROW(barcode->SetBarcodeType(BK_EAN8), KV::CInternalException);
}

TEST_F(BarcodeBlock, AttributeChangesNotifyAndUndoWithoutTouchingTheRegion)
{
    CBarcodeBlock* barcode = NewBarcode();
    // Marks the state after creation as saved, so IsModified reports only the changes made below.
    stack->SetSavePoint();
    kindtest::CChangeRecorder& changes = Listen(barcode);

    barcode->SetValue(u"000000000000");
    barcode->SetBarHeight(150);
    EXPECT_EQ(changes.Text(), "");
    EXPECT_FALSE(stack->IsModified());

    barcode->SetValue(u"400638133393");
    EXPECT_EQ(changes.Text(), "before after");
    barcode->SetBarcodeFlag(0);
    stack->Undo();
    EXPECT_EQ(barcode->GetBarcodeFlag(), 1);
    stack->Undo();
    EXPECT_EQ(barcode->GetValue(), KV::CUnicodeString(u"000000000000"));
    EXPECT_EQ(barcode->GetBoundingRect(), CRect(100, 200, 700, 400));
    // Two undos take back the flag and then the value, which returns the stack exactly to the save
    // point.
    EXPECT_FALSE(stack->IsModified());
    stack->Redo();
    EXPECT_EQ(barcode->GetValue(), KV::CUnicodeString(u"400638133393"));
}

// A value is checked when it is set, not when the barcode is drawn.
TEST_F(BarcodeBlock, AValueOtherThanTwelveDigitsIsRefusedWithTheDigitCount)
{
    CBarcodeBlock* barcode = NewBarcode();
    kindtest::CChangeRecorder& changes = Listen(barcode);
    // One digit too few, one too many, twelve characters with a letter among them, and an empty
    // value. Thirteen digits are refused because the value leaves out the EAN-13 check digit.
    for (const char16_t* value : {u"12345678901", u"1234567890123", u"12345678901a", u""}) {
        SCOPED_TRACE(KV::CUnicodeString(value).ToUtf8());
        try {
            barcode->SetValue(value);
            ADD_FAILURE() << "taken";
        } catch (const KV::CCheckException& e) {
            EXPECT_EQ(e.Error(), KV::CError("ERR_VM_BARCODE_VALUE_NOT_VALID"));
            // The exception carries the required number of digits as its first parameter.
            EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"12"));
        }
    }
    EXPECT_EQ(barcode->GetValue(), KV::CUnicodeString(u"000000000000"));
    EXPECT_EQ(changes.Text(), "");
}

// An older file's value that is not twelve digits is kept; sizes and drawing
// use a placeholder, saving and undo keep the value.
TEST_F(BarcodeBlock, AStoredValueThatIsNotValidIsKeptAndDrawnAsAPlaceholder)
{
    CBarcodeBlock* source = NewBarcode();
    source->SetModuleWidth(6);
    const CBytes bytes = StoredWithValue(source, 1, "12345");
    CPtr<CBarcodeBlock> loaded = Construct<CBarcodeBlock>(BT_Barcode);
    EXPECT_EQ(Load(loaded.Ptr(), bytes), 0);
    EXPECT_EQ(loaded->GetValue(), KV::CUnicodeString(u"12345"));
    EXPECT_EQ(loaded->GetBarcodeFlag(), 3);
    // The stored module width of 6 is still used: 570 + 132 = 702 wide and 150 + 36 = 186 high.
    // Only the value is replaced by the placeholder.
    EXPECT_EQ(loaded->GetMinSize(), CSize(95 * 6 + 2 * 66, 150 + 2 * 18));
    KV::CArray<int> widths;
    loaded->GetElementWidths(widths);
    // A full EAN-13 symbol has 30 bars and 29 spaces, so the placeholder gives a complete symbol.
    EXPECT_EQ(widths.Size(), 59);
    // Storing must give the same bytes back, so the placeholder never replaces the value in the
    // file.
    EXPECT_EQ(Store(loaded.Ptr()), bytes);

    // Parameters that are not valid either: the default symbol.
    loaded->SetWidthReduction(6);
    EXPECT_EQ(loaded->GetMinSize(), CSize(585, 180));

    // Undo brings the stored value back, unchecked.
    CBarcodeBlock* onPage = NewBarcode();
    // The stack is detached during the load so that loading can add no undo step. The undo below
    // then takes back the SetValue call alone.
    page->SetUndoStack(nullptr);
    Load(onPage, StoredWithValue(onPage, 1, "12345"));
    page->SetUndoStack(stack.Ptr());
    onPage->SetValue(u"111111111111");
    stack->Undo();
    EXPECT_EQ(onPage->GetValue(), KV::CUnicodeString(u"12345"));
}

TEST_F(BarcodeBlock, CopyingAttributesTakesEveryAttributeInOneUndoStep)
{
    CBarcodeBlock* family = Family<CBarcodeBlock>(BT_Barcode);
    family->SetModuleWidth(4);
    family->SetBarHeight(99);
    family->SetWidthReduction(0);
    family->SetValue(u"123412341234");
    family->SetBarcodeFlag(0);

    CBarcodeBlock* created = NewBarcode();
    EXPECT_EQ(created->GetModuleWidth(), 4);
    EXPECT_EQ(created->GetValue(), KV::CUnicodeString(u"123412341234"));

    CBarcodeBlock* other = Create<CBarcodeBlock>(BT_Barcode, CRect(0, 0, 600, 200));
    // The other barcode already took a height of 99 and the earlier value when it was created.
    // Changing the family afterwards reaches it only through CopyAttributesFrom, so the single
    // undo must return both attributes to those earlier values.
    family->SetBarHeight(77);
    family->SetValue(u"999999999999");
    other->CopyAttributesFrom(family);
    EXPECT_EQ(other->GetBarHeight(), 77);
    EXPECT_EQ(other->GetValue(), KV::CUnicodeString(u"999999999999"));
    stack->Undo();
    EXPECT_EQ(other->GetBarHeight(), 99);
    EXPECT_EQ(other->GetValue(), KV::CUnicodeString(u"123412341234"));
    EXPECT_EQ(other->GetModuleWidth(), 4);

    other->CopyAttributesFrom(nullptr);
    EXPECT_THROW(other->CopyAttributesFrom(Create<CShellBlock>(BT_Frame, CRect(0, 0, 100, 100))),
        KV::CInternalException);
}

TEST_F(BarcodeBlock, TheXmlItemHoldsTypeValueAndRectangle)
{
    CBarcodeBlock* barcode = NewBarcode();
    const std::string head = "\n<FormItem Type=\"Barcode\" UID=\"" + barcode->GetIdText().ToUtf8() + "\">";
    // The rectangle is scaled from 300 to the requested 150 dots per inch, so each coordinate is
    // halved: 100 becomes 50 and 700 becomes 350. The text has no closing FormItem tag.
    EXPECT_EQ(barcode->GetXmlDescription(150).ToUtf8(),
        head + "\n<BarcodeType>EAN13</BarcodeType>\n<Value>000000000000</Value>"
               "\n<Rect l=\"50\" t=\"100\" r=\"350\" b=\"200\"/>");
}

TEST_F(BarcodeBlock, ArchivesOfBothVersionsLoadIntoTheSameState)
{
    CBarcodeBlock* source = NewBarcode();
    source->SetValue(u"400638133393");
    source->SetBarHeight(222);
    source->SetBarcodeFlag(5);
    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 1);

    CPtr<CBarcodeBlock> copy = Construct<CBarcodeBlock>(BT_Barcode);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetValue(), KV::CUnicodeString(u"400638133393"));
    EXPECT_EQ(copy->GetBarHeight(), 222);
    EXPECT_EQ(copy->GetBarcodeFlag(), 5);
    EXPECT_EQ(copy->GetBoundingRect(), source->GetBoundingRect());
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    CPtr<CBarcodeBlock> old = Construct<CBarcodeBlock>(BT_Barcode);
    EXPECT_EQ(Load(old.Ptr(), StoredWithValue(source, 0, "400638133393")), 0);
    EXPECT_EQ(old->GetValue(), KV::CUnicodeString(u"400638133393"));
    EXPECT_EQ(old->GetBoundingRect(), source->GetBoundingRect());
    // The height and module width come from the source, but the flag is the 3 that StoredWithValue
    // writes and not the source's 5.
    EXPECT_EQ(old->GetBarcodeFlag(), 3);

    // The archive ends with the flag as an int32, so dropping two bytes cuts that last field in
    // half. The load must be refused and not end with a partly read flag.
    CBytes cut(bytes.begin(), bytes.end() - 2);
    CPtr<CBarcodeBlock> damaged = Construct<CBarcodeBlock>(BT_Barcode);
    ExpectRefused(damaged.Ptr(), cut);
}

} // namespace
