// The identifier block and its geometry.
#include "Form/Blocks/IdentifierBlock.h"

#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"

#include "kv/Archive.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>

namespace {

// Keeps the attributes of an identifier block, works out the value it prints and derives the
// geometry of bars, digits and draft title from the bounding rectangle and the page resolution.
// Setters check their argument and then go through changeAttribute, which notifies, records a
// snapshot for undo and runs the assignment; undoing takes the same path through
// restoreAttributes. The value runs from GetValue through fittedValue to GetFullCode for the
// digits and to GetBarWidths for the bars. Nearly all lengths are multiples of GetModuleWidth.
// GetBarWidths has to run before IsGuardModule, which reads the module width left in the
// generator.
constexpr int IdentifierVersion = 4;

const KV::CError ErrIdentifierWithCustomValue("ERR_VM_IDENTIFIER_WITH_CUSTOM_VALUE");
const KV::CError ErrIdentifierBadType("ERR_VM_IDENTIFIER_BAD_TYPE");
const KV::CError ErrIdentifierBadOrientation("ERR_VM_IDENTIFIER_BAD_ORIENTATION");
const KV::CError ErrIdentifierValueNotDigits("ERR_VM_IDENTIFIER_VALUE_NOT_DIGITS");
const KV::CMessage MsgDraftTitle("MSG_VM_FORM_IDENTIFIER_DRAFT_TITLE");

// Shared by all identifier blocks and read afresh on every GetValue of a form identifier. It is a
// plain pointer, so whoever registers a form has to register null before destroying it.
IOpenFormIdentifier* openForm = nullptr;

bool isIdentifierType(int type)
{
    return type == IT_Barcode || type == IT_BarcodeWithText || type == IT_TextOnly;
}

bool isOrientation(int value)
{
    return value == IO_LeftToRight || value == IO_DownToUp;
}

bool isValueType(int type)
{
    return type == VT_PageIdentifier || type == VT_FormIdentifier || type == VT_CustomValue;
}

// Empty text passes, which lets an empty custom value be set and loaded. Callers for whom empty
// matters, such as isValueUnset, test for it themselves.
bool isAllDigits(const KV::CUnicodeString& text)
{
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

// A module-width limit: 33 hundredths of a millimetre (the nominal EAN module)
// times the factor, truncated to whole hundredths, then in page units with a
// truncating division, never below 1.
int moduleLimit(const ILayout* layout, int numerator, int denominator)
{
    // Both divisions truncate, so the order of the operations matters. At 300 dots per inch the
    // factor 6/5 gives 198 / 5 = 39 hundredths and 11700 / 2540 = 4 dots; 3/2 gives 49 and 5 dots,
    // 2/1 gives 66 and 7 dots. 2540 is the number of hundredths of a millimetre in an inch.
    const std::int64_t hundredths = 33 * numerator / denominator;
    const std::int64_t dots = hundredths * layout->GetResolution() / 2540;
    return std::max<int>(1, static_cast<int>(dots));
}

int minimumModule(const ILayout* layout)
{
    return moduleLimit(layout, 6, 5);
}

int maximumModule(const ILayout* layout)
{
    return moduleLimit(layout, 2, 1);
}

int defaultModule(const ILayout* layout)
{
    return moduleLimit(layout, 3, 2);
}

// Exchanging the sides is its own inverse, so the same function leads from the page's axes to the
// reading direction and back.
KV::CSize turned(const KV::CSize& size, int orientation)
{
    return orientation == IO_DownToUp ? KV::CSize(size.cy, size.cx) : size;
}

} // namespace

void RegisterOpenFormIdentifier(IOpenFormIdentifier* form)
{
    openForm = form;
}

CIdentifierBlock::CIdentifierBlock(ILayout* layout)
    : CStaticBaseBlock(layout, BT_Identifier), generator(CreateBarcodeGenerator(BK_EAN13))
{
}

// Attributes and undo --------------------------------------------------------------

template <class TChange>
void CIdentifierBlock::changeAttribute(TChange change)
{
    NotifyBeforeChange();
    CUndoGroupGuard group(GetUndoStack());
    if (group.GetStack() != nullptr) {
        // The event copies the attributes in its constructor, so it has to be made before change()
        // runs; made afterwards it would hold the new values and undo nothing. Without an undo
        // stack the change is still made and notified.
        AddUndoEvent(new CIdentifierAttributesChangeUndoEvent(this), group);
    }
    change();
    NotifyAfterChange();
}

void CIdentifierBlock::SetIdentifierType(int type)
{
    // A type with no drawing is refused with a checked error: stored, it would
    // fail at every repaint.
    if (!isIdentifierType(type)) {
        KV::GenerateCheck(ErrIdentifierBadType);
    }
    // Tested before the comparison with the present type, so this pair is refused even when the
    // block already shows text only.
    if (type == IT_TextOnly && valueType == VT_CustomValue) {
        KV::GenerateCheck(ErrIdentifierWithCustomValue);
    }
    if (type != identifierType) {
        changeAttribute([&] { identifierType = type; });
    }
}

// While bars are shown a custom value must be digits, which the symbol can
// encode; the draft title is left for values that come from elsewhere (older
// files, a value chosen while digits only were shown).
void CIdentifierBlock::SetCustomValue(const KV::CUnicodeString& value)
{
    if (value == customValue) {
        return;
    }
    // Checked whatever the identifier shows: the value reaches the barcode and
    // the XML form description once the identifier shows bars again.
    if (!isAllDigits(value)) {
        KV::GenerateCheck(ErrIdentifierValueNotDigits);
    }
    changeAttribute([&] { customValue = value; });
}

void CIdentifierBlock::SetBarcodeType(int type)
{
    KV_ASSERT(type == BK_EAN13 || type == BK_EAN8);
    if (type != generator->GetKind()) {
        changeAttribute([&] { generator = CreateBarcodeGenerator(type); });
    }
}

void CIdentifierBlock::SetOrientation(int value)
{
    // As for the type: a checked error, the block unchanged.
    if (!isOrientation(value)) {
        KV::GenerateCheck(ErrIdentifierBadOrientation);
    }
    if (value != orientation) {
        changeAttribute([&] { orientation = value; });
    }
}

void CIdentifierBlock::SetValueType(int type)
{
    KV_ASSERT(isValueType(type));
    if (type != valueType) {
        changeAttribute([&] { valueType = type; });
    }
}

void CIdentifierBlock::TurnToOrientation(int value)
{
    if (value == orientation) {
        return;
    }
    // Read before anything changes, because the new rectangle is built from the old sides. A
    // rectangle from (10, 20) to (210, 80), 200 by 60, becomes (10, 20) to (70, 220). As sides and
    // orientation are exchanged together, the oriented size stays 200 by 60, and the module width
    // with it.
    const KV::CRect r = GetBoundingRect();
    // This outer group encloses the one SetOrientation opens in changeAttribute, which joins the
    // attribute change and the new rectangle.
    CUndoGroupGuard group(GetUndoStack());
    SetOrientation(value);
    SetRegionRect(KV::CRect(r.left, r.top, r.left + r.Height(), r.top + r.Width()));
}

CIdentifierBlock::CAttributes CIdentifierBlock::attributes() const
{
    return CAttributes{identifierType, orientation, valueType, customValue, generator->GetKind()};
}

void CIdentifierBlock::restoreAttributes(const CAttributes& saved)
{
    // When nothing differs, neither a notification nor an undo event is produced.
    const CAttributes now = attributes();
    if (now.identifierType == saved.identifierType && now.orientation == saved.orientation
        && now.valueType == saved.valueType && now.customValue == saved.customValue
        && now.barcodeType == saved.barcodeType) {
        return;
    }
    // Going through changeAttribute records the present state before the saved one replaces it, so
    // with an undo stack the restoring can itself be undone.
    changeAttribute([&] {
        identifierType = saved.identifierType;
        orientation = saved.orientation;
        valueType = saved.valueType;
        customValue = saved.customValue;
        // The generator is replaced only when the kind differs; otherwise it stays in place with
        // its parameters.
        if (saved.barcodeType != generator->GetKind()) {
            generator = CreateBarcodeGenerator(saved.barcodeType);
        }
    });
}

void CIdentifierBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<CIdentifierBlock>(family);
    CUndoGroupGuard group(GetUndoStack());
    // The type goes first because it can be refused: a block printing a custom value does not take
    // text only. The error then leaves before the orientation is touched, so neither attribute is
    // copied.
    SetIdentifierType(source->GetIdentifierType());
    SetOrientation(source->GetOrientation());
}

