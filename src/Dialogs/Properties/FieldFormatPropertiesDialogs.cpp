// The numeric and date pages.
#include "Dialogs/Properties/FieldFormatPropertiesDialogs.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "kv/Errors.h"

#include <QString>

namespace {

// Drives the property pages for numeric and date fields. Both show a CFormatContext in
// ReloadFromContext, move values in ExchangeWithContext and save through Apply when a control
// changes. They share the handling of an editable separator list, where ChoiceCount tells the
// offered entries from a typed one and RememberedSelection brings back a selection lost while
// typing. The date page also keeps the day, month and year texts with the order and year size they
// are shown in, so it can rearrange them when a list changes. Flags keep certain writes by the
// pages themselves from counting as user input.
KV::CUnicodeString comboItemText(HWND combo, int index)
{
    const auto length = static_cast<int>(::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    // CB_ERR is -1, so an index outside the list gives an empty string.
    if (length < 0) {
        return {};
    }
    // The length leaves out the terminating null that CB_GETLBTEXT also writes, hence one more
    // character: a separator of length 1 needs a buffer of 2.
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    return KV::CUnicodeString(buffer.c_str());
}

// Gives -1 when no entry is selected. In an editable list that includes text that was typed and
// not yet matched to an entry, which is why takeTypedSeparator selects one explicitly.
int comboSelection(HWND combo)
{
    return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// Uses -1 for no selection, so item data has to be zero or above to be told apart from it.
// CurrentOrder and CurrentYearSize turn the -1 into the locale's setting.
int comboSelectedData(HWND combo)
{
    const int selected = comboSelection(combo);
    return selected < 0 ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

// Starting at -1 searches the list from its top. The whole entry has to match, not just its
// beginning, and -1 comes back when none does.
int findSeparator(HWND combo, const KV::CUnicodeString& text)
{
    return static_cast<int>(
        ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.Ptr())));
}

// Fills the separator list with the offered separators; their number.
int fillSeparators(HWND combo, const KV::CArray<KV::CUnicodeString>& choices)
{
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const KV::CUnicodeString& choice : choices) {
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.Ptr()));
    }
    // The pages keep this number as ChoiceCount. A list that is longer than this holds an added
    // separator, which takeTypedSeparator expects at position 0.
    return choices.Size();
}

// Selects the separator of the context, inserted first when it is not offered.
void selectSeparator(HWND combo, const CFormatContext& context)
{
    // When the separators differ, nothing is selected; saveSeparator then leaves the context
    // alone, so an untouched page keeps the differences.
    if (!context.UniformMask.Has(FB_Separator)) {
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    int index = findSeparator(combo, context.Separator);
    if (index < 0) {
        // Inserted at the top and not appended, because position 0 is where takeTypedSeparator
        // looks for an entry it may replace.
        index = static_cast<int>(
            ::SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(context.Separator.Ptr())));
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The typed separator: its first character selected, inserted first when it
// is not offered (replacing an earlier typed one). The selection; -1 for an
// empty text.
int takeTypedSeparator(HWND combo, int choiceCount)
{
    const KV::CUnicodeString text = WEX::WindowText(combo);
    if (text.IsEmpty()) {
        return -1;
    }
    // A separator is one character long, so the rest of a longer text is dropped.
    const KV::CUnicodeString first = text.Left(1);
    int index = findSeparator(combo, first);
    if (index < 0) {
        // With three offered entries, a typed "#" finds a count of 3 and is inserted at 0, making
        // 4. A ";" typed next finds 4, which is more than 3, so "#" is deleted before ";" goes in
        // and the list stays at 4. Positions can shift here, so callers have to use the returned
        // index from then on.
        if (static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0)) > choiceCount) {
            ::SendMessageW(combo, CB_DELETESTRING, 0, 0);
        }
        index = static_cast<int>(::SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(first.Ptr())));
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return index;
}

// A negative selection changes neither value nor mask, so differing separators survive a save.
// Otherwise the entry's text becomes the separator of the whole selection.
void saveSeparator(HWND combo, int selection, CFormatContext& context)
{
    if (selection >= 0) {
        context.Separator = comboItemText(combo, selection);
        context.UniformMask.Include(FB_Separator);
    }
}

// Trims a copy, since Trim changes the string it is called on.
KV::CUnicodeString trimmed(const KV::CUnicodeString& text)
{
    KV::CUnicodeString result = text;
    result.Trim();
    return result;
}

} // namespace

