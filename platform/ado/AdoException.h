#pragma once
// The error of the database layer: one line per error the database driver
// reported, each mapped to the program's own wording where the message
// catalogue has one, so that the user reads "the customer still has orders"
// instead of a constraint name.
//
// The mapping is pure (native error number and description in, one line
// out) and follows the error numbers of Microsoft SQL Server, which the
// program's databases were designed for: 547 a statement conflicted with a
// constraint, 2601 and 2627 duplicate keys, 3621 "the statement has been
// terminated" (dropped: it only repeats the error before it). PostgreSQL
// reports SQLSTATE codes instead; 23505 (unique violation) maps as 2627 and
// 23503 (foreign-key violation) as 547.
//
// Every line is shown with its password masked (ConnectionString.h).
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/String.h"

class QSqlError;

// One error as the driver reported it.
struct CAdoErrorRecord {
    int NativeError = 0;
    KV::CUnicodeString Description;
};

class CAdoException : public KV::CException {
public:
    // The lines of the errors that map to a non-empty line; when none does,
    // the fallback text alone (a generic database error when that is empty).
    CAdoException(const KV::CArray<CAdoErrorRecord>& errors, const KV::CUnicodeString& fallbackText);
    // Ready lines (at least one; an empty array gets the generic line).
    explicit CAdoException(const KV::CArray<KV::CUnicodeString>& lines);

    // The first line, then "\n" and each further line.
    KV::CUnicodeString GetMessageText() const;
    KV::CUnicodeString MessageText() const override { return GetMessageText(); }
    const KV::CArray<KV::CUnicodeString>& GetLines() const { return lines; }

private:
    void addLine(const KV::CUnicodeString& line);
    KV::CArray<KV::CUnicodeString> lines;
};

// One provider error as one line (empty: the line is dropped).
KV::CUnicodeString MapProviderMessage(int nativeError, const KV::CUnicodeString& description);
// Error 547: by the description's first word (INSERT, UPDATE, DELETE).
KV::CUnicodeString MapStatementMessage(const KV::CUnicodeString& description);
// The message-key prefix of that word ("MSG_SQL_INS_", "MSG_SQL_UPD_",
// "MSG_SQL_DEL_", any letter case); empty for another word or no space.
KV::CUnicodeString StatementMessagePrefix(const KV::CUnicodeString& description);
// The message keyed prefix + the n-th quoted item (upper-cased) when the
// catalogue has it; the description otherwise.
KV::CUnicodeString MapQuotedNameMessage(const KV::CUnicodeString& description, int item,
    const KV::CUnicodeString& prefix);
// The text after 2n + 1 apostrophes up to the next one; the whole text when
// an apostrophe is missing.
KV::CUnicodeString GetQuotedItem(const KV::CUnicodeString& description, int item);
// A message key raised by the database itself ("MSG_SQL_x;p1;p2;"): the
// message with the parameters between the ";" filled in.
KV::CUnicodeString FormatEmbeddedMessage(const KV::CUnicodeString& description);

// A driver's native error code as a number: decimal codes as they are, the
// SQLSTATE codes 23505 and 23503 as 2627 and 547, anything else 0.
int NativeErrorFromCode(const QString& code);
// The errors a Qt SQL error carries: drivers that join several diagnostic
// records give one line and one code per record.
KV::CArray<CAdoErrorRecord> ErrorRecordsFromSqlError(const QSqlError& error);

// Raises a CAdoException built from a failed driver call.
[[noreturn]] void ThrowAdoException(const QSqlError& error);
