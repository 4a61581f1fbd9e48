// The spacing page: scale, character spacing and raising.
#include "Dialogs/FormatSheets/SpacingPropertyPage.h"

#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertiesDialog.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "kv/Errors.h"

#include <cstdlib>

namespace {

// Fills the scale and direction lists, attaches the two amount boxes, and carries scale, spacing
// and raising between a CFormatContext and the controls. A signed value is shown as two controls,
// a direction and a size without sign, which ExchangeSigned splits on loading and joins again on
// saving. Every field works through the context's one UniformMask with a bit of its own. The
// loaded amounts stay in the page from a load to the following save.
const KV::CMessage MsgSpacingNormal("MSG_VM_CHAR_FORMAT_SPACING_DIRECTION_NORMAL");
const KV::CMessage MsgSpacingExpanded("MSG_VM_CHAR_FORMAT_SPACING_DIRECTION_EXPANDED");
const KV::CMessage MsgSpacingCondensed("MSG_VM_CHAR_FORMAT_SPACING_DIRECTION_CONDENSED");
const KV::CMessage MsgPositionNormal("MSG_VM_CHAR_FORMAT_POSITION_DIRECTION_NORMAL");
const KV::CMessage MsgPositionRaised("MSG_VM_CHAR_FORMAT_POSITION_DIRECTION_RAISED");
const KV::CMessage MsgPositionLowered("MSG_VM_CHAR_FORMAT_POSITION_DIRECTION_LOWERED");
const KV::CMessage MsgScalePercent("MSG_VM_FORMAT_PERCENT");

// Each percentage is both the text and the item data of its line, so the context's Scale is
// matched by value and not by position.
constexpr int ScaleEntries[] = {33, 50, 66, 80, 90, 100, 150, 200};
// Amounts in hundredths of a point, shown in points.
constexpr int AmountMaximum = 1000;
constexpr int PointUnit = 5;

// Normal goes in first, at row 0, although its code is 1. UpdateEnabling depends on that row.
void fillDirections(HWND combo, const KV::CMessage& normal, const KV::CMessage& positive,
    const KV::CMessage& negative)
{
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    AddComboItem(combo, normal.UnicodeStr(), SpacingDirectionNormal);
    AddComboItem(combo, positive.UnicodeStr(), SpacingDirectionPositive);
    AddComboItem(combo, negative.UnicodeStr(), SpacingDirectionNegative);
}

} // namespace

KV::CUnicodeString FormatPercentEntry(int percent)
{
    return KV::SubstParam(MsgScalePercent.UnicodeStr(), KV::UnicodeStr(percent));
}

// Both direction lists share OnDirectionChanged, since a new direction can also enable or disable
// an amount box. The scale and the amounts only report the change.
WEX_BEGIN_MESSAGE_MAP(CSpacingPropertyPage, CCharFormatPropertyPage)
    WEX::OnControl<&CSpacingPropertyPage::OnChanged>(CBN_SELCHANGE, IDC_VM_CHAR_SCALE),
    WEX::OnControl<&CSpacingPropertyPage::OnDirectionChanged>(CBN_SELCHANGE, IDC_VM_CHAR_SPACING_DIRECTION),
    WEX::OnControl<&CSpacingPropertyPage::OnDirectionChanged>(CBN_SELCHANGE, IDC_VM_CHAR_POSITION_DIRECTION),
    WEX::OnControl<&CSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_CHAR_SPACING_AMOUNT),
    WEX::OnControl<&CSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_CHAR_RAISING_AMOUNT),
WEX_END_MESSAGE_MAP()

CSpacingPropertyPage::CSpacingPropertyPage(CFormatContext* context)
    : CCharFormatPropertyPage(u"IDD_VM_CHAR_FORMAT_INFO_PROP_SPACING", context),
      spacingEdit(std::make_unique<CMetricEdit>(0, AmountMaximum, 0, PointUnit)),
      raisingEdit(std::make_unique<CMetricEdit>(0, AmountMaximum, 0, PointUnit))
{
}

CSpacingPropertyPage::~CSpacingPropertyPage() = default;

