// The XFA form model: pages, fields, the field factory, rule lookup, data
// paths, rectangles, the response buttons and the submit URL.
#include "Export/Pdf/Xfa/XfaForm.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/FieldBlock.h"
#include "Form/Layout.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Rules/TextRules.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "kv/Errors.h"
#include "kv/Rational.h"

#include <algorithm>
#include <utility>

namespace {

// Builds the model of an XFA form from a layout. A page turns its blocks into fields through
// CreateXfaField, and AddResponseButtons appends the submit and clear buttons after them. Fields
// and buttons carry two rectangles in points: the template one measures y down from the page top,
// the PDF one up from the page bottom. Both come from pointRects, which works in exact fractions
// and goes to double at the end. The layout supplies page height and resolution to the
// conversions.
const KV::CError ErrSubmitUrlScheme("ERR_VM_PDF_SUBMIT_URL_SCHEME");

// v page units in points, exactly, then as a double.
KV::rational toPoints(int v, int resolution)
{
    // For example, 150 units at 300 per inch give 36 points. The fraction keeps sizes such as 10
    // units, 12/5 points, free of rounding.
    return KV::rational(v, 1) * KV::rational(72, resolution);
}

void orderRect(CXfaRect& rect)
{
    // A negative width or height would leave the corners reversed; swapping each axis by itself
    // guarantees x0 <= x1 and y0 <= y1.
    if (rect.x0 > rect.x1) {
        std::swap(rect.x0, rect.x1);
    }
    if (rect.y0 > rect.y1) {
        std::swap(rect.y0, rect.y1);
    }
}

// Rectangles of a rectangle given in points, y down from the top of a page
// heightPoints high.
void pointRects(const KV::rational& left, const KV::rational& top, const KV::rational& width,
    const KV::rational& height, const KV::rational& pageHeight, CXfaRect& templateRect, CXfaRect& pdfRect)
{
    templateRect = {left.ToDouble(), top.ToDouble(), (left + width).ToDouble(), (top + height).ToDouble()};
    // The distance from the page bottom to the rectangle's lower edge. On a page 792 high, a
    // rectangle at left 72, top 72, 144 wide and 36 high has its template corners at (72, 72) and
    // (216, 108); bottom is 684, so the PDF corners are (72, 684) and (216, 720).
    const KV::rational bottom = pageHeight - top - height;
    pdfRect = {left.ToDouble(), bottom.ToDouble(), (left + width).ToDouble(), (bottom + height).ToDouble()};
    orderRect(templateRect);
    orderRect(pdfRect);
}

// The field's qualified name in the model, or empty for an unbound block.
KV::CUnicodeString dataPathOf(CDocumentModel* model, CBaseBlock* block)
{
    const KV::CUnicodeString uid = block->GetFieldUid();
    // Tested before the model is, so an unbound block may come with a null model; a bound one may
    // not.
    if (uid.IsEmpty()) {
        return KV::CUnicodeString();
    }
    KV_ASSERT(model != nullptr);
    // A UID that names no field of the model gives no name: such a block is
    // exported as unbound, as the XML form description treats it.
    CDocModelNode* node = model->FindById(uid);
    return node != nullptr ? node->GetQualifiedName() : KV::CUnicodeString();
}

KV::CRect checkBoxOf(CBaseBlock* block)
{
    auto* checkmark = dynamic_cast<IFormCheckmarkBlock*>(block);
    KV_ASSERT(checkmark != nullptr);
    KV::CRect box;
    KV::CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    // The caption rectangle is dropped, so the field covers the box alone.
    return box;
}

// An entry field's widget covers its cells: the block's margins around them
// are where its label may end, and the opaque widget would hide that end. A
// field whose cells do not fit keeps its whole rectangle.
KV::CRect cellsOf(CBaseBlock* block)
{
    const KV::CRect bounds = block->GetBoundingRect();
    auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block);
    if (field == nullptr) {
        return bounds;
    }
    KV::CRect cells;
    bool any = false;
    // Joins the non-empty fitting rows into one rectangle: rows (10, 10, 200, 40) and (10, 50,
    // 180, 80) give (10, 10, 200, 80).
    for (int row = 0; row < field->GetFittingRowCount(); ++row) {
        KV::CRect rect;
        field->GetRowRect(row, rect);
        // Put in order first, because the union below takes left and top as the smaller edges.
        rect.NormalizeRect();
        if (rect.IsRectEmpty()) {
            continue;
        }
        // The first usable row starts the union; joining it with the default rectangle would mix
        // in edges that belong to no row.
        cells = any ? KV::CRect(std::min(cells.left, rect.left), std::min(cells.top, rect.top),
                          std::max(cells.right, rect.right), std::max(cells.bottom, rect.bottom))
                    : rect;
        any = true;
    }
    KV::CRect inside;
    // Cells reaching past the block are cut to its bounds. With no usable row, or none that meets
    // the bounds, the whole block is used.
    if (!any || !inside.IntersectRect(cells, bounds)) {
        return bounds;
    }
    return inside;
}

