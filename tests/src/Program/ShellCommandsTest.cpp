// The shell's commands as the running program has them: started from the
// program's own registrations, every command a menu, toolbar or key offers
// reaches a handler or is disabled by its update rule; align rulers snap,
// hide and go; publishing asks before publishing a form with findings and
// refuses a published form; identifier blocks show the open form's identifier.
#include "ProgramFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "Form/AlignRuler.h"
#include "Form/Block.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmWriter.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsNewForm.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/AlignRulerOperations.h"
#include "Layout/BoxPresentation.h"
#include "Layout/MoveOperation.h"
#include "Program/ProgramServices.h"
#include "Shared/UndoStack/UndoStack.h"
#include "wex/Menu.h"
#include "kv/Errors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using KV::CRect;
using KV::CUnicodeString;

constexpr UINT ID_PRINT = 40182;
constexpr UINT ID_ALIGN_RULERS = 40442;
constexpr UINT ID_AUTO_SNAP_RULERS = 40227;
constexpr UINT ID_DELETE_ALIGN_RULERS = 40444;
constexpr UINT ID_UNDO = 57643;
constexpr UINT ID_REDO = 57644;

// Answers the next publishing question (a modal dialog other than the one
// running now) with the button's id, and records that it was asked.
void AnswerNextPublishQuestion(int button, bool& asked)
{
    QWidget* running = QApplication::activeModalWidget();
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, running, button, &asked] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == running) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        const HWND dialog = WinQt::WindowOf(modal);
        asked = GetDlgItem(dialog, 1145) != nullptr && GetDlgItem(dialog, 1146) != nullptr;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED),
            reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    });
    timer->start();
}

// Every command id of the resource module's menus, accelerator tables and
// toolbars, with the resources that offer it.
std::map<UINT, std::set<QString>> ResourceCommands()
{
    std::map<UINT, std::set<QString>> commands;
    const struct {
        const char* folder;
        const char* keyword; // the lines that carry a command; null: every line
    } kinds[] = {{":/menus", "MENUITEM"}, {":/toolbars", "BUTTON"}};
    for (const auto& kind : kinds) {
        for (const QFileInfo& entry : QDir(QString::fromLatin1(kind.folder)).entryInfoList(QDir::Files)) {
            QFile file(entry.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.filePath().toStdString();
            const bool accelerators = entry.suffix() == u"accel";
            for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QString line = raw.trimmed();
                if (line.isEmpty() || line.startsWith(u'#')) {
                    continue;
                }
                if (!accelerators && !line.startsWith(QString::fromLatin1(kind.keyword))) {
                    continue;
                }
                bool ok = false;
                const UINT id = line.split(QRegularExpression(QStringLiteral("\\s+"))).last().toUInt(&ok);
                EXPECT_TRUE(ok) << line.toStdString();
                commands[id].insert(entry.fileName());
            }
        }
    }
    return commands;
}

// What the routing of a command id finds: disabled by an update rule, a
// handler, or nothing at all. The lookup follows a menu's WM_COMMAND: the
// window library hands it to the frame's OnCmdMsg with code 0.
enum TFate { F_Disabled, F_Handled, F_Unreached };

TFate FateOf(CMainFrame& frame, UINT id)
{
    CShellTestCommandUI ui(id, true);
    if (frame.OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr) && !ui.enabled) {
        return F_Disabled;
    }
    const WEX::CMessageMapEntry* entry = nullptr;
    return frame.OnCmdMsg(id, WEX::CN_COMMAND, nullptr, &entry) ? F_Handled : F_Unreached;
}

bool Enabled(CMainFrame& frame, UINT id)
{
    CShellTestCommandUI ui(id, true);
    frame.OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.enabled;
}

