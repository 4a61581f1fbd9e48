// The options sheet and its view, export and empty-form pages.
#include "Dialogs/Options/AppOptionsDialog.h"

#include "Dialogs/Options/OptionsTools.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Frame/SettingsShell.h"
#include "Shared/PaperSize.h"
#include "kv/Errors.h"

namespace {

// Edits the application's options on three pages of one sheet. The view and export pages exchange
// their controls directly with the shared shell settings, while the empty-form page edits Working
// and copies it into Record only on a successful OK. On that page paper, orientation and the typed
// sides depend on one another, so the Updating counter keeps a change made by the code from
// setting off the handlers meant for the user. The sheet remembers its active page's index when
// its window is destroyed.
const KV::CMessage MsgOptionsTitle("MSG_KF_OPTIONS_SHEET_TITLE");
const KV::CMessage MsgEditBackground("MSG_VM_EDIT_BACKGROUND_COLOR");
const KV::CMessage MsgMarginsColor("MSG_VM_MARGINS_COLOR");
const KV::CMessage MsgAlignRulerColor("MSG_VM_ALIGN_RULER_COLOR");
const KV::CMessage MsgFormatTiff("MSG_VM_XVM_IMAGE_FORMAT_TIFF");
const KV::CMessage MsgFormatEmf("MSG_VM_XVM_IMAGE_FORMAT_EMF");

constexpr int MinGridStep = 50;
constexpr int MaxGridStep = 500;
constexpr int MinTabSize = 1;
constexpr int MaxTabSize = 64;
constexpr int MinTiffResolution = 50;
constexpr int MaxTiffResolution = 1200;
constexpr int MinPaperSide = 7600;
constexpr int MaxPaperSide = 50000;
constexpr int MinMargin = 800;
constexpr int MaxMargin = 2540;

// Raises a counter for its lifetime.
class COptionsUpdateGuard {
public:
    // A counter rather than a flag, so that a guard inside another one does not lift the outer
    // one's block when it ends.
    explicit COptionsUpdateGuard(int& counter) : counter(counter) { ++counter; }
    ~COptionsUpdateGuard() { --counter; }
    // A copy would lower the counter a second time without having raised it.
    COptionsUpdateGuard(const COptionsUpdateGuard&) = delete;
    COptionsUpdateGuard& operator=(const COptionsUpdateGuard&) = delete;

private:
    int& counter;
};

} // namespace

// ----- View page ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAppOptionsViewPage, WEX::CPropertyPage)
    WEX::OnMessage<&CAppOptionsViewPage::OnMeasureItem>(WM_MEASUREITEM),
WEX_END_MESSAGE_MAP()

CAppOptionsViewPage::CAppOptionsViewPage() : WEX::CPropertyPage(u"IDD_VM_APP_OPTIONS_VIEW")
{
    CShellSettings* shell = GetShellSettings();
    ColorList.SetColorButton(&ColorButton);
    // The list receives the addresses of the settings' own colour fields, so the shell settings
    // must outlive this page.
    ColorList.AddItem(MsgEditBackground.UnicodeStr(), &shell->EditBkColor);
    ColorList.AddItem(MsgMarginsColor.UnicodeStr(), &shell->MarginsColor);
    ColorList.AddItem(MsgAlignRulerColor.UnicodeStr(), &shell->Rulers.AlignRulerColor);
}

CAppOptionsViewPage::~CAppOptionsViewPage() = default;

void CAppOptionsViewPage::bindSpecialControls()
{
    // Each control is bound only if it exists and is not bound yet. That makes the method
    // repeatable: it runs for every WM_MEASUREITEM and once more from OnInitDialog.
    if (GetDlgItem(IdColorButton) != nullptr && ColorButton.GetSafeHwnd() == nullptr) {
        ColorButton.SubclassDlgItem(IdColorButton, GetSafeHwnd());
    }
    if (GetDlgItem(CColorItemList::Id) != nullptr && ColorList.GetSafeHwnd() == nullptr) {
        ColorList.Attach(this);
    }
    if (GetDlgItem(CInterfaceLanguageComboBox::Id) != nullptr && LanguageCombo.GetSafeHwnd() == nullptr) {
        LanguageCombo.Attach(this);
    }
}

