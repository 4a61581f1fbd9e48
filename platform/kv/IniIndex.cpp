// The names of an INI settings file as QSettings reads them (see IniIndex.h).
#include "IniIndex.h"

#include <QByteArrayView>
#include <QStringView>

namespace KV {

namespace {

// The lines of an INI text as QSettings splits them (IniIndex.h). The index
// must see the lines QSettings sees, or it would name entries QSettings does
// not hold.
class CIniLines {
public:
    CIniLines(QByteArrayView text, qsizetype from) : text(text), at(from) {}

    // The next line (without the blanks before it) and where its first "="
    // outside quotes stands in it (-1 when none); false at the end.
    bool Next(QByteArrayView& line, qsizetype& equals)
    {
        const qsizetype size = text.size();
        qsizetype start = at;
        while (start < size && isSpace(text[start])) {
            ++start;
        }
        bool quoted = false;
        equals = -1;
        qsizetype i = start;
        while (i < size) {
            const char ch = text[i++];
            if (ch == '=') {
                if (!quoted && equals < 0) {
                    equals = i - 1 - start;
                }
            } else if (ch == '\n' || ch == '\r') {
                if (i == start + 1) {
                    ++start;
                } else if (!quoted) {
                    --i;
                    break;
                }
            } else if (ch == '\\') {
                if (i < size) {
                    const char taken = text[i++];
                    if (i < size && ((taken == '\n' && text[i] == '\r') || (taken == '\r' && text[i] == '\n'))) {
                        ++i;
                    }
                }
            } else if (ch == '"') {
                quoted = !quoted;
            } else if (ch == ';') {
                if (i == start + 1) {
                    while (i < size && text[i] != '\n' && text[i] != '\r') {
                        ++i;
                    }
                    while (i < size && isSpace(text[i])) {
                        ++i;
                    }
                    start = i;
                } else if (!quoted) {
                    --i;
                    break;
                }
            }
        }
        at = i;
        line = text.sliced(start, i - start);
        return !line.isEmpty();
    }

    qsizetype Position() const { return at; }

private:
    static bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

    QByteArrayView text;
    qsizetype at;
};

// A name the index takes as it stands in the file: letters, digits, "_", "-"
// and "." (what QSettings writes unescaped), in parts divided by single
// backslashes when parts are allowed.
bool isPlainName(QByteArrayView name, bool parts)
{
    if (name.isEmpty()) {
        return false;
    }
    char before = '\\';
    for (const char ch : name) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
            || ch == '_' || ch == '-' || ch == '.';
        if (!plain && !(parts && ch == '\\' && before != '\\')) {
            return false;
        }
        before = ch;
    }
    return before != '\\';
}

// QSettings skips a UTF-8 byte-order mark at the start of the file.
qsizetype textStart(QByteArrayView text)
{
    return text.startsWith("\xef\xbb\xbf") ? 3 : 0;
}

} // namespace

QString FoldedIniName(const QString& name)
{
    QString folded = name;
    char16_t* units = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char32_t c = units[i];
        const char32_t f = QChar::isSurrogate(c) ? c : QChar::toCaseFolded(c);
        if (QChar::isSurrogate(c) || f > 0xFFFF) {
            // Characters beyond the first plane, folded by code point.
            QString wide;
            for (const char32_t u : QStringView(name).toUcs4()) {
                wide += QChar::fromUcs4(QChar::toCaseFolded(u));
            }
            return wide;
        }
        units[i] = static_cast<char16_t>(f);
    }
    return folded;
}

bool CIniIndex::Scan(const QByteArray& contents)
{
    Clear();
    text = contents;
    const QByteArrayView all(text);
    CIniLines lines(all, textStart(all));
    QByteArrayView line;
    qsizetype equals = -1;
    int current = section(QString());
    qsizetype bodyStart = lines.Position();
    qsizetype lineStart = 0;
    for (;;) {
        if (!lines.Next(line, equals)) {
            lineStart = all.size();
            break;
        }
        if (!line.startsWith('[')) {
            continue;
        }
        lineStart = line.constData() - all.constData();
        sections[current].bodies.append(all.sliced(bodyStart, lineStart - bodyStart));
        // Without "]", the rest of the line names the section.
        const qsizetype end = line.indexOf(']');
        const QByteArrayView name = line.sliced(1, (end < 0 ? line.size() : end) - 1).trimmed();
        if (name.compare("general", Qt::CaseInsensitive) == 0) {
            current = section(QString());
        } else if (isPlainName(name, false)) {
            current = section(QString::fromLatin1(name) + u'/');
        } else {
            Clear();
            return false;
        }
        bodyStart = lines.Position();
    }
    sections[current].bodies.append(all.sliced(bodyStart, lineStart - bodyStart));
    return true;
}

int CIniIndex::section(const QString& name)
{
    // Looked up by the name as spelled: sections whose names differ only in
    // case cost no more than any others.
    const auto found = byName.constFind(name);
    if (found != byName.constEnd()) {
        return found.value();
    }
    const int added = static_cast<int>(sections.size());
    sections.push_back(CSection{name, {}, false});
    byName.insert(name, added);
    byFolded[FoldedIniName(name)].append(added);
    return added;
}

bool CIniIndex::Take(const QString& sectionName, const std::function<void(const QString&)>& add)
{
    // Once taken, a folded name leaves the index: every later look-up of a
    // name in those sections costs one hash look-up.
    const auto found = byFolded.constFind(FoldedIniName(sectionName));
    if (found == byFolded.constEnd()) {
        return true;
    }
    const QList<int> matching = found.value();
    byFolded.erase(found);
    for (const int i : matching) {
        if (!takeSection(sections[i], add)) {
            Clear();
            return false;
        }
    }
    return true;
}

bool CIniIndex::TakeAll(const std::function<void(const QString&)>& add)
{
    for (CSection& each : sections) {
        if (!takeSection(each, add)) {
            Clear();
            return false;
        }
    }
    byFolded.clear();
    return true;
}

bool CIniIndex::takeSection(CSection& taken, const std::function<void(const QString&)>& add)
{
    if (taken.taken) {
        return true;
    }
    taken.taken = true;
    for (const QByteArrayView body : taken.bodies) {
        CIniLines lines(body, 0);
        QByteArrayView line;
        qsizetype equals = -1;
        while (lines.Next(line, equals)) {
            // QSettings skips a line without "=".
            if (equals < 0) {
                continue;
            }
            const QByteArrayView key = line.first(equals).trimmed();
            // A general entry of several parts may stand beside a section of
            // its first part, where QSettings looks only in the section.
            if (!isPlainName(key, !taken.name.isEmpty())) {
                return false;
            }
            QString spelled = taken.name + QString::fromLatin1(key);
            spelled.replace(u'\\', u'/');
            add(spelled);
        }
    }
    taken.bodies.clear();
    return true;
}

void CIniIndex::Clear()
{
    text.clear();
    sections.clear();
    byName.clear();
    byFolded.clear();
}

} // namespace KV
