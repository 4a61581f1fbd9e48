// Uploading a file over libcurl (see Upload.h). libcurl (with the TLS,
// SSH, LDAP and Kerberos libraries it pulls in) is loaded on the first
// address check or upload, not when the program starts.
#include "net/Upload.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Net {

namespace {

// Checks, takes apart and builds upload addresses with libcurl's own URL parser, and sends one
// local file to an http, https, ftp or ftps address. Every libcurl call goes through one table of
// function pointers, filled on first use and kept for the life of the process, so code must see
// initialiseOnce succeed before calling into it. UploadFile first puts the address through
// SplitUrl, refuses logins and stray "@" signs, then opens the file and runs one blocking
// transfer. During that transfer libcurl calls back into readChunk and onProgress, which share a
// CTransfer with UploadFile. The outcome is then sorted into a stage and a text for the caller.
std::string caFileForTests;

// The libcurl calls of this file, loaded once.
struct CCurlLibrary {
    std::string failure; // why libcurl could not be loaded; empty once loaded
    // decltype only takes the type from the curl header and makes no reference to the function
    // itself, so these members do not make the program need libcurl at link time or at start.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_strerror) url_strerror = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_easy_unescape) easy_unescape = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
};

// Function is deduced from the table member, so the cast gives each pointer its exact curl
// signature. Only the first missing name is kept in failure; later look-ups still run but do not
// overwrite it.
template <class Function>
void lookUp(void* library, const char* name, Function& function, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && failure.empty()) {
        failure = std::string("libcurl.so.4 lacks ") + name;
    }
}

CCurlLibrary loadCurl()
{
    CCurlLibrary loaded;
    // RTLD_NOW makes an unresolved dependency fail here, where it can be reported, instead of in
    // the middle of a transfer. The handle is never closed, because the pointers in the table must
    // stay valid until the process ends.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        loaded.failure = error != nullptr ? error : "libcurl.so.4 cannot be loaded";
        return loaded;
    }
    lookUp(library, "curl_global_init", loaded.global_init, loaded.failure);
    lookUp(library, "curl_url", loaded.url, loaded.failure);
    lookUp(library, "curl_url_cleanup", loaded.url_cleanup, loaded.failure);
    lookUp(library, "curl_url_get", loaded.url_get, loaded.failure);
    lookUp(library, "curl_url_set", loaded.url_set, loaded.failure);
    lookUp(library, "curl_url_strerror", loaded.url_strerror, loaded.failure);
    lookUp(library, "curl_free", loaded.free, loaded.failure);
    lookUp(library, "curl_easy_init", loaded.easy_init, loaded.failure);
    lookUp(library, "curl_easy_cleanup", loaded.easy_cleanup, loaded.failure);
    lookUp(library, "curl_easy_escape", loaded.easy_escape, loaded.failure);
    lookUp(library, "curl_easy_unescape", loaded.easy_unescape, loaded.failure);
    lookUp(library, "curl_easy_strerror", loaded.easy_strerror, loaded.failure);
    lookUp(library, "curl_easy_setopt", loaded.easy_setopt, loaded.failure);
    lookUp(library, "curl_easy_perform", loaded.easy_perform, loaded.failure);
    lookUp(library, "curl_easy_getinfo", loaded.easy_getinfo, loaded.failure);
    // With any entry point missing, the library is treated as not loaded at all, so the global
    // set-up is skipped too.
    if (loaded.failure.empty()) {
        loaded.global_init(CURL_GLOBAL_DEFAULT);
    }
    return loaded;
}

const CCurlLibrary& curl()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // failed load is remembered as well: later calls see the same failure and do not try again.
    static const CCurlLibrary library = loadCurl();
    return library;
}

// Loads libcurl on the first call; false (with the reason in curl().failure)
// when it cannot be loaded, and then no other call of curl() may be made.
bool initialiseOnce()
{
    return curl().failure.empty();
}

