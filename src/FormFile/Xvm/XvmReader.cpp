// The XML form description reader: loading, versions, element access, the
// order of ReadForm and the rule definitions (see XvmReader.h). Pages and
// shared block parts are in XvmReaderPages.cpp, the block kinds in
// XvmReaderBlocks.cpp.
#include "FormFile/Xvm/XvmReader.h"

#include "FormFile/FormFile.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/UserMessages.h"
#include "Shared/XMLTools.h"

#include "kv/Errors.h"
#include "win/WinUser.h"

#include <cmath>
#include <optional>

using KV::CUnicodeString;

namespace {

// Loads an XVM document, checks its format and creator versions, and fills an empty form from it.
// Open has to succeed before ReadForm, which takes the data model first, then the rule
// definitions, the pages and the form identifier. The element and attribute getters raise an error
// that names the tag or attribute when something required is missing or malformed, which ends the
// reading. Problems that can be survived go through AddWarning instead and are shown together once
// the form is complete.
const KV::CError errXvmCantLoad("ERR_CANT_LOAD_XVM_FILE");
const KV::CError errXvmVersion("ERR_SH_XML_INCORRECT_XVM_VERSION");
const KV::CError errXvmNoTag("ERR_XML_CANT_FIND_TAG");
const KV::CError errXvmNoAttribute("ERR_XML_CANT_FIND_ATTRIBUTE");
const KV::CError errXvmTagValue("ERR_XML_INVALID_TAG_VALUE");
const KV::CError errXvmAttributeValue("ERR_XML_INVALID_ATTRIBUTE_VALUE");

// One question for each outcome of CheckCreatorVersion: no usable version, an older one and a
// newer one.
const KV::CMessage msgXvmOtherCreator("MSG_VM_XVM_OTHER_CREATOR_VERSION_WARNING");
const KV::CMessage msgXvmPrevCreator("MSG_VM_XVM_PREV_CREATOR_VERSION_WARNING");
const KV::CMessage msgXvmNextCreator("MSG_VM_XVM_NEXT_CREATOR_VERSION_WARNING");
const KV::CMessage msgXvmReadWarnings("MSG_VM_XVM_READ_WARNINGS");
const KV::CMessage msgXvmSchemaRefused("MSG_VM_XVM_SCHEMA_REFUSED");
const KV::CMessage msgXvmUnknownRuleClass("MSG_VM_XVM_UNKNOWN_RULE_CLASS");

// The versions of the format the reader accepts, compared as exact strings.
const char16_t* const xvmAcceptedVersions[] = {u"1.0", u"2.0", u"2.1", u"2.5"};
// The creator version of this program, held as text as the format writes it.
const char16_t* const xvmCurrentCreatorVersion = u"10.0";

// A hexadecimal 32-bit value, with or without "0x".
bool parseXvmHex(const CUnicodeString& text, unsigned long& value)
{
    CUnicodeString digits = text;
    digits.Trim();
    // Only a prefix with something after it is removed, so "0xFF" becomes "FF" and gives 255,
    // while a bare "0x" keeps its two characters.
    if (digits.Length() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits = digits.Mid(2);
    }
    // Tested after the prefix is gone, so "0x-1" is refused just like "-1".
    if (digits.IsEmpty() || digits[0] == u'-' || digits[0] == u'+') {
        return false;
    }
    // Parsed in 64 bits so that FFFFFFFF fits and 100000000 is seen as too large instead of
    // wrapping round to 0.
    long long parsed = 0;
    if (!KV::Value(digits, parsed, 16) || parsed < 0 || parsed > 0xFFFFFFFFLL) {
        return false;
    }
    value = static_cast<unsigned long>(parsed);
    return true;
}

// A finite double: infinities and NaN are no numbers of the format.
bool parseXvmDouble(const CUnicodeString& text, double& value)
{
    double parsed = 0;
    if (!KV::Value(text, parsed) || !std::isfinite(parsed)) {
        return false;
    }
    // Written only on success; a refused text leaves the caller's variable as it was.
    value = parsed;
    return true;
}

std::unique_ptr<IXVMReader> createXvmFileReader()
{
    return std::make_unique<CXVMReader>();
}

} // namespace

