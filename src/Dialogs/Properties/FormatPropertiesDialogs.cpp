// The format, alignment and entry field pages.
#include "Dialogs/Properties/FormatPropertiesDialogs.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Frame/SettingsShell.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"

#include <climits>

namespace {

// Backs the pages for text format, alignment and entry field marking of the selected blocks. On a
// reload each page enables its controls by the context's masks and the read-only state, then loads
// them; ExchangeWithContext carries values both ways and handlers finish with Apply. Combos store
// the context's value as item data, so the order of their items carries no meaning. The font is
// changed through a separately registered sheet runner, held in one place for the whole program,
// and the entry field page also updates a shared shell setting.
const KV::CMessage MsgSingleLineTextHasReturns("MSG_VM_SINGLE_LINE_TEXT_HAS_RETURNS");
const KV::CMessage MsgEntryCellSizeNormal("MSG_VM_ENTRY_CELL_SIZE_NORMAL");
const KV::CMessage MsgEntryCellSizeEnlarged("MSG_VM_ENTRY_CELL_SIZE_ENLARGED");
const KV::CMessage MsgEntryCellSizeCompact("MSG_VM_ENTRY_CELL_SIZE_COMPACT");

// Kinds whose entry fields keep their size rule (date and decimal fields).
constexpr std::uint32_t FixedSizeEntryKinds = 0x400 | 0x800;
// Index of the dotted frames in the name table of MarkingTypeNameIdentifier; UpdateBoldMarking
// compares the combo's data with it, so both must change together.
constexpr int SeparateDottedFrames = 4;

// The runner is created at the first call, so it can be registered during static initialisation of
// another source file. It is empty until then, and callers test it before use.
TCharacterFormatSheetRunner& characterSheetRunner()
{
    static TCharacterFormatSheetRunner runner;
    return runner;
}

// A static text's paragraphs are separated by CR; the edit shows them as lines.
KV::CUnicodeString textAsLines(const KV::CUnicodeString& text)
{
    KV::CUnicodeString lines = text;
    // The pairs must go first: "A\r\nB" becomes "A\nB", while replacing single CRs first would
    // turn it into "A\n\nB" with an extra empty line.
    lines.Replace(KV::CUnicodeString(u"\r\n"), KV::CUnicodeString(u"\n"));
    lines.Replace(KV::CUnicodeString(u"\r"), KV::CUnicodeString(u"\n"));
    return lines;
}

// Looks for both characters because it is given the context's raw text, where a paragraph may end
// in CR alone.
bool holdsLineBreak(const KV::CUnicodeString& text)
{
    return text.Find(u'\n') >= 0 || text.Find(u'\r') >= 0;
}

// Clears the combo first, so filling it again does not double the items. Each pair holds a message
// identifier and the value stored as item data.
void fillCombo(HWND combo, std::initializer_list<std::pair<const char*, int>> items)
{
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const auto& [name, data] : items) {
        AddComboItem(combo, KV::MessageText(name), data);
    }
}

// The selected item's data; -1 without a selection.
int selectedData(HWND combo)
{
    const auto selected = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
    return selected < 0 ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

} // namespace

// A later registration replaces the earlier one, and an empty runner turns the font button off at
// its next update.
void RegisterCharacterFormatSheet(TCharacterFormatSheetRunner runner)
{
    characterSheetRunner() = std::move(runner);
}

const TCharacterFormatSheetRunner& GetCharacterFormatSheet()
{
    return characterSheetRunner();
}

// Gives the identifier of a message, not its text; callers look the text up. The position in the
// table is the marking type, so the order of the names is fixed.
const char* MarkingTypeNameIdentifier(int type)
{
    static const char* const names[] = {"MSG_VM_MARKING_TYPE_LETTERS_IN_COMB",
        "MSG_VM_MARKING_TYPE_LETTERS_IN_FRAME_WITH_COMB", "MSG_VM_MARKING_TYPE_LETTERS_IN_FRAME",
        "MSG_VM_MARKING_TYPE_LETTERS_IN_SEPARATE_FRAMES", "MSG_VM_MARKING_TYPE_LETTERS_IN_SEPARATE_DOTTED_FRAMES"};
    // Five names allow the types 0 to 4. FillMarkingTypes calls this for each set bit, so
    // AllowedMarkingTypes may carry no bit above 4.
    KV_ASSERT(type >= 0 && type < 5);
    return names[type];
}

