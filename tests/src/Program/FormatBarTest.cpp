// The format bar's font and size boxes and the zoom box take what the user
// types: real keys on the box that has the keyboard, then Return. A typed
// face that names a listed family (case ignored) goes to the selected text,
// one that names none changes nothing; a typed size or zoom is applied.
// Moving through the dropped list of faces changes no text until Return or
// a click, and Escape leaves the face as it was. The program's own face,
// whose name is made anew at each start, is never listed, and a form that
// holds such a name opens, is mended to the page's default font, and exports.
#include "ProgramFixture.h"
#include "WidgetTest.h"
#include "../../support/ToolRun.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormatInfoImpl.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/StandardToolbar.h"
#include "Frame/Toolbars.h"
#include "Frame/VelmoraView.h"
#include "Shared/EmbeddedFont.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>

namespace formatbartest {

class FormatBar : public ProgramFixture {};

CFormatToolbar* FormatToolbar(CMainFrame& frame)
{
    CToolbarGroup& group = frame.GetMainBars().GetGroup(2);
    return dynamic_cast<CFormatToolbar*>(group.GetToolbar(group.GetToolbar(0) != nullptr ? 0 : 1));
}

QLineEdit* FieldOf(HWND box)
{
    auto* combo = qobject_cast<QComboBox*>(WinQt::WidgetOf(box));
    return combo == nullptr ? nullptr : combo->lineEdit();
}

// Where the window system delivers a key: to the open popup (the dropped
// list) while there is one, else to the widget with the keyboard.
QWidget* KeyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    }
    return QApplication::focusWidget();
}

// How the user empties the box before typing.
enum class TClearing { EndAndBackspace, SelectAll };

// Clicks into the box's field, clears it and types the text key by key on
// whatever has the keyboard (the dropped list once a key opened it), then
// presses Return there. The program goes idle between the keys, as it does
// between a user's keys, and its idle update of the bars runs each time.
void TypeIntoBox(HWND box, const QString& text, TClearing clearing = TClearing::EndAndBackspace)
{
    QLineEdit* field = FieldOf(box);
    ASSERT_NE(field, nullptr);
    // The bars follow the selection when the program is next idle, which a
    // loaded machine may reach only after a few turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->isEnabled(); }));
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    ProcessEvents();
    // The box takes the keyboard for its field.
    ASSERT_TRUE(QApplication::focusWidget() == field || QApplication::focusWidget() == WinQt::WidgetOf(box))
        << "the click put the keyboard in the box";
    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(), static_cast<Qt::Key>(key), modifiers);
        ProcessEvents();
    };
    if (clearing == TClearing::SelectAll) {
        press(Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(field->selectedText(), field->text()) << "Ctrl+A selects the box's text";
    } else {
        press(Qt::Key_End);
        while (!field->text().isEmpty()) {
            const qsizetype length = field->text().size();
            press(Qt::Key_Backspace);
            ASSERT_LT(field->text().size(), length) << field->text().toStdString();
        }
    }
    for (const QChar c : text) {
        QTest::keyClick(KeyTarget(), c.toLatin1());
        ProcessEvents();
    }
    EXPECT_EQ(field->text(), text) << "the box shows what was typed";
    press(Qt::Key_Return);
    // On a desktop the main window is active again once the dropped list is
    // gone; the offscreen platform leaves the activation with the hidden
    // list, so the test hands it back as the window manager does.
    QWidget* window = field->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    ProcessEvents();
}

// The new form's first static text (its title).
CStaticTextBlock* TitleOf(CFormLayout* page)
{
    for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
        if (page->GetBlocks()->GetAt(i)->GetBlockType() == BT_StaticText) {
            return KV::CheckCast<CStaticTextBlock>(page->GetBlocks()->GetAt(i));
        }
    }
    return nullptr;
}

void ClickOn(CVelmoraView* view, IBlock* block)
{
    KV::CPoint centre = KV::CheckCast<CShellBlock>(block)->GetBoundingRect().CenterPoint();
    view->LayoutToViewPoint(centre);
    QTest::mouseClick(WinQt::WidgetOf(view->GetSafeHwnd()), Qt::LeftButton, Qt::NoModifier, QPoint(centre.x, centre.y));
    ProcessEvents();
}

