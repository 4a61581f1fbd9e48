// The properties pane over blocks of the open page, with the program's
// registrations: pages made again each time their kind of block is selected
// again (the colour swatches among them), a frame's line width that the
// page cannot show exactly surviving a change of its other values, and a
// decimal field keeping room for its places when its cells grow, printed
// from a database.
#include "ProgramFixture.h"
#include "PrintedCells.h"
#include "WidgetTest.h"

#include "Dialogs/Properties/FramePropertiesDialogs.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Form/Block.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DatabasePrinter/FillDataProfiles.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/MainSplitter.h"
#include "Frame/PropertiesWindow.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "FormFile/FormChecker.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UnSup/MetricTools.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "wex/Menu.h"
#include "win/WinLocale.h"
#include "wex/PrintSession.h"

#include <QFile>
#include <QPrinter>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class PropertiesPane : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ForgetLocaleDecimalSeparator();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        GetShellSettings()->Grid.HasGrid = false;
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->AttachFrame(*frame);
        doc->NewForm();
        IBlocks* blocks = Page()->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        doc->ResetUndo();
        frame->GetSplitter()->ShowPropertiesPane(true);
        ASSERT_TRUE(ShowActive(frame->GetSafeHwnd()));
        ProcessEvents();
    }
    void TearDown() override
    {
        MessageBoxes().answer = IDNO;
        if (doc->IsFormOpen()) {
            doc->ResetUndo();
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
        ForgetLocaleDecimalSeparator();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    CPropertiesWindow* Pane() const { return frame->GetSplitter()->GetRight().GetPropertiesWindow(); }
    // A block of the kind at the place, in millimetres; null when the kind is not made this way.
    IBlock* Add(int kind, int leftMm, int topMm, int widthMm, int heightMm)
    {
        const auto dots = [this](int mm) { return Page()->MetricToDots(mm * 100); };
        const KV::CPoint at(dots(leftMm), dots(topMm));
        const KV::CSize size(dots(widthMm), dots(heightMm));
        KV::CPtr<IBlock> block = Page()->CreateBlockAt(kind, &at, &size);
        return block.Ptr();
    }
    void Select(IBlock* block)
    {
        View()->ClearSelection();
        CBoxPresentation* shown = View()->FindPresentation(block);
        ASSERT_NE(shown, nullptr);
        shown->SetSelected(true, false);
        ProcessEvents();
    }
    HWND PageWindow(int type) const
    {
        IPropertiesPage* page = Pane()->GetPage(type);
        return page == nullptr ? nullptr : page->GetPageWindow();
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }

    CLocaleInfoLocaleScope english{"en_US"};
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// The measurement an edit of the page shows, in 0.01 mm.
int ShownMeasurement(HWND page, int id)
{
    int value = -1;
    EXPECT_TRUE(ParseMeasurement(WEX::WindowText(GetDlgItem(page, id)), value, 0))
        << WEX::WindowText(GetDlgItem(page, id)).ToUtf8();
    return value;
}

TEST_F(PropertiesPane, PagesAreMadeAgainForEveryReturnToAKindAndShowTheSelectedBlock)
{
    // Every kind the page makes from a rectangle, each with a width of its own.
    struct CShownBlock {
        int kind;
        IBlock* block;
        int widthMm;
    };
    std::vector<CShownBlock> blocks;
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Separator, BT_Barcode, BT_Frame, BT_Picture,
        BT_Identifier, BT_DateField, BT_DecimalField};
    for (int kind : kinds) {
        const int index = static_cast<int>(blocks.size());
        const int widthMm = 30 + index;
        if (IBlock* block = Add(kind, 15, 15 + 20 * index, widthMm, 12)) {
            blocks.push_back({kind, block, widthMm});
        } else {
            ADD_FAILURE() << "kind " << kind << " was not made";
        }
    }
    ASSERT_GE(blocks.size(), 2u);
    const auto check = [&](const CShownBlock& shown) {
        SCOPED_TRACE("kind " + std::to_string(shown.kind));
        Select(shown.block);
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        const HWND general = PageWindow(PT_General);
        ASSERT_NE(general, nullptr);
        const int width = Page()->DotsToMetric(KV::CheckCast<CShellBlock>(shown.block)->GetBoundingRect().Width());
        EXPECT_LE(std::abs(ShownMeasurement(general, IDC_VM_PROP_WIDTH) - width), 5);
    };
    // Each pair of kinds: the first, the second, the first again.
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        for (std::size_t b = a + 1; b < blocks.size(); ++b) {
            check(blocks[a]);
            check(blocks[b]);
            check(blocks[a]);
        }
    }
    // And back and forth between a text and a field, ten times.
    for (int round = 0; round < 10; ++round) {
        check(blocks[0]);
        check(blocks[2]);
    }
}

