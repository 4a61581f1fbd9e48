// Printing a page to Qt's PDF printer: a page of count blocks of every kind
// drawn by the page view through the GDI layer onto a QPrinter writing a PDF
// file, beside QPdfWriter drawing what those blocks show at the same places
// (their fills, cells with dotted borders, bars, frames and texts, see
// drawReferenceBlock) at the same resolution. PagePrint prints both in turn and gives the ratios of CPU time
// ("time_ratio") and file size ("size_ratio"), goal within 3 for both, with
// the file sizes and the page's CPU time in milliseconds.
// SeriesPrint/N is a database printing run of N records from a text file
// into a form of bound entry, date, decimal and checkmark fields beside
// static texts and frames, each record drawn as a page into one open PDF
// printer and painter: the filling and drawing alone, not what the command
// costs. SeriesPrintCommand/N/M is the command's own road through the main
// frame (RunDatabasePrint) over the same form and records: a print job per
// record through the print document, with a printer and PDF file of its own
// as the command line's direct run prints (M = 0), or every record's job
// into the one file of all records the user chose in the print dialog
// (M = 1). "ms_per_record" is the CPU time of a record; with a job per
// record (M = 0) its goal is 10 ms ("goal_ms_per_record"), within 20 ms
// otherwise. Each series is timed in turns with its reference, one QPainter
// on QPdfWriter reading the same records from the same file and writing the
// same pages (the same blocks and values at the same places, a file a
// record where the series prints a job a record): "ratio" is the series'
// CPU time over the reference's, and SeriesSummary prints the ratios of all
// series runs.
// Both series check before they time that every record prints whole, no
// value refused (SeriesPrintSetting.h), then print once untimed, and their
// reference once, and read what they printed back with pdftotext: every
// record's page shows its values and the static texts among the page's other
// blocks; they fail loudly otherwise. The last timed run's file is read back
// the same way.
#include "BenchCheck.h"
#include "LibraryBreak.h"
#include "PdfPageTexts.h"
#include "FormBenchSetting.h"
#include "PageViewBenchSetting.h"
#include "SeriesPrintSetting.h"
#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/NodeNames.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPageView.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "wex/PrintSession.h"
#include "win/GdiQt.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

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

// The page's count blocks of every kind.
void addBlocks(CFormLayout& page, int count)
{
    static const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField,
        BT_Separator, BT_Barcode, BT_Frame, BT_Picture, BT_Identifier};
    for (int i = 0; i < count; ++i) {
        page.CreateBlockInRect(kinds[i % 10], blockRect(i));
    }
}

