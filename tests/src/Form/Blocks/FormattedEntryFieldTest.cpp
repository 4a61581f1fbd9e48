// The date and decimal fields: locale defaults and separator choices, the
// date-text helpers, date and decimal cells, the hint split into groups, the
// decimal places and the block size, the typed rule fields, undo, the
// "FillData" of the XML item and the archives with their older versions.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/FormattedEntryField.h"
#include "win/WinLocale.h"

using KV::CArray;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Preset 0 at 300 dots per inch: cell pitch 47 + 14, row height 59 + 2 × 17.
constexpr int CellGap = 14;
// A row of n cells takes n × 61 + 14 dots, because a gap also closes the row after its last cell.
// Ten cells therefore come to 624 dots, the width used for a full date with its separators.
constexpr int CellPitch = 47 + CellGap;
constexpr int RowHeight = 59 + 34;

// Writes a row of cells as one string so that a test can compare it at a glance. An empty cell
// becomes "_" and a separator cell gets "!" after its text, so "7_.!MM" reads as 7, an empty cell,
// a marked dot, M, M.
std::string Texts(const CEntryCellTexts& cells)
{
    std::string text;
    for (const CEntryCellText& cell : cells) {
        text += cell.Text.IsEmpty() ? "_" : cell.Text.ToUtf8();
        if (cell.IsSeparator) {
            text += "!";
        }
    }
    return text;
}

// Pins both locale separators for the life of a test, so the defaults "/" and "," hold on a
// machine with other regional settings. A block reads its default separator when it is built, so
// the scopes must be in place before a test body creates a field.
class FormattedField : public kindtest::CKindFixture {
protected:
    // A row of the cells at (100, 100).
    template <class TField>
    TField* NewField(int kind, int cells)
    {
        // The rectangle is exactly one row high and holds exactly the cells asked for. For 8 cells
        // it spans 100 to 602, as 8 × 61 + 14 is 502. Tests on cell counts rely on this exact fit.
        return Create<TField>(kind, CRect(100, 100, 100 + cells * CellPitch + CellGap, 100 + RowHeight));
    }

    // Reads row 0, which is enough here because NewField makes blocks of a single row.
    static std::string Cells(const CEntryFieldBaseBlock* field)
    {
        CEntryCellTexts cells;
        field->GetRowCellTexts(cells, 0);
        return Texts(cells);
    }

    // These override two locale values while the fixture lives. A test may nest a further scope
    // for the same value, as the colon case does.
    CLocaleInfoValueScope dateSeparator{LOCALE_SDATE, u"/"};
    CLocaleInfoValueScope decimalSeparator{LOCALE_SDECIMAL, u","};
    kindtest::CTextDrawerDouble drawer;
};

} // namespace

// Runs the locale readers under named locales and under single overridden values, each override
// closed in its own block so that it cannot leak into the next check.
TEST_F(FormattedField, LocaleDefaultsAndSeparatorChoices)
{
    {
        CLocaleInfoLocaleScope german("de_DE");
        EXPECT_EQ(GetLocaleDateOrder(), DO_DayMonthYear);
    }
    {
        CLocaleInfoLocaleScope american("en_US");
        EXPECT_EQ(GetLocaleDateOrder(), DO_MonthDayYear);
    }
    // With "/" as the locale's separator there are three choices, so the locale adds none of its
    // own.
    CArray<CUnicodeString> choices;
    GetDateSeparatorChoices(choices);
    EXPECT_EQ(choices.Size(), 3);
    {
        // The locale text is two characters long, but just the first one counts as the separator.
        // A colon is not among the usual three choices, so it is added behind them at index 3.
        CLocaleInfoValueScope colon(LOCALE_SDATE, u":-");
        EXPECT_EQ(GetLocaleDateSeparator(), CUnicodeString(u":"));
        // The array is emptied before it is filled again, so the count of 4 does not depend on
        // whether the function clears what it is given.
        choices.DeleteAll();
        GetDateSeparatorChoices(choices);
        ASSERT_EQ(choices.Size(), 4);
        EXPECT_EQ(choices[3], CUnicodeString(u":"));
    }
    choices.DeleteAll();
    GetDecimalSeparatorChoices(choices);
    EXPECT_EQ(choices.Size(), 4);
    {
        // A date order that is not a number the code knows raises an internal error; it does not
        // fall back to some default order.
        CLocaleInfoValueScope broken(LOCALE_IDATE, u"x");
        EXPECT_THROW(GetLocaleDateOrder(), KV::CInternalException);
    }
    // A century value of "0" selects the two-digit year.
    CLocaleInfoValueScope century(LOCALE_ICENTURY, u"0");
    EXPECT_EQ(GetLocaleYearSize(), YS_TwoDigits);
}

