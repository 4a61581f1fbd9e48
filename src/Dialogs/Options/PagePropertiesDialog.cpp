// The page properties sheet and its general and layout pages.
#include "Dialogs/Options/PagePropertiesDialog.h"

#include "Dialogs/Options/OptionsTools.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Shared/PaperSize.h"
#include "Shared/UnSup/MetricTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <utility>

namespace {

const KV::CMessage MsgSheetTitle("MSG_VM_PAGE_PROPERTIES_SHEET_TITLE");
const KV::CMessage MsgNoInfo("MSG_VM_NOINFO");
const KV::CMessage MsgIncorrectMinMax("MSG_VM_INCORRECT_MIN_MAX_VALUE");
const KV::CMessage MsgEmptyPageName("MSG_VM_PAGE_NAME_CANNOT_BE_EMPTY");
const KV::CMessage MsgCantReposition("MSG_VM_CANT_REPOSITION_BLOCKS_ON_PAGE_WITH_NEW_SIZE");

// Raises a counter for its lifetime, also when an exchange ends by a refusal.
class CCounterGuard {
public:
    // Holds a reference to the counter, so the counter must outlive the guard. Copying is deleted
    // because a copy would lower the counter a second time.
    explicit CCounterGuard(int& counter) : counter(counter) { ++counter; }
    ~CCounterGuard() { --counter; }
    CCounterGuard(const CCounterGuard&) = delete;
    CCounterGuard& operator=(const CCounterGuard&) = delete;

private:
    int& counter;
};

// A change the user makes in a control of a page: an edit's text, a list's
// choice, a click on a button. Menu and accelerator commands come without a
// control.
bool isControlChange(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0) {
        return false;
    }
    const UINT code = HIWORD(wParam);
    return code == EN_CHANGE || code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == BN_CLICKED;
}

} // namespace

// ----- General page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CPagePropertiesGeneralPage, CZentPropertyPage)
    WEX::OnControl<&CPagePropertiesGeneralPage::OnMinOccursUpdate>(EN_UPDATE, CPagePropertiesGeneralPage::IdMinOccurs),
    WEX::OnControl<&CPagePropertiesGeneralPage::OnMaxOccursUpdate>(EN_UPDATE, CPagePropertiesGeneralPage::IdMaxOccurs),
WEX_END_MESSAGE_MAP()

CPagePropertiesGeneralPage::CPagePropertiesGeneralPage(CFormLayout* page)
    : CZentPropertyPage(u"IDD_VM_PAGE_PROPERTIES_GENERAL"), Layout(page)
{
    KV_ASSERT(Layout != nullptr);
}

CPagePropertiesGeneralPage::~CPagePropertiesGeneralPage() = default;

// Copies the layout's values into the members and prepares the spins first, because the base
// class's OnInitDialog comes after them. The layout itself is not changed here.
bool CPagePropertiesGeneralPage::OnInitDialog()
{
    MinOccurs = Layout->GetMinOccurs();
    MaxOccurs = Layout->GetMaxOccurs();
    PageName = Layout->GetName();
    // A page without a definition id shows the "no info" text in place of an empty field.
    PageIdText = Layout->GetPageDefId().IsEmpty() ? MsgNoInfo.UnicodeStr() : Layout->GetPageDefIdBarcodeText();
    const struct {
        WEX::CSpinButtonCtrl& spin;
        int spinId;
        int editId;
    } spins[] = {{MinSpin, IdMinSpin, IdMinOccurs}, {MaxSpin, IdMaxSpin, IdMaxOccurs}};
    for (const auto& entry : spins) {
        KV_ASSERT(entry.spin.SubclassDlgItem(static_cast<UINT>(entry.spinId), GetSafeHwnd()));
        // The buddy edit shows the spin's position, and the range has the same bounds, 1 to
        // MaxOccursLimit, that keepInRange enforces on typed text.
        entry.spin.SetBuddy(GetDlgItem(entry.editId));
        entry.spin.SetRange32(1, MaxOccursLimit);
    }
    ReadOnly = Layout->IsLocked();
    const bool result = CZentPropertyPage::OnInitDialog();
    // What the page loaded is no change of the user's.
    followsChanges = true;
    return result;
}

bool CPagePropertiesGeneralPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Apply is offered once the user changed something.
    if (followsChanges && isControlChange(wParam, lParam)) {
        SetModified(true);
    }
    return CZentPropertyPage::OnCommand(wParam, lParam);
}

