// The dialogs the shell and the page view ask for (ShellDialogs.h).
#include "Dialogs/ShellDialogs.h"

#include "Dialogs/FileDialogs/FileDialogs.h"
#include "Dialogs/FileDialogs/ImageFileDialogs.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraView.h"
#include "Frame/ViewArrange.h"
#include "Dialogs/DistributionWizard.h"
#include "Dialogs/DistributionWizardPages.h"
#include "Dialogs/ExportPdfOptionsDialog.h"
#include "Dialogs/FormCheckResultsDlg.h"
#include "Dialogs/FormPropertiesDialog.h"
#include "Dialogs/Options/AppOptionsDialog.h"
#include "Dialogs/Options/PagePropertiesDialog.h"
#include "Dialogs/SampleLanguageDialog.h"
#include "Dialogs/SelectByTypeDlg.h"
#include "Dialogs/StartFrame/FormWizard.h"
#include "Dialogs/StartFrame/StartFrame.h"
#include "Dialogs/TableDialog.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "win/WinQtWindows.h"
#include "win/Windows.h"

#include <QFileDialog>

namespace {

// Answers the questions that other parts of the program put to the user, by running a modal dialog
// and reporting whether it was confirmed. Where a method copies a result out itself, such as a
// path or a page index, it does so after the confirmation, so a cancelled question leaves those
// values as they were. Other dialogs get a pointer to the caller's object and work on it directly.
// RegisterDialogsLibraryServices connects the objects to their users. The pointer here is null
// until a collector is registered, and RunSaveImageDialog must cope with that.
TCollectExistingImageFiles existingImageFilesCollector = nullptr;

// The PDF save dialog's options button: the options through the application
// when it runs, else the dialog itself.
class CPdfOptionsButton : public IPdfExportOptionsDialog {
public:
    // The leading :: on the fallback call matters: without it the name would find this member
    // first, and the method would call itself without end.
    bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent) override
    {
        if (CVelmoraApp* app = GetVelmoraApp()) {
            return app->RunExportPdfOptionsDialog(settings, parent);
        }
        return ::RunExportPdfOptionsDialog(settings, parent);
    }
};

} // namespace

bool CShellDialogs::RunOpenFileDialog(const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension,
    const KV::CUnicodeString& folder, KV::CUnicodeString& path)
{
    // The called function takes its arguments in another order than this interface. Extension,
    // filter name and folder have one type, so a swapped pair would still compile.
    return ::RunOpenFileDialog(extension, path, filterName, nullptr, folder);
}

bool CShellDialogs::RunSaveDialog(bool chooseKind, const KV::CUnicodeString& proposed,
    const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension,
    const KV::CUnicodeString& templatesFolder, KV::CUnicodeString& path, int& kind)
{
    CSaveTemplateRequest request;
    request.FilterName = filterName;
    request.Extension = extension;
    request.ProposedName = proposed;
    // chooseKind decides whether the dialog also offers saving as a template; kind and path go
    // straight to RunSaveTemplateDialog, which fills them.
    request.OfferTemplates = chooseKind;
    request.TemplatesFolder = templatesFolder;
    return RunSaveTemplateDialog(request, path, kind);
}

bool CShellDialogs::RunOpenTemplateDialog(bool formTemplate, const KV::CUnicodeString& folder,
    KV::CUnicodeString& path)
{
    return ::RunOpenTemplateDialog(path, formTemplate, folder, nullptr);
}

bool CShellDialogs::RunNewFormWizard(CNewFormSettings& settings)
{
    // The settings change only when the wizard is finished, because RunFormWizard works on a copy
    // until then.
    return RunFormWizard(settings);
}

bool CShellDialogs::RunOptions(int& page)
{
    // A hand-edited setting may name no page: the sheet opens on the first.
    // The sheet is the main window's, as the other sheets are (centred on it,
    // modal to it), whatever window was active.
    CAppOptionsDialog dialog(WEX::GetMainWindow(), page >= 0 && page <= 2 ? page : 0);
    // Every result but IDCANCEL counts as accepted. After a cancel, page keeps even a value that
    // names no page: 7 opens the first page, yet stays 7 for the caller.
    if (dialog.DoModal() == IDCANCEL) {
        return false;
    }
    // The index is read after the sheet has closed, so the caller learns which page was in front
    // last.
    page = dialog.GetActivePageIndex();
    return true;
}

void CShellDialogs::RunStartWindow(CVelmoraApp& app)
{
    ::RunStartWindow(app);
}

bool CShellDialogs::RunPublishWithWarnings()
{
    // Publish anyway, or not, with the findings already in the results pane;
    // closing the question does not publish.
    CPublishWithWarningsDlg dialog;
    return dialog.DoModal(WEX::GetMainWindow()) == CPublishWithWarningsDlg::IdPublish;
}

