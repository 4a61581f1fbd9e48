// Docking, the status bar and the caption control over Qt widgets.
#include "Bars.h"

#include "win/WinQtWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace WEX {

// ----- Docking ------------------------------------------------------------------------

CDocking::CDocking() = default;
CDocking::~CDocking() = default;

// Only records the host and forgets the column built for an earlier one. The list of docked panes
// and the work-area window stay as they are, and the next rebuild makes the new layout.
void CDocking::SetDockHost(HWND window)
{
    host = window;
    area = nullptr;
    layout = nullptr;
}

// Builds the column the first time it is needed and keeps it from then on. While the host has no
// widget yet the layout stays null, rebuild does nothing, and the next docking call tries again.
void CDocking::ensureLayout()
{
    if (layout != nullptr) {
        return;
    }
    QWidget* widget = WinQt::WidgetOf(host);
    if (widget == nullptr) {
        return;
    }
    // A QMainWindow has a layout of its own that cannot be replaced, so the column goes into a
    // central widget made for it. For another widget the column goes straight onto the host.
    if (auto* frame = qobject_cast<QMainWindow*>(widget)) {
        area = new QWidget(frame);
        frame->setCentralWidget(area);
    } else {
        area = widget;
    }
    layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Lays the whole column out afresh from the docked list and the work area, so that list alone
// decides the order on screen. Panes without a widget are passed over but stay listed.
void CDocking::rebuild()
{
    ensureLayout();
    if (layout == nullptr) {
        return;
    }
    // takeAt hands over the layout item, which has to be deleted here. Deleting it leaves the
    // widget itself alive, so the same pane can be added again below.
    while (layout->count() > 0) {
        delete layout->takeAt(0);
    }
    for (const CDocked& entry : docked) {
        // Every side but the bottom one, DS_Inner included, stacks from the top edge down in
        // docking order.
        if (entry.side != DS_Bottom) {
            if (QWidget* widget = WinQt::WidgetOf(entry.pane)) {
                layout->addWidget(widget, 0);
            }
        }
    }
    // The stretch of 1 gives this window all the height the panes, added with 0, do not need.
    // Without a work area an empty stretch takes its place and keeps the bottom panes at the
    // bottom edge.
    if (QWidget* widget = WinQt::WidgetOf(workArea)) {
        layout->addWidget(widget, 1);
    } else {
        layout->addStretch(1);
    }
    // Bottom panes: the first docked is the outermost, at the very bottom.
    for (auto it = docked.rbegin(); it != docked.rend(); ++it) {
        // With A docked on top, then B and C at the bottom, the column reads A, work area, C, B.
        if (it->side == DS_Bottom) {
            if (QWidget* widget = WinQt::WidgetOf(it->pane)) {
                layout->addWidget(widget, 0);
            }
        }
    }
}

void CDocking::AddDockedPane(HWND pane, int side, int)
{
    // Dropping the old entry first keeps a pane in the list at most once. Since the new entry goes
    // to the end, a pane docked again becomes the innermost on its side.
    std::erase_if(docked, [pane](const CDocked& entry) { return entry.pane == pane; });
    docked.push_back(CDocked{pane, side});
    if (QWidget* widget = WinQt::WidgetOf(pane)) {
        widget->show();
    }
    rebuild();
}

// Takes the pane out of the list and the column only; its widget is neither hidden nor destroyed
// here. A pane that is not docked changes nothing but still causes a rebuild.
void CDocking::RemoveDockedPane(HWND pane)
{
    std::erase_if(docked, [pane](const CDocked& entry) { return entry.pane == pane; });
    rebuild();
}

// Answers from the list, not from the layout, so it holds also before the host has a widget.
bool CDocking::IsPaneDocked(HWND pane) const
{
    return std::any_of(docked.begin(), docked.end(), [pane](const CDocked& entry) { return entry.pane == pane; });
}

void CDocking::SetWorkAreaWindow(HWND window)
{
    workArea = window;
    rebuild();
}

// ----- Status bar -----------------------------------------------------------------------

namespace {

constexpr const char16_t* StatusBarClass = u"WexStatusBar";
constexpr const char16_t* CaptionClass = u"WexCaptionControl";

QWidget* makeStatusBar(const CREATESTRUCTW&, QWidget* parent)
{
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    return bar;
}

// The pane's text, as the update-UI rows set it.
class CStatusCmdUI : public CCmdUI {
public:
    // The command id is read from the pane once, here, while the index is what later calls write
    // through.
    CStatusCmdUI(CStatusBar& bar, int index) : CCmdUI(bar.GetPaneId(index)), bar(bar), index(index) {}
    void Enable(bool on) override
    {
        const UINT style = bar.GetPaneStyle(index);
        // Only the disabled bit changes, so the pane keeps its others: 0x20000 becomes 0x20100
        // when disabled and 0x20000 again when enabled.
        bar.SetPaneStyle(index, on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    void SetText(const KV::CUnicodeString& text) override { bar.SetPaneText(index, text); }

private:
    CStatusBar& bar;
    int index;
};

} // namespace

bool CStatusBar::Create(HWND parent, DWORD style, UINT id)
{
    // The class has to be registered before CreateEx names it; makeStatusBar then supplies the
    // widget.
    WinQt::RegisterWidgetClass(StatusBarClass, ::DefWindowProcW, makeStatusBar);
    return CreateEx(0, StatusBarClass, u"", style | WS_CHILD, RECT{0, 0, 1, 1}, parent, id);
}

// The stretch bit is read only here, when the label joins the bar. SetPaneStyle stores a later
// change of it without moving or widening the label.
int CStatusBar::AddTextPane(UINT id, const KV::CUnicodeString& text, UINT style, int minWidth)
{
    auto* bar = qobject_cast<QStatusBar*>(WinQt::WidgetOf(GetSafeHwnd()));
    auto* label = new QLabel(text.ToQString());
    label->setMinimumWidth(minWidth);
    if (id != 0) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
    }
    if (bar != nullptr) {
        // QStatusBar puts ordinary widgets on the left and permanent ones on the right, so the
        // message pane comes first whatever the order of the calls.
        if (id == 0) {
            bar->addWidget(label, 1);
        } else {
            bar->addPermanentWidget(label, (style & SBPS_STRETCH) != 0 ? 1 : 0);
        }
    }
    panes.push_back(CPane{id, style, label});
    return static_cast<int>(panes.size()) - 1;
}

// When two panes share an id, the first one added is found.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (panes[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

UINT CStatusBar::GetPaneId(int index) const
{
    // An index out of range gives 0, which is also the message pane's id.
    return index >= 0 && index < GetPaneCount() ? panes[index].id : 0;
}

KV::CUnicodeString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetPaneCount() ? KV::CUnicodeString::FromQString(panes[index].label->text())
                                               : KV::CUnicodeString();
}

void CStatusBar::SetPaneText(int index, const KV::CUnicodeString& text)
{
    if (index >= 0 && index < GetPaneCount() && panes[index].label->text() != text.ToQString()) {
        panes[index].label->setText(text.ToQString());
    }
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetPaneCount() ? panes[index].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index >= 0 && index < GetPaneCount()) {
        panes[index].style = style;
        panes[index].label->setEnabled((style & SBPS_DISABLED) == 0);
    }
}

