// Start-up to the first paint: the program (built with FirstPaintHook.cpp,
// which ends it once its page view has drawn the page of the form it was
// started with, tests/data/FormFile/EveryKind.vmf) beside a minimal Qt widget
// program ended at its window's first paint (MinimalWindow.cpp), each started
// as a process of its own, one after the other, on Qt's offscreen platform with a fresh
// settings folder. Each iteration starts both; the counters give the ratios
// of their wall times and of their peak resident memory, printed beside their
// goals (within 1.5 times in time, 1.3 times in memory). Beside it, the
// program started with a large settings file and with a small one. A start
// that ends without the hook's report of the first paint ("page" from the
// program, "window" from the minimal one) fails the run (exit code 1), however
// it ended; the editor's report counts only when its view showed the page's
// blocks (FirstPaintHook.cpp). The time and the peak memory are the hook's,
// taken at the paint, before that look. VELMORA_BENCH_BREAK=window starts a
// program that paints a window and no page in the program's place, =exit one
// that ends at once with exit code 0, =lib-grid the editor whose view draws
// no block while the grid shows: bench/check-breaks watches the check fail on
// each.
#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct CRun {
    double seconds = 0;
    double peakMiB = 0;
    bool painted = false;
    std::string reported; // what the hook reported as painted
};

std::string breakMode()
{
    const char* const mode = std::getenv("VELMORA_BENCH_BREAK");
    return mode != nullptr ? mode : "";
}

// Starts the editor with the form to open, or the minimal program, and waits
// for its end (at most a minute); painted only when the hook reported the
// paint expected of it ("page" from the editor, "window" from the minimal one).
CRun runToFirstPaint(const char* program, const QTemporaryDir& settings)
{
    CRun run;
    const std::string report = settings.path().toStdString() + "/first-paint";
    std::remove(report.c_str());
    const bool minimal = std::string(program) == VELMORA_MINIMAL_WINDOW;
    const char* const expected = minimal ? "window" : "page";
    if (!minimal && breakMode() == "window") {
        program = VELMORA_MINIMAL_WINDOW;
    }
    const char* const form = minimal ? nullptr : VELMORA_FIRST_PAINT_FORM;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("VELMORA_FIRST_PAINT_REPORT", report.c_str(), 1);
        if (!minimal && breakMode() == "exit") {
            _exit(0);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
        // Qt's remarks on the offscreen platform stay out of the report.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execl(program, program, form, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child) {
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            return run;
        }
        usleep(500);
    }
    char painted[64] = {};
    long long paintedAt = 0;
    long peakKiB = 0;
    if (std::FILE* file = std::fopen(report.c_str(), "r")) {
        if (std::fgets(painted, sizeof painted, file) != nullptr && std::fscanf(file, "%lld %ld", &paintedAt, &peakKiB) != 2) {
            painted[0] = 0;
        }
        std::fclose(file);
    }
    const std::string what = std::string(painted).substr(0, std::string(painted).find('\n'));
    const std::chrono::steady_clock::time_point paint{std::chrono::nanoseconds(paintedAt)};
    run.seconds = std::chrono::duration<double>(paint - start).count();
    run.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    run.reported = what;
    run.painted = WIFEXITED(status) && WEXITSTATUS(status) == 0 && what == expected && paint > start;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StartToFirstPaint(benchmark::State& state)
{
    QTemporaryDir settings;
    std::vector<double> programTimes, minimalTimes, programMemory, minimalMemory;
    // VELMORA_FIRST_PAINT_PROGRAM names another build's program (an earlier
    // one, measured in turns with this one under the same load).
    const char* const other = std::getenv("VELMORA_FIRST_PAINT_PROGRAM");
    const char* const program = other != nullptr && *other != 0 ? other : VELMORA_FIRST_PAINT_PROGRAM;
    // Once untimed: the first start reads the libraries from disk.
    runToFirstPaint(program, settings);
    runToFirstPaint(VELMORA_MINIMAL_WINDOW, settings);
    for (auto _ : state) {
        const CRun minimal = runToFirstPaint(VELMORA_MINIMAL_WINDOW, settings);
        const CRun started = runToFirstPaint(program, settings);
        if (!minimal.painted || !started.painted) {
            BenchCheck::Fail(state, !minimal.painted ? "the minimal program ended without painting its window"
                    : started.reported.empty()        ? "the program ended without painting its page"
                                                      : "the program painted \"" + started.reported + "\", not its page");
            return;
        }
        state.SetIterationTime(started.seconds);
        programTimes.push_back(started.seconds);
        minimalTimes.push_back(minimal.seconds);
        programMemory.push_back(started.peakMiB);
        minimalMemory.push_back(minimal.peakMiB);
    }
    const double time = median(programTimes) / median(minimalTimes);
    const double memory = median(programMemory) / median(minimalMemory);
    state.counters["program_s"] = median(programTimes);
    state.counters["minimal_s"] = median(minimalTimes);
    state.counters["program_MiB"] = median(programMemory);
    state.counters["minimal_MiB"] = median(minimalMemory);
    state.counters["time_ratio"] = time;
    state.counters["memory_ratio"] = memory;
    std::printf("start to first paint, program / minimal Qt program: time %.2f (goal <= 1.5), peak memory %.2f "
                "(goal <= 1.3)\n",
        time, memory);
}
BENCHMARK(BM_StartToFirstPaint)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// A settings folder whose file holds stored values (data-source profiles) up
// to about the given size, quoted as QSettings writes them (unquoted, the ";"
// would start a comment and the first start would cut the file to half).
void writeSettings(const QTemporaryDir& folder, std::size_t bytes)
{
    const std::string path = folder.path().toStdString() + "/Orvane";
    mkdir(path.c_str(), 0700);
    std::FILE* file = std::fopen((path + "/Velmora.ini").c_str(), "w");
    if (file == nullptr) {
        return;
    }
    std::fputs("[FillData]\n", file);
    std::size_t written = 11;
    for (int i = 0; written < bytes; ++i) {
        written += static_cast<std::size_t>(
            std::fprintf(file, "Profile%06d=\"Driver=QSQLITE;Database=/home/user/data/f%06d.db\"\n", i, i));
    }
    std::fclose(file);
}

