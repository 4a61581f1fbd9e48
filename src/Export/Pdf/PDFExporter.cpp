// The PDF writer's driver (see PDFExporter.h).
#include "Export/Pdf/PDFExporter.h"
#include "Form/ShellLayout.h"
#include "Shared/EmbeddedFont.h"

#include "Export/Pdf/PDFContents.h"
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFConformance.h"
#include "Export/Pdf/PDFFileInfo.h"
#include "Export/Pdf/PDFImage.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Form/Layout.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/StdFontsArchive.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "win/WinFontFallback.h"

#include <algorithm>

#include <cmath>
#include <random>

// Builds one PDF as a tree of nodes under root, while the stream bodies go to the writer's
// separate body archive. Construction makes the skeleton of catalog, page list, shared storages
// and form objects. Each AddPage lets an adjuster turn the layout into pictures, texts and paths,
// then hangs the page's nodes in the tree and stores their bodies. The count pagesAdded doubles as
// the index of the page being built, so it grows after the page's objects exist. Close completes
// the fonts, adds the document-level nodes, and has the writer put out the tree and commit it.
CPDFExporter::CPDFExporter(const KV::CUnicodeString& outputFileName, int pageTotal,
    const CPdfFormDescription* formDescription, const CPdfExportSettings* settings, IPDFExporterCallback* callback)
    : CPDFExporter(nullptr, outputFileName, pageTotal, formDescription, settings, callback)
{
}

CPDFExporter::CPDFExporter(KV::CReplacingFile& output, int pageTotal, const CPdfFormDescription* formDescription,
    const CPdfExportSettings* settings, IPDFExporterCallback* callback)
    : CPDFExporter(&output, KV::CUnicodeString(), pageTotal, formDescription, settings, callback)
{
}

CPDFExporter::CPDFExporter(KV::CReplacingFile* output, const KV::CUnicodeString& outputFileName, int pageTotal,
    const CPdfFormDescription* formDescription, const CPdfExportSettings* settings, IPDFExporterCallback* callback)
    : outputFileName(outputFileName),
      output(output),
      pageTotal(pageTotal),
      settings(settings),
      formDescription(formDescription),
      callback(callback),
      compressText(!PdfExportSwitches::IsDontCompressTextStream())
{
    // The settings are kept by pointer and read again up to Close. The page total must be right
    // from the start, since AddPageFields uses it to recognise the last page.
    KV_ASSERT(settings != nullptr && pageTotal > 0);
    standardFonts = std::make_unique<CStdFontsArchive>(GetStdFontsArchivePath());
    fontRender = std::make_unique<CPDFFontRender>();
    // This comes last because setUp ends with PrepareFonts, which may read metrics from the
    // standard fonts archive opened above.
    setUp();
}

CPDFExporter::~CPDFExporter()
{
    // The tree's nodes write through the writer's archive: they go first. The
    // writer then closes and deletes its files, the output too unless it
    // was put in the target's place.
    root.reset();
    writer.reset();
    standardFonts.reset();
    fontRender.reset();
}

int CPDFExporter::PixelsToMilliPoints(int pixels, int resolution)
{
    KV_ASSERT(resolution > 0);
    // A page 794 pixels wide at 96 dots per inch gives 794 × 72000 / 96 = 595500, that is 595.5
    // points. The product is taken as a double because from 29827 pixels on it would overflow a
    // 32-bit int.
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 72000.0 / resolution));
}

std::string CPDFExporter::newFileId()
{
    // Sixteen random bytes: an identifier no other file shares.
    static const char hex[] = "0123456789ABCDEF";
    std::random_device source;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        // Four values of eight digits make the 32 digits. The lowest four bits come out first, so
        // 0x1234ABCD is written as "DCBA4321"; the order has no meaning in a random identifier.
        std::uint32_t value = source();
        for (int j = 0; j < 8; ++j) {
            id += hex[value & 0xF];
            value >>= 4;
        }
    }
    return id;
}

void CPDFExporter::setUp()
{
    // Runs once per exporter, and needs either the caller's output or a file name to make its own.
    KV_ASSERT(!writer && !root && (output != nullptr || !outputFileName.IsEmpty()));
    writer = output != nullptr ? std::make_unique<CPDFFileWriter>(*output) : std::make_unique<CPDFFileWriter>(outputFileName);
    KV::CArchive* archive = writer->GetOutputArchive();
    root = std::make_unique<CPDFFileBegin>(archive, settings->GetPdfMinorVersion());
    if (settings->isPdfa) {
        // PDF/A asks every file for an identifier in its trailers.
        root->ReserveFileId(CPDFFileWriter::FileIdEntryLength);
        writer->SetFileId(newFileId());
    }
    // The catalog must stay the root's first child: Close fetches it with GetFirstChild and
    // asserts its kind before it sets the conformance entries.
    root->AddChild(new CPDFCatalog(archive));
    root->AddChild(new CPDFPages(archive));
    // The fonts every page shares. Text mode makes the font storage even
    // without a form description, since its first text needs it.
    if (formDescription != nullptr || settings->exportMode == CPdfExportSettings::EM_Text) {
        root->AddChild(new CPDFDataStorage(archive, PSK_Fonts));
    }
    // The form dictionary and the top subform, after the fonts.
    if (formDescription != nullptr) {
        addFormObjects();
    }
    PrepareFonts();
}

