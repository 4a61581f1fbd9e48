#include "AdoDatabaseReader.h"

#include "ado/AdoException.h"
#include "ado/AdoValues.h"
#include "ado/ConnectionString.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

#include <string_view>

namespace {

const KV::CError ErrWrongSourceFormat("ERR_VM_WRONG_ADO_DATABASE_CONNECTION_STRING_FORMAT");
const KV::CError ErrDatabaseHasNoTables("ERR_VM_ADO_DATABASE_HAS_NO_TABLES");

const char16_t SourcePrefix[] = u"connectionString:";
const char16_t TableSeparator[] = u";table:";
const char16_t SchemaSeparator[] = u";schema:";

char16_t asciiLower(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
}

// Where the marker stands in the text from position from, ignoring ASCII
// case; -1 when it does not. Compared unit by unit on the text itself: a
// lowercased copy can have another length (a dotted capital I lowercases to
// two units), and positions found in it would cut the text at the wrong
// place.
int findMarker(const KV::CUnicodeString& text, std::u16string_view marker, int from = 0)
{
    const int size = static_cast<int>(marker.size());
    for (int at = from; at + size <= text.Length(); ++at) {
        int k = 0;
        while (k < size && asciiLower(text[at + k]) == asciiLower(marker[static_cast<std::size_t>(k)])) {
            ++k;
        }
        if (k == size) {
            return at;
        }
    }
    return -1;
}

// The last place of the marker in the text, from position from; -1 when none.
int findLastMarker(const KV::CUnicodeString& text, std::u16string_view marker, int from = 0)
{
    int last = -1;
    for (int found = findMarker(text, marker, from); found >= 0; found = findMarker(text, marker, found + 1)) {
        last = found;
    }
    return last;
}

// The seconds a connection waits for its server to answer: the setting
// "ConnectTimeout" under "Database" (0 waits for good).
int connectTimeoutSetting()
{
    return KV::CSetup<int>(u"Database", u"ConnectTimeout", CAdoConnection::DefaultConnectTimeout).Get();
}

} // namespace

CAdoDatabaseReader::CAdoDatabaseReader() = default;

CAdoDatabaseReader::~CAdoDatabaseReader()
{
    Close();
}

bool CAdoDatabaseReader::ParseSource(const KV::CUnicodeString& source, KV::CUnicodeString& connectionString,
    KV::CUnicodeString& schema, KV::CUnicodeString& table)
{
    // The markers are found on the source itself, their ASCII letters in any
    // case: every position below is one of the source's own.
    const std::u16string_view prefix(SourcePrefix);
    if (findMarker(source, prefix) != 0) {
        return false;
    }
    const int prefixLength = static_cast<int>(prefix.size());
    // The last ";table:": a connection string may hold that text, a table
    // name taken from the database's own list is far less likely to.
    const std::u16string_view separator(TableSeparator);
    const int at = findLastMarker(source, separator, prefixLength);
    const int separatorLength = static_cast<int>(separator.size());
    if (at < 0 || at + separatorLength >= source.Length()) {
        return false;
    }
    connectionString = source.Mid(prefixLength, at - prefixLength);
    table = source.Mid(at + separatorLength);
    schema.Empty();
    // The schema stands right before the table, after the last ";schema:".
    const std::u16string_view schemaSeparator(SchemaSeparator);
    const int schemaAt = findLastMarker(connectionString, schemaSeparator);
    if (schemaAt >= 0) {
        schema = connectionString.Mid(schemaAt + static_cast<int>(schemaSeparator.size()));
        connectionString = connectionString.Left(schemaAt);
        if (schema.IsEmpty()) {
            return false;
        }
    }
    return true;
}

KV::CUnicodeString CAdoDatabaseReader::MakeSource(const KV::CUnicodeString& connectionString,
    const KV::CUnicodeString& schema, const KV::CUnicodeString& table)
{
    KV::CUnicodeString source = KV::CUnicodeString(SourcePrefix) + StripPassword(connectionString);
    if (!schema.IsEmpty()) {
        source += KV::CUnicodeString(SchemaSeparator) + schema;
    }
    return source + KV::CUnicodeString(TableSeparator) + table;
}

