/*
 * Converts between the QVariant values Qt's SQL layer delivers and the integers, numbers, texts
 * and times of the KV library, and feeds files and long texts into query parameters. The scalar
 * readers choose by the variant's runtime type and raise one shared error when a value does not
 * fit, so no default stands in for bad data. Times pass through automation dates, which count days
 * from 1899-12-30 with the time of day as the fraction. Long data takes another path: a writer
 * sets type and size on a wrapper and appends chunks, and the wrapper collects them until Finish
 * binds the whole to the query.
 */
#include "AdoValues.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <QDateTime>
#include <QMetaType>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The single error of the scalar conversions, raised through notConvertible with the offending
// value as its text.
const KV::CError ErrValueNotConvertible("ERR_VM_ADO_VALUE_NOT_CONVERTIBLE");

constexpr std::int64_t MicrosecondsPerSecond = 1000000;
constexpr std::int64_t MicrosecondsPerDay = 86400 * MicrosecondsPerSecond;
constexpr int BinaryChunkSize = 8192;
constexpr int TextChunkSize = 64;

// Day zero of automation dates. Being a local static, it is built on first use, so conversions run
// during static initialization elsewhere still find it ready.
KV::CTime automationEpoch()
{
    static const KV::CTime epoch = KV::CTime::FromUtc(1899, 12, 30);
    return epoch;
}

[[noreturn]] void notConvertible(const QVariant& value)
{
    KV::GenerateCheck(ErrValueNotConvertible, KV::CUnicodeString::FromQString(value.toString()));
}

// A double in decimal with up to 15 significant digits, as automation gives
// one, but never with an exponent: 0.00005 is "0.00005", 1e15 is
// "1000000000000000". A reader of the text (a decimal field) takes digits
// and a separator, and "5e-05" is no number to it.
QString doubleText(double value)
{
    // Infinity and NaN have no exponent part, which the parsing below relies on finding.
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    // Negative zero compares equal too, so it gives "0" and not "-0".
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    // "-1.23450000000000e+05": the sign, 15 digits and the exponent, correctly
    // rounded. std::to_chars gives the digits QString::number(value, 'e', 14)
    // gives, without its slow exact path, which a long read of numbers feels.
    char scientific[40];
    // The longest output, a sign, 15 digits, a point and a three-digit exponent, takes 22
    // characters, so the 40 of the buffer always suffice.
    const auto written = std::to_chars(std::begin(scientific), std::end(scientific), value,
        std::chars_format::scientific, 14);
    const std::string_view text(scientific, static_cast<size_t>(written.ptr - scientific));
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus, so a "+" has to be stepped over; otherwise
    // the parse would fail and leave the exponent at 0.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // The number of digits before the decimal point. 1234.5 has digits "12345" and exponent 3, so
    // point is 4 and the text is split into "1234" and "5". 0.00005 has digit "5" and point -4, so
    // four zeros follow "0.". 1e15 has digit "1" and point 16, so 15 zeros are appended.
    const int point = exponent + 1;
    std::string result = negative ? "-" : "";
    if (point <= 0) {
        result += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        result += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        result += digits.substr(0, static_cast<size_t>(point)) + '.' + digits.substr(static_cast<size_t>(point));
    }
    return QString::fromLatin1(result.data(), static_cast<qsizetype>(result.size()));
}

KV::CTime timeFromDateTime(const QDateTime& dateTime)
{
    // Database times carry no zone the program could show; their wall-clock
    // fields are taken as they stand.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return KV::CTime::FromUtc(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
        time.msec() * 1000);
}

} // namespace

