// A new form's content: the page settings, the filling sample, the title, the
// form identifier, the anchors and the requested elements flowing over pages.
// Each page's changes are one undo group.
#include "VelmoraDoc.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Block.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/PaperSize.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>

using KV::CRect;
using KV::CUnicodeString;

namespace {

// Raised by ApplyPageSettings when the paper has no positive size or the margins leave no width or
// height between them.
const KV::CError ErrNoContentArea("ERR_SH_NO_CONTENT_AREA");

// The title starts in a small rectangle and is never clamped smaller.
constexpr int TitleStartSize = 10;       // hundredths of a millimetre
constexpr int IdentifierDistance = 1000; // 10 mm from the page edges
constexpr int FifthAnchorBand = 2500;    // 25 mm from the corner anchors
constexpr int ElementGap = 200;          // 2 mm between a field and its label
constexpr int ElementFieldWidth = 4000;  // 40 mm: an added entry field's length
// Only asserted in nameElement, which cuts nothing, so a longer name has to be shortened before it
// reaches PlaceElements.
constexpr int MaxElementNameLength = 50;

CShellBlock* shellBlock(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block);
}

// Callers read a block's place back through this after setting it, instead of reusing the
// rectangle they asked for, so what they lay out next follows the size the block really has.
CRect boundsOf(IBlock* block)
{
    return shellBlock(block)->GetBoundingRect();
}

void setRect(IBlock* block, const CRect& rect)
{
    shellBlock(block)->SetRegionRect(rect);
}

// Halves go away from zero on both sides: 699 / 2 gives 350 and -3 / 2 gives -2. The denominator
// must not be zero.
int roundHalfAway(int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(numerator) / denominator));
}

// Shared edges count as inside, so an element that exactly fills the rest of the content area
// still fits.
bool containsRect(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

// The first block linked to the block, at either end of a link.
IBlock* firstLinkedBlock(CFormLayout* page, IBlock* block)
{
    // Only the first link counts. If that one is unresolved the answer is null, even when a later
    // link has both its ends.
    const KV::CArray<CBlocksLink> links = page->GetLinks().GetLinksOf(block);
    if (links.IsEmpty()) {
        return nullptr;
    }
    const CBlocksLink& link = links[0];
    if (!link.IsResolved()) {
        return nullptr;
    }
    IBlock* first = link.GetFirstBlock();
    // The block may stand at either end of the link, so the end that is not the block itself is
    // returned. This lets a field find its caption and a caption find its field.
    return first == block ? static_cast<IBlock*>(link.GetSecondBlock()) : first;
}

// The identifier block of a page, null for none.
IBlock* findIdentifierBlock(CFormLayout* page)
{
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        if (blocks->GetAt(i)->GetBlockType() == BT_Identifier) {
            return blocks->GetAt(i);
        }
    }
    return nullptr;
}

} // namespace

// The mark and block sizes drive all the spacing here: the inner size is also the gap below the
// sample, the title and each element row. The page's families must hold an anchor block, which the
// assert checks.
CAnchorMetrics GetAnchorMetrics(CFormLayout* page, int anchorType)
{
    // Both anchor styles share the family anchor's mark: the inner size is the
    // mark, the outer size the block around it.
    (void)anchorType;
    auto* family = dynamic_cast<IAnchorBlock*>(page->GetFamilies()->GetFamilyBlock(BT_Anchor));
    KV_ASSERT(family != nullptr);
    return CAnchorMetrics{family->GetMarkSize(), family->GetBlockSide()};
}

