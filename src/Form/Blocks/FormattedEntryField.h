#pragma once
// Entry fields whose cells hold a formatted value: digits in fixed groups with
// separator cells between them.
//
// CFormatedEntryFieldBlock adds to the entry-field base the separator text and
// the colour its cells print in. CDateField (kind 10) holds day, month and
// year groups in a date order with a year of two or four digits;
// CDecimalEntryField (kind 11) holds the integer digits right-aligned, one
// separator cell and a fixed number of decimal places. Each keeps the
// placeholder of its groups in texts of its own; the hint text of the base is
// what was last set, and GetHintText composes the groups.
//
// The locale's date and decimal separators and date order come from the
// window layer's locale information (GetLocaleInfoW); the helpers below are
// shared with the property pages, the XFA export and the database filling.
#include "Form/Blocks/EntryFieldBlock.h"

// Date orders.
constexpr int DO_DayMonthYear = 0;
constexpr int DO_MonthDayYear = 1;
constexpr int DO_YearMonthDay = 2;

// Year sizes.
constexpr int YS_TwoDigits = 0;
constexpr int YS_FourDigits = 1;

// The most decimal places a decimal field holds.
constexpr int MaxDecimalPlaces = 10;

// The first character of the system locale's date separator (LOCALE_SDATE).
KV::CUnicodeString GetLocaleDateSeparator();
// The first character of the system locale's decimal separator.
KV::CUnicodeString GetSystemLocaleDecimalSeparator();
// The locale's date order: its short date month-day-year gives 1, day-month-
// year 0, year-month-day 2. A value that does not parse is an internal error.
int GetLocaleDateOrder();
// 1 when the locale writes four-digit years, else 0.
int GetLocaleYearSize();

// Appends "/", ".", "-" and then the locale's date separator unless the list
// already holds it.
void GetDateSeparatorChoices(KV::CArray<KV::CUnicodeString>& choices);
// Appends ".", ",", "-", "=" and then the locale's decimal separator unless
// the list already holds it.
void GetDecimalSeparatorChoices(KV::CArray<KV::CUnicodeString>& choices);

// 2 for year size 0, 4 for 1; any other size is an internal error.
int YearDigits(int yearSize);
// The digits of a date: the year's and four for day and month.
int DateDigits(int yearSize);
// The cells of a date: its digits and two separator cells.
int DateCells(int yearSize);
// "DayMonthYear", "MonthDayYear", "YearMonthDay" for the orders 0..2.
KV::CUnicodeString DateOrderXmlName(int order);

// The three texts in the date order with the separator between each pair;
// another order is an internal error.
KV::CUnicodeString MakeDateFormatText(const KV::CUnicodeString& separator, const KV::CUnicodeString& day,
    const KV::CUnicodeString& month, const KV::CUnicodeString& year, int order);
// At most count characters from start; "" from a start at or past the end.
// A negative start or count is an internal error.
KV::CUnicodeString SafeMid(const KV::CUnicodeString& text, int start, int count);
// Cuts a text of digits without separators into its groups by the order and
// year size; groups beyond the text's end stay empty.
void SplitDateDigits(const KV::CUnicodeString& text, int order, int yearSize, KV::CUnicodeString& day,
    KV::CUnicodeString& month, KV::CUnicodeString& year);
// With pad, the first width characters of the text, or the text prefixed with
// '*' up to width; without pad the text itself.
KV::CUnicodeString FitTextToWidth(const KV::CUnicodeString& text, int width, bool pad);
// Day and month fitted to 2 and the year to its digits, joined in the date
// order without separators.
KV::CUnicodeString JoinDateDigits(int order, int yearSize, const KV::CUnicodeString& day,
    const KV::CUnicodeString& month, const KV::CUnicodeString& year, bool pad);

// An entry field with a separator and the colour its separator cells print
// in (attached to the page's colour system and listened to).
class CFormatedEntryFieldBlock : public CEntryFieldBaseBlock {
public:
    CFormatedEntryFieldBlock(ILayout* layout, int blockType);
    ~CFormatedEntryFieldBlock() override;

