// Locale information from Qt's locale data.
#include "WinLocale.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <map>

namespace {

// The locale a test chose, or null for the process's.
std::unique_ptr<QLocale>& chosenLocale()
{
    static std::unique_ptr<QLocale> locale;
    return locale;
}

// Values a test set, by type.
std::map<LCTYPE, std::u16string>& setValues()
{
    static std::map<LCTYPE, std::u16string> values;
    return values;
}

QLocale currentLocale()
{
    return chosenLocale() ? *chosenLocale() : QLocale::system();
}

std::u16string toU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

bool isFieldLetter(QChar ch)
{
    return ch.isLetter();
}

// The short date format with its quoted literals ('...') taken out, so that
// only field letters and separators remain.
QString shortDatePicture(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString picture;
    bool quoted = false;
    for (QChar ch : format) {
        if (ch == u'\'') {
            quoted = !quoted;
        } else if (!quoted) {
            picture += ch;
        }
    }
    return picture;
}

// The characters between the first field and the next one; "/" when the
// format has a single field.
std::u16string dateSeparator(const QString& picture)
{
    int i = 0;
    while (i < picture.size() && !isFieldLetter(picture[i])) {
        ++i;
    }
    while (i < picture.size() && isFieldLetter(picture[i])) {
        ++i;
    }
    QString separator;
    while (i < picture.size() && !isFieldLetter(picture[i])) {
        separator += picture[i++];
    }
    return separator.isEmpty() ? std::u16string(u"/") : toU16(separator);
}

// "0" month first, "1" day first, "2" year first (day first when the format
// has no field at all).
std::u16string dateOrder(const QString& picture)
{
    for (QChar ch : picture) {
        if (ch == u'M') {
            return u"0";
        }
        if (ch == u'd') {
            return u"1";
        }
        if (ch == u'y') {
            return u"2";
        }
    }
    return u"1";
}

std::u16string valueOf(LCTYPE type, const QLocale& locale)
{
    switch (type) {
    case LOCALE_SDECIMAL:
        return toU16(locale.decimalPoint());
    case LOCALE_SDATE:
        return dateSeparator(shortDatePicture(locale));
    case LOCALE_IDATE:
        return dateOrder(shortDatePicture(locale));
    case LOCALE_ICENTURY:
        return shortDatePicture(locale).contains(QStringLiteral("yyyy")) ? u"1" : u"0";
    default:
        return std::u16string();
    }
}

bool isKnownType(LCTYPE type)
{
    return type == LOCALE_SDECIMAL || type == LOCALE_SDATE || type == LOCALE_IDATE || type == LOCALE_ICENTURY;
}

} // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || size < 0 ||
        (size > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!isKnownType(type)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const auto set = setValues().find(type);
    const std::u16string value = set != setValues().end() ? set->second : valueOf(type, currentLocale());
    const int needed = static_cast<int>(value.size()) + 1;
    if (size == 0) {
        return needed;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(value.begin(), value.end(), data);
    data[value.size()] = u'\0';
    return needed;
}

CLocaleInfoLocaleScope::CLocaleInfoLocaleScope(const char* name) : previous(std::move(chosenLocale()))
{
    chosenLocale() = std::make_unique<QLocale>(QString::fromUtf8(name));
}

CLocaleInfoLocaleScope::~CLocaleInfoLocaleScope()
{
    chosenLocale() = std::move(previous);
}

CLocaleInfoValueScope::CLocaleInfoValueScope(LCTYPE type, const char16_t* value) : type(type), hadValue(false)
{
    const auto found = setValues().find(type);
    if (found != setValues().end()) {
        hadValue = true;
        previous = found->second;
    }
    setValues()[type] = value;
}

CLocaleInfoValueScope::~CLocaleInfoValueScope()
{
    if (hadValue) {
        setValues()[type] = previous;
    } else {
        setValues().erase(type);
    }
}
