// The PDF exports of the main frame and the page view's PDF writing.
#include "PdfExportCommands.h"

#include "MainFrame.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/XvmPictureSource.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/UserMessages.h"
#include "image/ImageData.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <QImage>

#include <algorithm>
#include <memory>

namespace {

// The form identifier of a form that is not published, as the interactive
// form's data carries it.
constexpr char16_t NotPublishedIdentifier[] = u"Not published";

const KV::CError ErrNoEditableElements("ERR_VM_CANT_EXPORT_FORM_HAS_NO_EDITABLE_ELEMENTS");
const KV::CError ErrProgressCanceled("ERR_VM_PROGRESS_WAS_CANCELED");

// Runs the export; a cancel in the progress dialog closes it and shows the
// cancellation message, other errors close it and pass on.
void runWithProgress(CMainFrame& frame, const KV::CUnicodeString& path, const CPdfFormDescription& data,
    const CPdfExportSettings& settings, const char* caption, const char* comment, const char* canceled)
{
    CExportProgress progress(caption, comment);
    CPDFExporterCallback callback(progress.Dialog());
    try {
        RunPdfExport(frame, path, data, settings, &callback);
    } catch (const KV::CCheckException& error) {
        if (!KV::CCheckException::Tests(error, ErrProgressCanceled)) {
            throw;
        }
        progress.Close();
        ShowMessageBox(KV::CMessage(canceled), MB_OK | MB_ICONINFORMATION);
        return;
    }
    progress.Close();
}

} // namespace

CExportProgress::CExportProgress(const char* caption, const char* comment, bool canCancel)
{
    if (IProgressDialogFactory* factory = GetProgressDialogFactory()) {
        dialog = factory->CreateProgressDialog(KV::MessageText(caption), KV::MessageText(comment), canCancel);
    }
}

CExportProgress::~CExportProgress()
{
    Close();
}

void CExportProgress::Close()
{
    if (dialog) {
        dialog->Close();
        dialog.reset();
    }
}

// ----- The page view's PDF writing --------------------------------------------------------

namespace {

// A page's pictures for the PDF writer, drawn by a hidden view that shows the
// page as printed: each part at one pixel per dot and shrunk once, the
// thumbnail straight at its own size. Only the small pictures are drawn:
// drawing every page whole at its resolution to cut them from it takes half a
// second a page.
class CPageViewPdfPictures : public IPDFPagePictures {
public:
    // The images drawn into, kept from page to page by the caller: a large
    // image made anew for every page had its memory given by the system, page
    // by page, each time.
    struct CCanvases {
        QImage part;
        QImage thumbnail;
    };

    CPageViewPdfPictures(CBoxPageView& view, CFormLayout* page, CCanvases& canvases)
        : view(view), page(page), canvases(canvases)
    {
    }

    KV::CSize GetPageSize() override { return page->GetSize(); }
    int GetResolution() override { return page->GetResolution(); }

    KV::CPtr<Image::IImage> GetPart(const KV::CRect& part, const KV::rational& scale) override
    {
        const int resolution = std::max(1, (scale * page->GetResolution()).Round());
        return Image::FromQImage(GetColorPartPixels(part, scale), Image::CT_Color, resolution, resolution);
    }

    KV::CPtr<Image::IImage> GetThumbnail(const KV::rational& scale) override
    {
        const int resolution = std::max(1, (scale * page->GetResolution()).Round());
        return Image::FromQImage(GetColorThumbnailPixels(scale), Image::CT_Color, resolution, resolution);
    }

