// Writes a term tree as JavaScript regular-expression text.
#include "JSRegExpPatternConstructor.h"

#include "kv/Errors.h"

namespace {

KV::CUnicodeString codeEscape(char16_t code)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    KV::CUnicodeString text(u"\\u");
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += hex[(code >> shift) & 0xF];
    }
    return text;
}

bool isAsciiAlphanumeric(char16_t code)
{
    return (code >= u'0' && code <= u'9') || (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z');
}

// One set member: ASCII letters and digits as they are, every other code as
// \uXXXX, which means that code in and out of a set.
KV::CUnicodeString memberText(char16_t code)
{
    KV_ASSERT(code != 0);
    // The length is passed because a single code has no terminator behind it.
    return isAsciiAlphanumeric(code) ? KV::CUnicodeString(&code, 1) : codeEscape(code);
}

// Equal bounds of 2 give {2}, bounds 2 and 5 give {2,5}, and an unbounded loop from 0 gives {0,}.
KV::CUnicodeString quantifierText(const CLoopRegExpTerm& loop)
{
    KV::CUnicodeString text = u"{" + KV::UnicodeStr(loop.GetMin());
    if (loop.GetMax() != loop.GetMin()) {
        text += u',';
        if (!loop.IsUnbounded()) {
            text += KV::UnicodeStr(loop.GetMax());
        }
    }
    return text + u"}";
}

// Declared ahead because childrenText and termText call each other, going one level deeper into
// the tree each time.
KV::CUnicodeString termText(const CRegExpTerm* term);

// The children's texts one after the other, separated by separator.
KV::CUnicodeString childrenText(const CRegExpTerm* term, const char16_t* separator = u"")
{
    KV::CUnicodeString text;
    for (const CRegExpTerm* child = term->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child != term->GetFirstChild()) {
            text += separator;
        }
        text += termText(child);
    }
    return text;
}

KV::CUnicodeString setText(const CCharacterSetRegExpTerm& set)
{
    KV::CUnicodeString text(set.IsExcluding() ? u"[^" : u"[");
    for (const CCharacterSetRegExpTerm::CRun& run : set.GetRuns()) {
        text += memberText(run.first);
        if (run.last != run.first) {
            text += u'-';
            text += memberText(run.last);
        }
    }
    return text + childrenText(&set) + u"]";
}

// The kinds are told apart in this order: loop, alternation, concatenation,
// dictionary, subexpression, character set.
KV::CUnicodeString termText(const CRegExpTerm* term)
{
    // A dynamic_cast also succeeds for derived classes, so a kind that derives from another has to
    // be tested before it.
    if (const auto* loop = dynamic_cast<const CLoopRegExpTerm*>(term)) {
        // The brackets make the quantifier cover the whole child, not just its last element: a
        // child [a] repeated 2 to 3 times gives ([a]){2,3}.
        return u"(" + childrenText(loop) + u")" + quantifierText(*loop);
    }
    if (dynamic_cast<const CAlternationRegExpTerm*>(term) != nullptr) {
        // Without the brackets the bar would split the surrounding pattern as well, because it
        // binds weaker than concatenation.
        return u"(" + childrenText(term, u"|") + u")";
    }
    if (dynamic_cast<const CConcatenationRegExpTerm*>(term) != nullptr) {
        return u"(" + childrenText(term) + u")";
    }
    if (dynamic_cast<const CDictionaryRegExpTerm*>(term) != nullptr) {
        // A loop around such a reference still forms valid syntax: empty brackets with a
        // quantifier.
        return {};
    }
    if (dynamic_cast<const CSubexpressionRegExpTerm*>(term) != nullptr) {
        return u"(" + childrenText(term) + u")";
    }
    if (const auto* set = dynamic_cast<const CCharacterSetRegExpTerm*>(term)) {
        return setText(*set);
    }
    return {};
}

} // namespace

CJSRegExpPatternConstructor::CJSRegExpPatternConstructor(const CRegExpTerm* root) : root(root)
{
    KV_ASSERT(root != nullptr);
}

KV::CUnicodeString CJSRegExpPatternConstructor::GetPattern() const
{
    return EscapeJSStringText(termText(root));
}

KV::CUnicodeString EscapeJSStringText(const KV::CUnicodeString& text)
{
    KV::CUnicodeString escaped;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\\' || ch == u'"') {
            escaped += u'\\';
            escaped += ch;
        } else if (ch < 0x20 || ch == 0x7F || ch == 0x2028 || ch == 0x2029) {
            escaped += codeEscape(ch);
        } else {
            escaped += ch;
        }
    }
    return escaped;
}
