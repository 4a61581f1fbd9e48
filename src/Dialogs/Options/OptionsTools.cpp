// What the page properties sheet and the options sheet share.
#include "Dialogs/Options/OptionsTools.h"

#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Form/GreyScalePalette.h"
#include "Shared/FontCombo.h"
#include "Shared/PaperSize.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

const KV::CMessage MsgInvalidValue("MSG_WEX_INVALID_VALUE");

// The position in the array is the style code ColorStyleName looks up, so the entries must keep
// the order of the codes and match ColorStyleCount.
const char* const ColorStyleNames[] = {"MSG_VM_FORMSTYLE_DROPOUT", "MSG_VM_FORMSTYLE_BLACK_WHITE",
    "MSG_VM_FORMSTYLE_ORANGE", "MSG_VM_FORMSTYLE_RED", "MSG_VM_FORMSTYLE_GREEN", "MSG_VM_FORMSTYLE_COLOR"};
const char* const BackgroundAreaNames[] = {
    "MSG_VM_BACKGROUNDFILLED_AREA_WHOLEPAGE", "MSG_VM_BACKGROUNDFILLED_AREA_INSIDEMARGINS"};

// The dropout colour sets of the background: white alone, white and light grey.
constexpr int WhiteOnlySet = 4;
constexpr int WhiteAndLightSet = 2;

// The data goes to the line CB_ADDSTRING reports, so text and value stay together wherever the
// combo inserts the text.
void addItem(HWND combo, const KV::CUnicodeString& text, int data)
{
    const LRESULT index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Ptr()));
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

} // namespace

long long ParseDecimalPrefix(const KV::CUnicodeString& text)
{
    // Capping after each digit keeps the arithmetic within long long: the largest intermediate
    // value is 10^12 * 10 + 9. A very long number therefore ends as 10^12 instead of wrapping
    // round, and callers see it as too large.
    constexpr long long Limit = 1000000000000LL;
    const char16_t* p = text.Ptr();
    while (*p == u' ' || *p == u'\t') {
        ++p;
    }
    bool negative = false;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    long long value = 0;
    // Stops at the first character that is no digit: "  -12 mm" gives -12, while "abc" and a lone
    // "-" give 0.
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = std::min(Limit, value * 10 + (*p - u'0'));
    }
    return negative ? -value : value;
}

void FillPaperCombo(WEX::CWindow& dialog, int comboId)
{
    const HWND combo = dialog.GetDlgItem(comboId);
    KV_ASSERT(combo != nullptr);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // SelectItemData and SelectedItemData find papers by this id and not by line, so the order
    // here matters to the display alone.
    for (const int id : {1, 2, 3, 4, 5, 0}) {
        addItem(combo, GetPaperSizeName(id), id);
    }
}

KV::CUnicodeString ColorStyleName(int style)
{
    KV_ASSERT(style >= 0 && style < ColorStyleCount);
    return KV::MessageText(ColorStyleNames[style]);
}

void FillColorStyleCombos(WEX::CWindow& dialog, int styleId, int areaId)
{
    const HWND styles = dialog.GetDlgItem(styleId);
    const HWND areas = dialog.GetDlgItem(areaId);
    KV_ASSERT(styles != nullptr && areas != nullptr);
    ::SendMessageW(styles, CB_RESETCONTENT, 0, 0);
    // Adding the styles in code order makes the line number equal the style code.
    // CPagePropertiesLayoutPage::OnColorStyleChanged relies on this, as it takes the selected line
    // for the style.
    for (int style = 0; style < ColorStyleCount; ++style) {
        addItem(styles, ColorStyleName(style), style);
    }
    ::SendMessageW(areas, CB_RESETCONTENT, 0, 0);
    for (int area = 0; area < 2; ++area) {
        addItem(areas, KV::MessageText(BackgroundAreaNames[area]), area);
    }
}

void AttachFontCombos(WEX::CWindow& dialog, CFontNameComboBox& names, int nameId, CFontSizeComboBox& sizes,
    int sizeId)
{
    names.FontTypes = TRUETYPE_FONTTYPE;
    names.Exclusions = CFontNameComboBox::ExcludeSymbolFonts;
    names.SetTargetWindow(nullptr);
    KV_ASSERT(names.SubclassDlgItem(static_cast<UINT>(nameId), dialog.GetSafeHwnd()));
    KV_ASSERT(sizes.SubclassDlgItem(static_cast<UINT>(sizeId), dialog.GetSafeHwnd()));
    sizes.EnableWindow(true);
}