bool startsWithNoCase(const KV::CUnicodeString& text, const char16_t* prefix)
{
    const KV::CUnicodeString head(prefix);
    // The length test comes first, so a text shorter than the prefix is simply no match.
    return text.Length() >= head.Length() && text.Left(head.Length()).CmpNoCase(head) == 0;
}

// Button geometry in points (the values of 300 dots per inch).
const KV::rational ButtonWidth(72);
const KV::rational ButtonHeight(24);
const KV::rational ButtonGap(12, 5);     // 10 dots
const KV::rational ButtonLeft(36, 5);    // 30 dots
const KV::rational ButtonInset(24, 5);   // 20 dots
// Added to the left edge of a clear button that shares its row, setting it further apart from the
// submit buttons.
const KV::rational ClearButtonShift(36, 5);

} // namespace

void XfaConvertRect(const KV::CRect& rect, int pageHeight, int resolution, CXfaRect& templateRect, CXfaRect& pdfRect)
{
    // The resolution is a divisor in toPoints. pageHeight must be in the same units as rect: 3300
    // at 300 per inch makes a page 792 points high.
    KV_ASSERT(resolution > 0);
    pointRects(toPoints(rect.left, resolution), toPoints(rect.top, resolution), toPoints(rect.Width(), resolution),
        toPoints(rect.Height(), resolution), toPoints(pageHeight, resolution), templateRect, pdfRect);
}

// ----- Fields ----------------------------------------------------------------------------------

CXfaField::CXfaField(CDocumentModel* model, CBaseBlock* block, const KV::CRect& geometry)
    : block(block), layout(block->GetLayout())
{
    name = ExportTools::MakeExportFieldName(block);
    dataPath = dataPathOf(model, block);
    // The page height needed to flip y comes from the block's own layout, which the initialiser
    // list has already fetched; block must therefore not be null.
    XfaConvertRect(geometry, layout->GetSize().cy, layout->GetResolution(), templateRect, pdfRect);
}

CXfaField::CXfaField(ILayout* layout, const KV::CUnicodeString& name) : name(name), layout(layout)
{
    // This constructor serves fields without a block. It sets neither data path nor rectangles;
    // CXfaButton fills in the rectangles.
    KV_ASSERT(layout != nullptr);
}

CXfaEntryField::CXfaEntryField(CDocumentModel* model, CBaseBlock* block)
    : CXfaField(model, block, cellsOf(block))
{
}

CXfaListField::CXfaListField(CDocumentModel* model, CBaseBlock* block, CListRuleDef* list)
    : CXfaField(model, block, cellsOf(block)), list(list)
{
    // The caller looks the rule up first; an entry field without one becomes a CXfaEntryField
    // instead.
    KV_ASSERT(list != nullptr);
}

CXfaCheckmark::CXfaCheckmark(CDocumentModel* model, CBaseBlock* block) : CXfaField(model, block, checkBoxOf(block)) {}

// ----- Buttons ---------------------------------------------------------------------------------

CXfaButton::CXfaButton(ILayout* layout, const KV::CUnicodeString& name, int index, int count, bool top, bool clear)
    : CXfaField(layout, name)
{
    // place reads the page size from layout, which the base constructor has set by now. Both calls
    // compute the two rectangles and keep one of them.
    GetTemplateRect(index, count, top, clear, templateRect);
    GetPdfRect(index, count, top, clear, pdfRect);
}

void CXfaButton::GetTemplateRect(int index, int count, bool top, bool clear, CXfaRect& rect) const
{
    CXfaRect pdf;
    place(index, count, top, clear, rect, pdf);
}

void CXfaButton::GetPdfRect(int index, int count, bool top, bool clear, CXfaRect& rect) const
{
    CXfaRect templateRect;
    place(index, count, top, clear, templateRect, rect);
}

