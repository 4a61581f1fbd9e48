// Saving and reopening a form of 50 and of 500 pages with 200 blocks each,
// beside a plain write and read of the same number of bytes. The ratios of
// form to plain show what the form file's archive costs above the disk. A
// save writes a temporary file, flushes it and its folder to the disk and
// renames it over the target, so its counterparts are a plain fwrite of the
// bytes plus a rename (for the processor time: "cpu x fwrite + rename") and
// the same with the file and folder flushed as the save flushes them (for the
// wall time: "x synced fwrite + rename"), both measured beside it in turns.
// The open prints its time as a multiple of a plain read of its file in
// 4096-byte pieces ("x plain read"), and the memory the open form holds per
// block twice: the allocator's live bytes ("bytes per block"), which leave out
// its own headers and the free holes between the blocks, and the growth of
// the process's resident set over the open ("resident bytes per block").
//
// Summary prints the figures beside their goals: the save's processor time
// at most 2 times the plain write and rename, the open of 500 pages at most
// 20 times the plain read. Every run first checks its form: opened again, the
// saved file has every page with its blocks, and a save of a form as opened
// writes the very bytes it was opened from. The saved file is spoilt before
// each timed save, and must be whole again after the last one; the last timed
// open must hold every page with its blocks.
//
// Every page holds blocks of every kind that stands alone on a page: a
// quarter are fields bound to fields of the data model (text, date and
// decimal entry fields, checkmarks), the text entry fields with a rule; the
// rest are static texts, frames, separators, anchors, barcodes, pictures and
// identifiers.
#include "BenchCheck.h"
#include "LibraryBreak.h"
#include "FormBenchSetting.h"
#include "FormFile/FormFile.h"
#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Form/FieldBlock.h"
#include "Form/RuleList.h"
#include "Rules/RuleDef.h"
#include "kv/File.h"
#include "kv/Memory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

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

// Empty when the open form has the page count with every block; else what
// is wrong.
std::string checkOpen(CFormFile& form, int pageCount)
{
    if (form.GetPageCount() != pageCount) {
        return "the form has " + std::to_string(form.GetPageCount()) + " pages, not " + std::to_string(pageCount);
    }
    for (int p = 0; p < pageCount; ++p) {
        if (form.GetPage(p)->GetBlocks()->GetCount() != BlocksPerPage) {
            return "page " + std::to_string(p + 1) + " of the form lost blocks";
        }
    }
    return std::string();
}

// Empty when the file opens as a form of the page count with every block;
// else what is wrong.
std::string checkSaved(const KV::CUnicodeString& path, int pageCount)
{
    try {
        CFormFile form;
        form.SetOwner(&setting().owner);
        form.Open(path, false);
        return checkOpen(form, pageCount);
    } catch (const KV::CException& error) {
        return "the saved form does not open: " + error.MessageText().ToUtf8();
    }
}

