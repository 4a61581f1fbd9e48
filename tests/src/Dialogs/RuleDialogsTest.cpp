// The four rule definition dialogs on the offscreen platform: their
// templates, the automatic message, add and remove with each kind's checks
// and errors, the update of the controls, and the dialogs as the rule
// classes' editors run them (OK is one undo step, Cancel changes nothing).
#include "DialogsTestTools.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>

namespace dialogstest {
namespace {

// The message a definition gets when the user writes none: the text with the item descriptions put
// in. Callers join several items with ", ", as the dialogs do.
std::string Automatic(const char* id, const KV::CUnicodeString& items)
{
    return KV::SubstParam(KV::MessageText(id), items).ToUtf8();
}

// ----- Templates ----------------------------------------------------------------------

struct CTemplateControls {
    const char16_t* name;
    // Control ids with the window class each is expected to have.
    std::vector<std::pair<int, const char*>> controls;
};

// Loads each template into a plain dialog, without the rule dialog classes. What is found here
// comes from the template alone.
TEST(RuleDialogTemplates, EachLoadsByNameAndHoldsEveryControlTheCodeUses)
{
    // The ids shared by the templates below. The list rule has no message edit, and the rename
    // dialog shares just the OK button.
    const std::pair<int, const char*> ok{1, "BUTTON"}, name{1372, "EDIT"}, message{1370, "EDIT"},
        check{1369, "BUTTON"}, rename{40470, "BUTTON"};
    const std::vector<CTemplateControls> templates = {
        {u"IDD_VM_RULEDEF_DATESPANS",
            {ok, name, message, check, rename, {1368, "SysListView32"}, {40463, "SysDateTimePick32"},
                {40464, "SysDateTimePick32"}, {40468, "BUTTON"}, {40469, "BUTTON"}}},
        {u"IDD_VM_RULEDEF_SPANS",
            {ok, name, message, check, rename, {40465, "SysListView32"}, {40463, "EDIT"}, {40464, "EDIT"},
                {1362, "BUTTON"}, {1364, "BUTTON"}}},
        {u"IDD_VM_RULEDEF_LIST",
            {ok, name, check, rename, {40467, "SysListView32"}, {40466, "RichEdit20W"}, {40468, "BUTTON"},
                {40469, "BUTTON"}}},
        {u"IDD_VM_RULEDEF_PATTERNS",
            {ok, name, message, check, rename, {40462, "SysListView32"}, {40461, "RichEdit20W"}, {1362, "BUTTON"},
                {1364, "BUTTON"}}},
        {u"IDD_VM_RULEDEF_RENAME", {ok, {1373, "EDIT"}}},
    };
    for (const CTemplateControls& entry : templates) {
        SCOPED_TRACE(KV::CUnicodeString(entry.name).ToUtf8());
        WEX::CDialog dialog(entry.name);
        ASSERT_TRUE(dialog.Create(nullptr));
        for (const auto& [id, className] : entry.controls) {
            EXPECT_EQ(WEX::GetClassNameW(dialog.GetDlgItem(id)).ToUtf8(), className) << "control " << id;
        }
        // The item list is a report view with one column of its own making.
        for (const int listId : {1368, 40465, 40467, 40462}) {
            // The ids of all four lists are tried on each template. Those that belong to another
            // template are skipped, and the rename template has none.
            if (HWND list = dialog.GetDlgItem(listId)) {
                // No columns yet: the dialog class has to add its own before it can show rows.
                EXPECT_EQ(static_cast<QTreeWidget*>(WinQt::WidgetOf(list))->columnCount(), 0);
            }
        }
    }
}

// ----- Span dialog --------------------------------------------------------------------

constexpr int SpanList = 40465;
// Button ids differ by dialog: 1362 and 1364 add and remove spans and patterns, while date spans
// and list items use 40468 and 40469.
constexpr int SpanAdd = 1362;
constexpr int SpanRemove = 1364;

// Starts from one definition holding the span 1 to 5. The dialog edits a working copy, so tests
// that need other items or a message change the definition before calling Open.
struct SpanDialog : DialogsFixture {
    // The initialiser of amounts has already run when this body is entered, so the pointer can be
    // used here.
    SpanDialog() { amounts->Items().InsertAt(0, CSpan(1, 5)); }
    std::unique_ptr<CSpanRuleDialog> Open()
    {
        auto dialog = std::make_unique<CSpanRuleDialog>(amounts, nullptr);
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        dialog->DoUpdateUI();
        return dialog;
    }

