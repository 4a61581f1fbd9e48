// The heavy title font.
#include "Shared/WizardTitleFont.h"

#include "kv/Errors.h"

#include <cmath>

namespace {

// Reads a control's font into a LOGFONTW, changes its weight and perhaps its height, and sets the
// font made from it on the control.
constexpr LONG WizardTitleWeight = 900;

} // namespace

CWizardTitleFont::CWizardTitleFont(HWND control, bool enlarge)
{
    KV_ASSERT(::IsWindow(control));
    auto current = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    if (current == nullptr) {
        // WM_GETFONT answers null while a control still uses the system font.
        current = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    LOGFONTW log{};
    const int described = ::GetObjectW(current, sizeof log, &log);
    KV_ASSERT(described == static_cast<int>(sizeof log));
    log.lfWeight = WizardTitleWeight;
    if (enlarge) {
        // The sign is kept, so a negative (character) height stays one: -11 gives -16.5, rounded
        // away from zero to -17.
        log.lfHeight = static_cast<LONG>(std::lround(log.lfHeight * 1.5));
    }
    const bool made = font.CreateFontIndirectW(&log);
    KV_ASSERT(made);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
}
