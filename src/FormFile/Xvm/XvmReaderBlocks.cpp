// The XML form description reader: one reader per block kind (see
// XvmReader.h). Every reader asks the page for a new block of its kind,
// which holds the page's defaults, and overwrites what the item says through
// the block's own setters. Values the block would refuse with an internal
// error are checked first and refused as the file's error.
#include "FormFile/Xvm/XvmReader.h"
#include "FormFile/Xvm/XvmValueTables.h"

#include "FormFile/FormFile.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Background.h"
#include "Form/BaseRegion.h"
#include "Form/Block.h"
#include "Form/FieldBlock.h"
#include "Form/RuleList.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/BarcodeGenerator.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Rules/RuleDef.h"
#include "Shared/XMLTools.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextXmlDescription.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <cstdint>
#include <string>

using KV::CRect;
using KV::CUnicodeString;

namespace {

const KV::CError errBlocksNoTag("ERR_XML_CANT_FIND_TAG");
const KV::CError errBlocksTagValue("ERR_XML_INVALID_TAG_VALUE");
const KV::CError errBlocksAttributeValue("ERR_XML_INVALID_ATTRIBUTE_VALUE");
const KV::CError errBlocksUnknownValue("ERR_XML_UNKNOWN_VALUE");
const KV::CError errBlocksTiffSize("ERR_XML_INVALID_TIFF_SIZE");
const KV::CMessage msgBlocksRuleDefNotFound("MSG_VM_XVM_RULE_DEF_NOT_FOUND");
const KV::CMessage msgBlocksPictureNotLoaded("MSG_VM_XVM_PICTURE_NOT_LOADED");

// A new block of the kind on the page, as its concrete class.
template <class T>
T* createXvmBlock(CFormLayout* page, int kind)
{
    KV::CPtr<IBlock> block = page->CreateBlockAt(kind, nullptr, nullptr);
    // The page holds the block; the pointer stays valid while it does.
    return KV::CheckCast<T>(block.Ptr());
}

// Removes the file when the scope ends, also by an exception.
class CXvmTempFileGuard {
public:
    explicit CXvmTempFileGuard(const CUnicodeString& path) : path(path) {}
    ~CXvmTempFileGuard() { KV::TempFile::Delete(path); }
    CXvmTempFileGuard(const CXvmTempFileGuard&) = delete;
    CXvmTempFileGuard& operator=(const CXvmTempFileGuard&) = delete;

private:
    CUnicodeString path;
};

int hexDigitValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    return -1;
}

// The bytes of the picture's hexadecimal text, written to a new temporary file
// "ima*.tmp" (a trailing odd character is ignored). A pair that is no byte is
// damage: the file's error, not an internal one.
CUnicodeString writeHexToTempFile(const CUnicodeString& hex)
{
    const int count = hex.Length() / 2;
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const char16_t* text = hex.Ptr();
    for (int i = 0; i < count; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            KV::GenerateCheck(errBlocksTagValue, u"PictureData", hex.Mid(2 * i, 2));
        }
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(high * 16 + low);
    }
    const CUnicodeString path = KV::TempFile::New(u"ima", u"tmp");
    try {
        KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
        if (!bytes.empty()) {
            file.Write(bytes.data(), static_cast<int>(bytes.size()));
        }
        file.Close();
    } catch (...) {
        KV::TempFile::Delete(path);
        throw;
    }
    return path;
}

// Where the box stands beside the caption.
int checkBoxSide(const CRect& box, const CRect& caption)
{
    if (box.bottom <= caption.top) {
        return CBP_Top;
    }
    if (box.top >= caption.bottom) {
        return CBP_Bottom;
    }
    if (box.left >= caption.right) {
        return CBP_Right;
    }
    return CBP_Left;
}

