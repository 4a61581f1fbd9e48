#include "ConnectionString.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include <string_view>
#include <vector>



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


// The text without the pairs whose key the predicate names (and the ";"
// that ended each).
template <class Predicate>
KV::CUnicodeString withoutPairs(const KV::CUnicodeString& text, Predicate named, bool& removedAny)
{
    removedAny = false;
    KV::CUnicodeString result;
    int copied = 0;
    for (const CPairSpan& pair : scanPairs(text)) {
        if (!named(pair.Key)) {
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

KV::CUnicodeString withoutPasswordPairs(const KV::CUnicodeString& text, bool& removedAny)
{
    return withoutPairs(text, IsPasswordKey, removedAny);
}

char16_t asciiLower(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
}

// Whether the units from begin to end hold a word of a secret's name, ASCII
// case folded in place: "Pass" and every key holding it ("sslpassphrase",
// "Passwd"), "Pwd", "Secret", "Token" ("AccessToken").
bool holdsSecretWord(const char16_t* begin, const char16_t* end)
{
    for (const std::u16string_view word : {u"pass", u"pwd", u"secret", u"token"}) {
        const auto size = static_cast<std::ptrdiff_t>(word.size());
        for (const char16_t* at = begin; end - at >= size; ++at) {
            bool same = true;
            for (std::ptrdiff_t k = 0; k < size && same; ++k) {
                same = asciiLower(at[k]) == word[static_cast<std::size_t>(k)];
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}

// What ends the key before a "=" in a message: the ends of pairs, quotes,
// brackets, the parts of a URI's query, line breaks.
bool endsKey(char16_t ch)
{
    switch (ch) {
    case u';':
    case u'=':
    case u'"':
    case u'\'':
    case u'{':
    case u'}':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u',':
    case u'?':
    case u'&':
    case u'\n':
    case u'\r': return true;
    default: return false;
    }
}

// What ends a URI's authority (its user, password and host).
bool endsAuthority(char16_t ch)
{
    switch (ch) {
    case u'/':
    case u'?':
    case u'#':
    case u';':
    case u'"':
    case u'\'':
    case u'{':
    case u'}':
    case u'<':
    case u'>':
    case 0: return true;
    default: return isTrimmed(ch);
    }
}

// The password of a URI whose "://" stands at position at: its first and
// one-past-last positions (the units after the user's ":" up to the last
// "@" of the authority); false when the URI has none.
bool uriPassword(const KV::CUnicodeString& text, int at, int& begin, int& end)
{
    const int n = text.Length();
    const int start = at + 3;
    int stop = start;
    int lastAt = -1;
    while (stop < n && !endsAuthority(text[stop])) {
        if (text[stop] == u'@') {
            lastAt = stop;
        }
        ++stop;
    }
    if (lastAt < 0) {
        return false;
    }
    for (int i = start; i < lastAt; ++i) {
        if (text[i] == u':') {
            begin = i + 1;
            end = lastAt;
            return true;
        }
    }
    return false;
}

bool isUriMark(const KV::CUnicodeString& text, int at)
{
    return at + 2 < text.Length() && text[at] == u':' && text[at + 1] == u'/' && text[at + 2] == u'/';
}

// Where a URI that starts at position start ends: at what ends a value of a
// connection string or a word of a message.
int uriEnd(const KV::CUnicodeString& text, int start)
{
    int end = start;
    while (end < text.Length() && text[end] != u'#' && (text[end] == u'/' || text[end] == u'?' || !endsAuthority(text[end]))) {
        ++end;
    }
    return end;
}

// The text with the password of every URI taken out with its ":" (the user
// stays), and the value of every secret parameter of its query masked.
KV::CUnicodeString stripUriPasswords(const KV::CUnicodeString& text)
{
    KV::CUnicodeString result;
    int copied = 0;
    for (int i = 0; i < text.Length(); ++i) {
        if (!isUriMark(text, i)) {
            continue;
        }
        int begin = 0;
        int end = 0;
        if (uriPassword(text, i, begin, end)) {
            result += text.Mid(copied, begin - 1 - copied);
            copied = end;
        }
        const int stop = uriEnd(text, i + 3);
        int query = i + 3;
        while (query < stop && text[query] != u'?') {
            ++query;
        }
        for (int parameter = query + 1; parameter < stop;) {
            int next = parameter;
            while (next < stop && text[next] != u'&') {
                ++next;
            }
            int equals = parameter;
            while (equals < next && text[equals] != u'=') {
                ++equals;
            }
            if (equals < next && IsSecretKey(text.Mid(parameter, equals - parameter))) {
                result += text.Mid(copied, equals + 1 - copied);
                result += u"***";
                copied = next;
            }
            parameter = next + 1;
        }
        i = std::max(stop, i + 3) - 1;
    }
    result += text.Mid(copied);
    return result;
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

bool IsSecretKey(const KV::CUnicodeString& key)
{
    const char16_t* units = key.Ptr();
    int start = 0;
    for (int i = 0; i <= key.Length(); ++i) {
        if (i == key.Length() || units[i] == 0) {
            if (holdsSecretWord(units + start, units + i)) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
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
    // The login password's pairs go whole (opening asks for the password
    // when the server wants one); every other secret keeps its key with an
    // empty value, so that opening knows what to ask for. A URI keeps its
    // user, and the secrets of its query are masked (a parameter taken out
    // might leave the query malformed).
    bool removed = false;
    const KV::CUnicodeString withoutLogin = withoutPairs(text, IsPasswordKey, removed);
    KV::CUnicodeString result;
    int copied = 0;
    for (const CPairSpan& pair : scanPairs(withoutLogin)) {
        if (!pair.HasEquals || !IsSecretKey(pair.Key)) {
            continue;
        }
        int equals = pair.Begin;
        while (withoutLogin[equals] != u'=') {
            ++equals;
        }
        result += withoutLogin.Mid(copied, equals + 1 - copied);
        copied = pair.End;
    }
    result += withoutLogin.Mid(copied);
    return stripUriPasswords(result);
}

KV::CArray<KV::CUnicodeString> GetDroppedSecretKeys(const KV::CUnicodeString& text)
{
    KV::CArray<KV::CUnicodeString> keys;
    for (const CPairSpan& pair : scanPairs(text)) {
        if (pair.HasEquals && pair.Value.IsEmpty() && IsSecretKey(pair.Key) && !IsPasswordKey(pair.Key)) {
            keys.Add(pair.Key);
        }
    }
    return keys;
}

KV::CUnicodeString WithSecret(const KV::CUnicodeString& text, const KV::CUnicodeString& key,
    const KV::CUnicodeString& value)
{
    KV::CUnicodeString result;
    int copied = 0;
    for (const CPairSpan& pair : scanPairs(text)) {
        if (!pair.HasEquals || !pair.Value.IsEmpty() || pair.Key.CmpNoCase(key) != 0) {
            continue;
        }
        int equals = pair.Begin;
        while (text[equals] != u'=') {
            ++equals;
        }
        result += text.Mid(copied, equals + 1 - copied);
        result += ConnectionStringValue(value);
        copied = pair.End;
    }
    result += text.Mid(copied);
    return result;
}

KV::CUnicodeString MaskPassword(const KV::CUnicodeString& text)
{
    // What is masked, as ranges of the text (a range may be empty: "Pwd=;"
    // still shows "***"). First each secret value as the parser reads it,
    // whole: an unbraced value runs to its ";" over quotes and line breaks
    // ("Pwd=ab\"cd" and "Pwd=" with the password on the next line are
    // passwords to the parser and the drivers), and a key is all the parser
    // takes as one ("Pass(1)").
    struct CRange {
        int Begin;
        int End;
    };
    std::vector<CRange> ranges;
    for (const CPairSpan& pair : scanPairs(text)) {
        if (!pair.HasEquals || !IsSecretKey(pair.Key)) {
            continue;
        }
        int start = pair.Begin;
        while (text[start] != u'=') {
            ++start;
        }
        ++start;
        while (start < pair.End && isBlank(text[start])) {
            ++start;
        }
        ranges.push_back({start, pair.End});
    }
    // Then what a message may quote in its middle, where the parser's pairs
    // start with the message's words: every "=" whose key (the text before
    // it, back to what ends a pair or a quote) names a secret, its value read
    // as the parser reads one; and every URI's password. Blanks and line
    // breaks between the key and "=" are allowed, as the parser trims them
    // off a key ("Pwd = x" is a password to it and to the drivers).
    const int n = text.Length();
    int i = 0;
    while (i < n) {
        int begin = 0;
        int end = 0;
        if (isUriMark(text, i) && uriPassword(text, i, begin, end)) {
            ranges.push_back({begin, end});
            i = end;
            continue;
        }
        if (text[i] != u'=') {
            ++i;
            continue;
        }
        int keyEnd = i;
        while (keyEnd > 0 && isTrimmed(text[keyEnd - 1])) {
            --keyEnd;
        }
        int keyStart = keyEnd;
        while (keyStart > 0 && !endsKey(text[keyStart - 1])) {
            --keyStart;
        }
        if (keyStart == keyEnd || !IsSecretKey(text.Mid(keyStart, keyEnd - keyStart))) {
            ++i;
            continue;
        }
        // A parameter of a URI's query ends at the next one.
        const bool inQuery = keyStart > 0 && (text[keyStart - 1] == u'?' || text[keyStart - 1] == u'&');
        int start = i + 1;
        while (start < n && isBlank(text[start])) {
            ++start;
        }
        int stop = start;
        if (inQuery) {
            while (stop < n && text[stop] != u';' && text[stop] != u'"' && text[stop] != u'\n' && text[stop] != u'\r' &&
                   text[stop] != u'&' && text[stop] != u'#') {
                ++stop;
            }
        } else {
            KV::CUnicodeString value;
            stop = readValue(text, start, value);
        }
        ranges.push_back({start, stop});
        i = std::max(stop, i + 1);
    }
    std::sort(ranges.begin(), ranges.end(), [](const CRange& a, const CRange& b) {
        return a.Begin < b.Begin || (a.Begin == b.Begin && a.End > b.End);
    });
    KV::CUnicodeString result;
    int copied = 0;
    int lastBegin = -1;
    for (const CRange& range : ranges) {
        if (range.Begin == lastBegin || range.Begin < copied) {
            // Found twice, or within a range masked already.
            copied = std::max(copied, range.End);
            continue;
        }
        result += text.Mid(copied, range.Begin - copied);
        result += u"***";
        copied = range.End;
        lastBegin = range.Begin;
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


