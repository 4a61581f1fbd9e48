#include "Setup.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

#include <sys/stat.h>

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

// The file as stat() finds it: a write by any process (QSettings replaces the
// file) changes its identity, size or times.
struct CFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static CFileStamp Of(const QString& fileName)
    {
        CFileStamp stamp;
        struct stat info {};
        if (::stat(QFile::encodeName(fileName).constData(), &info) == 0) {
            stamp.exists = true;
            stamp.device = info.st_dev;
            stamp.inode = info.st_ino;
            stamp.size = info.st_size;
            stamp.modified = info.st_mtim;
            stamp.changed = info.st_ctim;
        }
        return stamp;
    }

    bool operator==(const CFileStamp& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// A name with each character case-folded: two names differ only in case
// exactly when their folded forms are equal.
QString foldedName(const QString& name)
{
    QString folded = name;
    char16_t* units = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char32_t c = units[i];
        const char32_t f = QChar::isSurrogate(c) ? c : QChar::toCaseFolded(c);
        if (QChar::isSurrogate(c) || f > 0xFFFF) {
            // Characters beyond the first plane, folded by code point.
            QString wide;
            for (const char32_t u : QStringView(name).toUcs4()) {
                wide += QChar::fromUcs4(QChar::toCaseFolded(u));
            }
            return wide;
        }
        units[i] = static_cast<char16_t>(f);
    }
    return folded;
}

// The entries of the settings file as QSettings read them, kept while the file
// is unchanged: the program reads about a hundred settings as it starts, and a
// QSettings made for each read, with a scan of all names for one stored in
// another case, made those reads a noticeable part of the start. Whatever
// changes the file (a write of this process or of another instance) changes
// its stamp, and the next read takes the entries again.
struct CSetupEntries {
    QString fileName;
    CFileStamp stamp;
    bool filled = false;
    QHash<QString, QVariant> values;
    // Folded name -> the first stored name (in QSettings' order) with that folded form.
    QHash<QString, QString> foldedNames;

    void Refresh(const QString& file)
    {
        // Taken before the file is read: a change while it is read shows at the next read.
        const CFileStamp now = CFileStamp::Of(file);
        if (filled && now == stamp && file == fileName) {
            return;
        }
        // Kept beyond this call: made by the default memory manager.
        CMemoryManagerSwitcher scope(nullptr);
        filled = false;
        values.clear();
        foldedNames.clear();
        const QSettings store(file, QSettings::IniFormat);
        const QStringList keys = store.allKeys();
        values.reserve(keys.size());
        for (const QString& key : keys) {
            values.insert(key, store.value(key));
            const QString folded = foldedName(key);
            if (!foldedNames.contains(folded)) {
                foldedNames.insert(folded, key);
            }
        }
        fileName = file;
        stamp = now;
        filled = true;
    }

    // The value of the stored spelling of name (see storedName); invalid when none is stored.
    QVariant Find(const QString& name) const
    {
        const auto exact = values.constFind(name);
        if (exact != values.constEnd()) {
            return exact.value();
        }
        const auto other = foldedNames.constFind(foldedName(name));
        if (other != foldedNames.constEnd() && other.value().compare(name, Qt::CaseInsensitive) == 0) {
            return values.value(other.value());
        }
        return QVariant();
    }

    void Forget() { filled = false; }
};

std::mutex& setupEntriesMutex()
{
    static std::mutex mutex;
    return mutex;
}

CSetupEntries& setupEntries()
{
    static CSetupEntries entries;
    return entries;
}

// Whether QSettings takes name as it is: no empty part and no "/" at either
// end (it would drop those, and the kept entries are looked up as spelled).
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'/') && !name.endsWith(u'/') && !name.contains(QStringLiteral("//"));
}

QVariant storedValue(const QString& name)
{
    const QString fileName = GetSetupFileName().ToQString();
    if (!isPlainName(name)) {
        const QSettings store(fileName, QSettings::IniFormat);
        const QString stored = storedName(store, name);
        return stored.isEmpty() ? QVariant() : store.value(stored);
    }
    std::lock_guard<std::mutex> lock(setupEntriesMutex());
    CSetupEntries& entries = setupEntries();
    entries.Refresh(fileName);
    return entries.Find(name);
}

bool readEntry(const QString& name, CUnicodeString& text)
{
    const QVariant value = storedValue(name);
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
    QSettings::Status status = QSettings::NoError;
    {
        QSettings store(fileName.ToQString(), QSettings::IniFormat);
        QString value = text.ToQString();
        if (value.isNull()) {
            // A null string would be stored as "no value".
            value = QString(0, QChar());
        }
        const QString stored = storedName(store, name);
        store.setValue(stored.isEmpty() ? name : stored, value);
        store.sync();
        status = store.status();
    }
    {
        // The file's stamp shows the change too, unless the clock has not
        // ticked since the last write and the size stayed the same.
        std::lock_guard<std::mutex> lock(setupEntriesMutex());
        setupEntries().Forget();
    }
    switch (status) {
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
