// Text of the PDF import, through the library client: the runs and characters
// of a page of 1,000 and of 100,000 characters cost the same per character
// (items/s within 1.3x), and translating through a ToUnicode CMap of 100 and
// of 10,000 bfrange entries costs the same per character. Joining the pieces
// of a page into the texts of its lines costs the same per piece for 2,000
// and for 16,000 pieces, each in a font of its own, drawn at one spot.
#include "BenchCheck.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfTextLines.h"
#include "PdfBenchFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Import::CPdfLibClient;
using Import::THandle;

// A page of count characters of Helvetica, 100 to a line.
std::string TextPdf(int count)
{
    std::string content = "BT /F1 10 Tf 20 780 Td 12 TL\n";
    for (int done = 0; done < count; done += 100) {
        content += "(" + std::string(static_cast<std::size_t>(std::min(100, count - done)), 'a') + ") ' \n";
    }
    content += "ET\n";
    return HandWrittenPdf::HelveticaPage(content);
}

void TextRunsAndCharacters(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const PdfBenchFiles::CTempFile file(TextPdf(count));
    CPdfLibClient& client = CPdfLibClient::Get();
    const THandle document = client.OpenDocument(KV::CString(file.path.c_str()), nullptr, KV::CString());
    const THandle page = client.AcquirePage(document, 0);
    for (auto _ : state) {
        const THandle content = client.AcquirePageContent(page);
        int characters = 0;
        for (int e = 0; e < client.GetContentElementCount(content); ++e) {
            const THandle text = client.GetContentElement(content, e);
            const int runs = client.GetTextRunCount(text);
            for (int r = 0; r < runs; ++r) {
                const int first = client.GetTextRunFirstChar(text, r);
                const int chars = client.GetTextRunCharCount(text, r);
                for (int k = first; k < first + chars; ++k) {
                    benchmark::DoNotOptimize(client.GetTextRunBBox(text, 0, k));
                }
                characters += chars;
            }
        }
        if (characters != count) {
            state.SkipWithError("the page lost characters");
        }
        client.ReleasePageContent(page);
    }
    state.SetItemsProcessed(state.iterations() * count);
    client.ReleasePage(page);
    client.CloseDocument(document);
    client.Terminate();
}
BENCHMARK(TextRunsAndCharacters)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A font whose ToUnicode CMap has entries bfrange entries of three codes each.
std::string ToUnicodePdf(int entries)
{
    std::string cmap = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    for (int done = 0; done < entries; done += 100) {
        const int block = std::min(100, entries - done);
        cmap += std::to_string(block) + " beginbfrange\n";
        for (int i = done; i < done + block; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X>\n", i * 4, i * 4 + 2, 0x4E00 + i % 0x5000);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\n";
    return HandWrittenPdf::FromObjects({"<< /Type /Catalog /Pages 2 0 R /Font 4 0 R >>",
        "<< /Type /Pages /Count 1 /MediaBox [0 0 612 792] /Kids [3 0 R] >>", "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 5 0 R >>", HandWrittenPdf::Stream(cmap)});
}

void TranslateThroughToUnicode(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const PdfBenchFiles::CTempFile file(ToUnicodePdf(entries));
    CPdfLibClient& client = CPdfLibClient::Get();
    const THandle document = client.OpenDocument(KV::CString(file.path.c_str()), nullptr, KV::CString());
    const Import::CCosObj root = client.GetCosDocumentRoot(client.GetCosDocument(document));
    const THandle font = client.GetFontFromCosObject(client.GetDictValue(root, "Font"));
    // 1,000 two-byte codes spread over the mapped ranges.
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < 1000; ++i) {
        const int code = (i * 7919 % entries) * 4 + i % 3;
        codes.push_back(static_cast<std::uint8_t>(code >> 8));
        codes.push_back(static_cast<std::uint8_t>(code));
    }
    std::vector<std::uint8_t> buffer(codes.size() * 4);
    // The CMap is read on the first translation; the timing is of the codes.
    client.TranslateGlyphIdsToUnicode(font, codes.data(), static_cast<int>(codes.size()), buffer.data(),
        static_cast<int>(buffer.size()));
    for (auto _ : state) {
        const int size = client.TranslateGlyphIdsToUnicode(font, codes.data(), static_cast<int>(codes.size()),
            buffer.data(), static_cast<int>(buffer.size()));
        if (size != 2000) {
            state.SkipWithError("codes were not translated");
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    client.CloseDocument(document);
    client.Terminate();
}
BENCHMARK(TranslateThroughToUnicode)->Arg(100)->Arg(10000);

void JoinPiecesAtOneSpot(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<Import::CTextPiece> pieces(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Import::CTextPiece& piece = pieces[static_cast<std::size_t>(i)];
        piece.rect = KV::CRect(300, 400, 310, 450);
        piece.style = i;
        piece.size = 50;
    }
    const Import::CVerticalRules rules(std::vector<Import::CVerticalRule>{});
    for (auto _ : state) {
        const std::vector<int> texts = Import::JoinTextPieces(pieces, rules);
        // Each piece overlaps the others: none meets another's end.
        if (texts.size() != pieces.size() || texts.back() != count - 1) {
            BenchCheck::Fail(state, "pieces at one spot were joined");
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(JoinPiecesAtOneSpot)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
