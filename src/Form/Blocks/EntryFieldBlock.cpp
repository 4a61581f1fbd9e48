// The entry-field base block, its cell geometry, the text entry field and the
// typed rule-field adaptors.
#include "Form/Blocks/EntryFieldBlock.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/BlocksLinks.h"
#include "Form/ColorRecord.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/ShellLayout.h"
#include "Form/XMLFormTools.h"
#include "Shared/GDITools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextLayoutKey.h"

#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_map>

using KV::CArchive;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

namespace {

// Serialize writes this number. On loading, a field stored with exactly this number goes to
// serializeVersion5, and other numbers go to loadOlderVersion. A change to the stored layout needs
// a new number and a branch that still reads this one.
constexpr int EntryFieldVersion = 5;
// Bounds both the rows of MetricPresets and the cell-size type a field may hold. The type is used
// directly as an index, so a new size needs its row in the table as well.
constexpr int CellSizeTypeCount = 3;
// The resolution at which hints are laid out into cells.
constexpr int HintLayoutResolution = 300;

// The hint's face: one string for every field made.
const CUnicodeString& entryHintFace()
{
    static const CUnicodeString name(u"Arial");
    return name;
}

// The presets in hundredths of a millimetre: cell width, cell height, cell
// gap, row gap.
constexpr int MetricPresets[CellSizeTypeCount][4] = {
    {400, 500, 120, 300},
    {500, 650, 150, 350},
    {300, 400, 100, 250},
};

using CPresets = std::array<CCellSizePreset, CellSizeTypeCount>;

// The presets are converted for each page resolution, not once for the
// resolution of the first page that asks: pages of a form may differ.
const CPresets& presetsFor(const ILayout* layout)
{
    static std::map<int, CPresets> converted;
    // The pages of a form mostly share one resolution, and every field asks
    // (drawing, saving): the last answer is kept at hand. Entries of the map
    // stay where they are.
    static int lastResolution = 0;
    static const CPresets* last = nullptr;
    KV_ASSERT(layout != nullptr);
    const int resolution = layout->GetResolution();
    // The pointer tells whether an answer is kept. The resolution alone could not, because it
    // starts at a plain 0 that no page has asked for.
    if (last != nullptr && resolution == lastResolution) {
        return *last;
    }
    auto found = converted.find(resolution);
    if (found == converted.end()) {
        CPresets presets;
        for (int type = 0; type < CellSizeTypeCount; ++type) {
            const int* metric = MetricPresets[type];
            presets[type] = CCellSizePreset{layout->MetricToDots(metric[0]), layout->MetricToDots(metric[1]),
                layout->MetricToDots(metric[2]), layout->MetricToDots(metric[3])};
        }
        found = converted.emplace(resolution, presets).first;
    }
    lastResolution = resolution;
    last = &found->second;
    return found->second;
}

const CMarkingTypeSet& allMarkingTypes()
{
    // MT_Count is the end mark that BuildMarkingTypeSet looks for, not a type. A list without it
    // ends in an internal error.
    static const int list[] = {MT_LettersInComb, MT_LettersInFrameWithComb, MT_LettersInFrame,
        MT_LettersInSeparateFrames, MT_LettersInSeparateDottedFrames, MT_Count};
    static const CMarkingTypeSet set = BuildMarkingTypeSet(list);
    return set;
}

const CMarkingTypeSet& dottedFramesOnly()
{
    static const int list[] = {MT_LettersInSeparateDottedFrames, MT_Count};
    static const CMarkingTypeSet set = BuildMarkingTypeSet(list);
    return set;
}

// Relies on the marking types being consecutive numbers from MT_LettersInComb up to, but not
// including, MT_Count.
bool isMarkingType(int type)
{
    return type >= MT_LettersInComb && type < MT_Count;
}

bool isOrientation(int value)
{
    return value >= TO_LeftToRight && value <= TO_TopToBottom;
}

void checkColorMode(TColorMode mode)
{
    KV_ASSERT(mode >= CM_Gray && mode <= CM_Color);
}

// Dots to points, rounded up for positive lengths.
int dotsToPoints(int dots, int resolution)
{
    // A point is 1/72 inch, so 35 dots at 300 dots per inch give 2520, and (2520 + 299) / 300
    // makes 9 points rather than 8.4. The product is taken in 64 bits so that long lengths do not
    // overflow. Zero and negative lengths are cut towards zero.
    const long long scaled = 72LL * dots;
    return static_cast<int>(scaled > 0 ? (scaled + resolution - 1) / resolution : scaled / resolution);
}

// The colour the value prints in the colour system's mode, as it shows there.
COLORREF printColorIn(const CColorInfo& color, const CColorSystem& system)
{
    CColorValue shown = color.GetStoredValue();
    // In colour mode the stored dropout colour is taken as it is. In the other modes it is first
    // brought to what that mode can show, so two different stored colours may come out equal.
    if (system.GetMode() != CM_Color) {
        shown.Dropout = color.NormalizeDropout(shown.Dropout, system.GetMode());
    }
    return GetValueScreenColor(system, shown);
}

constexpr COLORREF White = 0xFFFFFF;

// The metrics of a font, for fitting the font to the cells. Every entry field
// built with a page's defaults asks for the same font, and making a font and
// a device context to read its metrics cost more than the rest of building
// the field: the last font's answer is kept.
struct CEntryFieldFontMetrics {
    LONG aveCharWidth = 0;
    LONG height = 0;
    // The height less this part is the upper bound that FitFontToCells sets on the font size.
    LONG internalLeading = 0;
};

// The comparison below covers the whole structure. Padding bytes would have undefined contents and
// could make equal fonts look different, so the build stops if LOGFONTW ever has any.
static_assert(std::has_unique_object_representations_v<LOGFONTW>, "fonts are compared byte by byte");

CEntryFieldFontMetrics entryFieldFontMetrics(const LOGFONTW& log)
{
    // Kept per thread, so no lock is needed. The flag is needed because a zeroed font is also a
    // value that could be asked for.
    thread_local LOGFONTW lastFont{};
    thread_local CEntryFieldFontMetrics lastMetrics;
    thread_local bool known = false;
    // Characters behind the end of the face name take part in the comparison too. Leftovers there
    // can only cause a needless new measurement, not a wrong answer.
    if (known && std::memcmp(&lastFont, &log, sizeof log) == 0) {
        return lastMetrics;
    }
    WEX::CMemoryDC dc;
    WEX::CFont font;
    if (!font.CreateFontIndirectW(&log)) {
        KV::GenerateCheckLastError();
    }
    // Declared after the context and the font, so it is destroyed before either of them.
    WEX::CGdiObjectSwitcher select(dc, font);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics) == 0) {
        KV::GenerateCheckLastError();
    }
    lastFont = log;
    lastMetrics = CEntryFieldFontMetrics{metrics.tmAveCharWidth, metrics.tmHeight, metrics.tmInternalLeading};
    known = true;
    return lastMetrics;
}

} // namespace

// Holds the cell attributes while they are read from an archive. The block's own members stay as
// they were until the values are checked and takeStored copies them in one go, so a damaged value
// is not left in them.
struct CEntryFieldBaseBlock::CStoredAttributes {
    int markingType = 0;
    int cellSizeType = 0;
    std::int32_t lineWidth = 0;
    bool boldLines = false;
    std::int32_t dotInterval = 0;
    bool multiRow = false;
    std::int32_t cellCount = 0;
    bool cellsByWidth = false;
    bool autoFontSize = true;
    KV::CUnicodeString hintText;
    int orientation = TO_LeftToRight;

