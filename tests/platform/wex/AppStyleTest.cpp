// The application's style: it draws as the style Qt chose, gives the tool
// bars' extension buttons the icon that style gives, and making a tool bar
// under it reads no picture (so loads no image-format plug-in). First in the
// program, so that no other test has loaded those plug-ins before.
#include "../win/WidgetTest.h"

#include "wex/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <link.h>

#include <set>
#include <string>

namespace {

// Lists the shared objects mapped into the process whose path has an imageformats folder, where Qt
// keeps these plug-ins. Asking the dynamic loader finds them whoever loaded them.
std::set<std::string> loadedImagePlugins()
{
    std::set<std::string> found;
    // dl_iterate_phdr takes a plain C callback, so the lambda cannot capture anything and the set
    // travels through the `data` pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // Building a std::string from a null pointer is undefined, hence the check.
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("/imageformats/") != std::string::npos) {
                static_cast<std::set<std::string>*>(data)->insert(name);
            }
            // Zero goes on to the next object; any other value would stop the walk.
            return 0;
        },
        &found);
    return found;
}

// Draws through QIcon::paint, a different route from pixmap(). The rectangle starts at (2, 3), so
// an icon that ignored its position would show; a 64 by 64 size is cut off at the edge of the 40
// by 40 image.
QImage painted(const QIcon& icon, const QSize& size)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill two equal drawings could compare as
    // different.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(2, 3), size));
    return image;
}

TEST(WexAppStyle, ToolBarsAreMadeWithoutReadingAPicture)
{
    // Taken before the install, since afterwards QApplication::style() returns the proxy. For the
    // same reason this test has to run before any other that installs it.
    QStyle* chosen = QApplication::style();
    WEX::InstallApplicationStyle();
    EXPECT_EQ(WEX::ApplicationBaseStyle(), chosen) << "the style Qt made, as the platform set it, is under the proxy";
    // Taken after the install, so that the comparison below covers the tool bar alone.
    const std::set<std::string> before = loadedImagePlugins();
    {
        QToolBar bar;
        bar.addAction(QStringLiteral("One"));
        bar.resize(200, 30);
        // Grabbing lays out and paints the bar without showing it, so the style's drawing code
        // really runs.
        bar.grab();
    }
    EXPECT_EQ(loadedImagePlugins(), before) << "no image-format plug-in was loaded";
}

TEST(WexAppStyle, DrawsAsTheStyleQtChoseAndGivesItsExtensionIcons)
{
    // Installing a second time must still leave a proxy in front and a distinct, named style
    // beneath it.
    WEX::InstallApplicationStyle();
    WEX::InstallApplicationStyle();
    QStyle* style = QApplication::style();
    QStyle* base = WEX::ApplicationBaseStyle();
    ASSERT_NE(style, base);
    EXPECT_FALSE(base->name().isEmpty()) << "the style under the proxy has a name";

    for (const QStyle::StandardPixmap which :
        {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::to_string(which) + (direction == Qt::RightToLeft ? " right to left" : ""));
            // The option carries the layout direction, by which a style may choose a mirrored
            // icon.
            QStyleOptionToolButton option;
            option.direction = direction;
            const QIcon given = style->standardIcon(which, &option);
            const QIcon own = base->standardIcon(which, &option);
            ASSERT_FALSE(own.isNull());
            EXPECT_FALSE(given.isNull());
            EXPECT_EQ(given.availableSizes(), own.availableSizes());
            // Small, ordinary, not square and large sizes, so that scaling and the choice among
            // available sizes are compared too.
            for (const QSize size : {QSize(8, 8), QSize(16, 16), QSize(20, 12), QSize(64, 64)}) {
                EXPECT_EQ(given.actualSize(size), own.actualSize(size));
                // QPixmap has no comparison by pixels, so both sides are turned into images.
                EXPECT_EQ(given.pixmap(size).toImage(), own.pixmap(size).toImage());
                EXPECT_EQ(given.pixmap(size, QIcon::Disabled).toImage(), own.pixmap(size, QIcon::Disabled).toImage());
                EXPECT_EQ(painted(given, size), painted(own, size));
                // On a 2x screen: the style's pixmap for that scale, twice the pixels.
                const QPixmap twice = given.pixmap(size, 2.0);
                EXPECT_EQ(twice.toImage(), own.pixmap(size, 2.0).toImage());
                // The ratio decides how large the pixmap is drawn, so it is checked beside the
                // pixels.
                EXPECT_EQ(twice.devicePixelRatio(), own.pixmap(size, 2.0).devicePixelRatio());
            }
            QIcon copy = given;
            // Detaching a shared QIcon clones its engine, so this checks that the clone draws the
            // same as the original.
            copy.detach();
            EXPECT_EQ(copy.pixmap(16).toImage(), own.pixmap(16).toImage());
        }
    }

    // A tool bar with its extension shown looks as under the style Qt chose.
    QToolBar bar;
    // Twelve actions cannot fit in the 120 pixels set below, which makes the bar show its
    // extension button.
    for (int i = 0; i < 12; ++i) {
        bar.addAction(QStringLiteral("Action %1").arg(i));
    }
    bar.resize(120, 30);
    bar.show();
    ProcessEvents();
    // This is the object name Qt itself gives the button; if Qt changed it, the assertion below
    // would report it.
    auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->isVisible());
    const QImage proxied = bar.grab().toImage();
    bar.setStyle(base);
    // The icon is set by hand so that the button shows the base style's own icon and not one it
    // took earlier from the proxy.
    extension->setIcon(base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    EXPECT_EQ(bar.grab().toImage(), proxied);
    bar.setStyle(nullptr);
}

} // namespace
