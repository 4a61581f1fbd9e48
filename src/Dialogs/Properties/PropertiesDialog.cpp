// The property page base and the helpers the pages share.
#include "Dialogs/Properties/PropertiesDialog.h"

#include "Dialogs/Elements/ColorControls.h"
#include "Form/Layout.h"
#include "kv/Errors.h"

namespace {

const KV::CUnicodeString FontPartSeparator(u", ");

KV::CUnicodeString fontDescription(const CFormatContext& context, int nameBit, const KV::CUnicodeString& name,
    int sizeBit, int size, const int (&styleBits)[4], const bool (&styles)[4])
{
    static const char* const styleNames[4] = {"MSG_VM_FONT_STYLE_BOLD", "MSG_VM_FONT_STYLE_ITALIC",
        "MSG_VM_FONT_STYLE_UNDERLINE", "MSG_VM_FONT_STYLE_STRIKEOUT"};
    KV::CUnicodeString text;
    if (context.UniformMask.Has(nameBit)) {
        AppendWithSeparator(FontPartSeparator, text, name);
    }
    if (context.UniformMask.Has(sizeBit)) {
        AppendWithSeparator(FontPartSeparator, text,
            KV::SubstParam(KV::MessageText("MSG_VM_FONT_SIZE_IN_POINTS"), KV::UnicodeStr(size)));
    }
    for (int i = 0; i < 4; ++i) {
        if (context.UniformMask.Has(styleBits[i]) && styles[i]) {
            AppendWithSeparator(FontPartSeparator, text, KV::MessageText(styleNames[i]));
        }
    }
    return text;
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CPropertiesDialog, WEX::CDialog)
    WEX::OnMessage<&CPropertiesDialog::OnDestroyMessage>(WM_DESTROY),
    WEX::OnMessage<&CPropertiesDialog::OnCloseMessage>(WM_CLOSE),
WEX_END_MESSAGE_MAP()

CPropertiesDialog::CPropertiesDialog(const KV::CUnicodeString& templateName, bool readOnly)
    : WEX::CDialog(templateName), ReadOnly(readOnly)
{
}

CPropertiesDialog::~CPropertiesDialog()
{
    // The derived page is gone: its exchange must not run from the WM_DESTROY
    // that destroying the window here sends.
    Initialised = false;
    Context = nullptr;
    DestroyWindow();
}

bool CPropertiesDialog::CreatePage(HWND parent)
{
    return Create(parent);
}

void CPropertiesDialog::SetFormatContext(CFormatContext* context)
{
    Context = context;
    ReloadFromContext();
}

void CPropertiesDialog::DestroyPage()
{
    DestroyWindow();
}

CFormatContext& CPropertiesDialog::RequireContext() const
{
    KV_ASSERT(Context != nullptr);
    return *Context;
}

CPropertiesWindow* CPropertiesDialog::GetPropertiesWindow() const
{
    return dynamic_cast<CPropertiesWindow*>(CWindow::FromHandle(GetParent()));
}

void CPropertiesDialog::EnableControls(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids) {
        if (HWND control = GetDlgItem(id)) {
            ::EnableWindow(control, enable ? TRUE : FALSE);
        }
    }
}

void CPropertiesDialog::LoadFromContext()
{
    Initialised = false;
    try {
        Exchange(WEX::UDS_Load);
    } catch (...) {
        Initialised = true;
        throw;
    }
    Initialised = true;
}

void CPropertiesDialog::Exchange(int direction)
{
    if (Context == nullptr) {
        return;
    }
    WEX::CDataExchange exchange(*this, direction);
    ExchangeWithContext(exchange);
}

void CPropertiesDialog::ExchangePropertiesPage(bool warn)
{
    Initialised = false;
    try {
        Exchange(WEX::UDS_Validate);
        Exchange(WEX::UDS_Save);
    } catch (const KV::CException& error) {
        if (warn) {
            WEX::HandleWindowProcException(error);
        }
        // The refused entry disappears: the controls show the context again.
        try {
            Exchange(WEX::UDS_Load);
        } catch (const KV::CException&) {
        }
    }
    Initialised = true;
}

void CPropertiesDialog::Apply()
{
    if (!Initialised) {
        return;
    }
    ExchangePropertiesPage(true);
    if (CPropertiesWindow* window = GetPropertiesWindow(); window != nullptr && Context != nullptr) {
        // The pane hands what the page defined to the view, which writes it
        // into every selected block in one undo step. The view may gather a
        // new context while it applies, so the set and the context are held
        // apart from the page's own reference.
        const KV::CPtr<CFormatContext> applied = Context;
        const CFormatMask changed = applied->UniformMask;
        window->ApplyContext(changed);
    }
}

bool CPropertiesDialog::OnInitDialog()
{
    Initialised = true;
    WEX::CDialog::OnInitDialog();
    // A page is made when the selection changes, often in the middle of a
    // gesture on the page (a band selecting one block after another): it
    // leaves the keyboard where it is, as a hidden child dialog does, since
    // the page view's losing it ends the gesture.
    return false;
}

