// The pattern dialects: the term trees both parsers build, their dumps, every
// syntax error with its position, and the nesting limit.
#include "RegExpTestTools.h"

#include "Shared/RegExp/BrevantRegExpParser.h"
#include "Shared/RegExp/JSRegExpPatternConstructor.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

// Feeds pattern strings to the two parsers and compares what comes back: a tree, checked through
// its dump, or a KV::CCheckException, checked by identifier and position. Tables of cases name a
// dialect, makeParser turns it into a parser, and a recording callback stands in for dictionary
// lookup. Later tests build long patterns with repeated() to find the exact edge of the nesting
// and depth limits, and the last one walks trees at that edge. The parser has to stay alive after
// a throw, because the error position is read from it and not from the exception.
enum TDialect { Quorix, Brevant };

// Resolves a dictionary name to "dict:" + name and remembers the call.
class CRecordingCallback : public IRegExpCompilerCallback {
public:
    // Does nothing, since the tests take syntax errors from the exception that Parse throws.
    void ReportCompilationError(int, const CUnicodeString&) override {}
    CUnicodeString ResolveDictionary(const CUnicodeString& name, int first, int end) override
    {
        // Both vectors grow in the same call, so index i in names and in spans describes the same
        // reference.
        names.push_back(name);
        spans.emplace_back(first, end);
        // The prefix makes the dump prove that the tree holds the callback's answer and not the
        // raw name: @"en" dumps as (dic dict:en).
        return u"dict:" + name;
    }

    std::vector<CUnicodeString> names;
    std::vector<std::pair<int, int>> spans;
};

// The callback is passed on as a bare pointer, so the caller keeps it alive while the parser uses
// it. Null is allowed: the pattern then parses as long as it holds no dictionary reference.
std::unique_ptr<CRegExpParser> makeParser(TDialect dialect, const CUnicodeString& pattern,
    IRegExpCompilerCallback* callback)
{
    if (dialect == Quorix) {
        return std::make_unique<CQuorixRegExpParser>(pattern, callback);
    }
    return std::make_unique<CBrevantRegExpParser>(pattern, callback);
}

// The dump on one line: each line break and its indentation become one blank.
std::string flatDump(const CRegExpTerm& term)
{
    QString text = term.Dump().ToQString();
    // Only a break followed by at least one tab is replaced, and all its tabs go with it, so
    // "(cat\r\n\t(set inc a))" becomes "(cat (set inc a))" at whatever depth the child stands.
    text.replace(QRegularExpression(QStringLiteral("\r\n\t+")), QStringLiteral(" "));
    return text.toStdString();
}

std::string parsedDump(TDialect dialect, const char16_t* pattern)
{
    CRecordingCallback callback;
    // The parser and the tree are temporaries that live until the end of this statement. That is
    // long enough, as flatDump returns a string of its own.
    return flatDump(*makeParser(dialect, pattern, &callback)->Parse());
}

// One row of the tree table; dump is the expected text in the one-line form of flatDump, not the
// indented form that Dump returns.
struct CTreeCase {
    TDialect dialect;
    const char16_t* pattern;
    const char* dump;
};

