// The user's regional settings as GetLocaleInfoW answers them: Qt's system
// locale, glibc's LC_PAPER, and what tests set in their place.
#include "WinNls.h"

#include <QLocale>

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;

struct CSettings {
    KV::CUnicodeString localeName; // empty: the system's
    int paperWidth = 0;            // millimetres; 0: LC_PAPER's
    int paperHeight = 0;
    std::map<LCTYPE, KV::CUnicodeString> answers;
};

CSettings& settings()
{
    static CSettings values;
    return values;
}

QLocale userLocale()
{
    const KV::CUnicodeString& name = settings().localeName;
    return name.IsEmpty() ? QLocale::system() : QLocale(name.ToQString());
}

// The paper of LC_PAPER for the locale's name (the environment's for an empty
// name), in millimetres; false when the C library has no such locale.
bool libraryPaperSize(const KV::CUnicodeString& name, int& width, int& height)
{
    const std::string localeName = name.IsEmpty() ? std::string() : name.ToUtf8() + ".UTF-8";
    locale_t paper = newlocale(LC_PAPER_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (paper == static_cast<locale_t>(nullptr)) {
        return false;
    }
    // Numeric items of nl_langinfo come as a word in place of the pointer.
    height = static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, paper))));
    width = static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, paper))));
    freelocale(paper);
    return width > 0 && height > 0;
}

bool usMeasures(const QLocale& locale)
{
    return locale.measurementSystem() == QLocale::ImperialUSSystem;
}

// The Windows paper code of a size in millimetres (either way round), within a
// millimetre; the measurement system's usual paper for any other size.
QString paperCode(int width, int height, bool usMeasurement)
{
    struct CPaper {
        int shortSide;
        int longSide;
        const char* code;
    };
    static const CPaper papers[] = {{216, 279, "1"}, {216, 356, "5"}, {297, 420, "8"}, {210, 297, "9"}};
    const int shortSide = std::min(width, height);
    const int longSide = std::max(width, height);
    for (const CPaper& paper : papers) {
        if (std::abs(paper.shortSide - shortSide) <= 1 && std::abs(paper.longSide - longSide) <= 1) {
            return QString::fromLatin1(paper.code);
        }
    }
    return usMeasurement ? QStringLiteral("1") : QStringLiteral("9");
}

QString paperSizeAnswer(const QLocale& locale)
{
    int width = settings().paperWidth;
    int height = settings().paperHeight;
    if ((width <= 0 || height <= 0) && !libraryPaperSize(settings().localeName, width, height)) {
        width = height = 0;
    }
    return paperCode(width, height, usMeasures(locale));
}

// The answer of a type; false for a type the layer does not know.
bool answerOf(LCTYPE type, QString& answer)
{
    if (auto set = settings().answers.find(type); set != settings().answers.end()) {
        answer = set->second.ToQString();
        return true;
    }
    const QLocale locale = userLocale();
    switch (type) {
    case LOCALE_SDECIMAL:
        answer = locale.decimalPoint();
        return true;
    case LOCALE_STHOUSAND:
        answer = locale.groupSeparator();
        return true;
    case LOCALE_SLIST:
        answer = locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
        return true;
    case LOCALE_IMEASURE:
        answer = usMeasures(locale) ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case LOCALE_SSHORTDATE:
    case LOCALE_SLONGDATE: {
        const auto format = type == LOCALE_SLONGDATE ? QLocale::LongFormat : QLocale::ShortFormat;
        answer = WinLocale::DatePictureOf(KV::CUnicodeString::FromQString(locale.dateFormat(format))).ToQString();
        return true;
    }
    case LOCALE_IPAPERSIZE:
        answer = paperSizeAnswer(locale);
        return true;
    default:
        return false;
    }
}

bool isDateLetter(char16_t ch)
{
    return ch == u'd' || ch == u'M' || ch == u'y';
}

bool isLetter(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// The picture of a run of one date letter.
KV::CUnicodeString dateField(char16_t letter, int count)
{
    if (letter == u'y') {
        return KV::CUnicodeString(u'y', count == 1 || count == 2 ? count : 4);
    }
    return KV::CUnicodeString(letter, std::min(count, 4));
}

} // namespace

LCID GetUserDefaultLCID()
{
    return LOCALE_USER_DEFAULT;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || size < 0 || (size > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return 0;
    }
    QString answer;
    if (!answerOf(type, answer)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const int needed = static_cast<int>(answer.size()) + 1;
    if (size == 0) {
        return needed;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy_n(reinterpret_cast<const char16_t*>(answer.utf16()), answer.size(), data);
    data[answer.size()] = 0;
    return needed;
}

namespace WinLocale {

void SetUserLocale(const KV::CUnicodeString& name)
{
    settings().localeName = name;
}

void SetPaperSize(int widthMm, int heightMm)
{
    settings().paperWidth = widthMm;
    settings().paperHeight = heightMm;
}

void SetLocaleInfo(LCTYPE type, const KV::CUnicodeString& value)
{
    settings().answers[type] = value;
}

void ResetLocaleSettings()
{
    settings() = CSettings();
}

KV::CUnicodeString DatePictureOf(const KV::CUnicodeString& qtFormat)
{
    KV::CUnicodeString picture;
    const int length = qtFormat.Length();
    for (int i = 0; i < length;) {
        const char16_t ch = qtFormat[i];
        int end = i + 1;
        if (ch == u'\'') {
            // Quoted text, with '' for a quote, is the same in both.
            while (end < length && qtFormat[end] != u'\'') {
                ++end;
            }
            end = std::min(end + 1, length);
            picture += qtFormat.Mid(i, end - i);
        } else if (isDateLetter(ch)) {
            while (end < length && qtFormat[end] == ch) {
                ++end;
            }
            picture += dateField(ch, end - i);
        } else if (isLetter(ch)) {
            while (end < length && isLetter(qtFormat[end]) && !isDateLetter(qtFormat[end])) {
                ++end;
            }
            picture += u'\'' + qtFormat.Mid(i, end - i) + u'\'';
        } else {
            picture += ch;
        }
        i = end;
    }
    return picture;
}

} // namespace WinLocale
