// Dialogs: templates of the resource module turned into a dialog window and
// its controls, the dialog class's default procedure, modal dialogs, the
// dialog manager's keys, and message boxes.
#include "WindowPrivate.h"

#include "DialogTemplateModule.h"
#include "pdflib/ModuleFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// The control class and style a template's widget stands for.
struct CControlKind {
    const char16_t* className = nullptr;
    DWORD style = 0;
};

DWORD alignmentStyle(Qt::Alignment alignment, DWORD right, DWORD centre)
{
    if ((alignment & Qt::AlignRight) != 0) {
        return right;
    }
    return (alignment & Qt::AlignHCenter) != 0 ? centre : 0;
}

CControlKind kindOf(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // A one-line edit whose property "class" says "RichEdit20W" is a rich edit.
        const bool rich = widget->property("class").toString() == QString::fromUtf16(RICHEDIT_CLASSW);
        return {rich ? RICHEDIT_CLASSW : u"EDIT", ES_AUTOHSCROLL | (edit->isReadOnly() ? ES_READONLY : 0)
                | (edit->echoMode() == QLineEdit::Password ? ES_PASSWORD : 0)
                | alignmentStyle(edit->alignment(), ES_RIGHT, ES_CENTER)};
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        return {u"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | (edit->isReadOnly() ? ES_READONLY : 0)};
    }
    if (qobject_cast<QDateEdit*>(widget) != nullptr) {
        return {u"SysDateTimePick32", DTS_SHORTDATEFORMAT};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return {u"BUTTON", button->isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON};
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        return {u"BUTTON", box->isTristate() ? BS_AUTO3STATE : BS_AUTOCHECKBOX};
    }
    if (qobject_cast<QRadioButton*>(widget) != nullptr) {
        return {u"BUTTON", BS_AUTORADIOBUTTON};
    }
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        return {u"BUTTON", BS_GROUPBOX};
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return {u"STATIC", alignmentStyle(label->alignment(), SS_RIGHT, SS_CENTER)};
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return {u"COMBOBOX", CBS_HASSTRINGS | (combo->isEditable() ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST)};
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        DWORD style = LBS_NOTIFY | LBS_HASSTRINGS | (list->isSortingEnabled() ? LBS_SORT : 0);
        style |= list->selectionMode() == QAbstractItemView::ExtendedSelection ? LBS_EXTENDEDSEL : 0;
        style |= list->selectionMode() == QAbstractItemView::MultiSelection ? LBS_MULTIPLESEL : 0;
        return {u"LISTBOX", style};
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        return {u"SysListView32", LVS_REPORT | LVS_SHOWSELALWAYS
                | (tree->selectionMode() == QAbstractItemView::SingleSelection ? LVS_SINGLESEL : 0)
                | (tree->isHeaderHidden() ? LVS_NOCOLUMNHEADER : 0)};
    }
    if (qobject_cast<QProgressBar*>(widget) != nullptr) {
        return {PROGRESS_CLASSW, 0};
    }
    if (widget->property("class").toString() == QString::fromUtf16(UPDOWN_CLASSW)
        && widget->metaObject()->className() == QLatin1String("QWidget")) {
        return {UPDOWN_CLASSW, 0};
    }
    if (widget->property("id").isValid() && (widget->metaObject()->className() == QLatin1String("QWidget")
                                                || widget->metaObject()->className() == QLatin1String("QFrame"))) {
        return {u"STATIC", 0};
    }
    return {};
}

KV::CUnicodeString textOf(QWidget* widget)
{
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        text = edit->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        text = box->title();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    }
    return KV::CUnicodeString::FromQString(text);
}

bool isRadio(HWND window)
{
    return qobject_cast<QRadioButton*>(WinQt::WidgetOf(window)) != nullptr;
}