    // Values no field can have are damage of the file: nothing could size or
    // draw its cells.
    bool IsValid() const
    {
        // A cell count of 0 is allowed, while a line width or dot interval of 0 is not, in line
        // with checkCellAttributes. The orientation is not looked at here, because the readers
        // check it when they reach it.
        return isMarkingType(markingType) && cellSizeType >= 0 && cellSizeType < CellSizeTypeCount && lineWidth > 0 &&
               dotInterval > 0 && cellCount >= 0;
    }
};

// ---------------------------------------------------------------------------
// Marking types, presets and cell items

CMarkingTypeSet BuildMarkingTypeSet(std::span<const int> list)
{
    // The loop bound leaves room for each type once and the end mark. MT_Count as the first entry
    // gives an empty set, and a list that runs out before the mark is an internal error.
    CMarkingTypeSet set;
    for (std::size_t i = 0; i < list.size() && i <= MT_Count; ++i) {
        const int type = list[i];
        KV_ASSERT(type >= 0 && type <= MT_Count);
        if (type == MT_Count) {
            return set;
        }
        set.Include(type);
    }
    KV_INTERNAL_ERROR();
}

void MarkingTypeSetToArray(const CMarkingTypeSet& set, KV::CArray<int>& types)
{
    types.DeleteAll();
    // The types come out in the order the set yields them. A negative number ends the walk, so an
    // empty set leaves the array empty.
    for (int type = set.FindFirst(); type >= 0; type = set.FindNext(type)) {
        types.Add(type);
    }
}

// These names go into the XML description as they stand, so changing one changes the output that
// readers of the XML see.
CUnicodeString MarkingTypeXmlName(int type)
{
    switch (type) {
    case MT_LettersInComb:
        return u"LettersInComb";
    case MT_LettersInFrameWithComb:
        return u"LettersInFrameWithComb";
    case MT_LettersInFrame:
        return u"LettersInFrame";
    case MT_LettersInSeparateFrames:
        return u"LettersInSeparateFrames";
    case MT_LettersInSeparateDottedFrames:
        return u"LettersInSeparateDottedFrames";
    default:
        KV_INTERNAL_ERROR();
    }
}

int NearestMarkingType(int type, const CMarkingTypeSet& allowed)
{
    KV_ASSERT(isMarkingType(type));
    if (allowed.Has(type)) {
        return type;
    }
    // Looks outwards one step at a time and tries the higher number first. With 1 and 3 allowed,
    // type 2 becomes 3. An empty set finds nothing at any distance and ends in an internal error.
    for (int distance = 1; distance < MT_Count; ++distance) {
        if (type + distance < MT_Count && allowed.Has(type + distance)) {
            return type + distance;
        }
        if (type - distance >= 0 && allowed.Has(type - distance)) {
            return type - distance;
        }
    }
    KV_INTERNAL_ERROR();
}

CCellSizePreset GetCellSizePreset(const ILayout* layout, int type)
{
    KV_ASSERT(type >= 0 && type < CellSizeTypeCount);
    return presetsFor(layout)[type];
}

// The limits equal the cell sizes in the second and third rows of MetricPresets, so the arguments
// are in that table's unit and not in dots. Large needs both sides to reach their limits, while
// one side above the small limit is enough for medium: 500 by 400 is medium, and 300 by 400 is
// still small.
int CellSizeTypeFromSize(int width, int height)
{
    if (width >= 500 && height >= 650) {
        return CST_Large;
    }
    if (width > 300 || height > 400) {
        return CST_Medium;
    }
    return CST_Small;
}

void LayOutHintChars(const CUnicodeString& text, const ICharFormatInfo* format, CTextPieces& items)
{
    CPtr<CFormatedText> laidOut(new CFormatedText(text));
    laidOut->SetCharFormat(format);
    // No region: every cluster gets a row of its own; only the clusters count.
    GetBlockTextDrawer().GetClusterRects(laidOut.Ptr(), HintLayoutResolution, CRegion(), items, true);
}

namespace {

// The hint texts laid out on this thread, by key. A page's fields lay out a
// few dozen texts (a date field three, a decimal field two) each time it is
// drawn, and a series of filled copies draws it again for every record:
// with only the last few kept, every text would be laid out anew each time.
// The kept texts are dropped all at once when they reach the bound.
constexpr std::size_t KeptHintCount = 512;

} // namespace

// The result is a copy, so callers may keep it after the kept texts are dropped. Fields with equal
// text and format values on one thread share a single layout.
std::vector<CUnicodeString> LayOutHintCharTexts(const CUnicodeString& text, const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    thread_local std::unordered_map<std::u16string, std::vector<CUnicodeString>> kept;
    // Kept between calls so that building a key can reuse the buffer. The map stores its own copy
    // of it.
    thread_local std::u16string key;
    // Everything LayOutHintChars reads: the drawer that lays out (tests
    // register others), the text and the format's values; the resolution is
    // fixed.
    key.clear();
    const unsigned long long registration = GetBlockTextDrawerRegistration();
    // The 64-bit registration number is spread over four 16-bit units of the key, so no part of it
    // is lost.
    for (unsigned shift = 0; shift < 64; shift += 16) {
        key += static_cast<char16_t>((registration >> shift) & 0xFFFFU);
    }
    // The length goes in front of the text, in two units. Without it the end of a text and the
    // start of the format's values could run together, and two different pairs could give the same
    // key.
    key += static_cast<char16_t>(text.Length() & 0xFFFF);
    key += static_cast<char16_t>(static_cast<unsigned>(text.Length()) >> 16);
    key.append(text.Ptr(), static_cast<std::size_t>(text.Length()));
    AppendCharFormatLayoutKey(*format, key);
    if (const auto found = kept.find(key); found != kept.end()) {
        return found->second;
    }
    CTextPieces items;
    LayOutHintChars(text, format, items);
    std::vector<CUnicodeString> texts;
    texts.reserve(static_cast<std::size_t>(items.Size()));
    for (const CTextPiece& item : items) {
        texts.push_back(item.Text);
    }
    // Checked before the new text is added, so the map holds at most 512 entries. A text found
    // above returns earlier and does not empty it.
    if (kept.size() >= KeptHintCount) {
        kept.clear();
    }
    kept.emplace(key, texts);
    return texts;
}

CTextPiece MakeEmptyCellItem()
{
    CTextPiece item;
    // A blank cell still carries a format object, so code that reads the format of each item finds
    // one here too.
    item.Format = new CCharFormatInfoImpl;
    return item;
}

namespace {

// How many of the missing cells of a row come before its characters.
int missingCellsBefore(int missing, int alignment)
{
    switch (alignment) {
    case HA_Right:
        return missing;
    case HA_Centered:
        // An odd number leaves the extra cell behind the characters: of 5 missing cells 2 go
        // before them and 3 after.
        return missing / 2;
    case HA_Left:
    case HA_Justified:
        return 0;
    default:
        KV_INTERNAL_ERROR();
    }
}

} // namespace