void CPDFExporter::AddPage(Image::IImage* pageImage, ILayout* layout)
{
    KV_ASSERT(pageImage != nullptr);
    KV_ASSERT(settings->colorType >= 0 && settings->colorType <= 2);
    // The converted image is held by this local until the call ends. The pictures object gets a
    // bare pointer to it, so it has to be declared after the image and go before it.
    KV::CPtr<Image::IImage> image = ToPdfColorType(pageImage, settings->colorType);
    // The page size is worked out from a single resolution, so an image with unequal ones would
    // come out distorted.
    KV_ASSERT(image->GetXResolution() > 0 && image->GetXResolution() == image->GetYResolution());
    CPDFPageImagePictures pictures(image.Ptr());
    AddPage(pictures, layout);
}

void CPDFExporter::AddPage(IPDFPagePictures& pictures, ILayout* layout)
{
    KV_ASSERT(root && !closed);
    const CPdfExportSettings pageSettings = *settings;
    KV_ASSERT(pageSettings.colorType >= 0 && pageSettings.colorType <= 2);
    // A text stored in a face that no longer exists is exported in the
    // page's default font, as it is drawn.
    const auto* shell = dynamic_cast<const CShellLayout*>(layout);
    // Lives until AddPage returns, so it covers the adjusting of the layout as well as the form
    // fields made in addPageObjects. A layout that is null or no shell layout gives an empty
    // default font name.
    const CVanishedFaceStandIn standIn(shell != nullptr ? shell->GetDefaultFontName() : KV::CUnicodeString());

    CPDFAdjuster adjuster(pageSettings, pictures, nextImageNumber);
    adjuster.Adjust(layout, this);

    const int resolution = pictures.GetResolution();
    const KV::CSize size = pictures.GetPageSize();
    KV_ASSERT(resolution > 0);
    const int width = PixelsToMilliPoints(size.cx, resolution);
    const int height = PixelsToMilliPoints(size.cy, resolution);
    // The page rectangle is in thousandths of a point, the same numbers the media box gets below.
    // 794 × 1123 pixels at 96 dots per inch give 595500 × 842250.
    adjuster.FinishPictures(KV::CRect(0, 0, width, height));

    CPDFPage* page = addPageObjects(adjuster, layout);
    KV_ASSERT(page != nullptr);
    // Counted only now, because the page node and AddPageFields read pagesAdded as this page's
    // index, starting at 0.
    ++pagesAdded;
    page->SetMediaBox(0, 0, width, height);
}

CPDFPage* CPDFExporter::addPageObjects(CPDFAdjuster& adjuster, ILayout* layout)
{
    KV::CArchive* archive = writer->GetOutputArchive();
    auto* page = new CPDFPage(archive, pagesAdded);
    // The first page sits directly under the root, and the storage for the later ones is made
    // right after it. With three pages, page 0 is the root's child and pages 1 and 2 are children
    // of the storage.
    if (pagesAdded == 0) {
        root->AddChild(page);
        root->AddChild(new CPDFDataStorage(archive, PSK_Pages));
    } else {
        CPDFData* storage = FindStorage(root.get(), PSK_Pages);
        KV_ASSERT(storage != nullptr);
        storage->AddChild(page);
    }
    auto* resources = new CPDFResources(archive);
    page->AddChild(resources);
    auto* contents = new CPDFContents(archive, compressText, fontRender.get());
    page->AddChild(contents);

    // The items are taken in the adjuster's order, which matters because in PDF what is painted
    // later covers what was painted before.
    for (CPDFAdjustedItem* item = adjuster.GetFirst(); item != nullptr; item = item->GetNext()) {
        if (item->GetKind() == CPDFAdjustedItem::IK_Picture) {
            auto* picture = static_cast<CPDFAdjustedPicture*>(item);
            // A picture whose file is gone or unreadable never leaves a silent
            // gap. The adjuster has reported what it could not write; one that
            // still arrives here is an error of the export naming its block.
            if (picture->jpeg.empty()
                && (picture->fileName.IsEmpty() || picture->imageFile == nullptr
                    || !KV::FileSystem::FileExists(picture->fileName))) {
                // A picture without JPEG bytes must have a file name, an open image file and a
                // file that still exists, since the pixel path below reads through imageFile.
                RaisePictureNotExported(picture->blockIdText);
            }
            auto* image = new CPDFImage(archive, picture);
            image->AddChild(new CPDFLength(archive));
            if (picture->isThumbnail) {
                // The thumbnail storage is made with the first thumbnail, so a document without
                // any has no such node. A thumbnail is neither a resource nor drawn in the content
                // stream; the page refers to it directly.
                CPDFData* thumbnails = FindStorage(root.get(), PSK_Thumbnails);
                if (thumbnails == nullptr) {
                    thumbnails = new CPDFDataStorage(archive, PSK_Thumbnails);
                    root->AddChild(thumbnails);
                }
                thumbnails->AddChild(image);
                page->SetThumbnail(image);
            } else {
                // A drawn picture needs both steps: the resources make the image available to the
                // page, and the stream item paints it.
                resources->AddChild(image);
                contents->AddItem(new CStreamImage(picture));
            }
            // The picture's JPEG data goes in as it is, without being decoded;
            // others are coded from their pixels.
            if (!image->StoreFileBody(*writer->GetBodyArchive(), writer->BodyOffset())) {
                KV::CPtr<Image::IImage> pixels = picture->imageFile->GetPage()->GetImage();
                image->StoreBody(*writer->GetBodyArchive(), pixels.Ptr(), writer->BodyOffset());
            }
        } else if (item->GetKind() == CPDFAdjustedItem::IK_Text) {
            contents->AddText(static_cast<CPDFAdjustedText*>(item));
        } else {
            contents->AddPath(static_cast<CPDFAdjustedPath*>(item));
        }
    }
    if (formDescription != nullptr) {
        AddPageFields(page, layout, adjuster);
    }
    // The content stream is stored after the loop has handed over the last item, as one body for
    // the whole page.
    contents->StoreText(*writer->GetBodyArchive(), writer->BodyOffset());
    return page;
}

