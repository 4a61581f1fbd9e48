#include "EmbeddedFont.h"

#include "EmbeddedFontKey.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "win/WinFaceListing.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QtDebug>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const KV::CError ErrFontNameTableNotFound("ERR_FONT_NAME_TABLE_NOT_FOUND");

TEmbeddedFontMessageBox messageBox = nullptr;
std::unique_ptr<CEmbeddedFont> processFont;
// The fonts waiting for their first use.
std::vector<CEmbeddedFont*> waitingFonts;

void showMessage(const KV::CUnicodeString& text)
{
    if (messageBox != nullptr) {
        messageBox(text);
    } else {
        qWarning("%s", text.ToUtf8().c_str());
    }
}

// Name records that are renamed: the full name (4) decides the face name; the
// family names (1, 16) follow it, because on Linux a font is drawn by family.
bool isRenamedNameId(unsigned nameId)
{
    return nameId == 1 || nameId == 4 || nameId == 16;
}

// The font's bytes, with big-endian access checked against the end.
class CFontBytes {
public:
    explicit CFontBytes(QByteArray& bytes) : bytes(bytes) {}
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset + count <= Size(); }
    unsigned U8(std::uint32_t at) const { return static_cast<unsigned char>(bytes[at]); }
    unsigned U16(std::uint32_t at) const { return (U8(at) << 8) | U8(at + 1); }
    std::uint32_t U32(std::uint32_t at) const
    {
        return (static_cast<std::uint32_t>(U16(at)) << 16) | U16(at + 2);
    }
    void SetU8(std::uint32_t at, unsigned value) { bytes[at] = static_cast<char>(value & 0xFF); }
    void SetU16(std::uint32_t at, unsigned value)
    {
        SetU8(at, value >> 8);
        SetU8(at + 1, value);
    }
    void SetU32(std::uint32_t at, std::uint32_t value)
    {
        SetU16(at, value >> 16);
        SetU16(at + 2, value & 0xFFFF);
    }

private:
    QByteArray& bytes;
};

// The position of the table directory entry with the tag, read through the
// font's offset table; 0 when the font has no such table (or no sound directory).
std::uint32_t findTableEntry(const CFontBytes& font, const char* tag)
{
    if (!font.Has(0, 12)) {
        return 0;
    }
    const unsigned tableCount = font.U16(4);
    if (!font.Has(12, 16ULL * tableCount)) {
        return 0;
    }
    for (unsigned i = 0; i < tableCount; ++i) {
        const std::uint32_t entry = 12 + 16 * i;
        if (font.U8(entry) == static_cast<unsigned char>(tag[0]) && font.U8(entry + 1) == static_cast<unsigned char>(tag[1]) &&
            font.U8(entry + 2) == static_cast<unsigned char>(tag[2]) && font.U8(entry + 3) == static_cast<unsigned char>(tag[3])) {
            return entry;
        }
    }
    return 0;
}

std::uint32_t tableChecksum(const CFontBytes& font, std::uint32_t offset, std::uint32_t length)
{
    std::uint32_t sum = 0;
    const std::uint32_t words = (length + 3) / 4;
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint32_t word = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint64_t at = static_cast<std::uint64_t>(offset) + 4 * w + k;
            word = (word << 8) | (at < font.Size() ? font.U8(static_cast<std::uint32_t>(at)) : 0);
        }
        sum += word;
    }
    return sum;
}

// The font resource of the id, restored in a writable copy. A missing
// resource is an internal error.
QByteArray restoredResource(int resourceId)
{
    QFile resource(QStringLiteral(":/fonts/") + QString::number(resourceId));
    if (!resource.open(QIODevice::ReadOnly)) {
        KV_INTERNAL_ERROR();
    }
    QByteArray bytes = resource.readAll();
    resource.close();
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        for (int k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<char>(bytes[i + k] ^ static_cast<char>(EmbeddedFontKey >> (8 * k)));
        }
    }
    return bytes;
}

// A character a unique name is written with: a digit of radix 32.
bool isUniqueNameCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'v');
}