// Draws a value from low to high, both included, that lies in no forbidden span. Each point in
// forbidden is a closed range from x to y, not a position, and x must not exceed y. On false,
// value is left as it was.
bool PickFreeCoordinate(int low, int high, const KV::CArray<KV::CPoint>& forbidden, std::minstd_rand& random,
    int& value)
{
    if (low > high) {
        return false;
    }
    // The free values of the band as intervals, so one draw over them picks
    // a place at once: no retry loop that a covering span could make endless.
    std::vector<std::pair<int, int>> free{{low, high}};
    // Each span is cut out of all intervals left so far, so spans may overlap or come in any
    // order. With the band 0 to 9 and a span 3 to 5, the intervals left are 0 to 2 and 6 to 9.
    for (const KV::CPoint& span : forbidden) {
        std::vector<std::pair<int, int>> next;
        for (const auto& [first, last] : free) {
            if (span.y < first || span.x > last) {
                next.emplace_back(first, last);
                continue;
            }
            // The part before the span and the part after it are kept separately; a span inside
            // the interval leaves both, one that covers it leaves neither. The tests also keep the
            // -1 and +1 from making an interval that ends before it starts.
            if (span.x > first) {
                next.emplace_back(first, span.x - 1);
            }
            if (span.y < last) {
                next.emplace_back(span.y + 1, last);
            }
        }
        free.swap(next);
    }
    // Counted in 64 bits, because a band over the whole int range holds more values than an int
    // can. Both ends belong to an interval, hence the + 1.
    long long total = 0;
    for (const auto& [first, last] : free) {
        total += static_cast<long long>(last) - first + 1;
    }
    if (total <= 0) {
        return false;
    }
    // The pick is an index into the free values laid end to end. With 0 to 2 and 6 to 9 there are
    // 7 values; a pick of 4 passes the first interval's 3, leaving 1, and gives 6 + 1 = 7.
    long long pick = static_cast<long long>(random() % static_cast<unsigned long long>(total));
    for (const auto& [first, last] : free) {
        const long long length = static_cast<long long>(last) - first + 1;
        if (pick < length) {
            value = first + static_cast<int>(pick);
            return true;
        }
        pick -= length;
    }
    return false;
}

// Gives 0 to bound - 1 from the document's own generator, the one PickFreeCoordinate also
// advances. A bound of zero would divide by zero, so callers rule it out first.
int CVelmoraDoc::randomBelow(int bound)
{
    KV_ASSERT(bound > 0);
    return static_cast<int>(random() % static_cast<unsigned>(bound));
}

// The order matters: ApplyPageSettings sets the margins that ApplyPageContent starts from, and
// that in turn leaves the work margins PlaceElements fills. The elements therefore come last,
// after every page has its content.
void CVelmoraDoc::CreateFromNewFormSettings(const CNewFormSettings& settings)
{
    for (int i = 0; i < form.GetPageCount(); ++i) {
        ApplyPageSettings(settings.Page, i);
        ApplyPageContent(i, settings, true);
    }
    // A new form takes its title from the title text, never the page content: a
    // page appended to a saved form must not rename the document after the new
    // page's title.
    if (settings.HasTitle && !settings.Title.IsEmpty()) {
        SetTitle(settings.Title);
    }
    PlaceElements(settings);
}

void CVelmoraDoc::ApplyEmptyFormSettings(const CEmptyFormSettings& settings)
{
    for (int i = 0; i < form.GetPageCount(); ++i) {
        ApplyPageSettings(settings, i);
    }
}

// Sizes arrive in hundredths of a millimetre and are turned into the page's dots. The settings
// give margins as distances from the paper's edges, while the page keeps them as a rectangle, so
// right and bottom are subtracted from the paper size. The values are also remembered in
// newFormSettings.
void CVelmoraDoc::ApplyPageSettings(const CEmptyFormSettings& settings, int pageIndex)
{
    newFormSettings.Page.CopyPageValuesFrom(settings);
    KV_ASSERT(form.IsOpen());
    CFormLayout* page = form.GetPage(pageIndex);
    const CRect margins(page->MetricToDots(settings.MarginLeft), page->MetricToDots(settings.MarginTop),
        page->MetricToDots(settings.PaperWidth - settings.MarginRight),
        page->MetricToDots(settings.PaperHeight - settings.MarginBottom));
    // Margins that leave nothing inside would leave nowhere to put content.
    if (settings.PaperWidth <= 0 || settings.PaperHeight <= 0 || margins.Width() <= 0 || margins.Height() <= 0) {
        KV::GenerateCheck(ErrNoContentArea);
    }
    {
        CUndoGroupGuard group(page->GetUndoStack());
        page->SetSize(KV::CSize(page->MetricToDots(settings.PaperWidth), page->MetricToDots(settings.PaperHeight)));
        page->SetColorSystemMode(settings.ColorStyle, false);
        page->SetBackgroundInsideMargins(settings.BackgroundFill);
        page->GetBackgroundColorInfo()->SetColorValue(
            CColorValue(settings.BackgroundGray, static_cast<COLORREF>(settings.BackgroundColor)));
        page->SetMargins(margins);
        // The work margins start out equal to the margins; ApplyPageContent narrows them later by
        // what the title, sample and anchors take up.
        page->SetWorkMargins(margins);
        // Without both a name and a positive size the page keeps the default font it has.
        if (!settings.FontName.IsEmpty() && settings.FontSize > 0) {
            page->SetDefaultFont(settings.FontName, settings.FontSize);
        }
        group.End();
    }
    UpdateModified();
    int paperId = 0;
    bool landscape = false;
    FindPaperSizeByTwips(paperId, landscape, 50, HundredthsMmValueToTwips(settings.PaperWidth),
        HundredthsMmValueToTwips(settings.PaperHeight));
    // The orientation comes from the paper's own proportions, not from the lookup's landscape
    // result, so it is also right for a size that matches no known paper. Square paper counts as
    // 0.
    SetPrintDeviceMode(settings.PaperWidth > settings.PaperHeight ? 1 : 0, paperId);
}

