// Uploads to servers started on 127.0.0.1 on free ports: an HTTP server with
// a PUT handler, the same under TLS with a certificate made here, and an FTP
// server. What arrives is compared byte for byte; the errors of a refused,
// untrusted or unwritable target, the announced length of a file above 4 GiB,
// the progress per chunk and a cancel are checked.
#include "Frame/InternetFileManager.h"
#include "Shared/ProgressIndicator.h"
#include "kv/Errors.h"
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