    CSpanRuleDef* amounts = Add<CSpanRuleDef>(u"SpanRule", u"Amounts");
};

// The check box means "automatic message". It starts checked because the definition has no
// message, and while it is checked the edit is disabled and its text follows the items.
TEST_F(SpanDialog, AnEmptyMessageFollowsTheItemsAndOkStoresTheTextOfThatMoment)
{
    auto dialog = Open();
    EXPECT_TRUE(Checked(*dialog, IdCheck));
    EXPECT_FALSE(Enabled(*dialog, IdMessage));
    EXPECT_EQ(Text(*dialog, IdMessage), Automatic("MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN", CSpan(1, 5).GetDescription()));
    EXPECT_EQ(Text(*dialog, IdName), "Amounts");
    EXPECT_EQ(Rows(*dialog, SpanList), std::vector<std::string>{CSpan(1, 5).GetDescription().ToUtf8()});

    Type(*dialog, IdLower, "10");
    Type(*dialog, IdUpper, "20");
    // Lets the Add button see the typed bounds. Click goes through the button, which was disabled
    // while both edits were empty.
    dialog->DoUpdateUI();
    Click(*dialog, SpanAdd);
    const std::string expected = Automatic("MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN",
        CSpan(1, 5).GetDescription() + u", " + CSpan(10, 20).GetDescription());
    EXPECT_EQ(Text(*dialog, IdMessage), expected);
    EXPECT_EQ(Text(*dialog, IdLower), "");
    EXPECT_EQ(Text(*dialog, IdUpper), "");

    Click(*dialog, IDOK);
    EXPECT_FALSE(IsWindowVisible(*dialog)) << "the dialog ended";
    // On OK the automatic text is stored as a real message. It no longer follows later changes to
    // the items by itself.
    EXPECT_EQ(dialog->GetWorkingCopy()->GetErrorMessage().ToUtf8(), expected);
    ASSERT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 2);
    EXPECT_EQ(dialog->GetWorkingCopy()->Items()[1], CSpan(10, 20));
    // The definition itself waits for the editor.
    EXPECT_TRUE(amounts->GetErrorMessage().IsEmpty());
    EXPECT_EQ(amounts->Items().GetCount(), 1);
}

// A stored message opens with the box unchecked. Checking the box overwrites "Too much", and
// unchecking it does not bring that text back.
TEST_F(SpanDialog, AnOwnMessageOpensEditableAndTheBoxReplacesItByTheAutomaticOne)
{
    amounts->SetErrorMessage(u"Too much");
    auto dialog = Open();
    EXPECT_FALSE(Checked(*dialog, IdCheck));
    EXPECT_TRUE(Enabled(*dialog, IdMessage));
    EXPECT_EQ(Text(*dialog, IdMessage), "Too much");

    Click(*dialog, IdCheck);
    const std::string automatic =
        Automatic("MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN", CSpan(1, 5).GetDescription());
    EXPECT_EQ(Text(*dialog, IdMessage), automatic);
    EXPECT_FALSE(Enabled(*dialog, IdMessage));
    // Clearing the box leaves the automatic text for the user to change.
    Click(*dialog, IdCheck);
    EXPECT_TRUE(Enabled(*dialog, IdMessage));
    EXPECT_EQ(Text(*dialog, IdMessage), automatic);
}

TEST_F(SpanDialog, AddChecksTheEditsInOrderAndTakesMinusOneAsABound)
{
    struct CCase {
        const char* lower;
        const char* upper;
        const char* error; // null: added
    };
    // The cases run in one dialog and build on each other. "5" to "1" is refused as existing
    // because the bounds are put in order and equal the 1 to 5 from the start. Blanks count as an
    // empty edit, and a bad number in either edit is reported before the question whether a span
    // was given at all.
    const CCase cases[] = {
        {"", "abc", "ERR_VM_RULE_SPAN_EDIT_DIALOG_NOT_VALID_NUMBER_SELECTED"},
        {"x", "", "ERR_VM_RULE_SPAN_EDIT_DIALOG_NOT_VALID_NUMBER_SELECTED"},
        {"", "", "ERR_VM_RULE_SPAN_EDIT_DIALOG_SPAN_NOT_SETTED"},
        {" ", " ", "ERR_VM_RULE_SPAN_EDIT_DIALOG_SPAN_NOT_SETTED"},
        {"5", "1", "ERR_VM_RULE_SPAN_EDIT_DIALOG_SPAN_ALREADY_EXISTS"},
        {"-1", "-1", nullptr},
        {"", "-1", nullptr},
        {"", "1.5e1", nullptr},
    };
    auto dialog = Open();
    // Begins with the span from the fixture. The three accepted cases bring the count to 4, with
    // their items at indexes 1 to 3.
    int count = 1;
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + "|" + c.upper);
        Type(*dialog, IdLower, c.lower);
        Type(*dialog, IdUpper, c.upper);
        // Command reaches the handler even if the button is disabled. A click could not test the
        // messages for empty edits.
        Command(*dialog, SpanAdd);
        if (c.error != nullptr) {
            EXPECT_EQ(Shown(), std::vector<std::string>{TextOf(c.error)});
            // The user can correct the typed text after an error; a successful add empties the
            // edits.
            EXPECT_EQ(Text(*dialog, IdUpper), c.upper) << "a refused span stays in the edits";
        } else {
            EXPECT_EQ(Shown(), std::vector<std::string>{});
            ++count;
        }
        EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), count);
    }
    const auto& items = dialog->GetWorkingCopy()->Items();
    EXPECT_EQ(items[1], CSpan(-1, -1));
    // Built with SetMax alone, so it has no lower bound. It must differ from the span -1 to -1,
    // where the lower bound is set and happens to be -1.
    CSpan upperOnly;
    upperOnly.SetMax(-1);
    EXPECT_EQ(items[2], upperOnly);
    EXPECT_FALSE(items[2].MinIsSet);
    // "1.5e1" is read as 15, so the exponent form of a number is accepted.
    EXPECT_EQ(items[3].MaxValue, 15.0);
}