// Lays the content out from the top down, passing one rectangle along: each step that takes space
// shrinks contentRect, and what is left becomes the work margins. The settings are copied field by
// field because the Page and Elements parts are remembered by other methods.
void CVelmoraDoc::ApplyPageContent(int pageIndex, const CNewFormSettings& content, bool commit)
{
    newFormSettings.HasTitle = content.HasTitle;
    newFormSettings.Title = content.Title;
    newFormSettings.HasAnchors = content.HasAnchors;
    newFormSettings.AnchorType = content.AnchorType;
    newFormSettings.HasIdentifier = content.HasIdentifier;
    newFormSettings.IdentifierType = content.IdentifierType;
    newFormSettings.IdentifierAlignment = content.IdentifierAlignment;
    newFormSettings.HasSample = content.HasSample;
    newFormSettings.SampleNumber = content.SampleNumber;
    newFormSettings.FillingSamples = content.FillingSamples;
    KV_ASSERT(form.IsOpen());
    CFormLayout* page = form.GetPage(pageIndex);
    CRect contentRect = page->GetMargins();
    {
        CUndoGroupGuard group(page->GetUndoStack());
        // The sample comes first because it sets the content's top from the margins outright; the
        // title then starts below it.
        if (content.HasSample) {
            createFillingSample(page, content, contentRect);
        }
        if (content.HasTitle && !content.Title.IsEmpty()) {
            createTitle(page, content.Title, contentRect);
        }
        // Has to come before the anchors: createAnchors looks for the identifier block on the page
        // to keep the fifth anchor off it. It takes nothing from contentRect.
        if (content.HasIdentifier) {
            createIdentifier(page, content);
        }
        if (content.HasAnchors) {
            createAnchors(page, content.AnchorType, contentRect);
        }
        page->SetWorkMargins(contentRect);
        // With commit false the guard leaves its scope without End, and what becomes of the
        // changes is up to the guard.
        if (commit) {
            group.End();
        }
    }
    UpdateModified();
}

// Samples are grouped by the page's colour mode, so the mode has to be set before this runs. With
// no samples for the mode, or no width between the anchors, nothing is created and content stays
// as it is. A sample number out of range is clamped to the nearest valid one.
void CVelmoraDoc::createFillingSample(CFormLayout* page, const CNewFormSettings& settings, CRect& content)
{
    const auto samples = settings.FillingSamples.find(page->GetColorSystemMode());
    if (samples == settings.FillingSamples.end() || samples->second.IsEmpty()) {
        return;
    }
    const int number = std::clamp(settings.SampleNumber, 0, samples->second.Size() - 1);
    const CAnchorMetrics anchor = GetAnchorMetrics(page, settings.AnchorType);
    const CRect margins = page->GetMargins();
    // One anchor block's width is kept free on both sides, so the picture stands between the
    // columns of the corner anchors.
    const int width = std::min(margins.Width() - 2 * anchor.outer, page->GetSize().cx);
    if (width <= 0) {
        return;
    }
    const int left = margins.left + anchor.outer;
    // Made one dot high for now: the real height is known only once the picture file is loaded and
    // its pixel size can be read.
    KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_Picture, CRect(left, margins.top, left + width, margins.top + 1));
    auto* picture = dynamic_cast<CPictureBlock*>(block.Ptr());
    KV_ASSERT(picture != nullptr);
    picture->SetPictureFile(samples->second[number].Path, 0, true);
    const KV::CSize pixels = picture->GetPictureSupport().IsLoaded() ? picture->GetPictureSupport().GetSize()
                                                                      : KV::CSize();
    if (pixels.cx <= 0 || pixels.cy <= 0) {
        return;
    }
    // The height follows the picture's aspect ratio, rounded up.
    const long long height = (static_cast<long long>(width) * pixels.cy + pixels.cx - 1) / pixels.cx;
    CRect rect(left, margins.top, left + width, margins.top + static_cast<int>(height));
    page->ClampRect(&rect, block->GetMinSize());
    setRect(block.Ptr(), rect);
    content.top = boundsOf(block.Ptr()).bottom + anchor.inner;
}

