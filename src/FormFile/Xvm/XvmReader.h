#pragma once
// The XML form description (XVM) reader: turns a description, as the writer
// (XvmWriter.h) or the data-capture system wrote it, back into the pages,
// blocks, rule definitions and data model of a form document.
//
// CFormFile::OpenXVM makes one reader through the registration
// (RegisterXvmFileReader, at start-up), calls Open and, when Open answers
// true, ReadForm on a form without pages; it closes the form again when
// anything fails, so a refused file leaves nothing behind.
//
// Open loads the file through the XML document model of platform/xml (which
// never reads anything outside the file and refuses a document type
// declaration) and checks the root: "XVM" with a "Version" of exactly "1.0",
// "2.0", "2.1" or "2.5". With confirmCreator, a "CreatedByVersion" other than
// 10 asks the user (MSG_VM_XVM_PREV/NEXT/OTHER_CREATOR_VERSION_WARNING, Yes and
// No through the registered user messages); No answers false.
//
// ReadForm, in this order: the embedded XML Schema into the data model (a
// refused schema is a warning, and every block then gets a new field at the
// end), the rule definitions, the pages one by one (CFormFile::InsertPage with
// initial set, then ReadPage), the form identifier, and the fields for the
// blocks when no schema was used. Warnings met on the way (the schema's
// refusal with its reason, rule names without a definition, unknown rule
// classes, unknown item types, pictures that cannot be loaded) are collected,
// each once, and shown together at the end.
//
// Lengths in the file are dots of the page's resolution R; the model's are
// dots at 300 per inch, so every length is divided by R / 300 and rounded
// (exact for 300 dpi and above; below, a length may move by one dot). Line
// widths and corner radii are converted from the page's dots to hundredths of
// a millimetre.
//
// Errors are checked errors of the foundation library, never internal ones,
// whatever the file holds:
//   ERR_CANT_LOAD_XVM_FILE (path, reason)    the file is missing, unreadable or
//                                            not well-formed XML;
//   ERR_SH_XML_INCORRECT_XVM_VERSION (text)  another version;
//   ERR_XML_CANT_FIND_TAG (name)             a required element is missing;
//   ERR_XML_CANT_FIND_ATTRIBUTE (name)       a required attribute is missing;
//   ERR_XML_INVALID_TAG_VALUE (name, text)   an element's text does not convert
//                                            or is a value the form refuses;
//   ERR_XML_INVALID_ATTRIBUTE_VALUE (name, text)  the same for an attribute;
//   ERR_XML_UNKNOWN_VALUE (text)             a name outside a value table;
//   ERR_XML_UNKNOWN_DATE_FORMAT (text)       a date order or year size;
//   ERR_XML_INVALID_TIFF_SIZE                a picture's "Size" is not its byte
//                                            count.
// The errors of the model's own setters (a refused rule name) pass through.
//
// The reader runs on the user-interface thread; it is made, opened, read once
// and destroyed inside one OpenXVM.
#include "FormFile/FormDocumentServices.h"
#include "Form/BaseRegion.h"
#include "Rules/Spans.h"

#include "xml/XmlDom.h"

#include "kv/Geometry.h"
#include "kv/String.h"
#include "kv/Time.h"

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CBackground;
class CCheckmarkBlock;
class CDocModelNode;
class CDocumentModel;
class CFormFile;
class CFormLayout;
class CFormatInfoImpl;
class CFrameCornerInfoImpl;
class CLineFormatInfoImpl;

class CRuleDef;
class CRuleDefs;
class CShellBlock;
class CShellLayout;
class CStaticText;

class CXVMReader : public IXVMReader {
public:
    CXVMReader();
    ~CXVMReader() override;
    CXVMReader(const CXVMReader&) = delete;
    CXVMReader& operator=(const CXVMReader&) = delete;

    bool Open(const KV::CUnicodeString& path, bool confirmCreator) override;
    void ReadForm(CFormFile* form) override;

