// The document information dictionary.
#include "PDFFileInfo.h"

#include "kv/Errors.h"
#include "kv/Setup.h"
#include "kv/SystemInfo.h"

#include <cstdio>
#include <string>

namespace {

// Keeps the six information texts and the moment of the export, and writes them as one dictionary
// object. Write takes the entries in the enum's order, which the keys here must follow, and
// writeString picks the string form by the text's characters. The date is fixed by whoever asks
// first, a caller of GetDateTime or Write itself, so both date entries and later callers get the
// same moment.
const char* const EntryKeys[CPDFFileInfo::E_Count] = {
    "/Author ", "/Creator ", "/Producer ", "/Title ", "/Subject ", "/Keywords "};

} // namespace

void CPDFFileInfo::SetEntry(TEntry entry, const KV::CUnicodeString& text)
{
    KV_ASSERT(entry >= 0 && entry < E_Count);
    entries[entry] = text;
}

KV::CTime CPDFFileInfo::GetDateTime() const
{
    if (!dateTime) {
        dateTime = KV::GetSystemInformation().CurrentTime().ToLocal();
    }
    return *dateTime;
}

void CPDFFileInfo::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

void CPDFFileInfo::writeString(const KV::CUnicodeString& text)
{
    // One unit of 0x80 or more sends the whole text to the hexadecimal form; the bytes gathered
    // until then are dropped.
    bool ascii = true;
    std::string bytes;
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] >= 0x80) {
            ascii = false;
            break;
        }
        bytes += static_cast<char>(text[i]);
    }
    if (ascii) {
        // The texts were once written unescaped, so a ")" ended the string early.
        WriteLiteralString(bytes);
        return;
    }
    static const char digits[] = "0123456789ABCDEF";
    WriteText("<FEFF");
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t unit = text[i];
        // High digit first: U+0416 gives 0, 4, 1, 6, the big-endian order that FEFF announces.
        for (int shift = 12; shift >= 0; shift -= 4) {
            WriteByte(digits[(unit >> shift) & 0xF]);
        }
    }
    WriteByte('>');
}

void CPDFFileInfo::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren() && writtenBytes == 0);
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    for (int i = 0; i < E_Count; ++i) {
        WriteText(EntryKeys[i]);
        writeString(entries[i]);
        WriteByte('\r');
    }
    KV::CSetup<bool> dontWriteTime(KV::CUnicodeString(u"Export"), KV::CUnicodeString(u"PDFDontWriteCreationTime"), false);
    if (!dontWriteTime.Get()) {
        const KV::CTime now = GetDateTime();
        char date[40];
        std::snprintf(date, sizeof date, "(D:%d%02d%02d%02d%02d%02d)\r", now.GetYear(), now.GetMonth(), now.GetDay(),
            now.GetHour(), now.GetMinute(), now.GetSecond());
        WriteText("/CreationDate ");
        WriteText(date);
        WriteText("/ModDate ");
        WriteText(date);
    }
    EndDictionary();
    EndObject(offset);
}
