// The paragraph former (see the header): items, shaping and placing of one
// item, then breaking rows, placing them in the region and ordering their runs.
#include "TextLayout/ParagraphFormer.h"

#include "Shared/GDITools.h"
#include "lang/Unicode.h"
#include "win/WinFontFallback.h"

#include "kv/Errors.h"
#include "kv/Rational.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

namespace {

// The most characters one itemizing call takes; longer paragraphs are
// itemized in pieces of at most this length.
constexpr int MaxItemizeLength = 0x8000;

// The longest item formed whole. An item cut at the end of a row is shaped
// again from the cut, so a long item would cost its length once per row.
constexpr int MaxFormedItemLength = 512;

int clampedToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Raises the failure of a shaping call.
void checkScriptResult(HRESULT result)
{
    if (!FAILED(result)) {
        return;
    }
    if (result == E_OUTOFMEMORY) {
        throw KV::CMemoryException();
    }
    KV::GenerateCheckHRESULT(result);
}

// Hundredths of a point in device units at a resolution (see ToDeviceUnits).
int deviceUnits(int dpi, long long hundredthsOfPoint)
{
    const double x = static_cast<double>(dpi) * static_cast<double>(hundredthsOfPoint) / 7200.0;
    if (x > 0 && x < 1) {
        return 1;
    }
    if (x < 0 && x > -1) {
        return -1;
    }
    return KV::Round(x);
}

// Letters and digits as the character classes of the language layer see them:
// strong letters of either direction, European and Arabic digits.
bool isLetter(char16_t c)
{
    const Unicode::TBidirectionalCategory category = Unicode::GetBidiCategory(c);
    return category == Unicode::BC_L || category == Unicode::BC_R || category == Unicode::BC_AL;
}

bool isDigit(char16_t c)
{
    const Unicode::TBidirectionalCategory category = Unicode::GetBidiCategory(c);
    return category == Unicode::BC_EN || category == Unicode::BC_AN;
}

// Colours are the same when their values and their kinds are.
bool sameColor(const CColorInfo* a, const CColorInfo* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return typeid(*a) == typeid(*b) && a->GetStoredValue() == b->GetStoredValue();
}

constexpr char16_t SoftHyphen = 0x00AD;

// The glyphs of a shaped item that are the face's missing-glyph box.
int missingGlyphs(const CShapedItem& item, int count)
{
    int missing = 0;
    for (int g = 0; g < count; ++g) {
        const std::size_t k = static_cast<std::size_t>(g);
        if (item.glyphs[k] == 0 && item.visualAttributes[k].fZeroWidth == 0) {
            ++missing;
        }
    }
    return missing;
}

// A soft hyphen shows only where a row breaks at it; elsewhere its cluster
// keeps its place for the caret but has no glyph and no width.
bool isSoftHyphen(const CShapedItem& item, const CShapedItem::CCluster& cluster)
{
    return item.text[cluster.character] == SoftHyphen;
}

bool sameAnalysis(const SCRIPT_ANALYSIS& a, const SCRIPT_ANALYSIS& b)
{
    return std::memcmp(&a, &b, sizeof(SCRIPT_ANALYSIS)) == 0;
}

// The same but for the link flags of the two ends.
bool sameAnalysisButLinks(SCRIPT_ANALYSIS a, SCRIPT_ANALYSIS b)
{
    a.fLinkBefore = 0;
    a.fLinkAfter = 0;
    b.fLinkBefore = 0;
    b.fLinkAfter = 0;
    return sameAnalysis(a, b);
}

} // namespace

HRESULT CallWithGrowingBuffer(int capacity, const std::function<HRESULT(int)>& call)
{
    KV_ASSERT(capacity > 0);
    for (int attempt = 0;; ++attempt) {
        const HRESULT result = call(capacity);
        if (result != E_OUTOFMEMORY) {
            return result;
        }
        // A shaper that keeps asking for more is not short of room but
        // broken: give up rather than double without end.
        if (attempt == MaxBufferDoublings || capacity > INT_MAX / 2) {
            KV::GenerateCheck(KV::CError("ERR_TEXT_SHAPING_BUFFER"), KV::UnicodeStr(capacity));
        }
        capacity *= 2;
    }
}

int ToDeviceUnits(HDC dc, int hundredthsOfPoint)
{
    return deviceUnits(GetDeviceVerticalDpi(dc), hundredthsOfPoint);
}

bool IsLetterDigitBoundary(const KV::CUnicodeString& text, int position)
{
    KV_ASSERT(position >= 0 && position < text.Length());
    if (position == 0) {
        return false;
    }
    const char16_t before = text[position - 1];
    const char16_t at = text[position];
    return (isLetter(before) && isDigit(at)) || (isDigit(before) && isLetter(at));
}

bool CParagraphFormer::IsSameFormat(const ICharFormatInfo* a, const ICharFormatInfo* b)
{
    KV_ASSERT(a != nullptr && b != nullptr);
    if (a == b) {
        return true;
    }
    // The style bits live in the attribute word.
    return a->GetAttributes() == b->GetAttributes() && sameColor(a->GetColor(), b->GetColor()) &&
           a->GetFontName() == b->GetFontName() && a->GetRaising() == b->GetRaising() && a->GetScale() == b->GetScale() &&
           a->GetFontSize() == b->GetFontSize() && a->GetSpacing() == b->GetSpacing();
}

CParagraphFormer::CParagraphFormer(CFormedPargraph* paragraph, HDC dc)
    : paragraph(paragraph), owner(paragraph->GetOwner()), dc(dc), dpi(GetDeviceVerticalDpi(dc))
{
    KV_ASSERT(owner != nullptr);
}

const IParagraphFormatInfo& CParagraphFormer::ParagraphFormat() const
{
    return paragraph->GetParagraph()->GetParagraphFormatValues();
}

int CParagraphFormer::ToDevice(long long hundredthsOfPoint) const
{
    return deviceUnits(dpi, hundredthsOfPoint);
}

// ----- The paragraph -----------------------------------------------------------

