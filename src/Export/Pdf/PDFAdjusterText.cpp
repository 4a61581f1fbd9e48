// The page adjuster's texts (see PDFAdjuster.h): the formatted text of a
// block laid out by the text drawer into positioned runs, underline and
// strike-out lines, and the font of every character.
#include "Export/Pdf/PDFAdjuster.h"
#include "Shared/EmbeddedFont.h"

#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFFonts.h"
#include "Export/Pdf/PDFGlyphFonts.h"
#include "Form/Block.h"
#include "Form/Blocks/StaticText.h"
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "Shared/ExportSupport/Tools/ArabicSupport.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "TextLayout/TextDrawer.h"
#include "kv/Errors.h"
#include "lang/Bidi.h"
#include "lang/CodePages.h"
#include "win/WinGdi.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

bool CPDFAdjuster::LayoutTextRows(CFormatedText* text, int dpi, const KV::CRect& rect, KV::CList<CDrawRow>& rows)
{
    KV_ASSERT(text != nullptr);
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(dpi, text));
    drawer->SetRegion(RegionFromRect(KV::CRect(0, 0, rect.Width(), rect.Height())));
    drawer->GetDrawRows(rows);
    CRegion occupied;
    drawer->GetOccupiedRegion(occupied);
    for (CDrawRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        for (CDrawRun* run = row->Runs.GetFirst(); run != nullptr; run = run->GetNext()) {
            run->Rect.OffsetRect(rect.left, rect.top);
        }
        CArabicShaper(row).Shape();
    }
    return !rect.IsRectEmpty() && !GetRegionBoundingRect(occupied).IsRectEmpty();
}

void CPDFAdjuster::AdjustTextBlock(IBlock* block, const KV::CRect& rect)
{
    auto* part = dynamic_cast<CStaticText*>(block);
    KV_ASSERT(part != nullptr && part->GetFormatedText() != nullptr);
    CFormatedText* text = part->GetFormatedText();
    KV::CList<CDrawRow> rows;
    if (!LayoutTextRows(text, resolution, rect, rows)) {
        rows.DeleteAll();
        return;
    }
    AppendTextRows(rows, text);
}

void CPDFAdjuster::AppendTextRows(KV::CList<CDrawRow>& rows, CFormatedText* text)
{
    std::vector<CPDFCellTextRun> runs;
    CollectTextRuns(rows, text, runs);
    AppendTextRuns(runs, 0, 0, true);
    rows.DeleteAll();
}

namespace {

// Scripts whose letters take their shapes and places from their neighbours,
// which the page draws from the glyphs its shaping chose: Hebrew, Arabic,
// Syriac, Thaana and N'Ko; the Indic scripts; Thai, Lao and Tibetan;
// Myanmar; Khmer; and the Hebrew and Arabic presentation forms.
bool isShapedScript(char16_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF)
        || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xA8E0 && c <= 0xA8FF)
        || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The text each glyph of a cluster reads as, where the cluster is a letter
// (or a ligature of letters) drawn with marks set on it: the one glyph that
// advances reads as letters, a mark glyph beside it as the marks before or
// after them, the cluster's other glyphs as nothing; one after the other, in
// the glyphs' order, the texts are the cluster's text. pdf.js, which reads no
// actual text, takes a glyph whose text holds a mark for a mark, neither
// placed nor moving its pen: a letter's glyph read as the letter with its
// marks would leave the pen behind the letter, and a space or a break of the
// line after it. Empty where the cluster reads otherwise: no marks, several
// glyphs that advance, or marks on a side of the letter's glyph where no mark
// glyph stands.
std::vector<KV::CUnicodeString> markGlyphTexts(const KV::CUnicodeString& text, const std::vector<int>& advances)
{
    std::vector<KV::CUnicodeString> texts;
    const std::size_t count = advances.size();
    std::size_t letter = count;
    for (std::size_t g = 0; g < count; ++g) {
        if (advances[g] != 0) {
            if (letter != count) {
                return texts;
            }
            letter = g;
        }
    }
    if (count < 2 || letter == count) {
        return texts;
    }
    const int length = text.Length();
    const auto isMark = [&](int i) { return Unicode::IsCombiningMark(text[i]); };
    for (int start = 0; start < length;) {
        if (isMark(start)) {
            ++start;
            continue;
        }
        int end = start;
        while (end < length && !isMark(end)) {
            ++end;
        }
        if (start == 0 && end == length) {
            return texts;
        }
        if ((start == 0 || letter > 0) && (end == length || letter + 1 < count)) {
            texts.resize(count);
            texts[letter] = text.Mid(start, end - start);
            if (start > 0) {
                texts[letter - 1] = text.Left(start);
            }
            if (end < length) {
                texts[letter + 1] = text.Mid(end);
            }
            return texts;
        }
        start = end;
    }
    return texts;
}

