#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockKinds.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"
#include "morph/Morphology.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

namespace {

const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    try {
        // Classes the program creates by object name.
        RegisterUndoStackClass();
        Image::RegisterImageLibrary();
        const CDocFieldClassesRegistration docFieldClasses;
        Morphology::RegisterEngineClass();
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
