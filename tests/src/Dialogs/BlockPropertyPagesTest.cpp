// The frame, identifier, checkmark, picture, hint, number, date and value
// rules pages and the rule definition chooser, inside the real properties
// pane over blocks of a real form page.
#include "ShellEditingFixture.h"
#include "DialogsTestTools.h"

#include "Dialogs/Properties/BlockPropertiesDialogs.h"
#include "Dialogs/Properties/FieldFormatPropertiesDialogs.h"
#include "Dialogs/Properties/FieldPropertiesDialogs.h"
#include "Dialogs/Properties/FramePropertiesDialogs.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Dialogs/Properties/PropertyPages.h"
#include "Dialogs/SelectRuleDefDialog.h"
#include "DocumentModel/DocModelNode.h"
#include "Form/FieldBlock.h"
#include "FormFile/FormFile.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Frame/MainSplitter.h"
#include "Frame/PropertiesWindow.h"
#include "image/ImageLibrary.h"
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UnSup/MetricTools.h"
#include "win/WinLocale.h"
#include "wex/Menu.h"

#include <QMenu>

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Block kind numbers for Add. They are plain numbers, unlike the bit masks that MadeContext takes
// as kinds: a frame is 7 here, while the frame contexts below are made with 0x40.
constexpr int EntryField = 3;
constexpr int Frame = 7;

// Tests reach a page in one of two ways. Either real blocks are selected and the view's own
// handler carries a change into them, or ShowContext hands the pane a made context and the test
// reads the result from that context. Message boxes don't open for an answer: they are recorded in
// MessageBoxes(), which also holds the answer to give.
class BlockPropertyPages : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        // The registrations come before the base SetUp, and everything that goes through frame
        // comes after it.
        RegisterUndoStackClass();
        RegisterRulesLibrary();
        Image::RegisterImageLibrary();
        RegisterPropertyPages();
        ShellEditingFixture::SetUp();
        // The locale scope member is already in force here, so a separator looked up from now on
        // is read under en_US and not left over from an earlier test.
        ForgetLocaleDecimalSeparator();
        frame->GetSplitter()->ShowPropertiesPane(true);
        // The message box record is shared between tests, so it is emptied and its answer set
        // again. Otherwise boxes from an earlier test or from the set-up would be counted by
        // Shown().
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDYES;
        // Several tests move the keyboard focus and check where it ends up, which needs an active
        // window. A fatal failure here makes the framework skip the test body.
        ASSERT_TRUE(ShowActive(frame->GetSafeHwnd()));
    }
    void TearDown() override
    {
        // Takes back the page factory that SetUp put in place, while the frame of the base fixture
        // still exists.
        RegisterPropertiesPageFactory(nullptr);
        ShellEditingFixture::TearDown();
        ForgetLocaleDecimalSeparator();
    }
    CPropertiesWindow* Pane() const { return frame->GetSplitter()->GetRight().GetPropertiesWindow(); }
    // Gives null when there is no pane, no page of that type, or a page of another class. That is
    // why the tests assert the result before they use it.
    template <class Page>
    Page* PageOf(int type) const
    {
        return Pane() == nullptr ? nullptr : dynamic_cast<Page*>(Pane()->GetPage(type));
    }
    // Positions and sizes are in millimetres and are turned into hundredths before the conversion
    // to dots. Add(Frame, 20, 30, 30, 10) makes a rectangle from 2000, 3000 to 5000, 4000 in
    // hundredths of a millimetre, given to AddBlock in dots.
    CBoxPresentation* Add(int kind, int leftMm, int topMm, int widthMm = 40, int heightMm = 10)
    {
        const auto dots = [this](int mm) { return Page()->MetricToDots(mm * 100); };
        return AddBlock(kind, KV::CRect(dots(leftMm), dots(topMm), dots(leftMm + widthMm), dots(topMm + heightMm)));
    }
    // Hands a made context to the pane; the pane's applies are recorded.
    void ShowContext(CFormatContext* context)
    {
        // This handler only records the mask and passes nothing on to blocks, so a test that uses
        // ShowContext must look at the context and not at the document.
        Pane()->SetApplyHandler([this](CFormatContext* applied, const CFormatMask& changed) {
            appliedMasks.push_back(changed);
            (void)applied;
        });
        // The handler is set first, so an apply raised while the pane takes the context would be
        // recorded too.
        Pane()->SetFormatContext(context);
    }
    // Works through key events, as a user would, so the line edit's own input limits apply. Tests
    // that set the whole text at once with SetWindowTextW skip this path and never leave the
    // field.
    void TypeAndLeave(HWND page, int id, const QString& text, int nextId)
    {
        auto* edit = qobject_cast<QLineEdit*>(WinQt::WidgetOf(GetDlgItem(page, id)));
        // A failed assertion leaves only this helper. The calling test goes on and fails at its
        // own checks.
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        // Moving the focus away is what makes the page check and take the typed text. Pending
        // events are then run so that the caller sees the final state.
        WinQt::WidgetOf(GetDlgItem(page, nextId))->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    // Reading also empties the record, so each call reports just the boxes since the previous one.
    // A second call in a row gives an empty list.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }
    // CB_SETCURSEL changes the selection without notifying the parent, so CBN_SELCHANGE is sent by
    // hand. Without it the page would show the new item but not act on it.
    static void SelectAndNotify(HWND page, int id, int index)
    {
        HWND combo = GetDlgItem(page, id);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }

    // Built with the fixture and so before SetUp runs. Expected texts such as "3.5 x 3.5 mm" and
    // typed ones such as "0.09" rely on the decimal point of this locale.
    CLocaleInfoLocaleScope english{"en_US"};
    // One entry for each apply, filled only by the handler that ShowContext installs. It stays
    // empty in tests that work on selected blocks.
    std::vector<CFormatMask> appliedMasks;
};

