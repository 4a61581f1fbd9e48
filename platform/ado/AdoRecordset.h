#pragma once
// The result of a statement: a small value that shares one forward-only
// cursor among its copies and keeps its connection alive.
//
// Rows are read forward only and once: the result holds the current row and
// nothing more, so reading a table of a million rows costs the memory of one
// row. IsEOF is true after the last row; MoveNext steps on. A field is named
// by its name (ignoring case, as the database does) or its index from 0.
//
// Failures of the database raise CAdoException; misuse (MoveNext at the end,
// a result that holds no rows) is an internal error; a field name the result
// lacks raises "ERR_VM_ADO_FIELD_NOT_FOUND".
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
    // Whether the statement gave rows (a SELECT), as opposed to a change.
    bool IsOpen() const;
    bool IsEOF() const;
    // True before the first row: only on a result without rows.
    bool IsBOF() const;
    bool IsEmpty() const { return IsBOF() && IsEOF(); }
    void MoveNext();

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

    // 0 at the end (or on a result without rows), else the number of rows of
    // the whole result: counted before a table's rows were read, else as the
    // driver knows it, -1 when it does not.
    int GetRecordCount() const;

private:
    CAdoQueryData& checked() const;
    KV::CPtr<CAdoQueryData> data;
};