// Checks the free functions the date field is built from, without any block, so a failure here
// points at the text handling and not at the field.
TEST_F(FormattedField, DateTextHelpers)
{
    EXPECT_EQ(MakeDateFormatText(u".", u"DD", u"MM", u"YYYY", DO_YearMonthDay), CUnicodeString(u"YYYY.MM.DD"));
    // The order 3 lies outside the known date orders and is refused, whatever the texts are.
    EXPECT_THROW(MakeDateFormatText(u".", u"D", u"M", u"Y", 3), KV::CInternalException);
    // A length that runs past the end is cut to what is there, and a start equal to the length
    // gives an empty text. A negative start is a caller's error and throws.
    EXPECT_EQ(SafeMid(u"abc", 1, 5), CUnicodeString(u"bc"));
    EXPECT_EQ(SafeMid(u"abc", 3, 1), CUnicodeString());
    EXPECT_THROW(SafeMid(u"abc", -1, 1), KV::CInternalException);
    CUnicodeString day, month, year;
    // Incomplete digits fill the groups in date order. From "311" the day takes two, the month
    // gets the remaining "1", and the year stays empty.
    SplitDateDigits(u"311", DO_DayMonthYear, YS_FourDigits, day, month, year);
    EXPECT_EQ(day, CUnicodeString(u"31"));
    EXPECT_EQ(month, CUnicodeString(u"1"));
    EXPECT_TRUE(year.IsEmpty());
    // With the last argument true, a short text is filled with asterisks on its left up to the
    // width. With false it stays short. A text that is too long is cut to the width.
    EXPECT_EQ(FitTextToWidth(u"YY", 4, true), CUnicodeString(u"**YY"));
    EXPECT_EQ(FitTextToWidth(u"YYYY", 2, true), CUnicodeString(u"YY"));
    EXPECT_EQ(FitTextToWidth(u"Y", 4, false), CUnicodeString(u"Y"));
    // Month first gives "11", the one-digit day is padded to "*7", and the year is cut to its
    // first two digits, "20". The padding keeps later groups at fixed positions, which a split by
    // position depends on.
    EXPECT_EQ(JoinDateDigits(DO_MonthDayYear, YS_TwoDigits, u"7", u"11", u"2009", true), CUnicodeString(u"11*720"));
    // Six digits and two separators make 8 cells.
    EXPECT_EQ(DateCells(YS_TwoDigits), 8);
    EXPECT_THROW(YearDigits(2), KV::CInternalException);
}

