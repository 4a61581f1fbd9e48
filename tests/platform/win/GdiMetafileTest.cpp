// The recording device context of enhanced metafiles: the records it writes
// for clipped fills, text and a primitive without a record of its own, read
// back record by record and by an independent reader (emf2svg), and a file
// that cannot be written.
#include "win/GdiQt.h"
#include "win/WinGdi.h"
#include "win/WinUserDraw.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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
    HDC dc = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(path.utf16()), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_ENHMETADC);
    WinQt::SetDCResolution(dc, 254, 254);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    const RECT page{0, 0, 2100, 2970};
    FillRect(dc, &page, white);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 100, 100, 1000, 400);
    LOGFONTW log{};
    log.lfHeight = -60;
    const char16_t face[] = u"Arial";
    std::memcpy(log.lfFaceName, face, sizeof(face));
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 120, 120, u"Clipped words", 13);
    RestoreDC(dc, saved);
    Ellipse(dc, 500, 1000, 900, 1400);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(white);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ASSERT_NE(metafile, nullptr);
    EXPECT_TRUE(DeleteEnhMetaFile(metafile));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 108);
    EXPECT_EQ(u32(bytes, 48), static_cast<std::uint32_t>(bytes.size())) << "the header's size of the file";
    std::vector<std::uint32_t> types;
    for (int at = 0; at + 8 <= bytes.size();) {
        types.push_back(u32(bytes, at));
        const std::uint32_t size = u32(bytes, at + 4);
        ASSERT_GE(size, 8u);
        ASSERT_EQ(size % 4, 0u);
        at += static_cast<int>(size);
    }
    EXPECT_EQ(u32(bytes, 52), types.size()) << "the header's count of records";
    EXPECT_EQ(types.front(), 1u);
    EXPECT_EQ(types.back(), 14u);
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
    EXPECT_GT(position(81), position(84)) << "the ellipse as pixels";
    // The frame is the drawn bounds in hundredths of a millimetre (254 dpi: ten per pixel).
    EXPECT_EQ(u32(bytes, 32), 21000u);
    EXPECT_EQ(u32(bytes, 36), 29700u);

    QProcess reader;
    const QString svg = path + QStringLiteral(".svg");
    reader.start(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), path, QStringLiteral("-o"), svg});
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 0);
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().contains("Clipped words"));
}

TEST(GdiMetafiles, AFileThatCannotBeWrittenGivesNoHandleAndLeavesNoFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("gone/page.emf"));
    HDC dc = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(path.utf16()), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(CloseEnhMetaFile(dc), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