// Whether a text holds characters beyond the first plane (two UTF-16 units
// each), which the character fonts cannot write: they give each unit a code
// of its own.
bool isBeyondFirstPlane(const KV::CUnicodeString& text)
{
    return std::any_of(text.Ptr(), text.Ptr() + text.Length(), isSurrogate);
}

// The characters of a text in the opposite order; a character beyond the
// first plane keeps its two units in their order.
KV::CUnicodeString reversedCharacters(KV::CUnicodeString text)
{
    const int length = text.Length();
    char16_t* characters = text.GetBuffer(length);
    std::reverse(characters, characters + length);
    for (int i = 0; i + 1 < length; ++i) {
        if (characters[i] >= 0xDC00 && characters[i] <= 0xDFFF && characters[i + 1] >= 0xD800 && characters[i + 1] <= 0xDBFF) {
            std::swap(characters[i], characters[i + 1]);
            ++i;
        }
    }
    text.ReleaseBuffer(length);
    return text;
}

// The glyphs of a run of a shaped script, each cluster with the text it
// reads as: a right-to-left run's in drawing order, as readers reverse such
// a run character by character into reading order. A run of a shaped
// script goes out whole as glyphs, its spaces, digits and brackets with its
// letters, so that it stays in one font; the runs beside it keep their
// characters, and readers take the runs beside it apart on their own.
void describeGlyphs(const CDrawRun* run, CPDFCellTextRun& described)
{
    if (run->EmSize <= 0) {
        return;
    }
    bool shaped = false;
    for (const CDrawCluster* c = run->Clusters.GetFirst(); c != nullptr && !shaped; c = c->GetNext()) {
        shaped = std::any_of(c->Typed.Ptr(), c->Typed.Ptr() + c->Typed.Length(), isShapedScript)
            || isBeyondFirstPlane(c->Typed);
    }
    if (!shaped) {
        return;
    }
    described.glyphFace = run->GlyphFont;
    described.glyphsRightToLeft = run->LaidRightToLeft;
    if (run->LaidRightToLeft) {
        KV::CUnicodeString logical;
        for (const CDrawCluster* c = run->Clusters.GetLast(); c != nullptr; c = c->GetPrev()) {
            logical += c->Typed;
        }
        // Readers reverse the letters of the first plane's right-to-left
        // scripts themselves, and would reverse them again in the actual text.
        const auto knownRightToLeft = [](char16_t ch) {
            return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFDFF) || (ch >= 0xFE70 && ch <= 0xFEFF);
        };
        if (isBeyondFirstPlane(logical)
            && std::none_of(logical.Ptr(), logical.Ptr() + logical.Length(), knownRightToLeft)) {
            described.glyphsReadAs = logical;
        }
    }
    for (const CDrawCluster* c = run->Clusters.GetFirst(); c != nullptr; c = c->GetNext()) {
        CPDFCellTextRun::CGlyphCluster cluster;
        cluster.text = run->LaidRightToLeft ? reversedCharacters(c->Typed) : c->Typed;
        cluster.baseline = c->Baseline;
        cluster.glyphs = c->Glyphs;
        described.glyphClusters.push_back(std::move(cluster));
    }
}

