// Settings: the store's place, typed round trips, defaults, the registry
// stand-in, cached settings, the lock guard and the memory-manager scope.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using KV::CUnicodeString;

namespace {

// Points XDG_CONFIG_HOME at a private folder for the test.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    }
    void TearDown() override
    {
        if (hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    QString settingsFile() const { return folder.path() + QStringLiteral("/Orvane/Velmora.ini"); }
    QByteArray fileContents() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    bool hadConfigHome = false;
    QByteArray savedConfigHome;
};

TEST_F(Settings, StoreIsOneIniFileUnderTheConfigFolder)
{
    EXPECT_EQ(KV::GetSetupFileName().ToQString(), settingsFile());
    KV::CSetup<CUnicodeString> text(u"Shell\\Options\\General", u"Units", u"mm");
    text.Set(u"in");
    EXPECT_TRUE(QFile::exists(settingsFile()));
    const QByteArray contents = fileContents();
    EXPECT_TRUE(contents.contains("Shell")) << contents.constData();
    EXPECT_TRUE(contents.contains("Units=in")) << contents.constData();

    // Without XDG_CONFIG_HOME (or with a relative one) the store is under ~/.config.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(folder.path() + QStringLiteral("/home")));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(KV::GetSetupFileName().ToQString(), folder.path() + QStringLiteral("/home/.config/Orvane/Velmora.ini"));
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(KV::GetSetupFileName().ToQString(), folder.path() + QStringLiteral("/home/.config/Orvane/Velmora.ini"));
    qputenv("HOME", home);
}

template <class T>
void expectRoundTrip(const T& defaultValue, const T& value, const char16_t* name)
{
    KV::CSetup<T> writer(u"Tests\\RoundTrip", name, defaultValue);
    EXPECT_EQ(writer.Get(), defaultValue) << "nothing stored yet";
    writer.Set(value);
    KV::CSetup<T> reader(u"Tests\\RoundTrip", name, defaultValue);
    EXPECT_EQ(reader.Get(), value);
    EXPECT_EQ(reader.GetDefault(), defaultValue);
}

TEST_F(Settings, EveryTypeRoundTrips)
{
    expectRoundTrip<CUnicodeString>(u"default", u"C:\\Forms\\a,b; \"quoted\" =x", u"path");
    expectRoundTrip<CUnicodeString>(u"default", u"@starts with at", u"at");
    expectRoundTrip<CUnicodeString>(u"default", u"\u00e9t\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F600", u"unicode");
    expectRoundTrip<CUnicodeString>(u"default", CUnicodeString(), u"empty");
    expectRoundTrip<CUnicodeString>(u"default", u" padded ", u"padded");
    expectRoundTrip(false, true, u"flagOn");
    expectRoundTrip(true, false, u"flagOff");
    expectRoundTrip(7, -42, u"number");
    expectRoundTrip(0, INT_MIN, u"smallest");
    expectRoundTrip(0, INT_MAX, u"largest");
    expectRoundTrip(KV::CSize(1, 2), KV::CSize(-300, 4000), u"size");
    expectRoundTrip(KV::CRect(), KV::CRect(-10, 20, 2147483647, -2147483647 - 1), u"rect");
}

TEST_F(Settings, TextFormsAndUnparseableTexts)
{
    EXPECT_EQ(KV::UnicodeStr(true), CUnicodeString(u"1"));
    EXPECT_EQ(KV::UnicodeStr(KV::CSize(3, -4)), CUnicodeString(u"3,-4"));
    EXPECT_EQ(KV::UnicodeStr(KV::CRect(1, 2, 3, 4)), CUnicodeString(u"1,2,3,4"));
    KV::CRect rect(9, 9, 9, 9);
    EXPECT_TRUE(KV::Value(u" 1, 2 ,3,4 ", rect));
    EXPECT_EQ(rect, KV::CRect(1, 2, 3, 4));
    bool flag = false;
    EXPECT_TRUE(KV::Value(u"TRUE", flag));
    EXPECT_TRUE(flag);

    // A stored text that is not of the setting's type reads as the default.
    struct Case {
        const char16_t* stored;
    };
    for (const Case& c : {Case{u"yes"}, Case{u"1,2,3"}, Case{u""}, Case{u"12x"}, Case{u"1,,2,3"}}) {
        KV::CSetup<CUnicodeString> raw(u"Tests\\Bad", u"value", u"");
        raw.Set(c.stored);
        EXPECT_EQ(KV::CSetup<bool>(u"Tests\\Bad", u"value", true).Get(), true);
        EXPECT_EQ(KV::CSetup<int>(u"Tests\\Bad", u"value", 5).Get(), 5);
        EXPECT_EQ(KV::CSetup<KV::CSize>(u"Tests\\Bad", u"value", KV::CSize(1, 1)).Get(), KV::CSize(1, 1));
        EXPECT_EQ(KV::CSetup<KV::CRect>(u"Tests\\Bad", u"value", KV::CRect(1, 1, 2, 2)).Get(), KV::CRect(1, 1, 2, 2));
    }
    // The next Set overwrites the unreadable text.
    KV::CSetup<bool> flagSetting(u"Tests\\Bad", u"value", true);
    flagSetting.Set(false);
    EXPECT_FALSE(flagSetting.Get());
}

TEST_F(Settings, KeyPathsValueNamesAndDefaultValues)
{
    KV::CSetup<CUnicodeString> named(u"Shell\\Dialogs", u"SaveImagePath", u"");
    KV::CSetup<CUnicodeString> keyDefault(u"Shell\\Dialogs", u"", u"none");
    KV::CSetup<CUnicodeString> otherKey(u"Shell\\Options", u"SaveImagePath", u"");
    named.Set(u"/home/forms");
    EXPECT_EQ(keyDefault.Get(), CUnicodeString(u"none"));
    EXPECT_EQ(otherKey.Get(), CUnicodeString());
    keyDefault.Set(u"key value");
    EXPECT_EQ(named.Get(), CUnicodeString(u"/home/forms"));
    EXPECT_EQ(keyDefault.Get(), CUnicodeString(u"key value"));
    EXPECT_EQ(keyDefault.GetDefaultString(), CUnicodeString(u"none"));
    // Doubled and trailing separators name the same key.
    EXPECT_EQ(KV::CSetup<CUnicodeString>(u"Shell\\\\Dialogs\\", u"SaveImagePath", u"").Get(),
        CUnicodeString(u"/home/forms"));
}

TEST_F(Settings, FullKeyPathsOfOtherProgramsReadNothingAndStoreNothing)
{
    KV::CSetup<CUnicodeString> mailClient(u"SOFTWARE\\Clients\\Mail", u"", u"", KV::ST_FullKeyPath);
    EXPECT_EQ(mailClient.Get(), CUnicodeString());
    mailClient.Set(u"Thunderbird");
    EXPECT_EQ(mailClient.Get(), CUnicodeString());
    KV::CSetup<CUnicodeString> dllPath(u"SOFTWARE\\Clients\\Mail\\Thunderbird", u"DLLPath", u"none",
        KV::ST_FullKeyPath);
    EXPECT_EQ(dllPath.Get(), CUnicodeString(u"none"));
    EXPECT_FALSE(QFile::exists(settingsFile()));
    // The same path as an application key path is an ordinary setting.
    KV::CSetup<CUnicodeString> own(u"SOFTWARE\\Clients\\Mail", u"", u"");
    own.Set(u"x");
    EXPECT_EQ(mailClient.Get(), CUnicodeString());
}

TEST_F(Settings, RegistryKeyReadsAndWritesTheSameStore)
{
    KV::CSetup<CUnicodeString> setting(u"Shell\\MRU_List", u"List", u"");
    KV::CSetup<CUnicodeString> keyDefault(u"Shell\\MRU_List", u"", u"");
    setting.Set(u"a.vfm");

    KV::CRegistryKey key;
    ASSERT_TRUE(key.Open(KV::RR_CurrentUser, u"software\\Orvane\\Velmora\\10.0\\Shell\\MRU_List", KV::RA_Write));
    EXPECT_EQ(key.QueryStringValue(u"List", u"?"), CUnicodeString(u"a.vfm"));
    EXPECT_EQ(key.QueryStringValue(u"Missing", u"?"), CUnicodeString(u"?"));
    key.SetStringValue(u"List", u"b.vfm");
    key.SetStringValue(u"", u"default");
    EXPECT_EQ(setting.Get(), CUnicodeString(u"b.vfm"));
    EXPECT_EQ(keyDefault.Get(), CUnicodeString(u"default"));
    key.Close();
    EXPECT_FALSE(key.IsOpen());

    // The application key itself holds the settings' top level.
    ASSERT_TRUE(key.Open(KV::RR_CurrentUser, u"Software\\Orvane\\Velmora\\10.0", KV::RA_Read));
    EXPECT_EQ(key.QueryStringValue(u"Top", u"none"), CUnicodeString(u"none"));
    EXPECT_THROW(key.SetStringValue(u"Top", u"x"), KV::CInternalException);

    // Keys outside the application key have no place in the store.
    EXPECT_FALSE(key.Open(KV::RR_CurrentUser, u"Software\\Orvane\\Dravex\\10.0", KV::RA_Read));
    EXPECT_FALSE(key.Open(KV::RR_CurrentUser, u"Software\\Orvane", KV::RA_Read));
    EXPECT_FALSE(key.Open(KV::RR_LocalMachine, u"Software\\Orvane\\Velmora\\10.0", KV::RA_Read));
    EXPECT_FALSE(key.Open(KV::RR_ClassesRoot, u".vfm", KV::RA_Write));

    // The application key is the one the program hands over at start-up.
    KV::SetApplicationKey(u"Software\\Orvane\\Velmora\\11.0");
    EXPECT_TRUE(key.Open(KV::RR_CurrentUser, u"Software\\Orvane\\Velmora\\11.0\\Shell\\MRU_List", KV::RA_Read));
    EXPECT_EQ(key.QueryStringValue(u"List", u""), CUnicodeString(u"b.vfm"));
    KV::SetApplicationKey(u"Software\\Orvane\\Velmora\\10.0");
}

TEST_F(Settings, StoreWriteFailureIsAFileError)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane")));
    // A folder where the file should be cannot be written.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane/Velmora.ini")));
    KV::CSetup<int> setting(u"Shell", u"Count", 3);
    EXPECT_THROW(setting.Set(4), KV::CFileException);
    EXPECT_EQ(setting.Get(), 3);
}

TEST_F(Settings, ADamagedFileIsSetAsideOnceAndTheSettingsStartFromTheirDefaults)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane")));
    // Random bytes, as a file cut short or overwritten leaves it.
    QByteArray damaged(256 * 1024, '\0');
    std::srand(7);
    for (char& byte : damaged) {
        byte = static_cast<char>(std::rand() & 0xFF);
    }
    {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    EXPECT_EQ(count.Get(), 3);
    CUnicodeString original;
    CUnicodeString setAside;
    ASSERT_TRUE(KV::TakeSetAsideSetupFile(original, setAside));
    EXPECT_EQ(original.ToQString(), settingsFile());
    EXPECT_EQ(setAside.ToQString(), settingsFile() + QStringLiteral(".damaged"));
    EXPECT_FALSE(KV::TakeSetAsideSetupFile(original, setAside)) << "one warning";
    QFile kept(setAside.ToQString());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);

