// The program's private font: installed under its unique face name for Qt and
// fontconfig, and removed again.
#include "Shared/EmbeddedFont.h"
#include "Shared/GDITools.h"
#include "TestFormatInfo.h"

#include "kv/Errors.h"
#include "kv/FileTools.h"
#include "win/WinGdi.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

using KV::CUnicodeString;

// The font files that fontconfig lists for a full name.
QStringList fontconfigFilesOf(const CUnicodeString& fullName)
{
    QStringList files;
    const std::string name = fullName.ToUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FULLNAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files << QString::fromUtf8(reinterpret_cast<const char*>(file));
        }
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// The directory entry of a table, read independently of the code under test.
qsizetype tableEntry(const QByteArray& font, const char* tag)
{
    const int count = (quint8(font[4]) << 8) | quint8(font[5]);
    for (int i = 0; i < count; ++i) {
        if (font.mid(12 + 16 * i, 4) == QByteArray(tag)) {
            return 12 + 16 * i;
        }
    }
    return -1;
}

bool nameChecksumHolds(const QByteArray& font)
{
    const qsizetype entry = tableEntry(font, "name");
    const quint32 offset = bigEndian32(font, entry + 8);
    const quint32 length = bigEndian32(font, entry + 12);
    QByteArray table = font.mid(offset, length);
    table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
    quint32 sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        sum += bigEndian32(table, at);
    }
    return sum == bigEndian32(font, entry + 4);
}

