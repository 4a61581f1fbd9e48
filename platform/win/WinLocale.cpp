// Locale information from Qt's locale data and the C library's LC_PAPER.
#include "WinLocale.h"

#include <QLocale>
#include <QString>

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The paper a test set, in millimetres; 0 and 0: LC_PAPER's.
struct CPaperSize {
    int width = 0;
    int height = 0;
};

CPaperSize& setPaper()
{
    static CPaperSize paper;
    return paper;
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

bool usMeasures(const QLocale& locale)
{
    return locale.measurementSystem() == QLocale::ImperialUSSystem;
}

// The paper of LC_PAPER for the chosen locale (the environment's when none
// was chosen), in millimetres; false when the C library has no such locale.
bool libraryPaperSize(int& width, int& height)
{
    const std::string name = chosenLocale() ? chosenLocale()->name().toStdString() + ".UTF-8" : std::string();
    locale_t paper = newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (paper == static_cast<locale_t>(nullptr)) {
        return false;
    }
    // Numeric items of nl_langinfo come as a word in place of the pointer.
    const auto word = [paper](nl_item item) {
        return static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(item, paper))));
    };
    height = word(_NL_PAPER_HEIGHT);
    width = word(_NL_PAPER_WIDTH);
    freelocale(paper);
    return width > 0 && height > 0;
}

// The Windows paper code of a size in millimetres (either way round), within a
// millimetre; the measurement system's usual paper for any other size.
std::u16string paperCode(int width, int height, bool usMeasurement)
{
    struct CPaper {
        int shortSide;
        int longSide;
        const char16_t* code;
    };
    static const CPaper papers[] = {{216, 279, u"1"}, {216, 356, u"5"}, {297, 420, u"8"}, {210, 297, u"9"}};
    const int shortSide = std::min(width, height);
    const int longSide = std::max(width, height);
    for (const CPaper& paper : papers) {
        if (std::abs(paper.shortSide - shortSide) <= 1 && std::abs(paper.longSide - longSide) <= 1) {
            return paper.code;
        }
    }
    return usMeasurement ? u"1" : u"9";
}

std::u16string paperSizeValue(const QLocale& locale)
{
    int width = setPaper().width;
    int height = setPaper().height;
    if ((width <= 0 || height <= 0) && !libraryPaperSize(width, height)) {
        width = height = 0;
    }
    return paperCode(width, height, usMeasures(locale));
}

std::u16string datePicture(const QLocale& locale, QLocale::FormatType format)
{
    return DatePictureOf(toU16(locale.dateFormat(format)));
}

// The value of a type; false for a type the layer does not know.
bool valueOf(LCTYPE type, const QLocale& locale, std::u16string& value)
{
    switch (type) {
    case LOCALE_SLIST:
        value = locale.decimalPoint() == QStringLiteral(",") ? u";" : u",";
        return true;
    case LOCALE_IMEASURE:
        value = usMeasures(locale) ? u"1" : u"0";
        return true;
    case LOCALE_SDECIMAL:
        value = toU16(locale.decimalPoint());
        return true;
    case LOCALE_STHOUSAND:
        value = toU16(locale.groupSeparator());
        return true;
    case LOCALE_SDATE:
        value = dateSeparator(shortDatePicture(locale));
        return true;
    case LOCALE_SSHORTDATE:
        value = datePicture(locale, QLocale::ShortFormat);
        return true;
    case LOCALE_SLONGDATE:
        value = datePicture(locale, QLocale::LongFormat);
        return true;
    case LOCALE_IDATE:
        value = dateOrder(shortDatePicture(locale));
        return true;
    case LOCALE_ICENTURY:
        value = shortDatePicture(locale).contains(QStringLiteral("yyyy")) ? u"1" : u"0";
        return true;
    case LOCALE_IPAPERSIZE:
        value = paperSizeValue(locale);
        return true;
    default:
        return false;
    }
}

bool isDateLetter(char16_t ch)
{
    return ch == u'd' || ch == u'M' || ch == u'y';
}

bool isAsciiLetter(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// The picture of a run of one date letter.
std::u16string dateField(char16_t letter, std::size_t count)
{
    if (letter == u'y') {
        return std::u16string(count == 1 || count == 2 ? count : 4, u'y');
    }
    return std::u16string(std::min<std::size_t>(count, 4), letter);
}

} // namespace

LCID GetUserDefaultLCID()
{
    return LOCALE_USER_DEFAULT;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || size < 0 ||
        (size > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string value;
    if (!valueOf(type, currentLocale(), value)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (const auto set = setValues().find(type); set != setValues().end()) {
        value = set->second;
    }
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

std::u16string DatePictureOf(const std::u16string& qtFormat)
{
    std::u16string picture;
    const std::size_t length = qtFormat.size();
    for (std::size_t i = 0; i < length;) {
        const char16_t ch = qtFormat[i];
        std::size_t end = i + 1;
        if (ch == u'\'') {
            // Quoted text, with '' for a quote, is the same in both.
            while (end < length && qtFormat[end] != u'\'') {
                ++end;
            }
            end = std::min(end + 1, length);
            picture += qtFormat.substr(i, end - i);
        } else if (isDateLetter(ch)) {
            while (end < length && qtFormat[end] == ch) {
                ++end;
            }
            picture += dateField(ch, end - i);
        } else if (isAsciiLetter(ch)) {
            while (end < length && isAsciiLetter(qtFormat[end]) && !isDateLetter(qtFormat[end])) {
                ++end;
            }
            picture += u'\'' + qtFormat.substr(i, end - i) + u'\'';
        } else {
            picture += ch;
        }
        i = end;
    }
    return picture;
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

CLocaleInfoPaperScope::CLocaleInfoPaperScope(int widthMm, int heightMm)
    : previousWidth(setPaper().width), previousHeight(setPaper().height)
{
    setPaper() = {widthMm, heightMm};
}

CLocaleInfoPaperScope::~CLocaleInfoPaperScope()
{
    setPaper() = {previousWidth, previousHeight};
}
