#include "Errors.h"

#include <QFile>

#include <atomic>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace KV {

namespace {

const CError ErrInternal("ERR_INTERNAL");
const CError ErrNotEnoughMemory("ERR_NOT_ENOUGH_MEMORY");
const CError ErrSystem("ERR_SYSTEM");

// The message catalogue of the resource module: "IDENTIFIER = text" lines,
// "#" comments, "\n" in a text for a line break.
class CMessageCatalogue {
public:
    static CMessageCatalogue& Instance()
    {
        static CMessageCatalogue catalogue;
        return catalogue;
    }

    const QString* Find(const char* identifier)
    {
        std::call_once(loaded, [this] { load(); });
        auto it = texts.constFind(QByteArray(identifier));
        return it == texts.constEnd() ? nullptr : &it.value();
    }

private:
    void load()
    {
        QFile file(QStringLiteral(":/messages/1033.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& raw : lines) {
            QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#')) {
                continue;
            }
            int equals = line.indexOf('=');
            if (equals <= 0) {
                continue;
            }
            QByteArray key = line.left(equals).trimmed();
            QString text = QString::fromUtf8(line.mid(equals + 1).trimmed());
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            texts.insert(key, text);
        }
    }

    std::once_flag loaded;
    QHash<QByteArray, QString> texts;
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

void SetCurrentLanguageCode(int code)
{
    currentLanguage().store(code);
}

int FindLanguageIndex(int code)
{
    // The resource module holds one catalogue, U.S. English.
    return code == 1033 ? 0 : -1;
}

CUnicodeString MessageText(const char* identifier)
{
    const QString* text = CMessageCatalogue::Instance().Find(identifier);
    return text != nullptr ? CUnicodeString::FromQString(*text) : CUnicodeString(identifier);
}

bool HasMessageText(const char* identifier)
{
    return CMessageCatalogue::Instance().Find(identifier) != nullptr;
}

CUnicodeString CMessage::UnicodeStr() const
{
    return MessageText(id);
}

bool CError::operator==(const CError& other) const
{
    return std::strcmp(Identifier(), other.Identifier()) == 0;
}

CUnicodeString SubstParam(const CUnicodeString& text, const CUnicodeString& p1, const CUnicodeString& p2,
    const CUnicodeString& p3)
{
    CUnicodeString result;
    const int length = text.Length();
    int start = 0;
    for (int i = 0; i + 1 < length; ++i) {
        if (text[i] != u'%') {
            continue;
        }
        char16_t next = text[i + 1];
        const CUnicodeString* param = next == u'1' ? &p1 : next == u'2' ? &p2 : next == u'3' ? &p3 : nullptr;
        if (param == nullptr && next != u'%') {
            continue;
        }
        result.Append(text.Ptr() + start, i - start);
        if (param != nullptr) {
            result += *param;
        } else {
            result += u'%';
        }
        ++i;
        start = i + 1;
    }
    if (start == 0) {
        return text;
    }
    result.Append(text.Ptr() + start, length - start);
    return result;
}

const char* CException::what() const noexcept
{
    try {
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

CInternalException::CInternalException(const char* sourceFile, int line) : file(sourceFile), line(line) {}

CUnicodeString CInternalException::MessageText() const
{
    const char* name = file != nullptr ? file : "";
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
    const auto* check = dynamic_cast<const CCheckException*>(&exception);
    return check != nullptr && check->Error() == error;
}

} // namespace KV