// What a run's text primitive is made of.
void describeRun(const CDrawRun* run, CFormatedText* text, CPDFCellTextRun& described)
{
    const CCharFormatInfoImpl* format = GetDrawRunFormat(run);
    CPDFAdjustedFontAttributes& attributes = described.attributes;
    attributes.faceName = FaceToDraw(format->GetFontName());
    attributes.bold = IsFontBold(format);
    attributes.italic = IsFontItalic(format);
    attributes.size = format->GetFontSize();
    attributes.horizontalScale = format->GetScale();
    attributes.charSpacing = format->GetScale() * run->AddedSpacingRatio * 0.005;
    attributes.rise = 0;
    attributes.orientation = text->GetTextFormatValues().GetOrientation();
    described.color = format->GetColor() != nullptr ? format->GetColor()->GetPrintColor() : 0;
    described.text = run->Text;
    described.rect = run->Rect;
    const std::uint32_t flags = format->GetAttributes();
    described.underline = (flags & FS_Underline) != 0;
    described.strikeOut = (flags & FS_StrikeOut) != 0;
    describeGlyphs(run, described);
}

} // namespace

void CPDFAdjuster::CollectTextRuns(const KV::CList<CDrawRow>& rows, CFormatedText* text,
    std::vector<CPDFCellTextRun>& runs)
{
    std::vector<const CDrawRun*> ordered;
    for (const CDrawRow* row = rows.GetFirst(); row != nullptr; row = row->GetNext()) {
        // Each run is drawn at its own place; the runs go out in reading
        // order, so that what reads a page in content order (copying,
        // pdftotext -raw) finds the words of a right-to-left line in the
        // order they were written, not in the order they stand on the line.
        ordered.clear();
        for (const CDrawRun* run = row->Runs.GetFirst(); run != nullptr; run = run->GetNext()) {
            ordered.push_back(run);
        }
        std::stable_sort(ordered.begin(), ordered.end(),
            [](const CDrawRun* a, const CDrawRun* b) { return a->LogicalStart < b->LogicalStart; });
        for (const CDrawRun* run : ordered) {
            if (run->Text.IsEmpty()) {
                continue;
            }
            runs.emplace_back();
            describeRun(run, text, runs.back());
        }
    }
}

void CPDFAdjuster::AppendTextRuns(const std::vector<CPDFCellTextRun>& runs, int dx, int dy, bool withGlyphs)
{
    for (const CPDFCellTextRun& run : runs) {
        KV::CRect rect = run.rect;
        rect.OffsetRect(dx, dy);
        CPDFAdjustedFontAttributes attributes = run.attributes;
        exportedFace(attributes);
        auto* adjusted = new CPDFAdjustedText(run.text, ToPdfRect(rect), attributes, run.color);
        append(adjusted);
        if (withGlyphs && !run.glyphClusters.empty()) {
            adjusted->SetShaping(shapingOf(run, adjusted->GetRect()));
        }
        if (run.underline) {
            appendTextLine(adjusted, false);
        }
        if (run.strikeOut) {
            appendTextLine(adjusted, true);
        }
    }
}

std::unique_ptr<CPDFAdjustedShaping> CPDFAdjuster::shapingOf(const CPDFCellTextRun& run, const CPDFRect& rect) const
{
    const double k = 72.0 / resolution;
    auto shaping = std::make_unique<CPDFAdjustedShaping>();
    shaping->face = run.glyphFace;
    // The glyphs at the size the page draws them, where the layout placed them.
    shaping->em = run.attributes.size;
    shaping->readAs = run.glyphsReadAs;
    shaping->rightToLeft = run.glyphsRightToLeft;
    for (const CPDFCellTextRun::CGlyphCluster& cluster : run.glyphClusters) {
        CPDFAdjustedCluster made;
        made.text = cluster.text;
        for (const CDrawGlyph& glyph : cluster.glyphs) {
            CPDFAdjustedGlyph placed;
            placed.index = glyph.Index;
            placed.x = rect.left + glyph.X * k;
            placed.y = rect.bottom + (cluster.baseline + glyph.Rise) * k;
            made.glyphs.push_back(placed);
        }
        shaping->clusters.push_back(std::move(made));
    }
    return shaping;
}

CPDFAdjustedText* CPDFAdjuster::MakeAdjustedText(const CDrawRun* run, CFormatedText* text)
{
    CPDFCellTextRun described;
    describeRun(run, text, described);
    exportedFace(described.attributes);
    return new CPDFAdjustedText(described.text, ToPdfRect(described.rect), described.attributes, described.color);
}

