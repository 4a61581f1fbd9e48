// Uploading files of 1 MB and 64 MB by HTTP PUT to the test's server on
// 127.0.0.1: the cost per byte (CPU time of this process; the server's time
// is the server's) stays flat, and the file is streamed, so the
// peak memory of the process grows by far less than the file (the counter
// "peak_growth_per_file_byte").
#include "net/Upload.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

struct CServer {
    QTemporaryDir folder;
    QProcess process;
    int port = 0;

    CServer()
    {
        process.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/net/UploadServer.py"), QStringLiteral("http"),
                folder.path()});
        while (port == 0 && process.waitForReadyRead(60000)) {
            port = process.readLine().trimmed().toInt();
        }
    }
    ~CServer()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

CServer& server()
{
    static CServer instance;
    return instance;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_HttpUpload(benchmark::State& state)
{
    const qint64 size = state.range(0) * 1024 * 1024;
    QTemporaryDir local;
    const QString path = local.path() + QStringLiteral("/payload.bin");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'p');
        for (qint64 written = 0; written < size; written += block.size()) {
            file.write(block);
        }
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(server().port) + "/payload.bin";
    // Once before measuring, so that what libcurl sets up on first use does
    // not count as growth.
    Net::UploadFile(path.toStdString(), address, nullptr);
    const long before = peakKilobytes();
    for (auto _ : state) {
        const Net::CUploadResult result = Net::UploadFile(path.toStdString(), address, nullptr);
        if (result.stage != Net::UST_None) {
            state.SkipWithError(result.text.c_str());
            break;
        }
    }
    const long after = peakKilobytes();
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * size),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_growth_per_file_byte"] = static_cast<double>(after - before) * 1024.0 / static_cast<double>(size);
}
BENCHMARK(BM_HttpUpload)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
