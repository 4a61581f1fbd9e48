// The editing view's page output: the pages as image files (one file, one per
// page, or the colour and black-and-white pair of the separated export), as
// enhanced metafiles, and the draft edging of unpublished pages.
#include "VelmoraView.h"

#include "MainFrame.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"

#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Shared/UnSup/Image9SupportImpl.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "image/ImageData.h"
#include "kv/Errors.h"
#include "kv/FileTools.h"
#include "win/GdiQt.h"
#include "wex/Window.h"

#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <functional>

using KV::CUnicodeString;

namespace {

const KV::CMessage MsgExportFormImage("MSG_VM_EXPORT_FORM_IMAGE");
const KV::CMessage MsgExportSeparated("MSG_VM_EXPORT_FORM_SEPARATED_IMAGE");
const KV::CMessage MsgDraftEdging("MSG_VM_FORM_IDENTIFIER_DRAFT_EDGING");
const KV::CError ErrCantCreateMetafile("ERR_VM_CANT_CREATE_METAFILE");
const KV::CError ErrCantCreateFile("ERR_VM_CANT_CREATE_EXPORT_FILE");

constexpr int FormatTiffGray = 20;
constexpr int FormatTiffBwCcitt4 = 18;
constexpr int FormatEmf = 50;
constexpr int FormatPdf = 31;

// The folder and name part of a path, and its extension with the dot.
void splitPath(const CUnicodeString& path, QString& stem, QString& extension)
{
    const QString text = path.ToQString();
    const QFileInfo info(text);
    const QString suffix = info.suffix();
    extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    stem = text.left(text.size() - extension.size());
}

CUnicodeString withSuffix(const CUnicodeString& path, const QString& suffix)
{
    QString stem;
    QString extension;
    splitPath(path, stem, extension);
    return CUnicodeString::FromQString(stem + suffix + extension);
}

// Makes the temporary a target's content goes to (KV::CReplacingFile),
// written through its File() or in place by its path (the image codecs open
// files by name).
void createTargetFile(KV::CReplacingFile& file, const CUnicodeString& target)
{
    const QFileInfo info(target.ToQString());
    try {
        file.Create(CUnicodeString::FromQString(info.absolutePath()), CUnicodeString::FromQString(info.fileName()));
    } catch (const KV::CFileException&) {
        KV::GenerateCheck(ErrCantCreateFile, target);
    }
}

// The user knows the target, not the temporary beside it: a failure to
// write names the target, with the reason.
template <typename Write>
void writeNamingTarget(const CUnicodeString& target, Write&& write)
{
    try {
        write();
    } catch (const KV::CFileException& error) {
        if (error.FileName() != target) {
            KV::ThrowFileException(error.Kind(), target);
        }
        throw;
    }
}

// Restores on every path what a guard saved.
class CRestore {
public:
    explicit CRestore(std::function<void()> undo) : undo(std::move(undo)) {}
    ~CRestore() { undo(); }
    CRestore(const CRestore&) = delete;
    CRestore& operator=(const CRestore&) = delete;

private:
    std::function<void()> undo;
};

// The frame's status bar says what runs while the wait cursor shows.
void showStatus(CMainFrame* frame, const CUnicodeString& text)
{
    if (frame != nullptr && frame->GetStatusBar().IsWindow()) {
        frame->GetStatusBar().SetPaneText(0, text);
    }
}

} // namespace

// ----- Commands ---------------------------------------------------------------------------

void CVelmoraView::OnUpdateExportImage(WEX::CCmdUI* ui)
{
    ui->Enable(document != nullptr && document->IsFormOpen() && HasPage());
}

namespace {

// The extension of a save format's files, without its dot; empty for an id
// the image library does not know.
CUnicodeString formatExtension(int format)
{
    if (format == FormatEmf) {
        return u"emf";
    }
    KV::CPtr<Image::IImageFileFormat> fileFormat = CreateImageFileFormat(format);
    KV::CArray<CUnicodeString> extensions;
    if (fileFormat != nullptr) {
        fileFormat->GetExtensions(extensions);
    }
    return extensions.IsEmpty() ? CUnicodeString() : extensions[0];
}

// The form's name (the name part of its file, or its default file name) with
// the extension of the type the save dialog starts on (the stored format, or
// TIFF for the colour separation). A bare name would pick out a folder of
// that name beside the form, such as the InfoPath export's: the dialog would
// offer to open it, and Return would go into it instead of saving.
CUnicodeString defaultExportName(const CVelmoraDoc& document, bool colorSeparation)
{
    const CUnicodeString name = document.GetFormTitle();
    const CUnicodeString extension =
        formatExtension(colorSeparation ? FormatTiffBwCcitt4 : GetShellSettings()->ImageFiles.GetSaveFormat(0));
    return extension.IsEmpty() ? name : name + u"." + extension;
}

} // namespace