LRESULT CAppOptionsViewPage::OnMeasureItem(WPARAM, LPARAM)
{
    // Windows asks for the item sizes of owner-drawn lists while the dialog is still being
    // created, before WM_INITDIALOG. The controls have to be bound by then for their own classes
    // to take part in the answer.
    bindSpecialControls();
    return Default();
}

bool CAppOptionsViewPage::OnInitDialog()
{
    bindSpecialControls();
    // The lists get their lines before the base class's initialisation, so that there is something
    // to select when the values are loaded.
    ColorList.FillItems();
    ColorList.SetCurSel(0);
    LanguageCombo.FillLanguages();
    KV_ASSERT(GridWidthEdit.AttachToDlgItem(GetSafeHwnd(), IdGridWidth));
    KV_ASSERT(GridHeightEdit.AttachToDlgItem(GetSafeHwnd(), IdGridHeight));
    KV_ASSERT(TabSpin.SubclassDlgItem(IdTabSpin, GetSafeHwnd()));
    TabSpin.SetBuddy(GetDlgItem(IdTabSize));
    // The range is set before the position because an up-down control limits a position to its
    // current range.
    TabSpin.SetRange32(MinTabSize, MaxTabSize);
    TabSpin.SetPos32(GetShellSettings()->TabSize);
    return WEX::CPropertyPage::OnInitDialog();
}

void CAppOptionsViewPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // A reference to the live settings and not a copy: saving this page changes them at once.
    CShellSettings& shell = *GetShellSettings();
    LanguageCombo.ExchangeLanguage(exchange);
    ColorList.ExchangeColors(exchange);
    exchange.Check(IdHasGrid, shell.Grid.HasGrid);
    exchange.Check(IdGridVisible, shell.Grid.IsGridVisible);
    ExchangeMeasurementInRange(exchange, IdGridHeight, shell.Grid.GridHeight, 1, MinGridStep, MaxGridStep);
    ExchangeMeasurementInRange(exchange, IdGridWidth, shell.Grid.GridWidth, 1, MinGridStep, MaxGridStep);
    exchange.Check(IdHasRulers, shell.Rulers.HasRulers);
    exchange.Check(IdMarginsVisible, shell.AreMarginsVisible);
    exchange.Integer(IdTabSize, shell.TabSize, MinTabSize, MaxTabSize);
}

// ----- Export page ----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAppOptionsExportPage, WEX::CPropertyPage)
    WEX::OnControl<&CAppOptionsExportPage::OnFormatChanged>(CBN_SELCHANGE, CAppOptionsExportPage::IdFormat),
WEX_END_MESSAGE_MAP()

CAppOptionsExportPage::CAppOptionsExportPage() : WEX::CPropertyPage(u"IDD_VM_APP_OPTIONS_EXPORT") {}

CAppOptionsExportPage::~CAppOptionsExportPage() = default;

bool CAppOptionsExportPage::OnInitDialog()
{
    const HWND combo = GetDlgItem(IdFormat);
    KV_ASSERT(combo != nullptr);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The position in this array is the format code stored in the settings: 0 for TIFF, 1 for EMF.
    const KV::CUnicodeString names[2] = {MsgFormatTiff.UnicodeStr(), MsgFormatEmf.UnicodeStr()};
    for (int format = 0; format < 2; ++format) {
        const LRESULT line = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[format].Ptr()));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(line), format);
    }
    const bool result = WEX::CPropertyPage::OnInitDialog();
    // Runs after the initialisation because the state of the resolution box depends on the
    // selected format.
    DoUpdateUI();
    return result;
}

void CAppOptionsExportPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CShellSettings& shell = *GetShellSettings();
    exchange.ListData(IdFormat, shell.XmlExport.ImageFormat);
    // The resolution is exchanged whatever the format, although its box is enabled for TIFF only.
    exchange.Integer(IdResolution, shell.ImageFiles.TiffResolution, MinTiffResolution, MaxTiffResolution);
}

void CAppOptionsExportPage::DoUpdateUI()
{
    WEX::CPropertyPage::DoUpdateUI();
    // A format that is not in the list (a hand-edited setting) counts as not TIFF.
    ::EnableWindow(GetDlgItem(IdResolution), SelectedItemData(*this, IdFormat) == 0);
}

// ----- Empty-form page ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAppOptionsEmptyFormPage, WEX::CPropertyPage)
    WEX::OnCommandRange<&CAppOptionsEmptyFormPage::OnOrientation>(
        CAppOptionsEmptyFormPage::IdPortrait, CAppOptionsEmptyFormPage::IdLandscape),
    WEX::OnCommand<&CAppOptionsEmptyFormPage::OnReset>(CAppOptionsEmptyFormPage::IdReset),
    WEX::OnControl<&CAppOptionsEmptyFormPage::OnPaperChanged>(CBN_SELCHANGE, CAppOptionsEmptyFormPage::IdPaper),
    WEX::OnControl<&CAppOptionsEmptyFormPage::OnColorStyleChanged>(
        CBN_SELCHANGE, CAppOptionsEmptyFormPage::IdColorStyle),
    WEX::OnControl<&CAppOptionsEmptyFormPage::OnSizeChanged>(EN_CHANGE, CAppOptionsEmptyFormPage::IdWidth),
    WEX::OnControl<&CAppOptionsEmptyFormPage::OnSizeChanged>(EN_CHANGE, CAppOptionsEmptyFormPage::IdHeight),
WEX_END_MESSAGE_MAP()

CAppOptionsEmptyFormPage::CAppOptionsEmptyFormPage()
    : WEX::CPropertyPage(u"IDD_VM_APP_OPTIONS_EMPTY_FORM"), Record(GetEmptyFormSettings()),
      Working(Record->GetBaseKey(), Record->GetFontKey())
{
    // Working is built with the keys of Record, so Record has to be initialised first; the values
    // are then copied over separately.
    Working.CopyPageValuesFrom(*Record);
    for (int i = 0; i < 6; ++i) {
        // Entries 0 and 1 are the paper's width and height and the other four are margins, each
        // group with its own limits. The ids in OnInitDialog must follow the same order.
        const bool side = i < 2;
        Edits[i] = std::make_unique<CMetricEdit>(side ? MinPaperSide : MinMargin, side ? MaxPaperSide : MaxMargin, 0, 0);
    }
}

CAppOptionsEmptyFormPage::~CAppOptionsEmptyFormPage() = default;

bool CAppOptionsEmptyFormPage::OnInitDialog()
{
    // The page edits a copy; the record takes it on OK only.
    Working.CopyPageValuesFrom(*Record);
    BackgroundChoice.Attach(*this, IdBackgroundGrey, IdBackgroundColor);
    FillColorStyleCombos(*this, IdColorStyle, IdBackgroundArea);
    // Prepares the background choice for the stored style before the values load, since the
    // exchange picks its field by the choice's mode.
    setUpColorControls(Working.ColorStyle);
    FillPaperCombo(*this, IdPaper);
    AttachFontCombos(*this, FontNameCombo, IdFontName, FontSizeCombo, IdFontSize);
    if (!WEX::CPropertyPage::OnInitDialog()) {
        return false;
    }
    // Same order as Edits: the two sides first, then the margins. Swapping a side with a margin
    // would give a box the wrong limits.
    const int ids[6] = {IdWidth, IdHeight, IdTopMargin, IdLeftMargin, IdBottomMargin, IdRightMargin};
    for (int i = 0; i < 6; ++i) {
        KV_ASSERT(Edits[i]->AttachToDlgItem(GetSafeHwnd(), static_cast<UINT>(ids[i])));
    }
    return true;
}

void CAppOptionsEmptyFormPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // Filling the width and height boxes sends EN_CHANGE. Without the guard, OnSizeChanged would
    // work out paper and orientation from a half-loaded page.
    COptionsUpdateGuard updating(Updating);
    exchange.ListData(IdColorStyle, Working.ColorStyle);
    exchange.ListData(IdBackgroundArea, Working.BackgroundFill);
    // The mode selects the field: 5 exchanges BackgroundColor, any other mode BackgroundGray. The
    // mode must therefore be right before each load or save.
    BackgroundChoice.Exchange(exchange, BackgroundChoice.GetMode() == 5 ? Working.BackgroundColor : Working.BackgroundGray);
    exchange.ListText(IdFontName, Working.FontName);
    ExchangeFontPoints(exchange, IdFontSize, Working.FontSize);
    // Paper and orientation are not stored but derived from the two sides, so they are only worked
    // out on loading; a save takes the sides alone.
    if (exchange.IsLoading()) {
        int paperId = 0;
        bool landscape = false;
        FindPaperSizeId(KV::CSize(Working.PaperWidth, Working.PaperHeight), paperId, landscape);
        RememberedOrientation = landscape ? 1 : 0;
        SelectItemData(*this, IdPaper, paperId);
        ShowOrientation(*this, IdPortrait, IdLandscape, RememberedOrientation);
    }
    ExchangeMeasurementInRange(exchange, IdWidth, Working.PaperWidth, 0, MinPaperSide, MaxPaperSide);
    ExchangeMeasurementInRange(exchange, IdHeight, Working.PaperHeight, 0, MinPaperSide, MaxPaperSide);
    ExchangeMeasurementInRange(exchange, IdLeftMargin, Working.MarginLeft, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdTopMargin, Working.MarginTop, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdBottomMargin, Working.MarginBottom, 0, MinMargin, MaxMargin);
    ExchangeMeasurementInRange(exchange, IdRightMargin, Working.MarginRight, 0, MinMargin, MaxMargin);
}

void CAppOptionsEmptyFormPage::OnOK()
{
    // If the save fails, Record keeps its old values.
    if (UpdateData(WEX::UDS_Save)) {
        Record->CopyPageValuesFrom(Working);
    }
}

void CAppOptionsEmptyFormPage::OnOrientation(UINT id)
{
    if (Updating > 0) {
        return;
    }
    COptionsUpdateGuard updating(Updating);
    KV_ASSERT(id == IdPortrait || id == IdLandscape);
    const int orientation = id == IdLandscape ? 1 : 0;
    // Clicking the button that is already chosen must not swap the sides again, hence the
    // comparison with the orientation last shown.
    if (orientation == RememberedOrientation) {
        return;
    }
    RememberedOrientation = orientation;
    // Read before the swap and selected again afterwards, as turning a sheet does not change its
    // paper. Texts 210 and 297 become 297 and 210, and the guard keeps the resulting EN_CHANGE
    // messages from OnSizeChanged.
    const int paper = SelectedItemData(*this, IdPaper);
    SwapTexts(*this, IdWidth, IdHeight);
    SelectItemData(*this, IdPaper, paper);
}

void CAppOptionsEmptyFormPage::OnPaperChanged()
{
    if (Updating > 0) {
        return;
    }
    COptionsUpdateGuard updating(Updating);
    const int paper = SelectedItemData(*this, IdPaper);
    // Without a paper that has a size of its own, the typed sides stay as they are.
    if (paper <= 0) {
        return;
    }
    ShowPaperSize(*this, IdWidth, IdHeight, paper, CheckedOrientation(*this, IdPortrait, IdLandscape));
}

