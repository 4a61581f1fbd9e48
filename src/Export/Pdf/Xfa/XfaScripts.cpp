// The XFA validate elements, their scripts and the script object (see
// XfaScripts.h).
#include "Export/Pdf/Xfa/XfaScripts.h"

#include "Export/Pdf/Xfa/XfaForm.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/RegExp/JSRegExpPatternConstructor.h"
#include "Shared/RegExp/QuorixRegExpParser.h"
#include "Shared/XmlElement.h"
#include "kv/Array.h"
#include "kv/Errors.h"

namespace {

// MakeXfaFunctionsScript spells the same content type inside its literal markup, so a change here
// has to be made there too.
const char16_t XfaScriptContentType[] = u"application/x-javascript";

// Both the declaration and the condition of a test take their name from here, so the two can't
// drift apart. The index keeps the names distinct within one script: index 0 gives compareValue0,
// index 1 compareValue1.
KV::CUnicodeString compareVariable(int index)
{
    return KV::CUnicodeString(u"compareValue") + KV::UnicodeStr(index);
}

// The new element is handed to the parent at once. The returned pointer is only for filling the
// element in, and callers must not delete it.
CXmlElement* addElement(CXmlElement* parent, const char16_t* name)
{
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

// The script is passed as plain text with its raw "&", "<" and quotes. Escaping it beforehand
// would escape it twice, because element texts are escaped when the XML is written.
void addScript(CXmlElement* validate, const KV::CUnicodeString& script)
{
    CXmlElement* element = addElement(validate, u"script");
    element->SetAttribute(u"contentType", KV::CUnicodeString(XfaScriptContentType));
    element->SetText(script);
}

// The name attribute ties the text to the test whose failure shows it, so test has to be
// "scriptTest" or "formatTest", spelled as XFA spells them.
void addMessageText(CXmlElement* message, const char16_t* test, const KV::CUnicodeString& text)
{
    CXmlElement* element = addElement(message, u"text");
    element->SetAttribute(u"name", KV::CUnicodeString(test));
    element->SetText(text);
}

// An optional field gets no nullTest attribute at all, which leaves XFA's default in force: an
// empty value is accepted.
std::unique_ptr<CXmlElement> newValidate(bool required)
{
    auto validate = std::make_unique<CXmlElement>(u"validate");
    if (required) {
        validate->SetAttribute(u"nullTest", KV::CUnicodeString(u"error"));
    }
    return validate;
}

// The decimal digits of value fitted to width: the last digits of a longer
// text, "0" in front of a shorter one. An unset part (-1) is filled with
// fill, so that it cannot put a minus sign into the compare number.
KV::CUnicodeString fitDigits(int value, int width, char16_t fill)
{
    // Width 4 with fill '9' gives "9999", width 2 with fill '0' gives "00". The result always has
    // the full width, so the parts that follow keep their places in the number.
    if (value < 0) {
        KV::CUnicodeString filled;
        for (int i = 0; i < width; ++i) {
            filled += fill;
        }
        return filled;
    }
    KV::CUnicodeString text = KV::UnicodeStr(value);
    // Month 7 at width 2 becomes "07". Year 2024 at width 2 skips this loop and is cut to "24" by
    // Right below.
    while (text.Length() < width) {
        text = KV::CUnicodeString(u"0") + text;
    }
    return text.Right(width);
}

// The year-month-day number of a set date. A part left unset (-1) counts as the
// lowest value of its part in a lower bound and the highest in an upper bound:
// written as "-1" it would make the condition an arithmetic expression
// ("2024-115").
KV::CUnicodeString compareNumber(const CRuleDate& date, int yearSize, bool upper)
{
    // With year 2024, no month and day 15, a lower bound becomes 20240015 and an upper bound
    // 20249915, so each real month falls between the two.
    const char16_t fill = upper ? u'9' : u'0';
    // The order year, month, day and the fixed widths have to match what getDateCompareString
    // returns. With four-digit years the numbers then sort as the dates do: 20240305 is below
    // 20241201.
    return fitDigits(date.Year, yearSize == YS_FourDigits ? 4 : 2, fill) + fitDigits(date.Month, 2, fill)
        + fitDigits(date.Day, 2, fill);
}

// The conditions joined with " | ", each in parentheses when there are several.
KV::CUnicodeString joinConditions(const KV::CArray<KV::CUnicodeString>& conditions)
{
    KV::CUnicodeString joined;
    // Conditions A and B give "(A) | (B)", a lone A stays bare, and an empty array gives an empty
    // text. Each condition must be non-empty, or the joined expression would not parse; the
    // callers assert that each span has a bound.
    const bool bracket = conditions.Size() > 1;
    for (int i = 0; i < conditions.Size(); ++i) {
        if (i > 0) {
            joined += u" | ";
        }
        joined += bracket ? KV::CUnicodeString(u"(") + conditions[i] + KV::CUnicodeString(u")") : conditions[i];
    }
    return joined;
}

} // namespace

// The validate element stays owned by the unique_ptr while its children are added, so an error
// raised by the pattern parser frees the half-built tree. Without patterns the message element is
// still written, but empty.
std::unique_ptr<CXmlElement> WriteEntryValidate(bool required, const CPatternRuleDef* patterns)
{
    std::unique_ptr<CXmlElement> validate = newValidate(required);
    if (patterns != nullptr) {
        addScript(validate.get(), MakePatternScript(patterns));
    }
    CXmlElement* message = addElement(validate.get(), u"message");
    if (patterns != nullptr) {
        addMessageText(message, u"scriptTest", patterns->GetErrorMessage());
    }
    return validate;
}

std::unique_ptr<CXmlElement> WriteNumericValidate(bool required, const CSpanRuleDef* spans)
{
    std::unique_ptr<CXmlElement> validate = newValidate(required);
    // The script and its error message both depend on the same null check. MakeSpanScript asserts
    // that it gets a definition, so a field without spans must not reach it.
    if (spans != nullptr) {
        addScript(validate.get(), MakeSpanScript(spans));
    }
    CXmlElement* message = addElement(validate.get(), u"message");
    if (spans != nullptr) {
        addMessageText(message, u"scriptTest", spans->GetErrorMessage());
    }
    return validate;
}

std::unique_ptr<CXmlElement> WriteListValidate()
{
    return newValidate(true);
}

std::unique_ptr<CXmlElement> WriteDateValidate(bool required, const CDateSpanRuleDef* spans,
    const KV::CUnicodeString& separator, int dateFormat, int yearSize)
{
    std::unique_ptr<CXmlElement> validate = newValidate(required);
    validate->SetAttribute(u"formatTest", KV::CUnicodeString(u"error"));
    // The format test and the error message share this picture. MakeDateSpanScript builds its own
    // from the same three settings, so a value that passes the format test splits into the parts
    // the script expects.
    const KV::CUnicodeString picture = MakeXfaDatePicture(yearSize, separator, dateFormat);
    addElement(validate.get(), u"picture")->SetText(picture);
    if (spans != nullptr) {
        addScript(validate.get(), MakeDateSpanScript(spans, separator, dateFormat, yearSize));
    }
    CXmlElement* message = addElement(validate.get(), u"message");
    // The user sees the expected picture, such as DD.MM.YYYY, in place of the message's parameter.
    addMessageText(message, u"formatTest",
        KV::SubstParam(KV::MessageText("MSG_VM_PDF_FORM_SCRIPT_TEST_MESSAGE_DATE_HAS_WRONG_FORMAT"), picture));
    if (spans != nullptr) {
        addMessageText(message, u"scriptTest", spans->GetErrorMessage());
    }
    return validate;
}

// getDateCompareString recognises the parts of a date by these same capital tokens, so they can't
// be changed here alone.
KV::CUnicodeString MakeXfaDatePicture(int yearSize, const KV::CUnicodeString& separator, int dateFormat)
{
    KV::CUnicodeString year;
    if (yearSize == YS_TwoDigits) {
        year = KV::CUnicodeString(u"YY");
    } else if (yearSize == YS_FourDigits) {
        year = KV::CUnicodeString(u"YYYY");
    }
    return MakeDateFormatText(separator, KV::CUnicodeString(u"DD"), KV::CUnicodeString(u"MM"), year, dateFormat);
}

// One pass over the patterns fills two texts, the declarations and the condition. The condition
// goes last because it uses all the variables and because the value of a script's last expression
// is the result of the test. Two patterns end in "compareValue0 | compareValue1", so matching
// either one is enough.
KV::CUnicodeString MakePatternScript(const CPatternRuleDef* patterns)
{
    KV_ASSERT(patterns != nullptr);
    const KV::CArray<KV::CUnicodeString>& items = patterns->Items().GetArray();
    KV::CUnicodeString script;
    KV::CUnicodeString condition;
    CXfaRuleRegExpCompilerCallback callback;
    for (int i = 0; i < items.Size(); ++i) {
        CQuorixRegExpParser parser(items[i], &callback);
        // The term tree has to stay alive until GetPattern has walked it, hence the named owner
        // instead of a temporary.
        const std::unique_ptr<CRegExpTerm> root = parser.Parse();
        // GetPattern escapes the text for the inside of a string literal.
        const KV::CUnicodeString pattern = CJSRegExpPatternConstructor(root.get()).GetPattern();
        script += u"\nvar ";
        script += compareVariable(i);
        script += u" = functions.isStringMatchPattern(this.rawValue, \"";
        script += pattern;
        script += u"\");";
        if (i > 0) {
            condition += u" | ";
        }
        condition += compareVariable(i);
    }
    return script + KV::CUnicodeString(u"\n") + condition + KV::CUnicodeString(u"\n");
}

KV::CUnicodeString MakeSpanScript(const CSpanRuleDef* spans)
{
    KV_ASSERT(spans != nullptr);
    const KV::CArray<CSpan>& items = spans->Items().GetArray();
    KV::CArray<KV::CUnicodeString> conditions;
    for (int i = 0; i < items.Size(); ++i) {
        const CSpan span = items[i].GetOrdered();
        // This also guarantees that the condition built below is never empty, which joinConditions
        // relies on.
        KV_ASSERT(span.MinIsSet || span.MaxIsSet);
        KV::CUnicodeString condition;
        if (span.MinIsSet) {
            condition += u"this.rawValue >= ";
            condition += FormatSpanNumber(span.MinValue);
        }
        // Comparisons bind tighter than "&" in JavaScript, so the two bounds need no parentheses
        // of their own. A span with only a lower bound of 10 gives "this.rawValue >= 10" and no
        // "&".
        if (span.MinIsSet && span.MaxIsSet) {
            condition += u" & ";
        }
        if (span.MaxIsSet) {
            condition += u"this.rawValue <= ";
            condition += FormatSpanNumber(span.MaxValue);
        }
        conditions.Add(condition);
    }
    return KV::CUnicodeString(u"\n") + joinConditions(conditions) + KV::CUnicodeString(u"\n");
}

KV::CUnicodeString MakeDateSpanScript(const CDateSpanRuleDef* spans, const KV::CUnicodeString& separator,
    int dateFormat, int yearSize)
{
    KV_ASSERT(spans != nullptr);
    const KV::CArray<CDateSpan>& items = spans->Items().GetArray();
    // Picture and separator are the same for all spans, so they are escaped once, ahead of the
    // loop.
    const KV::CUnicodeString picture = EscapeJSStringText(MakeXfaDatePicture(yearSize, separator, dateFormat));
    const KV::CUnicodeString quotedSeparator = EscapeJSStringText(separator);
    KV::CUnicodeString script;
    KV::CArray<KV::CUnicodeString> conditions;
    for (int i = 0; i < items.Size(); ++i) {
        const CDateSpan span = items[i].GetOrdered();
        const bool from = span.MinValue.IsSet();
        const bool to = span.MaxValue.IsSet();
        KV_ASSERT(from || to);
        const KV::CUnicodeString variable = compareVariable(i);
        script += u"\nvar ";
        script += variable;
        // The formatted value is used, not the raw one, because the function splits the text by
        // the picture's separator and needs the parts in the picture's order.
        script += u" = functions.getDateCompareString(this.formattedValue, \"";
        script += picture;
        script += u"\", \"";
        script += quotedSeparator;
        script += u"\");";
        KV::CUnicodeString condition;
        if (from) {
            // The function returns a string, but the number on the right makes JavaScript compare
            // numerically. A span from 15 January to 30 June 2024 gives "compareValue0 >= 20240115
            // & compareValue0 <= 20240630".
            condition += variable + KV::CUnicodeString(u" >= ") + compareNumber(span.MinValue, yearSize, false);
        }
        if (from && to) {
            condition += u" & ";
        }
        if (to) {
            condition += variable + KV::CUnicodeString(u" <= ") + compareNumber(span.MaxValue, yearSize, true);
        }
        conditions.Add(condition);
    }
    return script + KV::CUnicodeString(u"\n") + joinConditions(conditions) + KV::CUnicodeString(u"\n");
}

// getDateCompareString splits value and picture alike and reorders the parts: "05.03.2024" with
// DD.MM.YYYY gives "20240305". A two-digit year gets "00" in front, so "05.03.24" gives
// "00240305", which compares as 240305. "YYYY" has to be tested before "YY", since a four-letter
// part also starts with "YY".
KV::CUnicodeString MakeXfaFunctionsScript()
{
    // Written into the template unescaped: the loop's "<" stands as "&lt;".
    static const char16_t text[] =
        u"\n\t<script name=\"functions\" contentType=\"application/x-javascript\">\n"
        u"\t\tfunction getDateCompareString(dateValue, dateFormat, separator)\n"
        u"\t\t{\n"
        u"\t\t\tvar valueParts = new String(dateValue).split(separator);\n"
        u"\t\t\tvar formatParts = new String(dateFormat).split(separator);\n"
        u"\t\t\tvar day = \"\";\n"
        u"\t\t\tvar month = \"\";\n"
        u"\t\t\tvar year = \"\";\n"
        u"\t\t\tfor (var i = 0; i &lt; 3; i++)\n"
        u"\t\t\t{\n"
        u"\t\t\t\tif (formatParts[i].indexOf(\"DD\") == 0)\n"
        u"\t\t\t\t\tday = valueParts[i];\n"
        u"\t\t\t\telse if (formatParts[i].indexOf(\"MM\") == 0)\n"
        u"\t\t\t\t\tmonth = valueParts[i];\n"
        u"\t\t\t\telse if (formatParts[i].indexOf(\"YYYY\") == 0)\n"
        u"\t\t\t\t\tyear = valueParts[i];\n"
        u"\t\t\t\telse if (formatParts[i].indexOf(\"YY\") == 0)\n"
        u"\t\t\t\t\tyear = \"00\" + valueParts[i];\n"
        u"\t\t\t}\n"
        u"\t\t\treturn year + month + day;\n"
        u"\t\t}\n"
        u"\t\tfunction isStringMatchPattern(string, pattern)\n"
        u"\t\t{\n"
        u"\t\t\tvar expression = new RegExp(\"^\" + pattern + \"$\", \"\");\n"
        u"\t\t\treturn expression.test(string);\n"
        u"\t\t}\n"
        u"\t</script>\n"
        u"\t";
    return KV::CUnicodeString(text);
}