// Row r takes the items from r * count onwards and is filled up to exactly count cells. With 10
// items and 7 cells, row 1 gets items 7 to 9 and 4 empty cells: all 4 in front when aligned right,
// 2 on each side when centred. A row beyond the text is empty throughout.
void DistributeRowChars(const CTextPieces& items, int row, int count, int alignment, CTextPieces& out)
{
    out.DeleteAll();
    const long long first = static_cast<long long>(row) * count;
    for (long long i = first; i < first + count; ++i) {
        if (i >= 0 && i < items.Size()) {
            out.Add(items[static_cast<int>(i)]);
        }
    }
    const int missing = count - out.Size();
    const int before = missingCellsBefore(missing, alignment);
    // The front is filled first. The second insertion reads the size anew, so its cells land
    // behind the characters.
    out.InsertAt(0, MakeEmptyCellItem(), before);
    out.InsertAt(out.Size(), MakeEmptyCellItem(), missing - before);
    KV_ASSERT(out.Size() == count);
}

// Places texts by the same rule as DistributeRowChars, but without a format object for each cell.
// With 10 texts and 4 cells a row, row 2 starts at 8 and has 2 texts. Centred, one empty cell
// comes first and the texts go to cells 1 and 2.
void DistributeRowTexts(const std::vector<CUnicodeString>& texts, int row, int count, int alignment,
    CEntryCellTexts& cells)
{
    cells.DeleteAll();
    const long long first = static_cast<long long>(row) * count;
    const long long size = static_cast<long long>(texts.size());
    // Both ends are held within the texts, so a row wholly past the end gives an empty range
    // instead of a negative count.
    const long long from = std::clamp(first, 0LL, size);
    const long long to = std::clamp(first + count, 0LL, size);
    const int present = static_cast<int>(std::max(0LL, to - from));
    const int missing = count - present;
    const int before = missingCellsBefore(missing, alignment);
    // The row is made complete with empty cells first, and the texts are then written over some of
    // them. Cells without a text need no further step.
    cells.InsertAt(0, CEntryCellText{CUnicodeString(), false}, count);
    for (int i = 0; i < present; ++i) {
        cells[before + i].Text = texts[static_cast<std::size_t>(from + i)];
    }
}

// The flag decides only where empty cells are added. Surplus items are cut from the end in either
// case.
void FitCellItems(CTextPieces& items, int count, bool atFront)
{
    if (items.Size() > count) {
        items.DeleteAt(count, items.Size() - count);
    } else if (items.Size() < count) {
        items.InsertAt(atFront ? 0 : items.Size(), MakeEmptyCellItem(), count - items.Size());
    }
}

// ---------------------------------------------------------------------------
// Construction and defaults

CEntryFieldBaseBlock::CEntryFieldBaseBlock(ILayout* layout, int blockType)
    : CFieldBaseBlock(layout, blockType),
      CBackground(layout, CK_Background),
      markingColor(new CCommonColorInfo(CColorValue(DC_White, 0))),
      hintFormat(new CCharFormatInfoImpl)
{
    // Set while nothing listens to the hint format yet, and before the font is fitted to the
    // cells.
    hintFormat->SetFontName(entryHintFace());
    // A field made to be read takes the values of its archive: its defaults
    // would be made only to be replaced (a tenth of reading a form's fields).
    defaultsLeftOut = CheckShellLayout(layout)->MakesBlocksToRead();
    // The defaults are stored before the colours are attached: attached
    // colours record their changes on the page's undo stack.
    if (!defaultsLeftOut) {
        SetDefaults();
    }
    CColorSystem* system = layout->GetColorSystem();
    markingColor->AttachColorSystem(system);
    hintFormat->GetColor()->AttachColorSystem(system);
    // From here on a change of either format object reaches the block's listeners, which notify
    // the page and, for the marking colour, record an undo event.
    markingColor->Advise(static_cast<IColorInfoNotification*>(this), 0);
    hintFormat->Advise(static_cast<ICharFormatNotification*>(this), 0);
    system->Advise(static_cast<IColorSystemNotification*>(this), 0);
    // The fit uses the line width that SetDefaults stores, so it cannot come earlier than that. A
    // field made to be read gets its font size from the archive or from setLeftOutDefaults.
    if (!defaultsLeftOut) {
        FitFontToCells();
    }
}

// Catches up on what the constructor skipped, in the same order, for archives that do not hold
// every value. The flag is cleared at once, so a second call does nothing, as does a call on a
// field that got its defaults when it was made.
void CEntryFieldBaseBlock::setLeftOutDefaults()
{
    if (!defaultsLeftOut) {
        return;
    }
    defaultsLeftOut = false;
    // Nothing is read yet: the block is as the constructor left it, and no
    // undo stack is attached while blocks are read.
    SetDefaults();
    FitFontToCells();
    // Comes last so that a derived kind of field sets its own defaults on top of complete base
    // ones.
    setLeftOutKindDefaults();
}

CEntryFieldBaseBlock::~CEntryFieldBaseBlock()
{
    // The colour system is reached through the marking colour, so the block must leave its
    // listeners before the colour is detached below.
    if (CColorSystem* system = markingColor->GetColorSystem()) {
        system->Unadvise(static_cast<IColorSystemNotification*>(this));
    }
    // The block stops listening before the colours lose their system, so that detaching them
    // cannot call back into a block that is being destroyed.
    hintFormat->Unadvise(static_cast<ICharFormatNotification*>(this));
    markingColor->Unadvise(static_cast<IColorInfoNotification*>(this));
    hintFormat->GetColor()->AttachColorSystem(nullptr);
    markingColor->AttachColorSystem(nullptr);
}

// The starting look depends on the page's colour mode. Black and white gives dotted frames with
// black lines and a white hint. Colour gives separate frames with the same colours. Gray gives
// separate frames with white lines and a light dropout hint.
void CEntryFieldBaseBlock::SetDefaults()
{
    const TColorMode mode = GetLayout()->GetColorSystem()->GetMode();
    checkColorMode(mode);
    const bool blackAndWhite = mode == CM_BlackWhite;
    const bool strongColors = mode == CM_BlackWhite || mode == CM_Color;
    markingType = blackAndWhite ? MT_LettersInSeparateDottedFrames : MT_LettersInSeparateFrames;
    lineWidth = GetLayout()->MetricToDots(14);
    markingColor->SetColorValue(CColorValue(strongColors ? DC_Black : DC_White, 0));
    // Only the dropout colour of the hint changes here, as its RGB part is carried over.
    hintFormat->GetColor()->SetColorValue(
        CColorValue(strongColors ? DC_White : DC_LightDropout, hintFormat->GetColor()->GetStoredValue().Rgb));
    // Must follow the colours above, because it judges the one just stored. In gray mode the white
    // lines turn black here if the background prints white as well.
    makeMarkingVisible();
}

// Compares what is printed and not what is stored: different stored colours can both come out
// white in the current mode, and the cells would then vanish.
bool CEntryFieldBaseBlock::printsWhiteOnWhite() const
{
    const CColorSystem* system = GetLayout()->GetColorSystem();
    KV_ASSERT(system != nullptr);
    return printColorIn(*markingColor, *system) == White && CBackground::GetPrintColor(GetLayout()) == White;
}

void CEntryFieldBaseBlock::makeMarkingVisible()
{
    if (printsWhiteOnWhite()) {
        // Black ends the condition, so a second call changes nothing. Once the block listens to
        // the colour, this change is recorded and notified like one made by the user.
        markingColor->SetColorValue(CColorValue(DC_Black, 0));
    }
}

