// The exporter's interactive form: the form objects at set-up and the fields
// of each page, from the page's XFA model.
#include "Export/Pdf/PDFExporter.h"

#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFFormFields.h"
#include "Export/Pdf/PDFGlyphFonts.h"
#include "Shared/BitmapTools.h"
#include "Shared/EmbeddedFont.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Export/Pdf/Xfa/XfaStreams.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Layout.h"
#include "Rules/TextRules.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "kv/Errors.h"
#include "win/WinFontFallback.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The widget's fixed font size, or 0 for a field whose font fits its cells.
int fixedFontSize(const CEntryFieldBaseBlock* entry)
{
    // In a PDF default appearance the font size 0 tells the viewer to choose the size itself.
    return entry == nullptr || entry->IsAutoFontSize() ? 0 : entry->GetFontSize();
}

// The caption of a button as the XFA template draws it: Arial, 10 points.
constexpr int CaptionSize = 10;

// The widget is the caller's; laying out a caption may fail, and then the
// widget made goes with the error.
std::unique_ptr<CPdfField> createWidget(
    KV::CArchive* archive, CXfaField* field, CPDFPage* page, bool compress, bool pdfa, CPDFAdjuster& adjuster)
{
    const CXfaRect& r = field->GetPdfRect();
    const CPDFRect rect{r.x0, r.y0, r.x1, r.y1};
    const KV::CUnicodeString& name = field->GetName();
    // Null where the field's block is not an entry field. The text and list cases assert it, and
    // the checkmark and button cases do without it.
    auto* entry = dynamic_cast<CEntryFieldBaseBlock*>(field->GetBlock());
    switch (field->GetKind()) {
    case XFK_Entry:
    case XFK_Numeric:
    case XFK_Date: {
        KV_ASSERT(entry != nullptr);
        // Numeric and date fields become plain text widgets like any other entry; the widget is
        // told nothing of the difference here.
        auto widget = std::make_unique<CPdfTxField>(archive, rect, name, page, compress);
        widget->SetMultiline(entry->IsMultiRow());
        widget->SetRotation(entry->GetOrientation());
        widget->SetFontSize(fixedFontSize(entry));
        return widget;
    }
    case XFK_List: {
        KV_ASSERT(entry != nullptr);
        auto widget = std::make_unique<CPdfTxListField>(archive, rect, name, page, compress);
        const CListRuleDef* list = static_cast<CXfaListField*>(field)->GetListDef();
        // The choices come from the list rule, while rotation and font size come from the block,
        // as for a text field.
        widget->SetOptions(list->Items().GetArray());
        widget->SetTextEntry(list->IsTextEntry());
        widget->SetRotation(entry->GetOrientation());
        widget->SetFontSize(fixedFontSize(entry));
        return widget;
    }
    case XFK_Checkmark: {
        std::unique_ptr<CPdfCmrkField> widget;
        if (static_cast<CXfaCheckmark*>(field)->GetShape() == XCS_Round) {
            widget = std::make_unique<CPdfRoundCmrkField>(archive, rect, name, page, compress);
        } else {
            widget = std::make_unique<CPdfRectCmrkField>(archive, rect, name, page, compress);
        }
        // PDF/A permits just the normal appearance in a widget, without the ones for a pressed
        // button or a hovering pointer.
        widget->SetNormalAppearanceOnly(pdfa);
        return widget;
    }
    case XFK_Button: {
        auto* button = static_cast<CXfaButton*>(field);
        auto widget = std::make_unique<CPdfBtnField>(archive, rect, name, page, compress);
        widget->SetCaption(button->GetCaption());
        // Lays the caption out into the widget's own text list. The height is top minus bottom
        // because y grows upwards in PDF, so a button from y 700 to y 720 passes 20, in the
        // rectangle's units.
        adjuster.AdjustCaption(button->GetCaption(), KV::CUnicodeString(u"Arial"), button->IsCaptionBold(),
            CaptionSize, rect.top - rect.bottom, widget->GetCaptionTexts());
        // Has to follow AdjustCaption, which fills the caption texts whose fonts are marked here.
        widget->MarkCaptionFonts();
        widget->SetSubmitTarget(button->GetTarget());
        // The class of the button decides the format: a CXfaHttpButton submits as an HTML form,
        // another button does not.
        widget->SetSubmitAsHtmlForm(dynamic_cast<CXfaHttpButton*>(button) != nullptr);
        // PDF/A demands the print flag on annotations, so buttons are printed there and not in an
        // ordinary export.
        widget->SetPrinted(pdfa);
        return widget;
    }
    default: KV_INTERNAL_ERROR();
    }
}

} // namespace

