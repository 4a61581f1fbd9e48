#include "AdoRecordset.h"

#include "AdoException.h"
#include "AdoLibraries.h"
#include "AdoPrivate.h"
#include "AdoValues.h"

#include "kv/BenchBreak.h"
#include "kv/Errors.h"

#include <QRegularExpression>

#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

namespace {

const KV::CError ErrFieldNotFound("ERR_VM_ADO_FIELD_NOT_FOUND");
const KV::CError ErrReadOnlyResult("ERR_VM_ADO_READ_ONLY_RESULT");
const KV::CError ErrBadBookmark("ERR_VM_ADO_BAD_BOOKMARK");
const KV::CError ErrBadCriteria("ERR_VM_ADO_BAD_CRITERIA");
const KV::CError ErrRowNotUpdated("ERR_VM_ADO_ROW_NOT_UPDATED");
const KV::CError ErrBatchNotAtomic("ERR_VM_ADO_BATCH_NOT_ATOMIC");

// One comparison of Find's criteria.
struct CCriteria {
    QString Field;
    QString Operator;
    QVariant Value; // a double, a text, or null for NULL
};

CCriteria parseCriteria(const KV::CUnicodeString& text)
{
    const QString criteria = text.ToQString().trimmed();
    static const QRegularExpression form(
        QStringLiteral("^(\\[[^\\]]+\\]|\"[^\"]+\"|[^\\s=<>]+)\\s*(<=|>=|<>|=|<|>|\\bLIKE\\b)\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(criteria);
    if (!match.hasMatch()) {
        KV::GenerateCheck(ErrBadCriteria, text);
    }
    CCriteria result;
    result.Field = match.captured(1);
    if (result.Field.startsWith(QLatin1Char('[')) || result.Field.startsWith(QLatin1Char('"'))) {
        result.Field = result.Field.mid(1, result.Field.size() - 2);
    }
    result.Operator = match.captured(2).toUpper();
    const QString value = match.captured(3).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
        QString inner = value.mid(1, value.size() - 2);
        if (inner.contains(QRegularExpression(QStringLiteral("(^|[^'])'([^']|$)")))) {
            KV::GenerateCheck(ErrBadCriteria, text);
        }
        result.Value = inner.replace(QStringLiteral("''"), QStringLiteral("'"));
    } else if (value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        if (result.Operator != QLatin1String("=") && result.Operator != QLatin1String("<>")) {
            KV::GenerateCheck(ErrBadCriteria, text);
        }
    } else {
        bool number = false;
        const double parsed = value.toDouble(&number);
        if (!number || result.Operator == QLatin1String("LIKE")) {
            KV::GenerateCheck(ErrBadCriteria, text);
        }
        result.Value = parsed;
    }
    return result;
}

// Whether a value meets the comparison: NULL meets only "= NULL" and
// "<> x" never holds for NULL, as in SQL.
bool meets(const QVariant& value, const CCriteria& criteria)
{
    const QString& op = criteria.Operator;
    if (criteria.Value.isNull()) {
        return (op == QLatin1String("=")) == value.isNull();
    }
    if (value.isNull()) {
        return false;
    }
    int order = 0;
    if (criteria.Value.typeId() == QMetaType::Double) {
        bool number = false;
        const double have = value.typeId() == QMetaType::Bool ? (value.toBool() ? -1.0 : 0.0) : value.toDouble(&number);
        if (!number && value.typeId() != QMetaType::Bool) {
            return false;
        }
        const double wanted = criteria.Value.toDouble();
        order = have < wanted ? -1 : (have > wanted ? 1 : 0);
    } else {
        const QString have = VariantToString(value).ToQString();
        const QString wanted = criteria.Value.toString();
        if (op == QLatin1String("LIKE")) {
            QString pattern = QRegularExpression::escape(wanted);
            pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*")).replace(QStringLiteral("%"), QStringLiteral(".*"));
            pattern.replace(QStringLiteral("_"), QStringLiteral("."));
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
                .match(have)
                .hasMatch();
        }
        order = have.compare(wanted, Qt::CaseInsensitive);
    }
    if (op == QLatin1String("=")) {
        return order == 0;
    }
    if (op == QLatin1String("<>")) {
        return order != 0;
    }
    if (op == QLatin1String("<")) {
        return order < 0;
    }
    if (op == QLatin1String(">")) {
        return order > 0;
    }
    if (op == QLatin1String("<=")) {
        return order <= 0;
    }
    return order >= 0;
}

bool isLongType(int type)
{
    return type == adLongVarBinary || type == adLongVarWChar || type == adLongVarChar;
}

} // namespace

void CAdoQueryData::TakeSqliteStatement()
{
    const QVariant handle = Query->result() != nullptr ? Query->result()->handle() : QVariant();
    // Only where Qt's driver runs on the very SQLite the layer would step
    // the statement with (AdoLibraries.h); otherwise the rows are read
    // through Qt SQL alone.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0 &&
        Ado::SqliteOfDriver(Query->driver()) != nullptr) {
        SqliteStatement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    }
}