bool CVelmoraView::askImageTarget(bool colorSeparation, CUnicodeString& path, int& format, bool& allInOne)
{
    IShellDialogs* dialogs = GetShellDialogs();
    if (document == nullptr || !document->IsFormOpen() || dialogs == nullptr) {
        return false;
    }
    EndInPlaceEditing();
    if (CMainFrame* frame = GetMainFrame()) {
        frame->ActivateViewPane();
    }
    CImageFileSettings& settings = GetShellSettings()->ImageFiles;
    if (!document->GetPath().IsEmpty()) {
        settings.SaveImagePath = CUnicodeString::FromQString(QFileInfo(document->GetPath().ToQString()).absolutePath());
    }
    format = 0;
    allInOne = false;
    return dialogs->RunSaveImageDialog(*this, defaultExportName(*document, colorSeparation), 0, colorSeparation, path, format, allInOne);
}

bool CVelmoraView::ExportFormImage()
{
    CUnicodeString path;
    int format = 0;
    bool allInOne = false;
    if (!askImageTarget(false, path, format, allInOne)) {
        return false;
    }
    CImageFileSettings& settings = GetShellSettings()->ImageFiles;
    settings.SetSaveFormat(0, format);
    // EMF keeps one picture per file; other formats only when they hold pages.
    allInOne = allInOne && format != FormatEmf && IsImageFormatUsable(format);
    WEX::CWaitCursor wait;
    showStatus(GetMainFrame(), MsgExportFormImage.UnicodeStr());
    const KV::CPoint scroll = GetScrollPosition();
    KV::CArray<IBlock*> selected;
    GetSelectedBlocksInOrder(selected);
    BeginNoRedraw();
    const CRestore restore([this, scroll, &selected] {
        SetScrollPosition(scroll);
        EndNoRedraw();
        ReselectBlocks(selected);
        showStatus(GetMainFrame(), CUnicodeString());
    });
    CExportRequest request;
    request.fileName = path;
    request.colorType = 0;
    request.allInOne = allInOne;
    request.resolution = IsImageFormatInTable(format) ? settings.TiffResolution : GetLayout()->GetResolution();
    ExportPages(request);
    return true;
}

bool CVelmoraView::ExportSeparatedFormImages()
{
    CUnicodeString path;
    int format = 0;
    bool allInOne = false;
    if (!askImageTarget(true, path, format, allInOne)) {
        return false;
    }
    WEX::CWaitCursor wait;
    showStatus(GetMainFrame(), MsgExportSeparated.UnicodeStr());
    const KV::CPoint scroll = GetScrollPosition();
    KV::CArray<IBlock*> selected;
    GetSelectedBlocksInOrder(selected);
    BeginNoRedraw();
    const CRestore restore([this, scroll, &selected] {
        SetScrollPosition(scroll);
        EndNoRedraw();
        ReselectBlocks(selected);
        showStatus(GetMainFrame(), CUnicodeString());
    });
    for (const bool colour : {true, false}) {
        try {
            exportSeparatedPass(path, allInOne, colour);
        } catch (const KV::CUserException&) {
        } catch (const KV::CException& error) {
            // Each pass reports its own failure; the next one still runs.
            ::ShowWarning(error);
        }
    }
    return true;
}

void CVelmoraView::exportSeparatedPass(const CUnicodeString& fileName, bool allInOne, bool colour)
{
    CFormFile& form = document->GetForm();
    CImageFileSettings& settings = GetShellSettings()->ImageFiles;
    // The pages are switched to the pass's colour mode inside an undo group
    // that is rolled back however the pass ends: the modes, and whatever the
    // blocks changed to suit them (a marking made visible), come back, and
    // the export leaves neither an undo entry nor a modified form.
    CUndoGroupGuard group(form.GetUndoStack());
    const int savedFormat = settings.GetSaveFormat(0);
    const CRestore restore([&group, &settings, savedFormat] {
        RollbackToUndoMark(group);
        settings.SetSaveFormat(0, savedFormat);
    });
    for (int i = 0; i < form.GetPageCount(); ++i) {
        form.GetPage(i)->SetColorSystemMode(colour ? 2 : 1, false);
    }
    settings.SetSaveFormat(0, colour ? FormatTiffGray : FormatTiffBwCcitt4);
    CExportRequest request;
    request.fileName = withSuffix(fileName, colour ? QStringLiteral("_color") : QStringLiteral("_bw"));
    request.colorType = 0;
    request.allInOne = allInOne;
    request.resolution = settings.TiffResolution;
    ExportPages(request);
}

