#pragma once
// An edit box with two small arrow buttons at its right end, for typing or
// stepping a measurement in the property dialogs and wizards. The arrows and
// the Up and Down keys step the value, with auto-repeat while held: once at
// once, again after 500 ms, then every 50 ms. The measurement edit keeps the
// value inside its range and writes it back with its unit (MetricTools.h).
//
// The buttons do not capture the mouse: a press whose button is released
// elsewhere ends within 500 ms, when the button's own timer finds the cursor
// outside it. All of it runs on the user-interface thread.
#include "wex/Controls.h"

#include <memory>

// Sent by a spin button (or the edit's own Up and Down keys) to its edit, with
// wParam and lParam 0.
extern const UINT VM_WM_UPBUTTON_DOWN;
extern const UINT VM_WM_UPBUTTON_UP;
extern const UINT VM_WM_DOWNBUTTON_DOWN;
extern const UINT VM_WM_DOWNBUTTON_UP;

class CEditWithSpin;

// One arrow button, serving one edit.
class CSpinButton : public WEX::CButton {
public:
    enum TDirection { Up = 0, Down = 1 };
    // edit must not be null and outlives the button.
    CSpinButton(int direction, CEditWithSpin* edit);

    // Takes over the dialog's control with the id as this button.
    bool AttachToDlgItem(HWND dialog, UINT id);
    int GetDirection() const { return direction; }
    // Draws the arrow over the button's face.
    virtual void DrawArrow();

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnButtonDown(WPARAM, LPARAM);
    LRESULT OnButtonDoubleClick(WPARAM, LPARAM);
    LRESULT OnButtonUp(WPARAM, LPARAM);
    LRESULT OnTimerMessage(WPARAM id, LPARAM);
    LRESULT OnPaintMessage(WPARAM, LPARAM);

private:
    // Pushes the button and starts the edit's stepping.
    void Press();

    int direction;
    KV::CUnicodeString caption; // always empty: the face shows the arrow only
    CEditWithSpin* edit;        // not owned
};

// The two buttons of an edit: owns them, not the edit.
class CSpinControl {
public:
    explicit CSpinControl(CEditWithSpin* edit);
    ~CSpinControl();

    // Narrows the edit by a scroll bar's width and puts the up button in the
    // upper half of the freed strip, the down button in the lower half.
    void CreateButtons();
    // The up button for direction 0, the down button for any other.
    CSpinButton* GetButton(int direction) const;

private:
    std::unique_ptr<CSpinButton> up;
    std::unique_ptr<CSpinButton> down;
    CEditWithSpin* edit; // not owned
};

class CEditWithSpin : public WEX::CEdit {
public:
    CEditWithSpin();
    ~CEditWithSpin() override;

    // Takes over the dialog's edit with the id and adds the buttons beside it.
    bool AttachToDlgItem(HWND dialog, UINT id);
    // Creates the edit and adds the buttons beside it.
    bool CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id);
    // Shows or hides the buttons and the edit.
    void Show(int command);
    // Both buttons are enabled exactly when the edit is enabled and not read-only.
    void UpdateSpinButtons();
    CSpinControl& GetSpinControl() { return *spin; }

    // Change the edit's text one step up or down; nothing here.
    virtual void IncrementText(KV::CUnicodeString& text) {}
    virtual void DecrementText(KV::CUnicodeString& text) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpButtonDown(WPARAM, LPARAM);
    LRESULT OnDownButtonDown(WPARAM, LPARAM);
    LRESULT OnButtonUp(WPARAM, LPARAM);
    LRESULT OnTimerMessage(WPARAM id, LPARAM);

private:
    // Up or Down pressed or released in the edit; whether the key was used.
    bool OnArrowKey(UINT message, WPARAM key);
    void Step(bool up);
    void StopTimers();

    std::unique_ptr<CSpinControl> spin;
};

// A measurement edit: steps by one unit of the last shown decimal within a
// range, in hundredths of the unit (MetricTools.h).
class CMetricEdit : public CEditWithSpin {
public:
    // Without a range: stepping before SetRange is an internal error.
    CMetricEdit();
    CMetricEdit(int minimum, int maximum, int decimals, int unitCode);
    ~CMetricEdit() override;

    // minimum must be 0 or more and below maximum; decimals 0..2.
    void SetRange(int minimum, int maximum, int decimals, int unitCode);

    // The text's value plus (minus) one step, kept in the range; text that
    // does not read gives the minimum (the maximum).
    void IncrementText(KV::CUnicodeString& text) override;
    void DecrementText(KV::CUnicodeString& text) override;

private:
    void StepText(KV::CUnicodeString& text, int sign);

    int minimum = 0;
    int maximum = 0;
    int unitCode = 0;
    int decimals = 0;
    bool rangeSet = false;
};