// A face that is not installed is written in the face the page draws it in.
void CPDFAdjuster::exportedFace(CPDFAdjustedFontAttributes& attributes) const
{
    if (exporter != nullptr) {
        attributes.faceName = exporter->FaceToExport(attributes.faceName, attributes.bold, attributes.italic);
    }
}

void CPDFAdjuster::appendTextLine(const CPDFAdjustedText* text, bool strikeOut)
{
    const CPDFRect& r = text->GetRect();
    const double y = strikeOut ? r.bottom + (r.top - r.bottom) / 4 : r.bottom - (r.top - r.bottom) / 16;
    auto* path = new CPDFAdjustedPath(text->GetAttributes().size * 0.05, DashOf(0), text->GetColor(), false, 0);
    KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath());
    line->Reserve(2);
    line->AddPoint(r.left, y);
    line->AddPoint(r.right, y);
    path->AddSubPath(line.Ptr());
    append(path);
}

// ----- Font choice --------------------------------------------------------------------------

namespace {

bool isCjkEntry(std::uint32_t entry)
{
    return IsCjkCollection(static_cast<int>(entry));
}

// The CJK collections of a face's own language: those of the one CJK
// character set the face has (its font signature's code pages); none when it
// has several or none. Asked once per face.
const std::vector<std::uint32_t>& ownCollections(const KV::CUnicodeString& faceName)
{
    static std::map<std::u16string, std::vector<std::uint32_t>> known;
    const std::u16string key(faceName.Ptr(), static_cast<std::size_t>(faceName.Length()));
    const auto found = known.find(key);
    if (found != known.end()) {
        return found->second;
    }
    // The collections in ExportTools' order: GB1 (2), CNS1 (2), Japan1 (2), Korea1.
    static const struct {
        BYTE charSet;
        int first;
        int count;
    } languages[] = {{GB2312_CHARSET, 0, 2}, {CHINESEBIG5_CHARSET, 2, 2}, {SHIFTJIS_CHARSET, 4, 2}, {HANGUL_CHARSET, 6, 1}};
    const auto& ids = ExportTools::GetCjkCollectionCodePages().ids;
    std::vector<std::uint32_t> own;
    int languagesHad = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    for (const auto& language : languages) {
        LOGFONTW log{};
        log.lfHeight = -100;
        log.lfCharSet = language.charSet;
        const int length = std::min(faceName.Length(), LF_FACESIZE - 1);
        std::copy(faceName.Ptr(), faceName.Ptr() + length, log.lfFaceName);
        HFONT font = CreateFontIndirectW(&log);
        HGDIOBJ previous = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        const bool has = GetTextMetricsW(dc, &metrics) && metrics.tmCharSet == language.charSet;
        SelectObject(dc, previous);
        DeleteObject(font);
        if (has) {
            ++languagesHad;
            own.clear();
            for (int i = 0; i < language.count; ++i) {
                own.push_back(static_cast<std::uint32_t>(ids[static_cast<std::size_t>(language.first + i)]));
            }
        }
    }
    DeleteDC(dc);
    if (languagesHad != 1) {
        own.clear();
        // A face of every CJK language made for one region says which by
        // the last word of its family name, as the pan-CJK families do
        // ("Noto Sans CJK JP", "Source Han Serif KR"): that language goes first.
        const QString name = QString::fromUtf16(faceName.Ptr(), faceName.Length());
        const QString region = name.section(u' ', -1).toUpper();
        const struct {
            const char* word;
            int language;
        } regions[] = {{"SC", 0}, {"CN", 0}, {"TC", 1}, {"HK", 1}, {"TW", 1}, {"JP", 2}, {"KR", 3}};
        for (const auto& each : regions) {
            if (name.contains(u' ') && region == QLatin1String(each.word)) {
                const auto& language = languages[each.language];
                for (int i = 0; i < language.count; ++i) {
                    own.push_back(static_cast<std::uint32_t>(ids[static_cast<std::size_t>(language.first + i)]));
                }
            }
        }
    }
    return known.emplace(key, std::move(own)).first->second;
}

} // namespace

