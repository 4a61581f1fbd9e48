#pragma once
// What the views need of the default printer: its resolution and the
// physical page with the offset of its printable part, in printer pixels.
// Read over Qt PrintSupport; a machine without printers has none.
#include "kv/Geometry.h"

namespace WEX {

struct CPrinterMetrics {
    // Pixels per inch across and down.
    int dpiX = 0;
    int dpiY = 0;
    // The whole sheet and the top-left corner of its printable part.
    KV::CSize physicalSize;
    KV::CPoint physicalOffset;
};

// The default printer's metrics; false when there is no default printer.
bool GetDefaultPrinterMetrics(CPrinterMetrics& metrics);

// Replaces where the metrics come from (null: the system's printers again);
// tests give a printer of their own.
using PrinterMetricsSource = bool (*)(CPrinterMetrics& metrics);
void SetPrinterMetricsSource(PrinterMetricsSource source);

} // namespace WEX