TEST_F(FormatBar, TypedFacesSizesAndZoomsAreAppliedOnReturn)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        CStaticTextBlock* title = TitleOf(app.GetFormDocument()->GetForm().GetPage(0));
        ASSERT_NE(title, nullptr);
        ClickOn(view, title);
        ASSERT_TRUE(view->HasSelection(true));
        CFormatToolbar* format = FormatToolbar(frame);
        ASSERT_NE(format, nullptr);
        const HWND faces = format->GetFontNameBox().GetSafeHwnd();
        const HWND sizes = format->GetFontSizeBox().GetSafeHwnd();
        auto* standard = dynamic_cast<CStandardToolbar*>(frame.GetMainBars().GetGroup(0).GetToolbar(0));
        ASSERT_NE(standard, nullptr);
        const HWND zoom = standard->GetScaleCombo().GetSafeHwnd();

        // Faces: a listed family whatever its case, then one that names none.
        const struct {
            const char* typed;
            const char16_t* applied;
        } typedFaces[] = {{"liberation sans", u"Liberation Sans"}, {"DejaVu Serif", u"DejaVu Serif"},
            {"No Such Face", u"DejaVu Serif"}};
        for (const auto& face : typedFaces) {
            SCOPED_TRACE(face.typed);
            TypeIntoBox(faces, QString::fromLatin1(face.typed));
            EXPECT_EQ(title->GetFontName().ToQString(), QString::fromUtf16(face.applied));
            EXPECT_EQ(QApplication::focusWidget(), page) << "Return gives the keyboard back to the page";
        }
        // Sizes in points, one of the list and one between its entries.
        for (const int points : {20, 13}) {
            SCOPED_TRACE(points);
            TypeIntoBox(sizes, QString::number(points));
            EXPECT_EQ(title->GetFontSize(), points);
        }
        // Zooms, one of the list and one between its entries.
        for (const int percent : {100, 130}) {
            SCOPED_TRACE(percent);
            TypeIntoBox(zoom, QString::number(percent));
            EXPECT_EQ(view->GetZoomPercent(), percent);
            EXPECT_EQ(QApplication::focusWidget(), page);
        }
    });
}

// Every zoom typed into the box is applied, one after another and after a
// zoom by the toolbar's button, also when the box showed a zoom its list
// names (150%, 75%): the list that the first key drops picks nothing, the
// keyboard stays in the box, the idle update between the keys leaves the
// typing, and Return applies what was typed.
TEST_F(FormatBar, EveryTypedZoomIsApplied)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        auto* standard = dynamic_cast<CStandardToolbar*>(frame.GetMainBars().GetGroup(0).GetToolbar(0));
        ASSERT_NE(standard, nullptr);
        const HWND zoom = standard->GetScaleCombo().GetSafeHwnd();
        const struct {
            const char* typed;
            int applied;
            TClearing clearing;
        } typedZooms[] = {{"150", 150, TClearing::EndAndBackspace}, {"130", 130, TClearing::EndAndBackspace},
            {"85", 85, TClearing::SelectAll}};
        for (const auto& typed : typedZooms) {
            SCOPED_TRACE(typed.typed);
            TypeIntoBox(zoom, QString::fromLatin1(typed.typed), typed.clearing);
            EXPECT_EQ(view->GetZoomPercent(), typed.applied);
            EXPECT_EQ(QApplication::focusWidget(), page) << "Return gives the keyboard back to the page";
        }
        // The toolbar's Zoom Out button, then a typed zoom.
        constexpr UINT ZoomOut = 40028;
        const int index = standard->CommandToIndex(ZoomOut);
        ASSERT_GE(index, 0) << "the standard toolbar has a Zoom Out button";
        RECT rect{};
        ASSERT_TRUE(standard->GetItemRect(index, &rect));
        QWidget* bar = WinQt::WidgetOf(standard->GetSafeHwnd());
        const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        QWidget* button = bar->childAt(centre);
        ASSERT_NE(button, nullptr);
        const int before = view->GetZoomPercent();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->mapFrom(bar, centre));
        ProcessEvents();
        const int zoomedOut = view->GetZoomPercent();
        ASSERT_LT(zoomedOut, before);
        QLineEdit* field = FieldOf(zoom);
        EXPECT_TRUE(QTest::qWaitFor([field, zoomedOut] { return field->text() == QString::number(zoomedOut) + u'%'; }))
            << field->text().toStdString();
        TypeIntoBox(zoom, QStringLiteral("200"));
        EXPECT_EQ(view->GetZoomPercent(), 200) << "a typed zoom after Zoom Out";
    });
}