// Turns whatever the edit holds into a number from 0 to MaxDecimalPlaces. Empty text, negative
// numbers and text that is not a whole number, such as "2.5", give 0. Callers that must tell an
// empty edit from a typed 0 have to look at the text themselves, as the saving exchange does.
int ReadDecimalPlaces(HWND edit)
{
    const QString text = WEX::WindowText(edit).ToQString().trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    bool ok = false;
    // Parsed as long long so that a number too large for int, such as 99999999999, still counts as
    // a number and is cut to the maximum. One too large even for long long fails to parse and
    // gives 0.
    const long long places = text.toLongLong(&ok);
    if (!ok || places <= 0) {
        return 0;
    }
    return places > MaxDecimalPlaces ? MaxDecimalPlaces : static_cast<int>(places);
}

// ----- Numeric page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CNumericPropertiesDialog, CPropertiesDialog)
    WEX::OnCommand<&CNumericPropertiesDialog::OnFont>(IDC_VM_PROP_FONT_BUTTON),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_SEPARATOR_COLOR),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_SEPARATOR_COLOR_BUTTON),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_HINT_AUTO_SIZE),
    WEX::OnControl<&CNumericPropertiesDialog::OnSeparatorFocus>(CBN_SETFOCUS, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CNumericPropertiesDialog::OnSeparatorFocusLost>(CBN_KILLFOCUS, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CNumericPropertiesDialog::OnSeparatorTyped>(CBN_EDITCHANGE, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CNumericPropertiesDialog::OnPlacesChanged>(EN_UPDATE, IDC_VM_PROP_DECIMAL_PLACES),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_UPDATE, IDC_VM_PROP_INTEGER_TEXT),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_UPDATE, IDC_VM_PROP_FRACTION_TEXT),
WEX_END_MESSAGE_MAP()

CNumericPropertiesDialog::CNumericPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_NUMERIC_PAGE", readOnly)
{
}

// DestroyPage is called while the hint and colour members still exist and virtual calls still
// reach this class; the base's destructor would be too late for both.
CNumericPropertiesDialog::~CNumericPropertiesDialog()
{
    DestroyPage();
}

// Has to come after code that enables controls for the selection, as in ReloadFromContext, or a
// locked page would end up with a usable fraction edit.
void CNumericPropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_HINT_AUTO_SIZE, IDC_VM_PROP_FRACTION_TEXT, IDC_VM_PROP_INTEGER_TEXT,
                           IDC_VM_PROP_SEPARATOR, IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_DECIMAL_PLACES,
                           IDC_VM_PROP_DECIMAL_PLACES_SPIN, IDC_VM_PROP_SEPARATOR_COLOR,
                           IDC_VM_PROP_SEPARATOR_COLOR_BUTTON},
            false);
    }
}

bool CNumericPropertiesDialog::OnInitDialog()
{
    Hint.Attach(*this);
    // The offered separators are filled in once; a reload only selects among them or adds the
    // context's own.
    KV::CArray<KV::CUnicodeString> choices;
    GetDecimalSeparatorChoices(choices);
    ChoiceCount = fillSeparators(GetDlgItem(IDC_VM_PROP_SEPARATOR), choices);
    SeparatorColorChoice.Attach(*this, IDC_VM_PROP_SEPARATOR_COLOR, IDC_VM_PROP_SEPARATOR_COLOR_BUTTON);
    // Setting up the spin control can write to the edit it is tied to. While the flag is false,
    // OnPlacesChanged ignores the notification that follows.
    SpinReady = false;
    HWND spin = GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES_SPIN);
    KV_ASSERT(spin != nullptr);
    ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES)), 0);
    ::SendMessageW(spin, UDM_SETRANGE32, 0, MaxDecimalPlaces);
    SpinReady = true;
    DisableWhenReadOnly();
    return CPropertiesDialog::OnInitDialog();
}

