// The exporter's fonts (see PDFExporter.h): the code pages characters may go
// to, and the font objects made on demand with what completes them.
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFFonts.h"
#include "Export/Pdf/PDFGlyphFonts.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/1CFileParser.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/StdFontsArchive.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"
#include "win/WinGdi.h"

#include <map>
#include <string>

namespace {

// Settles which code pages the export may put characters on, and turns the render's fonts into PDF
// font objects when they are first asked for. PrepareFonts fills two parallel lists, the code
// pages and the characters of each. GetFont then builds one object per font index, hangs it with
// its descriptor, program and Unicode map under the document's font storage, and keeps it for
// later calls. Glyph fonts and named typing fonts go into the same storage, with indexes reserved
// from the same render. completeUnicodeMaps and shareWholePrograms walk that storage, so they
// reach only the fonts made before they run.
bool isTrueType(const CPdfRenderFont* font)
{
    return (font->GetMetrics().PitchAndFamily & TMPF_TRUETYPE) != 0;
}

// The TrueType parser over a render font, or null when the font is no sfnt
// program (its check errors are swallowed; others pass).
std::unique_ptr<CTTFParser> readSfnt(CPdfRenderFont* font)
{
    try {
        KV::CPtr<ITTFDataSource> source(new CTTFDataSourceImpl(font));
        return std::make_unique<CTTFParser>(source, KV::AnsiToUnicode(font->GetDescription().FaceName.Ptr()));
    } catch (const KV::CCheckException&) {
        return nullptr;
    }
}

// Whether the font is an OpenType face with CFF2 outlines (a variable face):
// no PDF font program carries them, so it goes out named, not embedded.
bool hasCff2Outlines(CPdfRenderFont* font)
{
    // The GDI layer takes the tag's four bytes in memory order.
    const std::uint32_t tag = TTFTag("CFF2");
    // Reverses the four bytes: 0x43464632, the letters C, F, F, 2 from the high byte down, becomes
    // 0x32464643, which lies in little-endian memory as C, F, F, 2.
    const DWORD gdiTag = ((tag >> 24) & 0xFF) | ((tag >> 8) & 0xFF00) | ((tag << 8) & 0xFF0000) | (tag << 24);
    // Four bytes are enough to tell that the table exists; an empty result counts as no such
    // table.
    return !font->GetFontTableData(gdiTag, 0, 4).empty();
}

} // namespace

// Rebuilds both lists from nothing. Entry i of codePageChars belongs to entry i of codePages, so
// whatever is added to one must be added to the other in the same order.
void CPDFExporter::PrepareFonts()
{
    codePages.DeleteAll();
    codePageChars.DeleteAll();
    switch (settings->fontMode) {
    case CPdfExportSettings::FM_UseStandardFonts:
        KV_ASSERT(settings->fontEmbeddingMode >= 0 && settings->fontEmbeddingMode <= 2);
        fontRender->LoadMetricsFile(GetStdFontsMetricsFilePath());
        // In this mode the render fills both lists itself.
        fontRender->GetUsedCharsByCodePage(codePages, codePageChars);
        break;
    case CPdfExportSettings::FM_UseFontsFromIText: {
        const int latin = ExportTools::GetLatinCodePage();
        // Latin is put in by hand and skipped in the loop below, so it heads the list and is not
        // entered twice.
        codePages.Add(static_cast<std::uint32_t>(latin));
        for (int id : CodePages::GetValidIds()) {
            if (id != latin && !CodePages::IsMultiByte(id) && CodePages::CheckCodePageType(id, CodePages::CPT_SingleByte)
                && CodePages::GetDefaultCharSetCode(id) != 1) {
                codePages.Add(static_cast<std::uint32_t>(id));
            }
        }
        // This loop has to end before the collections are added: it asks for the symbols of
        // single-byte pages, while the collections bring their own character sets.
        for (int i = 0; i < codePages.Size(); ++i) {
            codePageChars.Add(CodePages::GetSymbols(static_cast<int>(codePages[i])));
        }
        // The CJK collections follow in every embedding mode: a composite
        // font that is not embedded shows Unicode values under its
        // collection's UCS-2 CMap, which readers take as they are; without
        // the collections, CJK text was dropped when fonts were not embedded.
        for (int id : ExportTools::GetCjkCollectionCodePages().ids) {
            codePages.Add(static_cast<std::uint32_t>(id));
            codePageChars.Add(GetCollectionUnicodeSet(id));
        }
        break;
    }
    default: KV_INTERNAL_ERROR();
    }
}

