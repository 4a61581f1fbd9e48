// The PDF/A marks of a file: XMP metadata and the sRGB output intent.
#include "PDFConformance.h"

#include "PDFFileInfo.h"

#include "Shared/XMLTools.h"
#include "kv/Errors.h"
#include "kv/LibraryOnFirstUse.h"
#include "kv/Setup.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdio>

namespace {

// A text as UTF-8, escaped as the XFA packets escape theirs: the characters
// XML gives a meaning as references, and those XML 1.0 allows nowhere in a
// document (control characters other than tab, line feed and carriage return,
// unpaired surrogates, U+FFFE and U+FFFF) dropped; one of them in a title
// would leave the whole packet unreadable.
std::string xmlText(const KV::CUnicodeString& text)
{
    KV::CUnicodeString escaped = text;
    XmlEscape(escaped);
    return escaped.ToUtf8();
}

// The date the document information writes, unless the setting leaves dates
// out (false then).
bool documentDate(const CPDFFileInfo& info, int date[6])
{
    KV::CSetup<bool> dontWriteTime(KV::CUnicodeString(u"Export"), KV::CUnicodeString(u"PDFDontWriteCreationTime"), false);
    if (dontWriteTime.Get()) {
        return false;
    }
    const KV::CTime now = info.GetDateTime();
    const int values[6] = {now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond()};
    std::copy(values, values + 6, date);
    return true;
}

// Writes a stream's dictionary entries' end, the bytes and the end of object.
void writeStreamBody(CPDFData& node, const std::uint8_t* bytes, int count)
{
    node.WriteIntEntry("Length", count);
    node.EndDictionary();
    node.BeginStream();
    node.WriteBytes(bytes, count);
    node.EndStream();
}

} // namespace

// ----- CPDFMetadata --------------------------------------------------------------------------

CPDFMetadata::CPDFMetadata(KV::CArchive* archive, const CPDFFileInfo* info) : CPDFData(archive), info(info)
{
    KV_ASSERT(info != nullptr);
}

void CPDFMetadata::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

std::string CPDFMetadata::PacketText(const KV::CUnicodeString* entries, const int* date)
{
    std::string dateText;
    if (date != nullptr) {
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date[0], date[1], date[2], date[3], date[4],
            date[5]);
        dateText = text;
    }
    std::string out = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    out += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n";
    // The document information's entries, each where PDF/A expects its twin.
    out += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "<dc:format>application/pdf</dc:format>\n";
    out += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlText(entries[CPDFFileInfo::E_Title])
        + "</rdf:li></rdf:Alt></dc:title>\n";
    out += "<dc:creator><rdf:Seq><rdf:li>" + xmlText(entries[CPDFFileInfo::E_Author]) + "</rdf:li></rdf:Seq></dc:creator>\n";
    out += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlText(entries[CPDFFileInfo::E_Subject])
        + "</rdf:li></rdf:Alt></dc:description>\n";
    out += "</rdf:Description>\n";
    out += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    out += "<pdf:Producer>" + xmlText(entries[CPDFFileInfo::E_Producer]) + "</pdf:Producer>\n";
    out += "<pdf:Keywords>" + xmlText(entries[CPDFFileInfo::E_Keywords]) + "</pdf:Keywords>\n";
    out += "</rdf:Description>\n";
    out += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    out += "<xmp:CreatorTool>" + xmlText(entries[CPDFFileInfo::E_Creator]) + "</xmp:CreatorTool>\n";
    if (!dateText.empty()) {
        out += "<xmp:CreateDate>" + dateText + "</xmp:CreateDate>\n";
        out += "<xmp:ModifyDate>" + dateText + "</xmp:ModifyDate>\n";
    }
    out += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return out;
}

void CPDFMetadata::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren() && writtenBytes == 0);
    KV::CUnicodeString entries[CPDFFileInfo::E_Count];
    for (int i = 0; i < CPDFFileInfo::E_Count; ++i) {
        entries[i] = info->GetEntry(static_cast<CPDFFileInfo::TEntry>(i));
    }
    int date[6] = {};
    const std::string packet = PacketText(entries, documentDate(*info, date) ? date : nullptr);
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    WriteNameEntry("Subtype", "XML");
    writeStreamBody(*this, reinterpret_cast<const std::uint8_t*>(packet.data()), static_cast<int>(packet.size()));
    EndObject(offset);
}