// Shows the selection in the controls, from the context's uniform values. The two text members
// have to be set before LoadFromContext, because the exchange fills the edits from them, and the
// lock comes after the fraction edit may have been enabled.
void CNumericPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    IntegerText = context.UniformMask.Has(FB_DecimalFirstText) ? context.DecimalFirstText : KV::CUnicodeString();
    FractionText = context.UniformMask.Has(FB_DecimalSecondText) ? context.DecimalSecondText : KV::CUnicodeString();
    // An index remembered for the previous selection means nothing for this one.
    RememberedSelection = -1;
    SeparatorColorChoice.SetMode(GetSelectionColorMode(context));
    Hint.Reload(*this, context);
    SeparatorColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.SeparatorAllowed));
    SeparatorColorChoice.GetCombo().Fill();
    const bool placesKnown = context.UniformMask.Has(FB_DecimalPlaces);
    // Differing numbers of places count as 0 here, which disables the fraction edit: no common
    // length exists for its text.
    const int places = placesKnown ? context.DecimalPlaces : 0;
    HWND fraction = GetDlgItem(IDC_VM_PROP_FRACTION_TEXT);
    // Zero places disable the edit instead of setting a limit of 0, because EM_LIMITTEXT takes 0
    // as the largest possible limit, not as no text.
    if (places <= 0) {
        EnableControls({IDC_VM_PROP_FRACTION_TEXT}, false);
    } else {
        ::SendMessageW(fraction, EM_LIMITTEXT, static_cast<WPARAM>(places), 0);
        EnableControls({IDC_VM_PROP_FRACTION_TEXT}, true);
    }
    // Setting the position and the text raises the edit's update notification. Without the flag,
    // OnPlacesChanged would take the load for typing, empty the fraction text and apply the page.
    SpinReady = false;
    HWND spin = GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES_SPIN);
    ::SendMessageW(spin, UDM_SETRANGE32, 0, MaxDecimalPlaces);
    // An empty edit stands for differing places. The saving exchange relies on that to tell an
    // untouched mixed selection from a typed 0.
    if (placesKnown) {
        ::SendMessageW(spin, UDM_SETPOS32, 0, places);
        ::SetWindowTextW(GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES), KV::UnicodeStr(places).Ptr());
    } else {
        ::SetWindowTextW(GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES), u"");
    }
    SpinReady = true;
    selectSeparator(GetDlgItem(IDC_VM_PROP_SEPARATOR), context);
    DisableWhenReadOnly();
    LoadFromContext();
}

// Takes over a new number of places, whether typed or set with the spin buttons. The fraction edit
// gets the new length limit and is emptied, or is disabled at 0 places; then the spin position is
// brought in line and the page is applied once.
void CNumericPropertiesDialog::OnPlacesChanged()
{
    if (!SpinReady) {
        return;
    }
    HWND edit = GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES);
    // Already limited to the allowed range, so the length limit and the spin position below never
    // exceed the maximum.
    const int places = ReadDecimalPlaces(edit);
    HWND fraction = GetDlgItem(IDC_VM_PROP_FRACTION_TEXT);
    if (places <= 0) {
        EnableControls({IDC_VM_PROP_FRACTION_TEXT}, false);
    } else {
        EnableControls({IDC_VM_PROP_FRACTION_TEXT}, !IsReadOnly());
        ::SendMessageW(fraction, EM_LIMITTEXT, static_cast<WPARAM>(places), 0);
        const bool initialised = IsInitialised();
        // Emptying the fraction must not apply before the places are taken.
        SpinReady = false;
        ::SetWindowTextW(fraction, u"");
        SpinReady = true;
        (void)initialised;
    }
    HWND spin = GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES_SPIN);
    // Moved only when it differs, which is the case after typing. Moving it can write to the edit,
    // and the flag keeps that write from entering this method again.
    if (static_cast<int>(::SendMessageW(spin, UDM_GETPOS32, 0, 0)) != places) {
        SpinReady = false;
        ::SendMessageW(spin, UDM_SETPOS32, 0, places);
        SpinReady = true;
    }
    Apply();
}