struct CPrintedPage {
    explicit CPrintedPage(int count)
    {
        form.SetOwner(&setting().owner);
        form.New();
        CFormLayout* page = form.GetPage(0);
        addBlocks(*page, count);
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

// What each kind of block shows on the printed page, drawn as a plain
// QPainter program draws it (device pixels from the block's top-left corner
// at the page's resolution): the reference does the page's work, not less.
// The bars of a barcode: where each starts and how wide it is.
constexpr int BarcodeBars[][2] = {{220, 16}, {260, 16}, {340, 36}, {400, 16}, {480, 36}, {540, 16}, {620, 36},
    {680, 16}, {760, 36}, {820, 16}, {900, 36}, {960, 16}, {1040, 36}, {1100, 16}, {1140, 16}, {1180, 16},
    {1220, 56}, {1320, 16}, {1360, 56}, {1460, 16}, {1500, 56}, {1600, 16}, {1640, 56}, {1740, 16}, {1780, 56},
    {1880, 16}, {1920, 56}, {2020, 16}, {2060, 16}, {2100, 16}};
// An identifier's bars: start, width, height.
constexpr int IdentifierBars[][3] = {{176, 12, 400}, {208, 12, 400}, {272, 28, 320}, {320, 12, 320},
    {384, 28, 320}, {432, 12, 320}, {496, 28, 320}, {544, 12, 320}, {608, 28, 320}, {656, 12, 320},
    {720, 28, 320}, {768, 12, 320}, {832, 28, 320}, {880, 12, 320}, {912, 12, 400}, {944, 12, 400},
    {976, 44, 320}, {1056, 12, 320}, {1088, 44, 320}, {1168, 12, 320}, {1200, 44, 320}, {1280, 12, 320},
    {1312, 44, 320}, {1392, 12, 320}, {1424, 44, 320}, {1504, 12, 320}, {1536, 44, 320}, {1616, 12, 320},
    {1648, 12, 400}, {1680, 12, 400}};
// The cells of an identifier's digits, and those of its letters.
constexpr int DigitCells[] = {64, 224, 336, 448, 560, 672, 784, 976, 1088, 1200, 1312, 1424, 1536};
constexpr int LetterCells[] = {288, 584, 880, 1176, 1472};

struct CReferenceFonts {
    QFont label;
    QFont cell;
    QFont digit;
    QFont letter;
};

QFont pixelFont(const char* family, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

// A field's cell with its dotted border: four dots along the top and the
// bottom, three more down each side.
void drawDottedCell(QPainter& painter, const QRect& cell)
{
    painter.fillRect(cell, Qt::white);
    QPen pen(Qt::black, 8);
    pen.setCapStyle(Qt::RoundCap);
    const double across = cell.width() / 3.0;
    const double down = cell.height() / 4.0;
    pen.setDashPattern({0.18, (across - 1.42) / 8});
    painter.setPen(pen);
    painter.drawLine(QPointF(cell.left(), cell.top()), QPointF(cell.right() + across / 2, cell.top()));
    painter.drawLine(QPointF(cell.left(), cell.bottom()), QPointF(cell.right() + across / 2, cell.bottom()));
    pen.setDashPattern({0.18, (down - 1.42) / 8});
    painter.setPen(pen);
    painter.drawLine(QPointF(cell.left(), cell.top() + down), QPointF(cell.left(), cell.bottom() - down / 2));
    painter.drawLine(QPointF(cell.right(), cell.top() + down), QPointF(cell.right(), cell.bottom() - down / 2));
}

void drawReferenceBlock(QPainter& painter, const CReferenceFonts& fonts, int kind, QPoint at, int pageWidth)
{
    auto rect = [&](int x, int y, int w, int h) { return QRect(at.x() + x, at.y() + y, w, h); };
    auto point = [&](int x, int y) { return QPoint(at.x() + x, at.y() + y); };
    switch (kind) {
    case 0: // a static text, cut at twice its box
    case 1: { // a checkmark's box and its label
        painter.fillRect(rect(0, 0, 400, 240), Qt::white);
        const int label = kind == 0 ? 0 : 312;
        if (kind == 1) {
            painter.fillRect(rect(20, 48, 148, 148), Qt::white);
            for (const QRect& side : {rect(0, 28, 188, 20), rect(0, 196, 188, 20), rect(0, 48, 20, 148),
                     rect(168, 48, 20, 148)}) {
                painter.fillRect(side, Qt::black);
            }
        }
        painter.save();
        painter.setClipRect(rect(label, 0, kind == 0 ? 800 : 936, 240));
        painter.setPen(Qt::black);
        painter.setFont(fonts.label);
        painter.drawText(point(label, 175), kind == 0 ? QStringLiteral("Static text") : QStringLiteral("Checkmark"));
        painter.restore();
        break;
    }
    case 2: // an entry field of one cell
    case 3: // a date field: ten cells, the separators' without borders, a pale pattern
    case 4: { // a decimal field: four cells, the point in the second
        const int cells = kind == 2 ? 1 : kind == 3 ? 10 : 4;
        painter.fillRect(rect(0, 0, cells == 1 ? 400 : 56 + 244 * cells, 372), Qt::white);
        for (int k = 0; k < cells; ++k) {
            const QRect cell = rect(56 + 244 * k, 68, 188, 236);
            if ((kind == 3 && (k == 2 || k == 5)) || (kind == 4 && k == 1)) {
                painter.fillRect(cell, Qt::white);
            } else {
                drawDottedCell(painter, cell);
            }
        }
        painter.setFont(fonts.cell);
        if (kind == 3) {
            painter.setPen(Qt::white);
            const QString pattern = QStringLiteral("DD.MM.YYYY");
            for (int k = 0; k < cells; ++k) {
                if (k != 2 && k != 5) {
                    painter.drawText(point(56 + 244 * k, 246), pattern.mid(k, 1));
                }
            }
        } else if (kind == 4) {
            painter.setPen(Qt::black);
            painter.drawText(point(300, 246), QStringLiteral("."));
        }
        break;
    }
    case 5: // a separator: a bar in a frame
        painter.fillRect(rect(0, 0, 400, 240), Qt::white);
        for (const QRect& part :
            {rect(1, 1, 398, 22), rect(0, 0, 400, 1), rect(0, 23, 400, 1), rect(0, 1, 1, 22), rect(399, 1, 1, 22)}) {
            painter.fillRect(part, Qt::black);
        }
        break;
    case 6: // a barcode's bars
        painter.fillRect(rect(0, 0, 2340, 720), Qt::white);
        for (const auto& bar : BarcodeBars) {
            painter.fillRect(rect(bar[0], 60, bar[1], 600), Qt::black);
        }
        break;
    case 7: { // a frame of a wide line
        painter.fillRect(rect(0, 0, 400, 240), Qt::white);
        QPen pen(Qt::black, 24);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect(0, 0, 400, 240));
        break;
    }
    case 8: // an empty picture
        painter.fillRect(rect(0, 0, 400, 240), Qt::white);
        break;
    default: { // an identifier: bars, its digits and its letters on white cells, kept on the page
        at.setX(std::min(at.x(), pageWidth - 1808));
        painter.fillRect(rect(0, 0, 1808, 480), Qt::white);
        painter.save();
        painter.setClipRect(rect(0, 0, 1808, 480));
        for (const auto& bar : IdentifierBars) {
            painter.fillRect(rect(bar[0], 16, bar[1], bar[2]), Qt::black);
        }
        painter.fillRect(rect(287, 111, 1298, 130), Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(fonts.digit);
        for (const int x : DigitCells) {
            painter.fillRect(rect(x, 352, 112, 128), Qt::white);
            painter.drawText(point(x + 21, 468), QStringLiteral("0"));
        }
        painter.setFont(fonts.letter);
        const QString letters = QStringLiteral("DRAFT");
        for (int k = 0; k < 5; ++k) {
            painter.fillRect(rect(LetterCells[k], 112, 112, 128), Qt::white);
            painter.drawText(point(LetterCells[k] + 15, 216), letters.mid(k, 1));
        }
        painter.restore();
        break;
    }
    }
}

qint64 writeReference(const CPrintedPage& page, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(Resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    const CReferenceFonts fonts{pixelFont("Liberation Serif", 200), pixelFont("Liberation Sans", 183),
        pixelFont("Liberation Sans", 128), pixelFont("Liberation Sans", 115)};
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::white);
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
        drawReferenceBlock(painter, fonts, static_cast<int>(i % 10), page.blocks[i].topLeft(), writer.width());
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
    // Both sides write a PDF file, or there is nothing to time.
    for (const auto& [path, size] : {std::pair{printed, printPage(page, printed)},
             std::pair{reference, writeReference(page, reference)}}) {
        QFile file(path);
        if (size <= 0 || !file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF-")) {
            BenchCheck::Fail(state, "no PDF file was written at " + path.toStdString());
            return;
        }
    }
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

// What bench/check-breaks needs of a series that does not do its work:
// VELMORA_BENCH_BREAK=values prints from a source whose records hold no
// values (the fields stay empty), =page prints pages without drawing them,
// =reference leaves the values out of the reference's pages.
QByteArray breakMode()
{
    return qgetenv("VELMORA_BENCH_BREAK");
}

// The source the printing run reads: the records' source, or under the break
// "values" one of as many records, each without values.
QString printedSource(const QString& source, int records)
{
    if (breakMode() != "values") {
        return source;
    }
    const QString empty = source + QStringLiteral(".empty.csv");
    QString text = BenchSupport::SeriesSourceText(0);
    for (int r = 0; r < records; ++r) {
        text += QString(BenchSupport::SeriesFieldCount - 1, QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    BenchSupport::WriteSeriesSource(empty, text);
    return empty;
}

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
        if (breakMode() != "page") {
            HDC dc = WinQt::CreateDCOverPainter(&painter, Resolution, Resolution, DT_RASPRINTER);
            page.shown.view.DrawPage(dc, true, true, page.scale);
            ::DeleteDC(dc);
        }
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

// What poppler reads of each page of a PDF file (pdftotext), page by page.
QStringList printedPages(const QString& path)
{
    return PdfPageTexts(path, QStringLiteral("-raw"));
}

// The series' blocks of every kind around its bound fields.
constexpr int SeriesBlockCount = 40;

// Empty when the printed pages, from first to last, show the records' values
// from the given one on (the texts of the entry fields, the digits of the
// dates and decimals, spaces left out, as each value is set in cells) and the
// page's blocks around them (the texts of its static texts, one in ten), else
// what is wrong: a series that sets no values, never draws its page or draws
// its fields alone fails here.
std::string checkPrintedRecords(const QStringList& pages, int firstRecord, int records)
{
    if (pages.size() != records) {
        return "the printed file has " + std::to_string(pages.size()) + " pages, not " + std::to_string(records);
    }
    for (int r = 0; r < records; ++r) {
        QString page = pages[r];
        page.remove(QRegularExpression(QStringLiteral("\\s")));
        if (const qsizetype texts = page.count(QStringLiteral("Statictext")); texts != SeriesBlockCount / 10) {
            return "record " + std::to_string(firstRecord + r + 1) + " was printed with " + std::to_string(texts) +
                " of the page's " + std::to_string(SeriesBlockCount / 10) + " static texts";
        }
        for (const BenchSupport::CSeriesField& field : BenchSupport::SeriesFields) {
            if (field.blockKind == BT_Checkmark) {
                continue;
            }
            QString value = QString::fromLatin1(field.value);
            if (value.contains(QStringLiteral("%1"))) {
                value = value.arg(firstRecord + r + 1);
            }
            value.remove(QRegularExpression(QStringLiteral("[\\s.,-]")));
            QString shown = page;
            shown.remove(QRegularExpression(QStringLiteral("[.,-]")));
            if (!shown.contains(value)) {
                return "record " + std::to_string(firstRecord + r + 1) + " was not printed with its value " +
                    value.toStdString() + " (" + pages[r].simplified().left(200).toStdString() + ")";
            }
        }
    }
    return {};
}

// A UTF-16 text file of the records, as the database printing reads one.
QString seriesSource(int records)
{
    const QString path = folder().filePath(QStringLiteral("series%1.csv").arg(records));
    BenchSupport::WriteSeriesSource(path, BenchSupport::SeriesSourceText(records));
    return path;
}

// The reference of a series: one QPainter writing the same records' pages to
// PDF through QPdfWriter, as a plain Qt program would print them. It reads the
// same text file of records and draws on each page what the series' page
// shows at the same places: its blocks of every kind as the page's reference
// draws them, each bound field's dotted cells with the record's value set a
// character a cell (a decimal with its two places, to the right), and each
// checkmark's box, crossed where the record says 1, with its label.
struct CSeriesReference {
    CSeriesReference(CPrintedPage& page, const std::vector<KV::CRect>& fieldRects) : blocks(page.blocks)
    {
        const KV::rational kept = page.shown.view.GetZoom();
        page.shown.view.SetZoom(page.scale);
        for (KV::CRect r : fieldRects) {
            page.shown.view.LayoutToDeviceRect(r);
            fields.emplace_back(r.left, r.top, r.Width(), r.Height());
        }
        page.shown.view.SetZoom(kept);
    }
    std::vector<QRect> blocks;
    std::vector<QRect> fields;
};

// The records of a UTF-16 text file as database printing reads it: a header
// line, then a line a record of values parted by ";".
std::vector<QStringList> readSeriesRecords(const QString& path)
{
    std::vector<QStringList> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE")) {
        return records;
    }
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        records.push_back(lines[i].split(QLatin1Char(';')));
    }
    return records;
}

void drawSeriesRecord(QPainter& painter, const CReferenceFonts& fonts, const CSeriesReference& reference,
    const QStringList& values, QSize pageSize)
{
    painter.fillRect(QRect(QPoint(0, 0), pageSize), Qt::white);
    for (std::size_t i = 0; i < reference.blocks.size(); ++i) {
        drawReferenceBlock(painter, fonts, static_cast<int>(i % 10), reference.blocks[i].topLeft(), pageSize.width());
    }
    // VELMORA_BENCH_BREAK=reference: pages without the records' values, as a
    // reference that skips part of the work would draw them.
    const bool withValues = breakMode() != "reference";
    for (int f = 0; f < BenchSupport::SeriesFieldCount; ++f) {
        const BenchSupport::CSeriesField& field = BenchSupport::SeriesFields[f];
        const QRect& r = reference.fields[static_cast<std::size_t>(f)];
        QString value = withValues && f < values.size() ? values[f] : QString();
        // A decimal field shows its two places.
        if (field.blockKind == BT_DecimalField && !value.isEmpty()) {
            value = QString::number(value.toDouble(), 'f', 2);
        }
        if (field.blockKind == BT_Checkmark) {
            const QRect box(r.x(), r.y(), r.height(), r.height());
            painter.setPen(QPen(Qt::black, 20));
            painter.setBrush(Qt::white);
            painter.drawRect(box);
            if (value == QStringLiteral("1")) {
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
            }
            painter.setFont(fonts.label);
            painter.drawText(QPoint(box.right() + box.width() / 2, box.bottom()), QStringLiteral("Checkmark"));
            continue;
        }
        const int cellWidth = r.width() / field.cells;
        for (int k = 0; k < field.cells; ++k) {
            drawDottedCell(painter, QRect(r.x() + k * cellWidth, r.y(), cellWidth, r.height()));
        }
        painter.setPen(Qt::black);
        painter.setFont(fonts.cell);
        const qsizetype first = field.blockKind == BT_DecimalField ? field.cells - value.size() : 0;
        for (qsizetype k = 0; k < value.size() && first + k < field.cells; ++k) {
            const int x = r.x() + static_cast<int>(first + k) * cellWidth + cellWidth / 4;
            painter.drawText(QPoint(x, r.bottom() - r.height() / 5), value.mid(k, 1));
        }
    }
}

// Prints the records of the source as the series does: every record a page
// of one PDF file, or (filePerRecord) a file of its own, the file of record r
// named by path(r). Gives the number of records printed.
int writeSeriesReference(const CSeriesReference& reference, const QString& source,
    const std::function<QString(int)>& path, bool filePerRecord)
{
    const std::vector<QStringList> records = readSeriesRecords(source);
    const CReferenceFonts fonts{pixelFont("Liberation Serif", 200), pixelFont("Liberation Sans", 183),
        pixelFont("Liberation Sans", 128), pixelFont("Liberation Sans", 115)};
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (writer == nullptr || filePerRecord) {
            if (painter.isActive()) {
                painter.end();
            }
            writer = std::make_unique<QPdfWriter>(path(static_cast<int>(r)));
            writer->setResolution(Resolution);
            writer->setPageSize(QPageSize(QPageSize::A4));
            writer->setPageMargins(QMarginsF());
            painter.begin(writer.get());
        } else {
            writer->newPage();
        }
        drawSeriesRecord(painter, fonts, reference, records[r], QSize(writer->width(), writer->height()));
    }
    if (painter.isActive()) {
        painter.end();
    }
    return static_cast<int>(records.size());
}

// Prints the reference once, untimed, into files of its own and reads them
// back: empty when every record's page shows its values, else what is wrong.
std::string checkSeriesReference(const CSeriesReference& reference, const QString& source, int records,
    bool filePerRecord)
{
    const auto path = [](int record) { return folder().filePath(QStringLiteral("reference-%1.pdf").arg(record)); };
    const int printed = writeSeriesReference(reference, source, path, filePerRecord);
    if (printed != records) {
        return "the reference printed " + std::to_string(printed) + " of " + std::to_string(records) + " records";
    }
    std::string fault;
    if (!filePerRecord) {
        fault = checkPrintedRecords(printedPages(path(0)), 0, records);
    }
    for (int r = 0; filePerRecord && r < records && fault.empty(); ++r) {
        fault = checkPrintedRecords(printedPages(path(r)), r, 1);
    }
    return fault.empty() ? fault : "the reference: " + fault;
}

// The ratios of the series' runs to their reference, by run, for SeriesSummary.
std::map<std::string, double>& seriesRatios()
{
    static std::map<std::string, double> measured;
    return measured;
}

// The counters of a series' run: its processor time a record, its
// reference's, and their ratio, kept for SeriesSummary under the key.
void setSeriesCounters(benchmark::State& state, int records, double seconds, double referenceSeconds,
    const std::string& key)
{
    const double runs = static_cast<double>(std::max<std::int64_t>(1, state.iterations() * records));
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["ms_per_record"] = seconds * 1000 / runs;
    state.counters["reference_ms_per_record"] = referenceSeconds * 1000 / runs;
    seriesRatios()[key] = referenceSeconds > 0 ? seconds / referenceSeconds : 0;
    state.counters["ratio"] = seriesRatios()[key];
}

void SeriesPrint(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    // The page's kinds of blocks around the bound fields.
    CPrintedPage page(SeriesBlockCount);
    const CSeriesReference reference(page, BenchSupport::AddSeriesFields(page.form));
    page.form.ResetUndoStack();
    const QString source = seriesSource(records);
    // Every record prints whole, or there is nothing to time.
    if (const std::string fault = BenchSupport::CheckSeriesPrintsWhole(page.form, source, records); !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    const QString printed = printedSource(source, records);
    const CFillDataProfile profile{DRK_TextFile, KV::CUnicodeString::FromQString(printed)};
    CSeriesDocument document(page.form);
    const QString output = folder().filePath(QStringLiteral("series.pdf"));
    // One run untimed, its file read back: every record printed with its values.
    {
        CPdfSeriesPrinter printer(page, output);
        CDatabasePrintReport report;
        PrintFilledForms(profile, true, document, printer, report);
        printer.End();
        std::string fault = checkPrintedRecords(printedPages(output), 0, records);
        if (fault.empty()) {
            fault = checkSeriesReference(reference, printed, records, false);
        }
        if (!fault.empty()) {
            BenchCheck::Fail(state, fault);
            return;
        }
    }
    const QString referenceOutput = folder().filePath(QStringLiteral("series-reference.pdf"));
    const auto referencePath = [&](int) { return referenceOutput; };
    double seconds = 0;
    double referenceSeconds = 0;
    // The series and its reference in turns within every iteration, so that
    // a change of the machine's load weighs on both alike.
    for (auto _ : state) {
        const auto start = threadSeconds();
        CPdfSeriesPrinter printer(page, output);
        CDatabasePrintReport report;
        PrintFilledForms(profile, true, document, printer, report);
        printer.End();
        const auto middle = threadSeconds();
        const int referenceRecords = writeSeriesReference(reference, printed, referencePath, false);
        referenceSeconds += threadSeconds() - middle;
        seconds += middle - start;
        if (printer.jobs != records || !report.RecordsWithErrors.IsEmpty() || referenceRecords != records) {
            BenchCheck::Fail(state, "not every record was printed whole");
            break;
        }
    }
    // The last timed run's file, read back as the first one's.
    if (const std::string fault = checkPrintedRecords(printedPages(output), 0, records); !fault.empty()) {
        BenchCheck::Fail(state, "the last timed run: " + fault);
        return;
    }
    setSeriesCounters(state, records, seconds, referenceSeconds, "run/" + std::to_string(records));
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(output).size());
}
BENCHMARK(SeriesPrint)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The user of the command's runs: keeps the warnings, answers the question
// of a file per record with No (the one file of all records).
class CSeriesUser : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString&) override { ++warnings; }
    int ShowMessageBox(const KV::CUnicodeString&, unsigned) override { return IDNO; }
    int warnings = 0;
};

// The main frame over the series' form, with the program's registrations
// the frame needs beside the form's.
struct CSeriesFrame {
    CSeriesFrame()
    {
        setting();
        static const bool registered = [] {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder().filePath(QStringLiteral("config"))));
            RegisterShellPageViewSettings();
            Image::RegisterImageLibrary();
            return true;
        }();
        (void)registered;
        RegisterUserMessages(&user);
        frame.Create();
        doc.AttachFrame(frame);
        doc.NewForm();
        addBlocks(*doc.GetForm().GetPage(0), SeriesBlockCount);
        fieldRects = BenchSupport::AddSeriesFields(doc.GetForm());
        doc.ResetUndo();
        doc.SelectPage(0, true);
        QApplication::processEvents();
    }
    ~CSeriesFrame()
    {
        doc.CloseForm();
        WEX::SetPrintDialogRunner(nullptr);
        WEX::SetPrinterFactory(nullptr);
        RegisterUserMessages(nullptr);
    }
    CSeriesUser user;
    std::vector<KV::CRect> fieldRects;
    // The frame goes before the document: its tabs stop listening to the
    // document's form as they close.
    CVelmoraDoc doc;
    CMainFrame frame;
};