    EXPECT_NO_THROW(count.Set(4));
    EXPECT_EQ(count.Get(), 4);
    EXPECT_TRUE(fileContents().contains("Count=4"));
    EXPECT_FALSE(KV::TakeSetAsideSetupFile(original, setAside));
}

// A file set aside at one start and another at a later start: both copies
// are kept, the user's profiles may be in the first.
TEST_F(Settings, ASecondSetAsideKeepsTheFirstCopy)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane")));
    const QString otherHome = folder.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir(otherHome).mkpath(QStringLiteral("Orvane")));
    const QByteArray first("[\0\0\0first\0", 10);
    const QByteArray second("[\x01second\x02", 9);
    QStringList asides;
    for (const QByteArray& damaged : {first, second}) {
        {
            QFile file(settingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // A start reads the file afresh: the store turns to another file and back.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherHome));
        EXPECT_EQ(KV::CSetup<int>(u"Shell", u"Count", 3).Get(), 3);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        EXPECT_EQ(KV::CSetup<int>(u"Shell", u"Count", 3).Get(), 3);
        CUnicodeString original;
        CUnicodeString setAside;
        ASSERT_TRUE(KV::TakeSetAsideSetupFile(original, setAside));
        asides.append(setAside.ToQString());
    }
    EXPECT_EQ(asides, (QStringList{settingsFile() + QStringLiteral(".damaged"), settingsFile() + QStringLiteral(".damaged.2")}));
    for (int i = 0; i < asides.size(); ++i) {
        QFile kept(asides[i]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), i == 0 ? first : second);
    }
}