// Colours, texts and hint values go through the exchange in both directions. The places and the
// separator are shown by ReloadFromContext, so here they are handled when saving alone.
void CNumericPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    SeparatorColorChoice.ExchangeMaskedEntry(exchange, context.SeparatorGray, context.UniformMask, FB_SeparatorGray);
    SeparatorColorChoice.ExchangeMaskedRgb(exchange, context.SeparatorRgb, context.UniformMask, FB_SeparatorRgb);
    exchange.Text(IDC_VM_PROP_INTEGER_TEXT, IntegerText, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IDC_VM_PROP_FRACTION_TEXT, FractionText, 0, INT_MAX, WEX::TM_Both);
    if (exchange.IsSaving()) {
        // The places are kept to what a decimal field holds, whatever was typed.
        const int places = ReadDecimalPlaces(GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES));
        // With differing places and an empty edit, places is 0, typed is false and the uniform bit
        // is clear, so nothing is saved. Emptying an edit that showed a common 2 saves 0, because
        // the bit is set and 0 differs from 2.
        const bool typed = !trimmed(WEX::WindowText(GetDlgItem(IDC_VM_PROP_DECIMAL_PLACES))).IsEmpty();
        if (places != context.DecimalPlaces && (typed || context.UniformMask.Has(FB_DecimalPlaces))) {
            context.DecimalPlaces = places;
            // Marks the number as common, so it counts for fields whose places differed before.
            context.UniformMask.Include(FB_DecimalPlaces);
        }
        if (IntegerText != context.DecimalFirstText) {
            context.DecimalFirstText = IntegerText;
            context.UniformMask.Include(FB_DecimalFirstText);
        }
        if (FractionText != context.DecimalSecondText) {
            context.DecimalSecondText = FractionText;
            context.UniformMask.Include(FB_DecimalSecondText);
        }
        HWND separator = GetDlgItem(IDC_VM_PROP_SEPARATOR);
        // An emptied box or differing separators have no selection, and the context then keeps
        // what it has.
        saveSeparator(separator, comboSelection(separator), context);
    }
    Hint.Exchange(exchange, context);
}

// Turns typed text into a selected entry and saves it. Selecting by CB_SETCURSEL sends no
// CBN_SELCHANGE, so Apply has to be called here. Emptied text is left alone, so the user can clear
// the box and type another character; OnSeparatorFocusLost deals with a box left empty.
void CNumericPropertiesDialog::OnSeparatorTyped()
{
    const int selection = takeTypedSeparator(GetDlgItem(IDC_VM_PROP_SEPARATOR), ChoiceCount);
    if (selection < 0) {
        return;
    }
    // The typed entry may have replaced another at position 0, so the index noted on focus could
    // now stand for a different separator.
    RememberedSelection = selection;
    Apply();
}

void CNumericPropertiesDialog::OnSeparatorFocus()
{
    RememberedSelection = comboSelection(GetDlgItem(IDC_VM_PROP_SEPARATOR));
}

// Puts the last selection back when the user leaves the box without one. Nothing is applied, since
// emptying the box saved nothing. A remembered -1 means there was no common separator to go back
// to.
void CNumericPropertiesDialog::OnSeparatorFocusLost()
{
    HWND combo = GetDlgItem(IDC_VM_PROP_SEPARATOR);
    if (comboSelection(combo) < 0 && RememberedSelection != -1) {
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(RememberedSelection), 0);
    }
}

// Apply also follows a cancelled sheet, because RunFontSheet does not report its outcome.
void CNumericPropertiesDialog::OnFont()
{
    Hint.RunFontSheet(*this);
    Apply();
}

// ----- Date page ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CDatePropertiesDialog, CPropertiesDialog)
    WEX::OnCommand<&CDatePropertiesDialog::OnFont>(IDC_VM_PROP_FONT_BUTTON),
    WEX::OnControl<&CDatePropertiesDialog::OnOrderChanged>(CBN_SELCHANGE, IDC_VM_PROP_DATE_ORDER),
    WEX::OnControl<&CDatePropertiesDialog::OnYearSizeOrSeparatorChanged>(CBN_SELCHANGE, IDC_VM_PROP_YEAR_SIZE),
    WEX::OnControl<&CDatePropertiesDialog::OnYearSizeOrSeparatorChanged>(CBN_SELCHANGE, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_SEPARATOR_COLOR),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_SEPARATOR_COLOR_BUTTON),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_HINT_AUTO_SIZE),
    WEX::OnControl<&CDatePropertiesDialog::OnSeparatorFocus>(CBN_SETFOCUS, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CDatePropertiesDialog::OnSeparatorFocusLost>(CBN_KILLFOCUS, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CDatePropertiesDialog::OnSeparatorTyped>(CBN_EDITCHANGE, IDC_VM_PROP_SEPARATOR),
    WEX::OnControl<&CDatePropertiesDialog::OnValueUpdated>(EN_UPDATE, IDC_VM_PROP_DATE_VALUE),
WEX_END_MESSAGE_MAP()

CDatePropertiesDialog::CDatePropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_DATE_FIELD_PAGE", readOnly)
{
}

CDatePropertiesDialog::~CDatePropertiesDialog()
{
    DestroyPage();
}

// Last step of both OnInitDialog and ReloadFromContext before control leaves this class or the
// method, so it overrides what Hint.Reload and UpdateValueEnabled have set.
void CDatePropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_DATE_ORDER, IDC_VM_PROP_YEAR_SIZE, IDC_VM_PROP_SEPARATOR, IDC_VM_PROP_DATE_VALUE,
                           IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_HINT_AUTO_SIZE, IDC_VM_PROP_SEPARATOR_COLOR,
                           IDC_VM_PROP_SEPARATOR_COLOR_BUTTON},
            false);
    }
}

