// Writing the XML form description of a form of 50 and of 500 pages with 50
// blocks each, beside a plain write of the same bytes through the foundation's
// file. The page pictures are one fixed small TIFF, copied for every page, so
// that the figures show the writer and not the page drawing.
//
// Items per second are blocks per second: a flat cost per block shows as the
// same rate at 50 and at 500 pages. XvmWriteRatio times the writer and the
// plain write of its bytes in turns, in processor time, and Summary prints
// their ratio beside its goal (at most 8). Every run first writes the
// description once and fails unless the form's own reader reads it back
// with every page and block and Qt's XML reader finds every page's picture
// in it; the last timed description's pictures are looked at too.
#include "BenchCheck.h"
#include "LibraryBreak.h"
#include "FormBenchSetting.h"
#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmPictures.h"
#include "FormFile/Xvm/XvmReader.h"
#include "FormFile/Xvm/XvmWriter.h"
#include "Form/ShellLayout.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

constexpr int BlocksPerPage = 50;

struct CBenchSetting : BenchSupport::CFormBenchRegistrations {
    CBenchSetting()
    {
        Image::RegisterImageLibrary();
        // The check reads the descriptions back as the program opens them.
        RegisterXvmFileReader();
    }
    KV::CUnicodeString Path(const std::string& name) const
    {
        return KV::CUnicodeString::FromQString(folder.filePath(QString::fromStdString(name)));
    }
    QTemporaryDir folder;
};

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

std::string readBytes(const KV::CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    file.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// The plain write: the bytes into the file at once, as they are.
void writeBytes(const KV::CUnicodeString& path, const std::string& bytes)
{
    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Close();
}

// Copies one small black-and-white TIFF into every page's file.
class CFixedPictureSource : public IXvmPictureSource {
public:
    CFixedPictureSource()
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(20, 20, 80, 40, Qt::black);
        const KV::CUnicodeString path = setting().Path("fixed.tif");
        SaveXvmPagePicture(image, 300, XPF_TiffBlackWhite, path);
        bytes = readBytes(path);
    }
    const std::string& Bytes() const { return bytes; }
    void SavePagePictures(CFormFile*, const KV::CArray<KV::CUnicodeString>& files, int) override
    {
        for (const KV::CUnicodeString& name : files) {
            writeBytes(name, bytes);
        }
    }

private:
    std::string bytes;
};

constexpr int KindPattern[] = {BT_EntryField, BT_StaticText, BT_Frame, BT_Separator, BT_DateField, BT_Anchor,
    BT_Barcode, BT_StaticText, BT_Checkmark, BT_Identifier};

// A published form of the page count, made once.
CFormFile& form(int pageCount)
{
    // The record of temporary files first, so that it outlives the forms,
    // which delete theirs when they go at exit.
    static const bool recordFirst = KV::TempFile::IsTempFile(KV::CUnicodeString());
    (void)recordFirst;
    // The message catalogue too: a form's destructor reads its model's
    // default name from it.
    static const bool messagesFirst = KV::HasMessageText("ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM");
    (void)messagesFirst;
    static std::map<int, std::unique_ptr<CFormFile>> forms;
    auto found = forms.find(pageCount);
    if (found != forms.end()) {
        return *found->second;
    }
    auto made = std::make_unique<CFormFile>();
    made->SetOwner(&setting().owner);
    made->New();
    for (int i = 1; i < pageCount; ++i) {
        made->InsertPage(i, false);
    }
    CDocumentModel* model = made->GetDocumentModel();
    for (int p = 0; p < pageCount; ++p) {
        CFormLayout* page = made->GetPage(p);
        for (int i = 0; i < BlocksPerPage; ++i) {
            const int kind = KindPattern[i % (sizeof KindPattern / sizeof KindPattern[0])];
            const int x = 40 * (i % 10);
            const int y = 300 * (i / 10);
            KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, KV::CRect(x, y, x + 400, y + 120));
            if (kind == BT_EntryField || kind == BT_DateField || kind == BT_Checkmark) {
                CDocModelNode* field = CreateBlockField(kind, model, model);
                KV::CheckCast<CShellBlock>(block)->BindToModelField(made.get(), field->GetUID());
            }
        }
    }
    made->Publish();
    return *forms.emplace(pageCount, std::move(made)).first->second;
}

CFixedPictureSource& source()
{
    static CFixedPictureSource instance;
    return instance;
}

// With XVM_BENCH_KEEP naming a folder, the written descriptions are copied
// there (form50.xvm, form500.xvm), so that outputs of two builds can be compared.
void keepOutput(const KV::CUnicodeString& written, int pageCount)
{
    const QString folder = qEnvironmentVariable("XVM_BENCH_KEEP");
    if (folder.isEmpty()) {
        return;
    }
    const QString copy = folder + "/form" + QString::number(pageCount) + ".xvm";
    QFile::remove(copy);
    QFile::copy(written.ToQString(), copy);
}

// The process's processor time in seconds.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Empty when every page of the description at path carries the picture the
// picture source made for it, as a reader of XVM reads it (Qt's XML reader,
// the hexadecimal TIFF of each Image element and its ImageSize), else what is
// wrong.
std::string checkPagePictures(const KV::CUnicodeString& path, int pageCount, const std::string& picture)
{
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        return "the description cannot be read";
    }
    QXmlStreamReader xml(&file);
    int pages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Image") {
            continue;
        }
        ++pages;
        const QString size = xml.attributes().value(QStringLiteral("ImageSize")).toString();
        const QByteArray bytes = QByteArray::fromHex(xml.readElementText().toLatin1());
        if (bytes.toStdString() != picture || size.toLongLong() != static_cast<qint64>(picture.size())) {
            return "page " + std::to_string(pages) + "'s picture holds " + std::to_string(bytes.size()) +
                " bytes (ImageSize " + size.toStdString() + "), not the page's picture of " +
                std::to_string(picture.size());
        }
    }
    if (xml.hasError()) {
        return "the description is not XML: " + xml.errorString().toStdString();
    }
    if (pages != pageCount) {
        return "the description has " + std::to_string(pages) + " page pictures, not " + std::to_string(pageCount);
    }
    return {};
}

