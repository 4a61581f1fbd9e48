// The checkmark-group wizard: the common page, the three pages and the sheet.
#include "Dialogs/CheckmarkGroupWizard.h"

#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Dialogs/StringsListEditDialog.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "kv/Errors.h"
#include "kv/FlagScope.h"

#include <QString>

#include <algorithm>
#include <string>

namespace {

// The common page looks for these two in whichever page template is loaded; a page without one
// goes without the title font or the preview.
constexpr int IdTitle = 1205;
constexpr int IdPreview = 1132;
// The type page.
constexpr int IdClassPane = 1144;
constexpr int IdTypePane = 1349;
constexpr int IdTypeTitle = 1352;
constexpr int IdSquare = 1377;
constexpr int IdCircle = 1162;
constexpr int BitmapSquare = 1633;
constexpr int BitmapCircle = 1632;
// The bar buttons send these commands, and the type page's message map uses the same numbers for
// the click and for the pressed state.
constexpr UINT CommandSquare = 40476;
constexpr UINT CommandCircle = 40475;
// The matrix/table page.
constexpr int IdAnswersCount = 1336;
constexpr int IdAnswersSpin = 1337;
constexpr int IdQuestionsCount = 1339;
constexpr int IdQuestionsSpin = 1338;
constexpr int IdAnswersFromList = 1325;
constexpr int IdAnswersFromTemplate = 1340;
constexpr int IdQuestionsFromList = 1326;
// The list page gives the same number to its list control. The two do not meet, because controls
// are looked up within one page's window.
constexpr int IdQuestionsFromTemplate = 1344;
constexpr int IdAnswersList = 1341;
constexpr int IdQuestionsList = 1345;
constexpr int IdAnswersTemplate = 1342;
constexpr int IdQuestionsTemplate = 1343;
constexpr int IdAnswersNumbering = 1353;
constexpr int IdQuestionsNumbering = 1354;
constexpr int IdEditAnswers = 1650;
constexpr int IdEditQuestions = 1649;
constexpr int IdHints = 1355;
constexpr int IdQuestionsOrientation = 1397;
constexpr int IdQuestionsOrientationLabel = 1400;
constexpr int IdAnswersOrientation = 1398;
constexpr int IdAnswersOrientationLabel = 1399;
// The list page.
constexpr int IdQuestionsListCtrl = 1344;
constexpr int IdAddQuestion = 1356;
constexpr int IdRemoveQuestions = 1255;

// The limits hold for both counts, in the spin controls' range and in the correction of typed
// numbers; the two places must agree.
constexpr int CountMinimum = 1;
constexpr int CountMaximum = 20;
// The common page's own timer. The list page runs the next two beside it on the same window, so
// the three numbers must differ.
constexpr UINT EditTimer = 0;
constexpr UINT AnswersTemplateTimer = 1;
constexpr UINT QuestionsTemplateTimer = 2;
// In milliseconds: a typed change takes effect one second after the last keystroke.
constexpr UINT TimerPeriod = 1000;
// The indices follow the order of the AddPage calls in the sheet's constructor; the pages jump by
// them, so a new order there needs new numbers here.
constexpr int TypePageIndex = 0;
constexpr int MatrixTablePageIndex = 1;
constexpr int ListPageIndex = 2;

// The number's place in a label template. ToggleNumberPlaceholder selects it with a fixed length
// of 3, so a longer or shorter mark needs a change there too.
const char16_t Placeholder[] = u"<N>";

const KV::CMessage MsgCaption("MSG_VM_CHECKMARKGROUP_WIZARD_CAPTION");
const KV::CMessage MsgLeftToRight("MSG_VM_TEXT_ORIENTATION_LEFT_TO_RIGHT");
const KV::CMessage MsgTopToBottom("MSG_VM_TEXT_ORIENTATION_UP_TO_DOWN");
const KV::CMessage MsgBottomToTop("MSG_VM_TEXT_ORIENTATION_DOWN_TO_UP");
const KV::CError ErrTooFewQuestions("ERR_VM_QUESTIONSDIALOG_QUESTIONS_QUANTITY_TOO_LOW");
const KV::CMessage MsgQuestionsLeftOut("MSG_VM_CHECKMARK_GROUP_QUESTIONS_LEFT_OUT");
const KV::CMessage MsgQuestionLeftOut("MSG_VM_CHECKMARK_GROUP_QUESTION_LEFT_OUT");
const KV::CMessage MsgAnswersLeftOut("MSG_VM_CHECKMARK_GROUP_ANSWERS_LEFT_OUT");
const KV::CMessage MsgAnswerLeftOut("MSG_VM_CHECKMARK_GROUP_ANSWER_LEFT_OUT");
const KV::CMessage MsgBothLeftOut("MSG_VM_CHECKMARK_GROUP_BOTH_LEFT_OUT");
const KV::CMessage MsgNumberRange("MSG_VM_CHECKMARK_GROUP_NUMBER_RANGE");
const KV::CMessage MsgNumberPair("MSG_VM_CHECKMARK_GROUP_NUMBER_PAIR");
const KV::CMessage MsgCreateSmaller("MSG_VM_CHECKMARK_GROUP_CREATE_SMALLER");
const KV::CMessage MsgNoRoom("MSG_VM_CHECKMARK_GROUP_NO_ROOM");

KV::CUnicodeString decimal(int value)
{
    return KV::CUnicodeString::FromUtf8(std::to_string(value));
}

// "Only 13 of the 20 questions fit ...; questions 14 to 20 would be left out."
// Two left out are "19 and 20".
KV::CUnicodeString leftOutText(const KV::CMessage& one, const KV::CMessage& several, int fitted, int asked)
{
    // Needs fitted to be less than asked. With 19 of 20 the one left out is number 20, that is
    // asked itself, which is therefore passed a second time as the third parameter.
    if (fitted + 1 == asked) {
        return KV::SubstParam(one.UnicodeStr(), decimal(fitted), decimal(asked), decimal(asked));
    }
    // With 18 of 20 the numbers are the pair 19 and 20; with 13 of 20 they are the range 14 to 20.
    // The finished phrase becomes the third parameter of the outer text.
    const KV::CMessage& numbers = fitted + 2 == asked ? MsgNumberPair : MsgNumberRange;
    return KV::SubstParam(several.UnicodeStr(), decimal(fitted), decimal(asked),
        KV::SubstParam(numbers.UnicodeStr(), decimal(fitted + 1), decimal(asked)));
}

bool isChecked(HWND dialog, int id)
{
    // A missing control answers 0, which counts as not checked.
    return ::SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(HWND dialog, int id, bool on)
{
    ::SendDlgItemMessageW(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void show(HWND dialog, int id, bool on)
{
    ::ShowWindow(::GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
}

KV::CUnicodeString itemText(HWND dialog, int id)
{
    return WEX::WindowText(::GetDlgItem(dialog, id));
}

bool hasPlaceholder(HWND dialog, int id)
{
    // Finds the mark anywhere in the text, in exactly this spelling: "<n>" does not count.
    return itemText(dialog, id).ToQString().contains(QString::fromUtf16(Placeholder));
}

void fillOrientations(HWND dialog, int id)
{
    WEX::CComboBox combo;
    combo.SubclassDlgItem(id, dialog);
    // Emptied first, so that filling the box again does not double the entries.
    combo.ResetContent();
    // The value stored in the record is the item data, not the position in the list: the entries
    // stand in the order 0, 2, 1. Adding or moving an entry must keep its data.
    combo.SetItemData(combo.AddString(MsgLeftToRight.UnicodeStr()), 0);
    combo.SetItemData(combo.AddString(MsgTopToBottom.UnicodeStr()), 2);
    combo.SetItemData(combo.AddString(MsgBottomToTop.UnicodeStr()), 1);
    // The combo object is local, so it lets go of the control before it is destroyed; the control
    // itself stays in the dialog with its entries.
    combo.UnsubclassWindow();
}

// The page's placeholder rectangle in the page's client pixels.
RECT placeholderRect(HWND page, int id)
{
    const HWND placeholder = ::GetDlgItem(page, id);
    KV_ASSERT(placeholder != nullptr);
    // The window's rectangle comes in screen coordinates; the mapping treats it as its two corner
    // points, hence the count of 2.
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

// Acts on the state the check box has after the click: checked inserts the mark at the caret,
// unchecked takes the first mark out. The callers then run UpdatePreview, which sets the box again
// from the text, so a second mark still in the template leaves the box checked.
void ToggleNumberPlaceholder(HWND dialog, int checkId, int editId)
{
    const HWND edit = ::GetDlgItem(dialog, editId);
    KV_ASSERT(edit != nullptr);
    // Undoable replacements, as typing would make them.
    if (isChecked(dialog, checkId)) {
        // Only the start of the selection is used. The selection is collapsed to it before the
        // insertion, so selected text is kept and moves behind the mark. With the caret at 9 in
        // "Question " the result is "Question <N>" with 9 to 12 selected.
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        ::SendMessageW(edit, EM_SETSEL, start, start);
        ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Placeholder));
        ::SendMessageW(edit, EM_SETSEL, start, start + 3);
    } else {
        // The position is -1 when the user has already deleted the mark by hand; then the text is
        // left alone.
        const int at = WEX::WindowText(edit).ToQString().indexOf(QString::fromUtf16(Placeholder));
        if (at >= 0) {
            ::SendMessageW(edit, EM_SETSEL, at, at + 3);
            ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u""));
            ::SendMessageW(edit, EM_SETSEL, at, at);
        }
    }
}

// ----- The common page -------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkGroupBasePage, WEX::CPropertyPage)
    WEX::OnMessage<&CCheckmarkGroupBasePage::OnTimer>(WM_TIMER),
WEX_END_MESSAGE_MAP()

CCheckmarkGroupBasePage::CCheckmarkGroupBasePage(const KV::CUnicodeString& templateName,
    CCheckmarkGroupDescription* description, CNewFormSettings* settings)
    : WEX::CPropertyPage(templateName), description(description), settings(settings)
{
    // The page borrows both objects and keeps plain pointers, so they must outlive it. The sheet
    // passes the same two to all three pages, which is how a choice on one page reaches the
    // others.
    KV_ASSERT(description != nullptr && settings != nullptr);
}

CCheckmarkGroupBasePage::~CCheckmarkGroupBasePage()
{
    // The window goes first, so that nothing draws the picture any more; then the control hands
    // back its last picture, which belongs to this page and is deleted here.
    if (preview) {
        preview->DestroyWindow();
        delete preview->SetBitmap(nullptr);
    }
}

// Only valid while the page belongs to a CCheckmarkGroupWizard; any other sheet fails the
// assertion.
CCheckmarkGroupWizard& CCheckmarkGroupBasePage::Wizard() const
{
    auto* wizard = dynamic_cast<CCheckmarkGroupWizard*>(GetSheet());
    KV_ASSERT(wizard != nullptr);
    return *wizard;
}

bool CCheckmarkGroupBasePage::OnInitDialog()
{
    if (const HWND title = GetDlgItem(IdTitle)) {
        KV_ASSERT(!titleFont);
        titleFont = std::make_unique<CWizardTitleFont>(title, true);
    }
    if (GetDlgItem(IdPreview) != nullptr) {
        KV_ASSERT(!preview);
        preview = std::make_unique<CBitmapCtrl>();
        const bool made = preview->CreateInPlace(GetSafeHwnd(), IdPreview);
        KV_ASSERT(made);
    }
    const bool result = WEX::CPropertyPage::OnInitDialog();
    // Set last on purpose. Until then UpdatePreview and RestartEditTimer do nothing lasting, so
    // change notices sent while the controls are being set up cannot save half-filled controls
    // into the record.
    initialised = true;
    return result;
}

// Saves the controls into the record at once but leaves the drawing to OnIdleUpdate, so several
// changes in a row cost one rendering. Before the page is initialised it does nothing.
void CCheckmarkGroupBasePage::UpdatePreview()
{
    if (initialised) {
        SaveData();
        previewDirty = true;
    }
}

void CCheckmarkGroupBasePage::OnIdleUpdate()
{
    WEX::CPropertyPage::OnIdleUpdate();
    // The flag is cleared after the drawing, so if the rendering throws it stays set and the
    // preview remains due.
    if (previewDirty) {
        if (initialised) {
            RenderPreview();
        }
        previewDirty = false;
    }
}

bool CCheckmarkGroupBasePage::OnSetActive()
{
    // Drawn at once rather than at idle time, because another page may have changed the shared
    // record since this page was last shown.
    RenderPreview();
    return WEX::CPropertyPage::OnSetActive();
}

// Draws from the record, not from the controls: what the user typed must have been saved before. A
// page without a preview control returns at once.
void CCheckmarkGroupBasePage::RenderPreview()
{
    if (!preview) {
        return;
    }
    const RECT client = preview->GetClientRect();
    CCheckmarkGroupWizard& wizard = Wizard();
    // Held by the smart pointer until it is finished, so a failed rendering frees it and leaves
    // the old picture in place.
    auto picture = std::make_unique<WEX::CBitmap>();
    RenderCheckmarkGroupPreview(GetSafeHwnd(), wizard.GetSettings(), *description, *picture,
        KV::CSize(client.right - client.left, client.bottom - client.top), wizard.GetDragSize());
    // The control takes the new picture and returns the one it replaces, which is deleted here;
    // this keeps one picture per page.
    delete preview->SetBitmap(picture.release());
    preview->Invalidate(true);
    preview->UpdateWindow();
}

void CCheckmarkGroupBasePage::RestartEditTimer()
{
    // Stopping the timer first starts the second anew with each change, so the preview waits for a
    // pause in the typing.
    KillTimer(EditTimer);
    if (initialised) {
        SetTimer(EditTimer, TimerPeriod);
    }
}

LRESULT CCheckmarkGroupBasePage::OnTimer(WPARAM id, LPARAM)
{
    // The derived page is asked first and returns true for a timer of its own; what it declines is
    // compared with the common timer.
    if (OnPageTimer(id)) {
        return 0;
    }
    if (id == EditTimer) {
        // A window timer repeats until it is stopped, so without this the page would save and draw
        // again every second.
        KillTimer(EditTimer);
        UpdatePreview();
    }
    return 0;
}

// ----- The type page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkGroupTypePage, CCheckmarkGroupBasePage)
    WEX::OnCommand<&CCheckmarkGroupTypePage::OnSquare>(CommandSquare),
    WEX::OnCommand<&CCheckmarkGroupTypePage::OnCircle>(CommandCircle),
    WEX::OnUpdateCommandUI<&CCheckmarkGroupTypePage::OnUpdateSquare>(CommandSquare),
    WEX::OnUpdateCommandUI<&CCheckmarkGroupTypePage::OnUpdateCircle>(CommandCircle),
    WEX::OnRegisteredMessage<&CCheckmarkGroupTypePage::OnTypeSelected>(WM_ControlsPaneControlSelected),
WEX_END_MESSAGE_MAP()

CCheckmarkGroupTypePage::CCheckmarkGroupTypePage(CCheckmarkGroupDescription* description, CNewFormSettings* settings)
    : CCheckmarkGroupBasePage(u"IDD_VM_CHECKMARKGROUP_WIZARD_TYPE", description, settings)
{
}

CCheckmarkGroupTypePage::~CCheckmarkGroupTypePage()
{
    // The type pane's pictures and the page's windows go before the objects.
    if (typePane) {
        typePane->DestroyWindow();
    }
    if (classPane) {
        classPane->DestroyWindow();
    }
}

RECT CCheckmarkGroupTypePage::takePlaceholder(int id)
{
    // The rectangle is read before the placeholder is destroyed; the pane created next takes over
    // exactly this area.
    const RECT rect = placeholderRect(GetSafeHwnd(), id);
    ::DestroyWindow(GetDlgItem(id));
    return rect;
}

void CCheckmarkGroupTypePage::makeShapeBar(WEX::CToolBar& bar, int placeholder, int bitmap, UINT command)
{
    // The bar stands at the left of the placeholder, whose text stays beside
    // the button as its caption.
    const RECT rect = placeholderRect(GetSafeHwnd(), placeholder);
    // The button is as wide as the placeholder is high. For a placeholder from 10 to 150 with a
    // height of 32, the bar runs from 10 to 50 and the caption from 54 to 150: the right edge
    // stays and 4 pixels lie between them.
    const int side = rect.bottom - rect.top;
    // The window layer's bars are flat and lay themselves out: no bar styles.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    const bool made = bar.Create(style, RECT{rect.left, rect.top, rect.left + side + 8, rect.bottom}, GetSafeHwnd(), 0);
    KV_ASSERT(made);
    bar.LoadImages(bitmap, 0, 0);
    TBBUTTON button{};
    // Each bar loads a bitmap of its own and has a single button, so the image index is 0 in both.
    button.iBitmap = 0;
    button.idCommand = static_cast<int>(command);
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = TBSTYLE_BUTTON;
    bar.AddButtons(1, &button);
    // The handlers for both commands are in the page's message map, so the page is named as the
    // receiver.
    bar.SetNotifyTarget(GetSafeHwnd());
    ::MoveWindow(GetDlgItem(placeholder), rect.left + side + 12, rect.top, rect.right - rect.left - side - 12,
        rect.bottom - rect.top, TRUE);
}

bool CCheckmarkGroupTypePage::OnInitDialog()
{
    // The panes are made before the base class runs, because DoDataExchange uses typePane without
    // checking it. The class pane comes before the type pane, which is given a pointer to it and
    // to the subclassed title.
    classPane = std::make_unique<CCheckmarkGroupTypeClassPane>();
    const bool madeClasses = classPane->Create(GetSafeHwnd(), takePlaceholder(IdClassPane));
    KV_ASSERT(madeClasses);
    const bool title = typeTitle.SubclassDlgItem(IdTypeTitle, GetSafeHwnd());
    KV_ASSERT(title);
    typePane = std::make_unique<CCheckmarkGroupTypePane>();
    const bool madeTypes =
        typePane->Create(GetSafeHwnd(), takePlaceholder(IdTypePane), classPane.get(), &typeTitle);
    KV_ASSERT(madeTypes);
    squareBar = std::make_unique<WEX::CToolBar>();
    circleBar = std::make_unique<WEX::CToolBar>();
    makeShapeBar(*squareBar, IdSquare, BitmapSquare, CommandSquare);
    makeShapeBar(*circleBar, IdCircle, BitmapCircle, CommandCircle);
    return CCheckmarkGroupBasePage::OnInitDialog();
}

bool CCheckmarkGroupTypePage::OnSetActive()
{
    // The first page of the sheet, so there is no Back and no Finish.
    GetSheet()->SetWizardButtons(WEX::PSWIZB_NEXT);
    return CCheckmarkGroupBasePage::OnSetActive();
}

void CCheckmarkGroupTypePage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // No control holds the shape: the member stands in for one. Loading fills it from the record,
    // the update handlers show it as the pressed button, and saving writes it back.
    if (exchange.IsLoading()) {
        typePane->SelectFromDescription(Description());
        shape = Description().CheckmarkType;
    } else if (exchange.IsSaving()) {
        typePane->ApplyToDescription(Description());
        Description().CheckmarkType = shape;
    }
}

void CCheckmarkGroupTypePage::DoUpdateUI()
{
    CCheckmarkGroupBasePage::DoUpdateUI();
    // An update can come before OnInitDialog has made the bars. They are made together, so one
    // check covers both.
    if (squareBar) {
        squareBar->UpdateButtons(*this, false);
        circleBar->UpdateButtons(*this, false);
    }
}

void CCheckmarkGroupTypePage::OnUpdateSquare(WEX::CCmdUI* ui)
{
    // Value 0 is the square and 1 the circle. Each button compares the same member with its own
    // value, so no more than one of them appears pressed.
    ui->SetCheck(shape == 0 ? 1 : 0);
}

void CCheckmarkGroupTypePage::OnUpdateCircle(WEX::CCmdUI* ui)
{
    ui->SetCheck(shape == 1 ? 1 : 0);
}

LRESULT CCheckmarkGroupTypePage::OnTypeSelected(WPARAM, LPARAM)
{
    // The order matters: the save brings the new selection into the record, and the load then
    // shows what the record made of it. Loading first would put the old selection back.
    UpdatePreview();
    LoadData();
    return 0;
}

// Chooses the following page by the group's class, as matrix and table share one page and the list
// has its own. It moves the sheet itself and returns -1, which keeps the sheet from also stepping
// to the next page in order; after a failed save -1 simply stays here.
LRESULT CCheckmarkGroupTypePage::OnWizardNext()
{
    if (!SaveData()) {
        return -1;
    }
    switch (Description().GroupClass) {
    case CGC_Matrix:
    case CGC_Table:
        GetSheet()->SetActivePage(MatrixTablePageIndex);
        break;
    case CGC_List:
        GetSheet()->SetActivePage(ListPageIndex);
        break;
    default:
        // A new group class needs a case above, or Next ends here.
        KV_INTERNAL_ERROR();
    }
    return -1;
}

// ----- The matrix/table page -------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkGroupMatrixTablePage, CCheckmarkGroupBasePage)
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnAnswersCountChanged>(EN_CHANGE, IdAnswersCount),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnQuestionsCountChanged>(EN_CHANGE, IdQuestionsCount),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnTextChanged>(EN_CHANGE, IdAnswersList),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnTextChanged>(EN_CHANGE, IdQuestionsList),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnTextChanged>(EN_CHANGE, IdAnswersTemplate),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnTextChanged>(EN_CHANGE, IdQuestionsTemplate),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnSourceClicked>(IdAnswersFromList),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnSourceClicked>(IdAnswersFromTemplate),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnSourceClicked>(IdQuestionsFromList),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnSourceClicked>(IdQuestionsFromTemplate),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnOrientationChanged>(CBN_SELCHANGE, IdQuestionsOrientation),
    WEX::OnControl<&CCheckmarkGroupMatrixTablePage::OnOrientationChanged>(CBN_SELCHANGE, IdAnswersOrientation),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnAnswersNumbering>(IdAnswersNumbering),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnQuestionsNumbering>(IdQuestionsNumbering),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnHintsClicked>(IdHints),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnEditAnswers>(IdEditAnswers),
    WEX::OnCommand<&CCheckmarkGroupMatrixTablePage::OnEditQuestions>(IdEditQuestions),
WEX_END_MESSAGE_MAP()

CCheckmarkGroupMatrixTablePage::CCheckmarkGroupMatrixTablePage(CCheckmarkGroupDescription* description,
    CNewFormSettings* settings)
    : CCheckmarkGroupBasePage(u"IDD_VM_CHECKMARKGROUP_WIZARD_MATRIX_TABLE", description, settings)
{
}

bool CCheckmarkGroupMatrixTablePage::OnInitDialog()
{
    // The spin controls are attached before the base class sets the page up, since a correction in
    // onCountChanged moves them.
    const bool answers = answersSpin.SubclassDlgItem(IdAnswersSpin, GetSafeHwnd());
    const bool questions = questionsSpin.SubclassDlgItem(IdQuestionsSpin, GetSafeHwnd());
    KV_ASSERT(answers && questions);
    answersSpin.SetBuddy(GetDlgItem(IdAnswersCount));
    answersSpin.SetRange32(CountMinimum, CountMaximum);
    questionsSpin.SetBuddy(GetDlgItem(IdQuestionsCount));
    questionsSpin.SetRange32(CountMinimum, CountMaximum);
    fillOrientations(GetSafeHwnd(), IdAnswersOrientation);
    fillOrientations(GetSafeHwnd(), IdQuestionsOrientation);
    ::SendDlgItemMessageW(GetSafeHwnd(), IdQuestionsList, EM_SETREADONLY, TRUE, 0);
    ::SendDlgItemMessageW(GetSafeHwnd(), IdAnswersList, EM_SETREADONLY, TRUE, 0);
    const bool result = CCheckmarkGroupBasePage::OnInitDialog();
    // Comes after the base class, because the boxes are worked out from the text in the template
    // fields.
    setNumberingChecks();
    return result;
}

bool CCheckmarkGroupMatrixTablePage::OnSetActive()
{
    const CCheckmarkGroupDescription& d = Description();
    const bool matrix = d.GroupClass == CGC_Matrix;
    // Which controls make sense depends on the type chosen on the first page, so this is decided
    // anew at each activation. Hints exist for tables only; a matrix shows the orientation of the
    // questions when they stand at the top and that of the answers when the questions stand at the
    // left, a table neither.
    show(GetSafeHwnd(), IdHints, d.GroupClass == CGC_Table);
    show(GetSafeHwnd(), IdQuestionsOrientation, matrix && d.QuestionsPos == QP_QuestionsTop);
    show(GetSafeHwnd(), IdQuestionsOrientationLabel, matrix && d.QuestionsPos == QP_QuestionsTop);
    show(GetSafeHwnd(), IdAnswersOrientation, matrix && d.QuestionsPos == QP_QuestionsLeft);
    show(GetSafeHwnd(), IdAnswersOrientationLabel, matrix && d.QuestionsPos == QP_QuestionsLeft);
    // What the type page chose reaches the controls.
    LoadData();
    GetSheet()->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    // Runs last, since it draws the preview for the page as it has just been loaded.
    return CCheckmarkGroupBasePage::OnSetActive();
}

void CCheckmarkGroupMatrixTablePage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CCheckmarkGroupDescription& d = Description();
    // Writing the counts into their fields sends change notices; while the flag is set
    // onCountChanged ignores them, so a load is not taken for typing and starts no timer.
    KV::CFlagScope guard(adjusting);
    exchange.Integer(IdAnswersCount, d.AnswersCount);
    exchange.Integer(IdQuestionsCount, d.QuestionsCount);
    if (exchange.IsLoading()) {
        // Both buttons of a pair are set explicitly, because setting a check by message does not
        // clear its neighbour.
        setChecked(GetSafeHwnd(), IdAnswersFromList, d.AnswersType == LS_UseList);
        setChecked(GetSafeHwnd(), IdAnswersFromTemplate, d.AnswersType == LS_UseTemplate);
        setChecked(GetSafeHwnd(), IdQuestionsFromList, d.QuestionsType == LS_UseList);
        setChecked(GetSafeHwnd(), IdQuestionsFromTemplate, d.QuestionsType == LS_UseTemplate);
    } else if (exchange.IsSaving()) {
        // Only the list button is read: if it is not checked, the source is the template.
        d.AnswersType = isChecked(GetSafeHwnd(), IdAnswersFromList) ? LS_UseList : LS_UseTemplate;
        d.QuestionsType = isChecked(GetSafeHwnd(), IdQuestionsFromList) ? LS_UseList : LS_UseTemplate;
    }
    // The exchange works on copies, so that after a save the shown text can still be compared with
    // the one in the record.
    KV::CUnicodeString answersList = d.AnswersList;
    KV::CUnicodeString questionsList = d.QuestionsList;
    exchange.Text(IdAnswersList, answersList, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdQuestionsList, questionsList, 0, INT_MAX, WEX::TM_Both);
    if (exchange.IsSaving()) {
        // The lists are shown, not typed: the edited labels stay with them.
        if (answersList != d.AnswersList) {
            d.AnswersList = answersList;
            d.AnswersLabels.DeleteAll();
        }
        if (questionsList != d.QuestionsList) {
            d.QuestionsList = questionsList;
            d.QuestionsLabels.DeleteAll();
        }
    }
    exchange.Text(IdAnswersTemplate, d.AnswersTemplate, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdQuestionsTemplate, d.QuestionsTemplate, 0, INT_MAX, WEX::TM_Both);
    // The two orientations go by the item data that fillOrientations attached to the entries.
    exchange.ListData(IdQuestionsOrientation, d.QuestionsTextOrientation);
    exchange.ListData(IdAnswersOrientation, d.AnswersTextOrientation);
}

