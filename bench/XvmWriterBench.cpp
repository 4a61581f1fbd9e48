// Writing the XML form description of a form of 50 and of 500 pages with 50
// blocks each, beside a plain write of the same bytes through the foundation's
// file. The page pictures are one fixed small TIFF, copied for every page, so
// that the figures show the writer and not the page drawing.
//
// Items per second are blocks per second: a flat cost per block shows as the
// same rate at 50 and at 500 pages.
#include "FormBenchSetting.h"
#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmPictures.h"
#include "FormFile/Xvm/XvmWriter.h"
#include "Form/ShellLayout.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

namespace {

constexpr int BlocksPerPage = 50;

struct CBenchSetting : BenchSupport::CFormBenchRegistrations {
    CBenchSetting() { Image::RegisterImageLibrary(); }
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
        KV::CFile file(path, KV::CFile::OM_Read);
        bytes.resize(static_cast<std::size_t>(file.GetLength()));
        file.Read(bytes.data(), static_cast<int>(bytes.size()));
    }
    void SavePagePictures(CFormFile*, const KV::CArray<KV::CUnicodeString>& files, int) override
    {
        for (const KV::CUnicodeString& name : files) {
            KV::CFile file(name, KV::CFile::OM_Write | KV::CFile::OM_Create);
            file.Write(bytes.data(), static_cast<int>(bytes.size()));
            file.Close();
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

void XvmWrite(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CFormFile& written = form(pageCount);
    const KV::CUnicodeString target = setting().Path("form" + std::to_string(pageCount) + ".xvm");
    for (auto _ : state) {
        CXVMWriter writer(&written, &source());
        writer.WriteFile(target, nullptr);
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
    std::string bytes;
    {
        KV::CFile file(written, KV::CFile::OM_Read);
        bytes.resize(static_cast<std::size_t>(file.GetLength()));
        file.Read(bytes.data(), static_cast<int>(bytes.size()));
    }
    const KV::CUnicodeString target = setting().Path("plain.bin");
    for (auto _ : state) {
        KV::CFile file(target, KV::CFile::OM_Write | KV::CFile::OM_Create);
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
        file.Close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(PlainWrite)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
