// The element list's item conversions.
#include "ElementDescription.h"

#include "Form/Block.h"

// Converts a list entry to its stored text and back, trimming both parts on the way in.
KV::CUnicodeString SetupArrayItemToString(const CElementDescription& item)
{
    KV::CUnicodeString text = GetBlockTypeXmlName(item.Kind);
    text += u':';
    text += item.Text;
    return text;
}

bool SetupArrayItemFromString(const KV::CUnicodeString& text, CElementDescription& item)
{
    const int colon = text.Find(u':');
    if (colon <= 0 || colon == text.Length() - 1) {
        return false;
    }
    KV::CUnicodeString name = text.Left(colon);
    KV::CUnicodeString value = text.Mid(colon + 1);
    name.Trim();
    value.Trim();
    const int kind = ParseBlockTypeXmlName(name);
    // "EntryField: " passes the colon test above, but its text trims to empty and is refused here.
    if (kind == 15 || value.IsEmpty()) {
        return false;
    }
    // Set only after both checks, so a refused text leaves item unchanged.
    item.Kind = kind;
    item.Text = value;
    return true;
}