// Switches the mode first and then refills the grey combo from the palette entries of the style's
// dropout set. Style 5 works with the colour button, so its grey choices are left alone.
void ApplyColorStyleToChoice(CColorChoice& choice, int style)
{
    KV_ASSERT(style >= 0 && style <= 5);
    choice.SetMode(style);
    if (style != 5) {
        const int set = style == 1 ? WhiteOnlySet : WhiteAndLightSet;
        choice.GetCombo().SetChoices(PaletteEntriesOf(GetDropoutColorSet(set).GetWord(0)));
        choice.GetCombo().Fill();
    }
}

void SelectItemData(const WEX::CWindow& dialog, int comboId, int value)
{
    const HWND combo = dialog.GetDlgItem(comboId);
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // If no item matches, -1 goes to CB_SETCURSEL, which clears the selection.
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        if (static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
            found = i;
        }
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

int SelectedItemData(const WEX::CWindow& dialog, int comboId)
{
    const HWND combo = dialog.GetDlgItem(comboId);
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers a negative value without a selection; it must not be used as a line
    // number, so the test comes before the data is fetched.
    return index < 0 ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int CheckedOrientation(const WEX::CWindow& dialog, int portraitId, int landscapeId)
{
    if (::SendMessageW(dialog.GetDlgItem(portraitId), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        return 0;
    }
    if (::SendMessageW(dialog.GetDlgItem(landscapeId), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        return 1;
    }
    KV_INTERNAL_ERROR();
    return 0;
}

void ShowOrientation(WEX::CWindow& dialog, int portraitId, int landscapeId, int landscape)
{
    ::SendMessageW(dialog.GetDlgItem(portraitId), BM_SETCHECK, landscape != 0 ? BST_UNCHECKED : BST_CHECKED, 0);
    ::SendMessageW(dialog.GetDlgItem(landscapeId), BM_SETCHECK, landscape != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Both texts are read before either is written, or the first one would be lost. Writing an edit's
// text sends EN_CHANGE, so a page that reacts to typed sizes has to hold its update counter during
// the call.
void SwapTexts(WEX::CWindow& dialog, int firstId, int secondId)
{
    const HWND first = dialog.GetDlgItem(firstId);
    const HWND second = dialog.GetDlgItem(secondId);
    const KV::CUnicodeString firstText = WEX::WindowText(first);
    const KV::CUnicodeString secondText = WEX::WindowText(second);
    ::SetWindowTextW(first, secondText.Ptr());
    ::SetWindowTextW(second, firstText.Ptr());
}

// The metric size is taken as portrait, and landscape exchanges the sides: A4, 210 by 297 mm, puts
// 297 into the width edit and 210 into the height edit.
void ShowPaperSize(WEX::CWindow& dialog, int widthId, int heightId, int paperId, int landscape)
{
    const KV::CSize size = GetPaperSizeMetric(paperId);
    SetMeasurementText(dialog, widthId, landscape != 0 ? size.cy : size.cx, 0, 0);
    SetMeasurementText(dialog, heightId, landscape != 0 ? size.cx : size.cy, 0, 0);
}

int PaperOfTypedSize(WEX::CWindow& dialog, int widthId, int heightId, int minimum, int maximum, int& orientation)
{
    int width = 0;
    int height = 0;
    // Both early returns come before orientation is assigned, so a caller can preset it with the
    // orientation shown and keep that while a text is half typed.
    if (!ParseMeasurementText(dialog, widthId, width) || !ParseMeasurementText(dialog, heightId, height)) {
        return 0;
    }
    if (width < minimum || width > maximum || height < minimum || height > maximum) {
        return 0;
    }
    int paperId = 0;
    bool landscape = false;
    FindPaperSizeId(KV::CSize(width, height), paperId, landscape);
    orientation = landscape ? 1 : 0;
    return paperId;
}

void ExchangeFontPoints(WEX::CDataExchange& exchange, int id, int& points)
{
    const HWND control = exchange.PrepareCtrl(id);
    if (exchange.IsLoading()) {
        const KV::CUnicodeString text = KV::UnicodeStr(points);
        ::SetWindowTextW(control, text.Ptr());
        return;
    }
    // ParseFontSize counts in twentieths of a point and reports an unusable text as a negative
    // number. Both validating and saving pass through this check.
    const int twentieths = ParseFontSize(WEX::WindowText(control));
    if (twentieths < 0) {
        exchange.Fail(MsgInvalidValue.UnicodeStr(), id);
    }
    if (exchange.IsSaving()) {
        // Adding half a point before dividing rounds to the nearest whole point: 10.5 points are
        // 210 twentieths, (210 + 10) / 20 = 11; 10.4 points are 208 and give 10.
        points = (twentieths + 10) / 20;
    }
}
