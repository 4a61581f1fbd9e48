#pragma once
// The interactive form of a PDF export: the form dictionary (CPdfIntForm), the
// field hierarchy (CPdfPagesFields, the "topmostSubform", with one CPdfFields
// subform per page that has fields), each page's annotation array
// (CPdfAnnots) and the widget fields: text (CPdfTxField), combo box
// (CPdfTxListField), check boxes (CPdfRectCmrkField, CPdfRoundCmrkField) and
// push buttons (CPdfBtnField), each with its appearance streams
// (PDFFieldAppearances.h). Names and rectangles come from the XFA form model.
//
// Placement: CPdfIntForm and CPdfPagesFields are children of the root after
// the font storage and before the first page; each CPdfFields holds its
// page's fields in the order of the page's XFA fields; a page with fields has
// a CPdfAnnots child after its contents.
//
// Texts: names, captions, list entries and targets are PDF text strings
// (PdfTextStringBytes): PDFDocEncoding where every character has a byte there,
// else UTF-16BE with its byte order mark, with "(", ")" and "\" escaped.
//
// Every check box carries a normal and a down appearance for both of its
// states (on state "1", off state "Off"), so that every viewer draws the off
// state the same way; the form dictionary carries the default resources
// that the fields' default appearances name: /Helv and /ZaDb, and the
// composite fonts of the faces of text and list fields and of the buttons'
// captions (PDFGlyphFonts.h), which have every character of their face, so
// that a viewer can draw whatever is typed in any script the face covers.
#include "Export/Pdf/PDFAdjusted.h"
#include "Export/Pdf/PDFDocument.h"
#include "Shared/PDFExport/PDFDataTree.h"

#include "kv/Array.h"
#include "kv/String.h"

#include <string>
#include <utility>
#include <vector>

class CPdfFields;

// The bytes of a PDF text string for text (without the parentheses).
std::string PdfTextStringBytes(const KV::CUnicodeString& text);

// A font of the form's default resources, an object of its own (a reader
// finds a font by its object, and one written inside /DR had none): a standard
// Type 1 font by its name, WinAnsiEncoding for a text font. In a PDF/A file,
// where every font is embedded, the installed face of the same design is
// embedded whole as its CFF program (Type1C), with its widths: its two
// children are the descriptor and the program.
class CPdfFormFont : public CPDFData {
public:
    CPdfFormFont(KV::CArchive* archive, const char* resourceName, const char* baseFont, bool winAnsi);
    // The embedded form of a PDF/A file: the face (its family name) must be
    // installed with CFF outlines, else ERR_EXP_PDF_SOME_CHARS_USE_NOT_SUPPORTED_FONT
    // names it.
    CPdfFormFont(KV::CArchive* archive, const char* resourceName, const char16_t* face, bool winAnsi);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    const char* GetResourceName() const { return resourceName; }

private:
    const char* resourceName;
    KV::CString baseFont;
    bool winAnsi;
    std::string widthEntries; // of an embedded face
};

// The form dictionary: /Fields with the top subform, /XFA with the XFA
// streams' array when the root holds one (XfaStreams.h), /DR and /DA. Its
// children are the fonts of /DR (/Helv, /ZaDb), written after it; the typing
// fonts of /DR belong to the font storage.
class CPdfIntForm : public CPDFData {
public:
    // pdfa: a PDF/A file's form, whose default resources embed their fonts.
    explicit CPdfIntForm(KV::CArchive* archive, bool pdfa = false);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    int GetKind() const override { return PNK_IntForm; }
    // A font of the font storage that the default resources offer as well,
    // under "/F" and its resource number, as the pages name it (once each).
    void AddTypingFont(CPDFData* font, int resourceNumber);

private:
    std::vector<std::pair<CPDFData*, int>> typingFonts;
};

// "topmostSubform": its children are the pages' CPdfFields.
class CPdfPagesFields : public CPDFData {
public:
    using CPDFData::CPDFData;
    void Write(KV::CFile* source, int& offset) override;
};

// The subform of one page, named after the XFA page; its children are the
// page's fields.
class CPdfFields : public CPDFData {
public:
    CPdfFields(KV::CArchive* archive, const KV::CUnicodeString& name, CPDFPage* page);
    void Write(KV::CFile* source, int& offset) override;
    CPDFPage* GetPage() const { return page; }
    const KV::CUnicodeString& GetName() const { return name; }

private:
    KV::CUnicodeString name;
    CPDFPage* page;
};

// The /Annots array of a page: the widgets of the page's CPdfFields (given,
// not searched: a page finds its subform at once however many pages there are).
class CPdfAnnots : public CPDFData {
public:
    CPdfAnnots(KV::CArchive* archive, CPdfFields* fields);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    int GetKind() const override { return PNK_Annots; }

private:
    CPdfFields* fields;
};

// A widget field: name, rectangle in points on its page, the page. Writing the
// base itself is an internal error.
class CPdfField : public CPDFData {
public:
    CPdfField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page);
    void Write(KV::CFile* source, int& offset) override;

    const CPDFRect& GetRect() const { return rect; }
    const KV::CUnicodeString& GetName() const { return name; }
    CPDFPage* GetPage() const { return page; }
    // The bounding box of the field's appearances: (0, 0, width, height).
    CPDFRect GetBBox() const;

