// The formatted entry fields: the separator part, the date field and the
// decimal field, with the locale defaults and the date-text helpers.
#include "Form/Blocks/FormattedEntryField.h"

#include "Form/ShellLayout.h"
#include "Form/XMLFormTools.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"
#include "win/WinLocale.h"

#include <algorithm>
#include <iterator>
#include <vector>

using KV::CArchive;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

namespace {

// Fields whose hint is drawn one character per cell, with separator cells between the groups. A
// shared base holds the separator text and colour; the date and decimal fields add their groups as
// separate texts. Setting a hint splits it into those groups, and the row layout, the XML and the
// typed value are built from them again. Setters take an undo snapshot before they overwrite a
// member, and the undo events put values back through the same setters, so undoing can be undone
// in turn. Loading writes most members directly, after checking the codes and counts it read.
constexpr int FormatedEntryFieldVersion = 0;
// The date and decimal Serialize methods send every version other than the current one to
// loadOlderSeparator. Raising one of these numbers to 3 would therefore also send version 2
// archives down that path, unless the comparison there changes too.
constexpr int DateFieldVersion = 2;
constexpr int DecimalFieldVersion = 2;

// The locale value of the type, whole; empty when the locale has none.
CUnicodeString localeText(LCTYPE type)
{
    // One call answers the short values (separators, codes): each call asks
    // the locale anew, and date and decimal fields ask it whenever made.
    char16_t shortValue[32];
    // The call answers 0 when the value does not fit the 32 characters, terminator included; the
    // code below then asks for the needed size and reads again.
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, type, shortValue, static_cast<int>(std::size(shortValue))) != 0) {
        return CUnicodeString(shortValue);
    }
    const int size = GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, type, nullptr, 0);
    // The size counts the terminator, so a buffer of exactly this many characters is enough and
    // the text can be built from its start pointer.
    if (size <= 0) {
        return CUnicodeString();
    }
    std::vector<char16_t> buffer(static_cast<std::size_t>(size));
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, type, buffer.data(), size) == 0) {
        return CUnicodeString();
    }
    return CUnicodeString(buffer.data());
}

// The first character of a text, or "" for an empty one.
CUnicodeString firstChar(const CUnicodeString& text)
{
    return text.Left(std::min(1, text.Length()));
}

// Parses the locale's text as a decimal number. A missing or non-numeric value is an internal
// error, so callers get a real code and need no fallback.
int localeNumber(LCTYPE type)
{
    int value = 0;
    if (!KV::Value(localeText(type), value, 10)) {
        KV_INTERNAL_ERROR();
    }
    return value;
}

// The fixed choices come first and in the given order. With the date choices, a locale separator
// of "." leaves the list at three entries, while a blank would become a fourth.
void appendChoices(KV::CArray<CUnicodeString>& choices, std::initializer_list<const char16_t*> fixed,
    const CUnicodeString& locale)
{
    for (const char16_t* choice : fixed) {
        choices.Add(choice);
    }
    for (const CUnicodeString& choice : choices) {
        if (choice == locale) {
            return;
        }
    }
    choices.Add(locale);
}

// A range check, so it relies on the three DO_ codes being consecutive, with day-month-year lowest
// and year-month-day highest.
void checkDateOrder(int order)
{
    KV_ASSERT(order >= DO_DayMonthYear && order <= DO_YearMonthDay);
}

// The false flag marks these as ordinary character cells; separatorCell sets it to true.
void addItemTexts(CEntryCellTexts& cells, const std::vector<CUnicodeString>& texts)
{
    for (const CUnicodeString& text : texts) {
        cells.Add(CEntryCellText{text, false});
    }
}