std::string PageText(HWND page, int id)
{
    return WEX::WindowText(GetDlgItem(page, id)).ToUtf8();
}

// Lists the items in their order in the combo box. CB_GETLBTEXT takes no buffer length, so an item
// may have at most 127 characters beside the terminator.
std::vector<std::string> ComboTexts(HWND page, int id)
{
    std::vector<std::string> texts;
    HWND combo = GetDlgItem(page, id);
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t buffer[128]{};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        texts.push_back(KV::CUnicodeString(buffer).ToUtf8());
    }
    return texts;
}

// A bit in both masks means that the blocks have the property and agree on its value; a bit in
// PresentMask alone means that they have it with differing values. Only the masks and the kinds
// are set here: the test fills in the values itself afterwards.
KV::CPtr<CFormatContext> MadeContext(std::uint32_t kinds, std::initializer_list<int> uniformBits,
    std::initializer_list<int> mixedBits = {})
{
    KV::CPtr<CFormatContext> context(new CFormatContext);
    context->BlockKinds = kinds;
    for (int bit : uniformBits) {
        context->PresentMask.Include(bit);
        context->UniformMask.Include(bit);
    }
    for (int bit : mixedBits) {
        context->PresentMask.Include(bit);
    }
    return context;
}

TEST_F(BlockPropertyPages, EveryPageTypeComesFromTheRegisteredFactory)
{
    ASSERT_NE(Pane(), nullptr);
    // The cast gives null both for a missing page and for one of an unrelated class, so one check
    // covers both.
    for (int type = 0; type < PT_Count; ++type) {
        EXPECT_NE(dynamic_cast<CPropertiesDialog*>(Pane()->GetPage(type)), nullptr) << "type " << type;
    }
}

TEST_F(BlockPropertyPages, CornerRadiusSuggestionsFollowTheFrameSize)
{
    // Sizes and radii are in hundredths of a millimetre. The expected radii fit a tenth of the
    // shorter side, raised to at least 200 and then held to half that side: 4000 gives 400, 1000
    // gives 200 instead of 100, and 300 gives 150. The last case has frames of differing widths
    // and expects 0.
    const struct {
        int width, height;
        bool sameWidth;
        int radius;
    } cases[] = {{3000, 1000, true, 200}, {6000, 4000, true, 400}, {300, 300, true, 150}, {3000, 1000, false, 0}};
    for (const auto& c : cases) {
        KV::CPtr<CFormatContext> context = MadeContext(0x40, {FB_Height});
        // For differing widths the value is -1 and the width bit goes into PresentMask only, which
        // is how a context says that a property is there but mixed.
        context->Width = c.sameWidth ? c.width : -1;
        context->Height = c.height;
        context->PresentMask.Include(FB_Width);
        if (c.sameWidth) {
            context->UniformMask.Include(FB_Width);
        }
        EXPECT_EQ(SuggestCornerRadius(*context), c.radius) << c.width << " x " << c.height;
    }
    // A context without size bits is a different case from mixed sizes: it gets the plain 200 and
    // not 0.
    EXPECT_EQ(SuggestCornerRadius(*MadeContext(0x40, {})), 200) << "no size at all";
}