bool CPropertiesDialog::appliesOnReturn(HWND control) const
{
    if (control == nullptr || !::IsChild(GetSafeHwnd(), control)) {
        return false;
    }
    // The edit field of a combo box is its combo's.
    const HWND parent = ::GetParent(control);
    if (parent != GetSafeHwnd() && WEX::GetClassNameW(parent).CmpNoCase(u"COMBOBOX") == 0) {
        control = parent;
    }
    const KV::CUnicodeString className = WEX::GetClassNameW(control);
    if (className.CmpNoCase(u"COMBOBOX") == 0) {
        // A dropped list takes Return as the choice of its item.
        return ::SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
    }
    // A box of several lines takes Return as a line break.
    return className.CmpNoCase(u"EDIT") == 0 && (::GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE) == 0;
}

bool CPropertiesDialog::PreTranslateMessage(MSG* message)
{
    if (CPropertiesWindow* window = GetPropertiesWindow(); window != nullptr && window->TranslateAccelerators(message)) {
        return true;
    }
    // A page has no default button: Return in a box applies what was typed,
    // as leaving the box does, and the box keeps the keyboard.
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && appliesOnReturn(message->hwnd)) {
        Apply();
        return true;
    }
    if (::IsDialogMessageW(GetSafeHwnd(), message) != FALSE) {
        return true;
    }
    return WEX::CDialog::PreTranslateMessage(message);
}

LRESULT CPropertiesDialog::OnDestroyMessage(WPARAM, LPARAM)
{
    try {
        ExchangePropertiesPage(false);
    } catch (...) {
        Initialised = false;
        Default();
        throw;
    }
    Initialised = false;
    return Default();
}

void CPropertiesDialog::OnCloseMessage()
{
    DestroyPage();
}

// ----- Helpers --------------------------------------------------------------------------------

int GetSelectionColorMode(const CFormatContext& context)
{
    if (context.Blocks.Size() == 0) {
        return 1;
    }
    ILayout* layout = context.Blocks[0]->GetLayout();
    return layout == nullptr ? 1 : layout->GetColorSystemMode();
}

void AddComboItem(HWND combo, const KV::CUnicodeString& text, int data)
{
    KV_ASSERT(combo != nullptr);
    const LRESULT index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Ptr()));
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

void SelectComboItemByData(int value, HWND combo)
{
    KV_ASSERT(combo != nullptr);
    int selected = -1;
    const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count && selected < 0; ++i) {
        if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
            selected = i;
        }
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void SetCheckStyleFromMasks(const CFormatContext& context, HWND button, int bit)
{
    KV_ASSERT(button != nullptr);
    if (!context.PresentMask.Has(bit)) {
        ::EnableWindow(button, FALSE);
        return;
    }
    ::SendMessageW(button, BM_SETSTYLE, context.UniformMask.Has(bit) ? BS_AUTOCHECKBOX : BS_AUTO3STATE, TRUE);
    ::EnableWindow(button, TRUE);
}

void AppendWithSeparator(const KV::CUnicodeString& separator, KV::CUnicodeString& text,
    const KV::CUnicodeString& item)
{
    if (!text.IsEmpty()) {
        text += separator;
    }
    text += item;
}

KV::CUnicodeString GetTextFontDescription(const CFormatContext& context)
{
    return fontDescription(context, FB_FontName, context.FontName, FB_FontSize, context.FontSize,
        {FB_Bold, FB_Italic, FB_Underline, FB_StrikeOut},
        {context.Bold, context.Italic, context.Underline, context.StrikeOut});
}

KV::CUnicodeString GetHintFontDescription(const CFormatContext& context)
{
    return fontDescription(context, FB_HintFontName, context.HintFontName, FB_HintFontSize, context.HintFontSize,
        {FB_HintBold, FB_HintItalic, FB_HintUnderline, FB_HintStrikeOut},
        {context.HintBold, context.HintItalic, context.HintUnderline, context.HintStrikeOut});
}

KV::CUnicodeString GetTextColorName(const CFormatContext& context)
{
    return context.UniformMask.Has(FB_TextGray) ? GetPaletteColorName(context.TextGray) : KV::CUnicodeString();
}

KV::CUnicodeString GetHintColorName(const CFormatContext& context)
{
    return context.UniformMask.Has(FB_HintGray) ? GetPaletteColorName(context.HintGray) : KV::CUnicodeString();
}

int GetTextColorKindOrNone(const CFormatContext& context)
{
    return context.UniformMask.Has(FB_TextRgb) ? context.TextRgb : -1;
}

int GetHintColorKindOrNone(const CFormatContext& context)
{
    return context.UniformMask.Has(FB_HintRgb) ? context.HintRgb : -1;
}
