// The general and anchor style pages.
#include "Dialogs/Properties/GeneralPropertiesDialog.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Form/Block.h"
#include "Form/Layout.h"
#include "Frame/SettingsShell.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "kv/Errors.h"

namespace {

// Connects two pages of controls to the formatting context: position and size of the selected
// blocks, and shape, size and line width of anchors. A reload first copies the context's exact
// lengths into the Loaded members, then fills the controls. When focus leaves an edit or the
// anchor shape changes, Apply is called; the exchange hands the remembered lengths to
// ExchangeMaskedMeasurement, so rounding in an edit does not alter an untouched length. The metric
// edits are created in the constructors and attached in OnInitDialog, which has to come before any
// reload. Which controls are enabled or visible is worked out again after each load.
constexpr int MetricUnit = 0;
constexpr int EditDecimals = 1;
constexpr int AnchorSizeMinimum = 400;
constexpr int AnchorSizeMaximum = 800;
constexpr int AnchorLineMinimum = 30;
constexpr int AnchorLineMaximum = 100;

// Each row holds one bit, and the rows are compared whole, so the order of the rows does not
// matter.
const struct {
    std::uint32_t kinds;
    const char* name;
} BlockKindNames[] = {{0x1, "MSG_KF_BT_TEXT"}, {0x2, "MSG_KF_BT_CHECKMARK"}, {0x4, "MSG_KF_BT_ANCHOR"},
    {0x8, "MSG_KF_BT_BLOCKSGROUP"}, {0x10, "MSG_KF_BT_ENTRYFIELD"}, {0x20, "MSG_KF_BT_BARCODE"},
    {0x40, "MSG_KF_BT_FRAME"}, {0x80, "MSG_KF_BT_LINE"}, {0x100, "MSG_KF_BT_PICTURE"},
    {0x200, "MSG_VM_BT_IDENTIFIER"}, {0x400, "MSG_VM_BT_DATEFIELD"}, {0x800, "MSG_VM_BT_NUMERICFIELD"},
    {0x1000, "MSG_VM_BT_TABLEFIELD"}, {0x4000, "MSG_VM_BT_GROUPFIELD"}};

// A read-only edit still lets the user select and copy its text, which a disabled one does not. A
// control absent from the dialog is skipped.
void setReadOnlyText(WEX::CWindow& page, int id, const KV::CUnicodeString& text)
{
    if (HWND edit = page.GetDlgItem(id)) {
        ::SetWindowTextW(edit, text.Ptr());
        ::SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    }
}

// Works only once the page has its window, so the pages call it from OnInitDialog and not from
// their constructors.
void attachMetricEdit(const std::unique_ptr<CMetricEdit>& edit, WEX::CWindow& page, int id)
{
    KV_ASSERT(edit != nullptr && edit->AttachToDlgItem(page.GetSafeHwnd(), static_cast<UINT>(id)));
}

} // namespace

const char* BlockKindNameIdentifier(std::uint32_t kinds)
{
    for (const auto& entry : BlockKindNames) {
        // Equality, not a bit test: text and checkmark blocks together give 0x3, which equals no
        // row, so the caller gets null and shows no kind name.
        if (entry.kinds == kinds) {
            return entry.name;
        }
    }
    return nullptr;
}

// ----- General page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CGeneralPropertiesDialog, CPropertiesDialog)
    WEX::OnControlRange<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_TOP, IDC_VM_PROP_HEIGHT),
WEX_END_MESSAGE_MAP()

