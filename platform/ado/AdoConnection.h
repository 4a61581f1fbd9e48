#pragma once
// The program's one way into a database, over Qt SQL.
//
// A connection string chooses the driver:
// - "Driver=QSQLITE;Database=<file>": an SQLite file, the embedded default
//   (the file must exist; ":memory:" is a database in memory);
// - "Driver=QPSQL;Host=...;Port=...;Database=...;User=...;Password=...": a
//   PostgreSQL server (Host may be the folder of a unix socket; Server,
//   Dbname, Uid/User ID and Pwd are read as well); other pairs go to the
//   server as connection options;
// - anything else is an ODBC connection string, handed to unixODBC unchanged
//   ("Driver={PostgreSQL Unicode};Servername=...", "DSN=...").
//
// Besides opening, the connection lists the user tables (no views, no system
// tables) and their columns in table order, quotes table names the driver's
// way, and runs statements whose results are CAdoRecordset values
// (AdoRecordset.h). A table is read with OpenTable, which accepts only a name
// the database lists and quotes it, so no table name can change what the
// statement does.
//
// The provider's data types (a table per Qt driver, SQLite and PostgreSQL;
// an ODBC driver's own, from SQLGetTypeInfo) and
// the choices of column types made from them are pure functions over that
// table, usable with any table.
//
// Every failure of the database raises CAdoException (AdoException.h), its
// lines free of passwords; operations that need an open connection raise an
// internal error without one.
#include "AdoRecordset.h"

#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "kv/Time.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class CAdoConnectionData;

// One data type of the provider.
struct CProviderTypeInfo {
    KV::CUnicodeString TypeName;
    int DataType = 0; // TAdoDataType
    int ColumnSize = 0;
    KV::CUnicodeString CreateParams;
    KV::CUnicodeString LiteralPrefix;
    KV::CUnicodeString LiteralSuffix;
    bool AutoUnique = false;
    bool IsLong = false;
};

// What names of one kind may hold; -1 as the length: not reported.
struct CNameRules {
    KV::CUnicodeString InvalidChars;
    KV::CUnicodeString InvalidStartingChars;
    int MaxLength = -1;
};

struct CLiteralInfo {
    KV::CUnicodeString QuotePrefix;
    KV::CUnicodeString QuoteSuffix;
    CNameRules TableNames;
    CNameRules ProcedureNames;
    CNameRules ColumnNames;
    // Back to the cleared state: empty texts, lengths -1.
    void Clear() { *this = CLiteralInfo(); }
};

struct CProcedureParameterInfo {
    KV::CUnicodeString Name;
    KV::CUnicodeString TypeNames; // GetTypeNames of the data type
    int DataType = 0;
    // 1 input, 2 input/output, 3 output, 4 return value.
    int ParameterKind = 0;
};

// The catalogue rowsets OpenSchema knows, by ADO's numbers.
enum TAdoSchema {
    adSchemaColumns = 4,
    adSchemaProcedures = 16,
    adSchemaSchemata = 17,
    adSchemaTables = 20,
    adSchemaProviderTypes = 22,
    adSchemaProcedureParameters = 26,
    adSchemaDBInfoLiterals = 31,
};

enum TAdoLockType {
    adLockReadOnly = 1,
    adLockBatchOptimistic = 4,
};

// One value of a procedure command, for one letter of its letter string:
// W/w a text (a null pointer: NULL), C/c an 8-bit text in the system's
// encoding (null: NULL), I an integer (-1: NULL), i an integer, D/d a
// double, T/t a time (the zero time: NULL), B/b a file name whose bytes go
// as a long binary value (null: NULL). N/n take no value: they are NULL.
class CAdoArgument {
public:
    CAdoArgument(const char16_t* text) : kind(K_Text), pointerNull(text == nullptr), value(nullable(text)) {}
    CAdoArgument(const char* text);
    CAdoArgument(int number) : kind(K_Int), value(number) {}
    CAdoArgument(double number) : kind(K_Double), value(number) {}
    CAdoArgument(const KV::CTime& time);
    // The value bound for the letter; an internal error when the argument
    // is not of the letter's kind.
    QVariant ForLetter(char letter) const;

private:
    enum TKind { K_Text, K_Bytes, K_Int, K_Double, K_Time };
    static QVariant nullable(const char16_t* text);
    TKind kind;
    bool pointerNull = false;
    QVariant value;
    KV::CTime time;
};

// A procedure call ready to run: the procedure as listed and its input
// values in order.
struct CAdoProcedureCommand {
    KV::CUnicodeString Procedure;
    std::vector<QVariant> Values;
};

