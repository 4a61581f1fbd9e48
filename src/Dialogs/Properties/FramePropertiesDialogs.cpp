// The frame and identifier pages.
#include "Dialogs/Properties/FramePropertiesDialogs.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Form/Blocks/BarcodeGenerator.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"

namespace {

// ValidateIdentifierBarcodeText picks between these two messages. Every kind other than BK_EAN8
// gets the EAN-13 one.
const KV::CMessage MsgInvalidEan13("MSG_VM_INVALID_BARCODE_EAN13_VALUE");
const KV::CMessage MsgInvalidEan8("MSG_VM_INVALID_BARCODE_EAN8_VALUE");

// Frames (kind 7) and groups (kind 14), the blocks with corners.
constexpr std::uint32_t CorneredKinds = 0x40 | 0x4000;
// Serves twice in SuggestCornerRadius: as the answer when the selection shares neither width nor
// height, and as the value that blocks of medium size get.
constexpr int DefaultCornerRadius = 200;
constexpr DWORD CornerToolBarStyle = 0x5600094C;

// Replaces the whole content of the combo. Each entry carries its number as item data, and the
// page reads that number back, not the position in the list, so entries can be reordered without
// changing what is stored.
void fillFramePageCombo(HWND combo, std::initializer_list<std::pair<const char*, int>> items)
{
    KV_ASSERT(combo != nullptr);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const auto& [name, data] : items) {
        AddComboItem(combo, KV::MessageText(name), data);
    }
}

// Returns -1 when nothing is selected, as after CB_SETCURSEL with -1 for a field the selection
// does not share. Callers must test for it before they use the result as a barcode kind.
int framePageSelectedData(HWND combo)
{
    const auto selected = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
    return selected < 0 ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

bool isChecked(HWND button)
{
    return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

} // namespace

// Works from half the smaller side (a) and a fifth of that (b), in whole numbers. Smaller side
// 4000: a = 2000, b = 400, result 400. 1200: a = 600, b = 120, result 200. 300: a = 150, b = 30,
// result 150, so a small block never gets more than half its side. If just one of the two sides is
// shared, the result is 0.
int SuggestCornerRadius(const CFormatContext& context)
{
    const bool width = context.UniformMask.Has(FB_Width);
    const bool height = context.UniformMask.Has(FB_Height);
    if (!width && !height) {
        return DefaultCornerRadius;
    }
    // A side the selection does not share counts -1: no room for a radius.
    const int m = std::min(width ? context.Width : -1, height ? context.Height : -1);
    const int a = m > 0 ? m / 2 : 0;
    const int b = a / 5;
    // Reached from a smaller side of 2000 upwards, where a is 1000 and b is 200; from there the
    // radius grows with the block.
    if (b >= DefaultCornerRadius) {
        return b;
    }
    return a > DefaultCornerRadius ? DefaultCornerRadius : a;
}

// Has a side effect: on a text the generator for this kind rejects, it shows a modal error box
// over owner and returns only after the user has closed it.
bool ValidateIdentifierBarcodeText(int kind, const KV::CUnicodeString& text, HWND owner)
{
    KV::CPtr<CBarcodeGenerator> generator = CreateBarcodeGenerator(kind);
    if (generator->IsValidText(text)) {
        return true;
    }
    const KV::CMessage& message = kind == BK_EAN8 ? MsgInvalidEan8 : MsgInvalidEan13;
    ::MessageBoxW(owner, message.UnicodeStr().Ptr(), WEX::WexGetAppTitle().Ptr(), MB_OK | MB_ICONERROR);
    return false;
}

// ----- Frame page -----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFramePropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_LINE_STYLE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_LINE_COLOR),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_FRAME_LIST),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_LINE_COLOR_BUTTON),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_LINE_WIDTH),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_CORNER_RADIUS),
    WEX::OnCommandRange<&CFramePropertiesDialog::OnCornerStyle>(ID_CORNER_STYLE_NORMAL, ID_CORNER_STYLE_INNER_RADIUS),
    WEX::OnUpdateCommandUIRange<&CFramePropertiesDialog::OnUpdateCornerStyle>(ID_CORNER_STYLE_NORMAL,
        ID_CORNER_STYLE_INNER_RADIUS),
WEX_END_MESSAGE_MAP()

CFramePropertiesDialog::CFramePropertiesDialog(bool readOnly) : CPropertiesDialog(u"IDD_VM_PROP_FRAME", readOnly)
{
    // The limits 10 to 250 here and 0 to 1000 below are repeated in ExchangeWithContext; change
    // both places together.
    LineWidthEdit = std::make_unique<CMetricEdit>(10, 250, 1, 0);
    RadiusEdit = std::make_unique<CMetricEdit>(0, 1000, 1, 0);
}

CFramePropertiesDialog::~CFramePropertiesDialog()
{
    // Has to happen in this destructor: once its body ends, the edits, the colour choice and the
    // tool bar are destroyed, and the base destructor runs only after that.
    DestroyPage();
}

bool CFramePropertiesDialog::OnInitDialog()
{
    LineColorChoice.Attach(*this, IDC_VM_PROP_LINE_COLOR, IDC_VM_PROP_LINE_COLOR_BUTTON);
    // The attaching itself is the asserted expression, here and for the tool bar below, so
    // KV_ASSERT must evaluate its argument in every build.
    KV_ASSERT(LineWidthEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_PROP_LINE_WIDTH));
    KV_ASSERT(RadiusEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_PROP_CORNER_RADIUS));
    // The tool bar takes the place of its placeholder.
    HWND placeholder = GetDlgItem(IDC_VM_PROP_CORNER_TOOLBAR);
    KV_ASSERT(placeholder != nullptr);
    // The rectangle must be taken before the placeholder is destroyed. GetWindowRect gives screen
    // coordinates, while MoveWindow on a child expects the client coordinates of its parent, hence
    // the mapping of both corner points.
    RECT place{};
    ::GetWindowRect(placeholder, &place);
    ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
    ::DestroyWindow(placeholder);
    KV_ASSERT(CornerToolBar.CreateFromResource(GetSafeHwnd(), IDC_VM_PROP_CORNER_TOOLBAR, CornerToolBarStyle));
    ::SetWindowLongW(CornerToolBar.GetSafeHwnd(), GWL_ID, IDC_VM_PROP_CORNER_TOOLBAR);
    CornerToolBar.LoadImages(IDB_VM_PROP_CORNER_TOOLBAR, 0, 0);
    CornerToolBar.SetNotifyTarget(GetSafeHwnd());
    ::MoveWindow(CornerToolBar.GetSafeHwnd(), place.left, place.top, place.right - place.left,
        place.bottom - place.top, TRUE);
    fillFramePageCombo(GetDlgItem(IDC_VM_PROP_LINE_STYLE),
        {{"MSG_VM_LINE_STYLE_SOLID", 0}, {"MSG_VM_LINE_STYLE_DASH", 1}, {"MSG_VM_LINE_STYLE_DOT", 2},
            {"MSG_VM_LINE_STYLE_NONE", 3}});
    DisableWhenReadOnly();
    // The base comes last, so that whatever it starts finds the edits attached, the tool bar in
    // place and the style combo filled.
    return CPropertiesDialog::OnInitDialog();
}