// Page Up in the dropped list of faces may show each face on the selected
// text as the highlight moves; Escape closes the list and puts back the
// face the text had.
TEST_F(FormatBar, EscapeOnTheDroppedListOfFacesPutsBackTheFaceTheTextHad)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        CStaticTextBlock* title = TitleOf(app.GetFormDocument()->GetForm().GetPage(0));
        ASSERT_NE(title, nullptr);
        ClickOn(view, title);
        ASSERT_TRUE(view->HasSelection(true));
        const QString face = title->GetFontName().ToQString();
        CFormatToolbar* format = FormatToolbar(frame);
        ASSERT_NE(format, nullptr);
        auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(format->GetFontNameBox().GetSafeHwnd()));
        ASSERT_TRUE(box != nullptr && box->lineEdit() != nullptr);
        QLineEdit* field = box->lineEdit();
        ASSERT_TRUE(QTest::qWaitFor([field, &face] { return field->isEnabled() && field->text() == face; }))
            << field->text().toStdString() << " for " << face.toStdString();
        // A click on the box's arrow drops the list; Page Up moves the
        // highlight, twice.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
        ProcessEvents();
        ASSERT_TRUE(box->view()->isVisible()) << "the list is dropped";
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
            ProcessEvents();
        }
        ASSERT_NE(box->view()->currentIndex().data().toString(), face) << "the highlight moved";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ProcessEvents();
        QWidget* window = field->window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        ProcessEvents();
        EXPECT_FALSE(box->view()->isVisible()) << "Escape closes the list";
        EXPECT_EQ(title->GetFontName().ToQString(), face);
        EXPECT_EQ(QApplication::focusWidget(), page) << "Escape gives the keyboard back to the page";
        EXPECT_TRUE(QTest::qWaitFor([field, &face] { return field->text() == face; })) << field->text().toStdString();

        // Return in the dropped list, and a click on an item, choose it.
        for (const bool click : {false, true}) {
            SCOPED_TRACE(click ? "click" : "Return");
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
            ProcessEvents();
            ASSERT_TRUE(box->view()->isVisible()) << "the list is dropped";
            QTest::keyClick(QApplication::focusWidget(), click ? Qt::Key_PageDown : Qt::Key_PageUp);
            ProcessEvents();
            const QModelIndex highlighted = box->view()->currentIndex();
            const QString chosen = highlighted.data().toString();
            ASSERT_NE(chosen, title->GetFontName().ToQString());
            if (click) {
                // A release soon after the list dropped is taken for the
                // end of the click that dropped it: a user's click comes later.
                QTest::qWait(QApplication::doubleClickInterval() + 100);
                QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    box->view()->visualRect(highlighted).center());
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            ProcessEvents();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            ProcessEvents();
            EXPECT_EQ(title->GetFontName().ToQString(), chosen);
            EXPECT_EQ(QApplication::focusWidget(), page);
        }
    });
}

// The program's own face is in no list of faces the user chooses from.
TEST_F(FormatBar, TheProgramsOwnFaceIsNotListed)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CFormatToolbar* format = FormatToolbar(app.GetMainFrame());
        ASSERT_NE(format, nullptr);
        CEmbeddedFont* own = GetEmbeddedFont();
        ASSERT_NE(own, nullptr);
        const QString unique = own->UniqueName().ToQString();
        ASSERT_FALSE(unique.isEmpty());
        CFontNameComboBox& box = format->GetFontNameBox();
        ASSERT_GT(box.GetCount(), 1);
        for (int i = 0; i < box.GetCount(); ++i) {
            EXPECT_FALSE(box.GetLBText(i).ToQString().startsWith(unique)) << box.GetLBText(i).ToUtf8();
        }
    });
}

// The kinds besides static texts whose blocks carry faces of their own.
constexpr int kindsWithFaces[] = {BT_EntryField, BT_DateField, BT_DecimalField, BT_Checkmark, BT_Group};

// The format of a block's hint text, for the kinds that have one.
CCharFormatInfoImpl* HintFormatOf(IBlock* block)
{
    if (auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block)) {
        return field->GetHintFormat();
    }
    if (auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block)) {
        return checkmark->GetHintFormat();
    }
    return nullptr;
}