// ---------------------------------------------------------------------------
// Attributes

void CEntryFieldBaseBlock::RecordAttributesUndo()
{
    // The event copies the attributes at this moment, so it must be recorded before a member
    // changes. Recorded afterwards, it would restore the new values.
    recordUndoEvent<CEntryFieldAttributesChangeUndoEvent>(this);
}

void CEntryFieldBaseBlock::SetMarkingType(int type)
{
    // A type that the field may not use at present is still accepted and stored. GetMarkingType
    // makes the choice when the type is asked for.
    KV_ASSERT(isMarkingType(type));
    changeAttribute(markingType, type);
}

// The stored type is left alone and only the answer is adapted. A field moved out of a table, or a
// page switched to gray, gets its chosen type back.
int CEntryFieldBaseBlock::GetMarkingType() const
{
    return NearestMarkingType(markingType, GetAllowedMarkingTypes());
}

CMarkingTypeSet CEntryFieldBaseBlock::GetAllowedMarkingTypes() const
{
    const IBlock* parent = GetParentBlock();
    const CColorSystem* system = markingColor->GetColorSystem();
    // The limit holds for fields in a table in black and white or colour mode. In gray mode,
    // outside a table, or with no colour system attached, all the types are allowed.
    if (parent != nullptr && parent->GetBlockType() == BT_Table && system != nullptr &&
        (system->GetMode() == CM_BlackWhite || system->GetMode() == CM_Color)) {
        return dottedFramesOnly();
    }
    return allMarkingTypes();
}