void CCheckmarkGroupMatrixTablePage::onCountChanged(int editId, int spinId)
{
    // Set during a load and during the correction below, both of which change the field from code.
    if (adjusting) {
        return;
    }
    const KV::CUnicodeString text = itemText(GetSafeHwnd(), editId);
    bool number = false;
    // A number too large for an int fails to convert and is treated like text that is no number.
    const int value = text.ToQString().trimmed().toInt(&number, 10);
    // 0 means that the entry stands, which works because 0 lies outside the allowed range. An
    // empty field, "abc" and "0" become 1, "25" becomes 20, and "7" is left as typed.
    int wanted = 0;
    if (text.IsEmpty() || !number || value < CountMinimum) {
        wanted = CountMinimum;
    } else if (value > CountMaximum) {
        wanted = CountMaximum;
    }
    if (wanted != 0) {
        // Both the spin control and the field are set, and each can send a change notice back to
        // this method; the flag stops it from calling itself again.
        KV::CFlagScope guard(adjusting);
        (spinId == IdAnswersSpin ? answersSpin : questionsSpin).SetPos32(wanted);
        ::SetDlgItemTextW(GetSafeHwnd(), editId, KV::CUnicodeString::FromUtf8(std::to_string(wanted)).Ptr());
    }
    // The value is not saved here: the timer does that through UpdatePreview once the typing
    // pauses.
    RestartEditTimer();
}

