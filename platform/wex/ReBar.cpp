// Rebars over a QMainWindow of their own.
#include "ReBar.h"

#include "AppStyle.h"

#include "win/WinQtWindows.h"

#include <algorithm>

#include <QApplication>
#include <QByteArray>
#include <QMainWindow>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

namespace WEX {

namespace {

constexpr const char16_t* ReBarClass = u"WexReBar";
// The version saveState writes with, so that a layout of another program is refused.
constexpr int ReBarLayoutVersion = 0x5242;

// A band's style: a new style of the kind the application draws with (under
// its proxy, AppStyle.h), drawing the band's background in tiles. Qt's raster
// engine hands a fill of more than about 96 rows, or a line of more than about
// 96 pixels, to its thread pool: the bands' first paint woke the pool's
// threads some hundred times for a few thousand pixels. Each tile is the
// style's own drawing of the whole band, clipped: the pixels are the ones it
// draws in one go, whatever the style.
class CBandStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (element != CE_ToolBar || !large(option, painter)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        inTiles(option, painter, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if ((element != PE_PanelToolBar && element != PE_FrameMenu) || !large(option, painter)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        inTiles(option, painter, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
    }

private:
    // The side of a tile in the device's pixels: below the engine's threshold.
    static constexpr int TileSide = 64;

    static int tileSide(const QPainter* painter)
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        return std::max(8, static_cast<int>(TileSide / std::max<qreal>(1.0, ratio)));
    }

    static bool large(const QStyleOption* option, const QPainter* painter)
    {
        // A transformed painter would turn the tiles; none draws a band.
        const int side = tileSide(painter);
        return option != nullptr && (option->rect.height() > side || option->rect.width() > side)
            && painter->transform().isIdentity();
    }

    template <typename Draw>
    void inTiles(const QStyleOption* option, QPainter* painter, Draw draw) const
    {
        // A style drawing one element through another is already clipped to a tile.
        if (tiling) {
            draw();
            return;
        }
        tiling = true;
        const QRect band = option->rect;
        const int side = tileSide(painter);
        for (int top = band.top(); top <= band.bottom(); top += side) {
            for (int left = band.left(); left <= band.right(); left += side) {
                painter->save();
                painter->setClipRect(
                    QRect(left, top, std::min(side, band.right() + 1 - left), std::min(side, band.bottom() + 1 - top)),
                    Qt::IntersectClip);
                draw();
                painter->restore();
            }
        }
        tiling = false;
    }

    mutable bool tiling = false;
};

// One for the process, over a style of the application's own kind; none when
// that kind cannot be made again (the bands keep the application's style).
QStyle* bandStyle()
{
    static QPointer<QStyle> style;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (QStyle* base = QStyleFactory::create(ApplicationBaseStyle()->name())) {
            style = new CBandStyle(base);
            // Deleted with the application, after its windows.
            style->setParent(QCoreApplication::instance());
        }
    }
    return style;
}

QWidget* makeReBar(const CREATESTRUCTW&, QWidget* parent)
{
    auto* window = new QMainWindow(parent);
    window->setWindowFlags(Qt::Widget);
    window->setDockNestingEnabled(false);
    // A right click on a band asks the top-level window for its toolbar menu
    // (WM_CONTEXTMENU with the rebar and the screen point), not Qt's own list.
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(window, &QWidget::customContextMenuRequested, window, [window](const QPoint& at) {
        HWND rebar = WinQt::WindowOf(window);
        HWND top = rebar == nullptr ? nullptr : ::GetAncestor(rebar, GA_ROOT);
        if (top != nullptr) {
            const QPoint screen = window->mapToGlobal(at);
            ::SendMessageW(top, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(rebar), MAKELPARAM(screen.x(), screen.y()));
        }
    });
    return window;
}

QMainWindow* reBarWindowOf(HWND rebar)
{
    return qobject_cast<QMainWindow*>(WinQt::WidgetOf(rebar));
}

} // namespace

CReBar::~CReBar()
{
    DestroyWindow();
}

bool CReBar::Create(HWND parent, DWORD style, UINT id)
{
    WinQt::RegisterWidgetClass(ReBarClass, ::DefWindowProcW, makeReBar);
    vertical = (style & RBS_VERTICAL) != 0;
    return CreateEx(0, ReBarClass, u"", style | WS_CHILD, RECT{0, 0, 1, 1}, parent, id);
}

QToolBar* CReBar::makeBandBar(HWND child, UINT bandId, const KV::CUnicodeString& text)
{
    QMainWindow* window = reBarWindowOf(GetSafeHwnd());
    QWidget* widget = WinQt::WidgetOf(child);
    if (window == nullptr || widget == nullptr) {
        return nullptr;
    }
    auto* bar = new QToolBar(text.ToQString(), window);
    // The layout is saved and restored by the bars' names.
    bar->setObjectName(QStringLiteral("band%1").arg(bandId));
    bar->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    bar->setAllowedAreas(vertical ? Qt::LeftToolBarArea : Qt::TopToolBarArea);
    bar->setFloatable(false);
    if (QStyle* style = bandStyle()) {
        bar->setStyle(style);
    }
    bar->addWidget(widget);
    widget->show();
    return bar;
}

int CReBar::AddToolbarBand(HWND child, UINT bandId, const KV::CUnicodeString& text, UINT bandStyle)
{
    QToolBar* bar = makeBandBar(child, bandId, text);
    if (bar == nullptr) {
        return -1;
    }
    QMainWindow* window = reBarWindowOf(GetSafeHwnd());
    const Qt::ToolBarArea area = vertical ? Qt::LeftToolBarArea : Qt::TopToolBarArea;
    if ((bandStyle & RBBS_BREAK) != 0 && !bands.empty()) {
        window->addToolBarBreak(area);
    }
    window->addToolBar(area, bar);
    bands.push_back(CBand{bandId, bar, true});
    return static_cast<int>(bands.size()) - 1;
}

int CReBar::InsertToolbarBand(HWND child, UINT bandId, UINT besideBandId)
{
    QToolBar* beside = GetBandBar(IDToIndex(besideBandId));
    if (beside == nullptr) {
        return AddToolbarBand(child, bandId);
    }
    QToolBar* bar = makeBandBar(child, bandId, KV::CUnicodeString());
    if (bar == nullptr) {
        return -1;
    }
    reBarWindowOf(GetSafeHwnd())->insertToolBar(beside, bar);
    bands.push_back(CBand{bandId, bar, true});
    return static_cast<int>(bands.size()) - 1;
}

int CReBar::IDToIndex(UINT bandId) const
{
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].id == bandId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QToolBar* CReBar::GetBandBar(int index) const
{
    return index < 0 || index >= GetBandCount() ? nullptr : bands[static_cast<std::size_t>(index)].bar;
}

void CReBar::ShowBand(int index, bool show)
{
    if (index < 0 || index >= GetBandCount()) {
        return;
    }
    CBand& band = bands[static_cast<std::size_t>(index)];
    band.shown = show;
    band.bar->setVisible(show);
    if (QMainWindow* window = reBarWindowOf(GetSafeHwnd())) {
        window->updateGeometry();
    }
}

bool CReBar::IsBandVisible(int index) const
{
    return index >= 0 && index < GetBandCount() && bands[static_cast<std::size_t>(index)].shown;
}

void CReBar::DeleteBand(int index)
{
    if (index < 0 || index >= GetBandCount()) {
        return;
    }
    QToolBar* bar = bands[static_cast<std::size_t>(index)].bar;
    bands.erase(bands.begin() + index);
    // The child window stays its owner's: it leaves the bar before the bar goes.
    for (QAction* action : bar->actions()) {
        bar->removeAction(action);
    }
    bar->deleteLater();
}

KV::CUnicodeString CReBar::SaveLayout() const
{
    const QMainWindow* window = reBarWindowOf(GetSafeHwnd());
    if (window == nullptr) {
        return KV::CUnicodeString();
    }
    return KV::CUnicodeString::FromQString(QString::fromLatin1(window->saveState(ReBarLayoutVersion).toBase64()));
}

bool CReBar::RestoreLayout(const KV::CUnicodeString& text)
{
    QMainWindow* window = reBarWindowOf(GetSafeHwnd());
    if (window == nullptr || text.IsEmpty()) {
        return false;
    }
    const QByteArray state = QByteArray::fromBase64(text.ToQString().toLatin1());
    if (!window->restoreState(state, ReBarLayoutVersion)) {
        return false;
    }
    for (CBand& band : bands) {
        band.shown = !band.bar->isHidden();
    }
    return true;
}

bool CReBar::ContainsScreenPoint(POINT point) const
{
    const QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    if (widget == nullptr || !widget->isVisible()) {
        return false;
    }
    return widget->rect().contains(widget->mapFromGlobal(QPoint(point.x, point.y)));
}

} // namespace WEX
