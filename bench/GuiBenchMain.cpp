// The main function of the benchmark programs that measure with fonts: the
// GDI layer's fonts need a GUI application (offscreen is enough), and programs
// that make widgets define VELMORA_BENCH_WIDGETS for a widget application.
// Freed memory stays with the process, as in BenchMain.cpp, so that the figures
// do not measure the system's page faults.
#ifdef VELMORA_BENCH_WIDGETS
#include <QApplication>
using CBenchApplication = QApplication;
#else
#include <QGuiApplication>
using CBenchApplication = QGuiApplication;
#endif

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    CBenchApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return BenchCheck::Failed() ? 1 : 0;
}