CGeneralPropertiesDialog::CGeneralPropertiesDialog(ILayout* layout, bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_GENERAL", readOnly), Layout(layout)
{
    KV_ASSERT(Layout != nullptr);
    // The edits have no window yet; until OnInitDialog attaches them, UpdateEnabledStates has to
    // test their handles.
    TopEdit = std::make_unique<CMetricEdit>();
    LeftEdit = std::make_unique<CMetricEdit>();
    WidthEdit = std::make_unique<CMetricEdit>();
    HeightEdit = std::make_unique<CMetricEdit>();
}

CGeneralPropertiesDialog::~CGeneralPropertiesDialog()
{
    // Called here and not left to the base: the metric edits are destroyed right after this body,
    // so the page has to go while they still exist.
    DestroyPage();
}

int CGeneralPropertiesDialog::PageWidth() const
{
    // Asked of the layout at every call, so the exchange checks against the current page size,
    // while the ranges of the edits are set once in OnInitDialog.
    return Layout->DotsToMetric(Layout->GetSize().cx);
}

int CGeneralPropertiesDialog::PageHeight() const
{
    return Layout->DotsToMetric(Layout->GetSize().cy);
}

bool CGeneralPropertiesDialog::OnInitDialog()
{
    attachMetricEdit(TopEdit, *this, IDC_VM_PROP_TOP);
    attachMetricEdit(LeftEdit, *this, IDC_VM_PROP_LEFT);
    attachMetricEdit(HeightEdit, *this, IDC_VM_PROP_HEIGHT);
    attachMetricEdit(WidthEdit, *this, IDC_VM_PROP_WIDTH);
    // Vertical lengths are bounded by the page height and horizontal ones by its width, the same
    // limits that ExchangeWithContext checks.
    HeightEdit->SetRange(0, PageHeight(), EditDecimals, MetricUnit);
    TopEdit->SetRange(0, PageHeight(), EditDecimals, MetricUnit);
    WidthEdit->SetRange(0, PageWidth(), EditDecimals, MetricUnit);
    LeftEdit->SetRange(0, PageWidth(), EditDecimals, MetricUnit);
    // There may be no context yet, in which case this disables position and size;
    // ReloadFromContext calls it again with the real selection.
    UpdateEnabledStates();
    return CPropertiesDialog::OnInitDialog();
}

void CGeneralPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // Saves compare with these copies and not with the context, which an earlier save may have
    // changed. A top of 1234 shows as 12.3; after 15 has been saved, typing 12.3 again brings back
    // 1234, provided no reload came between.
    LoadedTop = context.Top;
    LoadedLeft = context.Left;
    LoadedHeight = context.Height;
    LoadedWidth = context.Width;
    const char* kindName = BlockKindNameIdentifier(context.BlockKinds);
    KV::CUnicodeString shownKind = kindName == nullptr ? KV::CUnicodeString() : KV::MessageText(kindName);
    // Blocks of one kind that all go by another name (tables made as
    // checkmark groups) are called by it, as the Insert menu calls them.
    if (kindName != nullptr && !context.Blocks.IsEmpty()) {
        const KV::CUnicodeString own = GetBlockDisplayName(context.Blocks[0].Ptr());
        bool shared = true;
        // Stops at the first block whose name differs; a single block trivially agrees with
        // itself.
        for (int i = 1; i < context.Blocks.Size() && shared; ++i) {
            shared = GetBlockDisplayName(context.Blocks[i].Ptr()) == own;
        }
        // An empty shared name would blank the field, so the kind name stays.
        if (shared && !own.IsEmpty()) {
            shownKind = own;
        }
    }
    setReadOnlyText(*this, IDC_VM_PROP_KIND_NAME, shownKind);
    // An identifier belongs to one block, so a selection of several shows an empty field.
    setReadOnlyText(*this, IDC_VM_PROP_BLOCK_ID,
        context.Blocks.Size() == 1 ? context.Blocks[0]->GetIdText() : KV::CUnicodeString());
    LoadFromContext();
    // The new selection may lie in a table or have another resizability than the last one, so the
    // states are worked out again.
    UpdateEnabledStates();
}

void CGeneralPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // A refused entry ends the exchange, so with several bad lengths the first in this order is
    // the one reported.
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_LEFT, context.Left, LoadedLeft, 0, PageWidth(),
        context.UniformMask, FB_Left, MetricUnit);
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_WIDTH, context.Width, LoadedWidth, 0, PageWidth(),
        context.UniformMask, FB_Width, MetricUnit);
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_TOP, context.Top, LoadedTop, 0, PageHeight(),
        context.UniformMask, FB_Top, MetricUnit);
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_HEIGHT, context.Height, LoadedHeight, 0, PageHeight(),
        context.UniformMask, FB_Height, MetricUnit);
}

void CGeneralPropertiesDialog::UpdateEnabledStates()
{
    const CFormatContext* context = GetContext();
    const bool freeSize = GetShellSettings()->EntrySizeFree;
    const bool position = context != nullptr && context->NotInTable;
    // The free-size switch overrides the resizability of the blocks but not the table rule: in a
    // table both sizes stay disabled even with the switch on.
    const bool height = position && (freeSize || context->CanChangeHeight);
    const bool width = position && (freeSize || context->CanChangeWidth);
    EnableControls({IDC_VM_PROP_TOP, IDC_VM_PROP_LEFT, IDC_VM_PROP_TOP_LABEL, IDC_VM_PROP_LEFT_LABEL}, position);
    EnableControls({IDC_VM_PROP_HEIGHT, IDC_VM_PROP_HEIGHT_LABEL}, height);
    EnableControls({IDC_VM_PROP_WIDTH, IDC_VM_PROP_WIDTH_LABEL}, width);
    // Runs after the edits were enabled or disabled, so that the spin buttons are updated to the
    // new state; edits not yet attached are skipped.
    for (CMetricEdit* edit : {TopEdit.get(), LeftEdit.get(), HeightEdit.get(), WidthEdit.get()}) {
        if (edit->GetSafeHwnd() != nullptr) {
            edit->UpdateSpinButtons();
        }
    }
    // Comes last because it overrides whatever the selection allowed above, and so has to update
    // the spin buttons a second time.
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_TOP, IDC_VM_PROP_LEFT, IDC_VM_PROP_HEIGHT, IDC_VM_PROP_WIDTH,
                           IDC_VM_PROP_LEFT_LABEL, IDC_VM_PROP_TOP_LABEL, IDC_VM_PROP_WIDTH_LABEL,
                           IDC_VM_PROP_HEIGHT_LABEL},
            false);
        for (CMetricEdit* edit : {TopEdit.get(), LeftEdit.get(), HeightEdit.get(), WidthEdit.get()}) {
            if (edit->GetSafeHwnd() != nullptr) {
                edit->UpdateSpinButtons();
            }
        }
    }
}

