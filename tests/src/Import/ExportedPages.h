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

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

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
    KV::CPtr<Image::IImage> image = WhitePageImage(form.GetPage(0), folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    CPDFExporter exporter(ImportTestFixtures::Wide(target), 1, &description, &settings, nullptr);
    exporter.AddPage(image.Ptr(), form.GetPage(0));
    exporter.Close();
    return target;
}

} // namespace importertest