TEST_F(BlockPropertyPages, ACornerStyleChosenForMixedFramesReachesBothAndWidthsKeepTheirRange)
{
    CBoxPresentation* first = Add(Frame, 20, 30, 30, 10);
    CBoxPresentation* second = Add(Frame, 20, 60, 30, 10);
    // Only the first frame gets another style, which makes the selection mixed.
    KV::CheckCast<IFrameCornerInfo>(first->GetBlock())->SetCornerStyle(static_cast<TCornerStyle>(1));
    SelectOnly({first, second});
    auto* page = PageOf<CFramePropertiesDialog>(PT_Frame);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    EXPECT_EQ(page->GetCornerStyle(), 0) << "mixed styles show the normal style";
    EXPECT_EQ(page->GetCornerToolBar().GetButtonCommands(), (std::vector<UINT>{40471, 40472, 40473, 40474}));
    // The command is sent with no control handle, as from a menu or toolbar. ShowContext is not
    // used in this test, so the change goes through the view's handling into both selected blocks.
    SendMessageW(*page, WM_COMMAND, MAKEWPARAM(ID_CORNER_STYLE_RADIUS, 0), 0);
    for (CBoxPresentation* shown : {first, second}) {
        EXPECT_EQ(static_cast<int>(KV::CheckCast<IFrameCornerInfo>(shown->GetBlock())->GetCornerStyle()), 2);
        EXPECT_EQ(KV::CheckCast<IFrameCornerInfo>(shown->GetBlock())->GetCornerRadius(), 200)
            << "a 30 x 10 mm frame is offered 2 mm";
    }
    // The accepted range runs from 0.1 to 2.5 with both ends included. The refused values lie one
    // hundredth outside each end, and each refusal must show exactly one message box.
    const struct {
        const char* typed;
        bool taken;
    } widths[] = {{"0.09", false}, {"2.51", false}, {"0.1", true}, {"2.5", true}};
    for (const auto& w : widths) {
        // The page is asked for again on each pass, so no pointer is kept across an apply.
        page = PageOf<CFramePropertiesDialog>(PT_Frame);
        TypeAndLeave(*page, IDC_VM_PROP_LINE_WIDTH, QString::fromUtf8(w.typed), IDC_VM_PROP_LINE_STYLE);
        EXPECT_EQ(Shown().size(), w.taken ? 0u : 1u) << w.typed;
        if (w.taken) {
            // The expected width comes from the parser instead of a written number, and is
            // compared with the context the view holds after the change, not with the text in the
            // field.
            int typed = 0;
            ASSERT_TRUE(ParseMeasurement(KV::CUnicodeString::FromUtf8(w.typed), typed, 6));
            EXPECT_EQ(View()->GetFormatContext()->LineWidth, typed) << w.typed;
        }
    }
}

TEST_F(BlockPropertyPages, AnInvalidEan8ValueIsRefusedWithTheFocusKeptAndTheOldValueBack)
{
    // The context describes an identifier whose bar code must be a valid EAN-8 value. The seven
    // digits below are the good starting value that a refusal has to bring back.
    KV::CPtr<CFormatContext> context =
        MadeContext(0x200, {FB_IdentifierType, FB_IdentifierOrientation, FB_ValueType, FB_IdentifierBarcodeType,
                               FB_IdentifierText});
    context->IdentifierType = 0;
    context->ValueType = 2;
    context->IdentifierBarcodeType = 1;
    context->IdentifierText = u"1234567";
    ShowContext(context.Ptr());
    auto* page = PageOf<CIdentifierPropertiesDialog>(PT_Identifier);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    // The page must be the one in front, because a control on a hidden page cannot hold the focus
    // that is checked below.
    Pane()->ActivatePageOfType(PT_Identifier);
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_ID_TEXT), "1234567");
    // "12ab" has both the wrong length and letters in it.
    TypeAndLeave(*page, IDC_VM_PROP_ID_TEXT, QStringLiteral("12ab"), IDC_VM_PROP_ID_CONTENT);
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::MessageText("MSG_VM_INVALID_BARCODE_EAN8_VALUE").ToUtf8()});
    // TypeAndLeave has already moved the focus to the content control, so finding it in the text
    // field proves that the refusal put it back.
    EXPECT_EQ(GetFocus(), GetDlgItem(*page, IDC_VM_PROP_ID_TEXT));
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_ID_TEXT), "1234567");
    // The field and the context are checked apart: the old text could be shown again even though
    // the bad value had been saved.
    EXPECT_EQ(context->IdentifierText.ToUtf8(), "1234567");
}

