/*
 * Turns message identifiers into text in the current language and raises the exceptions that carry
 * them. A lookup goes from MessageText to the process-wide catalogue cache, which reads a
 * language's table on first use and falls back to language 1033; an identifier without a text is
 * shown as it stands. Exceptions keep only identifiers, parameters or codes and build their text
 * when asked, so it follows the language set at that time. Two mutexes and an atomic guard the
 * shared folder, cache and language code. Set the language folder before the first lookup, because
 * a table once read is kept.
 */
#include "Errors.h"

#include "Helpers.h"
#include "Languages.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace KV {

namespace {

const CError ErrInternal("ERR_INTERNAL");
const CError ErrNotEnoughMemory("ERR_NOT_ENOUGH_MEMORY");
const CError ErrSystem("ERR_SYSTEM");

// The same number is written out again in the resource path in texts() and as the starting value
// of currentLanguage, so the three have to change together.
constexpr int BuiltInLanguage = 1033;

// The texts of one catalogue file: "IDENTIFIER = text" lines, "#" comments,
// "\n" in a text for a line break. A file that cannot be read gives none.
QHash<QByteArray, QString> readCatalogue(const QString& path)
{
    QHash<QByteArray, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The cache stores this empty table as well, so a file that appears later is not noticed
        // until the process restarts.
        return texts;
    }
    // Read in place: the lines, keys and texts are views of the file's bytes,
    // and only each key and text is copied out (splitting and trimming copies
    // made the catalogue's read a share of the program's start).
    const QByteArray bytes = file.readAll();
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        // The last line may lack its line break; it then runs to the end of the bytes.
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        // Trimming also drops the carriage return of a CRLF file, which would otherwise end up in
        // the text.
        const QByteArrayView line = QByteArrayView(at, lineEnd).trimmed();
        at = lineEnd == end ? end : lineEnd + 1;
        if (line.isEmpty() || line.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a text may contain more of them: "ERR_X = a = b" gives
        // the key ERR_X and the text "a = b".
        const auto* equals =
            static_cast<const char*>(std::memchr(line.data(), '=', static_cast<std::size_t>(line.size())));
        if (equals == nullptr || equals == line.data()) {
            continue;
        }
        const QByteArrayView value = QByteArrayView(equals + 1, line.data() + line.size()).trimmed();
        QString text = QString::fromUtf8(value);
        // Tested on the raw bytes, which works because no multi-byte UTF-8 sequence contains the
        // backslash byte. Texts without one skip the replacement.
        if (std::memchr(value.data(), '\\', static_cast<std::size_t>(value.size())) != nullptr) {
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        }
        // A repeated identifier replaces the earlier text, so the last line wins. A line with
        // nothing after "=" stores an empty text, which still counts as found.
        texts.insert(QByteArrayView(line.data(), equals).trimmed().toByteArray(), text);
    }
    return texts;
}

std::mutex& languageFolderLock()
{
    static std::mutex lock;
    return lock;
}

QString& languageFolderOverride()
{
    static QString folder;
    return folder;
}

// Returns a copy, so the lock is not needed once the call is over. Callers append "messages"
// directly, so an override must end in "/": "/opt/app/" leads to "/opt/app/messages/1036.txt",
// "/opt/app" to "/opt/appmessages/1036.txt".
QString languageFolder()
{
    {
        std::lock_guard<std::mutex> hold(languageFolderLock());
        if (!languageFolderOverride().isEmpty()) {
            return languageFolderOverride();
        }
    }
    return GetModuleDrivePath().ToQString();
}

QString cataloguePath(int code)
{
    return languageFolder() + QStringLiteral("messages/") + QString::number(code) + QStringLiteral(".txt");
}

// The languages with a catalogue: 1033 first, then the others ascending.
std::vector<int> installedLanguages()
{
    // Listed without looking in the folder, since its texts come from the resource. The list is
    // therefore never empty.
    std::vector<int> codes{BuiltInLanguage};
    const QDir folder(languageFolder() + QStringLiteral("messages"));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    std::vector<int> others;
    for (const QString& name : files) {
        bool number = false;
        const int code = name.chopped(4).toInt(&number);
        // Converting the number back accepts just the spelling cataloguePath would build:
        // "01036.txt" parses as 1036 but is left out, as no lookup would open it.
        if (number && code > 0 && code != BuiltInLanguage && QString::number(code) + QStringLiteral(".txt") == name) {
            others.push_back(code);
        }
    }
    // The folder gives the names in text order, where "1036.txt" comes before "7.txt"; sorting the
    // numbers puts 7 first.
    std::sort(others.begin(), others.end());
    codes.insert(codes.end(), others.begin(), others.end());
    return codes;
}

// The catalogues read so far, by language; the built-in one from the resource
// module, the others from their files, each read once.
class CMessageCatalogue {
public:
    static CMessageCatalogue& Instance()
    {
        static CMessageCatalogue catalogue;
        return catalogue;
    }