namespace {

// The failure of a step of an SQLite statement, raised after the statement
// is reset.
[[noreturn]] void throwSqliteStep(sqlite3_stmt* statement, int stepped)
{
    const Ado::CSqliteFunctions& sqlite = *Ado::Sqlite();
    const QSqlError error(QString(),
        QString::fromUtf16(static_cast<const char16_t*>(sqlite.sqlite3_errmsg16(sqlite.sqlite3_db_handle(statement)))),
        QSqlError::StatementError, QString::number(stepped));
    sqlite.sqlite3_reset(statement);
    ThrowAdoException(error);
}

// Steps an SQLite statement to its next row; false at the end, which resets
// the statement as the driver does.
inline bool stepSqliteRow(const Ado::CSqliteFunctions& sqlite, sqlite3_stmt* statement)
{
    const int stepped = sqlite.sqlite3_step(statement);
    if (stepped == SQLITE_DONE) {
        sqlite.sqlite3_reset(statement);
        return false;
    }
    if (stepped != SQLITE_ROW) {
        throwSqliteStep(statement, stepped);
    }
    return true;
}

// A value of the row an SQLite statement stands on, as Qt's SQLite driver
// makes it (an integer as a 64-bit one, a real as a double, a text as
// UTF-16, a BLOB as bytes, NULL as a null text).
QVariant sqliteValue(sqlite3_stmt* statement, int index)
{
    const Ado::CSqliteFunctions& sqlite = *Ado::Sqlite();
    switch (sqlite.sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite.sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT: return QVariant(sqlite.sqlite3_column_double(statement, index));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite.sqlite3_column_blob(statement, index)),
            sqlite.sqlite3_column_bytes(statement, index)));
    default: {
        const auto* text = static_cast<const char16_t*>(sqlite.sqlite3_column_text16(statement, index));
        return QVariant(QString::fromUtf16(text, sqlite.sqlite3_column_bytes16(statement, index) / 2));
    }
    }
}

// The current row's value of a forward-only result, where it stands: in the
// statement the layer stepped, or in Qt's query.
[[gnu::noinline]] const QVariant& forwardValue(CAdoQueryData& result, int index)
{
    static thread_local QVariant read;
    read = result.SqliteOnRow ? sqliteValue(result.SqliteStatement, index) : result.Query->value(index);
    return read;
}

// The next row of an SQLite statement into the kept rows, each value as
// sqliteValue makes it; false at the end.
bool stepSqlite(sqlite3_stmt* statement, int fields, CKeptValues& rows)
{
    if (!stepSqliteRow(*Ado::Sqlite(), statement)) {
        return false;
    }
    for (int i = 0; i < fields; ++i) {
        rows.push_back(sqliteValue(statement, i));
    }
    return true;
}

} // namespace