// Registers the function that makes readers, not a reader. Each call of it gives a new object, so
// the loaded document and the gathered warnings are not shared between readings.
void RegisterXvmFileReader()
{
    RegisterXVMReader(&createXvmFileReader);
}

CXVMReader::CXVMReader() = default;
CXVMReader::~CXVMReader() = default;

// Loading -----------------------------------------------------------------------------------

bool CXVMReader::Open(const CUnicodeString& path, bool confirmCreator)
{
    // Running out of memory is passed on unchanged, because it says nothing about the file. Any
    // other KV exception becomes the one loading error, with the path and the original message.
    try {
        document.LoadFile(path);
    } catch (const KV::CMemoryException&) {
        throw;
    } catch (const KV::CException& error) {
        // Missing, unreadable, not well-formed or holding a document type
        // declaration: the file cannot be loaded; the reason goes along.
        KV::GenerateCheck(errXvmCantLoad, path, error.MessageText());
    }
    const CXmlDomNode root = FindChildElement(document.GetDocumentNode(), u"XVM", true);
    const CUnicodeString version = GetAttributeText(root, u"Version");
    // The comparison is between texts, so "2" or "2.50" is refused although "2.0" and "2.5" are
    // accepted.
    bool accepted = false;
    for (const char16_t* known : xvmAcceptedVersions) {
        accepted = accepted || version == CUnicodeString(known);
    }
    if (!accepted) {
        KV::GenerateCheck(errXvmVersion, version);
    }
    // False means that the user declined; an unusable file raises an error instead. Without
    // confirmCreator no question is asked.
    return !confirmCreator || CheckCreatorVersion(root);
}

bool CXVMReader::CheckCreatorVersion(const CXmlDomNode& root) const
{
    double current = 0;
    KV_ASSERT(parseXvmDouble(xvmCurrentCreatorVersion, current));
    // Stays empty when the attribute is missing and also when its text is not a finite number.
    // Both lead to the question about another creator.
    std::optional<double> fileVersion;
    CUnicodeString text;
    double parsed = 0;
    if (root.GetAttribute(u"CreatedByVersion", text) && parseXvmDouble(text, parsed)) {
        fileVersion = parsed;
    }
    // Yes is the starting answer, so a file of exactly the current version is accepted without a
    // question. The versions are compared as numbers: 9.5 is older than 10.0, though it would sort
    // after it as text.
    int answer = IDYES;
    if (!fileVersion) {
        answer = ShowMessageBox(msgXvmOtherCreator, MB_YESNO);
    } else if (*fileVersion < current) {
        answer = ShowMessageBox(msgXvmPrevCreator, MB_YESNO, KV::UnicodeStr(*fileVersion));
    } else if (*fileVersion > current) {
        answer = ShowMessageBox(msgXvmNextCreator, MB_YESNO, KV::UnicodeStr(*fileVersion));
    }
    return answer == IDYES;
}

void CXVMReader::ReadForm(CFormFile* formFile)
{
    // The form must have no pages, because the pages below are inserted from index 0 and fetched
    // by the same index.
    KV_ASSERT(formFile != nullptr && formFile->GetPageCount() == 0 && document.IsLoaded());
    form = formFile;
    const CXmlDomNode root = FindChildElement(document.GetDocumentNode(), u"XVM", true);
    const CXmlDomNode formElement = FindChildElement(root, u"Form", true);
    // At least one page is required. All three lookups come before the first change to the form's
    // contents, so a file without these elements fails while the form is still empty.
    const CXmlDomNodeList pageElements = FindChildElements(formElement, u"Page", true);

    // The data model first, so that blocks can bind to its fields. A refused
    // schema does not end the reading: the blocks get new fields at the end.
    CDocumentModel* model = form->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    std::optional<KV::CCheckException> refusal;
    // A refused schema comes back through the optional and becomes a warning with its reason. The
    // returned flag is kept in the reader, as it decides after the pages whether the blocks get
    // new fields.
    schemaLoaded = model->LoadFromXmlSchema(&document, &refusal);
    if (refusal) {
        AddWarning(KV::SubstParam(msgXvmSchemaRefused.UnicodeStr(), refusal->MessageText()));
    }

    ReadRuleDefs(formElement, form->GetRuleDefs());

    for (int i = 0; i < pageElements.GetLength(); ++i) {
        // Each page is inserted at its position in the file and filled at once, so the page order
        // matches the order of the elements.
        form->InsertPage(i, true);
        ReadPage(form->GetPage(i), pageElements.GetItem(i), model);
    }

    // The attribute itself must be present, but it may be empty, in which case the form keeps the
    // identifier it has.
    const CUnicodeString formId = GetAttributeIdentifier(formElement, u"FormDefId");
    if (!formId.IsEmpty()) {
        form->SetFormId(formId);
    }
    // Has to wait until all pages are read, since it goes over the blocks of the whole form.
    if (!schemaLoaded) {
        CreateFieldsForAllBlocks(form->GetPages(), form);
    }
    // Comes last so that warnings from every step appear in one message. An error raised earlier
    // leaves this call unreached.
    ShowWarnings();
}

