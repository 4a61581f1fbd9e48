// The lexical layer and the shared grammar of the pattern dialects.
#include "RegExpParser.h"

#include "kv/Errors.h"

namespace {

constexpr int MaxNesting = 1024;
// The depth of the whole tree: groups and prefixes within MaxNesting, and the
// repetitions around them, which are no groups, within as many again.
constexpr int MaxTreeNesting = 2 * MaxNesting;

// An alternation or concatenation with exactly one child stands for that child.
std::unique_ptr<CRegExpTerm> simplify(std::unique_ptr<CRegExpTerm> container)
{
    CRegExpTerm* only = container->GetFirstChild();
    if (only == nullptr || only->GetNextSibling() != nullptr) {
        return container;
    }
    container->DetachChild(only);
    return std::unique_ptr<CRegExpTerm>(only);
}

int hexDigitValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return -1;
}

} // namespace

CRegExpDialectParser::CRegExpDialectParser(const KV::CUnicodeString& pattern, IRegExpCompilerCallback* callback)
    : pattern(pattern), callback(callback)
{
}

std::unique_ptr<CRegExpTerm> CRegExpDialectParser::Parse()
{
    CParsed whole = parseAlternation();
    Check(-1, "ERR_REGEXP_RIGHT_ROUND_BRACKET_WITHOUT_LEFT", Peek(true) != u')');
    KV_ASSERT(depth == 0);
    return std::move(whole.term);
}

// ---------------------------------------------------------------------------
// The lexical layer

char16_t CRegExpDialectParser::Peek(bool skipBlanks)
{
    if (skipBlanks) {
        while (position < pattern.Length() && KV::IsSpace(pattern[position])) {
            ++position;
        }
    }
    errorPosition = position;
    return position < pattern.Length() ? pattern[position] : u'\0';
}

bool CRegExpDialectParser::Accept(char16_t ch)
{
    if (Peek(true) != ch) {
        return false;
    }
    ++position;
    return true;
}

void CRegExpDialectParser::Expect(char16_t ch)
{
    KV_ASSERT(Accept(ch));
}

void CRegExpDialectParser::Check(int where, const char* identifier, bool condition)
{
    if (condition) {
        return;
    }
    if (where != -1) {
        errorPosition = where;
    }
    KV::GenerateCheck(KV::CError(identifier));
}

char16_t CRegExpDialectParser::ReadChar(bool skipBlanks)
{
    const char16_t ch = Peek(skipBlanks);
    KV_ASSERT(ch != 0);
    ++position;
    return ch == u'\\' ? readEscape() : ch;
}

// The character behind a backslash (already read): "s" a blank, "u" and one to
// four hexadecimal digits a code other than 0, any other character itself.
char16_t CRegExpDialectParser::readEscape()
{
    const char16_t escaped = position < pattern.Length() ? pattern[position] : u'\0';
    Check(-1, "ERR_REGEXP_ESCAPE_MUST_BE_FOLLOWED_BY_CHARACTER", escaped != 0 && !KV::IsSpace(escaped));
    ++position;
    if (escaped == u's') {
        return u' ';
    }
    if (escaped != u'u') {
        return escaped;
    }
    const int digitsStart = position;
    int value = 0;
    int digits = 0;
    while (digits < 4 && position < pattern.Length() && hexDigitValue(pattern[position]) >= 0) {
        value = value * 16 + hexDigitValue(pattern[position]);
        ++position;
        ++digits;
    }
    Check(digitsStart, "ERR_REGEXP_INVALID_CHARACTER_CODE", digits > 0 && value != 0);
    return static_cast<char16_t>(value);
}

// ---------------------------------------------------------------------------
// Nesting

void CRegExpDialectParser::enterNesting()
{
    ++depth;
    Check(-1, "ERR_REGEXP_EXPRESSION_TOO_COMPLEX", depth <= MaxNesting);
}

// ---------------------------------------------------------------------------
// Alternations, sequences and repetitions

CRegExpDialectParser::CParsed CRegExpDialectParser::parseAlternation()
{
    enterNesting();
    auto alternation = std::make_unique<CAlternationRegExpTerm>();
    int nesting = 0;
    do {
        CParsed sequence = parseSequence();
        nesting = std::max(nesting, sequence.nesting);
        alternation->AddChild(sequence.term.release());
    } while (Accept(u'|'));
    leaveNesting();
    return CParsed{simplify(std::move(alternation)), nesting};
}

CRegExpDialectParser::CParsed CRegExpDialectParser::parseSequence()
{
    auto sequence = std::make_unique<CConcatenationRegExpTerm>();
    int nesting = 0;
    for (char16_t ch = Peek(true); ch != 0 && ch != u')' && ch != u'|'; ch = Peek(true)) {
        CParsed repetition = parseRepetition();
        nesting = std::max(nesting, repetition.nesting);
        sequence->AddChild(repetition.term.release());
    }
    return CParsed{simplify(std::move(sequence)), nesting};
}

