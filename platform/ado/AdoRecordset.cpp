#include "AdoRecordset.h"

#include "AdoException.h"
#include "AdoPrivate.h"
#include "AdoValues.h"

#include "kv/Errors.h"

#include <QSqlError>
#include <QSqlField>

namespace {

const KV::CError ErrFieldNotFound("ERR_VM_ADO_FIELD_NOT_FOUND");

} // namespace

CAdoRecordset::CAdoRecordset() = default;

CAdoRecordset::CAdoRecordset(CAdoQueryData* data) : data(data) {}

CAdoRecordset::CAdoRecordset(const CAdoRecordset& other) = default;

CAdoRecordset& CAdoRecordset::operator=(const CAdoRecordset& other) = default;

CAdoRecordset::~CAdoRecordset()
{
    data.Release();
}

CAdoQueryData& CAdoRecordset::checked() const
{
    KV_ASSERT(!data.IsNull());
    return *data;
}

bool CAdoRecordset::IsOpen() const
{
    return checked().Query->isSelect();
}

bool CAdoRecordset::IsEOF() const
{
    return checked().Eof;
}

bool CAdoRecordset::IsBOF() const
{
    return checked().Bof;
}

void CAdoRecordset::MoveNext()
{
    CAdoQueryData& result = checked();
    KV_ASSERT(!result.Eof);
    if (!result.Query->next()) {
        if (result.Query->lastError().isValid()) {
            ThrowAdoException(result.Query->lastError());
        }
        result.Eof = true;
    }
}

int CAdoRecordset::GetFieldCount() const
{
    return checked().Record.count();
}

void CAdoRecordset::GetFieldNames(KV::CArray<KV::CUnicodeString>& names) const
{
    names.DeleteAll();
    const QSqlRecord& record = checked().Record;
    for (int i = 0; i < record.count(); ++i) {
        names.Add(KV::CUnicodeString::FromQString(record.fieldName(i)));
    }
}

bool CAdoRecordset::HasField(const KV::CUnicodeString& name) const
{
    const QSqlRecord& record = checked().Record;
    const QString wanted = name.ToQString();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i) == wanted) {
            return true;
        }
    }
    return false;
}

int CAdoRecordset::GetFieldIndex(const CFieldKey& key) const
{
    const QSqlRecord& record = checked().Record;
    if (key.IsIndex()) {
        KV_ASSERT(key.GetIndex() < record.count());
        return key.GetIndex();
    }
    const int index = record.indexOf(key.GetName().ToQString());
    if (index < 0) {
        KV::GenerateCheck(ErrFieldNotFound, key.GetName());
    }
    return index;
}

int CAdoRecordset::GetType(const CFieldKey& key) const
{
    return checked().FieldTypes[static_cast<std::size_t>(GetFieldIndex(key))];
}

int CAdoRecordset::GetFieldKind(const KV::CUnicodeString& name) const
{
    const int type = GetType(name);
    if (type == adInteger) {
        return 0;
    }
    return type == adVarWChar || type == adLongVarWChar ? 1 : 2;
}

QVariant CAdoRecordset::GetValue(const CFieldKey& key) const
{
    const int index = GetFieldIndex(key);
    CAdoQueryData& result = checked();
    KV_ASSERT(!result.Eof);
    return result.Query->value(index);
}

bool CAdoRecordset::IsNull(const CFieldKey& key) const
{
    return GetValue(key).isNull();
}

int CAdoRecordset::GetInt(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? 0 : VariantToInt(value);
}

int CAdoRecordset::GetIntOrMinusOne(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? -1 : VariantToInt(value);
}

double CAdoRecordset::GetDouble(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? 0.0 : VariantToDouble(value);
}

bool CAdoRecordset::GetBool(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    return value.isNull() ? false : VariantToBool(value);
}

KV::CUnicodeString CAdoRecordset::GetString(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    if (value.isNull()) {
        return KV::CUnicodeString();
    }
    if (GetType(key) == adBoolean && value.typeId() != QMetaType::Bool) {
        return VariantToString(QVariant(VariantToBool(value)));
    }
    return VariantToString(value);
}

KV::CUnicodeString CAdoRecordset::GetStringOrEmpty(const CFieldKey& key) const
{
    return GetString(key);
}

KV::CTime CAdoRecordset::GetTime(const CFieldKey& key) const
{
    const QVariant value = GetValue(key);
    if (value.isNull()) {
        // Automation cannot convert NULL to a date either.
        KV::GenerateCheck(KV::CError("ERR_VM_ADO_VALUE_NOT_CONVERTIBLE"), KV::CUnicodeString());
    }
    return VariantToTime(value);
}

int CAdoRecordset::GetRecordCount() const
{
    CAdoQueryData& result = checked();
    if (result.Eof || result.Bof) {
        return 0;
    }
    // A table's count was taken before its rows were asked for (a server
    // that streams rows takes no other statement until they are all read).
    return result.RecordCount >= 0 ? result.RecordCount : result.Query->size();
}