// Follows a list of two spans down to none. Remove needs a selected row, Add needs text in an
// edit, and OK needs at least one item.
TEST_F(SpanDialog, RemoveTakesTheSelectedRowAndItsItemAndTheControlsFollow)
{
    amounts->Items().InsertAt(1, CSpan(7, 9));
    auto dialog = Open();
    EXPECT_TRUE(Enabled(*dialog, IDOK));
    EXPECT_FALSE(Enabled(*dialog, SpanRemove));
    EXPECT_FALSE(Enabled(*dialog, SpanAdd));
    Type(*dialog, IdUpper, "3");
    dialog->DoUpdateUI();
    EXPECT_TRUE(Enabled(*dialog, SpanAdd));

    // The button is disabled, so the command goes straight to the dialog to reach the handler's
    // own check.
    Command(*dialog, SpanRemove);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_SPAN_EDIT_DIALOG_NO_SELECTION_TO_REMOVE")});

    SelectRow(*dialog, SpanList, 0);
    dialog->DoUpdateUI();
    EXPECT_TRUE(Enabled(*dialog, SpanRemove));
    Click(*dialog, SpanRemove);
    EXPECT_EQ(Rows(*dialog, SpanList), std::vector<std::string>{CSpan(7, 9).GetDescription().ToUtf8()});
    ASSERT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);
    EXPECT_EQ(dialog->GetWorkingCopy()->Items()[0], CSpan(7, 9));
    EXPECT_EQ(Text(*dialog, IdMessage), Automatic("MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN", CSpan(7, 9).GetDescription()));

    // After the first removal the span 7 to 9 has moved up to row 0, so the same row number now
    // takes the last item.
    SelectRow(*dialog, SpanList, 0);
    Click(*dialog, SpanRemove);
    dialog->DoUpdateUI();
    EXPECT_FALSE(Enabled(*dialog, IDOK));
    // Goes past the disabled button. The handler refuses the empty list by itself and does not end
    // the dialog.
    Command(*dialog, IDOK);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_SPAN_EDIT_DIALOG_CANT_CREATE_EMPTY_LIST_RULE")});
    EXPECT_TRUE(IsWindowVisible(*dialog)) << "the dialog stays open";
}