// Turns the template's widgets below the container into the dialog's controls,
// in the file's order; a group box's controls follow it.
void makeControls(HWND dialog, QWidget* container, bool& afterRadio)
{
    for (QObject* object : container->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        const CControlKind kind = kindOf(widget);
        if (kind.className == nullptr) {
            makeControls(dialog, widget, afterRadio);
            continue;
        }
        DWORD style = WS_CHILD | kind.style | static_cast<DWORD>(widget->property("style").toUInt());
        style |= (widget->focusPolicy() & Qt::TabFocus) != 0 ? WS_TABSTOP : 0;
        const bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
        if (radio && (!afterRadio || widget->property("group").toBool())) {
            style |= WS_GROUP;
        }
        afterRadio = radio;
        const QVariant id = widget->property("id");
        WinWnd::NewWindow(*WinWnd::FindClass(kind.className), widget, dialog, id.isValid() ? id.toInt() : -1, style, 0,
            textOf(widget));
        if (qobject_cast<QGroupBox*>(widget) != nullptr) {
            makeControls(dialog, widget, afterRadio);
        }
    }
}

// Radio buttons exclude each other within their group (WS_GROUP to the next
// WS_GROUP or to a control that is no radio button), not within their Qt parent.
void groupRadioButtons(HWND dialog)
{
    QButtonGroup* group = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!isRadio(child)) {
            group = nullptr;
            continue;
        }
        if (group == nullptr || (GetWindowLongW(child, GWL_STYLE) & WS_GROUP) != 0) {
            group = new QButtonGroup(WinQt::WidgetOf(dialog));
        }
        auto* button = static_cast<QRadioButton*>(WinQt::WidgetOf(child));
        button->setAutoExclusive(false);
        group->addButton(button);
    }
}

HWND firstTabStop(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        if ((style & WS_TABSTOP) != 0 && (style & WS_DISABLED) == 0 && (style & WS_VISIBLE) != 0) {
            return child;
        }
    }
    return nullptr;
}

using TLoadTemplate = decltype(&VelmoraLoadDialogTemplate);

// Qt's template loader (Qt UiTools) lives in a module loaded with the first
// dialog: nothing shown at start needs it.
TLoadTemplate loadTemplateModule()
{
    return reinterpret_cast<TLoadTemplate>(
        PdfLib::OpenModuleEntry(VELMORA_DIALOGS_MODULE, VELMORA_DIALOGS_LOAD, "dialogs"));
}

QWidget* loadTemplate(LPCWSTR templateName)
{
    QFile file(QStringLiteral(":/dialogs/%1.ui").arg(WinWnd::QTextOf(templateName)));
    if (IS_INTRESOURCE(templateName) || !file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // Tried once: a missing module stays missing for the process, and every
    // dialog then fails as one whose template is missing.
    static const TLoadTemplate load = loadTemplateModule();
    return load != nullptr ? load(&file, WinWnd::NewComboWidget, WinWnd::NewDatePickerWidget) : nullptr;
}

// The button Enter clicks: the focused push button, else the default one.
HWND defaultButton(HWND dialog, HWND focus)
{
    if (focus != nullptr && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        return focus;
    }
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
            return child;
        }
    }
    return nullptr;
}

void sendButtonCommand(HWND dialog, int id, HWND button)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Qt's message box with the desktop's standard buttons.
class CQtMessageBoxHost : public WinQt::IMessageBoxHost {
public:
    int Show(HWND owner, const KV::CUnicodeString& text, const KV::CUnicodeString& caption, UINT type) override
    {
        QWidget* parent = WinQt::WidgetOf(owner);
        QMessageBox box(iconOf(type), caption.ToQString(), text.ToQString(), QMessageBox::NoButton,
            parent == nullptr ? nullptr : parent->window());
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MB_RETRYCANCEL: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (box.exec()) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Retry: return IDRETRY;
        default: return IDOK;
        }
    }

private:
    static QMessageBox::Icon iconOf(UINT type)
    {
        switch (type & MB_ICONMASK) {
        case MB_ICONERROR: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
        }
    }
};