// A command as a menu item sends it.
void Choose(CMainFrame& frame, UINT id)
{
    frame.SendMessageW(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    ProcessEvents();
}

class ShellCommands : public SettingsFixture {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    void TearDown() override
    {
        RegisterStartWindowRunner({});
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        SettingsFixture::TearDown();
    }

    void RunProgram(const std::function<void(CVelmoraApp&)>& body) { RunProgramOnNewForm(body); }

    static CFormLayout* CurrentPage(CVelmoraDoc& doc) { return doc.GetForm().GetPage(doc.GetCurrentPageIndex()); }
    static CShellBlock* AddBlock(CFormLayout* page, int kind, const CRect& rect)
    {
        const KV::CPoint at(rect.left, rect.top);
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = page->CreateBlockAt(kind, &at, &size);
        block->SetRegionRect(rect);
        return KV::CheckCast<CShellBlock>(block.Ptr());
    }
    static CAlignRulerBlock* AddRuler(CFormLayout* page, int orientation, int position)
    {
        const KV::CPoint at(position, position);
        const KV::CSize size(1, 1);
        KV::CPtr<IBlock> block = page->CreateBlockAt(BT_AlignRuler, &at, &size);
        auto* ruler = KV::CheckCast<CAlignRulerBlock>(block.Ptr());
        ruler->SetOrientation(orientation);
        return ruler;
    }
    static std::vector<CUnicodeString> ShownTexts()
    {
        std::vector<CUnicodeString> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text);
        }
        return texts;
    }
    static bool WasShown(const char* identifier)
    {
        const CUnicodeString text = KV::CMessage(identifier).UnicodeStr();
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            if (box.text.ToQString().startsWith(text.ToQString().section(u'%', 0, 0))) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ShellCommands, EveryCommandOfTheMenusToolbarsAndKeysReachesAHandlerOrIsDisabled)
{
    const std::map<UINT, std::set<QString>> commands = ResourceCommands();
    ASSERT_GT(commands.size(), 100u);
    ASSERT_TRUE(commands.count(ID_PRINT) && commands.count(ID_ALIGN_RULERS) && commands.count(41000));
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_TRUE(doc != nullptr && doc->IsFormOpen());
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        auto sweep = [&](const char* state, bool editing) {
            for (const auto& [id, sources] : commands) {
                // The text editor's own commands exist only while it is open.
                if (!editing && sources == std::set<QString>{QStringLiteral("1598.menu")}) {
                    continue;
                }
                // The rule chooser's menus and the frame page's corner tool bar
                // send their commands to their dialogs, never to the frame.
                const std::set<QString> dialogOwn{QStringLiteral("1647.menu"), QStringLiteral("1648.menu"),
                    QStringLiteral("1629.toolbar")};
                if (std::includes(dialogOwn.begin(), dialogOwn.end(), sources.begin(), sources.end())) {
                    continue;
                }
                QStringList where(sources.begin(), sources.end());
                EXPECT_NE(FateOf(frame, id), F_Unreached)
                    << "command " << id << " of " << where.join(u", ").toStdString() << " " << state;
            }
        };
        sweep("on a new form", false);

        // The import of pages from a PDF file is always there, also on a new form.
        EXPECT_EQ(FateOf(frame, 40441), F_Handled);
        EXPECT_TRUE(Enabled(frame, 40441));
        // The Help menu offers Support and Send Feedback: Support opens a
        // topic of the help file, so it is disabled as Contents is while no
        // help file is beside the program; Send Feedback opens its address.
        for (const UINT id : {ID_HELP_SUPPORT, ID_SEND_FEEDBACK}) {
            ASSERT_TRUE(commands.count(id)) << id;
            EXPECT_EQ(commands.at(id), std::set<QString>{QStringLiteral("101.menu")}) << id;
        }
        EXPECT_EQ(FateOf(frame, ID_HELP_SUPPORT), F_Disabled);
        EXPECT_EQ(Enabled(frame, ID_HELP_SUPPORT), Enabled(frame, ID_HELP_CONTENTS));
        EXPECT_EQ(FateOf(frame, ID_SEND_FEEDBACK), F_Handled);
        EXPECT_TRUE(Enabled(frame, ID_SEND_FEEDBACK));
        // The recent files' placeholder is disabled while the list is empty.
        EXPECT_EQ(FateOf(frame, 41000), F_Disabled);

        // The same with a text edited in place, the text editor's menu included.
        CShellBlock* text = AddBlock(CurrentPage(*doc), BT_StaticText, CRect(200, 2000, 1400, 2200));
        ASSERT_TRUE(view->BeginInPlaceEditing(view->FindPresentation(text)));
        sweep("while a text is edited in place", true);
        view->EndInPlaceEditing();
    });
}

