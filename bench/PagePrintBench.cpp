// Printing a page to Qt's PDF printer: a page of count blocks of every kind
// drawn by the page view through the GDI layer onto a QPrinter writing a PDF
// file, beside QPdfWriter drawing the same blocks at the same places (per
// block a frame, a filled field, a line and a short text) at the same
// resolution. PagePrint prints both in turn and gives the ratios of CPU time
// ("time_ratio") and file size ("size_ratio"), goal within 3 for both, with
// the file sizes and the page's CPU time in milliseconds.
// SeriesPrint/N is a database printing run of N records from a text file
// into a form of bound entry, date, decimal and checkmark fields beside
// static texts and frames, each record printed as a page of Qt's PDF
// printer; "ms_per_record" is the CPU time of a record, goal within 20 ms.
#include "FormBenchSetting.h"
#include "PageViewBenchSetting.h"
#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/NodeNames.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "win/GdiQt.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

// The CPU time of this thread: the ratio stays the same beside other work
// on the machine, which wall time does not.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}


// What QPrinter::HighResolution gives a PDF printer.
constexpr int Resolution = 1200;

BenchSupport::CFormBenchRegistrations& setting()
{
    static BenchSupport::CFormBenchRegistrations instance;
    return instance;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

KV::CRect blockRect(int i)
{
    const int x = 20 + 110 * (i % 20);
    const int y = 20 + 140 * ((i / 20) % 20);
    return KV::CRect(x, y, x + 100, y + 60);
}

struct CPrintedPage {
    explicit CPrintedPage(int count)
    {
        form.SetOwner(&setting().owner);
        form.New();
        CFormLayout* page = form.GetPage(0);
        static const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField,
            BT_Separator, BT_Barcode, BT_Frame, BT_Picture, BT_Identifier};
        for (int i = 0; i < count; ++i) {
            page->CreateBlockInRect(kinds[i % 10], blockRect(i));
        }
        form.ResetUndoStack();
        shown.Show(page);
        QApplication::processEvents();
        scale = shown.view.CalcBaseScale(Resolution, Resolution);
        const KV::rational kept = shown.view.GetZoom();
        shown.view.SetZoom(scale);
        for (int i = 0; i < count; ++i) {
            KV::CRect r = blockRect(i);
            shown.view.LayoutToDeviceRect(r);
            blocks.emplace_back(r.left, r.top, r.Width(), r.Height());
        }
        shown.view.SetZoom(kept);
    }
    CFormFile form;
    BenchSupport::CShownPage shown;
    KV::rational scale;
    std::vector<QRect> blocks;
};

// The page printed as the print command prints it: a DC over the printer's painter.
qint64 printPage(CPrintedPage& page, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(Resolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    QPainter painter(&printer);
    HDC dc = WinQt::CreateDCOverPainter(&painter, Resolution, Resolution, DT_RASPRINTER);
    page.shown.view.DrawPage(dc, true, true, page.scale);
    ::DeleteDC(dc);
    painter.end();
    return QFileInfo(path).size();
}

qint64 writeReference(const CPrintedPage& page, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(Resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(Resolution / 8);
    const QString text = QStringLiteral("Text 12");
    QPainter painter(&writer);
    painter.setFont(font);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::white);
    for (const QRect& r : page.blocks) {
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(r.x() + 2, r.y() + r.height() / 2, r.width() - 4, r.height() / 2 - 2),
            QColor(0xE0, 0xE8, 0xFF));
        painter.drawLine(r.x() + 2, r.bottom() - 2, r.right() - 2, r.bottom() - 2);
        painter.drawText(QPoint(r.x() + 3, r.y() + Resolution / 6), text);
    }
    painter.end();
    return QFileInfo(path).size();
}

void PagePrint(benchmark::State& state)
{
    CPrintedPage page(static_cast<int>(state.range(0)));
    const QString printed = folder().filePath(QStringLiteral("printed.pdf"));
    const QString reference = folder().filePath(QStringLiteral("reference.pdf"));
    double printTime = 0;
    double referenceTime = 0;
    qint64 printSize = 0;
    qint64 referenceSize = 0;
    for (auto _ : state) {
        const auto start = threadSeconds();
        printSize = printPage(page, printed);
        const auto middle = threadSeconds();
        referenceSize = writeReference(page, reference);
        const auto end = threadSeconds();
        printTime += middle - start;
        referenceTime += end - middle;
    }
    state.counters["time_ratio"] = referenceTime > 0 ? printTime / referenceTime : 0;
    state.counters["size_ratio"] = referenceSize > 0 ? static_cast<double>(printSize) / referenceSize : 0;
    state.counters["print_ms"] = printTime * 1000 / static_cast<double>(state.iterations());
    state.counters["print_bytes"] = static_cast<double>(printSize);
    state.counters["reference_bytes"] = static_cast<double>(referenceSize);
}
BENCHMARK(PagePrint)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The kinds of the series' bound fields, with a value of each kind.
struct CSeriesField {
    int blockKind;
    int fieldType;
    const char* value;
};
constexpr CSeriesField SeriesFields[] = {
    {BT_EntryField, DFT_Text, "Name %1"},
    {BT_EntryField, DFT_Text, "Street %1"},
    {BT_EntryField, DFT_Text, "City %1"},
    {BT_EntryField, DFT_Text, "Note %1"},
    {BT_DateField, DFT_Date, "2026-12-16"},
    {BT_DateField, DFT_Date, "2025-01-31"},
    {BT_DecimalField, DFT_Decimal, "%1.25"},
    {BT_DecimalField, DFT_Decimal, "-%1"},
    {BT_Checkmark, DFT_Boolean, "1"},
    {BT_Checkmark, DFT_Boolean, "0"},
};
constexpr int SeriesFieldCount = static_cast<int>(std::size(SeriesFields));

