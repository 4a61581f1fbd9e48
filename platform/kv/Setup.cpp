#include "Setup.h"

#include "IniIndex.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether the bytes are text as a person or a program writes a settings
// file: no control character but tab, the line breaks and form feed. Random
// bytes, a file of another format and the zeros a crash leaves in a file
// whose data never reached the disk hold some.
bool isText(const QByteArray& bytes)
{
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v') {
            return false;
        }
    }
    return true;
}

// How long a write waits for the lock another process holds on the settings
// folder (SetupDetail::SetLockWaitForTests changes it).
int lockWaitMilliseconds = 3000;

// Whether every line holding a control character other than those isText
// allows is one QSettings reads: a "name=value" line (the character is part
// of the name or value), a section or a comment. Random bytes and the zeros
// a crash leaves hold lines of control characters that none of these takes.
bool controlCharactersOnlyInEntries(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const QByteArray line = bytes.mid(start, end - start);
        if (!isText(line)) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype equals = trimmed.indexOf('=');
            const bool entry = equals > 0;
            const bool section = trimmed.startsWith('[') && trimmed.indexOf(']') > 0;
            const bool comment = trimmed.startsWith(';') || trimmed.startsWith('#');
            if (!entry && !section && !comment) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// Holds an exclusive lock on the settings folder while it lives (flock: it
// goes with the process). Every instance of the program takes it around a
// write of the settings file and the reading of the file's stamp after it,
// so that another instance's write cannot fall between the two. A folder
// that cannot be locked (a network file system without flock) goes unlocked.
// The wait for a lock another process holds is bounded: a process that never
// lets go (hung, stopped in a debugger) must not hang this one's start.
class CFolderLock {
public:
    CFolderLock(const QString& file, int waitMilliseconds)
    {
        const QString folder = QFileInfo(file).absolutePath();
        QDir().mkpath(folder);
        descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return;
        }
        QDeadlineTimer deadline(waitMilliseconds);
        while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                timedOut = errno == EWOULDBLOCK;
                return;
            }
            ::usleep(20 * 1000);
        }
    }
    ~CFolderLock()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Whether another process still held the lock when the wait was over.
    bool TimedOut() const { return timedOut; }

private:
    int descriptor = -1;
    bool timedOut = false;
};

void (*afterWriteForTests)() = nullptr;

// Whether a write of the settings file through QSettings (sync) failed.
// QSettings keeps the first error it meets: after a format error in its
// reading, a failed write shows only in the file left as it was (a write
// replaces the file).
bool writeFailed(QSettings::Status status, const CFileStamp& before, const CFileStamp& after)
{
    return status == QSettings::AccessError || (status == QSettings::FormatError && (after == before || !after.exists));
}

// The settings store of the process: one QSettings over the file, kept for
// the process's life, and an index of the names the file holds. The program
// reads and sets about a hundred settings as it starts; a QSettings made for
// each of them parsed the whole file each time, and each write rewrote it
// whole. Kept, the file is read once, and the entries stay after a write of
// this process (it knows what it changed). Whatever else changes the file
// (another instance) changes its stamp, and the next read takes the entries
// again.
//
// A settings file may hold tens of thousands of stored values (data-source
// profiles) that the start never reads. QSettings reads a section of the file
// only when one of its entries is asked for; the index (CIniIndex) follows
// it: the file's sections are found at once, and a section's names are taken
// only when a name that may lie in it is looked up (names ignore case, so
// every section whose name matches a leading part of the name ignoring case).
// A file of a shape the index leaves to QSettings is indexed whole through
// QSettings.
//
// A setting is written to the file at once, so that what was saved outlives
// a crash, except while a CSetupWriteScope is open: then the writes wait (the
// entries give their new values to every read) and go to the file together,
// once, when the outermost scope ends. A value set to what the store already
// holds changes nothing and writes nothing.
//
// QSettings reports a format error for a file whose lines it skips in part
// (a byte-order mark, a line without "=", a section without "]") and still
// reads everything else: such a file is read as QSettings reads it, and the
// first write rewrites it as QSettings writes. A file that is no text at all
// (random bytes; the zeros a crash leaves) is set aside under the name
// "<file>.damaged" ("<file>.damaged.2" and on when earlier ones are kept)
// and the store starts empty, with the defaults.
class CSetupStore {
public:
    // The entries of the file, read again when another process changed it.
    void Refresh(const QString& file)
    {
        if (settings != nullptr && file == fileName) {
            if (pending.isEmpty() && !(CFileStamp::Of(file) == stamp)) {
                CMemoryManagerSwitcher scope(nullptr);
                // Taken before the file is read: a change while it is read shows at the next read.
                stamp = CFileStamp::Of(file);
                settings->sync();
                index();
            }
            return;
        }
        // Kept beyond this call: made by the default memory manager.
        CMemoryManagerSwitcher scope(nullptr);
        if (file != fileName) {
            if (settings != nullptr && !pending.isEmpty()) {
                // Another file from now on (a fresh settings folder): the old
                // one gets what was set for it first.
                try {
                    Flush();
                } catch (const CException&) {
                }
            }
            pending.clear();
            fileName = file;
        }
        open();
        // QSettings finds what it skips only as it reads each section: a
        // file that is no text is read whole to see whether it holds lines
        // QSettings cannot read. Its format error alone does not tell: a
        // byte-order mark or a stray line gives one too, so a file whose
        // control characters all stand in entries QSettings reads (a stray
        // one in a value) is kept; one whose control characters stand in
        // lines of their own is no settings file.
        if (!isText(readText)) {
            settings->allKeys();
            if (settings->status() == QSettings::FormatError && !controlCharactersOnlyInEntries(readText)) {
                setAside();
            }
        }
    }

