// The barcode block.
#include "Form/Blocks/BarcodeBlock.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"

#include "kv/Archive.h"
#include "kv/Errors.h"

#include <cstdint>

namespace {

// Written by every save; raising it needs a new reading branch in Serialize, which tells the older
// layouts apart by number.
constexpr int BarcodeVersion = 1;

const KV::CError ErrBarcodeValueNotValid("ERR_VM_BARCODE_VALUE_NOT_VALID");

} // namespace

// CreateBarcodeGenerator returns a reset generator, so a new block already holds twelve zeros and
// passes IsValid.
CBarcodeBlock::CBarcodeBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Barcode), generator(CreateBarcodeGenerator(BK_EAN13))
{
}

// The setters compare before they call this, so an equal value causes no notification and no undo
// event. The event's constructor copies the block's current attributes, which is why it has to be
// made before change() runs; made afterwards, it would restore the new value.
template <class TChange>
void CBarcodeBlock::changeAttribute(TChange change)
{
    NotifyBeforeChange();
    // Without an undo stack the change is still made and notified, but cannot be undone.
    if (IUndoStack* stack = GetUndoStack()) {
        CUndoGroupGuard group(stack);
        AddUndoEvent(new CBarcodeAttributesChangeUndoEvent(this), group);
    }
    change();
    NotifyAfterChange();
}

void CBarcodeBlock::SetBarcodeType(int type)
{
    // The kind is fixed when the generator is created, so there is nothing to store, only to
    // check.
    KV_ASSERT(type == BK_EAN13 && generator->GetKind() == BK_EAN13);
}

void CBarcodeBlock::SetModuleWidth(int width)
{
    if (width != generator->ModuleWidth) {
        changeAttribute([&] { generator->ModuleWidth = width; });
    }
}

void CBarcodeBlock::SetBarHeight(int height)
{
    if (height != generator->Height) {
        changeAttribute([&] { generator->Height = height; });
    }
}

void CBarcodeBlock::SetWidthReduction(int reduction)
{
    if (reduction != generator->WidthReduction) {
        changeAttribute([&] { generator->WidthReduction = reduction; });
    }
}

// A value the generator cannot encode is refused here, where the user can be
// told, instead of failing later wherever the barcode is drawn.
void CBarcodeBlock::SetValue(const KV::CUnicodeString& value)
{
    // Equality is tested before validity: setting again the invalid text that an older file left
    // in the block returns quietly instead of raising the error.
    const KV::CString narrow = KV::UnicodeToAnsi(value);
    if (narrow == generator->Text) {
        return;
    }
    // The error is raised before changeAttribute starts, so no notification is left without its
    // counterpart. Its argument is the required length, 12.
    if (!generator->IsValidText(value)) {
        KV::GenerateCheck(ErrBarcodeValueNotValid, KV::UnicodeStr(generator->GetDigitCount()));
    }
    setValueUnchecked(narrow);
}

void CBarcodeBlock::setValueUnchecked(const KV::CString& value)
{
    if (value != generator->Text) {
        changeAttribute([&] { generator->Text = value; });
    }
}

KV::CUnicodeString CBarcodeBlock::GetValue() const
{
    return KV::AnsiToUnicode(generator->Text.GetView());
}

void CBarcodeBlock::SetBarcodeFlag(int flag)
{
    if (flag != barcodeFlag) {
        changeAttribute([&] { barcodeFlag = flag; });
    }
}

// May return the block's own generator rather than a copy, so callers must only read from it. With
// an invalid text, module width 4 and height 100, the placeholder keeps 4 and 100 and shows twelve
// zeros.
KV::CPtr<CBarcodeGenerator> CBarcodeBlock::drawnGenerator() const
{
    if (generator->IsValid()) {
        return generator;
    }
    KV::CPtr<CBarcodeGenerator> placeholder = CreateBarcodeGenerator(generator->GetKind());
    placeholder->ModuleWidth = generator->ModuleWidth;
    placeholder->WidthReduction = generator->WidthReduction;
    placeholder->Height = generator->Height;
    if (!placeholder->IsValid()) {
        // Reset replaces all three parameters, not just the bad one: a module width of 0 with
        // height 100 ends up as 5, 1 and 150.
        placeholder->Reset();
    }
    return placeholder;
}

