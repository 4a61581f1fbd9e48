// The process entry: the application's main window is a frame of the window
// library, empty of commands until the application shell stands on it.
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/XMLSchemaLoader.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormLayout/FormDocumentServices.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"
#include "morph/Morphology.h"
#include "wex/Frame.h"

#include <QApplication>

namespace {

const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

// Warnings of the libraries, shown in the window library's message box over
// the window that owns prompts.
class CMessageBoxUserMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString& text) override { WEX::MessageBox(text, MB_OK | MB_ICONWARNING); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    WEX::WexSetAppTitle(MsgAppTitle.UnicodeStr());
    static CMessageBoxUserMessages userMessages;
    RegisterUserMessages(&userMessages);
    try {
        // Classes the program creates by object name.
        RegisterUndoStackClass();
        Image::RegisterImageLibrary();
        const CDocFieldClassesRegistration docFieldClasses;
        Morphology::RegisterEngineClass();
        RegisterRulesLibrary();
        // Block kinds, which pages construct through the block factory.
        RegisterBlockKinds();
        // The form document's services to the libraries below it.
        RegisterFormDocumentServices();
        // Blocks measure their text with the text engine's drawer.
        RegisterTextEngineDrawer();
        // The data model reads the XML Schema of a form description.
        RegisterXmlSchemaLoader();

        WEX::CFrameWindow frame;
        if (!frame.CreateFrame(WEX::WexGetAppTitle())) {
            KV_INTERNAL_ERROR();
        }
        WEX::SetMainWindow(frame);
        frame.SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOMOVE | SWP_NOZORDER);
        frame.ShowWindow(SW_SHOW);
        return application.exec();
    } catch (const KV::CException& error) {
        // No window may be left to own the message.
        MessageBoxW(nullptr, error.MessageText().Ptr(), MsgAppTitle.UnicodeStr().Ptr(), MB_OK | MB_ICONERROR);
        return 1;
    }
}
