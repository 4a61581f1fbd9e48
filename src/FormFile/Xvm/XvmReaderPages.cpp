// The XML form description reader: a page, its items, and the reading steps
// that several block kinds share (see XvmReader.h).
#include "FormFile/Xvm/XvmReader.h"
#include "FormFile/Xvm/XvmValueTables.h"

#include "FormFile/FormFile.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Background.h"
#include "Form/BaseRegion.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/FormatInfoImpl.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/TableBlock.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "TextLayout/TextXmlDescription.h"

#include "kv/Errors.h"

#include <cstdint>

using KV::CRect;
using KV::CUnicodeString;

namespace {

const KV::CError errPagesNoTag("ERR_XML_CANT_FIND_TAG");
const KV::CError errPagesTagValue("ERR_XML_INVALID_TAG_VALUE");
const KV::CError errPagesAttributeValue("ERR_XML_INVALID_ATTRIBUTE_VALUE");
const KV::CError errPagesUnknownValue("ERR_XML_UNKNOWN_VALUE");
const KV::CMessage msgPagesUnknownItemType("MSG_VM_XVM_UNKNOWN_ITEM_TYPE");

// An int child that must lie in [low, high]: ERR_XML_INVALID_TAG_VALUE
// otherwise, with the text as the file has it.
int childIntInRange(const CXmlDomNode& element, const char16_t* name, long long low, long long high)
{
    const int value = CXVMReader::GetChildInt(element, name);
    if (value < low || value > high) {
        KV::GenerateCheck(errPagesTagValue, name, CXVMReader::GetChildText(element, name));
    }
    return value;
}

// The same for an optional int attribute (fallback when absent).
int attributeIntInRange(const CXmlDomNode& element, const char16_t* name, int fallback, long long low, long long high)
{
    if (!CXVMReader::HasAttribute(element, name)) {
        return fallback;
    }
    const int value = CXVMReader::GetAttributeInt(element, name);
    if (value < low || value > high) {
        KV::GenerateCheck(errPagesAttributeValue, name, CXVMReader::GetAttributeText(element, name));
    }
    return value;
}

// The page's dots of a line width or corner radius in hundredths of a
// millimetre; a negative width is no width.
int metricOfChild(CShellLayout* page, const CXmlDomNode& element, const char16_t* name)
{
    const int dots = childIntInRange(element, name, 0, PageCoordinateLimit);
    return page->DotsToMetric(dots);
}

} // namespace

int CXVMReader::ScaleLength(int value) const
{
    // value × 300 / R to the nearest integer, halves upwards (floor of
    // value × 600 + R over 2R, also for negative values).
    const std::int64_t numerator = static_cast<std::int64_t>(value) * 600 + resolution;
    const std::int64_t denominator = static_cast<std::int64_t>(resolution) * 2;
    std::int64_t result = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) {
        --result;
    }
    return static_cast<int>(result);
}

// A page ------------------------------------------------------------------------------------

void CXVMReader::ReadPage(CFormLayout* page, const CXmlDomNode& pageElement, CDocumentModel* model)
{
    KV_ASSERT(page != nullptr);
    const CXmlDomNode itemsElement = FindChildElement(pageElement, u"FormItems", true);
    // A page without blocks is written as "FormItems" without items, so no item
    // is required: such a page reads back.
    const CXmlDomNodeList items = FindChildElements(itemsElement, u"FormItem", false);

    // The page refuses what it cannot show; the file's value is refused before
    // the page sees it, so damage gives the file's error, not an internal one.
    resolution = childIntInRange(pageElement, u"Resolution", MinPageResolution, INT32_MAX);
    page->SetResolution(resolution);
    ReadPageSize(page, pageElement);
    page->SetColorSystemMode(ParsePageColorTypeXmlName(GetChildText(pageElement, u"PageColorType")), false);
    const CXmlDomNode background = FindChildElement(pageElement, u"BackgroundColor", false);
    if (!background.IsNull()) {
        ReadColorXml(background, page->GetBackgroundColorInfo());
    }
    CRect margins(0, 0, 0, 0);
    ReadChildRect(FindChildElement(pageElement, u"Margins", true), margins);
    page->SetMargins(margins);
    page->SetBackgroundInsideMargins(
        ParseBackgroundSizeXmlName(GetChildText(pageElement, u"FormBackgroundSize")) ? 1 : 0);

    pageItemIds.clear();
    for (int i = 0; i < items.GetLength(); ++i) {
        ReadFormItem(page, items.GetItem(i), model);
    }

    // Cells may name blocks that come after their table: they are linked once
    // every item is on the page.
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        if (block->GetBlockType() == BT_Table && !KV::CheckCast<CTableBlock>(block)->LinkCellsToBlocks()) {
            // A cell names a missing block, the table itself, a container or
            // a block another cell holds.
            KV::GenerateCheck(errPagesAttributeValue, u"BlockId", CUnicodeString());
        }
    }

    const CXmlDomNode links = FindChildElement(pageElement, u"BlocksLinks", false);
    if (!links.IsNull()) {
        const CXmlDomNodeList linkElements = FindChildElements(links, u"BlocksLink", false);
        for (int i = 0; i < linkElements.GetLength(); ++i) {
            ReadBlocksLink(linkElements.GetItem(i), page);
        }
        page->GetLinks().ResolveAll(KV::CheckCast<CShellBlocks>(blocks));
    }

    const CUnicodeString pageId = GetAttributeIdentifier(pageElement, u"PageDefId");
    // A negative count would reach the data model's occurrences, which
    // refuse it; -1 is no maximum.
    const int minOccurs = attributeIntInRange(pageElement, u"MinOccurs", 1, 0, INT32_MAX);
    const int maxOccurs = attributeIntInRange(pageElement, u"MaxOccurs", 1, -1, INT32_MAX);
    page->SetOccurs(minOccurs, maxOccurs);
    if (!pageId.IsEmpty()) {
        // Last: the identifier locks the page against changes of its blocks.
        page->SetPageDefId(pageId);
        ReadPublishTime(pageElement, page);
    }
    CUnicodeString name;
    if (pageElement.GetAttribute(u"Name", name) && !name.IsEmpty()) {
        page->SetName(name);
    }
}