// Returns the font object for a render font, making it on the first call. A composite font comes
// back as its Type 0 object, not as the descendant inside it. The font storage must already exist,
// even for a font made earlier.
CPDFFont* CPDFExporter::GetFont(int fontIndex)
{
    CPDFData* storage = FindStorage(root.get(), PSK_Fonts);
    KV_ASSERT(storage != nullptr);
    if (fontObjects.Has(fontIndex)) {
        return fontObjects.Get(fontIndex);
    }
    KV::CArchive* archive = writer->GetOutputArchive();
    CPdfRenderFont* render = fontRender->GetFont(fontIndex);
    const int codePage = static_cast<int>(render->GetCodePage());
    const int latin = ExportTools::GetLatinCodePage();
    const bool standard = settings->fontMode == CPdfExportSettings::FM_UseStandardFonts;
    // The condition covers both tests: a standard Latin font gets 0 whatever the setting, while
    // with a setting of 2 a standard font on another code page keeps 2.
    int mode = standard && codePage == latin ? 0 : settings->fontEmbeddingMode;
    // A face the page draws must not cost the file: one whose outlines no
    // PDF font can carry is named, not embedded, and the user is told.
    if (!standard && mode != CPdfExportSettings::FEM_DontEmbed && hasCff2Outlines(fontRender->GetFont(fontIndex))) {
        // The mode must drop here, before embedded is worked out and before the font object is
        // given its mode, or a program would still be attached.
        mode = CPdfExportSettings::FEM_DontEmbed;
        if (callback != nullptr) {
            callback->WarnOnce(WK_FacesNotEmbedded);
        }
    }
    // Both embedding modes attach a program; what sets them apart reaches the font object through
    // mode.
    const bool embedded = mode == 1 || mode == 2;
    const bool pdfa = settings->isPdfa;

    CPDFFont* font = nullptr;
    if (standard) {
        font = new CPDFTypeOneFont(fontIndex, archive, standardFonts.get(), CPDFTypeOneFont::TK_Standard, mode,
            fontRender.get(), pdfa);
    } else {
        KV_ASSERT(settings->fontMode == CPdfExportSettings::FM_UseFontsFromIText);
        font = CreateSystemFont(fontIndex, mode);
    }
    CPDFFont* named = font;
    // A code page number that is no valid code page id marks a font that needs a Type 0 wrapper.
    const bool composite = !CodePages::IsValidId(codePage);
    CPDFType0Font* twin = nullptr;
    if (composite) {
        // The wrapper goes into the storage and the real font under it. If a companion is found,
        // its descriptor is shared: descriptor then stays null, so no second program is added
        // below, though the wrapper still gets a map of its own when embedded.
        auto* type0 = new CPDFType0Font(pdfa, fontIndex, archive, fontRender.get(), mode);
        storage->AddChild(type0);
        type0->AddChild(font);
        twin = type0->FindCompanion();
        named = type0;
    } else {
        storage->AddChild(font);
    }

    CPDFFontDescriptor* descriptor = nullptr;
    if (twin != nullptr) {
        font->ShareDescriptor(twin->GetDescendant()->GetDescriptor());
    } else if (embedded || !standard || codePage != latin) {
        // Without a companion, the one case that gets no descriptor is a standard Latin font,
        // whose mode was forced to 0 above.
        descriptor = new CPDFFontDescriptor(archive, pdfa);
        font->AddChild(descriptor);
        if (composite && pdfa) {
            descriptor->AddChild(new CPDFCIDSetStream(archive));
        }
    }
    if (embedded && descriptor != nullptr) {
        CPDFData* program = nullptr;
        // The program stream has to match the class of the font object; whatever is neither
        // TrueType nor CFF takes a Type 1 program.
        if (dynamic_cast<CPDFTrueTypeFont*>(font) != nullptr) {
            program = new CPDFTrueTypeFontFile(archive, compressText);
        } else if (dynamic_cast<CPDFCCFFont*>(font) != nullptr) {
            program = new CPDFCCFFontFile(archive, compressText);
        } else {
            program = new CPDFTypeOneFontFile(archive, compressText);
        }
        descriptor->AddChild(program);
    }
    // Every embedded font reads back through its own map, the Latin ones too.
    if ((!composite && (codePage != latin || render->HasAssignedCodes() || embedded)) || (composite && embedded)) {
        named->AddChild(new CPDFUnicodeCMap(archive, compressText));
    }
    // Both the render and the cache take the outer object, so later lookups by index reach the
    // same one.
    fontRender->SetPdfFont(fontIndex, named);
    fontObjects.Add(fontIndex, named);
    return named;
}