struct CColumnInfo {
    KV::CUnicodeString Name;
    KV::CUnicodeString TypeNames; // GetTypeNames of the data type
    int DataType = 0;
    bool IsLong = false;
};

// One restriction of a catalogue query: used with its text, or left empty.
struct CSchemaRestriction {
    bool Used = false;
    KV::CUnicodeString Text;
};

// The restrictions of a catalogue query from a pattern of one letter per
// restriction, "w" (use it) or "n" (leave it empty); the pattern ignores case
// and is padded with "n". False, with no restrictions at all, when every
// letter is "n"; otherwise true with one entry per restriction.
bool BuildSchemaRestrictions(const KV::CArray<KV::CUnicodeString>& restrictions, const KV::CUnicodeString& pattern,
    KV::CArray<CSchemaRestriction>& result);
// The pattern for restrictions that are used when not empty: "w" for each
// non-empty text, "n" for each empty one.
KV::CUnicodeString PatternOfNonEmpty(const KV::CArray<KV::CUnicodeString>& restrictions);

// The statements of an SQL text, in order, each without its ending ";":
// a ";" ends a statement outside '...' and "..." (and [...] when brackets
// quote), -- and /* */ comments, PostgreSQL's $tag$...$tag$ and the BEGIN
// ... END (or CASE ... END) of a CREATE statement. Comments before a
// statement and empty statements are dropped. With nestedComments a /* inside
// a block comment opens another that its own */ closes, as PostgreSQL reads
// them (SQLite ends a block comment at its first */).
QStringList SplitSqlStatements(const QString& sql, bool bracketsQuote, bool nestedComments = false);

// Type choices over a provider-type table, scanned in table order; each
// fills found and returns false when nothing fits.
KV::CUnicodeString GetTypeNames(const KV::CArray<CProviderTypeInfo>& types, int dataType);
bool FindProviderType(const KV::CArray<CProviderTypeInfo>& types, const KV::CUnicodeString& name,
    CProviderTypeInfo& found);
KV::CUnicodeString GetIdentityTypeName(const KV::CArray<CProviderTypeInfo>& types);
bool FindTextType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found);
bool FindBinaryType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found);
bool FindNCharType(const KV::CArray<CProviderTypeInfo>& types, int minimumSize, CProviderTypeInfo& found);
bool FindNVarCharType(const KV::CArray<CProviderTypeInfo>& types, int minimumSize, CProviderTypeInfo& found);
bool FindIntegerType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found);
bool FindLongTextType(const KV::CArray<CProviderTypeInfo>& types, CProviderTypeInfo& found);

class CAdoConnection {
public:
    CAdoConnection();
    // Closes the connection.
    virtual ~CAdoConnection();
    CAdoConnection(const CAdoConnection&) = delete;
    CAdoConnection& operator=(const CAdoConnection&) = delete;

    // Opens the database of the connection string (see above), after
    // releasing a connection held before. A driver that is not installed
    // raises "ERR_VM_ADO_DRIVER_NOT_AVAILABLE", a missing SQLite file the file
    // exception, a refused connection a CAdoException whose first line quotes
    // the connection string with its password masked.
    void Open(const KV::CUnicodeString& connectionString);
    // The seconds a later Open waits for the server to connect and log in
    // (30 by default, and for a negative value, which would otherwise wait
    // for good as 0 does): PostgreSQL's connect_timeout (unless the
    // connection string gives its own), ODBC's login and connection
    // timeouts. SQLite opens a local file and has none.
    void SetConnectTimeout(int seconds) { connectTimeout = seconds < 0 ? DefaultConnectTimeout : seconds; }
    int GetConnectTimeout() const { return connectTimeout; }
    static constexpr int DefaultConnectTimeout = 30;
    // Releases the connection (results made from it keep it until they go)
    // and clears the strings and tables.
    void Close();
    bool IsOpen() const;
    // The Qt driver name: QSQLITE, QPSQL or QODBC; empty when closed.
    KV::CUnicodeString GetDriverName() const;