TEST_F(BlockPropertyPages, TheCheckmarkSizeListShowsANearSizeWithoutSavingIt)
{
    KV::CPtr<CFormatContext> context = MadeContext(0x2, {FB_CheckmarkSize, FB_CheckmarkGray, FB_CheckmarkAllowed});
    // 398 is 3.98 mm and not in the list, whose items step by half a millimetre. The page shows
    // the nearest one, 4.0 mm, only as a display value.
    context->CheckmarkSize = 398;
    context->CheckmarkAllowed = 0x1F;
    ShowContext(context.Ptr());
    auto* page = PageOf<CCheckmarkPropertiesDialog>(PT_Checkmark);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    EXPECT_EQ(ComboTexts(*page, IDC_VM_PROP_CHECKMARK_SIZE),
        (std::vector<std::string>{"3.5 x 3.5 mm", "4.0 x 4.0 mm", "4.5 x 4.5 mm", "5.0 x 5.0 mm"}));
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_CHECKMARK_SIZE), "4.0 x 4.0 mm");
    // Changing another property makes the page apply. The 400 that the list shows must not slip
    // into the context along with the colour, so the size has to stay 398.
    SelectAndNotify(*page, IDC_VM_PROP_CHECKMARK_COLOR, 2);
    ASSERT_FALSE(appliedMasks.empty());
    EXPECT_EQ(context->CheckmarkSize, 398) << "a colour change leaves the boxes' size";
    // Choosing a size saves it.
    SelectAndNotify(*page, IDC_VM_PROP_CHECKMARK_SIZE, 1);
    EXPECT_EQ(context->CheckmarkSize, 400);

    // 6.0 mm is too far from the listed sizes to be shown as one of them. The page adds a fifth
    // item for it, with the size 600 as its item data, and selects it at index 4.
    KV::CPtr<CFormatContext> large = MadeContext(0x2, {FB_CheckmarkSize});
    large->CheckmarkSize = 600;
    ShowContext(large.Ptr());
    const std::vector<std::string> items = ComboTexts(*page, IDC_VM_PROP_CHECKMARK_SIZE);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[4], "6.0 x 6.0 mm");
    HWND sizes = GetDlgItem(*page, IDC_VM_PROP_CHECKMARK_SIZE);
    EXPECT_EQ(SendMessageW(sizes, CB_GETITEMDATA, 4, 0), 600);
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), 4);
}

TEST_F(BlockPropertyPages, APictureFileIsSavedOnlyWhenItExistsAndIsReadable)
{
    KV::CPtr<CFormatContext> context = MadeContext(0x100, {FB_PictureSizeMode, FB_PictureAlignment});
    ShowContext(context.Ptr());
    auto* page = PageOf<CPicturePropertiesDialog>(PT_Picture);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    const QString missing = folder.path() + QStringLiteral("/missing.png");
    // A path that leads nowhere is passed over without a message, since the text changes with each
    // key and is mostly incomplete while it is being typed.
    SetWindowTextW(GetDlgItem(*page, IDC_VM_PROP_PICTURE_PATH), KV::CUnicodeString::FromQString(missing).Ptr());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(context->PictureFileChosen, 0u);
    // MadeContext was not given this bit, so it could be set only by the page saving a path.
    EXPECT_FALSE(context->UniformMask.Has(FB_PictureSourceFile));
    const QString text = folder.path() + QStringLiteral("/words.png");
    // The file exists and has a picture's extension but holds plain text, so the page can refuse
    // it only by looking at the contents. It is closed before the path is set so that the text is
    // really on disk when the page reads it.
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    SetWindowTextW(GetDlgItem(*page, IDC_VM_PROP_PICTURE_PATH), KV::CUnicodeString::FromQString(text).Ptr());
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::MessageText("ERR_VM_UNSUPPORTED_PICTURE_FORMAT").ToUtf8()});
    EXPECT_EQ(context->PictureFileChosen, 0u);
}

TEST_F(BlockPropertyPages, AHintTypedOverMixedHintsReachesEveryField)
{
    CBoxPresentation* first = Add(EntryField, 20, 30);
    CBoxPresentation* second = Add(EntryField, 20, 60);
    // Two different hints make the property mixed, which the page shows as an empty text.
    KV::CheckCast<CEntryFieldBaseBlock>(first->GetBlock())->SetHintText(u"one", false);
    KV::CheckCast<CEntryFieldBaseBlock>(second->GetBlock())->SetHintText(u"two", false);
    SelectOnly({first, second});
    auto* page = PageOf<CHintPropertiesDialog>(PT_Hint);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_HINT_TEXT), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(*page, IDC_VM_PROP_FONT_BUTTON))) << "no character format sheet yet";
    // Setting the text is enough to save it here: the field is not left, and both blocks must have
    // the new hint right away.
    SetWindowTextW(GetDlgItem(*page, IDC_VM_PROP_HINT_TEXT), u"Name");
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    for (CBoxPresentation* shown : {first, second}) {
        EXPECT_EQ(KV::CheckCast<CEntryFieldBaseBlock>(shown->GetBlock())->GetHintText().ToUtf8(), "Name");
    }
}

