// The font page: the installed families, the three edit boxes with lists,
// the colour and the two check boxes.
#include "Dialogs/FormatSheets/FontPropertyPage.h"

#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertiesDialog.h"
#include "Shared/EmbeddedFont.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <algorithm>

namespace {

// Runs the font page of the format sheet for both the Text and the Hint fields. The installed
// families are collected when the page is constructed, then sorted and merged to one entry per
// name; the rows of the name list carry indices into that vector, so it must not change while they
// are shown. Selecting a family rebuilds the style rows from its flags. Values pass between
// controls and context through ExchangeWithContext, where a mask bit tells whether a field is
// defined, and an undetermined style appears as an empty text.
const KV::CMessage MsgStyleRegular("MSG_VM_CHAR_FORMAT_STYLE_REGULAR");
const KV::CMessage MsgStyleItalic("MSG_VM_CHAR_FORMAT_STYLE_ITALIC");
const KV::CMessage MsgStyleBold("MSG_VM_CHAR_FORMAT_STYLE_BOLD");

// The order matters for typing too: a typed 1 selects the first row that starts with it, here 10.
constexpr int FontSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Called by the system for the faces it finds; parameter carries the vector that
// EnumerateFontFamilies passed. The same name can arrive several times, which MergeFontEntries
// settles.
int collectFontFamily(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD, LPARAM parameter)
{
    auto& entries = *reinterpret_cast<std::vector<CFontEntry>*>(parameter);
    const auto* log = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    const auto* text = reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics);
    const KV::CUnicodeString name(log->elfLogFont.lfFaceName);
    // The program's own face is renamed at every start: no face to choose.
    if (!IsOwnFaceName(name)) {
        entries.push_back(CFontEntry{name, text->ntmTm.ntmFlags});
    }
    // Returning zero would end the enumeration.
    return 1;
}

} // namespace

KV::CUnicodeString GetFontStyleText(int code)
{
    switch (code) {
    case FontStyleRegular: return MsgStyleRegular.UnicodeStr();
    case FontStyleItalic: return MsgStyleItalic.UnicodeStr();
    case FontStyleBold: return MsgStyleBold.UnicodeStr();
    // Built from the two single names; FontStyleOfText compares against this same text and so
    // recognises it again.
    case FontStyleBoldItalic: {
        KV::CUnicodeString text = MsgStyleBold.UnicodeStr();
        text += u" ";
        text += MsgStyleItalic.UnicodeStr();
        return text;
    }
    case FontStyleUndetermined: return KV::CUnicodeString();
    default: KV_INTERNAL_ERROR();
    }
}

// Undoes GetFontStyleText by trying the codes from regular to bold italic, which therefore have to
// be consecutive. The whole text must match: an empty or half-typed one is undetermined.
int FontStyleOfText(const KV::CUnicodeString& text)
{
    for (int code = FontStyleRegular; code <= FontStyleBoldItalic; ++code) {
        if (text == GetFontStyleText(code)) {
            return code;
        }
    }
    return FontStyleUndetermined;
}

// Both halves have to be defined. With bold known but italic differing among the characters, no
// single style would be true of them all.
int FontStyleOf(const CFormatMask& defined, int boldBit, int italicBit, bool bold, bool italic)
{
    if (!defined.Has(boldBit) || !defined.Has(italicBit)) {
        return FontStyleUndetermined;
    }
    // Neither flag gives 0, so FontStyleRegular has to be 0 and FontStyleBoldItalic the other two
    // combined.
    return (bold ? FontStyleBold : 0) | (italic ? FontStyleItalic : 0);
}

// Sorting brings equal names together, so comparing with the last merged entry is enough. Arial
// once with NTM_REGULAR and once with NTM_BOLD becomes one Arial with both flags.
void MergeFontEntries(std::vector<CFontEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
        [](const CFontEntry& a, const CFontEntry& b) { return a.Name.GetView() < b.Name.GetView(); });
    std::vector<CFontEntry> merged;
    for (const CFontEntry& entry : entries) {
        if (!merged.empty() && merged.back().Name == entry.Name) {
            merged.back().Flags |= entry.Flags;
        } else {
            merged.push_back(entry);
        }
    }
    entries = std::move(merged);
}

std::vector<CFontEntry> EnumerateFontFamilies()
{
    std::vector<CFontEntry> entries;
    WEX::CDC display(u"DISPLAY", nullptr, nullptr);
    LOGFONTW wanted{};
    // With the face name left empty, this character set asks for the families of all character
    // sets, so a family covering several is reported more than once.
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(display.GetSafeHdc(), &wanted, collectFontFamily, reinterpret_cast<LPARAM>(&entries), 0);
    MergeFontEntries(entries);
    return entries;
}