// ----- Writing the pages --------------------------------------------------------------------

void CVelmoraView::ExportPages(const CExportRequest& request)
{
    KV_ASSERT(document != nullptr && document->IsFormOpen() && request.resolution > 0);
    CFormFile& form = document->GetForm();
    const int count = form.GetPageCount();
    if (request.fileNames.Size() != 0 && request.fileNames.Size() != count) {
        KV_INTERNAL_ERROR();
    }
    const int remembered = document->GetCurrentPageIndex();
    const int format = GetShellSettings()->ImageFiles.GetSaveFormat(request.colorType);
    const KV::CPoint scroll = GetScrollPosition();
    KV::CArray<IBlock*> selected;
    GetSelectedBlocksInOrder(selected);
    BeginNoRedraw();
    const CRestore restore([this, remembered, scroll, &selected] {
        dropPageOutput();
        ShowPage(remembered);
        ReselectBlocks(selected);
        SetScrollPosition(scroll);
        EndNoRedraw();
    });
    const auto target = [&](int index) {
        CUnicodeString name;
        if (request.fileNames.Size() != 0) {
            name = request.fileNames[index];
        } else if (request.allInOne || count == 1) {
            name = request.fileName;
        } else {
            name = withSuffix(request.fileName, QStringLiteral("_page%1").arg(index + 1));
        }
        document->RefuseFormFileAsTarget(name);
        return name;
    };
    // Each file replaces its target in one step once complete, with the
    // target's own permissions or those of any new file. A file per page is
    // put in place as soon as its page is written, so that no number of
    // pages holds more than one file's descriptors: every target is tried
    // first (a missing folder, a read-only file refuse the export before a
    // page is written), and a failure while writing (a full disk) leaves the
    // pages before it exported and the later targets as they were.
    if (request.allInOne || count == 1) {
        const CUnicodeString name = target(0);
        KV::CReplacingFile file;
        createTargetFile(file, name);
        const CRestore dropWriters([this] { dropPageOutput(); });
        writeNamingTarget(name, [&] {
            BeginPageOutput(file, count, format, request.resolution);
            for (int i = 0; i < count; ++i) {
                ShowPage(i);
                ExportPage(file, name, request.colorType, format, request.resolution);
            }
            EndPageOutput(format);
            file.Commit(name);
        });
    } else {
        for (int i = 0; i < count; ++i) {
            KV::CReplacingFile trial;
            createTargetFile(trial, target(i));
        }
        for (int i = 0; i < count; ++i) {
            const CUnicodeString name = target(i);
            KV::CReplacingFile file;
            createTargetFile(file, name);
            const CRestore dropWriters([this] { dropPageOutput(); });
            writeNamingTarget(name, [&] {
                BeginPageOutput(file, 1, format, request.resolution);
                ShowPage(i);
                ExportPage(file, name, request.colorType, format, request.resolution);
                EndPageOutput(format);
                file.Commit(name);
            });
        }
    }
}

void CVelmoraView::CollectTargetFiles(const CUnicodeString& fileName, bool separated, bool allInOne,
    KV::CArray<CUnicodeString>& names) const
{
    names.SetSize(0);
    if (document == nullptr || !document->IsFormOpen()) {
        return;
    }
    const int count = document->GetForm().GetPageCount();
    KV::CArray<CUnicodeString> bases;
    if (separated) {
        bases.Add(withSuffix(fileName, QStringLiteral("_color")));
        bases.Add(withSuffix(fileName, QStringLiteral("_bw")));
    } else {
        bases.Add(fileName);
    }
    for (int b = 0; b < bases.Size(); ++b) {
        if (allInOne || count == 1) {
            if (QFileInfo(bases[b].ToQString()).isFile()) {
                names.Add(bases[b]);
            }
            continue;
        }
        for (int n = 1; n <= count; ++n) {
            const CUnicodeString name = withSuffix(bases[b], QStringLiteral("_page%1").arg(n));
            if (QFileInfo(name.ToQString()).isFile()) {
                names.Add(name);
            }
        }
    }
}