// The set filters out repeats and the vector keeps the order of first appearance. Ten rules of the
// same unknown class therefore give one line.
void CXVMReader::AddWarning(const CUnicodeString& text)
{
    const std::u16string key(text.Ptr(), static_cast<std::size_t>(text.Length()));
    if (warned.insert(key).second) {
        warnings.push_back(text);
    }
}

void CXVMReader::ShowWarnings()
{
    if (warnings.empty()) {
        return;
    }
    CUnicodeString text = msgXvmReadWarnings.UnicodeStr();
    for (const CUnicodeString& warning : warnings) {
        text += u"\n";
        text += warning;
    }
    // The text is already complete, so both containers are emptied before the message appears.
    // They must be cleared together: a key left in the set would suppress the same warning later.
    warnings.clear();
    warned.clear();
    ShowWarning(text);
}

// Element access ------------------------------------------------------------------------------

CXmlDomNode CXVMReader::FindChildElement(const CXmlDomNode& element, const CUnicodeString& name, bool required)
{
    KV_ASSERT(!element.IsNull());
    // Takes the first match when there are several. A null node reaches the caller only if the
    // element was not required.
    CXmlDomNode child = element.SelectSingleNode(name);
    if (child.IsNull() && required) {
        KV::GenerateCheck(errXvmNoTag, name);
    }
    return child;
}

CXmlDomNodeList CXVMReader::FindChildElements(const CXmlDomNode& element, const CUnicodeString& name, bool required)
{
    KV_ASSERT(!element.IsNull());
    // For an optional name an empty list is returned, so the callers' loops simply do not run.
    CXmlDomNodeList children = element.SelectNodes(name);
    if (children.IsEmpty() && required) {
        KV::GenerateCheck(errXvmNoTag, name);
    }
    return children;
}

CUnicodeString CXVMReader::GetElementText(const CXmlDomNode& element)
{
    KV_ASSERT(!element.IsNull());
    // Text that cannot be read counts as empty, and the caller judges whether empty is acceptable.
    // Running out of memory is not hidden that way.
    try {
        return element.GetText();
    } catch (const KV::CMemoryException&) {
        throw;
    } catch (const KV::CException&) {
        return CUnicodeString();
    }
}

CUnicodeString CXVMReader::GetChildText(const CXmlDomNode& element, const CUnicodeString& name)
{
    // A missing child is an error, whereas a child without text gives an empty string.
    return GetElementText(FindChildElement(element, name, true));
}

int CXVMReader::GetChildInt(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetChildText(element, name);
    int value = 0;
    // The error carries both the element's name and the text found, so that the user can locate
    // the bad value in the file.
    if (!KV::Value(text, value)) {
        KV::GenerateCheck(errXvmTagValue, name, text);
    }
    return value;
}

double CXVMReader::GetChildDouble(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetChildText(element, name);
    double value = 0;
    // Goes through parseXvmDouble, so infinity and NaN are reported as invalid values just like
    // text that is no number.
    if (!parseXvmDouble(text, value)) {
        KV::GenerateCheck(errXvmTagValue, name, text);
    }
    return value;
}

unsigned long CXVMReader::GetChildHex(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetChildText(element, name);
    unsigned long value = 0;
    if (!parseXvmHex(text, value)) {
        KV::GenerateCheck(errXvmTagValue, name, text);
    }
    return value;
}