// Tries the title on a single line, centred in the content width, and wraps it only if that line
// does not fit. Afterwards content starts one anchor mark's width below the title.
void CVelmoraDoc::createTitle(CFormLayout* page, const CUnicodeString& text, CRect& content)
{
    const int start = page->MetricToDots(TitleStartSize);
    const KV::CSize minimum(start, start);
    KV::CPtr<IBlock> block =
        page->CreateBlockInRect(BT_StaticText, CRect(content.left, content.top, content.left + start, content.top + start));
    auto* titleText = dynamic_cast<CStaticTextBlock*>(block.Ptr());
    KV_ASSERT(titleText != nullptr);
    // The text first, so that the font reaches its characters.
    titleText->SetText(text);
    titleText->SetFontName(u"Times New Roman");
    titleText->SetFontSize(24);
    CFormatedText* formatted = titleText->GetFormatedText();
    KV::CPtr<CParagraphFormatInfoImpl> centred(new CParagraphFormatInfoImpl);
    centred->SetAlignment(PA_Center);
    formatted->SetParagraphFormat(centred.Ptr());
    // Single-line at first, so that the fitter measures the full length of the text and the test
    // below can tell whether it needs wrapping.
    formatted->GetTextFormat()->SetMultiline(false);

    IStaticTextFitter* fitter = GetStaticTextFitter();
    // Centres the block in the content width and returns its width from before the clamp. For
    // content at 100, 1000 wide, and a title 301 wide, the left edge is 100 + 350 = 450. A title
    // wider than the content gets a negative offset and sticks out on both sides until it is
    // clamped.
    auto centre = [&] {
        CRect rect = boundsOf(block.Ptr());
        const int width = rect.Width();
        rect.left = content.left + roundHalfAway(content.Width() - width, 2);
        rect.right = rect.left + width;
        page->ClampRect(&rect, minimum);
        setRect(block.Ptr(), rect);
        return width;
    };
    if (fitter != nullptr) {
        fitter->FitToText(block.Ptr());
    }
    const int textWidth = centre();
    // A block narrower now than the width centre() returned was cut by the clamp, which is how a
    // title too long for one line is recognised.
    if (boundsOf(block.Ptr()).Width() < textWidth) {
        // Wider than the page: the title wraps within the content width.
        formatted->GetTextFormat()->SetMultiline(true);
        CRect rect = boundsOf(block.Ptr());
        rect.left = content.left;
        rect.right = content.left + std::max(content.Width(), start);
        page->ClampRect(&rect, minimum);
        setRect(block.Ptr(), rect);
        if (fitter != nullptr) {
            fitter->FitToText(block.Ptr());
        }
        // Fitting the wrapped text can change the block's width, so it is centred once more.
        centre();
    }
    // The page remembers which block is its title; CurrentPageSettings reads the title text back
    // through this.
    page->SetTitleBlock(shellBlock(block.Ptr()));
    content.top = boundsOf(block.Ptr()).bottom + GetAnchorMetrics(page, 0).inner;
}