// Value -------------------------------------------------------------------------------

KV::CUnicodeString CIdentifierBlock::GetValue() const
{
    switch (valueType) {
    case VT_PageIdentifier: {
        // A page that is no form page (the clipboard's) has no identifier.
        const auto* formPage = dynamic_cast<const CFormLayout*>(GetLayout());
        return formPage != nullptr ? formPage->GetPageDefId() : KV::CUnicodeString();
    }
    case VT_FormIdentifier:
        return openForm != nullptr ? openForm->GetFormIdentifier() : KV::CUnicodeString();
    case VT_CustomValue:
        return customValue;
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CUnicodeString CIdentifierBlock::fittedValue() const
{
    // The digit count leaves out the check digit, which GetFullCode adds. For EAN-8 the value 123
    // becomes 1230000.
    const int count = generator->GetDigitCount();
    KV::CUnicodeString value = GetValue();
    // The page and form identifiers have twelve digits: EAN-8 keeps the first
    // seven; a short value is padded on the right.
    if (value.Length() > count) {
        value = value.Left(count);
    } else if (value.Length() < count) {
        value += KV::CUnicodeString(u'0', count - value.Length());
    }
    // Tested after the cut, so characters beyond the digit count do no harm: 1234567AB still gives
    // 1234567 for EAN-8. The zeros guarantee that the check digit calculation and the generator
    // receive digits, whatever GetValue returned.
    return isAllDigits(value) ? value : KV::CUnicodeString(u'0', count);
}

bool CIdentifierBlock::isValueUnset() const
{
    const KV::CUnicodeString value = GetValue();
    // The cut matches fittedValue, so a value counts as unset in the same cases in which zeros
    // stand in for it. A short value of digits counts as set, since it is merely padded. The test
    // for empty is separate because isAllDigits accepts empty text.
    return value.IsEmpty() || !isAllDigits(value.Left(generator->GetDigitCount()));
}

KV::CUnicodeString CIdentifierBlock::GetFullCode() const
{
    const KV::CUnicodeString fitted = fittedValue();
    // The check digit is computed from the fitted value and turned into a character. A fitted
    // 1234567 with check digit 0 gives 12345670 for EAN-8, while EAN-13 puts the digit in front.
    // GetTextCells depends on this order: for EAN-13 it places the character at index 0 left of
    // the bars.
    const auto check = static_cast<char16_t>(u'0' + CBarcodeGenerator::CheckDigitOf(fitted));
    switch (generator->GetKind()) {
    case BK_EAN13:
        return check + fitted;
    case BK_EAN8:
        return fitted + check;
    default:
        KV_INTERNAL_ERROR();
    }
}

// Geometry ----------------------------------------------------------------------------

int CIdentifierBlock::symbolModules() const
{
    switch (generator->GetKind()) {
    case BK_EAN13:
        // The left margin of 11 modules, the bars and the right margin of 7. The 95 modules are
        // the start guard 3, six digits of 7, the centre guard 5, six digits of 7 and the end
        // guard 3.
        return 11 + 95 + 7;
    case BK_EAN8:
        // The same margins around four digits on each side: 3 + 28 + 5 + 28 + 3 = 67.
        return 11 + 67 + 7;
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CSize CIdentifierBlock::GetOrientedSize() const
{
    const KV::CRect r = GetBoundingRect();
    return turned(KV::CSize(r.Width(), r.Height()), orientation);
}

int CIdentifierBlock::GetModuleWidth() const
{
    const KV::CSize size = GetOrientedSize();
    // The largest whole module at which the symbol still fits the width; the height can lower it
    // further. An EAN-13 with text in 600 by 200 dots gives 600 / 113 = 5 and 200 / 30 = 6, so 5,
    // which lies within the limits of 4 and 7 at 300 dots per inch.
    int b = size.cx / symbolModules();
    if (identifierType == IT_Barcode) {
        // 22 modules are the 2 kept free plus the least bar height of 20; the 30 used with text
        // add 8 for the digits. A line of text only is fitted by width alone.
        b = std::min(b, size.cy / 22);
    } else if (identifierType == IT_BarcodeWithText) {
        b = std::min(b, size.cy / 30);
    }
    // The minimum wins over the fit, so in a block that is too small the symbol reaches beyond the
    // rectangle instead of shrinking further.
    b = std::max(b, minimumModule(GetLayout()));
    return std::min(b, maximumModule(GetLayout()));
}

KV::CSize CIdentifierBlock::GetIdentifierQuietZone() const
{
    const int mw = GetModuleWidth();
    return KV::CSize(11 * mw, mw);
}

int CIdentifierBlock::GetBarsHeight(bool guardExtension) const
{
    const int mw = GetModuleWidth();
    const bool withText = identifierType != IT_Barcode;
    // What is left of the height after 2 free modules and the 8 of the digit row. With a module of
    // 5 and a height of 200 that is 200 - 10 - 40 = 150, within the bounds of 100 and 345.
    int h = GetOrientedSize().cy - 2 * mw - (withText ? 8 * mw : 0);
    h = std::min(h, 69 * mw);
    h = std::max(h, 20 * mw);
    // The extension reaches into the digit row, where GetTextCells leaves gaps for the guard bars.
    // In the example above guard bars are 150 + 25 = 175 high.
    return guardExtension && withText ? h + 5 * mw : h;
}

KV::CSize CIdentifierBlock::GetBarcodeExtent() const
{
    const int mw = GetModuleWidth();
    return KV::CSize(symbolModules() * mw, 22 * mw);
}

KV::CSize CIdentifierBlock::GetContentSize() const
{
    const int mw = GetModuleWidth();
    int height = 0;
    if (showsBars()) {
        // Adds up the same parts GetBarsHeight subtracts, so bars within their bounds fill the
        // height exactly: 10 + 150 + 40 = 200 for a module of 5.
        height += 2 * mw + GetBarsHeight(false);
    }
    if (identifierType == IT_BarcodeWithText) {
        height += 8 * mw;
    } else if (identifierType == IT_TextOnly) {
        height += 14 * mw;
    }
    return turned(KV::CSize(symbolModules() * mw, height), orientation);
}

KV::CSize CIdentifierBlock::GetMinSize() const
{
    // These factors have to agree with the divisors in GetModuleWidth, so that a block of the
    // minimum size gets the minimum module. At 300 dots per inch an EAN-13 with text needs 113 * 4
    // = 452 by 30 * 4 = 120.
    const int height = identifierType == IT_Barcode ? 22 : (identifierType == IT_BarcodeWithText ? 30 : 14);
    const int minimum = minimumModule(GetLayout());
    // The height does not limit the module of a text-only line, so its row grows with the width.
    // The minimum height has to follow the present module, or the row of 14 modules would stick
    // out below the block.
    const int heightModule = identifierType == IT_TextOnly ? GetModuleWidth() : minimum;
    return turned(KV::CSize(symbolModules() * minimum, height * heightModule), orientation);
}

KV::CSize CIdentifierBlock::GetDefaultSize() const
{
    // Leaves 33 modules for the bars in both barcode forms: 35 - 2, and 43 - 2 - 8. With the
    // default module of 5 at 300 dots per inch an EAN-13 with text is 565 by 215.
    const int height = identifierType == IT_Barcode ? 35 : (identifierType == IT_BarcodeWithText ? 43 : 14);
    const int module = defaultModule(GetLayout());
    return turned(KV::CSize(symbolModules() * module, height * module), orientation);
}

// On pages of low resolution the module width can fall to 1 dot, to which the
// default width reduction of 1 is equal; the reduction is kept inside the
// module width for this drawing, so the symbol is drawn instead of failing. A
// bar height the generator read from an archive does not matter here (the block
// sizes its own bars) and is made valid.
void CIdentifierBlock::GetBarWidths(KV::CArray<int>& widths)
{
    // fittedValue supplies exactly as many digits as the symbol takes, which the assertion below
    // relies on.
    generator->Text = KV::UnicodeToAnsi(fittedValue());
    KV_ASSERT(generator->IsTextValid());
    const int mw = GetModuleWidth();
    generator->ModuleWidth = mw;
    if (generator->Height <= 0) {
        generator->Height = 150;
    }
    const int stored = generator->WidthReduction;
    // Keeps the reduction smaller than the module in either direction. A module of 1 allows only
    // 0; a module of 5 allows -4 to 4 and leaves a stored 1 alone.
    generator->WidthReduction = std::clamp(stored, 1 - mw, mw - 1);
    generator->GetElementWidths(widths);
    // The generator outlives this drawing and is archived with the block, so the limit applied for
    // one resolution must not stay in it.
    generator->WidthReduction = stored;
}

bool CIdentifierBlock::IsGuardModule(int x) const
{
    // Avoids a division by zero while no positive module width has been set.
    if (generator->ModuleWidth <= 0) {
        return false;
    }
    // Counted from the first bar, not from the quiet zone, so modules 0 to 2 are the start guard.
    const int m = x / generator->ModuleWidth;
    const int half = generator->GetKind() == BK_EAN13 ? 6 : 4;
    // Each digit takes 7 modules after the start guard of 3. For EAN-13 the centre guard covers
    // modules 45 to 49 and the end guard 92 to 94; for EAN-8 they are 31 to 35 and 64 to 66. With
    // a module of 5, x = 230 is module 46 and so in the centre guard of an EAN-13.
    const int centre = 7 * half + 3;
    const int end = 7 * half + 7 * half + 8;
    return (m >= 0 && m < 3) || (m >= centre && m < centre + 5) || (m >= end && m < end + 3);
}

bool CIdentifierBlock::ShowsDraftTitle() const
{
    return showsBars() && isValueUnset();
}

void CIdentifierBlock::GetDraftTitleCells(KV::CArray<CIdentifierCharCell>& cells) const
{
    cells.DeleteAll();
    if (!isValueUnset()) {
        return;
    }
    const KV::CRect r = GetBoundingRect();
    const int mw = GetModuleWidth();
    const int n = symbolModules();
    int x0 = r.left;
    int top = r.top;
    int right = r.left + n * mw;
    if (showsBars()) {
        // Puts a band of 8 modules halfway down the bars. With a module of 5, bars of 150 and the
        // block's top at 0, it runs from 5 + 75 - 20 = 60 to 100.
        top = r.top + mw + GetBarsHeight(false) / 2 - (8 * mw) / 2;
        // The title is inset by 7 modules from both ends of the bars: 18 is the left margin of 11
        // plus 7, and 14 is the right margin of 7 plus 7.
        x0 = r.left + 18 * mw;
        right = r.left + (n - 14) * mw;
    }
    const int bottom = showsBars() ? top + 8 * mw : r.top + 14 * mw;
    SpreadTitleCells(MsgDraftTitle.UnicodeStr(), x0, right, top, bottom, 7 * mw, cells);
}

void SpreadTitleCells(const KV::CUnicodeString& title, int x0, int right, int top, int bottom, int cellWidth,
    KV::CArray<CIdentifierCharCell>& cells)
{
    cells.DeleteAll();
    const int k = title.Length();
    // The distance between the left edges of the first and the last cell.
    const int span = right - x0 - cellWidth;
    for (int i = 0; i < k; ++i) {
        // The pitch is truncated before it is multiplied, so the cells are evenly spaced and the
        // rest is left over at the right. A span of 100 with four characters gives a pitch of 33
        // and offsets 0, 33, 66 and 99. An empty title never reaches the division.
        const int left = k == 1 ? x0 + span / 2 : x0 + i * (span / (k - 1));
        cells.Add(CIdentifierCharCell{title.Mid(i, 1), KV::CRect(left, top, left + cellWidth, bottom)});
    }
}

KV::CRect CIdentifierBlock::GetDraftTitleRect() const
{
    KV_ASSERT(ShowsDraftTitle());
    KV::CArray<CIdentifierCharCell> cells;
    GetDraftTitleCells(cells);
    // An empty title text yields no cells, and then there is no first or last one to read.
    if (cells.IsEmpty()) {
        return KV::CRect();
    }
    const KV::CRect& first = cells[0].Rect;
    const KV::CRect& last = cells.Last().Rect;
    return KV::CRect(first.left, first.top, last.right, last.bottom);
}

void CIdentifierBlock::GetTextCells(KV::CArray<CIdentifierCharCell>& cells) const
{
    cells.DeleteAll();
    if (identifierType == IT_Barcode || (identifierType == IT_TextOnly && isValueUnset())) {
        return;
    }
    const KV::CUnicodeString text = GetFullCode();
    const KV::CRect r = GetBoundingRect();
    const int mw = GetModuleWidth();
    if (identifierType == IT_TextOnly) {
        // Truncated, so the digits can end a little short of the symbol's width: with a module of
        // 5, 565 / 13 = 43, and thirteen cells take 559.
        const int pitch = symbolModules() * mw / text.Length();
        for (int i = 0; i < text.Length(); ++i) {
            cells.Add(CIdentifierCharCell{
                text.Mid(i, 1), KV::CRect(r.left + i * pitch, r.top, r.left + (i + 1) * pitch, r.top + 14 * mw)});
        }
        return;
    }
    const bool ean13 = generator->GetKind() == BK_EAN13;
    const int top = r.top + 2 * mw + GetBarsHeight(false);
    // The index of the last digit before the centre guard. In an EAN-13 text index 0 stands apart
    // and 1 to 6 form the left half; in EAN-8 the left half is 0 to 3.
    const int centreAfter = ean13 ? 6 : 3;
    // x is the right edge of the next cell, and each cell reaches 7 modules back from it. For
    // EAN-13 the first digit takes modules 4 to 11 in the left margin, the left half 14 to 56 and
    // the right half 61 to 103, which leaves the guards free.
    int x = r.left + 11 * mw;
    for (int i = 0; i < text.Length(); ++i) {
        if (ean13 && i == 1) {
            x += 3 * mw;
        } else if (!ean13 && i == 0) {
            // Skips the start guard of 3 and one digit of 7, as no digit stands in the margin. The
            // EAN-8 halves then take modules 14 to 42 and 47 to 75.
            x += 10 * mw;
        }
        cells.Add(CIdentifierCharCell{text.Mid(i, 1), KV::CRect(x - 7 * mw, top, x, top + 8 * mw)});
        x += 7 * mw;
        if (i == centreAfter) {
            x += 5 * mw;
        }
    }
}

// XML and archive ---------------------------------------------------------------------

KV::CUnicodeString CIdentifierBlock::GetXmlDescription(int resolution) const
{
    KV::CUnicodeString text = GetXmlDescription() + XmlTextElement(u"IdentifierType", IdentifierTypeName(identifierType));
    if (identifierType != IT_TextOnly) {
        text += XmlTextElement(u"BarcodeType", BarcodeTypeName(GetBarcodeType()));
    }
    text += XmlTextElement(u"ValueType", ValueTypeName(valueType));
    text += XmlTextElement(u"Value", GetFullCode());
    text += XmlTextElement(u"BlockOrientation", IdentifierOrientationName(orientation));
    return text + GetRectXmlDescription(resolution);
}

// Stored versions:
//   4  static block part, generator, identifier type and orientation as small
//      values, a byte (written 0), value type as 4 bytes, custom value, barcode
//      type as 4 bytes
//   3  block part without the static part's version, then as version 4
//   2  as version 3 without the barcode type
//   1  block part, generator, identifier type, orientation, a byte: the value
//      type is FormIdentifier when it is 1, else PageIdentifier
//   0  block part, generator, identifier type, orientation
// The generator's kind is not stored in it: it is the constructor's EAN-13
// unless a barcode type says otherwise.
void CIdentifierBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(IdentifierVersion);
    KV_ASSERT(generator != nullptr);
    if (archive.IsStoring()) {
        KV_ASSERT(version == IdentifierVersion);
        CStaticBaseBlock::Serialize(archive);
        generator->Serialize(archive);
        archive.WriteSmallValue(identifierType);
        archive.WriteSmallValue(orientation);
        archive.WriteBool(false);
        // The order has to match the reading below, as nothing in the archive marks the single
        // fields.
        archive << static_cast<std::int32_t>(valueType) << customValue
                << static_cast<std::int32_t>(generator->GetKind());
        return;
    }
    if (version >= 4) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    // The kind follows the generator's data in the archive, so the data is read into a separate
    // EAN-13 generator before the kind is known.
    KV::CPtr<CBarcodeGenerator> loaded = CreateBarcodeGenerator(BK_EAN13);
    loaded->Serialize(archive);
    const int type = archive.ReadSmallValue();
    const int turn = archive.ReadSmallValue();
    int source = VT_PageIdentifier;
    KV::CUnicodeString custom;
    std::int32_t kind = BK_EAN13;
    if (version >= 1) {
        source = archive.ReadBool() ? VT_FormIdentifier : VT_PageIdentifier;
    }
    if (version >= 2) {
        std::int32_t stored = 0;
        archive >> stored >> custom;
        // From version 2 on, the stored value type replaces the one derived from the byte, which
        // is still read to keep the position in the archive.
        source = stored;
    }
    if (version >= 3) {
        archive >> kind;
    }
    // Values outside their tables, and a custom value that is not all digits
    // (nothing could encode it), are damage.
    if (!isIdentifierType(type) || !isOrientation(turn) || !isValueType(source) || (kind != BK_EAN13 && kind != BK_EAN8)
        || !isAllDigits(custom)) {
        archive.ThrowBadArchive();
    }
    // The block's own fields are assigned only after every value has been read and checked, so a
    // refused archive leaves them as they were.
    generator = kind == BK_EAN13 ? loaded : CreateBarcodeGenerator(kind);
    identifierType = type;
    orientation = turn;
    valueType = source;
    customValue = custom;
}

// Undo event --------------------------------------------------------------------------

CIdentifierAttributesChangeUndoEvent::CIdentifierAttributesChangeUndoEvent(CIdentifierBlock* block)
    : block(block), saved{}
{
    KV_ASSERT(block != nullptr);
    saved = block->attributes();
}

void CIdentifierAttributesChangeUndoEvent::Apply()
{
    block->restoreAttributes(saved);
}

bool CIdentifierAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // Each event holds the state before its own change, so the oldest of a run is enough to undo
    // all of it. CopyAttributesFrom can record one event for the type and one for the orientation,
    // and the first already holds both old values.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CIdentifierAttributesChangeUndoEvent::block);
}

// Names -------------------------------------------------------------------------------

KV::CUnicodeString IdentifierTypeName(int type)
{
    switch (type) {
    case IT_Barcode:
        // These names go into the XML description as they stand; here the prefix is part of the
        // text, unlike in the two tables below.
        return u"IT_Barcode";
    case IT_BarcodeWithText:
        return u"IT_BarcodeWithText";
    case IT_TextOnly:
        return u"IT_TextOnly";
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CUnicodeString ValueTypeName(int type)
{
    switch (type) {
    case VT_PageIdentifier:
        return u"PageIdentifier";
    case VT_FormIdentifier:
        return u"FormIdentifier";
    case VT_CustomValue:
        return u"CustomValue";
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CUnicodeString IdentifierOrientationName(int orientation)
{
    switch (orientation) {
    case IO_LeftToRight:
        return u"LeftToRight";
    case IO_DownToUp:
        return u"DownToUp";
    default:
        KV_INTERNAL_ERROR();
    }
}