bool CAdoQueryData::FetchRow()
{
    if (Complete) {
        return false;
    }
    // Qt's driver builds each row in a cache of its own, which the query then
    // copies out value by value: for a result that keeps every row that made
    // reading forward cost nearly twice what SQLite itself costs. After the
    // first row (which the driver already read when the statement ran and
    // gives from its cache), the rows are read from SQLite directly, with the
    // driver's values; the query is not moved again.
    if (SqliteStatement != nullptr && !Rows.empty()) {
        if (!stepSqlite(SqliteStatement, FieldCount(), Rows)) {
            Complete = true;
            return false;
        }
        return true;
    }
    if (Query == nullptr || !Query->next()) {
        if (Query != nullptr && Query->lastError().isValid()) {
            ThrowAdoException(Query->lastError());
        }
        Complete = true;
        return false;
    }
    const int count = FieldCount();
    for (int i = 0; i < count; ++i) {
        Rows.push_back(Query->value(i));
    }
    return true;
}

CAdoRecordset::CAdoRecordset() = default;

CAdoRecordset::CAdoRecordset(CAdoQueryData* data) : data(data) {}

CAdoRecordset::CAdoRecordset(const CAdoRecordset& other) = default;

CAdoRecordset& CAdoRecordset::operator=(const CAdoRecordset& other) = default;

CAdoRecordset::~CAdoRecordset()
{
    data.Release();
}

CAdoQueryData& CAdoRecordset::checked() const
{
    KV_ASSERT(!data.IsNull());
    return *data;
}

bool CAdoRecordset::IsOpen() const
{
    const CAdoQueryData& result = checked();
    return result.Rowset || result.Query->isSelect();
}

bool CAdoRecordset::IsEOF() const
{
    return checked().Eof;
}

bool CAdoRecordset::IsBOF() const
{
    return checked().Bof;
}

CAdoQueryData& CAdoRecordset::scrollable() const
{
    CAdoQueryData& result = checked();
    KV_ASSERT(result.Scrollable);
    return result;
}

bool CAdoRecordset::IsScrollable() const
{
    return checked().Scrollable;
}

void CAdoRecordset::MoveNext()
{
    CAdoQueryData& result = checked();
    KV_ASSERT(!result.Eof);
    if (result.Scrollable) {
        const int next = result.Position + 1;
        if (next < result.KeptRows() || result.FetchRow()) {
            result.Position = next;
            result.Bof = false;
        } else {
            result.Position = result.KeptRows();
            result.Eof = true;
        }
        return;
    }
    if (result.SqliteStatement != nullptr) {
        // Past the first row, which Qt's driver gave, the statement is
        // stepped here and its row read where it stands: no copy of the row
        // is made (Qt's driver copies each row into a cache of its own, and
        // the query copies out of it again).
        result.SqliteOnRow = stepSqliteRow(*Ado::Sqlite(), result.SqliteStatement);
        result.Eof = !result.SqliteOnRow;
        return;
    }
    if (!result.Query->next()) {
        if (result.Query->lastError().isValid()) {
            ThrowAdoException(result.Query->lastError());
        }
        result.Eof = true;
    }
}

void CAdoRecordset::MoveFirst()
{
    CAdoQueryData& result = scrollable();
    if (result.KeptRows() == 0 && !result.FetchRow()) {
        result.Bof = result.Eof = true;
        result.Position = -1;
        return;
    }
    result.Position = 0;
    result.Bof = result.Eof = false;
}

void CAdoRecordset::MoveLast()
{
    CAdoQueryData& result = scrollable();
    while (result.FetchRow()) {
    }
    if (result.KeptRows() == 0) {
        result.Bof = result.Eof = true;
        result.Position = -1;
        return;
    }
    result.Position = result.KeptRows() - 1;
    result.Bof = result.Eof = false;
}

