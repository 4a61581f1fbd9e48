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

#include <memory>

class CAdoConnectionData : public KV::IObject {
public:
    // Registers a new Qt SQL connection of the driver under a name of its own.
    explicit CAdoConnectionData(const QString& driverName);
    ~CAdoConnectionData() override;

    QSqlDatabase Database;
    QString Name;
};

class CAdoQueryData : public KV::IObject {
public:
    explicit CAdoQueryData(CAdoConnectionData* connection);
    ~CAdoQueryData() override;

    // Declared first, so that it is released after the query.
    KV::CPtr<CAdoConnectionData> Connection;
    std::unique_ptr<QSqlQuery> Query;
    QSqlRecord Record;
    bool Bof = true;
    bool Eof = true;
    // The statement that counts the rows ("SELECT COUNT(*) FROM" the table),
    // run once when the count is first asked; empty when the driver's own
    // count is all there is.
    QString CountSql;
    int RecordCount = -2; // -2: not known yet
};