TEST_F(Settings, WritesWaitForTheEndOfAWriteScopeAndAreReadBackMeanwhile)
{
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    count.Set(5);
    EXPECT_TRUE(fileContents().contains("Count=5")) << "outside a scope a setting is written as it is set";
    {
        const KV::CSetupWriteScope outer;
        count.Set(6);
        {
            const KV::CSetupWriteScope inner;
            KV::CSetup<CUnicodeString>(u"Shell\\New", u"Name", u"").Set(u"kept");
        }
        EXPECT_TRUE(fileContents().contains("Count=5")) << "an inner scope's end writes nothing";
        EXPECT_EQ(KV::CSetup<int>(u"shell", u"count", 0).Get(), 6);
        EXPECT_EQ(KV::CSetup<CUnicodeString>(u"Shell\\New", u"Name", u"").Get(), CUnicodeString(u"kept"));
        EXPECT_EQ(KV::CountSetupValues(u"Shell\\New"), 1);
    }
    const QByteArray written = fileContents();
    EXPECT_TRUE(written.contains("Count=6"));
    EXPECT_TRUE(written.contains("Name=kept"));

    // A write that fails inside a scope keeps the value for this process and
    // goes with the next write.
    {
        const KV::CSetupWriteScope scope;
        count.Set(7);
        ASSERT_TRUE(QFile::remove(settingsFile()));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane/Velmora.ini")));
    }
    EXPECT_EQ(count.Get(), 7);
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("Orvane/Velmora.ini")));
    KV::FlushSetup();
    EXPECT_TRUE(fileContents().contains("Count=7"));
}

