// Loading label files of 1,000 and 20,000 labels into the checkmark-group
// wizard's label editor: reading, splitting and the case-insensitive
// duplicate bookkeeping. The cost per label should be the same at both sizes.
#include "Dialogs/StringsListEditDialog.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir made;
    static const bool settings = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(made.path()));
        return true;
    }();
    (void)settings;
    return made;
}

// A UTF-16 label file of count labels, five to a line.
KV::CUnicodeString labelFile(int count)
{
    const QString path = folder().path() + QStringLiteral("/labels-%1.txt").arg(count);
    if (!QFile::exists(path)) {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("Label %1").arg(i);
            text += (i % 5 == 4) ? QStringLiteral("\r\n") : QStringLiteral(";");
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("\xFF\xFE", 2);
        file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    return KV::CUnicodeString::FromQString(path);
}

void BM_LoadLabelFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const KV::CUnicodeString path = labelFile(count);
    KV::CArray<KV::CUnicodeString> start;
    start.Add(u"first");
    for (auto _ : state) {
        // Only the load counts: making and closing the dialog is the same at
        // both sizes.
        state.PauseTiming();
        CStringsListEditDialog dialog(nullptr, start);
        dialog.Create(nullptr);
        state.ResumeTiming();
        dialog.LoadFromFile(path);
        benchmark::DoNotOptimize(dialog.GetLabels().Size());
        state.PauseTiming();
        dialog.DestroyWindow();
        state.ResumeTiming();
    }
    // Microseconds per label.
    state.counters["per_label_us"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadLabelFile)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