// Puts the identifier at the foot of the page, at the left for alignment 0 and at the right for
// any other value. The distances are measured from the page edges, not the margins.
void CVelmoraDoc::createIdentifier(CFormLayout* page, const CNewFormSettings& settings)
{
    KV::CPtr<IBlock> block = page->CreateBlockAt(BT_Identifier, nullptr, nullptr);
    auto* identifier = dynamic_cast<IIdentifierBlock*>(block.Ptr());
    KV_ASSERT(identifier != nullptr);
    identifier->SetIdentifierType(settings.IdentifierType);
    const KV::CSize size = block->GetMinSize();
    const int g = page->MetricToDots(IdentifierDistance);
    const int a = GetAnchorMetrics(page, 0).inner;
    const KV::CSize pageSize = page->GetSize();
    // Two anchor marks' widths are added to the edge distance, and the right-hand place mirrors
    // the left-hand one, with the block's own width taken off as well.
    const int left = settings.IdentifierAlignment == 0 ? g + 2 * a : pageSize.cx - size.cx - 2 * a - g;
    const int top = pageSize.cy - size.cy - g;
    CRect rect(left, top, left + size.cx, top + size.cy);
    page->ClampRect(&rect, size);
    setRect(block.Ptr(), rect);
}

// Places an anchor in each corner and a fifth at random along the left, bottom or right edge. The
// places come from the page margins, not from content, so a sample or title does not move them;
// content is only ever narrowed, through max and min.
void CVelmoraDoc::createAnchors(CFormLayout* page, int anchorType, CRect& content)
{
    const CAnchorMetrics metrics = GetAnchorMetrics(page, anchorType);
    const int c = metrics.inner;
    const int d = metrics.outer;
    // e is the border around the mark and h the distance from the block's outer margin line to its
    // inner edge. With a mark of 50 in a block of 90, e is 20 and h is 70: a block at m.left - 20
    // has its centred mark from m.left to m.left + 50, and one at m.right - 70 has it end at
    // m.right.
    const int e = (d - c) / 2;
    const int h = e + c;
    const CRect m = page->GetMargins();
    auto place = [&](int x, int y) {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_Anchor, CRect(x, y, x + d, y + d));
        if (auto* anchor = dynamic_cast<IAnchorBlock*>(block.Ptr())) {
            anchor->SetAnchorStyle(anchorType);
        }
        return boundsOf(block.Ptr());
    };
    const CRect topLeft = place(m.left - e, m.top - e);
    content.top = std::max(content.top, topLeft.bottom);
    content.left = std::max(content.left, topLeft.right);
    const CRect bottomLeft = place(m.left - e, m.bottom - h);
    content.bottom = std::min(content.bottom, bottomLeft.top);
    content.left = std::max(content.left, bottomLeft.right);
    const CRect topRight = place(m.right - h, m.top - e);
    content.top = std::max(content.top, topRight.bottom);
    content.right = std::min(content.right, topRight.left);
    const CRect bottomRight = place(m.right - h, m.bottom - h);
    content.bottom = std::min(content.bottom, bottomRight.top);
    content.right = std::min(content.right, bottomRight.left);

    // The fifth anchor breaks the symmetry of the set, so that a page scanned
    // upside down is told apart.
    const int g = page->MetricToDots(FifthAnchorBand);
    // The band runs from one fifth-anchor distance past the first corner block to the same
    // distance before the other. The block's own size d is taken off the far end because the drawn
    // value is its left or top edge. The upper bound is excluded, hence the - 1 in the draws.
    const int yMin = m.top + h + g;
    const int yMax = m.bottom - h - g - d;
    const int xMin = m.left + h + g;
    const int xMax = m.right - h - g - d;
    // A band without width has no place to draw from (the draw would divide
    // by zero).
    if (yMin >= yMax || xMin >= xMax) {
        return;
    }
    const KV::CArray<KV::CPoint> none;
    int value = 0;
    // The top edge is never chosen. The fifth anchor lies in the same strip along the edge as the
    // corner anchors, so content needs no further narrowing for it.
    switch (randomBelow(3)) {
    case 0:
        PickFreeCoordinate(yMin, yMax - 1, none, random, value);
        place(m.left - e, value);
        break;
    case 1: {
        KV::CArray<KV::CPoint> forbidden;
        if (IBlock* identifier = findIdentifierBlock(page)) {
            const CRect span = boundsOf(identifier);
            // The span forbids left edges, not covered dots, so it begins one block width before
            // the identifier. With d = 90 and an identifier from 500 to 700, a left edge from 410
            // to 700 is refused, while 409 ends at 499 and is allowed.
            forbidden.Add(KV::CPoint(span.left - d, span.right));
        }
        // An identifier that covers the whole band leaves no bottom anchor.
        if (PickFreeCoordinate(xMin, xMax - 1, forbidden, random, value)) {
            place(value, m.bottom - h);
        }
        break;
    }
    default:
        PickFreeCoordinate(yMin, yMax - 1, none, random, value);
        place(m.right - h, value);
        break;
    }
}