TEST_F(Settings, CachedSettingsReadTheStoreOnce)
{
    KV::CCacheSetup<CUnicodeString> cachedText(u"Shell\\Options", u"Name", u"first");
    KV::CSetup<CUnicodeString> storeText(u"Shell\\Options", u"Name", u"");
    KV::CCacheSetup<bool> cachedFlag(u"Shell\\Options", u"Flag", false);
    KV::CSetup<bool> storeFlag(u"Shell\\Options", u"Flag", false);
    KV::CCacheSetup<int> cachedNumber(u"Shell\\Options", u"Number", 1);
    KV::CSetup<int> storeNumber(u"Shell\\Options", u"Number", 0);
    KV::CCacheSetup<KV::CSize> cachedSize(u"Shell\\Options", u"Size", KV::CSize(1, 1));
    KV::CSetup<KV::CSize> storeSize(u"Shell\\Options", u"Size", KV::CSize());

    storeText.Set(u"stored");
    storeFlag.Set(true);
    storeNumber.Set(10);
    storeSize.Set(KV::CSize(5, 6));
    EXPECT_EQ(cachedText.Get(), CUnicodeString(u"stored"));
    EXPECT_TRUE(cachedFlag.Get());
    EXPECT_EQ(cachedNumber.Get(), 10);
    EXPECT_EQ(cachedSize.Get(), KV::CSize(5, 6));

    // A change in the store after the first read is not seen.
    storeText.Set(u"changed");
    storeFlag.Set(false);
    storeNumber.Set(11);
    storeSize.Set(KV::CSize(7, 8));
    EXPECT_EQ(cachedText.Get(), CUnicodeString(u"stored"));
    EXPECT_TRUE(cachedFlag.Get());
    EXPECT_EQ(cachedNumber.Get(), 10);
    EXPECT_EQ(cachedSize.Get(), KV::CSize(5, 6));

    // Set writes through at once and later reads return it without the store.
    cachedText.Set(u"set");
    cachedNumber.Set(12);
    EXPECT_EQ(storeText.Get(), CUnicodeString(u"set"));
    EXPECT_EQ(storeNumber.Get(), 12);
    storeText.Set(u"after");
    storeNumber.Set(13);
    EXPECT_EQ(cachedText.Get(), CUnicodeString(u"set"));
    EXPECT_EQ(cachedNumber.Get(), 12);
}

TEST_F(Settings, SetBeforeAnyGetFillsTheCache)
{
    KV::CCacheSetup<KV::CRect> cachedRect(u"Dialogs\\Options", u"rect", KV::CRect());
    KV::CSetup<KV::CRect> storeRect(u"Dialogs\\Options", u"rect", KV::CRect());
    cachedRect.Set(KV::CRect(1, 2, 3, 4));
    storeRect.Set(KV::CRect(5, 6, 7, 8));
    EXPECT_EQ(cachedRect.Get(), KV::CRect(1, 2, 3, 4));
    EXPECT_EQ(cachedRect.GetDefault(), KV::CRect());
}

// Counts the blocks it holds.
class CCountingManager : public KV::IMemoryManager {
public:
    void* Alloc(std::size_t bytes) override
    {
        ++live;
        return std::malloc(bytes);
    }
    void Free(void* block) override
    {
        --live;
        std::free(block);
    }
    int live = 0;
};

TEST_F(Settings, CachedValuesAreMadeByTheDefaultMemoryManager)
{
    KV::CSetup<CUnicodeString>(u"Shell", u"Title", u"").Set(u"stored title");
    KV::CCacheSetup<CUnicodeString> cachedRead(u"Shell", u"Title", u"");
    KV::CCacheSetup<CUnicodeString> cachedWrite(u"Shell", u"Other", u"");
    CCountingManager counting;
    {
        KV::CMemoryManagerSwitcher scope(&counting);
        CUnicodeString read = cachedRead.Get();
        EXPECT_EQ(read, CUnicodeString(u"stored title"));
        EXPECT_EQ(counting.live, 0) << "the first read of a cached setting allocates from the default manager";

        CUnicodeString value(u"written under a scoped manager");
        ASSERT_GT(counting.live, 0);
        cachedWrite.Set(value);
        value.Empty();
        EXPECT_EQ(counting.live, 0) << "the cache keeps no block of the scoped manager";
    }
    EXPECT_EQ(counting.live, 0);
    EXPECT_EQ(cachedWrite.Get(), CUnicodeString(u"written under a scoped manager"));
}

// Whether another thread could enter the section now.
bool freeForOthers(KV::CCriticalSection& section)
{
    return std::async(std::launch::async, [&section] {
        if (!section.TryEnter()) {
            return false;
        }
        section.Leave();
        return true;
    }).get();
}

TEST(CriticalSectionLock, UnlockTwiceLeavesOnce)
{
    KV::CCriticalSection section;
    section.Enter();
    {
        KV::CCriticalSectionLock lock(section);
        EXPECT_FALSE(freeForOthers(section));
        lock.Unlock();
        lock.Unlock();
        // Still held once, by the Enter above.
        EXPECT_FALSE(freeForOthers(section));
    }
    EXPECT_FALSE(freeForOthers(section));
    section.Leave();
    EXPECT_TRUE(freeForOthers(section));
    {
        KV::CCriticalSectionLock lock(section);
        EXPECT_FALSE(freeForOthers(section));
    }
    EXPECT_TRUE(freeForOthers(section));
}

