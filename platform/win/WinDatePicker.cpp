// The "SysDateTimePick32" class: a QDateEdit with the show-none check box
// inside its left edge.
#include "WindowPrivate.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QResizeEvent>

namespace {

// Shows a date edit with an optional check box inside its left edge and answers the picker
// messages for it. The window procedure finds the widget behind a window handle, then reads or
// changes it through getTime and setTime. Two pieces of state decide whether there is a date:
// showNone, which follows the window's style, and the box's checked state. A change to either has
// to end in showState, so that the text's look and the read-only flag agree with HasDate.
class CDatePickerWidget : public QDateEdit {
public:
    explicit CDatePickerWidget(QWidget* parent) : QDateEdit(QDate::currentDate(), parent), noneBox(new QCheckBox(this))
    {
        setCalendarPopup(true);
        setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        // Checked before the signal is connected, so construction does not run showState; with
        // showNone still false HasDate is true anyway.
        noneBox->setChecked(true);
        // A click on the box leaves the keyboard where it was instead of taking it from the date
        // text.
        noneBox->setFocusPolicy(Qt::NoFocus);
        noneBox->hide();
        QObject::connect(noneBox, &QCheckBox::toggled, this, [this] { showState(); });
    }

    // While the box is not in use its checked state does not count: a picker whose box was cleared
    // has a date again once DTS_SHOWNONE is taken away, and none once the style comes back.
    bool HasDate() const { return !showNone || noneBox->isChecked(); }
    void SetHasDate(bool on) { noneBox->setChecked(on); }
    bool ShowsNone() const { return showNone; }
    void SetShowNone(bool on)
    {
        showNone = on;
        noneBox->setVisible(on);
        placeBox();
        // Called directly, because a change of showNone alone toggles nothing and so sends no
        // signal, yet can change HasDate.
        showState();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first to lay out its own parts; the box is then centred in the new
        // height.
        QDateEdit::resizeEvent(event);
        placeBox();
    }

private:
    // The box sits at the left, the text starts after it.
    void placeBox()
    {
        const QSize box = noneBox->sizeHint();
        // Centred vertically: a box 16 high in a picker 24 high sits at y = 4.
        noneBox->setGeometry(3, (height() - box.height()) / 2, box.width(), box.height());
        lineEdit()->setTextMargins(showNone ? box.width() + 2 : 0, 0, 0, 0);
    }
    // Without a date the text is greyed and the picker takes no input but the box.
    void showState()
    {
        // Greys just the inner line edit. Disabling the whole picker would disable the box too,
        // its child, and leave no way to tick it again.
        lineEdit()->setEnabled(HasDate());
        setReadOnly(!HasDate());
    }

    QCheckBox* noneBox;
    bool showNone = false;
};

// Null for a window without a record, one whose widget is gone and one with another kind of
// widget; the procedure then falls back to DefWindowProcW.
CDatePickerWidget* pickerOf(HWND window)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    return record == nullptr ? nullptr : dynamic_cast<CDatePickerWidget*>(record->widget.data());
}

LRESULT getTime(const CDatePickerWidget& picker, SYSTEMTIME* time)
{
    if (time == nullptr) {
        return GDT_ERROR;
    }
    if (!picker.HasDate()) {
        return GDT_NONE;
    }
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6: the remainder turns 7
    // into 0 and keeps 1 to 6.
    const QDate date = picker.date();
    *time = SYSTEMTIME{static_cast<WORD>(date.year()), static_cast<WORD>(date.month()),
        static_cast<WORD>(date.dayOfWeek() % 7), static_cast<WORD>(date.day()), 0, 0, 0, 0};
    return GDT_VALID;
}

LRESULT setTime(HWND window, CDatePickerWidget& picker, WPARAM flag, const SYSTEMTIME* time)
{
    if (static_cast<LRESULT>(flag) == GDT_NONE) {
        // Without the box the user could not bring a cleared date back, so the request is refused
        // and nothing changes.
        if (!picker.ShowsNone()) {
            return FALSE;
        }
        WinWnd::CQuiet quiet(window);
        picker.SetHasDate(false);
        return TRUE;
    }
    if (static_cast<LRESULT>(flag) != GDT_VALID || time == nullptr) {
        return FALSE;
    }
    // Year, month and day alone are read. 31 April makes an invalid QDate and is refused before
    // the picker is touched.
    const QDate date(time->wYear, time->wMonth, time->wDay);
    if (!date.isValid()) {
        return FALSE;
    }
    WinWnd::CQuiet quiet(window);
    picker.setDate(date);
    // Ticks the box again after an earlier GDT_NONE; its toggled signal then makes the text
    // editable through showState.
    picker.SetHasDate(true);
    return TRUE;
}

LRESULT datePickerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDatePickerWidget* picker = pickerOf(window);
    if (picker == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case DTM_GETSYSTEMTIME:
        return getTime(*picker, reinterpret_cast<SYSTEMTIME*>(lParam));
    case DTM_SETSYSTEMTIME:
        return setTime(window, *picker, wParam, reinterpret_cast<const SYSTEMTIME*>(lParam));
    case DTM_SETFORMATW:
        picker->setDisplayFormat(lParam == 0 ? QLocale().dateFormat(QLocale::ShortFormat)
                                             : WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        return TRUE;
    case WM_STYLECHANGED:
        // wParam tells which style word changed; a change of the extended style must not be read
        // as DTS_ flags.
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            picker->SetShowNone((reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew & DTS_SHOWNONE) != 0);
        }
        return 0;
    case WM_GETDLGCODE:
        // Claims arrows and characters but not all keys, so IsDialogMessageW still handles Enter
        // and Escape while the picker has the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeDatePicker(const CREATESTRUCTW&, QWidget* parent)
{
    return new CDatePickerWidget(parent);
}

// A picker from a dialog template takes its style's show-none flag here.
void attachDatePicker(HWND window, QWidget* widget)
{
    if (auto* picker = dynamic_cast<CDatePickerWidget*>(widget)) {
        const WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
        picker->SetShowNone(record != nullptr && (record->style & DTS_SHOWNONE) != 0);
    }
}

} // namespace

namespace WinWnd {

// Handed to the dialog template loader, so that a template's date edit is of this class and
// pickerOf's cast finds it.
QWidget* NewDatePickerWidget(QWidget* parent)
{
    return new CDatePickerWidget(parent);
}

CWindowClass DatePickerClass()
{
    CWindowClass picker;
    picker.name = u"SysDateTimePick32";
    picker.procedure = datePickerProcedure;
    picker.make = makeDatePicker;
    picker.attach = attachDatePicker;
    return picker;
}

} // namespace WinWnd
