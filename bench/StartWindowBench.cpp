// Opening the start window with 2 and with 200 recent forms: the pictures are
// made later, at idle time, so opening lists the entries and nothing more.
// The 200 entries should cost at most 1.3 times the 2.
#include "Dialogs/StartFrame/StartFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A shell whose recent list holds the files; every action does nothing.
class CBenchShell : public IStartWindowShell {
public:
    void GetRecentFiles(KV::CArray<KV::CUnicodeString>& entries) const override { entries = recent; }
    KV::CUnicodeString GetTemplatesFolder() const override { return templates; }
    bool RunOpenFileDialog() override { return false; }
    bool RunNewFormWizard() override { return false; }
    bool OpenSpecialEntry(const KV::CUnicodeString&) override { return false; }
    bool SaveModified() override { return false; }
    void OpenTemplate(const KV::CUnicodeString&) override {}
    bool OpenDocumentFile(const KV::CUnicodeString&) override { return false; }
    void AddToRecentFiles(const KV::CUnicodeString&) override {}

    KV::CArray<KV::CUnicodeString> recent;
    KV::CUnicodeString templates;
};

void BM_OpenStartWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    CBenchShell shell;
    shell.templates = KV::CUnicodeString::FromQString(folder.path());
    for (int i = 0; i < state.range(0); ++i) {
        const QString path = folder.path() + QStringLiteral("/form%1.vmf").arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        shell.recent.Add(KV::CUnicodeString::FromQString(path));
    }
    for (auto _ : state) {
        {
            CStartFrame frame(shell);
            benchmark::DoNotOptimize(frame.Create(nullptr));
        }
        // The program's event loop disposes of the closed window's widgets
        // and events; without it they would pile up over the iterations and
        // slow every later one.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStartWindow)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
