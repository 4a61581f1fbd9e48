// The XFA form of an interactive PDF export: the validation scripts and their
// pictures, the seven packets read back by libxml2 as one XDP document, the
// scripts run by node against values, and the /XFA array of a written file
// read by qpdf, xmllint and pdf.js.
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Export/Pdf/Xfa/XfaNamespaces.h"
#include "Export/Pdf/Xfa/XfaPackets.h"
#include "Export/Pdf/Xfa/XfaScripts.h"
#include "Export/Pdf/Xfa/XfaStreams.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/ShellLayout.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XmlElement.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include "../../Form/Blocks/BlockKindsTestTools.h"
#include "PdfFieldFormFixture.h"
#include "PdfTestFolders.h"
#include "../../../support/PdfJs.h"
#include "../../../support/ToolRun.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace xfatest {

using testsupport::CToolRun;
using testsupport::RunPdfJs;
using testsupport::RunTool;

// gtest prints and compares std::string directly, so texts go through UTF-8 wherever a failed
// check should show readable output or a result of libxml2 or node is compared.
std::string U8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

// The seven packets joined, as the /XFA array's streams give them.
std::string JoinedPackets(const CXfaRoot* root)
{
    // The order matters: the preamble opens the xdp:xdp element and the postamble closes it, so
    // the pieces parse only when joined whole and in this sequence. The template and the datasets
    // are the two packets made from the root; the other five take no argument and are the same for
    // every form.
    return WriteXfaPreamble() + WriteXfaConfig() + WriteXfaTemplate(root) + WriteXfaDatasets(root)
        + WriteXfaLocaleSet() + WriteXfaPdfSecurity() + WriteXfaPostamble();
}

// An XDP document parsed without network or entities, with XPath over the
// packets' namespaces: x (XDP), t (template), d (data), c (config), l (locale
// set), s (security).
class CXdp {
public:
    // A text that is not well formed leaves both pointers null, and IsParsed tells the caller. The
    // tests check it before they trust a value, since an expression cannot be evaluated without a
    // context.
    explicit CXdp(const std::string& bytes)
    {
        document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "xdp", nullptr, XML_PARSE_NONET);
        if (document != nullptr) {
            context = xmlXPathNewContext(document);
            // XPath 1.0 knows no default namespace: a name without a prefix matches only an
            // element in no namespace. That is why the tests write t:field for the template but
            // plain topmostSubform below d:data, and plain /validate for a fragment that declares
            // no namespace.
            const std::pair<const char*, const char16_t*> spaces[] = {{"x", XfaNsXdp}, {"t", XfaNsTemplate},
                {"d", XfaNsData}, {"c", XfaNsConfig}, {"l", XfaNsLocaleSet}, {"s", XfaNsSecurity}};
            for (const auto& space : spaces) {
                // The namespace constants are UTF-16 while libxml2 takes UTF-8. The converted
                // string has to live until the call returns; libxml2 keeps its own copy after
                // that.
                const std::string uri = KV::CUnicodeString(space.second).ToUtf8();
                xmlXPathRegisterNs(context, BAD_CAST space.first, BAD_CAST uri.c_str());
            }
        }
    }
    ~CXdp()
    {
        // The context refers to the document, so it goes first. Either pointer can be null after a
        // failed parse.
        if (context != nullptr) {
            xmlXPathFreeContext(context);
        }
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
    }
    // The object owns two raw libxml2 pointers; a copy would free both a second time.
    CXdp(const CXdp&) = delete;
    CXdp& operator=(const CXdp&) = delete;

    bool IsParsed() const { return document != nullptr; }

    // The XPath expression's value as a string (string(), count()...).
    std::string Eval(const std::string& expression) const
    {
        // A malformed expression gives null here and is reported as a test failure. An expression
        // that is valid but matches nothing is no error: string() of an empty node set is "", the
        // same as for an empty element, so the tests use Count where an element has to exist.
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
        if (result == nullptr) {
            ADD_FAILURE() << "bad XPath " << expression;
            return "(bad XPath)";
        }
        // The cast allocates a new string that the caller must free with xmlFree, so it is copied
        // into the std::string first. A number is cast as well: a count of nine nodes comes back
        // as "9".
        xmlChar* text = xmlXPathCastToString(result);
        std::string value = reinterpret_cast<const char*>(text);
        xmlFree(text);
        xmlXPathFreeObject(result);
        return value;
    }
    // The path is wrapped in count(), so it has to select nodes; an expression that gives a string
    // or a number is not accepted by count().
    int Count(const std::string& path) const { return std::stoi(Eval("count(" + path + ")")); }

private:
    xmlDocPtr document = nullptr;
    xmlXPathContextPtr context = nullptr;
};

// Runs a script under node; its standard output.
CToolRun RunNode(const std::string& script, const QString& folder)
{
    // Each run writes the same file name again, and Truncate drops the longer rest of an earlier
    // script. The file is closed before node starts, so that the buffered bytes are on disk when
    // node reads them.
    const QString path = folder + QStringLiteral("/check.js");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script.data(), static_cast<qint64>(script.size()));
    file.close();
    return RunTool(QStringLiteral("node"), {path});
}

// A JavaScript string literal of a UTF-8 text (through JSON).
std::string JsString(const std::string& text)
{
    // QJsonDocument holds an array or an object but no bare string, so the text is wrapped in an
    // array and the brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b" with its
    // quotes.
    const QByteArray json = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2).toStdString();
}

// The node program that evaluates scripts as the viewer does: "functions"
// from the script object, each test with "this" holding the field's values;
// it prints one line per case, the test's result or the error's name.
std::string ScriptHarness(const std::string& functionsText, const std::vector<std::string>& cases)
{
    // The result of eval is the value of the script's last expression, so a rule script needs no
    // return. Direct eval inside a function sees the outer "functions" object and that function's
    // own "this", and its var declarations stay in the function: each call starts with a fresh
    // compareValue0.
    std::string js = "const functions = (function () {\n" + functionsText
        + "\nreturn { getDateCompareString, isStringMatchPattern };\n})();\n"
          "function run(script, raw, formatted) {\n"
          "  try { return String((function () { return eval(script); }).call({ rawValue: raw, "
          "formattedValue: formatted })); }\n"
          "  catch (error) { return error.name; }\n}\n";
    // Each case is itself a call of run(), built by the test. One console.log per case keeps the
    // output lines in the order of the cases, which is how the tests match them up.
    for (const std::string& line : cases) {
        js += "console.log(" + line + ");\n";
    }
    return js;
}

// Base of the tests here: short builders for the pages and rules, over the form fixture. The rules
// are made in code with one fixed message per kind, so that a test can look for that message in
// the written XML.
class PdfXfa : public PdfFieldFormFixture {
protected:
    PdfXfa() : PdfFieldFormFixture(QStringLiteral("xfa")) {}

    // The default of 300 dpi fixes the arithmetic of the tests: one dot is 72/300 = 0.24 points,
    // so 2480 dots give 595.2pt and 3508 dots give 841.92pt.
    static KV::CPtr<CFormLayout> NewPage(int tag, int width, int height, int dpi = 300)
    {
        return NewSizedPage(tag, width, height, dpi);
    }

    // The message given here is what the export writes as the text named "scriptTest", the one
    // that belongs to the rule's script. All definitions share the name "Rule"; the class name and
    // the message tell them apart.
    template <class TDef>
    KV::CPtr<TDef> NewDef(const char16_t* className, const char16_t* message)
    {
        KV::CPtr<TDef> definition(new TDef(KV::CUnicodeString(className), KV::CUnicodeString(u"Rule")));
        definition->SetErrorMessage(KV::CUnicodeString(message));
        return definition;
    }

