// The standard fonts archive: its index, checked whole on opening, and the
// Type 1 parser of an entry.
#include "StdFontsArchive.h"

#include "kv/Errors.h"
#include "kv/Helpers.h"
#include "lang/CodePages.h"

namespace {

// Locates the archive beside the program, decodes its index into entries and hands out a parser
// for the font that matches a description. Construction opens the file and runs Open, which either
// fills entries with checked values or raises an error carrying the path. LoadFont then works from
// entries and path alone, scanning the index in order and giving a new parser the byte range of
// the match. The archive's own file handle therefore serves only the reading of the index.
const KV::CError psaCorrupted("ERR_EXP_PDF_PSARCHIVE_FILE_CORRUPTED");
const KV::CError psaInvalidVersion("ERR_EXP_PDF_PSARCHIVE_FILE_INVALID_VERSION");
constexpr int psaEntrySize = 24;

// Assembles the value byte by byte, so the result does not depend on the machine's byte order: the
// bytes 18 00 00 00 (hex) give 24. Each byte is widened to unsigned first, so that the top byte is
// not shifted into the sign bit of an int. The caller must supply four readable bytes.
std::int32_t psaInt(const unsigned char* bytes)
{
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8)
        | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24));
}

} // namespace

KV::CUnicodeString GetStdFontsArchivePath()
{
    return KV::FileSystem::MergeName(KV::GetModuleDrivePath(), u"StdFonts.psa");
}

KV::CUnicodeString GetStdFontsMetricsFilePath()
{
    return KV::FileSystem::MergeName(KV::GetModuleDrivePath(), u"StdFonts.mtr");
}

CStdFontsArchive::CStdFontsArchive() : CStdFontsArchive(GetStdFontsArchivePath()) {}

CStdFontsArchive::CStdFontsArchive(const KV::CUnicodeString& path) : path(path)
{
    file.Open(path, KV::CFile::OM_Read);
    Open();
}

void CStdFontsArchive::Open()
{
    unsigned char head[12] = {};
    const int read = file.Read(head, sizeof head);
    // The magic is judged as soon as four bytes exist; version and count are looked at only once
    // all twelve are known to have been read.
    if (read < 4 || static_cast<std::uint32_t>(psaInt(head)) != Magic) {
        KV::GenerateCheck(psaCorrupted, path);
    }
    if (read < 12) {
        KV::GenerateCheck(psaCorrupted, path);
    }
    const std::int32_t count = psaInt(head + 8);
    if (psaInt(head + 4) != Version || count <= 0) {
        KV::GenerateCheck(psaInvalidVersion, path);
    }
    // An index longer than the file is damage; checked before it is read.
    if (static_cast<std::int64_t>(count) * psaEntrySize > file.GetLength() - file.GetPosition()) {
        KV::GenerateCheck(psaCorrupted, path);
    }
    // The count is bounded by the bytes left in the file by now, so a damaged count cannot cause a
    // huge allocation; ten entries take 240 bytes.
    std::vector<unsigned char> index(static_cast<std::size_t>(count) * psaEntrySize);
    if (file.Read(index.data(), static_cast<int>(index.size())) != static_cast<int>(index.size())) {
        KV::GenerateCheck(psaCorrupted, path);
    }
    entries.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned char* at = index.data() + i * psaEntrySize;
        CStdFontsArchiveEntry& entry = entries[i];
        entry.Family = psaInt(at);
        entry.CodePage = psaInt(at + 4);
        entry.Bold = psaInt(at + 8);
        entry.Italic = psaInt(at + 12);
        entry.Start = psaInt(at + 16);
        entry.End = psaInt(at + 20);
        if (entry.Family < 0 || entry.Family > 2 || !CodePages::IsValidId(entry.CodePage)
            || !CodePages::CheckCodePageType(entry.CodePage, CodePages::CPT_SingleByte) || entry.Start >= entry.End) {
            // Drops the entries decoded so far, so that no partly checked index is left when the
            // error is raised.
            entries.clear();
            KV::GenerateCheck(psaCorrupted, path);
        }
    }
}

std::unique_ptr<CPFBFileParser> CStdFontsArchive::LoadFont(const CPdfFontDescription& description) const
{
    // The archive holds the serif, sans-serif and fixed-pitch families; every
    // other kind is set in the fixed-pitch one.
    const int family = description.FamilyKind == CPdfFontDescription::FK_Serif ? 0
        : description.FamilyKind == CPdfFontDescription::FK_SansSerif          ? 1
                                                                                : 2;
    for (const CStdFontsArchiveEntry& entry : entries) {
        // The index stores bold and italic as integers in which any non-zero value counts as true,
        // so they are reduced to bool before the comparison.
        if (entry.Family == family && static_cast<std::uint32_t>(entry.CodePage) == description.CodePage
            && (entry.Bold != 0) == description.Bold && (entry.Italic != 0) == description.Italic) {
            auto parser = std::make_unique<CPFBFileParser>(path);
            parser->ParseSegments(entry.Start, entry.End);
            return parser;
        }
    }
    KV::GenerateCheck(psaCorrupted, path);
}