    // The text in the language, else in the built-in language; null when neither has one.
    const QString* Find(const char* identifier, int code)
    {
        // Held for the whole lookup, because texts() may add a table. The returned pointer
        // outlives the lock: a table is complete when it is stored and is neither changed nor
        // removed afterwards.
        std::lock_guard<std::mutex> hold(lock);
        const QByteArray key(identifier);
        if (code != BuiltInLanguage) {
            const QHash<QByteArray, QString>& own = texts(code);
            if (auto it = own.constFind(key); it != own.constEnd()) {
                return &it.value();
            }
        }
        const QHash<QByteArray, QString>& builtIn = texts(BuiltInLanguage);
        auto it = builtIn.constFind(key);
        return it == builtIn.constEnd() ? nullptr : &it.value();
    }

private:
    const QHash<QByteArray, QString>& texts(int code)
    {
        auto found = catalogues.find(code);
        if (found == catalogues.end()) {
            // A 1033.txt in the language folder is not read; the built-in language comes from the
            // resource alone.
            const QString path = code == BuiltInLanguage ? QStringLiteral(":/messages/1033.txt") : cataloguePath(code);
            found = catalogues.emplace(code, readCatalogue(path)).first;
        }
        return found->second;
    }

    std::mutex lock;
    // Node-based: the texts handed out stay where they are as languages are added.
    std::map<int, QHash<QByteArray, QString>> catalogues;
};

CUnicodeString fileKindText(int kind)
{
    switch (kind) {
    case FE_NotFound:
        return MessageText("ERR_FILE_NOT_FOUND");
    case FE_AccessDenied:
        return MessageText("ERR_FILE_ACCESS_DENIED");
    case FE_SharingViolation:
        return MessageText("ERR_FILE_SHARING_VIOLATION");
    case FE_EndOfFile:
        return MessageText("ERR_FILE_END_OF_FILE");
    case FE_AlreadyExists:
        return MessageText("ERR_FILE_ALREADY_EXISTS");
    case FE_DiskFull:
        return MessageText("ERR_FILE_DISK_FULL");
    case FE_BadPath:
        return MessageText("ERR_FILE_BAD_PATH");
    default:
        return MessageText("ERR_FILE_GENERIC");
    }
}

} // namespace

namespace {

std::atomic<int>& currentLanguage()
{
    static std::atomic<int> code{1033};
    return code;
}

} // namespace

int GetCurrentLanguageCode()
{
    return currentLanguage().load();
}

// The code is not checked against the installed languages. With one that has no catalogue, lookups
// fall back to the built-in texts.
void SetCurrentLanguageCode(int code)
{
    currentLanguage().store(code);
}

// Scans the folder on each call, so an index holds only while the set of catalogue files stays the
// same. Index 0 is the built-in language.
int FindLanguageIndex(int code)
{
    const std::vector<int> codes = installedLanguages();
    const auto found = std::find(codes.begin(), codes.end(), code);
    return found == codes.end() ? -1 : static_cast<int>(found - codes.begin());
}

int NumberOfLanguages()
{
    return static_cast<int>(installedLanguages().size());
}

int GetLanguageCode(int index)
{
    const std::vector<int> codes = installedLanguages();
    if (index < 0 || index >= static_cast<int>(codes.size())) {
        KV_INTERNAL_ERROR();
    }
    return codes[static_cast<std::size_t>(index)];
}

CUnicodeString GetLanguageDisplayName(int code)
{
    const QString* name = nullptr;
    // The file is checked first because Find falls back to 1033: without the check, a language
    // with no catalogue would be shown under the built-in language's name instead of its code.
    if (code == BuiltInLanguage || QFile::exists(cataloguePath(code))) {
        name = CMessageCatalogue::Instance().Find("MSG_SH_LANGUAGE_NAME", code);
    }
    return name != nullptr ? CUnicodeString::FromQString(*name) : UnicodeStr(code);
}

CUnicodeString MessageTextIn(const char* identifier, int code)
{
    const QString* text = CMessageCatalogue::Instance().Find(identifier, code);
    return text != nullptr ? CUnicodeString::FromQString(*text) : CUnicodeString(identifier);
}

// An empty folder brings back the default one. Tables already read stay in the cache, so the
// change reaches only languages not yet looked up, and the list of installed languages.
void SetLanguageFolder(const CUnicodeString& folder)
{
    std::lock_guard<std::mutex> hold(languageFolderLock());
    languageFolderOverride() = folder.ToQString();
}

CUnicodeString GetLanguageFolder()
{
    return CUnicodeString::FromQString(languageFolder());
}

CUnicodeString MessageText(const char* identifier)
{
    return MessageTextIn(identifier, GetCurrentLanguageCode());
}

// Also true when only the built-in language has the text, as Find falls back to it.
bool HasMessageText(const char* identifier)
{
    return CMessageCatalogue::Instance().Find(identifier, GetCurrentLanguageCode()) != nullptr;
}