// Each repetition wraps the term so far, the later one outside. Repetitions
// are not groups, so they leave the group limit alone; they still deepen the
// tree, which the larger tree limit bounds.
CRegExpDialectParser::CParsed CRegExpDialectParser::parseRepetition()
{
    CParsed term = parseAtom();
    int min = 0;
    int max = 0;
    while (readRepetition(min, max)) {
        ++term.nesting;
        Check(-1, "ERR_REGEXP_EXPRESSION_TOO_COMPLEX", depth + term.nesting <= MaxTreeNesting);
        term.term = std::make_unique<CLoopRegExpTerm>(min, max, term.term.release());
    }
    return term;
}

// ---------------------------------------------------------------------------
// Atoms both dialects share

CRegExpDialectParser::CParsed CRegExpDialectParser::parseGroup()
{
    Peek(true);
    const int open = position;
    Expect(u'(');
    CParsed inner = parseAlternation();
    Check(open, "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", Accept(u')'));
    ++inner.nesting;
    return inner;
}

CRegExpDialectParser::CParsed CRegExpDialectParser::parseCharacterSet(const KV::CUnicodeSet& set, bool excluding)
{
    return CParsed{std::make_unique<CCharacterSetRegExpTerm>(set, excluding), 0};
}

CRegExpDialectParser::CParsed CRegExpDialectParser::parseAnyCharacter()
{
    // No empty CUnicodeSet here: 8 KB on the stack of every nesting level.
    return CParsed{std::make_unique<CCharacterSetRegExpTerm>(KV::CArray<CCharacterSetRegExpTerm::CRun>(), true), 0};
}

// "[", an optional "^", then characters and ranges up to "]".
CRegExpDialectParser::CParsed CRegExpDialectParser::parseSet()
{
    Peek(true);
    const int open = position;
    Expect(u'[');
    const bool excluding = Accept(u'^');
    auto members = std::make_unique<KV::CUnicodeSet>();
    for (;;) {
        char16_t ch = Peek(true);
        if (ch == u']') {
            ++position;
            break;
        }
        Check(open, "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", ch != 0 && ch != u'[');
        Check(-1, "ERR_REGEXP_LEFT_BOUNDARY_OF_RANGE_NOT_FOUND", ch != u'-');
        const char16_t left = ReadChar(true);
        ch = Peek(true);
        Check(open, "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", ch != 0 && ch != u'[');
        if (ch != u'-') {
            members->Include(left);
            continue;
        }
        ++position;
        ch = Peek(true);
        Check(-1, "ERR_REGEXP_RIGHT_BOUNDARY_OF_RANGE_NOT_FOUND", ch != 0 && ch != u'-' && ch != u'[' && ch != u']');
        const char16_t right = ReadChar(true);
        Check(-1, "ERR_REGEXP_LEFT_BOUNDARY_OF_RANGE_GREATER_THEN_RIGHT", right >= left);
        members->IncludeRange(left, right);
    }
    // A set that includes nothing ("[]", or "[ ]" once blanks are skipped)
    // could never match, so a field with it would refuse every value.
    Check(open, "ERR_REGEXP_EMPTY_SET", excluding || !members->IsEmpty());
    return parseCharacterSet(*members, excluding);
}

// "@" then "^" or "_" and an atom, or the dialect's dictionary reference.
CRegExpDialectParser::CParsed CRegExpDialectParser::parseAt()
{
    Expect(u'@');
    const char16_t ch = Peek(true);
    if (ch == u'^' || ch == u'_') {
        ++position;
        return parseSubexpression(ch == u'^' ? RSP_Super : RSP_Sub);
    }
    Check(-1, "ERR_REGEXP_INVALID_SUBEXPRESSION", ch == dictionaryOpener());
    return parseDictionary();
}

// The atom behind a prefix. Prefixes nest through atoms without a group, so
// each one counts toward the nesting limit before its atom is read.
CRegExpDialectParser::CParsed CRegExpDialectParser::parseSubexpression(int scriptPosition)
{
    enterNesting();
    const char16_t ch = Peek(true);
    Check(-1, "ERR_REGEXP_INVALID_SUBEXPRESSION", ch != 0 && ch != u')' && ch != u'|');
    CParsed atom = parseAtom();
    leaveNesting();
    auto subexpression = std::make_unique<CSubexpressionRegExpTerm>(atom.term.release(), scriptPosition);
    return CParsed{std::move(subexpression), atom.nesting + 1};
}

void CRegExpDialectParser::requireCallback()
{
    Check(-1, "ERR_REGEXP_DICTIONARY_REFERENCES_NOT_ALLOWED", callback != nullptr);
}

CRegExpDialectParser::CParsed CRegExpDialectParser::makeDictionary(const KV::CUnicodeString& name, int first, int end)
{
    const KV::CUnicodeString path = callback->ResolveDictionary(name, first, end);
    return CParsed{std::make_unique<CDictionaryRegExpTerm>(path), 0};
}
