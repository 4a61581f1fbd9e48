// The wizards' small pieces: the italic font, the centred bitmap control, one
// text line in a bitmap, the text settings switcher, the splitter and the
// read-back test.
#include "Dialogs/Elements/AddGUITools.h"
#include "Dialogs/Elements/WizardControls.h"

#include "WidgetTest.h"

#include "kv/Errors.h"
#include "win/GdiQt.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Tests the wizards' controls and drawing helpers on real windows, device contexts and bitmaps,
// mostly by comparing single pixels. MakeBitmap supplies pictures of known colours, and what a
// control or helper has drawn is turned back into a QImage to be read. The bitmap control tests
// share a fixture in which the control replaces a placeholder child window, so the placeholder
// must exist first. Several tests end with an invalid argument, which must raise
// CInternalException.
LOGFONTW fontOf(HWND control)
{
    LOGFONTW log{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof log, &log);
    return log;
}

// A bitmap of the size filled with one colour, its first `marked` columns and rows blue.
HBITMAP MakeBitmap(int width, int height, QRgb colour, int marked = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The marked pixels form an L along the left and top edges; with 2 they are columns 0
            // and 1 and rows 0 and 1. With 0 nothing is marked.
            if (x < marked || y < marked) {
                image.setPixel(x, y, qRgb(0, 0, 255));
            }
        }
    }
    return WinQt::ImageToBitmap(image, true);
}

TEST(WizardItalicFont, GivesTheControlItsOwnFontInItalic)
{
    HWND control = CreateWindowExW(0, u"STATIC", u"Hint", WS_POPUP, 0, 0, 200, 30, nullptr, nullptr, nullptr, nullptr);
    LOGFONTW base{};
    // A negative height asks for the character height, without the internal leading a positive one
    // would include.
    base.lfHeight = -13;
    base.lfWeight = 700;
    // Six characters are the five letters of the name and its terminating null.
    std::char_traits<char16_t>::copy(base.lfFaceName, u"Arial", 6);
    HFONT bold = CreateFontIndirectW(&base);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
    {
        // The italic font is derived from the one the control has at this moment, so the bold font
        // must have been set before.
        CWizardItalicFont italic(control);
        const LOGFONTW log = fontOf(control);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), italic.GetFont());
        EXPECT_TRUE(log.lfItalic);
        EXPECT_EQ(log.lfWeight, 700);
        EXPECT_EQ(log.lfHeight, -13);
        EXPECT_EQ(std::u16string(log.lfFaceName), u"Arial");
        // Puts the bold font back while the italic one still exists, so the control is not left
        // with the handle of a font whose owner has gone.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
    }
    DestroyWindow(control);
    // The font goes after the window that was using it.
    DeleteObject(bold);
    EXPECT_THROW(CWizardItalicFont(nullptr), KV::CInternalException);
}

class BitmapCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        // CreateInPlace finds the placeholder by its id and takes over its place, so this child
        // has to be there first.
        HWND placeholder = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 20, 100, 60, parent,
            reinterpret_cast<HMENU>(1132), nullptr, nullptr);
        ASSERT_NE(placeholder, nullptr);
        ASSERT_TRUE(control.CreateInPlace(parent, 1132));
    }
    void TearDown() override
    {
        // SetBitmap hands back the bitmap set before, and the caller must delete it. Setting null
        // fetches the last one; if a test set none, deleting null does nothing.
        delete control.SetBitmap(nullptr);
        control.DestroyWindow();
        DestroyWindow(parent);
    }
    // Has the control paint itself into a picture, so the tests see its real output and not its
    // stored state.
    QImage Shot() { return WinQt::WidgetOf(control.GetSafeHwnd())->grab().toImage(); }

    HWND parent = nullptr;
    CBitmapCtrl control;
};

