#pragma once
// Form pages written by the program's own PDF export (text mode: blocks drawn
// as paths and texts, fields as widgets), for the import's tests that read
// the program's PDF files back.
#include "PdfTestFixtures.h"

#include "DocumentModel/DocumentModel.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "image/ImageInterfaces.h"
#include "image/ImageLibrary.h"

#include "../../support/ToolRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <set>
#include <utility>

namespace importertest {

// The page as the editor renders it for the export: white, at the page's
// resolution (text mode draws the blocks over it).
inline KV::CPtr<Image::IImage> WhitePageImage(ILayout* page, const QString& path)
{
    Image::RegisterImageLibrary();
    const int dpi = page->GetResolution();
    QImage picture(page->GetSize().cx, page->GetSize().cy, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    picture.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    EXPECT_TRUE(picture.save(path, "PNG"));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    return services->OpenImageFile(ImportTestFixtures::Wide(path))->GetPage(0)->GetImage();
}

// Writes the form's first page into the fixtures' folder under the name
// (".pdf" added) and returns the file's path.
inline QString ExportFirstPage(CFormFile& form, const QString& name)
{
    const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
    const QString target = folder + QStringLiteral("/") + name + QStringLiteral(".pdf");
    CPdfExportSettings settings;
    settings.exportMode = CPdfExportSettings::EM_Text;
    settings.isWriteThumbnails = false;
    CPdfFormDescription description;
    description.dataModel = form.GetDocumentModel();
    KV::CPtr<Image::IImage> image
        = WhitePageImage(form.GetPage(0), folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    CPDFExporter exporter(ImportTestFixtures::Wide(target), 1, &description, &settings, nullptr);
    exporter.AddPage(image.Ptr(), form.GetPage(0));
    exporter.Close();
    return target;
}

// The cells of a grid over the first page of a PDF file (12 points square,
// as pdftoppm draws the page in grey at 72 dots per inch) that the file
// paints black: three quarters of their pixels or more are dark. Text and
// rules leave a cell mostly light; an area painted black does not.
inline std::set<std::pair<int, int>> BlackCells(const QString& pdf)
{
    constexpr int Cell = 12;
    const QString picture = pdf + QStringLiteral("-grey");
    const testsupport::CToolRun run = testsupport::RunTool(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), pdf, picture});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QImage image(picture + QStringLiteral(".pgm"));
    EXPECT_FALSE(image.isNull());
    std::set<std::pair<int, int>> black;
    for (int top = 0; top + Cell <= image.height(); top += Cell) {
        for (int left = 0; left + Cell <= image.width(); left += Cell) {
            int dark = 0;
            for (int y = top; y < top + Cell; ++y) {
                for (int x = left; x < left + Cell; ++x) {
                    dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
                }
            }
            if (dark * 4 >= 3 * Cell * Cell) {
                black.emplace(left / Cell, top / Cell);
            }
        }
    }
    return black;
}

// The black cells of the one file that the other does not have.
inline int BlackCellsBeyond(const std::set<std::pair<int, int>>& cells, const std::set<std::pair<int, int>>& of)
{
    int beyond = 0;
    for (const auto& cell : cells) {
        beyond += of.count(cell) == 0 ? 1 : 0;
    }
    return beyond;
}

} // namespace importertest
