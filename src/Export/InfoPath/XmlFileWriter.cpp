// The line writer of the InfoPath template files.
#include "Export/InfoPath/XmlFileWriter.h"

#include "kv/Errors.h"

namespace {

// Lines are gathered and written in pieces of about this size.
constexpr std::size_t WriterChunk = 64 * 1024;

} // namespace

CXmlFileWriter::~CXmlFileWriter()
{
    if (file != nullptr) {
        // A destructor may not let an exception out: one raised here while another unwinds would
        // end the program.
        try {
            Close();
        } catch (...) {
            // A writer left open by a failure is only being cleaned up.
        }
    }
}

void CXmlFileWriter::Open(const KV::CUnicodeString& path)
{
    KV_ASSERT(!path.IsEmpty() && file == nullptr);
    owned = std::make_unique<KV::CFile>(path, KV::CFile::OM_Create | KV::CFile::OM_Write);
    // All other methods work through file; owned only decides whether the writer also deletes the
    // object.
    file = owned.get();
    begin();
}

void CXmlFileWriter::Open(KV::CFile& opened)
{
    KV_ASSERT(file == nullptr && opened.IsOpen());
    file = &opened;
    begin();
}

void CXmlFileWriter::begin()
{
    // Nothing reaches the disk yet: the mark and the declaration wait in the buffer for the first
    // flush or Close. Assigning, not appending, also drops whatever an earlier failed Close left
    // there.
    buffer.assign("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void CXmlFileWriter::WriteLine(const KV::CUnicodeString& text)
{
    KV_ASSERT(file != nullptr);
    buffer += "\r\n";
    buffer += text.ToUtf8();
    // Tested after the line is added, so a piece may exceed the limit by most of one line, and a
    // line is never split.
    if (buffer.size() >= WriterChunk) {
        flush();
    }
}

KV::CUnicodeString CXmlFileWriter::GetFileName() const
{
    KV_ASSERT(file != nullptr);
    return file->GetFileName();
}

void CXmlFileWriter::Close()
{
    KV_ASSERT(file != nullptr);
    KV::CFile* closing = file;
    const std::unique_ptr<KV::CFile> closingOwned = std::move(owned);
    // The writer counts as closed before anything is written, so if Write raises, the destructor
    // does not try again. closingOwned still deletes an owned file on the way out.
    file = nullptr;
    if (!buffer.empty()) {
        closing->Write(buffer.data(), static_cast<int>(buffer.size()));
        buffer.clear();
    }
    closing->Flush();
    closing->Close();
}

void CXmlFileWriter::flush()
{
    file->Write(buffer.data(), static_cast<int>(buffer.size()));
    buffer.clear();
}

KV::CUnicodeString XmlEscape(const KV::CUnicodeString& text)
{
    const int length = text.Length();
    const char16_t* units = text.Ptr();
    int i = 0;
    while (i < length && units[i] != u'&' && units[i] != u'<' && units[i] != u'>' && units[i] != u'"') {
        ++i;
    }
    if (i == length) {
        return text;
    }
    // The part already scanned is copied whole: for "a<b" the scan stops at 1, result starts as
    // "a", then gets "&lt;" and "b". Text already escaped is escaped again, "&amp;" becoming
    // "&amp;amp;", so each text goes through here once.
    KV::CUnicodeString result(units, i);
    for (; i < length; ++i) {
        switch (units[i]) {
        case u'&': result += u"&amp;"; break;
        case u'<': result += u"&lt;"; break;
        case u'>': result += u"&gt;"; break;
        case u'"': result += u"&quot;"; break;
        default: result += units[i]; break;
        }
    }
    return result;
}
