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
#include <vector>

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
    // The ADO type of each field, decided once when the statement ran.
    std::vector<int> FieldTypes;
    bool Bof = true;
    bool Eof = true;
    // The rows of a table, counted before they were read; -1 otherwise.
    int RecordCount = -1;
};
