// The recording device context of enhanced metafiles: the records it writes
// for clipped fills, text and a primitive without a record of its own, read
// back record by record and by an independent reader (emf2svg), and a file
// that cannot be written.
#include "win/GdiQt.h"
#include "win/WinGdi.h"
#include "win/WinUserDraw.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Records drawings into enhanced metafiles on disk and checks the bytes that come out. The tests
// draw through a recording context, close it so that the file is complete, then walk the records
// by the type and size that open them, using u32 for the unaligned fields. RecordPicture does the
// same for a single copied image and rebuilds a BMP from the record, so that Qt can decode it for
// a comparison pixel by pixel. u32 checks no bounds: callers must make sure that four bytes follow
// the offset.
std::uint32_t u32(const QByteArray& bytes, int offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

TEST(GdiMetafiles, RecordClipsFillsTextAndThePixelsOfOtherPrimitives)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.emf"));
    // The context gets a pointer into the path's own buffer, so the string has to be a named
    // variable that outlives the call.
    HDC dc = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(path.utf16()), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_ENHMETADC);
    // At 254 dots per inch a pixel is a tenth of a millimetre, so the page of 2100 by 2970 stands
    // for 210 by 297 mm. The frame checked below rests on this.
    WinQt::SetDCResolution(dc, 254, 254);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    const RECT page{0, 0, 2100, 2970};
    FillRect(dc, &page, white);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 100, 100, 1000, 400);
    LOGFONTW log{};
    log.lfHeight = -60;
    const char16_t face[] = u"Arial";
    // Copies 12 bytes, five letters and the terminating zero, as raw memory because the face
    // name's element type need not be char16_t.
    std::memcpy(log.lfFaceName, face, sizeof(face));
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 120, 120, u"Clipped words", 13);
    // The ellipse starts at y = 1000, far below the clip's bottom of 400, so the clip has to go
    // first. Restoring also brings back the font that was selected when the state was saved.
    RestoreDC(dc, saved);
    Ellipse(dc, 500, 1000, 900, 1400);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(white);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ASSERT_NE(metafile, nullptr);
    // Frees the handle only; the file stays on disk for the reading below.
    EXPECT_TRUE(DeleteEnhMetaFile(metafile));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Guards the fixed header offsets read below, up to 52, and makes sure that the walk finds at
    // least one record before front() and back() are used.
    ASSERT_GE(bytes.size(), 108);
    EXPECT_EQ(u32(bytes, 48), static_cast<std::uint32_t>(bytes.size())) << "the header's size of the file";
    std::vector<std::uint32_t> types;
    for (int at = 0; at + 8 <= bytes.size();) {
        types.push_back(u32(bytes, at));
        const std::uint32_t size = u32(bytes, at + 4);
        // A size of 0 would keep the walk at the same place for ever.
        ASSERT_GE(size, 8u);
        ASSERT_EQ(size % 4, 0u);
        at += static_cast<int>(size);
    }
    EXPECT_EQ(u32(bytes, 52), types.size()) << "the header's count of records";
    EXPECT_EQ(types.front(), 1u);
    EXPECT_EQ(types.back(), 14u);
    // Gives the index of the first record of a type, or -1. A missing record therefore also fails
    // the order checks below, as -1 is greater than no index.
    const auto position = [&types](std::uint32_t type) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (types[i] == type) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    EXPECT_GT(position(43), 0) << "the fill as a rectangle";
    EXPECT_GT(position(75), position(43)) << "the clip set before the text";
    EXPECT_GT(position(84), position(75)) << "the text after its clip";
    EXPECT_GT(position(42), position(84)) << "the ellipse as a shape of its own, not as pixels";
    EXPECT_EQ(position(81), -1) << "no picture";
    // The frame is the drawn bounds in hundredths of a millimetre (254 dpi: ten per pixel).
    EXPECT_EQ(u32(bytes, 32), 21000u);
    EXPECT_EQ(u32(bytes, 36), 29700u);

    QProcess reader;
    const QString svg = path + QStringLiteral(".svg");
    reader.start(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), path, QStringLiteral("-o"), svg});
    // Also fails when the converter cannot be started, so emf2svg-conv has to be installed where
    // the test runs.
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 0);
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray content = out.readAll();
    EXPECT_TRUE(content.contains("Clipped words"));
    EXPECT_TRUE(content.contains("<ellipse") || content.contains("<path")) << "the ellipse as a vector shape";
}

// Copies a picture into a metafile and gives the STRETCHDIBITS record's
// bitmap header fields and its bitmap as read back by Qt's BMP reader (an
// independent reader of palettes). Bitmaps are never run-length coded:
// emf2svg reads no run-length bitmaps.
struct CRecordedPicture {
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t recordSize = 0;
    // Stays null when the file cannot be opened, no picture record is found or Qt rejects the
    // rebuilt bitmap.
    QImage readBack;
};

