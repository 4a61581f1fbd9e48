// The document template's strings.
#include "DocTemplateStrings.h"

#include "kv/Errors.h"

// Cuts one message text into seven fields that are then read by index.
CDocTemplateStrings CDocTemplateStrings::Load()
{
    KV_ASSERT(KV::HasMessageText("IDS_DOC_TEMPLATE"));
    return CDocTemplateStrings(KV::MessageText("IDS_DOC_TEMPLATE"));
}

CDocTemplateStrings::CDocTemplateStrings(const KV::CUnicodeString& text)
{
    int field = 0;
    // The seventh line feed raises field to 7 and ends the loop, so later text is dropped and
    // nothing is written past the array.
    for (int i = 1; i < text.Length() && field < 7; ++i) {
        if (text[i] == u'\n') {
            ++field;
        } else {
            fields[field] += text[i];
        }
    }
}

KV::CUnicodeString CDocTemplateStrings::GetDocTemplateString(int index) const
{
    KV_ASSERT(index >= 0 && index < 7);
    return fields[index];
}