// The result always has at least one row, which RebuildStyleList needs for its fallback to row 0.
// The tests run in order: regular together with bold gives all four styles, bold together with
// italic but no regular gives regular and bold.
std::vector<int> FontStyleRowsOf(std::uint32_t flags)
{
    if ((flags & NTM_REGULAR) != 0) {
        return {FontStyleRegular, FontStyleItalic, FontStyleBold, FontStyleBoldItalic};
    }
    // A family without regular faces offers what it has under its own name:
    // picking the bold of a bold-only family stores bold, not bold italic.
    if ((flags & NTM_BOLD) != 0) {
        return {FontStyleRegular, FontStyleBold};
    }
    if ((flags & NTM_ITALIC) != 0) {
        return {FontStyleRegular, FontStyleItalic};
    }
    return {FontStyleRegular};
}

// ----- Page -----------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFontPropertyPage, CCharFormatPropertyPage)
    WEX::OnRegisteredMessage<&CFontPropertyPage::OnEditNotification>(WM_EditWithList_EditChange),
    WEX::OnRegisteredMessage<&CFontPropertyPage::OnEditNotification>(WM_EditWithList_EditUpdate),
    WEX::OnRegisteredMessage<&CFontPropertyPage::OnSelectionChange>(WM_EditWithList_SelChange),
    WEX::OnControl<&CFontPropertyPage::OnColorChanged>(CBN_SELCHANGE, IDC_VM_FONT_COLOR),
    WEX::OnControl<&CFontPropertyPage::OnColorChanged>(BN_CLICKED, IDC_VM_FONT_COLOR_BUTTON),
    WEX::OnControl<&CFontPropertyPage::OnColorChanged>(BN_CLICKED, IDC_VM_FONT_UNDERLINE),
    WEX::OnControl<&CFontPropertyPage::OnColorChanged>(BN_CLICKED, IDC_VM_FONT_STRIKEOUT),
WEX_END_MESSAGE_MAP()

CFontPropertyPage::CFontPropertyPage(CFormatContext* context)
    : CCharFormatPropertyPage(u"IDD_VM_CHAR_FORMAT_INFO_PROP_FONT", context), fonts(EnumerateFontFamilies())
{
}

// The boxes need their windows before FillLists inserts rows, and the base class comes last so
// that it finds the lists filled when it initialises the page.
bool CFontPropertyPage::OnInitDialog()
{
    nameBox.Attach(this, IDC_VM_FONT_NAME_EDIT, IDC_VM_FONT_NAME_LIST);
    styleBox.Attach(this, IDC_VM_FONT_STYLE_EDIT, IDC_VM_FONT_STYLE_LIST);
    sizeBox.Attach(this, IDC_VM_FONT_SIZE_EDIT, IDC_VM_FONT_SIZE_LIST);
    colorChoice.Attach(*this, IDC_VM_FONT_COLOR, IDC_VM_FONT_COLOR_BUTTON);
    colorChoice.SetMode(GetSelectionColorMode(*context));
    FillLists();
    return CCharFormatPropertyPage::OnInitDialog();
}

void CFontPropertyPage::FillLists()
{
    // The colour entries come from the sheet, where the text and hint variants each supply their
    // own, so the page works only inside a CCharFormatInfoDialog.
    auto* sheet = dynamic_cast<CCharFormatInfoDialog*>(GetSheet());
    KV_ASSERT(sheet != nullptr);
    std::vector<int> entries;
    sheet->GetColorModes(entries);
    colorChoice.GetCombo().SetChoices(entries);
    colorChoice.GetCombo().Fill();

    nameBox.DeleteAllItems();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        nameBox.InsertItem(static_cast<int>(i), fonts[i].Name, static_cast<LPARAM>(i));
    }
    // Without a selected family this does nothing; the styles appear once a name reaches the edit
    // and matching selects its row.
    RebuildStyleList();
    sizeBox.DeleteAllItems();
    int row = 0;
    for (int size : FontSizes) {
        sizeBox.InsertItem(row++, KV::UnicodeStr(size), size);
    }
}

// Reached through OnSelectionChange whenever a family is selected, by a click or by typing. The
// style to select is taken from the context, not from the style edit.
void CFontPropertyPage::RebuildStyleList()
{
    const int selected = nameBox.GetSelectedItem();
    if (selected < 0) {
        return;
    }
    const LPARAM index = nameBox.GetItemData(selected);
    // Checked before the index is used, since the row data is a plain number that has to fit the
    // fonts vector.
    KV_ASSERT(index >= 0 && index < static_cast<LPARAM>(fonts.size()));
    styleBox.DeleteAllItems();
    int row = 0;
    for (int code : FontStyleRowsOf(fonts[static_cast<std::size_t>(index)].Flags)) {
        styleBox.InsertItem(row++, GetFontStyleText(code), code);
    }
    const int wanted = GetContextStyle();
    // Row 0 stands in when the family lacks the wanted style or the context has none. A bold
    // italic context meets only regular and bold in a bold-only family, so regular is selected.
    int found = 0;
    for (int i = 0; i < styleBox.GetItemCount(); ++i) {
        if (styleBox.GetItemData(i) == wanted) {
            found = i;
            break;
        }
    }
    // Also writes the style's text into the edit, which reports a change and so reaches
    // OnEditNotification.
    styleBox.SelectItem(found, true);
}

// Serves all three boxes alike, so the control id is not looked at.
LRESULT CFontPropertyPage::OnEditNotification(WPARAM, LPARAM)
{
    ControlChanged();
    return 0;
}