// Covers the state of a date field straight after construction, off the page, and what a change of
// the year size does to its text and minimum width.
TEST_F(FormattedField, ANewDateFieldAndItsYearSize)
{
    CPtr<CDateField> date = Construct<CDateField>(BT_DateField);
    EXPECT_EQ(date->GetDateOrder(), DO_DayMonthYear);
    EXPECT_EQ(date->GetYearSize(), YS_FourDigits);
    EXPECT_EQ(date->GetSeparator(), CUnicodeString(u"/"));
    EXPECT_EQ(date->GetHintText(), CUnicodeString(u"DDMMYYYY"));
    // Eight digits and two separators need 10 cells, and the default size equals the minimum
    // because a date has a fixed length.
    EXPECT_EQ(date->GetMinSize(), date->GetCellsSize(1, 10));
    EXPECT_EQ(date->GetDefaultSize(), date->GetCellsSize(1, 10));
    // The shorter year cuts "YYYY" to "YY" and lowers the minimum from 10 cells to 8.
    date->SetYearSize(YS_TwoDigits);
    EXPECT_EQ(date->GetYearText(), CUnicodeString(u"YY"));
    EXPECT_EQ(date->GetMinSize(), date->GetCellsSize(1, 8));
    // Going back to four digits does not bring the cut letters back. The "YY" that is left is
    // padded on the left to "**YY".
    date->SetYearSize(YS_FourDigits);
    EXPECT_EQ(date->GetYearText(), CUnicodeString(u"**YY"));
}

TEST_F(FormattedField, TheDateHintIsSplitIntoItsGroupsAndUndone)
{
    auto* date = NewField<CDateField>(BT_DateField, 10);
    // Drops the steps recorded so far, such as those of creating the block, so that the undo below
    // meets the hint change alone.
    stack->Clear();
    // One call changes three groups, yet a single undo must restore all of them. Day and month
    // take two digits and the year takes the last four.
    date->SetHintText(u"31122009", true);
    EXPECT_EQ(date->GetDayText(), CUnicodeString(u"31"));
    EXPECT_EQ(date->GetMonthText(), CUnicodeString(u"12"));
    EXPECT_EQ(date->GetYearText(), CUnicodeString(u"2009"));
    stack->Undo();
    EXPECT_EQ(date->GetHintText(), CUnicodeString(u"DDMMYYYY"));
    stack->Redo();
    EXPECT_EQ(date->GetYearText(), CUnicodeString(u"2009"));

    // Order and year size are set before the hint, because the split goes by the current ones.
    // "091231" then falls apart into year 09, month 12 and day 31.
    date->SetDateOrder(DO_YearMonthDay);
    date->SetYearSize(YS_TwoDigits);
    date->SetHintText(u"091231", true);
    EXPECT_EQ(date->GetYearText(), CUnicodeString(u"09"));
    EXPECT_EQ(date->GetMonthText(), CUnicodeString(u"12"));
    EXPECT_EQ(date->GetDayText(), CUnicodeString(u"31"));

    // The reverse direction: groups set one by one are joined into the hint in the current order,
    // here month, day, year.
    date->SetDateOrder(DO_MonthDayYear);
    date->SetDayText(u"DD");
    date->SetMonthText(u"MM");
    // The size is changed before the year text, because growing to four digits pads the text found
    // there, and the "09" of the step before would gain two asterisks.
    date->SetYearSize(YS_FourDigits);
    date->SetYearText(u"YYYY");
    EXPECT_EQ(date->GetHintText(), CUnicodeString(u"MMDDYYYY"));
}

// Follows one field through changes of order, text and year size. The separators move with the
// groups and stay marked in their cells.
TEST_F(FormattedField, DateCellsRunInDateOrderWithMarkedSeparators)
{
    auto* date = NewField<CDateField>(BT_DateField, 10);
    date->SetSeparator(u".");
    date->SetDateOrder(DO_YearMonthDay);
    EXPECT_EQ(Cells(date), "YYYY.!MM.!DD");
    date->SetDateOrder(DO_DayMonthYear);
    // A day of one digit leaves its second cell empty, so the separator keeps its place. The six
    // characters set as the year exceed its four cells, and the cells show the first four.
    date->SetDayText(u"7");
    date->SetYearText(u"200911");
    EXPECT_EQ(Cells(date), "7_.!MM.!2009");
    // The same year now has two cells and shows "20", the leading digits, not the trailing ones.
    date->SetYearSize(YS_TwoDigits);
    EXPECT_EQ(Cells(date), "7_.!MM.!20");
}

