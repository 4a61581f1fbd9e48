#pragma once
// PDF files made by other tools, for the import's tests: one Letter page that
// Qt's QPdfWriter writes (Latin, Cyrillic and Japanese text in DejaVu Sans and
// IPAGothic in two sizes, a framed box and two lines) and the same page
// rewritten by `pdftocairo -pdf` (poppler-utils). The fixture also tells what
// Qt was asked to draw and where, so tests can compare the import's results
// with it. Made once per test program, in a temporary folder.
//
//   const ImportTestFixtures::COtherToolsPage& page = ImportTestFixtures::OtherToolsPage();
//   page.QtFile, page.CairoFile          the two files
//   page.Texts[i].Baseline, .PointSize   where and how big Qt drew each text
//   page.ToPdf(point)                    Qt's top-left points to PDF's bottom-left points
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace ImportTestFixtures {

// One text Qt drew. Places are in points from the page's top left, as Qt
// draws (y down); COtherToolsPage::ToPdf turns them into PDF user space.
struct COtherToolsText {
    QString Text;
    QString Family;
    double PointSize = 0;
    QPointF Baseline; // the left end of the text's baseline
    double Advance = 0; // the text's width as Qt measured it
    double Ascent = 0, Descent = 0; // the font's, as Qt measured them (both positive)
    // The text's box: from the ascent above the baseline to the descent below.
    QRectF Box() const { return QRectF(Baseline.x(), Baseline.y() - Ascent, Advance, Ascent + Descent); }
};

// One straight line Qt stroked, from top-left points.
struct COtherToolsLine {
    QPointF From, To;
    double Width = 0;
};

struct COtherToolsPage {
    QString QtFile; // written by QPdfWriter
    QString CairoFile; // QtFile rewritten by `pdftocairo -pdf`
    QSizeF Size; // the page, in points (Letter portrait: 612 x 792)
    std::vector<COtherToolsText> Texts; // in the order Qt drew them, top to bottom
    QRectF Frame; // the framed box: stroked, not filled
    double FrameWidth = 0;
    std::vector<COtherToolsLine> Lines;

    // A point of Qt's (top left, y down) in PDF user space (bottom left, y up).
    QPointF ToPdf(const QPointF& point) const { return QPointF(point.x(), Size.height() - point.y()); }
    QRectF ToPdf(const QRectF& rect) const
    {
        return QRectF(QPointF(rect.left(), Size.height() - rect.bottom()), QPointF(rect.right(), Size.height() - rect.top()));
    }
};

// Qt's fonts need a GUI application; the tests' main makes none. Reachable
// for the whole run: the process ends with it.
inline void EnsureOtherToolsGuiApplication()
{
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "ImportTest";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

namespace OtherToolsDetail {

inline void WriteQtPage(COtherToolsPage& page)
{
    EnsureOtherToolsGuiApplication();
    page.Size = QSizeF(612, 792);
    page.Frame = QRectF(72, 110, 320, 90);
    page.FrameWidth = 1;
    page.Lines = {{QPointF(72, 240), QPointF(540, 240), 1}, {QPointF(72, 300), QPointF(540, 300), 2}};
    const struct {
        const char* text;
        const char* family;
        double size;
        QPointF baseline;
    } drawn[] = {
        {"Order Form", "DejaVu Sans", 18, QPointF(72, 90)},
        {"Name: Anna Smith", "DejaVu Sans", 10, QPointF(84, 135)},
        {"\xD0\x90\xD0\xB4\xD1\x80\xD0\xB5\xD1\x81: \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "DejaVu Sans",
            10, QPointF(84, 160)}, // "Адрес: Москва"
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", "IPAGothic",
            10, QPointF(84, 185)}, // "日本語のテキスト"
        {"Signature", "DejaVu Sans", 18, QPointF(72, 280)},
        {"\xE7\xBD\xB2\xE5\x90\x8D", "IPAGothic", 18, QPointF(200, 280)}, // "署名"
    };
    QPdfWriter writer(page.QtFile);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One device unit is one point, so Qt's places are the PDF's.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, page.FrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(page.Frame);
    for (const COtherToolsLine& line : page.Lines) {
        painter.setPen(QPen(Qt::black, line.Width));
        painter.drawLine(line.From, line.To);
    }
    painter.setPen(Qt::black);
    for (const auto& d : drawn) {
        QFont font{QString::fromLatin1(d.family)};
        font.setPointSizeF(d.size);
        painter.setFont(font);
        const QString text = QString::fromUtf8(d.text);
        painter.drawText(d.baseline, text);
        const QFontMetricsF metrics(font, &writer);
        page.Texts.push_back({text, QString::fromLatin1(d.family), d.size, d.baseline, metrics.horizontalAdvance(text),
            metrics.ascent(), metrics.descent()});
    }
    painter.end();
}

inline void RewriteWithCairo(const COtherToolsPage& page)
{
    QProcess cairo;
    cairo.start(QStringLiteral("pdftocairo"), {QStringLiteral("-pdf"), page.QtFile, page.CairoFile});
    ASSERT_TRUE(cairo.waitForFinished(30000)) << "pdftocairo did not run; is poppler-utils installed?";
    ASSERT_EQ(cairo.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(cairo.exitCode(), 0) << cairo.readAllStandardError().toStdString();
}

} // namespace OtherToolsDetail

// The page, made on first use.
inline const COtherToolsPage& OtherToolsPage()
{
    static QTemporaryDir dir;
    static COtherToolsPage page = [] {
        COtherToolsPage made;
        made.QtFile = dir.filePath(QStringLiteral("qt-page.pdf"));
        made.CairoFile = dir.filePath(QStringLiteral("cairo-page.pdf"));
        OtherToolsDetail::WriteQtPage(made);
        OtherToolsDetail::RewriteWithCairo(made);
        return made;
    }();
    return page;
}

// What `pdftotext -raw` reads from a file, as UTF-8 text.
inline QString PdfToTextRaw(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(30000)) << "pdftotext did not run; is poppler-utils installed?";
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace ImportTestFixtures
