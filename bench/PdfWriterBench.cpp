// Writing linearized PDF files of 20 and of 200 pages, each page with a 64 KiB
// content stream kept in the body file while pages are added and compressed
// when the file is written: the cost per page must stay flat as the file grows
// (the hint stream moves the tail of the file once, in 1 MiB chunks).
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFFileInfo.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "image/ImageLibrary.h"
#include "kv/File.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

constexpr int ContentSize = 65536;

// A content stream whose body lies in the body file, as the exporter's do.
class CBenchContents : public CPDFData {
public:
    CBenchContents(KV::CArchive* archive, int bodyOffset) : CPDFData(archive), bodyOffset(bodyOffset)
    {
        AddChild(new CPDFLength(archive));
    }
    int GetKind() const override { return PNK_Contents; }
    void Number(int& counter) override
    {
        TakeNumber(counter);
        GetFirstChild()->Number(counter);
    }
    void Write(KV::CFile* source, int& offset) override
    {
        CPDFByteBuffer body;
        ReadSourceBytes(bodyOffset, body, source, ContentSize);
        const bool compressed = CompressStreamBuffer(body, 2);
        auto* length = static_cast<CPDFLength*>(GetFirstChild());
        BeginObject();
        WriteText("<<\r/Length ");
        WriteReference(length->GetObjectNumber());
        WriteByte('\r');
        if (compressed) {
            WriteNameEntry("Filter", "FlateDecode");
        }
        WriteText(">>\r");
        BeginStream();
        WriteBytes(body.GetPtr(), body.Size());
        EndStream();
        length->SetLength(body.Size());
        EndObject(offset);
        length->Write(nullptr, offset);
    }

private:
    int bodyOffset;
};

// A page's drawing: lines of path operators, different on every page.
std::string PageContent(int page)
{
    std::string text;
    for (int i = 0; text.size() < ContentSize; ++i) {
        text += std::to_string((page * 37 + i * 11) % 600) + " " + std::to_string((i * 7) % 840) + " m "
            + std::to_string((i * 13) % 600) + " " + std::to_string((page + i * 5) % 840) + " l S\r";
    }
    text.resize(ContentSize);
    return text;
}

void WriteFile(benchmark::State& state)
{
    Image::RegisterImageLibrary();
    QTemporaryDir folder;
    const KV::CUnicodeString target = KV::CUnicodeString::FromQString(folder.path() + QStringLiteral("/bench.pdf"));
    const int pageCount = static_cast<int>(state.range(0));
    std::vector<std::string> contents;
    for (int i = 0; i < pageCount; ++i) {
        contents.push_back(PageContent(i));
    }
    for (auto _ : state) {
        CPDFFileWriter writer(target);
        KV::CArchive* archive = writer.GetOutputArchive();
        CPDFFileBegin root(archive, 3);
        root.AddChild(new CPDFCatalog(archive));
        root.AddChild(new CPDFPages(archive));
        CPDFDataStorage* rest = nullptr;
        for (int i = 0; i < pageCount; ++i) {
            auto* page = new CPDFPage(archive, i);
            page->SetMediaBox(0, 0, 595200, 841920);
            page->AddChild(new CPDFResources(archive));
            page->AddChild(new CBenchContents(archive, writer.BodyOffset()));
            writer.GetBodyArchive()->Write(contents[static_cast<std::size_t>(i)].data(), ContentSize);
            writer.BodyOffset() += ContentSize;
            if (i == 0) {
                root.AddChild(page);
                rest = new CPDFDataStorage(archive, PSK_Pages);
                root.AddChild(rest);
            } else {
                rest->AddChild(page);
            }
        }
        writer.WriteDocument(&root, new CPDFFileInfo(archive), pageCount, true);
        writer.Commit();
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

BENCHMARK(WriteFile)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
