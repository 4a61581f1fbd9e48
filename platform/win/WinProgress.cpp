// The "msctls_progress32" class: a progress bar over QProgressBar with a
// 32-bit range (PBM_SETRANGE32), so that long operations of more than 65535
// steps show their true position.
#include "WindowPrivate.h"

#include <QProgressBar>

#include <algorithm>

namespace {

// Implements the progress bar window class by turning its messages into calls on a QProgressBar.
// ProgressClass supplies the procedure together with the functions that create and prepare the
// widget. The widget itself holds the range and position, so nothing else has to be kept in step.
// Messages not handled here, or sent to a window without such a widget, go to DefWindowProcW.
QProgressBar* barOf(HWND window)
{
    return qobject_cast<QProgressBar*>(WinQt::WidgetOf(window));
}

LRESULT progressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    QProgressBar* bar = barOf(window);
    if (bar == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case PBM_SETRANGE32: {
        // Read before the range changes. Each limit is packed into 16 bits, so 70000 comes back as
        // 4464; PBM_GETRANGE gives the limits whole.
        const LRESULT previous = MAKELPARAM(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        const int low = static_cast<int>(static_cast<INT_PTR>(wParam));
        const int high = static_cast<int>(lParam);
        // An upper limit below the lower one is raised to it, as std::clamp needs ordered bounds.
        bar->setRange(low, std::max(low, high));
        bar->setValue(std::clamp(bar->value(), bar->minimum(), bar->maximum()));
        return previous;
    }
    case PBM_GETRANGE:
        if (lParam != 0) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = bar->minimum();
            range->iHigh = bar->maximum();
        }
        return wParam != 0 ? bar->minimum() : bar->maximum();
    case PBM_SETPOS: {
        const int previous = bar->value();
        // QProgressBar ignores a value outside its range, so without the clamp an overshoot would
        // leave the bar where it was.
        bar->setValue(std::clamp(static_cast<int>(static_cast<INT_PTR>(wParam)), bar->minimum(), bar->maximum()));
        return previous;
    }
    case PBM_GETPOS:
        return bar->value();
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeProgress(const CREATESTRUCTW&, QWidget* parent)
{
    return new QProgressBar(parent);
}

void attachProgress(HWND, QWidget* widget)
{
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        // A new QProgressBar stands at -1, which PBM_GETPOS would otherwise report.
        bar->setValue(0);
    }
}

} // namespace

namespace WinWnd {

CWindowClass ProgressClass()
{
    CWindowClass progress;
    progress.name = PROGRESS_CLASSW;
    progress.procedure = progressProcedure;
    progress.make = makeProgress;
    progress.attach = attachProgress;
    return progress;
}

} // namespace WinWnd
