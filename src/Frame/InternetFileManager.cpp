// Uploading a file to a server (see InternetFileManager.h).
#include "InternetFileManager.h"

#include "Shared/ProgressIndicator.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "net/Upload.h"

#include <QFileInfo>

#include <cmath>
#include <exception>

using KV::CUnicodeString;

namespace {

const KV::CError ErrOpen("ERR_VM_INTERNET_OPEN_FAILED");
const KV::CError ErrSplit("ERR_VM_INTERNET_SPLIT_URL_FAILED");
const KV::CError ErrPassword("ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD");
const KV::CError ErrStrayAt("ERR_VM_INTERNET_ADDRESS_HOLDS_AT");
const KV::CError ErrConnectHttp("ERR_VM_INTERNET_CONNECT_HTTP_FAILED");
const KV::CError ErrConnectFtp("ERR_VM_INTERNET_CONNECT_FTP_FAILED");
const KV::CError ErrFtpPut("ERR_VM_FTP_PUT_FILE_FAILED");
const KV::CError ErrSendRequest("ERR_VM_HTTP_SEND_REQUEST_EX_FAILED");
const KV::CError ErrWrite("ERR_VM_INTERNET_WRITTE_FILE_FAILED");
const KV::CError ErrEndRequest("ERR_VM_HTTP_END_REQUEST_FAILED");
const KV::CError ErrStatus("ERR_VM_HTTP_STATUS_FAILED");
const KV::CError ErrLoginNeedsTls("ERR_VM_INTERNET_LOGIN_NEEDS_ENCRYPTION");

CUnicodeString fromUtf8(const std::string& text)
{
    return CUnicodeString::FromUtf8(text);
}

// Moves the indicator once per chunk of the body: to the position so far,
// rounded half away from zero, then on by one chunk's share of the range.
// A cancel raised by the indicator is kept and raised again once libcurl has
// let go of the transfer.
class CChunkProgress : public Net::IUploadObserver {
public:
    CChunkProgress(IProgressIndicator* indicator, long long fileLength) : indicator(indicator)
    {
        if (indicator != nullptr && fileLength > 0) {
            step = static_cast<double>(indicator->GetRange()) * static_cast<double>(Net::UploadChunkSize) /
                static_cast<double>(fileLength);
        }
    }

