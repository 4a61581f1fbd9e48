// The font metrics archive: a font list with each font's description, glyph
// metrics, font-wide metrics and own code table, so that fonts can be set
// without GDI (the standard fonts' "StdFonts.mtr"). Every integer is raw
// little-endian of its stated width; the face name is the archive's CString.
#include "FontRender.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"
#include "lang/OldLangInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Raised when the leading version number is neither 3 nor 4. Damage found after it, in a font or
// in the list around the fonts, raises the corrupted error below instead.
const KV::CError metricsInvalidVersion("ERR_EXP_FONT_METRICS_FILE_INVALID_VERSION");
const KV::CError metricsCorrupted("ERR_EXP_FONT_METRICS_FILE_CORRUPTED");

// Records are written in version 4; version 3 held an older language code in
// place of the code page.
constexpr std::int32_t metricsVersion = 4;
constexpr std::int32_t metricsOldVersion = 3;
// More positions than any export's font list holds: a larger count is damage
// (empty positions cost no bytes, so the file's length cannot bound them).
constexpr std::int32_t metricsMaxPositions = 1 << 20;

// Never returns, so callers can use the values they have just checked without an else branch. The
// archive's file name goes into the error to tell which file is bad.
[[noreturn]] void metricsFail(const KV::CArchive& archive, const KV::CError& error)
{
    KV::GenerateCheck(error, archive.GetFile().GetFileName());
}

// The value starts at zero and is read as exactly 32 bits, whatever the type of the field it ends
// up in.
std::int32_t metricsReadInt(KV::CArchive& archive)
{
    std::int32_t value = 0;
    archive >> value;
    return value;
}

// Takes 16 bytes. The loader's entry sizes count on this: 20 with a 32-bit code in front, 18 with
// a 16-bit character.
void metricsWriteBox(KV::CArchive& archive, const CGlyphBox& box)
{
    archive << static_cast<std::int32_t>(box.Left) << static_cast<std::int32_t>(box.Top)
            << static_cast<std::int32_t>(box.Right) << static_cast<std::int32_t>(box.Bottom);
}

// Each side is read in its own statement because the order of the reads is the file order: left,
// top, right, bottom.
CGlyphBox metricsReadBox(KV::CArchive& archive)
{
    CGlyphBox box;
    box.Left = metricsReadInt(archive);
    box.Top = metricsReadInt(archive);
    box.Right = metricsReadInt(archive);
    box.Bottom = metricsReadInt(archive);
    return box;
}

// Takes 12 bytes, which the entry sizes 16 and 14 in the loader include.
void metricsWriteAbc(KV::CArchive& archive, const ABC& abc)
{
    archive << static_cast<std::int32_t>(abc.abcA) << static_cast<std::int32_t>(abc.abcB)
            << static_cast<std::int32_t>(abc.abcC);
}

ABC metricsReadAbc(KV::CArchive& archive)
{
    ABC abc{};
    abc.abcA = metricsReadInt(archive);
    // abcB is unsigned while the file holds signed integers; the cast undoes the one made when
    // writing, so the 32 bits come back unchanged.
    abc.abcB = static_cast<UINT>(metricsReadInt(archive));
    abc.abcC = metricsReadInt(archive);
    return abc;
}

// The font-wide metrics in their stored order.
template <class F>
void metricsEachWide(CPdfFontMetrics& m, F&& each)
{
    // Writer and loader both go through this list, so its order is the file format: 18 integers,
    // 72 bytes. Reordering, adding or removing a field makes existing archives unreadable unless
    // the version changes too. The box here runs left, bottom, right, top, unlike a glyph box.
    for (int* field : {&m.BoxLeft, &m.BoxBottom, &m.BoxRight, &m.BoxTop, &m.ItalicAngle, &m.FirstCode, &m.LastCode,
             &m.TextDescent, &m.TextAscent, &m.UnderscoreSize, &m.UnderscorePosition, &m.SuperscriptOffset,
             &m.SubscriptOffset, &m.SuperscriptSize, &m.SubscriptSize, &m.StemWidth, &m.CapHeight,
             &m.PitchAndFamily}) {
        each(*field);
    }
}

} // namespace

// Fills both tables under the same code, so the check for a repeated code needs to look at only
// one of them. A code may be set once and must lie in 0 to 255.
void CPdfRenderFont::SetCodeMetrics(int code, const ABC& abc, const CGlyphBox& box)
{
    KV_ASSERT(code >= 0 && code < 256 && !codeAdvances.Has(code));
    codeAdvances.Add(code, abc);
    codeBoxes.Add(code, box);
}