// The texts of the text laid out in the format, cut or padded with empty
// texts to count, as FitCellItems cuts or pads the laid-out items.
std::vector<CUnicodeString> layOutGroup(const CUnicodeString& text, const ICharFormatInfo* format, int count,
    bool padAtFront)
{
    std::vector<CUnicodeString> texts = LayOutHintCharTexts(text, format);
    // A negative count is taken as 0 before the cast, which would otherwise turn it into a huge
    // size.
    const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
    // Cutting drops texts from the end whatever padAtFront says: three texts with a count of 2
    // keep the first two. The flag matters for short groups only, where one text with a count of 2
    // becomes empty, text when padded at the front and text, empty otherwise.
    if (texts.size() > wanted) {
        texts.resize(wanted);
    } else if (texts.size() < wanted) {
        texts.insert(padAtFront ? texts.begin() : texts.end(), wanted - texts.size(), CUnicodeString());
    }
    return texts;
}

// 2000 is a leap year and 1900 is not; year 0, which GetDateValue accepts, counts as one.
bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, because it indexes the table directly. GetDateValue tests the month
// first in the same condition.
int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

// ---------------------------------------------------------------------------
// Locale defaults and choices

CUnicodeString GetLocaleDateSeparator()
{
    return firstChar(localeText(LOCALE_SDATE));
}

CUnicodeString GetSystemLocaleDecimalSeparator()
{
    return firstChar(localeText(LOCALE_SDECIMAL));
}

int GetLocaleDateOrder()
{
    // The locale numbers the orders in its own way, so its codes are translated one by one instead
    // of being used as DO_ values.
    switch (localeNumber(LOCALE_IDATE)) {
    case 0:
        return DO_MonthDayYear;
    case 1:
        return DO_DayMonthYear;
    case 2:
        return DO_YearMonthDay;
    default:
        KV_INTERNAL_ERROR();
    }
}

int GetLocaleYearSize()
{
    // Here the locale's code is returned untranslated. That works only while the YS_ values equal
    // the codes the locale uses for two and four digits, which the assertion guards.
    const int century = localeNumber(LOCALE_ICENTURY);
    KV_ASSERT(century == YS_TwoDigits || century == YS_FourDigits);
    return century;
}

void GetDateSeparatorChoices(KV::CArray<CUnicodeString>& choices)
{
    appendChoices(choices, {u"/", u".", u"-"}, GetLocaleDateSeparator());
}

void GetDecimalSeparatorChoices(KV::CArray<CUnicodeString>& choices)
{
    appendChoices(choices, {u".", u",", u"-", u"="}, GetSystemLocaleDecimalSeparator());
}

// ---------------------------------------------------------------------------
// Date-text helpers

int YearDigits(int yearSize)
{
    switch (yearSize) {
    case YS_TwoDigits:
        return 2;
    case YS_FourDigits:
        return 4;
    default:
        KV_INTERNAL_ERROR();
    }
}

// Two digits each for day and month are added to the year's: 6 for a two-digit year, 8 for a
// four-digit one.
int DateDigits(int yearSize)
{
    return YearDigits(yearSize) + 4;
}

// The two further cells are for the separators, which gives 8 or 10 cells.
int DateCells(int yearSize)
{
    return DateDigits(yearSize) + 2;
}

CUnicodeString DateOrderXmlName(int order)
{
    switch (order) {
    case DO_DayMonthYear:
        return u"DayMonthYear";
    case DO_MonthDayYear:
        return u"MonthDayYear";
    case DO_YearMonthDay:
        return u"YearMonthDay";
    default:
        KV_INTERNAL_ERROR();
    }
}

// The separator goes in twice between whole texts, with no padding or cutting. An empty separator
// gives the run of digits that GetHintText and JoinDateDigits need.
CUnicodeString MakeDateFormatText(const CUnicodeString& separator, const CUnicodeString& day,
    const CUnicodeString& month, const CUnicodeString& year, int order)
{
    switch (order) {
    case DO_DayMonthYear:
        return day + separator + month + separator + year;
    case DO_MonthDayYear:
        return month + separator + day + separator + year;
    case DO_YearMonthDay:
        return year + separator + month + separator + day;
    default:
        KV_INTERNAL_ERROR();
    }
}

// Takes what is there when the range runs past the end: "12345" from 4 with a count of 4 gives
// "5", and a start at or after the end gives an empty text.
CUnicodeString SafeMid(const CUnicodeString& text, int start, int count)
{
    KV_ASSERT(start >= 0 && count >= 0);
    if (start >= text.Length()) {
        return CUnicodeString();
    }
    return text.Mid(start, std::min(count, text.Length() - start));
}