    // The value of the stored spelling of name (see storedName); invalid when none is stored.
    QVariant Find(const QString& name)
    {
        CMemoryManagerSwitcher scope(nullptr);
        const QString stored = spelling(name);
        if (stored.isEmpty()) {
            return QVariant();
        }
        const auto waiting = pending.constFind(stored);
        return waiting != pending.constEnd() ? waiting.value() : settings->value(stored);
    }

    void Set(const QString& name, const QString& value)
    {
        CMemoryManagerSwitcher scope(nullptr);
        QString stored = spelling(name);
        const bool added = stored.isEmpty();
        if (added) {
            stored = name;
        } else if (holds(stored, value)) {
            return;
        }
        if (added) {
            addName(stored);
        }
        if (held != 0) {
            pending.insert(stored, value);
            return;
        }
        // Written at once: a value the file did not take is not set.
        pending.insert(stored, value);
        try {
            Flush();
        } catch (const CException&) {
            pending.remove(stored);
            if (added) {
                names.remove(stored);
                const auto first = foldedNames.constFind(FoldedIniName(stored));
                if (first != foldedNames.constEnd() && first.value() == stored) {
                    foldedNames.erase(first);
                }
            }
            throw;
        }
    }

    // Writes what waits; file errors raise CFileException (and it waits on).
    void Flush()
    {
        if (pending.isEmpty()) {
            return;
        }
        CMemoryManagerSwitcher scope(nullptr);
        if (settings == nullptr || settings->status() == QSettings::AccessError) {
            // QSettings keeps an error for good: a write starts afresh.
            open();
        }
        const CFolderLock lock(fileName, LockWait());
        CheckLock(lock);
        const CFileStamp before = CFileStamp::Of(fileName);
        const bool changedElsewhere = !(before == stamp);
        QHash<QString, QVariant> previous;
        for (auto entry = pending.constBegin(); entry != pending.constEnd(); ++entry) {
            previous.insert(entry.key(), settings->value(entry.key()));
            settings->setValue(entry.key(), entry.value());
        }
        settings->sync();
        if (afterWriteForTests != nullptr) {
            afterWriteForTests();
        }
        const CFileStamp after = CFileStamp::Of(fileName);
        const QSettings::Status status = settings->status();
        if (writeFailed(status, before, after)) {
            // QSettings shares its entries with every QSettings of the file
            // in the process: what the file did not take is taken back.
            for (auto entry = previous.constBegin(); entry != previous.constEnd(); ++entry) {
                if (entry.value().isValid()) {
                    settings->setValue(entry.key(), entry.value());
                } else {
                    settings->remove(entry.key());
                }
            }
            ThrowFileException(status == QSettings::AccessError ? FE_AccessDenied : FE_Generic,
                CUnicodeString::FromQString(fileName));
        }
        pending.clear();
        if (status == QSettings::FormatError) {
            // Written as QSettings writes, the file reads without error now.
            open();
            return;
        }
        if (changedElsewhere) {
            // What the other process wrote was merged in by the write.
            index();
        }
        stamp = after;
    }

    int CountValues(const QString& prefix)
    {
        CMemoryManagerSwitcher scope(nullptr);
        // The values directly under prefix lie in sections whose names lead it.
        takeSectionsLeading(prefix);
        int count = 0;
        for (auto name = names.constBegin(); name != names.constEnd(); ++name) {
            const QString& key = name.key();
            if (key.size() > prefix.size() && key.startsWith(prefix, Qt::CaseInsensitive)
                && key.indexOf(u'/', prefix.size()) < 0) {
                ++count;
            }
        }
        return count;
    }