WinQt::IMessageBoxHost*& messageBoxHost()
{
    static WinQt::IMessageBoxHost* host = nullptr;
    return host;
}

} // namespace

namespace WinWnd {

// GCC 12 misreads the inlined copy of a short u16string literal as reading past it (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
CWindowClass DialogClass()
{
    CWindowClass dialog;
    dialog.name = u"#32770";
    dialog.style = CS_DBLCLKS;
    dialog.procedure = DefDlgProcW;
    dialog.make = [](const CREATESTRUCTW&, QWidget* parent) { return new QWidget(parent); };
    return dialog;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace WinWnd

HWND CreateDialogParamW(HINSTANCE, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || templateName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QWidget* root = loadTemplate(templateName);
    if (root == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto templateStyle = static_cast<DWORD>(root->property("style").toUInt());
    QWidget* parentWidget = WinQt::WidgetOf(parent);
    DWORD style = templateStyle;
    if ((templateStyle & WS_CHILD) != 0) {
        if (parentWidget == nullptr) {
            delete root;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        root->setParent(parentWidget);
    } else {
        style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
        root->setParent(parentWidget == nullptr ? nullptr : parentWidget->window(), Qt::Dialog);
    }
    root->hide();
    HWND dialog = WinWnd::NewWindow(*WinWnd::FindClass(u"#32770"), root, parent, 0, style, 0,
        KV::CUnicodeString::FromQString(root->windowTitle()));
    WinWnd::RecordOf(dialog)->dialogProcedure = procedure;
    WinWnd::RunCreationHook(dialog);
    bool afterRadio = false;
    makeControls(dialog, root, afterRadio);
    groupRadioButtons(dialog);
    const HWND focus = firstTabStop(dialog);
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), parameter) != 0 && focus != nullptr
        && IsWindow(focus)) {
        WinQt::WidgetOf(focus)->setFocus(Qt::OtherFocusReason);
    }
    if (IsWindow(dialog) && (templateStyle & WS_VISIBLE) != 0) {
        ShowWindow(dialog, SW_SHOW);
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter)
{
    HWND dialog = CreateDialogParamW(instance, templateName, parent, procedure, parameter);
    if (dialog == nullptr) {
        return -1;
    }
    const INT_PTR result = WinQt::RunModalDialog(dialog);
    DestroyWindow(dialog);
    return result;
}

namespace {

// A dialog's modal state for the life of its loop: the loop it runs in and its
// modality, both put back however the loop is left. An exception that leaves
// the loop must not leave the record pointing at a loop whose frame is gone
// (ending or destroying the dialog later quits through that pointer), nor a
// shown window blocking every other one: a dialog still shown then (EndDialog
// hides it on every ordinary end) is hidden, as its modal run is over.
class CModalLoopGuard {
public:
    CModalLoopGuard(HWND dialog, std::shared_ptr<WinWnd::CWindowRecord> record, QEventLoop& loop)
        : dialog(dialog), record(std::move(record)), previousLoop(this->record->modalLoop),
          previousModality(this->record->widget->windowModality())
    {
        this->record->widget->setWindowModality(Qt::ApplicationModal);
        this->record->modalLoop = &loop;
    }
    ~CModalLoopGuard()
    {
        record->modalLoop = previousLoop;
        // The widget is gone when the loop ended by the window's destruction.
        if (record->widget != nullptr) {
            if (record->widget->isVisible()) {
                ShowWindow(dialog, SW_HIDE);
            }
            record->widget->setWindowModality(previousModality);
        }
    }
    CModalLoopGuard(const CModalLoopGuard&) = delete;
    CModalLoopGuard& operator=(const CModalLoopGuard&) = delete;

private:
    HWND dialog;
    std::shared_ptr<WinWnd::CWindowRecord> record;
    QEventLoop* previousLoop;
    Qt::WindowModality previousModality;
};

// Activates the window that was active before a modal dialog and puts the
// keyboard on the widget that had it, when both are still there and the
// dialog's end left the keyboard nowhere else.
void giveKeyboardBack(QWidget* active, QWidget* focused)
{
    if (active == nullptr || !active->isVisible() || !active->isEnabled()) {
        return;
    }
    QWidget* now = QApplication::focusWidget();
    if (now != nullptr && now->isVisible() && now->window() != active) {
        return; // another window took the keyboard meanwhile
    }
    active->activateWindow();
    if (focused != nullptr && focused->window() == active && focused->isVisible() && focused->isEnabled()) {
        focused->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace

namespace WinQt {

INT_PTR RunModalDialog(HWND dialog)
{
    auto record = WinWnd::FindRecord(dialog);
    if (!record || record->widget == nullptr) {
        return -1;
    }
    if (!record->dialogEnded) {
        // The window that had the keyboard before the dialog gets it back
        // once the dialog is gone, as on a desktop: without this nothing had
        // the focus after the dialog hid, and the user's next keys were lost.
        const QPointer<QWidget> focused = QApplication::focusWidget();
        const QPointer<QWidget> active = QApplication::activeWindow();
        {
            QEventLoop loop;
            CModalLoopGuard modal(dialog, record, loop);
            ShowWindow(dialog, SW_SHOW);
            loop.exec(QEventLoop::DialogExec);
        }
        giveKeyboardBack(active, focused);
    }
    return record->dialogResult;
}

} // namespace WinQt

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(dialog);
    if (record == nullptr) {
        return FALSE;
    }
    record->dialogResult = result;
    record->dialogEnded = true;
    ShowWindow(dialog, SW_HIDE);
    if (record->modalLoop != nullptr) {
        record->modalLoop->quit();
    }
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(dialog);
    if (record != nullptr && record->dialogProcedure != nullptr) {
        if (const INT_PTR handled = record->dialogProcedure(dialog, message, wParam, lParam)) {
            return handled;
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // Closing a dialog is its Cancel.
        sendButtonCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
        return 0;
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

BOOL IsDialogMessageW(HWND dialog, MSG* message)
{
    if (message == nullptr || message->message != WM_KEYDOWN || !IsWindow(dialog)) {
        return FALSE;
    }
    const auto key = static_cast<int>(message->wParam);
    if (key != VK_RETURN && key != VK_ESCAPE) {
        return FALSE;
    }
    const HWND focus = GetFocus();
    // An active dialog with no widget focused gets the key itself (the
    // desktop delivers it to the window): such a dialog ignored Escape.
    const bool dialogItself = focus == nullptr && GetActiveWindow() == dialog;
    if (focus != dialog && !dialogItself && !IsChild(dialog, focus)) {
        return FALSE;
    }
    if (focus != nullptr && (SendMessageW(focus, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message))
                                & DLGC_WANTMESSAGE) != 0) {
        return FALSE;
    }
    if (key == VK_ESCAPE) {
        sendButtonCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
        return TRUE;
    }
    const HWND button = defaultButton(dialog, focus);
    if (button == nullptr) {
        sendButtonCommand(dialog, IDOK, GetDlgItem(dialog, IDOK));
    } else if (IsWindowEnabled(button)) {
        sendButtonCommand(dialog, GetDlgCtrlID(button), button);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    return SetWindowTextW(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size)
{
    return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, size));
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    static CQtMessageBoxHost qtHost;
    WinQt::IMessageBoxHost* host = messageBoxHost() != nullptr ? messageBoxHost() : &qtHost;
    if (messageBoxHost() == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return 0;
    }
    return host->Show(owner, KV::CUnicodeString(text), KV::CUnicodeString(caption), type);
}

namespace WinQt {

void SetMessageBoxHost(IMessageBoxHost* host)
{
    messageBoxHost() = host;
}

IMessageBoxHost* GetMessageBoxHost()
{
    return messageBoxHost();
}

} // namespace WinQt