    // Inserting at the current count appends, so the spans keep the order of the list. The order
    // shows in the script, where the first span is the first bracketed part.
    KV::CPtr<CSpanRuleDef> Spans(std::initializer_list<CSpan> spans)
    {
        KV::CPtr<CSpanRuleDef> definition = NewDef<CSpanRuleDef>(u"SpanRule", u"Out of range");
        for (const CSpan& span : spans) {
            definition->Items().InsertAt(definition->Items().GetCount(), span);
        }
        return definition;
    }

    // The order counts here too: the position in the list becomes the number in compareValue0,
    // compareValue1 and so on.
    KV::CPtr<CDateSpanRuleDef> DateSpans(std::initializer_list<CDateSpan> spans)
    {
        KV::CPtr<CDateSpanRuleDef> definition = NewDef<CDateSpanRuleDef>(u"DateSpanRule", u"Not in the year");
        for (const CDateSpan& span : spans) {
            definition->Items().InsertAt(definition->Items().GetCount(), span);
        }
        return definition;
    }

    // An empty list is allowed and gives a rule without patterns, whose script is two line breaks
    // and no test.
    KV::CPtr<CPatternRuleDef> Patterns(std::initializer_list<const char16_t*> patterns)
    {
        KV::CPtr<CPatternRuleDef> definition = NewDef<CPatternRuleDef>(u"RegExpRule", u"Wrong text");
        for (const char16_t* pattern : patterns) {
            definition->Items().InsertAt(definition->Items().GetCount(), KV::CUnicodeString(pattern));
        }
        return definition;
    }

};

// The lower bound stays unset, and the script then has one comparison instead of two:
// UpperOnly(100) becomes "this.rawValue <= 100".
CSpan UpperOnly(double value)
{
    CSpan span;
    span.SetMax(value);
    return span;
}

// The counterpart with the upper bound unset: LowerOnly(20) becomes "this.rawValue >= 20".
CSpan LowerOnly(double value)
{
    CSpan span;
    span.SetMin(value);
    return span;
}

// The values are picked for what they do to the writers. The caption ends in a character above
// U+FFFF, two units in UTF-16 and four bytes in UTF-8, and the address has an ampersand that must
// be escaped in XML. With buttonsPosition 0 the packet test finds the buttons under names ending
// in "_top".
CPdfResponseTypes AllButtons()
{
    CPdfResponseTypes types;
    types.hasSubmitByEmailButton = true;
    types.hasSubmitByHttpButton = true;
    types.hasClearButton = true;
    types.submitByEmailButtonText = KV::CUnicodeString(u"Mail \U0001F600");
    types.submitByHttpButtonText = KV::CUnicodeString(u"Send");
    types.clearButtonText = KV::CUnicodeString(u"Clear");
    types.emailAddress = KV::CUnicodeString(u"forms@example.org");
    types.url = KV::CUnicodeString(u"https://forms.example.org/in?a=1&b=2");
    types.buttonsPosition = 0;
    return types;
}

// ----- Scripts and pictures --------------------------------------------------------------------

TEST_F(PdfXfa, ScriptsAndPicturesAreWrittenAsTheRulesGiveThem)
{
    struct PictureCase {
        int yearSize;
        const char16_t* separator;
        int order;
        const char16_t* picture;
    };
    // The last case has a year size that is neither of the two known ones: the year is left out
    // without an error while the separator before it stays, hence "DD.MM.". An empty separator
    // simply joins the parts.
    for (const PictureCase& c : std::vector<PictureCase>{{YS_FourDigits, u".", DO_DayMonthYear, u"DD.MM.YYYY"},
             {YS_TwoDigits, u"-", DO_YearMonthDay, u"YY-MM-DD"}, {YS_FourDigits, u"/", DO_YearMonthDay, u"YYYY/MM/DD"},
             {YS_FourDigits, u"", DO_MonthDayYear, u"MMDDYYYY"}, {7, u".", DO_DayMonthYear, u"DD.MM."}}) {
        EXPECT_EQ(MakeXfaDatePicture(c.yearSize, KV::CUnicodeString(c.separator), c.order),
            KV::CUnicodeString(c.picture));
    }
    // An unknown order, unlike an unknown year size, is refused: 3 lies outside the three orders
    // used above.
    EXPECT_THROW(MakeXfaDatePicture(YS_FourDigits, KV::CUnicodeString(u"."), 3), KV::CInternalException);

    struct SpanCase {
        KV::CPtr<CSpanRuleDef> definition;
        const char16_t* script;
    };
    // A single span is written bare; two or more are put in brackets and joined by "|". The
    // scripts use the bitwise "&" and "|", which turn the comparisons into numbers, so such a
    // script yields 1 or 0 and not true or false.
    for (const SpanCase& c : std::vector<SpanCase>{
             {Spans({CSpan(1, 10), LowerOnly(20)}),
                 u"\n(this.rawValue >= 1 & this.rawValue <= 10) | (this.rawValue >= 20)\n"},
             {Spans({UpperOnly(100)}), u"\nthis.rawValue <= 100\n"},
             // Bounds given the wrong way round are put in order; -1 can be a bound.
             {Spans({CSpan(2.5, -1)}), u"\nthis.rawValue >= -1 & this.rawValue <= 2.5\n"}}) {
        EXPECT_EQ(MakeSpanScript(c.definition.Ptr()), KV::CUnicodeString(c.script));
    }
    // A span with neither bound would leave nothing to compare, so it throws instead of writing an
    // empty test.
    EXPECT_THROW(MakeSpanScript(Spans({CSpan()}).Ptr()), KV::CInternalException);

    const char16_t* line2024 = u"\nvar compareValue0 = functions.getDateCompareString(this.formattedValue, "
                               u"\"DD.MM.YYYY\", \".\");";
    struct DateCase {
        KV::CPtr<CDateSpanRuleDef> definition;
        int yearSize;
        int order;
        KV::CUnicodeString script;
    };
    // A date is compared as one number, year first: 31.12.2024 becomes 2024 * 10000 + 12 * 100 +
    // 31 = 20241231, so numeric order is date order. With two-digit years 5.3.2024 becomes 240305.
    // In the last case the unset day of the end date counts as 99, which gives 20240699, above
    // every day of June.
    for (const DateCase& c : std::vector<DateCase>{
             {DateSpans({CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024))}), YS_FourDigits, DO_DayMonthYear,
                 KV::CUnicodeString(line2024) + u"\ncompareValue0 >= 20240101 & compareValue0 <= 20241231\n"},
             // From and to swapped; two-digit years keep their last digits.
             {DateSpans({CDateSpan(CRuleDate(31, 12, 2024), CRuleDate(5, 3, 2024))}), YS_TwoDigits, DO_YearMonthDay,
                 KV::CUnicodeString(u"\nvar compareValue0 = functions.getDateCompareString(this.formattedValue, "
                                    u"\"YY.MM.DD\", \".\");\ncompareValue0 >= 240305 & compareValue0 <= 241231\n")},
             // Set at its end only; a part left unset takes its highest value
             // there, so the number stays a number.
             {DateSpans({CDateSpan(CRuleDate(), CRuleDate(-1, 6, 2024)), CDateSpan(CRuleDate(1, 1, 2030), CRuleDate())}),
                 YS_FourDigits, DO_DayMonthYear,
                 KV::CUnicodeString(line2024) + u"\nvar compareValue1 = functions.getDateCompareString(this.formattedValue, "
                     u"\"DD.MM.YYYY\", \".\");\n(compareValue0 <= 20240699) | (compareValue1 >= 20300101)\n"}}) {
        // The argument order differs from MakeXfaDatePicture: here the order of the parts comes
        // before the year size, there it comes last. Both are plain integers, so the compiler does
        // not notice when they are swapped.
        EXPECT_EQ(MakeDateSpanScript(c.definition.Ptr(), KV::CUnicodeString(u"."), c.order, c.yearSize), c.script)
            << U8(c.script);
    }
    // As for the number spans, a span with neither date is refused. The literals 0 and 1 stand for
    // day-month-year and four digits, as the DD.MM.YYYY pictures of the next test show.
    EXPECT_THROW(MakeDateSpanScript(DateSpans({CDateSpan()}).Ptr(), KV::CUnicodeString(u"."), 0, 1),
        KV::CInternalException);

    // N becomes the class [0-9], and a repeated N is put in a group before its count: N{3} turns
    // into ([0-9]){3}. Each pattern gets its own variable, and the last line joins them, so that
    // matching one pattern is enough.
    EXPECT_EQ(U8(MakePatternScript(Patterns({u"N{3}", u"N"}).Ptr())),
        U8(KV::CUnicodeString(u"\nvar compareValue0 = functions.isStringMatchPattern(this.rawValue, \"([0-9]){3}\");"
                           u"\nvar compareValue1 = functions.isStringMatchPattern(this.rawValue, \"[0-9]\");"
                           u"\ncompareValue0 | compareValue1\n")));
    EXPECT_EQ(MakePatternScript(Patterns({}).Ptr()), KV::CUnicodeString(u"\n\n"));
    // A count that is not closed is reported as a CCheckException, not as the CInternalException
    // that the empty spans and the unknown order above raise.
    EXPECT_THROW(MakePatternScript(Patterns({u"N{"}).Ptr()), KV::CCheckException);
}