int CPDFAdjuster::CharClass(char16_t c, int textFont)
{
    if (settings.fontMode == CPdfExportSettings::FM_UseStandardFonts) {
        return 1;
    }
    KV_ASSERT(settings.fontMode == CPdfExportSettings::FM_UseFontsFromIText);
    if (!exporter->IsFontReadable(textFont)) {
        return 0;
    }
    if (exporter->IsCidKeyedFont(textFont)) {
        return 2;
    }
    // A composite font that is not embedded names a CJK ordering, which a
    // reader shows in a face of that language: a symbol or a letter of
    // another script that a CJK code page happens to hold (a star, a dash,
    // Cyrillic) goes there only from a CJK face; other faces give it a code
    // of its own in a font of theirs.
    if (settings.fontEmbeddingMode == CPdfExportSettings::FEM_DontEmbed && !settings.isPdfa && !IsCharInKnownScripts(c)
        && ownCollections(KV::AnsiToUnicode(exporter->GetFontRender()->GetFont(textFont)->GetRequest().FaceName.Ptr())).empty()) {
        return 0;
    }
    // PDF/A puts a character outside the Latin code page in a composite font
    // only where a CJK collection holds it. One that no collection holds
    // (Hebrew, Arabic) would find no font there; it takes the fallback of other
    // exports, a font of its own code page, embedded like every font of a PDF/A
    // file.
    if (settings.isPdfa && Unicode::TranslateUnicodeToChar(c, ExportTools::GetLatinCodePage()) == 0 &&
        inCjkCollection(c)) {
        return 2;
    }
    return 1;
}

bool CPDFAdjuster::inCjkCollection(char16_t c)
{
    const KV::CArray<std::uint32_t>& codePages = exporter->GetCodePages();
    const KV::CArray<KV::CUnicodeSet>& chars = exporter->GetCodePageChars();
    for (int f = 0; f < codePages.Size(); ++f) {
        if (isCjkEntry(codePages[f]) && chars[f].Has(c)) {
            return true;
        }
    }
    return false;
}

void CPDFAdjuster::FilterCandidates(const CCandidates& candidates, char16_t c, int charClass, bool fallback,
    CCandidates& result)
{
    KV::CArray<std::uint32_t>& codePages = exporter->GetCodePages();
    KV::CArray<KV::CUnicodeSet>& chars = exporter->GetCodePageChars();
    KV_ASSERT(charClass >= 0 && charClass <= 2);
    result.SetSize(0);
    // A character beyond the first plane reaches this road only where no
    // glyph of the face can go out for it; no font of characters encodes
    // it (each half would be a code of its own, drawn as a box), so it is
    // left out with the warning.
    if (isSurrogate(c)) {
        return;
    }
    for (int i = 0; i < candidates.Size(); ++i) {
        const int f = candidates[i];
        const bool cjk = isCjkEntry(codePages[f]);
        if ((charClass == 0 && cjk) || (charClass == 2 && !cjk)) {
            continue;
        }
        if (chars[f].Has(c)) {
            result.Add(f);
        }
    }
    if (!result.IsEmpty() || !fallback || settings.fontMode != CPdfExportSettings::FM_UseFontsFromIText) {
        return;
    }
    if (!IsCharInKnownScripts(c)) {
        // The text of a CID-keyed face goes to composite fonts only
        // (class 2): a character there that no collection holds and no
        // known script has is one no font of the export can show, and is
        // left out like any other.
        if (charClass == 2) {
            return;
        }
        result.Add(0);
        chars[0].Include(c);
        return;
    }
    for (int i = 0; i < candidates.Size(); ++i) {
        if (isCjkEntry(codePages[candidates[i]])) {
            result.Add(candidates[i]);
            chars[candidates[i]].Include(c);
        }
    }
    if (result.IsEmpty()) {
        for (int f = 0; f < codePages.Size(); ++f) {
            if (isCjkEntry(codePages[f])) {
                result.Add(f);
                chars[f].Include(c);
            }
        }
    }
}