// Cuts by position, so the text must hold digits without separators. "20240131" in year-month-day
// order with a four-digit year gives "2024", "01" and "31"; a short text leaves the later groups
// short or empty, and characters after the last group are dropped.
void SplitDateDigits(const CUnicodeString& text, int order, int yearSize, CUnicodeString& day, CUnicodeString& month,
    CUnicodeString& year)
{
    // The results are emptied before the text is read, so the text must not be a reference to one
    // of them.
    day.Empty();
    month.Empty();
    year.Empty();
    checkDateOrder(order);
    const int digits = YearDigits(yearSize);
    switch (order) {
    case DO_DayMonthYear:
        day = SafeMid(text, 0, 2);
        month = SafeMid(text, 2, 2);
        year = SafeMid(text, 4, digits);
        break;
    case DO_MonthDayYear:
        month = SafeMid(text, 0, 2);
        day = SafeMid(text, 2, 2);
        year = SafeMid(text, 4, digits);
        break;
    // checkDateOrder has already refused other codes, so this branch stands for year-month-day
    // alone.
    default:
        year = SafeMid(text, 0, digits);
        month = SafeMid(text, digits, 2);
        day = SafeMid(text, digits + 2, 2);
        break;
    }
}

// Without pad the text comes back whole, even when it is longer than the width. With pad the
// result has exactly the width: "5" at width 2 becomes "*5", and "123" becomes "12".
CUnicodeString FitTextToWidth(const CUnicodeString& text, int width, bool pad)
{
    if (!pad) {
        return text;
    }
    if (text.Length() >= width) {
        return text.Left(width);
    }
    return CUnicodeString(u'*', width - text.Length()) + text;
}

// Padding keeps each group at the place where SplitDateDigits looks for it. Day "5", month "12"
// and year "2024" in day-month-year order join to "*5122024"; unpadded they would give "5122024",
// whose first two characters would be read back as day "51".
CUnicodeString JoinDateDigits(int order, int yearSize, const CUnicodeString& day, const CUnicodeString& month,
    const CUnicodeString& year, bool pad)
{
    return MakeDateFormatText(CUnicodeString(), FitTextToWidth(day, 2, pad), FitTextToWidth(month, 2, pad),
        FitTextToWidth(year, YearDigits(yearSize), pad), order);
}

// ---------------------------------------------------------------------------
// The separator part

CFormatedEntryFieldBlock::CFormatedEntryFieldBlock(ILayout* layout, int blockType)
    : CEntryFieldBaseBlock(layout, blockType), separatorColor(new CDesignColorInfo)
{
    separatorColor->AttachColorSystem(layout->GetColorSystem());
    separatorColor->Advise(static_cast<IColorInfoNotification*>(this), 0);
}

CFormatedEntryFieldBlock::~CFormatedEntryFieldBlock()
{
    // Listening ends before the colour system is detached, so a notice caused by detaching cannot
    // reach a block that is being destroyed.
    separatorColor->Unadvise(static_cast<IColorInfoNotification*>(this));
    separatorColor->AttachColorSystem(nullptr);
}

void CFormatedEntryFieldBlock::SetSeparator(const CUnicodeString& text)
{
    if (text == separator) {
        return;
    }
    // The snapshot copies the block's present separator and colour, so it has to be taken before
    // the store below.
    RecordSeparatorUndo();
    NotifyBeforeChange();
    separator = text;
    NotifyAfterChange();
}

void CFormatedEntryFieldBlock::RecordSeparatorUndo()
{
    recordUndoEvent<CFormatedEntryFieldBlockUndoEvent>(this);
}

// The base class has colours of its own that report through the same call, so anything but the
// separator's colour is passed on. For the separator's colour this is the moment to record, while
// the old value can still be read.
void CFormatedEntryFieldBlock::OnColorInfoChanging(CColorInfo* info)
{
    if (info != separatorColor.Ptr()) {
        CEntryFieldBaseBlock::OnColorInfoChanging(info);
        return;
    }
    RecordSeparatorUndo();
    NotifyBeforeChange();
}

