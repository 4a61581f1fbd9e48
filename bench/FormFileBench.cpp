// Saving and reopening a form of 50 pages with 200 blocks each, beside a plain
// write and read of the same number of bytes through the foundation's file in
// 4096-byte pieces. The ratios of form to plain show what the form file's
// archive costs above the disk.
//
// A quarter of the blocks are entry fields bound to fields of the data model;
// the rest are frames, separators and anchors.
#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormLayout/FormDocumentServices.h"
#include "FormLayout/FormFile.h"
#include "Form/ShellLayout.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int PageCount = 50;
constexpr int BlocksPerPage = 200;
constexpr int ChunkSize = 4096;

class CBenchOwner : public IFormFileOwner {
public:
    int GetCurrentPageIndex() const override { return 0; }
    void SelectPage(int, bool) override {}
    void OnFormChanged() override {}
    void RefreshPanes() override {}
    CEmptyPageDefaults GetEmptyPageDefaults() const override { return CEmptyPageDefaults(); }
};

// The program's registrations, a folder for the files and the owner.
struct CBenchSetting {
    CBenchSetting()
    {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
    }
    KV::CUnicodeString Path(const char* name) const
    {
        return KV::CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
    }

    CDocFieldClassesRegistration fieldClasses;
    QTemporaryDir folder;
    CBenchOwner owner;
};

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

void fillPage(CFormFile& form, int pageIndex)
{
    CFormLayout* page = form.GetPage(pageIndex);
    CDocumentModel* model = form.GetDocumentModel();
    static const int kinds[] = {BT_EntryField, BT_Frame, BT_Separator, BT_Anchor};
    for (int i = 0; i < BlocksPerPage; ++i) {
        const int kind = kinds[i % 4];
        const int x = 10 * (i % 20);
        const int y = 15 * (i / 20);
        KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, KV::CRect(x, y, x + 200, y + 60));
        if (kind == BT_EntryField) {
            CDocModelNode* field = CreateBlockField(kind, model, model);
            KV::CheckCast<CShellBlock>(block)->BindToModelField(&form, field->GetUID());
        }
    }
}

// The form of the benchmark, saved once.
const KV::CUnicodeString& savedForm()
{
    static const KV::CUnicodeString path = [] {
        CFormFile form;
        form.SetOwner(&setting().owner);
        form.New();
        for (int i = 1; i < PageCount; ++i) {
            form.InsertPage(i, false);
        }
        for (int i = 0; i < PageCount; ++i) {
            fillPage(form, i);
        }
        form.ResetUndoStack();
        const KV::CUnicodeString saved = setting().Path("form.vmf");
        form.SaveAs(saved);
        return saved;
    }();
    return path;
}

std::int64_t savedSize()
{
    KV::CFile file(savedForm(), KV::CFile::OM_Read);
    return file.GetLength();
}

void FormSave(benchmark::State& state)
{
    CFormFile form;
    form.SetOwner(&setting().owner);
    form.Open(savedForm(), false);
    const KV::CUnicodeString target = setting().Path("saved.vmf");
    for (auto _ : state) {
        if (!form.SaveAs(target)) {
            state.SkipWithError("the form was not saved");
        }
    }
    state.SetBytesProcessed(state.iterations() * savedSize());
}
BENCHMARK(FormSave)->Unit(benchmark::kMillisecond);

void FormOpen(benchmark::State& state)
{
    CFormFile form;
    form.SetOwner(&setting().owner);
    for (auto _ : state) {
        form.Open(savedForm(), false);
        state.PauseTiming();
        form.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * savedSize());
}
BENCHMARK(FormOpen)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state)
{
    const std::int64_t size = savedSize();
    const std::vector<char> chunk(ChunkSize, 'x');
    const KV::CUnicodeString target = setting().Path("plain.bin");
    for (auto _ : state) {
        KV::CFile file(target, KV::CFile::OM_Write | KV::CFile::OM_Create);
        for (std::int64_t left = size; left > 0; left -= ChunkSize) {
            file.Write(chunk.data(), static_cast<int>(left < ChunkSize ? left : ChunkSize));
        }
        file.Close();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);

void PlainRead(benchmark::State& state)
{
    const std::int64_t size = savedSize();
    std::vector<char> chunk(ChunkSize);
    for (auto _ : state) {
        KV::CFile file(savedForm(), KV::CFile::OM_Read);
        std::int64_t total = 0;
        int got = 0;
        while ((got = file.Read(chunk.data(), ChunkSize)) > 0) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

} // namespace
