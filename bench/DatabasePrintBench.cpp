// Database printing without a printer: a recording printer that only counts
// the jobs.
// - PrintRun/N: a whole run over a UTF-16 text source of N records into a
//   form of 20 bound entry fields; the time per record (items per second)
//   must stay flat from 100 to 10,000 records (within 1.3x).
// - BindColumns/N: binding 20 columns to a form of N blocks, each bound to one
//   of 20 fields; the time per block must stay flat from 100 to 10,000 blocks
//   (within 1.3x), so no column walks every block.
#include "FormBenchSetting.h"

#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/NodeNames.h"
#include "Form/ShellLayout.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

constexpr int FieldCount = 20;

BenchSupport::CFormBenchRegistrations& registrations()
{
    static BenchSupport::CFormBenchRegistrations instance;
    return instance;
}

QTemporaryDir& benchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

KV::CUnicodeString fieldName(int index)
{
    return KV::CUnicodeString(u"Field") + KV::UnicodeStr(index);
}

// A new form whose first page holds blocks entry fields, bound in turn to the
// fields Field0..Field19.
std::unique_ptr<CFormFile> makeForm(int blocks)
{
    registrations();
    auto form = std::make_unique<CFormFile>();
    form->SetOwner(&registrations().owner);
    form->New();
    CDocumentModel* model = form->GetDocumentModel();
    KV::CArray<KV::CUnicodeString> uids;
    for (int i = 0; i < FieldCount; ++i) {
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(DFT_Text, fieldName(i), model->GenerateFieldId(), model);
        model->GetChildren()->Add(field.Ptr());
        uids.Add(field->GetUID());
    }
    CFormLayout* page = form->GetPage(0);
    for (int i = 0; i < blocks; ++i) {
        const int x = 10 * (i % 100);
        const int y = 10 * (i / 100);
        KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_EntryField, KV::CRect(x, y, x + 200, y + 60));
        KV::CheckCast<CShellBlock>(block)->BindToModelField(form.get(), uids[i % FieldCount]);
    }
    form->ResetUndoStack();
    return form;
}

KV::CUnicodeString textSource(int records)
{
    static std::map<int, KV::CUnicodeString> made;
    if (auto found = made.find(records); found != made.end()) {
        return found->second;
    }
    QString text;
    for (int i = 0; i < FieldCount; ++i) {
        text += (i == 0 ? QString() : QStringLiteral(";")) + fieldName(i).ToQString();
    }
    text += QStringLiteral("\r\n");
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < FieldCount; ++i) {
            text += (i == 0 ? QString() : QStringLiteral(";")) + QStringLiteral("value %1").arg(r);
        }
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    const QString path = benchFolder().filePath(QStringLiteral("records%1.csv").arg(records));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return made[records] = KV::CUnicodeString::FromQString(path);
}

class CCountingPrinter : public IFormPrinter {
public:
    bool ChoosePrinter() override { return true; }
    void PrintForm(const KV::CUnicodeString&) override { ++jobs; }
    int jobs = 0;
};

class CBenchDocument : public IDatabasePrintDocument {
public:
    explicit CBenchDocument(CFormFile& form) : form(form) {}
    CFormFile& GetFormFile() override { return form; }
    KV::CUnicodeString GetTitleText() const override { return u"bench"; }
    bool IsModified() const override { return form.IsModified(); }
    void UpdateModified() override {}
    void InvalidateView() override {}

private:
    CFormFile& form;
};

void PrintRun(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    std::unique_ptr<CFormFile> form = makeForm(FieldCount);
    const CFillDataProfile profile{DRK_TextFile, textSource(records)};
    CBenchDocument document(*form);
    for (auto _ : state) {
        CCountingPrinter printer;
        CDatabasePrintReport report;
        PrintFilledForms(profile, true, document, printer, report);
        benchmark::DoNotOptimize(printer.jobs);
    }
    state.SetItemsProcessed(state.iterations() * records);
    form->Clear();
}
BENCHMARK(PrintRun)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BindColumnsBench(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    std::unique_ptr<CFormFile> form = makeForm(blocks);
    KV::CArray<KV::CUnicodeString> columns;
    for (int i = 0; i < FieldCount; ++i) {
        columns.Add(fieldName(i));
    }
    const KV::CArray<IBlock*> list = CollectFillBlocks(*form);
    for (auto _ : state) {
        CColumnBindings bindings = BindColumns(columns, list, *form);
        benchmark::DoNotOptimize(bindings.Size());
    }
    state.SetItemsProcessed(state.iterations() * blocks);
    form->Clear();
}
BENCHMARK(BindColumnsBench)->Name("BindColumns")->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
