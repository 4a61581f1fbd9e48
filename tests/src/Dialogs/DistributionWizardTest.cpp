// The distribution wizard driven as a user drives it: the send type page's
// checks (an empty or incomplete upload address, a local file whose folder or
// file exists or not), what Next, Back and Finish store, and a look at both
// pages.
#include "DialogsTestTools.h"

#include "Dialogs/DistributionWizardPages.h"
#include "Dialogs/Elements/WizardControls.h"
#include "kv/Setup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dialogstest {
namespace {

using Send = CFormDistributionSendTypePage;

class DistributionWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        send.Reset();
        response.Reset();
        response.Clear();
        response.ButtonsPosition = 2;
    }
    void TearDown() override { MessageBoxes().answer = IDOK; }

    // Runs the wizard; the steps act on it while it runs and must end it.
    INT_PTR Run(const std::function<void(CFormDistributionWizard&)>& steps)
    {
        CFormDistributionWizard wizard(&response, &send, &fileName);
        OnNextModal([&](HWND) { steps(wizard); });
        return wizard.DoModal(nullptr);
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }
    static std::string Message(const char* id, const QString& parameter = QString())
    {
        return KV::SubstParam(KV::MessageText(id), KV::CUnicodeString::FromQString(parameter)).ToUtf8();
    }

    CPdfFormDistributionSettings send;
    CPdfFormButtonSettings response;
    KV::CUnicodeString fileName = u"form.pdf";
};

