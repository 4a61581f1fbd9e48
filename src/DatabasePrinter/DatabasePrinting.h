#pragma once
// Database printing: the open form printed once per record of a record
// source, each record's values put into the blocks whose data-model field
// (or block id) the column names, and every block set back afterwards.
//
// A run leaves the form as it found it: the blocks get their values back, the
// undo history loses only the run's own entries (what the user did before
// stays undoable), the modified state follows the undo stack's save point,
// and the published pages are locked again, also when the run ends with an
// error.
//
// The library sits below the shell: the shell hands in its document
// (IDatabasePrintDocument) and its printing (IFormPrinter). Values that a
// block refuses do not stop the copy from printing: their fields are empty on
// that record's copy, and the run reports the records that had such values
// (CDatabasePrintReport).
#include "DatabasePrinter/BlockValueManagers.h"
#include "DatabasePrinter/FillDataProfiles.h"
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"

class CFormFile;
class IBlock;
class IDatabaseReader;
class IProgressIndicator;

// The shell's document as a run uses it.
class IDatabasePrintDocument {
public:
    virtual ~IDatabasePrintDocument() = default;
    virtual CFormFile& GetFormFile() = 0;
    // The title the print jobs are named after.
    virtual KV::CUnicodeString GetTitleText() const = 0;
    virtual bool IsModified() const = 0;
    // Reads the modified state again from the undo stack and shows it.
    virtual void UpdateModified() = 0;
    // Repaints the page view after a printed copy.
    virtual void InvalidateView() = 0;
};

// Printing the form for a run.
class IFormPrinter {
public:
    virtual ~IFormPrinter() = default;
    // The print dialog, without selection, page range or print to file;
    // false when the user cancelled. The printer chosen prints every job of
    // the run.
    virtual bool ChoosePrinter() = 0;
    // Prints every page of the form as one job under the name.
    virtual void PrintForm(const KV::CUnicodeString& jobName) = 0;
};

// What a run reports besides its errors.
struct CDatabasePrintReport {
    int Printed = 0;
    // The numbers (from 1) of the records with a value that a block refused.
    KV::CArray<int> RecordsWithErrors;
    // The refused values, each with its record's number, its value and its
    // field (the first ten).
    KV::CArray<KV::CUnicodeString> ValueErrors;
    // Blocks that could not be set back (one text each).
    KV::CArray<KV::CUnicodeString> RestoreErrors;
    // The record numbers in the message for one record or for several, then
    // the refused values one a line; empty when every value was taken.
    KV::CUnicodeString ValueErrorsText() const;
};

using CColumnBindings = KV::CArray<KV::CArray<KV::CPtr<IBlockValueManager>>>;

// Results of PrintRecords.
enum TPrintRecordsResult {
    PRR_Printed = 0,
    PRR_Cancelled = 1,
    PRR_NoColumnBound = 2,
    PRR_NoRecord = 3,
};

// Every block of every page, the last page first, each page in its block order.
KV::CArray<IBlock*> CollectFillBlocks(CFormFile& form);

// One entry per column, each the managers of the blocks the column binds.
CColumnBindings BindColumns(const KV::CArray<KV::CUnicodeString>& columns, const KV::CArray<IBlock*>& blocks,
    CFormFile& form);
// The blocks one column binds: the blocks whose field path ("Group|Field")
// equals the name ignoring case; else, for "path|N", the N-th (from 0) of the
// blocks of that path; else the blocks whose id text equals it exactly.
KV::CArray<KV::CPtr<IBlockValueManager>> BindColumn(const KV::CUnicodeString& column,
    const KV::CArray<IBlock*>& blocks, CFormFile& form);
// Puts one record into the blocks, columns in order; false with the error
// texts when some value was refused.
bool SetRecordValues(CColumnBindings& bindings, const KV::CArray<KV::CUnicodeString>& values,
    KV::CArray<KV::CUnicodeString>& errors);
// Sets every block back (last column first, last manager first) and releases
// the managers; what could not be set back is appended to errors.
void ReleaseBindings(CColumnBindings& bindings, KV::CArray<KV::CUnicodeString>& errors);

// The record loop (see TPrintRecordsResult). The progress indicator may be
// null. When some columns bind blocks and others none, those others are
// named (each once) after the first record was read and before the print
// dialog, in a message box whose Cancel ends the run as cancelled; a direct
// run shows the text as a warning and goes on.
int PrintRecords(const KV::CArray<KV::CUnicodeString>& columns, bool direct, IDatabaseReader& reader,
    const KV::CArray<IBlock*>& blocks, IProgressIndicator* progress, IDatabasePrintDocument& document,
    IFormPrinter& printer, CDatabasePrintReport& report);

// One whole run over the profile's source; errors are raised after the form
// has been set back.
void PrintFilledForms(const CFillDataProfile& profile, bool direct, IDatabasePrintDocument& document,
    IFormPrinter& printer, CDatabasePrintReport& report);
