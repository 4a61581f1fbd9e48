#include "Setup.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

namespace KV {

CCriticalSection cacheSetupSection;

namespace {

std::mutex& applicationKeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

CUnicodeString& applicationKey()
{
    static CUnicodeString key(u"Software\\Orvane\\Velmora\\10.0");
    return key;
}

// The non-empty components of a key path ("\" or "/" separated).
QStringList keyComponents(const CUnicodeString& path)
{
    QString text = path.ToQString();
    text.replace(u'\\', u'/');
    return text.split(u'/', Qt::SkipEmptyParts);
}

// The store's name of a value: its key's groups, then the value name ("@" for the default value).
QString entryName(const CUnicodeString& keyPath, const CUnicodeString& valueName)
{
    QStringList parts = keyComponents(keyPath);
    parts.append(valueName.IsEmpty() ? QStringLiteral("@") : valueName.ToQString());
    return parts.join(u'/');
}

// The stored spelling of an entry: the name itself when stored so, else the
// first stored name that differs from it only in case (registry keys and
// value names ignore case); empty when none is stored.
QString storedName(const QSettings& store, const QString& name)
{
    if (store.contains(name)) {
        return name;
    }
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return key;
        }
    }
    return QString();
}

bool readEntry(const QString& name, CUnicodeString& text)
{
    QSettings store(GetSetupFileName().ToQString(), QSettings::IniFormat);
    const QString stored = storedName(store, name);
    if (stored.isEmpty()) {
        return false;
    }
    const QVariant value = store.value(stored);
    if (!value.isValid()) {
        return false;
    }
    // An entry written by hand as a,b reads as a list: take it back as its text.
    if (value.typeId() == QMetaType::QStringList) {
        text = CUnicodeString::FromQString(value.toStringList().join(u','));
    } else {
        text = CUnicodeString::FromQString(value.toString());
    }
    return true;
}

void writeEntry(const QString& name, const CUnicodeString& text)
{
    const CUnicodeString fileName = GetSetupFileName();
    QSettings store(fileName.ToQString(), QSettings::IniFormat);
    QString value = text.ToQString();
    if (value.isNull()) {
        // A null string would be stored as "no value".
        value = QString(0, QChar());
    }
    const QString stored = storedName(store, name);
    store.setValue(stored.isEmpty() ? name : stored, value);
    store.sync();
    switch (store.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        ThrowFileException(FE_AccessDenied, fileName);
    default:
        ThrowFileException(FE_Generic, fileName);
    }
}

bool parseInts(const CUnicodeString& text, int* values, int count)
{
    const QStringList parts = text.ToQString().split(u',');
    if (parts.size() != count) {
        return false;
    }
    int parsed[4] = {};
    for (int i = 0; i < count; ++i) {
        if (!Value(CUnicodeString::FromQString(parts[i]), parsed[i])) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        values[i] = parsed[i];
    }
    return true;
}

CUnicodeString formatInts(const int* values, int count)
{
    CUnicodeString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += u',';
        }
        text += UnicodeStr(values[i]);
    }
    return text;
}

} // namespace

void SetApplicationKey(const CUnicodeString& key)
{
    std::lock_guard<std::mutex> lock(applicationKeyMutex());
    applicationKey() = SetupDetail::DetachedCopy(key);
}

CUnicodeString GetApplicationKey()
{
    std::lock_guard<std::mutex> lock(applicationKeyMutex());
    return applicationKey();
}

CUnicodeString GetSetupFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories must be absolute: a relative one is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return CUnicodeString::FromQString(base + QStringLiteral("/Orvane/Velmora.ini"));
}

int CountSetupValues(const CUnicodeString& keyPath)
{
    const QSettings store(GetSetupFileName().ToQString(), QSettings::IniFormat);
    const QString prefix = keyComponents(keyPath).join(u'/') + u'/';
    int count = 0;
    for (const QString& key : store.allKeys()) {
        if (key.size() > prefix.size() && key.startsWith(prefix, Qt::CaseInsensitive)
            && key.indexOf(u'/', prefix.size()) < 0) {
            ++count;
        }
    }
    return count;
}