    KV::CUnicodeString GetSeparator() const { return separator; }
    // Undoable; nothing for an equal text.
    void SetSeparator(const KV::CUnicodeString& text);
    const CColorInfo* GetSeparatorColorInfo() const { return separatorColor.Ptr(); }
    CColorInfo* GetSeparatorColorInfo() { return separatorColor.Ptr(); }
    // Records the separator undo event when the block has an undo stack.
    void RecordSeparatorUndo();

    // Version 0: the entry-field base, the separator, the separator colour.
    void Serialize(KV::CArchive& archive) override;

    // The separator colour records its event and tells the block's
    // listeners; the other colours are the base's.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

protected:
    // The separator cell: its first character, marked as a separator.
    CEntryCellText separatorCell() const;
    // The separator of an older archive, which was stored after the base
    // with one or two colour values that no longer apply.
    void loadOlderSeparator(KV::CArchive& archive);
    // "DateSeparatorColor" and "DecimalSeparatorColor": the separator colour
    // as shown.
    KV::CUnicodeString separatorColorName() const;

private:
    friend class CFormatedEntryFieldBlockUndoEvent;

    KV::CUnicodeString separator;
    KV::CPtr<CDesignColorInfo> separatorColor;
};

// Restores the separator and its colour.
class CFormatedEntryFieldBlockUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CFormatedEntryFieldBlockUndoEvent(CFormatedEntryFieldBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CFormatedEntryFieldBlock> block;
    KV::CUnicodeString separator;
    CColorValue color;
};

class CDateField;

// The rules' view of a date field: its date, when it has one.
class CDateEntryRuleField : public CRuleDateTimeField {
public:
    explicit CDateEntryRuleField(IBlock* block) : CRuleDateTimeField(block) {}
    bool HasDateTime() override;
    KV::CTime GetDateTime() override;

private:
    CDateField* dateField() const;
};

// The date field (kind 10): a single row of day, month and year groups with
// two separator cells.
class CDateField : public CFormatedEntryFieldBlock {
public:
    // Order 0, four-digit year, the placeholders of the message texts and
    // the locale's date separator. A field the page makes to read
    // (CShellLayout::MakesBlocksToRead) leaves the placeholders and the
    // separator empty: every version of its archive holds them.
    explicit CDateField(ILayout* layout);

    IRuleField* GetRuleField() const override { return ruleField.Ptr(); }
    IRuleField* GetRuleField() override { return ruleField.Ptr(); }

    int GetDateOrder() const { return dateOrder; }
    int GetYearSize() const { return yearSize; }
    KV::CUnicodeString GetDayText() const { return dayText; }
    KV::CUnicodeString GetMonthText() const { return monthText; }
    KV::CUnicodeString GetYearText() const { return yearText; }
    // The setters are undoable and do nothing for an equal value.
    void SetDateOrder(int order);
    // The year text is cut or padded with '*' to the new number of digits.
    void SetYearSize(int size);
    void SetDayText(const KV::CUnicodeString& text);
    void SetMonthText(const KV::CUnicodeString& text);
    void SetYearText(const KV::CUnicodeString& text);
    // Records the date undo event when the block has an undo stack.
    void RecordDateUndo();

    // The three texts in the date order, without separators.
    KV::CUnicodeString GetHintText() const override;
    // Stores the text as the hint and splits its digits into the groups.
    void SetHintText(const KV::CUnicodeString& text, bool recordUndo) override;

    // The date of the three texts read as decimal numbers. A group that does
    // not parse, or a day or month out of range, gives no date (false, value
    // untouched), never a date built from placeholders.
    bool GetDateValue(KV::CTime& value) const;

    // One row of the date's cells.
    KV::CSize GetMinSize() const override;
    KV::CSize GetOptimalSize() const override;
    // One row of ten cells.
    KV::CSize GetDefaultSize() const override;
    // The groups in date order with a separator cell between them, cut or
    // padded to the date's cells.
    void GetRowCellTexts(CEntryCellTexts& cells, int row) const override;
    // "FillData" of type "Date" with the order, year size and separator.
    KV::CUnicodeString GetFillDataXml() const override;

