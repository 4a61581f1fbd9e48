// The "EDIT" class: a one-line edit over QLineEdit, a multi-line one over
// QPlainTextEdit.
#include "WindowPrivate.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// Answers the edit control messages for two different Qt widgets, choosing between them by a cast
// of the window's widget. Helpers hide the difference for text, selection and read-only state, and
// the window procedure calls them or the widget itself. Changes travel the other way: attachEdit
// connects the widget's textChanged signal to notifyChange, which tells the parent. Code that
// changes the text here therefore reports it to the parent too, unless a CQuiet is alive around
// the change. The record's style must stay in step with the widget, as some answers are taken from
// the style alone.
QString editText(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return line->text();
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        return multi->toPlainText();
    }
    return QString();
}

// Changes the widget alone; the ES_READONLY bit in the record is the caller's to update.
void setReadOnly(QWidget* widget, bool readOnly)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setReadOnly(readOnly);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        multi->setReadOnly(readOnly);
    }
}

// The selection as start and end positions.
std::pair<int, int> selectionOf(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // Without a selection QLineEdit gives -1 as its start, so the caret position stands for
        // both ends.
        if (!line->hasSelectedText()) {
            return {line->cursorPosition(), line->cursorPosition()};
        }
        return {line->selectionStart(), line->selectionEnd()};
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        // The cursor gives the lower position first, whichever end of the selection the caret is
        // at.
        const QTextCursor cursor = multi->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd()};
    }
    return {0, 0};
}

// Selects from start to end (end -1: to the text's end; start -1: nothing).
void select(QWidget* widget, int start, int end)
{
    const int length = static_cast<int>(editText(widget).size());
    // Drops the selection and leaves the caret at its end: with 2 to 5 selected, both ends become
    // 5.
    if (start < 0) {
        const int at = selectionOf(widget).second;
        start = end = at;
    }
    // Both ends are kept within the text, as a QTextCursor refuses a position past it. In a text
    // of 10 characters, 0 and -1 select 0 to 10, 4 and 99 select 4 to 10, and 20 and 30 put the
    // caret at 10. A start after the end is kept: 8 and 3 select backwards, with the caret at 3.
    end = end < 0 || end > length ? length : end;
    start = std::min(start, length);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setSelection(start, end - start);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        QTextCursor cursor = multi->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        multi->setTextCursor(cursor);
    }
}

// Runs from textChanged, so at both notifications the parent already reads the new text.
void notifyChange(HWND window)
{
    WinWnd::NotifyParent(window, EN_UPDATE);
    WinWnd::NotifyParent(window, EN_CHANGE);
}