void CXVMReader::ReadPageSize(CShellLayout* page, const CXmlDomNode& pageElement) const
{
    const CXmlDomNode size = FindChildElement(pageElement, u"Size", true);
    const auto side = [&](const char16_t* name) {
        const int value = ScaleLength(GetChildInt(size, name));
        if (value < 1 || value > MaxPageSide) {
            KV::GenerateCheck(errPagesTagValue, name, GetChildText(size, name));
        }
        return value;
    };
    const int width = side(u"Width");
    const int height = side(u"Height");
    page->SetSize(KV::CSize(width, height));
}

void CXVMReader::ReadPublishTime(const CXmlDomNode& pageElement, CFormLayout* page) const
{
    const CXmlDomNode element = FindChildElement(pageElement, u"PublishTime", false);
    page->SetPublishTime(element.IsNull() ? KV::CTime::GetCurrentTime() : ReadDateTime(element));
}

KV::CTime CXVMReader::ReadDateTime(const CXmlDomNode& element)
{
    // Each field within its calendar range: the time type computes with them
    // unchecked.
    const int year = childIntInRange(element, u"Year", 1, 9999);
    const int month = childIntInRange(element, u"Month", 1, 12);
    const int day = childIntInRange(element, u"Day", 1, 31);
    const int hour = childIntInRange(element, u"Hour", 0, 23);
    const int minute = childIntInRange(element, u"Minute", 0, 59);
    const int second = childIntInRange(element, u"Second", 0, 60);
    // The time type's fields: "Microsecond" is the microsecond of the second,
    // "Millisecond" the same in thousandths, which it holds already.
    childIntInRange(element, u"Millisecond", 0, 999);
    const int microsecond = childIntInRange(element, u"Microsecond", 0, 999999);
    return KV::CTime::FromUtc(year, month, day, hour, minute, second, microsecond);
}

void CXVMReader::ReadBlocksLink(const CXmlDomNode& link, CShellLayout* page)
{
    const auto first = static_cast<int>(static_cast<std::uint32_t>(GetChildHex(link, u"FirstBlock")));
    const auto second = static_cast<int>(static_cast<std::uint32_t>(GetChildHex(link, u"SecondBlock")));
    page->GetLinks().AddUnresolvedLink(first, second);
}

// Items -------------------------------------------------------------------------------------

CShellBlock* CXVMReader::ReadFormItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model)
{
    const CUnicodeString type = GetAttributeText(item, u"Type");
    const int kind = ParseBlockTypeXmlName(type);
    CShellBlock* block = CreateBlockFromItem(kind, page, item, model);
    if (block == nullptr) {
        if (kind == 15) {
            AddWarning(KV::SubstParam(msgPagesUnknownItemType.UnicodeStr(), type));
        }
        return nullptr;
    }
    const int id = static_cast<int>(static_cast<std::uint32_t>(GetAttributeHex(item, u"UID")));
    if (!pageItemIds.insert(id).second) {
        // Two blocks of one identifier on a page would open and then refuse
        // every save of the form.
        KV::GenerateCheck(errPagesAttributeValue, u"UID", GetAttributeText(item, u"UID"));
    }
    block->SetId(id);
    return block;
}