TEST_F(ShellCommands, TheFileMenuListsTheRecentFilesWhenItOpens)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        WEX::CMenuWindow* file = nullptr;
        WEX::CMenuWindow* bar = frame.GetMainBars().GetMenuBar();
        ASSERT_NE(bar, nullptr);
        for (int i = 0; i < bar->GetItemCount() && file == nullptr; ++i) {
            WEX::CMenuWindow* submenu = bar->Item(i).GetSubmenu();
            file = submenu != nullptr && submenu->FindMenuItemIndex(ID_RECENT_FILE_FIRST) >= 0 ? submenu : nullptr;
        }
        ASSERT_NE(file, nullptr) << "the File menu holds the recent files' place";
        auto open = [&] {
            Q_EMIT file->GetQMenu()->aboutToShow();
            std::vector<std::string> texts;
            for (int i = 0; i < file->GetItemCount(); ++i) {
                const UINT id = file->Item(i).GetCommandId();
                if (id >= ID_RECENT_FILE_FIRST && id <= ID_RECENT_FILE_LAST) {
                    texts.push_back(file->Item(i).GetText().ToUtf8() + (file->Item(i).IsEnabled() ? "" : " (off)"));
                }
            }
            return texts;
        };
        EXPECT_EQ(open(), std::vector<std::string>{"Recent Files (off)"});
        ASSERT_TRUE(doc->SaveTo(CUnicodeString::FromQString(Path("first.vmf"))));
        ASSERT_TRUE(doc->SaveTo(CUnicodeString::FromQString(Path("second.vmf"))));
        const std::vector<std::string> listed = open();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].rfind("&1 ", 0), 0u);
        EXPECT_NE(listed[0].find("second.vmf"), std::string::npos);
        EXPECT_NE(listed[1].find("first.vmf"), std::string::npos);
        // Choosing the second entry opens its file.
        Choose(frame, ID_RECENT_FILE_FIRST + 1);
        EXPECT_EQ(doc->GetPath(), CUnicodeString::FromQString(Path("first.vmf")));
    });
}