    // The wait for the folder's lock: none while another process is known
    // to hold it (a start makes many writes: it waits once, not at each).
    int LockWait() const { return lockHeldElsewhere ? 0 : lockWaitMilliseconds; }
    // Raises a sharing violation when the lock was not had: what waits stays
    // waiting, for a later write.
    void CheckLock(const CFolderLock& lock)
    {
        if (!lock.TimedOut()) {
            lockHeldElsewhere = false;
            return;
        }
        if (!lockHeldElsewhere) {
            lockHeldElsewhere = true;
            lockedFile = CUnicodeString::FromQString(fileName);
        }
        ThrowFileException(FE_SharingViolation, CUnicodeString::FromQString(fileName));
    }
    bool TakeLockedFile(CUnicodeString& file)
    {
        if (lockedFile.IsEmpty()) {
            return false;
        }
        file = lockedFile;
        lockedFile.Empty();
        return true;
    }

    bool TakeSetAside(CUnicodeString& file, CUnicodeString& aside)
    {
        if (setAsideAs.IsEmpty()) {
            return false;
        }
        file = setAsideFile;
        aside = setAsideAs;
        setAsideFile.Empty();
        setAsideAs.Empty();
        return true;
    }

    int held = 0;

private:
    void open()
    {
        stamp = CFileStamp::Of(fileName);
        settings.reset();
        settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
        index();
    }

    // Renames the file that is no settings file out of the way, under the
    // first free name: a copy set aside earlier (the user's profiles may be
    // in it) is never replaced.
    void setAside()
    {
        for (int number = 1; number < 1000; ++number) {
            const QString aside = fileName + QStringLiteral(".damaged")
                + (number == 1 ? QString() : QStringLiteral(".%1").arg(number));
            if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) {
                continue;
            }
            // QFile::rename never replaces an existing file.
            if (QFile::rename(fileName, aside)) {
                setAsideFile = CUnicodeString::FromQString(fileName);
                setAsideAs = CUnicodeString::FromQString(aside);
                open();
            }
            return;
        }
    }

    // Indexes the file anew: its sections now, their names when asked for;
    // the whole file through QSettings when it has another shape.
    void index()
    {
        names.clear();
        foldedNames.clear();
        sections.Clear();
        readText.clear();
        QFile file(fileName);
        if (file.exists()) {
            if (file.open(QIODevice::ReadOnly)) {
                readText = file.readAll();
            }
            if (file.error() != QFileDevice::NoError || !sections.Scan(readText)) {
                indexWhole();
                return;
            }
        }
        addPendingNames();
    }

    // What waits to be written stands beside what the file holds.
    void addPendingNames()
    {
        for (auto entry = pending.constBegin(); entry != pending.constEnd(); ++entry) {
            if (spelling(entry.key()).isEmpty()) {
                addName(entry.key());
            }
        }
    }

    // Every name of the file through QSettings, which reads it whole.
    void indexWhole()
    {
        names.clear();
        foldedNames.clear();
        sections.Clear();
        const QStringList keys = settings->allKeys();
        names.reserve(keys.size());
        for (const QString& key : keys) {
            addName(key);
        }
        addPendingNames();
    }

    // Takes the names of the sections a name (or, with a trailing "/", the
    // values directly under a key) may lie in: those whose names match one
    // of its leading parts, ignoring case.
    void takeSectionsLeading(const QString& name)
    {
        if (!sections.HasSections()) {
            return;
        }
        const auto add = [this](const QString& spelled) { addName(spelled); };
        if (!sections.Take(QString(), add)) {
            indexWhole();
            return;
        }
        for (qsizetype slash = name.indexOf(u'/'); slash > 0; slash = name.indexOf(u'/', slash + 1)) {
            if (!sections.Take(name.first(slash + 1), add)) {
                indexWhole();
                return;
            }
        }
    }

    void addName(const QString& name)
    {
        names.insert(name, true);
        // The first spelling in QSettings' order of keys stands for its folded form.
        QString& first = foldedNames[FoldedIniName(name)];
        if (first.isEmpty() || name < first) {
            first = name;
        }
    }

    // Whether the entry stored as stored already holds value as its text.
    bool holds(const QString& stored, const QString& value)
    {
        const auto waiting = pending.constFind(stored);
        if (waiting == pending.constEnd() && !pending.isEmpty() && !(CFileStamp::Of(fileName) == stamp)) {
            // The file changed while values wait: what it holds now is not known here.
            return false;
        }
        const QVariant current = waiting != pending.constEnd() ? waiting.value() : settings->value(stored);
        return current.typeId() == QMetaType::QString && current.toString() == value;
    }

    // The stored spelling of name: itself when stored so, else the first
    // stored name that differs from it only in case; empty when none.
    QString spelling(const QString& name)
    {
        takeSectionsLeading(name);
        if (names.contains(name)) {
            return name;
        }
        const auto other = foldedNames.constFind(FoldedIniName(name));
        if (other != foldedNames.constEnd() && other.value().compare(name, Qt::CaseInsensitive) == 0) {
            return other.value();
        }
        return QString();
    }

    QString fileName;
    std::unique_ptr<QSettings> settings;
    CFileStamp stamp;
    // The file as last read.
    QByteArray readText;
    // The sections of the file not yet indexed.
    CIniIndex sections;
    // The stored spellings of the names known: the indexed sections' and those set.
    QHash<QString, bool> names;
    // Folded name -> the first stored name (in QSettings' order) with that folded form.
    QHash<QString, QString> foldedNames;
    // Set and not yet written, by stored name.
    QHash<QString, QVariant> pending;
    CUnicodeString setAsideFile;
    CUnicodeString setAsideAs;
    // Whether the last write found the folder's lock held by another process
    // past the wait, and the file then, until it is told (TakeLockedFile).
    bool lockHeldElsewhere = false;
    CUnicodeString lockedFile;
};

