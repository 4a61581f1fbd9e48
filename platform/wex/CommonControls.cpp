// The date picker and rich edit objects: their messages.
#include "CommonControls.h"

namespace WEX {

// Turns each call into a window message to a date picker or rich edit and converts the reply, with
// no state of its own kept here.
bool CDateTimeCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"SysDateTimePick32", u"", style, rect, parent, id);
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME& time) const
{
    return static_cast<DWORD>(SendMessageW(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)));
}

bool CDateTimeCtrl::SetTime(const SYSTEMTIME* time)
{
    // The flag tells the picker whether to read the date, so a null pointer goes with GDT_NONE
    // only.
    const WPARAM flag = static_cast<WPARAM>(time == nullptr ? GDT_NONE : GDT_VALID);
    return SendMessageW(DTM_SETSYSTEMTIME, flag, reinterpret_cast<LPARAM>(time)) != 0;
}

bool CDateTimeCtrl::SetFormat(const KV::CUnicodeString& format)
{
    return SendMessageW(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format.Ptr())) != 0;
}

bool CRichEditCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, RICHEDIT_CLASSW, u"", style, rect, parent, id);
}

bool CRichEditCtrl::SetTextMode(UINT mode)
{
    // This message answers 0 for success, the reverse of the picker's messages above.
    return SendMessageW(EM_SETTEXTMODE, static_cast<WPARAM>(mode)) == 0;
}

void CRichEditCtrl::LimitText(long length)
{
    // The limit travels in lParam here.
    SendMessageW(EM_EXLIMITTEXT, 0, static_cast<LPARAM>(length));
}

} // namespace WEX