void CVelmoraView::BeginPageOutput(KV::CReplacingFile& file, int pageCount, int format, int resolution)
{
    KV_ASSERT(pageCount > 0 && resolution > 0);
    pageWriter = nullptr;
    pdfWriter.reset();
    pdfSettings.reset();
    if (format == FormatEmf) {
        return;
    }
    if (format == FormatPdf) {
        // A PDF of page images, no form behind it: the pictures are reduced
        // once, by the writer, to the output resolution.
        pdfSettings = std::make_shared<CPdfExportSettings>();
        pdfSettings->exportMode = CPdfExportSettings::EM_Image;
        pdfSettings->pictureResolution = resolution;
        pdfSettings->colorType = GetShellSettings()->PdfExport.colorType;
        pdfWriter = std::make_shared<CPDFExporter>(file, pageCount, nullptr, pdfSettings.get(), nullptr);
        pdfWriter->SetDocumentInfo(document->GetFormTitle(), KV::MessageText("MSG_APP_TITLE"));
        return;
    }
    KV::CPtr<Image::IImageFileFormat> fileFormat = CreateImageFileFormat(format);
    if (fileFormat == nullptr || !fileFormat->CanSave(0)) {
        KV_INTERNAL_ERROR();
    }
    // The codecs open files by name: they write the temporary in place.
    pageWriter = fileFormat->CreateWriter(file.WritePath());
}

void CVelmoraView::ExportPage(
    KV::CReplacingFile& file, const CUnicodeString& target, int colorType, int format, int resolution)
{
    if (colorType != 0 || !HasPage()) {
        KV_INTERNAL_ERROR();
    }
    const CRestore rescroll([this] { UpdateScrollSizes(); });
    ILayout* page = GetLayout();
    const int pageResolution = page->GetResolution();
    if (format == FormatEmf) {
        HDC reference = ::GetDC(GetSafeHwnd());
        HDC dc = ::CreateEnhMetaFileW(reference, file.WritePath().Ptr(), nullptr, nullptr);
        if (reference != nullptr) {
            ::ReleaseDC(GetSafeHwnd(), reference);
        }
        if (dc == nullptr) {
            KV::GenerateCheck(ErrCantCreateMetafile, target);
        }
        // One metafile unit per dot of the page, so that the picture's frame
        // is the page in hundredths of a millimetre.
        WinQt::SetDCResolution(dc, pageResolution, pageResolution);
        try {
            DrawPage(dc, true, true, KV::rational(1));
        } catch (...) {
            ::DeleteDC(dc);
            throw;
        }
        HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
        if (metafile == nullptr) {
            KV::GenerateCheck(ErrCantCreateMetafile, target);
        }
        ::DeleteEnhMetaFile(metafile);
        return;
    }
    if (format == FormatPdf) {
        if (pdfWriter == nullptr) {
            KV_INTERNAL_ERROR();
        }
        // The page goes to the writer at its own resolution: the writer's
        // picture resolution is the only reduction, so the page is scaled once.
        const KV::CSize pageSize = page->GetSize();
        QImage image(pageSize.cx, pageSize.cy, QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&image, pageResolution, pageResolution, DT_RASPRINTER);
        if (dc == nullptr) {
            KV_INTERNAL_ERROR();
        }
        try {
            DrawPage(dc, true, true, KV::rational(1));
        } catch (...) {
            ::DeleteDC(dc);
            throw;
        }
        ::DeleteDC(dc);
        const KV::CPtr<Image::CImage> drawn = Image::FromQImage(image, Image::CT_Color, pageResolution, pageResolution);
        pdfWriter->AddPage(drawn.Ptr(), page);
        return;
    }
    if (pageWriter == nullptr) {
        KV_INTERNAL_ERROR();
    }
    const KV::rational scale = KV::rational::make(resolution, pageResolution);
    const KV::CSize size = page->GetSize();
    const int width = static_cast<int>(std::lround(static_cast<double>(size.cx) * resolution / pageResolution));
    const int height = static_cast<int>(std::lround(static_cast<double>(size.cy) * resolution / pageResolution));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&image, resolution, resolution, DT_RASPRINTER);
    if (dc == nullptr) {
        KV_INTERNAL_ERROR();
    }
    try {
        DrawPage(dc, true, true, scale);
    } catch (...) {
        ::DeleteDC(dc);
        throw;
    }
    ::DeleteDC(dc);
    const KV::CPtr<Image::CImage> drawn = Image::FromQImage(image, Image::CT_Color, resolution, resolution);
    const KV::CPtr<Image::IImage> converted = ConvertImageForSaveFormat(drawn.Ptr(), format);
    const KV::CPtr<Image::ISaveOptions> options = CreateSaveOptions(format);
    pageWriter->WritePage(converted.Ptr(), options.Ptr());
}

void CVelmoraView::dropPageOutput()
{
    // A writer that did not end goes before the file it writes: an output
    // that did not end is dropped with its files.
    pageWriter = nullptr;
    pdfWriter.reset();
    pdfSettings.reset();
}

