// Printing the open form over the print session (see PrintDoc.h).
#include "PrintDoc.h"

#include "MainFrame.h"
#include "PdfExportCommands.h"
#include "SettingsShell.h"
#include "VelmoraApp.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "FormFile/FormFile.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "wex/App.h"

#include <QPrinter>

namespace {

CVelmoraApp* velmoraApp()
{
    return dynamic_cast<CVelmoraApp*>(WEX::GetApp());
}

// A form the user saved: the path names it in later runs too.
bool isSavedForm(const CVelmoraDoc& document)
{
    return !document.GetPath().IsEmpty() && !KV::TempFile::IsTempFile(document.GetPath());
}

} // namespace

KV::CUnicodeString GetDefaultPrintFile(CMainFrame& frame)
{
    CVelmoraDoc* document = frame.GetDocument();
    KV_ASSERT(document != nullptr);
    // Print and Print from Database propose the file the user printed the
    // form into last, whichever wrote it.
    if (!document->GetLastPrintFile().IsEmpty()) {
        return document->GetLastPrintFile();
    }
    const CDialogFolderSettings& remembered = GetShellSettings()->DialogFolders;
    if (isSavedForm(*document) && !remembered.PrintFilePath.IsEmpty() &&
        remembered.PrintedFormPath == document->GetPath()) {
        return remembered.PrintFilePath;
    }
    KV::CUnicodeString folder;
    if (isSavedForm(*document)) {
        folder = KV::FileSystem::GetDrivePath(document->GetPath());
    }
    if (folder.IsEmpty()) {
        folder = GetDocumentsFolder();
    }
    return KV::FileSystem::MergeName(folder, GetDefaultExportName(frame) + u"-print.pdf");
}

void RememberPrintFile(CVelmoraDoc& document, const KV::CUnicodeString& file)
{
    document.SetLastPrintFile(file);
    if (isSavedForm(document)) {
        CDialogFolderSettings& remembered = GetShellSettings()->DialogFolders;
        remembered.PrintedFormPath = document.GetPath();
        remembered.PrintFilePath = file;
    }
}