TEST_F(BlockPropertyPages, DecimalPlacesLimitTheFractionAndAreSavedWithinTheirRange)
{
    KV::CPtr<CFormatContext> context =
        MadeContext(0x800, {FB_DecimalPlaces, FB_DecimalFirstText, FB_DecimalSecondText, FB_Separator});
    context->DecimalPlaces = 2;
    context->Separator = u",";
    ShowContext(context.Ptr());
    auto* page = PageOf<CNumericPropertiesDialog>(PT_Numeric);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    HWND places = GetDlgItem(*page, IDC_VM_PROP_DECIMAL_PLACES);
    // The new number of places must act at once in two places: as the length limit of the fraction
    // field and as the saved value in the context.
    SetWindowTextW(places, u"3");
    auto* fraction = qobject_cast<QLineEdit*>(WinQt::WidgetOf(GetDlgItem(*page, IDC_VM_PROP_FRACTION_TEXT)));
    ASSERT_NE(fraction, nullptr);
    EXPECT_TRUE(fraction->isEnabled());
    EXPECT_EQ(fraction->maxLength(), 3);
    EXPECT_EQ(context->DecimalPlaces, 3);
    // Saved values are held within 0 to 10: 12 becomes 10, -3 becomes 0, and 4 is kept as typed.
    const struct {
        const char16_t* typed;
        int saved;
    } cases[] = {{u"12", 10}, {u"-3", 0}, {u"4", 4}};
    for (const auto& c : cases) {
        SetWindowTextW(places, c.typed);
        EXPECT_EQ(context->DecimalPlaces, c.saved) << KV::CUnicodeString(c.typed).ToUtf8();
    }
    // A typed separator: its first character, inserted once.
    HWND separator = GetDlgItem(*page, IDC_VM_PROP_SEPARATOR);
    // Counted before anything is typed. Both "a" and "ab" come down to the separator "a", so the
    // list must grow by one item, not two, with that item selected at the front.
    const int offered = page->GetChoiceCount();
    for (const char16_t* typed : {u"a", u"ab"}) {
        SetWindowTextW(separator, typed);
        SendMessageW(*page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_SEPARATOR, CBN_EDITCHANGE),
            reinterpret_cast<LPARAM>(separator));
    }
    EXPECT_EQ(SendMessageW(separator, CB_GETCOUNT, 0, 0), offered + 1);
    EXPECT_EQ(SendMessageW(separator, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(context->Separator.ToUtf8(), "a");
}

TEST_F(BlockPropertyPages, ChangingTheDateOrderReLaysTheValueText)
{
    KV::CPtr<CFormatContext> context = MadeContext(0x400,
        {FB_DateOrder, FB_YearSize, FB_DayText, FB_MonthText, FB_YearText, FB_Separator});
    // Order 0 lays the parts out as day, month, year, giving 31122024; order 2 gives year, month,
    // day, so 20241231. The separator does not appear in the value text.
    context->DateOrder = 0;
    context->YearSize = 1;
    context->DayText = u"31";
    context->MonthText = u"12";
    context->YearText = u"2024";
    context->Separator = u".";
    ShowContext(context.Ptr());
    auto* page = PageOf<CDatePropertiesDialog>(PT_Date);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetSafeHwnd(), nullptr);
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_DATE_VALUE), "31122024");
    // Only the arrangement in the value field may change. The day, month and year are kept as
    // separate parts in the context and must come out of the change untouched.
    SelectAndNotify(*page, IDC_VM_PROP_DATE_ORDER, 2);
    EXPECT_EQ(PageText(*page, IDC_VM_PROP_DATE_VALUE), "20241231");
    EXPECT_EQ(context->DateOrder, 2);
    EXPECT_EQ(context->DayText.ToUtf8(), "31") << "the parts themselves stay";
    EXPECT_EQ(context->YearText.ToUtf8(), "2024");
}

TEST_F(BlockPropertyPages, TheFrameAndIdentifierPagesAreDrawn)
{
    // An assertion that fails in here ends the lambda, not the test, so the second page is still
    // drawn when the first one fails. The check is that a picture can be made and saved; what it
    // shows is not compared.
    const auto shoot = [this](HWND window, const char* name) {
        ASSERT_NE(window, nullptr) << name;
        ProcessEvents();
        QWidget* widget = WinQt::WidgetOf(window);
        // The page takes the size it asks for but at least 240 by 240, so a small size hint still
        // gives a usable picture.
        widget->resize(widget->sizeHint().expandedTo(QSize(240, 240)));
        const QImage shot = widget->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(folder.path() + QLatin1Char('/') + QString::fromLatin1(name)));
        // To look at the picture, name a folder that outlives the test.
        if (const QByteArray keep = qgetenv("VELMORA_KEEP_SCREENSHOTS"); !keep.isEmpty()) {
            shot.save(QString::fromLocal8Bit(keep) + QLatin1Char('/') + QString::fromLatin1(name));
        }
    };
    // The values are chosen so that the page has something to show: a line width of 0.5 mm, corner
    // style 2 and a radius of 2 mm.
    KV::CPtr<CFormatContext> frames = MadeContext(0x40, {FB_LineStyle, FB_LineWidth, FB_CornerStyle, FB_CornerRadius});
    frames->LineWidth = 50;
    frames->CornerStyle = 2;
    frames->CornerRadius = 200;
    ShowContext(frames.Ptr());
    Pane()->ActivatePageOfType(PT_Frame);
    auto* framePage = PageOf<CFramePropertiesDialog>(PT_Frame);
    ASSERT_NE(framePage, nullptr);
    shoot(framePage->GetSafeHwnd(), "frame-page.png");
    KV::CPtr<CFormatContext> identifier =
        MadeContext(0x200, {FB_IdentifierType, FB_IdentifierOrientation, FB_ValueType, FB_IdentifierBarcodeType});
    identifier->ValueType = 2;
    ShowContext(identifier.Ptr());
    Pane()->ActivatePageOfType(PT_Identifier);
    auto* identifierPage = PageOf<CIdentifierPropertiesDialog>(PT_Identifier);
    ASSERT_NE(identifierPage, nullptr);
    shoot(identifierPage->GetSafeHwnd(), "identifier-page.png");
}

