// Reading a value from a settings file of 32,000 sections whose names differ
// only in case, through the settings store (names ignore case, as registry
// keys do), against QSettings doing the same work on a copy of the file: read
// the changed file and find the value's stored spelling ignoring case (the
// name asked for is in no section's spelling: allKeys, then a compare of
// each) and its value. Each iteration changes the
// value in both files, so that both read them again, and checks that each
// side read the new value before its time counts. Goal: within 2x.
#include "BenchCheck.h"
#include "kv/Setup.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int SectionCount = 32000;
// 18 letters: 32,000 spellings apart in case.
constexpr char SectionName[] = "datasourceprofiles";

QByteArray settingsText(char value)
{
    QByteArray text;
    for (int i = 0; i < SectionCount; ++i) {
        QByteArray name(SectionName);
        for (int letter = 0; letter < name.size(); ++letter) {
            if ((i >> letter) & 1) {
                name[letter] = static_cast<char>(name[letter] - 'a' + 'A');
            }
        }
        text += '[' + name + "]\nValue=" + value + QByteArray::number(i) + '\n';
    }
    return text;
}

// Writes the file with its own modification time, whole seconds apart, so
// that QSettings (which compares times to the millisecond) reads it again.
bool writeFile(const QString& path, const QByteArray& text, int round)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return false;
    }
    file.close();
    const timespec times[2] = {{1000000000 + round, 0}, {1000000000 + round, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// QSettings' way to a value whose name ignores case.
QString readThroughQSettings(const QString& path, const QString& name)
{
    const QSettings settings(path, QSettings::IniFormat);
    QString stored = settings.contains(name) ? name : QString();
    if (stored.isEmpty()) {
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                stored = key;
                break;
            }
        }
    }
    return settings.value(stored).toString();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CaseVariantSections(benchmark::State& state)
{
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Orvane"))) {
        BenchCheck::Fail(state, "no folder");
        return;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    const QString storeFile = KV::GetSetupFileName().ToQString();
    const QString referenceFile = folder.path() + QStringLiteral("/reference.ini");
    const QByteArray texts[2] = {settingsText('a'), settingsText('b')};
    // Asked for in capitals, a spelling the file lacks: both sides look at
    // every section's name to find the first that differs only in case.
    const QString section = QString::fromLatin1(SectionName).toUpper();
    const QString name = section + QStringLiteral("/Value");
    const KV::CSetup<KV::CUnicodeString> setting(KV::CUnicodeString::FromQString(section), u"Value", u"<default>");
    std::vector<double> ratios;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const QByteArray& text = texts[round % 2];
        if (!writeFile(storeFile, text, round) || !writeFile(referenceFile, text, round)) {
            BenchCheck::Fail(state, "the files were not written");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const QString read = setting.Get().ToQString();
        const auto between = std::chrono::steady_clock::now();
        const QString reference = readThroughQSettings(referenceFile, name);
        const auto end = std::chrono::steady_clock::now();
        // Both found the same spelling's value, the one just written.
        if (read != reference || !read.startsWith(QChar(u"ab"[round % 2]))) {
            BenchCheck::Fail(state, ("the value read is not the one written: " + read + " / " + reference).toStdString());
            return;
        }
        const double storeSeconds = std::chrono::duration<double>(between - start).count();
        const double referenceSeconds = std::chrono::duration<double>(end - between).count();
        state.SetIterationTime(storeSeconds);
        ratios.push_back(storeSeconds / referenceSeconds);
    }
    const double ratio = median(ratios);
    state.counters["ratio"] = ratio;
    std::printf("a value among 32,000 sections differing in case, settings store / QSettings: %.2f (goal <= 2)\n",
        ratio);
}
BENCHMARK(BM_CaseVariantSections)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
