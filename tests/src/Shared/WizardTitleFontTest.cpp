// The heavy title font: the control's own face at weight 900, half as high
// again when enlarged, kept on the control while the font object lives.
#include "Shared/WizardTitleFont.h"

#include "../../platform/win/WidgetTest.h"

#include "kv/Errors.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Asks the control for its current font handle and copies out that font's description. The
// structure starts zeroed, so a height and weight of 0 mean that nothing was copied.
LOGFONTW fontOf(HWND control)
{
    LOGFONTW log{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof log, &log);
    return log;
}

TEST(WizardTitleFont, MakesTheControlsFontHeavyAndOptionallyLarger)
{
    HWND control = CreateWindowExW(0, u"STATIC", u"Title", WS_POPUP, 0, 0, 200, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    LOGFONTW base{};
    base.lfHeight = -20;
    base.lfWeight = 400;
    // Five letters and the terminating zero.
    std::char_traits<char16_t>::copy(base.lfFaceName, u"Arial", 6);
    HFONT plain = CreateFontIndirectW(&base);
    // The control only refers to the font: the test still owns it and deletes it after the window
    // is gone.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(plain), FALSE);
    {
        CWizardTitleFont heavy(control, false);
        const LOGFONTW log = fontOf(control);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), heavy.GetFont());
        EXPECT_EQ(log.lfWeight, 900);
        EXPECT_EQ(log.lfHeight, -20);
        EXPECT_EQ(std::u16string(log.lfFaceName), u"Arial");
        // The weight must also arrive at the Qt widget behind the window handle, not only in the
        // font description.
        EXPECT_TRUE(WinQt::WidgetOf(control)->font().weight() >= QFont::Black);
    }
    // Puts the plain font back so that the enlarged case starts from height -20 and weight 400
    // again: -20 × 1.5 = -30.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(plain), FALSE);
    {
        CWizardTitleFont large(control, true);
        EXPECT_EQ(fontOf(control).lfHeight, -30);
        EXPECT_EQ(fontOf(control).lfWeight, 900);
    }
    // −11 × 1.5 = −16.5, rounded away from zero.
    LOGFONTW small = base;
    small.lfHeight = -11;
    HFONT smallFont = CreateFontIndirectW(&small);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(smallFont), FALSE);
    {
        CWizardTitleFont large(control, true);
        EXPECT_EQ(fontOf(control).lfHeight, -17);
        EXPECT_EQ(fontOf(control).lfWeight, 900);
    }
    DeleteObject(smallFont);
    DestroyWindow(control);
    DeleteObject(plain);
    // A null control is refused in the constructor.
    EXPECT_THROW(CWizardTitleFont(nullptr, false), KV::CInternalException);
}

} // namespace