TEST_F(ShellCommands, AlignRulersSnapBlocksAndBlockEdgesAndHideAndGoByCommand)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        CVelmoraDoc* doc = app.GetFormDocument();
        CFormLayout* page = CurrentPage(*doc);
        CShellSettings& settings = *GetShellSettings();
        settings.Grid.HasGrid = false;
        settings.Rulers.ShowAlignRulers = true;
        settings.Rulers.AutoSnapRulerToBlocks = false;
        ASSERT_EQ(GetCurrentPageView(), static_cast<ICurrentPageView*>(view)) << "the view showing the page";

        // (An A4 page at 300 dpi is 2480 dots wide.)
        CAlignRulerBlock* ruler = AddRuler(page, CAlignRulerBlock::O_Vertical, 1000);
        ProcessEvents();
        const int snap = ruler->GetSnapDistance();
        ASSERT_GE(snap, 2) << "the editing view gives the ruler its snap distance";

        // A block moved to within the distance lands on the ruler.
        CShellBlock* block = AddBlock(page, BT_EntryField, CRect(1000 + 3 * snap, 2600, 1400 + 3 * snap, 2700));
        view->ClearSelection();
        view->SelectSinglePresentation(view->FindPresentation(block));
        {
            const KV::CPoint from(1000 + 3 * snap, 2600);
            CMoveOperation move(from, view, 0, settings.Rulers.ShowAlignRulers, true);
            move.Begin();
            move.MoveTo(KV::CPoint(from.x - 3 * snap + snap / 2, from.y), 0);
            KV::CArray<CBoxPresentation*> moved;
            move.Finish(moved);
        }
        EXPECT_EQ(block->GetBoundingRect().left, 1000);
        // Out of the way (and off the ruler) for the ruler's drags.
        block->SetRegionRect(CRect(100, 2600, 500, 2700));
        page->RefreshAlignRulers(false, nullptr);

        // A ruler dragged near a block edge snaps to it only with "AutoSnapRulerToBlocks"
        // (no other block of the default form has an edge near 1600).
        CShellBlock* target = AddBlock(page, BT_EntryField, CRect(1600, 3000, 1700, 3100));
        auto dragRuler = [&](int to) {
            const KV::CPoint from(ruler->GetPosition(), 1000);
            CDragAlignRulerOperation drag(view, from, 0, view->FindPresentation(ruler), true);
            drag.Begin();
            drag.MoveTo(KV::CPoint(to, 1000), 0);
            KV::CArray<CBoxPresentation*> selected;
            drag.Finish(selected);
            return ruler->GetPosition();
        };
        ASSERT_EQ(target->GetBoundingRect().left, 1600);
        EXPECT_EQ(dragRuler(1600 - snap / 2), 1600 - snap / 2);
        ASSERT_TRUE(Enabled(frame, ID_AUTO_SNAP_RULERS));
        Choose(frame, ID_AUTO_SNAP_RULERS);
        ASSERT_TRUE(settings.Rulers.AutoSnapRulerToBlocks);
        EXPECT_EQ(dragRuler(1400), 1400);
        EXPECT_EQ(dragRuler(1600 - snap / 2), 1600);

        // Choosing a ruler tool shows the rulers; View > Align Rulers hides
        // them again, deselects them and the tool falls back to the main one.
        Choose(frame, ID_ALIGN_RULERS);
        EXPECT_FALSE(settings.Rulers.ShowAlignRulers);
        view->SelectTool(ID_TOOL_ALIGN_RULER_1);
        EXPECT_TRUE(settings.Rulers.ShowAlignRulers);
        view->SelectSinglePresentation(view->FindPresentation(ruler));
        ASSERT_TRUE(view->FindPresentation(ruler)->IsSelected());
        Choose(frame, ID_ALIGN_RULERS);
        EXPECT_FALSE(settings.Rulers.ShowAlignRulers);
        EXPECT_FALSE(view->FindPresentation(ruler)->IsSelected());
        EXPECT_EQ(view->GetCurrentToolId(), ID_TOOL_MAIN);
        EXPECT_FALSE(Enabled(frame, ID_AUTO_SNAP_RULERS));
        EXPECT_FALSE(Enabled(frame, ID_DELETE_ALIGN_RULERS));
        Choose(frame, ID_ALIGN_RULERS);
        EXPECT_TRUE(settings.Rulers.ShowAlignRulers);

        // Delete Align Rulers takes every ruler of the page in one undo step.
        AddRuler(page, CAlignRulerBlock::O_Horizontal, 1500);
        auto rulers = [&] {
            int count = 0;
            for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
                count += page->GetBlocks()->GetAt(i)->GetBlockType() == BT_AlignRuler ? 1 : 0;
            }
            return count;
        };
        ASSERT_EQ(rulers(), 2);
        const int blocks = page->GetBlocks()->GetCount();
        Choose(frame, ID_DELETE_ALIGN_RULERS);
        EXPECT_EQ(rulers(), 0);
        EXPECT_EQ(page->GetBlocks()->GetCount(), blocks - 2);
        Choose(frame, ID_UNDO);
        EXPECT_EQ(rulers(), 2);
    });
}

