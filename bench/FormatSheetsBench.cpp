// The character format sheet's OK over selections of 1,000 and 20,000
// characters: the cost per character should be the same at both sizes (each
// run is written once, in one undo group). The preview draws at most its 10
// runs whatever the selection, so making and drawing the sheet stays flat.
#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"
#include "Dialogs/FormatSheets/FontPropertyPage.h"
#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

KV::CPtr<CFormatContext> charContext()
{
    KV::CPtr<CFormatContext> context(new CFormatContext);
    context->FontName = u"Arial";
    context->FontSize = 12;
    context->Bold = true;
    for (int bit : {FB_FontName, FB_FontSize, FB_Bold, FB_Italic}) {
        context->UniformMask.Include(bit);
    }
    return context;
}

void BM_CharFormatSheetOk(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    KV::CPtr<CUndoStack> stack(new CUndoStack);
    KV::CPtr<CFormatedText> text(new CFormatedText(KV::CUnicodeString(u'x', count)));
    text->SetUndoStack(stack.Ptr());
    const CFormatedChars runs = text->GetParagraphs()[0]->GetChars();
    int size = 10;
    for (auto _ : state) {
        // Making the sheet (the font list, the pages, the preview of at most
        // 10 runs) is not what grows with the selection: only OK is timed.
        state.PauseTiming();
        KV::CPtr<CFormatContext> context = charContext();
        context->FontSize = size;
        size = size == 10 ? 11 : 10;
        auto sheet = std::make_unique<CTextCharFormatInfoDialog>(context.Ptr(), runs);
        if (!sheet->Create(nullptr)) {
            state.SkipWithError("the sheet could not be made");
            return;
        }
        state.ResumeTiming();
        sheet->OnOK();
        state.PauseTiming();
        sheet.reset();
        stack->Clear();
        state.ResumeTiming();
    }
    state.counters["per character"] = benchmark::Counter(static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CharFormatSheetOk)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
