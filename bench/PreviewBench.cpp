// The start window's list picture of an A4 page (150 x 150) against its
// parts: drawing the page once at the intermediate size (a third) plus one
// smooth scale. The picture should cost at most 1.5 times the parts: the
// shadow and the backdrop are per pixel of the small picture only.
#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormFile/FormDocumentServices.h"
#include "Frame/VelmoraDoc.h"
#include "Layout/XvmPictureSource.h"
#include "Shared/UndoStack/UndoStack.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One A4 form with a title, anchors and an identifier, built once.
CFormLayout* a4Page()
{
    static QTemporaryDir settings;
    static std::unique_ptr<CVelmoraDoc> doc = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterFormDocumentServices();
        auto made = std::make_unique<CVelmoraDoc>();
        CNewFormSettings record;
        record.Reset();
        record.Page.PaperWidth = 21000;
        record.Page.PaperHeight = 29700;
        record.HasTitle = true;
        record.Title = u"Benchmark";
        record.HasAnchors = true;
        record.HasIdentifier = true;
        record.HasSample = false;
        made->NewForm();
        made->CreateFromNewFormSettings(record);
        return made;
    }();
    return doc->GetForm().GetPage(0);
}

void BM_ListPicture(benchmark::State& state)
{
    CFormLayout* page = a4Page();
    for (auto _ : state) {
        const QImage picture = RenderPageScaled(page, PagePictureDivisor(page->GetSize()));
        benchmark::DoNotOptimize(PlacePagePicture(picture, ListPreviewMargin, KV::CSize(ListPreviewSize, ListPreviewSize)));
    }
}
BENCHMARK(BM_ListPicture)->Unit(benchmark::kMillisecond);

void BM_PageAtAThirdPlusOneScale(benchmark::State& state)
{
    CFormLayout* page = a4Page();
    for (auto _ : state) {
        const QImage picture = RenderPageScaled(page, PagePictureDivisor(page->GetSize()));
        benchmark::DoNotOptimize(picture.scaled(88, 126, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_PageAtAThirdPlusOneScale)->Unit(benchmark::kMillisecond);

} // namespace
