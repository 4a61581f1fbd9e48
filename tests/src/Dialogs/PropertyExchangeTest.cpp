// The masked data exchange of the property pages, the colour controls and the
// entry field page's own rules, on the page templates in a plain host window
// with hand-made formatting contexts.
#include "WidgetTest.h"

#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Dialogs/Properties/GeneralPropertiesDialog.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Frame/SettingsShell.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "win/WinLocale.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A top-level window the pages stand in, as they stand in the properties pane.
class CPageHost : public WEX::CWindow {
public:
    // The class name is held in a local because CreateEx gets a pointer into it. The check is an
    // EXPECT since the ASSERT macros return from the function, which a constructor does not allow.
    CPageHost()
    {
        const KV::CUnicodeString className = WEX::RegisterWindowClass(0);
        EXPECT_TRUE(CreateEx(0, className.Ptr(), u"Host", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 400}, nullptr, 0));
    }
};

// A page template as a plain dialog, for the exchanges alone.
class CTemplateDialog : public WEX::CDialog {
public:
    explicit CTemplateDialog(const char16_t* name) : WEX::CDialog(name) {}
};

// Returns the texts of the message boxes shown so far and empties the record, so a second call
// without a new box gives an empty list and one table row never sees the messages of another.
std::vector<std::string> shownTexts()
{
    std::vector<std::string> texts;
    for (const CShownMessageBox& box : MessageBoxes().shown) {
        texts.push_back(box.text.ToUtf8());
    }
    MessageBoxes().shown.clear();
    return texts;
}

std::string text(HWND dialog, int id)
{
    return WEX::WindowText(GetDlgItem(dialog, id)).ToUtf8();
}

// Validates, then saves, as a page does; false when an entry was refused.
bool validateAndSave(WEX::CWindow& dialog, const std::function<void(WEX::CDataExchange&)>& exchange)
{
    // The save pass starts only after the whole validate pass has gone through, so an entry
    // refused in validation leaves the variables unwritten. Only user exceptions count as a
    // refusal; others reach the test.
    try {
        WEX::CDataExchange validate(dialog, WEX::UDS_Validate);
        exchange(validate);
        WEX::CDataExchange save(dialog, WEX::UDS_Save);
        exchange(save);
        return true;
    } catch (const KV::CUserException&) {
        return false;
    }
}

void load(WEX::CWindow& dialog, const std::function<void(WEX::CDataExchange&)>& exchange)
{
    WEX::CDataExchange loading(dialog, WEX::UDS_Load);
    exchange(loading);
}

// Members are built before SetUp runs, so the English locale is already in force when the
// remembered decimal separator is dropped. They are destroyed in reverse order, the dialog before
// its host and the locale last.
class MaskedExchange : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetLocaleDecimalSeparator();
        MessageBoxes().shown.clear();
        ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    }
    // Drops the separator again so that one read under this test's locale does not carry over into
    // the next test.
    void TearDown() override { ForgetLocaleDecimalSeparator(); }

    CLocaleInfoLocaleScope english{"en_US"};
    CPageHost host;
    CTemplateDialog dialog{u"IDD_VM_PROP_GENERAL"};
};

// ----- Measurements ---------------------------------------------------------------------------