// Does not call ControlChanged itself: a selection either copies its text into the edit or comes
// from typing, and both lead to an edit message. An id from any other list is an internal error,
// so a new box needs its own case.
LRESULT CFontPropertyPage::OnSelectionChange(WPARAM id, LPARAM)
{
    switch (static_cast<int>(id)) {
    case IDC_VM_FONT_NAME_LIST: RebuildStyleList(); break;
    case IDC_VM_FONT_STYLE_LIST:
    case IDC_VM_FONT_SIZE_LIST: break;
    default: KV_INTERNAL_ERROR();
    }
    return 0;
}

// One text stands for two fields. When loading, the text made from the fields goes into the edit;
// when saving, the edit's text replaces it and is turned back into a code. Saving the bold text
// sets bold, clears italic and marks both as defined.
void CFontPropertyPage::ExchangeStyle(WEX::CDataExchange& exchange, bool& bold, bool& italic, CFormatMask& defined,
    int boldBit, int italicBit)
{
    KV::CUnicodeString text = GetFontStyleText(FontStyleOf(defined, boldBit, italicBit, bold, italic));
    exchange.Text(IDC_VM_FONT_STYLE_EDIT, text);
    if (!exchange.IsSaving()) {
        return;
    }
    const int code = FontStyleOfText(text);
    // An empty or unknown text undefines both fields and leaves their values as they were, so an
    // undetermined style that nobody touched is saved as undetermined again.
    if (code == FontStyleUndetermined) {
        defined.Exclude(boldBit);
        defined.Exclude(italicBit);
        return;
    }
    bold = code == FontStyleBold || code == FontStyleBoldItalic;
    italic = code == FontStyleItalic || code == FontStyleBoldItalic;
    defined.Include(boldBit);
    defined.Include(italicBit);
}

void CTextFontPropertyPage::ExchangeWithContext(CFormatContext* values, WEX::CDataExchange& exchange)
{
    KV_ASSERT(values != nullptr);
    CFormatContext& c = *values;
    // The name goes before the style. Loading it can select a family and rebuild the styles, which
    // writes a style into the edit, the first row's for an undetermined one; the style exchange
    // then puts the context's own text back.
    ExchangeMaskedText(exchange, IDC_VM_FONT_NAME_EDIT, c.FontName, c.UniformMask, FB_FontName);
    ExchangeStyle(exchange, c.Bold, c.Italic, c.UniformMask, FB_Bold, FB_Italic);
    ExchangeMaskedInteger(exchange, c.FontSize, c.UniformMask, FB_FontSize);
    ExchangeMaskedCheck(exchange, IDC_VM_FONT_UNDERLINE, c.Underline, c.UniformMask, FB_Underline);
    ExchangeMaskedCheck(exchange, IDC_VM_FONT_STRIKEOUT, c.StrikeOut, c.UniformMask, FB_StrikeOut);
    GetColorChoice().ExchangeMaskedEntry(exchange, c.TextGray, c.UniformMask, FB_TextGray);
    GetColorChoice().ExchangeMaskedRgb(exchange, c.TextRgb, c.UniformMask, FB_TextRgb);
}

// Reads the page's own context, even while ExchangeWithContext is working on another one it was
// given, such as the copy for the preview.
int CTextFontPropertyPage::GetContextStyle() const
{
    return FontStyleOf(context->UniformMask, FB_Bold, FB_Italic, context->Bold, context->Italic);
}

void CHintFontPropertyPage::ExchangeWithContext(CFormatContext* values, WEX::CDataExchange& exchange)
{
    KV_ASSERT(values != nullptr);
    CFormatContext& c = *values;
    // The same controls as in the text variant, bound to the Hint fields and their own mask bits.
    // Here too the name has to precede the style.
    ExchangeMaskedText(exchange, IDC_VM_FONT_NAME_EDIT, c.HintFontName, c.UniformMask, FB_HintFontName);
    ExchangeStyle(exchange, c.HintBold, c.HintItalic, c.UniformMask, FB_HintBold, FB_HintItalic);
    ExchangeMaskedInteger(exchange, c.HintFontSize, c.UniformMask, FB_HintFontSize);
    ExchangeMaskedCheck(exchange, IDC_VM_FONT_UNDERLINE, c.HintUnderline, c.UniformMask, FB_HintUnderline);
    ExchangeMaskedCheck(exchange, IDC_VM_FONT_STRIKEOUT, c.HintStrikeOut, c.UniformMask, FB_HintStrikeOut);
    GetColorChoice().ExchangeMaskedEntry(exchange, c.HintGray, c.UniformMask, FB_HintGray);
    GetColorChoice().ExchangeMaskedRgb(exchange, c.HintRgb, c.UniformMask, FB_HintRgb);
}

// Lets the shared RebuildStyleList select the hint's style instead of the text's.
int CHintFontPropertyPage::GetContextStyle() const
{
    return FontStyleOf(context->UniformMask, FB_HintBold, FB_HintItalic, context->HintBold, context->HintItalic);
}
