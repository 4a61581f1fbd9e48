// The font name and size boxes: reading and clamping a typed size, the size
// lists, the installed families sorted and once each, a face chosen by the
// first letters of its name, and the exchange of a size with a dialog (which
// keeps a size with decimals as it was).
#include "Shared/FontCombo.h"

#include "TargetFrame.h"
#include "wex/Dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FontComboTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // frame and its tool bar.
    void SetUp() override { ASSERT_TRUE(frame.Make()); }
    template <class TCombo>
    void Place(TCombo& combo, UINT command, const char16_t* sample)
    {
        combo.SetTargetWindow(frame.toolBar.GetSafeHwnd());
        combo.PlaceOnToolBar(&frame.toolBar, command, sample);
        ASSERT_TRUE(combo.IsWindow());
    }
    void Type(HWND combo, const char* text, Qt::Key end)
    {
        // A closed popup list can keep the activation offscreen: take it back.
        ShowActive(frame.GetSafeHwnd());
        SetFocus(combo);
        ProcessEvents();
        // Selecting from 0 to -1 marks the whole text, so the typed keys replace what the box
        // shows instead of being added to it.
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        // The keys must go to the widget inside the box that has the focus, which is why SetFocus
        // and the events come first.
        QWidget* field = WinQt::WidgetOf(combo)->focusWidget();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, end);
        ProcessEvents();
    }

    CTargetFrame frame;
};

std::vector<std::string> itemsOf(const CComboBoxExt& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        items.push_back(combo.GetLBText(i).ToUtf8());
    }
    return items;
}

// An exchange dialog whose edit 1002 holds a font size.
class CSizeDialog : public WEX::CDialog {
public:
    CSizeDialog() : WEX::CDialog(u"IDD_TEST_EXCHANGE") {}
};

} // namespace

TEST(FontSize, TypedSizesAreReadInTwentiethsOfAPointWithinFourTo120Points)
{
    struct CCase {
        const char16_t* text;
        int expected;
    };
    // A point is 20 units: 12.5 gives 250. Halves round up, 12.525 (250.5) to 251 and 12.475
    // (249.5) to 250. Numbers out of range are clamped to 80 or 2400, even -5 and 1e30, while text
    // that isn't wholly a number gives -1.
    const CCase cases[] = {
        {u"12.5", 250}, {u"12", 240}, {u" 9 ", 180}, {u"3", 80}, {u"500", 2400}, {u"12.525", 251},
        {u"12.475", 250}, {u"-5", 80}, {u"1e30", 2400}, {u"abc", -1}, {u"", -1}, {u"12pt", -1},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(ParseFontSize(c.text), c.expected) << KV::CUnicodeString(c.text).ToUtf8();
    }
}

TEST(FontSize, ASizeIsShownWithTheDecimalsItHasAndReadsBackUnchanged)
{
    struct CCase {
        int twentieths;
        const char* text;
    };
    // One unit is 0.05 points, so two decimals are enough to show a size exactly: 241 / 20 =
    // 12.05. Zeros at the end are left out, which gives "12.5" and "12".
    const CCase cases[] = {{240, "12"}, {250, "12.5"}, {245, "12.25"}, {241, "12.05"}, {80, "4"}, {2400, "120"}};
    for (const CCase& c : cases) {
        EXPECT_EQ(FontSizeText(c.twentieths).ToUtf8(), c.text);
        EXPECT_EQ(ParseFontSize(FontSizeText(c.twentieths)), c.twentieths);
    }
}

TEST_F(FontComboTest, ExchangingASizeWithADialogKeepsItsDecimalsAndFailsOnNoNumber)
{
    CSizeDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    int size = 250;
    // Load writes the variable into the edit; Save below reads the edit back into the variable.
    WEX::CDataExchange load(dialog, WEX::UDS_Load);
    ExchangeFontSize(load, 1002, size);
    EXPECT_EQ(WEX::WindowText(dialog.GetDlgItem(1002)).ToUtf8(), "12.5");
    WEX::CDataExchange save(dialog, WEX::UDS_Save);
    ExchangeFontSize(save, 1002, size);
    EXPECT_EQ(size, 250) << "OK without a change keeps the size";

    // The validating pass also reads the edit, so text without a number is reported by an
    // exception there.
    SetWindowTextW(dialog.GetDlgItem(1002), u"large");
    WEX::CDataExchange validate(dialog, WEX::UDS_Validate);
    EXPECT_THROW(ExchangeFontSize(validate, 1002, size), KV::CUserException);
}

TEST_F(FontComboTest, AppliedSizesReachTheFrameWhenTheyParse)
{
    CFontSizeComboBox combo;
    Place(combo, ID_FONT_SIZE, u"100");
    EXPECT_EQ(combo.GetCount(), 18);
    EXPECT_EQ(combo.GetLBText(17).ToUtf8(), "72");
    // The flag alone doesn't change a list already filled; FillList has to be called after it.
    combo.ShortList = true;
    combo.FillList();
    EXPECT_EQ(itemsOf(combo), (std::vector<std::string>{"6", "7", "8", "9", "10", "11", "12", "14", "16"}));
    // The box is disabled until an idle update gets this answer from the frame, so both steps must
    // come before any typing.
    frame.enabledAnswer = 1;
    WEX::RunIdleUpdate();

    for (const char* text : {"12.5", "3", "500", "abc"}) {
        Type(combo.GetSafeHwnd(), text, Qt::Key_Return);
    }
    // Four texts give three sizes: 3 and 500 arrive clamped as 80 and 2400, and "abc" sends
    // nothing to the frame.
    EXPECT_EQ(frame.sizes, (std::vector<int>{250, 80, 2400}));
}

