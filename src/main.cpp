#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockKinds.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"
#include "morph/Morphology.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

namespace {

const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

// Warnings of the libraries, shown in a message box over the active window.
class CMessageBoxUserMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString& text) override
    {
        QMessageBox::warning(QApplication::activeWindow(), MsgAppTitle.UnicodeStr().ToQString(), text.ToQString());
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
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

        QMainWindow window;
        window.setWindowTitle(MsgAppTitle.UnicodeStr().ToQString());
        window.resize(1024, 768);
        window.show();
        return application.exec();
    } catch (const KV::CException& error) {
        QMessageBox::critical(nullptr, MsgAppTitle.UnicodeStr().ToQString(), error.MessageText().ToQString());
        return 1;
    }
}
