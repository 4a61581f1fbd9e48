// Date and number ranges: order, descriptions and their own archives.
#include "Rules/Spans.h"

#include "kv/Errors.h"

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// Orders, describes and archives single ranges of dates and numbers. A description is made from an
// ordered copy, whose ends are formatted and put into the text that fits the ends that are set;
// the range itself stays as it was given. For numbers, -1.0 stands for an unset end in the short
// archive form, while set flags in the object keep a real -1 apart from it. Writing adds those
// flags only where the number alone would be misread.
const KV::CMessage MsgDateFormat("MSG_VM_RUL_DATE_FORMAT");
const KV::CMessage MsgDateSpanNotSet("MSG_VM_RUL_DATESPAN_DESCRIPTION_NOT_SETTED");
const KV::CMessage MsgDateSpanMin("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN");
const KV::CMessage MsgDateSpanMax("MSG_VM_RUL_DATESPAN_DESCRIPTION_MAX");
const KV::CMessage MsgDateSpanMinMax("MSG_VM_RUL_DATESPAN_DESCRIPTION_MIN_MAX");
const KV::CMessage MsgSpanNotSet("MSG_VM_RUL_SPAN_DESCRIPTION_NOT_SETTED");
const KV::CMessage MsgSpanMin("MSG_VM_RUL_SPAN_DESCRIPTION_MIN");
const KV::CMessage MsgSpanMax("MSG_VM_RUL_SPAN_DESCRIPTION_MAX");
const KV::CMessage MsgSpanMinMax("MSG_VM_RUL_SPAN_DESCRIPTION_MIN_MAX");

// The four texts of a range's description, by which ends are set.
struct CDescriptionMessages {
    // The callers fill these by position, so the order of the members must stay.
    const KV::CMessage& notSet;
    const KV::CMessage& min;
    const KV::CMessage& max;
    const KV::CMessage& minMax;
};

KV::CUnicodeString describe(const CDescriptionMessages& messages, bool minSet, bool maxSet,
    const KV::CUnicodeString& minText, const KV::CUnicodeString& maxText)
{
    // The case of both ends must be tested first, or a full range would be described by its lower
    // end alone. Callers format both ends regardless; the text of an unset end is ignored.
    if (minSet && maxSet) {
        return KV::SubstParam(messages.minMax.UnicodeStr(), minText, maxText);
    }
    if (minSet) {
        return KV::SubstParam(messages.min.UnicodeStr(), minText);
    }
    if (maxSet) {
        return KV::SubstParam(messages.max.UnicodeStr(), maxText);
    }
    return messages.notSet.UnicodeStr();
}

} // namespace

CRuleDate CRuleDate::FromTime(const KV::CTime& time)
{
    return CRuleDate(time.GetDay(), time.GetMonth(), time.GetYear());
}

bool CRuleDate::operator<(const CRuleDate& other) const
{
    // The year counts first, then month and day, so 31.12.2023 comes before 1.1.2024.
    return std::tie(Year, Month, Day) < std::tie(other.Year, other.Month, other.Day);
}

CDateSpan CDateSpan::GetOrdered() const
{
    CDateSpan ordered(*this);
    // A range with one end is left alone, since a swap would turn a lower limit into an upper one.
    if (MinValue.IsSet() && MaxValue.IsSet() && MaxValue < MinValue) {
        std::swap(ordered.MinValue, ordered.MaxValue);
    }
    return ordered;
}

KV::CUnicodeString CDateSpan::GetDescription() const
{
    const CDateSpan ordered = GetOrdered();
    return describe({MsgDateSpanNotSet, MsgDateSpanMin, MsgDateSpanMax, MsgDateSpanMinMax}, ordered.MinValue.IsSet(),
        ordered.MaxValue.IsSet(), FormatRuleDate(ordered.MinValue), FormatRuleDate(ordered.MaxValue));
}

void CDateSpan::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        WriteRuleDate(archive, MinValue);
        WriteRuleDate(archive, MaxValue);
        return;
    }
    // The lower end waits in a local until the upper one is read, so a read that raises an error
    // leaves both ends unchanged.
    const CRuleDate minValue = ReadRuleDate(archive);
    MaxValue = ReadRuleDate(archive);
    MinValue = minValue;
}

void WriteRuleDate(KV::CArchive& archive, const CRuleDate& date)
{
    archive << date.Day << date.Month << date.Year;
}

CRuleDate ReadRuleDate(KV::CArchive& archive)
{
    CRuleDate date;
    archive >> date.Day >> date.Month >> date.Year;
    return date;
}