TEST_F(PdfXfa, ValidateElementsCarryTheTestsTheFieldNeeds)
{
    // The name goes to SCOPED_TRACE, so that a failure inside the shared loop says which element
    // it belongs to.
    struct Case {
        const char* name;
        std::unique_ptr<CXmlElement> validate;
        std::string text; // empty: read back by XPath
    };
    KV::CPtr<CPatternRuleDef> patterns = Patterns({u"N"});
    KV::CPtr<CSpanRuleDef> spans = Spans({UpperOnly(100)});
    KV::CPtr<CDateSpanRuleDef> dates = DateSpans({CDateSpan(CRuleDate(1, 1, 2024), CRuleDate())});
    const std::string formatMessage = "Enter the date in the format DD.MM.YYYY.";
    // The cases hold unique_ptr and cannot be copied, which an initializer list would require.
    // They are therefore pushed one by one and the loop takes them by reference.
    std::vector<Case> cases;
    cases.push_back({"required entry", WriteEntryValidate(true, nullptr),
        "<validate nullTest=\"error\">\r\t<message/>\r</validate>\r"});
    // The script sits in element text, so its quotes come out as &quot; and, in the next case, its
    // "<" as &lt;. With one pattern the last line is the bare compareValue0, without "|".
    cases.push_back({"entry with pattern", WriteEntryValidate(false, patterns.Ptr()),
        "<validate>\r\t<script contentType=\"application/x-javascript\">\nvar compareValue0 = "
        "functions.isStringMatchPattern(this.rawValue, &quot;[0-9]&quot;);\ncompareValue0\n</script>\r"
        "\t<message>\r\t\t<text name=\"scriptTest\">Wrong text</text>\r\t</message>\r</validate>\r"});
    cases.push_back({"decimal", WriteNumericValidate(true, spans.Ptr()),
        "<validate nullTest=\"error\">\r\t<script contentType=\"application/x-javascript\">\nthis.rawValue &lt;= "
        "100\n</script>\r\t<message>\r\t\t<text name=\"scriptTest\">Out of range</text>\r\t</message>\r"
        "</validate>\r"});
    // A list has no script and no message, so the element closes at once, while the required entry
    // above still carries an empty message element.
    cases.push_back({"list", WriteListValidate(), "<validate nullTest=\"error\"/>\r"});
    // A date field that is neither required nor ruled still tests its format.
    cases.push_back({"plain date", WriteDateValidate(false, nullptr, KV::CUnicodeString(u"."), 0, 1),
        "<validate formatTest=\"error\">\r\t<picture>DD.MM.YYYY</picture>\r\t<message>\r\t\t<text "
        "name=\"formatTest\">"
            + formatMessage + "</text>\r\t</message>\r</validate>\r"});
    // This case has every part at once: the null test, the format test with its picture, the
    // script and two messages. Its empty text sends it to the XPath checks below.
    cases.push_back({"date with span", WriteDateValidate(true, dates.Ptr(), KV::CUnicodeString(u"."), 0, 1), ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = U8(c.validate->ToString());
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
            continue;
        }
        // Attribute order is the writer's: read the date's back.
        CXdp xml(text);
        ASSERT_TRUE(xml.IsParsed()) << text;
        // The fragment declares no namespace, so the paths carry no prefix.
        EXPECT_EQ(xml.Eval("string(/validate/@nullTest)"), "error");
        EXPECT_EQ(xml.Eval("string(/validate/@formatTest)"), "error");
        EXPECT_EQ(xml.Eval("name(/validate/*[1])"), "picture");
        EXPECT_EQ(xml.Eval("name(/validate/*[2])"), "script");
        // text[1][@name=...] takes the first text and then checks its name, so the value is empty
        // if the two messages change places. The format message has to come before the script
        // message, as the picture comes before the script.
        EXPECT_EQ(xml.Eval("string(/validate/message/text[1][@name='formatTest'])"), formatMessage);
        EXPECT_EQ(xml.Eval("string(/validate/message/text[2][@name='scriptTest'])"), "Not in the year");
    }
}