// ----- The value rules page and the chooser ---------------------------------------------------

class RuleChooser : public BlockPropertyPages {
protected:
    CFieldBaseBlock* Field(CBoxPresentation* shown) const { return KV::CheckCast<CFieldBaseBlock>(shown->GetBlock()); }
    CRuleDefs* Definitions() const { return doc->GetForm().GetRuleDefs(); }
    // The context of the blocks, as the view gathers it.
    static KV::CPtr<CFormatContext> Gathered(std::initializer_list<CBoxPresentation*> shown)
    {
        // Builds a context straight from the given blocks, whatever is selected in the view.
        // FinishGathering has to come once, after the last block.
        KV::CPtr<CFormatContext> context(new CFormatContext);
        for (CBoxPresentation* presentation : shown) {
            context->GatherBlock(presentation->GetBlock());
        }
        context->FinishGathering();
        return context;
    }
    // Names come in the order of the field's rules, so a comparison with a list checks the order
    // as well as the contents.
    std::vector<std::string> RuleNames(CBoxPresentation* shown) const
    {
        std::vector<std::string> names;
        CRules* rules = Field(shown)->GetRules();
        for (int i = 0; i < rules->GetCount(); ++i) {
            names.push_back(rules->GetAt(i)->GetRuleDef()->GetName().ToUtf8());
        }
        return names;
    }
    // Items of the chooser's tree: class items with their children's texts.
    static std::vector<std::string> TreeTexts(WEX::CTreeCtrl& tree)
    {
        // Children are indented by two spaces, which keeps a definition apart from a class with
        // the same text when two trees are compared.
        std::vector<std::string> texts;
        for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
            texts.push_back(tree.GetItemText(item).ToUtf8());
            for (HTREEITEM child = tree.GetChildItem(item); child != nullptr; child = tree.GetNextSiblingItem(child)) {
                texts.push_back("  " + tree.GetItemText(child).ToUtf8());
            }
        }
        return texts;
    }
    static HTREEITEM FindItem(WEX::CTreeCtrl& tree, const char* text)
    {
        // Looks under each class item before comparing the class's own text, so a definition is
        // found ahead of its class if both have the same name. The text is compared without the
        // indent that TreeTexts adds, and null means that nothing matched.
        for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
            for (HTREEITEM child = tree.GetChildItem(item); child != nullptr; child = tree.GetNextSiblingItem(child)) {
                if (tree.GetItemText(child).ToUtf8() == text) {
                    return child;
                }
            }
            if (tree.GetItemText(item).ToUtf8() == text) {
                return item;
            }
        }
        return nullptr;
    }

    // Stands in for the rule editor. An answer of 0 acts as cancel and 1 as OK, and edit, when
    // set, changes the copy being edited before it is accepted.
    rulestest::CFakeDialogFactory dialogs;
};

