#pragma once
// The shared state behind CAdoConnection and CAdoRecordset. Not for use
// outside platform/ado.
//
// A connection's Qt SQL database lives in CAdoConnectionData, counted: the
// connection object holds one reference and every result made from it
// another, so a result stays readable after its connection object was closed
// or destroyed. The last reference closes the database and removes its Qt
// registration.
#include "kv/Object.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

struct sqlite3_stmt;

#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class CAdoConnectionData : public KV::IObject {
public:
    // Registers a new Qt SQL connection of the driver under a name of its own.
    explicit CAdoConnectionData(const QString& driverName);
    ~CAdoConnectionData() override;

    QSqlDatabase Database;
    QString Name;
    // The quote characters of identifiers (none: plain names only).
    QString QuotePrefix;
    QString QuoteSuffix;
    // An identifier quoted whole, each closing quote in it doubled; a name
    // that cannot be quoted raises "ERR_VM_ADO_UNKNOWN_TABLE".
    QString Quote(const QString& name) const;

    // The database behind the driver, as far as the layer tells them apart
    // (an ODBC source by its SQL_DBMS_NAME): set when the connection opens.
    enum TDbms { DbmsOther, DbmsSqlite, DbmsPostgres, DbmsSqlServer };
    TDbms Dbms = DbmsOther;
    // Whether a transaction is open on the connection: one of Qt's (ODBC's
    // autocommit off) or one the caller began with a statement ("BEGIN").
    // Asking assigns no transaction id and works on a read-only server.
    // PostgreSQL: libpq's state of the connection (Qt's driver), or a value
    // set for the transaction only that is still set at the next statement
    // (ODBC); SQLite: autocommit is off (sqlite3_get_autocommit, or a "BEGIN"
    // that SQLite refuses inside a transaction). Another ODBC database tells
    // only its autocommit attribute.
    bool TransactionOpen();
    // PostgreSQL through Qt's driver: libpq's cancel request of the
    // connection, sent when the process is asked to end (null: none).
    void* PostgresCancel = nullptr;
    // Whether block comments nest in the database's SQL (PostgreSQL's and
    // SQL Server's do; SQLite ends one at its first "*/").
    bool NestedComments() const { return Dbms == DbmsPostgres || Dbms == DbmsSqlServer; }
};

// The values a scrollable result keeps, one row after the other, in blocks of
// a fixed size: a value once kept never moves, so keeping a row costs its
// values and nothing more (a single array would copy every value kept so far
// each time it grows, and take fresh memory for it).
class CKeptValues {
public:
    CKeptValues() = default;
    explicit CKeptValues(std::vector<QVariant> values)
    {
        for (QVariant& value : values) {
            push_back(std::move(value));
        }
    }
    CKeptValues(CKeptValues&& other) noexcept { swap(other); }
    CKeptValues& operator=(CKeptValues&& other) noexcept
    {
        CKeptValues taken(std::move(other));
        swap(taken);
        return *this;
    }
    CKeptValues(const CKeptValues&) = delete;
    CKeptValues& operator=(const CKeptValues&) = delete;
    ~CKeptValues()
    {
        for (std::size_t i = 0; i < count; ++i) {
            at(i)->~QVariant();
        }
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    QVariant& operator[](std::size_t index) { return *at(index); }
    const QVariant& operator[](std::size_t index) const { return *at(index); }
    void push_back(QVariant&& value)
    {
        if (count % BlockSize == 0) {
            blocks.emplace_back(new CBlock); // left uninitialised: values are made in place
        }
        new (at(count)) QVariant(std::move(value));
        ++count;
    }

private:
    static constexpr std::size_t BlockSize = 1024;
    struct CBlock {
        alignas(QVariant) unsigned char bytes[BlockSize * sizeof(QVariant)];
    };
    QVariant* at(std::size_t index) const
    {
        return std::launder(reinterpret_cast<QVariant*>(blocks[index / BlockSize]->bytes)) + index % BlockSize;
    }
    void swap(CKeptValues& other) noexcept
    {
        blocks.swap(other.blocks);
        std::swap(count, other.count);
    }

    std::vector<std::unique_ptr<CBlock>> blocks;
    std::size_t count = 0;
};

class CAdoQueryData : public KV::IObject {
public:
    explicit CAdoQueryData(CAdoConnectionData* connection);
    ~CAdoQueryData() override;

    // Declared first, so that it is released after the query.
    KV::CPtr<CAdoConnectionData> Connection;
    std::unique_ptr<QSqlQuery> Query;
    QSqlRecord Record;
    // The ADO type of each field, decided once when the statement ran.
    std::vector<int> FieldTypes;
    bool Bof = true;
    bool Eof = true;
    // The rows of a table, counted before they were read; -1 otherwise.
    int RecordCount = -1;

    // A scrollable result keeps the values of every row read so far here,
    // one row after the other (flat: a row costs its values and nothing
    // more), and walks them by Position. A forward-only result keeps none
    // and reads the query's current row. A catalogue rowset has no query:
    // its rows are all here from the start.
    bool Scrollable = false;
    // A catalogue rowset, made without a statement.
    bool Rowset = false;
    CKeptValues Rows;
    int Position = -1;
    // Every row of the query has been read into Rows.
    bool Complete = false;
    int FieldCount() const { return static_cast<int>(FieldTypes.size()); }
    int KeptRows() const { return FieldTypes.empty() ? 0 : static_cast<int>(Rows.size()) / FieldCount(); }
    // Reads the query's next row into Rows; false at its end.
    bool FetchRow();
    // An SQLite result's statement, which the layer steps itself after Qt's
    // driver has given the first row: FetchRow for a scrollable result,
    // MoveNext for a forward-only one; null for the other back ends.
    sqlite3_stmt* SqliteStatement = nullptr;
    // Takes the statement of an SQLite query that has run.
    void TakeSqliteStatement();
    // A forward-only result whose statement the layer has stepped: the
    // current row is the statement's own, read from it value by value (Qt's
    // driver holds the first row only).
    bool SqliteOnRow = false;

    // An updatable result: the quoted table its rows come from, the fields
    // that name a row (its primary key, or every field when it has none),
    // and per kept row whether values were set and not yet sent, with the
    // values the row had before.
    bool Updatable = false;
    QString Table;
    std::vector<int> KeyFields;
    // Per field, how a value read from it is compared with the field (%1
    // the quoted column, one "?" the value) where the value as read is not
    // the value as stored: PostgreSQL's real is read as a double, with
    // digits the single precision it holds does not have, and SQLite's ODBC
    // driver reads a real through its text of 15 digits. Empty: "%1 = ?".
    std::vector<QString> CompareAs;
    std::map<int, std::vector<QVariant>> Changed;

    // The results of the statements that followed this one in the same
    // text, in order (NextRecordset).
    std::vector<KV::CPtr<CAdoQueryData>> Following;
};

inline QString QuoteAdoIdentifier(const CAdoQueryData& data, const QString& name)
{
    return data.Connection->Quote(name);
}
