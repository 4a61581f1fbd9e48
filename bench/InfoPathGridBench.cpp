// The InfoPath view of one page: building its grid and writing view.xsl, on
// pages of 50 and of 500 blocks laid out in rows and columns (entry fields,
// checkmarks with captions and static texts). The cost per grid cell of the
// grid should stay flat (within 1.5x) from 50 to 500 blocks, and so should
// the cost per block of writing the view (within 1.3x): nothing may scan all
// blocks per block.
#include "Export/InfoPath/HtmlTable.h"
#include "Export/InfoPath/InfoPathView.h"
#include "Export/InfoPath/XmlFileWriter.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <set>

namespace {

// A page of count blocks, 25 to a row, each 80 by 40 dots in a 100 by 60 cell.
struct CBenchPage {
    // withTexts: every third block a checkmark with a caption and every third
    // a static text; without, entry fields only (no text layout at all).
    explicit CBenchPage(int count, bool withTexts = true)
    {
        static const bool registered = [] {
            RegisterUndoStackClass();
            RegisterBlockKinds();
            Image::RegisterImageLibrary();
            return true;
        }();
        (void)registered;
        page = CreateA4FormLayout(nullptr);
        page->SetSize(KV::CSize(2600, 60 * (count / 25 + 2)));
        std::set<int> xs{0, page->GetSize().cx};
        std::set<int> ys{0, page->GetSize().cy};
        for (int i = 0; i < count; ++i) {
            const int x = 50 + (i % 25) * 100;
            const int y = 50 + (i / 25) * 60;
            const KV::CRect rect(x, y, x + 80, y + 40);
            const int kind =
                !withTexts || i % 3 == 0 ? BT_EntryField : (i % 3 == 1 ? BT_Checkmark : BT_StaticText);
            KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, rect);
            block->SetRegionRect(rect);
            if (kind == BT_Checkmark) {
                KV::CheckCast<CCheckmarkBlock>(block.Ptr())->SetCaption(KV::CUnicodeString(u"Yes"));
            } else if (kind == BT_StaticText) {
                KV::CheckCast<CStaticTextBlock>(block.Ptr())->SetText(KV::CUnicodeString(u"Name & date"));
            } else {
                KV::CheckCast<CShellBlock>(block.Ptr())->BindToModelFieldRaw(nullptr, KV::CUnicodeString(u"F"));
            }
            blocks.Add(block.Ptr());
            xs.insert(rect.left);
            xs.insert(rect.right);
            ys.insert(rect.top);
            ys.insert(rect.bottom);
        }
        cells = static_cast<std::int64_t>(xs.size() - 1) * static_cast<std::int64_t>(ys.size() - 1);
    }
    KV::CPtr<CFormLayout> page;
    KV::CArray<IBlock*> blocks;
    std::int64_t cells = 0;
};

void BM_InfoPathGrid(benchmark::State& state)
{
    CBenchPage bench(static_cast<int>(state.range(0)));
    const KV::CRect area(KV::CPoint(0, 0), bench.page->GetSize());
    for (auto _ : state) {
        const Velmora::CHtmlTable grid(area, bench.blocks);
        benchmark::DoNotOptimize(grid.GetRows().Size());
    }
    state.SetItemsProcessed(state.iterations() * bench.cells);
    state.counters["cells"] = static_cast<double>(bench.cells);
}
BENCHMARK(BM_InfoPathGrid)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_InfoPathViewWrite(benchmark::State& state)
{
    CBenchPage bench(static_cast<int>(state.range(0)), state.range(1) != 0);
    QTemporaryDir folder;
    const KV::CUnicodeString path = KV::CUnicodeString::FromQString(folder.filePath(QStringLiteral("view.xsl")));
    KV::CArray<ILayout*> pages;
    pages.Add(bench.page.Ptr());
    for (auto _ : state) {
        CXmlFileWriter writer;
        writer.Open(path);
        KV::CArray<KV::CUnicodeString> pictures;
        WriteInfoPathView(writer, pages, KV::CUnicodeString(u"http://example.invalid/ns_xsd"), nullptr, pictures);
        writer.Close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Second argument: 1 with texts, 0 entry fields only.
BENCHMARK(BM_InfoPathViewWrite)->Args({50, 1})->Args({500, 1})->Args({50, 0})->Args({500, 0})->Unit(benchmark::kMicrosecond);

} // namespace
