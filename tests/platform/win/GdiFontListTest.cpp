// The font enumeration reads most faces directly (the tables of TrueType and
// OpenType faces, the clear text of Type 1 ones) instead of opening them with
// FreeType: over every installed face, what it reads must be what FreeType
// reports.
#include "win/GdiFontList.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The sanitizers' allocation hook (absent from a build without them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, std::size_t), void (*onFree)(const volatile void*)) __attribute__((weak));

namespace {

// The hook stays installed after a test has set it up, so this flag limits the counting to the
// stretch between a test's two assignments to it.
std::atomic<bool> watchingAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> allocatedInAll{0};

// Runs inside the allocator, on whichever thread allocates, so it must not allocate or lock: it
// touches nothing but atomics.
void noteAllocation(const volatile void*, std::size_t size)
{
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        allocatedInAll.fetch_add(size, std::memory_order_relaxed);
        std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
        // A failed exchange reloads `largest` with the current maximum. The loop therefore ends
        // either when this size is stored or when another thread has recorded one at least as big.
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
}

// The installer takes a pair of hooks. Frees are not subtracted, so `allocatedInAll` is the sum of
// all requests, not the peak in use.
void noteFree(const volatile void*) {}

// The caller must make sure that four bytes exist from `at`. Each byte goes through unsigned char
// first, as a signed 0xFF would widen to 0xFFFFFFFF and spoil the higher bytes.
std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8)
        | static_cast<unsigned char>(bytes[at + 3]);
}

// The shifts run 24, 16, 8, 0, so 0xFFFFFF00 is stored as FF FF FF 00. Writing detaches the array,
// so other QByteArrays that shared its data keep their old bytes.
void setBigEndian32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    }
}

// Puts the compared fields into one string, so that a failed comparison prints both faces whole.
// Each later arg() fills the lowest marker left, so the calls must stay in the order of the
// numbers.
QString describe(const WinGdi::CFaceInfo& face)
{
    return QStringLiteral("family \"%1\" full \"%2\" style \"%3\" usb %4 %5 %6 %7 csb %8 %9 symbol %10 scalable %11 "
                          "fixed %12 weight %13 italic %14 em %15 truetype-outlines %16")
        .arg(QString::fromStdU16String(face.family), QString::fromStdU16String(face.fullName),
            QString::fromStdU16String(face.style))
        .arg(face.signature.fsUsb[0])
        .arg(face.signature.fsUsb[1])
        .arg(face.signature.fsUsb[2])
        .arg(face.signature.fsUsb[3])
        .arg(face.signature.fsCsb[0])
        .arg(face.signature.fsCsb[1])
        .arg(face.symbol)
        .arg(face.scalable)
        .arg(face.fixedPitch)
        .arg(face.weight)
        .arg(face.italic)
        .arg(face.emSize)
        .arg(face.trueTypeOutlines);
}

} // namespace

TEST(GdiFontList, FaceTablesReadAsFreeTypeReportsThem)
{
    const auto faces = WinGdi::ScalableFaceFiles();
    ASSERT_FALSE(faces.empty());
    bool dejaVuReadDirectly = false;
    bool type1Installed = false;
    bool type1ReadDirectly = false;
    for (const auto& [file, index] : faces) {
        const bool type1 = file.ends_with(".pfb") || file.ends_with(".t1");
        type1Installed = type1Installed || type1;
        WinGdi::CFaceInfo direct;
        // A face the reader declines is skipped, not failed. The flags checked after the loop keep
        // the test from passing when the reader declines everything.
        if (WinGdi::ReadFaceTables(file.c_str(), index, direct) != WinGdi::TFaceTables::Read) {
            continue;
        }
        dejaVuReadDirectly = dejaVuReadDirectly || file.ends_with("/DejaVuSans.ttf");
        type1ReadDirectly = type1ReadDirectly || type1;
        WinGdi::CFaceInfo freeType;
        ASSERT_TRUE(WinGdi::ReadFaceWithFreeType(file.c_str(), index, freeType)) << file << " " << index;
        EXPECT_EQ(describe(direct).toStdString(), describe(freeType).toStdString()) << file << " " << index;
    }
    EXPECT_TRUE(dejaVuReadDirectly) << "a plain TrueType face is read without FreeType";
    // Equality covers both setups: without Type 1 faces both flags are false, and with them at
    // least one must have been read directly.
    EXPECT_EQ(type1ReadDirectly, type1Installed) << "Type 1 faces (fonts-urw-base35) are read without FreeType";
}

