#pragma once
// The validation of the XFA form's fields: the "validate" elements of the
// template, their JavaScript script tests and the "functions" script object
// the scripts call.
//
// A required field gets nullTest="error"; a date field always gets a format
// test with its date picture (an empty value passes it); a pattern rule (text
// entry fields), a span rule (decimal fields) and a date-span rule (date
// fields) become a script test. List rules give no script: a list field's
// validate carries the null test alone.
//
// Script texts end their lines with LF. They are element texts and reach the
// XML escaped like any text; the script object alone is ready markup (its
// "<" written "&lt;") and goes into the template unescaped. Every text put
// between the double quotes of a JavaScript string (patterns, pictures,
// separators) is escaped for it, so no rule can end the string or add code.
//
// Compare variables are "compareValue" and the pattern's or span's index in
// its definition. Tests combine with the bitwise " & " and " | " of their
// boolean parts; a non-zero result passes.
#include "kv/String.h"

#include <memory>

class CXmlElement;
class CPatternRuleDef;
class CSpanRuleDef;
class CDateSpanRuleDef;

// The validate element of a text entry field: nullTest when required; the
// script of the patterns when there is a definition; then the message, which
// holds the definition's error message as the "scriptTest" text, or nothing.
std::unique_ptr<CXmlElement> WriteEntryValidate(bool required, const CPatternRuleDef* patterns);
// The same for a decimal field and its spans.
std::unique_ptr<CXmlElement> WriteNumericValidate(bool required, const CSpanRuleDef* spans);
// The validate element of a required list field: nullTest alone.
std::unique_ptr<CXmlElement> WriteListValidate();
// The validate element of a date field: nullTest when required, the format
// test with the date picture, the script of the date spans when there is a
// definition, and the message with the "formatTest" text and, with a
// definition, its error message as the "scriptTest" text.
std::unique_ptr<CXmlElement> WriteDateValidate(bool required, const CDateSpanRuleDef* spans,
    const KV::CUnicodeString& separator, int dateFormat, int yearSize);

// "DD", "MM" and "YY" (year size 0), "YYYY" (year size 1) or nothing (any
// other size), joined with the separator in the date format's order (0 day
// month year, 1 month day year, 2 year month day; another is an internal
// error): DD.MM.YYYY, YY-MM-DD.
KV::CUnicodeString MakeXfaDatePicture(int yearSize, const KV::CUnicodeString& separator, int dateFormat);

// LF, then per pattern "var compareValue<i> =
// functions.isStringMatchPattern(this.rawValue, "<JavaScript pattern>");" and
// LF, then the variables joined with " | " and LF. A pattern the parser
// refuses raises its error; a null definition is an internal error.
KV::CUnicodeString MakePatternScript(const CPatternRuleDef* patterns);
// LF, the spans' conditions on this.rawValue joined with " | " (each in
// parentheses when there are several), LF. A span without bounds or a null
// definition is an internal error.
KV::CUnicodeString MakeSpanScript(const CSpanRuleDef* spans);
// LF, then per date span a line that declares its compare variable from
// this.formattedValue by functions.getDateCompareString with the date picture
// and the separator, then the conditions against year-month-day numbers
// joined with " | ", LF. A date span without any value or a null definition
// is an internal error.
KV::CUnicodeString MakeDateSpanScript(const CDateSpanRuleDef* spans, const KV::CUnicodeString& separator,
    int dateFormat, int yearSize);

// The text of the template's "variables" element: the script object
// "functions" with getDateCompareString and isStringMatchPattern.
KV::CUnicodeString MakeXfaFunctionsScript();