// Text forms -------------------------------------------------------------------

CUnicodeString UnicodeStr(bool value)
{
    return CUnicodeString(value ? u"1" : u"0");
}

CUnicodeString UnicodeStr(const CSize& value)
{
    const int values[2] = {value.cx, value.cy};
    return formatInts(values, 2);
}

CUnicodeString UnicodeStr(const CRect& value)
{
    const int values[4] = {value.left, value.top, value.right, value.bottom};
    return formatInts(values, 4);
}

bool Value(const CUnicodeString& text, bool& result)
{
    const QString trimmed = text.ToQString().trimmed();
    if (trimmed == u"1" || trimmed.compare(u"true", Qt::CaseInsensitive) == 0) {
        result = true;
        return true;
    }
    if (trimmed == u"0" || trimmed.compare(u"false", Qt::CaseInsensitive) == 0) {
        result = false;
        return true;
    }
    return false;
}

bool Value(const CUnicodeString& text, CSize& result)
{
    int values[2];
    if (!parseInts(text, values, 2)) {
        return false;
    }
    result = CSize(values[0], values[1]);
    return true;
}

bool Value(const CUnicodeString& text, CRect& result)
{
    int values[4];
    if (!parseInts(text, values, 4)) {
        return false;
    }
    result = CRect(values[0], values[1], values[2], values[3]);
    return true;
}

CUnicodeString UnicodeStr(const CArray<CUnicodeString>& value)
{
    CUnicodeString text;
    for (int i = 0; i < value.Size(); ++i) {
        if (i > 0) {
            text += u'\n';
        }
        for (const char16_t ch : value[i].GetView()) {
            switch (ch) {
            case u'\\': text += u"\\\\"; break;
            case u'\n': text += u"\\n"; break;
            case u'\r': text += u"\\r"; break;
            default: text += ch; break;
            }
        }
    }
    return text;
}

bool Value(const CUnicodeString& text, CArray<CUnicodeString>& result)
{
    CArray<CUnicodeString> entries;
    CUnicodeString entry;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\n') {
            entries.Add(entry);
            entry.Empty();
        } else if (ch != u'\\') {
            entry += ch;
        } else if (i + 1 < text.Length() && (text[i + 1] == u'\\' || text[i + 1] == u'n' || text[i + 1] == u'r')) {
            ++i;
            entry += text[i] == u'n' ? u'\n' : text[i] == u'r' ? u'\r' : u'\\';
        } else {
            return false;
        }
    }
    if (!text.IsEmpty()) {
        entries.Add(entry);
    }
    result = entries;
    return true;
}

// Settings ---------------------------------------------------------------------

CSetupBase::CSetupBase(const CUnicodeString& keyPath, const CUnicodeString& valueName, TSetupType type,
    TSetupRegistryView view)
    : keyPath(keyPath), valueName(valueName), type(type), view(view)
{
    KV_ASSERT(type == ST_Application || type == ST_FullKeyPath);
}

CUnicodeString CSetupBase::GetString() const
{
    if (type == ST_Application) {
        CUnicodeString text;
        if (readEntry(entryName(keyPath, valueName), text)) {
            return text;
        }
    }
    return GetDefaultString();
}

void CSetupBase::SetString(const CUnicodeString& text)
{
    if (type == ST_Application) {
        writeEntry(entryName(keyPath, valueName), text);
    }
}

// Enumerations, colours and arrays ------------------------------------------------

CSetupEnum::CSetupEnum(const CUnicodeString& keyPath, const CUnicodeString& valueName, const CEnumItem* items,
    int defaultValue, TSetupType type, TSetupRegistryView view)
    : CSetupBase(keyPath, valueName, type, view), items(items), defaultValue(defaultValue)
{
    KV_ASSERT(items != nullptr);
}