TEST_F(DistributionWizard, AnUploadNeedsACompleteAddressAndFinishStoresItsBaseAndName)
{
    send.Type = 1;
    ASSERT_TRUE(send.RemotePath.IsEmpty()) << "no built-in server";
    const INT_PTR result = Run([&](CFormDistributionWizard& wizard) {
        EXPECT_TRUE(ShowActive(wizard.GetSafeHwnd()));
        HWND page = wizard.GetSendTypePage().GetSafeHwnd();
        EXPECT_EQ(Text(page, Send::IdRemoteUrl), "form.pdf") << "an empty base gives the name alone";
        EXPECT_TRUE(Enabled(page, Send::IdRemoteUrl));
        EXPECT_FALSE(Enabled(page, Send::IdLocalPath));

        // Empty: refused, the address focused, nothing stored.
        SendMessageW(GetDlgItem(page, Send::IdRemoteUrl), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
        wizard.PressButton(WEX::PSBTN_NEXT);
        EXPECT_EQ(Shown(), std::vector<std::string>{Message("MSG_VM_SAVE_REMOTE_URL_IS_EMPTY")});
        EXPECT_EQ(wizard.GetActiveIndex(), 0);
        EXPECT_EQ(GetFocus(), GetDlgItem(page, Send::IdRemoteUrl));
        // No server, or no file name: refused.
        for (const QString& url : {QStringLiteral("http://server"), QStringLiteral("http://h/p/")}) {
            Type(page, Send::IdRemoteUrl, url);
            wizard.PressButton(WEX::PSBTN_NEXT);
            EXPECT_EQ(Shown(), std::vector<std::string>{Message("MSG_VM_SAVE_REMOTE_URL_IS_INVALID", url)});
            EXPECT_EQ(wizard.GetActiveIndex(), 0);
        }
        EXPECT_TRUE(send.RemotePath.IsEmpty());

        Type(page, Send::IdRemoteUrl, QStringLiteral("http://h/p/f.pdf"));
        wizard.PressButton(WEX::PSBTN_NEXT);
        EXPECT_TRUE(Shown().empty());
        ASSERT_EQ(wizard.GetActiveIndex(), 1);
        EXPECT_EQ(send.RemotePath.ToUtf8(), "http://h/p") << "stored by Next";
        EXPECT_EQ(fileName.ToUtf8(), "f.pdf");
        EXPECT_EQ(wizard.GetWizardButtons(), WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);

        // A look at both pages, checked by eye once.
        QWidget* sheet = WinQt::WidgetOf(wizard.GetSafeHwnd());
        EXPECT_TRUE(sheet->grab().save(QDir::temp().filePath(QStringLiteral("distribution-response.png"))));
        wizard.PressButton(WEX::PSBTN_BACK);
        EXPECT_EQ(wizard.GetActiveIndex(), 0);
        EXPECT_TRUE(sheet->grab().save(QDir::temp().filePath(QStringLiteral("distribution-send.png"))));
        EXPECT_NE(wizard.GetSendTypePage().GetPicture(), nullptr);
        EXPECT_NE(wizard.GetSendTypePage().GetPicture()->GetBitmap(), nullptr) << "the header picture";
        wizard.PressButton(WEX::PSBTN_NEXT);

        // The response page: texts read-only while their button is off.
        HWND responses = wizard.GetResponseTypesPage().GetSafeHwnd();
        EXPECT_FALSE(Enabled(responses, CResponseTypeIds::ButtonsPosition)) << "no button";
        EXPECT_NE(GetWindowLongW(GetDlgItem(responses, CResponseTypeIds::EmailAddress), GWL_STYLE) & ES_READONLY, 0);
        Click(responses, CResponseTypeIds::HasClearButton);
        EXPECT_TRUE(Enabled(responses, CResponseTypeIds::ButtonsPosition));
        EXPECT_EQ(GetWindowLongW(GetDlgItem(responses, CResponseTypeIds::ClearButtonText), GWL_STYLE) & ES_READONLY, 0);
        Type(responses, CResponseTypeIds::ClearButtonText, QStringLiteral("Start over"));
        wizard.PressButton(WEX::PSBTN_FINISH);
    });
    EXPECT_EQ(result, WEX::ID_WIZFINISH);
    EXPECT_TRUE(response.HasClearButton);
    EXPECT_EQ(response.ClearButtonText.ToUtf8(), "Start over");
    EXPECT_EQ(response.ButtonsPosition, 2) << "stored as the list showed it";
    EXPECT_EQ(send.Type, 1);
}

// What Next would store is what is checked: an address that is only blanks
// away from an incomplete one is refused with the message, and a login in the
// address is refused with a message that does not repeat it, before anything
// is stored or shown.
TEST_F(DistributionWizard, AnUploadAddressIsCheckedAsStoredAndALoginInItIsNeverStoredOrShown)
{
    send.Type = 1;
    std::vector<std::string> allShown;
    const INT_PTR result = Run([&](CFormDistributionWizard& wizard) {
        HWND page = wizard.GetSendTypePage().GetSafeHwnd();
        const struct {
            QString typed;
            std::string message;
        } cases[] = {
            {QStringLiteral("http://server/ "), Message("MSG_VM_SAVE_REMOTE_URL_IS_INVALID", QStringLiteral("http://server/"))},
            {QStringLiteral("  ://server/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_IS_INVALID", QStringLiteral("://server/x.pdf"))},
            {QStringLiteral("https://bob:s3cret@host/dir/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_LOGIN")},
            {QStringLiteral(" ftp://bob@host/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_LOGIN")},
            // No scheme and no file name: libcurl reads no login, and the
            // message shows no password.
            {QStringLiteral("bob:s3cret@host/"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT")},
            // libcurl reads a login after one or three slashes too.
            {QStringLiteral("http:/bob:s3cret@host/dir/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_LOGIN")},
            {QStringLiteral("http:///bob:s3cret@host/dir/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_LOGIN")},
            // A password with "/", "?" or "#" ends libcurl's authority early:
            // the first would upload to a host "bob" on port 1234.
            {QStringLiteral("https://bob:1234/s3cret@files.example.org/dir/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT")},
            {QStringLiteral("https://bob:s3c?ret@host/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT")},
            {QStringLiteral("ftp://bob:s3c#ret@host/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT")},
            // A WebDAV folder named by an e-mail address: its "@" is written "%40".
            {QStringLiteral("https://cloud.example.com/dav/files/alice@example.com/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT")},
            {QStringLiteral("gopher://host/x.pdf"), Message("MSG_VM_SAVE_REMOTE_URL_IS_INVALID", QStringLiteral("gopher://host/x.pdf"))},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            Type(page, Send::IdRemoteUrl, c.typed);
            wizard.PressButton(WEX::PSBTN_NEXT);
            const std::vector<std::string> shown = Shown();
            EXPECT_EQ(shown, std::vector<std::string>{c.message});
            allShown.insert(allShown.end(), shown.begin(), shown.end());
            EXPECT_EQ(wizard.GetActiveIndex(), 0);
        }
        wizard.PressButton(WEX::PSBTN_CANCEL);
    });
    EXPECT_NE(result, WEX::ID_WIZFINISH);
    EXPECT_TRUE(send.RemotePath.IsEmpty());
    EXPECT_EQ(fileName.ToUtf8(), "form.pdf");
    for (const std::string& text : allShown) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
    // What the program writes at exit.
    send.Save();
    QFile settingsFile(KV::GetSetupFileName().ToQString());
    if (settingsFile.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settingsFile.readAll().contains("s3cret"));
    }
}

// The name after the last "/" is shown escaped and kept plain, so that a
// name with a blank, "#" or "?" goes through the wizard unchanged.
TEST_F(DistributionWizard, AFileNameWithBlanksOrSignsKeepsItsNameThroughTheWizard)
{
    send.Type = 1;
    send.RemotePath = u"http://h/forms";
    fileName = u"my form #1?.pdf";
    Run([&](CFormDistributionWizard& wizard) {
        HWND page = wizard.GetSendTypePage().GetSafeHwnd();
        EXPECT_EQ(QString::fromStdString(Text(page, Send::IdRemoteUrl)).toLower().toStdString(),
            "http://h/forms/my%20form%20%231%3f.pdf");
        wizard.PressButton(WEX::PSBTN_NEXT);
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(wizard.GetActiveIndex(), 1);
        wizard.PressButton(WEX::PSBTN_CANCEL);
    });
    EXPECT_EQ(send.RemotePath.ToUtf8(), "http://h/forms");
    EXPECT_EQ(fileName.ToUtf8(), "my form #1?.pdf");
}

// The address typed names the upload's target, as libcurl reads it; the
// wizard stores it as a base and a name and shows it again at the next
// visit, and the upload joins the two: the target stays the same over two
// visits, also where the query holds a "/".
TEST_F(DistributionWizard, AnUploadAddressKeepsItsTargetOverTwoVisits)
{
    send.Type = 1;
    const struct {
        QString typed;
        std::string target; // as libcurl writes it
    } cases[] = {
        {QStringLiteral("http://server/forms?x/form.pdf"), "http://server/forms?x/form.pdf"},
        {QStringLiteral("http://server/forms/form.pdf?x"), "http://server/forms/form.pdf?x"},
        {QStringLiteral("https://h/a/b/my%20form.pdf"), "https://h/a/b/my%20form.pdf"},
        {QStringLiteral("ftp://server/f.pdf"), "ftp://server/f.pdf"},
        {QStringLiteral("http://h:8080/up/f.pdf?k=v&w=/x"), "http://h:8080/up/f.pdf?k=v&w=/x"},
        {QStringLiteral("https://cloud.example.com/dav/files/alice%40example.com/forms/f.pdf"),
            "https://cloud.example.com/dav/files/alice%40example.com/forms/f.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        std::vector<std::string> targets;
        for (int visit = 0; visit < 2; ++visit) {
            Run([&](CFormDistributionWizard& wizard) {
                HWND page = wizard.GetSendTypePage().GetSafeHwnd();
                if (visit == 0) {
                    Type(page, Send::IdRemoteUrl, c.typed);
                }
                wizard.PressButton(WEX::PSBTN_NEXT);
                EXPECT_TRUE(Shown().empty());
                EXPECT_EQ(wizard.GetActiveIndex(), 1);
                wizard.PressButton(WEX::PSBTN_CANCEL);
            });
            // The address the upload goes to.
            targets.push_back(JoinUrlPath(send.RemotePath, fileName).ToUtf8());
        }
        EXPECT_EQ(targets, (std::vector<std::string>{c.target, c.target}));
    }
}

TEST_F(DistributionWizard, ALocalFileAsksAboutAMissingFolderAndAnExistingFileAndYesGoesOn)
{
    QTemporaryDir root;
    QFile(root.filePath(QStringLiteral("there.pdf"))).open(QIODevice::WriteOnly);
    send.Type = 2;
    send.LocalPath = KV::CUnicodeString::FromQString(root.path());
    struct Case {
        const char* what;
        QString path;
        int answer;
        const char* question;
        bool moves;
    };
    const Case cases[] = {
        {"missing folder, no", root.filePath(QStringLiteral("new/a.pdf")), IDNO, "MSG_VM_DIR_NOT_EXISTS_CREATE_QUESTION", false},
        {"missing folder, yes", root.filePath(QStringLiteral("new/a.pdf")), IDYES, "MSG_VM_DIR_NOT_EXISTS_CREATE_QUESTION", true},
        {"existing file, no", root.filePath(QStringLiteral("there.pdf")), IDNO, "MSG_VM_FILE_EXISTS_OVERWRITE_QUESTION", false},
        {"new file", root.filePath(QStringLiteral("b.pdf")), IDYES, nullptr, true},
        {"relative", QStringLiteral("b.pdf"), IDYES, "MSG_VM_SAVE_LOCAL_PATH_IS_INVALID", false},
        {"empty", QString(), IDYES, "MSG_VM_SAVE_LOCAL_PATH_IS_EMPTY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fileName = u"form.pdf";
        MessageBoxes().answer = c.answer;
        int page = -1;
        const INT_PTR result = Run([&](CFormDistributionWizard& wizard) {
            HWND sendPage = wizard.GetSendTypePage().GetSafeHwnd();
            EXPECT_EQ(QDir::cleanPath(QString::fromStdString(Text(sendPage, Send::IdLocalPath))),
                QDir::cleanPath(root.filePath(QStringLiteral("form.pdf"))));
            SendMessageW(GetDlgItem(sendPage, Send::IdLocalPath), WM_SETTEXT, 0,
                reinterpret_cast<LPARAM>(c.path.utf16()));
            wizard.PressButton(WEX::PSBTN_NEXT);
            page = wizard.GetActiveIndex();
            wizard.PressButton(WEX::PSBTN_CANCEL);
        });
        EXPECT_NE(result, WEX::ID_WIZFINISH);
        const std::vector<std::string> shown = Shown();
        if (c.question == nullptr) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(QString::fromStdString(shown[0]).section(u'"', 0, 0).toStdString(),
                QString::fromStdString(Message(c.question)).section(u'"', 0, 0).toStdString());
        }
        EXPECT_EQ(page, c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_EQ(fileName.ToUtf8(), QFileInfo(c.path).fileName().toStdString()) << "stored by Next, kept after Cancel";
            EXPECT_EQ(QDir::cleanPath(send.LocalPath.ToQString()), QFileInfo(c.path).absolutePath());
            EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("new")))) << "the folder is not made here";
        } else {
            EXPECT_EQ(fileName.ToUtf8(), "form.pdf");
        }
        send.LocalPath = KV::CUnicodeString::FromQString(root.path());
    }
}

} // namespace
} // namespace dialogstest