// The bytes of a file, or empty.
QByteArray fileBytes(const KV::CUnicodeString& path)
{
    QFile file(path.ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty when the saved form at target opens with every page and block and
// holds the very bytes of the file it was opened from, else what is wrong.
std::string savedWhole(const KV::CUnicodeString& source, const KV::CUnicodeString& target, int pageCount)
{
    if (std::string wrong = checkSaved(target, pageCount); !wrong.empty()) {
        return wrong;
    }
    if (fileBytes(target) != fileBytes(source)) {
        return "the saved form differs from the file it was opened from";
    }
    return std::string();
}

// Writes over the first bytes of the file in place, as another program
// might: a save that writes nothing leaves them so.
void spoil(const KV::CUnicodeString& path)
{
    QFile file(path.ToQString());
    if (file.open(QIODevice::ReadWrite)) {
        file.write("spoilt");
    }
}

// Saves the form, opened from source, as target and checks the file: empty
// when it opens as a form of the page count with every block and holds the
// very bytes of the file the form was opened from (a form opened and saved
// again loses nothing), else what is wrong. VELMORA_BENCH_BREAK=lost drops a
// block before the save, =part cuts the saved file to half, as a save that
// loses a block or stops half way would: bench/check-breaks watches both fail.
std::string savedChecked(CFormFile& form, const KV::CUnicodeString& source, const KV::CUnicodeString& target,
    int pageCount)
{
    const QByteArray mode = qgetenv("VELMORA_BENCH_BREAK");
    if (mode == "lost") {
        IBlocks* blocks = form.GetPage(pageCount - 1)->GetBlocks();
        blocks->DeleteAt(blocks->GetCount() - 1);
    }
    if (!form.SaveAs(target)) {
        return "the form was not saved";
    }
    if (mode == "part") {
        QFile(target.ToQString()).resize(QFileInfo(target.ToQString()).size() / 2);
    }
    return savedWhole(source, target, pageCount);
}

// The figures for Summary, by name and page count.
std::map<std::string, double>& figures()
{
    static std::map<std::string, double> measured;
    return measured;
}

std::int64_t savedSize(int pageCount = PageCount)
{
    KV::CFile file(savedForm(pageCount), KV::CFile::OM_Read);
    return file.GetLength();
}

// User and system time of the process per iteration, as counters: the save's
// archive work shows as user time, the disk's as system time on both sides.
struct CCpuSplit {
    rusage start {};

    CCpuSplit() { getrusage(RUSAGE_SELF, &start); }

    static double millis(const timeval& to, const timeval& from)
    {
        return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_usec - from.tv_usec) / 1e3;
    }

    void Report(benchmark::State& state) const
    {
        rusage end {};
        getrusage(RUSAGE_SELF, &end);
        const double iterations = static_cast<double>(state.iterations());
        state.counters["user ms"] = millis(end.ru_utime, start.ru_utime) / iterations;
        state.counters["system ms"] = millis(end.ru_stime, start.ru_stime) / iterations;
    }
};

// The size in bytes written with one fwrite into a second file, then renamed
// over the first, as a safe save does; synced: the file flushed to the disk
// before the rename and its folder after it, as the save flushes them.
void plainWriteRename(std::int64_t size, bool synced = false)
{
    static std::vector<char> bytes;
    bytes.resize(static_cast<std::size_t>(size), 'x');
    const std::string temporary = setting().Path("plain.tmp").ToUtf8();
    const std::string target = setting().Path("plain.bin").ToUtf8();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    if (synced) {
        ::fsync(::fileno(file));
    }
    std::fclose(file);
    std::rename(temporary.c_str(), target.c_str());
    if (synced) {
        const int folder = ::open(setting().folder.path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

// The file read to its end in pieces.
std::int64_t plainRead(const KV::CUnicodeString& path)
{
    static std::vector<char> chunk(ChunkSize);
    KV::CFile file(path, KV::CFile::OM_Read);
    std::int64_t total = 0;
    int got = 0;
    while ((got = file.Read(chunk.data(), ChunkSize)) > 0) {
        total += got;
    }
    return total;
}

// Wall and CPU (user + system) seconds of the process for one call of work.
struct CSpent {
    double wall = 0;
    double cpu = 0;

    template <class TWork>
    static CSpent Of(TWork&& work)
    {
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        work();
        CSpent spent;
        spent.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        spent.cpu = (CCpuSplit::millis(after.ru_utime, before.ru_utime) + CCpuSplit::millis(after.ru_stime, before.ru_stime)) / 1e3;
        return spent;
    }
    CSpent& operator+=(const CSpent& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

// Every save is followed by a plain write and rename of its bytes, and by the
// same write synced, untimed, for the ratios.
void FormSave(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFormFile form;
    form.SetOwner(&setting().owner);
    form.Open(savedForm(pageCount), false);
    const KV::CUnicodeString target = setting().Path("saved.vmf");
    const std::int64_t size = savedSize(pageCount);
    CSpent saving;
    CSpent plain;
    CSpent synced;
    plainWriteRename(size); // the reference's buffer made before the turns
    if (KV::FileSystem::FileExists(target)) {
        KV::FileSystem::DeleteFile(target);
    }
    const std::string wrong = savedChecked(form, savedForm(pageCount), target, pageCount);
    if (!wrong.empty()) {
        BenchCheck::Fail(state, wrong);
        return;
    }
    // The saved file's first bytes spoilt before each timed save, untimed:
    // each save must write the file again, and after the last one it must be
    // whole.
    spoil(target);
    std::int64_t saves = 0;
    const CCpuSplit split;
    for (auto _ : state) {
        saving += CSpent::Of([&] {
            if (!form.SaveAs(target)) {
                BenchCheck::Fail(state, "the form was not saved");
            }
        });
        state.PauseTiming();
        plain += CSpent::Of([&] { plainWriteRename(size); });
        synced += CSpent::Of([&] { plainWriteRename(size, true); });
        if (++saves < state.max_iterations) {
            spoil(target);
        }
        state.ResumeTiming();
    }
    if (const std::string wrong = savedWhole(savedForm(pageCount), target, pageCount); !wrong.empty()) {
        BenchCheck::Fail(state, "after the last timed save: " + wrong);
        return;
    }
    split.Report(state);
    state.counters["cpu x fwrite + rename"] = saving.cpu / std::max(plain.cpu, 1e-9);
    state.counters["x synced fwrite + rename"] = saving.wall / synced.wall;
    figures()["save cpu " + std::to_string(pageCount)] = saving.cpu / std::max(plain.cpu, 1e-9);
    figures()["save wall " + std::to_string(pageCount)] = saving.wall / synced.wall;
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(FormSave)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// The process's resident set in bytes (the second field of /proc/self/statm,
// in pages).
std::int64_t residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE) : 0;
}

// Items per second are pages per second: flat per page shows as the same rate
// at 50 and 500 pages.
void FormOpen(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const KV::CUnicodeString& path = savedForm(pageCount);
    const std::string wrong = checkSaved(path, pageCount);
    if (!wrong.empty()) {
        BenchCheck::Fail(state, wrong);
        return;
    }
    CFormFile form;
    form.SetOwner(&setting().owner);
    double opening = 0;
    double reading = 0;
    std::int64_t opens = 0;
    std::string lastOpen;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form.Open(path, false);
        opening += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // The last timed open holds the whole form.
        if (++opens == state.max_iterations) {
            lastOpen = checkOpen(form, pageCount);
        }
        form.Clear();
        const auto read = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainRead(path));
        reading += std::chrono::duration<double>(std::chrono::steady_clock::now() - read).count();
        state.ResumeTiming();
    }
    if (!lastOpen.empty()) {
        BenchCheck::Fail(state, "the last timed open: " + lastOpen);
        return;
    }
    state.counters["x plain read"] = opening / reading;
    state.SetBytesProcessed(state.iterations() * savedSize(pageCount));
    state.SetItemsProcessed(state.iterations() * pageCount);
    // The memory the open form holds, per block: measured around one more
    // open after the timed ones, once the form is cleared again and the
    // allocator has given its free pages back, so that the resident set grows
    // by what the open takes and not less.
    form.Clear();
    ::malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    const std::int64_t residentBefore = residentBytes();
    form.Open(path, false);
    const std::size_t open = mallinfo2().uordblks;
    const std::int64_t residentOpen = residentBytes();
    const double blocks = static_cast<double>(pageCount) * BlocksPerPage;
    state.counters["bytes per block"] = static_cast<double>(open - before) / blocks;
    state.counters["resident bytes per block"] = static_cast<double>(residentOpen - residentBefore) / blocks;
    figures()["open " + std::to_string(pageCount)] = opening / reading;
    figures()["resident " + std::to_string(pageCount)] = static_cast<double>(residentOpen - residentBefore) / blocks;
}
BENCHMARK(FormOpen)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// A memory manager that keeps every live block it handed out with its size and
// the call stack that asked for it, for a census of what an open form holds.
class CCensusManager : public KV::IMemoryManager {
public:
    static constexpr int Depth = 24;

    struct CBlock {
        std::size_t bytes = 0;
        int frameCount = 0;
        void* frames[Depth] = {};
    };

    void* Alloc(std::size_t bytes) override
    {
        void* block = std::malloc(bytes);
        if (block == nullptr) {
            return nullptr;
        }
        CBlock entry;
        entry.bytes = bytes;
        entry.frameCount = backtrace(entry.frames, Depth);
        const KV::CMemoryManagerSwitcher own(nullptr);
        const std::lock_guard<std::mutex> lock(mutex);
        live.emplace(block, entry);
        return block;
    }

    void Free(void* block) override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            live.erase(block);
        }
        std::free(block);
    }

    // The live blocks; the census's own map is made with the default manager.
    std::unordered_map<void*, CBlock> live;
    std::mutex mutex;
};

// Names the code addresses: the dynamic symbol when there is one, otherwise
// the file's own symbol table through addr2line.
std::map<void*, std::string> frameNames(const std::vector<void*>& addresses)
{
    std::map<void*, std::string> names;
    std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> byFile;
    for (void* address : addresses) {
        Dl_info info{};
        if (dladdr(address, &info) == 0) {
            names[address] = "?";
            continue;
        }
        if (info.dli_sname != nullptr) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            names[address] = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
            std::free(demangled);
            continue;
        }
        byFile[info.dli_fname].emplace_back(address,
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1);
    }
    const QTemporaryDir scratch;
    for (const auto& [file, offsets] : byFile) {
        const std::string input = scratch.filePath("addresses").toStdString();
        const std::string output = scratch.filePath("names").toStdString();
        if (std::FILE* list = std::fopen(input.c_str(), "w")) {
            for (const auto& [address, offset] : offsets) {
                std::fprintf(list, "0x%lx\n", static_cast<unsigned long>(offset));
            }
            std::fclose(list);
        }
        const std::string command = "addr2line -f -C -e '" + file + "' < '" + input + "' > '" + output + "'";
        if (std::system(command.c_str()) != 0) {
            continue;
        }
        std::FILE* answers = std::fopen(output.c_str(), "r");
        if (answers == nullptr) {
            continue;
        }
        char line[4096];
        for (const auto& [address, offset] : offsets) {
            if (std::fgets(line, sizeof line, answers) == nullptr) {
                break;
            }
            std::string name(line);
            name.erase(name.find_last_not_of("\n") + 1);
            names[address] = name;
            if (std::fgets(line, sizeof line, answers) == nullptr) { // the file:line line
                break;
            }
        }
        std::fclose(answers);
    }
    for (auto& [address, name] : names) {
        name = name.substr(0, 110);
    }
    return names;
}