// Rules reach a field through this interface. A date field answers as a date and gives null for
// the text interface, so a caller must test the pointer it asks for.
TEST_F(FormattedField, TheDateRuleFieldAnswersADateOnlyWhenThereIsOne)
{
    auto* date = NewField<CDateField>(BT_DateField, 10);
    // The rule field is fetched once and used after every edit below, so it has to read the
    // block's present texts and not a date kept from the time of the call.
    IRuleField* rule = date->GetRuleField();
    EXPECT_EQ(rule->GetFieldKind(), 3);
    ASSERT_NE(rule->GetDateTimeField(), nullptr);
    EXPECT_EQ(rule->GetTextField(), nullptr);
    // The placeholders are no date, not one built from zeros.
    EXPECT_FALSE(rule->GetDateTimeField()->HasDateTime());
    date->SetDayText(u"7");
    date->SetMonthText(u"11");
    date->SetYearText(u"2009");
    EXPECT_TRUE(rule->GetDateTimeField()->HasDateTime());
    EXPECT_EQ(rule->GetDateTimeField()->GetDateTime(), KV::CTime::FromUtc(2009, 11, 7));
    // Thirteen and zero lie outside the months and "MM" is no number. In each case the answer is
    // that there is no date, without an exception.
    for (const char16_t* month : {u"13", u"0", u"MM"}) {
        date->SetMonthText(month);
        EXPECT_FALSE(rule->GetDateTimeField()->HasDateTime());
    }
    // The day is checked against the month and the year: 29 February does not exist in 2009 but
    // does in 2008, a leap year.
    date->SetMonthText(u"2");
    date->SetDayText(u"29");
    EXPECT_FALSE(rule->GetDateTimeField()->HasDateTime());
    date->SetYearText(u"2008");
    EXPECT_TRUE(rule->GetDateTimeField()->HasDateTime());
}

// Starts from an empty number, whose stored hint is the bare separator, and then splits hints in
// which either side may be empty.
TEST_F(FormattedField, ANewDecimalFieldAndItsHintSplit)
{
    CPtr<CDecimalEntryField> number = Construct<CDecimalEntryField>(BT_DecimalField);
    EXPECT_EQ(number->GetDecimalPlaces(), 2);
    EXPECT_EQ(number->GetSeparator(), CUnicodeString(u","));
    EXPECT_TRUE(number->GetFirstText().IsEmpty());
    EXPECT_TRUE(number->GetSecondText().IsEmpty());
    EXPECT_EQ(number->GetStoredHintText(), CUnicodeString(u","));
    // The minimum of 4 cells is one integer digit, the separator and two places. The default of 7
    // leaves room for four integer digits.
    EXPECT_EQ(number->GetMinSize(), number->GetCellsSize(1, 4));
    EXPECT_EQ(number->GetDefaultSize(), number->GetCellsSize(1, 7));

    struct Case {
        const char16_t* hint;
        const char16_t* integer;
        const char16_t* fraction;
    };
    // The hint is split at the separator. Without one, the whole text is the integer part and the
    // fraction is empty. Each case also has to overwrite the parts of the one before, so a stale
    // fraction would show up.
    for (const Case& c : {Case{u"123,45", u"123", u"45"}, Case{u"123", u"123", u""}, Case{u",5", u"", u"5"},
             Case{u"12,", u"12", u""}}) {
        number->SetHintText(c.hint, false);
        EXPECT_EQ(number->GetFirstText(), CUnicodeString(c.integer)) << CUnicodeString(c.hint).ToUtf8();
        EXPECT_EQ(number->GetSecondText(), CUnicodeString(c.fraction)) << CUnicodeString(c.hint).ToUtf8();
    }
    number->SetHintText(u"123,45", false);
    EXPECT_EQ(number->GetHintText(), CUnicodeString(u"123,45"));
}

