// The laid-out text: its structures, the queries of drawing and editing, and
// the full layout with vertical alignment (see the header). Forming one
// paragraph is the paragraph former's (ParagraphFormer.cpp).
#include "TextLayout/FormedText.h"

#include "TextLayout/ParagraphFormer.h"

#include "kv/Errors.h"
#include "kv/Rational.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Halves rounded up, for negative values too.
long long ceilHalf(long long value)
{
    return value >= 0 ? (value + 1) / 2 : -((-value) / 2);
}

// The cluster after (before) c in visual order across the row's runs, or null.
const CFormatCluster* nextInRow(const CFormatCluster* c)
{
    if (c->GetNext() != nullptr) {
        return c->GetNext();
    }
    const CFormatRun* run = c->GetRun()->GetNext();
    return run == nullptr ? nullptr : run->GetClusters().GetFirst();
}

const CFormatCluster* previousInRow(const CFormatCluster* c)
{
    if (c->GetPrev() != nullptr) {
        return c->GetPrev();
    }
    const CFormatRun* run = c->GetRun()->GetPrev();
    return run == nullptr ? nullptr : run->GetClusters().GetLast();
}

} // namespace

// ----- CCachedFont -------------------------------------------------------------

CCachedFont::CCachedFont(WEX::CFont* font, const KV::CUnicodeString& fallbackFace) : font(font), fallbackFace(fallbackFace)
{
}

CCachedFont::~CCachedFont()
{
    ScriptFreeCache(&scriptCache);
}

// ----- CFormatCluster ----------------------------------------------------------

int CFormatCluster::GetPosition() const
{
    return run->GetStart() + index;
}

int CFormatCluster::GetWidth() const
{
    int width = spacing;
    for (int advance : advances) {
        width += advance;
    }
    return width;
}

// ----- CFormatRun --------------------------------------------------------------

CFormatRun::CFormatRun(int start, const SCRIPT_ANALYSIS& analysis, CCachedFont* font, CFormatedChar* first,
    const KV::CUnicodeString& text)
    : first(first), text(text), start(start), analysis(analysis), font(font)
{
    KV_ASSERT(first != nullptr);
}

// A run is formed with thousands of others: one block of memory for its
// clusters rather than one allocation each (and one release).
CFormatRun::~CFormatRun()
{
    clusters.DeleteAll();
    ::operator delete(block);
}

void CFormatRun::ReserveClusters(int count)
{
    KV_ASSERT(block == nullptr && count > 0);
    block = ::operator new(sizeof(CFormatCluster) * static_cast<std::size_t>(count));
    blockSize = count;
}

CFormatCluster* CFormatRun::AddCluster(int index)
{
    KV_ASSERT(blockUsed < blockSize);
    void* place = static_cast<CFormatCluster*>(block) + blockUsed;
    auto* cluster = new (place) CFormatCluster(this, index);
    ++blockUsed;
    clusters.AddTail(cluster);
    return cluster;
}

void CFormatRun::UpdateMetrics(HDC dc)
{
    WEX::CGdiObjectSwitcher select(dc, *font->GetFont());
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    descent = metrics.tmDescent;
    ascent = metrics.tmAscent;
    externalLeading = metrics.tmExternalLeading;
}

int CFormatRun::GetRaise() const
{
    int raise = 0;
    for (const CFormatCluster* c = clusters.GetFirst(); c != nullptr; c = c->GetNext()) {
        raise = std::max(raise, c->GetRaising());
    }
    return raise;
}

int CFormatRun::GetLowering() const
{
    int lowest = 0;
    for (const CFormatCluster* c = clusters.GetFirst(); c != nullptr; c = c->GetNext()) {
        lowest = std::min(lowest, c->GetRaising());
    }
    return -lowest;
}

// ----- CFormatRow --------------------------------------------------------------

CFormatCluster* CFormatRow::FindCluster(int position) const
{
    const long long at = static_cast<long long>(position) - clusterBase;
    return at >= 0 && at < static_cast<long long>(clusterIndex.size()) ? clusterIndex[static_cast<std::size_t>(at)] : nullptr;
}