void CAdoRecordset::MovePrevious()
{
    CAdoQueryData& result = scrollable();
    KV_ASSERT(!result.Bof);
    if (result.Position <= 0) {
        result.Position = -1;
        result.Bof = true;
        return;
    }
    --result.Position;
    result.Eof = false;
}

void CAdoRecordset::SetBookmark(const QVariant& bookmark)
{
    CAdoQueryData& result = scrollable();
    bool number = false;
    const int row = bookmark.toInt(&number);
    while (number && row > result.KeptRows() && result.FetchRow()) {
    }
    if (!number || row < 1 || row > result.KeptRows()) {
        KV::GenerateCheck(ErrBadBookmark, KV::CUnicodeString::FromQString(bookmark.toString()));
    }
    result.Position = row - 1;
    result.Bof = result.Eof = false;
}

int CAdoRecordset::GetFieldCount() const
{
    return checked().Record.count();
}

void CAdoRecordset::GetFieldNames(KV::CArray<KV::CUnicodeString>& names) const
{
    names.DeleteAll();
    const QSqlRecord& record = checked().Record;
    for (int i = 0; i < record.count(); ++i) {
        names.Add(KV::CUnicodeString::FromQString(record.fieldName(i)));
    }
}

bool CAdoRecordset::HasField(const KV::CUnicodeString& name) const
{
    const QSqlRecord& record = checked().Record;
    const QString wanted = name.ToQString();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i) == wanted) {
            return true;
        }
    }
    return false;
}

int CAdoRecordset::GetFieldIndex(const CFieldKey& key) const
{
    const QSqlRecord& record = checked().Record;
    if (key.IsIndex()) {
        KV_ASSERT(key.GetIndex() < record.count());
        return key.GetIndex();
    }
    const int index = record.indexOf(key.GetName().ToQString());
    if (index < 0) {
        KV::GenerateCheck(ErrFieldNotFound, key.GetName());
    }
    return index;
}

int CAdoRecordset::GetType(const CFieldKey& key) const
{
    return checked().FieldTypes[static_cast<std::size_t>(GetFieldIndex(key))];
}

int CAdoRecordset::GetFieldKind(const KV::CUnicodeString& name) const
{
    const int type = GetType(name);
    if (type == adInteger) {
        return 0;
    }
    return type == adVarWChar || type == adLongVarWChar ? 1 : 2;
}

const QVariant& CAdoRecordset::currentValue(int index) const
{
    CAdoQueryData& result = checked();
    KV_ASSERT(!result.Eof && !result.Bof);
    if (result.Scrollable) {
        return result.Rows[static_cast<std::size_t>(result.Position) * static_cast<std::size_t>(result.FieldCount()) +
                           static_cast<std::size_t>(index)];
    }
    return forwardValue(result, index);
}

QVariant CAdoRecordset::GetValue(const CFieldKey& key) const
{
    const QVariant& value = currentValue(GetFieldIndex(key));
    if (KV::IsBenchBreak(KV::EBenchBreak::EmptyTexts) && value.typeId() == QMetaType::QString && !value.isNull()) {
        return QString();
    }
    return value;
}

bool CAdoRecordset::IsNull(const CFieldKey& key) const
{
    return GetValue(key).isNull();
}

int CAdoRecordset::GetInt(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? 0 : VariantToInt(value);
}

int CAdoRecordset::GetIntOrMinusOne(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? -1 : VariantToInt(value);
}

double CAdoRecordset::GetDouble(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? 0.0 : VariantToDouble(value);
}

bool CAdoRecordset::GetBool(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? false : VariantToBool(value);
}

