// The main function of the benchmark programs that measure with fonts: the
// GDI layer's fonts need a GUI application (offscreen is enough). Freed
// memory stays with the process, as in BenchMain.cpp, so that the figures do
// not measure the system's page faults.
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
