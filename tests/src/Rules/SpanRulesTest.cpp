// Span and date-span rules: order and descriptions of ranges, numbers and
// dates as the user reads them, -1 as a bound, the archives of the two
// definition classes, and where the two classes apply.
#include "RulesTestTools.h"

namespace rulestest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected texts come from the same catalogue as the tested ones, so the rows below check which
// message is chosen and which end fills which parameter, and a change of wording breaks nothing.
std::string Text(const char* message, const KV::CUnicodeString& p1 = {}, const KV::CUnicodeString& p2 = {})
{
    return KV::SubstParam(KV::CMessage(message).UnicodeStr(), p1, p2).ToUtf8();
}

// Uses the formatter under test; its own output is pinned as literal text in the first test below.
KV::CUnicodeString Date(int day, int month, int year)
{
    return FormatRuleDate(CRuleDate(day, month, year));
}

TEST(Spans, DatesAreWrittenDayMonthYearWithoutLeadingZeros)
{
    EXPECT_EQ(FormatRuleDate(CRuleDate(5, 3, 2011)).ToUtf8(), "5/3/2011");
    // A part of -1 is written like any other number, not left out.
    EXPECT_EQ(FormatRuleDate(CRuleDate(-1, 12, 2010)).ToUtf8(), "-1/12/2010");
}

TEST(Spans, IntegralNumbersWithin32BitsAreWrittenAsIntegers)
{
    EXPECT_EQ(FormatSpanNumber(7.0).ToUtf8(), "7");
    EXPECT_EQ(FormatSpanNumber(-1.0).ToUtf8(), "-1");
    // 2147483647 is the largest signed 32-bit value and still takes the integer form. 4294967296
    // below has no fraction either, but it lies outside that range and gets the general form for
    // doubles, as 2.5 does for its fraction.
    EXPECT_EQ(FormatSpanNumber(2147483647.0).ToUtf8(), "2147483647");
    EXPECT_EQ(FormatSpanNumber(2.5), KV::UnicodeStr(2.5));
    EXPECT_EQ(FormatSpanNumber(4294967296.0), KV::UnicodeStr(4294967296.0));
}