void SeriesPrintCommand(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const bool oneFile = state.range(1) != 0;
    CSeriesFrame series;
    const QString source = seriesSource(records);
    // Every record prints whole, or there is nothing to time.
    if (const std::string fault = BenchSupport::CheckSeriesPrintsWhole(series.doc.GetForm(), source, records);
        !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    const QString printed = printedSource(source, records);
    const CFillDataProfile profile{DRK_TextFile, KV::CUnicodeString::FromQString(printed)};
    // The reference's page: the same blocks at the same places on a page of
    // the same size and resolution.
    CPrintedPage referencePage(SeriesBlockCount);
    const CSeriesReference reference(referencePage, series.fieldRects);
    const QString output = folder().filePath(oneFile ? QStringLiteral("all.pdf") : QStringLiteral("record.pdf"));
    int printers = 0;
    // In the checked run, each job's own file (record-N.pdf) where a job
    // has a printer of its own.
    bool checking = true;
    const auto jobFile = [&](int job) {
        return checking ? folder().filePath(QStringLiteral("record-%1.pdf").arg(job)) : output;
    };
    if (oneFile) {
        // No printer installed: the dialog runs over Qt's PDF printer and
        // the user names the file.
        WEX::SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
        WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter& printer) {
            printer.setOutputFileName(output);
            return true;
        });
    } else {
        // A printer per job, writing a PDF file as a printer stands in.
        WEX::SetPrinterFactory([&] {
            ++printers;
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(jobFile(printers - 1));
            return printer;
        });
    }
    // One run untimed, its files read back: every record printed with its values.
    series.frame.RunDatabasePrint(profile, !oneFile);
    std::string fault;
    if (oneFile) {
        fault = checkPrintedRecords(printedPages(output), 0, records);
    } else if (printers != records) {
        fault = std::to_string(printers) + " print jobs for " + std::to_string(records) + " records";
    } else {
        for (int r = 0; r < records && fault.empty(); ++r) {
            fault = checkPrintedRecords(printedPages(jobFile(r)), r, 1);
        }
    }
    if (fault.empty()) {
        fault = checkSeriesReference(reference, printed, records, !oneFile);
    }
    if (!fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    checking = false;
    // The reference writes as the command does: a file a record with a job
    // per record, else one file of all records.
    const QString referenceOutput = folder().filePath(QStringLiteral("command-reference.pdf"));
    const auto referencePath = [&](int) { return referenceOutput; };
    double seconds = 0;
    double referenceSeconds = 0;
    // The command and its reference in turns within every iteration, so
    // that a change of the machine's load weighs on both alike.
    for (auto _ : state) {
        printers = 0;
        const auto start = threadSeconds();
        series.frame.RunDatabasePrint(profile, !oneFile);
        const auto middle = threadSeconds();
        const int referenceRecords = writeSeriesReference(reference, printed, referencePath, !oneFile);
        referenceSeconds += threadSeconds() - middle;
        seconds += middle - start;
        // A refused value is reported in a warning.
        if ((oneFile ? !QFileInfo::exists(output) : printers != records) || series.user.warnings != 0 ||
            referenceRecords != records) {
            BenchCheck::Fail(state, "not every record was printed whole");
            break;
        }
    }
    // The last timed run's file: every record's page, or with a job a record
    // the last record's, written over the others.
    if (const std::string fault = oneFile ? checkPrintedRecords(printedPages(output), 0, records)
                                          : checkPrintedRecords(printedPages(output), records - 1, 1);
        !fault.empty()) {
        BenchCheck::Fail(state, "the last timed run: " + fault);
        return;
    }
    setSeriesCounters(state, records, seconds, referenceSeconds,
        (oneFile ? "one-file/" : "job-per-record/") + std::to_string(records));
    state.counters["goal_ms_per_record"] = oneFile ? 20 : 10;
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(output).size());
}
BENCHMARK(SeriesPrintCommand)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);

// The ratios of the series' runs to their references (run them together,
// e.g. --benchmark_filter=Series: a run left out prints 0).
void SeriesSummary(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(seriesRatios().size());
    }
    auto& ratios = seriesRatios();
    std::printf("database series printing / one QPainter writing the same records' pages to PDF (processor time a "
                "record): the command with a print job a record %.2f at 10 records, %.2f at 100; with all records "
                "in one file %.2f and %.2f; the printing run alone into one open printer %.2f and %.2f\n",
        ratios["job-per-record/10"], ratios["job-per-record/100"], ratios["one-file/10"], ratios["one-file/100"],
        ratios["run/10"], ratios["run/100"]);
}
BENCHMARK(SeriesSummary)->Iterations(1);

} // namespace