KV::CUnicodeString freshUniqueName(long long salt)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long count = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec + salt;
    return KV::UnicodeStr(count, 32);
}

void writeWholeFile(QFile& file, const QByteArray& bytes, const KV::CUnicodeString& path)
{
    if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.flush()) {
        KV::ThrowFileException(
            file.error() == QFileDevice::ResourceError ? KV::FE_DiskFull : KV::FE_Generic, path);
    }
}

} // namespace

bool RenameTrueTypeFont(QByteArray& bytes, const KV::CUnicodeString& uniqueName, KV::CUnicodeString& faceName,
    std::uint32_t* nameStoragePosition)
{
    CFontBytes font(bytes);
    const std::uint32_t entry = findTableEntry(font, "name");
    if (entry == 0) {
        return false;
    }
    const std::uint32_t tableOffset = font.U32(entry + 8);
    const std::uint32_t tableLength = font.U32(entry + 12);
    if (!font.Has(tableOffset, tableLength) || tableLength < 6) {
        KV_INTERNAL_ERROR();
    }
    const unsigned recordCount = font.U16(tableOffset + 2);
    const unsigned stringOffset = font.U16(tableOffset + 4);
    if (6ULL + 12ULL * recordCount > tableLength || stringOffset < 6 + 12 * recordCount || stringOffset > tableLength) {
        KV_INTERNAL_ERROR();
    }
    const std::uint32_t storage = tableOffset + stringOffset;
    if (nameStoragePosition != nullptr) {
        *nameStoragePosition = storage;
    }

    for (unsigned r = 0; r < recordCount; ++r) {
        const std::uint32_t record = tableOffset + 6 + 12 * r;
        const unsigned platform = font.U16(record);
        const unsigned encoding = font.U16(record + 2);
        const unsigned nameId = font.U16(record + 6);
        const unsigned length = font.U16(record + 8);
        const std::uint32_t at = storage + font.U16(record + 10);
        if (!isRenamedNameId(nameId) || static_cast<std::uint64_t>(at) + length > tableOffset + tableLength) {
            continue;
        }
        if (platform == 3) {
            // UTF-16 big-endian: as many characters of the unique name as fit;
            // characters of the old name beyond them stay.
            const int fit = std::min<int>(static_cast<int>(length / 2), uniqueName.Length());
            for (int i = 0; i < fit; ++i) {
                font.SetU16(at + 2 * i, uniqueName[i]);
            }
            if (nameId == 4) {
                KV::CUnicodeString readBack;
                for (unsigned i = 0; i < length / 2; ++i) {
                    readBack += static_cast<char16_t>(font.U16(at + 2 * i));
                }
                faceName = readBack;
            }
        } else if (platform == 1 && encoding == 0) {
            // Macintosh Roman, one byte a character; the unique name is ASCII.
            const int fit = std::min<int>(static_cast<int>(length), uniqueName.Length());
            for (int i = 0; i < fit; ++i) {
                font.SetU8(at + i, uniqueName[i]);
            }
        }
    }
    font.SetU32(entry + 4, tableChecksum(font, tableOffset, tableLength));
    return true;
}