// Stacks the elements in one column from the top of the first page, going on to the next page when
// one no longer fits. Existing pages are used before new ones are added. The list is remembered
// even when there is nothing to place.
void CVelmoraDoc::PlaceElements(const CNewFormSettings& elements)
{
    newFormSettings.HasElements = elements.HasElements;
    newFormSettings.Elements = elements.Elements;
    KV_ASSERT(form.IsOpen());
    if (!elements.HasElements || elements.Elements.IsEmpty()) {
        return;
    }
    if (form.GetPageCount() == 0) {
        form.InsertPage(0, false);
        SelectPage(0, true);
    }
    int pageIndex = 0;
    CFormLayout* page = form.GetPage(pageIndex);
    // Work margins are what the sample, title and anchors left free; a page whose work margins are
    // empty falls back to its plain margins.
    auto contentOf = [](CFormLayout* layout) {
        const CRect work = layout->GetWorkMargins();
        return work.IsRectEmpty() ? layout->GetMargins() : work;
    };
    auto group = std::make_unique<CUndoGroupGuard>(page->GetUndoStack());
    CRect content = contentOf(page);
    int x = content.left;
    int y = content.top;
    int gap = GetAnchorMetrics(page, 0).inner;
    bool pageEmpty = true;
    const int rowGap = page->MetricToDots(ElementGap);
    for (const CElementDescription& element : elements.Elements) {
        IBlock* family = page->GetFamilies()->GetFamilyBlock(element.Kind);
        KV_ASSERT(family != nullptr);
        KV::CSize size = family->GetMinSize();
        // An entry field at its least size is one cell (6.4 mm): too short
        // for what it asks. The field templates give no length of their own,
        // so each gets a 40 mm field.
        if (element.Kind == BT_EntryField) {
            size.cx = std::max(size.cx, page->MetricToDots(ElementFieldWidth));
        }
        // The pageEmpty test is what ends the paging: without it an element larger than the
        // content area would ask for another page forever.
        if (!containsRect(content, CRect(x, y, x + size.cx, y + size.cy)) && !pageEmpty) {
            // Every page has an undo stack of its own, so the old page's group is ended before the
            // move and a new one is opened on the next page. The content area, position and gap
            // are read again, since they belong to the page.
            group->End();
            if (pageIndex == form.GetPageCount() - 1) {
                InsertPage(form.GetPageCount());
            }
            ++pageIndex;
            SelectPage(pageIndex, false);
            page = form.GetPage(pageIndex);
            group = std::make_unique<CUndoGroupGuard>(page->GetUndoStack());
            content = contentOf(page);
            x = content.left;
            y = content.top;
            gap = GetAnchorMetrics(page, 0).inner;
            pageEmpty = true;
        }
        // An element larger than an empty page's content area goes on that
        // page, clamped into it: a further page would be no larger.
        CRect rect(x, y, x + size.cx, y + size.cy);
        page->ClampRect(&rect, size);
        KV::CPtr<IBlock> block = page->CreateBlockInRect(element.Kind, rect);
        CDocumentModel* model = form.GetDocumentModel();
        // The binding comes before nameElement, which finds the model field through the block's
        // field UID. A kind for which no field is made stays unbound.
        if (CDocModelNode* field = CreateBlockField(element.Kind, model, model)) {
            shellBlock(block.Ptr())->BindToModelField(&form, field->GetUID());
        }
        // These three calls depend on their order: the caption must exist to be named, and it must
        // have its text before it can be measured and fitted.
        addElementCaption(page, block.Ptr());
        nameElement(page, block.Ptr(), element.Text);
        fitElementCaption(page, block.Ptr(), rowGap);

        // The block and its label in one row, 2 mm apart, the row's top-left at (x, y).
        KV::CArray<IBlock*> row;
        row.Add(block.Ptr());
        if (IBlock* label = firstLinkedBlock(page, block.Ptr())) {
            row.Add(label);
        }
        // Left to right, so the caption set before its field by fitElementCaption stays first;
        // each member is then moved to stand one gap after the one before it.
        std::sort(row.begin(), row.end(), [](IBlock* a, IBlock* b) { return boundsOf(a).left < boundsOf(b).left; });
        for (int i = 1; i < row.Size(); ++i) {
            CRect r = boundsOf(row[i]);
            r.OffsetRect(boundsOf(row[i - 1]).right + rowGap - r.left, 0);
            setRect(row[i], r);
        }
        CRect bounds = boundsOf(row[0]);
        for (IBlock* member : row) {
            bounds.UnionRect(bounds, boundsOf(member));
        }
        // The row moves as a whole, keeping its members' places relative to each other. A caption
        // taller than its field needs this: with a field at 100, 40 high, and a caption 60 high,
        // the caption starts at 90, so both move down by 10.
        for (IBlock* member : row) {
            CRect r = boundsOf(member);
            r.OffsetRect(x - bounds.left, y - bounds.top);
            setRect(member, r);
        }
        y += bounds.Height() + gap;
        pageEmpty = false;
    }
    group->End();
    UpdateModified();
}