    // Version 2: the formatted part, order, year size and the three texts.
    // Versions 0 and 1 are read only.
    void Serialize(KV::CArchive& archive) override;

private:
    friend class CDateFieldBlockUndoEvent;

    template <class TValue>
    void changeDate(TValue& field, const TValue& value);

    KV::CPtr<CDateEntryRuleField> ruleField;
    int dateOrder = DO_DayMonthYear;
    int yearSize = YS_FourDigits;
    KV::CUnicodeString dayText;
    KV::CUnicodeString monthText;
    KV::CUnicodeString yearText;
};

// Restores the date order, year size and the three texts.
class CDateFieldBlockUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CDateFieldBlockUndoEvent(CDateField* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CDateField> block;
    int dateOrder;
    int yearSize;
    KV::CUnicodeString dayText;
    KV::CUnicodeString monthText;
    KV::CUnicodeString yearText;
};

// The rules' view of a decimal field: its number.
class CDecimalEntryRuleField : public CRuleNumericField {
public:
    explicit CDecimalEntryRuleField(IBlock* block) : CRuleNumericField(block) {}
    double GetNumber() override;
};

// The decimal field (kind 11): integer digits right-aligned, a separator
// cell and the decimal places.
class CDecimalEntryField : public CFormatedEntryFieldBlock {
public:
    // Two decimal places, empty texts and the locale's decimal separator,
    // also as the hint. A field the page makes to read
    // (CShellLayout::MakesBlocksToRead) leaves the separator and the hint
    // out until an archive older than the current one needs the hint.
    explicit CDecimalEntryField(ILayout* layout);

    IRuleField* GetRuleField() const override { return ruleField.Ptr(); }
    IRuleField* GetRuleField() override { return ruleField.Ptr(); }

    int GetDecimalPlaces() const { return decimalPlaces; }
    KV::CUnicodeString GetFirstText() const { return integerText; }
    KV::CUnicodeString GetSecondText() const { return fractionText; }
    // Undoable; nothing for an equal text.
    void SetFirstText(const KV::CUnicodeString& text);
    void SetSecondText(const KV::CUnicodeString& text);
    // 0..10 places (others are internal errors), undoable. The block grows
    // to hold the new places.
    void SetDecimalPlaces(int places);
    // The cells before the separator.
    int GetIntegerCellsCount() const;
    // The integer text, "." and the fraction text read as a number (0 when
    // they do not read).
    double GetNumericValue() const;
    // Records the decimal undo event when the block has an undo stack.
    void RecordDecimalUndo();

    // The integer text, the separator and the fraction text.
    KV::CUnicodeString GetHintText() const override;
    // Stores the text as the hint and splits it at its first separator.
    void SetHintText(const KV::CUnicodeString& text, bool recordUndo) override;

    // One row of the places, the separator and one integer cell; one cell
    // without places.
    KV::CSize GetMinSize() const override;
    // The integer digits right-aligned, the separator cell and the places.
    void GetRowCellTexts(CEntryCellTexts& cells, int row) const override;
    // "FillData" of type "Number" with the places and the separator.
    KV::CUnicodeString GetFillDataXml() const override;

    // Version 2: the formatted part, places, integer and fraction texts.
    // Versions 0 and 1 are read only.
    void Serialize(KV::CArchive& archive) override;

protected:
    void setLeftOutKindDefaults() override;

private:
    friend class CDecimalFieldBlockUndoEvent;

    // The locale's separator, also as the hint.
    void setLocaleDefaults();
    void changeText(KV::CUnicodeString& field, const KV::CUnicodeString& value);

    KV::CPtr<CDecimalEntryRuleField> ruleField;
    int decimalPlaces = 2;
    KV::CUnicodeString integerText;
    KV::CUnicodeString fractionText;
};

// Restores the integer and fraction texts and the decimal places.
class CDecimalFieldBlockUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CDecimalFieldBlockUndoEvent(CDecimalEntryField* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CDecimalEntryField> block;
    KV::CUnicodeString integerText;
    KV::CUnicodeString fractionText;
    int decimalPlaces;
};
