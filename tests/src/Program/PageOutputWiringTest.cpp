// The print and image-export commands as the program wires them: from the
// program's own registrations, the frame prints the open form (40180) to the
// print context's printer, and the image export (40090) writes its files
// once the save dialog (a double here: the dialogs library answers it on
// another branch) has answered.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/ShellDialogs.h"
#include "Frame/DocumentServices.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "FormFile/FormFile.h"
#include "Program/ProgramServices.h"
#include "wex/PrintSession.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program's dialogs, with the save-image dialog answered.
class CSaveImageAnswer : public CShellDialogs {
public:
    bool RunSaveImageDialog(CVelmoraView&, const KV::CUnicodeString&, int, bool, KV::CUnicodeString& chosen,
        int& formatId, bool& allPagesInOneFile) override
    {
        chosen = path;
        formatId = 18;
        allPagesInOneFile = false;
        return true;
    }
    KV::CUnicodeString path;
};

class PageOutputWiring : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder().path()));
        EnsureProgramServices();
    }
    static QTemporaryDir& settingsFolder()
    {
        static QTemporaryDir folder;
        return folder;
    }
    void TearDown() override
    {
        WEX::SetPrinterFactory(nullptr);
        WEX::SetPrintDialogRunner(nullptr);
    }
};

TEST_F(PageOutputWiring, TheFramePrintsAndExportsTheOpenForm)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("printed.pdf"));
    WEX::SetPrinterFactory([pdf] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setResolution(100);
        return printer;
    });
    auto document = std::make_unique<CVelmoraDoc>();
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    document->AttachFrame(*frame);
    document->NewForm();
    document->AddPages(1);

    frame->SendMessageW(WM_COMMAND, MAKEWPARAM(40180, 0), 0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:           2"));

    IShellDialogs* programDialogs = GetShellDialogs();
    CSaveImageAnswer dialogs;
    dialogs.path = KV::CUnicodeString::FromQString(folder.filePath(QStringLiteral("form.tif")));
    RegisterShellDialogs(&dialogs);
    GetShellSettings()->ImageFiles.TiffResolution = 50;
    frame->SendMessageW(WM_COMMAND, MAKEWPARAM(ID_EXPORT_FORM_IMAGE, 0), 0);
    RegisterShellDialogs(programDialogs);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("form_page1.tif"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("form_page2.tif"))));

    document->CloseForm();
    frame.reset();
    document.reset();
}

} // namespace
