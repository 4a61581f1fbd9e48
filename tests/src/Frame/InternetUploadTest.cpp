// Uploads to servers started on 127.0.0.1 on free ports: an HTTP server with
// a PUT handler, the same under TLS with a certificate made here, and an FTP
// server. What arrives is compared byte for byte; the errors of a refused,
// untrusted or unwritable target, the announced length of a file above 4 GiB,
// the progress per chunk and a cancel are checked.
#include "../../support/EnvironmentVariable.h"

#include "Frame/DistributionCommands.h"
#include "Frame/InternetFileManager.h"
#include "Frame/SettingsShell.h"
#include "Shared/ProgressIndicator.h"
#include "kv/Errors.h"
#include "kv/Setup.h"
#include "net/Upload.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace uploadtest {

using KV::CUnicodeString;

// Debian's Python, which has pyftpdlib (a python3 earlier on PATH may not).
constexpr char Python[] = "/usr/bin/python3";

class CServer {
public:
    CServer(const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QString::fromUtf8(Python),
            QStringList{QStringLiteral(VELMORA_TEST_DATA "/net/UploadServer.py")} + arguments);
        // Python starts slowly on a loaded machine.
        while (port == 0 && process.waitForReadyRead(60000)) {
            port = process.readLine().trimmed().toInt();
        }
    }
    ~CServer()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    int Port() const { return port; }

private:
    QProcess process;
    int port = 0;
};

class CIndicator : public IProgressIndicator {
public:
    int GetRange() const override { return 100; }
    void SetRange(int) override {}
    int GetPosition() const override { return positions.empty() ? 0 : positions.back(); }
    void SetPosition(int position) override
    {
        if (cancelAtCall >= 0 && static_cast<int>(positions.size()) == cancelAtCall) {
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
        positions.push_back(position);
    }
    std::vector<int> positions;
    int cancelAtCall = -1;
};

bool raisedError(const std::function<void()>& run, const char* identifier)
{
    try {
        run();
    } catch (const KV::CCheckException& error) {
        return KV::CCheckException::Tests(error, KV::CError(identifier));
    }
    return false;
}

// The text of the checked error the call raises; empty when none.
std::string raisedText(const std::function<void()>& run)
{
    try {
        run();
    } catch (const KV::CCheckException& error) {
        return error.MessageText().ToUtf8();
    }
    return std::string();
}

// HOME points at a folder whose ~/.netrc holds bob's login for 127.0.0.1.
class CNetrcHome {
public:
    explicit CNetrcHome(const QString& folder) : home("HOME", QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        QFile netrc(folder + QStringLiteral("/.netrc"));
        if (netrc.open(QIODevice::WriteOnly)) {
            netrc.write("machine 127.0.0.1 login bob password s3cret\n");
            netrc.close();
            netrc.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }

private:
    testsupport::CEnvironmentVariable home;
};

class InternetUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(Served()));
        // Every byte value, CR LF and a lone LF: text-mode transfers change them.
        for (int i = 0; i < 256; ++i) {
            content.append(static_cast<char>(i));
        }
        content.append("\r\nline\nend\r\n");
        WriteFile(Local("mixed.bin"), content);
    }
    void TearDown() override { Net::SetCaFileForTests(std::string()); }

    QString Served() const { return root.path() + QStringLiteral("/served"); }
    QString Local(const char* name) const { return root.path() + u'/' + QString::fromUtf8(name); }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static CUnicodeString U(const QString& text) { return CUnicodeString::FromQString(text); }
    void Upload(const QString& local, const QString& address, IProgressIndicator* indicator = nullptr)
    {
        InternetFileManager manager;
        manager.Open();
        manager.Upload(U(local), U(address), indicator);
        manager.Close();
    }
    // A self-signed certificate for 127.0.0.1.
    void MakeCertificate()
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), Local("key.pem"), QStringLiteral("-out"),
                Local("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(120000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }

    QTemporaryDir root;
    QByteArray content;
};