// A cached setting whose parse fails.
class CFailingSetup : public KV::CCacheSetup<CUnicodeString> {
public:
    using KV::CCacheSetup<CUnicodeString>::CCacheSetup;
    CUnicodeString FromString(const CUnicodeString&) const override { KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE")); }
};

TEST_F(Settings, CachedReadsHoldTheSectionAndLeaveItOnFailure)
{
    CFailingSetup failing(u"Shell", u"Failing", u"");
    EXPECT_THROW(failing.Get(), KV::CCheckException);
    EXPECT_TRUE(freeForOthers(KV::cacheSetupSection));

    // While another thread holds the section, a first read waits for it.
    KV::CCacheSetup<CUnicodeString> waiting(u"Shell", u"Waiting", u"value");
    KV::cacheSetupSection.Enter();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        EXPECT_EQ(waiting.Get(), CUnicodeString(u"value"));
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    KV::cacheSetupSection.Leave();
    reader.join();
    EXPECT_TRUE(done.load());

    // A filled integer setting is read without the section.
    KV::CCacheSetup<int> number(u"Shell", u"Number", 4);
    EXPECT_EQ(number.Get(), 4);
    KV::cacheSetupSection.Enter();
    EXPECT_EQ(std::async(std::launch::async, [&number] { return number.Get(); }).get(), 4);
    KV::cacheSetupSection.Leave();
}

} // namespace