CUnicodeString CMessage::UnicodeStr() const
{
    return MessageText(id);
}

bool CError::operator==(const CError& other) const
{
    // Compares the characters, not the pointers: constants for one error defined in different
    // source files may point to different copies of the literal.
    return std::strcmp(Identifier(), other.Identifier()) == 0;
}

// Works in one pass and does not scan inserted parameters again, so a file name containing "%2"
// stays intact. "%1: 100%% of %2" with "a" and "b" gives "a: 100% of b".
CUnicodeString SubstParam(const CUnicodeString& text, const CUnicodeString& p1, const CUnicodeString& p2,
    const CUnicodeString& p3)
{
    CUnicodeString result;
    const int length = text.Length();
    int start = 0;
    // Stops one short of the end, so text[i + 1] exists; a lone "%" at the end is copied with the
    // tail.
    for (int i = 0; i + 1 < length; ++i) {
        if (text[i] != u'%') {
            continue;
        }
        char16_t next = text[i + 1];
        const CUnicodeString* param = next == u'1' ? &p1 : next == u'2' ? &p2 : next == u'3' ? &p3 : nullptr;
        // An unknown pair such as "%5" stays in the text, both characters included.
        if (param == nullptr && next != u'%') {
            continue;
        }
        result.Append(text.Ptr() + start, i - start);
        if (param != nullptr) {
            result += *param;
        } else {
            result += u'%';
        }
        // Skips the second character of the pair, so that "%%1" yields "%1" and not the first
        // parameter.
        ++i;
        start = i + 1;
    }
    // A replacement moves start to 2 or more, so 0 means that nothing was replaced.
    if (start == 0) {
        return text;
    }
    result.Append(text.Ptr() + start, length - start);
    return result;
}

const char* CException::what() const noexcept
{
    try {
        // Kept in a member because the caller receives a bare pointer, which holds until the next
        // call of what() or the end of the exception. Building the text can itself throw, which a
        // noexcept function must not let out.
        whatText = MessageText().ToUtf8();
    } catch (...) {
        return "Velmora error";
    }
    return whatText.c_str();
}

CCheckException::CCheckException(const CError& error, const CUnicodeString& p1, const CUnicodeString& p2,
    const CUnicodeString& p3)
    : error(error), params{p1, p2, p3}
{
}

CUnicodeString CCheckException::MessageText() const
{
    return SubstParam(error.UnicodeStr(), params[0], params[1], params[2]);
}

bool CCheckException::Tests(const std::exception& exception, const CError& error)
{
    return IsCheckError(exception, error);
}

// Keeps the pointer without copying the name, so it must outlive the exception, as a __FILE__
// literal does.
CInternalException::CInternalException(const char* sourceFile, int line) : file(sourceFile), line(line) {}

CUnicodeString CInternalException::MessageText() const
{
    const char* name = file != nullptr ? file : "";
    // Cuts the folders off: "kv/File.cpp" is shown as "File.cpp".
    if (const char* slash = std::strrchr(name, '/')) {
        name = slash + 1;
    }
    return SubstParam(ErrInternal.UnicodeStr(), CUnicodeString(name), UnicodeStr(line));
}

CUnicodeString CMemoryException::MessageText() const
{
    return ErrNotEnoughMemory.UnicodeStr();
}

CUnicodeString CUserException::MessageText() const
{
    return CUnicodeString();
}

void ThrowUserException()
{
    throw CUserException();
}

CUnicodeString CFileException::MessageText() const
{
    return SubstParam(fileKindText(kind), fileName);
}

CUnicodeString CSystemException::MessageText() const
{
    // The catalogue text gets the system's description as %1 and the number as %2.
    return SubstParam(ErrSystem.UnicodeStr(), CUnicodeString(std::strerror(static_cast<int>(code))), UnicodeStr(code));
}

void GenerateInternalError(int, const char*, const char*, const char* sourceFile, int line, int)
{
    throw CInternalException(sourceFile, line);
}

void GenerateCheck(const CError& error, const CUnicodeString& p1, const CUnicodeString& p2, const CUnicodeString& p3)
{
    throw CCheckException(error, p1, p2, p3);
}

void GenerateCheckLastError()
{
    // Reads errno at the throw, so nothing that might change it may run between the failed call
    // and this one.
    throw CSystemException(errno);
}

void GenerateCheckHRESULT(long code)
{
    throw CSystemException(code);
}

void ThrowFileException(int kind, const CUnicodeString& fileName)
{
    throw CFileException(kind, fileName);
}

bool IsCheckError(const std::exception& exception, const CError& error)
{
    // The pointer form of the cast gives null for another exception type instead of throwing, so
    // any caught std::exception can be passed.
    const auto* check = dynamic_cast<const CCheckException*>(&exception);
    return check != nullptr && check->Error() == error;
}

} // namespace KV