// Types not listed, including that of an untyped QVariant, come out as adVariant. The two signed
// char types share one code.
int AdoTypeFromMetaType(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Bool: return adBoolean;
    case QMetaType::Int: return adInteger;
    case QMetaType::UInt: return adUnsignedInt;
    case QMetaType::LongLong: return adBigInt;
    case QMetaType::ULongLong: return adUnsignedBigInt;
    case QMetaType::Short: return adSmallInt;
    case QMetaType::UShort: return adUnsignedSmallInt;
    case QMetaType::Char:
    case QMetaType::SChar: return adTinyInt;
    case QMetaType::UChar: return adUnsignedTinyInt;
    case QMetaType::Float: return adSingle;
    case QMetaType::Double: return adDouble;
    case QMetaType::QString: return adVarWChar;
    case QMetaType::QByteArray: return adLongVarBinary;
    case QMetaType::QDate: return adDBDate;
    case QMetaType::QTime: return adDBTime;
    case QMetaType::QDateTime: return adDBTimeStamp;
    case QMetaType::QUuid: return adGUID;
    default: return adVariant;
    }
}

// True reads as -1, the automation convention that VariantToDouble and VariantToString keep as
// well. Text must be a whole decimal number once trimmed: " 12 " gives 12, while "12.5" and empty
// text raise.
int VariantToInt(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int) {
        return value.toInt();
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? -1 : 0;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range is tested after
        // rounding, so 2147483647.4 still fits and 2147483647.5 raises.
        const double number = std::round(value.toDouble());
        // Written as a negated range because NaN fails both comparisons and so raises too, before
        // the cast, which would be undefined for it.
        if (!(number >= -2147483648.0 && number <= 2147483647.0)) {
            notConvertible(value);
        }
        return static_cast<int>(number);
    }
    bool ok = false;
    const qlonglong number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                  : value.toLongLong(&ok);
    if (!ok || number < INT32_MIN || number > INT32_MAX) {
        notConvertible(value);
    }
    return static_cast<int>(number);
}

double VariantToDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double) {
        return value.toDouble();
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? -1.0 : 0.0;
    }
    // VariantToTime handles these two types without coming back here, so the mutual calls of the
    // two functions end.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        return TimeToAutomationDate(VariantToTime(value));
    }
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                               : value.toDouble(&ok);
    if (!ok) {
        notConvertible(value);
    }
    return number;
}

// Accepts words in any case as well as numbers, so "Yes", "-1" and "0.5" are true and "F" and "0"
// are false. Other text, the empty text included, raises.
bool VariantToBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("t")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("f")) {
            return false;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok) {
            notConvertible(value);
        }
        return number != 0.0;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) {
        notConvertible(value);
    }
    return number != 0.0;
}

