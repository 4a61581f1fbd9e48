// The font enumeration reads most faces directly (the tables of TrueType and
// OpenType faces, the clear text of Type 1 ones) instead of opening them with
// FreeType: over every installed face, what it reads must be what FreeType
// reports.
#include "win/GdiFontList.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

QString describe(const WinGdi::CFaceInfo& face)
{
    return QStringLiteral("family \"%1\" full \"%2\" style \"%3\" usb %4 %5 %6 %7 csb %8 %9 symbol %10 scalable %11 "
                          "fixed %12 weight %13 italic %14 em %15")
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
        .arg(face.emSize);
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
    EXPECT_EQ(type1ReadDirectly, type1Installed) << "Type 1 faces (fonts-urw-base35) are read without FreeType";
}

TEST(GdiFontList, FilesOfOtherFormatsAreLeftToFreeType)
{
    WinGdi::CFaceInfo face;
    face.family = u"unchanged";
    const QString source = QString::fromLocal8Bit(qgetenv("VELMORA_SOURCE_DIR"));
    for (const QString& path : {source + QStringLiteral("/CMakeLists.txt"), QStringLiteral("/nonexistent/face.ttf")}) {
        EXPECT_EQ(WinGdi::ReadFaceTables(path.toLocal8Bit().constData(), 0, face), WinGdi::TFaceTables::Unknown)
            << path.toStdString();
    }
    EXPECT_EQ(face.family, u"unchanged");
}
