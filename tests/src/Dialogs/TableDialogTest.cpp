// The table size dialog: its defaults and result, the row count kept within
// 1..255, the in-place editors of the column list (unique names, spaces,
// proposed names, Escape, Delete), the proportional widths, and the place
// the dialog keeps between openings.
#include "DialogsTestTools.h"
#include "SettingsFixture.h"

#include "Dialogs/ShellDialogs.h"
#include "Dialogs/TableDialog.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "kv/Setup.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>

namespace dialogstest {
namespace {

// Drives a real CTableDialog window with simulated keys, mouse clicks and Win32 calls, then
// compares what it shows, stores and returns. Open gives a visible dialog outside a modal loop, so
// a test can work on it step by step; Rename and ChooseType go through the in-place editors, and
// Names reads the column data behind the list. Message boxes are read from the record in
// MessageBoxes(), which SetUp empties and Shown reads and empties again. Tests that run the dialog
// modally must register their callback with OnNextModal before the call that opens it, because
// that call returns only when the dialog closes.
struct TableDialogTest : SettingsFixture {
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The record is not a member of the fixture, so it is emptied and its answer reset before
        // each test.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    std::unique_ptr<CTableDialog> Open()
    {
        auto dialog = std::make_unique<CTableDialog>(nullptr);
        // A gtest ASSERT needs a function returning void, so a failed Create is only reported here
        // and the code runs on.
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        ProcessEvents();
        return dialog;
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        // Reading empties the record, so each call reports only the messages since the last one,
        // and an empty result vouches for every step in between.
        MessageBoxes().shown.clear();
        return texts;
    }
    // Takes the names from the column data and not from the cells; the placeholder row has no
    // entry there and so never appears in the result.
    static std::vector<std::string> Names(CTableDialog& dialog)
    {
        std::vector<std::string> names;
        const auto& columns = dialog.GetColumnList().GetColumns();
        for (int i = 0; i < columns.Size(); ++i) {
            names.push_back(columns[i].Name.ToUtf8());
        }
        return names;
    }
    // Types a name into the row's name editor and ends it with the key.
    static void Rename(CTableDialog& dialog, int row, const QString& text, Qt::Key key = Qt::Key_Return)
    {
        CTableListCtrl& list = dialog.GetColumnList();
        list.OpenNameEditor(row);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(list.GetNameEditor(), nullptr);
        auto* edit = qobject_cast<QLineEdit*>(WinQt::WidgetOf(*list.GetNameEditor()));
        ASSERT_NE(edit, nullptr);
        // With the whole text selected, the first typed character replaces the old name instead of
        // being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, key);
        ProcessEvents();
    }
    // Picks a data type in the row's type editor.
    static void ChooseType(CTableDialog& dialog, int row, int index)
    {
        CTableListCtrl& list = dialog.GetColumnList();
        list.OpenTypeEditor(row);
        ASSERT_NE(list.GetTypeEditor(), nullptr);
        list.GetTypeEditor()->SetCurSel(index);
        // Nothing here ends the edit by key or by a change of focus, so the choice is committed
        // explicitly. On the placeholder row this adds a column, on any other row it changes the
        // type.
        list.CommitEditors();
        ProcessEvents();
    }
    // Adds up the widths the list itself keeps for its columns, for comparison with the client
    // width they must fill exactly.
    static int TrackedSum(CTableListCtrl& list)
    {
        int sum = 0;
        for (int i = 0; i < list.GetTrackedCount(); ++i) {
            sum += list.GetTrackedWidth(i);
        }
        return sum;
    }
};

TEST_F(TableDialogTest, ANewDialogHasTwoEntryFieldColumnsThreeRowsAndATitleRowAndOkReturnsExactlyThat)
{
    auto dialog = Open();
    // The list has one row more than the table has columns: the last is the placeholder, which the
    // description checked below leaves out.
    EXPECT_EQ(Rows(*dialog, CTableDialog::IdColumns),
        (std::vector<std::string>{"", "", KV::CUnicodeString(CTableListCtrl::PlaceholderKey).ToUtf8()}));
    EXPECT_EQ(Text(*dialog, CTableDialog::IdRows), "3");
    EXPECT_TRUE(Checked(*dialog, CTableDialog::IdTitleRow));
    Click(*dialog, IDOK);
    ProcessEvents();
    // OK only takes the window off the screen here; the dialog object lives on, so its description
    // can still be read afterwards.
    EXPECT_FALSE(IsWindowVisible(*dialog));
    const TableDescription result = dialog->GetDescription();
    // The lines below index both columns, so the test must stop here if the count is wrong.
    ASSERT_EQ(result.columns.Size(), 2);
    EXPECT_EQ(result.columns[0].BlockKind, BT_EntryField);
    EXPECT_EQ(result.columns[0].Name, KV::MessageText("MSG_VM_TABLEDIALOG_DEFAULT_COLUMN_NAME_1"));
    EXPECT_EQ(result.columns[1].BlockKind, BT_EntryField);
    EXPECT_EQ(result.columns[1].Name, KV::MessageText("MSG_VM_TABLEDIALOG_DEFAULT_COLUMN_NAME_2"));
    EXPECT_EQ(result.rows, 3);
    EXPECT_TRUE(result.hasTitle);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(TableDialogTest, TheRowCountStaysWithinOneTo255AsItIsTyped)
{
    auto dialog = Open();
    struct Case {
        const char16_t* text;
        const char* shown;
    };
    // 256 and 0 are the nearest values outside the range, 255 and 17 lie inside it and stay.
    // Empty, negative and non-numeric text all end as 1. The field is read right after it is set,
    // so the correction cannot wait for OK.
    for (const Case& entry : {Case{u"300", "255"}, Case{u"256", "255"}, Case{u"0", "1"}, Case{u"", "1"},
             Case{u"-4", "1"}, Case{u"x", "1"}, Case{u"255", "255"}, Case{u"17", "17"}}) {
        SetDlgItemTextW(*dialog, CTableDialog::IdRows, entry.text);
        EXPECT_EQ(Text(*dialog, CTableDialog::IdRows), entry.shown) << KV::CUnicodeString(entry.text).ToUtf8();
    }
    // Typed key by key: "3", "30", then "300" turns into 255.
    auto* rows = qobject_cast<QLineEdit*>(Widget(*dialog, CTableDialog::IdRows));
    rows->selectAll();
    QTest::keyClicks(rows, "300");
    EXPECT_EQ(Text(*dialog, CTableDialog::IdRows), "255");
    // The spin steps within the range too.
    QTest::mouseClick(Widget(*dialog, CTableDialog::IdRowsSpin)->findChild<QWidget*>("up"), Qt::LeftButton);
    EXPECT_EQ(Text(*dialog, CTableDialog::IdRows), "255");
    // The step down to 254 shows that the spin does act on this field, so the unchanged 255 after
    // the step up is the limit at work.
    QTest::mouseClick(Widget(*dialog, CTableDialog::IdRowsSpin)->findChild<QWidget*>("down"), Qt::LeftButton);
    EXPECT_EQ(Text(*dialog, CTableDialog::IdRows), "254");
    Click(*dialog, IDOK);
    EXPECT_EQ(dialog->GetRowCount(), 254);
}

TEST_F(TableDialogTest, NamesAreUniqueExactlyTrimmedAndValid)
{
    auto dialog = Open();
    CTableListCtrl& list = dialog->GetColumnList();
    // Blanks at both ends go and the inner run of three shrinks to one, so the thirteen typed
    // characters become the seven of \"Abc def\".
    Rename(*dialog, 0, "  Abc   def  ");
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Abc def", "2"}));
    EXPECT_EQ(list.GetItemText(0, list.GetNameColumn()), KV::CUnicodeString(u"Abc def"));

    // Another column's name is refused, the list unchanged and in focus.
    Rename(*dialog, 1, "Abc def");
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::SubstParam(KV::MessageText("ERR_VM_COLUMN_ALREADY_EXISTS_IN_TABLE"),
                                                    u"Abc def").ToUtf8()});
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Abc def", "2"}));
    // A refused name also closes the editor: the focus is back on the list and no name editor is
    // left open.
    EXPECT_EQ(GetFocus(), list.GetSafeHwnd());
    EXPECT_EQ(list.GetNameEditor(), nullptr);