void CXfaButton::place(int index, int count, bool top, bool clear, CXfaRect& templateRect, CXfaRect& pdfRect) const
{
    // index is the button's slot in its row and count the number of slots, so a row with no
    // buttons must not get here.
    KV_ASSERT(count > 0 && index >= 0 && index < count);
    const KV::rational pageHeight = toPoints(layout->GetSize().cy, layout->GetResolution());
    // Slots are 74.4 points apart, starting at 7.2: slot 0 begins at 7.2, slot 1 at 81.6 and slot
    // 2 at 156.
    KV::rational left = (ButtonWidth + ButtonGap) * index + ButtonLeft;
    // A clear button in slot 2 thus moves from 156 to 163.2. One that stands alone in its row
    // keeps the normal left edge.
    if (clear && count > 1) {
        left += ClearButtonShift;
    }
    // Measured down from the page top. On a page 792 high the top row starts at 4.8 and the bottom
    // row at 763.2, which leaves the same 4.8 points below it.
    const KV::rational buttonTop = top ? ButtonInset : pageHeight - ButtonInset - ButtonHeight;
    pointRects(left, buttonTop, ButtonWidth, ButtonHeight, pageHeight, templateRect, pdfRect);
}

// The name depends on the row, so that the two copies made for a top and a bottom row stay
// distinct fields.
CXfaEmailButton::CXfaEmailButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption,
    const KV::CUnicodeString& address)
    : CXfaButton(layout, KV::CUnicodeString(top ? u"SubmitEmailButton_top" : u"SubmitEmailButton_bottom"), index,
          count, top, false),
      caption(caption),
      address(address)
{
}

KV::CUnicodeString CXfaEmailButton::GetTarget() const
{
    return KV::CUnicodeString(u"mailto:") + address;
}

// The URL is normalised while the button is being built, so a refused scheme raises its error here
// and no button is added to the page.
CXfaHttpButton::CXfaHttpButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption,
    const KV::CUnicodeString& url)
    : CXfaButton(layout, KV::CUnicodeString(top ? u"SubmitHttpButton_top" : u"SubmitHttpButton_bottom"), index, count,
          top, false),
      caption(caption),
      url(NormalizeSubmitUrl(url))
{
}

CXfaClearButton::CXfaClearButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption)
    : CXfaButton(layout, KV::CUnicodeString(top ? u"ClearButton_top" : u"ClearButton_bottom"), index, count, top, true),
      caption(caption)
{
}

KV::CUnicodeString NormalizeSubmitUrl(const KV::CUnicodeString& url)
{
    const bool secure = url.Length() > 5 && startsWithNoCase(url, u"https");
    KV::CUnicodeString rest = url;
    const int separator = url.Find(KV::CUnicodeString(u"://"));
    // Text without a separator is taken as host and path, and gets a scheme in front. Text that
    // begins with the separator has an empty scheme and is refused.
    if (separator >= 0) {
        const KV::CUnicodeString scheme = url.Left(separator);
        // Any other scheme is refused: rewritten to http it would send the
        // form's data to a server the user never named.
        if (scheme.CmpNoCase(KV::CUnicodeString(u"http")) != 0 && scheme.CmpNoCase(KV::CUnicodeString(u"https")) != 0) {
            KV::GenerateCheck(ErrSubmitUrlScheme, url);
        }
        rest = url.Mid(separator + 3);
    }
    int start = 0;
    // Leading slashes of either kind are dropped so that they do not double those of the new
    // prefix. The bound is tested before the character is read, which also covers an empty rest.
    while (start < rest.Length() && (rest[start] == u'/' || rest[start] == u'\\')) {
        ++start;
    }
    return KV::CUnicodeString(secure ? u"https://" : u"http://") + rest.Mid(start);
}

// ----- Pages -----------------------------------------------------------------------------------

CXfaPage::CXfaPage(ILayout* layout, CDocumentModel* model) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    const KV::CSize size = layout->GetSize();
    // The page's own rectangle goes through the same conversion as its fields, so they share one
    // coordinate system; its PDF corner lies at (0, 0).
    XfaConvertRect(KV::CRect(0, 0, size.cx, size.cy), size.cy, layout->GetResolution(), templateRect, pdfRect);
    // The three names share the page tag, so they differ between pages as long as the tags do.
    const KV::CUnicodeString number = KV::UnicodeStr(layout->GetPageTag());
    pageName = KV::CUnicodeString(u"Page") + number;
    pageAreaName = KV::CUnicodeString(u"PageArea") + number;
    contentAreaName = KV::CUnicodeString(u"ContentArea") + number;
    IBlocks* blocks = layout->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        // Blocks that have no form field give null and are skipped; the others keep the order of
        // the block list.
        if (KV::CPtr<CXfaField> field = CreateXfaField(model, blocks->GetAt(i))) {
            fields.Add(field);
        }
    }
}