// The integer cells are what remains after the places and the separator, so the same text is laid
// out differently as the places or the block width change.
TEST_F(FormattedField, DecimalCellsHoldTheDigitsRightAligned)
{
    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    // 8 cells less 1 separator less 2 places leave 5.
    EXPECT_EQ(number->GetIntegerCellsCount(), 5);
    // Both parts are pushed to the right end of their own cells, so "12" has three empty cells
    // before it and "5" has one.
    number->SetFirstText(u"12");
    number->SetSecondText(u"5");
    EXPECT_EQ(Cells(number), "___12,!_5");
    // Seven digits do not fit five cells, and the first five are shown.
    number->SetFirstText(u"1234567");
    EXPECT_EQ(Cells(number), "12345,!_5");
    // With no places the separator cell goes too, and the integer part gets the full 8 cells. All
    // seven digits are back, so the cut above affected the cells and not the stored text.
    number->SetDecimalPlaces(0);
    EXPECT_EQ(number->GetIntegerCellsCount(), 8);
    EXPECT_EQ(Cells(number), "_1234567");

    // Three cells and two places: the fraction gets no cell.
    number->SetDecimalPlaces(2);
    // Setting the rectangle directly can go below the minimum width. The 3 cells would leave 3 - 1
    // - 2 = 0 for the integer part, so it gets 2 cells and the separator the last one.
    number->SetRegionRect(CRect(100, 100, 100 + 3 * CellPitch + CellGap, 100 + RowHeight));
    EXPECT_EQ(number->GetIntegerCellsCount(), 2);
    number->SetFirstText(u"9");
    EXPECT_EQ(Cells(number), "_9,!");
}

// Changing the places may widen the block to its new minimum. The widening has to belong to the
// same undo step as the places.
TEST_F(FormattedField, MoreDecimalPlacesGrowTheBlockButNeverShrinkIt)
{
    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    const CRect wide = number->GetBoundingRect();
    // Five places need 1 + 1 + 5 = 7 cells. The block has 8, so its rectangle must not move.
    number->SetDecimalPlaces(5);
    EXPECT_EQ(number->GetBoundingRect(), wide);

    // Too narrow for the new minimum but higher than it: only the width grows.
    const CRect seven(100, 100, 100 + 7 * CellPitch + CellGap, 100 + 3 * RowHeight);
    number->SetRegionRect(seven);
    // Eight places need 10 cells and the block has 7. The right edge moves to 100 + 10 × 61 + 14 =
    // 724, while the height of three rows stays.
    number->SetDecimalPlaces(8);
    EXPECT_EQ(number->GetBoundingRect(), CRect(100, 100, 100 + 10 * CellPitch + CellGap, 100 + 3 * RowHeight));
    // A single undo restores the places and the rectangle together.
    stack->Undo();
    EXPECT_EQ(number->GetDecimalPlaces(), 5);
    EXPECT_EQ(number->GetBoundingRect(), seven);
    // Fewer places keep the block.
    number->SetDecimalPlaces(1);
    EXPECT_EQ(number->GetBoundingRect(), seven);
    // Eleven places are refused with an internal error, and the archive test refuses the same
    // count when it is read.
    EXPECT_THROW(number->SetDecimalPlaces(11), KV::CInternalException);
}

// The two texts are joined into a number when it is asked for: "12" and "50" give 12.5.
TEST_F(FormattedField, TheDecimalRuleFieldAnswersTheNumber)
{
    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    IRuleField* rule = number->GetRuleField();
    EXPECT_EQ(rule->GetFieldKind(), 4);
    ASSERT_NE(rule->GetNumericField(), nullptr);
    number->SetFirstText(u"12");
    number->SetSecondText(u"50");
    EXPECT_DOUBLE_EQ(rule->GetNumericField()->GetNumber(), 12.5);
}

