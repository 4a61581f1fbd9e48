// The process entry: chooses Qt's platform (Program/StartPlatform.h),
// registers the classes and services of the libraries
// (Program/ProgramServices.h), then runs the application (Frame/VelmoraApp.h)
// through the window library's main routine. An error that leaves it ends the
// process with exit code -1.
#include "Frame/VelmoraApp.h"
#include "Program/ProgramServices.h"
#include "Program/StartPlatform.h"
#include "kv/KV.h"
#include "wex/App.h"

#include <QApplication>

namespace {

const KV::CMessage MsgAppTitle("MSG_APP_TITLE");

} // namespace

int main(int argc, char* argv[])
{
    // The printing modes also run where no display is set.
    PrepareStartPlatform(argc, argv);
    QApplication application(argc, argv);
    WEX::WexSetAppTitle(MsgAppTitle.UnicodeStr());
    try {
        RegisterProgramServices();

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
