// The user-interface font set, from the desktop's metrics while a GUI
// application runs, and the fallback to the default GUI font without them.
#include "Shared/SystemInfo.h"
#include "wex/Gdi.h"
#include "win/WinUserDraw.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

namespace {

HFONT defaultGuiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Runs first: no GUI application exists yet, so the metrics cannot be had.
TEST(SystemFonts, WithoutTheDesktopsMetricsTheDefaultGuiFontStandsIn)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    CSystemFonts fonts;
    CreateSystemFonts(fonts);
    EXPECT_EQ(fonts[CSystemFonts::DefaultGuiFont].GetSafeHandle(), defaultGuiFont());
    for (int i : {CSystemFonts::MenuFont, CSystemFonts::StatusFont, CSystemFonts::MessageFont, CSystemFonts::IconTitleFont}) {
        EXPECT_EQ(fonts[i].GetSafeHandle(), defaultGuiFont()) << i;
    }
    EXPECT_TRUE(fonts[CSystemFonts::MenuUnderlineFont].IsNull());
    EXPECT_TRUE(fonts[CSystemFonts::MenuBoldFont].IsNull());
}

TEST(SystemFonts, FromTheDesktopsMetrics)
{
    int argc = 1;
    char name[] = "SystemFontsTest";
    char* argv[] = {name, nullptr};
    auto application = std::make_unique<QGuiApplication>(argc, argv);

    const CSystemFonts& fonts = GetSystemFonts();
    EXPECT_EQ(&GetSystemFonts(), &fonts);
    LOGFONTW gui{};
    ASSERT_TRUE(fonts[CSystemFonts::DefaultGuiFont].GetLogFont(gui));
    LOGFONTW menu{}, underlined{}, bold{}, icon{};
    ASSERT_TRUE(fonts[CSystemFonts::MenuFont].GetLogFont(menu));
    ASSERT_TRUE(fonts[CSystemFonts::MenuUnderlineFont].GetLogFont(underlined));
    ASSERT_TRUE(fonts[CSystemFonts::MenuBoldFont].GetLogFont(bold));
    ASSERT_TRUE(fonts[CSystemFonts::IconTitleFont].GetLogFont(icon));
    EXPECT_NE(fonts[CSystemFonts::MenuFont].GetSafeHandle(), defaultGuiFont());
    EXPECT_LT(menu.lfHeight, 0);
    EXPECT_EQ(menu.lfCharSet, gui.lfCharSet);
    EXPECT_EQ(icon.lfCharSet, gui.lfCharSet);
    EXPECT_EQ(underlined.lfUnderline, 1);
    EXPECT_EQ(bold.lfUnderline, 0);
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
    EXPECT_EQ(std::u16string(menu.lfFaceName), std::u16string(bold.lfFaceName));

    // Only the two metrics are answered, and only for their own structure size.
    NONCLIENTMETRICSW wrongSize{};
    wrongSize.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 12, &wrongSize, 0));
    EXPECT_FALSE(SystemParametersInfoW(0x0001, 0, &wrongSize, 0));
}

} // namespace