// The deleters run only for non-null pointers, as unique_ptr guarantees, and such a pointer exists
// only after the table was loaded, so they need no check of their own.
struct CUrlDeleter {
    void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
struct CEasyDeleter {
    void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// One part of a parsed address; empty when the address has none.
bool urlPart(CURLU* url, CURLUPart part, std::string& value, CURLUcode& failure)
{
    char* text = nullptr;
    // On success libcurl allocates the text, which has to go back through curl_free. The flags are
    // 0, so a part the address does not spell out, such as a default port, is reported as missing.
    // failure is written only when the call fails.
    const CURLUcode code = curl().url_get(url, part, &text, 0);
    if (code == CURLUE_OK) {
        value = text;
        curl().free(text);
        return true;
    }
    value.clear();
    failure = code;
    return false;
}

// State shared between UploadFile and the two callbacks. sent counts the bytes handed to libcurl,
// not those the server confirmed. stopped records that the observer ended the transfer, since a
// failed file read returns the same abort code to libcurl.
struct CTransfer {
    std::FILE* file = nullptr;
    IUploadObserver* observer = nullptr;
    std::uint64_t sent = 0;
    bool stopped = false;
};

// Hands libcurl the next chunk of at most 1024 bytes, so that the observer
// sees the body go out in the same steps whatever buffer libcurl offers.
size_t readChunk(char* buffer, size_t size, size_t count, void* data)
{
    auto* transfer = static_cast<CTransfer*>(data);
    // For a 2500-byte file and a 16384-byte buffer the reads give 1024, 1024 and 452 bytes, and
    // the observer sees 1024, 2048 and 2500.
    const size_t wanted = std::min(size * count, UploadChunkSize);
    const size_t got = std::fread(buffer, 1, wanted, transfer->file);
    // A read of nothing is either the end of the file, which 0 tells libcurl, or a read error,
    // which must abort so that a cut-off body does not pass as complete.
    if (got == 0) {
        return std::ferror(transfer->file) ? CURL_READFUNC_ABORT : 0;
    }
    transfer->sent += got;
    if (transfer->observer != nullptr && !transfer->observer->OnChunk(transfer->sent)) {
        transfer->stopped = true;
        return CURL_READFUNC_ABORT;
    }
    return got;
}

// libcurl also calls this while no data moves, for example while connecting, so the observer can
// stop a transfer that readChunk would not be asked about. A non-zero return aborts it.
int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<CTransfer*>(data);
    if (transfer->observer != nullptr && !transfer->observer->KeepGoing()) {
        transfer->stopped = true;
        return 1;
    }
    return 0;
}

// Sorts libcurl's error codes by the step that failed. Name look-up, TLS and login troubles count
// as connecting, and a refusal by the server counts as status. Whatever is not listed falls to
// UST_Send, including the abort that readChunk causes on a file read error.
TUploadStage stageOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return UST_None;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
        return UST_Connect;
    case CURLE_SEND_ERROR:
        return UST_Write;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return UST_Receive;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
        return UST_Status;
    default:
        return UST_Send;
    }
}

struct CCurlFree {
    void operator()(char* text) const { curl().free(text); }
};

// libcurl's reading of the address without its user, password and login
// options; false when libcurl cannot parse it. login tells whether it read
// any of the three.
bool readWithoutLogin(const std::string& address, std::string& plain, bool& login)
{
    login = false;
    if (!initialiseOnce()) {
        return false;
    }
    const std::unique_ptr<CURLU, CUrlDeleter> url(curl().url());
    if (url == nullptr || curl().url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    CURLUcode missing = CURLUE_OK;
    std::string part;
    for (const CURLUPart loginPart : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        if (urlPart(url.get(), loginPart, part, missing)) {
            login = true;
            curl().url_set(url.get(), loginPart, nullptr, 0);
        }
    }
    return urlPart(url.get(), CURLUPART_URL, plain, missing);
}

} // namespace

// False also covers an address that libcurl cannot parse, so it does not prove that the text holds
// no login.
bool HasLogin(const std::string& address)
{
    std::string plain;
    bool login = false;
    return readWithoutLogin(address, plain, login) && login;
}

bool HasStrayAt(const std::string& address)
{
    if (address.find('@') == std::string::npos) {
        return false;
    }
    std::string plain;
    bool login = false;
    return !readWithoutLogin(address, plain, login) || plain.find('@') != std::string::npos;
}

// A plain text test that is stricter than HasLogin: an "@" in the path counts too, as it may be
// the rest of a mistyped login.
bool HasUserInfo(const std::string& address)
{
    return address.find('@') != std::string::npos;
}

std::string WithoutUserInfo(const std::string& address)
{
    // Nothing is cut by hand: cutting up to a "@" that libcurl reads as part
    // of the path would show (and, stored, send to) another host.
    std::string plain;
    bool login = false;
    if (!readWithoutLogin(address, plain, login)) {
        return HasUserInfo(address) ? std::string() : address;
    }
    return HasUserInfo(plain) ? std::string() : plain;
}