TEST_F(MaskedExchange, MeasurementsShowSaveAndRefuseAsTheTableSays)
{
    const int edit = IDC_VM_PROP_LEFT;
    // Stored, maximum and saved values are hundredths of a millimetre: 1234 shows as 12.3 mm. In
    // the typed column an empty string clears the field, while no value leaves the loaded text
    // untouched. The two differ: the first is refused for a defined field, the second saves it
    // unchanged.
    struct {
        const char* name;
        int stored;
        bool defined;
        int maximum;
        const char* shown;                 // after loading
        std::optional<const char*> typed;  // none: the loaded text stays
        const char* message;               // the one refusal, or null
        int saved;
        bool definedAfter;
    } const cases[] = {
        {"a mixed field shows empty and stays mixed when left empty", 700, false, 100000, "", {}, nullptr, 700,
            false},
        {"typing into a mixed field defines it", 700, false, 100000, "", "20", nullptr, 2000, true},
        {"emptying a defined field is refused", 1234, true, 100000, "12.3 mm", "", "MSG_EMPTY_VALUE_FOR_VALID_PROPERTY",
            1234, true},
        {"1234 shows with one decimal and saves unchanged", 1234, true, 100000, "12.3 mm", {}, nullptr, 1234, true},
        {"1004 shows as 10 mm and stays 1004", 1004, true, 100000, "10 mm", {}, nullptr, 1004, true},
        {"a new value replaces the hundredths", 1004, true, 100000, "10 mm", "10.1", nullptr, 1010, true},
        {"a unit name is read and ignored", 0, true, 100000, "0 mm", " 12.5 mm ", nullptr, 1250, true},
        {"text that is no length is refused", 500, true, 100000, "5 mm", "12 apples", "MSG_INVALID_MEASUREMENT", 500,
            true},
        {"21474836 is refused", 500, true, INT_MAX, "5 mm", "21474836", "MSG_INVALID_MEASUREMENT", 500, true},
        {"-21474836 is refused", 500, true, INT_MAX, "5 mm", "-21474836", "MSG_INVALID_MEASUREMENT", 500, true},
        {"just below 21474836 is accepted", 500, true, INT_MAX, "5 mm", "21474835.99", nullptr, 2147483599, true},
        {"just above -21474836 reaches the range check", 500, true, INT_MAX, "5 mm", "-21474835.99",
            "MSG_METRIC_OUT_OF_RANGE", 500, true},
        {"a negative value is below the minimum", 500, true, 21000, "5 mm", "-1", "MSG_METRIC_OUT_OF_RANGE", 500,
            true},
        {"a block wider than its page by less than the shown tenth keeps its width", 21004, true, 21000, "210 mm", {},
            nullptr, 21004, true},
        {"a typed value that shows as the maximum is taken", 500, true, 21000, "5 mm", "210.04", nullptr, 21004,
            true},
        {"above the maximum's tenth is refused", 500, true, 21000, "5 mm", "210.1", "MSG_METRIC_OUT_OF_RANGE", 500,
            true},
    };
    // The limit for readable numbers is 21474836, which is INT_MAX / 100 in whole millimetres.
    // 21474835.99 becomes 2147483599 and is taken; its negative is still read as a number but then
    // falls below the minimum of 0, hence the different message.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        int value = row.stored;
        // The mask starts empty, which means a mixed field; including the field's bit makes it
        // defined.
        CFormatMask defined;
        if (row.defined) {
            defined.Include(FB_Left);
        }
        // Keeps the value as it was before editing, since the exchange writes to the other
        // variable. Text left as loaded must give back the exact value: 1234 shows as 12.3 mm and
        // has to save as 1234, not as the 1230 its text would read.
        const int loaded = row.stored;
        const auto exchange = [&](WEX::CDataExchange& dx) {
            ExchangeMaskedMeasurement(dx, edit, value, loaded, 0, row.maximum, defined, FB_Left, 0);
        };
        ::SetWindowTextW(dialog.GetDlgItem(edit), u"stale");
        // The control holds "stale" at this point, so a mixed field that reads empty afterwards
        // was really cleared by the load and not merely skipped.
        load(dialog, exchange);
        EXPECT_EQ(text(dialog, edit), row.shown);
        if (row.typed) {
            ::SetWindowTextW(dialog.GetDlgItem(edit), KV::CUnicodeString::FromUtf8(*row.typed).Ptr());
        }
        // The upper limit is compared at the shown tenth. With a maximum of 21000, 210.04 is 21004
        // and shows as 210 mm, so it passes; 210.1 is 21010, shows a tenth more and is refused.
        const bool saved = validateAndSave(dialog, exchange);
        const std::vector<std::string> messages = shownTexts();
        if (row.message == nullptr) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_FALSE(saved);
            // An ASSERT because the lines below read messages[0], which must not happen on an
            // empty list. If it fails, the remaining rows are not run.
            ASSERT_EQ(messages.size(), 1u);
            // The range message carries both limits, so the expected text is filled in with the
            // minimum 0 and the row's maximum, formatted like the field itself. The other messages
            // are compared as they stand.
            if (std::string(row.message) == "MSG_METRIC_OUT_OF_RANGE") {
                EXPECT_EQ(messages[0], KV::SubstParam(KV::MessageText(row.message), FormatMeasurement(0, 1, 0, false),
                                           FormatMeasurement(row.maximum, 1, 0, false))
                                           .ToUtf8());
            } else {
                EXPECT_EQ(messages[0], KV::MessageText(row.message).ToUtf8());
            }
        }
        // Checked for refused rows too: there the value and the mask must be what they were before
        // the attempt.
        EXPECT_EQ(value, row.saved);
        EXPECT_EQ(defined.Has(FB_Left), row.definedAfter);
    }
}

