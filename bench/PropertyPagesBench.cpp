// The property pages over large selections, in the real main frame
// (offscreen): selecting 100 and 2,000 static texts, which rebuilds the
// selection's context and shows it in the general, format and alignment
// pages, and applying one changed field (the left edge) from the general
// page, which moves every selected block in one undo step. Both should cost
// flat per block from 100 to 2,000 (within 1.3x): the pages exchange each
// control once with the context and never walk the selection themselves.
//
// The field link page's candidate list over data models of 500 and 5,000
// bound boolean fields, and deleting a rule definition that 100 and 2,000
// fields use (the fields named for the question, the definition and their
// rules removed, then the undo that brings them back): both flat per field,
// since each field's bindings are asked through the form's field index.
#include "Dialogs/Properties/FieldPropertiesDialogs.h"
#include "Dialogs/Properties/GeneralPropertiesDialog.h"
#include "Dialogs/SelectRuleDefDialog.h"
#include "Form/FieldBlock.h"
#include "FormFile/FormFile.h"
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Dialogs/Properties/PropertyPages.h"
#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "Frame/MainFrame.h"
#include "Frame/MainSplitter.h"
#include "Frame/PropertiesWindow.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Program/ProgramServices.h"
#include "ProgramBenchSetting.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr UINT SelectAllCommand = 57642;
constexpr int StaticTextKind = 1;
constexpr int CheckmarkKind = 2;
constexpr int EntryFieldKind = 3;

// The program's registrations once, with its settings in a folder of their own.
// A main frame with the properties pane shown over a form whose first page
// holds count static texts.
struct CPropertiesScene {
    explicit CPropertiesScene(int count, int kind = StaticTextKind)
    {
        BenchSupport::RegisterProgramOnce();
        BenchSupport::OpenNewFormInFrame(document, frame, true);
        CFormLayout* page = document->GetForm().GetPage(0);
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        for (int i = 0; i < count; ++i) {
            const int x = page->MetricToDots(1000 + 450 * (i % 40));
            const int y = page->MetricToDots(1000 + 550 * ((i / 40) % 50));
            KV::CPtr<IBlock> block =
                page->CreateBlockInRect(kind, KV::CRect(x, y, x + page->MetricToDots(400), y + page->MetricToDots(500)));
            auto* shell = KV::CheckCast<CShellBlock>(block.Ptr());
            CFormFile& form = document->GetForm();
            if (kind != StaticTextKind && shell->GetFieldUid().IsEmpty()) {
                CDocModelNode* field = CreateBlockField(kind, form.GetDocumentModel(), form.GetDocumentModel());
                shell->BindToModelField(&form, field->GetUID());
            }
        }
        document->ResetUndo();
        frame->GetSplitter()->ShowPropertiesPane(true);
        QApplication::processEvents();
    }
    ~CPropertiesScene()
    {
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    void SelectAll()
    {
        frame->GetView()->ClearSelection();
        frame->GetView()->OnCmdMsg(SelectAllCommand, WEX::CN_COMMAND, nullptr, nullptr);
        // The view gathers the selection's context from a posted message.
        QApplication::processEvents();
    }
    HWND General() const
    {
        CPropertiesWindow* pane = frame->GetSplitter()->GetRight().GetPropertiesWindow();
        return pane == nullptr ? nullptr : static_cast<CPropertiesDialog*>(pane->GetPage(PT_General))->GetSafeHwnd();
    }

    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
};

void perBlock(benchmark::State& state)
{
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PropertiesShowSelection(benchmark::State& state)
{
    CPropertiesScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.SelectAll();
        benchmark::DoNotOptimize(scene.General());
    }
    if (scene.General() == nullptr) {
        state.SkipWithError("the general page is not shown");
    }
    perBlock(state);
}
BENCHMARK(PropertiesShowSelection)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same selection shown in the pane's empty placeholder pages: what the
// view's selection, its gathering and the pane's tabs cost, beside which
// the pages' own share shows.
void SelectionWithPlaceholderPages(benchmark::State& state)
{
    BenchSupport::RegisterProgramOnce();
    RegisterPropertiesPageFactory(nullptr);
    {
        CPropertiesScene scene(static_cast<int>(state.range(0)));
        for (auto _ : state) {
            scene.SelectAll();
        }
    }
    RegisterPropertyPages();
    perBlock(state);
}
BENCHMARK(SelectionWithPlaceholderPages)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

void PropertiesApplyLeftEdge(benchmark::State& state)
{
    CPropertiesScene scene(static_cast<int>(state.range(0)));
    scene.SelectAll();
    bool right = false;
    for (auto _ : state) {
        HWND page = scene.General();
        HWND left = ::GetDlgItem(page, IDC_VM_PROP_LEFT);
        ::SetWindowTextW(left, right ? u"20" : u"30");
        right = !right;
        ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_LEFT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(left));
        // The moved blocks' new context reaches the pages.
        QApplication::processEvents();
    }
    if (scene.General() == nullptr) {
        state.SkipWithError("the general page is not shown");
    }
    perBlock(state);
}
BENCHMARK(PropertiesApplyLeftEdge)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The checkmarks' context, gathered from the first block.
KV::CPtr<CFormatContext> firstBlockContext(CPropertiesScene& scene)
{
    KV::CPtr<CFormatContext> context(new CFormatContext);
    context->GatherBlock(scene.document->GetForm().GetPage(0)->GetBlocks()->GetAt(0));
    context->FinishGathering();
    return context;
}

void FieldPageCandidates(benchmark::State& state)
{
    CPropertiesScene scene(static_cast<int>(state.range(0)), CheckmarkKind);
    KV::CPtr<CFormatContext> context = firstBlockContext(scene);
    KV::CArray<CDocModelNode*> candidates;
    int selection = -1;
    for (auto _ : state) {
        CollectOfferedFields(*context, candidates, selection);
        benchmark::DoNotOptimize(candidates.Size());
    }
    if (selection < 0) {
        state.SkipWithError("the bound field is not offered");
    }
    perBlock(state);
}
BENCHMARK(FieldPageCandidates)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void DeleteUsedRuleDefinition(benchmark::State& state)
{
    CPropertiesScene scene(static_cast<int>(state.range(0)), EntryFieldKind);
    CFormFile& form = scene.document->GetForm();
    IRuleDef* definition = form.GetRuleDefs()->Add(GetRulesSupport()->Find(u"RegExpRule"), u"Digits");
    IBlocks* blocks = form.GetPage(0)->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        if (auto* field = dynamic_cast<CFieldBaseBlock*>(blocks->GetAt(i))) {
            field->GetRules()->InsertAt(field->GetRules()->GetCount(), CreateRule(definition, field->GetRuleField()));
        }
    }
    scene.document->ResetUndo();
    KV::CPtr<CFormatContext> context = firstBlockContext(scene);
    CSelectRuleDefDialog chooser(context.Ptr(), scene.frame->GetSafeHwnd());
    for (auto _ : state) {
        benchmark::DoNotOptimize(chooser.FieldsUsing(definition).Size());
        form.RemoveRuleDef(definition);
        scene.frame->GetView()->Undo();
    }
    if (form.GetRuleDefs()->GetCount() != 1) {
        state.SkipWithError("the definition did not come back");
    }
    perBlock(state);
}
BENCHMARK(DeleteUsedRuleDefinition)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