bool CAdoDatabaseReader::ChooseSource(HWND parent, KV::CUnicodeString& source)
{
    IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
    if (chooser == nullptr) {
        return false;
    }
    KV::CUnicodeString connectionString;
    if (!chooser->BuildConnectionString(parent, connectionString)) {
        return false;
    }
    KV_ASSERT(!connection.IsOpen());
    connection.SetConnectTimeout(connectTimeoutSetting());
    connection.Open(connectionString);
    KV::CArray<KV::CUnicodeString> tables;
    connection.GetTables(tables);
    KV::CUnicodeString table;
    if (tables.Size() == 1) {
        table = tables[0];
    } else if (tables.Size() > 1 && !chooser->ChooseTable(parent, tables, table)) {
        connection.Close();
        return false;
    }
    if (table.IsEmpty()) {
        connection.Close();
        KV::GenerateCheck(ErrDatabaseHasNoTables);
    }
    // The schema and the table's own name are kept apart.
    KV::CUnicodeString schema;
    KV::CUnicodeString name;
    try {
        connection.ResolveTable(table, schema, name);
    } catch (...) {
        connection.Close();
        throw;
    }
    connection.Close();
    // The password the user gave the data-link dialog is not kept: the fill
    // profile stores this text, and opening asks for the password again.
    source = MakeSource(connectionString, schema, name);
    return true;
}

void CAdoDatabaseReader::openConnection(const KV::CUnicodeString& storedConnectionString)
{
    // A secret the stored source keeps without its value is asked for before
    // the connection is made, as the login password is when the server
    // wants one; a question cancelled leaves it empty, and the driver says
    // what that gives.
    KV::CUnicodeString connectionString = storedConnectionString;
    for (const KV::CUnicodeString& key : GetDroppedSecretKeys(storedConnectionString)) {
        IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
        KV::CUnicodeString value;
        if (chooser != nullptr && chooser->AskPassword(MaskPassword(storedConnectionString), key, value)) {
            connectionString = WithSecret(connectionString, key, value);
        }
    }
    connection.SetConnectTimeout(connectTimeoutSetting());
    try {
        connection.Open(connectionString);
    } catch (const CAdoException&) {
        IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
        KV::CUnicodeString password;
        if (HasPassword(connectionString) || chooser == nullptr ||
            !chooser->AskPassword(MaskPassword(connectionString), KV::CUnicodeString(), password)) {
            connection.Close();
            throw;
        }
        connection.Open(WithPassword(connectionString, password));
    }
}

bool CAdoDatabaseReader::Open(const KV::CUnicodeString& source)
{
    KV_ASSERT(!connection.IsOpen());
    KV::CUnicodeString connectionString;
    KV::CUnicodeString schema;
    KV::CUnicodeString table;
    if (!ParseSource(source, connectionString, schema, table)) {
        KV::GenerateCheck(ErrWrongSourceFormat, MaskPassword(source));
    }
    columns.DeleteAll();
    fieldIndexes.DeleteAll();
    booleanFields.DeleteAll();
    result = CAdoRecordset();
    recordsRead = 0;
    try {
        openConnection(connectionString);
        // Found once among the listed tables, then named by schema and name.
        KV::CUnicodeString name;
        connection.ResolveTable(table, schema, name);
        connection.GetColumns(columns, name, schema);
        result = connection.OpenTable(name, schema);
        // The columns and their types are looked up once, not for every record.
        for (const KV::CUnicodeString& column : columns) {
            fieldIndexes.Add(result.GetFieldIndex(column));
            booleanFields.Add(result.GetType(fieldIndexes.Last()) == adBoolean);
        }
    } catch (...) {
        result = CAdoRecordset();
        columns.DeleteAll();
        fieldIndexes.DeleteAll();
        booleanFields.DeleteAll();
        connection.Close();
        throw;
    }
    return true;
}

void CAdoDatabaseReader::Close()
{
    if (connection.IsOpen()) {
        connection.Close();
    }
}

bool CAdoDatabaseReader::ReadNextRecord(KV::CArray<KV::CUnicodeString>& values)
{
    values.DeleteAll();
    KV_ASSERT(connection.IsOpen());
    if (result.IsEOF()) {
        return false;
    }
    for (int i = 0; i < fieldIndexes.Size(); ++i) {
        const int field = fieldIndexes[i];
        if (!booleanFields[i]) {
            values.Add(result.GetString(field));
        } else if (result.IsNull(field)) {
            // NULL is no answer: an empty text, not "Yes".
            values.Add(KV::CUnicodeString());
        } else {
            values.Add(KV::CUnicodeString(result.GetString(field) == KV::CUnicodeString(u"0") ? u"No" : u"Yes"));
        }
    }
    result.MoveNext();
    ++recordsRead;
    return true;
}

std::int64_t CAdoDatabaseReader::GetProgressTotal()
{
    return result.IsNull() ? 0 : result.GetRecordCount();
}