TEST(RegExpParser, BothDialectsBuildTheTreesTheirGrammarsDescribe)
{
    // Several rules show only in the dumps. Quoted text is a cat even around one character, while
    // a lone class letter or bare character stays a plain set. Round brackets leave no node of
    // their own. Set members print in code order, so [a\-z\]] gives -]az, and a set equal to a
    // named one prints that name, so [0-9] dumps just like N.
    const CTreeCase cases[] = {
        // Empty patterns match the empty text.
        {Quorix, u"", "(cat)"},
        {Quorix, u"   ", "(cat)"},
        {Brevant, u"", "(cat)"},
        {Brevant, u" \t ", "(cat)"},
        // Quorix literals keep their blanks and their concatenation.
        {Quorix, u"\"a\"", "(cat (set inc a))"},
        {Quorix, u"\"\"", "(cat)"},
        {Quorix, u" \"a b\" ", "(cat (set inc a) (set inc \" \") (set inc b))"},
        {Quorix, u"\"\\u0041\\s\\\"\\u41x\"", "(cat (set inc A) (set inc \" \") (set inc \"\"\"\") (set inc A) (set inc x))"},
        {Quorix, u"(\"a\")", "(cat (set inc a))"},
        {Quorix, u"\"a\" | \"b\"", "(alt (cat (set inc a)) (cat (set inc b)))"},
        // Class letters.
        {Quorix, u"C", "(set inc std Unicode.L)"},
        {Quorix, u"A a N X *",
            "(cat (set inc std Unicode.Lu) (set inc std Unicode.Ll) (set inc std Misc.EuropeanDigits) "
            "(set inc std Misc.EuropeanDigitsAndLetters) (set exc))"},
        // Intervals: the later one outside.
        {Quorix, u"N{3}", "(loop 3 3 (set inc std Misc.EuropeanDigits))"},
        {Quorix, u"N{ 2 - }", "(loop 2 inf (set inc std Misc.EuropeanDigits))"},
        {Quorix, u"N{-4}", "(loop 0 4 (set inc std Misc.EuropeanDigits))"},
        {Quorix, u"N{-}", "(loop 0 inf (set inc std Misc.EuropeanDigits))"},
        {Quorix, u"N{1-3}{2}", "(loop 2 2 (loop 1 3 (set inc std Misc.EuropeanDigits)))"},
        {Quorix, u"N{0}", "(loop 0 0 (set inc std Misc.EuropeanDigits))"},
        // Sets, shared by both dialects; blanks between their items are skipped.
        {Quorix, u"[a-c x]", "(set inc abcx)"},
        {Quorix, u"[0-9]", "(set inc std Misc.EuropeanDigits)"},
        {Quorix, u"[^\"()]", "(set exc \"\"\"()\")"},
        {Quorix, u"[.(@*\"^]", "(set inc \"\"\"(*.@^\")"},
        {Quorix, u"[^]", "(set exc)"},
        {Brevant, u"[a\\-z\\]]", "(set inc -]az)"},
        {Brevant, u"[\\s]", "(set inc \" \")"},
        // Superscript and subscript: a repetition behind applies to the whole.
        {Quorix, u"@^C", "(exp super (set inc std Unicode.L))"},
        {Quorix, u"@_\"x\"{2}", "(loop 2 2 (exp sub (cat (set inc x))))"},
        {Brevant, u"@^a", "(exp super (set inc a))"},
        {Brevant, u"@ _ (a|b)", "(exp sub (alt (set inc a) (set inc b)))"},
        // Dictionary references.
        {Quorix, u"@\"en\"", "(dic dict:en)"},
        {Quorix, u"@\" my dict \"", "(dic \"dict: my dict \")"},
        {Brevant, u"@( my\\sdict )", "(dic \"dict:my dict\")"},
        // Brevant: bare characters, escapes, "." and stacked repetitions.
        {Brevant, u"a b", "(cat (set inc a) (set inc b))"},
        {Brevant, u"a\\sb", "(cat (set inc a) (set inc \" \") (set inc b))"},
        {Brevant, u"\\u0041", "(set inc A)"},
        {Brevant, u"\\u41x", "(cat (set inc A) (set inc x))"},
        {Brevant, u"a*+", "(loop 1 inf (loop 0 inf (set inc a)))"},
        {Brevant, u"{1}", "(cat (set inc {) (set inc 1) (set inc }))"},
        {Brevant, u".", "(set exc)"},
        {Brevant, u"a|b c", "(alt (set inc a) (cat (set inc b) (set inc c)))"},
        {Brevant, u"(a)", "(set inc a)"},
        {Brevant, u"()", "(cat)"},
    };
    for (const CTreeCase& c : cases) {
        // Adds the pattern to any failure message below, as the rows share one EXPECT line and
        // could not be told apart otherwise.
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8());
        EXPECT_EQ(parsedDump(c.dialect, c.pattern), c.dump);
    }
}