    // Letter case counts; the own name and blanks only change nothing.
    Rename(*dialog, 1, "abc DEF");
    // Row 0 already bears this name, so the check for duplicates has to leave out the row being
    // edited.
    Rename(*dialog, 0, "Abc def");
    Rename(*dialog, 0, "   ");
    // Covers the three renames above at once: none of them may bring up a message.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Abc def", "abc DEF"}));

    // Characters not allowed in field names are named.
    Rename(*dialog, 1, "a:b<c");
    // The expected text is built with GetInvalidNameChars from the same input, so the test does
    // not fix which characters are forbidden.
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::SubstParam(
                           KV::MessageText("ERR_VM_INCORRECT_SYMBOLS_IN_NEW_COLUMN_NAME"), GetInvalidNameChars(u"a:b<c"))
                                                    .ToUtf8()});
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Abc def", "abc DEF"}));

    // A name typed into the placeholder row adds an entry-field column.
    Rename(*dialog, 2, "Total");
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Abc def", "abc DEF", "Total"}));
    EXPECT_EQ(list.GetColumns()[2].BlockKind, BT_EntryField);
    // Row 2 was the placeholder and is now a real column, so a new placeholder follows in row 3.
    // Rows count from 0 but the number cell from 1, hence \"3\" in row 2.
    EXPECT_TRUE(list.IsPlaceholderRow(3));
    EXPECT_EQ(list.GetItemText(2, list.GetNumberColumn()), KV::CUnicodeString(u"3"));
}