TEST_F(SpanDialog, MinusOneAddedThroughTheEditorIsStillABoundAfterSaveAndReload)
{
    // Runs while Edit is inside its modal loop, so it has to be registered before Edit is called.
    // The idle updates are run by hand so that each button is enabled when it is clicked.
    OnNextModal([](HWND dialog) {
        Type(dialog, IdLower, "-1");
        Type(dialog, IdUpper, "5");
        WEX::RunIdleUpdate();
        Click(dialog, SpanAdd);
        WEX::RunIdleUpdate();
        Click(dialog, IDOK);
    });
    ASSERT_TRUE(Edit(amounts));
    ASSERT_EQ(amounts->Items().GetCount(), 2);

    // Stores the form's whole list of definitions, then loads it into a fresh form, so that
    // nothing can come from the objects in memory.
    const auto bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, form->definitions.Ptr()); });
    CPtr<CTestForm> reloaded(new CTestForm());
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, reloaded->definitions.Ptr()); });
    // The fixture adds a single definition, so it is the first in the reloaded list.
    const auto* loaded = KV::CheckCast<CSpanRuleDef>(reloaded->definitions->GetDefAt(0));
    ASSERT_EQ(loaded->Items().GetCount(), 2);
    // The value alone would not be enough: a bound of -1 must also come back marked as set, not as
    // a span open at its lower end.
    EXPECT_TRUE(loaded->Items()[1].MinIsSet);
    EXPECT_EQ(loaded->Items()[1].MinValue, -1.0);
    EXPECT_EQ(loaded->Items()[1], CSpan(-1, 5));
}

// ----- Date span dialog ---------------------------------------------------------------

constexpr int DateSpanList = 1368;
constexpr int DateSpanAdd = 40468;
constexpr int DateSpanRemove = 40469;

void SetDate(HWND dialog, int id, WORD day, WORD month, WORD year)
{
    // SYSTEMTIME lists the year, the month, the weekday and then the day, unlike the order of the
    // parameters. The weekday is left at 0.
    const SYSTEMTIME time{year, month, 0, day, 0, 0, 0, 0};
    EXPECT_EQ(SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)), TRUE);
}

// Clicks the picker's show-none box.
void ClickNoneBox(HWND dialog, int id)
{
    auto* box = Widget(dialog, id)->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    // The click goes near the left edge, where the box itself is drawn, at half its height. The
    // centre of the widget may lie beside it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

// The definition starts without spans, so the first span a test adds is item 0.
struct DateSpanDialog : DialogsFixture {
    std::unique_ptr<CDateSpanRuleDialog> Open()
    {
        auto dialog = std::make_unique<CDateSpanRuleDialog>(dates, nullptr);
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        return dialog;
    }
    CDateSpanRuleDef* dates = Add<CDateSpanRuleDef>(u"DateSpanRule", u"Dates");
};

// Goes through the states of both pickers: a date at first, a set date, no date, and the same date
// again. While it holds no date, a picker cannot be edited.
TEST_F(DateSpanDialog, PickersShowTheDayFirstAndCanHoldNoDate)
{
    auto dialog = Open();
    for (const int id : {IdLower, IdUpper}) {
        auto* picker = qobject_cast<QDateEdit*>(Widget(*dialog, id));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->displayFormat(), QStringLiteral("dd'/'MM'/'yyyy"));
        EXPECT_NE(GetWindowLongW(GetDlgItem(*dialog, id), GWL_STYLE) & DTS_SHOWNONE, 0U);
        SYSTEMTIME time{};
        EXPECT_EQ(SendDlgItemMessageW(*dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_VALID);
        // A leap day, which shows the order of day and month plainly and is a valid date in 2012.
        SetDate(*dialog, id, 29, 2, 2012);
        EXPECT_EQ(picker->text(), QStringLiteral("29/02/2012"));
        ClickNoneBox(*dialog, id);
        EXPECT_EQ(SendDlgItemMessageW(*dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_NONE);
        EXPECT_TRUE(picker->isReadOnly());
        // The box gives the date back.
        ClickNoneBox(*dialog, id);
        EXPECT_EQ(SendDlgItemMessageW(*dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)), GDT_VALID);
        // Packs the date into one number: 2012 * 10000 + 2 * 100 + 29 is 20120229. The structure
        // was last filled while the picker was valid again, so this is the date from before the
        // box was cleared.
        EXPECT_EQ(time.wYear * 10000 + time.wMonth * 100 + time.wDay, 20120229);
        EXPECT_FALSE(picker->isReadOnly());
    }
    // A day that does not exist is not taken.
    const SYSTEMTIME missing{2011, 2, 0, 29, 0, 0, 0, 0};
    // 2011 is not a leap year, so the picker rejects the 29th of February and the message returns
    // FALSE.
    EXPECT_EQ(SendDlgItemMessageW(*dialog, IdLower, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&missing)), FALSE);
}