// Start-up to the first paint with a settings file of 6 MB beside one of
// 4 KB: the file is read once, and written only when the start changed a value
// (goal: within 2x).
void BM_StartWithLargeSettings(benchmark::State& state)
{
    QTemporaryDir small;
    QTemporaryDir large;
    writeSettings(small, 4 * 1024);
    writeSettings(large, 6 * 1024 * 1024);
    const char* const other = std::getenv("VELMORA_FIRST_PAINT_PROGRAM");
    const char* const program = other != nullptr && *other != 0 ? other : VELMORA_FIRST_PAINT_PROGRAM;
    runToFirstPaint(program, small);
    runToFirstPaint(program, large);
    std::vector<double> smallTimes, largeTimes;
    for (auto _ : state) {
        const CRun withSmall = runToFirstPaint(program, small);
        const CRun withLarge = runToFirstPaint(program, large);
        if (!withSmall.painted || !withLarge.painted) {
            BenchCheck::Fail(state, "the program ended without painting its page (" + withSmall.reported + ", " +
                    withLarge.reported + ")");
            return;
        }
        state.SetIterationTime(withLarge.seconds);
        smallTimes.push_back(withSmall.seconds);
        largeTimes.push_back(withLarge.seconds);
    }
    const double time = median(largeTimes) / median(smallTimes);
    state.counters["small_settings_s"] = median(smallTimes);
    state.counters["large_settings_s"] = median(largeTimes);
    state.counters["time_ratio"] = time;
    std::printf("start to first paint, 6 MB settings file / 4 KB one: time %.2f (goal <= 2)\n", time);
}
BENCHMARK(BM_StartWithLargeSettings)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