// Writes one font in the exact order LoadFromArchive reads it: version, description, then the
// tables, each preceded by its count. There are no field tags, so any change here needs the same
// change there.
void CPdfRenderFont::StoreToArchive(KV::CArchive& archive) const
{
    KV_ASSERT(archive.IsStoring());
    archive << metricsVersion;
    archive << own.FaceName;
    // Any family kind other than sans serif or fixed pitch is stored as serif, which keeps the
    // value inside the range the loader accepts.
    const std::int32_t kind = own.FamilyKind == CPdfFontDescription::FK_SansSerif || own.FamilyKind == CPdfFontDescription::FK_FixedPitch
        ? own.FamilyKind
        : CPdfFontDescription::FK_Serif;
    archive << kind << static_cast<std::int32_t>(own.CodePage) << static_cast<std::int32_t>(own.Bold ? 1 : 0)
            << static_cast<std::int32_t>(own.Italic ? 1 : 0);
    archive << static_cast<std::int32_t>(codeAdvances.GetCount());
    for (int p = codeAdvances.GetFirstPosition(); p >= 0; p = codeAdvances.GetNextPosition(p)) {
        archive << static_cast<std::int32_t>(codeAdvances.GetKeyAt(p));
        metricsWriteAbc(archive, codeAdvances.GetValueAt(p));
    }
    archive << static_cast<std::int32_t>(codeBoxes.GetCount());
    for (int p = codeBoxes.GetFirstPosition(); p >= 0; p = codeBoxes.GetNextPosition(p)) {
        archive << static_cast<std::int32_t>(codeBoxes.GetKeyAt(p));
        metricsWriteBox(archive, codeBoxes.GetValueAt(p));
    }
    // metricsEachWide hands out non-const references so that it can serve loading as well; a copy
    // lets this const method use it.
    CPdfFontMetrics wide = metrics;
    metricsEachWide(wide, [&](int& field) { archive << static_cast<std::int32_t>(field); });
    archive << static_cast<std::int32_t>(ownCodes.GetCount());
    for (int p = ownCodes.GetFirstPosition(); p >= 0; p = ownCodes.GetNextPosition(p)) {
        const COwnCode& entry = ownCodes.GetValueAt(p);
        // Three bytes an entry: the character in two, its code in one.
        archive << static_cast<std::uint16_t>(entry.Char) << static_cast<std::uint8_t>(entry.Code);
    }
    archive << static_cast<std::int32_t>(extraAdvances.GetCount());
    for (int p = extraAdvances.GetFirstPosition(); p >= 0; p = extraAdvances.GetNextPosition(p)) {
        archive << static_cast<std::uint16_t>(extraAdvances.GetKeyAt(p));
        metricsWriteAbc(archive, extraAdvances.GetValueAt(p));
    }
    archive << static_cast<std::int32_t>(extraBoxes.GetCount());
    for (int p = extraBoxes.GetFirstPosition(); p >= 0; p = extraBoxes.GetNextPosition(p)) {
        archive << static_cast<std::uint16_t>(extraBoxes.GetKeyAt(p));
        metricsWriteBox(archive, extraBoxes.GetValueAt(p));
    }
}