TEST_F(FontComboTest, TheFamiliesAreSortedOnceEachAndTheFirstThatBeginsWithTheTextIsApplied)
{
    CFontNameComboBox combo;
    // Both filters are set before the box is placed and its list is read.
    combo.FontTypes = TRUETYPE_FONTTYPE;
    combo.Exclusions = CFontNameComboBox::ExcludeSymbolFonts;
    Place(combo, ID_FONT_NAME, u"Lucida Sans Unicode");
    const std::vector<std::string> names = itemsOf(combo);
    ASSERT_GT(names.size(), 2u);
    for (std::size_t i = 1; i < names.size(); ++i) {
        // A strict "less than" between neighbours proves the order and the absence of duplicates
        // at once, since equal names would compare as 0.
        EXPECT_LT(combo.GetLBText(static_cast<int>(i) - 1).Cmp(combo.GetLBText(static_cast<int>(i))), 0)
            << names[i - 1] << " before " << names[i] << ": sorted, each once";
    }
    // This and the tests below need the DejaVu fonts installed on the machine.
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
    EXPECT_FALSE(combo.IsWindowEnabled() && combo.EnabledByDefault) << "disabled until the frame says otherwise";

    frame.enabledAnswer = 1;
    WEX::RunIdleUpdate();
    // "DejaVu Se" is completed to DejaVu Serif, as DejaVu Sans already differs at the last letter.
    // The second text begins no family name, so nothing is applied for it.
    Type(combo.GetSafeHwnd(), "DejaVu Se", Qt::Key_Return);
    Type(combo.GetSafeHwnd(), "No Such Face", Qt::Key_Return);
    EXPECT_EQ(frame.faces, std::vector<std::u16string>{u"DejaVu Serif"});
}

TEST_F(FontComboTest, TheFacesAreReadWhenTheBoxIsFirstUsedAndTheShownNameStays)
{
    CFontNameComboBox combo;
    Place(combo, ID_FONT_NAME, u"Lucida Sans Unicode");
    frame.enabledAnswer = 1;
    WEX::RunIdleUpdate();
    combo.SetWindowTextW(u"DejaVu Sans"); // the face of the selection, as the frame shows it
    // The count is asked of the Qt widget because asking the combo for its items reads the faces,
    // as the test above shows with a box that never had the focus.
    auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(combo.GetSafeHwnd()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 0) << "no face is read before the box is used";

    ShowActive(frame.GetSafeHwnd());
    SetFocus(combo.GetSafeHwnd());
    ProcessEvents();
    EXPECT_GT(box->count(), 2);
    EXPECT_EQ(combo.GetWindowTextW().ToUtf8(), "DejaVu Sans");
    const int shown = combo.GetCurSel();
    ASSERT_GE(shown, 0) << "focusing selects the shown face in the list";
    // The closed list moves by one entry, from shown to shown + 1, and the face is applied without
    // Return.
    QTest::keyClick(box->focusWidget(), Qt::Key_Down);
    ProcessEvents();
    ASSERT_EQ(frame.faces.size(), 1u);
    EXPECT_EQ(KV::CUnicodeString(frame.faces[0].c_str()).ToUtf8(), combo.GetLBText(shown + 1).ToUtf8())
        << "the arrow moves to the next face and applies it";
}

TEST_F(FontComboTest, AChangeOfTheInstalledFontsRefillsTheListAndKeepsTheSelection)
{
    CFontNameComboBox combo;
    Place(combo, ID_FONT_NAME, u"Lucida Sans Unicode");
    const int count = combo.GetCount();
    ASSERT_GE(combo.SelectString(-1, u"DejaVu Serif"), 0);
    // This name is no installed family, so the old count comes back only if the list is built
    // anew, not merely added to.
    combo.AddString(u"zzz stale entry");
    SendMessageW(combo.GetSafeHwnd(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(combo.GetCount(), count);
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()).ToUtf8(), "DejaVu Serif");
}

TEST_F(FontComboTest, AFontAddedWhileRunningRefillsTheList)
{
    CFontNameComboBox combo;
    Place(combo, ID_FONT_NAME, u"Lucida Sans Unicode");
    const int count = combo.GetCount();
    combo.AddString(u"zzz stale entry");
    // The family is in the list already, so registering its file again must not change the count.
    // A file that can't be loaded gives -1.
    const int added = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(added, 0);
    // The change is passed on through the event loop, so the list is up to date only after this.
    ProcessEvents();
    EXPECT_EQ(combo.GetCount(), count) << "the database's change reached the box as WM_FONTCHANGE";
    // The font database is shared by the whole process, so the extra registration is taken back
    // for the tests that follow.
    QFontDatabase::removeApplicationFont(added);
}