// Writes the description of the page count to target (gone first) and reads
// it back through the form's own reader; false (the run failed, saying why)
// unless it has every page with its blocks and its picture.
bool writeChecked(benchmark::State& state, int pageCount, const KV::CUnicodeString& target)
{
    std::string wrong;
    try {
        if (KV::FileSystem::FileExists(target)) {
            KV::FileSystem::DeleteFile(target);
        }
        CXVMWriter writer(&form(pageCount), &source());
        writer.WriteFile(target, nullptr);
        // VELMORA_BENCH_BREAK=part: the description cut to half, as a writer
        // that stops half way would leave it; bench/check-breaks watches the
        // check fail.
        if (qgetenv("VELMORA_BENCH_BREAK") == "part") {
            QFile(target.ToQString()).resize(QFileInfo(target.ToQString()).size() / 2);
        }
        CFormFile read;
        read.SetOwner(&setting().owner);
        read.OpenXVM(target, false);
        if (read.GetPageCount() != pageCount) {
            wrong = "the description read back has " + std::to_string(read.GetPageCount()) + " pages, not " +
                std::to_string(pageCount);
        }
        for (int p = 0; p < read.GetPageCount() && wrong.empty(); ++p) {
            const int blocks = read.GetPage(p)->GetBlocks()->GetCount();
            if (blocks != BlocksPerPage) {
                wrong = "page " + std::to_string(p + 1) + " read back with " + std::to_string(blocks) + " blocks";
            }
        }
        read.Clear();
        if (wrong.empty()) {
            wrong = checkPagePictures(target, pageCount, source().Bytes());
        }
    } catch (const KV::CException& error) {
        wrong = "the description was not written or not read back: " + error.MessageText().ToUtf8();
    }
    if (!wrong.empty()) {
        BenchCheck::Fail(state, wrong);
        return false;
    }
    return true;
}

void XvmWrite(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFormFile& written = form(pageCount);
    const KV::CUnicodeString target = setting().Path("form" + std::to_string(pageCount) + ".xvm");
    if (!writeChecked(state, pageCount, target)) {
        return;
    }
    for (auto _ : state) {
        CXVMWriter writer(&written, &source());
        writer.WriteFile(target, nullptr);
    }
    if (const std::string wrong = checkPagePictures(target, pageCount, source().Bytes()); !wrong.empty()) {
        BenchCheck::Fail(state, "the last timed description: " + wrong);
        return;
    }
    KV::CFile file(target, KV::CFile::OM_Read);
    state.SetBytesProcessed(state.iterations() * file.GetLength());
    keepOutput(target, pageCount);
    state.SetItemsProcessed(state.iterations() * pageCount * BlocksPerPage);
}
BENCHMARK(XvmWrite)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The same bytes as the description of the page count, written at once.
void PlainWrite(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    const KV::CUnicodeString written = setting().Path("plain" + std::to_string(pageCount) + ".xvm");
    {
        CXVMWriter writer(&form(pageCount), &source());
        writer.WriteFile(written, nullptr);
    }
    const std::string bytes = readBytes(written);
    const KV::CUnicodeString target = setting().Path("plain.bin");
    for (auto _ : state) {
        writeBytes(target, bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainWrite)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The ratios by page count, for Summary.
std::map<int, double>& ratios()
{
    static std::map<int, double> measured;
    return measured;
}

// The writer and the plain write of the bytes it wrote, in turns within every
// iteration, so that a change of the machine's load weighs on both alike.
void XvmWriteRatio(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFormFile& written = form(pageCount);
    const KV::CUnicodeString target = setting().Path("ratio" + std::to_string(pageCount) + ".xvm");
    if (!writeChecked(state, pageCount, target)) {
        return;
    }
    const std::string bytes = readBytes(target);
    const KV::CUnicodeString plain = setting().Path("ratio-plain.bin");
    double writer = 0;
    double reference = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        {
            CXVMWriter xvm(&written, &source());
            xvm.WriteFile(target, nullptr);
        }
        const double middle = processSeconds();
        writeBytes(plain, bytes);
        writer += middle - start;
        reference += processSeconds() - middle;
    }
    if (const std::string wrong = checkPagePictures(target, pageCount, source().Bytes()); !wrong.empty()) {
        BenchCheck::Fail(state, "the last timed description: " + wrong);
        return;
    }
    ratios()[pageCount] = reference > 0 ? writer / reference : 0;
    state.counters["ratio"] = ratios()[pageCount];
}
BENCHMARK(XvmWriteRatio)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The goal's figures from XvmWriteRatio's runs (run them together: a filter
// that leaves one out prints 0 for it).
void Summary(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ratios().size());
    }
    std::printf("XVM export / plain write of its bytes (processor time): %.2f at 50 pages, %.2f at 500 pages "
                "(goal <= 8)\n",
        ratios()[50], ratios()[500]);
}
BENCHMARK(Summary)->Iterations(1);

} // namespace