void CParagraphFormer::FormParagraph(const CFormatedChars& paragraphChars)
{
    // The paragraph's own array: it does not change while it is formed.
    characters = &paragraphChars;
    const int length = paragraphChars.Size();
    text = KV::CUnicodeString();
    if (length > 0) {
        char16_t* units = text.GetBuffer(length);
        for (int i = 0; i < length; ++i) {
            units[i] = paragraphChars[i]->GetCode();
        }
        text.ReleaseBuffer(length);
    }
    const IParagraphFormatInfo& format = ParagraphFormat();
    lineSpacing = format.GetLineSpacing();
    paragraph->bottom = clampedToInt(static_cast<long long>(paragraph->top) + ToDevice(format.GetBeforeSpacing()));
    NewRow();
    rowEndsInsideWord = false;
    rowBeginsInsideWord = false;
    lastSoftBreak = -1;
    rowRestarted = false;
    firstItemOfRow = 0;
    keptValid = false;
    // Paragraphs of any length are formed: itemizing takes long ones in
    // pieces, so that no text vanishes from the screen, print or export.
    if (!text.IsEmpty()) {
        FormItems();
    }
    if (currentRow->height == 0) {
        if (!CopyPreviousRowMetrics()) {
            SetDefaultRowMetrics();
        }
        paragraph->bottom = clampedToInt(static_cast<long long>(paragraph->bottom) + currentRow->height);
    }
    paragraph->bottom = clampedToInt(static_cast<long long>(paragraph->bottom) + ToDevice(format.GetAfterSpacing()));
    paragraph->charStops.Include(text.Length());
    paragraph->wordStops.Include(text.Length());
}

void CParagraphFormer::NewRow()
{
    rowMetrics = CRowMetrics();
    currentRow = new CFormatRow(0, paragraph->bottom);
    paragraph->rows.AddTail(currentRow);
}

const CFormatRow* CParagraphFormer::FindPreviousRow(const CFormedPargraph** holder) const
{
    const CFormatRow* previous = currentRow->GetPrev();
    if (previous != nullptr && previous->height > 0) {
        *holder = paragraph;
        return previous;
    }
    const CFormedPargraphs& all = owner->paragraphs;
    KV_ASSERT(paragraph->GetIndex() < all.Size() && all[paragraph->GetIndex()].Ptr() == paragraph);
    // The laid-out text forms this paragraph again when the earlier one changes.
    paragraph->readsPreviousParagraph = true;
    for (int i = paragraph->GetIndex() - 1; i >= 0; --i) {
        const CFormatRow* last = all[i]->rows.GetLast();
        if (last != nullptr && last->height > 0) {
            *holder = all[i].Ptr();
            return last;
        }
    }
    return nullptr;
}

bool CParagraphFormer::CopyPreviousRowMetrics()
{
    const CFormedPargraph* holder = nullptr;
    const CFormatRow* previous = FindPreviousRow(&holder);
    if (previous == nullptr) {
        return false;
    }
    currentRow->height = previous->height;
    currentRow->descentPart = previous->descentPart;
    currentRow->ascentPart = previous->ascentPart;
    currentRow->leadingPart = previous->leadingPart;
    return true;
}

// Measured on the default character format itself rather than on a
// temporary character: the font cache knows characters by address, and a
// character that is gone could leave its address to another one.
void CParagraphFormer::SetDefaultRowMetrics()
{
    const KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    const LOGFONTW log = MakeLogFont(dc, *format, TO_LeftToRight, 1, 1);
    WEX::CFont font;
    if (!font.CreateFontIndirectW(&log)) {
        throw KV::CMemoryException();
    }
    currentRow->SetFontMetrics(lineSpacing, font, dc);
}

// ----- Items ---------------------------------------------------------------------

void CParagraphFormer::FormItems()
{
    Itemize();
    SplitItemsByFormat();
    CheckItems();
    SplitItemsByFace();
    SplitLongItems();
    rowBreakPending = false;
    for (currentItem = 0; currentItem < ItemCount(); ++currentItem) {
        // A cut item moved the current item back: the loop step forms the
        // shortened item, or the row's first item after a restart, next.
        if (ItemLength(currentItem) > 0 && !FormItem()) {
            continue;
        }
        if (rowBreakPending) {
            FinishRow(false);
            NewRow();
            rowBreakPending = false;
        }
    }
    KV_ASSERT(!rowBreakPending);
    FinishRow(true);
    items.clear();
}

void CParagraphFormer::Itemize()
{
    items.clear();
    for (int start = 0; start < text.Length();) {
        const int end = ChunkEnd(start);
        ItemizeChunk(start, end);
        start = end;
    }
    items.push_back(CItem{text.Length(), SCRIPT_ANALYSIS{}});
}

// Where the piece of text that begins at start ends: the text's end when the
// rest is short enough, else after the last space in the second half of the
// longest piece, so that no word is split, else at the longest piece's end
// (never between the halves of a surrogate pair).
int CParagraphFormer::ChunkEnd(int start) const
{
    if (text.Length() - start <= MaxItemizeLength) {
        return text.Length();
    }
    const int end = start + MaxItemizeLength;
    for (int k = end; k > start + MaxItemizeLength / 2; --k) {
        if (text[k - 1] == u' ') {
            return k;
        }
    }
    const bool insidePair = text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF && text[end] >= 0xDC00 && text[end] <= 0xDFFF;
    return insidePair ? end - 1 : end;
}

void CParagraphFormer::ItemizeChunk(int start, int end)
{
    SCRIPT_CONTROL control{};
    control.uDefaultLanguage = LANG_SYSTEM_DEFAULT;
    SCRIPT_STATE state{};
    checkScriptResult(ScriptApplyDigitSubstitution(nullptr, &control, &state));
    const int length = end - start;
    std::vector<SCRIPT_ITEM> found;
    int count = 0;
    checkScriptResult(CallWithGrowingBuffer(length + 1, [&](int capacity) {
        found.resize(static_cast<std::size_t>(capacity));
        return ScriptItemize(text.Ptr() + start, length, capacity, &control, &state, found.data(), &count);
    }));
    KV_ASSERT(count >= 1);
    for (int i = 0; i < count; ++i) {
        items.push_back(CItem{start + found[static_cast<std::size_t>(i)].iCharPos, found[static_cast<std::size_t>(i)].a});
    }
}