void CFormatRow::ReserveClusters(int start, int length)
{
    KV_ASSERT(length >= 0);
    if (clusterIndex.empty()) {
        clusterBase = start;
    } else if (start < clusterBase) {
        clusterIndex.insert(clusterIndex.begin(), static_cast<std::size_t>(clusterBase - start), nullptr);
        clusterBase = start;
    }
    const std::size_t end = static_cast<std::size_t>(start - clusterBase) + static_cast<std::size_t>(length);
    if (clusterIndex.size() < end) {
        clusterIndex.resize(end, nullptr);
    }
}

int CFormatRow::HitTest(int px) const
{
    // Every run holds at least one cluster: an item is placed only with glyphs.
    const int rel = px - x;
    const CFormatRun* run = runs.GetFirst();
    if (run == nullptr) {
        return -1;
    }
    while (run->GetNext() != nullptr && run->GetNext()->GetClusters().GetFirst()->GetX() <= rel) {
        run = run->GetNext();
    }
    const CFormatCluster* c = run->GetClusters().GetFirst();
    while (c->GetNext() != nullptr && c->GetNext()->GetX() <= rel) {
        c = c->GetNext();
    }
    const int middle = c->GetX() + c->GetWidth() / 2;
    const bool rightToLeft = run->IsRightToLeft();
    const CFormatCluster* chosen = nullptr;
    if (rel >= middle) {
        chosen = rightToLeft ? c : nextInRow(c);
    } else {
        chosen = rightToLeft ? previousInRow(c) : c;
    }
    return chosen == nullptr ? -1 : chosen->GetPosition();
}

void CFormatRow::UpdateMetrics(double lineSpacing)
{
    int descent = 0;
    int lowering = 0;
    int ascent = 0;
    int leading = 0;
    for (const CFormatRun* run = runs.GetFirst(); run != nullptr; run = run->GetNext()) {
        descent = std::max(descent, run->GetDescent());
        lowering = std::max(lowering, run->GetLowering());
        ascent = std::max(ascent, run->GetAscent() + run->GetRaise());
        leading = std::max(leading, run->GetExternalLeading());
    }
    descentPart = KV::Round(lineSpacing * descent) + lowering;
    ascentPart = ascent;
    leadingPart = KV::Round(lineSpacing * leading);
    height = ascentPart + descentPart + leadingPart;
}