// Gives a map to the simple fonts that were assigned codes after GetFont had made them without
// one. Run it after the last text is laid out, as a font given codes later would be missed.
// Running it twice adds nothing, because an existing map is looked for first.
void CPDFExporter::completeUnicodeMaps()
{
    // A font made for text its code page holds can be handed codes of its
    // own by a later text (joining forms, a mirrored bracket's stand-in).
    // Their glyph names read as the forms drawn, not as the letters typed:
    // only the font's map reads them back as typed.
    CPDFData* storage = FindStorage(root.get(), PSK_Fonts);
    if (storage == nullptr) {
        return;
    }
    for (CPDFData* node = storage->GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
        auto* font = dynamic_cast<CPDFFont*>(node);
        if (font == nullptr || font->IsComposite() || !font->GetRenderFont()->HasAssignedCodes()) {
            continue;
        }
        bool mapped = false;
        for (CPDFData* child = font->GetFirstChild(); child != nullptr && !mapped; child = child->GetNextSibling()) {
            mapped = dynamic_cast<CPDFUnicodeCMap*>(child) != nullptr;
        }
        if (!mapped) {
            font->AddChild(new CPDFUnicodeCMap(writer->GetOutputArchive(), compressText));
        }
    }
}

// Leaves one program stream for the fonts whose whole-program keys are equal. The first font in
// storage order keeps its stream; with three fonts of one key, the second and third drop theirs
// and refer to the first.
void CPDFExporter::shareWholePrograms()
{
    CPDFData* storage = FindStorage(root.get(), PSK_Fonts);
    if (storage == nullptr) {
        return;
    }
    std::map<std::string, CPDFData*> programs;
    for (CPDFData* node = storage->GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
        auto* font = dynamic_cast<CPDFFont*>(node);
        if (auto* type0 = dynamic_cast<CPDFType0Font*>(node)) {
            // In a composite font the descriptor hangs under the descendant, not under the Type 0
            // node.
            font = type0->GetDescendant();
        }
        CPDFFontDescriptor* descriptor = nullptr;
        for (CPDFData* child = font != nullptr ? font->GetFirstChild() : nullptr; child != nullptr;
             child = child->GetNextSibling()) {
            if (auto* own = dynamic_cast<CPDFFontDescriptor*>(child)) {
                descriptor = own;
            }
        }
        CPDFData* program = descriptor != nullptr ? descriptor->GetProgram() : nullptr;
        if (program == nullptr) {
            continue;
        }
        const std::string key = font->WholeProgramKey();
        // An empty key means the program is not to be shared, so the font keeps its own.
        if (key.empty()) {
            continue;
        }
        // emplace does not replace an entry: when the key is taken, added is false and first
        // points to the program kept earlier.
        const auto [first, added] = programs.emplace(key, program);
        if (!added) {
            // Detached before it is deleted, so that the descriptor is not left with a freed
            // child.
            descriptor->DetachChild(program);
            delete program;
            descriptor->ShareProgram(first->second);
        }
    }
}

