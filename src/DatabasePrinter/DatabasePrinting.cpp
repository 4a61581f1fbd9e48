// The database printing run (see DatabasePrinting.h).
#include "DatabasePrinter/DatabasePrinting.h"

#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "win/WinUser.h"

#include <QFileInfo>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const KV::CError ErrPrintDatabaseFieldsNotFound("ERR_VM_PRINT_DATABASE_FIELDS_NOT_FOUND");
const KV::CError ErrPrintFileFieldsNotFound("ERR_VM_PRINT_FILE_FIELDS_NOT_FOUND");
const KV::CError ErrPrintDatabaseEmpty("ERR_VM_PRINT_DATABASE_EMPTY");
const KV::CError ErrPrintFileEmpty("ERR_VM_PRINT_FILE_EMPTY");
const KV::CMessage MsgProgressName("MSG_VM_DATABASE_PRINTING_PROGRESS_DIALOG_NAME");
const KV::CMessage MsgProgressComment("MSG_VM_DATABASE_PRINTING_PROGRESS_DIALOG_COMMENT");
const KV::CMessage MsgRecordsHaveErrors("MSG_VM_DATABASE_STRING_FINNING_FORM_HAS_ERRORS");
const KV::CMessage MsgRecordHasErrors("MSG_VM_DATABASE_PRINT_ONE_RECORD_HAS_ERRORS");
const KV::CMessage MsgRecordValueError("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR");
const KV::CMessage MsgColumnNamesNoField("MSG_VM_DATABASE_PRINT_COLUMN_NAMES_NO_FIELD");
const KV::CMessage MsgPrintWithoutColumns("MSG_VM_DATABASE_PRINT_WITHOUT_COLUMNS");
constexpr int MaxReportedValueErrors = 10;

// The field path of a data-model node: its name after its parents' names,
// each followed by "|"; the root adds nothing.
KV::CUnicodeString fieldPath(CDocModelNode* node, CDocModelNode* root)
{
    KV::CUnicodeString path;
    for (CDocModelNode* at = node; at != nullptr && at != root; at = at->GetParent()) {
        path = path.IsEmpty() ? at->GetName() : at->GetName() + KV::CUnicodeString(u"|") + path;
    }
    return path;
}

std::u16string lowerKey(const KV::CUnicodeString& text)
{
    return text.ToQString().toCaseFolded().toStdU16String();
}