TEST_F(TableDialogTest, EscapeRestoresTheNameAndEnterInTheListKeepsTheDialogOpen)
{
    auto dialog = Open();
    Rename(*dialog, 0, "Changed", Qt::Key_Escape);
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(dialog->GetColumnList().GetNameEditor(), nullptr);

    QWidget* list = Widget(*dialog, CTableDialog::IdColumns);
    list->setFocus();
    // In a dialog Return normally means OK and Escape means Cancel, so a window still visible
    // afterwards shows that neither key got through from the list.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(IsWindowVisible(*dialog));
}

TEST_F(TableDialogTest, ChoosingATypeInThePlaceholderAddsAColumnWithAFreeDefaultName)
{
    auto dialog = Open();
    CTableListCtrl& list = dialog->GetColumnList();
    const std::string date = GetBlockNameTemplate(BT_DateField).ToUtf8();
    for (int i = 0; i < 3; ++i) {
        // The number of columns is also the index of the placeholder row, as the columns fill the
        // rows before it. It is read anew on each pass and gives 2, 3 and 4.
        ChooseType(*dialog, list.GetColumns().Size(), 3);
    }
    // The first date column finds the bare template name free; the second and third find it taken
    // and get the suffixes _0 and _1.
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"1", "2", date, date + "_0", date + "_1"}));
    EXPECT_EQ(list.GetColumns()[4].BlockKind, BT_DateField);
    EXPECT_EQ(list.GetItemText(4, list.GetTypeColumn()), GetBlockTypeDisplayName(BT_DateField));
    // Retyping a column changes its kind and its cell.
    ChooseType(*dialog, 0, 0);
    // The first entry of the type editor yields kind 1, so an entry's position must not be taken
    // for the block kind.
    EXPECT_EQ(list.GetColumns()[0].BlockKind, 1);
    EXPECT_EQ(list.GetItemText(0, list.GetTypeColumn()), GetBlockTypeDisplayName(1));
}