// Finds or makes the glyph font for a face, keyed by name, weight and slant. The result can be
// null, so callers must check it.
CPDFGlyphFont* CPDFExporter::GetGlyphFont(const LOGFONTW& face)
{
    const WCHAR* name = face.lfFaceName;
    const auto key = std::make_tuple(std::u16string(name, std::char_traits<char16_t>::length(name)), face.lfWeight,
        face.lfItalic != 0);
    const auto found = glyphFonts.find(key);
    if (found != glyphFonts.end()) {
        return found->second;
    }
    CPDFData* storage = FindStorage(root.get(), PSK_Fonts);
    KV_ASSERT(storage != nullptr);
    const bool whole = settings->fontEmbeddingMode == CPdfExportSettings::FEM_EmbedFull;
    // The index is reserved before Make runs, so it is used up even when no font results.
    std::unique_ptr<CPDFGlyphFont> made = CPDFGlyphFont::Make(writer->GetOutputArchive(), fontRender->ReserveIndex(),
        face, whole, settings->isPdfa, compressText);
    CPDFGlyphFont* font = made.get();
    if (made) {
        // The storage takes ownership here; the raw pointer was read before release, which empties
        // made.
        storage->AddChild(made.release());
    }
    // A null is stored too, so a face that failed once is not tried again.
    glyphFonts.emplace(key, font);
    return font;
}

// Works as GetGlyphFont does, null results included, but is keyed by the name alone: the first
// face asked for under a name settles the object for later calls, whatever their weight or slant.
CPDFNamedTypingFont* CPDFExporter::GetNamedTypingFont(const LOGFONTW& face)
{
    const std::u16string key(face.lfFaceName, std::char_traits<char16_t>::length(face.lfFaceName));
    const auto found = namedTypingFonts.find(key);
    if (found != namedTypingFonts.end()) {
        return found->second;
    }
    CPDFData* storage = FindStorage(root.get(), PSK_Fonts);
    KV_ASSERT(storage != nullptr);
    std::unique_ptr<CPDFNamedTypingFont> made =
        CPDFNamedTypingFont::Make(writer->GetOutputArchive(), fontRender->ReserveIndex(), face, compressText);
    CPDFNamedTypingFont* font = made.get();
    if (made) {
        storage->AddChild(made.release());
    }
    namedTypingFonts.emplace(key, font);
    return font;
}

// Picks the PDF font class by what the face holds. The caller owns the new object until it hangs
// it in the tree.
CPDFFont* CPDFExporter::CreateSystemFont(int fontIndex, int embeddingMode)
{
    KV::CArchive* archive = writer->GetOutputArchive();
    CPdfRenderFont* render = fontRender->GetFont(fontIndex);
    const bool pdfa = settings->isPdfa;
    // A CFF2 face is settled before any parsing; GetFont has already turned embedding off for it.
    if (isTrueType(render) || hasCff2Outlines(render)) {
        return new CPDFTrueTypeFont(pdfa, fontIndex, archive, fontRender.get(), embeddingMode);
    }
    std::unique_ptr<CTTFParser> parser = readSfnt(render);
    if (!parser) {
        // No sfnt program could be read, so the face goes out as a Type 1 font; as a system font
        // it has no archive of standard fonts.
        return new CPDFTypeOneFont(fontIndex, archive, nullptr, CPDFTypeOneFont::TK_System, embeddingMode,
            fontRender.get(), pdfa);
    }
    std::vector<std::uint8_t> cff;
    parser->GetCFFTableData(cff);
    if (cff.empty()) {
        // An sfnt without a CFF table has TrueType outlines, even though the metrics did not flag
        // it.
        return new CPDFTrueTypeFont(pdfa, fontIndex, archive, fontRender.get(), embeddingMode);
    }
    return new CPDFCCFFont(archive, fontIndex, fontRender.get(), parser->GetPostScriptName(), std::move(cff),
        parser->IsEmbeddingAllowed(), parser->GetStyleFlags(), pdfa, embeddingMode);
}