void CFormatedEntryFieldBlock::OnColorInfoChanged(CColorInfo* info)
{
    if (info != separatorColor.Ptr()) {
        CEntryFieldBaseBlock::OnColorInfoChanged(info);
        return;
    }
    NotifyAfterChange();
}

// Shows just the first character, although the whole separator text is stored, written to XML and
// used to split a decimal hint. An empty separator still gives a cell, with an empty text.
CEntryCellText CFormatedEntryFieldBlock::separatorCell() const
{
    return CEntryCellText{firstChar(separator), true};
}

CUnicodeString CFormatedEntryFieldBlock::separatorColorName() const
{
    return DropoutColorName(separatorColor->GetColor().Dropout);
}

// Version 0: the entry-field base, the separator text, the separator colour.
void CFormatedEntryFieldBlock::Serialize(CArchive& archive)
{
    archive.SerializeVersion(FormatedEntryFieldVersion);
    CEntryFieldBaseBlock::Serialize(archive);
    if (archive.IsStoring()) {
        archive << separator;
    } else {
        // Stored directly, not through SetSeparator, so loading records no undo and sends no
        // change notice for it.
        separator = archive.ReadUnicodeString();
    }
    separatorColor->Serialize(archive);
}

// Calls the entry-field base directly, because these archives hold no version number for the
// separator part. The colour part has to be read although its result is dropped, or the values
// that follow it would be read from the wrong place.
void CFormatedEntryFieldBlock::loadOlderSeparator(CArchive& archive)
{
    CEntryFieldBaseBlock::Serialize(archive);
    const CUnicodeString text = archive.ReadUnicodeString();
    // The separator's colour of those days no longer applies.
    ReadOldColorPart(archive);
    SetSeparator(text);
}

CFormatedEntryFieldBlockUndoEvent::CFormatedEntryFieldBlockUndoEvent(CFormatedEntryFieldBlock* block) : block(block)
{
    KV_ASSERT(block != nullptr);
    separator = block->separator;
    color = block->separatorColor->GetStoredValue();
}

// SetSeparator records the state it replaces, which becomes the event for the opposite direction.
// The colour is set on the colour object itself, as the separator's setter does not touch it.
void CFormatedEntryFieldBlockUndoEvent::Apply()
{
    block->SetSeparator(separator);
    block->separatorColor->SetColorValue(color);
}

bool CFormatedEntryFieldBlockUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CFormatedEntryFieldBlockUndoEvent::block);
}

// ---------------------------------------------------------------------------
// The date field

CDateField* CDateEntryRuleField::dateField() const
{
    return KV::CheckCast<CDateField>(GetBlock());
}

bool CDateEntryRuleField::HasDateTime()
{
    KV::CTime date;
    return dateField()->GetDateValue(date);
}

// Without a valid date this returns a default-made time, as GetDateValue leaves its argument alone
// when it fails. HasDateTime tells the two cases apart.
KV::CTime CDateEntryRuleField::GetDateTime()
{
    KV::CTime date;
    dateField()->GetDateValue(date);
    return date;
}

CDateField::CDateField(ILayout* layout)
    : CFormatedEntryFieldBlock(layout, BT_DateField), ruleField(new CDateEntryRuleField(this))
{
    // Asking the message catalogue three times and the locale once cost as
    // much as the rest of making the field, for texts the archive replaces.
    if (CheckShellLayout(layout)->MakesBlocksToRead()) {
        return;
    }
    dayText = KV::CMessage("MSG_VM_DATEFORMAT_DAY").UnicodeStr();
    monthText = KV::CMessage("MSG_VM_DATEFORMAT_MONTH").UnicodeStr();
    yearText = KV::CMessage("MSG_VM_DATEFORMAT_LONGYEAR").UnicodeStr();
    SetSeparator(GetLocaleDateSeparator());
}

template <class TValue>
void CDateField::changeDate(TValue& field, const TValue& value)
{
    // The recording is handed over as a call, not done here. It must run before the field is
    // overwritten, since the snapshot copies the block's current members.
    changeRecorded(field, value, [this] { RecordDateUndo(); });
}

