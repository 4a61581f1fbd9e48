// The font name and size combo boxes: the list of installed families, the
// size lists, reading a typed size, and the exchange of a size with a dialog.
#include "FontCombo.h"

#include "Shared/EmbeddedFont.h"
#include "kv/Array.h"
#include "kv/Errors.h"
#include "wex/Dialog.h"
#include "wex/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const UINT ZENT_WM_CHANGEFONTNAME = RegisterWindowMessageW(u"ZENT_WM_CHANGEFONTNAME");
const UINT ZENT_WM_CHANGEFONTSIZE = RegisterWindowMessageW(u"ZENT_WM_CHANGEFONTSIZE");

namespace {

constexpr int MinimumSize = 80;
constexpr int MaximumSize = 2400;

const int FullSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int ShortSizeCount = 9; // 6 to 16 points

// What the enumeration collects, and the filter it applies.
struct CFaceCollector {
    DWORD fontTypes;
    DWORD exclusions;
    KV::CArray<KV::CUnicodeString> names;
};

bool coversNoUnicodeRange(const FONTSIGNATURE& signature)
{
    return signature.fsUsb[0] == 0 && signature.fsUsb[1] == 0 && signature.fsUsb[2] == 0 && signature.fsUsb[3] == 0;
}

} // namespace

// ----- Font names ---------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFontNameComboBox, CComboBoxExt)
    WEX::OnMessage<&CFontNameComboBox::OnFontChange>(WM_FONTCHANGE),
WEX_END_MESSAGE_MAP()

CFontNameComboBox::CFontNameComboBox()
{
    EnabledByDefault = false;
}

int CFontNameComboBox::AddFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM parameter)
{
    auto& collector = *reinterpret_cast<CFaceCollector*>(parameter);
    const auto& extended = *reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics);
    if ((fontType & collector.fontTypes) == 0) {
        return 1;
    }
    if ((collector.exclusions & ExcludeNoUnicodeRanges) != 0 && coversNoUnicodeRange(extended.ntmFontSig)) {
        return 1;
    }
    if ((collector.exclusions & ExcludeSymbolFonts) != 0 && extended.ntmTm.tmCharSet == SYMBOL_CHARSET) {
        return 1;
    }
    const KV::CUnicodeString name(font->lfFaceName);
    // The program's own face is renamed at every start: chosen, it would be
    // stored under a name the next start no longer has.
    if (IsOwnFaceName(name)) {
        return 1;
    }
    collector.names.Add(name);
    return 1;
}

void CFontNameComboBox::FillList()
{
    facesWanted = true;
}

namespace {

// The messages and input after which the list must hold the faces.
bool needsFaces(UINT message)
{
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_GETCOUNT:
    case CB_GETCURSEL:
    case CB_SETCURSEL:
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    case CB_GETITEMDATA:
    case CB_SETITEMDATA:
    case CB_SHOWDROPDOWN:
    case CB_GETDROPPEDWIDTH:
    case WM_SETFOCUS:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

} // namespace

LRESULT CFontNameComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (facesWanted && needsFaces(message)) {
        ReadFacesIfWanted();
    }
    return CComboBoxExt::WindowProc(message, wParam, lParam);
}

bool CFontNameComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The list drops by any road (the arrow, Alt+Down): it shows the faces.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
        ReadFacesIfWanted();
    }
    return CComboBoxExt::OnChildNotify(message, wParam, lParam, result);
}

void CFontNameComboBox::ReadFacesIfWanted()
{
    if (!facesWanted || !IsWindow()) {
        return;
    }
    facesWanted = false;
    // Filling an empty editable box moves its selection and so its text.
    const KV::CUnicodeString text = GetWindowTextW();
    ReadFaces();
    if (!GetWindowTextW().Equals(text)) {
        SetWindowTextW(text);
    }
}

