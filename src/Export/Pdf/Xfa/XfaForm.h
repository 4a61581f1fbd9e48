#pragma once
// The XFA form model of an interactive PDF export: one page object per form
// page that holds one field object per exportable block, in block-list order,
// followed by the response buttons (submit by e-mail, submit by HTTP, clear)
// on the first and the last page. The model is the one source of field names
// and rectangles: the AcroForm widgets and the XFA packets (XfaPackets.h)
// are both written from it, so they always agree.
//
// Units: blocks and pages come in page units (dots at the page's resolution);
// every rectangle here is in points as doubles, converted through exact
// rationals. Each field and page keeps two rectangles: the template rectangle
// (origin top left, y down; x1 = x0 + width, y1 = y0 + height) and the PDF
// rectangle (origin bottom left, y up, x0 <= x1 and y0 <= y1).
//
// Lifetime: everything is reference counted and read-only once built. Fields
// keep plain pointers to their blocks and pages: the form must stay unchanged
// and alive until the export has finished.
#include "Export/Pdf/PDFExporter.h"
#include "Form/RuleList.h"
#include "Shared/RegExp/RegExpParser.h"
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/Geometry.h"
#include "kv/String.h"

class IBlock;
class ILayout;
class CXmlElement;
class CBaseBlock;
class CDocumentModel;
class CListRuleDef;

// A rectangle in points: x0, y0, x1, y1.
struct CXfaRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// Field kind codes.
enum TXfaFieldKind {
    XFK_Entry = 0,
    XFK_List = 1,
    XFK_Numeric = 2,
    XFK_Date = 3,
    XFK_Checkmark = 4,
    XFK_Button = 5,
};

// Checkmark shapes.
enum TXfaCheckmarkShape { XCS_Rect = 0, XCS_Round = 1 };

// The template and PDF rectangles of a rectangle in page units of a page of
// the given height and resolution.
void XfaConvertRect(const KV::CRect& rect, int pageHeight, int resolution, CXfaRect& templateRect, CXfaRect& pdfRect);

class CXfaField : public virtual KV::IObject {
public:
    // Appends the field's element of the XFA template to parent (not null),
    // as XfaPackets.h describes it per kind.
    virtual void WriteTemplate(CXmlElement* parent) const = 0;
    // Appends the field's data elements of the XFA datasets to parent (not
    // null): an element of the field's name, empty or "Off" for a check box,
    // and "Name_" and the name holding the data path when there is one.
    // Buttons write none.
    virtual void WriteData(CXmlElement* parent) const;
    virtual int GetKind() const = 0;

    const KV::CUnicodeString& GetName() const { return name; }
    const KV::CUnicodeString& GetDataPath() const { return dataPath; }
    const CXfaRect& GetTemplateRect() const { return templateRect; }
    const CXfaRect& GetPdfRect() const { return pdfRect; }
    // The block, or null for a button (whose owner is the page).
    CBaseBlock* GetBlock() const { return block; }
    ILayout* GetOwnerLayout() const { return layout; }

protected:
    // A field of a block: its export name, its data path (empty when unbound
    // or bound to a field the model does not hold) and the rectangles of
    // geometry, in page units.
    CXfaField(CDocumentModel* model, CBaseBlock* block, const KV::CRect& geometry);
    // A field of the page itself (the buttons).
    CXfaField(ILayout* layout, const KV::CUnicodeString& name);

    KV::CUnicodeString name;
    KV::CUnicodeString dataPath;
    CXfaRect templateRect;
    CXfaRect pdfRect;
    CBaseBlock* block = nullptr;
    ILayout* layout = nullptr;
};

class CXfaEntryField : public CXfaField {
public:
    CXfaEntryField(CDocumentModel* model, CBaseBlock* block);
    void WriteTemplate(CXmlElement* parent) const override;
    int GetKind() const override { return XFK_Entry; }
};

class CXfaListField : public CXfaField {
public:
    CXfaListField(CDocumentModel* model, CBaseBlock* block, CListRuleDef* list);
    void WriteTemplate(CXmlElement* parent) const override;
    int GetKind() const override { return XFK_List; }
    CListRuleDef* GetListDef() const { return list.Ptr(); }

private:
    KV::CPtr<CListRuleDef> list;
};

