#pragma once
// The result of a statement: a small value that shares one cursor among its
// copies and keeps its connection alive.
//
// A result is scrollable or forward-only. A scrollable one (statements,
// procedures, catalogue rowsets, tables opened for update) keeps the values
// of the rows read so far, flat, and moves in any direction: MoveFirst,
// MoveLast, MovePrevious, SetBookmark, Find. A forward-only one (a table
// opened read-only, as database printing reads it) holds the current row and
// nothing more, so reading a table of a million rows costs the memory of one
// row; it only moves on. IsEOF is true after the last row, IsBOF before the
// first. A field is named by its name (ignoring case, as the database does)
// or its index from 0.
//
// A result of a table opened for update takes values (SetInt, SetString,
// SetTime, SetNull) into its current row at once; UpdateBatch sends the
// changed rows to the database as UPDATE statements whose values are bound
// parameters, each row named by its primary key (or by all its old values
// when the table has none) and refused unless exactly that row changed.
//
// Failures of the database raise CAdoException; misuse (MoveNext at the end,
// moving back on a forward-only result, a result that holds no rows) is an
// internal error; a field name the result lacks raises
// "ERR_VM_ADO_FIELD_NOT_FOUND", a setter on a read-only result
// "ERR_VM_ADO_READ_ONLY_RESULT".
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "kv/Time.h"

#include <QVariant>

class CAdoQueryData;

// A field named by its name or its index.
class CFieldKey {
public:
    CFieldKey(const KV::CUnicodeString& name) : name(name) {}
    CFieldKey(const char16_t* name) : name(name) {}
    CFieldKey(int index) : index(index) {}
    bool IsIndex() const { return index >= 0; }
    int GetIndex() const { return index; }
    const KV::CUnicodeString& GetName() const { return name; }

private:
    KV::CUnicodeString name;
    int index = -1;
};

class CAdoRecordset {
public:
    // No result (IsNull).
    CAdoRecordset();
    explicit CAdoRecordset(CAdoQueryData* data);
    CAdoRecordset(const CAdoRecordset& other);
    CAdoRecordset& operator=(const CAdoRecordset& other);
    // Releases the cursor before the connection.
    ~CAdoRecordset();

    bool IsNull() const { return data.IsNull(); }
    // The shared state, for the layer's own use (AdoPrivate.h).
    CAdoQueryData* Data() const { return data.Ptr(); }
    // Whether the statement gave rows (a SELECT), as opposed to a change.
    bool IsOpen() const;
    bool IsEOF() const;
    // True before the first row: only on a result without rows.
    bool IsBOF() const;
    bool IsEmpty() const { return IsBOF() && IsEOF(); }
    void MoveNext();
    // Scrollable results only. MoveFirst and MoveLast on a result without
    // rows leave it at BOF and EOF; MovePrevious on the first row goes to BOF.
    void MoveFirst();
    void MoveLast();
    void MovePrevious();
    bool IsScrollable() const;
    // Goes to the row of a bookmark: the row's number from 1, as client
    // cursors number them. Another value raises "ERR_VM_ADO_BAD_BOOKMARK".
    void SetBookmark(const QVariant& bookmark);

    int GetFieldCount() const;
    void GetFieldNames(KV::CArray<KV::CUnicodeString>& names) const;
    // Whether a field has exactly this name (case-sensitive).
    bool HasField(const KV::CUnicodeString& name) const;
    // The index of a field; raises "ERR_VM_ADO_FIELD_NOT_FOUND" for a name the
    // result lacks and an internal error for an index out of range.
    int GetFieldIndex(const CFieldKey& key) const;
    // The field's ADO data type code (TAdoDataType). A column declared
    // BOOLEAN (or BOOL) is adBoolean also where the database stores numbers.
    int GetType(const CFieldKey& key) const;
    // adInteger gives 0, adVarWChar and adLongVarWChar 1, anything else 2.
    int GetFieldKind(const KV::CUnicodeString& name) const;