// The unit name is read but not applied: "25,4 cm" in a millimetre field becomes 25.4 mm, stored
// as 2540, and not 25400.
TEST_F(MaskedExchange, ACommaDecimalWithAnotherUnitNameIsTakenInTheFieldsUnit)
{
    CLocaleInfoLocaleScope german("de_DE");
    // Must follow the change of locale. The fixture's setup ran under English, and a separator
    // remembered from then would make the comma unreadable as a decimal sign.
    ForgetLocaleDecimalSeparator();
    int value = 0;
    CFormatMask defined;
    const auto exchange = [&](WEX::CDataExchange& dx) {
        ExchangeMaskedMeasurement(dx, IDC_VM_PROP_TOP, value, 0, 0, 100000, defined, FB_Top, 0);
    };
    ::SetWindowTextW(dialog.GetDlgItem(IDC_VM_PROP_TOP), u"25,4 cm");
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_EQ(value, 2540);
    EXPECT_TRUE(defined.Has(FB_Top));
    // Shown back with the locale's separator.
    load(dialog, exchange);
    EXPECT_EQ(text(dialog, IDC_VM_PROP_TOP), "25,4 mm");
}

// Unlike the plain measurement, which refuses an emptied field with a message, the optional one
// accepts it silently and takes the field's bit out of the mask.
TEST_F(MaskedExchange, AnOptionalMeasurementEmptiedTurnsMixed)
{
    int value = 300;
    CFormatMask defined;
    defined.Include(FB_CheckmarkLineWidth);
    const auto exchange = [&](WEX::CDataExchange& dx) {
        ExchangeOptionalMaskedMeasurement(dx, IDC_VM_PROP_WIDTH, value, 0, 1000, defined, FB_CheckmarkLineWidth);
    };
    load(dialog, exchange);
    EXPECT_EQ(text(dialog, IDC_VM_PROP_WIDTH), "3 mm");
    ::SetWindowTextW(dialog.GetDlgItem(IDC_VM_PROP_WIDTH), u"");
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_FALSE(defined.Has(FB_CheckmarkLineWidth));
    EXPECT_TRUE(shownTexts().empty());
}

// ----- Check boxes, combos, texts -------------------------------------------------------------

TEST(MaskedChecks, AMixedBoxIsThreeStateAndSavedIndeterminateStaysMixed)
{
    MessageBoxes().shown.clear();
    CPageHost host;
    CTemplateDialog dialog(u"IDD_VM_PROP_ENTRY_FIELD");
    ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    HWND box = dialog.GetDlgItem(IDC_VM_PROP_BOLD_MARKING);
    // Starts as true while the mask is empty, so a save that wrote the indeterminate state as
    // false would be noticed.
    bool value = true;
    CFormatMask defined;
    const auto exchange = [&](WEX::CDataExchange& dx) {
        ExchangeMaskedCheck(dx, IDC_VM_PROP_BOLD_MARKING, value, defined, FB_BoldMarking);
    };
    load(dialog, exchange);
    // The button type shares the style word with other bits, so it is masked out before comparing.
    EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTO3STATE);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_FALSE(defined.Has(FB_BoldMarking));
    EXPECT_TRUE(value) << "the field keeps its value while mixed";
    // A user's click leaves the mixed state and defines the field.
    QTest::mouseClick(WinQt::WidgetOf(box), Qt::LeftButton, {}, QPoint(6, 8));
    // Reads whichever state the click produced. The test relies only on its not being
    // indeterminate and then compares the saved value with it, so the order in which a three-state
    // box steps through its states does not matter.
    const auto afterClick = SendMessageW(box, BM_GETCHECK, 0, 0);
    ASSERT_NE(afterClick, BST_INDETERMINATE);
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_TRUE(defined.Has(FB_BoldMarking));
    EXPECT_EQ(value, afterClick == BST_CHECKED);
    // A defined field loads a two-state box.
    load(dialog, exchange);
    EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
}