TEST_F(PropertiesPane, AFrameWidthTheEditCannotShowSurvivesAChangeOfTheStyleAlone)
{
    IBlock* block = Add(BT_Frame, 20, 20, 40, 20);
    ASSERT_NE(block, nullptr);
    auto* lines = dynamic_cast<CLineFormatInfoImpl*>(block);
    ASSERT_NE(lines, nullptr);
    lines->SetLineWidth(35);
    Select(block);
    const HWND page = PageWindow(PT_Frame);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ShownMeasurement(page, IDC_VM_PROP_LINE_WIDTH), 40) << "shown with one decimal";
    // The user picks another style, as the combo reports it.
    const HWND styles = GetDlgItem(page, IDC_VM_PROP_LINE_STYLE);
    const int count = static_cast<int>(SendMessageW(styles, CB_GETCOUNT, 0, 0));
    int dash = -1;
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(styles, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 1) {
            dash = i;
        }
    }
    ASSERT_GE(dash, 0);
    SendMessageW(styles, CB_SETCURSEL, static_cast<WPARAM>(dash), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_LINE_STYLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(styles));
    ProcessEvents();
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(lines->GetLineStyle(), 1);
    EXPECT_EQ(lines->GetLineWidth(), 35);
    // Another width typed over it is taken as typed.
    SetWindowTextW(GetDlgItem(page, IDC_VM_PROP_LINE_WIDTH), u"0.5");
    SendMessageW(styles, CB_SETCURSEL, 0, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_LINE_STYLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(styles));
    ProcessEvents();
    EXPECT_EQ(lines->GetLineStyle(), 0);
    EXPECT_EQ(lines->GetLineWidth(), 50);
}