// ----- CPDFOutputIntent ----------------------------------------------------------------------

CPDFOutputIntent::CPDFOutputIntent(KV::CArchive* archive) : CPDFData(archive)
{
    std::vector<std::uint8_t> profile = CPDFIccProfile::SrgbProfile();
    if (profile.empty()) {
        throw KV::CMemoryException();
    }
    AddChild(new CPDFIccProfile(archive, std::move(profile)));
}

void CPDFOutputIntent::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFOutputIntent::Write(KV::CFile* source, int& offset)
{
    CPDFData* profile = GetFirstChild();
    KV_ASSERT(profile != nullptr && profile->GetNextSibling() == nullptr && writtenBytes == 0);
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    WriteNameEntry("S", "GTS_PDFA1");
    WriteText("/OutputConditionIdentifier ");
    WriteLiteralString("sRGB IEC61966-2.1");
    WriteText("\r/Info ");
    WriteLiteralString("sRGB IEC61966-2.1");
    WriteText("\r/DestOutputProfile ");
    WriteReference(profile->GetObjectNumber());
    WriteByte('\r');
    EndDictionary();
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- CPDFIccProfile ------------------------------------------------------------------------

CPDFIccProfile::CPDFIccProfile(KV::CArchive* archive, std::vector<std::uint8_t> profile)
    : CPDFData(archive), profile(std::move(profile))
{
}

void CPDFIccProfile::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

void CPDFIccProfile::WriteType()
{
    KV_INTERNAL_ERROR();
}

void CPDFIccProfile::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren() && writtenBytes == 0);
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteIntEntry("N", 3);
    writeStreamBody(*this, profile.data(), static_cast<int>(profile.size()));
    EndObject(offset);
}

namespace {

// The four lcms2 functions the sRGB profile needs. lcms2 is not linked into
// the program: only a PDF/A export uses it, so it is loaded by its
// shared-object name then; null (standard error saying why) when it cannot be.
struct CLcmsFunctions {
    decltype(&::cmsCreate_sRGBProfile) createSrgb = nullptr;
    decltype(&::cmsSetProfileVersion) setVersion = nullptr;
    decltype(&::cmsSaveProfileToMem) saveToMemory = nullptr;
    decltype(&::cmsCloseProfile) close = nullptr;
};

const CLcmsFunctions* loadLcms()
{
    void* handle = KV::OpenLibraryOnFirstUse(VELMORA_LCMS2_SONAME, "PDF/A files");
    static CLcmsFunctions functions;
    if (handle != nullptr && KV::FindLibrarySymbol(handle, VELMORA_LCMS2_SONAME, "cmsCreate_sRGBProfile", functions.createSrgb)
        && KV::FindLibrarySymbol(handle, VELMORA_LCMS2_SONAME, "cmsSetProfileVersion", functions.setVersion)
        && KV::FindLibrarySymbol(handle, VELMORA_LCMS2_SONAME, "cmsSaveProfileToMem", functions.saveToMemory)
        && KV::FindLibrarySymbol(handle, VELMORA_LCMS2_SONAME, "cmsCloseProfile", functions.close)) {
        return &functions;
    }
    return nullptr;
}

} // namespace

std::vector<std::uint8_t> CPDFIccProfile::SrgbProfile()
{
    // Tried once: a missing library stays missing for the process.
    static const CLcmsFunctions* const lcms = loadLcms();
    if (lcms == nullptr) {
        return {};
    }
    cmsHPROFILE srgb = lcms->createSrgb();
    if (srgb == nullptr) {
        return {};
    }
    // PDF/A-1 stands on PDF 1.4, which knows ICC profiles up to version 2.
    lcms->setVersion(srgb, 2.1);
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (lcms->saveToMemory(srgb, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!lcms->saveToMemory(srgb, bytes.data(), &size)) {
            bytes.clear();
        }
    }
    lcms->close(srgb);
    return bytes;
}