namespace {

const KV::CEnumItem ScaleNames[] = {
    {0, u"Normal"}, {1, u"Width"}, {2, u"Height"}, {3, u"Whole"}, {4, u"PixelToPixel"}, {0, nullptr}};
const KV::CEnumItem PositionNames[] = {{0, u"Top"}, {1, u"Bottom,"}, {2, u"TopAndBottom"}, {0, nullptr}};

TEST_F(Settings, EnumerationsAreStoredByName)
{
    KV::CSetupEnum scale(u"Shell\\Options\\Image", u"ScaleType", ScaleNames, 1);
    KV::CSetup<CUnicodeString> raw(u"Shell\\Options\\Image", u"ScaleType", u"");
    EXPECT_EQ(scale.Get(), 1);
    EXPECT_EQ(scale.GetDefaultString(), CUnicodeString(u"Width"));
    scale.Set(3);
    EXPECT_EQ(raw.Get(), CUnicodeString(u"Whole"));
    EXPECT_EQ(scale.Get(), 3);
    raw.Set(u"pixeltopixel");
    EXPECT_EQ(scale.Get(), 4) << "a name differing only in case still reads";
    raw.Set(u"Sideways");
    EXPECT_EQ(scale.Get(), 1) << "an unknown name reads as the default";
    scale.Set(9);
    EXPECT_EQ(scale.Get(), 1) << "a value the table lacks reads back as the default";

    // A name with a comma survives the store.
    KV::CCacheSetupEnum position(u"PdfForm", u"buttonsPosition", PositionNames, 2);
    position.Set(1);
    EXPECT_EQ(KV::CSetupEnum(u"PdfForm", u"buttonsPosition", PositionNames, 2).Get(), 1);
}

TEST_F(Settings, ColoursRoundTripAndRejectOtherText)
{
    KV::CCacheSetupColor colour(u"Shell\\Options\\Appearance", u"AlignRulerColor", 0x3250BE);
    EXPECT_EQ(colour.Get(), 0x3250BEu);
    KV::CSetupColor writer(u"Shell\\Options\\Appearance", u"MarginsColor", 0xFF0000);
    KV::CSetup<CUnicodeString> raw(u"Shell\\Options\\Appearance", u"MarginsColor", u"");
    writer.Set(0x00A0B0);
    EXPECT_EQ(writer.Get(), 0x00A0B0u);
    for (const char16_t* text : {u"red", u"0x1000000", u"-1", u""}) {
        raw.Set(text);
        EXPECT_EQ(writer.Get(), 0xFF0000u) << KV::CUnicodeString(text).ToQString().toStdString();
    }
    raw.Set(u"255");
    EXPECT_EQ(writer.Get(), 255u);
}

TEST_F(Settings, ArraysEscapeCommasAndBackslashes)
{
    struct Case {
        const char* name;
        const char16_t* stored;
        std::vector<const char16_t*> items;
    } cases[] = {
        {"escaped comma stays inside its item", u"a\\,b,c", {u"a,b", u"c"}},
        {"two backslashes give one", u"a\\\\b", {u"a\\b"}},
        {"two commas give an empty item", u"a,,b", {u"a", u"", u"b"}},
        {"a lone comma gives two empty items", u",", {u"", u""}},
        {"a dangling backslash gives no items", u"a,b\\", {}},
        {"an empty text gives no items", u"", {}},
    };
    KV::CSetupArray<KV::CArray<CUnicodeString>> list(u"Shell\\Options\\Import", u"ImportYesList");
    KV::CSetup<CUnicodeString> raw(u"Shell\\Options\\Import", u"ImportYesList", u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.Set(c.stored);
        const KV::CArray<CUnicodeString> items = list.Get();
        ASSERT_EQ(items.Size(), static_cast<int>(c.items.size()));
        for (int i = 0; i < items.Size(); ++i) {
            EXPECT_EQ(items[i], CUnicodeString(c.items[i]));
        }
        if (!c.items.empty()) {
            list.Set(items);
            EXPECT_EQ(raw.Get(), CUnicodeString(c.stored)) << "writing the items back gives the same text";
        }
    }
}

TEST_F(Settings, CachedArraysReadTheStoreOnce)
{
    KV::CCacheSetupArray<KV::CArray<CUnicodeString>> cached(u"Shell", u"Words");
    KV::CSetup<CUnicodeString> raw(u"Shell", u"Words", u"");
    raw.Set(u"one,two");
    EXPECT_EQ(cached.Get().Size(), 2);
    raw.Set(u"three");
    EXPECT_EQ(cached.Get().Size(), 2);
    KV::CArray<CUnicodeString> one;
    one.Add(u"x,y");
    cached.Set(one);
    EXPECT_EQ(raw.Get(), CUnicodeString(u"x\\,y"));
}

TEST_F(Settings, KeysAndValueNamesIgnoreCase)
{
    KV::CSetup<int> stored(u"Shell\\MainFrame", u"FrameCmdShow", 3);
    stored.Set(1);
    KV::CSetup<int> otherCase(u"shell\\MAINFRAME", u"framecmdshow", 3);
    EXPECT_EQ(otherCase.Get(), 1);
    otherCase.Set(2);
    EXPECT_EQ(stored.Get(), 2);
    const QByteArray contents = fileContents();
    EXPECT_TRUE(contents.contains("FrameCmdShow=2")) << contents.constData();
    EXPECT_FALSE(contents.contains("framecmdshow")) << "one value keeps its first spelling";
    // Letters beyond the first plane have cases too (Deseret capital and small long I).
    KV::CSetup<int>(u"Shell", u"\U00010400x", 0).Set(5);
    EXPECT_EQ(KV::CSetup<int>(u"Shell", u"\U00010428X", 0).Get(), 5);
}

TEST_F(Settings, ReadsFollowTheFileWhenAnotherProgramChangesIt)
{
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    count.Set(7);
    ASSERT_EQ(count.Get(), 7);
    // Another instance replaces the file as QSettings does: a new file renamed over the old one.
    const auto replaceFile = [this](const QByteArray& contents) {
        QSaveFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        ASSERT_TRUE(file.commit());
    };
    const struct {
        const char* contents;
        int expected;
    } cases[] = {
        {"[Shell]\nCount=42\n", 42},
        {"[shell]\ncount=5\n", 5},             // stored in another case
        {"[Shell]\nCOUNT=1\ncount=2\n", 1},    // the first spelling QSettings lists
        {"[Shell]\nOther=9\n", 3},             // no longer stored
    };
    for (const auto& c : cases) {
        replaceFile(c.contents);
        EXPECT_EQ(count.Get(), c.expected) << c.contents;
        EXPECT_EQ(count.Get(), c.expected) << c.contents << " (read again)";
    }
    ASSERT_TRUE(QFile::remove(settingsFile()));
    EXPECT_EQ(count.Get(), 3);
    count.Set(8);
    EXPECT_EQ(count.Get(), 8);
    // A value name QSettings trims reads back as written.
    KV::CSetup<int> trimmed(u"Shell", u"Odd/", 0);
    trimmed.Set(4);
    EXPECT_EQ(trimmed.Get(), 4);
    EXPECT_EQ(KV::CSetup<int>(u"Shell", u"Odd", 0).Get(), 4);
}

TEST_F(Settings, AWriteOverAFileChangedElsewhereKnowsTheOtherKeysAfterIt)
{
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    count.Set(7);
    {
        // Another program adds a key while this one's value waits to be
        // written: the write merges the other key in, and looking it up in
        // another case afterwards finds it.
        const KV::CSetupWriteScope scope;
        count.Set(1);
        QSaveFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Shell]\nCount=7\nOther=9\n");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_TRUE(fileContents().contains("Other=9")) << fileContents().constData();
    EXPECT_EQ(KV::CSetup<int>(u"shell", u"OTHER", 0).Get(), 9);
    EXPECT_EQ(count.Get(), 1);
}

// Another instance of the program, started at the moment this one has
// written the file and not yet read its stamp: what it writes then is seen.
QProcess* otherInstance = nullptr;

void startOtherInstance()
{
    QProcess* other = std::exchange(otherInstance, nullptr);
    if (other == nullptr) {
        return;
    }
    other->start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
        {QStringLiteral("--gtest_filter=Settings.AnotherInstancesWriteOfAnotherKeyIsSeen")});
    // Up to the moment it sets its value (a start under the sanitizers is slow).
    while (other->waitForReadyRead(60000)) {
        if (other->readAll().contains("ready")) {
            break;
        }
    }
    // Its write, unless the folder's lock holds it until this write is done.
    other->waitForFinished(1000);
}

