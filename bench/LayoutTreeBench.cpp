// Filling the layout tree pane in the real main frame (offscreen) for data
// models of 500 and 5,000 fields side by side under the root, and adding one
// field at the end of such a model (the tree follows it). Should cost flat per
// field from 500 to 5,000 (within 1.3x): finding a field's place among its
// siblings, in the model and in the tree control, costs no search.
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "FormFile/FormFile.h"
#include "Frame/LayoutTreeView.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Program/ProgramServices.h"
#include "ProgramBenchSetting.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A main frame with the tree pane over a new form whose data model holds
// count text fields under its root.
struct CTreeScene {
    explicit CTreeScene(int count)
    {
        BenchSupport::RegisterProgramOnce();
        GetShellSettings()->MainFrame.ShowTreePane = true;
        BenchSupport::OpenNewFormInFrame(document, frame, true);
        CDocumentModel* model = Model();
        model->Clear();
        for (int i = 0; i < count; ++i) {
            AddField(i);
        }
        document->ResetUndo();
        QApplication::processEvents();
    }
    ~CTreeScene()
    {
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    CDocumentModel* Model() const { return document->GetForm().GetDocumentModel(); }
    CLayoutTreeView* Tree() const { return frame->GetView()->GetLayoutTree(); }
    CDocModelNode* AddField(int i)
    {
        CDocumentModel* model = Model();
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(
            DFT_Text, KV::CUnicodeString(u"Field") + KV::UnicodeStr(i), model->GenerateFieldId(), model);
        model->GetChildren()->Add(field.Ptr());
        return field.Ptr();
    }

    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
};

void FillLayoutTree(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CTreeScene scene(count);
    for (auto _ : state) {
        scene.Tree()->SetDocument(scene.document.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FillLayoutTree)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One field added at the end and taken away again, the tree following both.
void AddFieldAtTheEnd(benchmark::State& state)
{
    CTreeScene scene(static_cast<int>(state.range(0)));
    CDocModelNodes* children = scene.Model()->GetChildren();
    for (auto _ : state) {
        scene.AddField(-1);
        children->RemoveAt(children->GetCount() - 1);
        scene.document->ResetUndo();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddFieldAtTheEnd)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