// Only takes controls away and never gives them back, so it must follow any step that enables
// them. The corner controls are not listed because RadiusApplies is already false on a read-only
// page.
void CFramePropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_LINE_WIDTH), EM_SETREADONLY, TRUE, 0);
        EnableControls({IDC_VM_PROP_LINE_STYLE, IDC_VM_PROP_LINE_COLOR, IDC_VM_PROP_LINE_COLOR_BUTTON}, false);
        LineWidthEdit->UpdateSpinButtons();
    }
}

// True when the selection is not empty and holds no kind outside CorneredKinds. For BlockKinds
// 0x40 nothing is left after masking, so a radius applies; for 0x41 the bit 0x01 remains and it
// does not. A missing context is answered with false, so the update handlers may ask before one is
// set.
bool CFramePropertiesDialog::RadiusApplies() const
{
    const CFormatContext* context = GetContext();
    return context != nullptr && !IsReadOnly() && context->BlockKinds != 0
        && (context->BlockKinds & ~CorneredKinds) == 0;
}

void CFramePropertiesDialog::EnableRadiusControls(bool enable)
{
    EnableControls({IDC_VM_PROP_CORNER_RADIUS, IDC_VM_PROP_CORNER_RADIUS_LABEL, IDC_VM_PROP_CORNER_RADIUS_UNIT,
                       IDC_VM_PROP_CORNER_TOOLBAR},
        enable);
    RadiusEdit->UpdateSpinButtons();
}

void CFramePropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // The colours must be in the combo before LoadFromContext, which can only select an entry that
    // exists.
    LineColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.LineAllowed));
    LineColorChoice.GetCombo().Fill();
    EnableControls({IDC_VM_PROP_LINE_WIDTH}, !IsReadOnly() && context.PresentMask.Has(FB_LineWidth));
    LineWidthEdit->UpdateSpinButtons();
    // Decides by block kind alone. DoUpdateUI at the end then narrows the radius box to styles
    // other than 0, while the tool bar stays usable so that such a style can be chosen. It must
    // follow the load, which refreshes CornerStyle.
    EnableRadiusControls(RadiusApplies());
    LineColorChoice.SetMode(GetSelectionColorMode(context));
    DisableWhenReadOnly();
    LoadFromContext();
    DoUpdateUI();
}

void CFramePropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    if (exchange.IsLoading()) {
        CornerStyle = context.CornerStyle;
        // A click counts only for the selection it was made on. If the flag survived a load, the
        // next save would force the style onto a new selection whose frames differ.
        CornerStyleChosen = false;
    }
    // The combo works on a copy; the context receives it only in the saving pass, so a validating
    // pass leaves the context's line style as it was.
    int lineStyle = context.LineStyle;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_LINE_STYLE, lineStyle, context.UniformMask, FB_LineStyle);
    LineColorChoice.ExchangeMaskedEntry(exchange, context.LineGray, context.UniformMask, FB_LineGray);
    LineColorChoice.ExchangeMaskedRgb(exchange, context.LineRgb, context.UniformMask, FB_LineRgb);
    if (exchange.IsSaving()) {
        context.LineStyle = lineStyle;
        context.CornerStyle = CornerStyle;
        // A style the user chose reaches every selected frame, also when
        // their styles differed before (the apply writes defined fields only).
        if (CornerStyleChosen && context.PresentMask.Has(FB_CornerStyle)) {
            context.UniformMask.Include(FB_CornerStyle);
        }
    }
    ExchangeOptionalMaskedMeasurement(exchange, IDC_VM_PROP_LINE_WIDTH, context.LineWidth, 10, 250,
        context.UniformMask, FB_LineWidth);
    ExchangeOptionalMaskedMeasurement(exchange, IDC_VM_PROP_CORNER_RADIUS, context.CornerRadius, 0, 1000,
        context.UniformMask, FB_CornerRadius);
}

void CFramePropertiesDialog::DoUpdateUI()
{
    CPropertiesDialog::DoUpdateUI();
    const bool radius = RadiusApplies() && CornerStyle != 0;
    EnableControls({IDC_VM_PROP_CORNER_RADIUS}, radius);
    // The window checks allow a call before OnInitDialog has attached the edit and created the
    // tool bar.
    if (RadiusEdit->GetSafeHwnd() != nullptr) {
        RadiusEdit->UpdateSpinButtons();
    }
    if (CornerToolBar.GetSafeHwnd() != nullptr) {
        CornerToolBar.UpdateButtons(*this);
    }
}

// The order matters: SuggestRadius looks at the new CornerStyle, Apply then takes the radius from
// the box, and DoUpdateUI finally adjusts the box and the buttons to the style.
void CFramePropertiesDialog::OnCornerStyle(UINT command)
{
    // The command identifiers must stay consecutive and in the order of the style values:
    // ID_CORNER_STYLE_NORMAL + 2 becomes style 2. OnUpdateCornerStyle relies on the same offset.
    CornerStyle = static_cast<int>(command) - ID_CORNER_STYLE_NORMAL;
    CornerStyleChosen = true;
    SuggestRadius();
    Apply();
    DoUpdateUI();
}

void CFramePropertiesDialog::OnUpdateCornerStyle(WEX::CCmdUI* ui)
{
    const bool enabled = RadiusApplies();
    ui->Enable(enabled);
    ui->SetCheck(enabled && CornerStyle == static_cast<int>(ui->GetId()) - ID_CORNER_STYLE_NORMAL ? 1 : 0);
}

// Style 0 always writes radius 0. For other styles a positive radius already in the box is kept,
// so switching between rounded styles does not lose the user's value; a 0 or a text that cannot be
// parsed is replaced by the suggestion.
void CFramePropertiesDialog::SuggestRadius()
{
    if (!RadiusApplies()) {
        return;
    }
    if (CornerStyle == 0) {
        SetMeasurementText(*this, IDC_VM_PROP_CORNER_RADIUS, 0, 1, 0);
        return;
    }
    int shown = 0;
    if (ParseMeasurementText(*this, IDC_VM_PROP_CORNER_RADIUS, shown) && shown > 0) {
        return;
    }
    SetMeasurementText(*this, IDC_VM_PROP_CORNER_RADIUS, SuggestCornerRadius(RequireContext()), 1, 0);
}