void CStatusBar::SetMinMessageWidth(int width)
{
    const int index = CommandToIndex(0);
    if (index >= 0) {
        panes[index].label->setMinimumWidth(width);
    }
}

// Each pane with an id gets a short-lived command object, whose Enable and SetText write back to
// that pane.
void CStatusBar::UpdatePanes(CCmdTarget& target)
{
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (panes[i].id != 0) {
            CStatusCmdUI ui(*this, i);
            ui.DoUpdate(target);
        }
    }
}

// ----- Caption control ------------------------------------------------------------------

namespace {

QWidget* makeCaption(const CREATESTRUCTW&, QWidget* parent)
{
    auto* caption = new QWidget(parent);
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Button);
    auto* row = new QHBoxLayout(caption);
    row->setContentsMargins(6, 2, 2, 2);
    auto* label = new QLabel(caption);
    // Create and SetCaptionText find the two children by these object names, so the strings must
    // agree there.
    label->setObjectName(QStringLiteral("caption"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* close = new QToolButton(caption);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIcon(caption->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setIconSize(QSize(10, 10));
    row->addWidget(label, 1);
    row->addWidget(close, 0);
    // Measured once both children are in the row, so that the height covers the text line and the
    // button.
    caption->setFixedHeight(caption->sizeHint().height());
    return caption;
}

} // namespace

bool CCaptionControl::Create(HWND parent, int, UINT id)
{
    WinQt::RegisterWidgetClass(CaptionClass, ::DefWindowProcW, makeCaption);
    if (!CreateEx(0, CaptionClass, u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, parent, id)) {
        return false;
    }
    if (auto* close = WinQt::WidgetOf(GetSafeHwnd())->findChild<QToolButton*>(QStringLiteral("close"))) {
        // The connection holds this object's address, so the object must live as long as the
        // button can be clicked.
        QObject::connect(close, &QToolButton::clicked, [this] { PressClose(); });
    }
    return true;
}

// The text goes to the label, which shows it, and to the window text, which GetCaptionText reads
// back.
void CCaptionControl::SetCaptionText(const KV::CUnicodeString& text)
{
    if (QWidget* widget = WinQt::WidgetOf(GetSafeHwnd())) {
        if (auto* label = widget->findChild<QLabel*>(QStringLiteral("caption"))) {
            label->setText(text.ToQString());
        }
    }
    SetWindowTextW(text);
}

KV::CUnicodeString CCaptionControl::GetCaptionText() const
{
    return GetWindowTextW();
}

// The record lives on the stack and is sent, not posted, so the parent must copy whatever it wants
// to keep. Without a parent nothing is sent.
void CCaptionControl::PressClose()
{
    NMBUTTONCOMMAND note{};
    note.hdr.hwndFrom = GetSafeHwnd();
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    note.hdr.code = NM_BUTTONCOMMAND;
    note.item = CaptionCloseItem;
    if (HWND parent = GetParent()) {
        ::SendMessageW(parent, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
    }
}

} // namespace WEX