TEST(MaskedChecks, ACombosSelectionDefinesItsFieldAndNoSelectionLeavesItAlone)
{
    CPageHost host;
    CTemplateDialog dialog(u"IDD_VM_PROP_ALIGNMENT");
    ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    HWND combo = dialog.GetDlgItem(IDC_VM_PROP_ORIENTATION);
    // The second item has index 1 but data 2, which keeps the two apart: the exchange works with
    // the item data, so a stored 2 must select index 1 at the end of the test.
    AddComboItem(combo, u"A", 0);
    AddComboItem(combo, u"B", 2);
    int value = 2;
    CFormatMask defined;
    const auto exchange = [&](WEX::CDataExchange& dx) {
        ExchangeMaskedComboData(dx, IDC_VM_PROP_ORIENTATION, value, defined, FB_Orientation);
    };
    load(dialog, exchange);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1) << "mixed: no selection";
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_FALSE(defined.Has(FB_Orientation));
    // Selects the first item, whose data is 0. The save then replaces the 2 in the variable and
    // sets the field's bit, where the save without a selection changed neither.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(defined.Has(FB_Orientation));
    value = 2;
    load(dialog, exchange);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
}

// ----- Colour controls ------------------------------------------------------------------------

TEST(ColorControls, TheGreyComboListsItsChoicesAscendingByName)
{
    CPageHost host;
    CTemplateDialog dialog(u"IDD_VM_PROP_ENTRY_FIELD");
    ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    CGrayscaleComboBox combo;
    ASSERT_TRUE(combo.Attach(dialog, IDC_VM_PROP_MARKING_COLOR));
    EXPECT_EQ(combo.GetCount(), 0) << "no choices, no items";
    // The choices are given as 4, 0 and come out as 0, 4, so the list does not keep the order it
    // was handed. Each item carries its palette entry as data, which is what an exchange can
    // store.
    combo.SetChoices({4, 0});
    combo.Fill();
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetLBText(0), KV::MessageText("MSG_VM_PALETTECOLOR_WHITE"));
    EXPECT_EQ(combo.GetItemData(0), 0);
    EXPECT_EQ(combo.GetLBText(1), KV::MessageText("MSG_VM_PALETTECOLOR_BLACK"));
    EXPECT_EQ(combo.GetItemData(1), 4);
    // The mask is read bit by bit: 0x15 is binary 10101, so entries 0, 2 and 4 are present.
    EXPECT_EQ(PaletteEntriesOf(0x15), (std::vector<int>{0, 2, 4}));
}