// ----- Identifier page ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CIdentifierPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CIdentifierPropertiesDialog::OnContentChanged>(CBN_SELCHANGE, IDC_VM_PROP_ID_CONTENT),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_ID_ORIENTATION),
    WEX::OnControl<&CIdentifierPropertiesDialog::OnBarcodeTypeChanged>(CBN_SELCHANGE, IDC_VM_PROP_ID_BARCODE_TYPE),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_ID_TEXT),
    WEX::OnCommand<&CIdentifierPropertiesDialog::OnSourceChanged>(IDC_VM_PROP_ID_SOURCE_FORM),
    WEX::OnCommand<&CIdentifierPropertiesDialog::OnSourceChanged>(IDC_VM_PROP_ID_SOURCE_PAGE),
    WEX::OnCommand<&CIdentifierPropertiesDialog::OnSourceChanged>(IDC_VM_PROP_ID_SOURCE_CUSTOM),
WEX_END_MESSAGE_MAP()

CIdentifierPropertiesDialog::CIdentifierPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_IDENTIFY", readOnly)
{
}

CIdentifierPropertiesDialog::~CIdentifierPropertiesDialog()
{
    DestroyPage();
}

void CIdentifierPropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_ID_CONTENT, IDC_VM_PROP_ID_ORIENTATION, IDC_VM_PROP_ID_BARCODE_TYPE,
                           IDC_VM_PROP_ID_SOURCE_FORM, IDC_VM_PROP_ID_SOURCE_PAGE, IDC_VM_PROP_ID_SOURCE_CUSTOM,
                           IDC_VM_PROP_ID_TEXT},
            false);
    }
}

bool CIdentifierPropertiesDialog::OnInitDialog()
{
    fillFramePageCombo(GetDlgItem(IDC_VM_PROP_ID_CONTENT),
        {{"MSG_VM_IDBLOCK_BARCODE_WITHOUT_TEXT", 0}, {"MSG_VM_IDBLOCK_BARCODE_WITH_TEXT", 1},
            {"MSG_VM_IDBLOCK_TEXT_ONLY", 2}});
    fillFramePageCombo(GetDlgItem(IDC_VM_PROP_ID_ORIENTATION),
        {{"MSG_VM_IDBLOCK_ORIENT_LEFT_TO_RIGHT", 0}, {"MSG_VM_IDBLOCK_ORIENT_DOWN_TO_UP", 1}});
    // The identifier block encodes EAN-13 and EAN-8 only.
    fillFramePageCombo(GetDlgItem(IDC_VM_PROP_ID_BARCODE_TYPE),
        {{"MSG_VM_BARCODE_TYPE_EAN13", BK_EAN13}, {"MSG_VM_BARCODE_TYPE_EAN8", BK_EAN8}});
    DisableWhenReadOnly();
    return CPropertiesDialog::OnInitDialog();
}

void CIdentifierPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // Value source 2 is the custom text. A selection with mixed sources does not count as custom,
    // so both the barcode type and the text stay disabled for it.
    const bool customSource = context.UniformMask.Has(FB_ValueType) && context.ValueType == 2;
    EnableControls({IDC_VM_PROP_ID_BARCODE_TYPE}, customSource);
    EnableControls({IDC_VM_PROP_ID_TEXT}, customSource
            && !(context.UniformMask.Has(FB_IdentifierType) && context.IdentifierType == 2)
            && context.UniformMask.Has(FB_IdentifierBarcodeType));
    EnableControls({IDC_VM_PROP_ID_SOURCE_CUSTOM},
        context.UniformMask.Has(FB_IdentifierType) && context.IdentifierType != 2);
    // Must come after the enabling above, which does not look at the read-only state.
    DisableWhenReadOnly();
    // Combos and source buttons are emptied before the load, so a field the selection does not
    // share cannot go on showing the value of the previous selection.
    for (int id : {IDC_VM_PROP_ID_CONTENT, IDC_VM_PROP_ID_ORIENTATION, IDC_VM_PROP_ID_BARCODE_TYPE}) {
        ::SendMessageW(GetDlgItem(id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    for (int id : {IDC_VM_PROP_ID_SOURCE_FORM, IDC_VM_PROP_ID_SOURCE_PAGE, IDC_VM_PROP_ID_SOURCE_CUSTOM}) {
        ::SendMessageW(GetDlgItem(id), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    LoadFromContext();
}

void CIdentifierPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    int content = context.IdentifierType;
    int orientation = context.IdentifierOrientation;
    int barcode = context.IdentifierBarcodeType;
    int source = context.ValueType;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ID_CONTENT, content, context.UniformMask, FB_IdentifierType);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ID_ORIENTATION, orientation, context.UniformMask,
        FB_IdentifierOrientation);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ID_BARCODE_TYPE, barcode, context.UniformMask,
        FB_IdentifierBarcodeType);
    ExchangeIdentifierValueSource(exchange, source, context.UniformMask);
    std::function<bool(const KV::CUnicodeString&)> validator;
    HWND text = GetDlgItem(IDC_VM_PROP_ID_TEXT);
    // Read from the combo because the context still holds the old barcode type until the saving
    // branch below.
    const int kind = framePageSelectedData(GetDlgItem(IDC_VM_PROP_ID_BARCODE_TYPE));
    // The validator stays empty unless a barcode type is chosen and the text box can be edited.
    // Otherwise the user could be stopped by an error in a text that is disabled and cannot be
    // corrected.
    if (exchange.IsValidating() && kind >= 0 && ::IsWindowEnabled(text) != FALSE && !IsReadOnly()) {
        HWND owner = GetSafeHwnd();
        validator = [kind, owner](const KV::CUnicodeString& value) {
            return ValidateIdentifierBarcodeText(kind, value, owner);
        };
    }
    if (exchange.IsSaving()) {
        context.IdentifierType = content;
        context.IdentifierOrientation = orientation;
        context.IdentifierBarcodeType = barcode;
        context.ValueType = source;
    }
    ExchangeIdentifierText(exchange, context.IdentifierText, validator, context.UniformMask);
}

