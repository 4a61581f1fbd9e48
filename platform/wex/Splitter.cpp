// Splitter windows over QSplitter.
#include "Splitter.h"

#include "win/WinQtWindows.h"

#include <QSplitter>
#include <QStringList>

#include <algorithm>

namespace WEX {

namespace {

// Keeps two panes in a QSplitter made through a registered window class, and finds that widget
// again from the window handle on each use. The pane handles and the active and maximized indexes
// live in the object. The lengths live in the QSplitter, except while one pane is maximized, when
// remembered holds them; Maximize, Restore and the two layout methods all follow that switch. The
// panes should be set before their limits or the first size, which act on widgets already in
// place.
constexpr const char16_t* SplitterClass = u"WexSplitterWindow";

QWidget* makeSplitter(const CREATESTRUCTW&, QWidget* parent)
{
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    // Without this a drag could close a pane to 0 in spite of the minimum widths of SetPaneLimits.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(4);
    return splitter;
}

// Null when the widget is missing or is no QSplitter, which the callers take as nothing to do.
QSplitter* splitterOf(HWND window)
{
    return qobject_cast<QSplitter*>(WinQt::WidgetOf(window));
}

} // namespace

bool CSplitterWindow::CreateSplitter(HWND parent, const RECT& rect, DWORD style, UINT id)
{
    WinQt::RegisterWidgetClass(SplitterClass, ::DefWindowProcW, makeSplitter);
    return CreateEx(0, SplitterClass, u"", style | WS_CHILD, rect, parent, id);
}

void CSplitterWindow::MakeSplitter(int orientation)
{
    if (QSplitter* splitter = splitterOf(GetSafeHwnd())) {
        splitter->setOrientation(orientation == SO_Stacked ? Qt::Vertical : Qt::Horizontal);
    }
}

void CSplitterWindow::SetSplitRatio(int numerator, int denominator)
{
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    if (splitter == nullptr || denominator <= 0 || numerator < 0 || numerator > denominator) {
        return;
    }
    // QSplitter keeps the proportion of the lengths it is given until it is laid out.
    constexpr int scale = 10000;
    // A share of 1/3 gives 3333 and 6667: the second length is the remainder, so rounding loses
    // nothing.
    const int first = scale * numerator / denominator;
    splitter->setSizes({first, scale - first});
}

void CSplitterWindow::placePane(int index, HWND pane)
{
    // The handle is kept even when the pane cannot be inserted, so GetPane still returns it.
    panes[index] = pane;
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    QWidget* widget = WinQt::WidgetOf(pane);
    if (splitter == nullptr || widget == nullptr) {
        return;
    }
    splitter->insertWidget(index, widget);
    // A pane set while the other one is maximized must be hidden at once.
    applyVisibility();
}

void CSplitterWindow::SetFirstPane(HWND pane)
{
    placePane(0, pane);
}

void CSplitterWindow::SetSecondPane(HWND pane)
{
    placePane(1, pane);
}

void CSplitterWindow::SetFirstSize(int pixels)
{
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    if (splitter == nullptr || pixels < 0) {
        return;
    }
    // The total exceeds pixels by at least 1, so the second length is never 0 or negative: a width
    // of 1000 with 200 gives 200 and 800, a width of 300 with 400 gives 400 and 1.
    const int total = std::max(splitter->width(), pixels + 1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({pixels, total - pixels});
}

void CSplitterWindow::SetPaneLimits(int first, int second)
{
    const int limits[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (QWidget* widget = WinQt::WidgetOf(panes[i])) {
            widget->setMinimumWidth(std::max(limits[i], 0));
        }
    }
}

HWND CSplitterWindow::GetPane(int index) const
{
    return index == 0 || index == 1 ? panes[index] : nullptr;
}

void CSplitterWindow::SetActivePane(int index)
{
    if (index != 0 && index != 1) {
        return;
    }
    // A maximized splitter goes on showing its old pane until Maximize is called again.
    activePane = index;
}

void CSplitterWindow::Maximize()
{
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    // Only the first Maximize records the lengths; in a repeated one the hidden pane would report
    // 0 and overwrite them.
    if (maximizedPane < 0 && splitter != nullptr) {
        const QList<int> sizes = splitter->sizes();
        remembered.assign(sizes.begin(), sizes.end());
    }
    maximizedPane = activePane;
    applyVisibility();
}

void CSplitterWindow::Restore()
{
    // The old lengths go back only after a real Maximize: remembered is not cleared, and a stray
    // Restore would otherwise undo the user's later drags.
    const bool was = maximizedPane >= 0;
    maximizedPane = -1;
    applyVisibility();
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    if (was && splitter != nullptr && remembered.size() == 2 && remembered[0] + remembered[1] > 0) {
        splitter->setSizes({remembered[0], remembered[1]});
    }
}

void CSplitterWindow::applyVisibility()
{
    for (int i = 0; i < 2; ++i) {
        if (QWidget* widget = WinQt::WidgetOf(panes[i])) {
            widget->setVisible(maximizedPane < 0 || i == maximizedPane);
        }
    }
}

KV::CUnicodeString CSplitterWindow::SaveLayout() const
{
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    if (splitter == nullptr || splitter->count() < 2) {
        return {};
    }
    QList<int> sizes = splitter->sizes();
    // A hidden pane reports 0: its last length is what the user wants back.
    if (maximizedPane >= 0) {
        sizes = QList<int>(remembered.begin(), remembered.end());
    }
    // Lengths that add up to 0 carry no proportion, and RestoreLayout would refuse them.
    if (sizes.size() < 2 || sizes[0] + sizes[1] <= 0) {
        return {};
    }
    return KV::CUnicodeString::FromQString(QStringLiteral("%1 %2").arg(sizes[0]).arg(sizes[1]));
}

bool CSplitterWindow::RestoreLayout(const KV::CUnicodeString& layout)
{
    QSplitter* splitter = splitterOf(GetSafeHwnd());
    const QStringList parts = layout.ToQString().split(u' ', Qt::SkipEmptyParts);
    if (splitter == nullptr || parts.size() != 2) {
        return false;
    }
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    // One length may be 0, but not both: "0 500" is accepted, "0 0" and "-5 10" are refused.
    // Everything is checked before anything is set.
    if (!firstOk || !secondOk || first < 0 || second < 0 || first + second <= 0) {
        return false;
    }
    if (maximizedPane >= 0) {
        // While a pane is maximized the lengths wait here for Restore, and the single pane stays
        // as it is.
        remembered = {first, second};
    } else {
        splitter->setSizes({first, second});
    }
    return true;
}

} // namespace WEX