// Mode 5 shows the colour button and mode 1 the grey combo. The hidden control is left out of the
// exchange, so only the field of the visible one can be written or defined.
TEST(ColorControls, FullColourShowsTheButtonWhichAloneExchangesAndNoColourDefinesNothing)
{
    CPageHost host;
    CTemplateDialog dialog(u"IDD_VM_PROP_ENTRY_FIELD");
    ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    CColorChoice choice;
    choice.GetCombo().SetChoices({0, 4});
    choice.Attach(dialog, IDC_VM_PROP_MARKING_COLOR, IDC_VM_PROP_MARKING_COLOR_BUTTON);
    // IsWindowVisible is true only if all parents are visible as well, so the host and the page
    // must be shown before the checks on the two controls mean anything.
    ShowWindow(host, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    choice.SetMode(5);
    HWND combo = dialog.GetDlgItem(IDC_VM_PROP_MARKING_COLOR);
    HWND button = dialog.GetDlgItem(IDC_VM_PROP_MARKING_COLOR_BUTTON);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(IsWindowVisible(combo));
    EXPECT_FALSE(IsWindowEnabled(combo));
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(IsWindowEnabled(button));

    int entry = 4;
    int rgb = 0x123456;
    CFormatMask defined;
    // Runs both exchanges in either mode, and the choice itself decides which one has an effect.
    // The callers need not ask for the mode.
    const auto exchange = [&](WEX::CDataExchange& dx) {
        choice.ExchangeMaskedEntry(dx, entry, defined, FB_MarkingGray);
        choice.ExchangeMaskedRgb(dx, rgb, defined, FB_MarkingRgb);
    };
    load(dialog, exchange);
    EXPECT_EQ(choice.GetButton().GetColor(), WEX::CColorButton::NoColor) << "a mixed colour shows none";
    // Saving no colour writes it but leaves the field mixed.
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    // The no-colour value has all 32 bits set, which is -1 in the signed variable, so it is
    // compared as unsigned. Code reading the variable must look at the mask first, as this is not
    // a colour.
    EXPECT_EQ(static_cast<std::uint32_t>(rgb), 0xFFFFFFFFu);
    EXPECT_FALSE(defined.Has(FB_MarkingRgb));
    // A picked colour defines the RGB field; the entry is never touched.
    WEX::CColorButton::SetChooser([](HWND, std::uint32_t& color) {
        // Stands in for the colour dialog: it writes the picked colour and returns true to accept
        // it.
        color = 0x00FF8000;
        return true;
    });
    choice.GetButton().Click();
    // The chooser is shared by all colour buttons, so it is taken out again before other code
    // clicks one. This works because the click has finished with it by the time it returns.
    WEX::CColorButton::SetChooser(nullptr);
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_EQ(rgb, 0x00FF8000);
    EXPECT_TRUE(defined.Has(FB_MarkingRgb));
    EXPECT_EQ(entry, 4);
    EXPECT_FALSE(defined.Has(FB_MarkingGray));

    // Back in a grey mode the combo exchanges the entry and the button nothing.
    choice.SetMode(1);
    EXPECT_TRUE(IsWindowVisible(combo));
    EXPECT_FALSE(IsWindowVisible(button));
    // The first choice is palette entry 0, so saving must change the entry from 4 to 0.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // A marker value different from the button's colour: if the hidden button still took part in
    // the save, 7 would be overwritten with 0x00FF8000.
    rgb = 7;
    EXPECT_TRUE(validateAndSave(dialog, exchange));
    EXPECT_EQ(entry, 0);
    EXPECT_TRUE(defined.Has(FB_MarkingGray));
    EXPECT_EQ(rgb, 7);
}

TEST(ColorControls, TheSwatchFillsItsColourInsideAFrameOfFaceColourOrEdgeToEdgeWhenSmall)
{
    CPageHost host;
    ShowWindow(host, SW_SHOW);
    CColorWindow big;
    ASSERT_TRUE(big.Create(host.GetSafeHwnd(), 10, RECT{0, 0, 40, 20}, nullptr));
    CColorWindow small;
    ASSERT_TRUE(small.Create(host.GetSafeHwnd(), 11, RECT{50, 0, 56, 6}, nullptr));
    // The red part is the lowest byte of this colour format, so 0x0000FF is pure red and matches
    // QColor(255, 0, 0) below.
    big.SetColor(0x0000FF);
    small.SetColor(0x0000FF);
    ProcessEvents();
    const QImage bigImage = WinQt::WidgetOf(big)->grab().toImage();
    const QImage smallImage = WinQt::WidgetOf(small)->grab().toImage();
    const QColor red(255, 0, 0);
    EXPECT_EQ(bigImage.pixelColor(bigImage.width() / 2, bigImage.height() / 2), red);
    EXPECT_NE(bigImage.pixelColor(1, 1), red) << "a 3-pixel frame of face colour";
    // The small swatch is 6 by 6 pixels. A 3-pixel frame on each side would leave 6 - 2 * 3 = 0
    // pixels for the colour, so a red centre shows that the frame was dropped.
    EXPECT_EQ(smallImage.pixelColor(smallImage.width() / 2, smallImage.height() / 2), red);
}

// ----- Entry field page -----------------------------------------------------------------------

KV::CPtr<CFormatContext> entryContext(std::uint32_t kinds)
{
    KV::CPtr<CFormatContext> context(new CFormatContext);
    context->BlockKinds = kinds;
    // Each field goes into both masks, so the page finds it present in the selection and with one
    // common value, not mixed.
    for (int bit : {FB_MarkingType, FB_AllowedMarkingTypes, FB_EntryValue2, FB_BoldMarking, FB_MultiRow,
             FB_MarkingGray, FB_MarkingAllowed, FB_MarkingRgb}) {
        context->PresentMask.Include(bit);
        context->UniformMask.Include(bit);
    }
    // One bit per type: 0x1F allows types 0 to 4, which gives the five items the page test counts
    // in its combo. The current type 2 is among them. The marking colours work the same way, 0x11
    // standing for entries 0 and 4.
    context->AllowedMarkingTypes = 0x1F;
    context->MarkingType = 2;
    context->MarkingAllowed = 0x11;
    return context;
}

TEST(EntryFieldPage, SeparateDottedFramesDisableBoldMarkingAtOnceAndDateFieldsFixTheirSize)
{
    CPageHost host;
    // The switch lives in settings shared by the whole program. It starts as false so that finding
    // it true later shows that loading the context set it, and it is put back to false at the end
    // for the tests that follow.
    GetShellSettings()->EntrySizeFree = false;
    CEntryFieldPropertiesDialog page(false);
    ASSERT_TRUE(page.CreatePage(host.GetSafeHwnd()));
    KV::CPtr<CFormatContext> plain = entryContext(0x10);
    plain->MultiRow = true;
    page.SetFormatContext(plain.Ptr());
    HWND types = page.GetDlgItem(IDC_VM_PROP_MARKING_TYPE);
    ASSERT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 5);
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(IDC_VM_PROP_BOLD_MARKING)));
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(IDC_VM_PROP_SIZE_FREE)));
    EXPECT_TRUE(GetShellSettings()->EntrySizeFree) << "the loaded box sets the free-size switch";

    // Choosing type 4 as a user does: the box goes grey before anything else.
    SendMessageW(types, CB_SETCURSEL, 4, 0);
    // Setting the selection by message does not notify the parent, unlike a choice made by the
    // user, so the test sends the notification itself. Without it the page would not learn of the
    // new type.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_MARKING_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(IDC_VM_PROP_BOLD_MARKING)));
    EXPECT_EQ(plain->MarkingType, 4) << "and the choice is saved";
    // Going back to type 1 must enable the box again, so the grey state follows the current choice
    // and does not stick.
    SendMessageW(types, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_MARKING_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(IDC_VM_PROP_BOLD_MARKING)));

    // 0x400 is the date field kind. The context is otherwise built like the first one, so the
    // disabled free-size box comes from the kind of block.
    KV::CPtr<CFormatContext> date = entryContext(0x400);
    page.SetFormatContext(date.Ptr());
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(IDC_VM_PROP_SIZE_FREE)));
    // Cell sizes name their lengths.
    HWND cells = page.GetDlgItem(IDC_VM_PROP_CELL_SIZE);
    char16_t item[128] = {};
    // CB_GETLBTEXT copies the item's text without being told the buffer size, so the buffer must
    // be large enough for the whole text and its terminator.
    SendMessageW(cells, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(KV::CUnicodeString(item), KV::SubstParam(KV::MessageText("MSG_VM_ENTRY_CELL_SIZE_ENLARGED"),
                                            u"5 mm", u"6.5 mm"));
    GetShellSettings()->EntrySizeFree = false;
}