void CPDFAdjuster::AllEntries(CCandidates& all) const
{
    all.SetSize(0);
    for (int i = 0; i < exporter->GetCodePages().Size(); ++i) {
        all.Add(i);
    }
}

CPdfFontDescription CPDFAdjuster::TextFontRequest(const CPDFAdjustedFontAttributes& a, std::uint32_t codePage)
{
    CPdfFontDescription description;
    description.FaceName = KV::UnicodeToAnsi(a.faceName);
    description.CodePage = codePage;
    description.Bold = a.bold;
    description.Italic = a.italic;
    description.Vertical = false;
    description.FamilyKind = CPdfFontDescription::FK_Any;
    if (settings.fontMode == CPdfExportSettings::FM_UseStandardFonts) {
        // The standard fonts answer to their family, not to a face: the
        // face's family picks Times, Helvetica or Courier.
        description.FaceName = KV::CString();
        description.FamilyKind = exporter->GetStandardFamilyKind(a.faceName, a.bold, a.italic);
    }
    return description;
}

void CPDFAdjuster::SplitDropcaps(CPDFAdjustedString* string, int textFont)
{
    const KV::CUnicodeString& piece = string->GetPiece();
    CCandidates all;
    AllEntries(all);
    CCandidates current = all;
    CCandidates filtered;
    int start = 0;
    int length = 0;
    for (int j = 0; j <= piece.Length(); ++j) {
        if (j < piece.Length()) {
            const char16_t c = MirroredPairs::DrawnOf(piece[j]);
            FilterCandidates(current, c, CharClass(c, textFont), false, filtered);
            if (!filtered.IsEmpty()) {
                current = filtered;
                ++length;
                continue;
            }
        }
        if (length > 0) {
            if (current.IsEmpty()) {
                IPDFExporterCallback* callback = exporter->GetCallback();
                if (callback != nullptr) {
                    switch (settings.fontMode) {
                    case CPdfExportSettings::FM_UseStandardFonts: callback->WarnOnce(WK_CharsNotExportedWithStandardFonts); break;
                    case CPdfExportSettings::FM_UseFontsFromIText: callback->WarnOnce(WK_CharsNotExportedWithSystemFonts); break;
                    default: KV_INTERNAL_ERROR();
                    }
                }
            } else {
                string->AddDropcap(start, length);
            }
        }
        start = j;
        length = 0;
        if (j < piece.Length()) {
            const char16_t c = MirroredPairs::DrawnOf(piece[j]);
            FilterCandidates(all, c, CharClass(c, textFont), true, current);
            length = 1;
        }
    }
}

void CPDFAdjuster::AssignFonts(CPDFAdjustedDropcap* dropcap, int textFont)
{
    const KV::CUnicodeString& characters = dropcap->GetCharacters();
    CCandidates candidates;
    AllEntries(candidates);
    CCandidates filtered;
    for (int i = 0; i < characters.Length(); ++i) {
        const char16_t drawn = MirroredPairs::DrawnOf(characters[i]);
        FilterCandidates(candidates, drawn, CharClass(drawn, textFont), false, filtered);
        KV_ASSERT(!filtered.IsEmpty());
        candidates = filtered;
    }
    KV::CArray<std::uint32_t> pages;
    for (int i = 0; i < candidates.Size(); ++i) {
        pages.Add(exporter->GetCodePages()[candidates[i]]);
    }
    // A composite font that is not embedded names a collection a reader
    // substitutes a face of its language for: the face's own language goes
    // first among the collections that hold the text, so that a Japanese
    // face is not shown in a Chinese one.
    if (settings.fontMode == CPdfExportSettings::FM_UseFontsFromIText
        && settings.fontEmbeddingMode == CPdfExportSettings::FEM_DontEmbed && !settings.isPdfa && pages.Size() > 1
        && isCjkEntry(pages[0])) {
        const std::vector<std::uint32_t>& own = ownCollections(dropcap->GetAttributes().faceName);
        KV::CArray<std::uint32_t> ordered;
        for (int i = 0; i < pages.Size(); ++i) {
            if (std::find(own.begin(), own.end(), pages[i]) != own.end()) {
                ordered.Add(pages[i]);
            }
        }
        for (int i = 0; i < pages.Size(); ++i) {
            if (std::find(own.begin(), own.end(), pages[i]) == own.end()) {
                ordered.Add(pages[i]);
            }
        }
        pages = ordered;
    }
    CPDFFontRender* fonts = exporter->GetFontRender();
    const int b = fonts->FindFont(TextFontRequest(dropcap->GetAttributes(), pages[0]), pages);
    KV_ASSERT(b >= 0);
    CPdfRenderFont* font = fonts->GetFont(b);
    if (settings.fontMode == CPdfExportSettings::FM_UseFontsFromIText && IsCjkCollection(static_cast<int>(font->GetCodePage()))) {
        KV_ASSERT(!CodePages::IsValidId(static_cast<int>(font->GetCodePage())));
        CPDFFont* composite = exporter->GetFont(b);
        for (int i = 0; i < characters.Length(); ++i) {
            font->GetUsedChars().Include(MirroredPairs::DrawnOf(characters[i]));
            dropcap->SetFont(i, composite);
        }
        return;
    }
    // Every character is mapped from the font found, which hands it on to a
    // sibling where it must. A mirrored character's stand-in is an extra
    // character of the font: a code of its own, drawing the mirror's glyph
    // and reading as the character typed.
    for (int i = 0; i < characters.Length(); ++i) {
        dropcap->SetFont(i, exporter->GetFont(fonts->AddChar(b, characters[i])));
    }
}