void ApplyPrintDeviceModeToLayout(QPageLayout& layout, int landscape, int paperId)
{
    static const QPageSize::PageSizeId papers[] = {
        QPageSize::Letter, QPageSize::Legal, QPageSize::A3, QPageSize::A4, QPageSize::A5};
    layout.setOrientation(landscape == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (paperId >= 1 && paperId <= 5) {
        layout.setPageSize(QPageSize(papers[paperId - 1]));
    }
}

CPrintDoc::CPrintDoc(WEX::CWindow* window) : window(window)
{
    if (CVelmoraApp* app = velmoraApp()) {
        pageMode = app->GetPrintPageLayout();
    } else {
        pageMode = GetDeviceMode();
    }
    SetDeviceMode(pageMode);
    ::RegisterPrintDeviceMode(this);
}

CPrintDoc::~CPrintDoc()
{
    ::RegisterPrintDeviceMode(velmoraApp());
}

void CPrintDoc::SetPrintDeviceMode(int landscape, int paperId)
{
    ApplyPrintDeviceModeToLayout(pageMode, landscape, paperId);
    // The application keeps the last paper printed on, as the printer's own
    // settings would.
    if (CVelmoraApp* app = velmoraApp()) {
        app->SetPrintDeviceMode(landscape, paperId);
    }
}

CVelmoraView* CPrintDoc::view() const
{
    if (auto* pageView = dynamic_cast<CVelmoraView*>(window)) {
        return pageView;
    }
    auto* frame = dynamic_cast<CMainFrame*>(window);
    return frame != nullptr ? frame->GetView() : nullptr;
}

bool CPrintDoc::PreparePrinting(bool showDialog)
{
    CVelmoraView* pageView = view();
    CVelmoraDoc* document = pageView != nullptr ? pageView->GetDocument() : nullptr;
    if (document == nullptr || !document->IsFormOpen()) {
        KV_INTERNAL_ERROR();
    }
    WEX::CPrintDialog dialog(false, WEX::PD_USEDEVMODECOPIESANDCOLLATE, window);
    dialog.SetPageRange(1, document->GetForm().GetPageCount());
    // Only a dialog proposes a file: a series prints a job per record
    // without one.
    if (CMainFrame* frame = pageView->GetMainFrame(); frame != nullptr && showDialog) {
        dialog.SetFileName(GetDefaultPrintFile(*frame).ToQString());
    }
    const bool result = DoPreparePrinting(showDialog, dialog);
    // The file the user chose in the dialog is proposed next time.
    if (result && showDialog && GetPrinter() != nullptr && GetPrinter()->outputFormat() == QPrinter::PdfFormat &&
        !GetPrinter()->outputFileName().isEmpty()) {
        RememberPrintFile(*document, KV::CUnicodeString::FromQString(GetPrinter()->outputFileName()));
    }
    selectionOnly = (dialog.Flags & WEX::PD_SELECTION) != 0;
    done = false;
    return result;
}

bool CPrintDoc::StartPage(HDC dc)
{
    if (done) {
        return false;
    }
    CVelmoraView* pageView = view();
    CVelmoraDoc* document = pageView != nullptr ? pageView->GetDocument() : nullptr;
    if (document == nullptr || !document->IsFormOpen()) {
        KV_INTERNAL_ERROR();
    }
    page = GetCurrentPage();
    const int count = document->GetForm().GetPageCount();
    if (page <= 0 || page > count) {
        return false;
    }
    int paperPage = page - 1;
    if (selectionOnly) {
        done = true;
        // The shown page goes on its own paper, not on the paper of the
        // first page asked for: that put an A5 landscape page on A4.
        paperPage = document->GetCurrentPageIndex();
    }
    document->ApplyPagePaperToPrinter(paperPage);
    ResetDC(dc, pageMode);
    return true;
}

void CPrintDoc::PrintPage(HDC dc)
{
    CVelmoraView* pageView = view();
    CVelmoraDoc* document = pageView != nullptr ? pageView->GetDocument() : nullptr;
    if (document == nullptr || !document->IsFormOpen()) {
        KV_INTERNAL_ERROR();
    }
    // Page coordinates count from the paper's edge, not from the printable part.
    POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    const int offsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX);
    const int offsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    ::SetViewportOrgEx(dc, origin.x - offsetX, origin.y - offsetY, nullptr);
    try {
        if (selectionOnly) {
            drawPage(dc);
        } else {
            // The page to print is shown without repainting the screen; the
            // page shown before comes back also when the drawing fails. The
            // page already shown is drawn as it is: showing it again would
            // make every block's presentation anew twice a printed page.
            const int remembered = document->GetCurrentPageIndex();
            const bool other = !pageView->HasPage() ||
                pageView->GetLayout() != static_cast<ILayout*>(document->GetForm().GetPage(page - 1));
            pageView->BeginNoRedraw();
            try {
                if (other) {
                    pageView->ShowPage(page - 1);
                }
                drawPage(dc);
            } catch (...) {
                if (other) {
                    pageView->ShowPage(remembered);
                }
                pageView->EndNoRedraw();
                throw;
            }
            if (other) {
                pageView->ShowPage(remembered);
            }
            pageView->EndNoRedraw();
        }
    } catch (...) {
        ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
        throw;
    }
    ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

void CPrintDoc::drawPage(HDC dc)
{
    CVelmoraView* pageView = view();
    if (!pageView->HasPage()) {
        KV_INTERNAL_ERROR();
    }
    // The scale of the page drawn, whose resolution may differ from the page
    // shown before.
    const KV::rational scale = pageView->CalcBaseScale(::GetDeviceCaps(dc, LOGPIXELSX), ::GetDeviceCaps(dc, LOGPIXELSY));
    pageView->DrawPage(dc, true, true, scale);
}
