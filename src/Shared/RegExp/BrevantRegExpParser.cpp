// The grammar of the Brevant dialect.
#include "BrevantRegExpParser.h"

#include "kv/Errors.h"

CRegExpDialectParser::CParsed CBrevantRegExpParser::parseAtom()
{
    const char16_t ch = Peek(true);
    switch (ch) {
    case u'(':
        return parseGroup();
    case u'.':
        ++position;
        return parseAnyCharacter();
    case u'[':
        return parseSet();
    case u'@':
        return parseAt();
    case u'*':
    case u'+':
        Check(-1, "ERR_REGEXP_LOOP_QUALIFIER_NEEDS_ARGUMENT", false);
        break;
    case u']':
        Check(-1, "ERR_REGEXP_RIGHT_SQUARE_BRACKET_WITHOUT_LEFT", false);
        break;
    default:
        break;
    }
    return CParsed{std::make_unique<CCharacterSetRegExpTerm>(ReadChar(true)), 0};
}

bool CBrevantRegExpParser::readRepetition(int& min, int& max)
{
    if (Accept(u'*')) {
        min = 0;
    } else if (Accept(u'+')) {
        min = 1;
    } else {
        return false;
    }
    max = -1;
    return true;
}

// "(" name ")" behind the "@". The name runs to the next ")"; a "(" inside or
// the end of the text leaves the reference open. Blanks written as they are
// (not escaped) at either end of the name are cut off.
CRegExpDialectParser::CParsed CBrevantRegExpParser::parseDictionary()
{
    Peek(true);
    const int open = position;
    Expect(u'(');
    requireCallback();
    const int first = position;
    KV::CUnicodeString name;
    int keptFrom = -1; // the name's first and last characters that are no raw blank
    int keptTo = -1;
    for (;;) {
        const char16_t raw = Peek(false);
        Check(open, "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", raw != 0 && raw != u'(');
        if (raw == u')') {
            break;
        }
        name += ReadChar(false);
        if (!KV::IsSpace(raw)) {
            keptTo = name.Length();
            if (keptFrom < 0) {
                keptFrom = name.Length() - 1;
            }
        }
    }
    const int end = position;
    const KV::CUnicodeString cut = keptFrom < 0 ? KV::CUnicodeString() : name.Mid(keptFrom, keptTo - keptFrom);
    Check(-1, "ERR_REGEXP_DICTIONARY_NAME_MUST_BE_NONEMPTY", !cut.IsEmpty());
    ++position;
    return makeDictionary(cut, first, end);
}
