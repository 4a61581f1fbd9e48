#pragma once
// A record source over one table of a database: its columns in table order,
// then its rows, read forward only. Values are texts as the database layer
// gives them; booleans read "Yes" and "No", and NULL an empty text.
//
// The source text is "connectionString:" + connection string + ";table:" +
// table name, the prefixes in any letter case; it is split at the last
// ";table:", so a connection string may hold that text. A table of a database
// with schemas has its schema apart, ";schema:" + schema before ";table:",
// so that a name never reads as another table's. The table must be one the
// database lists; its name is quoted the database's way, with its schema. A
// source without a schema (stored before schemas were kept) names the table
// as listed or by its own name, found among the listed tables once when it
// opens; a name that two tables answer to is refused, naming both.
//
// A server that does not answer is given up after the setting
// "ConnectTimeout" under "Database" (seconds, 30 by default; 0 waits for good).
#include "DatabaseReader.h"

#include "ado/AdoConnection.h"

class CAdoDatabaseReader : public IDatabaseReader {
public:
    CAdoDatabaseReader();
    ~CAdoDatabaseReader() override;

    // The data-link dialog, then the table (the picker when the database has
    // more than one). The source keeps no password. A database without
    // tables raises "ERR_VM_ADO_DATABASE_HAS_NO_TABLES".
    bool ChooseSource(HWND parent, KV::CUnicodeString& source) override;
    // A source text of another form raises
    // "ERR_VM_WRONG_ADO_DATABASE_CONNECTION_STRING_FORMAT" (the text, password
    // masked, as parameter). A database that refuses a connection string
    // without password is asked again with the password the user gives.
    bool Open(const KV::CUnicodeString& source) override;
    void Close() override;
    bool IsOpen() const override { return connection.IsOpen(); }
    const KV::CArray<KV::CUnicodeString>& GetColumns() const override { return columns; }
    bool ReadNextRecord(KV::CArray<KV::CUnicodeString>& values) override;
    // Records of the table (0 at its end), records read.
    std::int64_t GetProgressTotal() override;
    std::int64_t GetProgressPosition() override { return recordsRead; }
    // More than 2 records.
    bool IsLarge() override { return GetProgressTotal() > 2; }

    // Splits a source text; false when it is not of the form above. The
    // schema is empty when the source gives none.
    static bool ParseSource(const KV::CUnicodeString& source, KV::CUnicodeString& connectionString,
        KV::CUnicodeString& schema, KV::CUnicodeString& table);
    // The source text of a connection string (its password taken out), a
    // table's schema (may be empty) and its own name.
    static KV::CUnicodeString MakeSource(const KV::CUnicodeString& connectionString, const KV::CUnicodeString& schema,
        const KV::CUnicodeString& table);

private:
    void openConnection(const KV::CUnicodeString& connectionString);

    CAdoConnection connection;
    CAdoRecordset result;
    KV::CArray<KV::CUnicodeString> columns;
    KV::CArray<int> fieldIndexes; // the result's field of each column
    KV::CArray<bool> booleanFields; // whether each column is a boolean one
    int recordsRead = 0;
};