TEST_F(RuleChooser, EachChangeIsOneUndoStepAndACancelledEditorLeavesNothing)
{
    CBoxPresentation* field = Add(EntryField, 20, 30);
    KV::CPtr<CFormatContext> context = Gathered({field});
    // The chooser works on the form it finds through the context, so it must be the document's own
    // form for the counts and undo steps below to mean anything.
    ASSERT_EQ(GetContextForm(*context), &doc->GetForm());
    EXPECT_FALSE(HasNoApplicableRuleClass(*context));
    CSelectRuleDefDialog chooser(context.Ptr(), frame->GetSafeHwnd());
    ASSERT_TRUE(chooser.Create(frame->GetSafeHwnd()));
    WEX::CTreeCtrl& tree = *chooser.GetTree();
    const std::vector<std::string> before = TreeTexts(tree);
    ASSERT_FALSE(before.empty());
    // Serves twice: as the count to return to, and as the index of the new definition, which is
    // added at the end.
    const int defined = Definitions()->GetCount();

    // A cancelled editor: nothing new in the tree or the form.
    dialogs.answer = 0;
    EXPECT_EQ(chooser.NewDefinition(tree.GetRootItem()), nullptr);
    EXPECT_EQ(TreeTexts(tree), before);
    EXPECT_EQ(Definitions()->GetCount(), defined);

    // Create, edit, rename and delete, each one undo step.
    dialogs.answer = 1;
    HTREEITEM created = chooser.NewDefinition(tree.GetRootItem());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Definitions()->GetCount(), defined + 1);
    EXPECT_EQ(tree.GetSelectedItem(), created);
    EXPECT_NE(tree.GetNextSiblingItem(created), nullptr) << "the new-definition item stays last";
    // This pointer is used again after the definition has been deleted and brought back, so the
    // test depends on undo restoring the same object and not a copy.
    IRuleDef* definition = Definitions()->GetAt(defined);
    const std::string firstName = definition->GetName().ToUtf8();
    // The editor changes a copy, and the definition itself must have the new message only once the
    // editor has been accepted.
    dialogs.edit = [](CRuleDef& copy) { copy.SetErrorMessage(u"Wrong"); };
    EXPECT_TRUE(chooser.EditItem(created));
    EXPECT_EQ(definition->GetErrorMessage().ToUtf8(), "Wrong");
    // The handler must be in place before RenameItem is called, because that call does not return
    // until the dialog has been closed.
    dialogstest::OnNextModal([](HWND rename) {
        dialogstest::Type(rename, dialogstest::IdNewName, QStringLiteral("Renamed"));
        dialogstest::Command(rename, IDOK);
    });
    EXPECT_TRUE(chooser.RenameItem(created));
    EXPECT_EQ(tree.GetItemText(created).ToUtf8(), "Renamed");
    MessageBoxes().answer = IDYES;
    EXPECT_TRUE(chooser.DeleteItem(created));
    EXPECT_EQ(Definitions()->GetCount(), defined);
    EXPECT_EQ(Shown(), std::vector<std::string>{KV::SubstParam(
                           KV::MessageText("MSG_VM_DELETE_RULE_FROM_COLLECTION_QUESTION"), u"Renamed").ToUtf8()});

    // The steps come back in reverse order: delete, rename, edit, create. After each one just its
    // own change may be gone, so the second undo restores the first name while the message is
    // still "Wrong".
    View()->Undo();
    ASSERT_EQ(Definitions()->GetCount(), defined + 1) << "one undo brings the deleted definition back";
    EXPECT_EQ(definition->GetName().ToUtf8(), "Renamed");
    View()->Undo();
    EXPECT_EQ(definition->GetName().ToUtf8(), firstName);
    EXPECT_EQ(definition->GetErrorMessage().ToUtf8(), "Wrong");
    View()->Undo();
    EXPECT_EQ(definition->GetErrorMessage().ToUtf8(), "");
    // The last undo takes away the created definition itself, so the pointer to it is not used
    // from here on.
    View()->Undo();
    EXPECT_EQ(Definitions()->GetCount(), defined);
    chooser.DestroyWindow();
}

TEST_F(RuleChooser, RunModallyOkTakesOnlyADefinitionAndDeleteInTheTreeAsks)
{
    CBoxPresentation* field = Add(EntryField, 20, 30);
    IRuleDef* definition = Definitions()->Add(GetRulesSupport()->Find(u"ListRule"), u"Colours");
    KV::CPtr<CFormatContext> context = Gathered({field});
    CSelectRuleDefDialog chooser(context.Ptr(), frame->GetSafeHwnd());
    // Both flags start at the opposite of what is expected, so the test fails if the dialog
    // handler never runs.
    bool okForClass = true;
    bool okForDefinition = false;
    std::size_t asked = 0;
    dialogstest::OnNextModal([&](HWND dialog) {
        WEX::CTreeCtrl& tree = *chooser.GetTree();
        tree.SelectItem(tree.GetRootItem());
        // The state of the OK button is worked out in this update and not at the moment of
        // selection, so it is run by hand before each look at the button.
        chooser.DoUpdateUI();
        okForClass = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        HTREEITEM item = FindItem(tree, "Colours");
        tree.SelectItem(item);
        // Delete asks; No keeps the definition.
        MessageBoxes().answer = IDNO;
        // The key goes to the tree's own widget, so the test covers the tree's key handling and
        // not just DeleteItem.
        QWidget* widget = WinQt::WidgetOf(tree.GetSafeHwnd());
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Delete);
        // Counted inside the handler, while the dialog is still open, and this also empties the
        // record.
        asked = Shown().size();
        chooser.DoUpdateUI();
        okForDefinition = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        // Closes the dialog. DoModal below would otherwise not return.
        dialogstest::Command(dialog, IDOK);
    });
    EXPECT_EQ(chooser.DoModal(), IDOK);
    EXPECT_FALSE(okForClass);
    EXPECT_TRUE(okForDefinition);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(Definitions()->GetCount(), 1);
    EXPECT_EQ(chooser.GetChosenDefinition(), definition);
}

