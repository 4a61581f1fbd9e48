// The process entry: registers the classes and services of the libraries,
// then runs the application (Frame/VelmoraApp.h) through the window library's
// main routine. An error that leaves it ends the process with exit code -1.
#include "Dialogs/RuleDialogs.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/XMLSchemaLoader.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/Xvm/XvmReader.h"
#include "Layout/KindPresentations.h"
#include "Layout/MouseOperations.h"
#include "Layout/XvmPictureSource.h"
#include "Rules/RulesSupport.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"
#include "morph/Morphology.h"
#include "Frame/VelmoraApp.h"
#include "Frame/DocumentServices.h"
#include "Frame/FormCheckService.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "wex/App.h"

#include <QApplication>

namespace {

const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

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

// The new form's title is fitted as its presentation fits a static text.
class CStaticTextFitter : public IStaticTextFitter {
public:
    void FitToText(IBlock* block) override { FitStaticTextToContent(KV::CheckCast<CStaticTextBlock>(block)); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    WEX::WexSetAppTitle(MsgAppTitle.UnicodeStr());
    static CMessageBoxUserMessages userMessages;
    RegisterUserMessages(&userMessages);
    try {
        // Classes the program creates by object name (the undo stack registers
        // itself with the application).
        Image::RegisterImageLibrary();
        const CDocFieldClassesRegistration docFieldClasses;
        Morphology::RegisterEngineClass();
        RegisterRulesLibrary();
        // The rule classes' editors open the rule definition dialogs.
        RegisterRuleDefinitionDialogs();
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

        // The check-form command runs the form checker.
        static CFormCheckService formChecker;
        RegisterFormChecker(&formChecker);

        // The new form's title fits its text.
        static CStaticTextFitter titleFitter;
        RegisterStaticTextFitter(&titleFitter);

        // The application's one document.
        RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });

        CVelmoraApp app;
        app.SetArguments(argc, argv);
        const KV::CUnicodeString key = GetApplicationRegistryKey();
        return WEX::WexMain(key, key);
    } catch (const KV::CException& error) {
        // No window may be left to own the message.
        MessageBoxW(nullptr, error.MessageText().Ptr(), MsgAppTitle.UnicodeStr().Ptr(), MB_OK | MB_ICONERROR);
        return -1;
    }
}