// The day, month and year texts stay as they are and are only arranged anew: 31, 12 and 2024 go
// from "31122024" to "12312024" in GetHintText when month comes first.
void CDateField::SetDateOrder(int order)
{
    changeDate(dateOrder, order);
}

void CDateField::SetYearSize(int size)
{
    if (size == yearSize) {
        return;
    }
    // Asked for before any notice or snapshot, so an unknown size is an internal error while the
    // field is still unchanged.
    const int digits = YearDigits(size);
    NotifyBeforeChange();
    RecordDateUndo();
    yearSize = size;
    // The year text must match the new width, so it changes under the same snapshot as the size.
    // Going from two digits to four turns "24" into "**24".
    yearText = FitTextToWidth(yearText, digits, true);
    NotifyAfterChange();
}

void CDateField::SetDayText(const CUnicodeString& text)
{
    changeDate(dayText, text);
}

void CDateField::SetMonthText(const CUnicodeString& text)
{
    changeDate(monthText, text);
}

void CDateField::SetYearText(const CUnicodeString& text)
{
    changeDate(yearText, text);
}

void CDateField::RecordDateUndo()
{
    recordUndoEvent<CDateFieldBlockUndoEvent>(this);
}

CUnicodeString CDateField::GetHintText() const
{
    return MakeDateFormatText(CUnicodeString(), dayText, monthText, yearText, dateOrder);
}

// Expects the digits without separators, in the current date order and year size, because
// SplitDateDigits cuts by position. Changing the order later does not split the hint again.
void CDateField::SetHintText(const CUnicodeString& text, bool recordUndo)
{
    // The stored hint and the groups change in one undo step.
    CUndoGroupGuard group(GetUndoStack());
    CEntryFieldBaseBlock::SetHintText(text, recordUndo);
    NotifyBeforeChange();
    if (recordUndo) {
        RecordDateUndo();
    }
    SplitDateDigits(text, dateOrder, yearSize, dayText, monthText, yearText);
    NotifyAfterChange();
}

bool CDateField::GetDateValue(KV::CTime& value) const
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!KV::Value(yearText, year, 10) || !KV::Value(monthText, month, 10) || !KV::Value(dayText, day, 10)) {
        return false;
    }
    // The order of the tests matters: the month is known to be 1 to 12 before daysInMonth uses it.
    // 29 February passes for 2024 and fails for 2023. The value is written only after every test
    // has passed.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    value = KV::CTime::FromUtc(year, month, day);
    return true;
}

CSize CDateField::GetMinSize() const
{
    return GetCellsSize(1, DateCells(yearSize));
}

CSize CDateField::GetOptimalSize() const
{
    return GetMinSize();
}

// Uses the four-digit width of 10 cells whatever the current year size is, unlike the minimum,
// which follows it.
CSize CDateField::GetDefaultSize() const
{
    return GetCellsSize(1, DateCells(YS_FourDigits));
}

void CDateField::GetRowCellTexts(CEntryCellTexts& cells, int) const
{
    cells.DeleteAll();
    checkDateOrder(dateOrder);
    const int yearDigits = YearDigits(yearSize);
    // Each group is brought to its exact width, padded at the end, so a short day such as "5"
    // takes two cells and the separators stay in their places.
    const std::vector<CUnicodeString> day = layOutGroup(dayText, GetHintFormat(), 2, false);
    const std::vector<CUnicodeString> month = layOutGroup(monthText, GetHintFormat(), 2, false);
    const std::vector<CUnicodeString> year = layOutGroup(yearText, GetHintFormat(), yearDigits, false);
    // The pointers start in day, month, year order, and one swap is enough for either other order:
    // first with second gives month, day, year; first with third gives year, month, day.
    const std::vector<CUnicodeString>* groups[3] = {&day, &month, &year};
    if (dateOrder == DO_MonthDayYear) {
        std::swap(groups[0], groups[1]);
    } else if (dateOrder == DO_YearMonthDay) {
        std::swap(groups[0], groups[2]);
    }
    addItemTexts(cells, *groups[0]);
    cells.Add(separatorCell());
    addItemTexts(cells, *groups[1]);
    cells.Add(separatorCell());
    addItemTexts(cells, *groups[2]);
    // With a four-digit year the parts add up to 2 + 1 + 2 + 1 + 4 = 10, the same as DateCells.
    // The cut and the blank fill hold the row to that count should the parts ever differ.
    const int count = DateCells(yearSize);
    if (cells.Size() > count) {
        cells.DeleteAt(count, cells.Size() - count);
    }
    cells.InsertAt(cells.Size(), CEntryCellText{u" ", false}, count - cells.Size());
}