TEST(RegExpParser, DumpsIndentEachChildByTheLevelOfItsParent)
{
    CRecordingCallback callback;
    const auto tree = CQuorixRegExpParser(u"(\"a\"|N){2}", &callback).Parse();
    // The loop has no indentation, its child alt has one tab, the branches two, and the set inside
    // the quoted text three. The exact breaks and tabs are compared here because flatDump hides
    // them in the other tests.
    EXPECT_EQ(tree->Dump(), CUnicodeString(u"(loop 2 2\r\n\t(alt\r\n\t\t(cat\r\n\t\t\t(set inc a))\r\n\t\t"
                                           u"(set inc std Misc.EuropeanDigits)))"));
}

TEST(RegExpParser, DictionaryNamesReachTheCallbackWithTheSpanOfTheirRawText)
{
    CRecordingCallback callback;
    CBrevantRegExpParser(u"x@(  de\\s)y", &callback).Parse();
    CQuorixRegExpParser(u"@ \" a\\\"\"", &callback).Parse();
    // Must be an ASSERT: with fewer than two calls recorded, the indexing below would read past
    // the end of the vectors.
    ASSERT_EQ(callback.names.size(), 2U);
    // Brevant cuts the blanks written as they are, not the escaped one.
    EXPECT_EQ(callback.names[0], CUnicodeString(u"de "));
    // The end is exclusive. The span runs from just behind "(" at 2 up to ")" at 9, so it still
    // covers the two leading blanks that the name has lost.
    EXPECT_EQ(callback.spans[0], std::make_pair(3, 9));
    // Quorix keeps the quoted text whole.
    EXPECT_EQ(callback.names[1], CUnicodeString(u" a\""));
    // The opening quote stands at 2 and the closing one at 7. The escaped quote at 6 belongs to
    // the name and does not end it.
    EXPECT_EQ(callback.spans[1], std::make_pair(3, 7));
}

struct CErrorCase {
    TDialect dialect;
    const char16_t* pattern;
    const char* identifier;
    int position;
    // Stays the last field, because the rows are filled by position and most leave it out. False
    // passes a null callback, which is what makes a dictionary reference an error.
    bool withCallback = true;
};