void CParagraphFormer::SplitItemsByFormat()
{
    std::vector<CItem> pieces;
    pieces.reserve(items.size());
    for (int i = 0; i < ItemCount(); ++i) {
        const CItem& item = items[static_cast<std::size_t>(i)];
        const int end = items[static_cast<std::size_t>(i) + 1].start;
        const ICharFormatInfo* format = (*characters)[item.start]->GetCharFormat();
        pieces.push_back(item);
        for (int c = item.start + 1; c < end; ++c) {
            const ICharFormatInfo* next = (*characters)[c]->GetCharFormat();
            if (!IsSameFormat(format, next)) {
                pieces.push_back(CItem{c, item.analysis});
                format = next;
            }
        }
    }
    pieces.push_back(items.back());
    items.swap(pieces);
}

// Items of scripts whose clusters may be invalid are checked: text that needs
// no complex processing loses its script. An item the shaper calls invalid (a
// mark without a base) is shaped with the undefined script rather than
// leaving the whole paragraph empty, so that no text vanishes from the
// screen, print or export.
void CParagraphFormer::CheckItems()
{
    const SCRIPT_PROPERTIES** properties = nullptr;
    int scriptCount = 0;
    checkScriptResult(ScriptGetProperties(&properties, &scriptCount));
    std::vector<SCRIPT_LOGATTR> breaks;
    for (int i = 0; i < ItemCount(); ++i) {
        CItem& item = items[static_cast<std::size_t>(i)];
        const int length = ItemLength(i);
        const WCHAR* itemText = text.Ptr() + item.start;
        KV_ASSERT(static_cast<int>(item.analysis.eScript) < scriptCount);
        if (properties[item.analysis.eScript]->fInvalidLogClust != 0 && ScriptIsComplex(itemText, length, SIC_COMPLEX) == S_FALSE) {
            item.analysis.eScript = 0;
        }
        // Only scripts that build clusters have invalid ones.
        if (properties[item.analysis.eScript]->fInvalidLogClust == 0) {
            continue;
        }
        breaks.assign(static_cast<std::size_t>(length), SCRIPT_LOGATTR{});
        checkScriptResult(ScriptBreak(itemText, length, &item.analysis, breaks.data()));
        if (std::any_of(breaks.begin(), breaks.end(), [](const SCRIPT_LOGATTR& a) { return a.fInvalid != 0; })) {
            item.analysis.eScript = 0;
        }
    }
}

// Only the characters an item's face lacks are set in another face: the item
// is cut where the face that draws its clusters changes (a symbol amid words
// leaves the words in their face), and each piece keeps the item's analysis.
void CParagraphFormer::SplitItemsByFace()
{
    std::vector<CItem> pieces;
    pieces.reserve(items.size());
    for (int i = 0; i < ItemCount(); ++i) {
        const CItem& item = items[static_cast<std::size_t>(i)];
        WEX::CFont* font = owner->GetFontsHolder()->GetFont((*characters)[item.start].Ptr());
        std::vector<CFaceRun> runs;
        {
            WEX::CGdiObjectSwitcher select(dc, *font);
            runs = GetFaceRunsW(dc, text.Ptr() + item.start, ItemLength(i));
        }
        if (runs.size() <= 1) {
            pieces.push_back(item);
            if (!runs.empty()) {
                pieces.back().face = KV::CUnicodeString(runs[0].family.c_str());
            }
            continue;
        }
        for (std::size_t r = 0; r < runs.size(); ++r) {
            CItem piece{item.start + runs[r].start, item.analysis};
            piece.face = KV::CUnicodeString(runs[r].family.c_str());
            // Faces do not join across their boundary.
            if (r > 0) {
                piece.analysis.fLinkBefore = 0;
            }
            if (r + 1 < runs.size()) {
                piece.analysis.fLinkAfter = 0;
            }
            pieces.push_back(piece);
        }
    }
    pieces.push_back(items.back());
    items.swap(pieces);
}

// Long items are formed in pieces of at most MaxFormedItemLength characters,
// so that the cost of forming stays in proportion to the text's length. A
// piece ends where a row could end (a soft break), else at a cluster boundary
// inside a word, whose two sides are then shaped as joining; its first
// character keeps the breaks it had in the whole item.
void CParagraphFormer::SplitLongItems()
{
    std::vector<CItem> pieces;
    pieces.reserve(items.size());
    std::vector<SCRIPT_LOGATTR> breaks;
    for (int i = 0; i < ItemCount(); ++i) {
        const CItem& item = items[static_cast<std::size_t>(i)];
        const int length = ItemLength(i);
        pieces.push_back(item);
        if (length <= MaxFormedItemLength) {
            continue;
        }
        breaks.assign(static_cast<std::size_t>(length), SCRIPT_LOGATTR{});
        checkScriptResult(ScriptBreak(text.Ptr() + item.start, length, &item.analysis, breaks.data()));
        for (int start = 0; length - start > MaxFormedItemLength;) {
            const int end = PieceEnd(breaks, start);
            if (end < 0) {
                break;
            }
            const SCRIPT_LOGATTR& first = breaks[static_cast<std::size_t>(end)];
            CItem piece{item.start + end, item.analysis, true, first.fSoftBreak != 0, first.fWordStop != 0, item.face};
            if (first.fSoftBreak == 0) {
                pieces.back().analysis.fLinkAfter = 1;
                piece.analysis.fLinkBefore = 1;
            }
            pieces.push_back(piece);
            start = end;
        }
    }
    pieces.push_back(items.back());
    items.swap(pieces);
}

// The end of the piece that begins at start (item-relative): the last soft
// break, else the last character stop, in the second half of the longest
// piece; -1 when there is neither.
int CParagraphFormer::PieceEnd(const std::vector<SCRIPT_LOGATTR>& breaks, int start) const
{
    const int last = start + MaxFormedItemLength;
    const int first = start + MaxFormedItemLength / 2;
    for (int p = last; p > first; --p) {
        if (breaks[static_cast<std::size_t>(p)].fSoftBreak != 0) {
            return p;
        }
    }
    for (int p = last; p > first; --p) {
        if (breaks[static_cast<std::size_t>(p)].fCharStop != 0) {
            return p;
        }
    }
    return -1;
}