TEST_F(BitmapCtrlTest, TakesThePlaceholdersPlaceAndPaintsWhiteWithoutABitmap)
{
    EXPECT_EQ(GetDlgItem(parent, 1132), control.GetSafeHwnd());
    RECT rect{};
    GetWindowRect(control.GetSafeHwnd(), &rect);
    // GetWindowRect gives screen coordinates. The two corners are mapped as two points into the
    // parent, where the placeholder was created at 10, 20.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 100);
    EXPECT_EQ(rect.bottom - rect.top, 60);
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 255, 255));
    // The last pixel of a control 100 wide and 60 high, so the white reaches the far corner.
    EXPECT_EQ(shot.pixel(99, 59), qRgb(255, 255, 255));
    EXPECT_THROW(CBitmapCtrl().CreateInPlace(parent, 4321), KV::CInternalException) << "no placeholder";
}

TEST_F(BitmapCtrlTest, CentresTheBitmapByTruncationAndCutsALargerOne)
{
    auto* small = new WEX::CBitmap;
    small->Attach(MakeBitmap(21, 11, qRgb(255, 0, 0)));
    EXPECT_EQ(control.SetBitmap(small), nullptr);
    QImage shot = Shot();
    // (100 - 21) / 2 = 39.5 and (60 - 11) / 2 = 24.5, both truncated.
    EXPECT_EQ(shot.pixel(39, 24), qRgb(255, 0, 0));
    // The bitmap's last pixel: 39 + 21 - 1 = 59 and 24 + 11 - 1 = 34. The checks below look just
    // outside these edges.
    EXPECT_EQ(shot.pixel(59, 34), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(38, 24), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(60, 34), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(39, 35), qRgb(255, 0, 0));

    // 3 pixels larger each way: (−3) / 2 = −1.5 truncates to −1, so the control's
    // first column and row show the bitmap's second ones (blue), not its third (red).
    auto* large = new WEX::CBitmap;
    large->Attach(MakeBitmap(103, 63, qRgb(255, 0, 0), 2));
    // The small bitmap comes back and is the test's to delete; the large one stays in the control
    // until TearDown fetches it.
    EXPECT_EQ(control.SetBitmap(large), small);
    delete small;
    shot = Shot();
    EXPECT_EQ(shot.pixel(0, 30), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(50, 0), qRgb(0, 0, 255));
    // With an offset of -1, column 1 of the control shows column 2 of the bitmap, the first red
    // one. Rounding down to -2 would already show red in column 0.
    EXPECT_EQ(shot.pixel(1, 30), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(99, 59), qRgb(255, 0, 0));
}

TEST(RenderTextLine, DrawsTheTextOverWhiteAndCutsItAtTheEdge)
{
    LOGFONTW log{};
    log.lfHeight = -20;
    std::char_traits<char16_t>::copy(log.lfFaceName, u"Arial", 6);
    WEX::CFont font;
    ASSERT_TRUE(font.CreateFontIndirectW(&log));
    // Counts each pixel that is not pure white, so the pale edges of smoothed letters count as ink
    // too.
    const auto inked = [](const QImage& image, int fromX, int toX) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = fromX; x < toX; ++x) {
                count += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        return count;
    };
    WEX::CBitmap shortLine;
    RenderTextLine(SIZE{200, 30}, shortLine, u"Ab", font, RGB(0, 0, 0));
    BITMAP info{};
    ASSERT_TRUE(shortLine.GetBitmap(info));
    EXPECT_EQ(info.bmBitsPixel, 24);
    QImage image = WinQt::BitmapToImage(shortLine);
    ASSERT_EQ(image.size(), QSize(200, 30));
    EXPECT_GT(inked(image, 0, 40), 0) << "the text starts at the left";
    EXPECT_EQ(inked(image, 40, 200), 0) << "the rest stays white";

    WEX::CBitmap longLine;
    RenderTextLine(SIZE{30, 30}, longLine, u"A line far longer than thirty pixels", font, RGB(255, 0, 0));
    image = WinQt::BitmapToImage(longLine);
    ASSERT_EQ(image.size(), QSize(30, 30));
    // Ink in the last five columns shows that the line is drawn on until the edge cuts it, and not
    // ended earlier.
    EXPECT_GT(inked(image, 25, 30), 0) << "the text runs to the edge";
    // longLine still holds the bitmap of the call above, which is what makes this call fail.
    EXPECT_THROW(RenderTextLine(SIZE{30, 30}, longLine, u"again", font, 0), KV::CInternalException)
        << "the bitmap must be empty";
}