// Finds or makes the font, checks it against the text, and only then registers it with the form
// dictionary. A font with resource number 7 returns "F7". Each failure returns an empty string
// before anything is registered, and the caller then leaves the widget's font alone.
std::string CPDFExporter::typingFont(const KV::CUnicodeString& face, const KV::CUnicodeString& text)
{
    KV_ASSERT(intForm != nullptr);
    LOGFONTW log{};
    const int length = std::min(face.Length(), static_cast<int>(LF_FACESIZE) - 1);
    std::copy(face.Ptr(), face.Ptr() + length, log.lfFaceName);
    // The typing font is asked for in normal weight and upright, even when the field's text is
    // bold or italic.
    log.lfWeight = FW_NORMAL;
    log.lfCharSet = DEFAULT_CHARSET;
    // Where fonts are not embedded, the typing font is named too.
    if (settings->fontEmbeddingMode == CPdfExportSettings::FEM_DontEmbed) {
        // Without embedding the check is the same but the font object is of another kind, and this
        // branch returns without ever asking for a glyph font.
        CPDFNamedTypingFont* named = GetNamedTypingFont(log);
        if (named == nullptr || !named->CanType(text)) {
            return std::string();
        }
        named->SetDocumentLevel();
        intForm->AddTypingFont(named, named->GetResourceNumber());
        return "F" + std::to_string(named->GetResourceNumber());
    }
    CPDFGlyphFont* font = GetGlyphFont(log);
    if (font == nullptr) {
        return std::string();
    }
    // The typing codes are added before CanType is asked, so that the answer takes them into
    // account.
    font->AddTypingCodes();
    if (!font->CanType(text)) {
        return std::string();
    }
    // The form dictionary reaches it as well as the pages.
    font->SetDocumentLevel();
    intForm->AddTypingFont(font, font->GetResourceNumber());
    return "F" + std::to_string(font->GetResourceNumber());
}

void CPDFExporter::setTypingFont(CPdfField& widget, CXfaField* field)
{
    auto* entry = dynamic_cast<CEntryFieldBaseBlock*>(field->GetBlock());
    if (auto* text = dynamic_cast<CPdfTxField*>(&widget)) {
        KV_ASSERT(entry != nullptr);
        // The face the field is drawn in: a vanished face's stand-in, not the stored name.
        const std::string font = typingFont(FaceToExport(entry->GetFontName(), IsFontBold(entry), IsFontItalic(entry)), KV::CUnicodeString());
        // An empty name leaves the widget with the font it was made with; the export goes on.
        if (!font.empty()) {
            text->SetFontResource(font);
        }
    } else if (auto* list = dynamic_cast<CPdfTxListField*>(&widget)) {
        KV_ASSERT(entry != nullptr);
        // The same choice as for a text field. The text passed is empty because what the user will
        // type is not known.
        const std::string font = typingFont(FaceToExport(entry->GetFontName(), IsFontBold(entry), IsFontItalic(entry)), KV::CUnicodeString());
        if (!font.empty()) {
            list->SetFontResource(font);
        }
    } else if (auto* button = dynamic_cast<CPdfBtnField*>(&widget)) {
        const KV::CUnicodeString caption = static_cast<CXfaButton*>(field)->GetCaption();
        // Arial comes first because createWidget laid the caption out in it. Unlike a typed field,
        // the caption is known, so the font is tested against its characters.
        std::string font = typingFont(KV::CUnicodeString(u"Arial"), caption);
        if (font.empty()) {
            // The face fontconfig offers for the caption's script.
            WCHAR fallback[LF_FACESIZE] = {};
            CDCHandle dc(CreateCompatibleDC(nullptr));
            LOGFONTW log{};
            // Six characters are the five letters and the terminating zero.
            std::copy_n(u"Arial", 6, log.lfFaceName);
            log.lfHeight = -100;
            HFONT arial = CreateFontIndirectW(&log);
            if (dc.Get() != nullptr && arial != nullptr) {
                HGDIOBJ old = SelectObject(dc, arial);
                const int length = GetFallbackFaceW(dc, caption.Ptr(), caption.Length(), fallback, LF_FACESIZE);
                // The old font is selected back before Arial is deleted below, since GDI fonts
                // must not be deleted while a device context holds them.
                SelectObject(dc, old);
                if (length > 0) {
                    // The second attempt goes through the same checks, so a fallback face that
                    // lacks a character of the caption or cannot be embedded still yields an empty
                    // name.
                    font = typingFont(KV::CUnicodeString(fallback, length), caption);
                }
            }
            // Outside the test above, so the font is also freed when no device context could be
            // made. The context itself is released by its holder.
            if (arial != nullptr) {
                DeleteObject(arial);
            }
        }
        if (!font.empty()) {
            button->SetFontResource(font);
        }
    }
}

