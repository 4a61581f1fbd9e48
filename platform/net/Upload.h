#pragma once
// Uploading one local file to a server address over libcurl: HTTP and HTTPS
// by PUT, FTP and FTPS by STOR, in binary, with the 64-bit length announced.
// HTTPS and FTPS verify the server's certificate against the system's
// authorities (a CA file replaces them only where a test sets one). Logins
// come from the user's netrc and go only over TLS (https, ftps): over http
// and ftp the upload goes without them (FTP as anonymous), and a server that
// then asks for a login fails the upload as UST_LoginNeedsTls. An address
// never carries a login.
//
// The layer knows nothing of the program: it reports what went wrong as a
// stage and libcurl's own text, and the caller turns them into its errors.
#include <cstdint>
#include <functional>
#include <string>

namespace Net {

enum TUrlScheme { US_Http, US_Https, US_Ftp, US_Ftps };

// An address split into its parts; the path is the escaped path as written,
// "/" when empty.
struct CUrlParts {
    TUrlScheme scheme = US_Http;
    std::string host;
    int port = 0; // 0: the scheme's own port
    std::string path;
    bool hasLogin = false; // a user, password or login options, as libcurl reads them
};

// Splits the address (libcurl's URL parser). False with libcurl's text when
// it cannot be parsed, has no host, or names a scheme other than http,
// https, ftp and ftps.
bool SplitUrl(const std::string& address, CUrlParts& parts, std::string& error);

// Whether libcurl reads a login in the address: a user, a password or login
// options before the host ("user@", "user:password@", "user;options@").
bool HasLogin(const std::string& address);
// Whether the address holds a "@" that libcurl does not read as the end of a
// login: in the path, query or fragment, or in an address libcurl cannot
// parse. It may be part of a name ("alice@example.com" as a WebDAV folder),
// written "%40" it is; it may also be the end of a login whose password holds
// "/", "?" or "#", which ends libcurl's authority early. Such an address is
// neither shown nor used.
bool HasStrayAt(const std::string& address);
// Whether the address holds any "@" as written: a login (HasLogin) or a
// stray "@" (HasStrayAt). Such an address must never be shown whole.
bool HasUserInfo(const std::string& address);
// The address as messages may show it: libcurl's reading of it without its
// user, password and login options; scheme, host, port, path, query and
// fragment stay as libcurl reads them. Empty when nothing of it can be shown
// safely (HasStrayAt); an address without any "@" that libcurl cannot parse
// comes back as it is.
std::string WithoutUserInfo(const std::string& address);

// The address of the file named name in the folder the address base names:
// base's path, one "/" and the name escaped as one path segment (a space, "#",
// "?", "%" and "/" in it stand for themselves). False when base cannot be
// parsed.
bool AppendPathSegment(const std::string& base, const std::string& name, std::string& address);
// An address cut by libcurl's parts before the last segment of its path:
// base is the address with the path's folder (its query and fragment kept;
// a root folder without them as "scheme://host"), segment the last segment
// as written. AppendPathSegment(base, unescaped segment) gives the same
// target back. False when the address cannot be uploaded to (SplitUrl) or
// its path ends in "/".
bool SplitLastPathSegment(const std::string& address, std::string& base, std::string& segment);
// A path segment as written in an address, its %XX escapes decoded (a "%"
// that starts none stays as it is).
std::string UnescapePathSegment(const std::string& segment);

// Where an upload failed.
enum TUploadStage {
    UST_None,     // it worked
    UST_Open,     // no libcurl handle
    UST_Connect,  // the host was not reached, or TLS failed (also an untrusted certificate)
    UST_Send,     // the request or the transfer failed
    UST_Write,    // writing the body failed midway
    UST_Receive,  // the answer did not come
    UST_Status,   // the server answered with a status outside 2xx (HTTP) or refused the file (FTP)
    UST_Aborted,  // the observer stopped it
    UST_LoginNeedsTls, // the server asked for a login over an address without TLS
};

struct CUploadResult {
    TUploadStage stage = UST_None;
    std::string text;  // libcurl's text of the failure, empty when it worked
    long status = 0;   // the server's answer code (HTTP status or FTP reply)
};

// Sees the upload. OnChunk is called before each chunk of at most 1024 bytes
// is handed to libcurl, with the bytes sent so far; KeepGoing is called while
// libcurl waits. Either returns false to stop the upload. Neither may throw.
class IUploadObserver {
public:
    virtual ~IUploadObserver() = default;
    virtual bool OnChunk(std::uint64_t sentSoFar) = 0;
    virtual bool KeepGoing() { return true; }
};

// The body goes in chunks of this size.
constexpr std::size_t UploadChunkSize = 1024;

// Uploads the file at localPath (opened here, streamed, never held whole) to
// the address. A missing or unreadable file is UST_Send with the system's
// text; so is an address that holds any "@" (HasUserInfo): nothing is sent.
// The observer may be null.
CUploadResult UploadFile(const std::string& localPath, const std::string& address, IUploadObserver* observer);

// Replaces the system's certificate authorities by the file (tests only; empty
// restores the system's).
void SetCaFileForTests(const std::string& path);

} // namespace Net
