#pragma once
// Values of the database layer: reading a field's value as an integer,
// double, boolean, text or time; times as automation dates (days since
// 1899-12-30 00:00, the form dates travel in between the program and its
// databases); and the streaming of long values (files and long texts) into
// statement parameters, a piece at a time.
//
// A value that cannot be converted raises "ERR_VM_ADO_VALUE_NOT_CONVERTIBLE"
// with the value's text. The readers take non-null values: callers test for
// NULL first (CAdoRecordset does).
#include "kv/Array.h"
#include "kv/String.h"
#include "kv/Time.h"

#include <QVariant>

class QSqlQuery;

// ADO's data type codes, the program's names for a column's kind.
enum TAdoDataType {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// The ADO type code of a Qt value type (adVariant for a type without one).
int AdoTypeFromMetaType(int metaTypeId);

int VariantToInt(const QVariant& value);
double VariantToDouble(const QVariant& value);
// Numbers are true when not 0; texts "true"/"false", "yes"/"no", "t"/"f" and
// numbers in text are read too.
bool VariantToBool(const QVariant& value);
// Booleans as "-1" (true) and "0" (false), as automation converts them;
// numbers in decimal, doubles with up to 15 significant digits and never an
// exponent (0.00005, 1000000000000000), dates in ISO
// form ("2024-03-01", "2024-03-01 13:45:00"), bytes in upper-case hexadecimal.
KV::CUnicodeString VariantToString(const QVariant& value);
KV::CTime VariantToTime(const QVariant& value);

// The time the foundation's zero time stands for: no time at all. Written as NULL.
inline bool IsZeroTime(const KV::CTime& time)
{
    return time == KV::CTime();
}
// The automation date of a time: whole days since 1899-12-30, the time of day
// as the fraction; fractions of a second are dropped. Before 1899-12-30 the
// whole days are negative and the fraction still counts forward from the
// start of the day, so 1899-12-29 06:00 is -1.25.
double TimeToAutomationDate(const KV::CTime& time);
KV::CTime AutomationDateToTime(double date);
// The zero time gives a NULL value, any other time a date-time value.
QVariant TimeToVariant(const KV::CTime& time);

// "1/2/3/" for 1, 2, 3; back: the numbers of the pieces that end with "/".
KV::CUnicodeString IntegersToText(const KV::CArray<int>& values);
KV::CArray<int> TextToIntegers(const KV::CUnicodeString& text);

// A long value's target, written in pieces.
class IBinaryObjectWrapper {
public:
    virtual ~IBinaryObjectWrapper() = default;
    // The declared size of the whole value.
    virtual void SetSize(int size) = 0;
    // The whole value at once (NULL included).
    virtual void SetValue(const QVariant& value) = 0;
    // The ADO data type of the value.
    virtual void SetType(int type) = 0;
    // Appends one piece (bytes or text).
    virtual void AppendChunk(const QVariant& chunk) = 0;
};

// The bytes of a file in pieces of 8,192 bytes as adLongVarBinary; without a
// file (null) a NULL value of size 1. A missing or unreadable file raises the
// foundation's file exception.
void WriteFileToBinary(const KV::CUnicodeString* fileName, IBinaryObjectWrapper& wrapper);
// A text in pieces of 64 characters as adLongVarWChar; an empty text as NULL.
void WriteTextToLongText(IBinaryObjectWrapper& wrapper, const KV::CUnicodeString& text);

// A positional parameter of a prepared statement, filled by the streaming
// above. The value gathered is bound when the wrapper is finished.
class CBinaryParameterWrapper : public IBinaryObjectWrapper {
public:
    // The query must outlive the wrapper; position counts from 0.
    CBinaryParameterWrapper(QSqlQuery* query, int position);
    void SetSize(int size) override { declaredSize = size; }
    void SetValue(const QVariant& value) override;
    void SetType(int type) override { dataType = type; }
    void AppendChunk(const QVariant& chunk) override;
    // Binds the gathered value to the parameter.
    void Finish();
    int GetSize() const { return declaredSize; }
    int GetType() const { return dataType; }

private:
    QSqlQuery* query;
    int position;
    int declaredSize = 0;
    int dataType = adEmpty;
    QVariant value;
    QByteArray bytes;
    QString text;
    bool chunked = false;
};

// Binds a file's bytes (or NULL without a file) or a long text to a parameter.
void BindFileToParameter(QSqlQuery& query, int position, const KV::CUnicodeString* fileName);
void BindTextToParameter(QSqlQuery& query, int position, const KV::CUnicodeString& text);