// Replaces the font's contents step by step, so a failure midway leaves it partly overwritten.
// SerializeFontList therefore loads into a fresh object and drops it on error.
void CPdfRenderFont::LoadFromArchive(KV::CArchive& archive)
{
    KV_ASSERT(archive.IsLoading());
    const std::int32_t version = metricsReadInt(archive);
    if (version != metricsVersion && version != metricsOldVersion) {
        metricsFail(archive, metricsInvalidVersion);
    }
    CPdfFontDescription description;
    archive >> description.FaceName;
    description.FamilyKind = metricsReadInt(archive);
    const std::int32_t stored = metricsReadInt(archive);
    // Only version 3 needs translating; in version 4 the stored number already is the code page.
    // The checks below apply to the result in both cases.
    const int codePage = version == metricsOldVersion ? OldLangInfoSupport::GetIdFromCode(stored) : stored;
    description.Bold = metricsReadInt(archive) != 0;
    description.Italic = metricsReadInt(archive) != 0;
    description.Vertical = false;
    // Multi-byte code pages are refused: the font's codes are single bytes, as SetCodeMetrics and
    // the one-byte codes of the own code table show.
    if (!CodePages::IsValidId(codePage) || CodePages::IsMultiByte(codePage)
        || !CodePages::CheckCodePageType(codePage, CodePages::CPT_SingleByte)) {
        metricsFail(archive, metricsCorrupted);
    }
    // Kinds 0 to 2 are what the writer stores; anything else is damage.
    if (description.FamilyKind < CPdfFontDescription::FK_Serif || description.FamilyKind > CPdfFontDescription::FK_FixedPitch) {
        metricsFail(archive, metricsCorrupted);
    }
    description.CodePage = static_cast<std::uint32_t>(codePage);
    own = description;

    codeAdvances.DeleteAll();
    // 16 is the stored size of one entry: a 4-byte code and 12 bytes of advances. The counts below
    // pass their sizes likewise: 20, 3, 14 and 18.
    for (int i = archive.ReadCount(16); i > 0; --i) {
        // The code is read into a variable first because C++ does not fix the order in which
        // arguments are evaluated; two reads inside one call could swap.
        const std::int32_t code = metricsReadInt(archive);
        codeAdvances.Add(code, metricsReadAbc(archive));
    }
    codeBoxes.DeleteAll();
    for (int i = archive.ReadCount(20); i > 0; --i) {
        const std::int32_t code = metricsReadInt(archive);
        codeBoxes.Add(code, metricsReadBox(archive));
    }
    metricsEachWide(metrics, [&](int& field) { field = metricsReadInt(archive); });
    // These three are not in the file and are derived from stored fields, so they must be set
    // after the wide metrics are read.
    metrics.FirstChar = metrics.FirstCode;
    metrics.OutlineDescent = metrics.TextDescent;
    metrics.OutlineAscent = metrics.TextAscent;
    ownCodes.DeleteAll();
    for (int i = archive.ReadCount(3); i > 0; --i) {
        COwnCode entry;
        std::uint16_t ch = 0;
        archive >> ch >> entry.Code;
        entry.Char = static_cast<char16_t>(ch);
        // The writer stores real characters with their codes only; users of
        // the table rely on both.
        if (ch == 0 || entry.Code == 0) {
            metricsFail(archive, metricsCorrupted);
        }
        ownCodes.Add(ch, entry);
    }
    extraAdvances.DeleteAll();
    for (int i = archive.ReadCount(14); i > 0; --i) {
        std::uint16_t ch = 0;
        archive >> ch;
        extraAdvances.Add(ch, metricsReadAbc(archive));
    }
    extraBoxes.DeleteAll();
    for (int i = archive.ReadCount(18); i > 0; --i) {
        std::uint16_t ch = 0;
        archive >> ch;
        extraBoxes.Add(ch, metricsReadBox(archive));
    }
    // An extra character is set with its advance and its box: one without
    // the other is damage.
    if (extraAdvances.GetCount() != extraBoxes.GetCount()) {
        metricsFail(archive, metricsCorrupted);
    }
    // Equal counts do not prove equal keys: advances for 65 and 66 with boxes for 65 and 67 pass
    // the test above and fail here at 66.
    for (int p = extraAdvances.GetFirstPosition(); p >= 0; p = extraAdvances.GetNextPosition(p)) {
        if (!extraBoxes.Has(extraAdvances.GetKeyAt(p))) {
            metricsFail(archive, metricsCorrupted);
        }
    }
}

// The result can be null, since the list may hold empty positions.
CPdfRenderFont* CFontRender::GetFontAt(int index) const
{
    KV_ASSERT(index >= 0 && index < fonts.Size());
    return fonts[index];
}

// Stores or loads the whole list, depending on the archive's direction. The layout is the count,
// then a position and a font record for each occupied position, then the count again as end mark.
// With five positions and fonts at 0 and 3, the file holds 5, 0, font, 3, font, 5.
void CFontRender::SerializeFontList(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        const std::int32_t count = fonts.Size();
        archive << count;
        for (int p = 0; p < count; ++p) {
            if (fonts[p] != nullptr) {
                archive << static_cast<std::int32_t>(p);
                fonts[p]->StoreToArchive(archive);
            }
        }
        // No font can sit at position count, so this value is free to mark the end.
        archive << count;
        return;
    }
    // Read apart and taken over whole: a damaged list leaves the fonts as
    // they were, and no font read halfway stays in it.
    std::vector<std::unique_ptr<CPdfRenderFont>> read;
    const std::int32_t count = metricsReadInt(archive);
    if (count < 0 || count > metricsMaxPositions) {
        metricsFail(archive, metricsCorrupted);
    }
    for (;;) {
        const std::int32_t p = metricsReadInt(archive);
        // A position equal to count is let through because it is the end mark.
        if (p < 0 || p > count) {
            metricsFail(archive, metricsCorrupted);
        }
        // Pads skipped positions with nulls so that the next font lands at index p. In the example
        // above, the font at 0 leaves size 1, position 3 adds nulls at 1 and 2, and the end mark 5
        // adds one at 4.
        read.resize(static_cast<std::size_t>(p));
        if (p == count) {
            break;
        }
        read.push_back(std::make_unique<CPdfRenderFont>());
        read.back()->LoadFromArchive(archive);
    }
    fonts.DeleteAt(0, fonts.Size());
    fonts.SetBufferSize(static_cast<int>(read.size()));
    for (std::unique_ptr<CPdfRenderFont>& font : read) {
        // Nulls are added as well, so every font keeps the index it was stored under.
        fonts.Add(font.release());
    }
}