int CSetupEnum::FromString(const CUnicodeString& text) const
{
    const QString stored = text.ToQString();
    for (const CEnumItem* item = items; item->name != nullptr; ++item) {
        if (stored == QString::fromUtf16(item->name)) {
            return item->value;
        }
    }
    for (const CEnumItem* item = items; item->name != nullptr; ++item) {
        if (stored.compare(QString::fromUtf16(item->name), Qt::CaseInsensitive) == 0) {
            return item->value;
        }
    }
    // A value stored as its number (see ToString) reads when the table has it.
    int number = 0;
    if (Value(text, number)) {
        for (const CEnumItem* item = items; item->name != nullptr; ++item) {
            if (item->value == number) {
                return number;
            }
        }
    }
    return defaultValue;
}

CUnicodeString CSetupEnum::ToString(int value) const
{
    for (const CEnumItem* item = items; item->name != nullptr; ++item) {
        if (item->value == value) {
            return CUnicodeString(item->name);
        }
    }
    // A value the table lacks keeps its number, which reads back as the default.
    return UnicodeStr(value);
}

std::uint32_t CSetupColor::FromString(const CUnicodeString& text) const
{
    const QString trimmed = text.ToQString().trimmed();
    bool ok = false;
    qulonglong value = 0;
    if (trimmed.startsWith(u"0x", Qt::CaseInsensitive)) {
        value = trimmed.mid(2).toULongLong(&ok, 16);
    } else {
        value = trimmed.toULongLong(&ok, 10);
    }
    // A COLORREF keeps its top byte zero.
    return ok && value <= 0xFFFFFFu ? static_cast<std::uint32_t>(value) : defaultValue;
}

CUnicodeString CSetupColor::ToString(std::uint32_t value) const
{
    return CUnicodeString::FromQString(
        QStringLiteral("0x%1").arg(static_cast<qulonglong>(value & 0xFFFFFFu), 6, 16, QChar(u'0')).toUpper().replace(
            QStringLiteral("0X"), QStringLiteral("0x")));
}

CUnicodeString JoinSetupArrayItems(const CArray<CUnicodeString>& items)
{
    CUnicodeString text;
    for (int i = 0; i < items.Size(); ++i) {
        if (i > 0) {
            text += u',';
        }
        for (const char16_t ch : items[i].GetView()) {
            if (ch == u',' || ch == u'\\') {
                text += u'\\';
            }
            text += ch;
        }
    }
    return text;
}

bool SplitSetupArrayItems(const CUnicodeString& text, CArray<CUnicodeString>& items)
{
    items.DeleteAll();
    if (text.IsEmpty()) {
        return true;
    }
    CArray<CUnicodeString> result;
    CUnicodeString item;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\\') {
            if (i + 1 == text.Length()) {
                return false;
            }
            item += text[++i];
        } else if (ch == u',') {
            result.Add(item);
            item.Empty();
        } else {
            item += ch;
        }
    }
    result.Add(item);
    items = result;
    return true;
}

// Registry stand-in ------------------------------------------------------------

bool CRegistryKey::Open(TRegistryRoot root, const CUnicodeString& path, int access, TSetupRegistryView view)
{
    KV_ASSERT(access == RA_Read || access == RA_Write);
    Close();
    if (root != RR_CurrentUser) {
        return false;
    }
    const QStringList application = keyComponents(GetApplicationKey());
    const QStringList components = keyComponents(path);
    if (components.size() < application.size()) {
        return false;
    }
    for (qsizetype i = 0; i < application.size(); ++i) {
        // Registry key names compare without regard to case.
        if (components[i].compare(application[i], Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    keyPath = CUnicodeString::FromQString(components.mid(application.size()).join(u'\\'));
    open = true;
    writable = access == RA_Write;
    return true;
}

CUnicodeString CRegistryKey::QueryStringValue(const CUnicodeString& name, const CUnicodeString& defaultValue) const
{
    KV_ASSERT(open);
    CUnicodeString text;
    return readEntry(entryName(keyPath, name), text) ? text : defaultValue;
}

void CRegistryKey::SetStringValue(const CUnicodeString& name, const CUnicodeString& value)
{
    KV_ASSERT(open && writable);
    writeEntry(entryName(keyPath, name), value);
}

void CRegistryKey::Close()
{
    keyPath.Empty();
    open = false;
    writable = false;
}

} // namespace KV
