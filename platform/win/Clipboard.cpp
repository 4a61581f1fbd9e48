// The clipboard over QClipboard: formats as MIME types of one QMimeData.
#include "WinClipboard.h"

#include "kv/String.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr UINT firstRegisteredFormat = 0xC000;
const char* const plainTextType = "text/plain";
const char* const utf8TextType = "text/plain;charset=utf-8";
const char* const ansiTextType = "application/x-velmora-ansi-text";
const char* const registeredTypePrefix = "application/x-velmora-format.";

// The state of an open clipboard: what was put since opening (null until then)
// and the blocks handed out or taken over, freed on closing.
struct CClipboardState {
    bool open = false;
    std::unique_ptr<QMimeData> pending;
    std::vector<HGLOBAL> ownedBlocks;
    std::map<UINT, HGLOBAL> givenBlocks;
};

CClipboardState& state()
{
    static CClipboardState clipboard;
    return clipboard;
}

std::vector<QString>& registeredNames()
{
    static std::vector<QString> names;
    return names;
}

QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard() : nullptr;
}

// Whether a registered name is itself a MIME type ("type/subtype", with
// parameters after a ";"): such a name travels unchanged, so that other
// programs can ask for it by that type.
bool isMimeTypeName(const QString& name)
{
    static const QRegularExpression mimeType(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*(;.*)?$"));
    return mimeType.match(name).hasMatch();
}

// The text of CF_UNICODETEXT: the plain text, or else its UTF-8 form; false
// when neither is there.
bool unicodeText(const QMimeData& data, QString& text)
{
    if (data.hasFormat(QString::fromLatin1(plainTextType))) {
        text = data.text();
        return true;
    }
    if (data.hasFormat(QString::fromLatin1(utf8TextType))) {
        text = QString::fromUtf8(data.data(QString::fromLatin1(utf8TextType)));
        return true;
    }
    return false;
}

bool hasUnicodeText(const QMimeData& data)
{
    return data.hasFormat(QString::fromLatin1(plainTextType)) || data.hasFormat(QString::fromLatin1(utf8TextType));
}

// The MIME type of a format; empty for one that cannot travel.
QString mimeTypeOf(UINT format)
{
    if (format == CF_UNICODETEXT) {
        return QString::fromLatin1(plainTextType);
    }
    if (format == CF_TEXT) {
        return QString::fromLatin1(ansiTextType);
    }
    std::size_t index = format - firstRegisteredFormat;
    if (format < firstRegisteredFormat || index >= registeredNames().size()) {
        return {};
    }
    const QString& name = registeredNames()[index];
    if (isMimeTypeName(name)) {
        return name;
    }
    return QString::fromLatin1(registeredTypePrefix) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// What readers see now: what was put since opening, else the desktop's data.
const QMimeData* currentData()
{
    if (state().pending != nullptr) {
        return state().pending.get();
    }
    QClipboard* clipboard = systemClipboard();
    return clipboard != nullptr ? clipboard->mimeData() : nullptr;
}

// The data to put into: made on first use from the desktop's formats, unless
// the clipboard was emptied.
QMimeData& pendingData()
{
    if (state().pending == nullptr) {
        auto data = std::make_unique<QMimeData>();
        if (const QMimeData* present = currentData()) {
            for (const QString& type : present->formats()) {
                data->setData(type, present->data(type));
            }
        }
        state().pending = std::move(data);
    }
    return *state().pending;
}

// Bytes of a block up to its first NUL unit of the given width.
QByteArray textBytes(const char* data, SIZE_T size, SIZE_T unit)
{
    SIZE_T length = 0;
    while (length + unit <= size && std::memcmp(data + length, "\0\0", unit) != 0) {
        length += unit;
    }
    return QByteArray(data, static_cast<qsizetype>(length));
}

// The format's bytes as they travel, from a caller's block.
QByteArray travellingBytes(UINT format, const char* data, SIZE_T size)
{
    if (format == CF_UNICODETEXT) {
        QByteArray units = textBytes(data, size, 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2).toUtf8();
    }
    if (format == CF_TEXT) {
        return textBytes(data, size, 1);
    }
    return QByteArray(data, static_cast<qsizetype>(size));
}

// The format's bytes as a caller's block holds them; false when absent.
bool blockBytes(UINT format, const QMimeData& data, QByteArray& bytes)
{
    QString type = mimeTypeOf(format);
    QString text;
    if (format == CF_TEXT && !data.hasFormat(type) && unicodeText(data, text)) {
        KV::CString ansi = KV::UnicodeToAnsi(KV::CUnicodeString::FromQString(text));
        bytes = QByteArray(ansi.Ptr(), ansi.Length());
        bytes.append('\0');
        return true;
    }
    if (format == CF_UNICODETEXT) {
        if (!unicodeText(data, text)) {
            return false;
        }
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        bytes.append(2, '\0');
        return true;
    }
    if (type.isEmpty() || !data.hasFormat(type)) {
        return false;
    }
    bytes = data.data(type);
    if (format == CF_TEXT) {
        bytes.append('\0');
    }
    return true;
}

HGLOBAL blockWith(const QByteArray& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(GlobalLock(block), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    GlobalUnlock(block);
    return block;
}

void freeOwnedBlocks()
{
    for (HGLOBAL block : state().ownedBlocks) {
        GlobalFree(block);
    }
    state().ownedBlocks.clear();
    state().givenBlocks.clear();
}

bool requireOpen()
{
    if (!state().open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    }
    return state().open;
}

} // namespace

BOOL OpenClipboard(HWND)
{
    if (state().open || systemClipboard() == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state().open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!requireOpen()) {
        return FALSE;
    }
    if (state().pending != nullptr) {
        // QClipboard takes the data over.
        systemClipboard()->setMimeData(state().pending.release());
    }
    freeOwnedBlocks();
    state().open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!requireOpen()) {
        return FALSE;
    }
    state().pending = std::make_unique<QMimeData>();
    state().givenBlocks.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE handle)
{
    if (!requireOpen()) {
        return nullptr;
    }
    auto block = static_cast<HGLOBAL>(handle);
    QString type = mimeTypeOf(format);
    if (type.isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const char* data = static_cast<const char*>(GlobalLock(block));
    if (data == nullptr) {
        return nullptr;
    }
    QByteArray bytes = travellingBytes(format, data, GlobalSize(block));
    GlobalUnlock(block);
    if (format == CF_UNICODETEXT) {
        // Also under its explicit UTF-8 type, which some programs ask for.
        pendingData().setText(QString::fromUtf8(bytes));
        pendingData().setData(QString::fromLatin1(utf8TextType), bytes);
    } else {
        pendingData().setData(type, bytes);
    }
    state().givenBlocks.erase(format);
    state().ownedBlocks.push_back(block);
    return handle;
}

HANDLE GetClipboardData(UINT format)
{
    if (!requireOpen()) {
        return nullptr;
    }
    auto given = state().givenBlocks.find(format);
    if (given != state().givenBlocks.end()) {
        return given->second;
    }
    const QMimeData* data = currentData();
    QByteArray bytes;
    if (data == nullptr || !blockBytes(format, *data, bytes)) {
        return nullptr;
    }
    HGLOBAL block = blockWith(bytes);
    if (block != nullptr) {
        state().ownedBlocks.push_back(block);
        state().givenBlocks[format] = block;
    }
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    const QMimeData* data = currentData();
    QString type = mimeTypeOf(format);
    if (data == nullptr || type.isEmpty()) {
        return FALSE;
    }
    if (format == CF_UNICODETEXT) {
        return hasUnicodeText(*data) ? TRUE : FALSE;
    }
    bool fromPlainText = format == CF_TEXT && hasUnicodeText(*data);
    return data->hasFormat(type) || fromPlainText ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    QString text = name != nullptr ? QString::fromUtf16(name) : QString();
    if (text.isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<QString>& names = registeredNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].compare(text, Qt::CaseInsensitive) == 0) {
            return firstRegisteredFormat + static_cast<UINT>(i);
        }
    }
    names.push_back(text);
    return firstRegisteredFormat + static_cast<UINT>(names.size() - 1);
}