// Corrects a typed count while the user edits it. Empty text, zero and negative numbers become 1,
// and anything above MaxOccursLimit becomes the limit. A value in between is left alone, so typing
// is not disturbed.
void CPagePropertiesGeneralPage::keepInRange(WEX::CSpinButtonCtrl& spin, int editId, bool& guard)
{
    // Setting the spin's position rewrites the edit, which reports an update again; the flag stops
    // that second call. The handle test covers updates that arrive before OnInitDialog has bound
    // the spin.
    if (guard || spin.GetSafeHwnd() == nullptr) {
        return;
    }
    guard = true;
    const KV::CUnicodeString text = WEX::WindowText(GetDlgItem(editId));
    if (text.IsEmpty()) {
        spin.SetPos32(1);
    } else {
        // Digits beyond what an int holds count as too large.
        const long long value = ParseDecimalPrefix(text);
        if (value > MaxOccursLimit) {
            spin.SetPos32(MaxOccursLimit);
        } else if (value <= 0) {
            spin.SetPos32(1);
        }
    }
    guard = false;
}

void CPagePropertiesGeneralPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // The cross check reads the edits' texts, since the members still hold the earlier values
    // while validating. A minimum of 5 with a maximum of 3 is refused at the minimum field; equal
    // numbers pass.
    if (exchange.IsValidating()) {
        const long long minimum = ParseDecimalPrefix(WEX::WindowText(GetDlgItem(IdMinOccurs)));
        const long long maximum = ParseDecimalPrefix(WEX::WindowText(GetDlgItem(IdMaxOccurs)));
        if (maximum < minimum) {
            exchange.PrepareCtrl(IdMinOccurs);
            exchange.Fail(MsgIncorrectMinMax.UnicodeStr(), IdMinOccurs);
        }
    }
    exchange.Text(IdName, PageName, 0, INT_MAX, WEX::TM_Both);
    exchange.Integer(IdMinOccurs, MinOccurs);
    exchange.Integer(IdMaxOccurs, MaxOccurs);
    // The page id is for display: it is written to the control on loading and is not read back.
    if (exchange.IsLoading()) {
        exchange.Text(IdPageId, PageIdText);
    }
}

// Brings the controls into the members and checks the name, without touching the layout. The sheet
// calls OnOK to write the members once the layout page has been saved as well.
bool CPagePropertiesGeneralPage::OnApply()
{
    if (!SaveData()) {
        return false;
    }
    if (PageName.IsEmpty()) {
        WEX::MessageBox(MsgEmptyPageName.UnicodeStr(), MB_OK | MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(IdName));
        return false;
    }
    return true;
}

// Works from the members alone, so OnApply must have succeeded first. The group ties the
// occurrence change and the renaming together on the undo stack.
void CPagePropertiesGeneralPage::OnOK()
{
    CUndoGroupGuard group(Layout->GetUndoStack());
    Layout->ChangeOccurs(MinOccurs, MaxOccurs);
    Layout->SetName(PageName);
}

// ----- Layout page ----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CPagePropertiesLayoutPage, CZentPropertyPage)
    WEX::OnCommandRange<&CPagePropertiesLayoutPage::OnOrientation>(
        CPagePropertiesLayoutPage::IdPortrait, CPagePropertiesLayoutPage::IdLandscape),
    WEX::OnControl<&CPagePropertiesLayoutPage::OnPaperChanged>(CBN_SELCHANGE, CPagePropertiesLayoutPage::IdPaper),
    WEX::OnControl<&CPagePropertiesLayoutPage::OnSizeChanged>(EN_CHANGE, CPagePropertiesLayoutPage::IdWidth),
    WEX::OnControl<&CPagePropertiesLayoutPage::OnSizeChanged>(EN_CHANGE, CPagePropertiesLayoutPage::IdHeight),
    WEX::OnControl<&CPagePropertiesLayoutPage::OnColorStyleChanged>(
        CBN_SELCHANGE, CPagePropertiesLayoutPage::IdColorStyle),
WEX_END_MESSAGE_MAP()

CPagePropertiesLayoutPage::CPagePropertiesLayoutPage(CFormLayout* page)
    : CZentPropertyPage(u"IDD_VM_PAGE_PROPERTIES_LAYOUT"), Layout(page)
{
    KV_ASSERT(Layout != nullptr);
    // The first two edits are the width and height with the limits of a paper side, the other four
    // are margins. OnInitDialog binds them by the same index, so its list of ids must keep the two
    // sides in front.
    for (int i = 0; i < 6; ++i) {
        const bool side = i < 2;
        Edits[i] = std::make_unique<CMetricEdit>(
            side ? MinPaperSide : MinMargin, side ? MaxPaperSide : MaxMargin, 0, 0);
    }
}