// Serves the four source buttons; the default case is IdAnswersFromList, the only mapped button
// not named above it. The choice goes into the record first, because LoadData sets all four
// buttons from there and would otherwise undo the click.
void CCheckmarkGroupMatrixTablePage::OnSourceClicked(UINT id)
{
    CCheckmarkGroupDescription& d = Description();
    switch (id) {
    case IdQuestionsFromTemplate:
        d.QuestionsType = LS_UseTemplate;
        break;
    case IdQuestionsFromList:
        d.QuestionsType = LS_UseList;
        break;
    case IdAnswersFromTemplate:
        d.AnswersType = LS_UseTemplate;
        break;
    default:
        d.AnswersType = LS_UseList;
        break;
    }
    LoadData();
    UpdatePreview();
}

void CCheckmarkGroupMatrixTablePage::OnAnswersNumbering()
{
    // The template text is changed first; UpdatePreview then saves it without waiting for the edit
    // timer and sets the box from the result.
    ToggleNumberPlaceholder(GetSafeHwnd(), IdAnswersNumbering, IdAnswersTemplate);
    UpdatePreview();
}

void CCheckmarkGroupMatrixTablePage::OnQuestionsNumbering()
{
    ToggleNumberPlaceholder(GetSafeHwnd(), IdQuestionsNumbering, IdQuestionsTemplate);
    UpdatePreview();
}