// ----- One item ------------------------------------------------------------------

int CShapedItem::ClusterAt(int character) const
{
    const auto found = std::lower_bound(clusters.begin(), clusters.end(), character,
        [](const CCluster& cluster, int value) { return cluster.character < value; });
    return found != clusters.end() && found->character == character ? static_cast<int>(found - clusters.begin()) : -1;
}

// An item is shaped once. A row that ends inside it is cut there, and the
// cut's two sides are formed as items of their own: they take the glyphs of
// the shaped item where the shaper says the text may be cut (else they are
// shaped anew), so that a long item costs its length once, not once per row.
bool CParagraphFormer::FormItem()
{
    const CItem& source = items[static_cast<std::size_t>(currentItem)];
    const int length = ItemLength(currentItem);
    KV_ASSERT(length >= 1);
    SCRIPT_ANALYSIS analysis = source.analysis;
    // Glyphs on both sides of a cut inside a word keep their joining forms.
    if (rowEndsInsideWord) {
        analysis.fLinkAfter = 1;
    }
    if (rowBeginsInsideWord && currentRow->runs.IsEmpty()) {
        analysis.fLinkBefore = 1;
    }
    const int end = source.start + length;
    const bool insideKept = keptValid && kept.start <= source.start && end <= kept.start + kept.Length();
    // The characters of a part of text that needs no complex processing need
    // none either.
    const bool plainAsKept = insideKept && kept.requested.eScript == 0 && sameAnalysisButLinks(kept.requested, [&] {
        SCRIPT_ANALYSIS plain = analysis;
        plain.eScript = 0;
        return plain;
    }());
    if (plainAsKept || ScriptIsComplex(text.Ptr() + source.start, length, SIC_COMPLEX) == S_FALSE) {
        analysis.eScript = 0;
    }
    WEX::CFont* font = owner->GetFontsHolder()->GetFont((*characters)[source.start].Ptr(), source.face);
    CItemPart part;
    if (!insideKept || !TakePart(kept, source.start, length, analysis, font, part)) {
        // A part that may not take the kept item's glyphs leaves it kept for
        // the parts after it.
        CShapedItem& shaped = insideKept ? single : kept;
        ShapeItem(shaped, source.start, length, analysis, font, source.face);
        keptValid = keptValid || &shaped == &kept;
        part = CItemPart{&shaped, 0, length, source.start, shaped.analysis, 0, static_cast<int>(shaped.clusters.size()),
            shaped.breaks[0]};
    }
    // The first character: a row may end before it only when the row holds
    // text already, and neither a break nor a word starts between a letter
    // and a digit that itemizing happened to separate.
    const bool letterDigit = IsLetterDigitBoundary(text, source.start);
    const bool rowHasRun = !currentRow->runs.IsEmpty();
    const bool softBreak = source.piece ? source.softBreak : !letterDigit;
    const bool wordStop = source.piece ? source.wordStop : !letterDigit;
    part.firstBreak.fSoftBreak = rowHasRun && softBreak ? 1 : 0;
    part.firstBreak.fWordStop = wordStop && !(rowBeginsInsideWord && !rowHasRun) ? 1 : 0;
    MarkFirstStops(part);
    const int cut = FindBreak(part);
    if (cut < 0 || (cut == length - 1 && part.Break(cut).fWhiteSpace != 0)) {
        PlaceItem(part);
        return true;
    }
    SplitItem(part, cut);
    return false;
}

bool CParagraphFormer::TakePart(
    const CShapedItem& shaped, int start, int length, const SCRIPT_ANALYSIS& analysis, WEX::CFont* font, CItemPart& part) const
{
    if (!shaped.divisible || shaped.formatFont != font || !sameAnalysisButLinks(shaped.requested, analysis)) {
        return false;
    }
    const int offset = start - shaped.start;
    const int end = offset + length;
    const int firstCluster = shaped.ClusterAt(offset);
    const int endCluster = end == shaped.Length() ? static_cast<int>(shaped.clusters.size()) : shaped.ClusterAt(end);
    if (firstCluster < 0 || endCluster < 0) {
        return false;
    }
    // Mapped characters do not join. Shaped ones: an end the shaped item
    // shares keeps its joining; a cut ends with no joining, where the
    // shaper says the glyphs of the two sides are those of the whole.
    if (analysis.eScript != 0) {
        const bool startFits = offset == 0 ? analysis.fLinkBefore == shaped.requested.fLinkBefore
                                           : analysis.fLinkBefore == 0 && SafeToCutAt(shaped, firstCluster);
        const bool endFits = end == shaped.Length() ? analysis.fLinkAfter == shaped.requested.fLinkAfter
                                                    : analysis.fLinkAfter == 0 && SafeToCutAt(shaped, endCluster);
        if (!startFits || !endFits) {
            return false;
        }
    }
    part = CItemPart{&shaped, offset, length, start, analysis, firstCluster, endCluster,
        shaped.breaks[static_cast<std::size_t>(offset)]};
    return true;
}

bool CParagraphFormer::SafeToCutAt(const CShapedItem& shaped, int cluster) const
{
    const CShapedItem::CCluster& at = shaped.clusters[static_cast<std::size_t>(cluster)];
    for (int g = at.firstGlyph; g <= at.lastGlyph; ++g) {
        if (shaped.unsafeToBreak[static_cast<std::size_t>(g)] != 0) {
            return false;
        }
    }
    return true;
}

void CParagraphFormer::ShapeItem(CShapedItem& item, int start, int length, const SCRIPT_ANALYSIS& analysis, WEX::CFont* font,
    const KV::CUnicodeString& face)
{
    item.start = start;
    item.requested = analysis;
    item.analysis = analysis;
    item.text = text.Mid(start, length);
    item.formatFont = font;
    item.font = CachedFontOf(font, face);
    WEX::CGdiObjectSwitcher select(dc, *font);
    BreakItem(item);
    MarkStops(item);
    Shape(item);
    Place(item);
    FindClusters(item);
    ComputeSpacing(item);
}