// A form whose texts name the program's own face of another start (set
// here through the model, as no list offers it) opens and is mended to the
// page's default font after the read (a static text, entry fields, a checkmark and a
// group box, their hint texts too), as does its page imported from a page
// file, and its PDF export, which could not use a face that is gone,
// succeeds.
TEST_F(FormatBar, AFormHoldingTheOwnFaceOfAnEarlierStartOpensInThePagesDefaultFontAndExports)
{
    const QString form = Path("own-face.vmf");
    const QString pageFile = Path("own-face.vmp");
    QString defaultFont;
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CFormLayout* page = app.GetFormDocument()->GetForm().GetPage(0);
        defaultFont = page->GetDefaultFontName().ToQString();
        CStaticTextBlock* title = TitleOf(page);
        ASSERT_NE(title, nullptr);
        // The face name of another start: another unique name over the
        // same font's own name.
        CEmbeddedFont* own = GetEmbeddedFont();
        ASSERT_NE(own, nullptr);
        const KV::CUnicodeString face = own->FaceName();
        const KV::CUnicodeString unique = own->UniqueName();
        ASSERT_TRUE(face.ToQString().startsWith(unique.ToQString()));
        QString earlier = face.ToQString();
        for (int i = 0; i < unique.Length(); ++i) {
            const char16_t c = unique[i];
            earlier[i] = QChar(c == u'v' ? u'0' : (c == u'9' ? u'a' : static_cast<char16_t>(c + 1)));
        }
        const KV::CUnicodeString earlierFace = KV::CUnicodeString::FromQString(earlier);
        title->SetFontName(earlierFace);
        ASSERT_EQ(title->GetFontName().ToQString(), earlier);
        // Every other kind that carries a face: its format and its hint text.
        int top = 1500;
        for (const int kind : kindsWithFaces) {
            KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, KV::CRect(200, top, 1200, top + 120));
            top += 200;
            auto* format = dynamic_cast<CFormatInfoImpl*>(block.Ptr());
            ASSERT_NE(format, nullptr) << kind;
            format->SetFontName(earlierFace);
            if (CCharFormatInfoImpl* hint = HintFormatOf(block.Ptr())) {
                hint->SetFontName(earlierFace);
            }
        }
        ASSERT_TRUE(app.GetFormDocument()->GetForm().SaveAs(KV::CUnicodeString::FromQString(form)));
        app.GetFormDocument()->GetForm().SavePage(KV::CUnicodeString::FromQString(pageFile), 0);
    });
    ASSERT_FALSE(defaultFont.isEmpty());
    QString opened;
    int reopened = 0;
    const QString pdf = Path("own-face.pdf");
    RunApp({}, [&](CVelmoraApp& app) {
        ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(form)));
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_TRUE(doc != nullptr && doc->IsFormOpen());
        // Every block that carries a face, in the page's default font; how many.
        const auto defaultFaces = [&](CFormLayout* page) {
            int found = 0;
            for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
                IBlock* block = page->GetBlocks()->GetAt(i);
                if (std::find(std::begin(kindsWithFaces), std::end(kindsWithFaces), block->GetBlockType()) ==
                    std::end(kindsWithFaces)) {
                    continue;
                }
                SCOPED_TRACE(block->GetBlockType());
                ++found;
                EXPECT_EQ(dynamic_cast<CFormatInfoImpl*>(block)->GetFontName().ToQString(), defaultFont);
                if (CCharFormatInfoImpl* hint = HintFormatOf(block)) {
                    EXPECT_EQ(hint->GetFontName().ToQString(), defaultFont);
                }
            }
            return found;
        };
        CFormLayout* page = doc->GetForm().GetPage(0);
        CStaticTextBlock* title = TitleOf(page);
        ASSERT_NE(title, nullptr);
        opened = title->GetFontName().ToQString();
        reopened = defaultFaces(page);
        // The page saved as a page file and imported: the same.
        {
            SCOPED_TRACE("imported page");
            doc->ImportPage(KV::CUnicodeString::FromQString(pageFile), 1);
            ASSERT_EQ(doc->GetForm().GetPageCount(), 2);
            CStaticTextBlock* importedTitle = TitleOf(doc->GetForm().GetPage(1));
            ASSERT_NE(importedTitle, nullptr);
            EXPECT_EQ(importedTitle->GetFontName().ToQString(), defaultFont);
            EXPECT_EQ(defaultFaces(doc->GetForm().GetPage(1)), static_cast<int>(std::size(kindsWithFaces)));
        }
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        // As the Illustrator export writes: the writer's defaults.
        CPdfFormDescription data;
        data.dataModel = doc->GetForm().GetDocumentModel();
        try {
            view->ExportPagesAsPdf(KV::CUnicodeString::FromQString(pdf), page->GetResolution(), &data,
                CPdfExportSettings(), nullptr);
        } catch (const KV::CException& error) {
            ADD_FAILURE() << error.MessageText().ToUtf8();
        }
    });
    EXPECT_EQ(opened, defaultFont);
    EXPECT_EQ(reopened, static_cast<int>(std::size(kindsWithFaces)));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const testsupport::CToolRun fonts = testsupport::RunTool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_EQ(fonts.exitCode, 0);
    EXPECT_FALSE(fonts.output.contains("Mono")) << fonts.output.toStdString();
}

} // namespace formatbartest