// The width of a text in a font asked for by face name.
int textWidth(const CUnicodeString& face, const CUnicodeString& text)
{
    LOGFONTW log {};
    log.lfHeight = -20;
    log.lfWeight = FW_NORMAL;
    for (int i = 0; i < face.Length() && i < LF_FACESIZE - 1; ++i) {
        log.lfFaceName[i] = face[i];
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size {};
    GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

int collectListedFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM parameter)
{
    reinterpret_cast<QStringList*>(parameter)->append(QString::fromUtf16(font->lfFaceName));
    return 1;
}

// The families that the font enumeration lists, as the program's font lists
// read them.
QStringList listedFamilies()
{
    QStringList families;
    LOGFONTW wanted {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(nullptr, &wanted, collectListedFamily, reinterpret_cast<LPARAM>(&families), 0);
    return families;
}

CUnicodeString lastMessage;
void recordMessage(const CUnicodeString& text)
{
    lastMessage = text;
}

class EmbeddedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dataHome = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", dataHome->path().toUtf8());
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "EmbeddedFontTest";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    static void TearDownTestSuite()
    {
        delete dataHome;
        dataHome = nullptr;
    }

    static QStringList fontFiles()
    {
        return QDir(dataHome->path() + QStringLiteral("/Orvane")).entryList({QStringLiteral("*.ttr")}, QDir::Files);
    }

    static QTemporaryDir* dataHome;
};

QTemporaryDir* EmbeddedFont::dataHome = nullptr;

TEST_F(EmbeddedFont, IsInstalledUnderItsUniqueFaceNameAndRemoved)
{
    CEmbeddedFont font;
    EXPECT_TRUE(font.FaceName().IsEmpty());
    ASSERT_EQ(font.Install(), 1);
    EXPECT_EQ(font.Installed(), 1);
    EXPECT_EQ(font.ResourceId(), 105);
    EXPECT_GT(font.ResourceSize(), 0);

    const CUnicodeString face = font.FaceName();
    const CUnicodeString unique = font.UniqueName();
    ASSERT_FALSE(unique.IsEmpty());
    EXPECT_EQ(face.Left(unique.Length()), unique);
    const QString path = font.FontFilePath().ToQString();
    EXPECT_EQ(QFileInfo(path).fileName(), unique.ToQString() + QStringLiteral(".ttr"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dataHome->path()).absoluteFilePath(QStringLiteral("Orvane")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    EXPECT_TRUE(nameChecksumHolds(written));

    // Drawing finds it by its face name, fontconfig by its full name.
    EXPECT_TRUE(QFontDatabase::families().contains(face.ToQString()));
    EXPECT_EQ(QFontInfo(QFont(face.ToQString())).family(), face.ToQString());
    EXPECT_TRUE(fontconfigFilesOf(face).contains(path));

    // GDI draws with it by the face name in a LOGFONTW: the private font is
    // monospaced, unlike what an unknown name would fall back to.
    EXPECT_EQ(textWidth(face, u"iiii"), textWidth(face, u"WWWW"));
    EXPECT_NE(textWidth(u"No Such Font Anywhere", u"iiii"), textWidth(u"No Such Font Anywhere", u"WWWW"));

    EXPECT_TRUE(font.Uninstall());
    EXPECT_EQ(font.Installed(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFontDatabase::families().contains(face.ToQString()));
    EXPECT_TRUE(fontconfigFilesOf(face).isEmpty());
    EXPECT_TRUE(font.Uninstall());
}

TEST_F(EmbeddedFont, EveryInstallationGetsItsOwnNameAndTheDestructorRemovesIt)
{
    const QStringList before = fontFiles();
    QString firstPath;
    {
        CEmbeddedFont first;
        CEmbeddedFont second;
        ASSERT_EQ(first.Install(), 1);
        ASSERT_EQ(second.Install(), 1);
        EXPECT_NE(first.UniqueName(), second.UniqueName());
        EXPECT_NE(first.FaceName(), second.FaceName());
        EXPECT_EQ(fontFiles().size(), before.size() + 2);
        firstPath = first.FontFilePath().ToQString();
        EXPECT_TRUE(fontconfigFilesOf(first.FaceName()).contains(firstPath));
    }
    EXPECT_EQ(fontFiles(), before);
}

// Removing a font leaves the application fonts of fontconfig to the font
// database, which rebuilds them: every font still installed stays found.
TEST_F(EmbeddedFont, RemovingOneFontKeepsTheOthersFound)
{
    CEmbeddedFont first;
    CEmbeddedFont second;
    ASSERT_EQ(first.Install(), 1);
    ASSERT_EQ(second.Install(), 1);
    EXPECT_TRUE(first.Uninstall());
    EXPECT_TRUE(fontconfigFilesOf(first.FaceName()).isEmpty());
    EXPECT_TRUE(fontconfigFilesOf(second.FaceName()).contains(second.FontFilePath().ToQString()));
    EXPECT_TRUE(QFontDatabase::families().contains(second.FaceName().ToQString()));
}

TEST_F(EmbeddedFont, TheProcessWideFont)
{
    EXPECT_EQ(GetEmbeddedFont(), nullptr);
    EXPECT_TRUE(UninstallEmbeddedFont());
    CEmbeddedFont& font = CreateEmbeddedFont();
    EXPECT_EQ(GetEmbeddedFont(), &font);
    ASSERT_EQ(font.Install(), 1);
    const QString path = font.FontFilePath().ToQString();
    EXPECT_TRUE(UninstallEmbeddedFont());
    EXPECT_FALSE(QFile::exists(path));
    DestroyEmbeddedFont();
    EXPECT_EQ(GetEmbeddedFont(), nullptr);
}

// A font left for its first use is installed by the first font list or the
// first ask for its names or file, and is then listed, found and drawn as one
// installed at once; nothing before writes or registers it. One removed or
// destroyed while it waits is never installed, and a failure at the first
// use is shown without stopping the list that asked.
TEST_F(EmbeddedFont, AFontLeftForItsFirstUseIsInstalledByTheFirstListOrAskForIt)
{
    struct Case {
        const char* name;
        void (*firstUse)(CEmbeddedFont& font);
    } cases[] = {
        {"the installed fonts listed", [](CEmbeddedFont&) { listedFamilies(); }},
        {"its face name asked for", [](CEmbeddedFont& font) { font.FaceName(); }},
        {"its unique name asked for", [](CEmbeddedFont& font) { font.UniqueName(); }},
        {"its file asked for", [](CEmbeddedFont& font) { font.FontFilePath(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = fontFiles();
        CEmbeddedFont font;
        font.InstallWhenNeeded();
        EXPECT_EQ(font.Installed(), 0);
        EXPECT_EQ(fontFiles(), before) << "nothing written before the first use";
        c.firstUse(font);
        ASSERT_EQ(font.Installed(), 1);
        EXPECT_EQ(fontFiles().size(), before.size() + 1);
        const CUnicodeString face = font.FaceName();
        EXPECT_TRUE(listedFamilies().contains(face.ToQString()));
        EXPECT_TRUE(QFontDatabase::families().contains(face.ToQString()));
        EXPECT_TRUE(fontconfigFilesOf(face).contains(font.FontFilePath().ToQString()));
        EXPECT_EQ(textWidth(face, u"iiii"), textWidth(face, u"WWWW")) << "drawn in the monospaced face";
        EXPECT_TRUE(font.Uninstall());
        EXPECT_EQ(fontFiles(), before);
    }

    const QStringList before = fontFiles();
    {
        CEmbeddedFont removed;
        removed.InstallWhenNeeded();
        EXPECT_TRUE(removed.Uninstall());
        CEmbeddedFont destroyed;
        destroyed.InstallWhenNeeded();
        destroyed.Remove();
        listedFamilies();
        EXPECT_EQ(removed.Installed(), 0);
        EXPECT_EQ(destroyed.Installed(), 0);
        auto goneWhileWaiting = std::make_unique<CEmbeddedFont>();
        goneWhileWaiting->InstallWhenNeeded();
    }
    listedFamilies();
    EXPECT_EQ(fontFiles(), before);

    SetEmbeddedFontMessageBox(&recordMessage);
    lastMessage.Empty();
    CEmbeddedFont broken;
    broken.SetResourceId(4711);
    broken.InstallWhenNeeded();
    EXPECT_FALSE(listedFamilies().isEmpty()) << "the list goes on";
    EXPECT_FALSE(lastMessage.IsEmpty()) << "the failure is shown";
    EXPECT_EQ(broken.Installed(), 0);
    EXPECT_EQ(fontFiles(), before);
    SetEmbeddedFontMessageBox(nullptr);
}

TEST_F(EmbeddedFont, AMissingResourceWritesNothing)
{
    const QStringList before = fontFiles();
    CEmbeddedFont font;
    font.SetResourceId(4711);
    EXPECT_THROW(font.Install(), KV::CInternalException);
    EXPECT_EQ(fontFiles(), before);
}

TEST_F(EmbeddedFont, AFontWithoutNameTableIsReportedAndLeftUninstalled)
{
    SetEmbeddedFontMessageBox(&recordMessage);
    lastMessage.Empty();
    const QStringList before = fontFiles();
    CEmbeddedFont font;
    font.SetResourceId(999);
    EXPECT_EQ(font.Install(), 0);
    EXPECT_EQ(lastMessage, KV::CMessage("ERR_FONT_NAME_TABLE_NOT_FOUND").UnicodeStr());
    EXPECT_EQ(font.Installed(), 0);
    EXPECT_TRUE(font.FaceName().IsEmpty());
    // The written file stays, as the user was told.
    EXPECT_EQ(fontFiles().size(), before.size() + 1);
    SetEmbeddedFontMessageBox(nullptr);
}

// The name table is found through the table directory: the bytes "name" in
// another entry's fields mislead nothing.
TEST_F(EmbeddedFont, RenamingFindsTheNameTableThroughTheDirectory)
{
    QFile system(QStringLiteral(VELMORA_EMBEDDED_FONT));
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    QByteArray font = system.readAll();
    ASSERT_GT(tableEntry(font, "name"), 12);
    // The first entry's checksum now reads "name", followed by its offset and
    // length: a byte scan would take those for the name table's entry.
    font.replace(12 + 4, 4, QByteArray("name"));

    CUnicodeString face;
    std::uint32_t storage = 0;
    ASSERT_TRUE(RenameTrueTypeFont(font, u"Zq7Test", face, &storage));
    EXPECT_EQ(face, CUnicodeString(u"Zq7Testion Mono"));
    EXPECT_GT(storage, 0u);
    EXPECT_TRUE(nameChecksumHolds(font));
    const int id = QFontDatabase::addApplicationFontFromData(font);
    ASSERT_GE(id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Zq7Testion Mono")});
    QFontDatabase::removeApplicationFont(id);

    // A record shorter than the new name takes only its own length.
    ASSERT_TRUE(RenameTrueTypeFont(font, u"ABCDEFGHIJKLMNOPQRST", face));
    EXPECT_EQ(face, CUnicodeString(u"ABCDEFGHIJKLMNO"));

    // Without a 'name' entry in the directory the font is left as it is.
    font.replace(tableEntry(font, "name"), 4, QByteArray("nome"));
    const QByteArray unchanged = font;
    face = u"kept";
    EXPECT_FALSE(RenameTrueTypeFont(font, u"Other", face));
    EXPECT_EQ(font, unchanged);
    EXPECT_EQ(face, CUnicodeString(u"kept"));
}

} // namespace

namespace {

// The own face's name at another start: other unique-name characters over
// the same font name.
CUnicodeString faceOfAnotherStart(const CUnicodeString& face, const CUnicodeString& unique)
{
    QString other = face.ToQString();
    for (int i = 0; i < unique.Length(); ++i) {
        const char16_t c = unique[i];
        other[i] = QChar(c == u'v' ? u'0' : (c == u'9' ? u'a' : static_cast<char16_t>(c + 1)));
    }
    return CUnicodeString::FromQString(other);
}

} // namespace

// A text stored in the own face of another start is drawn in the stand-in of
// the page drawn (the innermost), else in the empty page's face, and keeps
// its stored name; the own face of this start and every other face are
// drawn as stored. The face goes into the font a block's format makes.
TEST_F(EmbeddedFont, AVanishedFaceIsDrawnInThePagesDefaultFont)
{
    CEmbeddedFont& font = CreateEmbeddedFont();
    ASSERT_EQ(font.Install(), 1);
    const CUnicodeString current = font.FaceName();
    const CUnicodeString earlier = faceOfAnotherStart(current, font.UniqueName());
    ASSERT_TRUE(IsOwnFaceName(earlier));
    const CUnicodeString empty(EmptyPageFaceName);
    const auto drawnOf = [](const CUnicodeString& stored) {
        CTestFormat format(HA_Left, VA_Top, true, stored.Ptr());
        LOGFONTW log {};
        MakeLogFontWithHeight(format, log, -20);
        return CUnicodeString(log.lfFaceName);
    };

    EXPECT_EQ(FaceToDraw(earlier), empty);
    {
        const CVanishedFaceStandIn page(u"Courier New");
        EXPECT_EQ(FaceToDraw(earlier), CUnicodeString(u"Courier New"));
        EXPECT_EQ(drawnOf(earlier), CUnicodeString(u"Courier New"));
        {
            // A page whose own default is a vanished face, or none.
            const CVanishedFaceStandIn vanished(earlier);
            EXPECT_EQ(FaceToDraw(earlier), empty);
            const CVanishedFaceStandIn none((CUnicodeString()));
            EXPECT_EQ(FaceToDraw(earlier), empty);
        }
        EXPECT_EQ(FaceToDraw(earlier), CUnicodeString(u"Courier New"));
        for (const CUnicodeString& kept : {current, CUnicodeString(u"Arial"), CUnicodeString(u"No Such Face")}) {
            EXPECT_EQ(FaceToDraw(kept), kept) << kept.ToUtf8();
            EXPECT_EQ(drawnOf(kept), kept) << kept.ToUtf8();
        }
    }
    EXPECT_EQ(FaceToDraw(earlier), empty);
    EXPECT_TRUE(UninstallEmbeddedFont());
    DestroyEmbeddedFont();
    // Without the program's font, its name of this start has vanished too.
    EXPECT_EQ(FaceToDraw(current), empty);
}