// The year size is written as a number of digits, "2" or "4", and the order by name, so the XML
// does not depend on the numeric codes that the archive stores.
CUnicodeString CDateField::GetFillDataXml() const
{
    return XmlOpenTagWithAttribute(u"FillData", CStringPair(u"DataType", u"Date")) + XmlOpenTag(u"DateData") +
           XmlTextElement(u"DateFormat", DateOrderXmlName(dateOrder)) +
           XmlTextElement(u"DateYearSize", yearSize != YS_TwoDigits ? u"4" : u"2") +
           XmlTextElement(u"DateSeparator", GetSeparator()) +
           XmlTextElement(u"DateSeparatorColor", separatorColorName()) + XmlCloseTag(u"DateData", true) +
           XmlCloseTag(u"FillData", true);
}

// Version 2: the formatted part, date order and year size (small values),
// the day, month and year texts. Versions 0 and 1: the entry-field base, the
// separator with its older colour values, then as version 2.
void CDateField::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(DateFieldVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == DateFieldVersion);
        CFormatedEntryFieldBlock::Serialize(archive);
        // The raw DO_ and YS_ codes go into the archive, so renumbering them would change the
        // meaning of stored fields.
        archive.WriteSmallValue(dateOrder);
        archive.WriteSmallValue(yearSize);
        archive << dayText << monthText << yearText;
        return;
    }
    if (version == DateFieldVersion) {
        CFormatedEntryFieldBlock::Serialize(archive);
    } else {
        loadOlderSeparator(archive);
    }
    const int order = archive.ReadSmallValue();
    const int size = archive.ReadSmallValue();
    // A date of another order or year size could not be laid out.
    if (order < DO_DayMonthYear || order > DO_YearMonthDay || (size != YS_TwoDigits && size != YS_FourDigits)) {
        archive.ThrowBadArchive();
    }
    // The texts are read into locals and the members set last, so a failure while reading leaves
    // the five date members as they were. The base part has already been loaded by then.
    CUnicodeString day = archive.ReadUnicodeString();
    CUnicodeString month = archive.ReadUnicodeString();
    CUnicodeString year = archive.ReadUnicodeString();
    dateOrder = order;
    yearSize = size;
    dayText = day;
    monthText = month;
    yearText = year;
}

CDateFieldBlockUndoEvent::CDateFieldBlockUndoEvent(CDateField* block) : block(block), dateOrder(0), yearSize(0)
{
    KV_ASSERT(block != nullptr);
    dateOrder = block->dateOrder;
    yearSize = block->yearSize;
    dayText = block->dayText;
    monthText = block->monthText;
    yearText = block->yearText;
}

void CDateFieldBlockUndoEvent::Apply()
{
    // The year size must come before the year text, because SetYearSize refits the text. Undoing a
    // change from two digits to four first cuts "**24" to "**", and SetYearText then brings back
    // "24".
    block->SetDateOrder(dateOrder);
    block->SetYearSize(yearSize);
    block->SetDayText(dayText);
    block->SetMonthText(monthText);
    block->SetYearText(yearText);
}

bool CDateFieldBlockUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CDateFieldBlockUndoEvent::block);
}

// ---------------------------------------------------------------------------
// The decimal field

double CDecimalEntryRuleField::GetNumber()
{
    return KV::CheckCast<CDecimalEntryField>(GetBlock())->GetNumericValue();
}