// ----- Format page ----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormatPropertiesDialog, CPropertiesDialog)
    WEX::OnCommand<&CFormatPropertiesDialog::OnFont>(IDC_VM_PROP_FONT_BUTTON),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_UPDATE, IDC_VM_PROP_TEXT),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_FORMAT_LIST),
    WEX::OnCommand<&CFormatPropertiesDialog::OnMultiLineClicked>(IDC_VM_PROP_MULTILINE),
WEX_END_MESSAGE_MAP()

CFormatPropertiesDialog::CFormatPropertiesDialog(bool readOnly) : CPropertiesDialog(u"IDD_VM_PROP_FORMAT", readOnly) {}

// The window is destroyed while TextColorEdit, which is attached to its controls, still exists.
CFormatPropertiesDialog::~CFormatPropertiesDialog()
{
    DestroyPage();
}

bool CFormatPropertiesDialog::OnInitDialog()
{
    TextColorEdit.Attach(*this, IDC_VM_PROP_TEXT_COLOR_NAME, IDC_VM_PROP_TEXT_COLOR_SWATCH);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_MULTILINE}, false);
    }
    // The result is kept because two adjustments must follow the base initialisation. The text box
    // becomes read-only on every format page, even an editable one, as the text is only shown
    // here.
    const bool focus = CPropertiesDialog::OnInitDialog();
    UpdateMultiLineCheck();
    ::SendMessageW(GetDlgItem(IDC_VM_PROP_TEXT), EM_SETREADONLY, TRUE, 0);
    return focus;
}

// Needs an editable page, a font name in the selection and a registered runner. The state is not
// refreshed by a registration, only by the next call.
void CFormatPropertiesDialog::EnableFontButton()
{
    const CFormatContext& context = RequireContext();
    // The button waits for the character format sheet while none is registered.
    EnableControls({IDC_VM_PROP_FONT_BUTTON},
        !IsReadOnly() && context.PresentMask.Has(FB_FontName) && static_cast<bool>(characterSheetRunner()));
}

void CFormatPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    SetCheckStyleFromMasks(context, GetDlgItem(IDC_VM_PROP_MULTILINE), FB_IsMultiline);
    EnableControls({IDC_VM_PROP_TEXT}, context.PresentMask.Has(FB_Text));
    EnableFontButton();
    TextColorEdit.SetMode(GetSelectionColorMode(context));
    // Read-only has the last word: this comes after the steps that set the controls up for the
    // selection.
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_MULTILINE}, false);
    }
    LoadFromContext();
}

void CFormatPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // The text is only shown (bit 22 is never applied): the page shows it as
    // lines and does not write its own rendering back.
    KV::CUnicodeString shownText = textAsLines(context.Text);
    // The mask is copied for the same reason, so whatever the exchange does to the text bit stays
    // out of the context.
    CFormatMask textBits = context.UniformMask;
    ExchangeMaskedText(exchange, IDC_VM_PROP_TEXT, shownText, textBits, FB_Text);
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_MULTILINE, context.IsMultiline, context.UniformMask, FB_IsMultiline);
    // Font description, colour name and colour are built from the context for display. They are
    // locals and nothing copies them back after a save; the font itself changes through OnFont.
    KV::CUnicodeString font = GetTextFontDescription(context);
    exchange.Text(IDC_VM_PROP_FONT_DESCRIPTION, font);
    KV::CUnicodeString colorName = GetTextColorName(context);
    int color = GetTextColorKindOrNone(context);
    TextColorEdit.Exchange(exchange, color, colorName);
}

void CFormatPropertiesDialog::Apply()
{
    CPropertiesDialog::Apply();
    UpdateMultiLineCheck();
}

// Text with a line break forces the box to checked, from cleared as well as from indeterminate.
// Setting the state by message sends no click notification, so OnMultiLineClicked does not run
// again.
void CFormatPropertiesDialog::UpdateMultiLineCheck()
{
    HWND box = GetDlgItem(IDC_VM_PROP_MULTILINE);
    if (box != nullptr && ::SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED
        && WEX::WindowText(GetDlgItem(IDC_VM_PROP_TEXT)).Find(u'\n') >= 0) {
        ::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    }
}