TEST_F(RuleChooser, TheMenusNameTheirDefaultCommands)
{
    // Each menu is paired with the command that should be its default, and the command must exist
    // in the menu for SetDefaultItem to succeed.
    for (const auto& [menuId, command] : {std::pair<int, UINT>{IDM_VM_RULEDEF_DEFINITION, ID_RULEDEF_RENAME},
             std::pair<int, UINT>{IDM_VM_RULEDEF_CLASS, ID_RULEDEF_NEW}}) {
        std::unique_ptr<WEX::CMenuWindow> menu = WEX::LoadPopupMenuResource(menuId);
        ASSERT_NE(menu, nullptr) << menuId;
        EXPECT_TRUE(menu->SetDefaultItem(command));
        EXPECT_EQ(menu->GetDefaultItem(), command);
        ASSERT_NE(menu->GetQMenu()->defaultAction(), nullptr);
        // The default is held both as a command number and as an action of the Qt menu, and the
        // two must point to the same item.
        EXPECT_EQ(menu->GetQMenu()->defaultAction(), menu->Item(menu->FindMenuItemIndex(command)).GetAction());
    }
}

TEST_F(RuleChooser, DeletingADefinitionAsksForEveryFieldAndTakesItFromAllInOneStep)
{
    CBoxPresentation* fields[] = {Add(EntryField, 20, 30), Add(EntryField, 20, 50), Add(EntryField, 20, 70)};
    // The first two fields are bound to data-model fields; the third has no name.
    for (CBoxPresentation* named : {fields[0], fields[1]}) {
        CDocModelNode* node = CreateBlockField(EntryField, Model(), Model());
        KV::CheckCast<CShellBlock>(named->GetBlock())->BindToModelField(&doc->GetForm(), node->GetUID());
    }
    dialogs.answer = 1;
    IRuleDef* definition = Definitions()->Add(GetRulesSupport()->Find(u"RegExpRule"), u"Digits");
    // Each field gets a rule of its own, and all three rules share the one definition. Deleting
    // that definition therefore has to reach into every field.
    for (CBoxPresentation* field : fields) {
        CRules* rules = Field(field)->GetRules();
        rules->InsertAt(rules->GetCount(), CreateRule(definition, Field(field)->GetRuleField()));
    }
    KV::CPtr<CFormatContext> context = Gathered({fields[0]});
    CSelectRuleDefDialog chooser(context.Ptr(), frame->GetSafeHwnd());
    ASSERT_TRUE(chooser.Create(frame->GetSafeHwnd()));
    const KV::CArray<KV::CUnicodeString> using_ = chooser.FieldsUsing(definition);
    ASSERT_EQ(using_.Size(), 3) << "the unnamed field counts";
    // The number in the text counts the unnamed fields and is not the position in the list: the
    // field stands third but is number 1.
    EXPECT_EQ(using_[2], KV::SubstParam(KV::MessageText("MSG_VM_RULE_FIELD_WITHOUT_NAME"), u"1"));
    EXPECT_NE(using_[0], using_[2]);
    KV::CPtr<CFormatContext> other = Gathered({fields[1]});
    CSelectRuleDefDialog second(other.Ptr(), frame->GetSafeHwnd());
    ASSERT_TRUE(second.Create(frame->GetSafeHwnd()));
    // The fields already carry a pattern rule: that class is not offered.
    EXPECT_EQ(FindItem(*second.GetTree(), "Digits"), nullptr);
    second.DestroyWindow();
    chooser.DestroyWindow();

    // Deleting through a chooser over a field without the rule.
    CBoxPresentation* free = Add(EntryField, 20, 90);
    KV::CPtr<CFormatContext> freeContext = Gathered({free});
    CSelectRuleDefDialog deleting(freeContext.Ptr(), frame->GetSafeHwnd());
    ASSERT_TRUE(deleting.Create(frame->GetSafeHwnd()));
    HTREEITEM item = FindItem(*deleting.GetTree(), "Digits");
    ASSERT_NE(item, nullptr);
    MessageBoxes().answer = IDYES;
    ASSERT_TRUE(deleting.DeleteItem(item));
    const std::vector<std::string> asked = Shown();
    // One question is asked for the whole deletion, not one for each field. Its four line breaks
    // show that the fields are listed inside it.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), '\n'), 4) << asked[0];
    for (CBoxPresentation* field : fields) {
        EXPECT_TRUE(RuleNames(field).empty());
    }
    // The definition and the rules removed from three fields form a single undo step, so after
    // this one call each field must have its rule again.
    View()->Undo();
    for (CBoxPresentation* field : fields) {
        EXPECT_EQ(RuleNames(field), std::vector<std::string>{"Digits"}) << "one undo restores every field";
    }
    deleting.DestroyWindow();
}

} // namespace
