// The default printer's metrics over Qt PrintSupport.
#include "wex/PrintContext.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace WEX {

namespace {

// Reads one resolution for both axes and turns the page layout into pixels at it; a missing
// printer, a resolution of 0 or an empty sheet gives false.
bool systemPrinterMetrics(CPrinterMetrics& metrics)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    const int resolution = printer.resolution();
    if (resolution <= 0) {
        return false;
    }
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(resolution);
    const QRect printable = layout.paintRectPixels(resolution);
    metrics.dpiX = resolution;
    metrics.dpiY = resolution;
    metrics.physicalSize = KV::CSize(full.width(), full.height());
    // The printable corner relative to the sheet's: at 600 dpi with quarter-inch margins the
    // offset is 150, 150.
    metrics.physicalOffset = KV::CPoint(printable.left() - full.left(), printable.top() - full.top());
    return full.width() > 0 && full.height() > 0;
}

PrinterMetricsSource metricsSource = nullptr;

} // namespace

bool GetDefaultPrinterMetrics(CPrinterMetrics& metrics)
{
    // Cleared first, so a failing source leaves no values of an earlier call behind.
    metrics = CPrinterMetrics();
    return metricsSource != nullptr ? metricsSource(metrics) : systemPrinterMetrics(metrics);
}

void SetPrinterMetricsSource(PrinterMetricsSource source)
{
    metricsSource = source;
}

} // namespace WEX