// Prints each job as a page of one PDF file, the page drawn as the print
// command draws it.
class CPdfSeriesPrinter : public IFormPrinter {
public:
    CPdfSeriesPrinter(CPrintedPage& page, const QString& path) : page(page)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(Resolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
    }
    bool ChoosePrinter() override { return true; }
    void PrintForm(const KV::CUnicodeString&) override
    {
        if (!painter.isActive()) {
            painter.begin(&printer);
        } else {
            printer.newPage();
        }
        HDC dc = WinQt::CreateDCOverPainter(&painter, Resolution, Resolution, DT_RASPRINTER);
        page.shown.view.DrawPage(dc, true, true, page.scale);
        ::DeleteDC(dc);
        ++jobs;
    }
    void End() { painter.end(); }
    int jobs = 0;

private:
    CPrintedPage& page;
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
};

class CSeriesDocument : public IDatabasePrintDocument {
public:
    explicit CSeriesDocument(CFormFile& form) : form(form) {}
    CFormFile& GetFormFile() override { return form; }
    KV::CUnicodeString GetTitleText() const override { return u"series"; }
    bool IsModified() const override { return form.IsModified(); }
    void UpdateModified() override {}
    void InvalidateView() override {}

private:
    CFormFile& form;
};

QString seriesFieldName(int i)
{
    return QStringLiteral("Field%1").arg(i);
}

// A UTF-16 text file of the records, as the database printing reads one.
QString seriesSource(int records)
{
    QString text;
    for (int i = 0; i < SeriesFieldCount; ++i) {
        text += (i == 0 ? QString() : QStringLiteral(";")) + seriesFieldName(i);
    }
    text += QStringLiteral("\r\n");
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < SeriesFieldCount; ++i) {
            QString value = QString::fromLatin1(SeriesFields[i].value);
            if (value.contains(QStringLiteral("%1"))) {
                value = value.arg(r + 1);
            }
            text += (i == 0 ? QString() : QStringLiteral(";")) + value;
        }
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    const QString path = folder().filePath(QStringLiteral("series%1.csv").arg(records));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

void SeriesPrint(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    // The page's kinds of blocks around the bound fields.
    CPrintedPage page(40);
    CDocumentModel* model = page.form.GetDocumentModel();
    CFormLayout* layout = page.form.GetPage(0);
    for (int i = 0; i < SeriesFieldCount; ++i) {
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(SeriesFields[i].fieldType,
            KV::CUnicodeString::FromQString(seriesFieldName(i)), model->GenerateFieldId(), model);
        model->GetChildren()->Add(field.Ptr());
        const int x = 20 + 220 * (i % 10);
        const int y = 2000 + 100 * (i / 10);
        KV::CPtr<IBlock> block = layout->CreateBlockInRect(SeriesFields[i].blockKind, KV::CRect(x, y, x + 200, y + 60));
        KV::CheckCast<CShellBlock>(block)->BindToModelField(&page.form, field->GetUID());
    }
    page.form.ResetUndoStack();
    const CFillDataProfile profile{DRK_TextFile, KV::CUnicodeString::FromQString(seriesSource(records))};
    CSeriesDocument document(page.form);
    const QString output = folder().filePath(QStringLiteral("series.pdf"));
    double seconds = 0;
    int refused = 0;
    for (auto _ : state) {
        const auto start = threadSeconds();
        CPdfSeriesPrinter printer(page, output);
        CDatabasePrintReport report;
        PrintFilledForms(profile, true, document, printer, report);
        printer.End();
        seconds += threadSeconds() - start;
        refused = static_cast<int>(report.RecordsWithErrors.Size());
        if (printer.jobs != records) {
            state.SkipWithError("not every record was printed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["ms_per_record"] =
        seconds * 1000 / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * records));
    state.counters["records_refused"] = refused;
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(output).size());
}
BENCHMARK(SeriesPrint)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