KV::CUnicodeString CAdoRecordset::GetString(const CFieldKey& key) const
{
    const CAdoQueryData& result = checked();
    if (result.SqliteOnRow && !result.Eof) {
        // A text of the row the statement stands on goes straight into the
        // string, with no text of Qt's made on the way.
        const int index = GetFieldIndex(key);
        const Ado::CSqliteFunctions& sqlite = *Ado::Sqlite();
        if (result.FieldTypes[static_cast<std::size_t>(index)] != adBoolean &&
            sqlite.sqlite3_column_type(result.SqliteStatement, index) == SQLITE_TEXT) {
            const auto* text = static_cast<const char16_t*>(sqlite.sqlite3_column_text16(result.SqliteStatement, index));
            return KV::CUnicodeString(text, sqlite.sqlite3_column_bytes16(result.SqliteStatement, index) / 2);
        }
    }
    const QVariant value = GetValue(key);
    if (value.isNull()) {
        return KV::CUnicodeString();
    }
    if (GetType(key) == adBoolean && value.typeId() != QMetaType::Bool) {
        return VariantToString(QVariant(VariantToBool(value)));
    }
    return VariantToString(value);
}

KV::CUnicodeString CAdoRecordset::GetStringOrEmpty(const CFieldKey& key) const
{
    return GetString(key);
}

KV::CTime CAdoRecordset::GetTime(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    if (value.isNull()) {
        // Automation cannot convert NULL to a date either.
        KV::GenerateCheck(KV::CError("ERR_VM_ADO_VALUE_NOT_CONVERTIBLE"), KV::CUnicodeString());
    }
    return VariantToTime(value);
}

int CAdoRecordset::GetRecordCount() const
{
    CAdoQueryData& result = checked();
    if (result.Eof || result.Bof) {
        return 0;
    }
    if (result.Scrollable) {
        // A client cursor knows all its rows: read the rest, stay on the row.
        while (result.FetchRow()) {
        }
        return result.KeptRows();
    }
    // A table's count was taken before its rows were asked for (a server
    // that streams rows takes no other statement until they are all read).
    return result.RecordCount >= 0 ? result.RecordCount : result.Query->size();
}

bool CAdoRecordset::IsAutoIncrement(const KV::CUnicodeString& name) const
{
    const int index = GetFieldIndex(name);
    return checked().Record.field(index).isAutoValue();
}

void CAdoRecordset::setValue(const KV::CUnicodeString& name, const QVariant& value)
{
    CAdoQueryData& result = checked();
    const int index = GetFieldIndex(name);
    if (!result.Updatable) {
        KV::GenerateCheck(ErrReadOnlyResult, name);
    }
    KV_ASSERT(!result.Eof && !result.Bof);
    const std::size_t first =
        static_cast<std::size_t>(result.Position) * static_cast<std::size_t>(result.Record.count());
    if (result.Changed.count(result.Position) == 0) {
        std::vector<QVariant>& before = result.Changed[result.Position];
        for (int i = 0; i < result.Record.count(); ++i) {
            before.push_back(result.Rows[first + static_cast<std::size_t>(i)]);
        }
    }
    result.Rows[first + static_cast<std::size_t>(index)] = value;
}

void CAdoRecordset::SetInt(const KV::CUnicodeString& name, int value)
{
    setValue(name, value == -1 ? QVariant() : QVariant(value));
}

void CAdoRecordset::SetString(const KV::CUnicodeString& name, const KV::CUnicodeString& value)
{
    setValue(name, value.ToQString());
}

void CAdoRecordset::SetTime(const KV::CUnicodeString& name, const KV::CTime& time)
{
    setValue(name, TimeToVariant(time));
}

void CAdoRecordset::SetNull(const KV::CUnicodeString& name)
{
    setValue(name, QVariant());
}