TEST_F(TableDialogTest, ADoubleClickOpensTheCellsEditorAndAClickOnTheFocusedRowToo)
{
    auto dialog = Open();
    CTableListCtrl& list = dialog->GetColumnList();
    QWidget* widget = Widget(*dialog, CTableDialog::IdColumns);
    // Gives the middle of a cell in the coordinates of the list widget. The clicks go to the
    // viewport, which receives the mouse events of a Qt item view, so each point is mapped there
    // first.
    const auto centre = [&list](int row, int column) {
        RECT cell{};
        list.GetSubItemRect(row, column, LVIR_BOUNDS, cell);
        return QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    };
    auto* view = qobject_cast<QTreeWidget*>(widget);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(widget, centre(2, list.GetTypeColumn())));
    ProcessEvents(50);
    ASSERT_NE(list.GetTypeEditor(), nullptr);
    EXPECT_TRUE(IsWindowVisible(*list.GetTypeEditor()));
    // Closes the type editor first, so that the next click meets a list with no edit under way.
    list.CommitEditors();

    // The row is focused and selected now: one more click edits its name.
    SelectRow(*dialog, CTableDialog::IdColumns, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(widget, centre(0, list.GetNameColumn())));
    ProcessEvents(50);
    ASSERT_NE(list.GetNameEditor(), nullptr);
    EXPECT_TRUE(IsWindowVisible(*list.GetNameEditor()));
    EXPECT_EQ(list.GetNameEditor()->GetRow(), 0);
}

TEST_F(TableDialogTest, InTheModalRunAClickOnTheFocusedTypeCellOpensTheTypeEditor)
{
    CTableDialog dialog(nullptr);
    bool opened = false;
    // The callback runs while DoModal is waiting. It hands its finding out through opened, which
    // is checked once the dialog has closed.
    OnNextModal([&dialog, &opened](HWND window) {
        CTableListCtrl& list = dialog.GetColumnList();
        auto* view = qobject_cast<QTreeWidget*>(Widget(window, CTableDialog::IdColumns));
        SelectRow(window, CTableDialog::IdColumns, 2);
        RECT cell{};
        list.GetSubItemRect(2, list.GetTypeColumn(), LVIR_BOUNDS, cell);
        const QPoint at = view->viewport()->mapFrom(view, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ProcessEvents(100);
        opened = list.GetTypeEditor() != nullptr && IsWindowVisible(*list.GetTypeEditor());
        // The guard lets the callback reach the click on OK even if no editor opened; without that
        // click DoModal would not return and the test would hang.
        if (list.GetTypeEditor() != nullptr) {
            // The choice is not committed here: OK arrives with the editor still in use, and the
            // three columns counted below show that the pending choice was taken over.
            list.GetTypeEditor()->SetCurSel(3);
        }
        Click(window, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(opened);
    EXPECT_EQ(dialog.GetColumns().Size(), 3);
}

TEST_F(TableDialogTest, DeleteKeepsTwoColumnsAndRenumbers)
{
    auto dialog = Open();
    CTableListCtrl& list = dialog->GetColumnList();
    QWidget* widget = Widget(*dialog, CTableDialog::IdColumns);
    widget->setFocus();
    SelectRow(*dialog, CTableDialog::IdColumns, 0);
    QTest::keyClick(widget, Qt::Key_Delete);
    // Two columns are the least a table may have, so Delete is answered with a message and the
    // names stay.
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_TABLEDIALOG_COLUMNS_QUANTITY_TOO_LOW")});
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"1", "2"}));

    // On the placeholder row Delete does nothing.
    Rename(*dialog, 2, "three");
    SelectRow(*dialog, CTableDialog::IdColumns, 3);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Delete);
    // The new column in row 2 moved the placeholder to row 3, which is the row Delete was pressed
    // on.
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"1", "2", "three"}));

    SelectRow(*dialog, CTableDialog::IdColumns, 0);
    QTest::keyClick(widget, Qt::Key_Delete);
    // With three columns one may go without a message. As the record was last read before the
    // Delete on the placeholder row, this shows that key press was silent too.
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"2", "three"}));
    // Numbers follow the position while names stay with their column: the column named \"2\" now
    // has number 1.
    EXPECT_EQ(list.GetItemText(0, list.GetNumberColumn()), KV::CUnicodeString(u"1"));
    EXPECT_EQ(list.GetItemText(1, list.GetNumberColumn()), KV::CUnicodeString(u"2"));
}

