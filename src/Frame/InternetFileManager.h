#pragma once
// Uploads one local file to a server folder: HTTP and HTTPS by PUT, FTP and
// FTPS in binary. The remote road of the form distribution is its only user;
// it knows nothing of forms.
//
// Errors are checked errors whose first parameter is the system's text of the
// failure:
//   ERR_VM_INTERNET_OPEN_FAILED          no session
//   ERR_VM_INTERNET_SPLIT_URL_FAILED     the address cannot be split, or its scheme is
//                                        not http, https, ftp or ftps (+ the address)
//   ERR_VM_INTERNET_ADDRESS_HOLDS_PASSWORD  a login in the address (+ the address without it)
//   ERR_VM_INTERNET_ADDRESS_HOLDS_AT     a "@" that is no login's end: a name's "@" not
//                                        written "%40", or a password that ends libcurl's
//                                        authority early (the address is not shown)
//   ERR_VM_INTERNET_LOGIN_NEEDS_ENCRYPTION  the server asked for a login over http or ftp (+ the host)
//   ERR_VM_INTERNET_CONNECT_HTTP_FAILED  the server was not reached (+ the host)
//   ERR_VM_INTERNET_CONNECT_FTP_FAILED   the same for FTP (+ the host)
//   ERR_VM_FTP_PUT_FILE_FAILED           the FTP server refused the file (+ local, remote path)
//   ERR_VM_HTTP_SEND_REQUEST_EX_FAILED   sending the request failed
//   ERR_VM_INTERNET_WRITTE_FILE_FAILED   sending the body failed (+ the remote path)
//   ERR_VM_HTTP_END_REQUEST_FAILED       the answer did not come
//   ERR_VM_HTTP_STATUS_FAILED            the answer was not a success (+ the status, the remote path)
// A cancel in the progress indicator passes on as its own error.
#include "kv/String.h"

#include <memory>
#include <string>

class IProgressIndicator;

namespace Net {
struct CUrlParts;
}

class InternetFileManager {
public:
    InternetFileManager();
    ~InternetFileManager();
    InternetFileManager(const InternetFileManager&) = delete;
    InternetFileManager& operator=(const InternetFileManager&) = delete;

    // Opens the session; opening twice is an internal error.
    void Open();
    // Splits the address: true unless its scheme is FTP or FTPS. Raises the
    // splitting errors above.
    static bool IsHttpAddress(const KV::CUnicodeString& address);
    // Uploads the file at path to the address. The indicator (may be null)
    // follows the HTTP body; FTP reports no progress.
    void Upload(const KV::CUnicodeString& path, const KV::CUnicodeString& address, IProgressIndicator* indicator);
    void Close();

private:
    // The host and the remote path; true unless FTP.
    static bool SplitAddress(const KV::CUnicodeString& address, KV::CUnicodeString& host,
        KV::CUnicodeString& path, Net::CUrlParts* parts = nullptr);
    void Connect(bool isHttp, const KV::CUnicodeString& host);
    void PutFileFtp(const KV::CUnicodeString& path, const KV::CUnicodeString& remotePath);
    void PutFileHttp(const KV::CUnicodeString& path, const KV::CUnicodeString& remotePath,
        IProgressIndicator* indicator);
    void OpenRequest(const KV::CUnicodeString& remotePath);
    void EndRequest();

    bool sessionOpen = false;
    bool connected = false;
    bool requestOpen = false;
    bool connectionIsHttp = true;
    KV::CUnicodeString host;
    KV::CUnicodeString address;
    // What the finished transfer left for EndRequest to judge.
    int pendingStage = 0;
    std::string pendingText;
    long pendingStatus = 0;
};
