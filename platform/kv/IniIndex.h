#pragma once
// The names a settings file in QSettings' INI format holds, found as
// QSettings' own reading finds them, without parsing every entry: Scan finds
// the file's sections in one pass, and Take gives the names of the sections a
// name may lie in only when that name is asked for. The settings store
// (Setup.cpp) keeps its names by this index; a file of tens of thousands of
// stored values (data-source profiles) costs the start only the scan.
//
// The rules are QSettings' (qsettings.cpp, readIniFile and readIniSection),
// and IniIndexTest compares every shape with the QSettings the build links:
// - a UTF-8 byte-order mark at the start is skipped;
// - a line ends at a line break or at a ";" outside double quotes (the rest
//   is a comment); a backslash takes the next character, a line break too,
//   into the line; quotes may hold line breaks; a ";" that opens a line
//   makes it a comment;
// - "[name]" opens a section (the text up to the first "]", blanks trimmed;
//   without "]" the rest of the line); "general" in any case is the general
//   section; sections may repeat, in any case;
// - in a section, the first "=" outside quotes ends an entry's name (blanks
//   before it trimmed); a line without "=" is skipped.
// A shape the index does not read itself is left to QSettings (Scan or Take
// answers false and the caller reads the file whole through QSettings):
// names other than letters, digits, "_", "-" and "." (escapes, quotes,
// blanks, other characters), sections within sections, an entry of several
// parts in the general section.
//
// Names are as QSettings gives them: "Section/Key", a key of several parts
// with "/" between them, the general section's keys without a section.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace KV {

// The name with each character case-folded: two names differ only in case
// exactly when their folded forms are equal.
QString FoldedIniName(const QString& name);

class CIniIndex {
public:
    // Finds the sections of the text (kept by the index). False when the
    // file has a shape left to QSettings; the index is then empty.
    bool Scan(const QByteArray& text);
    // Whether sections remain to be taken.
    bool HasSections() const { return !sections.empty(); }
    // Takes every section whose name equals sectionName ignoring case ("" for
    // the general section, else the name and "/"), each only once: add is
    // called with the name of each of its entries. False when a name there is
    // left to QSettings; the index is then empty.
    bool Take(const QString& sectionName, const std::function<void(const QString&)>& add);
    // Takes every section left.
    bool TakeAll(const std::function<void(const QString&)>& add);
    void Clear();

private:
    // A section not yet taken: its name as QSettings gives it and where its
    // lines lie in the text (a name may stand at several places).
    struct CSection {
        QString name;
        QList<QByteArrayView> bodies;
        bool taken = false;
    };

    int section(const QString& name);
    bool takeSection(CSection& section, const std::function<void(const QString&)>& add);

    QByteArray text;
    std::vector<CSection> sections;
    // Section name as spelled -> its entry in sections.
    QHash<QString, int> byName;
    // Folded section name -> the sections of that name in any case, not yet taken.
    QHash<QString, QList<int>> byFolded;
};

} // namespace KV
