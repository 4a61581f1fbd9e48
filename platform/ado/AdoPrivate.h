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

#include <map>
#include <memory>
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
    std::vector<QVariant> Rows;
    int Position = -1;
    // Every row of the query has been read into Rows.
    bool Complete = false;
    int KeptRows() const { return Record.isEmpty() ? 0 : static_cast<int>(Rows.size()) / Record.count(); }
    // Reads the query's next row into Rows; false at its end.
    bool FetchRow();

    // An updatable result: the quoted table its rows come from, the fields
    // that name a row (its primary key, or every field when it has none),
    // and per kept row whether values were set and not yet sent, with the
    // values the row had before.
    bool Updatable = false;
    QString Table;
    std::vector<int> KeyFields;
    std::map<int, std::vector<QVariant>> Changed;

    // The results of the statements that followed this one in the same
    // text, in order (NextRecordset).
    std::vector<KV::CPtr<CAdoQueryData>> Following;
};

inline QString QuoteAdoIdentifier(const CAdoQueryData& data, const QString& name)
{
    return data.Connection->Quote(name);
}