// Patterns with quotes and backslashes stay inside their string: node parses
// every script and each matches what its pattern means, no more.
TEST_F(PdfXfa, ScriptsRunInNodeAndAcceptWhatTheRulesAllow)
{
    // The function returns a whole script element as XML text. It is put below a root of its own
    // and read back through libxml2, which undoes the escaping, so that node gets plain
    // JavaScript.
    const std::string functions = U8(MakeXfaFunctionsScript());
    // The script object as the template's reader gives it: "&lt;" read as "<".
    CXdp variables("<variables>" + functions + "</variables>");
    ASSERT_TRUE(variables.IsParsed());
    const std::string object = variables.Eval("string(/variables/script)");
    EXPECT_EQ(variables.Eval("string(/variables/script/@name)"), "functions");

    // Number and pattern scripts read rawValue, date scripts read formattedValue, so the cases for
    // patterns and dates leave the other value empty.
    struct Case {
        KV::CUnicodeString script;
        const char* raw;
        const char* formatted;
        const char* result;
    };
    const KV::CUnicodeString spans = MakeSpanScript(Spans({CSpan(1, 10), LowerOnly(20)}).Ptr());
    const KV::CUnicodeString year =
        MakeDateSpanScript(DateSpans({CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024))}).Ptr(),
            KV::CUnicodeString(u"."), DO_DayMonthYear, YS_FourDigits);
    const KV::CUnicodeString shortYear =
        MakeDateSpanScript(DateSpans({CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024))}).Ptr(),
            KV::CUnicodeString(u"/"), DO_YearMonthDay, YS_TwoDigits);
    // Text in quotes inside a pattern stands for itself, with a backslash before a quote or a
    // backslash. Without the C++ escapes this pattern is "a\"b", which matches the three
    // characters a"b.
    const KV::CUnicodeString quote = MakePatternScript(Patterns({u"\"a\\\"b\""}).Ptr());
    // The pattern is "\\d", the two characters backslash and d. Were a backslash lost on the way
    // into the regular expression, \d would mean a digit and the text "5" would match; the case
    // below expects false for it.
    const KV::CUnicodeString backslash = MakePatternScript(Patterns({u"\"\\\\d\""}).Ptr());
    // The quoted text holds a quote, a closing bracket and a call. If that quote ended the
    // JavaScript string, the rest would run as code, and node has no app object, so the line would
    // show an error's name instead of true.
    const KV::CUnicodeString injection = MakePatternScript(Patterns({u"\"\\\"); app.alert(1); (\\\"\""}).Ptr());
    const KV::CUnicodeString digits = MakePatternScript(Patterns({u"N{3}", u"A{2}"}).Ptr());
    // Scripts joined by "&" or "|" print 1 or 0, a script with a single pattern prints true or
    // false. 15 falls in the gap between the spans 1 to 10 and 20 up. 31.12.2023 gives 20231231,
    // just below 20240101, and 01.01.2025 gives 20250101, just above 20241231.
    const std::vector<Case> cases{{spans, "5", "5", "1"}, {spans, "25", "25", "1"}, {spans, "15", "15", "0"},
        {year, "", "15.06.2024", "1"}, {year, "", "01.01.2025", "0"}, {year, "", "31.12.2023", "0"},
        {shortYear, "", "24/06/15", "1"}, {shortYear, "", "25/01/01", "0"},
        {quote, "a\"b", "", "true"}, {quote, "ab", "", "false"},
        {backslash, "\\d", "", "true"}, {backslash, "5", "", "false"},
        {injection, "\"); app.alert(1); (\"", "", "true"}, {injection, "x", "", "false"},
        {digits, "123", "", "1"}, {digits, "AB", "", "1"}, {digits, "12A", "", "0"}};
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        lines.push_back("run(" + JsString(U8(c.script)) + ", " + JsString(c.raw) + ", " + JsString(c.formatted) + ")");
    }
    const CToolRun run = RunNode(ScriptHarness(object, lines), folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Without trimmed() the last line break would add an empty entry, and the count below would be
    // one too high.
    const QList<QByteArray> results = run.output.trimmed().split('\n');
    // This has to stop the test on a mismatch, since the loop below indexes the results by the
    // number of cases.
    ASSERT_EQ(results.size(), static_cast<int>(cases.size())) << run.output.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[static_cast<int>(i)].toStdString(), cases[i].result)
            << U8(cases[i].script) << " with " << cases[i].raw << cases[i].formatted;
    }
}

// ----- Packets ---------------------------------------------------------------------------------

class PdfXfaPackets : public PdfXfa {
protected:
    // Page 1: A4 portrait at 300 dpi with a field of every kind, rules on
    // them, two unbound fields and the buttons; page 2: no field; page 3: A4
    // landscape with fields bound to UIDs no element name may hold.
    void SetUp() override
    {
        PdfXfa::SetUp();
        // The tags 1, 2 and 3 go into the names of the template, such as PageArea1 and Page3. They
        // are not counted anew when page 2 drops out.
        first = NewPage(1, 2480, 3508);
        empty = NewPage(2, 2480, 3508);
        landscape = NewPage(3, 3508, 2480);
        entry = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(100, 200, 900, 300));
        entry->SetRequired(true);
        AddRule(entry, patterns.Ptr());
        // Binding gives the field a name, "Name", and a UID, "fld1". The name later appears as the
        // value of the Name_ element in the datasets. List, decimal, date, round and plain are not
        // bound and so get no such element.
        Bind(entry, u"Name", u"fld1");
        list = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(100, 400, 900, 500));
        AddRule(list, choices.Ptr());
        list->SetRequired(true);
        decimal = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_DecimalField, KV::CRect(100, 600, 900, 700));
        AddRule(decimal, spans.Ptr());
        date = Add<CDateField>(first.Ptr(), BT_DateField, KV::CRect(100, 800, 900, 900));
        date->SetSeparator(KV::CUnicodeString(u"."));
        AddRule(date, dates.Ptr());
        square = Add<CCheckmarkBlock>(first.Ptr(), BT_Checkmark, KV::CRect(100, 1000, 500, 1100));
        // The square box is bound and keeps the default mark, the round one is unbound and has its
        // shape changed, so both ways of writing a check box and both ways of naming it are
        // covered.
        Bind(square, u"Agree", u"fld2", DFT_Boolean);
        round = Add<CCheckmarkBlock>(first.Ptr(), BT_Checkmark, KV::CRect(100, 1200, 500, 1300));
        round->SetMarkShape(CMS_Circle);
        plain = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(100, 1400, 900, 1500));
        // A frame is a block but no field, so the page is not blank and still gives an empty field
        // list.
        empty->CreateBlockInRect(BT_Frame, KV::CRect(100, 200, 900, 300));
        spaced = Add<CEntryFieldBaseBlock>(landscape.Ptr(), BT_EntryField, KV::CRect(100, 200, 900, 300));
        // A space, like the ampersand in the next UID, cannot stand in an XML element name. The
        // field's name becomes an element of the datasets, so copying such a UID into it would
        // keep the whole document from parsing.
        Bind(spaced, u"Spaced", u"a b");
        ampersand = Add<CEntryFieldBaseBlock>(landscape.Ptr(), BT_EntryField, KV::CRect(100, 400, 900, 500));
        Bind(ampersand, u"And", u"x&y");
    }

    KV::CPtr<CXfaRoot> BuildRoot()
    {
        KV::CPtr<CXfaRoot> root(new CXfaRoot(KV::CUnicodeString(u"4006381333931")));
        for (CFormLayout* page : {first.Ptr(), empty.Ptr(), landscape.Ptr()}) {
            KV::CPtr<CXfaPage> xfa(new CXfaPage(page, model.Ptr()));
            // The buttons are offered to each page, with the flag set for the first one. Page 2
            // still has no fields afterwards and is not added, so the root holds two pages out of
            // three.
            xfa->AddResponseButtons(AllButtons(), page == first.Ptr(), false);
            if (!xfa->GetFields().IsEmpty()) {
                root->AddPage(xfa.Ptr());
            }
        }
        return root;
    }

    static std::string Field(const CShellBlock* block)
    {
        // The path goes by the exported name, the same one the datasets use, so a test never
        // spells out a generated name. The const_cast is there because MakeExportFieldName takes a
        // non-const block.
        return "//t:field[@name='" + U8(ExportTools::MakeExportFieldName(const_cast<CShellBlock*>(block))) + "']";
    }

    // The rules are members with initialisers, so they exist before SetUp attaches them to the
    // blocks by plain pointer, and they stay alive as long as the test object.
    KV::CPtr<CPatternRuleDef> patterns = Patterns({u"A{2}N{3}"});
    // The second item has "<", "&" and ">", so it comes back unchanged only if the template
    // escapes it. SetTextEntry allows typing besides choosing, which the template shows as
    // textEntry='1'. No message is set, as the list's validate element has no place for one.
    KV::CPtr<CListRuleDef> choices = [] {
        KV::CPtr<CListRuleDef> definition(new CListRuleDef(KV::CUnicodeString(u"ListRule"), KV::CUnicodeString(u"L")));
        for (const char16_t* item : {u"red", u"<green & blue>"}) {
            definition->Items().InsertAt(definition->Items().GetCount(), KV::CUnicodeString(item));
        }
        definition->SetTextEntry(true);
        return definition;
    }();
    KV::CPtr<CSpanRuleDef> spans = Spans({CSpan(1, 10), LowerOnly(20)});
    KV::CPtr<CDateSpanRuleDef> dates = DateSpans({CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024))});
    KV::CPtr<CFormLayout> first;
    KV::CPtr<CFormLayout> empty;
    KV::CPtr<CFormLayout> landscape;
    // Plain pointers to blocks that SetUp creates in the layouts above. They are null until then
    // and are used only while those layouts live.
    CEntryFieldBaseBlock* entry = nullptr;
    CEntryFieldBaseBlock* list = nullptr;
    CEntryFieldBaseBlock* decimal = nullptr;
    CDateField* date = nullptr;
    CCheckmarkBlock* square = nullptr;
    CCheckmarkBlock* round = nullptr;
    CEntryFieldBaseBlock* plain = nullptr;
    CEntryFieldBaseBlock* spaced = nullptr;
    CEntryFieldBaseBlock* ampersand = nullptr;
};