bool CDatePropertiesDialog::OnInitDialog()
{
    HWND yearSize = GetDlgItem(IDC_VM_PROP_YEAR_SIZE);
    ::SendMessageW(yearSize, CB_RESETCONTENT, 0, 0);
    // The year sizes are entered before BuildOrderList runs, which reads them through
    // CurrentYearSize. Nothing is selected yet, so the first order list is built with the locale's
    // year size and separator.
    AddComboItem(yearSize, u"2", YS_TwoDigits);
    AddComboItem(yearSize, u"4", YS_FourDigits);
    KV_ASSERT(GetDlgItem(IDC_VM_PROP_DATE_ORDER) != nullptr);
    KV::CArray<KV::CUnicodeString> choices;
    GetDateSeparatorChoices(choices);
    ChoiceCount = fillSeparators(GetDlgItem(IDC_VM_PROP_SEPARATOR), choices);
    BuildOrderList();
    SeparatorColorChoice.Attach(*this, IDC_VM_PROP_SEPARATOR_COLOR, IDC_VM_PROP_SEPARATOR_COLOR_BUTTON);
    Hint.Attach(*this);
    DisableWhenReadOnly();
    return CPropertiesDialog::OnInitDialog();
}

// Falls back to the locale's order while the fields differ, the same default ReloadFromContext
// uses for ShownOrder, so the value text always has a definite layout.
int CDatePropertiesDialog::CurrentOrder() const
{
    const int order = comboSelectedData(GetDlgItem(IDC_VM_PROP_DATE_ORDER));
    return order < 0 ? GetLocaleDateOrder() : order;
}

int CDatePropertiesDialog::CurrentYearSize() const
{
    const int size = comboSelectedData(GetDlgItem(IDC_VM_PROP_YEAR_SIZE));
    return size < 0 ? GetLocaleYearSize() : size;
}

// Gives the entry's text and not what is being typed; without a selection the locale's separator
// stands in, so the order list can still be worded.
KV::CUnicodeString CDatePropertiesDialog::CurrentSeparator() const
{
    HWND combo = GetDlgItem(IDC_VM_PROP_SEPARATOR);
    const int selected = comboSelection(combo);
    return selected < 0 ? GetLocaleDateSeparator() : comboItemText(combo, selected);
}

// Rewords the three orders for the current year size and separator. Clearing the list drops its
// selection, so the index is noted before and set again after; it still fits because the orders
// are added in the same sequence each time. A noted -1 leaves the list without a selection.
void CDatePropertiesDialog::BuildOrderList()
{
    HWND combo = GetDlgItem(IDC_VM_PROP_DATE_ORDER);
    KV_ASSERT(combo != nullptr);
    const int remembered = comboSelection(combo);
    const int yearSize = CurrentYearSize();
    KV_ASSERT(yearSize == YS_TwoDigits || yearSize == YS_FourDigits);
    const KV::CUnicodeString year =
        KV::MessageText(yearSize == YS_FourDigits ? "MSG_VM_DATEFORMAT_LONGYEAR" : "MSG_VM_DATEFORMAT_SHORTYEAR");
    const KV::CUnicodeString day = KV::MessageText("MSG_VM_DATEFORMAT_DAY");
    const KV::CUnicodeString month = KV::MessageText("MSG_VM_DATEFORMAT_MONTH");
    const KV::CUnicodeString separator = CurrentSeparator();
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int order : {DO_DayMonthYear, DO_MonthDayYear, DO_YearMonthDay}) {
        AddComboItem(combo, MakeDateFormatText(separator, day, month, year, order), order);
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(remembered), 0);
}

