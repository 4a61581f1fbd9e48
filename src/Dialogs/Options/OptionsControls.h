#pragma once
// Two controls of the options sheet's view page.
//
// CInterfaceLanguageComboBox lists the interface languages whose message
// catalogue is installed and stores the user's choice for the next start: the
// running program keeps its language, so the first change in a combo shows a
// notice (in the running language, then in the chosen one). The choice the
// user made last in this process (the pending language) is what the combo
// shows when the sheet opens again.
//
// CColorItemList lets one colour button edit several colour settings in turn:
// the list names the colours, the button shows the selected one. Edits live
// in working copies until the page saves, so a cancelled sheet changes no
// setting.
#include "wex/ColorButton.h"
#include "wex/Controls.h"

#include <cstdint>
#include <vector>

namespace WEX {
class CDataExchange;
}

class CInterfaceLanguageComboBox : public WEX::CComboBox {
public:
    static constexpr int Id = 1053;

    CInterfaceLanguageComboBox();
    ~CInterfaceLanguageComboBox() override;

    // Binds the combo to the dialog's item 1053; a null dialog is an internal error.
    void Attach(WEX::CWindow* parent);
    // Lists every language the application accepts whose catalogue file is
    // there (the built-in language always), with its code as item data.
    void FillLanguages();
    // Load selects the pending language; save records a changed choice
    // (notice, stored setting). Nothing selected on save is an internal error.
    void ExchangeLanguage(WEX::CDataExchange& exchange);

    bool LanguageChangeShown = false;
    // The catalogue files' name before the code ("messages/" in the language
    // folder); empty: no file check.
    KV::CUnicodeString ResourceBaseName;

    // The language chosen last in this process (tests start over with -1:
    // the running language).
    static int& PendingLanguage();
};

class CColorItemList : public WEX::CListBox {
public:
    static constexpr int Id = 1054;

    CColorItemList();
    ~CColorItemList() override;

    // Links the button; a second button or a null one is an internal error.
    void SetColorButton(WEX::CColorButton* button);
    // Appends a colour named label; target is the setting it edits.
    void AddItem(const KV::CUnicodeString& label, std::uint32_t* target);
    // Binds the list to the dialog's item 1054; no button linked is an internal error.
    void Attach(WEX::CWindow* parent);
    // Lists the labels in order, each line's data its item index.
    void FillItems();
    // Load: working colours from the targets, the button shows the current
    // one; save: the button's colour into the current one, then every working
    // colour into its target.
    void ExchangeColors(WEX::CDataExchange& exchange);
    // The list's selection changed: keeps the button's colour for the item it
    // showed and shows the newly selected one.
    void OnSelChange();

    int GetCurrentIndex() const { return CurrentIndex; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    struct CItem {
        KV::CUnicodeString Label;
        std::uint32_t* Target;
    };
    std::vector<CItem> Items;
    std::vector<std::uint32_t> WorkingColors;
    WEX::CColorButton* ColorButton = nullptr;
    int CurrentIndex = 0;
};