TEST_F(Settings, AnotherInstancesWriteOfAnotherKeyIsSeen)
{
    const QByteArray otherHome = qgetenv("VELMORA_SETTINGS_OTHER_INSTANCE");
    if (!otherHome.isEmpty()) {
        // The other instance.
        qputenv("XDG_CONFIG_HOME", otherHome);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        KV::CSetup<int>(u"Shell", u"Other", 0).Set(2);
        return;
    }
    KV::CSetup<int> count(u"Shell", u"Count", 0);
    count.Set(7);
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_SETTINGS_OTHER_INSTANCE"), folder.path());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    otherInstance = &other;
    KV::SetupDetail::SetAfterWriteForTests(&startOtherInstance);
    count.Set(1);
    KV::SetupDetail::SetAfterWriteForTests(nullptr);
    ASSERT_EQ(otherInstance, nullptr) << "the other instance started";
    // It may be done already: without the folder's lock it wrote at once.
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAll().toStdString();

    EXPECT_EQ(KV::CSetup<int>(u"Shell", u"Other", 0).Get(), 2);
    EXPECT_EQ(count.Get(), 1);
    // Read through a copy: QSettings keeps what it read of a file by name.
    ASSERT_TRUE(QFile::copy(settingsFile(), settingsFile() + QStringLiteral(".copy")));
    QSettings file(settingsFile() + QStringLiteral(".copy"), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Shell/Other")).toInt(), 2);
    EXPECT_EQ(file.value(QStringLiteral("Shell/Count")).toInt(), 1);
}

// The file's stamp as stat() finds it: a write replaces the file.
struct CStat {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const CStat& other) const
    {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

CStat statOf(const QString& path)
{
    struct stat info {};
    CStat result;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        result.inode = info.st_ino;
        result.modified = info.st_mtim;
    }
    return result;
}

TEST_F(Settings, SettingTheValueAlreadyStoredWritesNothing)
{
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    KV::CSetup<CUnicodeString> name(u"Shell\\New", u"Name", u"");
    count.Set(5);
    name.Set(u"");
    const CStat written = statOf(settingsFile());
    ASSERT_NE(written.inode, 0u);
    count.Set(5);
    KV::CSetup<int>(u"SHELL", u"count", 0).Set(5);
    name.Set(u"");
    {
        const KV::CSetupWriteScope scope;
        count.Set(5);
        name.Set(u"");
    }
    EXPECT_TRUE(statOf(settingsFile()) == written) << "the same values again";

    // A value set and set back within a scope is written once, with the last value.
    {
        const KV::CSetupWriteScope scope;
        count.Set(6);
        count.Set(5);
    }
    EXPECT_TRUE(fileContents().contains("Count=5"));
    count.Set(7);
    EXPECT_FALSE(statOf(settingsFile()) == written) << "a new value";
    EXPECT_TRUE(fileContents().contains("Count=7"));

    // A value that is stored as a list by hand ("a,b") is written as its text.
    {
        QSaveFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Shell]\nList=a,b\n");
        ASSERT_TRUE(file.commit());
    }
    KV::CSetup<CUnicodeString> list(u"Shell", u"List", u"");
    ASSERT_EQ(list.Get(), CUnicodeString(u"a,b"));
    list.Set(u"a,b");
    EXPECT_TRUE(fileContents().contains("List=\"a,b\"")) << fileContents().constData();
}

// While another process holds the lock on the settings folder, a write waits
// a bounded time and fails with a sharing violation, the value not set; the
// next write fails at once instead of waiting again; the failure is told
// once; once the lock is free, writes go to the file again.
TEST_F(Settings, AWriteWaitsForAnotherProcesssLockOnlyABoundedTime)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Orvane")));
    KV::SetupDetail::SetLockWaitForTests(300);
    const int other = ::open(QFile::encodeName(folder.path() + QStringLiteral("/Orvane")).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    KV::CSetup<int> count(u"Shell", u"Count", 3);
    QElapsedTimer waited;
    waited.start();
    try {
        count.Set(4);
        ADD_FAILURE() << "written under another process's lock";
    } catch (const KV::CFileException& error) {
        EXPECT_EQ(error.Kind(), KV::FE_SharingViolation);
    }
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_EQ(count.Get(), 3);
    waited.restart();
    {
        const KV::CSetupWriteScope together;
        count.Set(5);
    }
    EXPECT_LT(waited.elapsed(), 250) << "no second wait";
    EXPECT_EQ(count.Get(), 5) << "set in this process, waiting for a write";
    EXPECT_FALSE(QFile::exists(settingsFile()));
    CUnicodeString file;
    ASSERT_TRUE(KV::TakeLockedSetupFile(file));
    EXPECT_EQ(file.ToQString(), settingsFile());
    EXPECT_FALSE(KV::TakeLockedSetupFile(file)) << "told once";

    ::close(other);
    EXPECT_NO_THROW(count.Set(6));
    EXPECT_TRUE(fileContents().contains("Count=6"));
    EXPECT_FALSE(KV::TakeLockedSetupFile(file));
    KV::SetupDetail::SetLockWaitForTests(3000);
}