void CCheckmarkGroupMatrixTablePage::OnHintsClicked()
{
    if (Description().GroupClass == CGC_Table) {
        const bool hints = isChecked(GetSafeHwnd(), IdHints);
        // Written straight into the record, since DoDataExchange does not cover the hints box. It
        // applies to tables only.
        Description().AnswersTextPosition = hints ? ATP_Hint : ATP_Label;
        // Switching hints on while the answers come from a template replaces the whole template
        // with the bare number mark. Switching them off leaves the text as it is.
        if (hints && isChecked(GetSafeHwnd(), IdAnswersFromTemplate)) {
            ::SetDlgItemTextW(GetSafeHwnd(), IdAnswersTemplate, Placeholder);
        }
    }
    UpdatePreview();
}

KV::CArray<KV::CUnicodeString> CCheckmarkGroupMatrixTablePage::CurrentLabels(bool questions) const
{
    const CCheckmarkGroupDescription& d = Description();
    const KV::CArray<KV::CUnicodeString>& kept = questions ? d.QuestionsLabels : d.AnswersLabels;
    // The kept labels come before the shown text, so a label that itself contains a tab or a
    // semicolon stays whole. Splitting the text is the fallback for a list that has no kept
    // labels.
    if (!kept.IsEmpty()) {
        return kept;
    }
    KV::CArray<KV::CUnicodeString> labels;
    SplitLabelList(questions ? d.QuestionsList : d.AnswersList, u"\t;\r", labels);
    return labels;
}

