#include "ConnectionString.h"

#include <QChar>



namespace {

bool isBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

KV::CUnicodeString trimmed(const KV::CUnicodeString& text)
{
    KV::CUnicodeString copy(text);
    copy.Trim();
    return copy;
}

// One pair as found in the text: where it starts and ends, the key and value.
struct CPairSpan {
    int Begin = 0;
    int End = 0; // one past the pair, before its ";" (or the end of the text)
    KV::CUnicodeString Key;
    KV::CUnicodeString Value;
    bool HasEquals = false;
};

// Reads a value at position at (after "=" and blanks) up to its ";".
int readValue(const KV::CUnicodeString& text, int at, KV::CUnicodeString& value)
{
    const int n = text.Length();
    while (at < n && isBlank(text[at])) {
        ++at;
    }
    value.Empty();
    if (at < n && (text[at] == u'{' || text[at] == u'"')) {
        const char16_t close = text[at] == u'{' ? u'}' : u'"';
        int i = at + 1;
        for (; i < n; ++i) {
            if (text[i] == close) {
                if (i + 1 < n && text[i + 1] == close) {
                    value += close;
                    ++i;
                    continue;
                }
                break;
            }
            value += text[i];
        }
        // Whatever follows the closing brace up to the ";" belongs to no value.
        while (i < n && text[i] != u';') {
            ++i;
        }
        return i;
    }
    int i = at;
    while (i < n && text[i] != u';') {
        ++i;
    }
    value = trimmed(text.Mid(at, i - at));
    return i;
}

KV::CArray<CPairSpan> scanPairs(const KV::CUnicodeString& text)
{
    KV::CArray<CPairSpan> pairs;
    const int n = text.Length();
    int i = 0;
    while (i < n) {
        CPairSpan pair;
        pair.Begin = i;
        int keyEnd = i;
        while (keyEnd < n && text[keyEnd] != u'=' && text[keyEnd] != u';') {
            ++keyEnd;
        }
        pair.Key = trimmed(text.Mid(i, keyEnd - i));
        if (keyEnd < n && text[keyEnd] == u'=') {
            pair.HasEquals = true;
            pair.End = readValue(text, keyEnd + 1, pair.Value);
        } else {
            pair.End = keyEnd;
        }
        if (!pair.Key.IsEmpty() || pair.HasEquals) {
            pairs.Add(pair);
        }
        i = pair.End + 1;
    }
    return pairs;
}


// The text without the given pairs (and the ";" that ended each).
KV::CUnicodeString withoutPasswordPairs(const KV::CUnicodeString& text, bool& removedAny)
{
    removedAny = false;
    KV::CUnicodeString result;
    int copied = 0;
    for (const CPairSpan& pair : scanPairs(text)) {
        if (!IsPasswordKey(pair.Key)) {
            continue;
        }
        removedAny = true;
        result += text.Mid(copied, pair.Begin - copied);
        copied = pair.End < text.Length() ? pair.End + 1 : pair.End;
    }
    result += text.Mid(copied);
    // A last pair taken out leaves the ";" before it behind.
    if (removedAny && !text.IsEmpty() && text[text.Length() - 1] != u';' && !result.IsEmpty() &&
        result[result.Length() - 1] == u';') {
        result = result.Left(result.Length() - 1);
    }
    return result;
}

} // namespace

KV::CUnicodeString ConnectionStringValue(const KV::CUnicodeString& value)
{
    bool needs = !value.IsEmpty() && (isBlank(value[0]) || isBlank(value[value.Length() - 1]));
    for (int i = 0; i < value.Length() && !needs; ++i) {
        needs = value[i] == u';' || value[i] == u'{' || value[i] == u'}' || value[i] == u'"';
    }
    if (!needs) {
        return value;
    }
    KV::CUnicodeString braced(u"{");
    for (int i = 0; i < value.Length(); ++i) {
        braced += value[i];
        if (value[i] == u'}') {
            braced += u'}';
        }
    }
    braced += u'}';
    return braced;
}

KV::CArray<CConnectionStringItem> ParseConnectionString(const KV::CUnicodeString& text)
{
    KV::CArray<CConnectionStringItem> items;
    for (const CPairSpan& pair : scanPairs(text)) {
        items.Add(CConnectionStringItem{pair.Key, pair.Value});
    }
    return items;
}

bool FindConnectionStringValue(const KV::CUnicodeString& text, const KV::CUnicodeString& key,
    KV::CUnicodeString& value)
{
    for (const CPairSpan& pair : scanPairs(text)) {
        if (pair.Key.CmpNoCase(key) == 0) {
            value = pair.Value;
            return true;
        }
    }
    return false;
}

bool IsPasswordKey(const KV::CUnicodeString& key)
{
    return key.CmpNoCase(KV::CUnicodeString(u"Password")) == 0 || key.CmpNoCase(KV::CUnicodeString(u"Pwd")) == 0;
}

bool HasPassword(const KV::CUnicodeString& text)
{
    for (const CPairSpan& pair : scanPairs(text)) {
        if (IsPasswordKey(pair.Key)) {
            return true;
        }
    }
    return false;
}

KV::CUnicodeString StripPassword(const KV::CUnicodeString& text)
{
    bool removed = false;
    return withoutPasswordPairs(text, removed);
}

KV::CUnicodeString MaskPassword(const KV::CUnicodeString& text)
{
    // Not only connection strings: a message may quote one in its middle, so
    // every "password=" or "pwd=" that starts a word is masked up to its ";",
    // closing brace or quote, or the end of the text.
    KV::CUnicodeString lower(text);
    lower.MakeLower();
    KV::CUnicodeString result;
    int copied = 0;
    int i = 0;
    const int n = text.Length();
    while (i < n) {
        int keyLength = 0;
        if (lower.Mid(i, 9) == KV::CUnicodeString(u"password=")) {
            keyLength = 9;
        } else if (lower.Mid(i, 4) == KV::CUnicodeString(u"pwd=")) {
            keyLength = 4;
        }
        const bool startsWord = i == 0 || !(QChar(text[i - 1]).isLetterOrNumber() || text[i - 1] == u'_');
        if (keyLength == 0 || !startsWord) {
            ++i;
            continue;
        }
        KV::CUnicodeString value;
        int end = i + keyLength;
        if (end < n && (text[end] == u'{' || text[end] == u'"')) {
            end = readValue(text, end, value);
        } else {
            // Unbraced, the value ends where a connection string or the
            // message around it would end it.
            while (end < n && text[end] != u';' && text[end] != u'"' && text[end] != u'\n' && text[end] != u'\r') {
                ++end;
            }
        }
        result += text.Mid(copied, i + keyLength - copied);
        result += u"***";
        copied = end;
        i = end;
    }
    result += text.Mid(copied);
    return result;
}

KV::CUnicodeString WithPassword(const KV::CUnicodeString& text, const KV::CUnicodeString& password)
{
    bool removed = false;
    KV::CUnicodeString result = withoutPasswordPairs(text, removed);
    result.TrimRight();
    if (!result.IsEmpty() && result[result.Length() - 1] != u';') {
        result += u';';
    }
    result += u"Pwd=";
    result += ConnectionStringValue(password);
    return result;
}