// Apply is virtual, so the message map entries that name CPropertiesDialog::Apply arrive here as
// well. After each apply the text box follows the custom source button, which overrides what the
// handlers below set for it.
void CIdentifierPropertiesDialog::Apply()
{
    CPropertiesDialog::Apply();
    if (!IsReadOnly()) {
        EnableControls({IDC_VM_PROP_ID_TEXT}, isChecked(GetDlgItem(IDC_VM_PROP_ID_SOURCE_CUSTOM)));
    }
}

void CIdentifierPropertiesDialog::OnContentChanged()
{
    const bool textOnly = framePageSelectedData(GetDlgItem(IDC_VM_PROP_ID_CONTENT)) == 2;
    EnableControls({IDC_VM_PROP_ID_SOURCE_CUSTOM, IDC_VM_PROP_ID_TEXT}, !textOnly);
    // Text-only content cannot keep the custom source, so the page source takes over with EAN-13.
    // BM_SETCHECK neither clears the other radio buttons nor sends a click, so all three are set
    // by hand and OnSourceChanged does not run.
    if (textOnly && isChecked(GetDlgItem(IDC_VM_PROP_ID_SOURCE_CUSTOM))) {
        CFormatContext& context = RequireContext();
        if (context.IdentifierBarcodeType != BK_EAN13) {
            context.IdentifierBarcodeType = BK_EAN13;
            SelectComboItemByData(BK_EAN13, GetDlgItem(IDC_VM_PROP_ID_BARCODE_TYPE));
        }
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_PAGE), BM_SETCHECK, BST_CHECKED, 0);
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_FORM), BM_SETCHECK, BST_UNCHECKED, 0);
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_CUSTOM), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    Apply();
}

void CIdentifierPropertiesDialog::OnSourceChanged()
{
    const bool custom = isChecked(GetDlgItem(IDC_VM_PROP_ID_SOURCE_CUSTOM));
    if (!IsReadOnly()) {
        // Done before Apply, because the validation in ExchangeWithContext skips a disabled text
        // box: after leaving the custom source, an invalid leftover text raises no error.
        EnableControls({IDC_VM_PROP_ID_TEXT, IDC_VM_PROP_ID_BARCODE_TYPE}, custom);
    }
    // Form and page sources go with EAN-13 only; the context and the combo are both reset so that
    // they agree when Apply runs.
    if (!custom) {
        RequireContext().IdentifierBarcodeType = BK_EAN13;
        SelectComboItemByData(BK_EAN13, GetDlgItem(IDC_VM_PROP_ID_BARCODE_TYPE));
    }
    Apply();
}

// The counterpart of the rule in OnSourceChanged: EAN-8 needs the custom source, so choosing it
// switches the source over. No choice (-1) is treated alike, while EAN-13 leaves the source as it
// is. The closing Apply then enables the text box.
void CIdentifierPropertiesDialog::OnBarcodeTypeChanged()
{
    const int kind = framePageSelectedData(GetDlgItem(IDC_VM_PROP_ID_BARCODE_TYPE));
    if (kind < 0 || kind == BK_EAN8) {
        RequireContext().ValueType = 2;
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_PAGE), BM_SETCHECK, BST_UNCHECKED, 0);
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_FORM), BM_SETCHECK, BST_UNCHECKED, 0);
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_ID_SOURCE_CUSTOM), BM_SETCHECK, BST_CHECKED, 0);
    }
    Apply();
}
