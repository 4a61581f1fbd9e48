#pragma once
// The dialogs the shell and the page view ask for, answered by this library:
// one object per interface, registered at start-up by the program
// (Program/ProgramServices.cpp). A question whose dialog this library does not
// offer yet answers "cancelled", as an unregistered interface does.
#include "Frame/DocumentServices.h"
#include "Frame/PageDialogs.h"
#include "Layout/BlockCreateOperations.h"

// The shell's dialogs (open, save, templates, wizard, options, start window,
// publishing question, the export save dialogs).
class CShellDialogs : public IShellDialogs {
public:
    bool RunOpenFileDialog(const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension,
        const KV::CUnicodeString& folder, KV::CUnicodeString& path) override;
    bool RunSaveDialog(bool chooseKind, const KV::CUnicodeString& proposed, const KV::CUnicodeString& filterName,
        const KV::CUnicodeString& extension, const KV::CUnicodeString& templatesFolder, KV::CUnicodeString& path,
        int& kind) override;
    bool RunOpenTemplateDialog(bool formTemplate, const KV::CUnicodeString& folder, KV::CUnicodeString& path) override;
    bool RunSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName,
        CPdfExportSettings& settings, KV::CUnicodeString& path) override;
    bool RunSaveImageDialog(CVelmoraView& view, const KV::CUnicodeString& fileName, int colorType,
        bool colorSeparation, KV::CUnicodeString& path, int& formatId, bool& allPagesInOneFile) override;
    bool RunSaveXmlDialog(const KV::CUnicodeString& documentPath, KV::CUnicodeString& path) override;
    bool RunExportSaveDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& proposed,
        const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension, KV::CUnicodeString& path) override;
    bool RunNewFormWizard(CNewFormSettings& settings) override;
    bool RunOptions(int& page) override;
    void RunStartWindow(CVelmoraApp& app) override;
    bool RunPublishWithWarnings() override;
    bool RunFormPropertiesDialog(HWND parent, CVelmoraDoc& document) override;
    bool RunFolderDialog(HWND parent, const KV::CUnicodeString& folder, const KV::CUnicodeString& prompt,
        KV::CUnicodeString& path) override;
    bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent) override;
    bool RunDistributionResponseDialog(HWND parent, CPdfFormButtonSettings& settings) override;
    bool RunDistributionWizard(CPdfFormButtonSettings& responseSettings, CPdfFormDistributionSettings& sendSettings,
        KV::CUnicodeString& pdfFileName) override;
};

// The page view's questions when a tool creates a block (the picture file,
// the table wanted).
class CBlockCreationDialogs : public IBlockCreationDialogs {
public:
    bool AskPictureFile(HWND parent, KV::CUnicodeString& path) override;
    bool AskTableDescription(HWND parent, TableDescription& description) override;
};

// The existing files a page image export over the view would overwrite, for
// the chosen name: with colour separation the two derived names, else the
// name itself (all pages in one file, or one page) or one numbered name per
// page. The page image export registers it; until then only the chosen name
// itself is checked.
using TCollectExistingImageFiles = KV::CArray<KV::CUnicodeString> (*)(CVelmoraView& view,
    const KV::CUnicodeString& chosen, bool colorSeparation, bool allPagesInOneFile);
void RegisterExistingImageFilesCollector(TCollectExistingImageFiles collector);
// The page commands' dialogs (the page properties sheet, the filling
// template choice).
class CPageDialogs : public IPageDialogs {
public:
    bool RunPagePropertiesDialog(HWND parent, CFormLayout* page, CVelmoraDoc& document) override;
    bool RunFillingTemplateDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& names, int& selected) override;
};

// Registers one process-wide object of each class above with the shell and
// the page view; called once at start-up.
void RegisterDialogsLibraryServices();