// ----- Anchor style page ----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAnchorStylePropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CAnchorStylePropertiesDialog::OnShapeChanged>(CBN_SELCHANGE, IDC_VM_PROP_ANCHOR_TYPE),
    WEX::OnControlRange<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_ANCHOR_SIZE,
        IDC_VM_PROP_ANCHOR_LINE_WIDTH),
WEX_END_MESSAGE_MAP()

CAnchorStylePropertiesDialog::CAnchorStylePropertiesDialog(ILayout* layout)
    : CPropertiesDialog(u"IDD_VM_PROP_ANCHOR_STYLE", layout != nullptr && layout->IsLocked())
{
    // The base is constructed before this check runs, which is why the initializer tests the
    // pointer itself before asking for the lock.
    KV_ASSERT(layout != nullptr);
    // These limits are constants, so they are given at construction; those of the general page
    // depend on the page size and are set later.
    SizeEdit = std::make_unique<CMetricEdit>(AnchorSizeMinimum, AnchorSizeMaximum, EditDecimals, MetricUnit);
    LineWidthEdit = std::make_unique<CMetricEdit>(AnchorLineMinimum, AnchorLineMaximum, EditDecimals, MetricUnit);
}

CAnchorStylePropertiesDialog::~CAnchorStylePropertiesDialog()
{
    DestroyPage();
}

bool CAnchorStylePropertiesDialog::OnInitDialog()
{
    HWND shape = GetDlgItem(IDC_VM_PROP_ANCHOR_TYPE);
    ::SendMessageW(shape, CB_RESETCONTENT, 0, 0);
    // The item data 0 and 1 are the values of AnchorType itself: the exchange selects and saves by
    // them, and UpdateLineWidthVisibility tests for 1.
    AddComboItem(shape, KV::MessageText("MSG_VM_ANCHOR_TYPE_BLACKSQUARE"), 0);
    AddComboItem(shape, KV::MessageText("MSG_VM_ANCHOR_TYPE_CORNER"), 1);
    attachMetricEdit(SizeEdit, *this, IDC_VM_PROP_ANCHOR_SIZE);
    attachMetricEdit(LineWidthEdit, *this, IDC_VM_PROP_ANCHOR_LINE_WIDTH);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_ANCHOR_TYPE, IDC_VM_PROP_ANCHOR_SIZE, IDC_VM_PROP_ANCHOR_LINE_WIDTH_LABEL,
                           IDC_VM_PROP_ANCHOR_LINE_WIDTH},
            false);
        SizeEdit->UpdateSpinButtons();
        LineWidthEdit->UpdateSpinButtons();
    }
    return CPropertiesDialog::OnInitDialog();
}

void CAnchorStylePropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    LoadedSize = context.AnchorSize;
    LoadedLineWidth = context.AnchorLineWidth;
    LoadFromContext();
    // Has to follow the load, because it reads the shape from the combo's selection and not from
    // the context.
    UpdateLineWidthVisibility();
}

void CAnchorStylePropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // Works on a copy, so only a save writes the context. Without a selection the copy still holds
    // the old shape, and writing it back changes nothing.
    int shape = context.AnchorType;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ANCHOR_TYPE, shape, context.UniformMask, FB_AnchorType);
    if (exchange.IsSaving()) {
        context.AnchorType = shape;
    }
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_ANCHOR_SIZE, context.AnchorSize, LoadedSize, AnchorSizeMinimum,
        AnchorSizeMaximum, context.UniformMask, FB_AnchorSize, MetricUnit);
    // Takes part even while the edit is hidden, so the line width keeps its value when the shape
    // is switched to the black square and back.
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_ANCHOR_LINE_WIDTH, context.AnchorLineWidth, LoadedLineWidth,
        AnchorLineMinimum, AnchorLineMaximum, context.UniformMask, FB_AnchorLineWidth, MetricUnit);
}

void CAnchorStylePropertiesDialog::UpdateLineWidthVisibility()
{
    HWND shape = GetDlgItem(IDC_VM_PROP_ANCHOR_TYPE);
    const auto selected = static_cast<int>(::SendMessageW(shape, CB_GETCURSEL, 0, 0));
    // Without a selection CB_GETCURSEL gives -1, which counts as not a corner and hides the line
    // width.
    const bool corner = selected >= 0 && ::SendMessageW(shape, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) == 1;
    LineWidthEdit->Show(corner ? SW_SHOW : SW_HIDE);
    if (HWND label = GetDlgItem(IDC_VM_PROP_ANCHOR_LINE_WIDTH_LABEL)) {
        ::ShowWindow(label, corner ? SW_SHOW : SW_HIDE);
    }
}

void CAnchorStylePropertiesDialog::OnShapeChanged()
{
    // Needs only the combo's selection, so it does not have to wait for Apply to save the shape.
    UpdateLineWidthVisibility();
    Apply();
}