// The dates go in as 31/12/2010 and 1/1/2010 and are stored the other way round. Since the stored
// span is ordered, entering the same days in the right order is found to be a duplicate.
TEST_F(DateSpanDialog, ASpanIsStoredOrderedAndTheSameSpanTheOtherWayRoundIsRefused)
{
    auto dialog = Open();
    SetDate(*dialog, IdLower, 31, 12, 2010);
    SetDate(*dialog, IdUpper, 1, 1, 2010);
    Click(*dialog, DateSpanAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    const CDateSpan ordered(CRuleDate(1, 1, 2010), CRuleDate(31, 12, 2010));
    ASSERT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);
    EXPECT_EQ(dialog->GetWorkingCopy()->Items()[0], ordered);
    EXPECT_EQ(Rows(*dialog, DateSpanList), std::vector<std::string>{ordered.GetDescription().ToUtf8()});
    EXPECT_EQ(Text(*dialog, IdMessage),
        Automatic("MSG_VM_RULE_DATESPAN_VALUE_IS_OUT_OF_SPAN", ordered.GetDescription()));
    // The pickers keep their dates.
    SYSTEMTIME time{};
    // Unlike the number edits of the span dialog, the pickers are not emptied by an add: the lower
    // one still shows the 31st.
    SendDlgItemMessageW(*dialog, IdLower, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    EXPECT_EQ(time.wDay, 31);

    SetDate(*dialog, IdLower, 1, 1, 2010);
    SetDate(*dialog, IdUpper, 31, 12, 2010);
    Click(*dialog, DateSpanAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_SPAN_ALREADY_EXISTS")});
    EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);
}

TEST_F(DateSpanDialog, OneOpenEndIsASpanTwoAreRefused)
{
    auto dialog = Open();
    ClickNoneBox(*dialog, IdLower);
    SetDate(*dialog, IdUpper, 5, 6, 2011);
    Click(*dialog, DateSpanAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    ASSERT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);
    // An empty CRuleDate stands for the open end, so this span has no earliest day.
    EXPECT_EQ(dialog->GetWorkingCopy()->Items()[0], CDateSpan(CRuleDate(), CRuleDate(5, 6, 2011)));

    // The lower picker still holds no date from before, so now both ends are open and there is no
    // span to add.
    ClickNoneBox(*dialog, IdUpper);
    Click(*dialog, DateSpanAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_SPAN_NOT_SETTED")});
    EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);

    Command(*dialog, DateSpanRemove);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_NO_SELECTION_TO_REMOVE")});
    SelectRow(*dialog, DateSpanList, 0);
    Click(*dialog, DateSpanRemove);
    // Removing the last item is allowed; the empty list is refused when OK comes.
    EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 0);
    Command(*dialog, IDOK);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_DATESPAN_EDIT_DIALOG_CANT_CREATE_EMPTY_LIST_RULE")});
    EXPECT_TRUE(IsWindowVisible(*dialog));
}

