// The interface language combo and the colour item list.
#include "Dialogs/Options/OptionsControls.h"

#include "Frame/VelmoraApp.h"
#include "kv/Errors.h"
#include "kv/Languages.h"
#include "kv/File.h"
#include "wex/App.h"
#include "wex/Dialog.h"

namespace {

const KV::CMessage MsgLanguageChange("MSG_SH_INTERFACE_LANGUAGE_CHANGE");

// The running application, null where none runs (GetVelmoraApp insists on one).
CVelmoraApp* runningApp()
{
    // The cast yields null both when no application exists and when the application is of another
    // class, so callers need one test for either case.
    return dynamic_cast<CVelmoraApp*>(WEX::GetApp());
}

// Asks the running application when there is one and the free function otherwise. FillLanguages
// filters with this test and ExchangeLanguage asserts on it, so the list and the save go by the
// same rule.
bool isLanguageAccepted(int code)
{
    if (CVelmoraApp* app = runningApp()) {
        return app->IsInterfaceLanguageAvailable(code);
    }
    return IsInterfaceLanguageAvailable(code);
}

void storeLanguage(int code)
{
    if (CVelmoraApp* app = runningApp()) {
        app->SetInterfaceLanguage(code);
    } else {
        StoreInterfaceLanguage(code);
    }
}

} // namespace

// ----- Interface language ---------------------------------------------------------------------

CInterfaceLanguageComboBox::CInterfaceLanguageComboBox() : ResourceBaseName(u"messages/") {}

CInterfaceLanguageComboBox::~CInterfaceLanguageComboBox() = default;

// One value serves every combo of the process. -1 means nothing was chosen yet, and
// ExchangeLanguage then replaces it with the running language's code.
int& CInterfaceLanguageComboBox::PendingLanguage()
{
    static int pending = -1;
    return pending;
}

void CInterfaceLanguageComboBox::Attach(WEX::CWindow* parent)
{
    KV_ASSERT(parent != nullptr);
    KV_ASSERT(SubclassDlgItem(Id, parent->GetSafeHwnd()));
}

void CInterfaceLanguageComboBox::FillLanguages()
{
    ResetContent();
    for (int i = 0; i < KV::NumberOfLanguages(); ++i) {
        const int code = KV::GetLanguageCode(i);
        if (!isLanguageAccepted(code)) {
            continue;
        }
        // The built-in catalogue has no file; every other language needs its own.
        if (!ResourceBaseName.IsEmpty() && code != DefaultInterfaceLanguage) {
            // With the default base name, a language of code 7 is looked for as "messages/7.txt"
            // below the language folder.
            KV::CUnicodeString name(ResourceBaseName);
            name += KV::UnicodeStr(code);
            name += u".txt";
            KV::CUnicodeString path = KV::GetLanguageFolder();
            path += name;
            if (!KV::FileSystem::FileExists(path)) {
                continue;
            }
        }
        // AddString returns the line the text landed on, which in a sorted combo need not be the
        // last, so the code is attached to that line.
        const int line = AddString(KV::GetLanguageDisplayName(code));
        SetItemData(line, code);
    }
}

void CInterfaceLanguageComboBox::ExchangeLanguage(WEX::CDataExchange& exchange)
{
    int& pending = PendingLanguage();
    if (pending == -1) {
        pending = KV::GetCurrentLanguageCode();
    }
    const int current = KV::GetCurrentLanguageCode();
    // Stays -1 when the pending language is not listed, for instance because its catalogue file is
    // gone.
    int index = -1;
    for (int i = 0; i < GetCount() && index < 0; ++i) {
        if (static_cast<int>(GetItemData(i)) == pending) {
            index = i;
        }
    }
    exchange.ListIndex(GetDlgCtrlID(), index);
    if (!exchange.IsSaving()) {
        return;
    }
    KV_ASSERT(index >= 0);
    const int chosen = static_cast<int>(GetItemData(index));
    // The comparison is with the pending language, not the running one: if 1 runs and 2 was chosen
    // earlier, going back to 1 is a change that must be stored, though it needs no notice.
    if (chosen == pending) {
        return;
    }
    KV_ASSERT(isLanguageAccepted(chosen));
    if (!LanguageChangeShown && chosen != current) {
        KV::CUnicodeString text = KV::MessageTextIn(MsgLanguageChange.Identifier(), current);
        text += u"\r\n\r\n";
        text += KV::MessageTextIn(MsgLanguageChange.Identifier(), chosen);
        WEX::MessageBox(text, MB_OK);
        LanguageChangeShown = true;
    }
    storeLanguage(chosen);
    pending = chosen;
}