void CFontNameComboBox::ReadFaces()
{
    CFaceCollector collector{FontTypes, Exclusions, {}};
    {
        WEX::CDC display(u"DISPLAY", u"", nullptr);
        LOGFONTW font{};
        font.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExW(display.GetSafeHdc(), &font, &CFontNameComboBox::AddFace,
            reinterpret_cast<LPARAM>(&collector), 0);
    }
    KV::QuickSort(collector.names, [](const KV::CUnicodeString& a, const KV::CUnicodeString& b) { return a.Cmp(b); });
    ResetContent();
    const KV::CUnicodeString* previous = nullptr;
    for (const KV::CUnicodeString& name : collector.names) {
        // One entry per family: the enumeration gives one per character set.
        if (previous == nullptr || !name.Equals(*previous)) {
            AddString(name);
        }
        previous = &name;
    }
    AdjustDroppedWidth();
}

void CFontNameComboBox::ApplyText(const KV::CUnicodeString& text)
{
    if (text.IsEmpty() || GetFrame() == nullptr) {
        return;
    }
    const int index = SelectString(-1, text);
    if (index < 0) {
        return;
    }
    const KV::CUnicodeString face = GetLBText(index);
    GetFrame()->SendMessageW(ZENT_WM_CHANGEFONTNAME, reinterpret_cast<WPARAM>(face.Ptr()), 0);
}

LRESULT CFontNameComboBox::OnFontChange(WPARAM, LPARAM)
{
    if (facesWanted) {
        return 0; // not read yet: they are read as they are now when first used
    }
    const int selection = GetCurSel();
    const KV::CUnicodeString selected = selection < 0 ? KV::CUnicodeString() : GetLBText(selection);
    ReadFaces();
    if (selection >= 0) {
        SelectString(-1, selected);
    }
    return 0;
}

// ----- Font sizes ---------------------------------------------------------------------

CFontSizeComboBox::CFontSizeComboBox()
{
    EnabledByDefault = false;
}

CFontSizeComboBox::~CFontSizeComboBox() = default;

void CFontSizeComboBox::FillList()
{
    ResetContent();
    const int count = ShortList ? ShortSizeCount : static_cast<int>(std::size(FullSizes));
    for (int i = 0; i < count; ++i) {
        AddString(KV::UnicodeStr(FullSizes[i]));
    }
}

void CFontSizeComboBox::ApplyText(const KV::CUnicodeString& text)
{
    if (text.IsEmpty() || GetFrame() == nullptr) {
        return;
    }
    const int size = ParseFontSize(text);
    if (size != -1) {
        GetFrame()->SendMessageW(ZENT_WM_CHANGEFONTSIZE, static_cast<WPARAM>(size), 0);
    }
}

int ParseFontSize(const KV::CUnicodeString& text)
{
    double points = 0;
    if (!KV::Value(text, points)) {
        return -1;
    }
    // Clamped before rounding, so that no huge number overflows the int.
    const double twentieths = std::clamp(points * 20.0, static_cast<double>(MinimumSize), static_cast<double>(MaximumSize));
    return static_cast<int>(std::lround(twentieths));
}

KV::CUnicodeString FontSizeText(int twentieths)
{
    const int sign = twentieths < 0 ? -1 : 1;
    const int magnitude = std::abs(twentieths);
    const int hundredths = magnitude % 20 * 5; // a twentieth is five hundredths
    KV::CUnicodeString text = KV::UnicodeStr(sign * (magnitude / 20));
    if (sign < 0 && magnitude / 20 == 0 && hundredths != 0) {
        text = u"-0";
    }
    if (hundredths != 0) {
        text += u'.';
        text += KV::UnicodeStr(hundredths / 10);
        if (hundredths % 10 != 0) {
            text += KV::UnicodeStr(hundredths % 10);
        }
    }
    return text;
}

void ExchangeFontSize(WEX::CDataExchange& exchange, int controlId, int& value)
{
    HWND control = exchange.PrepareCtrl(controlId);
    switch (exchange.GetDirection()) {
    case WEX::UDS_Load:
        // The decimals are shown (the integer points alone would change a
        // size of 12.5 to 12 when the dialog is confirmed).
        SetWindowTextW(control, FontSizeText(value).Ptr());
        break;
    case WEX::UDS_Validate:
        if (ParseFontSize(WEX::WindowText(control)) == -1) {
            exchange.Fail();
        }
        break;
    case WEX::UDS_Save:
        value = ParseFontSize(WEX::WindowText(control));
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}
