#pragma once
// The ranges that span rules hold: ranges of dates (CDateSpan) and of numbers
// (CSpan), with their order and the user's description of them. Either end
// of a range may be unset.
#include "kv/Archive.h"
#include "kv/String.h"
#include "kv/Time.h"

#include <cstdint>

// One end of a date range. Unset when all three fields are -1; a date with
// only some fields -1 counts as set. Dates order by year, month, then day.
struct CRuleDate {
    std::int32_t Day = -1;
    std::int32_t Month = -1;
    std::int32_t Year = -1;

    CRuleDate() = default;
    CRuleDate(std::int32_t day, std::int32_t month, std::int32_t year) : Day(day), Month(month), Year(year) {}
    // The day, month and year of a time value.
    static CRuleDate FromTime(const KV::CTime& time);

    bool IsSet() const { return Day != -1 || Month != -1 || Year != -1; }
    bool operator==(const CRuleDate& other) const = default;
    // Year, then month, then day, each as a signed number.
    bool operator<(const CRuleDate& other) const;
};

// A range of dates.
class CDateSpan {
public:
    CRuleDate MinValue;
    CRuleDate MaxValue;

    CDateSpan() = default;
    CDateSpan(const CRuleDate& minValue, const CRuleDate& maxValue) : MinValue(minValue), MaxValue(maxValue) {}
    virtual ~CDateSpan() = default;
    CDateSpan(const CDateSpan&) = default;
    CDateSpan& operator=(const CDateSpan&) = default;

    bool operator==(const CDateSpan& other) const
    {
        return MinValue == other.MinValue && MaxValue == other.MaxValue;
    }
    // A copy with the ends swapped when both are set and the lower is later.
    CDateSpan GetOrdered() const;
    bool IsOrdered() const { return GetOrdered() == *this; }
    // The user's text of the range (MSG_VM_RUL_DATESPAN_DESCRIPTION_...), of
    // its ordered copy.
    KV::CUnicodeString GetDescription() const;

    // The span's own archive: version 0, then the day, month and year of each
    // end as int32.
    virtual void Serialize(KV::CArchive& archive);
};

// A range of numbers. Each end has its own flag that says whether it is set,
// so that -1 can be a bound; an unset end holds -1.0. Stored forms that
// predate the flags know -1.0 as the mark of an unset end.
class CSpan {
public:
    double MinValue = -1.0;
    double MaxValue = -1.0;
    bool MinIsSet = false;
    bool MaxIsSet = false;

    // Both ends unset.
    CSpan() = default;
    // Both ends set.
    CSpan(double minValue, double maxValue) : MinValue(minValue), MaxValue(maxValue), MinIsSet(true), MaxIsSet(true) {}
    virtual ~CSpan() = default;
    CSpan(const CSpan&) = default;
    CSpan& operator=(const CSpan&) = default;

    void SetMin(double value);
    void SetMax(double value);
    void ClearMin();
    void ClearMax();
    // The ends as the older stored forms give them: -1.0 is unset.
    static CSpan FromStoredValues(double minValue, double maxValue);
    // Whether the stored forms that predate the flags would take a set end
    // for unset (a set end of -1).
    bool NeedsSetFlags() const;

    bool operator==(const CSpan& other) const;
    // A copy with the ends swapped when both are set and the lower is greater.
    CSpan GetOrdered() const;
    bool IsOrdered() const { return GetOrdered() == *this; }
    // The user's text of the range (MSG_VM_RUL_SPAN_DESCRIPTION_...), of its
    // ordered copy.
    KV::CUnicodeString GetDescription() const;

    // The span's own archive: version 0 and the two ends as doubles (-1.0
    // unset); a span with a set end of -1 is written as version 1, the two
    // doubles followed by the two set flags.
    virtual void Serialize(KV::CArchive& archive);
};

// The stored form of a date: day, month and year as int32.
void WriteRuleDate(KV::CArchive& archive, const CRuleDate& date);
CRuleDate ReadRuleDate(KV::CArchive& archive);

// The stored form of a range of numbers: the two ends as doubles (-1.0 for an
// unset end), followed, when withFlags, by the two set flags (one byte each).
void WriteSpanEnds(KV::CArchive& archive, const CSpan& span, bool withFlags);
CSpan ReadSpanEnds(KV::CArchive& archive, bool withFlags);

// "day/month/year", each in decimal without leading zeros (-1 written as -1).
KV::CUnicodeString FormatRuleDate(const CRuleDate& date);
// An integral number within 32 bits in decimal; any other number as the
// foundation library's text of a real number.
KV::CUnicodeString FormatSpanNumber(double number);