// ----- Shared helpers and templates -----------------------------------------------------------

TEST(PropertyPageHelpers, TheFontDescriptionNamesOnlyTheSharedParts)
{
    // A fresh context has nothing in its uniform mask, so the description is empty whatever values
    // the fields hold.
    CFormatContext context;
    EXPECT_EQ(GetTextFontDescription(context).ToUtf8(), "");
    context.FontName = u"Arial";
    context.FontSize = 12;
    context.Bold = true;
    context.Italic = false;
    for (int bit : {FB_FontName, FB_FontSize, FB_Bold, FB_Italic}) {
        context.UniformMask.Include(bit);
    }
    context.Underline = true; // not shared: not named
    // Italic is shared but false, so it adds nothing; underline is true but not shared, so it is
    // left out as well. A style is named only when both hold.
    EXPECT_EQ(GetTextFontDescription(context).ToUtf8(), "Arial, 12 pt, Bold");
    context.UniformMask.Exclude(FB_FontName);
    // Without the shared font name the text starts at the size, with no leading comma.
    EXPECT_EQ(GetTextFontDescription(context).ToUtf8(), "12 pt, Bold");
    // The text colour's bit is not in the mask yet, and -1 stands for no common colour. It cannot
    // be confused with a palette entry, as those start at 0.
    EXPECT_EQ(GetTextColorKindOrNone(context), -1);
    context.TextGray = 4;
    context.UniformMask.Include(FB_TextGray);
    EXPECT_EQ(GetTextColorName(context), KV::MessageText("MSG_VM_PALETTECOLOR_BLACK"));
    // A name exists only for a single kind. With two bits set the result is null, so callers have
    // to check it before looking up a message.
    EXPECT_EQ(BlockKindNameIdentifier(0x1 | 0x2), nullptr);
    EXPECT_STREQ(BlockKindNameIdentifier(0x400), "MSG_VM_BT_DATEFIELD");
}