CShellBlock* CXVMReader::CreateBlockFromItem(int kind, CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model)
{
    switch (kind) {
    case BT_StaticText:
        return ReadStaticTextItem(page, item);
    case BT_Checkmark:
        return ReadCheckmarkItem(page, item, model);
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField:
        return ReadEntryFieldItem(page, item, model);
    case BT_Anchor:
        return ReadAnchorItem(page, item);
    case BT_Separator:
        return ReadSeparatorItem(page, item);
    case BT_Barcode:
        // Barcodes are read too, so that a form keeps them on a round trip.
        return ReadBarcodeItem(page, item);
    case BT_Frame:
        return ReadFrameItem(page, item);
    case BT_Picture:
        return ReadPictureItem(page, item);
    case BT_Identifier:
        return ReadIdentifierItem(page, item);
    case BT_Table:
        return ReadTableItem(page, item, model);
    case BT_Group:
        return ReadGroupItem(page, item, model);
    default:
        // Blocks groups carry no members in the format; unknown types.
        return nullptr;
    }
}

// Shared steps ------------------------------------------------------------------------------

int CXVMReader::readCoordinate(const CXmlDomNode& element, const char16_t* name) const
{
    const int value = ScaleLength(GetAttributeInt(element, name));
    // Within the limit every page coordinate keeps, so that sums and
    // differences of two stay within an int.
    if (value < -PageCoordinateLimit || value > PageCoordinateLimit) {
        KV::GenerateCheck(errPagesAttributeValue, name, GetAttributeText(element, name));
    }
    return value;
}

bool CXVMReader::ReadRectElement(const CXmlDomNode& element, CRect& rect) const
{
    if (element.IsNull() || element.GetNodeName() != CUnicodeString(u"Rect")) {
        return false;
    }
    const int left = readCoordinate(element, u"l");
    const int top = readCoordinate(element, u"t");
    const int right = readCoordinate(element, u"r");
    const int bottom = readCoordinate(element, u"b");
    rect = CRect(left, top, right, bottom);
    return true;
}

bool CXVMReader::ReadChildRect(const CXmlDomNode& element, CRect& rect) const
{
    if (element.IsNull()) {
        return false;
    }
    return ReadRectElement(FindChildElement(element, u"Rect", false), rect);
}

void CXVMReader::ReadRectList(const CXmlDomNode& element, KV::CArray<CRect>& rects) const
{
    rects.DeleteAll();
    const CXmlDomNodeList list = FindChildElements(element, u"Rect", false);
    for (int i = 0; i < list.GetLength(); ++i) {
        CRect rect;
        ReadRectElement(list.GetItem(i), rect);
        rects.Add(rect);
    }
}

bool CXVMReader::ReadRegion(const CXmlDomNode& item, CRegion& region) const
{
    const CXmlDomNode regionElement = FindChildElement(item, u"Region", false);
    if (regionElement.IsNull()) {
        return false;
    }
    const CXmlDomNode items = FindChildElement(regionElement, u"Items", false);
    if (!items.IsNull()) {
        KV::CArray<CRect> rects;
        ReadRectList(items, rects);
        CRegion united;
        bool valid = !rects.IsEmpty();
        for (const CRect& rect : rects) {
            valid = valid && !rect.IsRectEmpty();
            if (valid) {
                AddRectToRegion(rect, united);
            }
        }
        if (valid && !united.IsEmpty() && IsValidRegion(united)) {
            region = united;
            return true;
        }
    }
    const CXmlDomNode outer = FindChildElement(regionElement, u"OutRect", false);
    CRect rect;
    if (!outer.IsNull() && ReadChildRect(outer, rect)) {
        region = RegionFromRect(rect);
        return true;
    }
    return false;
}

CRect CXVMReader::ReadRectsElement(const CXmlDomNode& item, CShellBlock* block) const
{
    KV::CArray<CRect> rects;
    ReadRectList(FindChildElement(item, u"Rects", true), rects);
    if (rects.IsEmpty()) {
        // A block takes the list's first rectangle: an empty list is damage.
        KV::GenerateCheck(errPagesNoTag, u"Rect");
    }
    CRect rect = rects[0];
    if (rects.Size() >= 2) {
        rect.right = rects[1].right;
    }
    block->SetRegionRect(rect);
    return rect;
}

void CXVMReader::ReadBackground(const CXmlDomNode& item, CBackground* background) const
{
    KV_ASSERT(background != nullptr);
    const CXmlDomNode element = FindChildElement(item, u"FormItemBackgroundColor", false);
    if (element.IsNull()) {
        background->SetSameAsFormBackground(true);
        return;
    }
    const bool same = GetAttributeBool(element, u"IsSameAsFormBackground");
    background->SetSameAsFormBackground(same);
    if (!same) {
        ReadColorXml(element, background->GetColorInfo());
    }
}