TEST(DrawTextContextSwitcher, SetsOnlyWhatDiffersAndRestoresTheSavedSettings)
{
    QImage surface(10, 10, QImage::Format_RGB32);
    HDC dc = WinQt::CreateDCOverDevice(&surface, 96, 96, DT_RASDISPLAY);
    // A colour other than the default black, so that a true restore can be told from a reset to
    // defaults.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    const HGDIOBJ originalFont = GetCurrentObject(dc, OBJ_FONT);
    {
        DrawTextContextSwitcher switcher(dc);
        EXPECT_EQ(switcher.GetSaved().textColour, RGB(1, 2, 3));
        EXPECT_EQ(switcher.GetSaved().backMode, OPAQUE);
        // Starting from a copy of the current state, only the three changed fields differ when it
        // is applied.
        CDrawTextContext state = switcher.GetCurrent();
        state.textColour = RGB(200, 0, 0);
        state.backMode = TRANSPARENT;
        state.font = GetStockObject(DEFAULT_GUI_FONT);
        switcher.Apply(state);
        EXPECT_EQ(GetTextColor(dc), RGB(200, 0, 0));
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
        // A change made behind the switcher's back stays while Apply finds nothing different.
        SetTextColor(dc, RGB(0, 99, 0));
        // Apply compares with the state the switcher remembers and not with the context. That
        // state is already the one asked for, so nothing is set and the green stays.
        switcher.Apply(state);
        EXPECT_EQ(GetTextColor(dc), RGB(0, 99, 0));
        switcher.Restore();
        // The saved colour differs from the remembered red, so it is set, and this also removes
        // the green that the switcher never knew of.
        EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
        EXPECT_EQ(GetBkMode(dc), OPAQUE);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), originalFont);
        EXPECT_TRUE(switcher.GetCurrent() == switcher.GetSaved());
    }
    // The switcher has left its scope by now, so it cannot touch the context after it is deleted.
    DeleteDC(dc);
    EXPECT_THROW(DrawTextContextSwitcher(nullptr), KV::CInternalException);
}

TEST(SplitStringByChar, KeepsTheRunsBetweenSeparatorsInOrder)
{
    struct Row {
        const char16_t* text;
        std::vector<std::u16string> pieces;
    };
    // Separators at either end or in a row yield no empty pieces; text that is empty or all blanks
    // yields none at all.
    const Row rows[] = {
        {u"two  words", {u"two", u"words"}},
        {u"  lead and trail ", {u"lead", u"and", u"trail"}},
        {u"", {}},
        {u"   ", {}},
        {u"one", {u"one"}},
    };
    KV::CArray<KV::CUnicodeString> pieces;
    // The array starts with an entry and is reused for each row, so the test also shows that the
    // call replaces the old contents.
    pieces.Add(u"left over");
    for (const Row& row : rows) {
        SCOPED_TRACE(KV::CUnicodeString(row.text).ToQString().toStdString());
        SplitStringByChar(row.text, u' ', pieces);
        std::vector<std::u16string> got;
        for (int i = 0; i < pieces.Size(); ++i) {
            got.emplace_back(pieces[i].Ptr(), static_cast<std::size_t>(pieces[i].Length()));
        }
        EXPECT_EQ(got, row.pieces);
    }
}

// The context drawn on here lies over a picture in memory, whose pixels can be read back; a null
// context gives false and no exception.
TEST(CanReadBackDC, IsTrueOnAPictureAndFalseWithoutAContext)
{
    QImage surface(4, 4, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&surface, 96, 96, DT_RASDISPLAY);
    EXPECT_TRUE(CanReadBackDC(dc));
    DeleteDC(dc);
    EXPECT_FALSE(CanReadBackDC(nullptr));
}

} // namespace