TEST_F(PdfXfaPackets, TheSevenPacketsParseAsOneXdpDocumentWithEveryFieldInIt)
{
    KV::CPtr<CXfaRoot> root = BuildRoot();
    ASSERT_EQ(root->GetPages().Size(), 2);
    // Seven packets give five elements below the root, because the preamble and the postamble are
    // its start and end tags.
    const std::string xdp = JoinedPackets(root.Ptr());
    EXPECT_EQ(xdp.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">", 0),
        0u);
    // Writing the same root twice must give the same bytes, so the writers may not change the root
    // or count on from an earlier call.
    EXPECT_EQ(JoinedPackets(root.Ptr()), xdp);
    CXdp xml(xdp);
    ASSERT_TRUE(xml.IsParsed()) << xdp;
    // The packets in order, nothing else at the top.
    EXPECT_EQ(xml.Count("/x:xdp/*"), 5);
    EXPECT_EQ(xml.Count("/x:xdp/c:config/c:present/c:pdf/c:encryption/c:permissions/*[.='1']"), 9);
    EXPECT_EQ(xml.Eval("string(/x:xdp/c:config/c:present/c:pdf/c:version)"), "1.65");
    EXPECT_EQ(xml.Count("/x:xdp/l:localeSet[not(node())]"), 1);
    EXPECT_EQ(xml.Count("/x:xdp/s:PDFSecurity/@*[.='1']"), 9);
    EXPECT_EQ(xml.Eval("name(/x:xdp/*[2])"), "template");
    // name() gives the name with its prefix as written, so this also fixes the "xfa:" in the text
    // and not just the namespace. The export tests look for that very tag in the file's bytes.
    EXPECT_EQ(xml.Eval("name(/x:xdp/*[3])"), "xfa:datasets");

    // Pages: A4 portrait and landscape, the page without fields left out.
    struct PageCase {
        int tag;
        const char* w;
        const char* h;
        const char* shortSide;
        const char* longSide;
    };
    // 2480 dots are 2480 * 72 / 300 = 595.2 points and 3508 dots are 841.92. Width and height
    // change places for the landscape page, but the medium always gives the smaller side as short
    // and the larger as long.
    for (const PageCase& p : {PageCase{1, "595.200pt", "841.920pt", "595.200pt", "841.920pt"},
             PageCase{3, "841.920pt", "595.200pt", "595.200pt", "841.920pt"}}) {
        SCOPED_TRACE(p.tag);
        const std::string area = "//t:pageSet/t:pageArea[@id='PageArea" + std::to_string(p.tag) + "' and @name='PageArea"
            + std::to_string(p.tag) + "']";
        EXPECT_EQ(xml.Eval("string(" + area + "/t:contentArea[@name='ContentArea" + std::to_string(p.tag)
                      + "' and @x='0pt' and @y='0pt']/@w)"),
            p.w);
        EXPECT_EQ(xml.Eval("string(" + area + "/t:contentArea/@h)"), p.h);
        EXPECT_EQ(xml.Eval("string(" + area + "/t:medium[@stock='custom']/@short)"), p.shortSide);
        EXPECT_EQ(xml.Eval("string(" + area + "/t:medium/@long)"), p.longSide);
        const std::string subform = "/x:xdp/t:template/t:subform[@name='topmostSubform']/t:subform[@name='Page"
            + std::to_string(p.tag) + "']";
        EXPECT_EQ(xml.Eval("string(" + subform + "/@w)"), p.w);
        EXPECT_EQ(xml.Eval("string(" + subform + "/t:break[@before='pageArea']/@beforeTarget)"),
            "#PageArea" + std::to_string(p.tag));
        EXPECT_EQ(xml.Count(subform + "/t:bind[@match='none']"), 1);
    }
    EXPECT_EQ(xml.Count("//t:pageArea"), 2);
    // The tag of the page left out may not show up under another element either, or a break could
    // point to a page area that does not exist.
    EXPECT_EQ(xml.Count("//*[contains(@name, 'Area2') or @name='Page2']"), 0);
    EXPECT_EQ(xml.Eval("name(/x:xdp/t:template/t:subform/*[1])"), "variables");
    EXPECT_EQ(xml.Eval("string(/x:xdp/t:template/t:subform/t:variables/t:script/@name)"), "functions");

    // Each kind's element, as a table of paths below its field that must exist.
    struct KindCase {
        // Each path must match exactly once below the field. That something is missing is written
        // as a condition on the field itself, such as self::*[not(t:validate)], so that it counts
        // 1 as well.
        const CShellBlock* block;
        std::vector<std::string> paths;
    };
    const std::vector<KindCase> kinds{
        {entry, {"t:font[@typeface]", "t:para[@vAlign='middle']", "t:validate[@nullTest='error']/t:script",
                    "t:ui/t:textEdit/t:border[@hand='right']/t:edge[@stroke='lowered' and @thickness='1pt']",
                    "t:ui/t:textEdit/t:margin", "*[3][self::t:validate]"}},
        {list, {"t:validate[@nullTest='error' and not(*)]", "t:ui/t:choiceList[@textEntry='1']/t:border/t:fill",
                   "t:items[@save='1']/t:text[2][.='<green & blue>']"}},
        {decimal, {"t:validate[not(@nullTest)]/t:script", "t:validate/t:message/t:text[@name='scriptTest']",
                      "t:ui/t:numericEdit/t:border"}},
        {date, {"t:validate[@formatTest='error']/t:picture[.='DD.MM.YYYY']", "t:format/t:picture[.='DD.MM.YYYY']",
                   "t:value/t:date", "t:ui/t:dateTimeEdit/t:border",
                   "t:ui/t:picture[.='DD.MM.YYYY|DD-MM-YYYY|DDMMYYYY']"}},
        // The on value first (the widget's on state), the off value second.
        {square, {"t:ui/t:checkButton[@mark='cross' and not(@shape)]/t:border", "t:value/t:text[.='Off']",
                     "t:items/t:text[1][.='1']", "t:items/t:text[2][.='Off']", "self::*[count(t:items/*)=2]"}},
        {round, {"t:ui/t:checkButton[@shape='round' and not(@mark)]"}},
        {plain, {"t:ui/t:textEdit", "self::*[not(t:validate)]"}}};
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(Field(k.block));
        // Stops the test when the field is missing or doubled, because the counts of the paths
        // below would then say nothing useful.
        ASSERT_EQ(xml.Count(Field(k.block)), 1);
        for (const std::string& path : k.paths) {
            EXPECT_EQ(xml.Count(Field(k.block) + "/" + path), 1) << path;
        }
    }
    // Check boxes have no font, paragraph or validation.
    EXPECT_EQ(xml.Count(Field(square) + "/*[self::t:font or self::t:para or self::t:validate]"), 0);
    // A check box of the box alone: its size is the box's smaller side.
    KV::CRect box;
    KV::CRect caption;
    // The block's rectangle also includes room for the caption, so the size is worked out from the
    // box alone. The rectangles are in dots, and times 72/300 makes them points.
    square->GetBoxAndCaptionRects(box, caption);
    EXPECT_EQ(xml.Eval("string(" + Field(square) + "/t:ui/t:checkButton/@size)"),
        U8(XfaLengthText(std::min(box.Width(), box.Height()) * 72.0 / 300)));

    // Buttons: the clear button at 680 dots, the captions, the actions.
    const std::string clear = "//t:field[@name='ClearButton_top']";
    // 680 dots * 72 / 300 = 163.2 points, and the width of 72 points is 300 dots, one inch at this
    // resolution.
    EXPECT_EQ(xml.Eval("string(" + clear + "/@x)"), "163.200pt");
    EXPECT_EQ(xml.Eval("string(" + clear + "/@w)"), "72pt");
    EXPECT_EQ(xml.Eval("string(" + clear + "/t:event[@activity='click']/t:script)"), "xfa.host.resetData();");
    EXPECT_EQ(xml.Count(clear + "/t:caption/t:font[not(@weight) and @size='10pt' and @baselineShift='0pt']"), 1);
    EXPECT_EQ(xml.Count(clear + "/t:border/t:corner[@radius='10pt']"), 1);
    EXPECT_EQ(xml.Eval("string(" + clear + "/t:border/t:fill/t:color/@value)"), "192, 192, 192");
    const std::string mail = "//t:field[@name='SubmitEmailButton_top']";
    EXPECT_EQ(xml.Eval("string(" + mail + "/t:caption/t:value/t:text)"), "Mail \xF0\x9F\x98\x80");
    EXPECT_EQ(xml.Count(mail + "/t:caption/t:font[@weight='bold']"), 1);
    // The address was given bare, and the mail button puts "mailto:" before it. The two submit
    // buttons also differ in format: xml by mail, urlencoded by HTTP.
    EXPECT_EQ(xml.Eval("string(" + mail + "/t:event/t:submit[@format='xml' and @textEncoding='UTF-8']/@target)"),
        "mailto:forms@example.org");
    EXPECT_EQ(xml.Eval("string(//t:field[@name='SubmitHttpButton_top']/t:event/t:submit[@format='urlencoded']/@target)"),
        "https://forms.example.org/in?a=1&b=2");
    // Buttons are not printed; every other field is.
    EXPECT_EQ(xml.Count("//t:field[t:ui/t:button][@relevant='-print']"), xml.Count("//t:field[t:ui/t:button]"));
    // The comparison above would also hold as 0 = 0, so this makes sure that there are buttons at
    // all.
    EXPECT_GT(xml.Count("//t:field[t:ui/t:button]"), 0);
    EXPECT_EQ(xml.Count("//t:field[not(t:ui/t:button)][@relevant]"), 0);
    // The caption character above U+FFFF is one four-byte UTF-8 sequence.
    const std::string templateBytes = WriteXfaTemplate(root.Ptr());
    // This looks at the raw bytes, because a character reference would look the same after
    // parsing. The parsed caption above cannot tell the two forms apart.
    EXPECT_NE(templateBytes.find("Mail \xF0\x9F\x98\x80</text>"), std::string::npos);

    // Datasets: the form's identifier, one element per field that is not a
    // button, "Off" for check boxes, and the data paths.
    const std::string data = "/x:xdp/d:datasets/d:data/topmostSubform";
    EXPECT_EQ(xml.Eval("string(" + data + "/VM_formUid)"), "4006381333931");
    // The elements of the fields and the form's identifier share the prefix VM_, so the identifier
    // is taken out before counting.
    const std::string named = "[starts-with(name(), 'VM_')][not(self::VM_formUid)]";
    // Seven fields on page 1 and two on page 3 make nine. The next line finds four Name_ elements,
    // one for each bound field: entry, square, spaced and ampersand. A field added in SetUp
    // changes these numbers.
    EXPECT_EQ(xml.Count(data + "/*" + named), 9);
    EXPECT_EQ(xml.Count(data + "/*[starts-with(name(), 'Name_')]"), 4);
    EXPECT_EQ(xml.Count(data + "/*[contains(name(), 'Button')]"), 0);
    const std::string squareName = U8(ExportTools::MakeExportFieldName(square));
    EXPECT_EQ(xml.Eval("string(" + data + "/" + squareName + ")"), "Off");
    EXPECT_EQ(xml.Eval("string(" + data + "/Name_" + squareName + ")"), "Agree");
    EXPECT_EQ(xml.Eval("string(" + data + "/" + U8(ExportTools::MakeExportFieldName(round)) + ")"), "Off");
    EXPECT_EQ(xml.Eval("string(" + data + "/Name_" + U8(ExportTools::MakeExportFieldName(entry)) + ")"), "Name");
    // Every field of the template has its data element of the same name, and
    // the names are unique: the two unbound entry fields too.
    EXPECT_EQ(xml.Count("//t:field[not(contains(@name, 'Button'))]"), 9);
    for (const CShellBlock* block : {static_cast<const CShellBlock*>(entry), static_cast<const CShellBlock*>(decimal),
             static_cast<const CShellBlock*>(plain), static_cast<const CShellBlock*>(spaced),
             static_cast<const CShellBlock*>(ampersand)}) {
        const std::string name = U8(ExportTools::MakeExportFieldName(const_cast<CShellBlock*>(block)));
        SCOPED_TRACE(name);
        EXPECT_EQ(xml.Count(data + "/" + name), 1);
        EXPECT_EQ(xml.Count("//t:field[@name='" + name + "']"), 1);
    }
    // Neither field is bound, so no UID keeps their names apart; the generated names still have to
    // differ, or two fields would share one data element.
    EXPECT_NE(ExportTools::MakeExportFieldName(decimal), ExportTools::MakeExportFieldName(plain));
    EXPECT_EQ(xml.Eval("string(" + data + "/Name_" + U8(ExportTools::MakeExportFieldName(spaced)) + ")"), "Spaced");
    EXPECT_EQ(xml.Eval("string(" + data + "/Name_" + U8(ExportTools::MakeExportFieldName(ampersand)) + ")"), "And");

    // The template's scripts run against the functions object it declares.
    const std::string object = xml.Eval("string(//t:variables/t:script)");
    // The scripts are taken from the parsed template, so what runs has been through escaping and
    // back, as it would be for a viewer. AB12 fails because the pattern A{2}N{3} needs three
    // digits after the two letters.
    const std::vector<std::string> runs{
        "run(" + JsString(xml.Eval("string(" + Field(decimal) + "/t:validate/t:script)")) + ", '5', '')",
        "run(" + JsString(xml.Eval("string(" + Field(date) + "/t:validate/t:script)")) + ", '', '15.06.2024')",
        "run(" + JsString(xml.Eval("string(" + Field(entry) + "/t:validate/t:script)")) + ", 'AB123', '')",
        "run(" + JsString(xml.Eval("string(" + Field(entry) + "/t:validate/t:script)")) + ", 'AB12', '')"};
    const CToolRun run = RunNode(ScriptHarness(object, runs), folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The number and the date script join comparisons with "&" and "|" and print 1; the entry's
    // script is a single pattern and prints true or false.
    EXPECT_EQ(run.output.trimmed().toStdString(), "1\n1\ntrue\nfalse");
}