std::vector<KV::CUnicodeString> ReadTrueTypeFaceNames(const QByteArray& bytes)
{
    std::vector<KV::CUnicodeString> names;
    // Read only: the font's bytes are not changed.
    CFontBytes font(const_cast<QByteArray&>(bytes));
    const std::uint32_t entry = findTableEntry(font, "name");
    if (entry == 0) {
        return names;
    }
    const std::uint32_t tableOffset = font.U32(entry + 8);
    const std::uint32_t tableLength = font.U32(entry + 12);
    if (!font.Has(tableOffset, tableLength) || tableLength < 6) {
        return names;
    }
    const unsigned recordCount = font.U16(tableOffset + 2);
    const std::uint32_t storage = tableOffset + font.U16(tableOffset + 4);
    if (6ULL + 12ULL * recordCount > tableLength) {
        return names;
    }
    for (unsigned r = 0; r < recordCount; ++r) {
        const std::uint32_t record = tableOffset + 6 + 12 * r;
        const unsigned length = font.U16(record + 8);
        const std::uint64_t at = static_cast<std::uint64_t>(storage) + font.U16(record + 10);
        if (font.U16(record) != 3 || !isRenamedNameId(font.U16(record + 6)) || at + length > tableOffset + tableLength) {
            continue;
        }
        KV::CUnicodeString name;
        for (unsigned i = 0; i < length / 2; ++i) {
            name += static_cast<char16_t>(font.U16(static_cast<std::uint32_t>(at) + 2 * i));
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

bool IsOwnFaceName(const KV::CUnicodeString& name)
{
    // The names of the font as the resource holds them, read once.
    static const std::vector<KV::CUnicodeString> ownNames = []() -> std::vector<KV::CUnicodeString> {
        try {
            return ReadTrueTypeFaceNames(restoredResource(CEmbeddedFont().ResourceId()));
        } catch (const KV::CException&) {
            // A program without the font has no names of it to meet.
            return {};
        }
    }();
    for (const KV::CUnicodeString& own : ownNames) {
        if (name.Length() != own.Length() || name == own) {
            continue;
        }
        // The renaming writes a unique name over the start of the name and
        // leaves the rest: the name differs from the font's own only in a
        // leading run of unique-name characters.
        int same = name.Length();
        while (same > 0 && name[same - 1] == own[same - 1]) {
            --same;
        }
        int leading = 0;
        while (leading < same && isUniqueNameCharacter(name[leading])) {
            ++leading;
        }
        if (leading == same) {
            return true;
        }
    }
    return false;
}

namespace {

// The stand-in of the innermost CVanishedFaceStandIn; the program draws on
// one thread.
const KV::CUnicodeString* currentStandIn = nullptr;

const KV::CUnicodeString& emptyPageFace()
{
    static const KV::CUnicodeString face(EmptyPageFaceName);
    return face;
}

bool isVanishedFace(const KV::CUnicodeString& name)
{
    if (!IsOwnFaceName(name)) {
        return false;
    }
    const CEmbeddedFont* own = GetEmbeddedFont();
    return own == nullptr || !(own->InstalledFaceName() == name);
}

} // namespace

const KV::CUnicodeString& FaceToDraw(const KV::CUnicodeString& stored)
{
    if (!isVanishedFace(stored)) {
        return stored;
    }
    return currentStandIn != nullptr ? *currentStandIn : emptyPageFace();
}

CVanishedFaceStandIn::CVanishedFaceStandIn(const KV::CUnicodeString& pageDefaultFace)
    : previous(currentStandIn), face(pageDefaultFace.IsEmpty() || isVanishedFace(pageDefaultFace) ? emptyPageFace() : pageDefaultFace)
{
    currentStandIn = &face;
}

CVanishedFaceStandIn::~CVanishedFaceStandIn()
{
    currentStandIn = previous;
}

CEmbeddedFont::CEmbeddedFont() = default;

CEmbeddedFont::~CEmbeddedFont()
{
    Remove();
}

const KV::CUnicodeString& CEmbeddedFont::FaceName()
{
    installIfWaiting();
    return faceName;
}

const KV::CUnicodeString& CEmbeddedFont::UniqueName()
{
    installIfWaiting();
    return uniqueName;
}

KV::CUnicodeString CEmbeddedFont::FontFilePath()
{
    installIfWaiting();
    return fontFilePath();
}

KV::CUnicodeString CEmbeddedFont::fontFilePath() const
{
    return KV::FileSystem::MergeName(KV::FileSystem::GetApplicationDataPath(1), fontFileBaseName + u".ttr");
}

void CEmbeddedFont::InstallWhenNeeded()
{
    KV_ASSERT(installed == 0);
    if (waiting) {
        return;
    }
    waiting = true;
    waitingFonts.push_back(this);
    WinGdi::SetBeforeFacesListed(&CEmbeddedFont::installWaitingFonts);
}

void CEmbeddedFont::stopWaiting()
{
    if (waiting) {
        waiting = false;
        waitingFonts.erase(std::find(waitingFonts.begin(), waitingFonts.end(), this));
    }
}

void CEmbeddedFont::installIfWaiting()
{
    if (!waiting) {
        return;
    }
    stopWaiting();
    // Needed by whatever asks (a font list, a drawing), which cannot stop for
    // it: the failure that ended the start when the font was installed there
    // is shown, and the program goes on without the font.
    try {
        Install();
    } catch (const KV::CException& error) {
        showMessage(error.MessageText());
    }
}

void CEmbeddedFont::installWaitingFonts()
{
    while (!waitingFonts.empty()) {
        waitingFonts.front()->installIfWaiting();
    }
}

int CEmbeddedFont::Install()
{
    KV_ASSERT(installed == 0);
    stopWaiting();

    QByteArray bytes = restoredResource(resourceId);
    resourceSize = static_cast<int>(bytes.size());

    // A fresh name whose file does not exist yet; the file is created exclusively,
    // so two processes never share one.
    const KV::CUnicodeString folder = KV::FileSystem::GetApplicationDataPath(1);
    QFile file;
    for (long long salt = 0;; ++salt) {
        uniqueName = freshUniqueName(salt);
        file.setFileName(KV::FileSystem::MergeName(folder, uniqueName + u".ttr").ToQString());
        if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            break;
        }
        if (file.exists() == false || salt > 1000) {
            KV::ThrowFileException(KV::FE_AccessDenied, KV::CUnicodeString::FromQString(file.fileName()));
        }
    }
    resourceFileBaseName = uniqueName;
    fontFileBaseName = uniqueName;
    const KV::CUnicodeString path = fontFilePath();
    writeWholeFile(file, bytes, path);

    std::uint32_t storage = 0;
    if (!RenameTrueTypeFont(bytes, uniqueName, faceName, &storage)) {
        file.close();
        showMessage(ErrFontNameTableNotFound.UnicodeStr());
        return 0;
    }
    nameStoragePosition = storage;
    writeWholeFile(file, bytes, path);
    file.close();

    // Registered by its file with Qt's font database, which draws with it and
    // puts it among fontconfig's application fonts, where the PDF code finds it
    // by its full name. The database alone changes that set: it empties it
    // when a font is removed and adds its remaining fonts again.
    applicationFontId = QFontDatabase::addApplicationFont(path.ToQString());
    if (applicationFontId < 0) {
        KV::FileSystem::RemoveIgnoreErrors(path);
        return 0;
    }
    installed = 1;
    return installed;
}

bool CEmbeddedFont::unregister()
{
    if (applicationFontId < 0) {
        return true;
    }
    if (!QFontDatabase::removeApplicationFont(applicationFontId)) {
        return false;
    }
    applicationFontId = -1;
    // The database fills fontconfig's application fonts again when it is next
    // asked; asked now, the fonts still installed are found there at once.
    QFontDatabase::families();
    return true;
}

bool CEmbeddedFont::Uninstall()
{
    stopWaiting();
    if (installed == 0) {
        return true;
    }
    if (!unregister()) {
        return false;
    }
    if (!QFile::remove(fontFilePath().ToQString())) {
        return false;
    }
    installed = 0;
    return true;
}

void CEmbeddedFont::Remove()
{
    stopWaiting();
    if (installed != 0) {
        try {
            unregister();
            KV::FileSystem::RemoveIgnoreErrors(fontFilePath());
        } catch (const std::exception&) {
            // Removal at the end ignores failures.
        }
        installed = 0;
    }
    faceName.Empty();
    uniqueName.Empty();
    resourceFileBaseName.Empty();
    fontFileBaseName.Empty();
}

CEmbeddedFont* GetEmbeddedFont()
{
    return processFont.get();
}

CEmbeddedFont& CreateEmbeddedFont()
{
    KV_ASSERT(processFont == nullptr);
    processFont = std::make_unique<CEmbeddedFont>();
    return *processFont;
}

bool UninstallEmbeddedFont()
{
    return processFont == nullptr || processFont->Uninstall();
}

void DestroyEmbeddedFont()
{
    processFont.reset();
}

void SetEmbeddedFontMessageBox(TEmbeddedFontMessageBox box)
{
    messageBox = box;
}