void CEntryFieldBaseBlock::SetCellSizeType(int type)
{
    KV_ASSERT(type >= 0 && type < CellSizeTypeCount);
    if (type == cellSizeType) {
        return;
    }
    // The new type, the refitted font and the grown rectangle form one step for the user to undo.
    CUndoGroupGuard group(GetUndoStack());
    NotifyBeforeChange();
    RecordAttributesUndo();
    cellSizeType = type;
    // Reads the cell size of the type just stored, so it has to follow the assignment.
    FitFontToCells();
    // The rectangle is kept where it holds the field's least size, as a
    // change of the decimal places keeps it.
    GrowToMinSize();
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::SetLineWidth(int width)
{
    changeAttribute(lineWidth, width);
}

void CEntryFieldBaseBlock::SetBoldLines(bool bold)
{
    changeAttribute(boldLines, bold);
}

void CEntryFieldBaseBlock::SetDotInterval(int interval)
{
    changeAttribute(dotInterval, interval);
}

void CEntryFieldBaseBlock::SetMultiRow(bool value)
{
    changeAttribute(multiRow, value);
}

void CEntryFieldBaseBlock::SetCellCount(int count)
{
    // Compared as passed, stored at least 0.
    if (count == cellCount) {
        return;
    }
    NotifyBeforeChange();
    RecordAttributesUndo();
    cellCount = std::max(0, count);
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::SetCellCountByWidth(bool byWidth)
{
    changeAttribute(cellsByWidth, byWidth);
}

void CEntryFieldBaseBlock::SetHintText(const CUnicodeString& text, bool recordUndo)
{
    if (text == hintText) {
        return;
    }
    NotifyBeforeChange();
    // Without the flag the page still hears of the change, but the undo stack gets no event for
    // it.
    if (recordUndo) {
        RecordAttributesUndo();
    }
    hintText = text;
    NotifyAfterChange();
}

// Changes only the direction of the rows and leaves the rectangle as it is. SetOrientationRotating
// also swaps the sides.
void CEntryFieldBaseBlock::SetOrientation(int value)
{
    KV_ASSERT(isOrientation(value));
    if (value == orientation) {
        return;
    }
    CUndoGroupGuard group(GetUndoStack());
    changeAttribute(orientation, value);
}

void CEntryFieldBaseBlock::SetAutoFontSize(bool value)
{
    if (value == autoFontSize) {
        return;
    }
    NotifyBeforeChange();
    CUndoGroupGuard group(GetUndoStack());
    RecordAttributesUndo();
    autoFontSize = value;
    // Does something only when the flag was switched on. Switched off, the field keeps the size it
    // was last fitted to.
    FitFontToCells();
    NotifyAfterChange();
}

// ---------------------------------------------------------------------------
// The block text format

void CEntryFieldBaseBlock::SetFontName(const CUnicodeString& name)
{
    if (name == GetFontName()) {
        return;
    }
    NotifyBeforeChange();
    CFormatInfoImpl::SetFontName(name);
    // The hint format follows the block's own format, because FitFontToCells measures the block's
    // font while the hint is laid out with hintFormat. If only one changed, the hint would be
    // drawn in a font other than the one fitted to the cells.
    hintFormat->SetFontName(name);
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::SetFontSize(int size)
{
    if (size == GetFontSize()) {
        return;
    }
    NotifyBeforeChange();
    CFormatInfoImpl::SetFontSize(size);
    hintFormat->SetFontSize(size);
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::SetAttributes(std::uint32_t mask, std::uint32_t bits)
{
    // Works out the result first, so a call that changes nothing stays silent. With attributes 5,
    // mask 1 and bits 0 the result is 4, which is a change. With bits 1 it is 5 again and the
    // method returns.
    if ((bits | (GetAttributes() & ~mask)) == GetAttributes()) {
        return;
    }
    NotifyBeforeChange();
    CFormatInfoImpl::SetAttributes(mask, bits);
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::SetHorizontalAlignment(std::int16_t alignment)
{
    if (alignment == GetHorizontalAlignment()) {
        return;
    }
    NotifyBeforeChange();
    RecordAttributesUndo();
    CFormatInfoImpl::SetHorizontalAlignment(alignment);
    NotifyAfterChange();
}

// ---------------------------------------------------------------------------
// Cell geometry

const CCellSizePreset& CEntryFieldBaseBlock::preset() const
{
    // The reference points into the table kept for the page's resolution. Entries are not removed
    // from that table, so callers may hold it while they calculate.
    KV_ASSERT(cellSizeType >= 0 && cellSizeType < CellSizeTypeCount);
    return presetsFor(GetLayout())[cellSizeType];
}

// The divisions of the cell geometry rely on these conditions. Serialize checks them too before it
// stores a field.
void CEntryFieldBaseBlock::checkCellAttributes() const
{
    const CCellSizePreset& p = preset();
    KV_ASSERT(cellCount >= 0 && p.CellGap > 0 && p.RowGap > 0 && dotInterval > 0 && lineWidth > 0);
}

// The preset describes an upright cell. For the two turned directions its height lies across the
// page, so the sides are swapped.
CSize CEntryFieldBaseBlock::GetCellSize() const
{
    const CCellSizePreset& p = preset();
    return orientation == TO_LeftToRight ? CSize(p.CellWidth, p.CellHeight) : CSize(p.CellHeight, p.CellWidth);
}

// A row of n cells needs n cells, the gaps between them and a gap at each end. With width 40 and
// gap 10, a length of 220 gives (220 - 10) / 50 = 4 cells, which take up 210.
int CEntryFieldBaseBlock::GetFittingCellsPerRow() const
{
    checkCellAttributes();
    const CCellSizePreset& p = preset();
    const CRect bounds = GetBoundingRect();
    const int length = orientation == TO_LeftToRight ? bounds.Width() : bounds.Height();
    // A field without room for one cell and its two gaps holds none. The early answer also keeps
    // very small or negative lengths out of the division.
    if (length - 2 * p.CellGap < p.CellWidth) {
        return 0;
    }
    return (length - p.CellGap) / (p.CellWidth + p.CellGap);
}

int CEntryFieldBaseBlock::GetFittingRowCount() const
{
    checkCellAttributes();
    const CCellSizePreset& p = preset();
    const CRect bounds = GetBoundingRect();
    const int length = orientation == TO_LeftToRight ? bounds.Height() : bounds.Width();
    // Half a row gap is left free on each side. Halving before doubling gives the same rounding as
    // in rowOrigin: a gap of 35 gives margins of 34.
    const int margins = 2 * (p.RowGap / 2);
    if (length - margins < p.CellHeight) {
        return 0;
    }
    // The last row needs no gap behind it, so one gap is added before dividing. With height 50 and
    // gap 30, a length of 200 gives (200 - 30 + 30) / 80 = 2 rows.
    return (length - margins + p.RowGap) / (p.CellHeight + p.RowGap);
}

// Answers at least 1 even where no row fits, so callers may get row 0 of a field that is too low.
// checkRow lets that row pass for this reason.
int CEntryFieldBaseBlock::GetRowCount() const
{
    return multiRow ? std::max(1, GetFittingRowCount()) : 1;
}

// Never 0, so the hint can be dealt out in rows of this length. GetFittingCellsPerRow tells
// whether a cell really fits.
int CEntryFieldBaseBlock::GetCellsPerRow() const
{
    return std::max(1, GetFittingCellsPerRow());
}

void CEntryFieldBaseBlock::checkRow(int row) const
{
    const int rows = GetFittingRowCount();
    KV_ASSERT(row >= 0 && (row < rows || (row == 0 && rows == 0)));
}

// In a multi-row field the cells fill row after row: 10 cells with 4 to a row give 4, 4, 2 and
// then 0. A count of 8 gives two full rows and nothing in the third. In a single row, cells beyond
// those that fit are left out.
int CEntryFieldBaseBlock::GetRowCellCount(int row) const
{
    checkRow(row);
    const int fitting = GetFittingCellsPerRow();
    if (!multiRow) {
        if (row != 0) {
            return 0;
        }
        return cellsByWidth ? fitting : std::min(cellCount, fitting);
    }
    if (cellsByWidth) {
        return fitting;
    }
    // Must come before the division below, which would otherwise divide by zero.
    if (fitting == 0) {
        return 0;
    }
    const int fullRows = cellCount / fitting;
    if (row < fullRows) {
        return fitting;
    }
    return row == fullRows ? cellCount % fitting : 0;
}

// Uses the fitting numbers and not those raised to 1, so a field too small for any cell can hold
// only a count of 0. The product is taken in 64 bits.
bool CEntryFieldBaseBlock::CanHoldCellCount() const
{
    const long long rows = multiRow ? GetFittingRowCount() : 1;
    return rows * GetFittingCellsPerRow() >= cellCount;
}

// The reverse of the two fitting methods, with the same rounding of the margins, so a field of
// this size holds exactly these cells. With width 40 and gap 10, seven cells need 7 * 50 + 10 =
// 360, and (360 - 10) / 50 is 7 again.
CSize CEntryFieldBaseBlock::GetCellsSize(int rows, int cells) const
{
    if (rows < 1 || cells < 1) {
        return CSize(0, 0);
    }
    const CCellSizePreset& p = preset();
    const int along = cells * (p.CellWidth + p.CellGap) + p.CellGap;
    const int across = rows * (p.CellHeight + p.RowGap) + 2 * (p.RowGap / 2) - p.RowGap;
    return orientation == TO_LeftToRight ? CSize(along, across) : CSize(across, along);
}

CSize CEntryFieldBaseBlock::GetMinSize() const
{
    return GetCellsSize(1, 1);
}

void CEntryFieldBaseBlock::GrowToMinSize()
{
    const CRect bounds = GetBoundingRect();
    const CSize minimum = GetMinSize();
    if (bounds.Width() >= minimum.cx && bounds.Height() >= minimum.cy) {
        return;
    }
    // A side that is already long enough keeps its length. Growth goes to the right and down from
    // the top left corner, before the layout clamps the rectangle.
    CRect grown(bounds.left, bounds.top, bounds.left + std::max<int>(bounds.Width(), minimum.cx),
        bounds.top + std::max<int>(bounds.Height(), minimum.cy));
    GetLayout()->ClampRect(&grown, minimum);
    SetRegionRect(grown);
}

CSize CEntryFieldBaseBlock::GetDefaultSize() const
{
    return GetCellsSize(1, 7);
}

CSize CEntryFieldBaseBlock::GetOptimalSize() const
{
    // Keeps the present number of rows and cells and drops the leftover space that is too small
    // for another one.
    return GetCellsSize(GetRowCount(), GetCellsPerRow());
}

// Gives the top left corner of a row's cells, whichever way the text runs. Rows follow one another
// downwards for upright text, to the right for text running up, and to the left from the right
// edge for text running down. That last case subtracts the cell height too, because the corner
// lies on the far side of the row.
KV::CPoint CEntryFieldBaseBlock::rowOrigin(int row) const
{
    KV_ASSERT(row >= 0);
    const CCellSizePreset& p = preset();
    const CRect bounds = GetBoundingRect();
    const int across = row * (p.CellHeight + p.RowGap);
    switch (orientation) {
    case TO_LeftToRight:
        return KV::CPoint(bounds.left + p.CellGap, bounds.top + p.RowGap / 2 + across);
    case TO_BottomToTop:
        return KV::CPoint(bounds.left + p.RowGap / 2 + across, bounds.top + p.CellGap);
    default:
        return KV::CPoint(bounds.right - across - p.RowGap / 2 - p.CellHeight, bounds.top + p.CellGap);
    }
}

void CEntryFieldBaseBlock::GetRowRect(int row, CRect& rect) const
{
    checkRow(row);
    const CCellSizePreset& p = preset();
    const KV::CPoint origin = rowOrigin(row);
    const int cells = GetRowCellCount(row);
    // There is no gap after the last cell, so 4 cells of 40 with gaps of 10 give 4 * 50 - 10 =
    // 190. A row without cells has no length but keeps its height.
    const int along = cells > 0 ? cells * (p.CellWidth + p.CellGap) - p.CellGap : 0;
    if (orientation == TO_LeftToRight) {
        rect = CRect(origin.x, origin.y, origin.x + along, origin.y + p.CellHeight);
    } else {
        rect = CRect(origin.x, origin.y, origin.x + p.CellHeight, origin.y + along);
    }
}

// For upright text a third of the row gap goes above and half below. With a gap of 30 that is 10
// and 15, less than the gap together, so the rectangles of neighbouring rows do not meet.
void CEntryFieldBaseBlock::GetRowOuterRect(int row, CRect& rect) const
{
    GetRowRect(row, rect);
    const CCellSizePreset& p = preset();
    rect.left -= p.CellGap;
    rect.right += p.CellGap;
    rect.top -= p.RowGap / 3;
    rect.bottom += p.RowGap / 2;
}

// The rectangles come in reading order, so the cell at index i belongs to the i-th character, also
// where the text runs upwards.
void CEntryFieldBaseBlock::GetRowCellRects(KV::CArray<CRect>& rects, int row) const
{
    rects.DeleteAll();
    const int rows = GetFittingRowCount();
    // Leaves an empty list instead of failing the check below, because the XML asks for row 0 even
    // of a field where no row fits.
    if (rows == 0) {
        return;
    }
    KV_ASSERT(row >= 0 && row < rows);
    const int cells = GetRowCellCount(row);
    if (cells < 1) {
        return;
    }
    const int pitch = preset().CellWidth + preset().CellGap;
    const CSize size = GetCellSize();
    const KV::CPoint origin = rowOrigin(row);
    // Text running up starts at the lowest cell and then moves up. With 4 cells and a step of 50,
    // the tops lie at 150, 100, 50 and 0 from the origin.
    const int top = orientation == TO_BottomToTop ? origin.y + (cells - 1) * pitch : origin.y;
    CRect cell(origin.x, top, origin.x + size.cx, top + size.cy);
    for (int i = 0; i < cells; ++i) {
        rects.Add(cell);
        switch (orientation) {
        case TO_LeftToRight:
            cell.OffsetRect(pitch, 0);
            break;
        case TO_BottomToTop:
            cell.OffsetRect(0, -pitch);
            break;
        default:
            cell.OffsetRect(0, pitch);
            break;
        }
    }
}

// For cells that share their lines. The lines run through the middle of the gaps, one more than
// there are cells: with width 40 and gap 10 they lie at 5, 55 and 105 from the field's edge,
// around cells at 10 to 50 and 60 to 100. They are x positions for upright text and y positions
// otherwise, always ascending.
void CEntryFieldBaseBlock::GetRowCellBounds(int row, CRect& bounds, KV::CArray<int>& lines) const
{
    KV_ASSERT(row >= 0 && row < GetFittingRowCount());
    bounds.SetRectEmpty();
    lines.DeleteAll();
    const int cells = GetRowCellCount(row);
    if (cells <= 0) {
        return;
    }
    const CCellSizePreset& p = preset();
    const int a = p.CellGap;
    const int b = p.RowGap;
    const CRect r = GetBoundingRect();
    const int across = row * (p.CellHeight + b);
    // The frame reaches an eighth of the row gap beyond the cells on both sides. With height 50
    // and gap 30 it is 56 high and starts 12 from the edge, while the cells start at 15. The
    // eighth is rounded down first, so the origins below must use the same expression.
    const int frameAcross = p.CellHeight + 2 * (b / 8);
    KV::CPoint origin;
    switch (orientation) {
    case TO_LeftToRight:
        origin = KV::CPoint(r.left + a - a / 2, r.top + b / 2 - b / 8 + across);
        break;
    case TO_BottomToTop:
        origin = KV::CPoint(r.left + b / 2 - b / 8 + across, r.top + a - a / 2);
        break;
    default:
        origin = KV::CPoint(r.right - b / 2 + b / 8 - across - frameAcross, r.top + a - a / 2);
        break;
    }
    const int pitch = p.CellWidth + a;
    const int first = orientation == TO_LeftToRight ? origin.x : origin.y;
    for (int i = 0; i <= cells; ++i) {
        lines.Add(first + i * pitch);
    }
    const int last = lines.Last();
    if (orientation == TO_LeftToRight) {
        bounds = CRect(origin.x, origin.y, last, origin.y + frameAcross);
    } else {
        bounds = CRect(origin.x, origin.y, origin.x + frameAcross, last);
    }
}

void CEntryFieldBaseBlock::GetRowFrameRect(CRect& rect, int row) const
{
    // Uses the type in effect, which can differ from the stored one in a table. Separate frames
    // reach only to the cells, while the other types need the shared frame with its outer lines.
    const int type = GetMarkingType();
    if (type == MT_LettersInSeparateFrames || type == MT_LettersInSeparateDottedFrames) {
        GetRowRect(row, rect);
        return;
    }
    KV_ASSERT(isMarkingType(type));
    KV::CArray<int> lines;
    GetRowCellBounds(row, rect, lines);
}

void CEntryFieldBaseBlock::ResizeToCellSizeType(int type)
{
    if (type == cellSizeType) {
        return;
    }
    // Counted before the type changes, since the new cells would give other numbers for the old
    // rectangle. The field keeps its rows and cells and changes its size instead.
    const int rows = GetRowCount();
    const int cells = GetCellsPerRow();
    CUndoGroupGuard group(GetUndoStack());
    SetCellSizeType(type);
    // Read after the type has changed, because SetCellSizeType may already have enlarged the
    // rectangle.
    const CRect bounds = GetBoundingRect();
    const CSize size = GetCellsSize(rows, cells);
    CRect rect(bounds.left, bounds.top, bounds.left + size.cx, bounds.top + size.cy);
    GetLayout()->ClampRect(&rect, size);
    SetRegionRect(rect);
}

void CEntryFieldBaseBlock::SetOrientationRotating(int value)
{
    if (value == orientation) {
        return;
    }
    CUndoGroupGuard group(GetUndoStack());
    const int old = orientation;
    SetOrientation(value);
    // The two turned directions both run along the height, so the rectangle suits either. Only a
    // change from or to upright text swaps the sides, as from 200 by 80 to 80 by 200.
    if (old != TO_LeftToRight && value != TO_LeftToRight) {
        return;
    }
    const CRect bounds = GetBoundingRect();
    const CSize turned(bounds.Height(), bounds.Width());
    CRect rect(bounds.left, bounds.top, bounds.left + turned.cx, bounds.top + turned.cy);
    GetLayout()->ClampRect(&rect, turned);
    SetRegionRect(rect);
}

// ---------------------------------------------------------------------------
// The hint in the cells

void CEntryFieldBaseBlock::FitFontToCells()
{
    if (!autoFontSize) {
        return;
    }
    const CSize cell = GetCellSize();
    const int resolution = GetLayout()->GetResolution();
    // Six line widths are taken off each side length before the conversion. A cell 47 dots wide
    // with lines of 2 leaves 35 dots, which is 9 points at 300 dots per inch.
    const int border = 6 * lineWidth;
    const int width = dotsToPoints(cell.cx - border, resolution);
    const int height = dotsToPoints(cell.cy - border, resolution);
    // A cell no wider (or higher) than its border leaves no room for a font;
    // the size stays, instead of a division by zero or a negative size.
    if (width <= 0 || height <= 0) {
        return;
    }
    LOGFONTW log;
    // The font is made for the cell's height, not the format's size: no
    // device is asked for its resolution.
    MakeLogFontWithHeight(*this, log, height);
    // Asks for characters as wide as the room in the cell. The average width the font really has
    // then shows how far the size must be corrected.
    log.lfWidth = width;
    const CEntryFieldFontMetrics metrics = entryFieldFontMetrics(log);
    const long long product = static_cast<long long>(height) * metrics.aveCharWidth;
    // Scales the height by real width over wanted width, rounded to the nearest. With height 12
    // and width 9, an average of 7 gives (84 + 4) / 9 = 9. The next line caps the result at the
    // font's height without its internal leading.
    long long size = product > 0 ? (product + width / 2) / width : (product - width / 2) / width;
    size = std::min<long long>(size, metrics.height - metrics.internalLeading);
    // A size outside the valid range leaves the font as it is. SetFontSize passes the new size on
    // to the hint format and does nothing if the size is the same.
    if (IsValidFontSize(static_cast<int>(size))) {
        SetFontSize(static_cast<int>(size));
    }
}

void CEntryFieldBaseBlock::GetRowCellTexts(CEntryCellTexts& cells, int row) const
{
    cells.DeleteAll();
    // The whole hint is laid out once and each row takes its own part, so a long hint runs on from
    // row to row. The row is dealt out over GetCellsPerRow cells and not over GetRowCellCount.
    DistributeRowTexts(LayOutHintCharTexts(GetHintText(), hintFormat.Ptr()), row, GetCellsPerRow(),
        GetHorizontalAlignment(), cells);
}

// ---------------------------------------------------------------------------
// XML

CUnicodeString CEntryFieldBaseBlock::GetXmlDescription(int resolution) const
{
    CUnicodeString text = CShellBlock::GetXmlDescription();
    // Writes the type in effect, so the XML describes the cells as they are drawn and not a choice
    // that the field cannot use at present.
    text += XmlTextElement(u"MarkingType", MarkingTypeXmlName(GetMarkingType()));
    text += XmlTextElement(u"MarkingColor", DropoutColorName(markingColor->GetColor().Dropout));
    CUnicodeString rows;
    GetEntryRowsXml(rows, resolution);
    text += rows;
    text += XmlOpenTag(u"HintText") + XmlOpenTag(u"HintTextFormat") + XmlTextFormatElement(hintFormat.Ptr()) +
            XmlCloseTag(u"HintTextFormat", true) + XmlTextElement(u"Text", GetHintText()) +
            XmlCloseTag(u"HintText", true);
    text += CBackground::GetXmlDescription();
    text += GetFillDataXml();
    text += XmlTextElement(u"BlockOrientation", OrientationName(orientation));
    return text;
}

CUnicodeString CEntryFieldBaseBlock::GetFillDataXml() const
{
    CStringPairList attributes;
    attributes.Add(CStringPair(u"DataType", u"Text"));
    return XmlEmptyTagWithAttributes(attributes, u"FillData");
}

void CEntryFieldBaseBlock::GetEntryRowsXml(CUnicodeString& text, int resolution) const
{
    text = XmlOpenTag(u"EntryRows");
    // GetRowCount is at least 1, so the list holds an entry even for a field too low for a row.
    for (int row = 0; row < GetRowCount(); ++row) {
        CRect outer;
        GetRowOuterRect(row, outer);
        CUnicodeString cells;
        GetRowCellsXml(cells, row, resolution);
        text += XmlOpenTag(u"EntryRow") + XmlRectElement(outer, resolution) +
                XmlIntElement(u"CellsCount", GetRowCellCount(row)) + cells + XmlCloseTag(u"EntryRow", true);
    }
    text += XmlCloseTag(u"EntryRows", true);
}

void CEntryFieldBaseBlock::GetRowCellsXml(CUnicodeString& text, int row, int resolution) const
{
    KV::CArray<CRect> rects;
    GetRowCellRects(rects, row);
    text = XmlOpenTag(u"Cells");
    for (const CRect& rect : rects) {
        text += XmlRectElement(rect, resolution);
    }
    text += XmlCloseTag(u"Cells", true);
}

// ---------------------------------------------------------------------------
// Archive

// Stored versions:
//   5     field part, background, marking type and cell-size type (small
//         values), line width (4 bytes), bold lines (byte), dot interval (4
//         bytes), multi-row (byte), cell count (4 bytes), cells by width
//         (byte), auto font size (4 bytes), block text format, hint text,
//         marking colour, orientation (small value), hint format
//   0..4  block part without rules, the cell attributes with the flags as 4
//         bytes each; from 2 the background, auto font size, the older text
//         format (its face, size and style go to the hint format too), the
//         hint text and the marking colour's dropout colour; from 3 the
//         orientation; from 4 the hint format
void CEntryFieldBaseBlock::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(EntryFieldVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == EntryFieldVersion);
        // Stops a field with impossible cell attributes from being written, since loading it would
        // be refused as damage.
        checkCellAttributes();
    }
    if (version == EntryFieldVersion) {
        // Replaces every value the constructor may have left out.
        defaultsLeftOut = false;
        serializeVersion5(archive);
    } else {
        // Older versions do not hold every value, for example no orientation before version 3. The
        // defaults must be in place first, as loadOlderVersion takes them for what is missing.
        setLeftOutDefaults();
        loadOlderVersion(archive, version);
    }
}

// Storing and loading are separate branches that must name the same values in the same order and
// width. A change in one needs the same change in the other.
void CEntryFieldBaseBlock::serializeVersion5(CArchive& archive)
{
    CFieldBaseBlock::Serialize(archive);
    CBackground::Serialize(archive);
    if (archive.IsStoring()) {
        // The cell attributes as one record, and the marking colour with the
        // orientation as another.
        {
            // The size is the sum of the room for each value in the order written below, so
            // another value needs another summand. The inner scope ends this record before the
            // text format is written.
            KV::CArchiveRecord<5 + 5 + 4 + 1 + 4 + 1 + 4 + 1 + 4> record(archive);
            record.Small(markingType).Small(cellSizeType);
            record.Int(lineWidth) << boldLines;
            record.Int(dotInterval) << multiRow;
            record.Int(cellCount) << cellsByWidth;
            // Written as a 4-byte number, unlike the other flags, because the loading branch reads
            // it with SerializeBoolAsInt.
            record.Int(autoFontSize ? 1 : 0);
            record.Done();
        }
        CFormatInfoImpl::Serialize(archive);
        archive << hintText;
        KV::CArchiveRecord<ColorInfoRecordSize + 5> record(archive);
        // Loading reads these bytes through the colour's own Serialize, so both must agree on the
        // layout.
        StoreColorInfoValue(record, markingColor->GetStoredValue());
        record.Small(orientation);
        record.Done();
        hintFormat->Serialize(archive);
        return;
    }
    CStoredAttributes stored;
    stored.markingType = archive.ReadSmallValue();
    stored.cellSizeType = archive.ReadSmallValue();
    archive >> stored.lineWidth >> stored.boldLines >> stored.dotInterval >> stored.multiRow >> stored.cellCount >>
        stored.cellsByWidth;
    SerializeBoolAsInt(archive, stored.autoFontSize);
    // Checked before the rest is read, so impossible cell attributes are reported without taking
    // them over.
    if (!stored.IsValid()) {
        archive.ThrowBadArchive();
    }
    CFormatInfoImpl::Serialize(archive);
    const CUnicodeString hint = archive.ReadUnicodeString();
    markingColor->Serialize(archive);
    const int turn = archive.ReadSmallValue();
    if (!isOrientation(turn)) {
        archive.ThrowBadArchive();
    }
    hintFormat->Serialize(archive);
    stored.hintText = hint;
    stored.orientation = turn;
    takeStored(stored);
}

// Assigns the members directly: nothing is notified, recorded for undo or refitted. Callers must
// check the values first, because the setters' checks are passed by.
void CEntryFieldBaseBlock::takeStored(const CStoredAttributes& stored)
{
    markingType = stored.markingType;
    cellSizeType = stored.cellSizeType;
    lineWidth = stored.lineWidth;
    boldLines = stored.boldLines;
    dotInterval = stored.dotInterval;
    multiRow = stored.multiRow;
    cellCount = stored.cellCount;
    cellsByWidth = stored.cellsByWidth;
    autoFontSize = stored.autoFontSize;
    hintText = stored.hintText;
    orientation = stored.orientation;
}

void CEntryFieldBaseBlock::loadOlderVersion(CArchive& archive, int version)
{
    CBaseBlock::Serialize(archive);
    CStoredAttributes stored;
    stored.markingType = archive.ReadSmallValue();
    stored.cellSizeType = archive.ReadSmallValue();
    archive >> stored.lineWidth;
    SerializeBoolAsInt(archive, stored.boldLines);
    archive >> stored.dotInterval;
    SerializeBoolAsInt(archive, stored.multiRow);
    archive >> stored.cellCount;
    SerializeBoolAsInt(archive, stored.cellsByWidth);
    // Versions 0 and 1 hold no such flag, so the default stands. The hint text and the orientation
    // below start from the block's values for the same reason.
    stored.autoFontSize = autoFontSize;
    if (!stored.IsValid()) {
        archive.ThrowBadArchive();
    }
    CUnicodeString hint = hintText;
    if (version >= 2) {
        CBackground::Serialize(archive);
        SerializeBoolAsInt(archive, stored.autoFontSize);
        ReadLegacyTextFormat(this, nullptr, nullptr, hintFormat.Ptr(), archive);
        // Both colours must answer to one colour system, whatever reading the older format did to
        // the hint's colour.
        hintFormat->GetColor()->AttachColorSystem(markingColor->GetColorSystem());
        hint = archive.ReadUnicodeString();
        // These versions hold only the dropout colour of the marking.
        markingColor->SetDropoutColor(ReadOldColorPart(archive));
    }
    int turn = orientation;
    if (version >= 3) {
        turn = archive.ReadSmallValue();
        if (!isOrientation(turn)) {
            archive.ThrowBadArchive();
        }
    }
    // Comes after the older text format, so the hint's own stored format replaces what was taken
    // from that one.
    if (version >= 4) {
        hintFormat->Serialize(archive);
    }
    stored.hintText = hint;
    stored.orientation = turn;
    takeStored(stored);
}

// ---------------------------------------------------------------------------
// Listening

void CEntryFieldBaseBlock::OnFieldChanged(CDocModelNode* field)
{
    KV_ASSERT(field != nullptr && GetFieldUid() == field->GetUID());
    // The change was started by this block itself, so it is not passed on to the linked text.
    if (IsRenamingField()) {
        return;
    }
    KV::CArray<CBaseBlock*> linked;
    // A field without a linked block has no caption to keep in step. Where there is one, it must
    // be a single static text block.
    if (!GetShellLayout()->GetLinks().FindLinkedBlocks(this, true, true, 0, linked)) {
        return;
    }
    KV_ASSERT(linked.Size() == 1);
    // The caption follows the field's name only if the field asks for it. Otherwise its text stays
    // as it is.
    if (field->GetPropagateName()) {
        KV::CheckCast<CStaticTextBlock>(linked[0])->SetText(field->GetName());
    }
}

// A change inside the hint format counts as a change of the block, so the page hears of it before
// and after.
void CEntryFieldBaseBlock::OnCharFormatChanging(ICharFormatInfo*)
{
    NotifyBeforeChange();
}

void CEntryFieldBaseBlock::OnCharFormatChanged(ICharFormatInfo*)
{
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::OnColorInfoChanging(CColorInfo* info)
{
    // Two colours report here. The background's own is handled by CBackground, and any other has
    // to be the marking colour.
    if (IsOwnColorInfo(info)) {
        CBackground::OnColorInfoChanging(info);
        return;
    }
    KV_ASSERT(info == markingColor.Ptr());
    // The old colour is still in place at this point, so the event can bring it back.
    RecordAttributesUndo();
    NotifyBeforeChange();
}

void CEntryFieldBaseBlock::OnColorInfoChanged(CColorInfo* info)
{
    if (IsOwnColorInfo(info)) {
        CBackground::OnColorInfoChanged(info);
        return;
    }
    KV_ASSERT(info == markingColor.Ptr());
    NotifyAfterChange();
}

void CEntryFieldBaseBlock::OnColorModeChanged(CColorSystem*, TColorMode)
{
    // Colours that differed in the old mode may both print white in the new one, so the lines are
    // checked again.
    makeMarkingVisible();
}

// ---------------------------------------------------------------------------
// Undo event

CEntryFieldAttributesChangeUndoEvent::CEntryFieldAttributesChangeUndoEvent(CEntryFieldBaseBlock* block)
    : block(block),
      markingType(0),
      cellSizeType(0),
      lineWidth(0),
      boldLines(false),
      dotInterval(0),
      multiRow(false),
      cellCount(0),
      cellsByWidth(false),
      autoFontSize(false),
      orientation(0),
      formFile(nullptr)
{
    // Takes a full copy of the attributes, including both colours and the link to the model field.
    // One kind of event therefore serves every setter, whichever attribute it changes.
    KV_ASSERT(block != nullptr);
    markingType = block->GetMarkingType();
    cellSizeType = block->cellSizeType;
    lineWidth = block->lineWidth;
    boldLines = block->boldLines;
    dotInterval = block->dotInterval;
    multiRow = block->multiRow;
    cellCount = block->cellCount;
    cellsByWidth = block->cellsByWidth;
    markingColor = block->markingColor->GetStoredValue();
    hintText = block->GetHintText();
    autoFontSize = block->autoFontSize;
    hintColor = block->GetHintColorInfo()->GetStoredValue();
    orientation = block->orientation;
    formFile = block->GetFormFile();
    fieldUid = block->GetFieldUid();
}

// Goes through the setters and not the members, so the page is notified and the setters record the
// state being left, which is what makes a redo possible.
void CEntryFieldAttributesChangeUndoEvent::Apply()
{
    CEntryFieldBaseBlock* target = block.Ptr();
    target->SetMarkingType(markingType);
    target->SetCellSizeType(cellSizeType);
    target->SetLineWidth(lineWidth);
    target->SetBoldLines(boldLines);
    target->SetDotInterval(dotInterval);
    target->SetMultiRow(multiRow);
    target->SetCellCount(cellCount);
    target->SetCellCountByWidth(cellsByWidth);
    target->GetMarkingColorInfo()->SetColorValue(markingColor);
    target->GetHintColorInfo()->SetColorValue(hintColor);
    // Records the change, as undoing a hint must itself be possible to reverse.
    target->SetHintText(hintText, true);
    // Follows the cell size and line width, so that a fit started by switching the flag on works
    // with the restored values.
    target->SetAutoFontSize(autoFontSize);
    target->BindToModelField(formFile, fieldUid);
    target->SetOrientation(orientation);
}

bool CEntryFieldAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    // The member pointer tells the shared helper which block a snapshot belongs to.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CEntryFieldAttributesChangeUndoEvent::block);
}

// ---------------------------------------------------------------------------
// The text entry field

CUnicodeString CEntryRuleField::GetText(CUnicodeString& text)
{
    // For rules, the value of an entry field is its hint text. It is read from the block at each
    // call, so a rule sees the current text, and the argument is filled as well as returned.
    text = KV::CheckCast<CEntryFieldBlock>(GetBlock())->GetHintText();
    return text;
}

CEntryFieldBlock::CEntryFieldBlock(ILayout* layout)
    : CEntryFieldBaseBlock(layout, BT_EntryField), ruleField(new CEntryRuleField(this))
{
}
