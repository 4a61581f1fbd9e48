#pragma once
// What the cells of an entry field show on a page of a PDF file, as pdftotext
// places its words: one character a cell, "_" for an empty cell. A word of
// several characters is shared evenly over its width. The page is printed
// from the paper's edge, so the field's cells in page dots give the places.
#include "../../support/ToolRun.h"

#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Layout.h"

#include <QRegularExpression>
#include <QString>

inline QString PrintedCells(const QString& pdf, int page, const CEntryFieldBaseBlock* field)
{
    const QString html = QString::fromUtf8(testsupport::RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), pdf, QStringLiteral("-")})
                                               .output);
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    KV::CArray<KV::CRect> cells;
    field->GetRowCellRects(cells, 0);
    // Page dots to points; a cell takes what lies within half a gap of it.
    const double points = 72.0 / field->GetLayout()->GetResolution();
    const double margin = field->GetCellGap() * points / 2;
    QString shown(cells.Size(), u'_');
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString text = match.captured(5);
        const double left = match.captured(1).toDouble();
        const double right = match.captured(3).toDouble();
        const double middle = (match.captured(2).toDouble() + match.captured(4).toDouble()) / 2;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const double x = left + (static_cast<double>(k) + 0.5) * (right - left) / static_cast<double>(text.size());
            for (int i = 0; i < cells.Size(); ++i) {
                const KV::CRect& cell = cells[i];
                if (x >= cell.left * points - margin && x <= cell.right * points + margin &&
                    middle >= cell.top * points - margin && middle <= cell.bottom * points + margin) {
                    shown[i] = text[k];
                }
            }
        }
    }
    return shown;
}