    // Element access ----------------------------------------------------------------
    // Every reading step goes through these. A null element is a fault of
    // the caller (internal error).
    // The first child element of the name; null when there is none, unless
    // required (ERR_XML_CANT_FIND_TAG).
    static CXmlDomNode FindChildElement(const CXmlDomNode& element, const KV::CUnicodeString& name, bool required);
    // All child elements of the name, in document order; required and none:
    // ERR_XML_CANT_FIND_TAG.
    static CXmlDomNodeList FindChildElements(const CXmlDomNode& element, const KV::CUnicodeString& name,
        bool required);
    // The text of the element and its descendants; empty when it cannot be had.
    static KV::CUnicodeString GetElementText(const CXmlDomNode& element);
    // The text of the required child, and the same converted (decimal int,
    // double, hexadecimal 32-bit value with or without "0x", bool):
    // ERR_XML_INVALID_TAG_VALUE when it does not convert.
    static KV::CUnicodeString GetChildText(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static int GetChildInt(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static double GetChildDouble(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static unsigned long GetChildHex(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static bool GetChildBool(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static bool HasChildElement(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static bool HasAttribute(const CXmlDomNode& element, const KV::CUnicodeString& name);
    // The attribute's value (ERR_XML_CANT_FIND_ATTRIBUTE when missing), and
    // the same converted (ERR_XML_INVALID_ATTRIBUTE_VALUE).
    static KV::CUnicodeString GetAttributeText(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static int GetAttributeInt(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static unsigned long GetAttributeHex(const CXmlDomNode& element, const KV::CUnicodeString& name);
    static bool GetAttributeBool(const CXmlDomNode& element, const KV::CUnicodeString& name);
    // A form or page identifier of the attribute: its last 12 characters (the
    // check digit leads them); empty for an empty value. An identifier is 12
    // decimal digits, which its barcode shows: any other value is
    // ERR_XML_INVALID_ATTRIBUTE_VALUE.
    static KV::CUnicodeString GetAttributeIdentifier(const CXmlDomNode& element, const KV::CUnicodeString& name);

    // Rule definitions and dates ------------------------------------------------------
    // Empties the definitions, then reads every "RuleDef" of "RuleDefs" (when
    // present) whose class is registered; other classes are skipped with a
    // warning.
    void ReadRuleDefs(const CXmlDomNode& formElement, CRuleDefs* definitions);
    // Name, error message, enabled flag and the items of the definition's class.
    void ReadRuleDef(const CXmlDomNode& element, CRuleDef* definition);
    // A definition without "Item" has an empty list (the writer writes none).
    static void ReadDateSpanItems(const CXmlDomNode& element, CRuleDef* definition);
    // An end of -1 is unset, as the format writes an unset end.
    static void ReadSpanItems(const CXmlDomNode& element, CRuleDef* definition);
    static void ReadListItems(const CXmlDomNode& element, CRuleDef* definition);
    static void ReadPatternItems(const CXmlDomNode& element, CRuleDef* definition);
    // "Year", "Month" and "Day".
    static CRuleDate ReadDate(const CXmlDomNode& element);

    // Pages and shared block parts ----------------------------------------------------
    // Fills a page just inserted from its "Page" element.
    void ReadPage(CFormLayout* page, const CXmlDomNode& pageElement, CDocumentModel* model);
    // The block of a "FormItem", already on the page, or null for an item
    // that is skipped (blocks groups, unknown types).
    CShellBlock* ReadFormItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);
    CShellBlock* CreateBlockFromItem(int kind, CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);

    // A rectangle from a "Rect" element; false for an element of another name.
    bool ReadRectElement(const CXmlDomNode& element, KV::CRect& rect) const;
    // The first "Rect" child of the element (false when the element is null
    // or has none).
    bool ReadChildRect(const CXmlDomNode& element, KV::CRect& rect) const;
    // Every "Rect" child, in order.
    void ReadRectList(const CXmlDomNode& element, KV::CArray<KV::CRect>& rects) const;
    // The block region of "Region": its "Items" when they form a valid
    // region, else its "OutRect"; false for none.
    bool ReadRegion(const CXmlDomNode& item, CRegion& region) const;
    // "Rects": the first rectangle, its right edge from the second when there
    // are two or more; the block's region is set to it.
    KV::CRect ReadRectsElement(const CXmlDomNode& item, CShellBlock* block) const;
    void ReadBackground(const CXmlDomNode& item, CBackground* background) const;
    void ReadTextFormat(const CXmlDomNode& element, CFormatInfoImpl* format) const;
    void ReadLineFormat(CShellLayout* page, const CXmlDomNode& item, CLineFormatInfoImpl* line) const;
    void ReadFrameCornerInfo(CShellLayout* page, const CXmlDomNode& item, CFrameCornerInfoImpl* corner) const;
    void ReadFieldBinding(const CXmlDomNode& item, CShellBlock* block);
    void ReadPageSize(CShellLayout* page, const CXmlDomNode& pageElement) const;
    void ReadPublishTime(const CXmlDomNode& pageElement, CFormLayout* page) const;
    static KV::CTime ReadDateTime(const CXmlDomNode& element);
    static void ReadBlocksLink(const CXmlDomNode& link, CShellLayout* page);

    // Block kinds ----------------------------------------------------------------------
    CShellBlock* ReadStaticTextItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadCheckmarkItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);
    CShellBlock* ReadEntryFieldItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);
    CShellBlock* ReadAnchorItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadSeparatorItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadBarcodeItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadFrameItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadPictureItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadIdentifierItem(CFormLayout* page, const CXmlDomNode& item);
    CShellBlock* ReadTableItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);
    CShellBlock* ReadGroupItem(CFormLayout* page, const CXmlDomNode& item, CDocumentModel* model);

    // The creator-version check of Open; false when the user declined.
    bool CheckCreatorVersion(const CXmlDomNode& root) const;

    // A length of the file at the current page's resolution in model dots.
    int ScaleLength(int value) const;

private:
    // Adds a warning text once.
    void AddWarning(const KV::CUnicodeString& text);
    void ShowWarnings();
    // A rectangle attribute: a decimal int within the range a page can hold.
    int readCoordinate(const CXmlDomNode& element, const char16_t* name) const;
    // The "Rules" of a field block.
    void readRules(const CXmlDomNode& item, CShellBlock* block);
    // Caption-like texts of checkmarks and groups.
    void readCaptionText(const CXmlDomNode& caption, CStaticText* text) const;
    // The data-model node of a UID, through an index made on first use.
    CDocModelNode* findModelNode(CDocumentModel* model, const KV::CUnicodeString& uid);
    void replaceModelNode(const KV::CUnicodeString& uid, CDocModelNode* node);

    CXmlDomDocument document;
    CFormFile* form = nullptr;
    // The resolution of the page being read.
    int resolution = 300;
    std::vector<KV::CUnicodeString> warnings;
    std::set<std::u16string> warned;
    // Whether ReadForm loaded the embedded schema into the model.
    bool schemaLoaded = false;
    // UID to data-model node, for the tables' fields (not counted: the model
    // holds the nodes).
    std::unordered_map<std::u16string, CDocModelNode*> modelIndex;
    bool modelIndexed = false;
    // The identifiers of the blocks read on the current page.
    std::unordered_set<int> pageItemIds;
};

// Registers the reader with the form document (CFormFile::OpenXVM); called
// once at start-up.
void RegisterXvmFileReader();