void CCheckmarkGroupMatrixTablePage::ApplyEditedLabels(bool questions, const KV::CArray<KV::CUnicodeString>& labels)
{
    // An empty array changes nothing, neither the list nor the source choice.
    if (labels.IsEmpty()) {
        return;
    }
    CCheckmarkGroupDescription& d = Description();
    KV::CArray<KV::CUnicodeString> kept;
    for (const KV::CUnicodeString& label : labels) {
        // Empty labels are left out, so that the joined text and the kept array hold the same
        // entries.
        if (!label.IsEmpty()) {
            kept.Add(label);
        }
    }
    // Editing labels also switches the source to the list, or the edited text would not be used.
    // The joined text and the label array must be set together.
    if (questions) {
        d.QuestionsType = LS_UseList;
        d.QuestionsList = JoinLabelList(kept);
        d.QuestionsLabels = kept;
    } else {
        d.AnswersType = LS_UseList;
        d.AnswersList = JoinLabelList(kept);
        d.AnswersLabels = kept;
    }
    // The load must come before UpdatePreview. The save inside it compares the shown text with the
    // record; with the old text still in the field it would take that for a change, overwrite the
    // new list and drop its labels.
    LoadData();
    UpdatePreview();
}

void CCheckmarkGroupMatrixTablePage::editLabels(bool questions)
{
    CStringsListEditDialog dialog(GetSafeHwnd(), CurrentLabels(questions));
    // Cancelling the dialog or confirming an empty list leaves the record as it was.
    if (dialog.RunModal() == IDOK && !dialog.GetLabels().IsEmpty()) {
        ApplyEditedLabels(questions, dialog.GetLabels());
    }
}