// ----- List dialog --------------------------------------------------------------------

constexpr int ListItems = 40467;
constexpr int ListItem = 40466;
constexpr int ListAdd = 40468;

// The list rule has no message. Its check box is the text entry flag instead, and its items are
// plain texts.
struct ListDialog : DialogsFixture {
    std::unique_ptr<CListRuleDialog> Open()
    {
        auto dialog = std::make_unique<CListRuleDialog>(colours, nullptr);
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        dialog->DoUpdateUI();
        return dialog;
    }
    CListRuleDef* colours = Add<CListRuleDef>(u"ListRule", u"Colours");
};

// Duplicates are found without regard to letter case, so "red" is refused next to "Red". Blanks
// are kept and do count, so " Red" is a new item.
TEST_F(ListDialog, ItemsAreTakenAsTypedAndCompareWithoutLetterCase)
{
    colours->Items().InsertAt(0, u"Red");
    auto dialog = Open();
    EXPECT_FALSE(Enabled(*dialog, ListAdd));
    // The edit is empty and the button disabled, so the command is sent directly to get the
    // handler's message.
    Command(*dialog, ListAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_LIST_EDIT_DIALOG_CANT_ADD_EMPTY_ITEM")});

    Type(*dialog, ListItem, "red");
    dialog->DoUpdateUI();
    EXPECT_TRUE(Enabled(*dialog, ListAdd));
    Click(*dialog, ListAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_LIST_EDIT_DIALOG_ITEM_ALREADY_EXISTS")});
    EXPECT_EQ(Text(*dialog, ListItem), "red");

    Type(*dialog, ListItem, " Red");
    Click(*dialog, ListAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(Rows(*dialog, ListItems), (std::vector<std::string>{"Red", " Red"}));
    EXPECT_EQ(Utf8(dialog->GetWorkingCopy()->Items()), (std::vector<std::string>{"Red", " Red"}));
    EXPECT_EQ(Text(*dialog, ListItem), "");

    // The item edit is one line of at most 100 characters.
    Type(*dialog, ListItem, QString(120, QLatin1Char('x')));
    // Of the 120 characters, 100 are left.
    EXPECT_EQ(Text(*dialog, ListItem).size(), 100U);
}

TEST_F(ListDialog, TheCheckBoxIsTheTextEntryFlag)
{
    colours->Items().InsertAt(0, u"Red");
    colours->SetTextEntry(true);
    auto dialog = Open();
    EXPECT_TRUE(Checked(*dialog, IdCheck));
    EXPECT_TRUE(Enabled(*dialog, IdCheck));
    Click(*dialog, IdCheck);
    // The click changes the box and not yet the working copy; OK carries the flag over, and the
    // definition itself still has the old one.
    EXPECT_TRUE(dialog->GetWorkingCopy()->IsTextEntry()) << "read only when the dialog saves";
    Click(*dialog, IDOK);
    EXPECT_FALSE(dialog->GetWorkingCopy()->IsTextEntry());
    EXPECT_TRUE(colours->IsTextEntry());
}

TEST_F(ListDialog, OkIsDisabledOnAnEmptyListAndItsErrorKeepsTheModalDialogOpen)
{
    // Adding the definition may have left steps on the stack. Clearing it lets the test prove that
    // the edit makes exactly one.
    form->stack->Clear();
    bool stillOpen = false;
    // The checks run inside the modal loop. Whether the dialog survived the refused OK is noted in
    // stillOpen and checked after Edit has returned, together with the collected message.
    OnNextModal([&stillOpen](HWND dialog) {
        WEX::RunIdleUpdate();
        EXPECT_FALSE(Enabled(dialog, IDOK));
        Command(dialog, IDOK);
        stillOpen = ActiveModalDialog() == dialog;
        Type(dialog, ListItem, "Blue");
        WEX::RunIdleUpdate();
        Click(dialog, ListAdd);
        Type(dialog, ListItem, "Green");
        WEX::RunIdleUpdate();
        Click(dialog, ListAdd);
        // The flag starts off, so this click turns it on. It is a second kind of change that the
        // one undo step must take back with the items.
        Click(dialog, IdCheck);
        WEX::RunIdleUpdate();
        Click(dialog, IDOK);
    });
    ASSERT_TRUE(Edit(colours));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_LIST_EDIT_DIALOG_CANT_CREATE_RULE_TO_FEW_LIST_ITEMS")});
    EXPECT_EQ(Utf8(colours->Items()), (std::vector<std::string>{"Blue", "Green"}));
    EXPECT_TRUE(colours->IsTextEntry());

    // OK through the editor is one undo step.
    form->stack->Undo();
    EXPECT_FALSE(form->stack->CanUndo());
    EXPECT_EQ(colours->Items().GetCount(), 0);
    EXPECT_FALSE(colours->IsTextEntry());
}

// ----- Pattern dialog -----------------------------------------------------------------

constexpr int PatternList = 40462;
constexpr int PatternEdit = 40461;
constexpr int PatternAdd = 1362;

// Patterns starts without items. The tests also look at warnings, where problems found while
// compiling a pattern arrive apart from the message boxes.
struct PatternDialog : DialogsFixture {
    std::unique_ptr<CPatternRuleDialog> Open()
    {
        auto dialog = std::make_unique<CPatternRuleDialog>(patterns, nullptr);
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        dialog->DoUpdateUI();
        return dialog;
    }
    CPatternRuleDef* patterns = Add<CPatternRuleDef>(u"RegExpRule", u"Codes");
};

TEST_F(PatternDialog, APatternIsAddedWhenTheDefinitionCompilesWithItAndIsNew)
{
    auto dialog = Open();
    // With no items the automatic message is still built, with an empty text in place of the list.
    EXPECT_EQ(Text(*dialog, IdMessage), Automatic("MSG_VM_RULE_PATTERN_VALUE_DOESNT_MATCH_PATTERNS", u""));
    Command(*dialog, PatternAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_ADD_EMPTY_PATTERN")});

    Type(*dialog, PatternEdit, "N{3}");
    dialog->DoUpdateUI();
    Click(*dialog, PatternAdd);
    Type(*dialog, PatternEdit, "\"abc\"");
    Click(*dialog, PatternAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_TRUE(warnings.texts.empty());
    EXPECT_EQ(Rows(*dialog, PatternList), (std::vector<std::string>{"N{3}", "\"abc\""}));
    EXPECT_EQ(Text(*dialog, IdMessage), Automatic("MSG_VM_RULE_PATTERN_VALUE_DOESNT_MATCH_PATTERNS", u"N{3}, \"abc\""));

    // Found to be the same as "abc" in quotes, so the comparison of patterns ignores letter case
    // too.
    Type(*dialog, PatternEdit, "\"ABC\"");
    Click(*dialog, PatternAdd);
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_PATTERN_ALREADY_EXISTS")});

    // The open parenthesis is not closed, so the definition does not compile with this pattern and
    // the list stays at two items.
    Type(*dialog, PatternEdit, "(N");
    Click(*dialog, PatternAdd);
    EXPECT_EQ(warnings.texts.size(), 1U) << "the compile problem is shown first";
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_ADD_INVALID_PATTERN")});
    EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 2);

    // The pattern edit is one line of at most 1000 characters.
    auto* edit = qobject_cast<QLineEdit*>(Widget(*dialog, PatternEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 1000);
}

// An add compiles the definition as a whole, the stored items included. Patterns that are fine on
// their own, such as N, are refused as long as the broken "(N" is in the list.
TEST_F(PatternDialog, AStoredPatternThatFailsBlocksEveryAdd)
{
    patterns->Items().InsertAt(0, u"(N");
    auto dialog = Open();
    for (const char* pattern : {"N", "\"x\""}) {
        Type(*dialog, PatternEdit, pattern);
        dialog->DoUpdateUI();
        Click(*dialog, PatternAdd);
        EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_PATTERNS_EDIT_DIALOG_CANT_ADD_INVALID_PATTERN")});
    }
    // One warning for each of the two attempts; opening the dialog on the broken pattern gave
    // none.
    EXPECT_EQ(warnings.texts.size(), 2U);
    EXPECT_EQ(dialog->GetWorkingCopy()->Items().GetCount(), 1);
}

// ----- Through the editors ------------------------------------------------------------

TEST_F(SpanDialog, CancelAfterAddsRemovesAndARenameLeavesTheFormAsItWas)
{
    amounts->Items().InsertAt(1, CSpan(7, 9));
    // The stored form is the reference for "unchanged". It is taken after the second span went in,
    // since that belongs to the starting state.
    const auto before = StoreBytes(*amounts);
    form->stack->Clear();
    OnNextModal([](HWND dialog) {
        // A lower bound alone is enough for an add, so this makes a span open at its upper end.
        Type(dialog, IdLower, "100");
        WEX::RunIdleUpdate();
        Click(dialog, SpanAdd);
        SelectRow(dialog, SpanList, 0);
        WEX::RunIdleUpdate();
        Click(dialog, SpanRemove);
        // Nested, because the rename dialog opens from inside this one. It is set right before the
        // click that needs it, so that it cannot catch another dialog.
        OnNextModal([](HWND rename) {
            Type(rename, IdNewName, "Totals");
            WEX::RunIdleUpdate();
            Click(rename, IDOK);
        });
        Click(dialog, IdRename);
        // The new name shows in the editor at once, although it is held by the working copy alone
        // and is lost with Cancel.
        EXPECT_EQ(Text(dialog, IdName), "Totals");
        // Switches the automatic message off, so that Cancel has a change of this kind to drop as
        // well.
        Click(dialog, IdCheck);
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(Edit(amounts));
    EXPECT_EQ(StoreBytes(*amounts), before);
    EXPECT_EQ(amounts->GetName(), KV::CUnicodeString(u"Amounts"));
    // A cancelled edit leaves no step on the stack, not even an empty one.
    EXPECT_FALSE(form->stack->CanUndo());
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// Changes the name, the items and, through the automatic text, the message, and then expects a
// single Undo to take back all three.
TEST_F(SpanDialog, OkThroughTheEditorAppliesNameItemsAndMessageAsOneUndoStep)
{
    // Without this, the check below that nothing is left to undo could fail on steps from building
    // the form.
    form->stack->Clear();
    OnNextModal([](HWND dialog) {
        OnNextModal([](HWND rename) {
            Type(rename, IdNewName, "Totals");
            WEX::RunIdleUpdate();
            Click(rename, IDOK);
        });
        Click(dialog, IdRename);
        Type(dialog, IdUpper, "50");
        WEX::RunIdleUpdate();
        Click(dialog, SpanAdd);
        WEX::RunIdleUpdate();
        Click(dialog, IDOK);
    });
    ASSERT_TRUE(Edit(amounts));
    EXPECT_EQ(amounts->GetName(), KV::CUnicodeString(u"Totals"));
    ASSERT_EQ(amounts->Items().GetCount(), 2);
    // The upper edit alone was filled, so the expected span has a maximum of 50 and no minimum.
    CSpan upTo50;
    upTo50.SetMax(50);
    EXPECT_EQ(amounts->Items()[1], upTo50);
    EXPECT_EQ(amounts->GetErrorMessage().ToUtf8(), Automatic("MSG_VM_RULE_SPAN_VALUE_IS_OUT_OF_SPAN",
                                                       CSpan(1, 5).GetDescription() + u", " + upTo50.GetDescription()));
    form->stack->Undo();
    EXPECT_FALSE(form->stack->CanUndo());
    EXPECT_EQ(amounts->GetName(), KV::CUnicodeString(u"Amounts"));
    EXPECT_EQ(amounts->Items().GetCount(), 1);
    // The definition had no message of its own before, and after the Undo it is empty again
    // instead of keeping the automatic text.
    EXPECT_TRUE(amounts->GetErrorMessage().IsEmpty());
}

} // namespace
} // namespace dialogstest