// Items of one font share its shaping cache (which keeps what the face maps
// and measures), rather than each making its own.
CCachedFont* CParagraphFormer::CachedFontOf(WEX::CFont* font, const KV::CUnicodeString& face)
{
    for (const auto& [known, cached] : cachedFonts) {
        if (known == font && cached->GetFallbackFace() == face) {
            return cached.Ptr();
        }
    }
    cachedFonts.emplace_back(font, KV::CPtr<CCachedFont>(new CCachedFont(font, face)));
    return cachedFonts.back().second.Ptr();
}

void CParagraphFormer::BreakItem(CShapedItem& item)
{
    const int length = item.Length();
    item.breaks.assign(static_cast<std::size_t>(length), SCRIPT_LOGATTR{});
    checkScriptResult(ScriptBreak(item.text.Ptr(), length, &item.analysis, item.breaks.data()));
    AdjustBreaks(item);
}

// Breaks and word stops only fall on cluster boundaries: one met inside a
// cluster moves to the cluster's end.
void CParagraphFormer::AdjustBreaks(CShapedItem& item)
{
    bool softBreak = false;
    bool wordStop = false;
    for (SCRIPT_LOGATTR& attribute : item.breaks) {
        if (attribute.fCharStop == 0) {
            softBreak = softBreak || attribute.fSoftBreak != 0;
            wordStop = wordStop || attribute.fWordStop != 0;
            attribute.fSoftBreak = 0;
            attribute.fWordStop = 0;
            continue;
        }
        if (softBreak) {
            attribute.fSoftBreak = 1;
        }
        if (wordStop) {
            attribute.fWordStop = 1;
        }
        softBreak = false;
        wordStop = false;
    }
}

// The stops inside a shaped item; those of the first character of each part
// formed are the row's (MarkFirstStops).
void CParagraphFormer::MarkStops(const CShapedItem& item)
{
    for (int i = 1; i < item.Length(); ++i) {
        const SCRIPT_LOGATTR& attribute = item.breaks[static_cast<std::size_t>(i)];
        if (attribute.fCharStop != 0) {
            paragraph->charStops.Include(item.start + i);
        }
        if (attribute.fWordStop != 0) {
            paragraph->wordStops.Include(item.start + i);
        }
    }
}

void CParagraphFormer::MarkFirstStops(const CItemPart& part)
{
    if (part.firstBreak.fCharStop != 0) {
        paragraph->charStops.Include(part.start);
    }
    if (part.firstBreak.fWordStop != 0) {
        paragraph->wordStops.Include(part.start);
    }
}

void CParagraphFormer::Shape(CShapedItem& item)
{
    const int length = item.Length();
    std::vector<WORD> logicalClusters(static_cast<std::size_t>(length));
    int count = 0;
    const auto shape = [&](int capacity) {
        item.glyphs.resize(static_cast<std::size_t>(capacity));
        item.visualAttributes.resize(static_cast<std::size_t>(capacity));
        return ScriptShape(dc, item.font->GetScriptCache(), item.text.Ptr(), length, capacity, &item.analysis,
            item.glyphs.data(), logicalClusters.data(), item.visualAttributes.data(), &count);
    };
    const int initial = length * 3 / 2 + 16;
    HRESULT result = CallWithGrowingBuffer(initial, shape);
    // A face without the script gives way to the face that has its
    // characters (with the same weight and slant); the run keeps that face
    // so that it is measured, drawn and exported alike.
    if (result == USP_E_SCRIPT_NOT_IN_FONT && item.analysis.eScript != 0 && UseFallbackFace(item)) {
        result = CallWithGrowingBuffer(initial, shape);
    }
    // Without such a face the item shows through the character map.
    if (result == USP_E_SCRIPT_NOT_IN_FONT && item.analysis.eScript != 0) {
        item.analysis.eScript = 0;
        result = CallWithGrowingBuffer(initial, shape);
    }
    checkScriptResult(result);
    // Characters mapped one by one (scripts that need no shaping, as Chinese)
    // or a face that has some letters of a script but not all: missing
    // glyphs too send the item to a face that has them, when it has more.
    const int missing = missingGlyphs(item, count);
    if (missing > 0 && item.font->GetFallbackFace().IsEmpty()) {
        const KV::CPtr<CCachedFont> original = item.font;
        if (UseFallbackFace(item)) {
            result = CallWithGrowingBuffer(initial, shape);
            if (FAILED(result) || missingGlyphs(item, count) >= missing) {
                item.font = original;
                SelectObject(dc, *original->GetFont());
                checkScriptResult(CallWithGrowingBuffer(initial, shape));
            }
        }
    }
    KV_ASSERT(count > 0);
    // Which face a part of the item would be shaped in, and with how many
    // missing glyphs, is only known for the item's format's own face with
    // every glyph present: only such an item lends its glyphs to parts.
    item.divisible = missing == 0 && item.font->GetFallbackFace().IsEmpty() && item.analysis.eScript == item.requested.eScript;
    item.glyphs.resize(static_cast<std::size_t>(count));
    item.visualAttributes.resize(static_cast<std::size_t>(count));
    item.glyphToChar.assign(static_cast<std::size_t>(count), -1);
    for (int i = length - 1; i >= 0; --i) {
        const int glyph = logicalClusters[static_cast<std::size_t>(i)];
        KV_ASSERT(glyph < count);
        item.glyphToChar[static_cast<std::size_t>(glyph)] = i;
    }
    item.unsafeToBreak.assign(static_cast<std::size_t>(count), 1);
    if (item.divisible && FAILED(ScriptGetUnsafeToBreak(item.font->GetScriptCache(), item.glyphs.data(), count, item.unsafeToBreak.data()))) {
        item.divisible = false;
    }
    GetTextMetricsA(dc, &item.metrics);
}