bool AppendPathSegment(const std::string& base, const std::string& name, std::string& address)
{
    address.clear();
    if (!initialiseOnce()) {
        return false;
    }
    const std::unique_ptr<CURLU, CUrlDeleter> url(curl().url());
    if (url == nullptr || curl().url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    std::string path;
    CURLUcode missing = CURLUE_OK;
    urlPart(url.get(), CURLUPART_PATH, path, missing);
    // Escaping turns a "/" inside name into "%2F", so a name cannot add further folders to the
    // path.
    const std::unique_ptr<char, CCurlFree> escaped(curl().easy_escape(nullptr, name.c_str(), static_cast<int>(name.size())));
    if (escaped == nullptr) {
        return false;
    }
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += escaped.get();
    if (curl().url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    return urlPart(url.get(), CURLUPART_URL, address, missing);
}

// The reverse of AppendPathSegment, except that segment stays escaped; UnescapePathSegment decodes
// it. Both results are set only once everything has succeeded, so false leaves them empty.
bool SplitLastPathSegment(const std::string& address, std::string& base, std::string& segment)
{
    base.clear();
    segment.clear();
    CUrlParts parts;
    std::string error;
    // Limits the address to the four upload schemes, and its success also means that libcurl is
    // loaded, which the direct calls below rely on.
    if (!SplitUrl(address, parts, error)) {
        return false;
    }
    const std::unique_ptr<CURLU, CUrlDeleter> url(curl().url());
    if (url == nullptr || curl().url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    std::string path;
    CURLUcode missing = CURLUE_OK;
    urlPart(url.get(), CURLUPART_PATH, path, missing);
    const std::size_t last = path.rfind('/');
    // A path ending in "/" has no last segment. For "/in/a.pdf" the last slash is at 3, giving
    // "/in" and "a.pdf"; for "/in/" the result is false.
    if (last == std::string::npos || last + 1 >= path.size()) {
        return false;
    }
    const std::string folder = last == 0 ? std::string("/") : path.substr(0, last);
    std::string rest;
    if (curl().url_set(url.get(), CURLUPART_PATH, folder.c_str(), 0) != CURLUE_OK ||
        !urlPart(url.get(), CURLUPART_URL, rest, missing)) {
        return false;
    }
    // The root as "http://host", as a user writes a server's address.
    if (folder == "/" && !rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    base = rest;
    segment = path.substr(last + 1);
    return true;
}

std::string UnescapePathSegment(const std::string& segment)
{
    if (!initialiseOnce()) {
        return segment;
    }
    int length = 0;
    const std::unique_ptr<char, CCurlFree> plain(
        curl().easy_unescape(nullptr, segment.c_str(), static_cast<int>(segment.size()), &length));
    if (plain == nullptr) {
        return segment;
    }
    // The length comes from libcurl because a decoded "%00" would otherwise end the string early.
    return std::string(plain.get(), static_cast<std::size_t>(length));
}

// On false, error holds the reason and parts may be partly filled, so it must not be used.
bool SplitUrl(const std::string& address, CUrlParts& parts, std::string& error)
{
    if (!initialiseOnce()) {
        error = curl().failure;
        return false;
    }
    const std::unique_ptr<CURLU, CUrlDeleter> url(curl().url());
    if (url == nullptr) {
        error = curl().url_strerror(CURLUE_OUT_OF_MEMORY);
        return false;
    }
    // With flags 0 libcurl does not guess a scheme, so "host/file" is refused here.
    CURLUcode code = curl().url_set(url.get(), CURLUPART_URL, address.c_str(), 0);
    if (code != CURLUE_OK) {
        error = curl().url_strerror(code);
        return false;
    }
    std::string scheme;
    std::string port;
    CURLUcode missing = CURLUE_OK;
    urlPart(url.get(), CURLUPART_SCHEME, scheme, missing);
    if (scheme == "http") {
        parts.scheme = US_Http;
    } else if (scheme == "https") {
        parts.scheme = US_Https;
    } else if (scheme == "ftp") {
        parts.scheme = US_Ftp;
    } else if (scheme == "ftps") {
        parts.scheme = US_Ftps;
    } else {
        error = curl().url_strerror(CURLUE_UNSUPPORTED_SCHEME);
        return false;
    }
    if (!urlPart(url.get(), CURLUPART_HOST, parts.host, missing) || parts.host.empty()) {
        error = curl().url_strerror(CURLUE_NO_HOST);
        return false;
    }
    parts.port = urlPart(url.get(), CURLUPART_PORT, port, missing) ? std::atoi(port.c_str()) : 0;
    if (!urlPart(url.get(), CURLUPART_PATH, parts.path, missing) || parts.path.empty()) {
        parts.path = "/";
    }
    std::string login;
    parts.hasLogin = urlPart(url.get(), CURLUPART_USER, login, missing)
        || urlPart(url.get(), CURLUPART_PASSWORD, login, missing)
        || urlPart(url.get(), CURLUPART_OPTIONS, login, missing);
    error.clear();
    return true;
}

CUploadResult UploadFile(const std::string& localPath, const std::string& address, IUploadObserver* observer)
{
    CUploadResult result;
    CUrlParts parts;
    std::string error;
    if (!SplitUrl(address, parts, error)) {
        result.stage = UST_Send;
        result.text = error;
        return result;
    }
    // A login (or what may be the rest of one) would go to the server, or
    // to a host its password named: nothing is sent.
    if (parts.hasLogin || HasUserInfo(address)) {
        result.stage = UST_Send;
        result.text = curl().url_strerror(CURLUE_USER_NOT_ALLOWED);
        return result;
    }
    const std::unique_ptr<std::FILE, CFileCloser> file(std::fopen(localPath.c_str(), "rb"));
    // The size is taken from the open file and not from the path, so it belongs to the file that
    // is read even if the path is replaced meanwhile.
    struct stat status {};
    if (file == nullptr || ::fstat(fileno(file.get()), &status) != 0) {
        result.stage = UST_Send;
        result.text = std::strerror(errno);
        return result;
    }
    const std::unique_ptr<CURL, CEasyDeleter> easy(curl().easy_init());
    if (easy == nullptr) {
        result.stage = UST_Open;
        result.text = curl().easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    CTransfer transfer;
    transfer.file = file.get();
    transfer.observer = observer;
    // Starts out empty so that the code below can tell whether libcurl wrote a detailed message;
    // if not, the general text for the error code is used.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl().easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // easy_setopt takes variable arguments and converts nothing, so numbers must be passed as long
    // (1L) and the file size as curl_off_t.
    curl().easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl().easy_setopt(handle, CURLOPT_READFUNCTION, readChunk);
    curl().easy_setopt(handle, CURLOPT_READDATA, &transfer);
    // The whole 64-bit length: files of 4 GiB and more are announced as they are.
    curl().easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
    curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl().easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Redirects are not followed, so the body goes only to the host that was checked above. An
    // HTTP 302 therefore ends as UST_Status.
    curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Logins come from the user's netrc, never from the address, and only over
    // TLS: libcurl would send a netrc login over http:// (as Basic
    // authorization) and ftp:// in the clear.
    const bool encrypted = parts.scheme == US_Https || parts.scheme == US_Ftps;
    curl().easy_setopt(
        handle, CURLOPT_NETRC, static_cast<long>(encrypted ? CURL_NETRC_OPTIONAL : CURL_NETRC_IGNORED));

    // Binary transfers: a PDF must arrive byte for byte.
    curl().easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Limits only the connecting phase, in seconds. No limit is set on the whole transfer, as a
    // large file may take long; the observer can end it.
    curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
    if (!caFileForTests.empty()) {
        curl().easy_setopt(handle, CURLOPT_CAINFO, caFileForTests.c_str());
    }
    const CURLcode code = curl().easy_perform(handle);
    long answer = 0;
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer);
    result.status = answer;
    // Must come before the checks of code: a stop by the observer reaches libcurl as an error and
    // would otherwise be reported as a failed send.
    if (transfer.stopped) {
        result.stage = UST_Aborted;
        result.text = curl().easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return result;
    }
    // A plain address that the server wants a login for: the login the user
    // keeps for it must not go in the clear.
    if (!encrypted && (code == CURLE_LOGIN_DENIED || (code == CURLE_OK && answer == 401))) {
        result.stage = UST_LoginNeedsTls;
        result.text = errorText[0] != '\0' ? std::string(errorText) : std::string(curl().easy_strerror(code));
        // An HTTP 401 arrives with CURLE_OK, for which libcurl has no error text, so the status
        // itself becomes the message.
        if (code == CURLE_OK) {
            result.text = "HTTP " + std::to_string(answer);
        }
        return result;
    }
    if (code != CURLE_OK) {
        result.stage = stageOf(code);
        result.text = errorText[0] != '\0' ? std::string(errorText) : std::string(curl().easy_strerror(code));
        return result;
    }
    const bool http = parts.scheme == US_Http || parts.scheme == US_Https;
    // libcurl reports a finished HTTP exchange as CURLE_OK whatever the status, so 404 must be
    // caught here while 201 passes. FTP refusals have already come as error codes above.
    if (http && (answer < 200 || answer > 299)) {
        result.stage = UST_Status;
        result.text = "HTTP " + std::to_string(answer);
    }
    return result;
}

// Affects uploads started afterwards; an empty path goes back to libcurl's default certificates.
// The variable has no lock, so set it while no upload is running.
void SetCaFileForTests(const std::string& path)
{
    caFileForTests = path;
}

} // namespace Net
