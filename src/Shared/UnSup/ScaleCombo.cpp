// The zoom box: its list from the frame, the scale back to it.
#include "ScaleCombo.h"

#include "kv/Errors.h"

#include <algorithm>

// Registering the same string gives the same message number everywhere in the session, so sender
// and receiver need only agree on the text.
const UINT WM_GETSCALELIST = RegisterWindowMessageW(u"WM_GETSCALELIST");
const UINT WM_SCALECHANGED = RegisterWindowMessageW(u"WM_SCALECHANGED");

namespace {

constexpr int MinimumPercent = 1;
constexpr int MaximumPercent = 1000;
// The longest percentage one can type: "1000".
constexpr int TextLimit = 4;

// In the order of CScale::TKind from FitWidth on; as that kind is 1, ScaleText looks a name up at
// kind - 1.
const KV::CMessage ScaleNames[] = {KV::CMessage("MSG_SCALE_WIDTH"), KV::CMessage("MSG_SCALE_HEIGHT"),
    KV::CMessage("MSG_SCALE_WHOLE"), KV::CMessage("MSG_SCALE_PIXEL")};

// The percentage of a typed text ("250", "250 %"); false when it is none or not above 0.
bool typedPercent(const KV::CUnicodeString& text, int& percent)
{
    // Text without a percent sign is read as it stands; for "250 %" the sign is cut off and "250 "
    // is read.
    KV::CUnicodeString number = text;
    KV::CUnicodeString trimmed = text;
    trimmed.TrimRight();
    if (!trimmed.IsEmpty() && trimmed[trimmed.Length() - 1] == u'%') {
        number = trimmed.Left(trimmed.Length() - 1);
    }
    return KV::Value(number, percent) && percent > 0;
}

} // namespace

KV::CUnicodeString ScaleText(const CScale& scale)
{
    if (scale.kind == CScale::Percent) {
        return KV::UnicodeStr(scale.percent) + u'%';
    }
    if (scale.kind >= CScale::FitWidth && scale.kind <= CScale::ActualPixels) {
        return ScaleNames[scale.kind - 1].UnicodeStr();
    }
    KV_INTERNAL_ERROR();
}

WEX_BEGIN_MESSAGE_MAP(CScaleComboBox, CComboBoxExt)
    WEX::OnReflectedControl<&CScaleComboBox::OnDropDown>(CBN_DROPDOWN),
    WEX::OnReflectedControl<&CScaleComboBox::OnSetFocusAndFill>(CBN_SETFOCUS),
WEX_END_MESSAGE_MAP()

CScaleComboBox::CScaleComboBox() = default;

CScaleComboBox::~CScaleComboBox() = default;

void CScaleComboBox::FillList()
{
    // Saved first, because emptying the list also clears the edit field.
    const KV::CUnicodeString kept = GetWindowTextW();
    LimitText(TextLimit);
    ResetContent();
    WEX::CFrameWindow* frame = GetFrame();
    if (frame == nullptr) {
        return;
    }
    // The receiver appends, so scales of an earlier fill must go first.
    scales.SetSize(0);
    // The call returns only after the frame has handled the message, so the list is complete when
    // the loop starts.
    frame->SendMessageW(WM_GETSCALELIST, reinterpret_cast<WPARAM>(&scales), 0);
    for (int i = 0; i < scales.Size(); ++i) {
        const int index = AddString(ScaleText(scales[i]));
        KV_ASSERT(index >= 0);
        // The item remembers its scale's index, so ApplyText finds the scale even if the item's
        // position in the box differs from it.
        SetItemData(index, i);
    }
    AdjustDroppedWidth();
    SetWindowTextW(kept);
    // A start of -1 removes the selection that setting the text may leave.
    SetEditSel(-1, -1);
}

void CScaleComboBox::ApplyText(const KV::CUnicodeString& text)
{
    WEX::CFrameWindow* frame = GetFrame();
    if (frame == nullptr) {
        return;
    }
    CScale scale;
    // List items come first, so a fitting kind is found by its name; only text that matches no
    // item is read as a percentage.
    const int item = FindStringExact(-1, text);
    const LPARAM index = item >= 0 ? GetItemData(item) : -1;
    if (index >= 0 && index < scales.Size()) {
        scale = scales[static_cast<int>(index)];
    } else if (!typedPercent(text, scale.percent)) {
        return;
    }
    // Typed 5000 becomes 1000. The fitting kinds do not use their percentage and keep it as it is.
    if (scale.kind == CScale::Percent) {
        scale.percent = std::clamp(scale.percent, MinimumPercent, MaximumPercent);
    }
    // The scale is a local variable, so its address is valid only during this synchronous call.
    frame->SendMessageW(WM_SCALECHANGED, reinterpret_cast<WPARAM>(&scale), 0);
}

bool CScaleComboBox::OnDropDown()
{
    FillList();
    return true;
}

// Fills the list before the base class handles the focus, whose result is passed on.
bool CScaleComboBox::OnSetFocusAndFill()
{
    FillList();
    return OnSetFocusNotify();
}