// ----- Colour items ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CColorItemList, WEX::CListBox)
    WEX::OnReflectedControl<&CColorItemList::OnSelChange>(LBN_SELCHANGE),
WEX_END_MESSAGE_MAP()

CColorItemList::CColorItemList() = default;

CColorItemList::~CColorItemList() = default;

// The list keeps a plain pointer and does not own the button. It must be linked before Attach and
// FillItems, which assert on it.
void CColorItemList::SetColorButton(WEX::CColorButton* button)
{
    KV_ASSERT(button != nullptr && ColorButton == nullptr);
    ColorButton = button;
}

// The target's address is kept: loading reads it and saving writes it, so the setting must outlive
// the list's use.
void CColorItemList::AddItem(const KV::CUnicodeString& label, std::uint32_t* target)
{
    KV_ASSERT(target != nullptr);
    Items.push_back(CItem{label, target});
}

void CColorItemList::Attach(WEX::CWindow* parent)
{
    KV_ASSERT(parent != nullptr && ColorButton != nullptr);
    KV_ASSERT(SubclassDlgItem(Id, parent->GetSafeHwnd()));
}

void CColorItemList::FillItems()
{
    KV_ASSERT(ColorButton != nullptr && !Items.empty());
    ResetContent();
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const int line = AddString(Items[i].Label);
        SetItemData(line, static_cast<LPARAM>(i));
    }
}

void CColorItemList::ExchangeColors(WEX::CDataExchange& exchange)
{
    switch (exchange.GetDirection()) {
    case WEX::UDS_Load:
        WorkingColors.clear();
        for (const CItem& item : Items) {
            WorkingColors.push_back(*item.Target);
        }
        // CurrentIndex starts at 0, so the first load already shows the first item's colour before
        // the user selects a line.
        if (CurrentIndex != -1) {
            ColorButton->SetColor(WorkingColors[static_cast<std::size_t>(CurrentIndex)]);
        }
        break;
    case WEX::UDS_Validate:
        break;
    case WEX::UDS_Save:
        // The shown item's latest colour exists in the button alone until the selection changes,
        // so it is collected before the targets are written.
        if (CurrentIndex != -1) {
            WorkingColors[static_cast<std::size_t>(CurrentIndex)] = ColorButton->GetColor();
        }
        for (std::size_t i = 0; i < Items.size() && i < WorkingColors.size(); ++i) {
            *Items[i].Target = WorkingColors[i];
        }
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void CColorItemList::OnSelChange()
{
    // The old item's colour is taken before CurrentIndex moves. Going from item 0 to item 2 stores
    // the button's colour in working colour 0, then shows working colour 2; in the other order
    // item 2 would receive item 0's colour.
    if (CurrentIndex != -1 && static_cast<std::size_t>(CurrentIndex) < WorkingColors.size()) {
        WorkingColors[static_cast<std::size_t>(CurrentIndex)] = ColorButton->GetColor();
    }
    CurrentIndex = GetCurSel();
    if (CurrentIndex != -1 && static_cast<std::size_t>(CurrentIndex) < WorkingColors.size()) {
        ColorButton->SetColor(WorkingColors[static_cast<std::size_t>(CurrentIndex)]);
    }
}