CPagePropertiesLayoutPage::~CPagePropertiesLayoutPage() = default;

// Converts the layout's dots to hundredths of a millimetre and remembers the exact values next to
// the editable ones. DoDataExchange needs these to tell an untouched measurement from a changed
// one.
void CPagePropertiesLayoutPage::loadFromPage()
{
    const KV::CSize size = Layout->GetSize();
    Width = Layout->DotsToMetric(size.cx);
    Height = Layout->DotsToMetric(size.cy);
    // This is the printable rectangle, not four margin widths: its right and bottom are positions
    // counted from the page's origin. With a width of 21000 and a right edge at 20000, the right
    // margin is 1000, that is 10 mm. The function apply() does the reverse.
    const KV::CRect printable = Layout->GetMargins();
    LeftMargin = Layout->DotsToMetric(printable.left);
    TopMargin = Layout->DotsToMetric(printable.top);
    RightMargin = Width - Layout->DotsToMetric(printable.right);
    BottomMargin = Height - Layout->DotsToMetric(printable.bottom);
    LoadedWidth = Width;
    LoadedHeight = Height;
    LoadedLeftMargin = LeftMargin;
    LoadedRightMargin = RightMargin;
    LoadedTopMargin = TopMargin;
    LoadedBottomMargin = BottomMargin;
    ColorStyle = Layout->GetColorSystemMode();
    BackgroundArea = Layout->GetBackgroundInsideMargins();
    const CColorValue background = Layout->GetBackgroundColorInfo()->GetColor();
    // BackgroundColor holds the dropout colour and BackgroundColorKind the RGB value.
    // exchangeColorControls and apply() use them in the same roles.
    BackgroundColor = background.Dropout;
    BackgroundColorKind = static_cast<int>(background.Rgb);
    FontName = Layout->GetDefaultFontName();
    FontSize = Layout->GetDefaultFontSize();
}

// The order matters: the paper combo is filled before a paper can be selected in it, and the
// page's values and the background controls are ready before applyColorStyle works on them.
bool CPagePropertiesLayoutPage::OnInitDialog()
{
    FillPaperCombo(*this, IdPaper);
    loadFromPage();
    BackgroundChoice.Attach(*this, IdBackgroundGrey, IdBackgroundColor);
    AttachFontCombos(*this, FontNameCombo, IdFontName, FontSizeCombo, IdFontSize);
    FillColorStyleCombos(*this, IdColorStyle, IdBackgroundArea);
    applyColorStyle(ColorStyle);
    ReadOnly = Layout->IsLocked();
    if (!CZentPropertyPage::OnInitDialog()) {
        return false;
    }
    const int ids[6] = {IdWidth, IdHeight, IdTopMargin, IdLeftMargin, IdBottomMargin, IdRightMargin};
    for (int i = 0; i < 6; ++i) {
        KV_ASSERT(Edits[i]->AttachToDlgItem(GetSafeHwnd(), static_cast<UINT>(ids[i])));
    }
    // What the page loaded is no change of the user's.
    followsChanges = true;
    return true;
}

bool CPagePropertiesLayoutPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Apply is offered once the user changed something: the orientation,
    // a size, the colour style...
    if (followsChanges && isControlChange(wParam, lParam)) {
        SetModified(true);
    }
    return CZentPropertyPage::OnCommand(wParam, lParam);
}

void CPagePropertiesLayoutPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // Paper and orientation are not stored with the page but found from its size, so a size that
    // matches no standard paper selects the custom entry.
    if (exchange.IsLoading()) {
        int paperId = 0;
        bool landscape = false;
        FindPaperSizeId(KV::CSize(Width, Height), paperId, landscape);
        Landscape = landscape ? 1 : 0;
        selectPaper(paperId);
        showOrientation(Landscape);
    }
    // Filling the width and height edits sends EN_CHANGE. The raised counter makes OnSizeChanged
    // ignore it, as it would otherwise work out a paper from one new and one old side. The guard
    // lowers the counter even if a field refuses its text.
    KV_ASSERT(Updating == 0);
    CCounterGuard updating(Updating);
    ExchangeMeasurementInRange(exchange, IdWidth, Width, 0, MinPaperSide, MaxPaperSide);
    ExchangeMeasurementInRange(exchange, IdHeight, Height, 0, MinPaperSide, MaxPaperSide);
    ExchangeMeasurementInRange(exchange, IdLeftMargin, LeftMargin, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdTopMargin, TopMargin, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdRightMargin, RightMargin, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdBottomMargin, BottomMargin, 0, MinMargin, MaxMargin);
    if (exchange.IsSaving()) {
        // Written back as shown, a size or margin that is no whole number of
        // millimetres (a Letter page, a page from a PDF) would move by up to
        // half a millimetre on every OK, also when only the name changed.
        for (auto [value, loaded] : {std::pair{&Width, LoadedWidth}, std::pair{&Height, LoadedHeight},
                 std::pair{&LeftMargin, LoadedLeftMargin}, std::pair{&TopMargin, LoadedTopMargin},
                 std::pair{&RightMargin, LoadedRightMargin}, std::pair{&BottomMargin, LoadedBottomMargin}}) {
            // Example: a Letter width of 21590 is shown as 216 mm and read back as 21600. Rounding
            // the remembered 21590 gives the same 21600, so the exact value is restored. If the
            // user typed 220, the two differ and 22000 stays.
            if (RoundMeasurementToStep(2, loaded) == *value) {
                *value = loaded;
            }
        }
    }
    exchangeColorControls(exchange);
    exchange.ListText(IdFontName, FontName);
    ExchangeFontPoints(exchange, IdFontSize, FontSize);
}

// Kept apart from DoDataExchange so that OnColorStyleChanged can refresh the colour controls
// alone.
void CPagePropertiesLayoutPage::exchangeColorControls(WEX::CDataExchange& exchange)
{
    exchange.ListData(IdColorStyle, ColorStyle);
    exchange.ListData(IdBackgroundArea, BackgroundArea);
    // Style 5 edits the RGB value through the colour button, while the other styles edit the
    // dropout colour through the grey combo. The mode must therefore already fit the style when
    // this runs.
    BackgroundChoice.Exchange(exchange, BackgroundChoice.GetMode() == 5 ? BackgroundColorKind : BackgroundColor);
}

int CPagePropertiesLayoutPage::checkedOrientation() const
{
    return CheckedOrientation(*this, IdPortrait, IdLandscape);
}

void CPagePropertiesLayoutPage::showOrientation(int landscape)
{
    ShowOrientation(*this, IdPortrait, IdLandscape, landscape);
}

void CPagePropertiesLayoutPage::selectPaper(int paperId)
{
    SelectItemData(*this, IdPaper, paperId);
}

int CPagePropertiesLayoutPage::selectedPaper() const
{
    return SelectedItemData(*this, IdPaper);
}

// Turns the page by exchanging the two side texts. The counter is raised because each new text
// reports a size change, and OnSizeChanged would run while both edits hold the same side.
void CPagePropertiesLayoutPage::OnOrientation(UINT id)
{
    if (Updating > 0) {
        return;
    }
    CCounterGuard updating(Updating);
    int landscape = 0;
    if (id == IdPortrait) {
        landscape = 0;
    } else if (id == IdLandscape) {
        landscape = 1;
    } else {
        KV_INTERNAL_ERROR();
    }
    // A click on the orientation already shown must do nothing, or the sides would be exchanged
    // and contradict the radio button.
    if (landscape != Landscape) {
        Landscape = landscape;
        const int paper = selectedPaper();
        SwapTexts(*this, IdWidth, IdHeight);
        // The exact sides turn with the texts. For a Letter page LoadedWidth goes from 21590 to
        // 27940, so the 279 mm now shown as the width is still recognised as unchanged on saving.
        std::swap(LoadedWidth, LoadedHeight);
        selectPaper(paper);
    }
}

// Writes the chosen paper's sides in the checked orientation. The counter keeps OnSizeChanged from
// answering with a paper selection of its own between the two writes.
void CPagePropertiesLayoutPage::OnPaperChanged()
{
    if (Updating > 0) {
        return;
    }
    CCounterGuard updating(Updating);
    const int paper = selectedPaper();
    // Covers both the custom entry, whose id is 0, and no selection, -1. Neither has a size to
    // show, so the typed sides stay.
    if (paper <= 0) {
        return;
    }
    const int landscape = checkedOrientation();
    ShowPaperSize(*this, IdWidth, IdHeight, paper, landscape);
    // The paper's exact size stands behind the rounded texts.
    const KV::CSize size = GetPaperSizeMetric(paper);
    LoadedWidth = landscape == 1 ? size.cy : size.cx;
    LoadedHeight = landscape == 1 ? size.cx : size.cy;
}