std::mutex& setupStoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

CSetupStore& setupStore()
{
    // Never destroyed: settings may be read while static objects go.
    static CSetupStore* store = new CSetupStore;
    return *store;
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
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    CSetupStore& store = setupStore();
    store.Refresh(fileName);
    if (!isPlainName(name)) {
        // Read as QSettings spells it, after what waits was written.
        try {
            store.Flush();
        } catch (const CException&) {
        }
        const QSettings settings(fileName, QSettings::IniFormat);
        const QString stored = storedName(settings, name);
        return stored.isEmpty() ? QVariant() : settings.value(stored);
    }
    return store.Find(name);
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
    const QString fileName = GetSetupFileName().ToQString();
    QString value = text.ToQString();
    if (value.isNull()) {
        // A null string would be stored as "no value".
        value = QString(0, QChar());
    }
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    CSetupStore& store = setupStore();
    store.Refresh(fileName);
    if (!isPlainName(name)) {
        // QSettings' own spelling of the name decides: written at once.
        store.Flush();
        const CFolderLock folderLock(fileName, store.LockWait());
        store.CheckLock(folderLock);
        QSettings settings(fileName, QSettings::IniFormat);
        const QString stored = storedName(settings, name);
        settings.setValue(stored.isEmpty() ? name : stored, value);
        const CFileStamp before = CFileStamp::Of(fileName);
        settings.sync();
        // The kept QSettings shares what this one wrote; the file's stamp
        // has the next read take the entries again.
        const QSettings::Status status = settings.status();
        if (writeFailed(status, before, CFileStamp::Of(fileName))) {
            ThrowFileException(status == QSettings::AccessError ? FE_AccessDenied : FE_Generic,
                CUnicodeString::FromQString(fileName));
        }
        return;
    }
    store.Set(name, value);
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
    const QString prefix = keyComponents(keyPath).join(u'/') + u'/';
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    CSetupStore& store = setupStore();
    store.Refresh(GetSetupFileName().ToQString());
    return store.CountValues(prefix);
}

CSetupWriteScope::CSetupWriteScope()
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    ++setupStore().held;
}

CSetupWriteScope::~CSetupWriteScope()
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    CSetupStore& store = setupStore();
    if (--store.held == 0) {
        try {
            store.Flush();
        } catch (const CException&) {
            // What waits stays set in this process and goes with the next write.
        }
    }
}

void FlushSetup()
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    setupStore().Flush();
}

void SetupDetail::SetAfterWriteForTests(void (*hook)())
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    afterWriteForTests = hook;
}

bool TakeLockedSetupFile(CUnicodeString& file)
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    return setupStore().TakeLockedFile(file);
}

void SetupDetail::SetLockWaitForTests(int milliseconds)
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    lockWaitMilliseconds = milliseconds;
}

bool TakeSetAsideSetupFile(CUnicodeString& file, CUnicodeString& setAside)
{
    std::lock_guard<std::mutex> lock(setupStoreMutex());
    return setupStore().TakeSetAside(file, setAside);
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