// Two decimal fields of four places, of other places and sizes, given the
// enlarged cells together in the pane (no size is common to them, so the
// pane sets none); and the same field stored below its least size in a form
// file and opened, then mended. Each keeps room for its places and prints 2.5 whole;
// 12.5, whose digits its cells cannot all show, is reported and leaves the
// field empty, never printed cut.
TEST_F(PropertiesPane, ADecimalFieldKeepsRoomForItsPlacesAndPrintsAValueWholeOrReportsIt)
{
    const auto decimalOf = [&](int leftMm, int topMm, int rows, int cells) {
        auto* made = KV::CheckCast<CDecimalEntryField>(Add(BT_DecimalField, leftMm, topMm, 40, 10));
        made->SetDecimalPlaces(4);
        const KV::CRect at = made->GetBoundingRect();
        const KV::CSize size = made->GetCellsSize(rows, cells);
        made->SetRegionRect(KV::CRect(at.left, at.top, at.left + size.cx, at.top + size.cy));
        return made;
    };
    CDecimalEntryField* other = decimalOf(20, 20, 1, 6);
    // Seven normal cells, which hold five enlarged ones.
    CDecimalEntryField* field = decimalOf(30, 40, 2, 7);
    ASSERT_EQ(field->GetCellsPerRow(), 7);
    const KV::CRect at = field->GetBoundingRect();
    doc->ResetUndo();

    // Prints the records 2.5 and 12.5 into a file per record; answers the
    // field's cells on each record's copy and what was reported.
    const QString separator = field->GetSeparator().ToQString();
    const auto print = [&](CDecimalEntryField* target, const char* name) {
        QFile source(Path((std::string(name) + ".csv").c_str()));
        EXPECT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
        source.write((target->GetIdText().ToUtf8() + "\n2.5\n12.5\n").c_str());
        source.close();
        const QString pdf = Path((std::string(name) + ".pdf").c_str());
        WEX::SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
        WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        MessageBoxes().answer = IDYES;
        frame->RunDatabasePrint(CFillDataProfile{DRK_TextFile, KV::CUnicodeString::FromQString(source.fileName())}, false);
        WEX::SetPrintDialogRunner(nullptr);
        WEX::SetPrinterFactory(nullptr);
        MessageBoxes().answer = IDOK;
        std::vector<std::string> seen;
        for (const char* record : {"_1.pdf", "_2.pdf"}) {
            seen.push_back(PrintedCells(Path((name + std::string(record)).c_str()), 1, target).toStdString());
        }
        const std::vector<std::string> shown = Shown();
        seen.push_back(shown.size() == 2 ? shown[1] : "(" + std::to_string(shown.size()) + " messages)");
        return seen;
    };
    // The report names the field by its data-model field, else by its id.
    CDocModelNode* node = field->GetFieldUid().IsEmpty()
        ? nullptr
        : doc->GetForm().GetDocumentModel()->FindById(field->GetFieldUid());
    const KV::CUnicodeString fieldName = node != nullptr ? node->GetName() : field->GetIdText();
    const std::string reported = KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_ONE_RECORD_HAS_ERRORS"), u"2")
                                     .ToUtf8() +
        "\n" +
        KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), u"2",
            KV::SubstParam(KV::MessageText("ERR_VM_FILL_VALUE_DOES_NOT_FIT"), u"12.5", fieldName))
            .ToUtf8();
    const std::vector<std::string> whole = {
        (QStringLiteral("2") + separator + QStringLiteral("5000")).toStdString(),
        (QStringLiteral("_") + separator + QStringLiteral("____")).toStdString(), reported};

    // The enlarged cells, chosen in the pane: the fields grow to hold them.
    Select(other);
    View()->FindPresentation(field)->SetSelected(true, false);
    ProcessEvents();
    const HWND page = PageWindow(PT_EntryField);
    ASSERT_NE(page, nullptr);
    const HWND sizes = GetDlgItem(page, IDC_VM_PROP_CELL_SIZE);
    ASSERT_EQ(SendMessageW(sizes, CB_GETITEMDATA, 1, 0), 1);
    SendMessageW(sizes, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_CELL_SIZE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(sizes));
    ProcessEvents();
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    for (CDecimalEntryField* each : {other, field}) {
        ASSERT_EQ(each->GetCellSizeType(), 1);
        EXPECT_EQ(each->GetCellsPerRow(), 6) << "room for the places, no more";
    }
    EXPECT_EQ(field->GetBoundingRect().TopLeft(), at.TopLeft());
    // One step undoes the cells and the growth.
    doc->GetForm().GetUndoStack()->Undo();
    EXPECT_EQ(field->GetCellSizeType(), 0);
    EXPECT_EQ(field->GetBoundingRect(), at);
    doc->GetForm().GetUndoStack()->Redo();
    ASSERT_EQ(field->GetCellsPerRow(), 6);
    doc->ResetUndo();
    EXPECT_EQ(print(field, "enlarged"), whole);

    // Stored below its least size and opened: read as stored, the field is
    // grown after the open, as a step the user is told of and can undo.
    const KV::CSize four = field->GetCellsSize(1, 5);
    field->SetRegionRect(KV::CRect(at.left, at.top, at.left + four.cx, at.top + four.cy));
    ASSERT_EQ(field->GetCellsPerRow(), 5);
    const QString saved = Path("small.vmf");
    ASSERT_TRUE(doc->SaveAsFormFile(KV::CUnicodeString::FromQString(saved)));
    doc->OpenFormFile(false, KV::CUnicodeString::FromQString(saved));
    ProcessEvents();
    CDecimalEntryField* loaded = nullptr;
    IBlocks* blocks = Page()->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        auto* decimal = dynamic_cast<CDecimalEntryField*>(blocks->GetAt(i));
        if (decimal != nullptr && decimal->GetBoundingRect().TopLeft() == at.TopLeft()) {
            loaded = decimal;
        }
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCellsPerRow(), 6);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Shown().size(), 1U);
    doc->GetForm().GetUndoStack()->Undo();
    EXPECT_EQ(loaded->GetCellsPerRow(), 5);
    doc->GetForm().GetUndoStack()->Redo();
    ASSERT_EQ(loaded->GetCellsPerRow(), 6);
    EXPECT_EQ(print(loaded, "opened"), whole);
}

// Every kind the Insert menu places is called in the properties pane by the
// name of its menu item.
TEST_F(PropertiesPane, EachKindIsCalledByTheNameOfItsInsertMenuItem)
{
    const std::unique_ptr<WEX::CMenuWindow> menuBar = WEX::LoadMenuResource(101);
    ASSERT_NE(menuBar, nullptr);
    // The text of the command's item in the menu bar's popups, without its
    // mnemonic and key.
    const auto menuText = [&menuBar](UINT command) {
        for (int i = 0; i < menuBar->GetItemCount(); ++i) {
            const WEX::CMenuWindow* popup = menuBar->Item(i).GetSubmenu();
            const int index = popup == nullptr ? -1 : popup->FindMenuItemIndex(command);
            if (index >= 0) {
                return popup->Item(index).GetText().ToQString().section(u'\t', 0, 0).remove(u'&');
            }
        }
        return QString();
    };
    const struct {
        int kind;
        UINT command;
    } kinds[] = {{BT_StaticText, 40030}, {BT_Checkmark, 40033}, {BT_EntryField, 40130}, {BT_DateField, 40172},
        {BT_DecimalField, 40173}, {BT_Barcode, 40131}, {BT_Identifier, 40169}, {BT_Anchor, 40162},
        {BT_Frame, 40133}, {BT_Group, 40225}, {BT_Picture, 40134}, {BT_Separator, 40132}, {BT_Table, 40135}};
    int row = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE("kind " + std::to_string(kind.kind));
        IBlock* block = Add(kind.kind, 15, 15 + 18 * row++, 30, 12);
        ASSERT_NE(block, nullptr);
        Select(block);
        const HWND general = PageWindow(PT_General);
        ASSERT_NE(general, nullptr);
        const QString shown = WEX::WindowText(GetDlgItem(general, IDC_VM_PROP_KIND_NAME)).ToQString();
        const QString menu = menuText(kind.command);
        ASSERT_FALSE(menu.isEmpty());
        EXPECT_EQ(shown.compare(menu, Qt::CaseInsensitive), 0)
            << "pane: " << shown.toStdString() << ", menu: " << menu.toStdString();
    }
}