protected:
    // "/Type/Annot/Subtype/Widget/Rect[...]".
    void writeWidgetHead();
    // "/Parent ", "/F 4" (printed) or nothing, "/P ".
    void writeParentFlagsPage(bool printed = true);
    void writeName();
    void writeTextString(const KV::CUnicodeString& text);
    // "/AP<</N ref>>\r>>\r", endobj, then the children.
    void writeSingleAppearanceAndEnd(KV::CFile* source, int& offset);

    CPDFRect rect;
    KV::CUnicodeString name;
    CPDFPage* page;
};

// Text rotation of a widget: 0 none, 1 a quarter turn (/R 90), 2 the other
// way (/R -90).
class CPdfTxField : public CPdfField {
public:
    CPdfTxField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page,
        bool compress);
    void Write(KV::CFile* source, int& offset) override;

    void SetMultiline(bool value) { multiline = value; }
    void SetRotation(int value) { rotation = value; }
    // 0 lets the viewer fit the text; otherwise the size in points.
    void SetFontSize(int points) { fontSize = points; }
    // The default resources' font that the default appearance names ("Helv"
    // unless set).
    void SetFontResource(const std::string& name) { fontResource = name; }

private:
    bool multiline = false;
    int rotation = 0;
    int fontSize = 0;
    std::string fontResource = "Helv";
};

class CPdfTxListField : public CPdfField {
public:
    CPdfTxListField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page,
        bool compress);
    void Write(KV::CFile* source, int& offset) override;

    void SetOptions(const KV::CArray<KV::CUnicodeString>& values) { options = values; }
    void SetTextEntry(bool value) { textEntry = value; }
    void SetRotation(int value) { rotation = value; }
    void SetFontSize(int points) { fontSize = points; }
    void SetFontResource(const std::string& name) { fontResource = name; }

private:
    KV::CArray<KV::CUnicodeString> options;
    bool textEntry = false;
    int rotation = 0;
    int fontSize = 0;
    std::string fontResource = "Helv";
};

// A check box with on state "1": children On, Off, Neutral and Blank
// appearances; /D holds On and Off, /N the Neutral mark for "1" and the
// Blank appearance for "Off".
class CPdfCmrkField : public CPdfField {
public:
    using CPdfField::CPdfField;
    void Write(KV::CFile* source, int& offset) override;
    // Whether only the normal appearances (/N) are named, as PDF/A allows;
    // the pressed ones (/D) are then left out.
    void SetNormalAppearanceOnly(bool value) { normalOnly = value; }
    // Creates the On, Off, Neutral and Blank appearances of the family, uncompressed.
    virtual void CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox) = 0;
    // The /MK caption: "/CA(8)" or "/CA(l)".
    virtual void WriteCaption() = 0;

private:
    bool normalOnly = false;
};

class CPdfRectCmrkField : public CPdfCmrkField {
public:
    CPdfRectCmrkField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page,
        bool compress);
    void CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox) override;
    void WriteCaption() override { WriteText("/CA(8)"); }
};

class CPdfRoundCmrkField : public CPdfCmrkField {
public:
    CPdfRoundCmrkField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page,
        bool compress);
    void CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox) override;
    void WriteCaption() override { WriteText("/CA(l)"); }
};

// A push button: its caption, and its action: submit to target (a URL or a
// mailto: address), or reset the form when target is empty. Buttons show on
// the screen and never on paper (no print flag): a printed form shows the
// form alone, and the buttons, which stand in the page's corners, cover none
// of the anchors that place a scanned page.
class CPdfBtnField : public CPdfField {
public:
    CPdfBtnField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page,
        bool compress);
    void Write(KV::CFile* source, int& offset) override;

    // The caption of /MK, which viewers draw a new appearance with.
    void SetCaption(const KV::CUnicodeString& text) { caption = text; }
    // The caption's texts that the normal appearance draws (see
    // CPdfBtnFieldApprnc).
    CPDFAdjustedList& GetCaptionTexts();
    // Marks the fonts of the laid-out caption as the document's (see
    // CPdfBtnFieldApprnc::MarkCaptionFonts).
    void MarkCaptionFonts();
    void SetSubmitTarget(const KV::CUnicodeString& target) { submitTarget = target; }
    // Whether the submit posts the fields URL-encoded (an HTML form), as the
    // XFA template's submit of an HTTP button does, rather than as FDF.
    void SetSubmitAsHtmlForm(bool html) { submitAsHtmlForm = html; }
    // Whether the widget carries the print flag. A button stays off paper,
    // over the form's anchors; PDF/A wants every annotation printable.
    void SetPrinted(bool value) { printed = value; }
    // The default resources' font that a default appearance of its own
    // names, for a viewer that draws the caption anew; empty (the form's
    // default appearance, Helvetica) unless set.
    void SetFontResource(const std::string& name) { fontResource = name; }

private:
    std::string fontResource;
    KV::CUnicodeString caption;
    KV::CUnicodeString submitTarget;
    bool submitAsHtmlForm = false;
    bool printed = false;
};