TEST_F(InternetUpload, AddressesAreSplitAndUnsafeOrUnknownOnesRefused)
{
    EXPECT_TRUE(InternetFileManager::IsHttpAddress(u"http://example.org/forms"));
    EXPECT_TRUE(InternetFileManager::IsHttpAddress(u"https://example.org:8443/forms/a.pdf"));
    EXPECT_FALSE(InternetFileManager::IsHttpAddress(u"ftp://example.org/in/a.pdf"));
    EXPECT_FALSE(InternetFileManager::IsHttpAddress(u"ftps://example.org/in/a.pdf"));
    const struct {
        const char16_t* address;
        const char* error;
    } refused[] = {
        {u"form.pdf", "ERR_VM_INTERNET_SPLIT_URL_FAILED"},
        {u"/form.pdf", "ERR_VM_INTERNET_SPLIT_URL_FAILED"},
        {u"gopher://example.org/form.pdf", "ERR_VM_INTERNET_SPLIT_URL_FAILED"},
        {u"file:///tmp/form.pdf", "ERR_VM_INTERNET_SPLIT_URL_FAILED"},
        {u"ftp://user:secret@example.org/form.pdf", "ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD"},
    };
    for (const auto& c : refused) {
        EXPECT_TRUE(raisedError([&] { InternetFileManager::IsHttpAddress(c.address); }, c.error))
            << CUnicodeString(c.address).ToUtf8();
    }
    // A login in the address is refused, and the message does not repeat it.
    // libcurl reads a login after one or three slashes too, and a password
    // with "/", "?" or "#" ends libcurl's authority before its "@".
    for (const char16_t* address : {u"ftp://bob:s3cret@example.org/form.pdf", u"https://bob@example.org/form.pdf",
             u"gopher://bob:s3cret@example.org/form.pdf", u"http:/bob:s3cret@example.org/form.pdf",
             u"http:///bob:s3cret@example.org/form.pdf", u"https://bob:1234/s3cret@example.org/form.pdf",
             u"ftp://bob:s3c#ret@example.org/form.pdf", u"https://bob:s3?cret@example.org/form.pdf"}) {
        const std::string text = raisedText([&] { InternetFileManager::IsHttpAddress(address); });
        EXPECT_FALSE(text.empty()) << CUnicodeString(address).ToUtf8();
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("bob"), std::string::npos) << text;
    }
}

