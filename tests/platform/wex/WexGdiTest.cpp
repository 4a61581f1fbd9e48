// The window library's GDI owners, switcher and device contexts.
#include "wex/Gdi.h"
#include "wex/Window.h"

#include "kv/Errors.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Checks that GDI owner objects delete or give up their handles, that a selection into a device
// context lasts for one scope, and that cursors load, convert to Qt and nest. Several tests put an
// owner in an inner block and look at the raw handle, context or application state after the block
// closes, because only that shows what the destructor did. The tests share no fixture, so each one
// builds the objects it needs.
TEST(WexGdi, OwnersDeleteTheirObjectsAndGiveThemUpOnDetach)
{
    HPEN kept = nullptr;
    {
        WEX::CPen pen(PS_DOT, 1, RGB(1, 2, 3));
        ASSERT_FALSE(pen.IsNull());
        LOGPEN log{};
        ASSERT_TRUE(pen.GetLogPen(log));
        EXPECT_EQ(log.lopnColor, RGB(1, 2, 3));
        EXPECT_THROW(pen.Attach(CreatePen(PS_SOLID, 1, 0)), KV::CInternalException);
        kept = pen.Detach();
        EXPECT_TRUE(pen.IsNull());
    }
    // The pen was detached before its owner's scope ended, so it must outlive the owner. From here
    // on the test owns it and frees it with DeleteObject below.
    EXPECT_EQ(GetObjectType(kept), OBJ_PEN);
    HBRUSH deleted = nullptr;
    {
        WEX::CBrush brush(RGB(9, 9, 9));
        // This copies the handle without giving up ownership, unlike Detach, so the brush must be
        // gone once the block closes.
        deleted = brush;
        WEX::CFont font;
        LOGFONTW log{};
        log.lfHeight = -12;
        ASSERT_TRUE(font.CreateFontIndirectW(&log));
        LOGFONTW back{};
        ASSERT_TRUE(font.GetLogFont(back));
        EXPECT_EQ(back.lfHeight, -12);
    }
    EXPECT_EQ(GetObjectType(deleted), 0u);
    DeleteObject(kept);
    // A failed creation leaves the owner empty.
    WEX::CBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmapW(u"NO_SUCH_PICTURE"));
    EXPECT_TRUE(bitmap.IsNull());
    EXPECT_TRUE(bitmap.LoadBitmapW(u"IDB_COMBOBOX_BARCODE"));
    EXPECT_EQ(bitmap.GetSize().cx, 48);
    EXPECT_EQ(bitmap.GetSize().cy, 16);
}

TEST(WexGdi, SwitcherSelectsForItsScope)
{
    WEX::CMemoryDC dc;
    HGDIOBJ before = GetCurrentObject(dc, OBJ_BRUSH);
    WEX::CBrush brush(RGB(0, 0, 255));
    {
        WEX::CGdiObjectSwitcher select(dc, brush);
        EXPECT_TRUE(select.IsSelected());
        EXPECT_EQ(select.Previous(), before);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), static_cast<HGDIOBJ>(brush.GetSafeHandle()));
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), before);
    // Selecting a null object leaves the context alone, and IsSelected is how the caller finds
    // out.
    WEX::CGdiObjectSwitcher failed(dc, nullptr);
    EXPECT_FALSE(failed.IsSelected());
}

TEST(WexGdi, DeviceContextsOfTheScreenAndOfMemory)
{
    WEX::CWindowDC screen(nullptr, WEX::CWindowDC::K_Client);
    ASSERT_NE(screen.GetSafeHdc(), nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    WEX::CDC display(u"DISPLAY", u"", nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSX), 96);
    WEX::CDC other(u"WINSPOOL", u"", nullptr);
    EXPECT_EQ(other.GetSafeHdc(), nullptr);

    WEX::CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 4, 4));
    WEX::CMemoryDC memory(screen);
    // Declared last, the switcher is destroyed first, so the bitmap leaves the context before
    // either of them is deleted.
    WEX::CGdiObjectSwitcher select(memory, bitmap);
    // The right and bottom edges are exclusive: this fills x = 1 and 2 in row 1, so pixel (2, 1)
    // is green and (3, 1) stays black.
    WEX::FillSolidRect(memory, RECT{1, 1, 3, 2}, RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(memory, 2, 1), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(memory, 3, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetNearestColor(memory, RGB(1, 2, 3)), RGB(1, 2, 3));
}

TEST(WexGdi, CursorsOfTheResourceModuleAndStandardOnes)
{
    WEX::CCursor cursor;
    EXPECT_FALSE(cursor.LoadCursorW(99999));
    ASSERT_TRUE(cursor.LoadCursorW(1486));
    POINT hot{};
    ASSERT_TRUE(GetCursorHotSpot(cursor, &hot));
    EXPECT_EQ(hot.x, 15);
    const QCursor shown = WinQt::ToQCursor(cursor);
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown.hotSpot(), QPoint(15, 15));
    EXPECT_EQ(WinQt::ToQCursor(LoadCursorW(nullptr, IDC_IBEAM)).shape(), Qt::IBeamCursor);
    // Destroying a standard cursor reports success but must not remove it, as the next load shows.
    EXPECT_TRUE(DestroyCursor(LoadCursorW(nullptr, IDC_ARROW)));
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr) << "standard cursors are shared";
}

TEST(WexWaitCursor, NestedWaitCursorsGiveBackTheCursorBeforeTheOutermost)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WEX::CWaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WEX::CWaitCursor inner;
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The inner object's end must not take away the cursor that the outer one still asks for.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