bool CParagraphFormer::UseFallbackFace(CShapedItem& item)
{
    WCHAR face[LF_FACESIZE] = {};
    if (GetFallbackFaceW(dc, item.text.Ptr(), item.Length(), face, LF_FACESIZE) <= 0) {
        return false;
    }
    const KV::CUnicodeString name(face);
    WEX::CFont* font = owner->GetFontsHolder()->GetFont((*characters)[item.start].Ptr(), name);
    item.font = new CCachedFont(font, name);
    // ShapeItem's switcher puts the context's own font back at the end.
    SelectObject(dc, *font);
    return true;
}

void CParagraphFormer::Place(CShapedItem& item)
{
    const int count = static_cast<int>(item.glyphs.size());
    item.advances.assign(static_cast<std::size_t>(count), 0);
    item.offsets.assign(static_cast<std::size_t>(count), GOFFSET{0, 0});
    checkScriptResult(ScriptPlace(dc, item.font->GetScriptCache(), item.glyphs.data(), count, item.visualAttributes.data(),
        &item.analysis, item.advances.data(), item.offsets.data(), nullptr));
}

// A cluster begins at a glyph with the cluster-start attribute whose character
// is a character stop; the glyphs after it in logical order belong to it.
void CParagraphFormer::FindClusters(CShapedItem& item)
{
    const int count = static_cast<int>(item.glyphs.size());
    const bool rightToLeft = item.IsRightToLeft();
    item.clusters.clear();
    for (int k = 0; k < count; ++k) {
        const int glyph = rightToLeft ? count - 1 - k : k;
        const std::size_t g = static_cast<std::size_t>(glyph);
        bool starts = false;
        if (item.visualAttributes[g].fClusterStart != 0) {
            const int character = item.glyphToChar[g];
            KV_ASSERT(character >= 0);
            starts = item.breaks[static_cast<std::size_t>(character)].fCharStop != 0;
        }
        KV_ASSERT(starts || !item.clusters.empty());
        if (starts) {
            item.clusters.push_back(CShapedItem::CCluster{item.glyphToChar[g], glyph, glyph});
        } else if (rightToLeft) {
            item.clusters.back().firstGlyph = glyph;
        } else {
            item.clusters.back().lastGlyph = glyph;
        }
    }
}

void CParagraphFormer::ComputeSpacing(CShapedItem& item)
{
    // Items are split where the format changes: one format for all characters.
    const ICharFormatInfo* format = (*characters)[item.start]->GetCharFormat();
    item.spacing = ToDevice(format->GetSpacing());
    item.raising = ToDevice(format->GetRaising());
}

void CParagraphFormer::PlaceItem(const CItemPart& part)
{
    const CShapedItem& item = *part.item;
    auto* run = new CFormatRun(part.start, part.analysis, item.font.Ptr(), (*characters)[part.start].Ptr(),
        part.offset == 0 && part.length == item.Length() ? item.text : item.text.Mid(part.offset, part.length));
    currentRow->runs.AddTail(run);
    currentRow->ReserveClusters(part.start, part.length);
    // Clusters come in logical order; the run lists them left to right.
    const int count = part.endCluster - part.firstCluster;
    KV_ASSERT(count > 0);
    run->ReserveClusters(count);
    for (int k = 0; k < count; ++k) {
        const int index = part.IsRightToLeft() ? part.endCluster - 1 - k : part.firstCluster + k;
        const CShapedItem::CCluster& shaped = item.clusters[static_cast<std::size_t>(index)];
        CFormatCluster* cluster = run->AddCluster(part.CharacterOf(shaped));
        cluster->spacing = item.spacing;
        cluster->raising = item.raising;
        currentRow->SetCluster(part.start + cluster->index, cluster);
        const int lastGlyph = isSoftHyphen(item, shaped) ? shaped.firstGlyph - 1 : shaped.lastGlyph;
        const int glyphCount = lastGlyph - shaped.firstGlyph + 1;
        if (glyphCount > 0) {
            const std::size_t first = static_cast<std::size_t>(shaped.firstGlyph);
            cluster->glyphs.InsertAt(0, &item.glyphs[first], glyphCount);
            cluster->advances.InsertAt(0, &item.advances[first], glyphCount);
            cluster->offsets.InsertAt(0, &item.offsets[first], glyphCount);
            for (int g = 0; g < glyphCount; ++g) {
                run->width += item.advances[first + static_cast<std::size_t>(g)];
            }
        }
        run->width += cluster->spacing;
    }
    run->UpdateMetrics(dc);
    // The row's metrics grow with the run's, as CFormatRow::UpdateMetrics
    // would give them, without walking every run and cluster of the row
    // again for each item placed (rows of many runs cost their square).
    rowMetrics.descent = std::max(rowMetrics.descent, run->GetDescent());
    rowMetrics.lowering = std::max(rowMetrics.lowering, run->GetLowering());
    rowMetrics.ascent = std::max(rowMetrics.ascent, run->GetAscent() + run->GetRaise());
    rowMetrics.leading = std::max(rowMetrics.leading, run->GetExternalLeading());
    currentRow->descentPart = KV::Round(lineSpacing * rowMetrics.descent) + rowMetrics.lowering;
    currentRow->ascentPart = rowMetrics.ascent;
    currentRow->leadingPart = KV::Round(lineSpacing * rowMetrics.leading);
    currentRow->height = currentRow->ascentPart + currentRow->descentPart + currentRow->leadingPart;
    currentRow->width = clampedToInt(static_cast<long long>(currentRow->width) + run->width);
}

// ----- Breaking rows ---------------------------------------------------------------

