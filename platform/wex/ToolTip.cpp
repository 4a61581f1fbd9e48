// Tooltips over rectangles and the image list's looks.
#include "ToolTip.h"

#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <vector>

namespace WEX {

// Shows texts over rectangles of windows and draws list images in a normal, hot or disabled look.
// AddTool records a rectangle under its window and id and puts an event filter on the window's
// widget; when Qt then sends a tooltip event, the filter looks up the rectangle under the mouse
// and shows its text. TextAt uses the same lookup, so both agree on which tool is hit. The drawing
// functions at the end are independent of the tools and share one helper, which lets QIcon make
// the changed looks.
struct CToolTipCtrl::CTools : QObject {
    struct Tool {
        HWND window;
        UINT id;
        RECT rect;
        KV::CUnicodeString text;
    };
    std::vector<Tool> list;
    // A QPointer becomes null when its widget is destroyed, so the destructor can skip widgets
    // that have gone.
    std::vector<QPointer<QWidget>> watched;

    // The right and bottom edges lie outside: a rectangle from 10 to 20 takes x from 10 to 19.
    // Where rectangles overlap, the tool earlier in the list wins. The pointer returned is good
    // only until the list changes.
    const Tool* At(HWND window, POINT point) const
    {
        for (const Tool& tool : list) {
            if (tool.window == window && point.x >= tool.rect.left && point.x < tool.rect.right &&
                point.y >= tool.rect.top && point.y < tool.rect.bottom) {
                return &tool;
            }
        }
        return nullptr;
    }
    // A widget with several tools gets the filter once.
    void Watch(QWidget* widget)
    {
        for (const QPointer<QWidget>& known : watched) {
            if (known == widget) {
                return;
            }
        }
        widget->installEventFilter(this);
        watched.emplace_back(widget);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(object);
        const auto* help = static_cast<QHelpEvent*>(event);
        const Tool* tool = At(WinQt::WindowOf(widget), POINT{help->pos().x(), help->pos().y()});
        if (tool == nullptr) {
            QToolTip::hideText();
            event->ignore();
            // The event ends here even without a tool, so the widget's own tooltip handling does
            // not run.
            return true;
        }
        // Given this area, Qt hides the tip as soon as the mouse leaves the rectangle.
        const QRect area(tool->rect.left, tool->rect.top, tool->rect.right - tool->rect.left, tool->rect.bottom - tool->rect.top);
        QToolTip::showText(help->globalPos(), tool->text.ToQString(), widget, area);
        return true;
    }
    ~CTools() override
    {
        for (const QPointer<QWidget>& widget : watched) {
            if (widget != nullptr) {
                widget->removeEventFilter(this);
            }
        }
    }
};

CToolTipCtrl::CToolTipCtrl() : tools(std::make_unique<CTools>()) {}

CToolTipCtrl::~CToolTipCtrl() = default;

// No window is made for the tips, since QToolTip shows them; only the parent is checked.
bool CToolTipCtrl::Create(HWND parent, DWORD)
{
    return ::IsWindow(parent) != FALSE;
}

bool CToolTipCtrl::AddTool(HWND window, const KV::CUnicodeString& text, const RECT& rect, UINT id, UINT)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return false;
    }
    // Removing the old tool first keeps (window, id) unique. The widget was checked before, so a
    // failed call leaves an existing tool alone.
    DelTool(window, id);
    tools->list.push_back(CTools::Tool{window, id, rect, text});
    tools->Watch(widget);
    return true;
}

// The window stays watched; with no rectangle left, the filter just hides the tip.
void CToolTipCtrl::DelTool(HWND window, UINT id)
{
    std::erase_if(tools->list, [&](const CTools::Tool& tool) { return tool.window == window && tool.id == id; });
}

bool CToolTipCtrl::HasTool(HWND window, UINT id) const
{
    for (const CTools::Tool& tool : tools->list) {
        if (tool.window == window && tool.id == id) {
            return true;
        }
    }
    return false;
}

KV::CUnicodeString CToolTipCtrl::TextAt(HWND window, POINT point) const
{
    const CTools::Tool* tool = tools->At(window, point);
    return tool == nullptr ? KV::CUnicodeString() : tool->text;
}

namespace {

bool drawInMode(const CImageList& images, HDC dc, int index, POINT at, QIcon::Mode mode)
{
    if (images.IsNull() || index < 0 || index >= images.GetImageCount()) {
        return false;
    }
    if (mode == QIcon::Normal) {
        return images.Draw(dc, index, at, ILD_TRANSPARENT);
    }
    // For the other looks the image is first drawn alone on a transparent picture, which QIcon
    // then changes as a whole.
    const SIZE size = images.GetIconSize();
    QImage picture(size.cx, size.cy, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    HDC pictureDc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_RASDISPLAY);
    images.Draw(pictureDc, index, POINT{0, 0}, ILD_TRANSPARENT);
    ::DeleteDC(pictureDc);
    const QImage look = QIcon(QPixmap::fromImage(picture)).pixmap(QSize(size.cx, size.cy), 1.0, mode).toImage();
    // Drawn through a list of one image, so the transparency is kept.
    CImageList one;
    if (!one.Create(size.cx, size.cy, ILC_COLOR32, 1, 0)) {
        return false;
    }
    // Scaling brings the picture to exactly the list's image size, should QIcon have returned
    // another.
    HBITMAP bitmap = WinQt::ImageToBitmap(look.scaled(size.cx, size.cy), true);
    // The new list is empty, so the picture must get index 0, the one drawn below.
    const bool added = bitmap != nullptr && one.AddAlpha(bitmap) == 0;
    if (bitmap != nullptr) {
        ::DeleteObject(bitmap);
    }
    return added && one.Draw(dc, 0, at, ILD_TRANSPARENT);
}

} // namespace

bool DrawAlpha(const CImageList& images, HDC dc, int index, POINT at)
{
    return drawInMode(images, dc, index, at, QIcon::Normal);
}

bool DrawAlphaHot(const CImageList& images, HDC dc, int index, POINT at)
{
    return drawInMode(images, dc, index, at, QIcon::Active);
}

bool DrawAlphaDisabled(const CImageList& images, HDC dc, int index, POINT at)
{
    return drawInMode(images, dc, index, at, QIcon::Disabled);
}

} // namespace WEX