CDecimalEntryField::CDecimalEntryField(ILayout* layout)
    : CFormatedEntryFieldBlock(layout, BT_DecimalField), ruleField(new CDecimalEntryRuleField(this))
{
    // Asking the locale cost a third of making the field, for a separator
    // every version of the archive replaces, as it does the texts; the hint
    // of an archive too old to hold one is set with the base's defaults.
    if (CheckShellLayout(layout)->MakesBlocksToRead()) {
        return;
    }
    setLocaleDefaults();
}

// The separator has to be set first, because SetHintText splits at it. A hint that is just the
// separator, such as ".", leaves both the integer and the fraction text empty.
void CDecimalEntryField::setLocaleDefaults()
{
    SetSeparator(GetSystemLocaleDecimalSeparator());
    SetHintText(GetSeparator(), false);
}

// Supplies what the constructor leaves out for a block made to be read.
void CDecimalEntryField::setLeftOutKindDefaults()
{
    setLocaleDefaults();
}

void CDecimalEntryField::changeText(CUnicodeString& field, const CUnicodeString& value)
{
    changeRecorded(field, value, [this] { RecordDecimalUndo(); });
}

void CDecimalEntryField::SetFirstText(const CUnicodeString& text)
{
    changeText(integerText, text);
}

void CDecimalEntryField::SetSecondText(const CUnicodeString& text)
{
    changeText(fractionText, text);
}

void CDecimalEntryField::RecordDecimalUndo()
{
    recordUndoEvent<CDecimalFieldBlockUndoEvent>(this);
}

void CDecimalEntryField::SetDecimalPlaces(int places)
{
    KV_ASSERT(places >= 0 && places <= MaxDecimalPlaces);
    if (places == decimalPlaces) {
        return;
    }
    // The places and the grown rectangle change in one undo step.
    CUndoGroupGuard group(GetUndoStack());
    NotifyBeforeChange();
    RecordDecimalUndo();
    // Must be stored before the block grows, because GetMinSize works from the number of places:
    // going from 0 to 2 raises the minimum from 1 cell to 4.
    decimalPlaces = places;
    // The block grows to its new minimum in each dimension and keeps any larger
    // size the user gave it; being reset to exactly the minimum whenever the
    // minimum does not fit could shrink it.
    GrowToMinSize();
    NotifyAfterChange();
}

// With 10 cells and 2 places, 10 - 2 - 1 = 7 cells are left for the integer part. When nothing
// would be left, as with 3 cells and 2 places, the integer part gets all but one cell, 2 here, and
// the separator takes the last. Without places there is no separator and the integer part has the
// whole row.
int CDecimalEntryField::GetIntegerCellsCount() const
{
    const int cells = GetCellsPerRow();
    if (decimalPlaces == 0) {
        return cells;
    }
    const int beforeSeparator = cells - decimalPlaces - 1;
    return beforeSeparator >= 1 ? beforeSeparator : cells - 1;
}

double CDecimalEntryField::GetNumericValue() const
{
    double value = 0.0;
    // Joined with a point whatever separator the field shows, so "12" and "50" are parsed as
    // "12.50" in a field with a comma too.
    KV::Value(integerText + u"." + fractionText, value);
    return value;
}

CUnicodeString CDecimalEntryField::GetHintText() const
{
    return integerText + GetSeparator() + fractionText;
}

void CDecimalEntryField::SetHintText(const CUnicodeString& text, bool recordUndo)
{
    CUndoGroupGuard group(GetUndoStack());
    CEntryFieldBaseBlock::SetHintText(text, recordUndo);
    NotifyBeforeChange();
    if (recordUndo) {
        RecordDecimalUndo();
    }
    const CUnicodeString separator = GetSeparator();
    // Splits at the first occurrence of the whole separator text. With a comma, "12,50" gives "12"
    // and "50"; "12," gives "12" and an empty fraction; "12" has no separator and goes whole into
    // the integer text.
    const int at = text.Find(separator);
    if (at < 0 || at >= text.Length()) {
        integerText = text;
    } else {
        integerText = text.Left(at);
    }
    const int fractionStart = at + separator.Length();
    if (at < 0 || fractionStart >= text.Length()) {
        fractionText.Empty();
    } else {
        fractionText = text.Mid(fractionStart);
    }
    NotifyAfterChange();
}