void CVelmoraView::EndPageOutput(int format)
{
    if (format == FormatPdf && pdfWriter != nullptr) {
        const std::shared_ptr<CPDFExporter> writer = std::move(pdfWriter);
        writer->Close();
        pdfSettings.reset();
        return;
    }
    if (format != FormatEmf && pageWriter != nullptr) {
        KV::CPtr<Image::IImageWriter> writer = pageWriter;
        pageWriter = nullptr;
        writer->Close();
    }
}

// ----- Draft edging ---------------------------------------------------------------------------

void CVelmoraView::DrawBeforeBlocks(HDC dc, bool printing, bool drawAll)
{
    // An unpublished page drawn for output with the draft flag, or in preview.
    if ((printing || CBoxPageView::IsPreviewMode()) && drawAll && IsPageUnpublished()) {
        drawDraftEdging(dc);
    }
}

void CVelmoraView::drawDraftEdging(HDC dc)
{
    ILayout* page = GetLayout();
    const CUnicodeString text = MsgDraftEdging.UnicodeStr() + u"    ";
    const KV::CRect margins = page->GetMargins();
    const KV::CSize size = page->GetSize();
    const int d = page->MetricToDots(400);
    // 9 points at the drawing zoom, rounded half away from zero.
    const double height = 9.0 * page->GetResolution() / 72.0 * GetZoom().Numerator() / GetZoom().Denominator();
    struct CStrip {
        KV::CRect area;
        KV::CPoint start;
        int angle;
    };
    const CStrip strips[] = {
        {KV::CRect(margins.left, 0, margins.right, margins.top), KV::CPoint(margins.left, d), 3600},
        {KV::CRect(margins.right, margins.top, size.cx, margins.bottom), KV::CPoint(size.cx - d - 1, margins.top), 2700},
        {KV::CRect(margins.left, margins.bottom, margins.right, size.cy), KV::CPoint(margins.left, size.cy - 2 * d), 0},
        {KV::CRect(0, margins.top, margins.left, margins.bottom), KV::CPoint(d, margins.bottom), 900},
    };
    const UINT oldAlign = ::SetTextAlign(dc, TA_UPDATECP);
    COLORREF background = page->GetBackgroundInsideMargins() == 1 ? RGB(255, 255, 255) : page->GetBackgroundColor(dc);
    const COLORREF oldBackground = ::SetBkColor(dc, background);
    if (oldBackground == RGB(0, 0, 0)) {
        // A black background before would hide the text: white is used.
        ::SetBkColor(dc, RGB(255, 255, 255));
    }
    POINT oldPosition{};
    ::GetCurrentPositionEx(dc, &oldPosition);
    for (const CStrip& strip : strips) {
        KV::CRect area = strip.area;
        if (area.IsRectEmpty()) {
            continue;
        }
        LayoutToDeviceRect(area);
        KV::CRect startRect(strip.start.x, strip.start.y, strip.start.x, strip.start.y);
        LayoutToDeviceRect(startRect);
        LOGFONTW log{};
        log.lfHeight = -static_cast<LONG>(std::lround(height));
        log.lfWeight = FW_NORMAL;
        log.lfEscapement = strip.angle;
        log.lfOrientation = strip.angle;
        log.lfCharSet = DEFAULT_CHARSET;
        const char16_t face[] = u"Arial";
        std::copy(std::begin(face), std::end(face), log.lfFaceName);
        HFONT font = ::CreateFontIndirectW(&log);
        HGDIOBJ oldFont = ::SelectObject(dc, font);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &extent);
        const int length = std::max(area.Width(), area.Height());
        const int n = extent.cx > 0 ? length / extent.cx : 0;
        ::MoveToEx(dc, startRect.left, startRect.top, nullptr);
        const RECT clip{area.left, area.top, area.right, area.bottom};
        // The copies along the strip go out as one text: each output is
        // shaped, clipped and placed on its own, which a copy at a time would
        // repeat for every copy on every side of a printed page.
        CUnicodeString copies;
        for (int i = 0; i <= n; ++i) {
            copies += text;
        }
        ::ExtTextOutW(dc, 0, 0, ETO_CLIPPED, &clip, copies.Ptr(), static_cast<UINT>(copies.Length()), nullptr);
        ::SelectObject(dc, oldFont);
        ::DeleteObject(font);
    }
    ::MoveToEx(dc, oldPosition.x, oldPosition.y, nullptr);
    ::SetBkColor(dc, oldBackground);
    ::SetTextAlign(dc, oldAlign);
}