// The item-relative position where the current row must end inside the item,
// or -1 when the item fits: the last soft break up to the cluster that
// overflows, else that cluster itself. The first cluster of an item on an
// empty row always stays, so every row holds at least one cluster.
int CParagraphFormer::FindBreak(const CItemPart& part)
{
    const CShapedItem& item = *part.item;
    const TEXTMETRICA& metrics = item.metrics;
    const CRowMetrics row = CurrentRowMetrics();
    const bool rowHasRun = !currentRow->runs.IsEmpty();
    long long sum = 0;
    int low = 0;
    int high = 0;
    int candidate = -1;
    // The available width changes only with the estimated height.
    int widthOfHeight = -1;
    long long available = 0;
    // One format for the item: one spacing and one raising for its clusters.
    low = std::min(low, item.raising);
    high = std::max(high, item.raising);
    for (int k = part.firstCluster; k < part.endCluster; ++k) {
        const CShapedItem::CCluster& cluster = item.clusters[static_cast<std::size_t>(k)];
        const int p = part.CharacterOf(cluster);
        if (part.Break(p).fSoftBreak != 0) {
            candidate = p;
            const int position = part.start + p;
            if (position == lastSoftBreak) {
                lastSoftBreak = -1;
                return p;
            }
            lastSoftBreak = std::max(lastSoftBreak, position);
        }
        const int lastGlyph = isSoftHyphen(item, cluster) ? cluster.firstGlyph - 1 : cluster.lastGlyph;
        for (int g = cluster.firstGlyph; g <= lastGlyph; ++g) {
            sum += item.advances[static_cast<std::size_t>(g)];
        }
        sum += item.spacing;
        const int height = EstimateRowHeight(row, low, high, metrics);
        if (height != widthOfHeight) {
            available = GetAvailableWidth(currentRow->y, height);
            widthOfHeight = height;
        }
        if (currentRow->width + sum > available && (p > 0 || rowHasRun)) {
            return candidate != -1 ? candidate : p;
        }
    }
    return -1;
}

void CParagraphFormer::SplitItem(const CItemPart& part, int position)
{
    int p = position;
    // One space stays at the end of the row.
    if (part.Break(p).fWhiteSpace != 0) {
        ++p;
    }
    // (A break at the item's last character that is white space places the
    // whole item instead.)
    KV_ASSERT(p < part.Length());
    const bool softBreak = part.Break(p).fSoftBreak != 0;
    const int cut = part.start + p;
    // An earlier soft break of this row is better than a cut inside a word:
    // the row is formed again and ends there (FindBreak finds it). Only a
    // break between the row's start and the cut can be reached again: a cut
    // item is shaped anew and may grow (a mark alone gets a base of its own),
    // so the break remembered may lie at or after the cut, and forming the
    // row again would cut at the same place for ever. A row is formed again
    // once at most, so every row ends.
    const int rowStart = items[static_cast<std::size_t>(firstItemOfRow)].start;
    if (!softBreak && lastSoftBreak > rowStart && lastSoftBreak < cut && !rowRestarted) {
        currentRow->Reset();
        rowMetrics = CRowMetrics();
        currentItem = firstItemOfRow - 1;
        rowRestarted = true;
        return;
    }
    lastSoftBreak = -1;
    const std::size_t next = static_cast<std::size_t>(currentItem) + 1;
    if (rowBreakPending && currentItem + 1 < ItemCount() && !items[next].piece &&
        sameAnalysis(items[next].analysis, items[next - 1].analysis) && items[next].face == items[next - 1].face &&
        IsSameFormat((*characters)[items[next].start]->GetCharFormat(), (*characters)[cut]->GetCharFormat())) {
        // The next item is the rest of an earlier cut of this item.
        items[next].start = cut;
    } else {
        // (When a row break is pending and the next item is another one, a
        // new item keeps the characters in an item of their own script and
        // format.) The cut's own joining is decided by the row's word flags.
        CItem rest{cut, items[next - 1].analysis};
        rest.face = items[next - 1].face;
        rest.analysis.fLinkBefore = 0;
        items[next - 1].analysis.fLinkAfter = 0;
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(next), rest);
        rowBreakPending = true;
    }
    if (!softBreak) {
        rowEndsInsideWord = true;
    }
    --currentItem;
}

CParagraphFormer::CRowMetrics CParagraphFormer::CurrentRowMetrics() const
{
    return rowMetrics;
}

// The height CFormatRow::UpdateMetrics would give the row with the clusters
// so far added (their raising between low and high, measured with the font).
int CParagraphFormer::EstimateRowHeight(const CRowMetrics& row, int low, int high, const TEXTMETRICA& metrics) const
{
    const int descent = std::max<int>(metrics.tmDescent, row.descent);
    const int lowering = std::max(-low, row.lowering);
    const int ascent = std::max<int>(metrics.tmAscent + high, row.ascent);
    const int leading = std::max<int>(metrics.tmExternalLeading, row.leading);
    return KV::Round(lineSpacing * leading) + ascent + KV::Round(lineSpacing * descent) + lowering;
}

long long CParagraphFormer::GetAvailableWidth(int y, int height) const
{
    if (!owner->IsMultiline()) {
        return INT_MAX;
    }
    const CSpan span = GetRegionSpan(y, height);
    if (span.left >= span.right) {
        return GetPreviousRowWidth();
    }
    const IParagraphFormatInfo& format = ParagraphFormat();
    return span.right - span.left - ToDevice(static_cast<long long>(format.GetLeftIndentation()) + format.GetRightIndentation());
}

// Rows where the region leaves no room (below it, across a gap) take about
// the width of the last row before them.
long long CParagraphFormer::GetPreviousRowWidth() const
{
    const CFormedPargraph* holder = nullptr;
    const CFormatRow* previous = FindPreviousRow(&holder);
    if (previous == nullptr) {
        return 0;
    }
    const IParagraphFormatInfo& format = holder->GetParagraph()->GetParagraphFormatValues();
    return previous->width + ToDevice(static_cast<long long>(format.GetLeftIndentation()) + format.GetRightIndentation());
}

