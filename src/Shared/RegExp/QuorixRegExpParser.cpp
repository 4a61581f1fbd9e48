// The grammar of the Quorix dialect.
#include "QuorixRegExpParser.h"

#include "RegExpStandardSets.h"
#include "kv/Errors.h"
#include "lang/LetterSets.h"

#include <limits>

namespace {

// Reads the constructs in which this dialect differs, choosing each by one character looked at
// ahead. The inherited grammar drives it: parseRepetition calls parseAtom, then readRepetition
// until that returns false, and parseAt calls parseDictionary behind an "@". They all share
// position, the next unread code unit, and errorPosition, which Peek moves, so a Check with -1
// blames the character peeked at last.
bool isDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

CRegExpDialectParser::CParsed CQuorixRegExpParser::parseAtom()
{
    // Peek leaves ch unread: the quote, bracket and "@" readers consume it through Expect, while a
    // class letter is stepped over here.
    const char16_t ch = Peek(true);
    switch (ch) {
    case u'"':
        return parseLiteral();
    case u'(':
        return parseGroup();
    case u'[':
        return parseSet();
    case u'@':
        return parseAt();
    case u']':
        Check(-1, "ERR_REGEXP_RIGHT_SQUARE_BRACKET_WITHOUT_LEFT", false);
        break;
    case u'{':
        Check(-1, "ERR_REGEXP_REPETITION_EXPRESSION_NEEDS_ARGUMENT", false);
        break;
    case u'*':
    case u'A':
    case u'a':
    case u'C':
    case u'N':
    case u'X':
        ++position;
        return parseClassLetter(ch);
    default:
        break;
    }
    Check(-1, "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", false);
    return {};
}

CRegExpDialectParser::CParsed CQuorixRegExpParser::parseClassLetter(char16_t letter)
{
    switch (letter) {
    case u'*':
        return parseAnyCharacter();
    case u'A':
        return parseCharacterSet(LettersSets::UppercaseLetters(), false);
    case u'a':
        return parseCharacterSet(LettersSets::LowercaseLetters(), false);
    case u'C':
        return parseCharacterSet(LettersSets::Letters(), false);
    case u'N':
        return parseCharacterSet(GetRegExpStandardSet(u"Misc.EuropeanDigits"), false);
    case u'X':
        return parseCharacterSet(GetRegExpStandardSet(u"Misc.EuropeanDigitsAndLetters"), false);
    // Reached only when the letters listed in parseAtom and here differ, so a new class letter
    // goes into both switches.
    default:
        KV_INTERNAL_ERROR();
    }
}

// A quoted literal: one character set per character, in a concatenation that
// stays even when it holds one character or none.
CRegExpDialectParser::CParsed CQuorixRegExpParser::parseLiteral()
{
    int first = 0;
    int end = 0;
    const KV::CUnicodeString text = readQuoted(first, end);
    auto literal = std::make_unique<CConcatenationRegExpTerm>();
    // The repetition behind a literal wraps this whole concatenation: "ab"{2} repeats both
    // characters, not just the last.
    for (int i = 0; i < text.Length(); ++i) {
        literal->AddChild(new CCharacterSetRegExpTerm(text[i]));
    }
    return CParsed{std::move(literal), 0};
}

KV::CUnicodeString CQuorixRegExpParser::readQuoted(int& first, int& end)
{
    Expect(u'"');
    first = position;
    KV::CUnicodeString text;
    for (;;) {
        const char16_t ch = Peek(false);
        Check(first, "ERR_REGEXP_LEFT_QUOTATION_WITHOUT_RIGHT", ch != 0);
        if (ch == u'"') {
            break;
        }
        // ReadChar takes a backslash and what follows it in one go, so an escaped quote never
        // reaches the test above.
        text += ReadChar(false);
    }
    // Both indexes count raw pattern units, not decoded ones: in "a\"b" at index 0, first is 1 and
    // end is 5, though the text has three characters.
    end = position;
    ++position;
    return text;
}

CRegExpDialectParser::CParsed CQuorixRegExpParser::parseDictionary()
{
    // Must come first: makeDictionary calls the callback without testing it.
    requireCallback();
    int first = 0;
    int end = 0;
    const KV::CUnicodeString name = readQuoted(first, end);
    return makeDictionary(name, first, end);
}

// "{" then "-", "-" m, n, n "-" or n "-" m, then "}".
bool CQuorixRegExpParser::readRepetition(int& min, int& max)
{
    if (!Accept(u'{')) {
        return false;
    }
    const char16_t ch = Peek(true);
    if (ch == u'-') {
        ++position;
        min = 0;
        // No digit means no upper bound: {-} gives 0 and -1, {-5} gives 0 and 5.
        max = isDigit(Peek(true)) ? readNumber() : -1;
    } else if (isDigit(ch)) {
        min = readNumber();
        max = min;
        // {3} stays 3 and 3, {2-} becomes 2 and -1, {2-5} becomes 2 and 5, and {5-2} is refused.
        if (Accept(u'-')) {
            max = -1;
            if (isDigit(Peek(true))) {
                max = readNumber();
                Check(-1, "ERR_REGEXP_INVALID_REPETITION_INTERVAL", max >= min);
            }
        }
    } else {
        Check(-1, "ERR_REGEXP_DIGIT_OR_MINUS_SIGN_EXPECTED", false);
    }
    Check(-1, "ERR_REGEXP_RIGHT_BRACE_EXPECTED", Accept(u'}'));
    return true;
}

// Decimal digits from the next character that is no blank on.
int CQuorixRegExpParser::readNumber()
{
    Peek(true);
    const int start = position;
    long long value = 0;
    bool fits = true;
    while (isDigit(Peek(false))) {
        value = value * 10 + (pattern[position] - u'0');
        // Starting over from 0 keeps the long long from overflowing on endless digits. fits stays
        // false, so 2147483648 is still refused, at its first digit.
        if (value > std::numeric_limits<int>::max()) {
            fits = false;
            value = 0;
        }
        ++position;
    }
    Check(start, "ERR_REGEXP_REPETITION_EXPRESSION_INVALID_NUMBER", fits);
    return static_cast<int>(value);
}