// A checkmark group is a table in the file, but the pane, the status bar and
// Check Form call it as the Insert menu does; a table of checkmarks with a
// title row stays a table.
TEST_F(PropertiesPane, ACheckmarkGroupIsCalledByItsInsertMenuItemsName)
{
    KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(View(), &doc->GetForm()));
    creator->SetDescription(CCheckmarkGroupDescription());
    KV::CArray<IBlock*> made;
    {
        CUndoGroupGuard group(Page()->GetUndoStack());
        creator->CreateBlocks(made, KV::CPoint(300, 300), nullptr);
    }
    ASSERT_EQ(made.Size(), 1);
    ASSERT_EQ(made[0]->GetBlockType(), BT_Table);
    Select(made[0]);
    const HWND general = PageWindow(PT_General);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(WEX::WindowText(GetDlgItem(general, IDC_VM_PROP_KIND_NAME)).ToUtf8(), "Checkmark group");
    EXPECT_EQ(GetBlockDisplayName(made[0]).ToUtf8(), "Checkmark group");
    EXPECT_EQ(GetElementName(made[0], KV::CUnicodeString()).ToUtf8(), "Checkmark group") << "as Check Form names it";

    auto* table = KV::CheckCast<CTableBlock>(Add(BT_Table, 20, 150, 60, 20));
    table->SetHasTitle(true, false);
    EXPECT_EQ(GetBlockDisplayName(table).ToUtf8(), "Table");
}

// A value typed into a box of the pane is applied by Return as by Tab, and
// the box keeps the keyboard for the next value.
TEST_F(PropertiesPane, ReturnInABoxAppliesItsValueAsTabDoes)
{
    IBlock* block = Add(BT_Frame, 20, 20, 40, 20);
    ASSERT_NE(block, nullptr);
    Select(block);
    const HWND general = PageWindow(PT_General);
    ASSERT_NE(general, nullptr);
    QWidget* widthBox = WinQt::WidgetOf(GetDlgItem(general, IDC_VM_PROP_WIDTH));
    ASSERT_NE(widthBox, nullptr);
    const struct {
        Qt::Key key;
        const char* typed;
        int widthMm;
    } presses[] = {{Qt::Key_Tab, "50", 50}, {Qt::Key_Return, "60", 60}, {Qt::Key_Enter, "45", 45}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.typed);
        QTest::mouseClick(widthBox, Qt::LeftButton, Qt::NoModifier, widthBox->rect().center());
        ProcessEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, widthBox) << "a click puts the keyboard in the box";
        QTest::keyClick(focused, Qt::Key_End);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(focused, Qt::Key_Backspace);
        }
        QTest::keyClicks(focused, press.typed);
        QTest::keyClick(focused, press.key);
        ProcessEvents();
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        const int width = Page()->DotsToMetric(KV::CheckCast<CShellBlock>(block)->GetBoundingRect().Width());
        EXPECT_LE(std::abs(width - press.widthMm * 100), 5) << "the block is " << width << " wide";
    }
}

// The Format page shows a text's font whole: "Times New Roman, 24 pt" fits
// its box.
TEST_F(PropertiesPane, TheFormatPageShowsALongFontDescriptionWhole)
{
    IBlock* block = Add(BT_StaticText, 20, 20, 60, 15);
    ASSERT_NE(block, nullptr);
    auto* text = dynamic_cast<CStaticText*>(block);
    ASSERT_NE(text, nullptr);
    text->SetFontName(u"Times New Roman");
    text->SetFontSize(24);
    Select(block);
    const HWND format = PageWindow(PT_Format);
    ASSERT_NE(format, nullptr);
    auto* box = qobject_cast<QLineEdit*>(WinQt::WidgetOf(GetDlgItem(format, IDC_VM_PROP_FONT_DESCRIPTION)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Times New Roman, 24 pt"));
    // The box's text area: its width less the margin each side and the
    // caret's column.
    const int room = box->contentsRect().width() - 2 * 2 - 1;
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), room) << "the box is " << box->width() << " wide";
}

} // namespace
