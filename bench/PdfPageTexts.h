#pragma once
// What poppler reads of each page of a PDF file, page by page: a reader
// independent of the code a benchmark times, for its checks of the output.
#include <QProcess>
#include <QString>
#include <QStringList>

// pdftotext's text of each page of the file, read with the given mode
// ("-layout" or "-raw"); empty when it cannot read the file.
inline QStringList PdfPageTexts(const QString& path, const QString& mode)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {mode, path, QStringLiteral("-")});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        return {};
    }
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}