void CSpan::SetMin(double value)
{
    MinValue = value;
    // The flag alone says that the end is set, so -1.0 is an ordinary value here.
    MinIsSet = true;
}

void CSpan::SetMax(double value)
{
    MaxValue = value;
    MaxIsSet = true;
}

void CSpan::ClearMin()
{
    // The number must be reset along with the flag: version 0 stores only the number, and a
    // leftover 7.0 would be read back as a set end.
    MinValue = -1.0;
    MinIsSet = false;
}

void CSpan::ClearMax()
{
    MaxValue = -1.0;
    MaxIsSet = false;
}

CSpan CSpan::FromStoredValues(double minValue, double maxValue)
{
    CSpan span;
    // The stored pair -1.0 and 5.0 gives a range with only the upper end set, at 5.
    if (minValue != -1.0) {
        span.SetMin(minValue);
    }
    if (maxValue != -1.0) {
        span.SetMax(maxValue);
    }
    return span;
}

bool CSpan::NeedsSetFlags() const
{
    // True for a lower end set to -1, which version 0 would lose; false for an unset end that
    // merely holds -1.0.
    return (MinIsSet && MinValue == -1.0) || (MaxIsSet && MaxValue == -1.0);
}

bool CSpan::operator==(const CSpan& other) const
{
    // The number of an unset end has no part in the comparison.
    return MinIsSet == other.MinIsSet && MaxIsSet == other.MaxIsSet && (!MinIsSet || MinValue == other.MinValue) &&
           (!MaxIsSet || MaxValue == other.MaxValue);
}

CSpan CSpan::GetOrdered() const
{
    CSpan ordered(*this);
    // Both flags are true here, so swapping the numbers is enough: 10 to 3 becomes 3 to 10.
    if (MinIsSet && MaxIsSet && MinValue > MaxValue) {
        std::swap(ordered.MinValue, ordered.MaxValue);
    }
    return ordered;
}

KV::CUnicodeString CSpan::GetDescription() const
{
    const CSpan ordered = GetOrdered();
    return describe({MsgSpanNotSet, MsgSpanMin, MsgSpanMax, MsgSpanMinMax}, ordered.MinIsSet, ordered.MaxIsSet,
        FormatSpanNumber(ordered.MinValue), FormatSpanNumber(ordered.MaxValue));
}

void CSpan::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        // Version 1 is used only when needed; a range of 2 to 8 is still written as version 0.
        const bool withFlags = NeedsSetFlags();
        archive.SerializeVersion(withFlags ? 1 : 0);
        WriteSpanEnds(archive, *this, withFlags);
        return;
    }
    const int version = archive.SerializeVersion(1);
    *this = ReadSpanEnds(archive, version >= 1);
}

void WriteSpanEnds(KV::CArchive& archive, const CSpan& span, bool withFlags)
{
    // Both numbers are written even for an unset end, so the layout does not vary from range to
    // range.
    archive << span.MinValue << span.MaxValue;
    if (withFlags) {
        archive << span.MinIsSet << span.MaxIsSet;
    }
}

CSpan ReadSpanEnds(KV::CArchive& archive, bool withFlags)
{
    double minValue = 0.0;
    double maxValue = 0.0;
    archive >> minValue >> maxValue;
    if (!withFlags) {
        return CSpan::FromStoredValues(minValue, maxValue);
    }
    CSpan span;
    // Both flag bytes must be read whatever their values, lower end first, or the next range would
    // start at the wrong byte. The number of an unset end is read but dropped.
    if (archive.ReadBool()) {
        span.SetMin(minValue);
    }
    if (archive.ReadBool()) {
        span.SetMax(maxValue);
    }
    return span;
}

KV::CUnicodeString FormatRuleDate(const CRuleDate& date)
{
    return KV::SubstParam(MsgDateFormat.UnicodeStr(), KV::UnicodeStr(date.Day), KV::UnicodeStr(date.Month),
        KV::UnicodeStr(date.Year));
}

KV::CUnicodeString FormatSpanNumber(double number)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // The limits are tested before the cast, because converting a double outside the int range is
    // undefined. So 5.0 is formatted as the integer 5, while 2.5 and 3000000000.0 are formatted as
    // doubles; a NaN fails the comparisons and goes that way too.
    if (number >= lowest && number <= highest && number == std::trunc(number)) {
        return KV::UnicodeStr(static_cast<int>(number));
    }
    return KV::UnicodeStr(number);
}