TEST(GdiFontList, FilesOfOtherFormatsAreLeftToFreeType)
{
    WinGdi::CFaceInfo face;
    // A marker value: the check at the end shows that a declined file leaves the caller's face as
    // it was.
    face.family = u"unchanged";
    const QString source = QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR"));
    // One file that exists but is no font, and one that cannot be opened: both must give the same
    // answer.
    for (const QString& path : {source + QStringLiteral("/CMakeLists.txt"), QStringLiteral("/nonexistent/face.ttf")}) {
        EXPECT_EQ(WinGdi::ReadFaceTables(path.toLocal8Bit().constData(), 0, face), WinGdi::TFaceTables::Unknown)
            << path.toStdString();
    }
    EXPECT_EQ(face.family, u"unchanged");
}

TEST(GdiFontList, DamagedTableDirectoriesAreReadAsFreeTypeReadsThemWithoutLargeAllocations)
{
    // Two faces made from an installed one with one field of its table
    // directory changed: an OS/2 length far beyond the file (FreeType drops
    // that table), and the table after OS/2 renamed to OS/2 (FreeType takes
    // the first of two tables with one tag).
    QString source;
    for (const auto& [file, index] : WinGdi::ScalableFaceFiles()) {
        if (file.ends_with("/DejaVuSans.ttf") && index == 0) {
            source = QString::fromStdString(file);
        }
    }
    ASSERT_FALSE(source.isEmpty()) << "fonts-dejavu-core is installed";
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray face = in.readAll();
    // The table count is a big-endian 16-bit number at bytes 4 and 5: 00 13 gives 19.
    const int tableCount = (static_cast<unsigned char>(face[4]) << 8) | static_cast<unsigned char>(face[5]);
    qsizetype os2 = -1;
    // The header takes 12 bytes and each record 16: tag, checksum, offset, length, four bytes
    // each. Record 3 thus starts at 60.
    for (int i = 0; i < tableCount; ++i) {
        if (face.mid(12 + 16 * i, 4) == "OS/2") {
            os2 = 12 + 16 * i;
        }
    }
    ASSERT_GE(os2, 0);
    // The rename below writes at `os2 + 16`. If OS/2 were the last record, that would hit bytes
    // behind the directory. With 19 tables the last record starts at 300, so OS/2 must start
    // before it.
    ASSERT_LT(os2, 12 + 16 * (tableCount - 1)) << "a table follows OS/2";

    QByteArray longTable = face;
    // The length is the record's last field, 12 bytes in. The new value is 256 bytes short of 4
    // GiB.
    setBigEndian32(longTable, os2 + 12, 0xFFFFFF00U);
    QByteArray twoTables = face;
    // Only the tag is copied. The second record keeps its own offset and length, so a reader that
    // took it would parse another table's bytes as OS/2.
    setBigEndian32(twoTables, os2 + 16, bigEndian32(face, os2));

    // The weak symbol is null in a build without the sanitizers. The counters then stay at zero
    // and the size check passes trivially, while the comparison with FreeType still counts.
    if (__sanitizer_install_malloc_and_free_hooks != nullptr) {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
        ASSERT_TRUE(installed);
    }
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int name = 0;
    for (const QByteArray& damaged : {longTable, twoTables}) {
        const QString path = folder.filePath(QStringLiteral("damaged%1.ttf").arg(++name));
        SCOPED_TRACE(path.toStdString());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(damaged), damaged.size());
        out.close();

        WinGdi::CFaceInfo direct;
        // Reset for each file, or the first one's maximum would carry over into the second.
        largestAllocation = 0;
        watchingAllocations = true;
        const WinGdi::TFaceTables read = WinGdi::ReadFaceTables(path.toLocal8Bit().constData(), 0, direct);
        // Switched off before FreeType and the test's own strings allocate, as their requests are
        // not under test.
        watchingAllocations = false;
        EXPECT_LE(largestAllocation.load(), static_cast<std::size_t>(damaged.size()))
            << "no buffer beyond the file's size";
        WinGdi::CFaceInfo freeType;
        ASSERT_TRUE(WinGdi::ReadFaceWithFreeType(path.toLocal8Bit().constData(), 0, freeType));
        // `direct` is compared only after a successful read; any other result is reported by the
        // check that follows.
        if (read == WinGdi::TFaceTables::Read) {
            EXPECT_EQ(describe(direct).toStdString(), describe(freeType).toStdString());
        }
        EXPECT_EQ(read, WinGdi::TFaceTables::Read) << "a directory FreeType opens is read as it reads it";
    }
}