CSize CDecimalEntryField::GetMinSize() const
{
    // One integer cell, the separator and the places: 4 cells for 2 places, or a single cell
    // without places.
    return GetCellsSize(1, decimalPlaces > 0 ? decimalPlaces + 2 : 1);
}

void CDecimalEntryField::GetRowCellTexts(CEntryCellTexts& cells, int) const
{
    cells.DeleteAll();
    const int count = GetCellsPerRow();
    // The row starts as blanks, and the loops below replace only the Text of a cell, so the count
    // stays fixed and the separator flag stays false.
    cells.InsertAt(0, CEntryCellText{u" ", false}, count);
    const std::vector<CUnicodeString> integer =
        layOutGroup(integerText, GetHintFormat(), GetIntegerCellsCount(), true);
    int written = 0;
    for (; written < static_cast<int>(integer.size()) && written < count; ++written) {
        cells[written].Text = integer[static_cast<std::size_t>(written)];
    }
    if (decimalPlaces == 0 || written >= count) {
        return;
    }
    const std::vector<CUnicodeString> fraction = layOutGroup(fractionText, GetHintFormat(), decimalPlaces, true);
    // The whole cell is replaced, not just its text, because the separator flag has to be set as
    // well. In a row too narrow for the fraction this can be the last cell, and the bound in the
    // loop below then writes nothing.
    cells[written] = separatorCell();
    for (int i = 0; i < static_cast<int>(fraction.size()) && written + 1 + i < count; ++i) {
        cells[written + 1 + i].Text = fraction[static_cast<std::size_t>(i)];
    }
}

CUnicodeString CDecimalEntryField::GetFillDataXml() const
{
    return XmlOpenTagWithAttribute(u"FillData", CStringPair(u"DataType", u"Number")) + XmlOpenTag(u"NumberData") +
           XmlIntElement(u"DecimalPlaces", decimalPlaces) + XmlTextElement(u"DecimalSeparator", GetSeparator()) +
           XmlTextElement(u"DecimalSeparatorColor", separatorColorName()) + XmlCloseTag(u"NumberData", true) +
           XmlCloseTag(u"FillData", true);
}

// Version 2: the formatted part, decimal places (4 bytes), the integer and
// fraction texts. Versions 0 and 1: the entry-field base, the separator with
// its older colour values, then as version 2.
void CDecimalEntryField::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(DecimalFieldVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == DecimalFieldVersion);
        CFormatedEntryFieldBlock::Serialize(archive);
        archive << static_cast<std::int32_t>(decimalPlaces) << integerText << fractionText;
        return;
    }
    if (version == DecimalFieldVersion) {
        CFormatedEntryFieldBlock::Serialize(archive);
    } else {
        loadOlderSeparator(archive);
    }
    std::int32_t places = 0;
    archive >> places;
    // Holds the file to the range that SetDecimalPlaces asserts; a value outside it is reported as
    // a damaged archive and not as an internal error.
    if (places < 0 || places > MaxDecimalPlaces) {
        archive.ThrowBadArchive();
    }
    CUnicodeString integer = archive.ReadUnicodeString();
    CUnicodeString fraction = archive.ReadUnicodeString();
    // Set directly, so loading neither grows the block nor records undo, as SetDecimalPlaces
    // would.
    decimalPlaces = places;
    integerText = integer;
    fractionText = fraction;
}

CDecimalFieldBlockUndoEvent::CDecimalFieldBlockUndoEvent(CDecimalEntryField* block) : block(block), decimalPlaces(0)
{
    KV_ASSERT(block != nullptr);
    integerText = block->integerText;
    fractionText = block->fractionText;
    decimalPlaces = block->decimalPlaces;
}

void CDecimalFieldBlockUndoEvent::Apply()
{
    // The rectangle is not part of this snapshot. SetDecimalPlaces can grow the block but does not
    // shrink it when the places go back down.
    block->SetDecimalPlaces(decimalPlaces);
    block->SetFirstText(integerText);
    block->SetSecondText(fractionText);
}

bool CDecimalFieldBlockUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CDecimalFieldBlockUndoEvent::block);
}