TEST_F(TableDialogTest, CancelReturnsNothingThroughTheRegisteredDialogs)
{
    CBlockCreationDialogs dialogs;
    TableDescription description;
    // 99 differs from the default of 3, so finding it again after Cancel proves that the
    // description was not written to.
    description.rows = 99;
    OnNextModal([](HWND dialog) { Click(dialog, IDCANCEL); });
    EXPECT_FALSE(dialogs.AskTableDescription(nullptr, description));
    EXPECT_EQ(description.rows, 99);
    EXPECT_EQ(description.columns.Size(), 0);

    OnNextModal([](HWND dialog) {
        SetDlgItemTextW(dialog, CTableDialog::IdRows, u"7");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(dialogs.AskTableDescription(nullptr, description));
    EXPECT_EQ(description.rows, 7);
    // Only the row count was changed in the dialog, so the two default columns come back with it.
    EXPECT_EQ(description.columns.Size(), 2);
}

// ----- Proportional widths --------------------------------------------------------------

TEST(ResizeListWidths, RedistributionFillsTheTotalExactlyWithNoColumnBelowTheMinimum)
{
    struct Case {
        std::vector<int> widths;
        int total;
    };
    // The totals call for shrinking (440 to 60), growing, no change (230) and a single spare pixel
    // (441 for 440, 301 for 300), which must not get lost in rounding. {1, 1, 1} starts below the
    // minimum. The total of 60 leaves 20 for each of three columns, so the case can hold only
    // while the minimum is no more than 20.
    for (const Case& entry : {Case{{40, 200, 200}, 60}, Case{{40, 200, 200}, 441}, Case{{1, 1, 1}, 500},
             Case{{100, 100, 100}, 301}, Case{{30, 100, 100}, 230}, Case{{10, 300}, 1000}}) {
        KV::CArray<int> widths;
        for (const int width : entry.widths) {
            widths.Add(width);
        }
        int cursor = 0;
        CResizeListCtrl::Redistribute(widths, entry.total, cursor);
        int sum = 0;
        for (int i = 0; i < widths.Size(); ++i) {
            sum += widths[i];
            EXPECT_GE(widths[i], CResizeListCtrl::MinimumColumnWidth) << entry.total;
        }
        EXPECT_EQ(sum, entry.total);
        // The cursor is passed in and out by reference and must still be the index of an existing
        // column afterwards.
        EXPECT_TRUE(cursor >= 0 && cursor < widths.Size());
    }
    // A single column of width 0 gives no proportion to share the total by, and this is reported
    // by an exception.
    KV::CArray<int> none;
    none.Add(0);
    int cursor = 0;
    EXPECT_THROW(CResizeListCtrl::Redistribute(none, 10, cursor), KV::CException);
}

TEST_F(TableDialogTest, ResizingKeepsTheColumnsFillingTheListAndTheLastDividerStays)
{
    auto dialog = Open();
    CTableListCtrl& list = dialog->GetColumnList();
    const KV::CRect start(dialog->GetWindowRect());
    // One pixel more tests the rounding, then come a large jump, a step back and the return to the
    // first width, all on the same dialog so that errors would add up.
    for (const int width : {start.Width(), start.Width() + 1, start.Width() + 333, start.Width() + 80, start.Width()}) {
        dialog->MoveWindow(KV::CRect(start.left, start.top, start.left + width, start.bottom));
        ProcessEvents();
        EXPECT_EQ(TrackedSum(list), list.GetListClientWidth()) << width;
        for (int i = 0; i < list.GetTrackedCount(); ++i) {
            EXPECT_GE(list.GetTrackedWidth(i), CResizeListCtrl::MinimumColumnWidth);
        }
    }
    auto* view = qobject_cast<QTreeWidget*>(Widget(*dialog, CTableDialog::IdColumns));
    ASSERT_NE(view, nullptr);
    // The last divider does not move.
    const int last = list.GetTrackedWidth(2);
    // Resizing the header section directly stands in for dragging the divider with the mouse.
    view->header()->resizeSection(list.GetTypeColumn(), last + 40);
    EXPECT_EQ(list.GetTrackedWidth(2), last);
    // A wider name column takes its room from the type column.
    const int name = list.GetTrackedWidth(1);
    // Tracked index 1 is the name column and 2 the type column. The sum must stay the same, so the
    // 30 pixels can only come from another column.
    view->header()->resizeSection(list.GetNameColumn(), name + 30);
    EXPECT_EQ(list.GetTrackedWidth(1), name + 30);
    EXPECT_EQ(TrackedSum(list), list.GetListClientWidth());
    // Not so wide that the type column falls below the minimum.
    view->header()->resizeSection(list.GetNameColumn(), list.GetListClientWidth());
    // The request was for the whole client width, which would leave nothing for the other columns;
    // it is cut back until the type column has just its minimum.
    EXPECT_EQ(list.GetTrackedWidth(2), CResizeListCtrl::MinimumColumnWidth);
    EXPECT_EQ(TrackedSum(list), list.GetListClientWidth());
}

// ----- The place kept between openings ---------------------------------------------------

TEST_F(TableDialogTest, ThePlaceIsStoredOnClosingAndRestoredWhenItMeetsTheScreen)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // Reads and writes the same stored setting as the dialog, with an empty rectangle as the value
    // when nothing is stored.
    KV::CSetup<KV::CRect> stored(u"Dialogs\\TableDialog", u"rect", KV::CRect());
    KV::CRect templateSize;
    {
        // Both dialogs are gone at the end of this block, so nothing they store on closing can
        // replace the rectangles set further down.
        auto dialog = Open();
        templateSize = dialog->GetWindowRect();
        // Larger than the template by 50 and 40, because a smaller size would be raised to the
        // template's and could not be found again unchanged.
        const KV::CRect moved(work.left + 10, work.top + 20, work.left + 10 + templateSize.Width() + 50,
            work.top + 20 + templateSize.Height() + 40);
        dialog->MoveWindow(moved);
        // The place is kept even when the dialog is cancelled, unlike its contents.
        Click(*dialog, IDCANCEL);
        dialog->DestroyWindow();
        EXPECT_EQ(stored.Get(), moved);
        auto again = Open();
        EXPECT_EQ(KV::CRect(again->GetWindowRect()), moved);
        // The template's size is the least the dialog takes.
        again->MoveWindow(KV::CRect(moved.left, moved.top, moved.left + 50, moved.top + 50));
        ProcessEvents();
        // Asked for 50 by 50, the window stops at the template's width and height.
        EXPECT_EQ(KV::CRect(again->GetWindowRect()).Width(), templateSize.Width());
        EXPECT_EQ(KV::CRect(again->GetWindowRect()).Height(), templateSize.Height());
    }
    struct Case {
        KV::CRect rect;
        bool applied;
    };
    const int w = templateSize.Width();
    const int h = templateSize.Height();
    // The right edge of a rectangle is exclusive. The second case ends exactly at work.left and so
    // shares no pixel with the work area; the third lies one pixel further right, and that single
    // column is enough. An empty rectangle is refused as well.
    for (const Case& entry : {Case{KV::CRect(work.right + 100, work.top, work.right + 100 + w, work.top + h), false},
             Case{KV::CRect(work.left - w, work.top + 5, work.left, work.top + 5 + h), false},
             Case{KV::CRect(work.left - w + 1, work.top + 5, work.left + 1, work.top + 5 + h), true},
             Case{KV::CRect(), false}}) {
        stored.Set(entry.rect);
        KV::CRect read;
        // Asks the reading function directly, so no dialog has to be opened for each case; its
        // result tells whether the rectangle may be used.
        EXPECT_EQ(CKeepPositionDialog::ReadStoredRect(u"TableDialog", read), entry.applied) << entry.rect.left;
        if (entry.applied) {
            EXPECT_EQ(read, entry.rect);
        }
    }
}

TEST_F(TableDialogTest, AScreenshotOfTheDialog)
{
    auto dialog = Open();
    Rename(*dialog, 0, "Article");
    ChooseType(*dialog, 2, 3);
    const QString path = QString::fromStdString(testing::TempDir()) + QStringLiteral("/table-dialog.png");
    // Only the saving is checked. The picture itself is meant for looking at, which is why its
    // path is printed.
    ASSERT_TRUE(WinQt::WidgetOf(*dialog)->grab().save(path));
    std::printf("table dialog: %s\n", path.toUtf8().constData());
}

} // namespace
} // namespace dialogstest