void CPDFAdjuster::ChooseFonts()
{
    chooseFonts(*this, true);
}

void CPDFAdjuster::chooseFonts(CPDFAdjustedList& list, bool reportProgress)
{
    KV_ASSERT(exporter != nullptr);
    KV::CFastArray<CPDFAdjustedText*, 128> texts;
    for (CPDFAdjustedItem* item = list.GetFirst(); item != nullptr; item = item->GetNext()) {
        if (item->GetKind() == CPDFAdjustedItem::IK_Text) {
            texts.Add(static_cast<CPDFAdjustedText*>(item));
        }
    }
    IPDFExporterCallback* callback = reportProgress ? exporter->GetCallback() : nullptr;
    const int range = callback != nullptr ? callback->GetProgressRange() : 0;
    const int step = texts.Size() > 0 ? static_cast<int>(std::floor(range / (3.0 * texts.Size()))) : 0;
    for (int i = 0; i < texts.Size(); ++i) {
        CPDFAdjustedText* text = texts[i];
        if (chooseGlyphFont(*text)) {
            if (callback != nullptr) {
                callback->SetProgress(range / 3 + (i + 1) * step);
            }
            continue;
        }
        // The text's own font decides the classes of its characters (system fonts).
        int textFont = -1;
        if (settings.fontMode == CPdfExportSettings::FM_UseFontsFromIText) {
            CPdfFontDescription own = TextFontRequest(text->GetAttributes(), 0);
            textFont = exporter->GetFontRender()->FindFont(own, KV::CArray<std::uint32_t>());
        }
        for (CPDFAdjustedString* string = text->GetStrings().GetFirst(); string != nullptr; string = string->GetNext()) {
            SplitDropcaps(string, textFont);
        }
        for (CPDFAdjustedString* string = text->GetStrings().GetFirst(); string != nullptr; string = string->GetNext()) {
            for (CPDFAdjustedDropcap* dropcap = string->GetDropcaps().GetFirst(); dropcap != nullptr;
                 dropcap = dropcap->GetNext()) {
                AssignFonts(dropcap, textFont);
            }
        }
        if (callback != nullptr) {
            callback->SetProgress(range / 3 + (i + 1) * step);
        }
    }
}