void CFormatRow::SetFontMetrics(double lineSpacing, HFONT font, HDC dc)
{
    WEX::CGdiObjectSwitcher select(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    descentPart = KV::Round(metrics.tmDescent * lineSpacing);
    ascentPart = metrics.tmAscent;
    leadingPart = KV::Round(metrics.tmExternalLeading * lineSpacing);
    height = ascentPart + descentPart + leadingPart;
}

void CFormatRow::Reset()
{
    clusterIndex.clear();
    clusterBase = 0;
    runs.DeleteAll();
    width = 2;
    height = 0;
    descentPart = 0;
    ascentPart = 0;
    leadingPart = 0;
}

// ----- CFormedPargraph ---------------------------------------------------------

CFormedPargraph::CFormedPargraph(CFormedText* owner, CFormatedParagraph* paragraph, int index)
    : owner(owner), paragraph(paragraph), index(index)
{
    KV_ASSERT(owner != nullptr && paragraph != nullptr);
    paragraph->Advise(this, 1);
}

CFormedPargraph::~CFormedPargraph()
{
    Detach();
}

void CFormedPargraph::Detach()
{
    if (owner != nullptr) {
        paragraph->Unadvise(this);
        owner = nullptr;
    }
}

void CFormedPargraph::OnFormatedParagraphFormatChanged(CFormatedParagraph* changed)
{
    OnFormatedParagraphChanged(changed);
}

void CFormedPargraph::OnFormatedParagraphChanged(CFormatedParagraph* changed)
{
    if (this->changed) {
        return;
    }
    this->changed = true;
    if (owner != nullptr) {
        owner->changedParagraphs.push_back(KV::CPtr<CFormedPargraph>(this));
        owner->Invalidate();
    }
}

int CFormedPargraph::characterCount() const
{
    return paragraph->GetCharCount();
}

void CFormedPargraph::EnsureFormed()
{
    if (formed) {
        return;
    }
    KV_ASSERT(owner != nullptr);
    // Forming the whole text first gives the paragraph the current fonts.
    owner->EnsureFormed();
    if (!formed) {
        Form();
    }
    KV_ASSERT(formed);
}

void CFormedPargraph::Form()
{
    KV_ASSERT(owner != nullptr && !formed);
    rows.DeleteAll();
    charStops = KV::CDynamicBitSet();
    wordStops = KV::CDynamicBitSet();
    readsPreviousParagraph = false;
    generation = ++owner->generations;
    previousGeneration = index > 0 ? owner->paragraphs[index - 1]->generation : 0;
    CParagraphFormer former(this, owner->GetDC());
    former.FormParagraph(paragraph->GetChars());
    smallestRowY = INT_MAX;
    largestRowY = INT_MIN;
    largestRowEnd = INT_MIN;
    for (const CFormatRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        smallestRowY = std::min(smallestRowY, row->y);
        largestRowY = std::max(largestRowY, row->y);
        largestRowEnd = std::max(largestRowEnd, static_cast<long long>(row->y) + row->height);
    }
    if (rows.IsEmpty()) {
        smallestRowY = 0;
        largestRowY = -1;
        largestRowEnd = 0;
    }
    formed = true;
}

CFormatRow* CFormedPargraph::FindRowByChar(int position)
{
    EnsureFormed();
    for (CFormatRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        if (row->FindCluster(position) != nullptr) {
            return row;
        }
    }
    return rows.GetLast();
}

CFormatRow* CFormedPargraph::FindRowByY(int y)
{
    EnsureFormed();
    for (CFormatRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        if (y < static_cast<long long>(row->GetY()) + row->GetHeight()) {
            return row;
        }
    }
    return rows.GetLast();
}

int CFormedPargraph::GetNextStop(int position, bool words)
{
    KV_ASSERT(position >= 0 && position <= characterCount());
    EnsureFormed();
    const int end = characterCount();
    const KV::CDynamicBitSet& stops = words ? wordStops : charStops;
    for (int p = stops.FindNext(position); p >= 0; p = stops.FindNext(p)) {
        if (p == end || FindRowByChar(p)->FindCluster(p) != nullptr) {
            return p;
        }
    }
    return -1;
}

int CFormedPargraph::GetPreviousStop(int position, bool words)
{
    KV_ASSERT(position >= 0 && position <= characterCount());
    EnsureFormed();
    const KV::CDynamicBitSet& stops = words ? wordStops : charStops;
    for (int p = position - 1; p >= 0; --p) {
        if (!stops.Has(p)) {
            continue;
        }
        if (p == 0 || FindRowByChar(p)->FindCluster(p) != nullptr) {
            return p;
        }
    }
    return -1;
}

void CFormedPargraph::GetWordRange(int position, int& start, int& end)
{
    EnsureFormed();
    start = 0;
    for (int p = position; p >= 0; --p) {
        if (wordStops.Has(p)) {
            start = p;
            break;
        }
    }
    end = wordStops.FindNext(position);
    if (end < 0) {
        end = characterCount();
    }
}

bool CFormedPargraph::Shift(int dy)
{
    bool exact = true;
    auto moved = [&](int y) {
        const long long wanted = static_cast<long long>(y) + dy;
        const int result = clampToInt(wanted);
        exact = exact && result == wanted;
        return result;
    };
    top = moved(top);
    // The bottom moves too, so that it stays the y below the paragraph.
    bottom = moved(bottom);
    for (CFormatRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        row->y = moved(row->y);
    }
    if (largestRowY >= smallestRowY) {
        smallestRowY = clampToInt(static_cast<long long>(smallestRowY) + dy);
        largestRowY = clampToInt(static_cast<long long>(largestRowY) + dy);
        largestRowEnd += dy;
    }
    return exact;
}

// In one rectangle a row's room depends on its y only where the rectangle
// clips it: a row above the top is pushed down to it, one at or below the
// bottom gets no room (and the width of the row before). A row strictly
// inside, before and after the move, is placed alike at both heights.
bool CFormedPargraph::CanMoveInside(const KV::CRect& box, long long dy) const
{
    auto inside = [&](long long y) { return y > box.top && y < box.bottom; };
    // Formed y's were clamped to int: keep away from its limits.
    auto unclamped = [](long long y) { return y > INT_MIN && y < INT_MAX; };
    if (!unclamped(top) || !unclamped(top + dy) || !unclamped(bottom) || !unclamped(bottom + dy)) {
        return false;
    }
    if (largestRowY < smallestRowY) {
        return true;
    }
    // Every row lies inside when the smallest and the largest y do.
    const long long low = smallestRowY;
    const long long high = largestRowY;
    return inside(low) && inside(low + dy) && inside(high) && inside(high + dy) && unclamped(largestRowEnd) &&
           unclamped(largestRowEnd + dy);
}

// ----- CFormedText -------------------------------------------------------------

CFormedText::CFormedText(HDC dc, CFormatedText* formatedText) : text(formatedText), dc(dc)
{
    KV_ASSERT(formatedText != nullptr);
    SyncParagraphs();
    text->Advise(this, 1);
}

CFormedText::~CFormedText()
{
    text->Unadvise(this);
    ReleaseParagraphs();
    fonts.reset();
    region.FreeBuffer();
}

void CFormedText::SetText(CFormatedText* formatedText)
{
    KV_ASSERT(formatedText != nullptr);
    text->Unadvise(this);
    ReleaseParagraphs();
    text = formatedText;
    text->Advise(this, 1);
    SyncParagraphs();
    InvalidateAll();
}

void CFormedText::SetRegion(const CRegion& newRegion)
{
    region = newRegion;
    InvalidateAll();
}

void CFormedText::InvalidateAll()
{
    fullLayoutNeeded = true;
    Invalidate();
}

bool CFormedText::IsMultiline() const
{
    return (text->GetTextFormatValues().GetAttributes() & TextAttributeMultiline) != 0;
}

void CFormedText::EnsureFormed()
{
    if (!formed) {
        Form();
    }
}

const CFormedPargraphs& CFormedText::GetParagraphs()
{
    EnsureFormed();
    return paragraphs;
}

void CFormedText::GetOccupiedRegion(CRegion& occupied)
{
    EnsureFormed();
    occupied.DeleteAll();
    for (const KV::CPtr<CFormedPargraph>& paragraph : paragraphs) {
        for (const CFormatRow* row = paragraph->GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
            const KV::CRect rect(row->GetX(), row->GetY(), clampToInt(static_cast<long long>(row->GetX()) + row->GetWidth()),
                clampToInt(static_cast<long long>(row->GetY()) + row->GetHeight()));
            UniteRegionWithRect(rect, occupied, occupied);
        }
    }
}

void CFormedText::OnFormatedTextFormatChanged(CFormatedText* changed)
{
    // The whole-text format reaches every row (the multiline flag also decides
    // how many paragraphs are laid out, which the next Form takes up). The
    // laid-out paragraphs that callers may hold are kept and formed in place.
    InvalidateAll();
}

void CFormedText::OnFormatedTextChanged(CFormatedText* changed)
{
    // The laid-out paragraphs of changed paragraphs have marked themselves
    // already (they hear their paragraph before the text does); paragraphs
    // added or removed are found by the next Form. Nothing here may cost
    // more than a step: a format change of the whole text tells this once
    // per character.
    Invalidate();
}

void CFormedText::SyncParagraphs()
{
    KV_ASSERT(text != nullptr);
    const CFormatedParagraphs& source = text->GetParagraphs();
    const int count = LaidOutParagraphCount();
    const int old = paragraphs.Size();
    KV_ASSERT(static_cast<int>(sources.size()) == old);
    // Paragraphs inserted or removed lie between a common beginning and a
    // common end; only there are laid-out paragraphs looked up. The scans read
    // two arrays of pointers, not the paragraphs themselves.
    int head = 0;
    while (head < count && head < old && sources[static_cast<std::size_t>(head)] == source[head].Ptr()) {
        ++head;
    }
    int tail = 0;
    while (tail < count - head && tail < old - head &&
           sources[static_cast<std::size_t>(old - 1 - tail)] == source[count - 1 - tail].Ptr()) {
        ++tail;
    }
    if (head + tail != count || head + tail != old) {
        std::unordered_map<const CFormatedParagraph*, KV::CPtr<CFormedPargraph>> left;
        for (int i = head; i < old - tail; ++i) {
            left.emplace(paragraphs[i]->GetParagraph(), paragraphs[i]);
        }
        CFormedPargraphs middle;
        for (int i = head; i < count - tail; ++i) {
            const auto found = left.find(source[i].Ptr());
            if (found != left.end()) {
                middle.Add(found->second);
                left.erase(found);
            } else {
                middle.Add(KV::CPtr<CFormedPargraph>(new CFormedPargraph(this, source[i].Ptr(), i)));
            }
        }
        // Callers may still hold a dropped paragraph; it must not reach back into us.
        for (const auto& dropped : left) {
            dropped.second->Detach();
        }
        paragraphs.DeleteAt(head, old - tail - head);
        paragraphs.InsertAt(head, middle);
        sources.resize(static_cast<std::size_t>(count));
        for (int i = head; i < count; ++i) {
            sources[static_cast<std::size_t>(i)] = source[i].Ptr();
            paragraphs[i]->index = i;
        }
        // From the first paragraph inserted, or the one after those removed.
        NoteChangedRange(head, std::max(head, count - tail - 1));
    }
    KV_ASSERT(paragraphs.Size() == count);
    // A changed paragraph gets a new laid-out paragraph: callers may still
    // hold the old one's rows.
    for (const KV::CPtr<CFormedPargraph>& changed : changedParagraphs) {
        const int i = changed->index;
        if (changed->owner == this && i < count && paragraphs[i].Ptr() == changed.Ptr()) {
            changed->Detach();
            paragraphs[i] = new CFormedPargraph(this, source[i].Ptr(), i);
            NoteChangedRange(i, i);
        }
    }
    changedParagraphs.clear();
}

void CFormedText::NoteChangedRange(int first, int last)
{
    changedFirst = std::min(changedFirst, first);
    changedLast = std::max(changedLast, last);
}

int CFormedText::LaidOutParagraphCount() const
{
    const int count = text->GetParagraphs().Size();
    return IsMultiline() ? count : std::min(1, count);
}

void CFormedText::ReleaseParagraphs()
{
    // Callers may still hold a paragraph; it must not reach back into us.
    for (const KV::CPtr<CFormedPargraph>& paragraph : paragraphs) {
        paragraph->Detach();
    }
    paragraphs.FreeBuffer();
    sources.clear();
    changedParagraphs.clear();
}

void CFormedText::Form()
{
    KV_ASSERT(text != nullptr);
    SyncParagraphs();
    const int alignment = text->GetTextFormatValues().GetVerticalAlignment();
    // Aligning in several rectangles forms the whole text again at other
    // starts (SearchAlignedStart): there only a full layout is the same.
    const bool incremental = !fullLayoutNeeded && fonts != nullptr && (alignment == TVA_Top || region.Size() == 1);
    // A pass that fails half-way leaves a layout only a full one can mend.
    fullLayoutNeeded = true;
    if (incremental) {
        // Rows are formed where the text starts at 0; the alignment moved
        // them afterwards, exactly (else the layout would be full).
        if (alignShift != 0) {
            ShiftParagraphs(-static_cast<long long>(alignShift));
            alignShift = 0;
        }
        FormChangedParagraphs();
    } else {
        fonts = std::make_unique<CFormatedTextFontsHolder>(dc, 1, 1, TO_LeftToRight);
        alignShift = 0;
        FormParagraphs(0);
    }
    changedFirst = INT_MAX;
    changedLast = -1;
    const bool exact = AlignVertically(alignment);
    // The cache knows characters by address: safe within one pass only. Its
    // fonts stay, for the runs of the paragraphs kept.
    fonts->ForgetCharacters();
    fullLayoutNeeded = !exact;
    formed = true;
}

void CFormedText::FormParagraphs(int startY)
{
    for (int i = 0; i < paragraphs.Size(); ++i) {
        CFormedPargraph& paragraph = *paragraphs[i];
        paragraph.top = i == 0 ? startY : paragraphs[i - 1]->bottom;
        paragraph.formed = false;
        paragraph.Form();
    }
}

// Above the first changed paragraph nothing moves. Past the last one, the
// first paragraph that keeps its top and whose paragraph before was not
// formed anew ends the walk: it, and so every one after it, is as it was.
void CFormedText::FormChangedParagraphs()
{
    if (changedFirst >= paragraphs.Size() || changedFirst > changedLast) {
        return;
    }
    const KV::CRect box = GetRegionBoundingRect(region);
    const bool oneRectangle = region.Size() == 1;
    const int first = std::max(changedFirst, 0);
    unsigned long long previousGeneration = first == 0 ? 0 : paragraphs[first - 1]->generation;
    for (int i = first; i < paragraphs.Size(); ++i) {
        CFormedPargraph& paragraph = *paragraphs[i];
        const int top = i == 0 ? 0 : paragraphs[i - 1]->bottom;
        bool form = !paragraph.formed || (paragraph.readsPreviousParagraph && paragraph.previousGeneration != previousGeneration);
        if (!form && i > changedLast && paragraph.top == top) {
            break;
        }
        if (!form && paragraph.top != top) {
            const long long dy = static_cast<long long>(top) - paragraph.top;
            form = !oneRectangle || !paragraph.CanMoveInside(box, dy);
            if (!form) {
                paragraph.Shift(static_cast<int>(dy));
            }
        }
        if (form) {
            paragraph.top = top;
            paragraph.formed = false;
            paragraph.Form();
        }
        previousGeneration = paragraph.generation;
    }
}

bool CFormedText::AlignVertically(int alignment)
{
    if (alignment == TVA_Top) {
        return true;
    }
    KV_ASSERT(alignment == TVA_Center || alignment == TVA_Bottom);
    if (paragraphs.IsEmpty()) {
        return true;
    }
    if (region.Size() > 1) {
        SearchAlignedStart(alignment);
        return true;
    }
    const long long firstTop = paragraphs[0]->top;
    const long long free = static_cast<long long>(GetRegionBoundingRect(region).bottom) - paragraphs.Last()->bottom;
    const long long dy = alignment == TVA_Center ? ceilHalf(free + firstTop) - firstTop : free;
    alignShift = clampToInt(dy);
    return ShiftParagraphs(dy) && alignShift == dy;
}

bool CFormedText::ShiftParagraphs(long long dy)
{
    bool exact = true;
    for (const KV::CPtr<CFormedPargraph>& paragraph : paragraphs) {
        exact = paragraph->Shift(clampToInt(dy)) && exact;
    }
    return exact;
}

// In a region of several rectangles the rows take other widths at other
// heights, so the text cannot simply be moved: it is formed again from a
// lower start until the space left below (centred: below minus above) is at
// most 2. The smallest such start is searched between the present start and
// one that certainly fits (the text is never shorter than nothing), probing
// where the text's last height predicts the answer and halving the range
// every other step, so that even a region 2147483647 units high takes a few
// dozen layouts at most, not one per unit.
void CFormedText::SearchAlignedStart(int alignment)
{
    const bool center = alignment == TVA_Center;
    const long long regionBottom = GetRegionBoundingRect(region).bottom;
    auto spaceLeft = [&](long long start) {
        const long long below = regionBottom - paragraphs.Last()->bottom;
        return center ? below - start : below;
    };
    auto predictedStart = [&](long long textHeight) {
        return center ? ceilHalf(regionBottom - 2 - textHeight) : regionBottom - 2 - textHeight;
    };
    long long low = paragraphs[0]->top;
    if (spaceLeft(low) <= 2) {
        return;
    }
    long long high = center ? ceilHalf(regionBottom - 2) : regionBottom - 2;
    high = std::min<long long>(std::max(high, low + 1), INT_MAX);
    long long formedAt = low;
    long long textHeight = paragraphs.Last()->bottom - low;
    bool predict = true;
    while (high - low > 1) {
        const long long range = high - low;
        const long long probe = predict ? std::clamp(predictedStart(textHeight), low + 1, high - 1) : low + range / 2;
        FormParagraphs(static_cast<int>(probe));
        formedAt = probe;
        textHeight = paragraphs.Last()->bottom - probe;
        (spaceLeft(probe) <= 2 ? high : low) = probe;
        predict = !predict || (high - low) * 2 <= range;
    }
    if (formedAt != high) {
        FormParagraphs(static_cast<int>(high));
    }
}
