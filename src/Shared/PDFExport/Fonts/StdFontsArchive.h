#pragma once
// The standard fonts archive "StdFonts.psa" beside the program: one Type 1
// font per family (serif, sans serif, fixed pitch), style and code page, which
// the PDF export draws text with when its settings choose the standard fonts.
// "StdFonts.mtr" beside it holds the same fonts' metrics (a font metrics
// archive, CFontRender::SerializeFontList).
//
// File layout, all integers 32-bit little-endian: magic 0x00ABCDEF, version 0,
// entry count n > 0, n index entries {family 0-2, code page (a valid
// single-byte one), bold, italic, start offset, end offset}, then the fonts as
// PFB segments, each between its offsets (the end marker ends at the end
// offset).
//
// Opening checks the whole index: a bad magic or entry raises
// ERR_EXP_PDF_PSARCHIVE_FILE_CORRUPTED, a version other than 0 or a count
// below 1 ERR_EXP_PDF_PSARCHIVE_FILE_INVALID_VERSION, both with the path. A
// missing file is the file error.
#include "PFBFileParser.h"
#include "PdfRenderFont.h"

#include "kv/File.h"
#include "kv/String.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CStdFontsArchiveEntry {
    std::int32_t Family = 0;
    std::int32_t CodePage = 0;
    std::int32_t Bold = 0;
    std::int32_t Italic = 0;
    std::int32_t Start = 0;
    std::int32_t End = 0;
};

class CStdFontsArchive {
public:
    static constexpr std::uint32_t Magic = 0x00ABCDEF;
    static constexpr std::int32_t Version = 0;

    // Opens "StdFonts.psa" in the program's folder and reads its index.
    CStdFontsArchive();
    // Opens an archive by path (the program passes the one beside it).
    explicit CStdFontsArchive(const KV::CUnicodeString& path);
    CStdFontsArchive(const CStdFontsArchive&) = delete;
    CStdFontsArchive& operator=(const CStdFontsArchive&) = delete;

    // A new parser, owned by the caller, over the font of the first entry that
    // matches the description: family 0 for family kind 0, 1 for 1, 2 for any
    // other kind; the code page; bold and italic as truth values. None raises
    // ERR_EXP_PDF_PSARCHIVE_FILE_CORRUPTED. The parser opens the archive file
    // again and has read the font's segments.
    std::unique_ptr<CPFBFileParser> LoadFont(const CPdfFontDescription& description) const;

    const KV::CUnicodeString& GetPath() const { return path; }
    const std::vector<CStdFontsArchiveEntry>& GetEntries() const { return entries; }

private:
    void Open();

    KV::CUnicodeString path;
    KV::CFile file;
    std::vector<CStdFontsArchiveEntry> entries;
};

// The path of "StdFonts.psa" and of "StdFonts.mtr" in the program's folder.
KV::CUnicodeString GetStdFontsArchivePath();
KV::CUnicodeString GetStdFontsMetricsFilePath();