bool CPDFAdjuster::chooseGlyphFont(CPDFAdjustedText& text)
{
    CPDFAdjustedShaping* shaping = text.GetShaping();
    // Glyphs go out in an embedded program only: a reader that takes its own
    // font for the face cannot find the glyphs by their numbers. Characters
    // beyond the first plane, which no font of characters can write, go out
    // so even when the fonts are not to be embedded, rather than as boxes
    // that read as nothing.
    const bool beyondFirstPlane = shaping != nullptr
        && std::any_of(shaping->clusters.begin(), shaping->clusters.end(),
            [](const CPDFAdjustedCluster& cluster) { return isBeyondFirstPlane(cluster.text); });
    if (shaping == nullptr || settings.fontMode != CPdfExportSettings::FM_UseFontsFromIText
        || (settings.fontEmbeddingMode == CPdfExportSettings::FEM_DontEmbed && !settings.isPdfa && !beyondFirstPlane)
        || text.GetAttributes().horizontalScale != 100 || text.GetAttributes().orientation != 0) {
        return false;
    }
    CPDFGlyphFont* font = exporter->GetGlyphFont(shaping->face);
    if (font == nullptr) {
        return false;
    }
    const auto missing = [](const CPDFAdjustedCluster& cluster) {
        return std::any_of(cluster.glyphs.begin(), cluster.glyphs.end(),
            [](const CPDFAdjustedGlyph& glyph) { return glyph.index == 0; });
    };
    bool drawn = false;
    for (const CPDFAdjustedCluster& cluster : shaping->clusters) {
        for (const CPDFAdjustedGlyph& glyph : cluster.glyphs) {
            if (!font->HasGlyph(glyph.index)) {
                return false;
            }
        }
        drawn = drawn || !missing(cluster);
    }
    if (!drawn) {
        return false;
    }
    // A character no face has, drawn from the face's missing glyph (0), is
    // left out with the warning the character road gives for it, rather than
    // drawn as a box; the rest of the run keeps its shaping.
    if (std::erase_if(shaping->clusters, missing) > 0) {
        if (IPDFExporterCallback* callback = exporter->GetCallback(); callback != nullptr) {
            callback->WarnOnce(WK_CharsNotExportedWithSystemFonts);
        }
        // What is not drawn is not read either: the run's actual text, in
        // reading order, is made again of the clusters kept (a right-to-left
        // run's clusters hold their texts in drawing order).
        if (!shaping->readAs.IsEmpty()) {
            KV::CUnicodeString kept;
            for (auto cluster = shaping->clusters.rbegin(); cluster != shaping->clusters.rend(); ++cluster) {
                kept += shaping->rightToLeft ? reversedCharacters(cluster->text) : cluster->text;
            }
            shaping->readAs = kept;
        }
    }
    // A cluster of one glyph reads as its text; in a cluster of several the
    // first reads as the whole text, the others as nothing, and the content
    // gives the cluster's text as the span's actual text; a letter with its
    // marks reads from its glyphs (see markGlyphTexts).
    bool marked = false;
    std::vector<int> advances;
    for (CPDFAdjustedCluster& cluster : shaping->clusters) {
        advances.clear();
        for (CPDFAdjustedGlyph& glyph : cluster.glyphs) {
            glyph.advance = font->AdvanceOf(glyph.index);
            advances.push_back(glyph.advance);
        }
        const std::vector<KV::CUnicodeString> texts = markGlyphTexts(cluster.text, advances);
        marked = marked || !texts.empty();
        for (std::size_t g = 0; g < cluster.glyphs.size(); ++g) {
            const KV::CUnicodeString& read = texts.empty() ? (g == 0 ? cluster.text : KV::CUnicodeString()) : texts[g];
            cluster.glyphs[g].code = font->CodeOf(cluster.glyphs[g].index, read);
            cluster.glyphs[g].silent = read.IsEmpty();
            cluster.glyphs[g].mark = std::any_of(read.Ptr(), read.Ptr() + read.Length(), Unicode::IsCombiningMark);
        }
    }
    shaping->markGlyphs = marked;
    // Poppler takes a span's place from its first glyph: the span of a
    // letter and its marks, drawn marks first in a right-to-left run, would
    // stand at a mark, above or below the line and past the letter's start,
    // which breaks the word there. Such a run is one span whose actual text
    // is its clusters' texts in drawing order, which poppler turns as it
    // turns the run's letters.
    if (marked && shaping->rightToLeft && shaping->readAs.IsEmpty()) {
        for (const CPDFAdjustedCluster& cluster : shaping->clusters) {
            shaping->readAs += cluster.text;
        }
    }
    text.SetGlyphFont(font->GetResourceNumber(), font);
    return true;
}