class CXfaNumericField : public CXfaEntryField {
public:
    using CXfaEntryField::CXfaEntryField;
    void WriteTemplate(CXmlElement* parent) const override;
    int GetKind() const override { return XFK_Numeric; }
};

class CXfaDateField : public CXfaEntryField {
public:
    using CXfaEntryField::CXfaEntryField;
    void WriteTemplate(CXmlElement* parent) const override;
    int GetKind() const override { return XFK_Date; }
};

// A check box: the checkmark's box only, not its caption.
class CXfaCheckmark : public CXfaField {
public:
    CXfaCheckmark(CDocumentModel* model, CBaseBlock* block);
    void WriteTemplate(CXmlElement* parent) const override;
    void WriteData(CXmlElement* parent) const override;
    int GetKind() const override { return XFK_Checkmark; }
    virtual int GetShape() const = 0;
};

class CXfaRectCheckmark : public CXfaCheckmark {
public:
    using CXfaCheckmark::CXfaCheckmark;
    int GetShape() const override { return XCS_Rect; }
};

class CXfaRoundCheckmark : public CXfaCheckmark {
public:
    using CXfaCheckmark::CXfaCheckmark;
    int GetShape() const override { return XCS_Round; }
};

// A response button. Its rectangle is fixed in points, whatever the page's
// resolution: 72 × 24 points, 74.4 points apart, from 7.2 points off the left
// edge and 4.8 points inside the top or bottom edge, the clear button 7.2
// points further off the submit buttons (at 300 dots per inch the same
// numbers as 300 × 100 dots, 310, 30, 20 and 30 dots).
class CXfaButton : public CXfaField {
public:
    void WriteTemplate(CXmlElement* parent) const override;
    // Buttons carry no data.
    void WriteData(CXmlElement*) const override {}
    int GetKind() const override { return XFK_Button; }
    // The rectangles of button index of count in the top or bottom row; an
    // index outside 0..count-1 or a count of 0 is an internal error.
    virtual void GetTemplateRect(int index, int count, bool top, bool clear, CXfaRect& rect) const;
    virtual void GetPdfRect(int index, int count, bool top, bool clear, CXfaRect& rect) const;
    virtual KV::CUnicodeString GetCaption() const = 0;
    // A new element (the caller owns it) for the button's click event: a
    // submit or a script.
    virtual CXmlElement* CreateAction() const = 0;
    virtual bool IsCaptionBold() const { return false; }
    // The submit target: the normalised URL, "mailto:" and the address, or
    // empty for the clear button.
    virtual KV::CUnicodeString GetTarget() const { return KV::CUnicodeString(); }

protected:
    // Places the button (both rectangles) by index, count, row and kind.
    CXfaButton(ILayout* layout, const KV::CUnicodeString& name, int index, int count, bool top, bool clear);

private:
    void place(int index, int count, bool top, bool clear, CXfaRect& templateRect, CXfaRect& pdfRect) const;
};

class CXfaEmailButton : public CXfaButton {
public:
    CXfaEmailButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption,
        const KV::CUnicodeString& address);
    KV::CUnicodeString GetCaption() const override { return caption; }
    // "submit" of the form's data as XML to the mailto: target.
    CXmlElement* CreateAction() const override;
    bool IsCaptionBold() const override { return true; }
    KV::CUnicodeString GetTarget() const override;
    const KV::CUnicodeString& GetAddress() const { return address; }

private:
    KV::CUnicodeString caption;
    KV::CUnicodeString address;
};

class CXfaHttpButton : public CXfaButton {
public:
    // Raises ERR_VM_PDF_SUBMIT_URL_SCHEME for a URL that NormalizeSubmitUrl
    // refuses.
    CXfaHttpButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption,
        const KV::CUnicodeString& url);
    KV::CUnicodeString GetCaption() const override { return caption; }
    // "submit" of the form's data URL-encoded to the normalised URL.
    CXmlElement* CreateAction() const override;
    bool IsCaptionBold() const override { return true; }
    KV::CUnicodeString GetTarget() const override { return url; }

