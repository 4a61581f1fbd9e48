/*
 * Turns a failed Qt SQL call into an exception whose lines a user can read. The driver's text and
 * codes are first cut into records, each record is then mapped by its number or by a message key
 * in its text, and the lines that remain are stored masked. Mapping falls back to the driver's own
 * description when the catalogue has no message for a constraint or index name. The functions
 * share no changing state, so each mapping step can be called alone.
 */
#include "AdoException.h"

#include "ConnectionString.h"

#include <QSqlError>
#include <QStringList>

#include <string>

namespace {

const KV::CError ErrAdoDatabaseError("ERR_VM_ADO_DATABASE_ERROR");

bool hasMessage(const KV::CUnicodeString& key)
{
    const std::string id = key.ToUtf8();
    return KV::HasMessageText(id.c_str());
}

KV::CUnicodeString messageText(const KV::CUnicodeString& key)
{
    const std::string id = key.ToUtf8();
    return KV::MessageText(id.c_str());
}

} // namespace

CAdoException::CAdoException(const KV::CArray<CAdoErrorRecord>& errors, const KV::CUnicodeString& fallbackText)
{
    for (const CAdoErrorRecord& error : errors) {
        const KV::CUnicodeString line = MapProviderMessage(error.NativeError, error.Description);
        // An empty line here means the error was dropped on purpose, as 3621 is; passing it to
        // addLine would show the generic error instead.
        if (!line.IsEmpty()) {
            addLine(line);
        }
    }
    if (lines.IsEmpty()) {
        addLine(fallbackText);
    }
}

CAdoException::CAdoException(const KV::CArray<KV::CUnicodeString>& given)
{
    for (const KV::CUnicodeString& line : given) {
        addLine(line);
    }
    if (lines.IsEmpty()) {
        addLine(KV::CUnicodeString());
    }
}

void CAdoException::addLine(const KV::CUnicodeString& line)
{
    // Both constructors store their lines through here, so masking at this point covers the
    // fallback text and ready-made lines too.
    lines.Add(line.IsEmpty() ? ErrAdoDatabaseError.UnicodeStr() : MaskPassword(line));
}

KV::CUnicodeString CAdoException::GetMessageText() const
{
    KV::CUnicodeString text;
    for (int i = 0; i < lines.Size(); ++i) {
        if (i > 0) {
            text += u'\n';
        }
        text += lines[i];
    }
    return text;
}

KV::CUnicodeString MapProviderMessage(int nativeError, const KV::CUnicodeString& description)
{
    switch (nativeError) {
    case 547: return MapStatementMessage(description);
    // The item is the place of the name among the quoted texts: SQL Server's 2601 quotes the
    // object first and the index second, while 2627 quotes the constraint first.
    case 2601: return MapQuotedNameMessage(description, 1, KV::CUnicodeString(u"MSG_SQL_INS_"));
    case 2627: return MapQuotedNameMessage(description, 0, KV::CUnicodeString(u"MSG_SQL_INS_"));
    case 3621: return KV::CUnicodeString();
    default: break;
    }
    if (description.Find(KV::CUnicodeString(u"MSG_SQL_")) >= 0) {
        return FormatEmbeddedMessage(description);
    }
    return description;
}

KV::CUnicodeString StatementMessagePrefix(const KV::CUnicodeString& description)
{
    const int space = description.Find(u' ');
    if (space < 0) {
        return KV::CUnicodeString();
    }
    const KV::CUnicodeString word = description.Left(space);
    static const char16_t* const statements[][2] = {
        {u"INSERT", u"MSG_SQL_INS_"}, {u"UPDATE", u"MSG_SQL_UPD_"}, {u"DELETE", u"MSG_SQL_DEL_"}};
    for (const auto& statement : statements) {
        if (word.CmpNoCase(KV::CUnicodeString(statement[0])) == 0) {
            return KV::CUnicodeString(statement[1]);
        }
    }
    return KV::CUnicodeString();
}

KV::CUnicodeString MapStatementMessage(const KV::CUnicodeString& description)
{
    const KV::CUnicodeString prefix = StatementMessagePrefix(description);
    return prefix.IsEmpty() ? description : MapQuotedNameMessage(description, 0, prefix);
}