// Dates and times use fixed patterns, independent of locale, and drop fractions of a second. Bytes
// become upper-case hex, two digits each: 0x0A 0xFF gives "0AFF". A float is widened to double
// first, so 0.1f shows as "0.100000001490116".
KV::CUnicodeString VariantToString(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return KV::CUnicodeString::FromQString(value.toString());
    case QMetaType::Bool: return KV::CUnicodeString(value.toBool() ? u"-1" : u"0");
    case QMetaType::Double:
    case QMetaType::Float: return KV::CUnicodeString::FromQString(doubleText(value.toDouble()));
    case QMetaType::QDate:
        return KV::CUnicodeString::FromQString(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QDateTime:
        return KV::CUnicodeString::FromQString(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QTime:
        return KV::CUnicodeString::FromQString(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QByteArray:
        return KV::CUnicodeString::FromQString(QString::fromLatin1(value.toByteArray().toHex().toUpper()));
    default: break;
    }
    if (!value.canConvert<QString>()) {
        notConvertible(value);
    }
    return KV::CUnicodeString::FromQString(value.toString());
}

// Text is tried as an ISO date first; anything else is read as a number and taken as an automation
// date, so the text "1.5" gives 1899-12-31 12:00.
KV::CTime VariantToTime(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return timeFromDateTime(value.toDateTime());
    // Midnight is taken in UTC because a local zone may skip it on a day its clocks change.
    case QMetaType::QDate: return timeFromDateTime(value.toDate().startOfDay(QTimeZone::utc()));
    case QMetaType::QString: {
        const QDateTime parsed = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
        if (parsed.isValid()) {
            return timeFromDateTime(parsed);
        }
        break;
    }
    default: break;
    }
    return AutomationDateToTime(VariantToDouble(value));
}

// Inverse of AutomationDateToTime down to whole seconds; the rest of a second is cut off.
double TimeToAutomationDate(const KV::CTime& time)
{
    const std::int64_t offset = time - automationEpoch();
    // Whole days toward minus infinity, so that the time of day counts forward.
    std::int64_t days = offset / MicrosecondsPerDay;
    // Division truncates toward zero, so an earlier time leaves a negative rest. 1899-12-29 06:00
    // is -18 hours: days 0 and rest -18 h become days -1 and rest 6 h, giving -1.25.
    std::int64_t rest = offset % MicrosecondsPerDay;
    if (rest < 0) {
        --days;
        rest += MicrosecondsPerDay;
    }
    const double fraction = static_cast<double>(rest / MicrosecondsPerSecond) / 86400.0;
    // An automation date before the epoch keeps its time of day as a positive
    // fraction after a negative day count: -1.25 is 1899-12-29 06:00, not
    // 1899-12-28 18:00 as one linear number would make it.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

KV::CTime AutomationDateToTime(double date)
{
    if (!std::isfinite(date) || std::fabs(date) > 2958466.0) { // beyond 9999-12-31
        notConvertible(QVariant(date));
    }
    const double days = std::trunc(date);
    // Rounded to the millisecond first, so that 0.1 of a day is 8,640 seconds
    // and not 8,639 after a binary rounding error; then truncated to seconds.
    const double milliseconds = std::round(std::fabs(date - days) * 86400000.0);
    // A fraction just under a whole day can round up to 86,400,000 ms; its 86,400 seconds then
    // carry into midnight of the next day.
    const std::int64_t seconds = static_cast<std::int64_t>(milliseconds) / 1000;
    return automationEpoch() + static_cast<std::int64_t>(days) * MicrosecondsPerDay + seconds * MicrosecondsPerSecond;
}

// The zero time becomes a NULL that still carries the date-time type.
QVariant TimeToVariant(const KV::CTime& time)
{
    if (IsZeroTime(time)) {
        return QVariant(QMetaType(QMetaType::QDateTime));
    }
    // Rounds down to the whole second also before the zero point, where % gives a negative
    // remainder: -1 microsecond becomes -1,000,000, not 0.
    const KV::CTime whole(time.Microseconds() - ((time.Microseconds() % MicrosecondsPerSecond) + MicrosecondsPerSecond) % MicrosecondsPerSecond);
    const QDate date(whole.GetYear(), whole.GetMonth(), whole.GetDay());
    return QVariant(QDateTime(date, QTime(whole.GetHour(), whole.GetMinute(), whole.GetSecond())));
}

// Each number is followed by a slash, the last one too, so 3 and 15 give "3/15/" and an empty
// array gives empty text. TextToIntegers depends on that closing slash.
KV::CUnicodeString IntegersToText(const KV::CArray<int>& values)
{
    KV::CUnicodeString text;
    for (int value : values) {
        text += KV::UnicodeStr(value);
        text += u'/';
    }
    return text;
}

// Takes only pieces that end in a slash: "3/15/" gives 3 and 15, and whatever follows the last
// slash is not read.
KV::CArray<int> TextToIntegers(const KV::CUnicodeString& text)
{
    KV::CArray<int> values;
    int start = 0;
    for (int slash = text.Find(u'/'); slash >= 0; slash = text.Find(u'/', start)) {
        int value = 0;
        KV::Value(text.Mid(start, slash - start), value);
        values.Add(value);
        start = slash + 1;
    }
    return values;
}

// A null pointer stands for no file and writes NULL. The size passed on is an int, so a file
// beyond INT32_MAX bytes raises before any chunk is appended.
void WriteFileToBinary(const KV::CUnicodeString* fileName, IBinaryObjectWrapper& wrapper)
{
    if (fileName == nullptr) {
        wrapper.SetType(adLongVarBinary);
        wrapper.SetSize(1);
        wrapper.SetValue(QVariant(QMetaType(QMetaType::QByteArray)));
        return;
    }
    KV::CFile file(*fileName, KV::CFile::OM_Read);
    const std::int64_t length = file.GetLength();
    if (length > INT32_MAX) {
        KV::ThrowFileException(KV::FE_Generic, *fileName);
    }
    wrapper.SetSize(static_cast<int>(length));
    wrapper.SetType(adLongVarBinary);
    QByteArray chunk(BinaryChunkSize, '\0');
    for (;;) {
        const int got = file.Read(chunk.data(), BinaryChunkSize);
        if (got > 0) {
            wrapper.AppendChunk(QVariant(QByteArray(chunk.constData(), got)));
        }
        // A short read marks the end. A file of exactly 8,192 bytes therefore takes a second read,
        // which returns nothing and ends the loop.
        if (got < BinaryChunkSize) {
            break;
        }
    }
    file.Close();
}

// Empty text is written as NULL. Other text goes out in pieces of 64 characters, so 130 characters
// make chunks of 64, 64 and 2.
void WriteTextToLongText(IBinaryObjectWrapper& wrapper, const KV::CUnicodeString& text)
{
    wrapper.SetType(adLongVarWChar);
    if (text.IsEmpty()) {
        wrapper.SetSize(1);
        wrapper.SetValue(QVariant(QMetaType(QMetaType::QString)));
        return;
    }
    wrapper.SetSize(text.Length());
    for (int start = 0; start < text.Length(); start += TextChunkSize) {
        wrapper.AppendChunk(QVariant(text.Mid(start, TextChunkSize).ToQString()));
    }
}

// Keeps the query pointer without owning it, so the query must outlive the wrapper. Positions
// count from 0, as QSqlQuery does.
CBinaryParameterWrapper::CBinaryParameterWrapper(QSqlQuery* query, int position) : query(query), position(position)
{
    KV_ASSERT(query != nullptr);
    KV_ASSERT(position >= 0);
}

// Discards chunks collected so far, so the later of a whole value and a run of chunks wins.
void CBinaryParameterWrapper::SetValue(const QVariant& newValue)
{
    value = newValue;
    chunked = false;
    bytes.clear();
    text.clear();
}

// Text and bytes gather in separate buffers. Finish picks one by the declared type, so the chunks
// must be of the kind that type calls for.
void CBinaryParameterWrapper::AppendChunk(const QVariant& chunk)
{
    chunked = true;
    if (chunk.typeId() == QMetaType::QString) {
        text += chunk.toString();
    } else {
        bytes += chunk.toByteArray();
    }
}

// Has to come last: until this call nothing has reached the query.
void CBinaryParameterWrapper::Finish()
{
    if (chunked) {
        value = dataType == adLongVarWChar ? QVariant(text) : QVariant(bytes);
    } else if (value.isNull() && dataType == adLongVarBinary) {
        // Gives a NULL the byte array type, so that the driver sees a binary NULL rather than an
        // untyped one.
        value = QVariant(QMetaType(QMetaType::QByteArray));
    }
    query->bindValue(position, value, dataType == adLongVarWChar ? QSql::In : QSql::In | QSql::Binary);
}

void BindFileToParameter(QSqlQuery& query, int position, const KV::CUnicodeString* fileName)
{
    CBinaryParameterWrapper wrapper(&query, position);
    WriteFileToBinary(fileName, wrapper);
    wrapper.Finish();
}

void BindTextToParameter(QSqlQuery& query, int position, const KV::CUnicodeString& text)
{
    CBinaryParameterWrapper wrapper(&query, position);
    WriteTextToLongText(wrapper, text);
    wrapper.Finish();
}
