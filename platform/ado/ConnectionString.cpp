#include "ConnectionString.h"

#include <QChar>

#include <string_view>



namespace {

bool isBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

// What trimmed() takes off a key or an unbraced value: blanks, line breaks,
// vertical tabs and form feeds.
bool isTrimmed(char16_t ch)
{
    return isBlank(ch) || ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f';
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
    char16_t Unclosed = 0; // the missing closing brace or quote of a value that runs to the end
};

// Reads a value at position at (after "=" and blanks) up to its ";". A braced
// or quoted value whose closing character never comes runs to the end of the
// text; unclosed then names that character (else it is 0).
int readValue(const KV::CUnicodeString& text, int at, KV::CUnicodeString& value, char16_t* unclosed = nullptr)
{
    if (unclosed != nullptr) {
        *unclosed = 0;
    }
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
        if (i >= n && unclosed != nullptr) {
            *unclosed = close;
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
            pair.End = readValue(text, keyEnd + 1, pair.Value, &pair.Unclosed);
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

// Whether the text holds the key (lowercase ASCII) at position at, ignoring
// ASCII case. Keys are ASCII: comparing unit by unit keeps positions in the
// text, which a lowercased copy does not (a dotted capital I lowercases to
// two units).
bool startsWithKey(const KV::CUnicodeString& text, int at, std::u16string_view key)
{
    if (text.Length() - at < static_cast<int>(key.size())) {
        return false;
    }
    for (std::size_t k = 0; k < key.size(); ++k) {
        char16_t ch = text[at + static_cast<int>(k)];
        if (ch >= u'A' && ch <= u'Z') {
            ch = static_cast<char16_t>(ch - u'A' + u'a');
        }
        if (ch != key[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

KV::CUnicodeString ConnectionStringValue(const KV::CUnicodeString& value)
{
    // Whatever the reader trims off an unbraced value's ends is kept by braces.
    bool needs = !value.IsEmpty() && (isTrimmed(value[0]) || isTrimmed(value[value.Length() - 1]));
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
    // every "password" or "pwd" that starts a word and is followed by "=" is
    // masked up to its ";", closing brace or quote, or the end of the text.
    // Blanks and line breaks between the key and "=" are allowed, as the
    // parser trims them off a key ("Pwd = x" is a password to it and to the
    // drivers).
    KV::CUnicodeString result;
    int copied = 0;
    int i = 0;
    const int n = text.Length();
    while (i < n) {
        int keyLength = 0;
        if (startsWithKey(text, i, u"password")) {
            keyLength = 8;
        } else if (startsWithKey(text, i, u"pwd")) {
            keyLength = 3;
        }
        const bool startsWord = i == 0 || !(QChar(text[i - 1]).isLetterOrNumber() || text[i - 1] == u'_');
        int equals = i + keyLength;
        while (keyLength != 0 && equals < n && isTrimmed(text[equals])) {
            ++equals;
        }
        // A key goes up to its "=": one that holds a null after the word is
        // the word to whatever reads it as a C string (IsPasswordKey too).
        if (keyLength != 0 && equals < n && text[equals] == 0) {
            while (equals < n && text[equals] != u'=' && text[equals] != u';') {
                ++equals;
            }
        }
        if (keyLength == 0 || !startsWord || equals >= n || text[equals] != u'=') {
            ++i;
            continue;
        }
        int start = equals + 1;
        while (start < n && isBlank(text[start])) {
            ++start;
        }
        KV::CUnicodeString value;
        int end = start;
        if (end < n && (text[end] == u'{' || text[end] == u'"')) {
            end = readValue(text, end, value);
        } else {
            // Unbraced, the value ends where a connection string or the
            // message around it would end it.
            while (end < n && text[end] != u';' && text[end] != u'"' && text[end] != u'\n' && text[end] != u'\r') {
                ++end;
            }
        }
        result += text.Mid(copied, start - copied);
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
    // A last value whose brace or quote is never closed runs to the end of
    // the text: the password appended after it would become part of it (and
    // go wherever that value goes). It is closed first, which keeps its value.
    const KV::CArray<CPairSpan> pairs = scanPairs(result);
    if (!pairs.IsEmpty() && pairs[pairs.Size() - 1].Unclosed != 0) {
        result += pairs[pairs.Size() - 1].Unclosed;
    } else {
        result.TrimRight();
    }
    if (!result.IsEmpty() && result[result.Length() - 1] != u';') {
        result += u';';
    }
    result += u"Pwd=";
    result += ConnectionStringValue(password);
    return result;
}