LRESULT editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    QWidget* widget = record == nullptr ? nullptr : record->widget.data();
    if (widget == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Null here means a multi-line edit in the cases below.
    auto* line = qobject_cast<QLineEdit*>(widget);
    switch (message) {
    case WM_SETTEXT:
        if (line != nullptr) {
            // textChanged is sent from within setText, so the parent gets EN_CHANGE before the
            // caret moves to the start.
            line->setText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
            // The caret goes to the start, as an edit control's does: a text
            // wider than its box shows from its beginning.
            line->setCursorPosition(0);
        } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
            // A multi-line edit does not report text set by a message.
            WinWnd::CQuiet quiet(window);
            multi->setPlainText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        }
        return TRUE;
    case WM_GETTEXT:
        // The real text, also for a password edit, whose echo mode changes just what is displayed.
        return WinWnd::CopyText(editText(widget), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return editText(widget).size();
    case WM_SETFOCUS:
        WinWnd::NotifyParent(window, EN_SETFOCUS);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_KILLFOCUS:
        WinWnd::NotifyParent(window, EN_KILLFOCUS);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: {
        // All keys are claimed when both style bits are set, which the comparison with the whole
        // mask tests. A multi-line edit without ES_WANTRETURN leaves Enter to the dialog's default
        // button and Escape to its Cancel.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        return (record->style & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN) ? code | DLGC_WANTALLKEYS
                                                                                                   : code;
    }
    case WM_KEYDOWN:
        // A multi-line edit takes every key of a dialog, Escape too: it
        // closes its dialog window, as the dialog's own Escape would (a
        // dialog that is a child page of another window stays).
        if (wParam == VK_ESCAPE && (record->style & ES_MULTILINE) != 0) {
            const HWND parent = GetParent(window);
            const WinWnd::CWindowRecord* dialog = WinWnd::RecordOf(parent);
            if (dialog != nullptr && dialog->windowClass != nullptr && dialog->windowClass->name == u"#32770" &&
                (dialog->style & WS_CHILD) == 0) {
                // Posted, not sent, so the dialog does not close, and perhaps destroy this edit,
                // while the key is still being handled. DefDlgProcW turns WM_CLOSE into the
                // IDCANCEL command unless the dialog procedure handles it first.
                PostMessageW(parent, WM_CLOSE, 0, 0);
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case EM_SETREADONLY:
        setReadOnly(widget, wParam != 0);
        // Keeps the record's style saying what the widget does.
        record->style = wParam != 0 ? record->style | ES_READONLY : record->style & ~ES_READONLY;
        return TRUE;
    case EM_LIMITTEXT:
        if (line != nullptr) {
            // Zero and values above 0x7FFFFFFE mean the default, 32767, which is also QLineEdit's
            // own; the upper bound keeps the cast to int in range. A limit below the present
            // length cuts the text.
            line->setMaxLength(wParam == 0 || wParam > 0x7FFFFFFE ? 32767 : static_cast<int>(wParam));
        }
        return 0;
    case EM_GETLIMITTEXT:
        return line != nullptr ? line->maxLength() : 0x7FFFFFFE;
    case EM_SETSEL:
        // The casts bring back a -1 that was passed as an unsigned wParam, which select gives a
        // meaning of its own.
        select(widget, static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return 0;
    case EM_GETSEL: {
        const auto [start, end] = selectionOf(widget);
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        }
        // The packed answer holds 16 bits for each end: position 70000 comes back as 4464. For
        // longer texts a caller needs the two pointers, each of which may be null.
        return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        // Through the desktop's clipboard, as the edit's own shortcuts do.
        if (line != nullptr) {
            // QLineEdit cuts and copies in normal echo mode alone, so a password does not reach
            // the clipboard this way.
            message == WM_CUT ? line->cut() : message == WM_COPY ? line->copy() : line->paste();
        } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
            message == WM_CUT ? multi->cut() : message == WM_COPY ? multi->copy() : multi->paste();
        }
        return 0;
    case EM_REPLACESEL:
        if (line != nullptr) {
            // Replaces the selection, or inserts at the caret when there is none. No CQuiet here,
            // so the parent hears of the change for both kinds of edit. wParam, the undo flag, is
            // not read.
            line->insert(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
            multi->insertPlainText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeEdit(const CREATESTRUCTW& create, QWidget* parent)
{
    const auto style = static_cast<DWORD>(create.style);
    const QString text = WinWnd::QTextOf(create.lpszName);
    // ES_MULTILINE picks the widget once, at creation; password and alignment styles apply to the
    // one-line edit alone. The first text goes in through the constructor, before attachEdit
    // connects, so it is not reported as a change.
    if ((style & ES_MULTILINE) != 0) {
        auto* multi = new QPlainTextEdit(text, parent);
        multi->setReadOnly((style & ES_READONLY) != 0);
        return multi;
    }
    auto* line = new QLineEdit(text, parent);
    line->setReadOnly((style & ES_READONLY) != 0);
    line->setEchoMode((style & ES_PASSWORD) != 0 ? QLineEdit::Password : QLineEdit::Normal);
    // With both bits set, right wins over centre.
    line->setAlignment((style & ES_RIGHT) != 0 ? Qt::AlignRight : (style & ES_CENTER) != 0 ? Qt::AlignHCenter : Qt::AlignLeft);
    return line;
}

void attachEdit(HWND window, QWidget* widget)
{
    // textChanged comes after the change, for typing and for WM_SETTEXT alike.
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // The handle is captured by value, and the connection ends with the widget that sends the
        // signal.
        QObject::connect(line, &QLineEdit::textChanged, [window] { notifyChange(window); });
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        QObject::connect(multi, &QPlainTextEdit::textChanged, [window] { notifyChange(window); });
        // In a QPlainTextEdit the mouse events and the painting go to the viewport, a child
        // widget, so watching the edit itself would miss them.
        WinWnd::WatchViewport(window, multi->viewport());
    }
}

} // namespace

namespace WinWnd {

// GCC 12 misreads the inlined copy of a short u16string literal as reading past it (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// The dialog code looks this class up by name for a template's line edits and plain text edits.
// Those widgets do not come from makeEdit, which is why attachEdit goes by the widget's type and
// not by the style.
CWindowClass EditClass()
{
    CWindowClass edit;
    edit.name = u"EDIT";
    edit.style = CS_DBLCLKS;
    edit.procedure = editProcedure;
    edit.make = makeEdit;
    edit.attach = attachEdit;
    return edit;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace WinWnd