bool isDigits(const CUnicodeString& text)
{
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

// Parts of several kinds ------------------------------------------------------------------

void CXVMReader::readRules(const CXmlDomNode& item, CShellBlock* block)
{
    const CXmlDomNode rulesElement = FindChildElement(item, u"Rules", false);
    if (rulesElement.IsNull()) {
        return;
    }
    auto* field = KV::CheckCast<CFieldBaseBlock>(block);
    CRules* rules = field->GetRules();
    KV_ASSERT(rules != nullptr);
    const CXmlDomNodeList list = FindChildElements(rulesElement, u"Rule", false);
    for (int i = 0; i < list.GetLength(); ++i) {
        const CUnicodeString name = GetAttributeText(list.GetItem(i), u"RuleDefName");
        IRuleDef* definition = FindRuleDefByName(form->GetRuleDefs(), name);
        if (definition == nullptr) {
            AddWarning(KV::SubstParam(msgBlocksRuleDefNotFound.UnicodeStr(), name));
            continue;
        }
        rules->InsertAt(rules->GetCount(), CreateRule(definition, field->GetRuleField()));
    }
}

void CXVMReader::readCaptionText(const CXmlDomNode& caption, CStaticText* text) const
{
    if (ReadFormatedTextXml(caption, text->GetFormatedText())) {
        return;
    }
    text->SetText(GetChildText(caption, u"Text"));
    ReadTextFormat(caption, text);
    text->SetMultiline(GetChildBool(caption, u"IsMultiline"));
}

// Static text -------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadStaticTextItem(CFormLayout* page, const CXmlDomNode& item)
{
    auto* block = createXvmBlock<CStaticTextBlock>(page, BT_StaticText);
    if (!ReadFormatedTextXml(item, block->GetFormatedText())) {
        block->SetText(GetChildText(item, u"TextValue"));
        ReadTextFormat(item, block);
        block->SetHorizontalAlignment(
            static_cast<std::int16_t>(ParseHorizontalAlignmentXmlName(GetChildText(item, u"HorizontalAlignment"))));
        block->SetVerticalAlignment(
            static_cast<std::int16_t>(ParseVerticalAlignmentXmlName(GetChildText(item, u"VerticalAlignment"))));
        block->SetMultiline(GetChildBool(item, u"IsMultiline"));
        int orientation = 0;
        if (ParseTextOrientationXmlName(GetChildText(item, u"TextOrientation"), orientation)) {
            block->GetFormatedText()->GetTextFormat()->SetOrientation(orientation);
        }
    }
    CRegion region;
    if (!ReadRegion(item, region)) {
        CRect rect;
        if (!ReadChildRect(item, rect)) {
            // A text without geometry is damage: the reader's checked error.
            KV::GenerateCheck(errBlocksNoTag, u"Rect");
        }
        region = RegionFromRect(rect);
    }
    block->SetRegion(region);
    ReadBackground(item, block);
    return block;
}

// Checkmark ---------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadCheckmarkItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel*)
{
    const CXmlDomNode checkBox = FindChildElement(item, u"CheckBox", true);
    const CXmlDomNode caption = FindChildElement(item, u"Caption", true);
    auto* block = createXvmBlock<CCheckmarkBlock>(page, BT_Checkmark);
    ReadFieldBinding(item, block);
    CRect box(0, 0, 0, 0);
    CRect captionRect(0, 0, 0, 0);
    ReadChildRect(checkBox, box);
    ReadChildRect(caption, captionRect);
    if (box.Width() < 0 || box.Height() < 0) {
        // The box size is the rectangle's: an inverted one is no size.
        KV::GenerateCheck(errBlocksAttributeValue, box.Width() < 0 ? u"r" : u"b", CUnicodeString());
    }

    CRegion region;
    if (!ReadRegion(item, region)) {
        CRect rect;
        if (!ReadChildRect(item, rect)) {
            rect = box;
            rect.UnionRect(box, captionRect);
        }
        region = RegionFromRect(rect);
    }
    block->SetRegion(region);
    block->SetBoxSize(box.Width(), box.Height());
    block->SetBoxPosition(checkBoxSide(box, captionRect));
    block->SetMarkShape(ParseMarkShapeXmlName(GetChildText(checkBox, u"Type")));
    const CXmlDomNode boxColor = FindChildElement(checkBox, u"CheckBoxColor", false);
    if (!boxColor.IsNull()) {
        ReadColorXml(boxColor, block->GetBoxColor());
    }
    readCaptionText(caption, block);
    const CXmlDomNode hint = FindChildElement(item, u"HintText", false);
    if (!hint.IsNull()) {
        block->SetHintText(GetChildText(hint, u"Text"), false);
        ReadCharFormatXml(FindChildElement(hint, u"HintTextFormat", true), block->GetHintFormat());
    }
    ReadBackground(item, block);
    // The writer gives checkmarks their rules as it gives entry fields theirs.
    readRules(item, block);
    return block;
}

// Entry fields ------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadEntryFieldItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel*)
{
    const CXmlDomNode fill = FindChildElement(item, u"FillData", true);
    CUnicodeString dataType;
    if (!fill.GetAttribute(u"DataType", dataType)) {
        dataType = u"Text";
    }
    CEntryFieldBaseBlock* block = nullptr;
    if (dataType == CUnicodeString(u"Date")) {
        const CXmlDomNode data = FindChildElement(fill, u"DateData", true);
        const int order = ParseDateOrderXmlName(GetChildText(data, u"DateFormat"));
        const bool fourDigits = ParseYearSizeXmlName(GetChildText(data, u"DateYearSize"));
        const CUnicodeString separator = GetChildText(data, u"DateSeparator");
        auto* date = createXvmBlock<CDateField>(page, BT_DateField);
        date->SetDateOrder(order);
        date->SetYearSize(fourDigits ? YS_FourDigits : YS_TwoDigits);
        date->SetSeparator(separator);
        const CXmlDomNode color = FindChildElement(data, u"DateSeparatorColor", false);
        if (!color.IsNull()) {
            ReadColorXml(color, date->GetSeparatorColorInfo());
        }
        block = date;
    } else if (dataType == CUnicodeString(u"Number")) {
        const CXmlDomNode data = FindChildElement(fill, u"NumberData", true);
        const int places = GetChildInt(data, u"DecimalPlaces");
        if (places < 0 || places > MaxDecimalPlaces) {
            // Decimal places the field refuses are damage: the reader's error.
            KV::GenerateCheck(errBlocksTagValue, u"DecimalPlaces", GetChildText(data, u"DecimalPlaces"));
        }
        CUnicodeString separator = GetChildText(data, u"DecimalSeparator");
        if (separator.IsEmpty()) {
            separator = u" ";
        }
        auto* decimal = createXvmBlock<CDecimalEntryField>(page, BT_DecimalField);
        decimal->SetDecimalPlaces(places);
        decimal->SetSeparator(separator);
        const CXmlDomNode color = FindChildElement(data, u"DecimalSeparatorColor", false);
        if (!color.IsNull()) {
            ReadColorXml(color, decimal->GetSeparatorColorInfo());
        }
        block = decimal;
    } else if (dataType == CUnicodeString(u"Text")) {
        block = createXvmBlock<CEntryFieldBlock>(page, BT_EntryField);
    } else {
        KV::GenerateCheck(errBlocksUnknownValue, dataType);
    }

    // The rows: the bounding rectangle of every cell, the row count and the
    // size of the last cell.
    const CXmlDomNode rowsElement = FindChildElement(item, u"EntryRows", true);
    const CXmlDomNodeList rows = FindChildElements(rowsElement, u"EntryRow", false);
    CRect cells(0, 0, 0, 0);
    bool anyCell = false;
    KV::CSize cellSize(0, 0);
    for (int r = 0; r < rows.GetLength(); ++r) {
        const CXmlDomNode row = rows.GetItem(r);
        GetChildInt(row, u"CellsCount");
        KV::CArray<CRect> rects;
        ReadRectList(FindChildElement(row, u"Cells", true), rects);
        for (const CRect& rect : rects) {
            if (!anyCell) {
                cells = rect;
                anyCell = true;
            } else {
                cells.left = std::min(cells.left, rect.left);
                cells.top = std::min(cells.top, rect.top);
                cells.right = std::max(cells.right, rect.right);
                cells.bottom = std::max(cells.bottom, rect.bottom);
            }
            cellSize = KV::CSize(rect.Width(), rect.Height());
        }
    }

    ReadFieldBinding(item, block);
    block->SetMarkingType(ParseMarkingTypeXmlName(GetChildText(item, u"MarkingType")));
    const CXmlDomNode markingColor = FindChildElement(item, u"MarkingColor", false);
    if (!markingColor.IsNull()) {
        ReadColorXml(markingColor, block->GetMarkingColorInfo());
    }
    block->SetMultiRow(rows.GetLength() > 1);
    const int sizeType = CellSizeTypeFromSize(page->DotsToMetric(cellSize.cx), page->DotsToMetric(cellSize.cy));
    block->SetCellSizeType(sizeType);
    const CXmlDomNode orientationElement = FindChildElement(item, u"BlockOrientation", false);
    int orientation = 0;
    if (!orientationElement.IsNull() && ParseTextOrientationXmlName(GetElementText(orientationElement), orientation)) {
        block->SetOrientation(orientation);
    }

    // The rectangle: the cells' with the margins of the cell size around them.
    // The item's own rectangle takes its place when it holds every cell, so the
    // field keeps the size the writer gives it instead of shrinking to its
    // cells on a round trip. At least the field's minimum size, inside the
    // page.
    const CCellSizePreset preset = GetCellSizePreset(page, sizeType);
    CRect rect = cells;
    if (block->GetOrientation() == 0) {
        rect.InflateRect(preset.CellGap, preset.RowGap / 2);
    } else {
        rect.InflateRect(preset.RowGap / 2, preset.CellGap);
    }
    CRegion region;
    CRect own;
    if (ReadRegion(item, region)) {
        own = GetRegionBoundingRect(region);
    } else if (!ReadChildRect(item, own)) {
        own = CRect(0, 0, 0, 0);
    }
    if (!own.IsRectEmpty() && (!anyCell || (own.left <= cells.left && own.top <= cells.top &&
                                  own.right >= cells.right && own.bottom >= cells.bottom))) {
        rect = own;
    }
    const KV::CSize minSize = block->GetMinSize();
    if (rect.Width() < minSize.cx) {
        rect.right = rect.left + minSize.cx;
    }
    if (rect.Height() < minSize.cy) {
        rect.bottom = rect.top + minSize.cy;
    }
    page->ClampRect(&rect, minSize);
    block->SetRegionRect(rect);

    ReadBackground(item, block);
    const CXmlDomNode hint = FindChildElement(item, u"HintText", false);
    if (!hint.IsNull()) {
        block->SetHintText(GetChildText(hint, u"Text"), false);
        ReadCharFormatXml(FindChildElement(hint, u"HintTextFormat", true), block->GetHintFormat());
    }
    readRules(item, block);
    return block;
}

// Anchor, separator, barcode, frame -----------------------------------------------------------

CShellBlock* CXVMReader::ReadAnchorItem(CFormLayout* page, const CXmlDomNode& item)
{
    const int style = ParseCornerKindXmlName(GetChildText(item, u"AnchorType"));
    auto* block = createXvmBlock<CAnchorBlock>(page, BT_Anchor);
    block->SetAnchorStyle(style);
    CRect rect(0, 0, 0, 0);
    ReadChildRect(FindChildElement(item, u"WhiteArea", true), rect);
    block->SetRegionRect(rect);
    return block;
}

CShellBlock* CXVMReader::ReadSeparatorItem(CFormLayout* page, const CXmlDomNode& item)
{
    auto* block = createXvmBlock<CSeparatorBlock>(page, BT_Separator);
    CRect rect(0, 0, 0, 0);
    ReadChildRect(item, rect);
    block->SetRegionRect(rect);
    ReadLineFormat(page, item, block);
    return block;
}

CShellBlock* CXVMReader::ReadBarcodeItem(CFormLayout* page, const CXmlDomNode& item)
{
    const CUnicodeString typeName = GetChildText(item, u"BarcodeType");
    // The barcode block draws EAN-13 only.
    if (ParseBarcodeTypeXmlName(typeName) != BK_EAN13) {
        KV::GenerateCheck(errBlocksUnknownValue, typeName);
    }
    const CUnicodeString value = GetChildText(item, u"Value");
    auto* block = createXvmBlock<CBarcodeBlock>(page, BT_Barcode);
    block->SetValue(value);
    CRect rect(0, 0, 0, 0);
    ReadChildRect(item, rect);
    block->SetRegionRect(rect);
    return block;
}

CShellBlock* CXVMReader::ReadFrameItem(CFormLayout* page, const CXmlDomNode& item)
{
    auto* block = createXvmBlock<CFrameBlock>(page, BT_Frame);
    ReadLineFormat(page, item, block);
    ReadFrameCornerInfo(page, item, block);
    ReadBackground(item, block);
    ReadRectsElement(item, block);
    return block;
}

// Picture -----------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadPictureItem(CFormLayout* page, const CXmlDomNode& item)
{
    auto* block = createXvmBlock<CPictureBlock>(page, BT_Picture);
    CRect rect(0, 0, 0, 0);
    ReadChildRect(item, rect);
    block->SetRegionRect(rect);
    ReadBackground(item, block);

    const CXmlDomNode picture = FindChildElement(item, u"PictureItem", true);
    // The value tables answer an unknown name with the file's error, not an
    // internal one.
    block->SetAlignment(ParsePictureAlignmentXmlName(GetChildText(picture, u"Alignment")));
    block->SetSizeMode(ParsePictureSizeModeXmlName(GetChildText(picture, u"SizeMode")));
    int filePage = 0;
    const CXmlDomNode pageElement = FindChildElement(picture, u"FilePage", false);
    if (!pageElement.IsNull()) {
        int value = 0;
        if (KV::Value(GetElementText(pageElement), value) && value != -1) {
            filePage = value;
        }
    }

    const CXmlDomNode data = FindChildElement(picture, u"PictureData", true);
    const CUnicodeString hex = GetElementText(data);
    if (hex.IsEmpty()) {
        return block;
    }
    if (GetAttributeInt(data, u"Size") != hex.Length() / 2) {
        KV::GenerateCheck(errBlocksTiffSize);
    }
    // The bytes pass through a temporary file, which goes at once: the
    // picture keeps a working copy of its own.
    const CUnicodeString path = writeHexToTempFile(hex);
    const CXvmTempFileGuard removeFile(path);
    try {
        block->SetPictureFile(path, filePage, true);
        block->SetPictureFile(CUnicodeString(), filePage, false);
    } catch (const KV::CMemoryException&) {
        throw;
    } catch (const KV::CException& error) {
        AddWarning(KV::SubstParam(msgBlocksPictureNotLoaded.UnicodeStr(), error.MessageText()));
    }
    return block;
}

// Identifier --------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadIdentifierItem(CFormLayout* page, const CXmlDomNode& item)
{
    const int identifierType = ParseIdentifierTypeXmlName(GetChildText(item, u"IdentifierType"));
    // A digits-only identifier needs no barcode type, and the writer of a
    // text-only item may leave it out; any identifier that has one must name
    // one the identifier draws, and another is the file's error.
    const CXmlDomNode barcodeElement =
        FindChildElement(item, u"BarcodeType", identifierType != IT_TextOnly);
    int barcodeType = -1;
    if (!barcodeElement.IsNull()) {
        const CUnicodeString name = GetElementText(barcodeElement);
        barcodeType = ParseBarcodeTypeXmlName(name);
        if (barcodeType != BK_EAN13 && barcodeType != BK_EAN8) {
            KV::GenerateCheck(errBlocksUnknownValue, name);
        }
    }
    auto* block = createXvmBlock<CIdentifierBlock>(page, BT_Identifier);
    block->SetIdentifierType(identifierType);
    if (barcodeType != -1) {
        block->SetBarcodeType(barcodeType);
    }
    const CXmlDomNode valueTypeElement = FindChildElement(item, u"ValueType", false);
    if (!valueTypeElement.IsNull()) {
        const int valueType = ParseIdentifierValueXmlName(GetElementText(valueTypeElement));
        if (valueType == VT_CustomValue && block->GetIdentifierType() == IT_TextOnly) {
            // The identifier refuses the pair either way round.
            KV::GenerateCheck(errBlocksUnknownValue, GetElementText(valueTypeElement));
        }
        block->SetValueType(valueType);
    }
    if (block->GetValueType() == VT_CustomValue) {
        CUnicodeString value = GetChildText(item, u"Value");
        if (!value.IsEmpty()) {
            if (!isDigits(value)) {
                KV::GenerateCheck(errBlocksTagValue, u"Value", value);
            }
            // The writer puts the check digit first for EAN-13, last for EAN-8.
            value = block->GetBarcodeType() == BK_EAN8 ? value.Left(value.Length() - 1) : value.Mid(1);
            block->SetCustomValue(value);
        }
    }
    const CXmlDomNode orientationElement = FindChildElement(item, u"BlockOrientation", false);
    if (!orientationElement.IsNull()) {
        // An orientation the table does not know changes nothing, as for
        // the other blocks' orientations.
        const CUnicodeString name = GetElementText(orientationElement);
        for (const int orientation : {IO_LeftToRight, IO_DownToUp}) {
            if (name == GetIdentifierOrientationXmlName(orientation)) {
                block->SetOrientation(orientation);
            }
        }
    }
    CRect rect(0, 0, 0, 0);
    ReadChildRect(item, rect);
    block->SetRegionRect(rect);
    return block;
}

// Table -------------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadTableItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model)
{
    KV_ASSERT(model != nullptr);
    auto* block = createXvmBlock<CTableBlock>(page, BT_Table);
    ReadFieldBinding(item, block);
    const CUnicodeString uid = block->GetFieldUid();
    CDocModelNode* node = uid.IsEmpty() ? nullptr : findModelNode(model, uid);
    if (!uid.IsEmpty() && node == nullptr && schemaLoaded) {
        // A table bound to a field the schema does not hold is damaged input.
        // Without a schema every block gets a new field after the pages, so the
        // binding read here does not matter.
        KV::GenerateCheck(errBlocksUnknownValue, uid);
    }
    if (node != nullptr && node->GetType() != DFT_Table) {
        // The schema cannot tell a table from a group: the field becomes a
        // table field with the group's columns.
        KV::CPtr<CDocModelNode> table(new CTableDocField());
        table->SetId(node->GetUID());
        table->SetName(node->GetName(), node->GetPropagateName());
        CDocModelNodes* children = node->GetChildren();
        if (children != nullptr && children->GetCount() == 1 && children->GetAt(0)->GetType() == DFT_Group) {
            KV::CPtr<CDocModelNode> group = children->GetAt(0)->Detach();
            const CUnicodeString groupUid = group->GetUID();
            const auto indexed = modelIndex.find(std::u16string(groupUid.Ptr(), static_cast<std::size_t>(groupUid.Length())));
            if (indexed != modelIndex.end() && indexed->second == group.Ptr()) {
                modelIndex.erase(indexed);
            }
            CDocModelNodes* columns = group->GetChildren();
            while (columns != nullptr && columns->GetCount() > 0) {
                columns->GetAt(0)->MoveTo(table.Ptr());
            }
        } else {
            while (children != nullptr && children->GetCount() > 0) {
                children->GetAt(0)->MoveTo(table.Ptr());
            }
        }
        CDocModelNode* parent = node->GetParent();
        KV_ASSERT(parent != nullptr && parent->GetChildren() != nullptr);
        CDocModelNodes* siblings = parent->GetChildren();
        const int index = siblings->IndexOf(node);
        KV_ASSERT(index >= 0);
        siblings->RemoveAt(index);
        siblings->InsertAt(index, table.Ptr());
        replaceModelNode(uid, table.Ptr());
    }

    const CRect rect = ReadRectsElement(item, block);
    ReadLineFormat(page, item, block);
    const int halfLine = page->MetricToDots(block->GetLineWidth()) / 2;
    const CRect bounds = block->GetBoundingRect();
    const struct {
        const char16_t* name;
        int direction;
    } groups[] = {{u"VerticalSeparators", SD_Vertical}, {u"HorizontalSeparators", SD_Horizontal}};
    for (const auto& group : groups) {
        KV::CArray<CRect> lines;
        ReadRectList(FindChildElement(FindChildElement(item, group.name, true), u"Rects", true), lines);
        for (const CRect& line : lines) {
            block->AddSeparator(group.direction == SD_Vertical ? line.left + halfLine - bounds.left
                                                               : line.top + halfLine - bounds.top,
                group.direction);
        }
    }
    (void)rect;
    // The flag alone: the table's full setter would put new title blocks
    // into the first row, beside the cell blocks the file names.
    block->SetTitleFlag(GetChildBool(item, u"HasTitle"));

    const CXmlDomNodeList rows = FindChildElements(FindChildElement(item, u"Rows", true), u"Row", false);
    for (int r = 0; r < rows.GetLength(); ++r) {
        const CXmlDomNodeList cells = FindChildElements(rows.GetItem(r), u"Cell", false);
        if (cells.IsEmpty()) {
            continue;
        }
        // A cell beyond the grid is damage, refused before the table sees it.
        if (r >= block->GetRowCount()) {
            KV::GenerateCheck(errBlocksTagValue, u"Row", KV::UnicodeStr(r + 1));
        }
        for (int c = 0; c < cells.GetLength(); ++c) {
            if (c >= block->GetRowCellsCount(r)) {
                KV::GenerateCheck(errBlocksTagValue, u"Cell", KV::UnicodeStr(c + 1));
            }
            const CXmlDomNode cell = cells.GetItem(c);
            const int id = HasAttribute(cell, u"BlockId")
                ? static_cast<int>(static_cast<std::uint32_t>(GetAttributeHex(cell, u"BlockId")))
                : 0;
            block->SetCellBlockId(r, c, id);
        }
    }
    ReadBackground(item, block);
    return block;
}

// Group -------------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadGroupItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel*)
{
    auto* block = createXvmBlock<CGroupBlock>(page, BT_Group);
    ReadFieldBinding(item, block);
    readCaptionText(FindChildElement(item, u"Caption", true), block);
    ReadLineFormat(page, item, block);
    ReadFrameCornerInfo(page, item, block);
    ReadBackground(item, block);
    ReadRectsElement(item, block);
    // The frame line runs at the caption's middle, below the block's top: the
    // item's own rectangle, when it has one, is the block's, since the lines'
    // rectangle would cut the upper half of the caption off on every round
    // trip.
    CRegion region;
    CRect own;
    if (ReadRegion(item, region)) {
        block->SetRegionRect(GetRegionBoundingRect(region));
    } else if (ReadChildRect(item, own)) {
        block->SetRegionRect(own);
    }
    return block;
}
