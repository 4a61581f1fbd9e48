#pragma once
// What makes a PDF/A-1b file say what it is: the XMP metadata stream, which
// names the part and conformance and repeats the document information, and
// the output intent, whose sRGB profile gives the device colours of the pages
// their meaning.
//
// The exporter adds both under the root, behind the pages, when the settings
// ask for PDF/A; the catalog refers to them (CPDFCatalog::SetConformance).
#include "Shared/PDFExport/PDFDataTree.h"

#include "kv/String.h"

#include <string>
#include <vector>

class CPDFFileInfo;

// The document's XMP packet, an unfiltered stream of type /Metadata (PDF/A
// forbids a filter there). Its texts are the document information's entries,
// read when it is written, and the same dates.
class CPDFMetadata : public CPDFData {
public:
    // info: the document information the packet repeats (not owned; it must
    // outlive the writing).
    CPDFMetadata(KV::CArchive* archive, const CPDFFileInfo* info);

    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Metadata"); }

    // The packet's text (UTF-8) for entries in CPDFFileInfo order and a date
    // (year, month, day, hour, minute, second; none when date is null).
    static std::string PacketText(const KV::CUnicodeString* entries, const int* date);

private:
    const CPDFFileInfo* info;
};

// The output intent of PDF/A-1 (/S /GTS_PDFA1) for sRGB; its one child is the
// ICC profile stream.
class CPDFOutputIntent : public CPDFData {
public:
    // Raises a memory error when no profile can be made.
    explicit CPDFOutputIntent(KV::CArchive* archive);

    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "OutputIntent"); }
};

// The sRGB ICC profile (lcms2's), a stream with /N 3.
class CPDFIccProfile : public CPDFData {
public:
    CPDFIccProfile(KV::CArchive* archive, std::vector<std::uint8_t> profile);

    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override;

    // The bytes of lcms2's sRGB profile; empty when lcms2 cannot make it.
    static std::vector<std::uint8_t> SrgbProfile();

private:
    std::vector<std::uint8_t> profile;
};
