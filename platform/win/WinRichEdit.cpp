// The "RichEdit20W" class: the "EDIT" class's one-line edit with the rich
// edit's text mode and length limit.
#include "WindowPrivate.h"

#include <QLineEdit>

namespace {

constexpr int RichEditDefaultLimit = 64000;

const WinWnd::CWindowClass& editClass()
{
    return *WinWnd::FindClass(u"EDIT");
}

LRESULT richEditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    auto* line = record == nullptr ? nullptr : qobject_cast<QLineEdit*>(record->widget.data());
    switch (message) {
    case EM_SETTEXTMODE:
        // Only plain text is shown; a request for rich text is refused.
        return (wParam & TM_RICHTEXT) != 0 ? 1 : 0;
    case EM_EXLIMITTEXT:
        if (line != nullptr) {
            line->setMaxLength(lParam <= 0 || lParam > 0x7FFFFFFE ? RichEditDefaultLimit : static_cast<int>(lParam));
        }
        return 0;
    case WM_STYLECHANGED:
        return 0;
    case WM_GETDLGCODE:
        // One line: Enter belongs to the dialog whatever the style says.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default:
        return editClass().procedure(window, message, wParam, lParam);
    }
}

QWidget* makeRichEdit(const CREATESTRUCTW& create, QWidget* parent)
{
    CREATESTRUCTW oneLine = create;
    oneLine.style &= ~static_cast<LONG>(ES_MULTILINE);
    auto* line = static_cast<QLineEdit*>(editClass().make(oneLine, parent));
    line->setMaxLength(RichEditDefaultLimit);
    return line;
}

void attachRichEdit(HWND window, QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->maxLength() > RichEditDefaultLimit) {
            line->setMaxLength(RichEditDefaultLimit);
        }
    }
    editClass().attach(window, widget);
}

} // namespace

namespace WinWnd {

CWindowClass RichEditClass()
{
    CWindowClass edit;
    edit.name = RICHEDIT_CLASSW;
    edit.style = CS_DBLCLKS;
    edit.procedure = richEditProcedure;
    edit.make = makeRichEdit;
    edit.attach = attachRichEdit;
    return edit;
}

} // namespace WinWnd