// Covers the notifications and the undo of the separator's text and of its colour, which is held
// in an object of its own.
TEST_F(FormattedField, SeparatorChangesAreUndoable)
{
    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    stack->Clear();
    kindtest::CChangeRecorder& calls = Listen(number);
    number->SetSeparator(u".");
    {
        // As a property page changes it: one step.
        CUndoGroupGuard group(stack.Ptr());
        // The colour object is changed directly, yet the block's listener must hear it as a change
        // of the block.
        number->GetSeparatorColorInfo()->SetColorValue(CColorValue(DC_DeepDropout, 0));
    }
    EXPECT_EQ(calls.Text(), "before after before after");
    // Undo runs backwards, so the first one takes back the colour and the separator is still ".".
    // The second one restores the locale's comma.
    stack->Undo();
    EXPECT_EQ(number->GetSeparator(), CUnicodeString(u"."));
    stack->Undo();
    EXPECT_EQ(number->GetSeparator(), CUnicodeString(u","));
    EXPECT_NE(number->GetSeparatorColorInfo()->GetStoredValue().Dropout, DC_DeepDropout);
}

// Compares the order and spelling of the elements. The search text ends at the opening colour tag,
// so the colour's own value is left open.
TEST_F(FormattedField, FillDataDescribesTheDateAndTheNumber)
{
    auto* date = NewField<CDateField>(BT_DateField, 10);
    date->SetDateOrder(DO_MonthDayYear);
    const std::string dateXml = date->GetXmlDescription(300).ToUtf8();
    EXPECT_NE(dateXml.find("Type=\"EntryField\""), std::string::npos);
    EXPECT_NE(dateXml.find("<FillData DataType=\"Date\">\n<DateData>\n<DateFormat>MonthDayYear</DateFormat>\n"
                           "<DateYearSize>4</DateYearSize>\n<DateSeparator>/</DateSeparator>\n"
                           "<DateSeparatorColor>"),
        std::string::npos)
        << dateXml;
    // The hint in the XML follows the date order, as the placeholders are joined month first.
    EXPECT_NE(dateXml.find("<Text>MMDDYYYY</Text>"), std::string::npos);

    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    const std::string numberXml = number->GetFillDataXml().ToUtf8();
    EXPECT_NE(numberXml.find("<FillData DataType=\"Number\">\n<NumberData>\n<DecimalPlaces>2</DecimalPlaces>\n"
                             "<DecimalSeparator>,</DecimalSeparator>\n<DecimalSeparatorColor>"),
        std::string::npos)
        << numberXml;
    EXPECT_NE(numberXml.find("</NumberData>\n</FillData>"), std::string::npos);
}