void CXVMReader::ReadTextFormat(const CXmlDomNode& element, CFormatInfoImpl* format) const
{
    KV_ASSERT(format != nullptr);
    const CXmlDomNode text = FindChildElement(element, u"TextFormat", true);
    const CUnicodeString fontName = GetChildText(text, u"FontName");
    // The block format refuses a size outside that of character formats; the
    // file's value is refused first, as the file's error.
    const int fontSize = childIntInRange(text, u"FontSize", 1, MaxFontSize);
    const struct {
        const char16_t* name;
        std::uint32_t bit;
    } flags[] = {{u"IsFontBold", 1}, {u"IsFontUnderline", 4}, {u"IsFontItalic", 2}, {u"IsFontStrikeout", 8}};
    std::uint32_t bits = 0;
    for (const auto& flag : flags) {
        if (GetChildBool(text, flag.name)) {
            bits |= flag.bit;
        }
    }
    format->SetFontName(fontName);
    format->SetFontSize(fontSize);
    format->SetAttributes(1 | 2 | 4 | 8, bits);
}

void CXVMReader::ReadLineFormat(CShellLayout* page, const CXmlDomNode& item, CLineFormatInfoImpl* line) const
{
    KV_ASSERT(line != nullptr);
    const CXmlDomNode element = FindChildElement(item, u"LineFormat", true);
    const int width = metricOfChild(page, element, u"Width");
    const int style = ParseLineStyleXmlName(GetChildText(element, u"Style"));
    line->SetLineWidth(width);
    line->SetLineStyle(style);
    const CXmlDomNode color = FindChildElement(element, u"LineColor", false);
    if (!color.IsNull()) {
        ReadColorXml(color, line->GetLineColor());
    }
}

void CXVMReader::ReadFrameCornerInfo(CShellLayout* page, const CXmlDomNode& item, CFrameCornerInfoImpl* corner) const
{
    KV_ASSERT(corner != nullptr);
    const CXmlDomNode element = FindChildElement(item, u"FrameCornerInfo", false);
    if (element.IsNull()) {
        return;
    }
    const int radius = metricOfChild(page, element, u"Radius");
    const int style = ParseCornerStyleXmlName(GetChildText(element, u"Style"));
    corner->SetCornerRadius(radius);
    corner->SetCornerStyle(static_cast<TCornerStyle>(style));
}

void CXVMReader::ReadFieldBinding(const CXmlDomNode& item, CShellBlock* block)
{
    CUnicodeString uid;
    item.GetAttribute(u"FieldUID", uid);
    if (!uid.IsEmpty() && schemaLoaded && findModelNode(form->GetDocumentModel(), uid) == nullptr) {
        // A block bound to a field the schema does not hold would reach the
        // model's refusals later (renaming its field from its caption).
        KV::GenerateCheck(errPagesUnknownValue, uid);
    }
    // The binding is stored without the form's index and model notification:
    // the form builds its index once the file is read (CFormFile::finishOpen),
    // where telling the model per block would search the whole model for
    // every block.
    block->BindToModelFieldRaw(nullptr, uid);
    block->SetFormFile(form);
}

// The data-model index of the table readers ----------------------------------------------------

CDocModelNode* CXVMReader::findModelNode(CDocumentModel* model, const CUnicodeString& uid)
{
    if (!modelIndexed) {
        // One walk of the model for all tables of the file, not one per
        // table. Preorder, children in order, the first node of a UID kept:
        // the node the model's own depth-first search finds.
        modelIndexed = true;
        std::vector<CDocModelNode*> pending{model};
        while (!pending.empty()) {
            CDocModelNode* node = pending.back();
            pending.pop_back();
            if (node != model) {
                const CUnicodeString id = node->GetUID();
                modelIndex.emplace(std::u16string(id.Ptr(), static_cast<std::size_t>(id.Length())), node);
            }
            CDocModelNodes* children = node->GetChildren();
            for (int i = children != nullptr ? children->GetCount() - 1 : -1; i >= 0; --i) {
                pending.push_back(children->GetAt(i));
            }
        }
    }
    const auto found = modelIndex.find(std::u16string(uid.Ptr(), static_cast<std::size_t>(uid.Length())));
    return found == modelIndex.end() ? nullptr : found->second;
}

void CXVMReader::replaceModelNode(const CUnicodeString& uid, CDocModelNode* node)
{
    modelIndex[std::u16string(uid.Ptr(), static_cast<std::size_t>(uid.Length()))] = node;
}