TEST(RegExpParser, SyntaxErrorsNameTheirFaultAndWhereItLies)
{
    // Positions count from 0. An unclosed bracket is reported where it opens, the outermost one
    // first: a(b(c) gives 1. Something absent at the end is reported at the pattern's length, so
    // N{1 gives 3. A number too large points at its first digit, but a reversed interval at the
    // closing brace: N{5-3} gives 5.
    const CErrorCase cases[] = {
        {Brevant, u"ab\\", "ERR_REGEXP_ESCAPE_MUST_BE_FOLLOWED_BY_CHARACTER", 2},
        {Brevant, u"a\\ b", "ERR_REGEXP_ESCAPE_MUST_BE_FOLLOWED_BY_CHARACTER", 1},
        {Quorix, u"\"a\\", "ERR_REGEXP_ESCAPE_MUST_BE_FOLLOWED_BY_CHARACTER", 2},
        {Brevant, u"\\u", "ERR_REGEXP_INVALID_CHARACTER_CODE", 2},
        {Brevant, u"x\\uZ", "ERR_REGEXP_INVALID_CHARACTER_CODE", 3},
        {Quorix, u"\"\\u0000\"", "ERR_REGEXP_INVALID_CHARACTER_CODE", 3},
        {Brevant, u"(ab", "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", 0},
        {Brevant, u"a(b(c)", "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", 1},
        {Quorix, u" (\"a\"", "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", 1},
        {Brevant, u"@(d", "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", 1},
        {Brevant, u"@(a(b))", "ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT", 1},
        {Brevant, u"ab)", "ERR_REGEXP_RIGHT_ROUND_BRACKET_WITHOUT_LEFT", 2},
        {Quorix, u"\"a\" )", "ERR_REGEXP_RIGHT_ROUND_BRACKET_WITHOUT_LEFT", 4},
        {Brevant, u"[ab", "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", 0},
        {Quorix, u"N[a", "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", 1},
        {Quorix, u"x[a[b]", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 0},
        {Brevant, u"x[a[b]", "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", 1},
        {Brevant, u"[[", "ERR_REGEXP_LEFT_SQUARE_BRACKET_WITHOUT_RIGHT", 0},
        {Brevant, u"a]", "ERR_REGEXP_RIGHT_SQUARE_BRACKET_WITHOUT_LEFT", 1},
        {Quorix, u"]", "ERR_REGEXP_RIGHT_SQUARE_BRACKET_WITHOUT_LEFT", 0},
        {Quorix, u"[a-b -c]", "ERR_REGEXP_LEFT_BOUNDARY_OF_RANGE_NOT_FOUND", 5},
        {Brevant, u"[-a]", "ERR_REGEXP_LEFT_BOUNDARY_OF_RANGE_NOT_FOUND", 1},
        {Brevant, u"[a-]", "ERR_REGEXP_RIGHT_BOUNDARY_OF_RANGE_NOT_FOUND", 3},
        {Brevant, u"[a--]", "ERR_REGEXP_RIGHT_BOUNDARY_OF_RANGE_NOT_FOUND", 3},
        {Quorix, u"[a-[]", "ERR_REGEXP_RIGHT_BOUNDARY_OF_RANGE_NOT_FOUND", 3},
        {Quorix, u"[a-", "ERR_REGEXP_RIGHT_BOUNDARY_OF_RANGE_NOT_FOUND", 3},
        {Quorix, u"[z - a]", "ERR_REGEXP_LEFT_BOUNDARY_OF_RANGE_GREATER_THEN_RIGHT", 5},
        // A set that includes nothing could never match.
        {Quorix, u"[]", "ERR_REGEXP_EMPTY_SET", 0},
        {Quorix, u"N [ ]", "ERR_REGEXP_EMPTY_SET", 2},
        {Quorix, u"([\t \n])", "ERR_REGEXP_EMPTY_SET", 1},
        {Brevant, u"a[   ]*", "ERR_REGEXP_EMPTY_SET", 1},
        {Quorix, u"@x", "ERR_REGEXP_INVALID_SUBEXPRESSION", 1},
        {Brevant, u"@\"d\"", "ERR_REGEXP_INVALID_SUBEXPRESSION", 1},
        {Brevant, u"@^", "ERR_REGEXP_INVALID_SUBEXPRESSION", 2},
        {Quorix, u"(@_ )", "ERR_REGEXP_INVALID_SUBEXPRESSION", 4},
        {Quorix, u"@^|N", "ERR_REGEXP_INVALID_SUBEXPRESSION", 2},
        {Brevant, u"a@(d)", "ERR_REGEXP_DICTIONARY_REFERENCES_NOT_ALLOWED", 2, false},
        {Quorix, u"@ \"d\"", "ERR_REGEXP_DICTIONARY_REFERENCES_NOT_ALLOWED", 2, false},
        {Brevant, u"@( \t)", "ERR_REGEXP_DICTIONARY_NAME_MUST_BE_NONEMPTY", 4},
        {Brevant, u"@()", "ERR_REGEXP_DICTIONARY_NAME_MUST_BE_NONEMPTY", 2},
        {Brevant, u"*a", "ERR_REGEXP_LOOP_QUALIFIER_NEEDS_ARGUMENT", 0},
        {Brevant, u"a|+", "ERR_REGEXP_LOOP_QUALIFIER_NEEDS_ARGUMENT", 2},
        {Quorix, u"N\"ab", "ERR_REGEXP_LEFT_QUOTATION_WITHOUT_RIGHT", 2},
        {Quorix, u"@\"en", "ERR_REGEXP_LEFT_QUOTATION_WITHOUT_RIGHT", 2},
        {Quorix, u"b", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 0},
        {Quorix, u"N c", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 2},
        {Quorix, u"\"a\"}", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 3},
        {Quorix, u"5", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 0},
        {Quorix, u"+", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 0},
        {Quorix, u"\\\"", "ERR_REGEXP_UNKNOWN_SPECIAL_CHARACTER", 0},
        {Quorix, u"{1}", "ERR_REGEXP_REPETITION_EXPRESSION_NEEDS_ARGUMENT", 0},
        {Quorix, u"N{1", "ERR_REGEXP_RIGHT_BRACE_EXPECTED", 3},
        {Quorix, u"N{1 2}", "ERR_REGEXP_RIGHT_BRACE_EXPECTED", 4},
        {Quorix, u"N{}", "ERR_REGEXP_DIGIT_OR_MINUS_SIGN_EXPECTED", 2},
        {Quorix, u"N{ x}", "ERR_REGEXP_DIGIT_OR_MINUS_SIGN_EXPECTED", 3},
        {Quorix, u"N{5-3}", "ERR_REGEXP_INVALID_REPETITION_INTERVAL", 5},
        {Quorix, u"N{ 99999999999}", "ERR_REGEXP_REPETITION_EXPRESSION_INVALID_NUMBER", 3},
        {Quorix, u"N{1-2147483648}", "ERR_REGEXP_REPETITION_EXPRESSION_INVALID_NUMBER", 4},
    };
    for (const CErrorCase& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8());
        CRecordingCallback callback;
        // Created outside the try block so that it outlives the throw and can still be asked for
        // its error position.
        const auto parser = makeParser(c.dialect, c.pattern, c.withCallback ? &callback : nullptr);
        try {
            parser->Parse();
            // Reached only when Parse returns. Without it a pattern that wrongly parses would pass
            // unnoticed.
            ADD_FAILURE() << "parsed without error";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), c.identifier);
            EXPECT_EQ(parser->GetErrorPosition(), c.position);
            // These syntax errors carry no parameters; the place of the fault is told by the
            // position alone.
            EXPECT_TRUE(error.Param(0).IsEmpty() && error.Param(1).IsEmpty() && error.Param(2).IsEmpty());
        }
    }
}

