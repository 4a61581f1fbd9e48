// Pages of linked pairs of blocks (an entry field and its caption, a ruler
// and a block on it): deleting one block of every pair, with an undo stack,
// takes the pair's link along. Items per second are deleted blocks per
// second, so a cost that stays flat per block shows as the same rate at every
// page size. The pairs are deleted from the last, as a selection is deleted,
// and from the first. The block list checks its order after every deletion,
// which goes through all of its blocks: the second pair of figures takes the
// links' own part apart from the list's. The blocks are the stand-in kinds of
// the form tests.
#include "TestBlockKinds.h"

#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"

#include <benchmark/benchmark.h>

namespace {

// A page of n pairs of frames, the first of each pair linked to the second.
KV::CPtr<CFormLayout> makeLinkedPage(int n, KV::CArray<IBlock*>& firsts)
{
    testkinds::RegisterTestBlockKinds();
    KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
    page->AdviseBlocksLinks();
    firsts.DeleteAll();
    for (int i = 0; i < n; ++i) {
        const KV::CPoint position(20 * (i % 100), 30 * ((i / 100) % 100));
        CBaseBlock* first = KV::CheckCast<CBaseBlock>(page->CreateBlockAt(BT_Frame, &position, nullptr).Ptr());
        CBaseBlock* second = KV::CheckCast<CBaseBlock>(page->CreateBlockAt(BT_Frame, &position, nullptr).Ptr());
        page->GetLinks().AddLink(first, second);
        firsts.Add(first);
    }
    return page;
}

// Deletes the first block of every pair of fresh pages of n pairs, with an
// undo stack, from the last pair or from the first, through the step.
template <class Step>
void timeDeletions(benchmark::State& state, bool fromLast, Step step)
{
    RegisterUndoStackClass();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        KV::CArray<IBlock*> firsts;
        KV::CPtr<CFormLayout> page = makeLinkedPage(n, firsts);
        KV::CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page->SetUndoStack(stack.Ptr());
        state.ResumeTiming();
        for (int k = 0; k < n; ++k) {
            step(*page, firsts[fromLast ? n - 1 - k : k]);
        }
        state.PauseTiming();
        if (page->GetLinks().GetCount() != 0) {
            state.SkipWithError("links left behind");
        }
        page->SetUndoStack(nullptr);
        stack.Release();
        page.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The block deleted from the page's list, which tells the links.
void deleteFromPage(CFormLayout& page, IBlock* block)
{
    auto* list = KV::CheckCast<CShellBlocks>(page.GetBlocks());
    list->DeleteAt(list->IndexOf(block));
}

// The links' own part: the page's links told that the block left, as the
// list's notification does.
void deleteLinksOnly(CFormLayout& page, IBlock* block)
{
    page.GetLinks().DeleteLinksOfBlock(block);
}

void PageDeleteLinkedBlocksFromLast(benchmark::State& state)
{
    timeDeletions(state, true, deleteFromPage);
}
BENCHMARK(PageDeleteLinkedBlocksFromLast)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void PageDeleteLinkedBlocksFromFirst(benchmark::State& state)
{
    timeDeletions(state, false, deleteFromPage);
}
BENCHMARK(PageDeleteLinkedBlocksFromFirst)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void LinksOfDeletedBlocksFromLast(benchmark::State& state)
{
    timeDeletions(state, true, deleteLinksOnly);
}
BENCHMARK(LinksOfDeletedBlocksFromLast)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void LinksOfDeletedBlocksFromFirst(benchmark::State& state)
{
    timeDeletions(state, false, deleteLinksOnly);
}
BENCHMARK(LinksOfDeletedBlocksFromFirst)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