// The store finds in each file the names and values that QSettings' own
// reading of the whole file finds, whatever the file's shape: lines that
// quotes, backslashes or comments join or cut, sections that repeat or
// differ in case, the general section, escaped names, and the lines
// QSettings skips with a format error while it reads the rest (a byte-order
// mark, a line without "=", a section without "]"). Such a file is kept, not
// set aside, and a value set is written to it with the others kept.
TEST_F(Settings, NamesAndValuesAreThoseQSettingsReadsInTheWholeFile)
{
    const char* const files[] = {
        "[Shell]\nCount=1\nA=x\n[FillData]\nP1=a\nP2=b\n",
        "[Shell]\nA=\"x\n[Fake]\nB=1\"\nC=2\n[Other]\nX=1\n",
        "[Shell]\nA=x\\\n[Fake]\nB=1\n",
        "[Shell]\nA=x;B=2\n;[Fake]\nC=3\n",
        "[Shell]\nA=1\n[shell]\na=2\nB=4\n[Shell]\nC=3\n",
        "Top=1\n[General]\nOther=2\n[Shell]\nA=1\n[general]\nX=5\n",
        "[Shell]\nA=1\n[Shell\\Options]\nB=2\n",
        "[Shell]\nA=1\n[Shell%5COptions]\nB=2\n",
        "Shell\\A=5\n[Shell]\nB=1\n",
        "[Shell]\nA%20B=1\nB=2\n",
        "\xef\xbb\xbf[Shell]\r\nA=1\r\n\r\n[Fake]\r\nB=2\r\n",
        "[Shell]\n  A  =  1  \n\tB\t=\"two\"\n",
        "[Shell]\n\"A=B\"=1\nC=2\n",
        "[Shell\nA=1\n",
        "[Shell]\nA=1\nno equals here\n",
        // A stray control character in a value beside what gives QSettings'
        // format error: every value reads.
        "\xef\xbb\xbf[Shell]\nA=x\x01y\nB=2\n",
        "[Shell]\nA=x\x01y\nno equals here\nB=2\n",
        "[Shell\nA=\x7f\x1bz\n[Fake]\nB=1\n",
        "[Shell]\nCount=2\nA=1\nCou",
        "[Shell]\nOptions\\General\\Units=mm\nCount=3\n[Fake]\nOptions\\X=1\n",
        "[Shell]   trailing\nA=1\n[ Fake ]\nB=2\n",
        "",
        "\n\n;only a comment\n",
    };
    const char* const names[] = {"Shell/Count", "Shell/A", "shell/a", "Shell/B", "Shell/C", "Fake/B", "Other/X", "Top",
        "Other", "X", "Shell/Options/B", "Shell/A B", "FillData/P2", "Shell/Options/General/Units", "fake/options/x"};
    const char* const counts[] = {"Shell", "FillData", "Fake", "Shell\\Options"};
    const QString base = folder.path();
    for (int i = 0; i < static_cast<int>(std::size(files)); ++i) {
        SCOPED_TRACE(files[i]);
        // A settings folder of its own: the store opens each file as a start does.
        const QString home = base + QStringLiteral("/case%1").arg(i);
        ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Orvane")));
        const QString copy = home + QStringLiteral("/copy.ini");
        for (const QString& path : {home + QStringLiteral("/Orvane/Velmora.ini"), copy}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(files[i]);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        // Read whole by QSettings, apart from the store's file.
        QSettings whole(copy, QSettings::IniFormat);
        const QStringList keys = whole.allKeys();
        for (const char* name : names) {
            const QString wanted = QString::fromLatin1(name);
            QString expected = QStringLiteral("<default>");
            QString key = keys.contains(wanted) ? wanted : QString();
            for (qsizetype k = 0; key.isEmpty() && k < keys.size(); ++k) {
                if (keys[k].compare(wanted, Qt::CaseInsensitive) == 0) {
                    key = keys[k];
                }
            }
            if (!key.isEmpty()) {
                const QVariant value = whole.value(key);
                expected = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                    : value.toString();
            }
            const qsizetype slash = wanted.lastIndexOf(u'/');
            const KV::CSetup<CUnicodeString> setting(CUnicodeString::FromQString(slash < 0 ? QString() : wanted.first(slash)),
                CUnicodeString::FromQString(wanted.mid(slash + 1)), u"<default>");
            EXPECT_EQ(setting.Get().ToQString(), expected) << name;
        }
        for (const char* key : counts) {
            QString prefix = QString::fromLatin1(key) + u'/';
            prefix.replace(u'\\', u'/');
            int expected = 0;
            for (const QString& stored : keys) {
                expected += stored.startsWith(prefix, Qt::CaseInsensitive) && stored.indexOf(u'/', prefix.size()) < 0;
            }
            EXPECT_EQ(KV::CountSetupValues(CUnicodeString::FromQString(QString::fromLatin1(key))), expected) << key;
        }
        CUnicodeString original;
        CUnicodeString setAside;
        EXPECT_FALSE(KV::TakeSetAsideSetupFile(original, setAside));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/Orvane/Velmora.ini.damaged")));

        // A value set goes to the file, beside what QSettings read in it.
        KV::CSetup<CUnicodeString> added(u"Added", u"Value", u"<default>");
        EXPECT_NO_THROW(added.Set(u"new"));
        EXPECT_EQ(added.Get().ToQString(), QStringLiteral("new"));
        // Read through a copy: QSettings keeps what it read of a file by name.
        const QString check = home + QStringLiteral("/check.ini");
        ASSERT_TRUE(QFile::copy(home + QStringLiteral("/Orvane/Velmora.ini"), check));
        QSettings written(check, QSettings::IniFormat);
        EXPECT_EQ(written.status(), QSettings::NoError);
        EXPECT_EQ(written.value(QStringLiteral("Added/Value")).toString(), QStringLiteral("new"));
        for (const QString& stored : keys) {
            EXPECT_EQ(written.value(stored), whole.value(stored)) << stored.toStdString();
        }
    }
}

} // namespace