void CXfaPage::AddResponseButtons(const CPdfResponseTypes& settings, bool allowTop, bool allowBottom)
{
    // Slots depend on which kinds are enabled, not on the rows. With HTTP and clear buttons but no
    // email button, submits is 1 and count 2, so HTTP takes slot 0 and clear slot 1.
    const int submits = (settings.hasSubmitByEmailButton ? 1 : 0) + (settings.hasSubmitByHttpButton ? 1 : 0);
    const int count = submits + (settings.hasClearButton ? 1 : 0);
    const int position = settings.buttonsPosition;
    // Position 0 means top, 1 bottom and 2 both; another value adds no buttons. The caller's flags
    // can suppress a row but not add one.
    const bool top = allowTop && (position == 0 || position == 2);
    const bool bottom = allowBottom && (position == 1 || position == 2);
    const int httpIndex = settings.hasSubmitByEmailButton ? 1 : 0;
    auto add = [this](CXfaField* field) { fields.Add(KV::CPtr<CXfaField>(field)); };
    // Fields are added kind by kind, top before bottom within a kind: both email buttons, then
    // both HTTP buttons, then both clear buttons. Calling this method twice would append a second
    // set.
    for (bool row : {true, false}) {
        if (settings.hasSubmitByEmailButton && (row ? top : bottom)) {
            add(new CXfaEmailButton(layout, row, 0, count, settings.submitByEmailButtonText, settings.emailAddress));
        }
    }
    for (bool row : {true, false}) {
        if (settings.hasSubmitByHttpButton && (row ? top : bottom)) {
            add(new CXfaHttpButton(layout, row, httpIndex, count, settings.submitByHttpButtonText, settings.url));
        }
    }
    for (bool row : {true, false}) {
        if (settings.hasClearButton && (row ? top : bottom)) {
            add(new CXfaClearButton(layout, row, submits, count, settings.clearButtonText));
        }
    }
}

// ----- Factory and rule lookup -----------------------------------------------------------------

IRuleDef* FindRuleDefOfClass(IBlock* block, const char16_t* ruleClass)
{
    KV_ASSERT(block != nullptr);
    auto* field = dynamic_cast<CFieldBaseBlock*>(block);
    CRules* rules = field != nullptr ? field->GetRules() : nullptr;
    // A block that is no field block, or has no rules, ends here with null, just like one without
    // a matching rule.
    if (rules == nullptr) {
        return nullptr;
    }
    const KV::CUnicodeString wanted(ruleClass);
    for (int i = 0; i < rules->GetCount(); ++i) {
        CRule* rule = rules->GetAt(i).Ptr();
        KV_ASSERT(rule != nullptr);
        IRuleDef* definition = rule->GetRuleDef();
        // Class names must match exactly, and the first match in rule order wins.
        if (definition != nullptr && definition->GetClassName() == wanted) {
            return definition;
        }
    }
    return nullptr;
}

KV::CPtr<CXfaField> CreateXfaField(CDocumentModel* model, IBlock* block)
{
    if (block == nullptr) {
        return nullptr;
    }
    const int kind = block->GetBlockType();
    KV_ASSERT(kind >= 0 && kind <= BT_Group);
    // The cast may fail for kinds that give no field, so base is checked inside the cases that use
    // it and not here.
    auto* base = dynamic_cast<CBaseBlock*>(block);
    switch (kind) {
    case BT_Checkmark: {
        auto* checkmark = dynamic_cast<IFormCheckmarkBlock*>(block);
        KV_ASSERT(base != nullptr && checkmark != nullptr);
        switch (checkmark->GetMarkShape()) {
        // Square and underscore marks share the rectangular check box; the circle alone gets the
        // round one.
        case CMS_Square:
        case CMS_Underscore: return KV::CPtr<CXfaField>(new CXfaRectCheckmark(model, base));
        case CMS_Circle: return KV::CPtr<CXfaField>(new CXfaRoundCheckmark(model, base));
        default: KV_INTERNAL_ERROR();
        }
    }
    case BT_EntryField:
        KV_ASSERT(base != nullptr);
        // A list rule turns an entry field into a choice list. Date and decimal fields are not
        // searched for one.
        if (auto* list = FindRuleDef<CListRuleDef>(block, u"ListRule")) {
            return KV::CPtr<CXfaField>(new CXfaListField(model, base, list));
        }
        return KV::CPtr<CXfaField>(new CXfaEntryField(model, base));
    case BT_DateField: KV_ASSERT(base != nullptr); return KV::CPtr<CXfaField>(new CXfaDateField(model, base));
    case BT_DecimalField: KV_ASSERT(base != nullptr); return KV::CPtr<CXfaField>(new CXfaNumericField(model, base));
    default: return nullptr;
    }
}