bool CSpacingPropertyPage::OnInitDialog()
{
    KV_ASSERT(spacingEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_CHAR_SPACING_AMOUNT));
    KV_ASSERT(raisingEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_CHAR_RAISING_AMOUNT));
    HWND scale = GetDlgItem(IDC_VM_CHAR_SCALE);
    ::SendMessageW(scale, CB_RESETCONTENT, 0, 0);
    for (int percent : ScaleEntries) {
        AddComboItem(scale, FormatPercentEntry(percent), percent);
    }
    // Both lists use the same three codes and differ only in their texts, which lets
    // ExchangeSigned serve spacing and raising alike.
    fillDirections(GetDlgItem(IDC_VM_CHAR_SPACING_DIRECTION), MsgSpacingNormal, MsgSpacingExpanded,
        MsgSpacingCondensed);
    fillDirections(GetDlgItem(IDC_VM_CHAR_POSITION_DIRECTION), MsgPositionNormal, MsgPositionRaised,
        MsgPositionLowered);
    const bool result = CCharFormatPropertyPage::OnInitDialog();
    // Comes after the base class's initialisation because it reads the directions selected in the
    // lists.
    UpdateEnabling();
    return result;
}

void CSpacingPropertyPage::UpdateEnabling()
{
    const auto chosen = [this](int id) {
        // This is the row and not the item data: 0 is Normal and CB_ERR (-1) is no selection, so
        // both disable the amount box, while rows 1 and 2 enable it.
        const auto selected = static_cast<int>(::SendMessageW(GetDlgItem(id), CB_GETCURSEL, 0, 0));
        return selected > 0;
    };
    ::EnableWindow(GetDlgItem(IDC_VM_CHAR_SPACING_AMOUNT), chosen(IDC_VM_CHAR_SPACING_DIRECTION) ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IDC_VM_CHAR_RAISING_AMOUNT), chosen(IDC_VM_CHAR_POSITION_DIRECTION) ? TRUE : FALSE);
    spacingEdit->UpdateSpinButtons();
    raisingEdit->UpdateSpinButtons();
}

void CSpacingPropertyPage::OnDirectionChanged()
{
    UpdateEnabling();
    ControlChanged();
}

void CSpacingPropertyPage::ExchangeSigned(WEX::CDataExchange& exchange, int directionId, int amountId, int& value,
    int& loaded, CFormatMask& defined, int bit)
{
    // Zero has no sign and maps to Normal, so a stored -150 shows as Negative with 150, and 0 as
    // Normal with 0.
    int direction = value == 0 ? SpacingDirectionNormal : value > 0 ? SpacingDirectionPositive : SpacingDirectionNegative;
    ExchangeMaskedComboData(exchange, directionId, direction, defined, bit);
    int amount = std::abs(value);
    if (exchange.IsLoading()) {
        loaded = amount;
    }
    // The amount is exchanged last: an empty box leaves the field unapplied.
    ExchangeMaskedMeasurement(exchange, amountId, amount, loaded, 0, AmountMaximum, defined, bit, PointUnit);
    if (exchange.IsSaving()) {
        // The codes 0, 1 and 2 turn into the factors 1, 0 and -1: Negative with 150 gives (1 - 2)
        // * 150 = -150, and Normal gives 0 whatever the box holds. Renumbering the codes would
        // break this.
        value = (1 - direction) * amount;
    }
}

void CSpacingPropertyPage::ExchangeWithContext(CFormatContext* values, WEX::CDataExchange& exchange)
{
    KV_ASSERT(values != nullptr);
    CFormatContext& c = *values;
    ExchangeMaskedComboData(exchange, IDC_VM_CHAR_SCALE, c.Scale, c.UniformMask, FB_Scale);
    ExchangeSigned(exchange, IDC_VM_CHAR_SPACING_DIRECTION, IDC_VM_CHAR_SPACING_AMOUNT, c.Spacing, loadedSpacing,
        c.UniformMask, FB_Spacing);
    ExchangeSigned(exchange, IDC_VM_CHAR_POSITION_DIRECTION, IDC_VM_CHAR_RAISING_AMOUNT, c.Raising, loadedRaising,
        c.UniformMask, FB_Raising);
}