    bool OnChunk(std::uint64_t) override
    {
        if (indicator == nullptr) {
            return true;
        }
        try {
            indicator->SetPosition(static_cast<int>(std::lround(position)));
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        position += step;
        return true;
    }

    void RaiseKeptFailure() const
    {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

private:
    IProgressIndicator* indicator;
    double step = 0;
    double position = 0;
    std::exception_ptr failure;
};

} // namespace

InternetFileManager::InternetFileManager() = default;

InternetFileManager::~InternetFileManager()
{
    Close();
}

void InternetFileManager::Open()
{
    KV_ASSERT(!sessionOpen);
    // libcurl keeps no session of its own: the session is the right to make
    // transfers, and each upload makes its own handle.
    sessionOpen = true;
}

bool InternetFileManager::SplitAddress(
    const CUnicodeString& address, CUnicodeString& host, CUnicodeString& path, Net::CUrlParts* out)
{
    Net::CUrlParts parts;
    std::string error;
    const std::string text = address.ToUtf8();
    // A "@" that libcurl does not read as a login's end may be the rest of a
    // password: neither the address nor any part of it is shown, and it is
    // never used. The stored address is left as it is; the user writes it
    // again.
    if (Net::HasStrayAt(text)) {
        KV::GenerateCheck(ErrStrayAt);
    }
    // A login in the address is never shown: the messages name the address
    // without it.
    const CUnicodeString shown = fromUtf8(Net::WithoutUserInfo(text));
    // Unknown schemes are refused here, never taken as HTTP.
    if (!Net::SplitUrl(text, parts, error)) {
        KV::GenerateCheck(ErrSplit, fromUtf8(error), shown);
    }
    // Logins come from the user's netrc: a login written in the address
    // would go to the server, and sit in the settings file in the clear.
    if (parts.hasLogin) {
        KV::GenerateCheck(ErrPassword, CUnicodeString(), shown);
    }
    host = fromUtf8(parts.host);
    path = fromUtf8(parts.path);
    if (out != nullptr) {
        *out = parts;
    }
    return parts.scheme != Net::US_Ftp && parts.scheme != Net::US_Ftps;
}

bool InternetFileManager::IsHttpAddress(const CUnicodeString& address)
{
    CUnicodeString host;
    CUnicodeString path;
    return SplitAddress(address, host, path);
}

void InternetFileManager::Connect(bool isHttp, const CUnicodeString& hostName)
{
    KV_ASSERT(sessionOpen && !connected);
    // The connection is made by the transfer itself, to the scheme's port or
    // the one the address names; failing to reach the host is reported as
    // this step's error.
    connectionIsHttp = isHttp;
    host = hostName;
    connected = true;
}

void InternetFileManager::Upload(const CUnicodeString& path, const CUnicodeString& target, IProgressIndicator* indicator)
{
    if (!sessionOpen) {
        KV::GenerateCheck(ErrOpen, CUnicodeString());
    }
    CUnicodeString hostName;
    CUnicodeString remotePath;
    const bool isHttp = SplitAddress(target, hostName, remotePath);
    address = target;
    Connect(isHttp, hostName);
    try {
        if (isHttp) {
            PutFileHttp(path, remotePath, indicator);
        } else {
            PutFileFtp(path, remotePath);
        }
    } catch (...) {
        connected = false;
        requestOpen = false;
        throw;
    }
    connected = false;
}

void InternetFileManager::PutFileFtp(const CUnicodeString& path, const CUnicodeString& remotePath)
{
    KV_ASSERT(connected && !connectionIsHttp);
    KV_ASSERT(KV::FileSystem::FileExists(path));
    // Binary: a PDF sent in ASCII mode arrives with its line ends changed.
    const Net::CUploadResult result = Net::UploadFile(path.ToUtf8(), address.ToUtf8(), nullptr);
    switch (result.stage) {
    case Net::UST_None:
        return;
    case Net::UST_LoginNeedsTls:
        KV::GenerateCheck(ErrLoginNeedsTls, fromUtf8(result.text), host);
    case Net::UST_Connect:
    case Net::UST_Open:
        KV::GenerateCheck(ErrConnectFtp, fromUtf8(result.text), host);
    default:
        KV::GenerateCheck(ErrFtpPut, fromUtf8(result.text), path, remotePath);
    }
}

void InternetFileManager::PutFileHttp(
    const CUnicodeString& path, const CUnicodeString& remotePath, IProgressIndicator* indicator)
{
    KV_ASSERT(connected && connectionIsHttp);
    KV_ASSERT(KV::FileSystem::FileExists(path));
    const long long length = QFileInfo(path.ToQString()).size();
    OpenRequest(remotePath);
    CChunkProgress progress(indicator, length);
    const Net::CUploadResult result = Net::UploadFile(path.ToUtf8(), address.ToUtf8(), &progress);
    switch (result.stage) {
    case Net::UST_Aborted:
        progress.RaiseKeptFailure();
        KV::GenerateCheck(ErrWrite, fromUtf8(result.text), remotePath);
    case Net::UST_Open:
    case Net::UST_Connect:
        KV::GenerateCheck(ErrConnectHttp, fromUtf8(result.text), host);
    case Net::UST_LoginNeedsTls:
        KV::GenerateCheck(ErrLoginNeedsTls, fromUtf8(result.text), host);
    case Net::UST_Send:
        KV::GenerateCheck(ErrSendRequest, fromUtf8(result.text));
    case Net::UST_Write:
        KV::GenerateCheck(ErrWrite, fromUtf8(result.text), remotePath);
    default:
        break;
    }
    pendingStage = result.stage;
    pendingText = result.text;
    pendingStatus = result.status;
    EndRequest();
}

void InternetFileManager::OpenRequest(const CUnicodeString&)
{
    KV_ASSERT(connected && !requestOpen);
    requestOpen = true;
    pendingStage = Net::UST_None;
    pendingText.clear();
    pendingStatus = 0;
}

void InternetFileManager::EndRequest()
{
    KV_ASSERT(requestOpen);
    requestOpen = false;
    if (pendingStage == Net::UST_Receive) {
        KV::GenerateCheck(ErrEndRequest, fromUtf8(pendingText));
    }
    // An answer such as 403 or 500 is a failure, not a success.
    if (pendingStage == Net::UST_Status) {
        CUnicodeString remotePath;
        CUnicodeString hostName;
        SplitAddress(address, hostName, remotePath);
        KV::GenerateCheck(ErrStatus, fromUtf8(pendingText), KV::UnicodeStr(pendingStatus), remotePath);
    }
}

void InternetFileManager::Close()
{
    requestOpen = false;
    connected = false;
    sessionOpen = false;
}