    QImage GetColorPartPixels(const KV::CRect& part, const KV::rational& scale) override
    {
        KV_ASSERT(part.Width() > 0 && part.Height() > 0);
        QImage& image = canvas(canvases.part, part.Width(), part.Height());
        DrawPageAsPrintedInto(view, image, KV::rational(1), part.left, part.top);
        if (scale == KV::rational(1)) {
            return image;
        }
        // Shrunk once, as the image library resamples pictures.
        return image.scaled(std::max(1, (scale * part.Width()).Round()), std::max(1, (scale * part.Height()).Round()),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    QImage GetColorThumbnailPixels(const KV::rational& scale) override
    {
        const KV::CSize size = page->GetSize();
        QImage& image = canvas(canvases.thumbnail, std::max(1, (scale * size.cx).Round()),
            std::max(1, (scale * size.cy).Round()));
        DrawPageAsPrintedInto(view, image, scale, 0, 0);
        return image;
    }

private:
    // The kept image at the size, white. An image still held by the one who
    // asked for it is not written over: the fill gives this side its own.
    static QImage& canvas(QImage& kept, int width, int height)
    {
        if (kept.width() != width || kept.height() != height) {
            kept = QImage(width, height, QImage::Format_RGB32);
        }
        if (kept.isNull()) {
            KV::ThrowMemoryException();
        }
        kept.fill(Qt::white);
        return kept;
    }

    CBoxPageView& view;
    CFormLayout* page;
    CCanvases& canvases;
};

} // namespace

void CVelmoraView::ExportPagesAsPdf(const KV::CUnicodeString& target, int resolution,
    const CPdfFormDescription* data, const CPdfExportSettings& settings, IPDFExporterCallback* callback)
{
    CVelmoraDoc* doc = GetDocument();
    KV_ASSERT(doc != nullptr && doc->IsFormOpen());
    CPdfExportSettings pageSettings = settings;
    pageSettings.pictureResolution = resolution;
    // The user knows the target, not the temporary files the writer works
    // in: a failure to write names the target, with the reason, as the form
    // save's does.
    try {
        exportPagesAsPdf(target, pageSettings, data, callback);
    } catch (const KV::CFileException& error) {
        if (error.FileName() != target) {
            KV::ThrowFileException(error.Kind(), target);
        }
        throw;
    }
}

void CVelmoraView::exportPagesAsPdf(const KV::CUnicodeString& target, const CPdfExportSettings& pageSettings,
    const CPdfFormDescription* data, IPDFExporterCallback* callback)
{
    CVelmoraDoc* doc = GetDocument();
    CFormFile& form = doc->GetForm();
    // The writer lives for this call only, so no failed export keeps its files
    // open: whatever happens, its files are closed and its temporary files
    // deleted, and the target stays as it was unless the file was written
    // whole.
    const auto exporter = std::make_unique<CPDFExporter>(target, form.GetPageCount(), data, &pageSettings, callback);
    // Readers show the title in their window and the creator in the
    // document's properties, so neither is left empty.
    exporter->SetDocumentInfo(doc->GetFormTitle(), KV::MessageText("MSG_APP_TITLE"));
    // The selection is the blocks' own state, which the hidden view that
    // draws a page takes for itself: the view's selection comes back however
    // the export ends.
    struct CReselect {
        CVelmoraView& view;
        KV::CArray<IBlock*> blocks;
        ~CReselect() { view.ReselectBlocks(blocks); }
    } reselect{*this, {}};
    GetSelectedBlocksInOrder(reselect.blocks);
    CPageViewPdfPictures::CCanvases canvases;
    // Each page drawn as printed, at its own resolution: crop regions are page
    // dots, and the picture resolution is the only reduction. The hidden view
    // is as large as the page, so that every part lies in its visible area.
    RunInHiddenPageViews(
        form.GetPageCount(), [&](int i) { return form.GetPage(i); },
        [&](CFormLayout* page, CBoxPageView& view) {
            CPageViewPdfPictures pictures(view, page, canvases);
            exporter->AddPage(pictures, page);
        });
    exporter->Close();
}

// ----- Shared steps ------------------------------------------------------------------------

KV::CUnicodeString GetDefaultExportName(CMainFrame& frame)
{
    CVelmoraDoc* doc = frame.GetDocument();
    KV_ASSERT(doc != nullptr);
    // Without the form's extension: the export dialogs must not propose
    // "form.vmf", where a confirmed replace would write over the form.
    return doc->GetFormTitle();
}

KV::CUnicodeString GetDefaultExportName(CMainFrame& frame, const KV::CUnicodeString& extension)
{
    return GetDefaultExportName(frame) + u"." + extension;
}

bool AskResponseTypes(CMainFrame& frame, CPdfFormButtonSettings& responseSettings)
{
    IShellDialogs* dialogs = GetShellDialogs();
    return dialogs != nullptr && dialogs->RunDistributionResponseDialog(frame.GetSafeHwnd(), responseSettings);
}

bool AskPdfFileName(CMainFrame& frame, KV::CUnicodeString& path, CPdfExportSettings& pdfSettings)
{
    IShellDialogs* dialogs = GetShellDialogs();
    CVelmoraDoc* doc = frame.GetDocument();
    if (dialogs == nullptr || doc == nullptr) {
        return false;
    }
    KV::CUnicodeString folder;
    if (!KV::TempFile::IsTempFile(doc->GetPath())) {
        folder = KV::FileSystem::GetPath(doc->GetPath());
    }
    KV::CUnicodeString chosen;
    if (!dialogs->RunSavePdfFormDialog(folder, GetDefaultExportName(frame, u"pdf"), pdfSettings, chosen)) {
        return false;
    }
    path = chosen;
    return true;
}

void RunPdfExport(CMainFrame& frame, const KV::CUnicodeString& path, const CPdfFormDescription& data,
    const CPdfExportSettings& pdfSettings, IPDFExporterCallback* callback)
{
    CVelmoraView* view = frame.GetView();
    KV_ASSERT(view != nullptr && view->GetLayout() != nullptr);
    // Every PDF road (both exports and the distribution) ends here.
    KV_ASSERT(frame.GetDocument() != nullptr);
    frame.GetDocument()->RefuseFormFileAsTarget(path);
    const CPdfExportSettings settings = pdfSettings;
    view->ExportPagesAsPdf(path, view->GetLayout()->GetResolution(), &data, settings, callback);
}

CPdfResponseTypes CopyResponseTypes(const CPdfFormButtonSettings& settings)
{
    CPdfResponseTypes types;
    types.hasSubmitByEmailButton = settings.HasSubmitByEmailButton;
    types.hasSubmitByHttpButton = settings.HasSubmitByHttpButton;
    types.hasClearButton = settings.HasClearButton;
    types.submitByEmailButtonText = settings.SubmitByEmailButtonText;
    types.submitByHttpButtonText = settings.SubmitByHttpButtonText;
    types.clearButtonText = settings.ClearButtonText;
    types.emailAddress = settings.EmailAddress;
    types.url = settings.Url;
    types.buttonsPosition = settings.ButtonsPosition;
    return types;
}

// ----- The commands -------------------------------------------------------------------------

void CMainFrame::ExportPdf()
{
    CVelmoraDoc* doc = GetDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    ActivateViewPane();
    if (!doc->HasFieldBlocks()) {
        KV::GenerateCheck(ErrNoEditableElements);
    }
    CShellSettings* shell = GetShellSettings();
    if (!AskResponseTypes(*this, shell->PdfFormButtons)) {
        return;
    }
    KV::CUnicodeString path;
    if (!AskPdfFileName(*this, path, shell->PdfExport)) {
        return;
    }
    CPdfFormDescription data;
    const CFormFile& form = doc->GetForm();
    data.formIdentifier = form.GetFormId().IsEmpty() ? KV::CUnicodeString(NotPublishedIdentifier)
                                                     : form.GetFormIdWithCheckDigit();
    data.responseTypes = CopyResponseTypes(shell->PdfFormButtons);
    data.dataModel = form.GetDocumentModel();
    runWithProgress(*this, path, data, shell->PdfExport, "MSG_VM_PDF_EXPORT_DIALOG_NAME",
        "MSG_VM_PDF_EXPORT_DIALOG_COMMENT", "MSG_VM_EXPORT_TO_PDF_WAS_CANCELED");
}

void CMainFrame::ExportAi()
{
    CVelmoraDoc* doc = GetDocument();
    IShellDialogs* dialogs = GetShellDialogs();
    if (doc == nullptr || !doc->IsFormOpen() || dialogs == nullptr) {
        return;
    }
    ActivateViewPane();
    const KV::CUnicodeString extension = KV::MessageText("MSG_AI_FORMAT");
    const KV::CUnicodeString description = KV::SubstParam(KV::MessageText("MSG_VM_AI_FORMAT_DESCRIPTION"), extension);
    KV::CUnicodeString proposed = GetDefaultExportName(*this, extension);
    if (!KV::TempFile::IsTempFile(doc->GetPath()) && !doc->GetPath().IsEmpty()) {
        proposed = KV::FileSystem::MergeName(KV::FileSystem::GetPath(doc->GetPath()), proposed);
    }
    KV::CUnicodeString path;
    if (!dialogs->RunExportSaveDialog(KV::MessageText("MSG_VM_EXPORT_TO_AI_CAPTION"), proposed, description,
            KV::CUnicodeString(u".") + extension, path)) {
        return;
    }
    // The writer's defaults, not the user's settings, and no response buttons.
    const CPdfExportSettings defaults;
    CPdfFormDescription data;
    data.dataModel = doc->GetForm().GetDocumentModel();
    runWithProgress(*this, path, data, defaults, "MSG_VM_AI_EXPORT_DIALOG_NAME", "MSG_VM_AI_EXPORT_DIALOG_COMMENT",
        "MSG_VM_EXPORT_TO_AI_WAS_CANCELED");
}

void CMainFrame::OnUpdateFormExport(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    CVelmoraDoc* doc = GetDocument();
    ui->Enable(view != nullptr && doc != nullptr && doc->IsFormOpen() && view->GetLayout() != nullptr);
}