TEST(Spans, DateSpansAreDescribedByTheirSetEndsInOrder)
{
    struct Row {
        const char* what;
        CDateSpan span;
        std::string description;
        bool ordered;
    };
    // The description puts the earlier date first even when the span is stored reversed:
    // 31/12/2010 to 1/1/2010 reads as 1/1/2010 to 31/12/2010 while IsOrdered still answers false.
    // A date with just its day at -1 counts as a set end. Comparison goes by month before day, so
    // 1/2/2010 is later than 31/1/2010 although 1 is less than 31.
    const Row rows[] = {
        {"none set", CDateSpan(), Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_NOT_SETTED"), true},
        {"reversed", CDateSpan(CRuleDate(31, 12, 2010), CRuleDate(1, 1, 2010)),
            Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN_MAX", Date(1, 1, 2010), Date(31, 12, 2010)), false},
        {"upper only", CDateSpan(CRuleDate(), CRuleDate(5, 3, 2011)),
            Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_MAX", Date(5, 3, 2011)), true},
        {"lower only", CDateSpan(CRuleDate(5, 3, 2011), CRuleDate()),
            Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN", Date(5, 3, 2011)), true},
        {"day alone unset counts as set", CDateSpan(CRuleDate(-1, 3, 2011), CRuleDate()),
            Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN", Date(-1, 3, 2011)), true},
        {"month decides before day", CDateSpan(CRuleDate(1, 2, 2010), CRuleDate(31, 1, 2010)),
            Text("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN_MAX", Date(31, 1, 2010), Date(1, 2, 2010)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.span.GetDescription().ToUtf8(), row.description);
        EXPECT_EQ(row.span.IsOrdered(), row.ordered);
        // Must hold for the open-ended and empty rows as well as for the two reversed ones.
        EXPECT_TRUE(row.span.GetOrdered().IsOrdered());
    }
}

// Starts from an empty span because the two-number constructor takes -1 as a real bound: CSpan(2,
// -1) would be a reversed range, not one that is open above.
CSpan MinOnly(double value)
{
    CSpan span;
    span.SetMin(value);
    return span;
}

CSpan MaxOnly(double value)
{
    CSpan span;
    span.SetMax(value);
    return span;
}

TEST(Spans, NumberSpansAreDescribedByTheirSetEndsInOrder)
{
    struct Row {
        const char* what;
        CSpan span;
        std::string description;
        bool ordered;
    };
    // Numbers follow the formatting rule above, so 7.0 appears as 7. A reversed pair is described
    // lower end first, and -1 appears as an ordinary number once it has been set as a bound.
    const Row rows[] = {
        {"none set", CSpan(), Text("MSG_VM_RUL_SPAN_DESCRIPTION_NOT_SETTED"), true},
        {"lower 2.5", MinOnly(2.5), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MIN", KV::UnicodeStr(2.5)), true},
        {"lower 7.0", MinOnly(7.0), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MIN", u"7"), true},
        {"upper only", MaxOnly(3), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MAX", u"3"), true},
        {"reversed", CSpan(10, 1), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MIN_MAX", u"1", u"10"), false},
        {"-1 is a bound", CSpan(-5, -1), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MIN_MAX", u"-5", u"-1"), true},
        {"-1 alone", MaxOnly(-1), Text("MSG_VM_RUL_SPAN_DESCRIPTION_MAX", u"-1"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.span.GetDescription().ToUtf8(), row.description);
        EXPECT_EQ(row.span.IsOrdered(), row.ordered);
    }
}

TEST(Spans, EqualityComparesSetEndsOnly)
{
    CSpan cleared(3, 4);
    // Whatever number the cleared end leaves behind must not count: the span began as 3 to 4 and
    // now equals one that never had a lower end.
    cleared.ClearMin();
    EXPECT_EQ(cleared, MaxOnly(4));
    // A lower bound of -1 differs from no lower bound, so equality has to look at whether an end
    // is set and not just at its number.
    EXPECT_FALSE(MinOnly(-1) == CSpan());
    EXPECT_FALSE(CSpan(1, 2) == CSpan(1, 3));
}

TEST(Spans, ADateOfATimeValueTakesItsDayMonthAndYear)
{
    // FromUtc takes year, month, day, while CRuleDate takes day, month, year. The three numbers
    // differ, so a swapped pair would show.
    const CRuleDate date = CRuleDate::FromTime(KV::CTime::FromUtc(2009, 11, 7));
    EXPECT_EQ(date, CRuleDate(7, 11, 2009));
}

TEST(Spans, TheSpansOwnArchivesRoundTripAndKeepMinusOneAsABound)
{
    CDateSpan dates(CRuleDate(1, 2, 2003), CRuleDate());
    // The layout is version 0, then day, month and year of the lower end and the same for the
    // upper, each a 32-bit integer. An unset date is stored as three times -1.
    Bytes expected = Int32(0);
    for (int value : {1, 2, 2003, -1, -1, -1}) {
        Append(expected, Int32(value));
    }
    EXPECT_EQ(StoreBytes(dates), expected);
    CDateSpan readDates;
    LoadBytes(readDates, expected);
    EXPECT_EQ(readDates, dates);

    for (CSpan span : {CSpan(), CSpan(0.5, 9), MinOnly(-1), CSpan(-1, -1)}) {
        // The target begins with both ends set, so loading has to clear them as well as set them;
        // for the empty span, a leftover 7 or 8 would fail the comparison.
        CSpan read(7, 8);
        LoadBytes(read, StoreBytes(span));
        EXPECT_EQ(read, span);
    }
    // Without a bound of -1 the old form is written: version 0 and two doubles.
    CSpan plain(0.5, 9);
    EXPECT_EQ(StoreBytes(plain).size(), 4U + 16U);
}

TEST(Spans, StoredMinusOneWithoutFlagsStillMeansUnset)
{
    // Builds the version 0 form by hand: the version, then the raw bytes of the two doubles. With
    // nothing in the archive to mark -1 as a bound, it reads as an open lower end and the result
    // equals MaxOnly(4).
    Bytes bytes = Int32(0);
    const double ends[] = {-1.0, 4.0};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(ends);
    bytes.insert(bytes.end(), raw, raw + sizeof ends);
    CSpan read(1, 2);
    LoadBytes(read, bytes);
    EXPECT_EQ(read, MaxOnly(4));
}

using SpanRules = RulesFixture;

TEST_F(SpanRules, SpanDefinitionsRoundTripTheirRangesAndMinusOneBounds)
{
    auto* amounts = Add<CSpanRuleDef>(u"SpanRule", u"Amounts");
    amounts->Items().InsertAt(0, CSpan(10, 1));
    amounts->Items().InsertAt(1, MaxOnly(-1));
    // Made without a name, so the name checked at the end can have come from nowhere but the
    // archive.
    auto* copy = Add<CSpanRuleDef>(u"SpanRule", u"");
    LoadBytes(*copy, StoreBytes(*amounts));
    ASSERT_EQ(copy->Items().GetCount(), 2);
    // Stored as given: not ordered.
    EXPECT_EQ(copy->Items()[0], CSpan(10, 1));
    EXPECT_EQ(copy->Items()[1], MaxOnly(-1));
    EXPECT_EQ(copy->GetName(), KV::CUnicodeString(u"Amounts"));
}

TEST_F(SpanRules, SpanDefinitionsWithoutMinusOneBoundsKeepTheOldByteForm)
{
    auto* amounts = Add<CSpanRuleDef>(u"SpanRule", u"A");
    amounts->Items().InsertAt(0, MinOnly(2));
    const Bytes bytes = StoreBytes(*amounts);
    // Expected start: version 0, a count of one range, then its ends as doubles, 24 bytes in all.
    // The missing upper end is written as -1. The comparison stops there because the definition's
    // other data, such as its name, follows.
    Bytes head = Int32(0);
    Append(head, Int32(1));
    const double ends[] = {2.0, -1.0};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(ends);
    head.insert(head.end(), raw, raw + sizeof ends);
    // Stops the test before the comparison would read past the end of a shorter archive.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
}

TEST_F(SpanRules, DateSpanDefinitionsStoreSixIntegersPerRange)
{
    auto* dates = Add<CDateSpanRuleDef>(u"DateSpanRule", u"D");
    dates->Items().InsertAt(0, CDateSpan(CRuleDate(31, 12, 2010), CRuleDate(1, 1, 2010)));
    const Bytes bytes = StoreBytes(*dates);
    Bytes head = Int32(0);
    Append(head, Int32(1));
    // The lower end is written first although it is the later date: storing does not put the range
    // in order.
    for (int value : {31, 12, 2010, 1, 1, 2010}) {
        Append(head, Int32(value));
    }
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    auto* copy = Add<CDateSpanRuleDef>(u"DateSpanRule", u"");
    LoadBytes(*copy, bytes);
    EXPECT_EQ(copy->Items()[0], dates->Items()[0]);
}

TEST_F(SpanRules, NegativeRangeCountsAreRefused)
{
    for (const char16_t* className : {u"DateSpanRule", u"SpanRule"}) {
        CRuleDef* definition = form->definitions->Add(Class(className), u"");
        // Version 0 followed by a count of -1. Loading has to refuse the count itself, since no
        // range data follows it.
        Bytes bytes = Int32(0);
        Append(bytes, Int32(-1));
        EXPECT_EQ(ErrorOf([&] { LoadBytes(*definition, bytes); }), "ERR_BAD_ARCHIVE");
    }
}

// An empty range list is valid for both classes.
TEST_F(SpanRules, EverySpanDefinitionValidatesEvenWithoutRanges)
{
    for (const char16_t* className : {u"DateSpanRule", u"SpanRule"}) {
        CRuleDef* definition = form->definitions->Add(Class(className), u"");
        EXPECT_TRUE(definition->GetRuleClass()->Validate(definition));
    }
}

} // namespace
} // namespace rulestest