// The boxes have no state of their own in the record: whether one is checked follows from the mark
// being in its template. Call this after every change of the template text made from code.
void CCheckmarkGroupMatrixTablePage::setNumberingChecks()
{
    setChecked(GetSafeHwnd(), IdAnswersNumbering, hasPlaceholder(GetSafeHwnd(), IdAnswersTemplate));
    setChecked(GetSafeHwnd(), IdQuestionsNumbering, hasPlaceholder(GetSafeHwnd(), IdQuestionsTemplate));
}

void CCheckmarkGroupMatrixTablePage::UpdatePreview()
{
    CCheckmarkGroupBasePage::UpdatePreview();
    setNumberingChecks();
}

bool CCheckmarkGroupMatrixTablePage::OnWizardFinish()
{
    // The base class can refuse the finish before any question is put to the user.
    if (!CCheckmarkGroupBasePage::OnWizardFinish()) {
        return false;
    }
    ICheckmarkGroupFitCheck* check = Wizard().GetFitCheck();
    // Without a fit check, the group is accepted at the size asked for.
    if (check == nullptr) {
        return true;
    }
    const CCheckmarkGroupFit fit = check->Check(Description());
    if (fit.IsWhole()) {
        return true;
    }
    // With no question or no answer fitting there is no smaller group to offer, so this is a
    // warning only and the wizard stays open.
    if (fit.FittedQuestions == 0 || fit.FittedAnswers == 0) {
        ::MessageBoxW(GetSafeHwnd(), MsgNoRoom.UnicodeStr().Ptr(), WEX::WexGetAppTitle().Ptr(), MB_OK | MB_ICONWARNING);
        return false;
    }
    KV::CUnicodeString leftOut;
    if (fit.FittedQuestions < fit.Questions) {
        leftOut = leftOutText(MsgQuestionLeftOut, MsgQuestionsLeftOut, fit.FittedQuestions, fit.Questions);
    }
    if (fit.FittedAnswers < fit.Answers) {
        const KV::CUnicodeString answers =
            leftOutText(MsgAnswerLeftOut, MsgAnswersLeftOut, fit.FittedAnswers, fit.Answers);
        // If both directions fall short, the two texts are joined into one: with 13 of 20
        // questions and 4 of 5 answers, the user reads about questions 14 to 20 and answer 5 in a
        // single message.
        leftOut = leftOut.IsEmpty() ? answers : KV::SubstParam(MsgBothLeftOut.UnicodeStr(), leftOut, answers);
    }
    const KV::CUnicodeString question = KV::SubstParam(MsgCreateSmaller.UnicodeStr(), leftOut);
    // Yes finishes the wizard, No returns to the page. The record keeps the counts asked for in
    // both cases; nothing here reduces them.
    return ::MessageBoxW(GetSafeHwnd(), question.Ptr(), WEX::WexGetAppTitle().Ptr(), MB_YESNO | MB_ICONQUESTION) ==
        IDYES;
}