TEST_F(PdfXfaPackets, AFormWithoutFieldsKeepsTheSkeletonAndDatasetsOnlyTheIdentifier)
{
    // No page is added, so the root has just its identifier. The "<" in it has to be escaped in
    // the datasets for the document to parse and the last check to read "a<b" back.
    KV::CPtr<CXfaRoot> root(new CXfaRoot(KV::CUnicodeString(u"a<b")));
    CXdp xml(JoinedPackets(root.Ptr()));
    ASSERT_TRUE(xml.IsParsed());
    EXPECT_EQ(xml.Count("/x:xdp/t:template/t:subform/*"), 2);
    EXPECT_EQ(xml.Count("//t:pageSet/*"), 0);
    EXPECT_EQ(xml.Count("/x:xdp/d:datasets/d:data/topmostSubform/*"), 1);
    EXPECT_EQ(xml.Eval("string(//VM_formUid)"), "a<b");
}

TEST_F(PdfXfaPackets, LengthsAreIntegersOrThreeDecimalsInPoints)
{
    struct Case {
        double points;
        const char16_t* text;
    };
    // A value within rounding distance of an integer loses its decimals, so 72.00000000001 is
    // "72pt". 0.0625 is exact in binary and lies halfway between 0.062 and 0.063: it goes up,
    // where printf's usual rounding to even would give 0.062. A tiny negative value becomes "0pt",
    // without a minus sign.
    for (const Case& c : std::vector<Case>{{612, u"612pt"}, {595.2, u"595.200pt"}, {72.00000000001, u"72pt"},
             {0.0625, u"0.063pt"}, {-1.5, u"-1.500pt"}, {-0.0001, u"0pt"}, {0, u"0pt"}}) {
        EXPECT_EQ(XfaLengthText(c.points), KV::CUnicodeString(c.text)) << c.points;
    }
}