// Stores and reloads both kinds, then feeds hand-built archives of older layouts to the loader.
// Every value set here differs from the default, so a part lost on the way cannot pass unnoticed.
TEST_F(FormattedField, ArchivesKeepTheGroupsAndOlderOnesTheirSeparator)
{
    auto* date = NewField<CDateField>(BT_DateField, 10);
    date->SetSeparator(u"-");
    date->SetDateOrder(DO_YearMonthDay);
    date->SetYearSize(YS_TwoDigits);
    date->SetHintText(u"091231", false);
    date->GetSeparatorColorInfo()->SetColorValue(CColorValue(DC_MiddleDropout, 0));
    CPtr<CDateField> dateCopy = Construct<CDateField>(BT_DateField);
    EXPECT_EQ(Load(dateCopy.Ptr(), Store(date)), 0);
    EXPECT_EQ(dateCopy->GetSeparator(), CUnicodeString(u"-"));
    EXPECT_EQ(dateCopy->GetDateOrder(), DO_YearMonthDay);
    EXPECT_EQ(dateCopy->GetYearSize(), YS_TwoDigits);
    EXPECT_EQ(dateCopy->GetHintText(), CUnicodeString(u"091231"));
    EXPECT_EQ(dateCopy->GetSeparatorColorInfo()->GetStoredValue().Dropout, DC_MiddleDropout);

    auto* number = NewField<CDecimalEntryField>(BT_DecimalField, 8);
    number->SetDecimalPlaces(3);
    number->SetHintText(u"12,345", false);
    CPtr<CDecimalEntryField> numberCopy = Construct<CDecimalEntryField>(BT_DecimalField);
    EXPECT_EQ(Load(numberCopy.Ptr(), Store(number)), 0);
    EXPECT_EQ(numberCopy->GetDecimalPlaces(), 3);
    EXPECT_EQ(numberCopy->GetHintText(), CUnicodeString(u"12,345"));

    // Version 1: the base, the separator with two older colour values, then
    // the groups.
    auto olderDate = [&](int order) {
        // The qualified Serialize call writes the base part alone and bypasses the override, which
        // would write the current layout. The order of the writes below is the layout itself and
        // must not be changed.
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(1);
            date->CEntryFieldBaseBlock::Serialize(archive);
            archive << CUnicodeString(u":") << std::int32_t(1);
            archive.WriteSmallValue(3);
            archive.WriteSmallValue(2);
            archive.WriteSmallValue(order);
            archive.WriteSmallValue(YS_FourDigits);
            // The texts are stored as day, month, year whatever the date order is. With month
            // first, "01", "02" and "2003" read back as the hint "02012003".
            archive << CUnicodeString(u"01") << CUnicodeString(u"02") << CUnicodeString(u"2003");
        });
    };
    CPtr<CDateField> older = Construct<CDateField>(BT_DateField);
    EXPECT_EQ(Load(older.Ptr(), olderDate(DO_MonthDayYear)), 0);
    EXPECT_EQ(older->GetSeparator(), CUnicodeString(u":"));
    EXPECT_EQ(older->GetDateOrder(), DO_MonthDayYear);
    EXPECT_EQ(older->GetHintText(), CUnicodeString(u"02012003"));
    CPtr<CDateField> damaged = Construct<CDateField>(BT_DateField);
    // The order 5 is no known date order, so the loader must refuse the archive and not keep the
    // number.
    ExpectRefused(damaged.Ptr(), olderDate(5));

    auto olderNumber = [&](int places) {
        // Version 0 of the number has one colour value where the date above has two, and its
        // places are a full 32-bit number. The integer text and the fraction follow, "7" and "25"
        // for 7.25.
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(0);
            number->CEntryFieldBaseBlock::Serialize(archive);
            archive << CUnicodeString(u".") << std::int32_t(0);
            archive.WriteSmallValue(3);
            archive << std::int32_t(places) << CUnicodeString(u"7") << CUnicodeString(u"25");
        });
    };
    CPtr<CDecimalEntryField> olderField = Construct<CDecimalEntryField>(BT_DecimalField);
    EXPECT_EQ(Load(olderField.Ptr(), olderNumber(2)), 0);
    EXPECT_EQ(olderField->GetSeparator(), CUnicodeString(u"."));
    EXPECT_DOUBLE_EQ(olderField->GetNumericValue(), 7.25);
    // The same layout with 11 places is refused, so the limit of the setter also holds for data
    // that is read.
    ExpectRefused(olderField.Ptr(), olderNumber(11));
}

TEST_F(FormattedField, TheFactoryMakesEachKind)
{
    // The pointer returned is a temporary that lives until the end of the statement, so the cast
    // result may be compared here but must not be kept.
    EXPECT_NE(dynamic_cast<CEntryFieldBlock*>(ConstructBlock(BT_EntryField, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CDateField*>(ConstructBlock(BT_DateField, page.Ptr()).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<CDecimalEntryField*>(ConstructBlock(BT_DecimalField, page.Ptr()).Ptr()), nullptr);
}