// The reverse of OnPaperChanged: the paper and the orientation follow what is typed in either
// edit.
void CPagePropertiesLayoutPage::OnSizeChanged()
{
    if (Updating > 0) {
        return;
    }
    CCounterGuard updating(Updating);
    // Starts from the checked radio because PaperOfTypedSize leaves the value alone when a text
    // does not read or is out of range. The paper then goes to custom, and the orientation does
    // not jump while the user types.
    int orientation = checkedOrientation();
    const int paper = PaperOfTypedSize(*this, IdWidth, IdHeight, MinPaperSide, MaxPaperSide, orientation);
    selectPaper(paper);
    showOrientation(orientation);
    // The orientation shown is the one the next click compares with: without
    // this, a typed landscape size followed by a click on portrait would not
    // exchange the sides.
    Landscape = orientation;
}

void CPagePropertiesLayoutPage::OnColorStyleChanged()
{
    // The selected line number is the style code, because FillColorStyleCombos lists the styles in
    // the order of their codes.
    const int style = static_cast<int>(::SendMessageW(GetDlgItem(IdColorStyle), CB_GETCURSEL, 0, 0));
    if (style < 0) {
        return;
    }
    // Only the colour controls follow the style. Reloading the whole page
    // from its members would put back the orientation, sizes and margins
    // typed on this tab, which reach the members only on OK.
    {
        // The area shown is saved into its member first, because the load at the end writes that
        // member back to the combo and would undo a choice the user has just made.
        WEX::CDataExchange area(*this, WEX::UDS_Save);
        area.ListData(IdBackgroundArea, BackgroundArea);
    }
    // A new style starts with a default background, white as RGB and a dropout value that depends
    // on the style; a colour picked under the former style is not carried over.
    BackgroundColorKind = 0xFFFFFF;
    BackgroundColor = style == 1 ? 0 : 1;
    ColorStyle = style;
    // The mode and the grey choices are set before loading, since exchangeColorControls picks the
    // value to show by the mode.
    applyColorStyle(style);
    WEX::CDataExchange colors(*this, WEX::UDS_Load);
    exchangeColorControls(colors);
}

// Style 1 has no use for a background area, so the combo is disabled there, as it is on a
// read-only page.
void CPagePropertiesLayoutPage::applyColorStyle(int style)
{
    ApplyColorStyleToChoice(BackgroundChoice, style);
    ::EnableWindow(GetDlgItem(IdBackgroundArea), style != 1 && !ReadOnly);
}

void CPagePropertiesLayoutPage::OnOK()
{
    CUndoGroupGuard group(Layout->GetUndoStack());
    apply();
}

// Writes the members to the layout, size first, since the layout can refuse it. On a refusal the
// message is shown, the changes since the mark are rolled back, and margins, colours and font are
// not touched.
void CPagePropertiesLayoutPage::apply()
{
    const KV::CSize dots(Layout->MetricToDots(Width), Layout->MetricToDots(Height));
    // Right and bottom are turned back into positions by subtracting the margins from the new size
    // in dots, the opposite of what loadFromPage does.
    const KV::CRect printable(Layout->MetricToDots(LeftMargin), Layout->MetricToDots(TopMargin),
        dots.cx - Layout->MetricToDots(RightMargin), dots.cy - Layout->MetricToDots(BottomMargin));
    // This inner mark is what a refused size is rolled back to; the group OnOK opened around it
    // stays in place.
    CUndoGroupGuard mark(static_cast<KV::IObject*>(static_cast<ILayout*>(Layout)));
    bool accepted = false;
    try {
        accepted = Layout->SetSize(dots);
    } catch (const KV::CCheckException& error) {
        WEX::MessageBox(error.MessageText(), MB_OK | MB_ICONEXCLAMATION);
        RollbackToUndoMark(mark);
        return;
    }
    // A plain false means that the blocks cannot be placed on a page of the new size; unlike the
    // exception it carries no text, so a fixed message is shown.
    if (!accepted) {
        WEX::MessageBox(MsgCantReposition.UnicodeStr(), MB_OK | MB_ICONEXCLAMATION);
        RollbackToUndoMark(mark);
        return;
    }
    // Margins that together reach or exceed the page's width or height would leave no printable
    // area, which counts as an internal error at this point.
    KV_ASSERT(printable.Width() > 0 && printable.Height() > 0);
    Layout->SetMargins(printable);
    // The print settings follow the size just accepted, not the paper combo or the radios, so they
    // agree with the layout.
    int paperId = 0;
    bool landscape = false;
    FindPaperSizeId(KV::CSize(Width, Height), paperId, landscape);
    SetPrintDeviceMode(landscape ? 1 : 0, paperId);
    // The mode is set only when it really differs from the layout's, while the background area and
    // colour below are written on every apply.
    if (ColorStyle != Layout->GetColorSystemMode()) {
        Layout->SetColorSystemMode(ColorStyle, true);
    }
    Layout->SetBackgroundInsideMargins(BackgroundArea);
    Layout->GetBackgroundColorInfo()->SetColorValue(
        CColorValue(static_cast<TDropoutColor>(BackgroundColor), static_cast<COLORREF>(BackgroundColorKind)));
    Layout->ChangeDefaultFont(FontName, FontSize);
}