// ----- The streams in the file -----------------------------------------------------------------

TEST_F(PdfXfaPackets, TheArrayNamesEachPacketAndItsStreamStepsByTwo)
{
    // This local name hides the fixture's data model of the same name. BuildRoot still uses the
    // member; from here on "model" in this test is the XFA root.
    KV::CPtr<CXfaRoot> model = BuildRoot();
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        KV::CMemoryFile file(1024);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        CPdfFormDescription description;
        description.formIdentifier = KV::CUnicodeString(u"1");
        CPdfXfaSplitted splitted(&archive, description, compress);
        for (const KV::CPtr<CXfaPage>& page : model->GetPages()) {
            // The object makes its own root from the description; the pages of the first root are
            // added to it, so both roots refer to the same pages.
            splitted.GetXfaRoot()->AddPage(page.Ptr());
        }
        int counter = 10;
        // The array takes number 10, and each of the seven packets takes two, one for the stream
        // and one for its length: 11 and 12 up to 23 and 24. The counter is left at the next free
        // number, 25.
        splitted.Number(counter);
        EXPECT_EQ(counter, 25);
        int offset = 0;
        splitted.Write(nullptr, offset);
        // The archive buffers what it stores, so the memory file is complete only after the flush.
        archive.Flush();
        const std::string bytes = file.Data();
        EXPECT_EQ(bytes.rfind("10 0 obj\r[(preamble)11 0 R (config)13 0 R (template)15 0 R (datasets)17 0 R "
                              "(localeSet)19 0 R (PDFSecurity)21 0 R (postamble)23 0 R ]endobj\r",
                      0),
            0u);
        // Both ways round are checked: the filter must be named when compressing and must be
        // absent when not, or a reader would decode plain text or show packed bytes.
        EXPECT_EQ(bytes.find("/Filter /FlateDecode") != std::string::npos, compress);
        if (!compress) {
            // The packet can be compared with its writer's text only when it is not compressed.
            // The length is a reference to the next object, 12, because it is written after the
            // stream.
            EXPECT_NE(bytes.find("11 0 obj\r<<\r/Length 12 0 R >>\rstream\r\n" + WriteXfaPreamble() + "\rendstream\r"),
                std::string::npos);
            EXPECT_NE(bytes.find(WriteXfaTemplate(splitted.GetXfaRoot())), std::string::npos);
        }
    }

    // An empty packet: no filter, length 0, even with compression on.
    class CEmptyPart : public CPdfXfaPart {
    public:
        using CPdfXfaPart::CPdfXfaPart;
        // The shared part class asks this method for the packet's text, so returning nothing tests
        // the stream writing alone.
        std::string GetPacketText() const override { return {}; }
    };
    KV::CMemoryFile file(64);
    KV::CArchive archive(file, KV::CArchive::D_Store);
    CEmptyPart part(&archive, model.Ptr(), true);
    int counter = 1;
    part.Number(counter);
    int offset = 0;
    part.Write(nullptr, offset);
    archive.Flush();
    // The stream is object 1 and its length object 2, with the value 0. No filter is named
    // although compression is on, since an empty stream has nothing to decode.
    EXPECT_EQ(file.Data(), "1 0 obj\r<<\r/Length 2 0 R >>\rstream\r\n\rendstream\rendobj\r2 0 obj\r0 \rendobj\r");
    EXPECT_THROW(part.WriteType(), KV::CInternalException);
}

class PdfXfaExport : public PdfXfaPackets {
protected:
    // Runs after each export test. The temporary folder was redirected before the first test, so a
    // file or folder that the export leaves there, hidden ones included, fails the test that
    // caused it.
    void TearDown() override { EXPECT_TRUE(TempFolderEntries().isEmpty()); }

    QString Target() const { return folder.path() + QStringLiteral("/xfa.pdf"); }

