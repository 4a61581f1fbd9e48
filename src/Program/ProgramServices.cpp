// The program's start-up registrations (ProgramServices.h).
#include "Program/ProgramServices.h"

#include "Dialogs/CheckmarkGroupWizard.h"
#include "Dialogs/DatabaseSourceChooser.h"
#include "Dialogs/FormatSheets/FormatSheets.h"
#include "Dialogs/Properties/PropertyPages.h"
#include "Dialogs/RuleDialogs.h"
#include "Dialogs/ShellDialogs.h"
#include "Dialogs/StartFrame/StartFrame.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/XMLSchemaLoader.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/Xvm/XvmReader.h"
#include "Frame/DocumentServices.h"
#include "Frame/FormCheckService.h"
#include "Frame/PdfImportCommand.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Import/PageElements.h"
#include "Layout/KindPresentations.h"
#include "Layout/MouseOperations.h"
#include "Layout/XvmPictureSource.h"
#include "Program/ProgressDialog.h"
#include "Rules/RulesSupport.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"
#include "kv/ProcessLimits.h"
#include "morph/Morphology.h"
#include "wex/App.h"

#include <memory>

namespace {

// Warnings of the libraries, shown in the window library's message box over
// the window that owns prompts.
class CMessageBoxUserMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString& text) override { WEX::MessageBox(text, MB_OK | MB_ICONWARNING); }
    // Questions (save changes: yes, no, cancel) need their buttons.
    int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags) override
    {
        return WEX::MessageBox(text, flags);
    }
};

// The files of an earlier page image export that the chosen name would
// replace, as the view names its targets.
KV::CArray<KV::CUnicodeString> collectExistingImageFiles(
    CVelmoraView& view, const KV::CUnicodeString& chosen, bool colorSeparation, bool allPagesInOneFile)
{
    KV::CArray<KV::CUnicodeString> files;
    view.CollectTargetFiles(chosen, colorSeparation, allPagesInOneFile, files);
    return files;
}

// The new form's title is fitted as its presentation fits a static text.
class CStaticTextFitter : public IStaticTextFitter {
public:
    void FitToText(IBlock* block) override { FitStaticTextToContent(KV::CheckCast<CStaticTextBlock>(block)); }
};

} // namespace

void RaiseOpenFileLimit()
{
    KV::RaiseOpenFileLimit();
}

void RegisterProgramServices()
{
    RaiseOpenFileLimit();
    static CMessageBoxUserMessages userMessages;
    RegisterUserMessages(&userMessages);

    // Classes the program creates by object name (the undo stack registers
    // itself with the application).
    Image::RegisterImageLibrary();
    static const CDocFieldClassesRegistration docFieldClasses;
    Morphology::RegisterEngineClass();
    RegisterRulesLibrary();
    // The rule classes' editors open the rule definition dialogs.
    RegisterRuleDefinitionDialogs();
    // The properties pane shows the dialogs library's property pages.
    RegisterPropertyPages();
    // Block kinds, which pages construct through the block factory.
    RegisterBlockKinds();
    // The form document's services to the libraries below it.
    RegisterFormDocumentServices();
    // Blocks measure their text with the text engine's drawer.
    RegisterTextEngineDrawer();
    // The data model reads the XML Schema of a form description.
    RegisterXmlSchemaLoader();
    // The form document opens XML form descriptions through the XVM reader.
    RegisterXvmFileReader();
    // The XML form description writer draws its page pictures through the page view.
    RegisterPageViewPictureSource();
    // The editing tools and the presentations make their mouse operations.
    RegisterMouseOperations();

    // The page view reads the shell's display options.
    RegisterShellPageViewSettings();

    // Captions find their data-model fields in the open document.
    RegisterShellBlockKindsApplication();
    // Identifier blocks show the open document's form identifier.
    RegisterShellOpenFormIdentifier();

    // The check-form command runs the form checker.
    static CFormCheckService formChecker;
    RegisterFormChecker(&formChecker);

    // The new form's title fits its text.
    static CStaticTextFitter titleFitter;
    RegisterStaticTextFitter(&titleFitter);

    // The dialogs the shell and the page view ask for.
    RegisterDialogsLibraryServices();
    // The page image export's save dialog asks about every file the export will
    // replace, not only the chosen name: "form_page2.tif" and the
    // "_color"/"_bw" files of an earlier export are replaced too.
    RegisterExistingImageFilesCollector(collectExistingImageFiles);

    // Long operations (exports, printing, imports) show their progress.
    RegisterProgressDialogs();

    // The text editor's character and paragraph sheets, and the property
    // pages' font buttons.
    RegisterFormatSheets();

    // Database printing chooses its record sources through the program's dialogs.
    RegisterDatabaseSourceChooser();
    // The checkmark-group tool's wizard.
    RegisterCheckmarkGroupWizardDialog();

    // The application's one document.
    RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });

    // The PDF import's page content: element and content wrappers, graphics
    // states by name, the documents' colour management.
    Import::RegisterPageContentLayer();
    // The PDF importer adds and shows the pages of the shell's document.
    RegisterShellPdfImport();
    // A start without a file shows the start window.
    RegisterStartWindowRunner([](CVelmoraApp& app) { RunStartWindow(app); });
}