CRecordedPicture RecordPicture(const QImage& picture, const QString& path)
{
    CRecordedPicture result;
    HDC dc = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(path.utf16()), nullptr, nullptr);
    WinQt::SetDCResolution(dc, 300, 300);
    HBITMAP bitmap = WinQt::ImageToBitmap(picture, false);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, picture.width(), picture.height(), memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before either of them is deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    const QByteArray bytes = file.readAll();
    for (int at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(bytes, at + 4);
        // Ends the walk instead of asserting, since gtest's fatal assertions cannot be used in a
        // function that returns a value.
        if (size < 8) {
            break;
        }
        if (u32(bytes, at) == 81) {
            // The offsets of the header and of the pixels count from the start of the record, not
            // of the file, hence the added position.
            const int info = at + static_cast<int>(u32(bytes, at + 48));
            const auto infoSize = static_cast<int>(u32(bytes, at + 52));
            const int bits = at + static_cast<int>(u32(bytes, at + 56));
            const auto bitsSize = static_cast<int>(u32(bytes, at + 60));
            // The bit count is two bytes wide; reading four would mix in the start of the
            // compression field.
            std::memcpy(&result.bitCount, bytes.constData() + info + 14, 2);
            result.compression = u32(bytes, info + 16);
            result.recordSize = size;
            // A BMP file puts 14 bytes before the bitmap header: these two letters and three
            // numbers of four bytes, the file's size, a reserved zero and the offset of the
            // pixels. With a 40-byte header and 16 palette entries of 4 bytes that offset would be
            // 14 + 104 = 118.
            QByteArray bmp("BM");
            const auto put = [&bmp](std::uint32_t v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
            put(static_cast<std::uint32_t>(14 + infoSize + bitsSize));
            put(0);
            put(static_cast<std::uint32_t>(14 + infoSize));
            bmp.append(bytes.mid(info, infoSize)).append(bytes.mid(bits, bitsSize));
            result.readBack = QImage::fromData(bmp, "BMP");
        }
        at += static_cast<int>(size);
    }
    return result;
}

TEST(GdiMetafiles, PicturesOfFewColoursAreRecordedSmallAndReadBackTheSame)
{
    // A page picture: white with a black frame and a grey bar; stripes of five
    // colours (too short runs to pack); a photograph-like ramp of many colours.
    QImage page(1200, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int x = 20; x < 1180; ++x) {
        page.setPixel(x, 20, qRgb(0, 0, 0));
        page.setPixel(x, 379, qRgb(0, 0, 0));
    }
    for (int y = 100; y < 140; ++y) {
        for (int x = 50; x < 400; ++x) {
            page.setPixel(x, y, qRgb(128, 128, 128));
        }
    }
    QImage stripes(61, 30, QImage::Format_RGB32);
    const QRgb five[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    for (int y = 0; y < stripes.height(); ++y) {
        for (int x = 0; x < stripes.width(); ++x) {
            // Neighbours in a row always differ, so no run is longer than one pixel. The odd width
            // also makes rows end in padding.
            stripes.setPixel(x, y, five[(x + y) % 5]);
        }
    }
    QImage two(37, 9, QImage::Format_RGB32);
    for (int y = 0; y < two.height(); ++y) {
        for (int x = 0; x < two.width(); ++x) {
            two.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 0));
        }
    }
    QImage ramp(300, 20, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y) {
        for (int x = 0; x < ramp.width(); ++x) {
            // Red and blue repeat after 256 columns and green differs in each of the 20 rows,
            // which makes 256 * 20 = 5120 colours, too many for a palette of 256.
            ramp.setPixel(x, y, qRgb(x % 256, y * 10, (x * 7) % 256));
        }
    }
    const struct {
        const char* name;
        const QImage& image;
        std::uint16_t bitCount;
        std::uint32_t compression;
    } cases[] = {{"page", page, 4, 0}, {"stripes", stripes, 4, 0}, {"two", two, 1, 0}, {"ramp", ramp, 24, 0}};
    QTemporaryDir folder;
    for (const auto& c : cases) {
        const CRecordedPicture recorded = RecordPicture(c.image, folder.filePath(QString::fromLatin1(c.name)));
        EXPECT_EQ(recorded.bitCount, c.bitCount) << c.name;
        EXPECT_EQ(recorded.compression, c.compression) << c.name;
        ASSERT_FALSE(recorded.readBack.isNull()) << c.name;
        // Equal sizes keep the pixel reads below inside both images.
        ASSERT_EQ(recorded.readBack.size(), c.image.size()) << c.name;
        int wrong = 0;
        for (int y = 0; y < c.image.height(); ++y) {
            for (int x = 0; x < c.image.width(); ++x) {
                // The mask drops the alpha byte; a differing pixel adds one.
                wrong += (recorded.readBack.pixel(x, y) & 0xFFFFFF) != (c.image.pixel(x, y) & 0xFFFFFF);
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    // The page of 480,000 pixels in three colours takes four bits a pixel,
    // not the 1,440,000 bytes of 24.
    EXPECT_LT(RecordPicture(page, folder.filePath(QStringLiteral("again"))).recordSize, 245000u);
}

TEST(GdiMetafiles, AFileThatCannotBeWrittenGivesNoHandleAndLeavesNoFile)
{
    QTemporaryDir folder;
    // The folder "gone" is never made, so no file can be created at this path.
    const QString path = folder.filePath(QStringLiteral("gone/page.emf"));
    HDC dc = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(path.utf16()), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The failure shows here and not at creation, so a caller has to check the handle that closing
    // returns.
    EXPECT_EQ(CloseEnhMetaFile(dc), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    // A missing path, in contrast, is refused at once.
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