    // The user tables, restricted to a schema and a name when those are not
    // empty. On a database with schemas every table is named
    // "schema.table", those of the default schema too, so that no two tables
    // read alike; SQLite's tables are named by their names alone.
    void GetTables(KV::CArray<KV::CUnicodeString>& tables, const KV::CUnicodeString& schema = KV::CUnicodeString(),
        const KV::CUnicodeString& tableName = KV::CUnicodeString());
    // Without a schema: a table listed by that name or whose own name it is;
    // with one, the table of that schema and own name. Ignoring case.
    bool HasTable(const KV::CUnicodeString& name, const KV::CUnicodeString& schema = KV::CUnicodeString());
    // The columns of a table the database lists, in the table's order.
    void GetColumns(KV::CArray<KV::CUnicodeString>& columns, const KV::CUnicodeString& tableName,
        const KV::CUnicodeString& schema = KV::CUnicodeString());
    void GetColumnInfos(KV::CArray<CColumnInfo>& columns, const KV::CUnicodeString& tableName,
        const KV::CUnicodeString& schema = KV::CUnicodeString());
    // The table name quoted for a statement, with its schema where it has
    // one; only a name GetTables lists (exactly) or the own name of one
    // listed table is accepted (never a table the server's search path
    // would find). Any other raises "ERR_VM_ADO_UNKNOWN_TABLE"; a name that
    // two listed tables answer to (public "a.b" and "b" of schema "a")
    // raises "ERR_VM_ADO_AMBIGUOUS_TABLE" naming both.
    KV::CUnicodeString QuoteTableName(const KV::CUnicodeString& tableName);
    // The schema (empty where the database has none) and own name of a table
    // named as QuoteTableName takes it, or by schema and name when the
    // schema is given; the same errors.
    void ResolveTable(const KV::CUnicodeString& tableName, KV::CUnicodeString& schema, KV::CUnicodeString& name);

    // The procedures (and functions) of the database, restricted to a schema
    // and a name (up to its first ";") when those are not empty; named as
    // tables are ("schema.procedure", "public" included). SQLite has none:
    // the lists are empty. A procedure is named to the other operations as
    // listed, or by its own name when no other procedure has it.
    void GetProcedures(KV::CArray<KV::CUnicodeString>& procedures,
        const KV::CUnicodeString& schema = KV::CUnicodeString(),
        const KV::CUnicodeString& procedureName = KV::CUnicodeString());
    bool HasProcedure(const KV::CUnicodeString& name, const KV::CUnicodeString& schema = KV::CUnicodeString());
    // The names of a procedure's input parameters, in order.
    void GetProcedureInputParameters(KV::CArray<KV::CUnicodeString>& parameters,
        const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema = KV::CUnicodeString());
    void GetProcedureParameterInfos(KV::CArray<CProcedureParameterInfo>& parameters,
        const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema = KV::CUnicodeString());
    // The schemas, each once; SQLite has none.
    void GetSchemas(KV::CArray<KV::CUnicodeString>& schemas);
    bool HasSchema(const KV::CUnicodeString& name);
    // A catalogue rowset (TAdoSchema) as a scrollable result, with the
    // columns of ADO's rowset of that number; another number raises
    // "ERR_VM_ADO_UNKNOWN_SCHEMA_ROWSET".
    CAdoRecordset OpenSchema(int schema);

    void GetQuoteChars(KV::CUnicodeString& prefix, KV::CUnicodeString& suffix) const;
    CLiteralInfo GetLiterals() const { return literals; }
    bool GetSchemaSeparator(KV::CUnicodeString& separator) const;
    const KV::CArray<CProviderTypeInfo>& GetProviderTypes() const { return providerTypes; }
    KV::CUnicodeString GetTypeNames(int dataType) const { return ::GetTypeNames(providerTypes, dataType); }
    bool FindProviderType(const KV::CUnicodeString& name, CProviderTypeInfo& found) const
    {
        return ::FindProviderType(providerTypes, name, found);
    }
    KV::CUnicodeString GetIdentityTypeName() const { return ::GetIdentityTypeName(providerTypes); }

    // Runs a statement (not empty) and gives its result, scrollable and
    // positioned on the first row. A text of several statements runs them
    // one by one, each its own call to the database (a statement is never
    // joined to the next one's text); NextRecordset gives their results in
    // order. Statements end at a ";" outside quotes, comments, PostgreSQL's
    // dollar quotes and the BEGIN ... END of a CREATE statement.
    CAdoRecordset Execute(const KV::CUnicodeString& sql);
    // Runs a statement whose "?" placeholders take the bytes of the files,
    // in order (an empty name gives NULL).
    CAdoRecordset ExecuteWithFiles(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>& files);
    // All rows of one table ("SELECT * FROM" the quoted name); the name is
    // checked as by QuoteTableName. Read-only: forward-only, with its row
    // count from "SELECT COUNT(*)" on the same name. adLockBatchOptimistic:
    // scrollable and updatable (AdoRecordset.h).
    CAdoRecordset OpenTable(const KV::CUnicodeString& tableName, int lockType = adLockReadOnly);
    // The same for the table of a schema and own name (an empty schema: the
    // name as above).
    CAdoRecordset OpenTable(const KV::CUnicodeString& tableName, const KV::CUnicodeString& schema,
        int lockType = adLockReadOnly);