// Parses the font program once per index and keeps the answer for IsFontReadable and
// IsCidKeyedFont.
CPDFExporter::CFontKind CPDFExporter::GetFontKind(int fontIndex)
{
    if (fontKinds.Has(fontIndex)) {
        return fontKinds.Get(fontIndex);
    }
    CPdfRenderFont* render = fontRender->GetFont(fontIndex);
    CFontKind kind;
    std::unique_ptr<CTTFParser> parser;
    if (isTrueType(render)) {
        // A face flagged as TrueType is expected to parse, so a failed check is an internal error
        // here; for other faces it only means that there is no readable program.
        try {
            KV::CPtr<ITTFDataSource> source(new CTTFDataSourceImpl(render));
            parser = std::make_unique<CTTFParser>(source, KV::AnsiToUnicode(render->GetDescription().FaceName.Ptr()));
        } catch (const KV::CCheckException&) {
            KV_INTERNAL_ERROR();
        }
    } else {
        parser = readSfnt(render);
    }
    if (parser) {
        kind.readable = true;
        std::vector<std::uint8_t> cff;
        parser->GetCFFTableData(cff);
        if (!cff.empty()) {
            // Only a CFF program can be CID-keyed. GetROS tells this by its result; the three
            // values it fills in are not used.
            C1CFileParser program(cff.data(), static_cast<int>(cff.size()),
                KV::AnsiToUnicode(render->GetDescription().FaceName.Ptr()));
            program.Parse();
            KV::CString registry;
            KV::CString ordering;
            int supplement = 0;
            kind.cidKeyed = program.GetROS(registry, ordering, supplement);
        }
    }
    fontKinds.Add(fontIndex, kind);
    return kind;
}

bool CPDFExporter::IsFontReadable(int fontIndex)
{
    return GetFontKind(fontIndex).readable;
}

bool CPDFExporter::IsCidKeyedFont(int fontIndex)
{
    return GetFontKind(fontIndex).cidKeyed;
}

// Maps a face name to one of the three standard families. The answer is kept by name alone, so
// bold and italic count only in the first request for a name.
int CPDFExporter::GetStandardFamilyKind(const KV::CUnicodeString& faceName, bool bold, bool italic)
{
    if (families.Has(faceName)) {
        return families.Get(faceName);
    }
    // A separate render, made on first need, does the probing, so the exporter's own font list
    // does not grow by it.
    if (!familyProbe) {
        familyProbe = std::make_unique<CFontRender>();
    }
    CPdfFontDescription request;
    request.FaceName = KV::UnicodeToAnsi(faceName);
    request.Bold = bold;
    request.Italic = italic;
    request.FamilyKind = CPdfFontDescription::FK_Any;
    const CPdfRenderFont* font = familyProbe->GetOrCreateFont(request);
    // A face for which no font can be had counts as serif.
    int family = font != nullptr ? font->GetFamilyKind() : CPdfFontDescription::FK_Serif;
    // The standard fonts have three families; the others take serif.
    if (family != CPdfFontDescription::FK_SansSerif && family != CPdfFontDescription::FK_FixedPitch) {
        family = CPdfFontDescription::FK_Serif;
    }
    families.Add(faceName, family);
    return family;
}