private:
    KV::CUnicodeString caption;
    KV::CUnicodeString url;
};

class CXfaClearButton : public CXfaButton {
public:
    CXfaClearButton(ILayout* layout, bool top, int index, int count, const KV::CUnicodeString& caption);
    KV::CUnicodeString GetCaption() const override { return caption; }
    // A script that resets the form's data.
    CXmlElement* CreateAction() const override;

private:
    KV::CUnicodeString caption;
};

// The HTTP submit target of url: "https" when url is longer than five
// characters and starts with "https" in any case, else "http"; then "://" and
// url without everything up to its first "://" and without leading '/' and
// '\'. A scheme before "://" other than http or https raises
// ERR_VM_PDF_SUBMIT_URL_SCHEME with the url: rewriting it to http would send
// the form's data somewhere the user did not name.
KV::CUnicodeString NormalizeSubmitUrl(const KV::CUnicodeString& url);

class CXfaPage : public virtual KV::IObject {
public:
    // The page (required) and the form's data model (may be null only when no
    // block of the page is bound). Builds the rectangles, the names and the
    // block fields.
    CXfaPage(ILayout* layout, CDocumentModel* model);

    // Appends the response buttons of the settings: top ones when allowTop
    // and the position asks for them, bottom ones likewise.
    void AddResponseButtons(const CPdfResponseTypes& settings, bool allowTop, bool allowBottom);

    ILayout* GetLayout() const { return layout; }
    const KV::CArray<KV::CPtr<CXfaField>>& GetFields() const { return fields; }
    const CXfaRect& GetTemplateRect() const { return templateRect; }
    const CXfaRect& GetPdfRect() const { return pdfRect; }
    // "Page", "PageArea" and "ContentArea" with the page's number in the form.
    const KV::CUnicodeString& GetPageName() const { return pageName; }
    const KV::CUnicodeString& GetPageAreaName() const { return pageAreaName; }
    const KV::CUnicodeString& GetContentAreaName() const { return contentAreaName; }

private:
    ILayout* layout;
    KV::CArray<KV::CPtr<CXfaField>> fields;
    CXfaRect templateRect;
    CXfaRect pdfRect;
    KV::CUnicodeString pageName;
    KV::CUnicodeString pageAreaName;
    KV::CUnicodeString contentAreaName;
};

class CXfaRoot : public virtual KV::IObject {
public:
    explicit CXfaRoot(const KV::CUnicodeString& formIdentification) : formIdentification(formIdentification) {}
    const KV::CUnicodeString& GetFormIdentification() const { return formIdentification; }
    // Pages that have at least one field, in page order.
    void AddPage(CXfaPage* page) { pages.Add(KV::CPtr<CXfaPage>(page)); }
    const KV::CArray<KV::CPtr<CXfaPage>>& GetPages() const { return pages; }

private:
    KV::CUnicodeString formIdentification;
    KV::CArray<KV::CPtr<CXfaPage>> pages;
};

// The field of a block, or null for a block that gives none (and for null).
// A checkmark shape other than 0, 1, 2 or a kind above 14 is an internal error.
KV::CPtr<CXfaField> CreateXfaField(CDocumentModel* model, IBlock* block);

// The first rule of the block whose definition names the rule class
// ("ListRule", "RegExpRule", "SpanRule", "DateSpanRule"), as TDef; null when
// there is none or its definition is of another class. A null block or a null
// rule in the list is an internal error.
IRuleDef* FindRuleDefOfClass(IBlock* block, const char16_t* ruleClass);
template <class TDef>
TDef* FindRuleDef(IBlock* block, const char16_t* ruleClass)
{
    return dynamic_cast<TDef*>(FindRuleDefOfClass(block, ruleClass));
}

// The compiler callback of the pattern rules' conversion: reports nothing and
// resolves no dictionary.
class CXfaRuleRegExpCompilerCallback : public IRegExpCompilerCallback {
public:
    void ReportCompilationError(int, const KV::CUnicodeString&) override {}
    KV::CUnicodeString ResolveDictionary(const KV::CUnicodeString&, int, int) override { return KV::CUnicodeString(); }
};