TEST(GdiFontList, ASparseFaceWithHugeDeclaredTablesIsReadInAFewSmallReads)
{
    // A face of 1 GiB, all of it a hole after an installed face's bytes,
    // whose directory declares the tables the reader uses as long as the file.
    QString source;
    for (const auto& [file, index] : WinGdi::ScalableFaceFiles()) {
        if (file.ends_with("/DejaVuSans.ttf") && index == 0) {
            source = QString::fromStdString(file);
        }
    }
    ASSERT_FALSE(source.isEmpty()) << "fonts-dejavu-core is installed";
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray face = in.readAll();
    constexpr qint64 size = qint64{1} << 30;
    const int tableCount = (static_cast<unsigned char>(face[4]) << 8) | static_cast<unsigned char>(face[5]);
    int grown = 0;
    for (int i = 0; i < tableCount; ++i) {
        const qsizetype entry = 12 + 16 * i;
        const QByteArray name = face.mid(entry, 4);
        if (name == "name" || name == "cmap" || name == "OS/2" || name == "post" || name == "head") {
            // Each length is made to reach exactly the end of the grown file: offset 1000 gives
            // 1073741824 - 1000 = 1073740824. The tables so lie within the file, and a bounds
            // check alone would not reject them.
            setBigEndian32(face, entry + 12, static_cast<std::uint32_t>(size - bigEndian32(face, entry + 8)));
            ++grown;
        }
    }
    // Each of the five tables must be present once, or the face would not put the reader to the
    // full test.
    ASSERT_EQ(grown, 5);
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sparse.ttf"));
    {
        // The scope closes the file, so that its bytes and final size are in place before it is
        // opened by path.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(face), face.size());
        ASSERT_TRUE(out.resize(size));
    }

    if (__sanitizer_install_malloc_and_free_hooks != nullptr) {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
        ASSERT_TRUE(installed);
    }
    WinGdi::CFaceInfo direct;
    // The sum is watched here, not the largest request, so a long table read in many small pieces
    // would also go over the limit of 2097152 bytes.
    allocatedInAll = 0;
    watchingAllocations = true;
    const WinGdi::TFaceTables read = WinGdi::ReadFaceTables(path.toLocal8Bit().constData(), 0, direct);
    watchingAllocations = false;
    EXPECT_LE(allocatedInAll.load(), std::size_t{2} << 20) << "a few small reads, not a table as long as the file";
    ASSERT_EQ(read, WinGdi::TFaceTables::Read);
    WinGdi::CFaceInfo freeType;
    ASSERT_TRUE(WinGdi::ReadFaceWithFreeType(path.toLocal8Bit().constData(), 0, freeType));
    EXPECT_EQ(describe(direct).toStdString(), describe(freeType).toStdString());
}