// ----- The sheet ------------------------------------------------------------------------------

CPagePropertiesDialog::CPagePropertiesDialog(CFormLayout* page, CVelmoraDoc& document)
    : WEX::CPropertySheet(MsgSheetTitle.UnicodeStr()), Layout(page), generalPage(page), layoutPage(page)
{
    // The sheet works on the document's current page and no other; a null page, a closed form or a
    // different page is an internal error.
    KV_ASSERT(page != nullptr && document.IsFormOpen()
        && document.GetForm().GetPage(document.GetCurrentPageIndex()) == page);
    // The order of adding fixes the indexes: OnApply goes to 0 for the general page and to 1 for
    // the layout page when one of them refuses its values.
    AddPage(&generalPage);
    AddPage(&layoutPage);
}

CPagePropertiesDialog::~CPagePropertiesDialog()
{
    // The window goes before the pages it shows: its tabs report their
    // removal to the sheet, which must still have its pages then.
    DestroyWindow();
}

// Pages are matched by template name, not by index, so the stored setting survives a change of the
// page order. If no name matches, the active page stays as it is.
void CPagePropertiesDialog::RestoreActivePage()
{
    const KV::CUnicodeString& name = GetShellSettings()->LastPageSettingsPage;
    for (int i = 0; i < GetPageCount(); ++i) {
        if (GetPage(i)->GetTemplateName() == name) {
            SetActivePage(i);
            return;
        }
    }
}

// Stores the active page's template name for RestoreActivePage, falling back to the first page
// when none is active. The result is always false and says nothing about success.
bool CPagePropertiesDialog::RememberActivePage()
{
    const WEX::CPropertyPage* active = GetActivePage();
    if (active == nullptr) {
        active = GetPage(0);
    }
    GetShellSettings()->LastPageSettingsPage = active->GetTemplateName();
    return false;
}

// A locked page can be looked at but not changed, so both buttons that would write to it are
// disabled.
void CPagePropertiesDialog::OnInitialized()
{
    if (Layout->IsLocked()) {
        EnableButton(IDOK, false);
        EnableButton(WEX::ID_APPLY_NOW, false);
    }
}

bool CPagePropertiesDialog::OnApply()
{
    // A locked page takes nothing (its OK is disabled; Enter must not apply either).
    if (Layout->IsLocked()) {
        return false;
    }
    // Both pages are read and checked before either writes to the layout, so a bad value on the
    // layout page cannot leave the general page's changes half applied. The refusing page is
    // brought to the front for correction.
    if (!generalPage.OnApply()) {
        SetActivePage(0);
        return false;
    }
    if (!layoutPage.SaveData()) {
        SetActivePage(1);
        return false;
    }
    // Both pages' members are valid from here on. Each OnOK writes them to the layout in an undo
    // group of its own, the general page first.
    generalPage.OnOK();
    layoutPage.OnOK();
    // Applied: Apply waits for the next change.
    generalPage.SetModified(false);
    layoutPage.SetModified(false);
    return true;
}

void CPagePropertiesDialog::OnOK()
{
    // Remembered before OnApply, which may switch to the page that refuses its values; the setting
    // keeps the page the user was on. If OnApply fails, the sheet stays open.
    RememberActivePage();
    if (OnApply()) {
        ::EndDialog(GetSafeHwnd(), IDOK);
    }
}

// The last page is remembered on Cancel as well, because it records where the user was and is not
// part of the page's properties.
void CPagePropertiesDialog::OnCancel()
{
    RememberActivePage();
    WEX::CPropertySheet::OnCancel();
}