LRESULT CCheckmarkGroupMatrixTablePage::OnWizardBack()
{
    // The entries are saved before leaving, since the type page works on the same record. If the
    // save fails, the page stays.
    if (!SaveData()) {
        return -1;
    }
    const bool shown = GetSheet()->SetActivePage(TypePageIndex);
    KV_ASSERT(shown);
    // The page has already been changed above; -1 keeps the sheet from stepping back once more.
    return -1;
}

// ----- The list page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkGroupListPage, CCheckmarkGroupBasePage)
    WEX::OnControl<&CCheckmarkGroupListPage::OnAnswersTemplateChanged>(EN_UPDATE, IdAnswersTemplate),
    WEX::OnControl<&CCheckmarkGroupListPage::OnQuestionsTemplateChanged>(EN_UPDATE, IdQuestionsTemplate),
    WEX::OnCommand<&CCheckmarkGroupListPage::OnAnswersNumbering>(IdAnswersNumbering),
    WEX::OnCommand<&CCheckmarkGroupListPage::OnQuestionsNumbering>(IdQuestionsNumbering),
    WEX::OnCommand<&CCheckmarkGroupListPage::OnAddQuestion>(IdAddQuestion),
    WEX::OnCommand<&CCheckmarkGroupListPage::RemoveSelectedQuestions>(IdRemoveQuestions),
    WEX::OnControl<&CCheckmarkGroupListPage::OnListChanged>(0, IdQuestionsListCtrl),
WEX_END_MESSAGE_MAP()

CCheckmarkGroupListPage::CCheckmarkGroupListPage(CCheckmarkGroupDescription* description, CNewFormSettings* settings)
    : CCheckmarkGroupBasePage(u"IDD_VM_CHECKMARKGROUP_WIZARD_LIST", description, settings)
{
}

bool CCheckmarkGroupListPage::OnInitDialog()
{
    // Attached before the base class runs, because both the data exchange and DoUpdateUI use the
    // list.
    const bool attached = list.Attach(GetSafeHwnd(), IdQuestionsListCtrl);
    KV_ASSERT(attached);
    // The list is filled here and not in DoDataExchange, which handles it only when saving. A
    // later LoadData therefore refreshes the templates but not the entries.
    list.SetQuestionTemplate(Description().QuestionsTemplate);
    list.SetEntries(Description().ListQuestionDescriptions);
    const bool result = CCheckmarkGroupBasePage::OnInitDialog();
    setNumberingChecks();
    return result;
}

bool CCheckmarkGroupListPage::OnSetActive()
{
    GetSheet()->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    return CCheckmarkGroupBasePage::OnSetActive();
}

void CCheckmarkGroupListPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CCheckmarkGroupDescription& d = Description();
    exchange.Text(IdAnswersTemplate, d.AnswersTemplate, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdQuestionsTemplate, d.QuestionsTemplate, 0, INT_MAX, WEX::TM_Both);
    if (exchange.IsSaving()) {
        // The page saves on every change notice of the list, also the one that
        // closing an editor posts: ending the editor here would close the one
        // Tab or a click has just opened on the next cell.
        d.ListQuestionDescriptions = list.GetEditedEntries();
    }
}

void CCheckmarkGroupListPage::DoUpdateUI()
{
    ::EnableWindow(GetDlgItem(IdRemoveQuestions), list.GetSelectedCount() > 0 ? TRUE : FALSE);
    CCheckmarkGroupBasePage::DoUpdateUI();
}

