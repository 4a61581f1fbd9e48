// Rule definition items, dates and times of the XML form description (see
// XvmRuleDefs.h).
#include "FormFile/Xvm/XvmRuleDefs.h"

#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"

#include "kv/Errors.h"

using KV::CUnicodeString;

// Builds XML element trees for dates, times and the items of rule definitions. The span, list and
// pattern writers append to a parent the caller supplies, while the two date writers return a
// detached element that the caller must attach or let go. Both kinds end in the small child
// helpers, which hang a new element on its parent before filling it and return a pointer for
// further use, not for deletion.
CXmlElement* AddXmlTextChild(CXmlElement* parent, const CUnicodeString& name, const CUnicodeString& text)
{
    KV_ASSERT(parent != nullptr);
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    child->SetText(text);
    return child;
}

CXmlElement* AddXmlIntChild(CXmlElement* parent, const CUnicodeString& name, long long value)
{
    return AddXmlTextChild(parent, name, KV::UnicodeStr(value));
}

// Calls with a u"..." literal pick this overload by exact match, so no CUnicodeString is built for
// the name at the call.
CXmlElement* AddXmlTextChild(CXmlElement* parent, const char16_t* name, const CUnicodeString& text)
{
    KV_ASSERT(parent != nullptr);
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    child->SetText(text);
    return child;
}

CXmlElement* AddXmlIntChild(CXmlElement* parent, const char16_t* name, long long value)
{
    // Numbers under literal names get their text from XmlNumberText, those under CUnicodeString
    // names from KV::UnicodeStr; a change of number format has to consider both.
    return AddXmlTextChild(parent, name, XmlNumberText(value));
}

std::unique_ptr<CXmlElement> WriteDateXml(const CUnicodeString& name, const CRuleDate& date)
{
    auto element = std::make_unique<CXmlElement>(name);
    AddXmlIntChild(element.get(), u"Year", date.Year);
    AddXmlIntChild(element.get(), u"Month", date.Month);
    AddXmlIntChild(element.get(), u"Day", date.Day);
    return element;
}

// Writes the same eight child names that CXVMReader::ReadDateTime looks up, so a renamed child
// must change there too.
std::unique_ptr<CXmlElement> WriteDateTimeXml(const CUnicodeString& name, const KV::CTime& time)
{
    auto element = std::make_unique<CXmlElement>(name);
    AddXmlIntChild(element.get(), u"Year", time.GetYear());
    AddXmlIntChild(element.get(), u"Month", time.GetMonth());
    AddXmlIntChild(element.get(), u"Day", time.GetDay());
    AddXmlIntChild(element.get(), u"Hour", time.GetHour());
    AddXmlIntChild(element.get(), u"Minute", time.GetMinute());
    AddXmlIntChild(element.get(), u"Second", time.GetSecond());
    AddXmlIntChild(element.get(), u"Millisecond", time.GetMillisecond());
    // Not the remainder after Millisecond: the reader takes this as the microsecond of the whole
    // second, 0 to 999999, and only range-checks Millisecond. For 0.123456 s it expects 123 and
    // 123456.
    AddXmlIntChild(element.get(), u"Microsecond", time.GetMicrosecond());
    return element;
}

// Two spans give two Item elements in list order; an empty definition adds nothing to the parent.
void WriteDateSpanItems(CXmlElement* parent, const CDateSpanRuleDef* definition)
{
    KV_ASSERT(parent != nullptr && definition != nullptr);
    const auto& spans = definition->Items();
    for (int i = 0; i < spans.GetCount(); ++i) {
        auto* item = new CXmlElement(u"Item");
        parent->AddChild(item);
        // release() hands the element over to the tree; otherwise the temporary unique_ptr would
        // delete it at the end of the statement.
        item->AddChild(WriteDateXml(u"MinValue", spans[i].MinValue).release());
        item->AddChild(WriteDateXml(u"MaxValue", spans[i].MaxValue).release());
    }
}

void WriteSpanItems(CXmlElement* parent, const CSpanRuleDef* definition)
{
    KV_ASSERT(parent != nullptr && definition != nullptr);
    const auto& spans = definition->Items();
    for (int i = 0; i < spans.GetCount(); ++i) {
        auto* item = new CXmlElement(u"Item");
        parent->AddChild(item);
        // The bounds are turned into text directly, since AddXmlIntChild would first convert them
        // to long long.
        AddXmlTextChild(item, u"MinValue", KV::UnicodeStr(spans[i].MinValue));
        AddXmlTextChild(item, u"MaxValue", KV::UnicodeStr(spans[i].MaxValue));
    }
}

namespace {

// Shared by list and pattern rules, so a change here alters both. Order, duplicates and empty
// strings are kept, one Item for each entry.
void writeTextItems(const CModelArray<CUnicodeString>& items, CXmlElement* parent)
{
    for (int i = 0; i < items.GetCount(); ++i) {
        AddXmlTextChild(parent, u"Item", items[i]);
    }
}

} // namespace

void WriteListItems(const CListRuleDef* definition, CXmlElement* parent)
{
    KV_ASSERT(parent != nullptr && definition != nullptr);
    writeTextItems(definition->Items(), parent);
}

void WritePatternItems(const CPatternRuleDef* definition, CXmlElement* parent)
{
    KV_ASSERT(parent != nullptr && definition != nullptr);
    writeTextItems(definition->Items(), parent);
}