bool CXVMReader::GetChildBool(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetChildText(element, name);
    bool value = false;
    if (!ParseXmlBool(text, value)) {
        KV::GenerateCheck(errXvmTagValue, name, text);
    }
    return value;
}

bool CXVMReader::HasChildElement(const CXmlDomNode& element, const CUnicodeString& name)
{
    return !FindChildElement(element, name, false).IsNull();
}

bool CXVMReader::HasAttribute(const CXmlDomNode& element, const CUnicodeString& name)
{
    KV_ASSERT(!element.IsNull());
    return element.HasAttribute(name);
}

CUnicodeString CXVMReader::GetAttributeText(const CXmlDomNode& element, const CUnicodeString& name)
{
    KV_ASSERT(!element.IsNull());
    CUnicodeString value;
    // Only absence is an error here. An attribute present with an empty value is returned as
    // empty, which GetAttributeIdentifier depends on.
    if (!element.GetAttribute(name, value)) {
        KV::GenerateCheck(errXvmNoAttribute, name);
    }
    return value;
}

CUnicodeString CXVMReader::GetAttributeIdentifier(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString value = GetAttributeText(element, name);
    if (value.IsEmpty()) {
        return value;
    }
    // The identifier is the value's last 12 characters (a check digit may
    // stand before them) and must be 12 digits: any other text is damage,
    // refused here rather than left to stop every export at the barcode.
    const CUnicodeString identifier = value.Length() > 12 ? value.Right(12) : value;
    // A 13-character "5123456789012" has been cut to "123456789012" by now, while a shorter value
    // arrives whole and fails the test. The error shows the full value from the file, not the cut
    // one.
    if (!IsFormIdText(identifier)) {
        KV::GenerateCheck(errXvmAttributeValue, name, value);
    }
    return identifier;
}

int CXVMReader::GetAttributeInt(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetAttributeText(element, name);
    int value = 0;
    if (!KV::Value(text, value)) {
        KV::GenerateCheck(errXvmAttributeValue, name, text);
    }
    return value;
}

unsigned long CXVMReader::GetAttributeHex(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetAttributeText(element, name);
    unsigned long value = 0;
    if (!parseXvmHex(text, value)) {
        KV::GenerateCheck(errXvmAttributeValue, name, text);
    }
    return value;
}

bool CXVMReader::GetAttributeBool(const CXmlDomNode& element, const CUnicodeString& name)
{
    const CUnicodeString text = GetAttributeText(element, name);
    bool value = false;
    if (!ParseXmlBool(text, value)) {
        KV::GenerateCheck(errXvmAttributeValue, name, text);
    }
    return value;
}

// Rule definitions and dates ------------------------------------------------------------------

void CXVMReader::ReadRuleDefs(const CXmlDomNode& formElement, CRuleDefs* definitions)
{
    KV_ASSERT(definitions != nullptr);
    // Cleared before the list is looked for, so a file without rule definitions leaves the form
    // with none and not with those it had before.
    definitions->RemoveAll();
    const CXmlDomNode list = FindChildElement(formElement, u"RuleDefs", false);
    if (list.IsNull()) {
        return;
    }
    // The smart pointer holds the registry for the whole loop, in which class descriptions
    // obtained from it are used as plain pointers.
    const KV::CPtr<IRulesSupport> registry = GetRulesSupport();
    const CXmlDomNodeList elements = FindChildElements(list, u"RuleDef", false);
    for (int i = 0; i < elements.GetLength(); ++i) {
        const CXmlDomNode element = elements.GetItem(i);
        const CUnicodeString className = GetAttributeText(element, u"ClassName");
        IRuleClassInfo* description = registry->Find(className);
        // A class the registry does not know costs only this definition: it is skipped with a
        // warning and the remaining ones are read.
        if (description == nullptr) {
            AddWarning(KV::SubstParam(msgXvmUnknownRuleClass.UnicodeStr(), className));
            continue;
        }
        // The display name serves only as a first name; ReadRuleDef replaces it with the one
        // stored in the file.
        CRuleDef* definition = definitions->Add(description, description->GetDisplayName());
        ReadRuleDef(element, definition);
    }
}