// Applies only to entry, date and decimal fields, and to none that already has a linked block, so
// a second caption is not added. The caption gets the field's rectangle for the moment;
// fitElementCaption gives it its size and place.
void CVelmoraDoc::addElementCaption(CFormLayout* page, IBlock* block)
{
    // A field placed on the page by the user gets its caption from its tool;
    // one placed here gets it here, or nothing on the page says which field
    // is which. The caption is named with the field (nameElement).
    const int kind = block->GetBlockType();
    if ((kind != BT_EntryField && kind != BT_DateField && kind != BT_DecimalField) ||
        firstLinkedBlock(page, block) != nullptr) {
        return;
    }
    KV::CPtr<IBlock> made = page->CreateBlockInRect(BT_StaticText, boundsOf(block));
    KV_ASSERT(dynamic_cast<CStaticTextBlock*>(made.Ptr()) != nullptr);
    // The field owns its caption, as a field placed with its tool does.
    page->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(block), KV::CheckCast<CBaseBlock>(made.Ptr()));
}

void CVelmoraDoc::fitElementCaption(CFormLayout* page, IBlock* block, int gap)
{
    // The caption named after its field takes the size of its text and
    // stands where the field stood, vertically centred on it; the field
    // follows it after the gap (the row's layout keeps that order).
    IBlock* label = firstLinkedBlock(page, block);
    auto* text = dynamic_cast<CStaticTextBlock*>(label);
    // Also covers a block with no linked caption, as the cast of a null pointer gives null. The
    // field then stays where it is.
    if (text == nullptr || text->GetText().IsEmpty()) {
        return;
    }
    const KV::CSize extent = text->GetStaticTextExtent();
    const int width = std::max<int>(extent.cx, 1);
    const int height = std::max<int>(extent.cy, 1);
    CRect field = boundsOf(block);
    const int top = field.top + (field.Height() - height) / 2;
    setRect(label, CRect(field.left, top, field.left + width, top + height));
    // With a field at 100, a caption 80 wide and a gap of 20, the caption takes 100 to 180 and the
    // field moves to 200.
    field.OffsetRect(width + gap, 0);
    setRect(block, field);
}