void CAppOptionsEmptyFormPage::OnSizeChanged()
{
    if (Updating > 0) {
        return;
    }
    COptionsUpdateGuard updating(Updating);
    // The reverse of OnPaperChanged: the typed sides determine the paper. The checked orientation
    // goes in as the starting value, and the result is shown on the buttons.
    int orientation = CheckedOrientation(*this, IdPortrait, IdLandscape);
    const int paper = PaperOfTypedSize(*this, IdWidth, IdHeight, MinPaperSide, MaxPaperSide, orientation);
    SelectItemData(*this, IdPaper, paper);
    ShowOrientation(*this, IdPortrait, IdLandscape, orientation);
    // A click compares with the orientation shown (see the page properties sheet).
    RememberedOrientation = orientation;
}

void CAppOptionsEmptyFormPage::OnColorStyleChanged()
{
    // The row number itself serves as the style, while DoDataExchange works with the item data, so
    // the two must agree for each line. CB_ERR is negative and changes nothing.
    const int style = static_cast<int>(::SendMessageW(GetDlgItem(IdColorStyle), CB_GETCURSEL, 0, 0));
    if (style < 0) {
        return;
    }
    Working.ColorStyle = style;
    // A new style starts with its own background, a grey value of 0 for style 1 and 1 for the
    // others, and white as the colour, instead of keeping the previous choice.
    Working.BackgroundGray = style == 1 ? 0 : 1;
    Working.BackgroundColor = 0xFFFFFF;
    // Comes before LoadData so that the background choice already suits the new style when the
    // values are shown.
    setUpColorControls(style);
    LoadData();
}

void CAppOptionsEmptyFormPage::OnReset()
{
    // Resets the working copy only; Record still holds the old values until OK.
    Working.ResetToDefaults();
    setUpColorControls(Working.ColorStyle);
    LoadData();
}

void CAppOptionsEmptyFormPage::setUpColorControls(int style)
{
    ApplyColorStyleToChoice(BackgroundChoice, style);
    ::EnableWindow(GetDlgItem(IdBackgroundArea), style != 1);
}

// ----- The sheet ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAppOptionsDialog, WEX::CPropertySheet)
    WEX::OnMessage<&CAppOptionsDialog::OnDestroyMessage>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

CAppOptionsDialog::CAppOptionsDialog(HWND parent, int initialPage)
    : WEX::CPropertySheet(MsgOptionsTitle.UnicodeStr()), RememberedPageIndex(initialPage), parentWindow(parent)
{
    // The order fixes the page indices: 0 view, 1 export, 2 empty form. The pages must be added
    // before the active one is set, because SetActivePageIndex checks the index against the page
    // count.
    AddPage(&viewPage);
    AddPage(&exportPage);
    AddPage(&emptyFormPage);
    SetActivePageIndex(initialPage);
}

CAppOptionsDialog::~CAppOptionsDialog()
{
    // The window goes before the pages it shows: its tabs report their
    // removal to the sheet, which must still have its pages then.
    DestroyWindow();
}

int CAppOptionsDialog::activeIndexOfWindow() const
{
    const WEX::CPropertyPage* active = GetActivePage();
    for (int i = 0; i < GetPageCount(); ++i) {
        // Pages are compared by address. An active page that is not among the sheet's pages is an
        // internal error.
        if (GetPage(i) == active) {
            return i;
        }
    }
    KV_INTERNAL_ERROR();
    return 0;
}

int CAppOptionsDialog::GetActivePageIndex() const
{
    if (GetSafeHwnd() != nullptr) {
        return activeIndexOfWindow();
    }
    // The window library keeps the last active page after the window is gone.
    return GetActivePage() != nullptr ? activeIndexOfWindow() : RememberedPageIndex;
}

void CAppOptionsDialog::SetActivePageIndex(int index)
{
    KV_ASSERT(index >= 0 && index < GetPageCount());
    SetActivePage(index);
}

LRESULT CAppOptionsDialog::OnDestroyMessage(WPARAM, LPARAM)
{
    // Taken before the default handling, while the sheet still has its active page;
    // GetActivePageIndex falls back on it when no page is active any more.
    RememberedPageIndex = activeIndexOfWindow();
    return Default();
}