void CAdoRecordset::UpdateBatch()
{
    CAdoQueryData& result = checked();
    if (!result.Updatable) {
        KV::GenerateCheck(ErrReadOnlyResult, KV::CUnicodeString());
    }
    if (result.Changed.empty()) {
        return;
    }
    QSqlDatabase& database = result.Connection->Database;
    const int count = result.Record.count();
    // All rows or none: a row that is gone or changed by another undoes the
    // rows sent before it. Inside a transaction of its own or, where the
    // caller holds one open (Qt's driver would fold the batch into it, and
    // its undo would take the caller's work along), a savepoint in that one,
    // where the driver passes savepoints on as they are: SQLite's and
    // PostgreSQL's own drivers and SQLite's ODBC driver do; PostgreSQL's ODBC
    // driver commits the caller's transaction after a SAVEPOINT statement.
    // Where neither can be opened nothing is sent.
    const QString savepoint = QStringLiteral("velmora_update_batch");
    const auto runSql = [&database](const QString& sql) {
        QSqlQuery statement(database);
        return statement.exec(sql);
    };
    enum TScope { S_Transaction, S_Savepoint };
    TScope scope = S_Transaction;
    if (result.Connection->TransactionOpen()) {
        const bool savepoints = database.driverName() != QLatin1String("QODBC") ||
                                result.Connection->Dbms == CAdoConnectionData::DbmsSqlite;
        if (!savepoints || !runSql(QStringLiteral("SAVEPOINT ") + savepoint)) {
            KV::GenerateCheck(ErrBatchNotAtomic);
        }
        scope = S_Savepoint;
    } else if (!database.transaction()) {
        KV::GenerateCheck(ErrBatchNotAtomic);
    }
    const auto fail = [&](const QSqlError* error, int row) {
        if (scope == S_Transaction) {
            database.rollback();
        } else {
            runSql(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            runSql(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        }
        if (error != nullptr) {
            ThrowAdoException(*error);
        }
        KV::GenerateCheck(ErrRowNotUpdated, KV::UnicodeStr(row + 1));
    };
    for (const auto& [row, before] : result.Changed) {
        const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(count);
        QStringList sets;
        std::vector<QVariant> values;
        for (int i = 0; i < count; ++i) {
            const QVariant& now = result.Rows[first + static_cast<std::size_t>(i)];
            if (now == before[static_cast<std::size_t>(i)] && now.isNull() == before[static_cast<std::size_t>(i)].isNull()) {
                continue;
            }
            sets.append(QuoteAdoIdentifier(result, result.Record.fieldName(i)) + QStringLiteral(" = ?"));
            values.push_back(now);
        }
        if (sets.isEmpty()) {
            continue;
        }
        QStringList where;
        for (const int key : result.KeyFields) {
            const QVariant& old = before[static_cast<std::size_t>(key)];
            const QString column = QuoteAdoIdentifier(result, result.Record.fieldName(key));
            if (old.isNull()) {
                where.append(column + QStringLiteral(" IS NULL"));
            } else {
                const QString& compare = result.CompareAs[static_cast<std::size_t>(key)];
                where.append(compare.isEmpty() ? column + QStringLiteral(" = ?") : compare.arg(column));
                values.push_back(old);
            }
        }
        QSqlQuery update(database);
        const QString sql = QStringLiteral("UPDATE ") + result.Table + QStringLiteral(" SET ") +
                            sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                            where.join(QStringLiteral(" AND "));
        if (!update.prepare(sql)) {
            const QSqlError error = update.lastError();
            fail(&error, row);
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            update.bindValue(static_cast<int>(i), values[i]);
        }
        if (!update.exec()) {
            const QSqlError error = update.lastError();
            fail(&error, row);
        }
        if (update.numRowsAffected() != 1) {
            fail(nullptr, row);
        }
    }
    if (scope == S_Transaction && !database.commit()) {
        const QSqlError error = database.lastError();
        database.rollback();
        ThrowAdoException(error);
    }
    if (scope == S_Savepoint) {
        QSqlQuery release(database);
        if (!release.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint)) {
            const QSqlError error = release.lastError();
            fail(&error, result.Changed.rbegin()->first);
        }
    }
    result.Changed.clear();
}

bool CAdoRecordset::Find(const KV::CUnicodeString& criteria)
{
    CAdoQueryData& result = scrollable();
    if (result.Eof || result.Bof) {
        return false;
    }
    const CCriteria parsed = parseCriteria(criteria);
    const int index = GetFieldIndex(KV::CUnicodeString::FromQString(parsed.Field));
    for (MoveNext(); !result.Eof; MoveNext()) {
        if (meets(currentValue(index), parsed)) {
            return true;
        }
    }
    MoveFirst();
    return false;
}

bool CAdoRecordset::FindInt(const KV::CUnicodeString& name, int value)
{
    CAdoQueryData& result = checked();
    const int index = GetFieldIndex(name);
    for (; !result.Eof; MoveNext()) {
        const QVariant& have = currentValue(index);
        if (have.isNull()) {
            KV::GenerateCheck(KV::CError("ERR_VM_ADO_VALUE_NOT_CONVERTIBLE"), KV::CUnicodeString());
        }
        if (VariantToInt(have) == value) {
            return true;
        }
    }
    return false;
}

CAdoRecordset CAdoRecordset::NextRecordset()
{
    CAdoQueryData& result = checked();
    if (result.Following.empty()) {
        return CAdoRecordset();
    }
    // The next result carries the rest of the list along.
    KV::CPtr<CAdoQueryData> next = result.Following.front();
    next->Following.assign(result.Following.begin() + 1, result.Following.end());
    return CAdoRecordset(next.Ptr());
}

void CAdoRecordset::SkipAllRecordsets()
{
    CAdoRecordset working(*this);
    while (!working.IsNull()) {
        working = working.NextRecordset();
    }
}

void CAdoRecordset::GetRowsAsString(int rowCount, const KV::CUnicodeString& columnDelimiter,
    const KV::CUnicodeString& rowDelimiter, KV::CUnicodeString& rows)
{
    CAdoQueryData& result = checked();
    rows.Empty();
    const int fields = result.Record.count();
    for (int row = 0; row < rowCount && !result.Eof && !result.Bof; ++row) {
        for (int i = 0; i < fields; ++i) {
            if (i > 0) {
                rows += columnDelimiter;
            }
            rows += GetString(i);
        }
        rows += rowDelimiter;
        MoveNext();
    }
}

void CAdoRecordset::GetAllRowsAsString(const KV::CUnicodeString& columnDelimiter,
    const KV::CUnicodeString& rowDelimiter, KV::CUnicodeString& rows)
{
    rows.Empty();
    // Every row already ends with the row delimiter, so the results follow
    // one another as they are: a row delimiter before the first result's
    // rows would read as an empty first row.
    for (CAdoRecordset working(*this); !working.IsNull(); working = working.NextRecordset()) {
        if (working.IsOpen() && !working.IsEmpty()) {
            KV::CUnicodeString part;
            working.GetRowsAsString(working.GetRecordCount(), columnDelimiter, rowDelimiter, part);
            rows += part;
        }
    }
}

void CAdoRecordset::SaveBlobToFile(const CFieldKey& key, const KV::CUnicodeString& fileName) const
{
    const int index = GetFieldIndex(key);
    KV_ASSERT(isLongType(checked().FieldTypes[static_cast<std::size_t>(index)]));
    const QVariant& value = currentValue(index);
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    // Through a temporary file beside the target that replaces it only when
    // every byte is on the disk: a failed save leaves the old file whole.
    QSaveFile file(fileName.ToQString());
    if (!file.open(QIODevice::WriteOnly)) {
        KV::ThrowFileException(file.error() == QFileDevice::PermissionsError ? KV::FE_AccessDenied : KV::FE_BadPath,
            fileName);
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const bool full = file.error() == QFileDevice::ResourceError;
        file.cancelWriting();
        KV::ThrowFileException(full ? KV::FE_DiskFull : KV::FE_Generic, fileName);
    }
}