TEST_F(ShellCommands, PublishingAsksAboutFindingsAndAPublishedFormIsNeitherPublishedAgainNorChanged)
{
    RunProgram([&](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraDoc* doc = app.GetFormDocument();
        CFormFile& form = doc->GetForm();
        CFormLayout* page = CurrentPage(*doc);
        // Two overlapping fields: the check has a finding.
        AddBlock(page, BT_EntryField, CRect(300, 2000, 1300, 2150));
        AddBlock(page, BT_EntryField, CRect(400, 2050, 1400, 2200));
        auto* identifier = KV::CheckCast<CIdentifierBlock>(AddBlock(page, BT_Identifier, CRect(300, 2600, 1500, 2900)));
        identifier->SetValueType(VT_FormIdentifier);
        ASSERT_TRUE(doc->SaveTo(CUnicodeString::FromQString(Path("form.vmf"))));
        EXPECT_EQ(identifier->GetFullCode(), CUnicodeString(u"0000000000000")) << "unpublished: zeros";

        EXPECT_TRUE(Enabled(frame, ID_FILE_PUBLISH));
        EXPECT_TRUE(Enabled(frame, ID_CHECK_FORM));
        EXPECT_FALSE(Enabled(frame, ID_EDIT_PUBLISHED_FORM)) << "never published";

        // "Publish anyway?" answered no (1146): nothing published, the
        // findings stay listed.
        bool asked = false;
        AnswerNextPublishQuestion(1146, asked);
        Choose(frame, ID_FILE_PUBLISH);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(form.IsPublished());
        EXPECT_TRUE(form.GetFormId().IsEmpty());
        EXPECT_TRUE(frame.IsResultsPaneShown());

        // Answered yes (1145): published.
        MessageBoxes().shown.clear();
        asked = false;
        AnswerNextPublishQuestion(1145, asked);
        Choose(frame, ID_FILE_PUBLISH);
        EXPECT_TRUE(asked);
        ASSERT_TRUE(form.IsPublished());
        EXPECT_TRUE(WasShown("MSG_VM_FORM_PUBLISHED_SUCCESSFULLY"));
        const CUnicodeString formId = form.GetFormId();
        std::vector<CUnicodeString> pageIds;
        for (int i = 0; i < form.GetPageCount(); ++i) {
            pageIds.push_back(form.GetPage(i)->GetPageDefId());
            EXPECT_FALSE(pageIds.back().IsEmpty());
        }

        // Published: publish and check are disabled, the editable copy is offered.
        EXPECT_FALSE(Enabled(frame, ID_FILE_PUBLISH));
        EXPECT_FALSE(Enabled(frame, ID_CHECK_FORM));
        EXPECT_TRUE(Enabled(frame, ID_EDIT_PUBLISHED_FORM));
        // A direct call is refused with a message and changes nothing.
        MessageBoxes().shown.clear();
        EXPECT_NO_THROW(app.OnPublish());
        EXPECT_TRUE(WasShown("ERR_VM_FORM_ALREADY_PUBLISHED")) << ShownTexts().size();
        EXPECT_FALSE(WasShown("MSG_VM_FORM_PUBLISHED_SUCCESSFULLY"));
        EXPECT_EQ(form.GetFormId(), formId);
        for (int i = 0; i < form.GetPageCount(); ++i) {
            EXPECT_EQ(form.GetPage(i)->GetPageDefId(), pageIds[static_cast<std::size_t>(i)]);
        }

        // The identifier block shows the published form's identifier, as the
        // XML form description's "FormDefId" gives it, on screen and in the export.
        const CUnicodeString expected = form.GetFormIdWithCheckDigit();
        ASSERT_EQ(expected.Length(), 13);
        EXPECT_EQ(identifier->GetFullCode(), expected);
        CXVMWriter writer(&form);
        writer.WriteFile(CUnicodeString::FromQString(Path("form.xvm")), nullptr);
        QFile exported(Path("form.xvm"));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(exported.readAll());
        const QString digits = expected.ToQString();
        EXPECT_TRUE(xml.contains(QStringLiteral("FormDefId=\"%1\"").arg(digits)));
        EXPECT_TRUE(xml.contains(QStringLiteral("<Value>%1</Value>").arg(digits)));
        EXPECT_FALSE(xml.contains(QStringLiteral("<Value>0000000000000</Value>")));
    });
}

