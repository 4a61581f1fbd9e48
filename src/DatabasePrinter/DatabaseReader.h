#pragma once
// Record sources of database printing: a list of column names, then one
// record after another, each one text per column.
//
// Two kinds stand behind IDatabaseReader: CTextDatabaseReader reads a UTF-16
// delimited text file whose first line names the columns, CAdoDatabaseReader
// reads all rows of one database table (CAdoConnection). Each describes its
// source as one text, which the fill profiles store and Open takes back:
// the file's path, or "connectionString:" + connection string + ";table:" +
// table name. A stored source never holds a password or other secret: the
// database reader asks for the password (IDatabaseSourceChooser::AskPassword)
// when the server wants one, and for each secret whose value was dropped
// before it opens.
//
// Both read forward only, one line or row at a time, so the memory a run
// needs does not grow with the source.
//
// The dialogs through which a user chooses a source (the open-file dialog,
// the data-link dialog, the table picker, the password prompt) are those of
// the database-printing dialogs, registered at start-up as an
// IDatabaseSourceChooser; without one, ChooseSource chooses nothing.
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "win/WinTypes.h"

#include <cstdint>

class IDatabaseReader : public virtual KV::IObject {
public:
    // Lets the user choose a source; true with its source text.
    virtual bool ChooseSource(HWND parent, KV::CUnicodeString& source) = 0;
    // Opens the source and reads its column names; failures are raised and
    // leave the reader closed. Opening an open reader is an internal error.
    virtual bool Open(const KV::CUnicodeString& source) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The column names read by Open; empty before.
    virtual const KV::CArray<KV::CUnicodeString>& GetColumns() const = 0;
    // Empties the values and fills them with one text per column; false at
    // the end, with the values empty. Reading a closed reader is an internal
    // error.
    virtual bool ReadNextRecord(KV::CArray<KV::CUnicodeString>& values) = 0;
    // The size of the whole source and how much of it has been read, in the
    // reader's unit (bytes of the file, records of the table).
    virtual std::int64_t GetProgressTotal() = 0;
    virtual std::int64_t GetProgressPosition() = 0;
    // Whether the source is large enough to show a progress dialog.
    virtual bool IsLarge() = 0;
};

// The kinds of record sources, as fill profiles store them.
enum TDatabaseReaderKind {
    DRK_TextFile = 0,
    DRK_Database = 1,
};

// A new closed reader of the kind; another kind is an internal error.
KV::CPtr<IDatabaseReader> CreateDatabaseReader(int kind);

// A type of file the open-file dialog offers.
struct CSourceFileType {
    KV::CUnicodeString Name;      // shown to the user
    KV::CUnicodeString Extension; // without the dot, also the default extension
};

// The dialogs of choosing a source, implemented by the database-printing
// dialogs (tests script them).
class IDatabaseSourceChooser {
public:
    virtual ~IDatabaseSourceChooser() = default;
    // The open-file dialog over the types (the first one selected) in the
    // folder; true with the path of one existing file.
    virtual bool ChooseTextFile(HWND parent, const KV::CUnicodeString& title, const KV::CArray<CSourceFileType>& types,
        const KV::CUnicodeString& folder, KV::CUnicodeString& path) = 0;
    // The data-link dialog; false when the user cancelled. Failures inside
    // it are shown to the user as warnings and count as done with the
    // connection string obtained so far.
    virtual bool BuildConnectionString(HWND parent, KV::CUnicodeString& connectionString) = 0;
    // The table picker over two or more names, the first selected; true with
    // the picked name.
    virtual bool ChooseTable(HWND parent, const KV::CArray<KV::CUnicodeString>& tables, KV::CUnicodeString& table) = 0;
    // Asks for the password of a database that refused to open without one
    // (key empty), or for the value of the secret key that the stored source
    // holds without its value; the connection string comes with its secrets
    // masked. False when cancelled.
    virtual bool AskPassword(const KV::CUnicodeString& maskedConnectionString, const KV::CUnicodeString& key,
        KV::CUnicodeString& password) = 0;
};

// The chooser of the running program (not owned; null: none registered).
void SetDatabaseSourceChooser(IDatabaseSourceChooser* chooser);
IDatabaseSourceChooser* GetDatabaseSourceChooser();