// The horizontal room of the region over the band [y, y + height), clipped
// to the region's bounding box: the largest left and the smallest right edge
// of the rectangles that cover the band without a gap (left >= right when
// they do not); all zero below the region.
CParagraphFormer::CSpan CParagraphFormer::GetRegionSpan(int y, int height) const
{
    KV_ASSERT(height != 0);
    const CRegion& region = owner->GetRegion();
    const KV::CRect box = GetRegionBoundingRect(region);
    if (y >= box.bottom) {
        return CSpan{0, 0, 0, 0};
    }
    const long long top = std::max(box.top, y);
    const long long bottom = std::min<long long>(box.bottom, static_cast<long long>(y) + height);
    if (top >= bottom) {
        return CSpan{INT_MAX, top, INT_MIN, bottom};
    }
    // The bounds over the band are those of the region clipped to it.
    const int t = static_cast<int>(top);
    const int b = static_cast<int>(bottom);
    return CSpan{GetRegionLeftBoundInSpan(t, region, b), top, GetRegionRightBoundInSpan(t, region, b), bottom};
}

// ----- Finishing rows ----------------------------------------------------------------

void CParagraphFormer::FinishRow(bool last)
{
    if (!last) {
        ShowSoftHyphenAtEnd();
    }
    if (!currentRow->runs.IsEmpty()) {
        PlaceRow();
        paragraph->bottom = clampedToInt(static_cast<long long>(currentRow->y) + currentRow->height);
        OrderRuns(last);
        PositionClusters();
    }
    rowBeginsInsideWord = false;
    if (last) {
        KV_ASSERT(!rowEndsInsideWord);
    } else if (rowEndsInsideWord) {
        rowEndsInsideWord = false;
        rowBeginsInsideWord = true;
    }
    lastSoftBreak = -1;
    rowRestarted = false;
    firstItemOfRow = currentItem + 1;
}

// A row that breaks after a soft hyphen shows it: its cluster gets the
// hyphen's glyph (the face's soft hyphen, else its hyphen-minus) and width.
void CParagraphFormer::ShowSoftHyphenAtEnd()
{
    CFormatRun* run = currentRow->runs.GetLast();
    if (run == nullptr) {
        return;
    }
    // Runs are still in logical order; the logically last cluster of a
    // right-to-left run is its leftmost.
    CFormatCluster* cluster = run->IsRightToLeft() ? run->clusters.GetFirst() : run->clusters.GetLast();
    if (cluster == nullptr || run->GetText()[cluster->GetIndex()] != SoftHyphen || cluster->glyphs.Size() > 0) {
        return;
    }
    WEX::CGdiObjectSwitcher select(dc, *run->GetFont()->GetFont());
    WORD glyph = 0xFFFF;
    const char16_t hyphen[] = {SoftHyphen, u'-'};
    for (const char16_t candidate : hyphen) {
        if (GetGlyphIndicesW(dc, &candidate, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF && glyph != 0) {
            break;
        }
    }
    if (glyph == 0xFFFF) {
        return;
    }
    ABC abc{};
    GetCharABCWidthsI(dc, 0, 1, &glyph, &abc);
    const int advance = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    cluster->glyphs.Add(glyph);
    cluster->advances.Add(advance);
    cluster->offsets.Add(GOFFSET{0, 0});
    run->width += advance;
    currentRow->width = clampedToInt(static_cast<long long>(currentRow->width) + advance);
}

void CParagraphFormer::PlaceRow()
{
    currentRow->UpdateMetrics(lineSpacing);
    int x = 0;
    int y = 0;
    if (AlignRow(currentRow->y, currentRow->height, currentRow->width, x, y)) {
        currentRow->x = x;
        currentRow->y = y;
    }
}

// The row's place in the region by the paragraph's indentations and
// alignment; false (the row keeps x 0 and its y) when the region leaves no
// room at its height. Justified rows stand like left-aligned ones.
bool CParagraphFormer::AlignRow(int y, int height, int width, int& alignedX, int& alignedY) const
{
    const IParagraphFormatInfo& format = ParagraphFormat();
    const long long left = ToDevice(format.GetLeftIndentation());
    const long long right = ToDevice(format.GetRightIndentation());
    const CSpan span = GetRegionSpan(y, height);
    if (span.left >= span.right || span.top >= span.bottom) {
        return false;
    }
    alignedY = static_cast<int>(span.top);
    long long x = 0;
    switch (format.GetAlignment()) {
    case PA_Left:
    case PA_Justified:
        x = span.left + left;
        break;
    case PA_Center:
        x = span.left + left + KV::Round(static_cast<double>(span.right - span.left - left - right - width) * 0.5);
        break;
    case PA_Right:
        x = span.right - width - right;
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    alignedX = clampedToInt(x);
    return true;
}

// Runs of one row in visual order, from the bidirectional levels of their items.
void CParagraphFormer::OrderRuns(bool last)
{
    const int lastItem = last ? ItemCount() - 1 : currentItem;
    KV_ASSERT(firstItemOfRow >= 0 && lastItem < ItemCount());
    std::vector<BYTE> levels;
    for (int i = firstItemOfRow; i <= lastItem; ++i) {
        if (ItemLength(i) > 0) {
            levels.push_back(static_cast<BYTE>(items[static_cast<std::size_t>(i)].analysis.s.uBidiLevel));
        }
    }
    KV_ASSERT(static_cast<int>(levels.size()) == currentRow->runs.GetCount());
    const int count = static_cast<int>(levels.size());
    std::vector<int> logicalToVisual(levels.size());
    checkScriptResult(ScriptLayout(count, levels.data(), nullptr, logicalToVisual.data()));
    std::vector<CFormatRun*> runs;
    runs.reserve(levels.size());
    for (CFormatRun* run = currentRow->runs.GetFirst(); run != nullptr; run = run->GetNext()) {
        run->visualOrder = logicalToVisual[runs.size()];
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const CFormatRun* a, const CFormatRun* b) { return a->visualOrder < b->visualOrder; });
    for (CFormatRun* run : runs) {
        currentRow->runs.Detach(run);
        currentRow->runs.AddTail(run);
    }
}

void CParagraphFormer::PositionClusters()
{
    int x = 0;
    for (const CFormatRun* run = currentRow->runs.GetFirst(); run != nullptr; run = run->GetNext()) {
        const int runStart = x;
        for (CFormatCluster* cluster = run->clusters.GetFirst(); cluster != nullptr; cluster = cluster->GetNext()) {
            cluster->x = x;
            x += cluster->GetWidth();
        }
        KV_ASSERT(x - runStart == run->width);
    }
}