TEST_F(ShellCommands, AnAddedPageLeavesTheSavedFormsNameAlone)
{
    const QString path = QDir(folder.path()).filePath(QStringLiteral("b2.vmf"));
    const CUnicodeString name(u"b2.vmf");
    RunProgram([&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        // A new form with a title on its page, as the wizard makes it.
        ASSERT_TRUE(doc.SaveModified());
        doc.NewForm();
        CNewFormSettings settings;
        settings.Reset();
        settings.HasTitle = true;
        settings.Title = CUnicodeString(u"Applicant Survey");
        doc.CreateFromNewFormSettings(settings);
        EXPECT_EQ(doc.GetTitle(), settings.Title) << "a new form is named after its title";
        ASSERT_TRUE(doc.SaveAsFormFile(CUnicodeString::FromQString(path)));
        ASSERT_EQ(doc.GetTitle(), name);
        for (const UINT command : {ID_PAGE_APPEND, ID_PAGE_INSERT}) {
            SCOPED_TRACE(command);
            app.GetMainFrame().SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
            ProcessEvents();
            EXPECT_EQ(doc.GetTitle(), name);
            EXPECT_TRUE(app.GetMainFrame().GetWindowTextW().ToQString().startsWith(name.ToQString()))
                << app.GetMainFrame().GetWindowTextW().ToUtf8();
        }
        EXPECT_EQ(doc.GetForm().GetPageCount(), 3);
        // Closing asks to save the changes of the form by its name.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDNO;
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_EQ(ShownTexts(), std::vector<CUnicodeString>{KV::SubstParam(KV::MessageText("MSG_SH_SAVE_DOCUMENT"), name)});
        MessageBoxes().answer = IDOK;
    });
}

// Page > Append Page and Page > Insert Page make the page with its margins,
// title and anchors as one command: one Undo takes all of it away and one
// Redo brings it back whole.
TEST_F(ShellCommands, AnAddedPageGoesAndComesBackWithOneUndoAndOneRedo)
{
    RunProgram([](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        CMainFrame& frame = app.GetMainFrame();
        CFormFile& form = doc.GetForm();
        IUndoStack* stack = form.GetUndoStack();
        for (const UINT command : {ID_PAGE_APPEND, ID_PAGE_INSERT}) {
            SCOPED_TRACE(command == ID_PAGE_APPEND ? "Append Page" : "Insert Page");
            doc.SelectPage(0, false);
            doc.ResetUndo();
            const int pages = form.GetPageCount();
            Choose(frame, command);
            ASSERT_EQ(form.GetPageCount(), pages + 1);
            const int added = command == ID_PAGE_APPEND ? pages : 1;
            CFormLayout* page = form.GetPage(added);
            const int blocks = page->GetBlocks()->GetCount();
            ASSERT_GT(blocks, 0) << "the new page has its title and anchors";
            const CRect margins = page->GetMargins();

            Choose(frame, ID_UNDO);
            EXPECT_EQ(form.GetPageCount(), pages) << "one Undo takes the page away";
            EXPECT_FALSE(stack->CanUndo()) << "the command was one step";
            Choose(frame, ID_REDO);
            ASSERT_EQ(form.GetPageCount(), pages + 1) << "one Redo brings it back";
            EXPECT_FALSE(stack->CanRedo()) << "the command was one step";
            EXPECT_EQ(form.GetPage(added)->GetBlocks()->GetCount(), blocks);
            EXPECT_EQ(form.GetPage(added)->GetMargins(), margins);
        }
    });
}

} // namespace