// Each template has its own timer, so typing in one field does not postpone the other. The notice
// only restarts the second; the work is done in OnPageTimer.
void CCheckmarkGroupListPage::OnAnswersTemplateChanged()
{
    KillTimer(AnswersTemplateTimer);
    if (IsInitialised()) {
        SetTimer(AnswersTemplateTimer, TimerPeriod);
    }
}

void CCheckmarkGroupListPage::OnQuestionsTemplateChanged()
{
    KillTimer(QuestionsTemplateTimer);
    if (IsInitialised()) {
        SetTimer(QuestionsTemplateTimer, TimerPeriod);
    }
}

// Returning false hands the id on to the common page, which still has its own edit timer to serve.
bool CCheckmarkGroupListPage::OnPageTimer(UINT_PTR id)
{
    if (id == AnswersTemplateTimer) {
        KillTimer(AnswersTemplateTimer);
        UpdatePreview();
        return true;
    }
    if (id == QuestionsTemplateTimer) {
        KillTimer(QuestionsTemplateTimer);
        // The list receives the new template before UpdatePreview, whose save reads the entries
        // back from the list.
        list.SetQuestionTemplate(itemText(GetSafeHwnd(), IdQuestionsTemplate));
        UpdatePreview();
        return true;
    }
    return false;
}

void CCheckmarkGroupListPage::OnAnswersNumbering()
{
    ToggleNumberPlaceholder(GetSafeHwnd(), IdAnswersNumbering, IdAnswersTemplate);
    UpdatePreview();
}

void CCheckmarkGroupListPage::OnQuestionsNumbering()
{
    // Changing the field by message also sends the update notice, so the questions timer starts as
    // with typing, and the list takes over the new template when it runs out.
    ToggleNumberPlaceholder(GetSafeHwnd(), IdQuestionsNumbering, IdQuestionsTemplate);
    UpdatePreview();
}

void CCheckmarkGroupListPage::RemoveSelectedQuestions()
{
    // At least one question has to remain. With three questions, removing two is allowed and
    // removing three raises the error before anything is touched; an empty list raises it too.
    if (list.GetSelectedCount() >= list.GetItemCount()) {
        KV::GenerateCheck(ErrTooFewQuestions);
    }
    // The removal changes the selection, so the button is set right after it instead of waiting
    // for the next DoUpdateUI.
    list.RemoveSelected();
    ::EnableWindow(GetDlgItem(IdRemoveQuestions), list.GetSelectedCount() > 0 ? TRUE : FALSE);
}

void CCheckmarkGroupListPage::setNumberingChecks()
{
    setChecked(GetSafeHwnd(), IdAnswersNumbering, hasPlaceholder(GetSafeHwnd(), IdAnswersTemplate));
    setChecked(GetSafeHwnd(), IdQuestionsNumbering, hasPlaceholder(GetSafeHwnd(), IdQuestionsTemplate));
}

void CCheckmarkGroupListPage::UpdatePreview()
{
    // The base class saves the text first; the boxes are then set from the same text.
    CCheckmarkGroupBasePage::UpdatePreview();
    setNumberingChecks();
}

LRESULT CCheckmarkGroupListPage::OnWizardBack()
{
    if (!SaveData()) {
        return -1;
    }
    // The page before this one in the sheet is the matrix/table page, which does not apply to a
    // list, so Back jumps to the type page by index and returns -1 to suppress the ordinary step.
    const bool shown = GetSheet()->SetActivePage(TypePageIndex);
    KV_ASSERT(shown);
    return -1;
}

// ----- The sheet -------------------------------------------------------------------------------

CCheckmarkGroupWizard::CCheckmarkGroupWizard(const CNewFormSettings& newFormSettings,
    const CCheckmarkGroupDescription& record, const KV::CSize* drag,
    ICheckmarkGroupFitCheck* check)
    : WEX::CPropertySheet(MsgCaption.UnicodeStr()), description(record), fitCheck(check), settings(newFormSettings),
      typePage(&description, &settings), matrixTablePage(&description, &settings), listPage(&description, &settings)
{
    // The drag size is optional; without one the member keeps its initial value, and that is what
    // the preview is given.
    if (drag != nullptr) {
        dragSize = *drag;
    }
    SetWizardMode();
    // This order defines the page index constants at the top of the file.
    AddPage(&typePage);
    AddPage(&matrixTablePage);
    AddPage(&listPage);
}

CNewFormSettings CurrentCheckmarkGroupPageSettings()
{
    CVelmoraApp* app = GetVelmoraApp();
    CVelmoraDoc* document = app != nullptr ? app->GetFormDocument() : nullptr;
    // The settings of the open form, so that the preview matches the page the group is meant for.
    // With no application object, no document or no open form, the defaults are used.
    if (document != nullptr && document->IsFormOpen()) {
        return document->CurrentPageSettings();
    }
    CNewFormSettings defaults;
    defaults.Reset();
    return defaults;
}

namespace {

// Holds no state, so one object can serve every call: each run builds a new wizard with its own
// copy of the record.
class CCheckmarkGroupWizardRunner : public ICheckmarkGroupWizard {
public:
    bool Run(HWND parent, CCheckmarkGroupDescription& description, const KV::CSize* size,
        ICheckmarkGroupFitCheck* fitCheck) override
    {
        CCheckmarkGroupWizard wizard(CurrentCheckmarkGroupPageSettings(), description, size, fitCheck);
        if (wizard.DoModal(parent) != WEX::ID_WIZFINISH) {
            return false;
        }
        // The wizard edits its copy, and only Finish carries it back. Any other result returns
        // false and leaves the caller's description untouched.
        description = wizard.GetDescription();
        return true;
    }
};

} // namespace

void RegisterCheckmarkGroupWizardDialog()
{
    // Static, because only its address is handed over and the object has to outlive this call.
    static CCheckmarkGroupWizardRunner runner;
    RegisterCheckmarkGroupWizard(&runner);
}