    // Procedure commands: the letters (one per value, see CAdoArgument) and
    // the values in order. A procedure GetProcedures does not list raises
    // "ERR_VM_ADO_UNKNOWN_PROCEDURE", a name two procedures answer to
    // "ERR_VM_ADO_AMBIGUOUS_PROCEDURE"; the name is quoted with its schema,
    // as tables are, and the values are bound parameters.
    CAdoProcedureCommand CreateProcedureCommand(const KV::CUnicodeString& procedure, const char* letters,
        const std::vector<CAdoArgument>& arguments);
    CAdoRecordset OpenProcedure(const KV::CUnicodeString& procedure, int lockType, const char* letters,
        const std::vector<CAdoArgument>& arguments);
    // A scrollable read-only result.
    CAdoRecordset ExecuteProcedure(const KV::CUnicodeString& procedure, const char* letters,
        const std::vector<CAdoArgument>& arguments);
    CAdoRecordset ExecuteProcedureQuery(const KV::CUnicodeString& procedure, const char* letters,
        const std::vector<CAdoArgument>& arguments);
    // Updatable when every column comes from one table the database lists.
    CAdoRecordset ExecuteProcedureForUpdate(const KV::CUnicodeString& procedure, const char* letters,
        const std::vector<CAdoArgument>& arguments);

protected:
    // Called by Open once the database is open: loads the provider types and
    // the literals. An internal error when the connection is not open.
    virtual void OnOpened();
    // Called at the start of every catalogue query and statement.
    virtual void OnBeforeQuery();

private:
    // A table as the catalogue lists it: its schema (empty where the
    // database has none), its own name, and the name GetTables gives.
    struct CListedTable {
        QString Schema;
        QString Name;
        QString Listed;
    };
    void listTables(std::vector<CListedTable>& tables);
    // The quoted name of a listed table, named by its schema and name or,
    // without a schema, as GetTables lists it; "ERR_VM_ADO_UNKNOWN_TABLE"
    // for any other.
    KV::CUnicodeString quoteListedTable(const KV::CUnicodeString& schema, const KV::CUnicodeString& tableName);
    const CListedTable& findListedTable(const std::vector<CListedTable>& tables, const KV::CUnicodeString& schema,
        const KV::CUnicodeString& tableName) const;
    KV::CUnicodeString quoteTable(const CListedTable& table) const;
    struct CListedProcedure {
        QString Schema;
        QString Name;
        QString Listed;
        // A PostgreSQL procedure (CALL) rather than a function (SELECT).
        bool IsProcedure = false;
    };
    void listProcedures(std::vector<CListedProcedure>& procedures);
    // The listed procedure named by its schema and own name or, without a
    // schema, as GetProcedures lists it or by its own name; null when none
    // is. A name that two procedures answer to raises
    // "ERR_VM_ADO_AMBIGUOUS_PROCEDURE" naming both.
    const CListedProcedure* findListedProcedure(const std::vector<CListedProcedure>& procedures,
        const KV::CUnicodeString& schema, const KV::CUnicodeString& procedureName) const;
    // The rows of a catalogue rowset: its column names and values, flat.
    struct CCatalogue {
        QStringList Columns;
        std::vector<QVariant> Values;
    };
    CCatalogue catalogue(int schema);
    void listParameters(const KV::CUnicodeString& procedureName, const KV::CUnicodeString& schema,
        KV::CArray<CProcedureParameterInfo>& parameters);
    CAdoRecordset runStatement(const QString& sql, const std::vector<QVariant>* values, bool scrollable);
    void makeUpdatable(CAdoQueryData& data, const QString& schema, const QString& table);
    void requireConnection() const;
    void loadProviderTypes();
    void loadLiterals();
    CAdoRecordset run(const KV::CUnicodeString& sql, const KV::CArray<KV::CUnicodeString>* files,
        const QString& countSql, bool scrollable);
    KV::CUnicodeString quoteIdentifier(const KV::CUnicodeString& name) const;

    KV::CPtr<CAdoConnectionData> connection;
    KV::CUnicodeString connectionString;
    KV::CArray<CProviderTypeInfo> providerTypes;
    CLiteralInfo literals;
    KV::CUnicodeString schemaSeparator;
    int connectTimeout = DefaultConnectTimeout;
};