    // The current row's value; a null QVariant for NULL.
    QVariant GetValue(const CFieldKey& key) const;
    bool IsNull(const CFieldKey& key) const;
    // NULL reads as 0, -1, 0.0, false and the empty text respectively.
    int GetInt(const CFieldKey& key) const;
    int GetIntOrMinusOne(const CFieldKey& key) const;
    double GetDouble(const CFieldKey& key) const;
    bool GetBool(const CFieldKey& key) const;
    // The value as text (AdoValues.h); a boolean field gives "-1" or "0".
    KV::CUnicodeString GetString(const CFieldKey& key) const;
    KV::CUnicodeString GetStringOrEmpty(const CFieldKey& key) const;
    // A NULL value cannot be read as a time and raises.
    KV::CTime GetTime(const CFieldKey& key) const;

    // Whether the database fills the field's value itself (an identity,
    // serial or AUTOINCREMENT column); false when the driver does not say.
    bool IsAutoIncrement(const KV::CUnicodeString& name) const;

    // Values of the current row of an updatable result. SetInt with -1 and
    // SetTime with the zero time write NULL.
    void SetInt(const KV::CUnicodeString& name, int value);
    void SetString(const KV::CUnicodeString& name, const KV::CUnicodeString& value);
    void SetTime(const KV::CUnicodeString& name, const KV::CTime& time);
    void SetNull(const KV::CUnicodeString& name);
    // Sends every changed row; a row that is no longer there as it was read
    // raises "ERR_VM_ADO_ROW_NOT_UPDATED" and nothing of that call stays.
    void UpdateBatch();

    // 0 at the end (or on a result without rows), else the number of rows of
    // the whole result: counted before a table's rows were read, all rows of
    // a scrollable result, else as the driver knows it, -1 when it does not.
    int GetRecordCount() const;

    // Searches from the row after the current one for the first row that
    // meets the criteria "<field> <operator> <value>": the operators =, <>,
    // <, >, <=, >= and LIKE (with * or % for any text, texts ignoring case);
    // the value a number, a text in apostrophes ('' for one) or NULL. True on
    // the row found; false back on the first row (at once on a result at
    // BOF or EOF). A field the result lacks raises
    // "ERR_VM_ADO_FIELD_NOT_FOUND", criteria of another form
    // "ERR_VM_ADO_BAD_CRITERIA".
    bool Find(const KV::CUnicodeString& criteria);
    // From the current row on: true on the first row whose field reads as
    // the integer; false at EOF.
    bool FindInt(const KV::CUnicodeString& name, int value);

    // The result of the next statement of the same text; a null result
    // (IsNull) after the last.
    CAdoRecordset NextRecordset();
    void SkipAllRecordsets();
    // Up to rowCount rows from the current one, each value as GetString gives
    // it (NULL as the empty text) followed by the column delimiter except
    // the last, each row followed by the row delimiter; the cursor ends
    // after them.
    void GetRowsAsString(int rowCount, const KV::CUnicodeString& columnDelimiter,
        const KV::CUnicodeString& rowDelimiter, KV::CUnicodeString& rows);
    // The rows of this result and of every following result, in order.
    void GetAllRowsAsString(const KV::CUnicodeString& columnDelimiter, const KV::CUnicodeString& rowDelimiter,
        KV::CUnicodeString& rows);
    // Writes the bytes of a long field of the current row to the file,
    // through a temporary file that replaces it once complete. A field that
    // is not long is an internal error; a file that cannot be written raises
    // the foundation's file exception.
    void SaveBlobToFile(const CFieldKey& key, const KV::CUnicodeString& fileName) const;

private:
    CAdoQueryData& checked() const;
    CAdoQueryData& scrollable() const;
    // The current row's value as kept (scrollable) or read (forward-only).
    const QVariant& currentValue(int index) const;
    void setValue(const KV::CUnicodeString& name, const QVariant& value);
    KV::CPtr<CAdoQueryData> data;
};