// A stored upload address is read and used as stored: libcurl's reading of
// it decides its host. A "@" of a WebDAV folder named by an e-mail address
// stands in the path, so the address is refused until written with "%40",
// and never becomes an address of another host; a login in it is refused as
// well. The settings file is never rewritten by the reading, nothing goes to
// the server for a refused address, and no message shows a password.
TEST_F(InternetUpload, AStoredAddressKeepsItsHostAndIsRefusedAtUseWhenItHoldsALoginOrAStrayAt)
{
    CServer http({QStringLiteral("http"), Served()});
    ASSERT_GT(http.Port(), 0);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(http.Port());
    const QString config = Local("config");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const struct {
        QString stored;
        const char* error; // nullptr: it arrives
    } cases[] = {
        {QStringLiteral("http://%1/dav/files/alice@example.com/forms").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_AT"},
        {QStringLiteral("http://%1/dav/files/alice%40example.com/forms").arg(server), nullptr},
        {QStringLiteral("http://bob:s3cret@%1/dir").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD"},
        {QStringLiteral("http:/bob:s3cret@%1/dir").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD"},
        {QStringLiteral("http://bob;auth=s3cret@%1/dir").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD"},
        // Read by libcurl as host "bob", port 1234, "s3cret@..." in the path.
        {QStringLiteral("http://bob:1234/s3cret@%1/dir").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_AT"},
        {QStringLiteral("http://bob:s3c?ret@%1/dir").arg(server), "ERR_VM_INTERNET_ADDRESS_HOLDS_AT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        CPdfFormDistributionSettings saved;
        saved.RemotePath = U(c.stored);
        saved.Save();
        QFile settingsFile(KV::GetSetupFileName().ToQString());
        ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray stored = settingsFile.readAll();
        settingsFile.close();

        CPdfFormDistributionSettings read;
        read.Load();
        EXPECT_EQ(read.RemotePath.ToQString(), c.stored);
        ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(settingsFile.readAll(), stored) << "the reading rewrites nothing";
        settingsFile.close();

        const CUnicodeString address = JoinUrlPath(read.RemotePath, u"form.pdf");
        const QByteArray requestsBefore = ReadFile(Served() + QStringLiteral("/requests.log"));
        if (c.error == nullptr) {
            EXPECT_NO_THROW(Upload(Local("mixed.bin"), address.ToQString()));
            EXPECT_TRUE(ReadFile(Served() + QStringLiteral("/requests.log"))
                            .contains("/dav/files/alice%40example.com/forms/form.pdf "));
            continue;
        }
        EXPECT_TRUE(raisedError([&] { Upload(Local("mixed.bin"), address.ToQString()); }, c.error));
        const std::string text = raisedText([&] { Upload(Local("mixed.bin"), address.ToQString()); });
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(ReadFile(Served() + QStringLiteral("/requests.log")), requestsBefore) << "nothing is sent";
        // What messages may show of it never names another host.
        const std::string shown = Net::WithoutUserInfo(address.ToUtf8());
        EXPECT_TRUE(shown.empty() || shown.find(server.toStdString()) != std::string::npos) << shown;
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Names with a blank, "#" or "?" are one path segment each: they arrive
// under their own names, over HTTP and FTP.
TEST_F(InternetUpload, FileNamesWithBlanksAndSignsArriveUnderTheirOwnNames)
{
    CServer http({QStringLiteral("http"), Served()});
    const QString ftpFolder = Local("ftp");
    ASSERT_TRUE(QDir().mkpath(ftpFolder));
    CServer ftp({QStringLiteral("ftp"), ftpFolder});
    ASSERT_GT(http.Port(), 0);
    ASSERT_GT(ftp.Port(), 0);
    const struct {
        QString base;
        QString folder;
    } servers[] = {
        {QStringLiteral("http://127.0.0.1:%1/forms").arg(http.Port()), Served()},
        {QStringLiteral("ftp://127.0.0.1:%1").arg(ftp.Port()), ftpFolder},
    };
    for (const auto& server : servers) {
        for (const QString& name : {QStringLiteral("my form.pdf"), QStringLiteral("Q#1.pdf"), QStringLiteral("a?b.pdf")}) {
            SCOPED_TRACE((server.base + u' ' + name).toStdString());
            const CUnicodeString address = JoinUrlPath(U(server.base), U(name));
            EXPECT_NO_THROW(Upload(Local("mixed.bin"), address.ToQString()));
            EXPECT_EQ(ReadFile(server.folder + u'/' + name), content);
        }
        const QStringList arrived = QDir(server.folder).entryList(QDir::Files);
        EXPECT_FALSE(arrived.contains(QStringLiteral("Q"))) << arrived.join(u',').toStdString();
        EXPECT_FALSE(arrived.contains(QStringLiteral("a"))) << arrived.join(u',').toStdString();
    }
}

// A login kept in ~/.netrc goes only over TLS: over http and ftp the upload
// goes without it, and a server that asks for one gives the error saying so.
// The servers' records show no login sent in the clear.
TEST_F(InternetUpload, NetrcLoginsGoOnlyOverTls)
{
    MakeCertificate();
    const CNetrcHome home(Local("home"));
    const QString plain = Local("plain");
    const QString secure = Local("secure");
    const QString anonymousFtp = Local("anonymous");
    const QString loginFtp = Local("login");
    for (const QString& folder : {plain, secure, anonymousFtp, loginFtp}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    CServer http({QStringLiteral("http"), plain});
    CServer https({QStringLiteral("https"), secure, Local("cert.pem"), Local("key.pem")});
    CServer ftp({QStringLiteral("ftp"), anonymousFtp});
    CServer ftpLogin({QStringLiteral("ftp-login"), loginFtp});
    for (const CServer* server : {&http, &https, &ftp, &ftpLogin}) {
        ASSERT_GT(server->Port(), 0);
    }

    EXPECT_TRUE(raisedError(
        [&] { Upload(Local("mixed.bin"), QStringLiteral("http://127.0.0.1:%1/login/a.bin").arg(http.Port())); },
        "ERR_VM_INTERNET_LOGIN_NEEDS_ENCRYPTION"));
    Upload(Local("mixed.bin"), QStringLiteral("http://127.0.0.1:%1/open.bin").arg(http.Port()));
    EXPECT_EQ(ReadFile(plain + QStringLiteral("/open.bin")), content);
    const QByteArray plainLog = ReadFile(plain + QStringLiteral("/auth.log"));
    EXPECT_TRUE(plainLog.contains("/open.bin -")) << plainLog.toStdString();
    EXPECT_FALSE(plainLog.contains("Basic")) << plainLog.toStdString();

    // Over TLS the login goes.
    Net::SetCaFileForTests(Local("cert.pem").toStdString());
    Upload(Local("mixed.bin"), QStringLiteral("https://127.0.0.1:%1/login/b.bin").arg(https.Port()));
    EXPECT_EQ(ReadFile(secure + QStringLiteral("/b.bin")), content);
    EXPECT_TRUE(ReadFile(secure + QStringLiteral("/auth.log")).contains("Basic"));

    // Plain FTP logs in as anonymous; a server that wants bob refuses it.
    Upload(Local("mixed.bin"), QStringLiteral("ftp://127.0.0.1:%1/c.bin").arg(ftp.Port()));
    EXPECT_EQ(ReadFile(anonymousFtp + QStringLiteral("/c.bin")), content);
    EXPECT_TRUE(raisedError(
        [&] { Upload(Local("mixed.bin"), QStringLiteral("ftp://127.0.0.1:%1/d.bin").arg(ftpLogin.Port())); },
        "ERR_VM_INTERNET_LOGIN_NEEDS_ENCRYPTION"));
    EXPECT_FALSE(QFile::exists(loginFtp + QStringLiteral("/d.bin")));
    for (const QString& folder : {anonymousFtp, loginFtp}) {
        const QByteArray commands = ReadFile(folder + QStringLiteral("/commands.log"));
        EXPECT_TRUE(commands.contains("USER anonymous")) << commands.toStdString();
        EXPECT_FALSE(commands.contains("bob")) << commands.toStdString();
        EXPECT_FALSE(commands.contains("s3cret")) << commands.toStdString();
    }
}

TEST_F(InternetUpload, HttpPutSendsTheBytesWithTheirLengthInChunksAndRefusedAnswersAreErrors)
{
    CServer server({QStringLiteral("http"), Served()});
    ASSERT_GT(server.Port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());

    Upload(Local("mixed.bin"), base + QStringLiteral("forms/mixed.bin"));
    EXPECT_EQ(ReadFile(Served() + QStringLiteral("/mixed.bin")), content);

    // 1025 bytes go in two chunks: the indicator is set twice, to 0 and to the
    // first chunk's share of the range.
    WriteFile(Local("odd.bin"), QByteArray(1025, 'x'));
    CIndicator indicator;
    Upload(Local("odd.bin"), base + QStringLiteral("odd.bin"), &indicator);
    EXPECT_EQ(indicator.positions, (std::vector<int>{0, 100}));
    EXPECT_EQ(ReadFile(Served() + QStringLiteral("/odd.bin")).size(), 1025);

    WriteFile(Local("empty.bin"), QByteArray());
    CIndicator untouched;
    Upload(Local("empty.bin"), base + QStringLiteral("empty.bin"), &untouched);
    EXPECT_TRUE(untouched.positions.empty());
    EXPECT_TRUE(QFile::exists(Served() + QStringLiteral("/empty.bin")));

    // A refused upload is an error, not a success.
    EXPECT_TRUE(raisedError([&] { Upload(Local("mixed.bin"), base + QStringLiteral("forbidden/x.bin")); },
        "ERR_VM_HTTP_STATUS_FAILED"));

    // Cancelled at the second chunk: the upload stops with the cancel.
    WriteFile(Local("long.bin"), QByteArray(10 * 1024, 'y'));
    CIndicator cancelling;
    cancelling.cancelAtCall = 1;
    EXPECT_TRUE(raisedError([&] { Upload(Local("long.bin"), base + QStringLiteral("long.bin"), &cancelling); },
        "ERR_VM_PROGRESS_WAS_CANCELED"));
    EXPECT_EQ(cancelling.positions.size(), 1U);
    EXPECT_NE(ReadFile(Served() + QStringLiteral("/long.bin")).size(), 10 * 1024);

    // A sparse file above 4 GiB is announced with its whole length; the
    // server refuses it at once.
    {
        QFile big(Local("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize((1LL << 32) + 1));
    }
    EXPECT_TRUE(raisedError([&] { Upload(Local("big.bin"), base + QStringLiteral("big.bin")); },
        "ERR_VM_HTTP_STATUS_FAILED"));
    EXPECT_TRUE(ReadFile(Served() + QStringLiteral("/requests.log")).contains("/big.bin 4294967297\n"))
        << ReadFile(Served() + QStringLiteral("/requests.log")).toStdString();

    // Nobody listening on the port.
    EXPECT_TRUE(raisedError([&] { Upload(Local("mixed.bin"), QStringLiteral("http://127.0.0.1:1/x.bin")); },
        "ERR_VM_INTERNET_CONNECT_HTTP_FAILED"));
}

TEST_F(InternetUpload, HttpsVerifiesTheServerAndKeepsThePort)
{
    MakeCertificate();
    CServer server({QStringLiteral("https"), Served(), Local("cert.pem"), Local("key.pem")});
    ASSERT_GT(server.Port(), 0);
    const QString address = QStringLiteral("https://127.0.0.1:%1/secure.bin").arg(server.Port());

    // Not signed by an authority the system trusts.
    EXPECT_TRUE(raisedError([&] { Upload(Local("mixed.bin"), address); }, "ERR_VM_INTERNET_CONNECT_HTTP_FAILED"));
    EXPECT_FALSE(QFile::exists(Served() + QStringLiteral("/secure.bin")));

    Net::SetCaFileForTests(Local("cert.pem").toStdString());
    Upload(Local("mixed.bin"), address);
    EXPECT_EQ(ReadFile(Served() + QStringLiteral("/secure.bin")), content);
}

TEST_F(InternetUpload, FtpStoresInBinaryAndAnUnwritableFolderIsAnError)
{
    CServer server({QStringLiteral("ftp"), Served()});
    ASSERT_GT(server.Port(), 0);
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port());
    CIndicator indicator;
    Upload(Local("mixed.bin"), base + QStringLiteral("mixed.bin"), &indicator);
    EXPECT_EQ(ReadFile(Served() + QStringLiteral("/mixed.bin")), content);
    EXPECT_TRUE(indicator.positions.empty());

    EXPECT_TRUE(raisedError([&] { Upload(Local("mixed.bin"), base + QStringLiteral("readonly/mixed.bin")); },
        "ERR_VM_FTP_PUT_FILE_FAILED"));
}

} // namespace uploadtest