void CBarcodeBlock::GetElementWidths(KV::CArray<int>& widths) const
{
    drawnGenerator()->GetElementWidths(widths);
}

int CBarcodeBlock::GetSymbolWidth() const
{
    return drawnGenerator()->GetSymbolWidth();
}

KV::CSize CBarcodeBlock::GetQuietZone() const
{
    return drawnGenerator()->GetQuietZone();
}

bool CBarcodeBlock::IsBar(int index) const
{
    // Depends only on the index's parity and the generator's kind, which the placeholder shares,
    // so no validity check is needed.
    return generator->IsBar(index);
}

KV::CSize CBarcodeBlock::GetMinSize() const
{
    const KV::CPtr<CBarcodeGenerator> drawn = drawnGenerator();
    const KV::CSize quiet = drawn->GetQuietZone();
    // With the defaults the symbol is 95 * 5 = 475 wide and the quiet zone 55 by 15, giving 475 +
    // 110 = 585 by 150 + 30 = 180.
    return KV::CSize(drawn->GetSymbolWidth() + 2 * quiet.cx, drawn->Height + 2 * quiet.cy);
}

void CBarcodeBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<CBarcodeBlock>(family);
    // Each setter that changes something records its own snapshot; within this one group the later
    // ones merge into the first, which holds the state before the copy.
    CUndoGroupGuard group(GetUndoStack());
    SetModuleWidth(source->GetModuleWidth());
    SetBarHeight(source->GetBarHeight());
    SetWidthReduction(source->GetWidthReduction());
    setValueUnchecked(source->generator->Text);
    SetBarcodeFlag(source->GetBarcodeFlag());
}

KV::CUnicodeString CBarcodeBlock::GetXmlDescription(int resolution) const
{
    return GetXmlDescription() + XmlTextElement(u"BarcodeType", BarcodeTypeName(GetBarcodeType()))
        + XmlTextElement(u"Value", GetValue()) + GetRectXmlDescription(resolution);
}

// Stored versions:
//   1  static block part, generator, flag
//   0  block part without the static part's version, generator, flag
void CBarcodeBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(BarcodeVersion);
    KV_ASSERT(generator != nullptr);
    if (archive.IsStoring()) {
        KV_ASSERT(version == BarcodeVersion);
        CStaticBaseBlock::Serialize(archive);
        generator->Serialize(archive);
        archive << static_cast<std::int32_t>(barcodeFlag);
        return;
    }
    if (version >= 1) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        // The static part would read a version number that these archives do not contain, and
        // everything after it would be read from the wrong position.
        CBaseBlock::Serialize(archive);
    }
    // Loads into the generator the constructor made, because the archive does not hold the kind.
    // The text is not checked here; drawnGenerator deals with an invalid one.
    generator->Serialize(archive);
    std::int32_t flag = 0;
    archive >> flag;
    barcodeFlag = flag;
}

// The numbers start at zero because the block may be read only after the null check. An attribute
// added to the block has to be added here and in Apply, or undo will not restore it.
CBarcodeAttributesChangeUndoEvent::CBarcodeAttributesChangeUndoEvent(CBarcodeBlock* block)
    : block(block), moduleWidth(0), widthReduction(0), barHeight(0), barcodeFlag(0)
{
    KV_ASSERT(block != nullptr);
    moduleWidth = block->GetModuleWidth();
    widthReduction = block->GetWidthReduction();
    barHeight = block->GetBarHeight();
    value = block->generator->Text;
    barcodeFlag = block->GetBarcodeFlag();
}

// Works through the block's setters, so each differing attribute sends its notifications and, when
// there is an undo stack, records the state being left.
void CBarcodeAttributesChangeUndoEvent::Apply()
{
    block->SetModuleWidth(moduleWidth);
    block->SetWidthReduction(widthReduction);
    block->SetBarHeight(barHeight);
    block->setValueUnchecked(value);
    block->SetBarcodeFlag(barcodeFlag);
}

bool CBarcodeAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CBarcodeAttributesChangeUndoEvent::block);
}
