#pragma once
// Control objects of the window library for the date picker and the rich
// edit (WinDatePicker.h and WinRichEdit.h say what their windows do). Like
// the controls of Controls.h, they are attached to a dialog's control with
// SubclassDlgItem or made with Create.
#include "Window.h"

namespace WEX {

class CDateTimeCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // GDT_VALID with the date in time, GDT_NONE when the picker holds none
    // (time untouched).
    DWORD GetTime(SYSTEMTIME& time) const;
    // Null clears the show-none box (false without DTS_SHOWNONE); false for
    // a date that does not exist.
    bool SetTime(const SYSTEMTIME* time);
    // The display format in the picker's notation ("dd'/'MM'/'yyyy").
    bool SetFormat(const KV::CUnicodeString& format);
};

class CRichEditCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // TM_ flags; whether the mode was taken.
    bool SetTextMode(UINT mode);
    // The longest text in characters.
    void LimitText(long length);
};

} // namespace WEX