bool CShellDialogs::RunSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName,
    CPdfExportSettings& settings, KV::CUnicodeString& path)
{
    // The dialog gets the address of the caller's settings, not a copy, so there is no step here
    // that copies them back after OK; only the path needs one.
    CSavePdfFormDialog dialog(folder, fileName, nullptr, &settings);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

bool CShellDialogs::RunSaveImageDialog(CVelmoraView& view, const KV::CUnicodeString& fileName, int colorType,
    bool colorSeparation, KV::CUnicodeString& path, int& formatId, bool& allPagesInOneFile)
{
    CVelmoraView* owner = &view;
    // The lambda names no return type, so both of its returns must yield the same array type. It
    // keeps a pointer to the view, which must therefore outlive the dialog. The collector is
    // looked up at each call, not when the lambda is made.
    auto existing = [owner](const KV::CUnicodeString& chosen, bool separation, bool allPages) {
        if (existingImageFilesCollector != nullptr) {
            return existingImageFilesCollector(*owner, chosen, separation, allPages);
        }
        // Without a collector the answer holds at most one file: the chosen name if it exists,
        // else nothing. Separation and allPages have no influence here.
        KV::CArray<KV::CUnicodeString> files;
        if (KV::FileSystem::FileExists(chosen)) {
            files.Add(chosen);
        }
        return files;
    };
    CSaveImageDialog dialog(fileName, colorType, colorSeparation, view.GetSafeHwnd(), existing);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    // The three results belong together and are set in one go after OK, so the caller never sees a
    // new path with an old format.
    path = dialog.GetPathName();
    formatId = dialog.GetSelectedFormatId();
    allPagesInOneFile = dialog.IsAllPagesInOneFile();
    return true;
}

bool CShellDialogs::RunSaveXmlDialog(const KV::CUnicodeString& documentPath, KV::CUnicodeString& path)
{
    CSaveXMLDialog dialog(documentPath, nullptr);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

bool CShellDialogs::RunExportSaveDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& proposed,
    const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension, KV::CUnicodeString& path)
{
    return ::RunExportSaveDialog(caption, proposed, filterName, extension, path, WEX::GetMainWindow());
}

bool CBlockCreationDialogs::AskPictureFile(HWND parent, KV::CUnicodeString& path)
{
    COpenImageDialog dialog(parent, KV::MessageText("MSG_VM_INSERT_PICTURE_CAPTION"));
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    // An OK without any file is treated like a cancel, which also keeps files[0] valid. Of several
    // selected files the first is used.
    const KV::CArray<KV::CUnicodeString> files = dialog.GetSelectedFiles();
    if (files.IsEmpty()) {
        return false;
    }
    path = files[0];
    return true;
}

bool CBlockCreationDialogs::AskTableDescription(HWND parent, TableDescription& description)
{
    CTableDialog dialog(parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    description = dialog.GetDescription();
    return true;
}

bool CShellDialogs::RunFormPropertiesDialog(HWND parent, CVelmoraDoc& document)
{
    // There is no result to copy back: the dialog is given the document itself.
    CFormPropertiesDialog dialog(parent, &document);
    return dialog.DoModal() == IDOK;
}

bool CShellDialogs::RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent)
{
    return ::RunExportPdfOptionsDialog(settings, parent);
}

bool CShellDialogs::RunDistributionResponseDialog(HWND parent, CPdfFormButtonSettings& settings)
{
    CFormDistributionResponseDialog dialog(parent, &settings);
    return dialog.DoModal() == IDOK;
}

bool CShellDialogs::RunDistributionWizard(CPdfFormButtonSettings& responseSettings,
    CPdfFormDistributionSettings& sendSettings, KV::CUnicodeString& pdfFileName)
{
    // All three objects are handed over by address and belong to the caller. Only the wizard's
    // finish result counts as success.
    CFormDistributionWizard wizard(&responseSettings, &sendSettings, &pdfFileName);
    return wizard.DoModal(WEX::GetMainWindow()) == WEX::ID_WIZFINISH;
}

bool CShellDialogs::RunFolderDialog(HWND parent, const KV::CUnicodeString& folder, const KV::CUnicodeString& prompt,
    KV::CUnicodeString& path)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(WinQt::WidgetOf(parent), prompt.ToQString(), folder.ToQString());
    // Qt returns an empty string when the user cancels, so emptiness is the one sign of a cancel
    // and path stays untouched.
    if (chosen.isEmpty()) {
        return false;
    }
    path = KV::CUnicodeString::FromQString(chosen);
    return true;
}

bool CPageDialogs::RunPagePropertiesDialog(HWND parent, CFormLayout* page, CVelmoraDoc& document)
{
    CPagePropertiesDialog sheet(page, document);
    // The page shown last is restored before DoModal, which does not return until the sheet is
    // closed.
    sheet.RestoreActivePage();
    return sheet.DoModal(parent) == IDOK;
}

void RegisterExistingImageFilesCollector(TCollectExistingImageFiles collector)
{
    // A later registration replaces the earlier one, and passing null brings back the plain check
    // of the chosen name.
    existingImageFilesCollector = collector;
}

bool CPageDialogs::RunFillingTemplateDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& names, int& selected)
{
    // Nothing to choose from: no dialog (it needs at least one choice).
    if (names.Size() == 0) {
        return false;
    }
    // Each choice shows a template's name and stands for its index.
    KV::CArray<CSampleLanguageDialog::TChoice> choices;
    for (int i = 0; i < names.Size(); ++i) {
        // The index, written as text, identifies the choice, so two templates with the same name
        // remain distinct: names "A", "A" give the values 0 and 1.
        choices.Add(CSampleLanguageDialog::TChoice(names[i], KV::UnicodeStr(i)));
    }
    CSampleLanguageDialog dialog(choices, parent, selected);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    selected = dialog.GetSelectedIndex();
    return true;
}

void RegisterDialogsLibraryServices()
{
    // The objects are static because their addresses are handed out and used long after this
    // function returns; ordinary locals would leave dangling pointers. Calling the function again
    // would register the same objects once more.
    static CShellDialogs shellDialogs;
    RegisterShellDialogs(&shellDialogs);
    static CBlockCreationDialogs blockCreationDialogs;
    RegisterBlockCreationDialogs(&blockCreationDialogs);
    static CPageDialogs pageDialogs;
    RegisterPageDialogs(&pageDialogs);
    static CSelectByTypeDialogRunner selectByType;
    RegisterSelectByTypeDialog(&selectByType);
    RegisterFormCheckResultsWindow();
    static CPdfOptionsButton pdfOptionsButton;
    RegisterPdfExportOptionsDialog(&pdfOptionsButton);
}