CXfaRoot* CPDFExporter::GetXfaRoot() const
{
    return xfaRoot.Ptr();
}

void CPDFExporter::addFormObjects()
{
    // The form objects are made once per export. The tree owns both nodes, and the two members are
    // plain pointers into it.
    KV_ASSERT(formDescription != nullptr && pagesFields == nullptr);
    KV::CArchive* archive = writer->GetOutputArchive();
    intForm = new CPdfIntForm(archive, settings->isPdfa);
    root->AddChild(intForm);
    pagesFields = new CPdfPagesFields(archive);
    root->AddChild(pagesFields);
    // PDF/A allows no XFA: the form model is then kept without its streams,
    // and the AcroForm fields carry the form alone.
    if (settings->isPdfa) {
        xfaRoot = KV::CPtr<CXfaRoot>(new CXfaRoot(formDescription->formIdentifier));
        return;
    }
    // The XFA streams, which own the form model the pages are added to.
    auto* xfa = new CPdfXfaSplitted(archive, *formDescription, compressText);
    root->AddChild(xfa);
    // The exporter and the stream node refer to one and the same model, so pages that
    // AddPageFields adds later are there when the streams are written.
    xfaRoot = KV::CPtr<CXfaRoot>(xfa->GetXfaRoot());
}

void CPDFExporter::AddPageFields(CPDFPage* page, ILayout* layout, CPDFAdjuster& adjuster)
{
    KV_ASSERT(formDescription != nullptr && pagesFields != nullptr && page != nullptr);
    // A page given as an image alone has no blocks to make fields from, so it gets no response
    // buttons either.
    if (layout == nullptr) {
        return;
    }
    KV::CPtr<CXfaPage> xfaPage(new CXfaPage(layout, formDescription->dataModel));
    const int index = pagesAdded;
    // A copy, because the clear button may be switched off below and the caller's description has
    // to stay as it is.
    CPdfResponseTypes responses = formDescription->responseTypes;
    if (settings->isPdfa && responses.hasClearButton) {
        // PDF/A allows no ResetForm action: the clear buttons are left out,
        // and the user is told so.
        responses.hasClearButton = false;
        // The warning is limited to pages that would have carried the button: of five pages, those
        // with index 0 and 4.
        if (callback != nullptr && (pageTotal == 1 || index == 0 || index == pageTotal - 1)) {
            callback->WarnOnce(WK_ClearButtonsLeftOutOfPdfa);
        }
    }
    // The two flags say whether the page is the first and whether it is the last. A single page is
    // both; of three pages, index 0 passes true and false, index 1 gets no buttons, and index 2
    // passes false and true.
    if (pageTotal == 1) {
        KV_ASSERT(index == 0);
        xfaPage->AddResponseButtons(responses, true, true);
    } else if (index == 0) {
        xfaPage->AddResponseButtons(responses, true, false);
    } else if (index == pageTotal - 1) {
        xfaPage->AddResponseButtons(responses, false, true);
    }
    // Read after the response buttons were added, so they are among the fields, and a page with
    // nothing but buttons still gets its widgets.
    const KV::CArray<KV::CPtr<CXfaField>>& fields = xfaPage->GetFields();
    if (fields.IsEmpty()) {
        return;
    }
    KV::CArchive* archive = writer->GetOutputArchive();
    auto* subform = new CPdfFields(archive, xfaPage->GetPageName(), page);
    // The subform joins the tree before it has widgets, so the tree already owns it if making one
    // of them fails.
    pagesFields->AddChild(subform);
    for (const KV::CPtr<CXfaField>& field : fields) {
        std::unique_ptr<CPdfField> widget
            = createWidget(archive, field.Ptr(), page, compressText, settings->isPdfa, adjuster);
        setTypingFont(*widget, field.Ptr());
        // Ownership passes to the subform only here; until then an error from the font choice
        // destroys the widget.
        subform->AddChild(widget.release());
    }
    page->AddChild(new CPdfAnnots(archive, subform));
    // Done with PDF/A as well, where the model is kept without streams, so GetXfaRoot lists the
    // pages with fields in either case.
    xfaRoot->AddPage(xfaPage.Ptr());
}