// Joins the kept day, month and year texts in the order and year size now selected. The length
// limit follows the year size. The edit is written only if the text differs, with WritingValue set
// so that OnValueUpdated does not apply the page.
void CDatePropertiesDialog::WriteValueText(bool pad)
{
    HWND edit = GetDlgItem(IDC_VM_PROP_DATE_VALUE);
    const int yearSize = CurrentYearSize();
    ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(DateDigits(yearSize)), 0);
    KV::CUnicodeString text = JoinDateDigits(CurrentOrder(), yearSize, DayText, MonthText, YearText, pad);
    text.TrimRight();
    if (text != WEX::WindowText(edit)) {
        WritingValue = true;
        ::SetWindowTextW(edit, text.Ptr());
        WritingValue = false;
    }
}

// Carries the typed date over to a new layout. The text on screen is still in the old one, so it
// is split with ShownOrder and ShownYearSize before being joined with the current lists. Given
// 311224 in day, month, year order, splitting by a newly chosen year-first order would take 31 for
// the year.
void CDatePropertiesDialog::RewriteValueText()
{
    SplitDateDigits(WEX::WindowText(GetDlgItem(IDC_VM_PROP_DATE_VALUE)), ShownOrder, ShownYearSize, DayText, MonthText,
        YearText);
    WriteValueText(true);
    // Noted after the rewrite; from here on these describe the text on screen, as the next split
    // requires.
    ShownOrder = CurrentOrder();
    ShownYearSize = CurrentYearSize();
}

// Without both a common order and a common year size the digits have no agreed meaning for the
// selection, so the value cannot be edited.
void CDatePropertiesDialog::UpdateValueEnabled()
{
    EnableControls({IDC_VM_PROP_DATE_VALUE}, !IsReadOnly() && comboSelection(GetDlgItem(IDC_VM_PROP_DATE_ORDER)) >= 0
            && comboSelection(GetDlgItem(IDC_VM_PROP_YEAR_SIZE)) >= 0);
}

// Builds the page in dependent steps. The year size and separator are selected before
// BuildOrderList words the orders with them, and the value text is written after the load, when
// the lists give the final order and year size. The lock comes last.
void CDatePropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    const auto has = [&context](int bit) { return context.UniformMask.Has(bit); };
    ShownYearSize = has(FB_YearSize) ? context.YearSize : GetLocaleYearSize();
    ShownOrder = has(FB_DateOrder) ? context.DateOrder : GetLocaleDateOrder();
    SeparatorText = has(FB_Separator) ? context.Separator : GetLocaleDateSeparator();
    // Parts that differ between the fields show placeholder words. They are kept in the same
    // members as real values, so the saving exchange can recognise them as unchanged.
    DayText = has(FB_DayText) ? context.DayText : KV::MessageText("MSG_VM_DATEFORMAT_DAY");
    MonthText = has(FB_MonthText) ? context.MonthText : KV::MessageText("MSG_VM_DATEFORMAT_MONTH");
    YearText = has(FB_YearText) ? context.YearText
                                : KV::MessageText(ShownYearSize == YS_FourDigits ? "MSG_VM_DATEFORMAT_LONGYEAR"
                                                                                 : "MSG_VM_DATEFORMAT_SHORTYEAR");
    RememberedSelection = -1;
    SeparatorColorChoice.SetMode(GetSelectionColorMode(context));
    Hint.Reload(*this, context);
    if (has(FB_YearSize)) {
        SelectComboItemByData(context.YearSize, GetDlgItem(IDC_VM_PROP_YEAR_SIZE));
    } else {
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_YEAR_SIZE), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    if (has(FB_DateOrder)) {
        SelectComboItemByData(context.DateOrder, GetDlgItem(IDC_VM_PROP_DATE_ORDER));
    } else {
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_DATE_ORDER), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    selectSeparator(GetDlgItem(IDC_VM_PROP_SEPARATOR), context);
    // The order is already selected at this point; BuildOrderList keeps it by its index.
    BuildOrderList();
    SeparatorColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.SeparatorAllowed));
    SeparatorColorChoice.GetCombo().Fill();
    LoadFromContext();
    WriteValueText(false);
    ShownOrder = CurrentOrder();
    ShownYearSize = CurrentYearSize();
    UpdateValueEnabled();
    DisableWhenReadOnly();
}

void CDatePropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    if (exchange.IsSaving()) {
        KV::CUnicodeString day;
        KV::CUnicodeString month;
        KV::CUnicodeString year;
        // Splits by the lists as they stand. That fits the text, because a changed order or year
        // size goes through RewriteValueText before Apply.
        SplitDateDigits(WEX::WindowText(GetDlgItem(IDC_VM_PROP_DATE_VALUE)), CurrentOrder(), CurrentYearSize(), day,
            month, year);
        // Compared with what the page showed, so that an untouched page does
        // not give mixed fields the placeholder texts it shows for them.
        if (day != DayText || month != MonthText || year != YearText) {
            context.DayText = day;
            context.MonthText = month;
            context.YearText = year;
            // The three parts are saved together: changing the day alone also writes month and
            // year and marks all three as common.
            for (int bit : {FB_DayText, FB_MonthText, FB_YearText}) {
                context.UniformMask.Include(bit);
            }
            // The saved parts become the new basis for comparison, so the next save writes them
            // again only after another change.
            DayText = day;
            MonthText = month;
            YearText = year;
        }
    }
    int order = context.DateOrder;
    int yearSize = context.YearSize;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_DATE_ORDER, order, context.UniformMask, FB_DateOrder);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_YEAR_SIZE, yearSize, context.UniformMask, FB_YearSize);
    SeparatorColorChoice.ExchangeMaskedEntry(exchange, context.SeparatorGray, context.UniformMask, FB_SeparatorGray);
    SeparatorColorChoice.ExchangeMaskedRgb(exchange, context.SeparatorRgb, context.UniformMask, FB_SeparatorRgb);
    if (exchange.IsSaving()) {
        context.DateOrder = order;
        context.YearSize = yearSize;
        HWND separator = GetDlgItem(IDC_VM_PROP_SEPARATOR);
        const int selection = comboSelection(separator);
        // While the separator box has no selection, the remembered entry is saved in its place. If
        // that is -1 too, the context keeps its separator.
        saveSeparator(separator, selection >= 0 ? selection : RememberedSelection, context);
    }
    Hint.Exchange(exchange, context);
}

// The value is rearranged before Apply, since the saving exchange splits it by the new order. The
// order list itself needs no rewording, as its texts do not depend on which order is selected.
void CDatePropertiesDialog::OnOrderChanged()
{
    RewriteValueText();
    UpdateValueEnabled();
    Apply();
}

// Both the year size and the separator appear in the wording of the orders, so the list is rebuilt
// first. BuildOrderList keeps the selected order, and RewriteValueText then works with it.
void CDatePropertiesDialog::OnYearSizeOrSeparatorChanged()
{
    BuildOrderList();
    RewriteValueText();
    UpdateValueEnabled();
    Apply();
}

void CDatePropertiesDialog::OnSeparatorTyped()
{
    HWND combo = GetDlgItem(IDC_VM_PROP_SEPARATOR);
    int selection = takeTypedSeparator(combo, ChoiceCount);
    // An emptied box gets its remembered entry back at once and nothing is applied, unlike on the
    // numeric page, which waits until the box loses the focus.
    if (selection < 0) {
        selection = RememberedSelection;
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
        return;
    }
    RememberedSelection = selection;
    // Selecting the typed entry by message sends no CBN_SELCHANGE, so the handler for a changed
    // separator is called directly; it rewords the orders and applies.
    OnYearSizeOrSeparatorChanged();
}

// Notes the entry that a later empty or unmatched text falls back to.
void CDatePropertiesDialog::OnSeparatorFocus()
{
    RememberedSelection = comboSelection(GetDlgItem(IDC_VM_PROP_SEPARATOR));
}

void CDatePropertiesDialog::OnSeparatorFocusLost()
{
    HWND combo = GetDlgItem(IDC_VM_PROP_SEPARATOR);
    if (comboSelection(combo) < 0 && RememberedSelection != -1) {
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(RememberedSelection), 0);
    }
}

void CDatePropertiesDialog::OnValueUpdated()
{
    // A write by WriteValueText raises the same notification as typing. Its callers apply by
    // themselves once everything is up to date, or, during a reload, do not apply at all.
    if (!WritingValue) {
        Apply();
    }
}

void CDatePropertiesDialog::OnFont()
{
    Hint.RunFontSheet(*this);
    Apply();
}