// Frames of the allocator and of containers say nothing of what a block is.
bool isAllocatorFrame(const std::string& name)
{
    static const char* const plumbing[] = {"operator new", "KV::doAlloc", "CCensusManager", "KV::CurrentMemoryManager",
        "std::", "__gnu_cxx", "KV::CArray", "KV::CFastArray", "KV::CPtr", "KV::CMap", "malloc", "?"};
    return std::any_of(std::begin(plumbing), std::end(plumbing),
        [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// Opens the form once with the census manager current: counts the live heap
// blocks per block and their bytes as asked (the manager's header, malloc's
// own and heap blocks Qt takes with malloc itself not counted). With
// VELMORA_HEAP_CENSUS set, prints the live blocks by size and first caller
// outside the allocator and the containers.
void FormOpenHeapCensus(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const KV::CUnicodeString& path = savedForm(pageCount);
    CFormFile form;
    form.SetOwner(&setting().owner);
    auto* census = new CCensusManager; // never freed: blocks may outlive the bench
    for (auto _ : state) {
        form.Clear();
        census->live.clear();
        const std::size_t before = mallinfo2().uordblks;
        {
            KV::CMemoryManagerSwitcher counting(census);
            form.Open(path, false);
        }
        const std::size_t open = mallinfo2().uordblks;
        state.counters["malloc bytes per block"] =
            static_cast<double>(open - before) / (static_cast<double>(pageCount) * BlocksPerPage);
    }
    const double blocks = static_cast<double>(pageCount) * BlocksPerPage;
    std::size_t bytes = 0;
    for (const auto& [address, block] : census->live) {
        bytes += block.bytes;
    }
    state.counters["heap blocks per block"] = static_cast<double>(census->live.size()) / blocks;
    state.counters["asked bytes per block"] = static_cast<double>(bytes) / blocks;
    if (std::getenv("VELMORA_HEAP_CENSUS") == nullptr) {
        return;
    }
    struct CKind {
        std::size_t count = 0;
        std::size_t bytes = 0;
    };
    std::map<std::string, CKind> kinds;
    std::vector<void*> addresses;
    for (const auto& [address, block] : census->live) {
        addresses.insert(addresses.end(), block.frames + 1, block.frames + block.frameCount);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const std::map<void*, std::string> names = frameNames(addresses);
    for (const auto& [address, block] : census->live) {
        std::string where;
        int found = 0;
        for (int i = 1; i < block.frameCount && found < 3; ++i) {
            const std::string& name = names.at(block.frames[i]);
            if (found == 0 && isAllocatorFrame(name)) {
                continue;
            }
            where += (found == 0 ? "" : " < ") + name;
            ++found;
        }
        CKind& kind = kinds[std::to_string(block.bytes) + " B  " + where];
        ++kind.count;
        kind.bytes += block.bytes;
    }
    std::vector<std::pair<std::string, CKind>> sorted(kinds.begin(), kinds.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    std::fprintf(stderr, "per block  blocks/block  bytes/block  size and caller\n");
    for (const auto& [where, kind] : sorted) {
        if (static_cast<double>(kind.bytes) / blocks < 0.5) {
            break;
        }
        std::fprintf(stderr, "%8.3f %10.1f  %s\n", static_cast<double>(kind.count) / blocks,
            static_cast<double>(kind.bytes) / blocks, where.c_str());
    }
}
BENCHMARK(FormOpenHeapCensus)->Arg(PageCount)->Iterations(1)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state)
{
    const std::int64_t size = savedSize(static_cast<int>(state.range(0)));
    const std::vector<char> bytes(static_cast<std::size_t>(size), 'x');
    const std::string target = setting().Path("plain.bin").ToUtf8();
    for (auto _ : state) {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (file == nullptr) {
            BenchCheck::Fail(state, "the plain file was not made");
            break;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainWrite)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// The plain write into a second file, then renamed over the first, as a safe
// save does; its second argument 1 flushes the file and folder as the save does.
void PlainWriteRename(benchmark::State& state)
{
    const std::int64_t size = savedSize(static_cast<int>(state.range(0)));
    const bool synced = state.range(1) != 0;
    plainWriteRename(size);
    const CCpuSplit split;
    for (auto _ : state) {
        plainWriteRename(size, synced);
    }
    split.Report(state);
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainWriteRename)->ArgsProduct({{PageCount, 10 * PageCount}, {0, 1}})->Unit(benchmark::kMillisecond);

void PlainRead(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const std::int64_t size = savedSize(pageCount);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainRead(savedForm(pageCount)));
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(PlainRead)->Arg(PageCount)->Arg(10 * PageCount)->Unit(benchmark::kMillisecond);

// The goals' figures from FormSave's and FormOpen's runs (run them together:
// a filter that leaves one out prints 0 for it).
void Summary(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(figures().size());
    }
    std::map<std::string, double>& m = figures();
    std::printf("save / fwrite + rename, processor time: %.2f at 50 pages, %.2f at 500 pages (goal <= 2); "
                "wall time beside the same write synced: %.2f, %.2f\n",
        m["save cpu 50"], m["save cpu 500"], m["save wall 50"], m["save wall 500"]);
    std::printf("open / plain read of the file: %.1f at 50 pages, %.1f at 500 pages (goal <= 20 at 500 pages)\n",
        m["open 50"], m["open 500"]);
    std::printf("open form's resident growth per block: %.0f bytes at 50 pages, %.0f at 500 pages\n",
        m["resident 50"], m["resident 500"]);
}
BENCHMARK(Summary)->Iterations(1);

} // namespace
