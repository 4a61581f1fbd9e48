// The JavaScript form of patterns: the texts the constructor writes, and
// what node makes of them placed in a script's string literal, against the
// compiled machine of the same pattern.
#include "RegExpTestTools.h"

#include "Shared/RegExp/BrevantRegExpParser.h"
#include "Shared/RegExp/JSRegExpPatternConstructor.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

class CNoDictionaries : public IRegExpCompilerCallback {
public:
    void ReportCompilationError(int, const CUnicodeString&) override {}
    CUnicodeString ResolveDictionary(const CUnicodeString&, int, int) override { return {}; }
};

enum TJsDialect { JsQuorix, JsBrevant };

std::unique_ptr<CRegExpTerm> parse(TJsDialect dialect, const char16_t* pattern)
{
    CNoDictionaries callback;
    if (dialect == JsQuorix) {
        return CQuorixRegExpParser(pattern, &callback).Parse();
    }
    return CBrevantRegExpParser(pattern, &callback).Parse();
}

std::string jsText(TJsDialect dialect, const char16_t* pattern)
{
    const auto root = parse(dialect, pattern);
    return CJSRegExpPatternConstructor(root.get()).GetPattern().ToUtf8();
}

TEST(JSRegExpPattern, TermsBecomeBracketedRegularExpressionText)
{
    struct Case {
        TJsDialect dialect;
        const char16_t* pattern;
        const char* text;
    } cases[] = {
        {JsQuorix, u"\"abc\"", "([a][b][c])"},
        {JsQuorix, u"\"ab\"|\"cd\"", "(([a][b])|([c][d]))"},
        {JsQuorix, u"\"\"", "()"},
        // A dictionary reference gives no text.
        {JsQuorix, u"@\"en_US\"", ""},
        {JsQuorix, u"\"a\" @\"en_US\" \"b\"", "(([a])([b]))"},
        // Runs of consecutive members.
        {JsQuorix, u"[abcx]", "[a-cx]"},
        {JsQuorix, u"[ab]", "[a-b]"},
        {JsQuorix, u"[^0-9]", "[^0-9]"},
        {JsQuorix, u"*", "[^]"},
        // Quantifiers.
        {JsQuorix, u"N{4}", "([0-9]){4}"},
        {JsQuorix, u"N{3-5}", "([0-9]){3,5}"},
        {JsQuorix, u"N{1-}", "([0-9]){1,}"},
        {JsQuorix, u"N{-}", "([0-9]){0,}"},
        {JsBrevant, u"a*", "([a]){0,}"},
        {JsBrevant, u"a+", "([a]){1,}"},
        // A subexpression is its atom in brackets; a group adds nothing.
        {JsQuorix, u"@^\"a\"", "(([a]))"},
        {JsQuorix, u"(\"a\")", "([a])"},
        // Members other than ASCII letters and digits are code escapes, whose
        // backslash the string literal doubles.
        {JsBrevant, u"[\\-\\]]", R"([\\u002D\\u005D])"},
        {JsBrevant, u"[\\^a]", R"([\\u005Ea])"},
        {JsBrevant, u"\\\\", R"([\\u005C])"},
        {JsQuorix, u"\"\\\"\"", R"(([\\u0022]))"},
        {JsBrevant, u"[\\s-\\-]", R"([\\u0020-\\u002D])"},
        {JsBrevant, u"\\u00E9\\u2028", R"(([\\u00E9][\\u2028]))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8());
        EXPECT_EQ(jsText(c.dialect, c.pattern), c.text);
    }
}

TEST(JSRegExpPattern, ClassLettersAreWrittenOutRunByRun)
{
    const std::string letters = jsText(JsQuorix, u"C");
    EXPECT_EQ(letters.rfind(R"([A-Za-z\\u00AA\\u00B5\\u00BA\\u00C0-\\u00D6\\u00D8-\\u00F6)", 0), 0U);
    EXPECT_EQ(letters.back(), ']');
}

TEST(JSRegExpPattern, TheStringEscapeKeepsALiteralClosed)
{
    EXPECT_EQ(EscapeJSStringText(u"a\\\"b\n\u2029\x7F").ToUtf8(), R"(a\\\"b\u000A\u2029\u007F)");
}

// ---------------------------------------------------------------------------
// The regular expressions in node

struct CNodeCase {
    TJsDialect dialect;
    const char16_t* pattern;
    const char16_t* input;
    bool matches;
    // Subexpressions are superscript or subscript only for the machine.
    bool sameForMachine = true;
};

const CNodeCase nodeCases[] = {
    // A pattern that tries to end the string literal stays a pattern.
    {JsQuorix, u"\"\\\"); app.alert(1); //\"", u"\"); app.alert(1); //", true},
    {JsQuorix, u"\"\\\"); app.alert(1); //\"", u"x", false},
    {JsQuorix, u"\"\\\\\\\"); throw 1; //\"", u"\\\"); throw 1; //", true},
    // Set members that would change a set's syntax are plain members.
    {JsQuorix, u"[\"\\\\\\]\\-^]{1-}", u"\\\"]-^", true},
    {JsQuorix, u"[\"\\\\\\]\\-^]{1-}", u"a", false},
    {JsQuorix, u"[^\\^]", u"^", false},
    {JsQuorix, u"[^\\^]", u"a", true},
    {JsBrevant, u"[\\^a]", u"^", true},
    {JsBrevant, u"[\\^a]", u"b", false},
    {JsBrevant, u"[\\s-\\-]", u"\"", true},
    {JsBrevant, u"[\\s-\\-]", u"+", true},
    {JsBrevant, u"[\\s-\\-]", u".", false},
    {JsBrevant, u"a\\u0009\\u2028b", u"a\t\u2028b", true},
    // Any character, also a line break.
    {JsBrevant, u"a.c", u"abc", true},
    {JsBrevant, u"a.c", u"a\nc", true},
    {JsBrevant, u"a.c", u"ac", false},
    // Class letters over Unicode.
    {JsQuorix, u"A a{1-} (\" \" A a{1-}){0-}", u"Hello World", true},
    {JsQuorix, u"A a{1-} (\" \" A a{1-}){0-}", u"\u00DCn\u00EFcode", true},
    {JsQuorix, u"A a{1-} (\" \" A a{1-}){0-}", u"hello", false},
    {JsQuorix, u"X{2}\"-\"C", u"a1-Z", true},
    {JsQuorix, u"X{2}\"-\"C", u"a1-5", false},
    // Intervals.
    {JsQuorix, u"N{3-5}", u"12", false},
    {JsQuorix, u"N{3-5}", u"123", true},
    {JsQuorix, u"N{3-5}", u"12345", true},
    {JsQuorix, u"N{3-5}", u"123456", false},
    {JsQuorix, u"\"a\"{0}", u"", true},
    {JsQuorix, u"\"a\"{0}", u"a", false},
    {JsBrevant, u"(ab|c)+d*", u"ababcdd", true},
    {JsBrevant, u"(ab|c)+d*", u"abd", true},
    {JsBrevant, u"(ab|c)+d*", u"d", false},
    {JsQuorix, u"@^\"x\" N", u"x1", true, false},
};

// The text as a double-quoted JavaScript string literal.
std::string jsLiteral(const CUnicodeString& text)
{
    return "\"" + EscapeJSStringText(text).ToUtf8() + "\"";
}

// A script that prints 1 or 0 for each case: the case's regular expression,
// anchored, tested on its input.
std::string nodeScript()
{
    std::string script = "const results = [];\n";
    for (const CNodeCase& c : nodeCases) {
        const auto root = parse(c.dialect, c.pattern);
        const std::string pattern = CJSRegExpPatternConstructor(root.get()).GetPattern().ToUtf8();
        script += "results.push(new RegExp(\"^(?:\" + \"" + pattern + "\" + \")$\").test(" +
            jsLiteral(c.input) + ") ? \"1\" : \"0\");\n";
    }
    return script + "console.log(results.join(\"\"));\n";
}

TEST(JSRegExpPattern, NodeMatchesWhatTheMachineOfThePatternMatches)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        GTEST_SKIP() << "node is not installed";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("patterns.js")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(nodeScript()));
    file.close();

    QProcess process;
    process.start(node, {file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string results = process.readAllStandardOutput().trimmed().toStdString();
    ASSERT_EQ(results.size(), std::size(nodeCases));

    const auto everything = RegExpTest::FullAlphabets();
    for (std::size_t i = 0; i < std::size(nodeCases); ++i) {
        const CNodeCase& c = nodeCases[i];
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8() + " on " + CUnicodeString(c.input).ToUtf8());
        EXPECT_EQ(results[i] == '1', c.matches) << "node";
        if (c.sameForMachine) {
            const auto root = parse(c.dialect, c.pattern);
            EXPECT_EQ(RegExpTest::Accepts(*RegExpTest::Compile(*root, everything.get()), c.input), c.matches)
                << "machine";
        }
    }
}

} // namespace