void CPDFExporter::SetDocumentInfo(const KV::CUnicodeString& title, const KV::CUnicodeString& creator)
{
    // The texts are just kept here; Close copies them into the information dictionary, so a later
    // call has no effect on the file.
    documentTitle = title;
    documentCreator = creator;
}

void CPDFExporter::Close()
{
    KV_ASSERT(root && !closed && pagesAdded > 0);
    // Set before any work is done, so after a failed Close neither another Close nor another
    // AddPage passes its assertion.
    closed = true;
    // Both steps wait until the last page is in, when the characters used are known in full, and
    // must precede WriteDocument, which numbers and writes the nodes.
    completeUnicodeMaps();
    shareWholePrograms();
    KV::CArchive* archive = writer->GetOutputArchive();
    CPDFOutputIntent* intent = nullptr;
    if (settings->isPdfa) {
        // A PDF/A file says so in its metadata, and names the colour space
        // its device colours stand for.
        intent = new CPDFOutputIntent(archive);
        root->AddChild(intent);
    }
    auto* info = new CPDFFileInfo(archive);
    // The entries are filled in before the metadata node is made from the same object, so title
    // and creator come from one source in both places.
    info->SetEntry(CPDFFileInfo::E_Title, documentTitle);
    info->SetEntry(CPDFFileInfo::E_Creator, documentCreator);
    if (intent != nullptr) {
        auto* metadata = new CPDFMetadata(archive, info);
        root->AddChild(metadata);
        CPDFData* catalog = root->GetFirstChild();
        KV_ASSERT(catalog != nullptr && catalog->GetKind() == PNK_Catalog);
        static_cast<CPDFCatalog*>(catalog)->SetConformance(metadata, intent);
    }
    // The function passed in moves the progress to the end of its range when the writer calls it.
    // An error or a cancellation raised during the writing skips Commit below.
    writer->WriteDocument(root.get(), info, pagesAdded, compressText, [this] {
        if (callback != nullptr) {
            callback->SetProgress(callback->GetProgressRange());
        }
    });
    writer->Commit();
    standardFonts.reset();
    // The faces are reported after the commit, in the order they were met, one to a line with a
    // break between two and none at the end.
    if (callback != nullptr && !facesStoodIn.empty()) {
        KV::CUnicodeString faces;
        for (const auto& [face, standIn] : facesStoodIn) {
            if (!faces.IsEmpty()) {
                faces += u"\n";
            }
            faces += KV::SubstParam(KV::MessageText("MSG_VM_FORM_FACE_DRAWN_IN"), face, standIn);
        }
        callback->WarnFacesStoodIn(faces);
    }
}

KV::CUnicodeString CPDFExporter::FaceToExport(const KV::CUnicodeString& stored, bool bold, bool italic)
{
    const KV::CUnicodeString& face = FaceToDraw(stored);
    // The key holds the face after FaceToDraw, not the stored name, since a vanished face may
    // resolve to a different default font on another page.
    const auto key = std::make_tuple(std::u16string(face.Ptr(), static_cast<std::size_t>(face.Length())), bold, italic);
    auto found = standIns.find(key);
    if (found == standIns.end()) {
        LOGFONTW log{};
        log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        log.lfItalic = italic ? 1 : 0;
        // At most 31 characters are copied, which leaves the zeroed last element as the
        // terminator. The key keeps the full name.
        const int length = std::min(face.Length(), LF_FACESIZE - 1);
        std::copy(face.Ptr(), face.Ptr() + length, log.lfFaceName);
        const std::u16string standIn = GetStandInFaceW(log);
        found = standIns.emplace(key, KV::CUnicodeString(standIn.c_str())).first;
        if (!standIn.empty()
            && std::none_of(facesStoodIn.begin(), facesStoodIn.end(), [&](const auto& each) { return each.first == face; })) {
            facesStoodIn.emplace_back(face, found->second);
        }
    }
    return found->second.IsEmpty() ? face : found->second;
}
