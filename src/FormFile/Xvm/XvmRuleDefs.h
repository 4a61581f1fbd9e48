#pragma once
// The element writers of the XML form description for the class-specific
// items of rule definitions and for dates and times. Each "Item" of a
// definition is one entry of its list, in list order; a definition with an
// empty list gets no "Item". Numbers are decimal texts; real numbers are the
// foundation library's round-trip text of a double. A null definition or
// parent is an internal error.
#include "Shared/XmlElement.h"
#include "Rules/Spans.h"

#include "kv/String.h"
#include "kv/Time.h"

#include <memory>

class CDateSpanRuleDef;
class CSpanRuleDef;
class CListRuleDef;
class CPatternRuleDef;

// Per range: "Item" with "MinValue" and "MaxValue", each a date (WriteDateXml).
void WriteDateSpanItems(CXmlElement* parent, const CDateSpanRuleDef* definition);
// Per range: "Item" with the texts "MinValue" and "MaxValue". An unset end
// holds -1, and is written as -1 like a set end of -1.
void WriteSpanItems(CXmlElement* parent, const CSpanRuleDef* definition);
// Per entry: "Item" whose text is the entry.
void WriteListItems(const CListRuleDef* definition, CXmlElement* parent);
void WritePatternItems(const CPatternRuleDef* definition, CXmlElement* parent);
// The element of that name with "Year", "Month", "Day" (-1 written as it is).
std::unique_ptr<CXmlElement> WriteDateXml(const KV::CUnicodeString& name, const CRuleDate& date);
// The element of that name with "Year", "Month", "Day", "Hour", "Minute",
// "Second", "Millisecond", "Microsecond" of the time (months from 1).
std::unique_ptr<CXmlElement> WriteDateTimeXml(const KV::CUnicodeString& name, const KV::CTime& time);

// A new child of that name holding the text; answers the child.
CXmlElement* AddXmlTextChild(CXmlElement* parent, const KV::CUnicodeString& name, const KV::CUnicodeString& text);
CXmlElement* AddXmlIntChild(CXmlElement* parent, const KV::CUnicodeString& name, long long value);
// The same for a name that stays unchanged while the program runs (a literal).
CXmlElement* AddXmlTextChild(CXmlElement* parent, const char16_t* name, const KV::CUnicodeString& text);
CXmlElement* AddXmlIntChild(CXmlElement* parent, const char16_t* name, long long value);
