// The application's style: a proxy over the style Qt chose that hands out
// the tool bars' extension icons unread (see AppStyle.h).
#include "AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPaintDevice>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <memory>
#include <optional>

namespace WEX {

namespace {

// What a deferred icon is made from, shared by its copies: the base style's
// own icon is asked for once, by the first copy that needs it.
struct CIconSource {
    QPointer<QStyle> style;
    QStyle::StandardPixmap which = QStyle::SP_ToolBarHorizontalExtensionButton;
    std::optional<QStyleOption> option; // without the object it was made for
    QPointer<QWidget> widget;
    QIcon icon;
    bool asked = false;

    const QIcon& Icon()
    {
        if (!asked) {
            asked = true;
            if (style != nullptr) {
                icon = style->standardIcon(which, option ? &*option : nullptr, widget);
            }
        }
        return icon;
    }
};

// An icon of the base style's, asked for when first measured or drawn. The
// calls are those QIcon makes of a pixmap icon's engine (the kind the style
// gives), so that sizes and pixels are the ones the style's icon has at any
// device pixel ratio.
class CDeferredIconEngine : public QIconEngine {
public:
    explicit CDeferredIconEngine(std::shared_ptr<CIconSource> source) : source(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // At a ratio of 1 QIcon asks its engine for exactly this pixmap.
        return source->Icon().pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size is in device pixels. The style's icon is asked at the same
        // scale, so that it picks its pixmap for that scale (a 2x one on a
        // 2x screen) rather than stretching the one for 1x.
        if (scale <= 1.0) {
            return pixmap(size, mode, state);
        }
        QPixmap made = source->Icon().pixmap(size / scale, scale, mode, state);
        made.setDevicePixelRatio(1.0);
        return made;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size of the pixmap the size gives: the best one, scaled down to fit.
        return source->Icon().isNull() ? QSize() : pixmap(size, mode, state).size();
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return source->Icon().availableSizes(mode, state);
    }

    QString iconName() override { return source->Icon().name(); }

    bool isNull() override { return source->Icon().isNull(); }

    QIconEngine* clone() const override { return new CDeferredIconEngine(source); }

private:
    std::shared_ptr<CIconSource> source;
};

class CApplicationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton) {
            return QProxyStyle::standardIcon(which, option, widget);
        }
        auto source = std::make_shared<CIconSource>();
        source->style = baseStyle();
        source->which = which;
        if (option != nullptr) {
            // The option's common part only, typed as such: a copy cut from
            // a derived option must not claim to be one.
            source->option = *option;
            source->option->type = QStyleOption::SO_Default;
            source->option->version = QStyleOption::Version;
            source->option->styleObject = nullptr;
        }
        source->widget = const_cast<QWidget*>(widget);
        return QIcon(new CDeferredIconEngine(std::move(source)));
    }
};

} // namespace

void InstallApplicationStyle()
{
    QStyle* current = QApplication::style();
    if (current == nullptr || dynamic_cast<CApplicationStyle*>(current) != nullptr) {
        return;
    }
    // The style Qt made, with whatever the platform's theme set on it, goes
    // under the proxy as it is: the proxy takes it as its child, so the
    // application, which deletes a style of its own that it replaces, leaves
    // it alone.
    QApplication::setStyle(new CApplicationStyle(current));
}

QStyle* ApplicationBaseStyle()
{
    QStyle* style = QApplication::style();
    if (auto* proxy = dynamic_cast<CApplicationStyle*>(style)) {
        return proxy->baseStyle();
    }
    return style;
}

} // namespace WEX