void CFormatPropertiesDialog::OnMultiLineClicked()
{
    if (const CFormatContext* context = GetContext(); context != nullptr && IsInitialised()) {
        // Reads the flag as the context holds it before the Apply below. A flag that differs
        // across the selection counts as not multi-line.
        const bool multiLine = context->UniformMask.Has(FB_IsMultiline) && context->IsMultiline;
        if (!multiLine && holdsLineBreak(context->Text)) {
            // The message only informs: the click is applied afterwards in either case.
            WEX::MessageBox(MsgSingleLineTextHasReturns.UnicodeStr(), MB_OK);
        }
    }
    Apply();
}

void CFormatPropertiesDialog::OnFont()
{
    CFormatContext& context = RequireContext();
    if (characterSheetRunner()) {
        // The sheet works on a copy, so cancelling it leaves the context as it was; only a
        // confirmed result is assigned back.
        KV::CPtr<CFormatContext> copy(new CFormatContext(context));
        if (characterSheetRunner()(GetSafeHwnd(), *copy)) {
            context.Assign(*copy);
            ::SetWindowTextW(GetDlgItem(IDC_VM_PROP_FONT_DESCRIPTION), GetTextFontDescription(context).Ptr());
            ::SetWindowTextW(GetDlgItem(IDC_VM_PROP_TEXT_COLOR_NAME), GetTextColorName(context).Ptr());
            // Description, colour name and swatch are refreshed by hand from the new context, so
            // the page shows the new font before Apply runs.
            TextColorEdit.GetSwatch().SetColor(static_cast<std::uint32_t>(GetTextColorKindOrNone(context)));
        }
    }
    Apply();
}

// ----- Alignment page -------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAlignmentPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_ALIGNMENT),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_VERTICAL_ALIGNMENT),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_ORIENTATION),
WEX_END_MESSAGE_MAP()

CAlignmentPropertiesDialog::CAlignmentPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_ALIGNMENT", readOnly)
{
}

CAlignmentPropertiesDialog::~CAlignmentPropertiesDialog()
{
    DestroyPage();
}

bool CAlignmentPropertiesDialog::OnInitDialog()
{
    fillCombo(GetDlgItem(IDC_VM_PROP_ALIGNMENT),
        {{"MSG_VM_TEXT_ALIGNMNET_LEFT", 0}, {"MSG_VM_TEXT_ALIGNMNET_CENTER_HORIZONTAL", 1},
            {"MSG_VM_TEXT_ALIGNMNET_RIGHT", 2}, {"MSG_VM_TEXT_ALIGNMNET_JUSTIFY", 3}});
    fillCombo(GetDlgItem(IDC_VM_PROP_VERTICAL_ALIGNMENT),
        {{"MSG_VM_TEXT_ALIGNMNET_TOP", 0}, {"MSG_VM_TEXT_ALIGNMNET_CENTER_VERTICAL", 1},
            {"MSG_VM_TEXT_ALIGNMNET_BOTTOM", 2}});
    // The data follows the stored values, not the order shown: "down to up" is listed last but
    // stores 1, and "up to down" stores 2.
    fillCombo(GetDlgItem(IDC_VM_PROP_ORIENTATION),
        {{"MSG_VM_TEXT_ORIENTATION_LEFT_TO_RIGHT", 0}, {"MSG_VM_TEXT_ORIENTATION_UP_TO_DOWN", 2},
            {"MSG_VM_TEXT_ORIENTATION_DOWN_TO_UP", 1}});
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_ALIGNMENT, IDC_VM_PROP_VERTICAL_ALIGNMENT, IDC_VM_PROP_ORIENTATION}, false);
    }
    return CPropertiesDialog::OnInitDialog();
}

void CAlignmentPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // Horizontal and vertical alignment are enabled by their presence in the selection; the
    // orientation is only ever disabled here, for a read-only page.
    EnableControls({IDC_VM_PROP_ALIGNMENT}, context.PresentMask.Has(FB_Alignment));
    EnableControls({IDC_VM_PROP_VERTICAL_ALIGNMENT}, context.PresentMask.Has(FB_VerticalAlignment));
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_ALIGNMENT, IDC_VM_PROP_VERTICAL_ALIGNMENT, IDC_VM_PROP_ORIENTATION}, false);
    }
    // A mixed field shows no selection: the combos start without one.
    for (int id : {IDC_VM_PROP_ALIGNMENT, IDC_VM_PROP_VERTICAL_ALIGNMENT, IDC_VM_PROP_ORIENTATION}) {
        ::SendMessageW(GetDlgItem(id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    // Must follow the clearing above, which would otherwise wipe the selections just loaded.
    LoadFromContext();
}

void CAlignmentPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // The exchange fills int copies, and the context takes them only when saving, so loading a
    // page cannot alter the three values. The mask is the context's own and no copy.
    int alignment = context.Alignment;
    int vertical = context.VerticalAlignment;
    int orientation = context.Orientation;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ALIGNMENT, alignment, context.UniformMask, FB_Alignment);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_VERTICAL_ALIGNMENT, vertical, context.UniformMask,
        FB_VerticalAlignment);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_ORIENTATION, orientation, context.UniformMask, FB_Orientation);
    if (exchange.IsSaving()) {
        context.Alignment = alignment;
        context.VerticalAlignment = vertical;
        context.Orientation = orientation;
    }
}

// ----- Entry field page -----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CEntryFieldPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CEntryFieldPropertiesDialog::OnMarkingTypeChanged>(CBN_SELCHANGE, IDC_VM_PROP_MARKING_TYPE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_CELL_SIZE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_MARKING_COLOR),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_MARKING_COLOR_BUTTON),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_SIZE_FREE),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_BOLD_MARKING),
WEX_END_MESSAGE_MAP()

CEntryFieldPropertiesDialog::CEntryFieldPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_ENTRY_FIELD", readOnly)
{
}

// The window is destroyed while MarkingColorChoice, attached to two of its controls, is still
// alive.
CEntryFieldPropertiesDialog::~CEntryFieldPropertiesDialog()
{
    DestroyPage();
}

bool CEntryFieldPropertiesDialog::OnInitDialog()
{
    // Each class names the first two lengths of its cell record.
    const struct {
        const KV::CMessage* text;
        int first, second;
    } sizes[] = {{&MsgEntryCellSizeNormal, 400, 500}, {&MsgEntryCellSizeEnlarged, 500, 650},
        {&MsgEntryCellSizeCompact, 300, 400}};
    HWND cellSize = GetDlgItem(IDC_VM_PROP_CELL_SIZE);
    ::SendMessageW(cellSize, CB_RESETCONTENT, 0, 0);
    // The index is stored as item data and exchanged with EntryValue2, so the order normal 0,
    // enlarged 1, compact 2 is fixed. The normal item puts the measurements for 400 and 500 into
    // its text.
    for (int data = 0; data < 3; ++data) {
        AddComboItem(cellSize,
            KV::SubstParam(sizes[data].text->UnicodeStr(), FormatMeasurement(sizes[data].first, 1, 0, false),
                FormatMeasurement(sizes[data].second, 1, 0, false)),
            data);
    }
    MarkingColorChoice.Attach(*this, IDC_VM_PROP_MARKING_COLOR, IDC_VM_PROP_MARKING_COLOR_BUTTON);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_MARKING_TYPE, IDC_VM_PROP_CELL_SIZE, IDC_VM_PROP_SIZE_FREE,
                           IDC_VM_PROP_BOLD_MARKING, IDC_VM_PROP_MARKING_COLOR, IDC_VM_PROP_MARKING_COLOR_BUTTON},
            false);
    }
    return CPropertiesDialog::OnInitDialog();
}

void CEntryFieldPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // The allowed palette must be set before Fill, and both before the load, which needs the items
    // to show the current colour.
    MarkingColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.MarkingAllowed));
    MarkingColorChoice.GetCombo().Fill();
    SetCheckStyleFromMasks(context, GetDlgItem(IDC_VM_PROP_BOLD_MARKING), FB_BoldMarking);
    SetCheckStyleFromMasks(context, GetDlgItem(IDC_VM_PROP_SIZE_FREE), FB_MultiRow);
    // One date or decimal field is enough: kinds 0x410, entry plus date fields, still meet the
    // mask 0xC00 and disable the box. It comes after the style call, so that this state stands.
    if ((context.BlockKinds & FixedSizeEntryKinds) != 0) {
        EnableControls({IDC_VM_PROP_SIZE_FREE}, false);
    }
    MarkingColorChoice.SetMode(GetSelectionColorMode(context));
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_MARKING_TYPE, IDC_VM_PROP_CELL_SIZE, IDC_VM_PROP_SIZE_FREE,
                           IDC_VM_PROP_BOLD_MARKING, IDC_VM_PROP_MARKING_COLOR, IDC_VM_PROP_MARKING_COLOR_BUTTON},
            false);
    }
    ::SendMessageW(GetDlgItem(IDC_VM_PROP_CELL_SIZE), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    LoadFromContext();
    // Has to follow the load, because it reads the marking type selected in the combo.
    UpdateBoldMarking();
}

void CEntryFieldPropertiesDialog::FillMarkingTypes()
{
    const CFormatContext& context = RequireContext();
    HWND combo = GetDlgItem(IDC_VM_PROP_MARKING_TYPE);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Each set bit offers the type of its number: a mask of 0x12 has bits 1 and 4 set and gives
    // the frame with comb and the separate dotted frames.
    for (int type = 0; type < 32; ++type) {
        if ((context.AllowedMarkingTypes & (1U << type)) != 0) {
            AddComboItem(combo, KV::MessageText(MarkingTypeNameIdentifier(type)), type);
        }
    }
}

void CEntryFieldPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // The types are refilled before the exchange, which can only select an item that exists. When
    // saving, a refill would clear the user's choice before it is read.
    if (exchange.IsLoading()) {
        FillMarkingTypes();
    }
    int markingType = context.MarkingType;
    int cellSize = context.EntryValue2;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_MARKING_TYPE, markingType, context.UniformMask, FB_MarkingType);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_CELL_SIZE, cellSize, context.UniformMask, FB_EntryValue2);
    if (exchange.IsSaving()) {
        context.MarkingType = markingType;
        context.EntryValue2 = cellSize;
    }
    // One colour control serves two context values, the palette entry and the RGB colour, each
    // with its own mask bit.
    MarkingColorChoice.ExchangeMaskedEntry(exchange, context.MarkingGray, context.UniformMask, FB_MarkingGray);
    MarkingColorChoice.ExchangeMaskedRgb(exchange, context.MarkingRgb, context.UniformMask, FB_MarkingRgb);
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_SIZE_FREE, context.MultiRow, context.UniformMask, FB_MultiRow);
    const auto sizeFree = ::SendMessageW(GetDlgItem(IDC_VM_PROP_SIZE_FREE), BM_GETCHECK, 0, 0);
    // Read after the exchange, so the box already shows the loaded state. This runs on loading
    // too, so the shared setting follows the selection shown; an indeterminate box leaves it
    // unchanged.
    if (sizeFree != BST_INDETERMINATE) {
        // The general page lets entry fields take any size while this is on.
        GetShellSettings()->EntrySizeFree = sizeFree == BST_CHECKED;
    }
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_BOLD_MARKING, context.BoldMarking, context.UniformMask, FB_BoldMarking);
    if (exchange.IsLoading()) {
        UpdateBoldMarking();
    }
}

// Bold marking needs a selected marking type other than separate dotted frames, so a mixed
// selection without one disables it. A read-only page returns early and keeps the box disabled.
void CEntryFieldPropertiesDialog::UpdateBoldMarking()
{
    if (IsReadOnly()) {
        return;
    }
    const CFormatContext* context = GetContext();
    // The type comes from the combo and not from the context, which still holds the old one when
    // OnMarkingTypeChanged calls this ahead of Apply.
    const int type = selectedData(GetDlgItem(IDC_VM_PROP_MARKING_TYPE));
    EnableControls({IDC_VM_PROP_BOLD_MARKING}, context != nullptr && context->PresentMask.Has(FB_BoldMarking)
            && type >= 0 && type != SeparateDottedFrames);
}

void CEntryFieldPropertiesDialog::OnMarkingTypeChanged()
{
    UpdateBoldMarking();
    Apply();
}