void CXVMReader::ReadRuleDef(const CXmlDomNode& element, CRuleDef* definition)
{
    KV_ASSERT(definition != nullptr);
    // These three attributes are required for every class, and a missing one ends the reading with
    // an error.
    definition->SetName(GetAttributeText(element, u"Name"));
    definition->SetErrorMessage(GetAttributeText(element, u"ErrorMessage"));
    definition->SetEnabled(GetAttributeBool(element, u"IsEnabled"));
    // The first cast that succeeds chooses the item reader. A definition matching none of the four
    // classes keeps just the common attributes, without a warning.
    if (dynamic_cast<CDateSpanRuleDef*>(definition) != nullptr) {
        ReadDateSpanItems(element, definition);
    } else if (dynamic_cast<CSpanRuleDef*>(definition) != nullptr) {
        ReadSpanItems(element, definition);
    } else if (dynamic_cast<CListRuleDef*>(definition) != nullptr) {
        ReadListItems(element, definition);
    } else if (dynamic_cast<CPatternRuleDef*>(definition) != nullptr) {
        ReadPatternItems(element, definition);
    }
}

// The class readers take a definition without "Item" as one with an empty
// list: the writer writes no "Item" for it, and refusing it (as the format's
// first reader did) lost the whole form on a round trip.

void CXVMReader::ReadDateSpanItems(const CXmlDomNode& element, CRuleDef* definition)
{
    // A reference to the definition's own list, so the insertions below change the definition
    // directly.
    auto& spans = KV::CheckCast<CDateSpanRuleDef>(definition)->Items();
    const CXmlDomNodeList items = FindChildElements(element, u"Item", false);
    for (int i = 0; i < items.GetLength(); ++i) {
        const CXmlDomNode item = items.GetItem(i);
        const CRuleDate lower = ReadDate(FindChildElement(item, u"MinValue", true));
        const CRuleDate upper = ReadDate(FindChildElement(item, u"MaxValue", true));
        // Inserting at the current count appends, which keeps the spans in file order.
        spans.InsertAt(spans.GetCount(), CDateSpan(lower, upper));
    }
}

void CXVMReader::ReadSpanItems(const CXmlDomNode& element, CRuleDef* definition)
{
    auto& spans = KV::CheckCast<CSpanRuleDef>(definition)->Items();
    const CXmlDomNodeList items = FindChildElements(element, u"Item", false);
    for (int i = 0; i < items.GetLength(); ++i) {
        const CXmlDomNode item = items.GetItem(i);
        // Both bounds must be present and finite. They are handed over as stored, without a check
        // here that the lower one is not above the upper one.
        const double lower = GetChildDouble(item, u"MinValue");
        const double upper = GetChildDouble(item, u"MaxValue");
        spans.InsertAt(spans.GetCount(), CSpan::FromStoredValues(lower, upper));
    }
}

void CXVMReader::ReadListItems(const CXmlDomNode& element, CRuleDef* definition)
{
    auto& entries = KV::CheckCast<CListRuleDef>(definition)->Items();
    const CXmlDomNodeList items = FindChildElements(element, u"Item", false);
    for (int i = 0; i < items.GetLength(); ++i) {
        // An item without text is kept and becomes an empty entry, so the number of entries equals
        // the number of elements.
        entries.InsertAt(entries.GetCount(), GetElementText(items.GetItem(i)));
    }
}

void CXVMReader::ReadPatternItems(const CXmlDomNode& element, CRuleDef* definition)
{
    auto& patterns = KV::CheckCast<CPatternRuleDef>(definition)->Items();
    const CXmlDomNodeList items = FindChildElements(element, u"Item", false);
    for (int i = 0; i < items.GetLength(); ++i) {
        // The pattern text is stored exactly as found; it is not examined for correctness at this
        // point.
        patterns.InsertAt(patterns.GetCount(), GetElementText(items.GetItem(i)));
    }
}

CRuleDate CXVMReader::ReadDate(const CXmlDomNode& element)
{
    const int year = GetChildInt(element, u"Year");
    const int month = GetChildInt(element, u"Month");
    const int day = GetChildInt(element, u"Day");
    // The constructor takes the day first, the reverse of the order read above: Year 2024, Month
    // 3, Day 15 becomes CRuleDate(15, 3, 2024). All three are plain integers, so a swapped pair
    // would still compile.
    return CRuleDate(day, month, year);
}