TEST(PropertyPageTemplates, EachLoadsAsAChildPageAndHoldsEveryControlTheCodeUses)
{
    CPageHost host;
    // The control numbers are written out instead of using the named constants, so renumbering a
    // constant together with its template still fails here.
    const struct {
        const char16_t* name;
        std::vector<std::pair<int, const char*>> controls;
    } templates[] = {
        {u"IDD_VM_PROP_GENERAL",
            {{1150, "EDIT"}, {1151, "EDIT"}, {1152, "EDIT"}, {1153, "EDIT"}, {1192, "EDIT"}, {1193, "EDIT"},
                {1258, "STATIC"}, {1259, "STATIC"}, {1260, "STATIC"}, {1261, "STATIC"}}},
        {u"IDD_VM_PROP_ANCHOR_STYLE", {{1119, "COMBOBOX"}, {1120, "EDIT"}, {1121, "EDIT"}, {1197, "STATIC"}}},
        {u"IDD_VM_PROP_FORMAT",
            {{1023, "BUTTON"}, {1024, "EDIT"}, {1025, "EDIT"}, {1026, "EDIT"}, {1082, "BUTTON"}}},
        {u"IDD_VM_PROP_ALIGNMENT", {{1133, "COMBOBOX"}, {1094, "COMBOBOX"}, {1222, "COMBOBOX"}}},
        {u"IDD_VM_PROP_ENTRY_FIELD",
            {{1105, "COMBOBOX"}, {1106, "COMBOBOX"}, {1167, "COMBOBOX"}, {1086, "BUTTON"}, {1090, "BUTTON"}}},
    };
    for (const auto& entry : templates) {
        SCOPED_TRACE(KV::CUnicodeString(entry.name).ToUtf8());
        CTemplateDialog dialog(entry.name);
        ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
        EXPECT_NE(dialog.GetStyle() & WS_CHILD, 0u);
        EXPECT_FALSE(dialog.GetWindowTextW().IsEmpty()) << "the caption is the tab's title";
        for (const auto& [id, className] : entry.controls) {
            // Comparing the window class checks the kind of control as well as its number, since a
            // number reused for another sort of control would break the messages the pages send to
            // it.
            EXPECT_EQ(WEX::GetClassNameW(dialog.GetDlgItem(id)).ToUtf8(), className) << "control " << id;
        }
    }
}

} // namespace