KV::CUnicodeString GetQuotedItem(const KV::CUnicodeString& description, int item)
{
    int position = 0;
    for (int skipped = 0; skipped < 2 * item + 1; ++skipped) {
        const int apostrophe = description.Find(u'\'', position);
        if (apostrophe < 0) {
            return description;
        }
        position = apostrophe + 1;
    }
    const int end = description.Find(u'\'', position);
    if (end < 0) {
        return description;
    }
    return description.Mid(position, end - position);
}

KV::CUnicodeString MapQuotedNameMessage(const KV::CUnicodeString& description, int item,
    const KV::CUnicodeString& prefix)
{
    const KV::CUnicodeString name = GetQuotedItem(description, item);
    // Two adjacent apostrophes give an empty name, and the bare prefix is not a key to look up.
    if (name.IsEmpty()) {
        return description;
    }
    KV::CUnicodeString key = prefix + name;
    // Keys are looked up in upper case, so a constraint fk_order in a failed DELETE asks for
    // MSG_SQL_DEL_FK_ORDER.
    key.MakeUpper();
    return hasMessage(key) ? messageText(key) : description;
}

KV::CUnicodeString FormatEmbeddedMessage(const KV::CUnicodeString& description)
{
    const int first = description.Find(u';');
    if (first < 0) {
        return messageText(description);
    }
    KV::CUnicodeString params[3];
    int count = 0;
    int start = first + 1;
    // A parameter counts only once its closing ";" is found: "MSG_SQL_X;7;ab;" gives "7" and "ab"
    // and leaves the third empty, while text after the last ";" is ignored.
    for (int next = description.Find(u';', start); next >= 0; next = description.Find(u';', start)) {
        // The catalogue's texts have three placeholders; further parameters
        // have nowhere to go.
        if (count < 3) {
            params[count] = description.Mid(start, next - start);
        }
        ++count;
        start = next + 1;
    }
    return KV::SubstParam(messageText(description.Left(first)), params[0], params[1], params[2]);
}

int NativeErrorFromCode(const QString& code)
{
    const QString trimmedCode = code.trimmed();
    // These two codes must be compared before the length test below, which would turn them into 0
    // as well.
    if (trimmedCode == QLatin1String("23505")) {
        return 2627;
    }
    if (trimmedCode == QLatin1String("23503")) {
        return 547;
    }
    // Five characters are a SQLSTATE (PostgreSQL's codes, ODBC's states), not
    // a number; none other than the two above is mapped. SQL Server's own
    // numbers of five digits are all user messages, which map as any other.
    if (trimmedCode.size() == 5) {
        return 0;
    }
    bool ok = false;
    const int value = trimmedCode.toInt(&ok);
    // 0 matches no case in MapProviderMessage, so such an error keeps its description unless that
    // holds a message key.
    return ok ? value : 0;
}

KV::CArray<CAdoErrorRecord> ErrorRecordsFromSqlError(const QSqlError& error)
{
    KV::CArray<CAdoErrorRecord> records;
    const QString text = error.databaseText().trimmed();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList codes = error.nativeErrorCode().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Lines and codes are paired only when their counts agree. Three lines with one code stay a
    // single record under that code, so a message that merely spans several lines is not split
    // into separate errors.
    if (lines.size() > 1 && lines.size() == codes.size()) {
        for (int i = 0; i < lines.size(); ++i) {
            records.Add(CAdoErrorRecord{NativeErrorFromCode(codes[i]), KV::CUnicodeString::FromQString(lines[i].trimmed())});
        }
    } else if (!text.isEmpty()) {
        records.Add(CAdoErrorRecord{NativeErrorFromCode(codes.isEmpty() ? QString() : codes.first()),
            KV::CUnicodeString::FromQString(text)});
    }
    return records;
}

void ThrowAdoException(const QSqlError& error)
{
    // The fallback is seen only when no record yields a line, for instance when the database text
    // is empty and the error carries just the driver's text.
    throw CAdoException(ErrorRecordsFromSqlError(error), KV::CUnicodeString::FromQString(error.text().trimmed()));
}