std::u16string exactKey(const KV::CUnicodeString& text)
{
    return std::u16string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

// The blocks that can take a value, with their field paths and id texts,
// indexed once so that binding a column never walks every block.
class CFillCandidates {
public:
    CFillCandidates(const KV::CArray<IBlock*>& blocks, CFormFile& form)
    {
        CDocumentModel* model = form.GetDocumentModel();
        for (IBlock* block : blocks) {
            KV::CPtr<IBlockValueManager> probe = CreateValueManager(block);
            if (probe == nullptr) {
                continue;
            }
            const KV::CUnicodeString uid = probe->GetFieldUID();
            CDocModelNode* node = model != nullptr && !uid.IsEmpty() ? model->FindById(uid) : nullptr;
            const KV::CUnicodeString path = node != nullptr ? fieldPath(node, model) : KV::CUnicodeString();
            const int index = static_cast<int>(candidates.size());
            candidates.push_back(block);
            byPath[lowerKey(path)].push_back(index);
            byIdText[exactKey(block->GetIdText())].push_back(index);
        }
    }

    KV::CArray<KV::CPtr<IBlockValueManager>> Bind(const KV::CUnicodeString& column) const
    {
        KV::CArray<KV::CPtr<IBlockValueManager>> managers;
        // 1: the field path, case ignored.
        if (const auto found = byPath.find(lowerKey(column)); found != byPath.end()) {
            for (const int index : found->second) {
                managers.Add(CreateValueManager(candidates[index]));
            }
            return managers;
        }
        // 2: an indexed path, "path|N".
        const int bar = column.ReverseFind(u'|');
        int nth = 0;
        if (bar > 0 && bar < column.Length() - 1 && KV::Value(column.Mid(bar + 1), nth, 10)) {
            if (const auto found = byPath.find(lowerKey(column.Left(bar))); found != byPath.end()) {
                if (nth >= 0 && nth < static_cast<int>(found->second.size())) {
                    managers.Add(CreateValueManager(candidates[found->second[nth]]));
                    return managers;
                }
            }
        }
        // 3: the block id text, exactly.
        if (const auto found = byIdText.find(exactKey(column)); found != byIdText.end()) {
            for (const int index : found->second) {
                managers.Add(CreateValueManager(candidates[index]));
            }
        }
        return managers;
    }

private:
    std::vector<IBlock*> candidates;
    std::unordered_map<std::u16string, std::vector<int>> byPath;
    std::unordered_map<std::u16string, std::vector<int>> byIdText;
};

// Unlocks every page for the run and locks the published ones again at its
// end, whatever way it ends.
class CPagesUnlocked {
public:
    explicit CPagesUnlocked(CFormFile& form) : form(form)
    {
        for (int i = 0; i < form.GetPageCount(); ++i) {
            form.GetPage(i)->Unlock();
        }
    }
    ~CPagesUnlocked()
    {
        for (int i = 0; i < form.GetPageCount(); ++i) {
            form.GetPage(i)->Relock();
        }
    }
    CPagesUnlocked(const CPagesUnlocked&) = delete;
    CPagesUnlocked& operator=(const CPagesUnlocked&) = delete;

private:
    CFormFile& form;
};

// The bindings are set back however PrintRecords is left.
class CBindingsHolder {
public:
    CBindingsHolder(CColumnBindings bound, CDatabasePrintReport& report) : bindings(std::move(bound)), report(report) {}
    ~CBindingsHolder() { Release(); }
    CBindingsHolder(const CBindingsHolder&) = delete;
    CBindingsHolder& operator=(const CBindingsHolder&) = delete;

    void Release() { ReleaseBindings(bindings, report.RestoreErrors); }
    CColumnBindings bindings;

private:
    CDatabasePrintReport& report;
};

// The run goes on without the columns that bind no block, once the user
// knows: otherwise every record prints with those fields empty and nothing
// says why (a header that still names a renamed field). Each such column is
// named once; a column without a name names nothing and is left out. A
// direct run has no one to ask: the text is shown and the run goes on.
// False when the user chose to stop.
bool goOnWithoutUnboundColumns(const KV::CArray<KV::CUnicodeString>& columns, const CColumnBindings& bindings,
    bool direct)
{
    KV::CUnicodeString text;
    std::unordered_set<std::u16string> named;
    for (int i = 0; i < columns.Size(); ++i) {
        KV::CUnicodeString name = columns[i];
        name.Trim();
        if (!bindings[i].IsEmpty() || name.IsEmpty() || !named.insert(exactKey(columns[i])).second) {
            continue;
        }
        if (!text.IsEmpty()) {
            text += u'\n';
        }
        text += KV::SubstParam(MsgColumnNamesNoField.UnicodeStr(), columns[i]);
    }
    if (text.IsEmpty()) {
        return true;
    }
    if (direct) {
        ShowWarning(text);
        return true;
    }
    text += u'\n';
    text += MsgPrintWithoutColumns.UnicodeStr();
    return GetUserMessages().ShowMessageBox(text, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

} // namespace

KV::CUnicodeString CDatabasePrintReport::ValueErrorsText() const
{
    if (RecordsWithErrors.IsEmpty()) {
        return KV::CUnicodeString();
    }
    KV::CUnicodeString numbers;
    for (const int record : RecordsWithErrors) {
        if (!numbers.IsEmpty()) {
            numbers += u", ";
        }
        numbers += KV::UnicodeStr(record);
    }
    const KV::CMessage& message = RecordsWithErrors.Size() == 1 ? MsgRecordHasErrors : MsgRecordsHaveErrors;
    KV::CUnicodeString text = KV::SubstParam(message.UnicodeStr(), numbers);
    for (const KV::CUnicodeString& error : ValueErrors) {
        text += u'\n';
        text += error;
    }
    return text;
}

KV::CArray<IBlock*> CollectFillBlocks(CFormFile& form)
{
    KV::CArray<IBlock*> blocks;
    for (int page = form.GetPageCount() - 1; page >= 0; --page) {
        IBlocks* list = form.GetPage(page)->GetBlocks();
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
            blocks.Add(list->GetAt(i));
        }
    }
    return blocks;
}

KV::CArray<KV::CPtr<IBlockValueManager>> BindColumn(const KV::CUnicodeString& column,
    const KV::CArray<IBlock*>& blocks, CFormFile& form)
{
    return CFillCandidates(blocks, form).Bind(column);
}

CColumnBindings BindColumns(const KV::CArray<KV::CUnicodeString>& columns, const KV::CArray<IBlock*>& blocks,
    CFormFile& form)
{
    const CFillCandidates candidates(blocks, form);
    CColumnBindings bindings;
    for (const KV::CUnicodeString& column : columns) {
        bindings.Add(candidates.Bind(column));
    }
    KV_ASSERT(bindings.Size() == columns.Size());
    return bindings;
}

bool SetRecordValues(CColumnBindings& bindings, const KV::CArray<KV::CUnicodeString>& values,
    KV::CArray<KV::CUnicodeString>& errors)
{
    KV_ASSERT(values.Size() == bindings.Size());
    errors.DeleteAll();
    for (int column = 0; column < bindings.Size(); ++column) {
        for (KV::CPtr<IBlockValueManager>& manager : bindings[column]) {
            KV::CUnicodeString error;
            if (!manager->SetValue(values[column], error)) {
                errors.Add(error);
            }
        }
    }
    return errors.IsEmpty();
}

void ReleaseBindings(CColumnBindings& bindings, KV::CArray<KV::CUnicodeString>& errors)
{
    // Last column first, last manager first: a block two columns changed gets
    // the value it had before both.
    for (int column = bindings.Size() - 1; column >= 0; --column) {
        KV::CArray<KV::CPtr<IBlockValueManager>>& managers = bindings[column];
        for (int i = managers.Size() - 1; i >= 0; --i) {
            // Restoring here rather than in the destructor lets a failure be
            // reported instead of escaping a destructor during unwinding.
            try {
                managers[i]->Restore();
            } catch (const KV::CException& failure) {
                errors.Add(failure.MessageText());
            }
            managers.DeleteAt(i);
        }
    }
    bindings.DeleteAll();
}

int PrintRecords(const KV::CArray<KV::CUnicodeString>& columns, bool direct, IDatabaseReader& reader,
    const KV::CArray<IBlock*>& blocks, IProgressIndicator* progress, IDatabasePrintDocument& document,
    IFormPrinter& printer, CDatabasePrintReport& report)
{
    CBindingsHolder holder(BindColumns(columns, blocks, document.GetFormFile()), report);
    bool bound = false;
    for (const auto& managers : holder.bindings) {
        bound = bound || !managers.IsEmpty();
    }
    if (!bound) {
        return PRR_NoColumnBound;
    }
    if (progress != nullptr) {
        progress->SetRange(static_cast<int>(static_cast<std::uint32_t>(reader.GetProgressTotal())));
    }
    bool printedAny = false;
    bool printerChosen = direct;
    KV::CArray<KV::CUnicodeString> values;
    KV::CArray<KV::CUnicodeString> errors;
    for (int i = 0; reader.ReadNextRecord(values); ++i) {
        // Asked once a record was read, before the print dialog: an empty
        // source has nothing to print without them.
        if (i == 0 && !goOnWithoutUnboundColumns(columns, holder.bindings, direct)) {
            return PRR_Cancelled;
        }
        if (!printerChosen) {
            // Asked only once a record was read: an empty source needs no printer.
            if (!printer.ChoosePrinter()) {
                return PRR_Cancelled;
            }
            printerChosen = true;
        }
        if (!SetRecordValues(holder.bindings, values, errors)) {
            report.RecordsWithErrors.Add(i + 1);
            for (const KV::CUnicodeString& error : errors) {
                // The first few show what went wrong; the numbers above name
                // every record.
                if (report.ValueErrors.Size() < MaxReportedValueErrors) {
                    report.ValueErrors.Add(KV::SubstParam(MsgRecordValueError.UnicodeStr(), KV::UnicodeStr(i + 1), error));
                }
            }
        }
        printer.PrintForm(document.GetTitleText() + KV::CUnicodeString(u"_") + KV::UnicodeStr(i + 1));
        ++report.Printed;
        document.InvalidateView();
        if (progress != nullptr) {
            progress->SetPosition(static_cast<int>(static_cast<std::uint32_t>(reader.GetProgressPosition())));
        }
        printedAny = true;
    }
    holder.Release();
    return printedAny ? PRR_Printed : PRR_NoRecord;
}

void PrintFilledForms(const CFillDataProfile& profile, bool direct, IDatabasePrintDocument& document,
    IFormPrinter& printer, CDatabasePrintReport& report)
{
    KV::CPtr<IDatabaseReader> reader = CreateDatabaseReader(profile.Kind);
    if (!reader->Open(profile.Source)) {
        return;
    }
    CFormFile& form = document.GetFormFile();
    const KV::CArray<IBlock*> blocks = CollectFillBlocks(form);
    const KV::CArray<KV::CUnicodeString> columns = reader->GetColumns();
    // Relative picture paths of a text source are read beside the file.
    SetPictureFolder(profile.Kind == DRK_TextFile
            ? KV::CUnicodeString::FromQString(QFileInfo(profile.Source.ToQString()).absolutePath())
            : KV::CUnicodeString());
    const CPagesUnlocked unlocked(form);
    std::unique_ptr<IProgressDialog> progress;
    if (reader->IsLarge()) {
        if (IProgressDialogFactory* factory = GetProgressDialogFactory()) {
            progress = factory->CreateProgressDialog(MsgProgressName.UnicodeStr(), MsgProgressComment.UnicodeStr(), true);
        }
    }
    IUndoStack* stack = form.GetUndoStack();
    CUndoGroupGuard group(stack);
    const int mark = group.GetState();
    auto cleanup = [&] {
        group.End();
        // Only the run's own entries go; what the user did before stays
        // undoable (clearing the whole history lost it).
        auto* entries = dynamic_cast<CUndoStack*>(stack);
        if (entries != nullptr && mark != -1 && entries->GetTopState() != mark) {
            entries->DiscardAfterUndoMark(mark);
        }
        // The modified state follows the save point: a clean form is clean
        // again, a changed one stays changed.
        document.UpdateModified();
        SetPictureFolder(KV::CUnicodeString());
    };
    try {
        const int result = PrintRecords(columns, direct, *reader, blocks, progress.get(), document, printer, report);
        const bool database = profile.Kind == DRK_Database;
        if (result == PRR_NoColumnBound) {
            KV::GenerateCheck(database ? ErrPrintDatabaseFieldsNotFound : ErrPrintFileFieldsNotFound);
        }
        if (result == PRR_NoRecord) {
            KV::GenerateCheck(database ? ErrPrintDatabaseEmpty : ErrPrintFileEmpty);
        }
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}
