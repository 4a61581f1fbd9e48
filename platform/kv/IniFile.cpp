/*
 * Looks up one value by reading and decoding the whole file on each call, so a later call sees an
 * edited file. GetString walks the decoded lines once, tracking whether the current one lies in
 * the wanted section, and stops at the first matching key. Quotes come off after the outer blanks,
 * so blanks inside them survive.
 */
#include "IniFile.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace KV {

namespace {

QString decodeIniText(const QByteArray& bytes)
{
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (utf16) {
        // Skips the two bytes of the mark and drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2
        // units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    }
    std::string_view narrow(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (narrow.size() >= 3 && narrow.substr(0, 3) == "\xEF\xBB\xBF") {
        narrow.remove_prefix(3);
    }
    return AnsiToUnicode(narrow).ToQString();
}

QString unquoted(const QString& value)
{
    // A lone quote is its own front and back; the size test keeps it as the value.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

CUnicodeString CIniFile::GetString(const CUnicodeString& section, const CUnicodeString& key,
    const CUnicodeString& defaultValue) const
{
    QFile file(fileName.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        return defaultValue;
    }
    const QString text = decodeIniText(file.readAll());
    const QString wantedSection = section.ToQString().trimmed();
    const QString wantedKey = key.ToQString().trimmed();
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#') {
            continue;
        }
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A header without "]" leaves the section state as it was.
            if (close > 0) {
                inSection = line.mid(1, close - 1).trimmed().compare(wantedSection, Qt::CaseInsensitive) == 0;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        // The first "=" divides the line: "a=b=c" gives key "a" and value "b=c".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed().compare(wantedKey, Qt::CaseInsensitive) != 0) {
            continue;
        }
        return CUnicodeString::FromQString(unquoted(line.mid(equals + 1).trimmed().toString()));
    }
    return defaultValue;
}

} // namespace KV