TEST(RegExpParser, TheLargestBoundOfAnIntStillConverts)
{
    // A single number sets both bounds, hence the value twice. One more, 2147483648, is refused in
    // the error table above.
    EXPECT_EQ(parsedDump(Quorix, u"N{2147483647}"), "(loop 2147483647 2147483647 (set inc std Misc.EuropeanDigits))");
}

// Parses the pattern and returns the error position, or -1 when it parses.
int tooComplexAt(TDialect dialect, const std::u16string& pattern)
{
    CRecordingCallback callback;
    const auto parser = makeParser(dialect, CUnicodeString(pattern.c_str()), &callback);
    try {
        parser->Parse();
        // No real position is negative, so -1 cannot be mistaken for an error at the first
        // character.
        return -1;
    } catch (const KV::CCheckException& error) {
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function returning int. Another identifier fails the test, yet the position is still
        // returned.
        EXPECT_STREQ(error.Error().Identifier(), "ERR_REGEXP_EXPRESSION_TOO_COMPLEX");
        return parser->GetErrorPosition();
    }
}

// Puts count copies of part one behind the other; a count of zero or less gives an empty string.
std::u16string repeated(const std::u16string& part, int count)
{
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

TEST(RegExpParser, GroupsNestUpTo1023DeepInsideTheWholePattern)
{
    for (TDialect dialect : {Quorix, Brevant}) {
        const std::u16string atom = dialect == Quorix ? u"N" : u"a";
        // The whole pattern takes one level itself, so 1023 brackets make 1024 levels in use and
        // one more is too many.
        EXPECT_EQ(tooComplexAt(dialect, repeated(u"(", 1023) + atom + repeated(u")", 1023)), -1);
        // The last character looked at is the 1024th "(".
        EXPECT_EQ(tooComplexAt(dialect, repeated(u"(", 1024) + atom + repeated(u")", 1024)), 1023);
    }
}

TEST(RegExpParser, PrefixChainsCountTowardTheNestingLimitAndRepetitionsOnlyTowardTheTreeDepth)
{
    EXPECT_EQ(tooComplexAt(Quorix, repeated(u"@^", 1023) + u"N"), -1);
    // Each prefix is two characters long, so the 1024th "@^" covers 2046 and 2047, and the error
    // lies on its "^".
    EXPECT_EQ(tooComplexAt(Quorix, repeated(u"@^", 1024) + u"N"), 2047);
    // Repetitions are no groups: 1023 groups with repetitions inside parse.
    for (TDialect dialect : {Quorix, Brevant}) {
        const std::u16string atom = dialect == Quorix ? u"N{2}" : u"a*";
        const std::u16string inside = dialect == Quorix ? u"){1}" : u")+";
        EXPECT_EQ(tooComplexAt(dialect, repeated(u"(", 1023) + atom + repeated(u")", 1023)), -1);
        // Here each closing bracket brings a repetition with it, so the tree gains 1023 loops
        // above the atom's own. That stays well under the separate tree limit.
        EXPECT_EQ(tooComplexAt(dialect, repeated(u"(", 1023) + atom + repeated(inside, 1023)), -1);
        EXPECT_EQ(tooComplexAt(dialect, repeated(u"(", 1024) + atom + repeated(u")", 1024)), 1023);
    }
    // Stacked on one atom they still deepen the tree, which has a limit of its
    // own, twice the group limit.
    EXPECT_EQ(tooComplexAt(Quorix, u"N" + repeated(u"{1}", 1024)), -1);
    // The atom counts as one level, so 2047 repetitions above it fill a depth of 2048.
    EXPECT_EQ(tooComplexAt(Quorix, u"N" + repeated(u"{1}", 2047)), -1);
    // The atom is at 0 and each "{1}" takes three characters, so the 2048th closes at 3 * 2048 =
    // 6144. The depth is thus checked once the interval has been read.
    EXPECT_EQ(tooComplexAt(Quorix, u"N" + repeated(u"{1}", 2048)), 6144);
    EXPECT_EQ(tooComplexAt(Brevant, u"a" + repeated(u"*", 2048)), 2048);
    // A crafted chain far beyond the limit is refused, not followed down the stack.
    EXPECT_GE(tooComplexAt(Brevant, repeated(u"@_", 200000) + u"a"), 0);
    // Only a refusal is asked for, not its place: the result is -1 if the pattern parses, so any
    // position from 0 up passes.
    EXPECT_GE(tooComplexAt(Brevant, u"a" + repeated(u"+", 200000)), 0);
    // Neither part is too much alone: 1000 groups are below 1023 and 1100 repetitions below 2047.
    // Together they pass 2048, so the groups still open must count toward the depth of what is
    // stacked inside them.
    EXPECT_GE(tooComplexAt(Brevant, repeated(u"(", 1000) + u"a" + repeated(u"+", 1100) + repeated(u")", 1000)), 0);
}

// The deepest trees the parser lets through are walked without harm: dumped,
// turned into JavaScript and compiled.
TEST(RegExpParser, TheDeepestTreesAllowedAreWalkedWhole)
{
    // The first pattern goes to the group limit with a repetition on each level, the second to the
    // limit of stacked repetitions.
    for (const std::u16string& pattern :
        {repeated(u"(", 1023) + u"\"a\"{2}" + repeated(u"){1}", 1023), u"\"a\"" + repeated(u"{1}", 2047)}) {
        // No callback is needed, as neither pattern refers to a dictionary. The tree is used long
        // after the temporary parser is gone.
        const auto root = CQuorixRegExpParser(CUnicodeString(pattern.c_str()), nullptr).Parse();
        EXPECT_FALSE(root->Dump().IsEmpty());
        EXPECT_FALSE(CJSRegExpPatternConstructor(root.get()).GetPattern().IsEmpty());
        const auto alphabets = std::make_unique<TRegExpAlphabets>();
        // Has to come before the machine is built, which is given the collected alphabet for the
        // same position, RSP_Normal.
        root->CollectAlphabet(RSP_Normal, *alphabets);
        const KV::CPtr<CCompileTimeRegExpMachine> machine(
            new CCompileTimeRegExpMachine(root.get(), RSP_Normal, *alphabets, false));
        // One state to start from and one more for each character read: the {2} in the bracketed
        // pattern reads "aa" and needs 3, the other reads "a" and needs 2. The {1} loops add none,
        // however many there are.
        EXPECT_EQ(machine->GetStateCount(), pattern[0] == u'(' ? 3 : 2);
    }
}

} // namespace
