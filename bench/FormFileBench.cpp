// Saving and reopening a form of 50 and of 500 pages with 200 blocks each,
// beside a plain write and read of the same number of bytes through the
// foundation's file in 4096-byte pieces. The ratios of form to plain show what
// the form file's archive costs above the disk. A save writes a temporary
// file and renames it over the target, so its counterpart is a plain write
// plus a rename.
//
// Every page holds blocks of every kind that stands alone on a page: a
// quarter are fields bound to fields of the data model (text, date and
// decimal entry fields, checkmarks), the text entry fields with a rule; the
// rest are static texts, frames, separators, anchors, barcodes, pictures and
// identifiers.
#include "FormBenchSetting.h"
#include "FormFile/FormFile.h"
#include "Form/ShellLayout.h"
#include "Form/FieldBlock.h"
#include "Form/RuleList.h"
#include "Rules/RuleDef.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>

#include <malloc.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PageCount = 50;
constexpr int BlocksPerPage = 200;
constexpr int ChunkSize = 4096;


// The program's registrations, a folder for the files and the owner.
struct CBenchSetting : BenchSupport::CFormBenchRegistrations {
    KV::CUnicodeString Path(const char* name) const
    {
        return KV::CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
    }

    QTemporaryDir folder;
};

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

// Twenty blocks, five of them bound fields, repeated over the page.
constexpr int KindPattern[] = {BT_EntryField, BT_StaticText, BT_Frame, BT_Separator, BT_DateField,
    BT_Anchor, BT_Barcode, BT_StaticText, BT_Checkmark, BT_Picture, BT_Identifier, BT_Frame,
    BT_DecimalField, BT_StaticText, BT_Separator, BT_Frame, BT_EntryField, BT_Barcode, BT_StaticText,
    BT_Anchor};
constexpr int KindPatternSize = sizeof KindPattern / sizeof KindPattern[0];

void fillPage(CFormFile& form, int pageIndex, IRuleDef* rule)
{
    CFormLayout* page = form.GetPage(pageIndex);
    CDocumentModel* model = form.GetDocumentModel();
    for (int i = 0; i < BlocksPerPage; ++i) {
        const int kind = KindPattern[i % KindPatternSize];
        const int x = 10 * (i % 20);
        const int y = 15 * (i / 20);
        KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, KV::CRect(x, y, x + 200, y + 60));
        if (kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField || kind == BT_Checkmark) {
            CDocModelNode* field = CreateBlockField(kind, model, model);
            KV::CheckCast<CShellBlock>(block)->BindToModelField(&form, field->GetUID());
        }
        if (kind == BT_EntryField) {
            auto* fieldBlock = KV::CheckCast<CFieldBaseBlock>(block.Ptr());
            CRules* rules = fieldBlock->GetRules();
            rules->InsertAt(rules->GetCount(), CreateRule(rule, fieldBlock->GetRuleField()));
        }
    }
}

// The form of the benchmark with the page count, saved once.
const KV::CUnicodeString& savedForm(int pageCount = PageCount)
{
    static std::map<int, KV::CUnicodeString> paths;
    auto found = paths.find(pageCount);
    if (found != paths.end()) {
        return found->second;
    }
    CFormFile form;
    form.SetOwner(&setting().owner);
    form.New();
    for (int i = 1; i < pageCount; ++i) {
        form.InsertPage(i, false);
    }
    IRuleDef* rule = form.GetRuleDefs()->Add(GetRulesSupport()->Find(u"SpanRule"), u"Amounts");
    for (int i = 0; i < pageCount; ++i) {
        fillPage(form, i, rule);
    }
    form.ResetUndoStack();
    const KV::CUnicodeString saved = setting().Path(("form" + std::to_string(pageCount) + ".vmf").c_str());
    form.SaveAs(saved);
    return paths.emplace(pageCount, saved).first->second;
}

std::int64_t savedSize(int pageCount = PageCount)
{
    KV::CFile file(savedForm(pageCount), KV::CFile::OM_Read);
    return file.GetLength();
}

void FormSave(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFormFile form;
    form.SetOwner(&setting().owner);
    form.Open(savedForm(pageCount), false);
    const KV::CUnicodeString target = setting().Path("saved.vmf");
    for (auto _ : state) {
        if (!form.SaveAs(target)) {
            state.SkipWithError("the form was not saved");
        }
    }
    state.SetBytesProcessed(state.iterations() * savedSize(pageCount));
}
BENCHMARK(FormSave)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// Items per second are pages per second: flat per page shows as the same rate
// at 50 and 500 pages.
void FormOpen(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const KV::CUnicodeString& path = savedForm(pageCount);
    CFormFile form;
    form.SetOwner(&setting().owner);
    for (auto _ : state) {
        form.Open(path, false);
        state.PauseTiming();
        form.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * savedSize(pageCount));
    state.SetItemsProcessed(state.iterations() * pageCount);
    // The heap the open form holds, per block: measured around one more open
    // after the timed ones, once the form is cleared again.
    form.Clear();
    const std::size_t before = mallinfo2().uordblks;
    form.Open(path, false);
    const std::size_t open = mallinfo2().uordblks;
    state.counters["bytes per block"] =
        static_cast<double>(open - before) / (static_cast<double>(pageCount) * BlocksPerPage);
}
BENCHMARK(FormOpen)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state)
{
    const std::int64_t size = savedSize(static_cast<int>(state.range(0)));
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
BENCHMARK(PlainWrite)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// The plain write into a second file, then renamed over the first, as a safe
// save does.
void PlainWriteRename(benchmark::State& state)
{
    const std::int64_t size = savedSize(static_cast<int>(state.range(0)));
    const std::vector<char> chunk(ChunkSize, 'x');
    const KV::CUnicodeString temporary = setting().Path("plain.tmp");
    const KV::CUnicodeString target = setting().Path("plain.bin");
    for (auto _ : state) {
        KV::CFile file(temporary, KV::CFile::OM_Write | KV::CFile::OM_Create);
        for (std::int64_t left = size; left > 0; left -= ChunkSize) {
            file.Write(chunk.data(), static_cast<int>(left < ChunkSize ? left : ChunkSize));
        }
        file.Close();
        std::rename(temporary.ToUtf8().c_str(), target.ToUtf8().c_str());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainWriteRename)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

void PlainRead(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const std::int64_t size = savedSize(pageCount);
    std::vector<char> chunk(ChunkSize);
    for (auto _ : state) {
        KV::CFile file(savedForm(pageCount), KV::CFile::OM_Read);
        std::int64_t total = 0;
        int got = 0;
        while ((got = file.Read(chunk.data(), ChunkSize)) > 0) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainRead)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

} // namespace