// Names the model field, if the block is bound to one, and then the text the user sees, which
// depends on the block's kind. A kind without a case here ends in the assert, so a new element
// kind needs one.
void CVelmoraDoc::nameElement(CFormLayout* page, IBlock* block, const CUnicodeString& name)
{
    KV_ASSERT(name.Length() <= MaxElementNameLength);
    const CUnicodeString uid = shellBlock(block)->GetFieldUid();
    if (!uid.IsEmpty()) {
        if (CDocModelNode* field = form.GetDocumentModel()->FindById(uid)) {
            field->SetName(name, false);
        }
    }
    switch (block->GetBlockType()) {
    case BT_StaticText: {
        auto* text = dynamic_cast<CStaticTextBlock*>(block);
        KV_ASSERT(text != nullptr);
        text->SetText(name);
        const KV::CSize needed = text->GetStaticTextExtent();
        CRect rect = boundsOf(block);
        // A text block only grows, and to the left, keeping its right edge: a block from 100 to
        // 130 that needs 50 becomes 80 to 130. A caption left of its field thus does not run into
        // it.
        if (rect.Width() < needed.cx) {
            rect.left = rect.right - needed.cx;
            page->ClampRect(&rect, block->GetMinSize());
            setRect(block, rect);
        }
        break;
    }
    case BT_Checkmark:
    case BT_Group: {
        auto* caption = dynamic_cast<CStaticText*>(block);
        KV_ASSERT(caption != nullptr);
        caption->SetText(name);
        break;
    }
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField:
        if (IBlock* label = firstLinkedBlock(page, block)) {
            if (label->GetBlockType() == BT_StaticText) {
                // The call goes one level deep at most, since the label is static text and that
                // case does not follow links.
                nameElement(page, label, name);
            }
        }
        break;
    case BT_Table: break;
    default: KV_ASSERT(false);
    }
}

void CVelmoraDoc::ApplyFillingSample(int pageIndex, int sampleNumber)
{
    KV_ASSERT(form.IsOpen());
    // A copy of the settings, so the sample choice is written twice: here for this call and below
    // into newFormSettings, where it is remembered. The samples and the anchor type come from the
    // remembered settings.
    CNewFormSettings settings = CurrentPageSettings();
    settings.HasSample = true;
    settings.SampleNumber = sampleNumber;
    newFormSettings.HasSample = true;
    newFormSettings.SampleNumber = sampleNumber;
    CFormLayout* page = form.GetPage(pageIndex);
    CRect content = page->GetMargins();
    {
        CUndoGroupGuard group(page->GetUndoStack());
        createFillingSample(page, settings, content);
    }
    UpdateModified();
}

// Starts from the remembered settings and overwrites what can be read from the current page
// itself, so changes made to the page since then are included. With no open form or no pages, the
// remembered values are returned as they are.
CNewFormSettings CVelmoraDoc::CurrentPageSettings() const
{
    CNewFormSettings settings = newFormSettings;
    if (!form.IsOpen() || form.GetPageCount() == 0) {
        return settings;
    }
    // currentPage may lie outside the page range, so it is brought to the nearest existing page.
    CFormLayout* page = form.GetPage(std::clamp(currentPage, 0, form.GetPageCount() - 1));
    CEmptyFormSettings& p = settings.Page;
    const KV::CSize size = page->GetSize();
    const CRect margins = page->GetMargins();
    p.PaperWidth = page->DotsToMetric(size.cx);
    p.PaperHeight = page->DotsToMetric(size.cy);
    p.MarginLeft = page->DotsToMetric(margins.left);
    p.MarginTop = page->DotsToMetric(margins.top);
    // The reverse of ApplyPageSettings: the page keeps the margin's right edge, the settings its
    // distance from the paper's edge. On paper 21000 wide an edge at 20000 gives a margin of 1000,
    // or 10 mm.
    p.MarginRight = p.PaperWidth - page->DotsToMetric(margins.right);
    p.MarginBottom = p.PaperHeight - page->DotsToMetric(margins.bottom);
    p.ColorStyle = page->GetColorSystemMode();
    p.BackgroundFill = page->GetBackgroundInsideMargins();
    const CColorValue color = page->GetBackgroundColorInfo()->GetStoredValue();
    p.BackgroundGray = color.Dropout;
    p.BackgroundColor = static_cast<int>(color.Rgb);
    // Only a title block with text replaces the remembered title; without one, HasTitle and Title
    // stay as last applied.
    if (CShellBlock* titleBlock = page->GetTitleBlock()) {
        if (auto* text = dynamic_cast<CStaticText*>(titleBlock)) {
            const CUnicodeString titleText = text->GetText();
            if (!titleText.IsEmpty()) {
                settings.HasTitle = true;
                settings.Title = titleText;
            }
        }
    }
    return settings;
}