    void Export()
    {
        // The picture has the pixel size of the portrait pages, and 11811 dots per metre * 0.0254
        // = 300 dpi, the resolution of the layouts, so page and fields cover the same area.
        QImage picture(2480, 3508, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(11811);
        picture.setDotsPerMeterY(11811);
        const QString path = folder.path() + QStringLiteral("/page.png");
        ASSERT_TRUE(picture.save(path, "PNG"));
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
        KV::CPtr<Image::IImage> image = file->GetPage(0)->GetImage();
        // The landscape page needs a picture of its own with the sides swapped; the portrait one
        // serves pages 1 and 2.
        QImage turned(3508, 2480, QImage::Format_RGB32);
        turned.fill(Qt::white);
        turned.setDotsPerMeterX(11811);
        turned.setDotsPerMeterY(11811);
        const QString turnedPath = folder.path() + QStringLiteral("/turned.png");
        ASSERT_TRUE(turned.save(turnedPath, "PNG"));
        KV::CPtr<Image::IImageFile> turnedFile = services->OpenImageFile(KV::CUnicodeString::FromQString(turnedPath));
        KV::CPtr<Image::IImage> turnedImage = turnedFile->GetPage(0)->GetImage();

        CPdfFormDescription description;
        description.formIdentifier = KV::CUnicodeString(u"4006381333931");
        // Here the buttons reach the exporter through the description. In the packet tests
        // BuildRoot adds them to the pages itself.
        description.responseTypes = AllButtons();
        description.dataModel = model.Ptr();
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        // The 3 is the number of AddPage calls that follow. The exporter gets pointers to the
        // description and the settings, so both are declared before it and outlive it.
        CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), 3, &description, &settings, nullptr);
        exporter.AddPage(image.Ptr(), first.Ptr());
        exporter.AddPage(image.Ptr(), empty.Ptr());
        exporter.AddPage(turnedImage.Ptr(), landscape.Ptr());
        // The tests read the file from disk right after this function, so it must be finished
        // here.
        exporter.Close();
    }

    // What pdf.js reads of the file (tests/js/fields.mjs), with or without XFA.
    QJsonObject PdfJs(bool xfa)
    {
        const QString js =
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_SOURCE_DIR")) + QStringLiteral("/tests/js");
        EXPECT_TRUE(QFile::exists(js + QStringLiteral("/node_modules/pdfjs-dist/legacy/build/pdf.mjs")))
            << "run scripts/install-deps";
        QStringList arguments{Target()};
        if (xfa) {
            arguments << QStringLiteral("--xfa");
        }
        const CToolRun run = RunPdfJs(QStringLiteral("fields"), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QJsonDocument::fromJson(run.output).object();
    }

    static QString JsFolder()
    {
        return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_SOURCE_DIR"))
            + QStringLiteral("/tests/js");
    }

    // The file rewritten by qpdf in its QDF form: every stream decoded, only
    // the objects the file still reaches.
    QByteArray Qdf(const QString& path)
    {
        // The name is fixed, so the file is read into memory and removed before returning, which
        // lets the function be called again for another PDF.
        const QString qdf = folder.path() + QStringLiteral("/qdf.pdf");
        // With object streams disabled every object stands as plain text in the result, which the
        // searches for the catalog, the fields and the packets need. qpdf ends with 3 for a file
        // it reads with warnings, so the check for 0 also rules those out.
        const CToolRun run = RunTool(QStringLiteral("qpdf"),
            {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, qdf});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QFile file(qdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QFile::remove(qdf);
        return bytes;
    }

    // A copy of the export that pdf.js renders as an XFA form, as an XFA
    // processor reads the file: the catalog asks for rendering and the
    // AcroForm lists no fields (edited in the QDF form, fix-qdf mends the
    // offsets).
    QString PureXfaCopy()
    {
        // Latin-1 maps each byte to one character and back, so the binary parts of the file
        // survive being edited as text.
        QString text = QString::fromLatin1(Qdf(Target()));
        // The replacement below changes every match, so exactly one catalog is expected
        // beforehand.
        const qsizetype catalogs = text.count(QStringLiteral("/Type /Catalog"));
        EXPECT_EQ(catalogs, 1);
        text.replace(QStringLiteral("/Type /Catalog"), QStringLiteral("/NeedsRendering true /Type /Catalog"));
        // The match runs to the first closing bracket and across line breaks. The array lists
        // references such as "5 0 R", which hold no bracket, so it ends where the array does.
        const QRegularExpression fields(QStringLiteral("/Fields \\[[^\\]]*\\]"));
        EXPECT_TRUE(text.contains(fields));
        text.replace(fields, QStringLiteral("/Fields []"));
        const QString edited = folder.path() + QStringLiteral("/edited.pdf");
        QFile file(edited);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
        file.close();
        // The edits change lengths, so the offsets in the cross-reference table no longer fit.
        // fix-qdf prints the mended file to its standard output, which is then written out as the
        // copy.
        const CToolRun fix = RunTool(QStringLiteral("fix-qdf"), {edited});
        EXPECT_EQ(fix.exitCode, 0) << fix.errors.toStdString();
        QFile::remove(edited);
        const QString copy = folder.path() + QStringLiteral("/pure.pdf");
        QFile out(copy);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fix.output);
        return copy;
    }

    // A packet of a file, as the /XFA array now names it: the element of the
    // tag, whole ("xfa:datasets", "template").
    std::string Packet(const QString& path, const QByteArray& tag)
    {
        // Reading the QDF form means that a packet replaced by a later save no longer appears,
        // because the file does not reach it any more. The search needs a blank after the tag
        // name, so the start tag must carry at least one attribute.
        const QByteArray bytes = Qdf(path);
        const qsizetype begin = bytes.indexOf("<" + tag + " ");
        const QByteArray end = "</" + tag + ">";
        const qsizetype last = bytes.indexOf(end, begin);
        EXPECT_TRUE(begin >= 0 && last > begin) << tag.toStdString();
        EXPECT_EQ(bytes.indexOf("<" + tag + " ", begin + 1), -1) << "one packet " << tag.toStdString();
        // The end tag is included, so the piece is a complete element that parses alone, given
        // that it declares its own namespaces.
        return bytes.mid(begin, last + end.size() - begin).toStdString();
    }
};

TEST_F(PdfXfaExport, CheckBoxesStartUntickedAndATickedBoxSavesTheOnValueTheTemplateLists)
{
    Export();
    const QString squareName = ExportTools::MakeExportFieldName(square).ToQString();
    const QString roundName = ExportTools::MakeExportFieldName(round).ToQString();
    // Reads the box's value from the datasets of a given file, so that the same check serves the
    // copies saved in both ways.
    const auto valueIn = [&](const QString& path) {
        CXdp data(Packet(path, "xfa:datasets"));
        EXPECT_TRUE(data.IsParsed());
        return data.Eval("string(//d:data/topmostSubform/" + squareName.toStdString() + ")");
    };
    // The values the template lists for the box, on value first.
    const auto itemsIn = [&](const QString& path) {
        CXdp xml(Packet(path, "template"));
        EXPECT_TRUE(xml.IsParsed());
        const std::string items = "//t:field[@name='" + squareName.toStdString() + "']/t:items/t:text";
        return xml.Eval("string(" + items + "[1])") + " " + xml.Eval("string(" + items + "[2])");
    };

    // pdf.js rendering the XFA form: every box unticked, the on value first.
    const QString pure = PureXfaCopy();
    const QString saved = folder.path() + QStringLiteral("/ticked.pdf");
    // The script gets the file to read, the file to save and the name of the box to tick. It
    // reports the boxes as JSON, as they were before ticking.
    const CToolRun rendered =
        RunTool(QStringLiteral("node"), {JsFolder() + QStringLiteral("/xfa.mjs"), pure, saved, squareName}, JsFolder());
    ASSERT_EQ(rendered.exitCode, 0) << rendered.errors.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(rendered.output).object();
    EXPECT_TRUE(read.value(QStringLiteral("pureXfa")).toBool()) << rendered.output.toStdString();
    QStringList boxes;
    for (const QJsonValue& box : read.value(QStringLiteral("checkBoxes")).toArray()) {
        const QJsonObject b = box.toObject();
        boxes << QStringLiteral("%1 %2 on=%3 off=%4")
                     .arg(b.value(QStringLiteral("name")).toString(),
                         b.value(QStringLiteral("checked")).toBool() ? QStringLiteral("ticked") : QStringLiteral("empty"),
                         b.value(QStringLiteral("on")).toString(), b.value(QStringLiteral("off")).toString());
    }
    // Both lists are sorted, so the comparison depends neither on the order in which the boxes are
    // reported nor on the generated names.
    boxes.sort();
    QStringList expected{squareName + QStringLiteral(" empty on=1 off=Off"), roundName + QStringLiteral(" empty on=1 off=Off")};
    expected.sort();
    EXPECT_EQ(boxes.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // Ticked and saved by pdf.js: the datasets hold the on value.
    EXPECT_EQ(valueIn(saved), "1");

    // pdf.js filling the ordinary form writes the widget's on state into the
    // datasets: a value the template lists as the on value.
    const QString filled = folder.path() + QStringLiteral("/filled.pdf");
    // This time the export itself is filled, not the edited copy, so the value comes from the
    // widget of the ordinary form.
    const CToolRun fill = RunTool(QStringLiteral("node"),
        {JsFolder() + QStringLiteral("/fill.mjs"), Target(), filled, squareName + QStringLiteral("=true")}, JsFolder());
    ASSERT_EQ(fill.exitCode, 0) << fill.errors.toStdString();
    // itemsIn gives the template's two values with a blank between them, such as "1 Off".
    // Comparing against that, and not against a fixed "1", ties the widget's on state to the first
    // item: if one of them changed alone, the saved value would no longer be one the template
    // lists.
    EXPECT_EQ(valueIn(filled) + " Off", itemsIn(filled));
    for (const QString& path : {pure, saved, filled}) {
        QFile::remove(path);
    }
}

} // namespace xfatest
