#pragma once
// The font page of the character format sheet: the font name, style and size
// in three edit boxes with lists, the colour, underline and strike-out.
// CTextFontPropertyPage exchanges them with the context's Text fields,
// CHintFontPropertyPage with its Hint fields.
//
// The name list holds the installed font families, one row per family
// (read once per page). The style list offers the styles of the chosen
// family: regular always, and by the family's faces italic, bold and bold
// italic (a family with regular faces), only bold (a bold-only family) or
// only italic (an italic-only family). Each rebuild of the style list shows
// the context's style when the family offers it, else the regular style.
#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"
#include "Dialogs/FormatSheets/EditWithList.h"

#include <vector>

// One installed font family: its face name and the union of the ntmFlags of
// its enumerated faces (NTM_ITALIC, NTM_BOLD, NTM_REGULAR).
struct CFontEntry {
    KV::CUnicodeString Name;
    std::uint32_t Flags = 0;
};

// Style codes: 0 regular, 1 italic, 2 bold, 3 bold italic, 4 undetermined.
constexpr int FontStyleRegular = 0;
constexpr int FontStyleItalic = 1;
constexpr int FontStyleBold = 2;
constexpr int FontStyleBoldItalic = 3;
constexpr int FontStyleUndetermined = 4;

// The text of a style code (empty for 4); another code is an internal error.
KV::CUnicodeString GetFontStyleText(int code);
// The style code of a text: exactly one of the four texts, else 4.
int FontStyleOfText(const KV::CUnicodeString& text);
// The installed families, sorted by name (UTF-16 code units), each once.
std::vector<CFontEntry> EnumerateFontFamilies();
// Sorts the entries and joins equal names, uniting their flags.
void MergeFontEntries(std::vector<CFontEntry>& entries);
// The style rows a family's flags offer, as style codes in list order
// (row 0 is always regular).
std::vector<int> FontStyleRowsOf(std::uint32_t flags);

class CFontPropertyPage : public CCharFormatPropertyPage {
public:
    explicit CFontPropertyPage(CFormatContext* context);

    bool OnInitDialog() override;

    const std::vector<CFontEntry>& GetFonts() const { return fonts; }
    CEditWithList& GetNameBox() { return nameBox; }
    CEditWithList& GetStyleBox() { return styleBox; }
    CEditWithList& GetSizeBox() { return sizeBox; }
    CColorChoice& GetColorChoice() { return colorChoice; }

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // The style code the page edits, from the context (Text or Hint fields).
    virtual int GetContextStyle() const = 0;
    // The style, size and colour exchanges shared by both variants.
    void ExchangeStyle(WEX::CDataExchange& exchange, bool& bold, bool& italic, CFormatMask& defined, int boldBit,
        int italicBit);

private:
    void FillLists();
    // Rebuilds the style list for the selected family.
    void RebuildStyleList();
    LRESULT OnEditNotification(WPARAM id, LPARAM);
    LRESULT OnSelectionChange(WPARAM id, LPARAM);
    void OnColorChanged() { ControlChanged(); }

    std::vector<CFontEntry> fonts;
    CEditWithList nameBox;
    CEditWithList styleBox;
    CEditWithList sizeBox;
    CColorChoice colorChoice;
};

class CTextFontPropertyPage : public CFontPropertyPage {
public:
    using CFontPropertyPage::CFontPropertyPage;
    void ExchangeWithContext(CFormatContext* context, WEX::CDataExchange& exchange) override;

protected:
    int GetContextStyle() const override;
};

class CHintFontPropertyPage : public CFontPropertyPage {
public:
    using CFontPropertyPage::CFontPropertyPage;
    void ExchangeWithContext(CFormatContext* context, WEX::CDataExchange& exchange) override;

protected:
    int GetContextStyle() const override;
};

// The style code of a pair of style fields: 4 when either bit is not defined.
int FontStyleOf(const CFormatMask& defined, int boldBit, int italicBit, bool bold, bool italic);
