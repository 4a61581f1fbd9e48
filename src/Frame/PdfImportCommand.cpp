// The import of pages from a PDF file (PdfImportCommand.h, MainFrame.h).
#include "PdfImportCommand.h"

#include "ContainerView.h"
#include "MainFrame.h"
#include "MainSplitter.h"
#include "SettingsNewForm.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Import/PdfImporter.h"
#include "kv/Errors.h"
#include "kv/FileTools.h"
#include "wex/FileDialog.h"

namespace {

// The document of the shell's page view, as the importer asks for it.
class CShellPdfImport : public IPdfImportShell {
public:
    CFormFile* GetForm(CBoxPageView& view) override
    {
        CVelmoraDoc* document = documentOf(view);
        return document != nullptr && document->IsFormOpen() ? &document->GetForm() : nullptr;
    }
    void AddPages(CBoxPageView& view, int count) override { requireDocument(view).AddPages(count); }
    void ShowPage(CBoxPageView& view, int index) override { requireDocument(view).SelectPage(index, false); }
    int GetShownPage(CBoxPageView& view) override { return requireDocument(view).GetCurrentPageIndex(); }

private:
    static CVelmoraDoc* documentOf(CBoxPageView& view)
    {
        auto* shellView = dynamic_cast<CVelmoraView*>(&view);
        return shellView != nullptr ? shellView->GetDocument() : nullptr;
    }
    static CVelmoraDoc& requireDocument(CBoxPageView& view)
    {
        CVelmoraDoc* document = documentOf(view);
        KV_ASSERT(document != nullptr);
        return *document;
    }
};

// The flags of the import's open dialog, beside the open mode.
constexpr DWORD ImportDialogFlags = 0x58;

} // namespace

void RegisterShellPdfImport()
{
    static CShellPdfImport shell;
    RegisterPdfImportShell(&shell);
}

void CMainFrame::ImportPdf()
{
    ActivateViewPane();
    const KV::CUnicodeString extension = KV::MessageText("MSG_IMG_PDF_FORMAT");
    WEX::CFileDialogContext context;
    WEX::CFileDialogFormat format;
    format.Description = KV::SubstParam(KV::MessageText("MSG_VM_PDF_FORM_FORMAT_DESCRIPTION"), extension);
    format.Masks = KV::CUnicodeString(u"*.") + extension;
    format.DefaultExtension = extension;
    context.Entries.Add(format);
    context.SelectedIndex = 0;
    // Where the last PDF came from, else the documents folder: without a
    // folder the dialog opened wherever another dialog had been last (the
    // templates' folder).
    CDialogFolderSettings& folders = GetShellSettings()->DialogFolders;
    context.Folder = !folders.ImportPdfPath.IsEmpty() && KV::FileSystem::AccessDir(folders.ImportPdfPath)
        ? folders.ImportPdfPath
        : GetDocumentsFolder();
    WEX::CFileDialog dialog(context, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | ImportDialogFlags,
        KV::MessageText("MSG_VM_IMPORT_FROM_PDF_CAPTION"), KV::CUnicodeString(), GetSafeHwnd());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The folder of the file chosen: the dialog's own folder may still be the
    // one it opened in when a whole path was typed.
    const KV::CUnicodeString chosen = KV::FileSystem::GetDrivePath(dialog.GetPathName());
    const int length = chosen.Length() > 1 && chosen.GetAt(chosen.Length() - 1) == u'/' ? chosen.Length() - 1
                                                                                      : chosen.Length();
    folders.ImportPdfPath = length > 0 ? KV::CUnicodeString(chosen.Ptr(), length) : context.Folder;
    ImportPdfFile(dialog.GetPathName());
}

void CMainFrame::ImportPdfFile(const KV::CUnicodeString& path)
{
    CVelmoraDoc* document = GetDocument();
    if (document == nullptr || !document->SaveModified()) {
        return;
    }
    CVelmoraView* view = GetView();
    CContainerView* container = view != nullptr ? view->GetContainer() : nullptr;
    if (container != nullptr) {
        CContainerView::Freeze(container->GetSafeHwnd());
    }
    // Whatever happens, the window draws again and shows the form as it is.
    const auto thaw = [&] {
        if (container != nullptr) {
            CContainerView::Thaw(container->GetSafeHwnd());
        }
        // The splitter with all its children, at once.
        splitter->Invalidate(true);
        splitter->UpdateWindow();
    };
    try {
        document->NewForm();
        CNewFormSettings settings;
        settings.Reset();
        // The imported page brings its own title: one of the new form's own
        // would stand over it, and no page showed it.
        settings.HasTitle = false;
        document->CreateFromNewFormSettings(settings);
        document->ResetUndo();
        KV_ASSERT(view != nullptr);
        CPdfImporter importer(view);
        importer.Import(path);
    } catch (...) {
        thaw();
        throw;
    }
    thaw();
}

void CMainFrame::OnUpdateImportPdf(WEX::CCmdUI* ui)
{
    ui->Enable(true);
}
