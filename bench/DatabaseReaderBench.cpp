// Reading record sources as database printing does: every row of an SQLite
// table and every line of a UTF-16 text file, one record at a time. The cost
// per record must stay flat as the source grows (the reader streams forward
// only), and so must the heap: the counter "heap_MB" is the most heap in use
// (mallinfo2) seen while reading, sampled every 1,024 records.
//
// Default sizes keep a trial run short: 10,000 and 100,000 rows, 1 and 10 MB
// of text. VELMORA_BENCH_FULL=1 measures 10,000 against 1,000,000 rows and
// 1 against 100 MB.
//
// A statement's scrollable result (CAdoRecordset) walked forward to its end
// and back to its start, one value read per row per step, must cost as much
// per row at 100,000 rows as at 1,000 (goal: within 1.3x); reading it forward
// once, every value of every row, must stay within 1.5x of the sqlite3 C API
// reading the same rows (each value as its type), at 10,000 rows as at
// 100,000. Database printing's reader, opened on the table and read whole
// (every record as texts), must stay within 1.5x of the sqlite3 C API doing
// the same: opening the file, counting the rows for the progress, giving
// every row as texts. Each side's work is checked before it is timed (every
// row walked both ways; every row and the same values, and a digest of the
// same texts, read by both sides), the paired reads' last timed runs after
// it, and a benchmark whose work falls short stops with an error.
// BM_Ratios, run last, prints the ratios beside their goals. On a loaded
// machine the time of one run says as much about the other processes as about
// the work: each ratio's two sides are measured in turns (BM_WalkPaired,
// BM_ReadForwardPaired, BM_ReadRecordsPaired), the same number of times, and
// the fastest run of each side gives the ratio, so that a change of load
// between the two does not count.
#include "BenchCheck.h"
#include "LibraryBreak.h"
#include "DatabasePrinter/AdoDatabaseReader.h"
#include "DatabasePrinter/TextDatabaseReader.h"
#include "ado/AdoConnection.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

bool fullSizes()
{
    const char* full = std::getenv("VELMORA_BENCH_FULL");
    return full != nullptr && full[0] == '1';
}

QTemporaryDir& benchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

KV::CUnicodeString sqliteSource(int rows);

// The SQLite file of a size (made by sqliteSource).
QString sqliteFile(int rows)
{
    sqliteSource(rows);
    return benchFolder().filePath(QStringLiteral("rows%1.db").arg(rows));
}

// An SQLite file with a table of rows, made once per size.
KV::CUnicodeString sqliteSource(int rows)
{
    static std::map<int, KV::CUnicodeString> made;
    auto found = made.find(rows);
    if (found != made.end()) {
        return found->second;
    }
    const QString path = benchFolder().filePath(QStringLiteral("rows%1.db").arg(rows));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        query.exec(QStringLiteral("CREATE TABLE People (Id INTEGER, Name VARCHAR(40), Amount REAL, Paid BOOLEAN, "
                                  "City VARCHAR(40))"));
        database.transaction();
        query.prepare(QStringLiteral("INSERT INTO People VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < rows; ++i) {
            query.bindValue(0, i);
            query.bindValue(1, QStringLiteral("Person %1").arg(i));
            query.bindValue(2, i * 0.25);
            query.bindValue(3, i % 3 == 0 ? QVariant() : QVariant(i % 2));
            query.bindValue(4, QStringLiteral("City of %1").arg(i % 977));
            query.exec();
        }
        database.commit();
        query.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));
    const KV::CUnicodeString source = KV::CUnicodeString(u"connectionString:Driver=QSQLITE;Database=") +
                                      KV::CUnicodeString::FromQString(path) + KV::CUnicodeString(u";table:People");
    made[rows] = source;
    return source;
}

// A ";"-separated UTF-16 file of about the size, made once per size; its
// number of records.
KV::CUnicodeString textSource(int megabytes, std::int64_t& records)
{
    static std::map<int, std::pair<KV::CUnicodeString, std::int64_t>> made;
    auto found = made.find(megabytes);
    if (found != made.end()) {
        records = found->second.second;
        return found->second.first;
    }
    const QString path = benchFolder().filePath(QStringLiteral("text%1.csv").arg(megabytes));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray chunk("\xFF\xFE", 2);
    const auto append = [&chunk](const QString& line) {
        chunk.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
    };
    append(QStringLiteral("Id;Name;Amount;Paid;City\r\n"));
    const std::int64_t target = static_cast<std::int64_t>(megabytes) * 1024 * 1024;
    std::int64_t written = 0;
    std::int64_t count = 0;
    while (written + chunk.size() < target) {
        append(QStringLiteral("%1;\"Person %1\";%2,25;%3;City of %4\r\n").arg(count).arg(count / 4).arg(count % 2).arg(count % 977));
        ++count;
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    written += file.write(chunk);
    file.close();
    const KV::CUnicodeString source = KV::CUnicodeString::FromQString(path);
    made[megabytes] = {source, count};
    records = count;
    return source;
}

// Reads the whole source; the most heap in use on the way, and the number of
// records read in records.
double readAll(IDatabaseReader& reader, const KV::CUnicodeString& source, benchmark::State& state,
    std::int64_t& records)
{
    double peak = heapInUse();
    reader.Open(source);
    KV::CArray<KV::CUnicodeString> values;
    std::int64_t read = 0;
    while (reader.ReadNextRecord(values)) {
        benchmark::DoNotOptimize(values.GetPtr());
        if ((++read & 1023) == 0) {
            peak = std::max(peak, heapInUse());
        }
    }
    peak = std::max(peak, heapInUse());
    reader.Close();
    state.counters["records"] = static_cast<double>(read);
    records = read;
    return peak;
}

// Whether a first read of the source, untimed, gives every record; a
// benchmark whose reader falls short stops with an error instead of timing it.
bool readsWhole(benchmark::State& state, IDatabaseReader& reader, const KV::CUnicodeString& source,
    std::int64_t expected)
{
    std::int64_t read = 0;
    readAll(reader, source, state, read);
    if (read != expected) {
        BenchCheck::Fail(state, "the reader gave " + std::to_string(read) + " records, not " + std::to_string(expected));
        return false;
    }
    return true;
}

void BM_ReadSqliteTable(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const KV::CUnicodeString source = sqliteSource(rows);
    {
        CAdoDatabaseReader reader;
        if (!readsWhole(state, reader, source, rows)) {
            return;
        }
    }
    double peak = 0;
    std::int64_t read = 0;
    for (auto _ : state) {
        CAdoDatabaseReader reader;
        peak = std::max(peak, readAll(reader, source, state, read));
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_MB"] = peak;
}

void BM_ReadTextFile(benchmark::State& state)
{
    std::int64_t records = 0;
    const KV::CUnicodeString source = textSource(static_cast<int>(state.range(0)), records);
    {
        CTextDatabaseReader reader;
        if (!readsWhole(state, reader, source, records)) {
            return;
        }
    }
    double peak = 0;
    std::int64_t read = 0;
    for (auto _ : state) {
        CTextDatabaseReader reader;
        peak = std::max(peak, readAll(reader, source, state, read));
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_MB"] = peak;
}

// Nanoseconds per row of the measurements the ratios compare, by name.
std::map<std::string, double>& perRow()
{
    static std::map<std::string, double> measured;
    return measured;
}

// The thread's processor time in nanoseconds: on a loaded machine the wall
// clock measures the other processes as well.
double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The fastest processor time of each side over the benchmark's iterations,
// the two run one after the other in each, so that both see the same load.
struct CPairedFastest {
    double first = 0;
    double second = 0;
};
template <typename First, typename Second>
CPairedFastest fastestPaired(benchmark::State& state, First first, Second second)
{
    CPairedFastest fastest;
    for (auto _ : state) {
        double start = cpuNow();
        first();
        const double firstSpent = cpuNow() - start;
        start = cpuNow();
        second();
        const double secondSpent = cpuNow() - start;
        fastest.first = fastest.first == 0 ? firstSpent : std::min(fastest.first, firstSpent);
        fastest.second = fastest.second == 0 ? secondSpent : std::min(fastest.second, secondSpent);
    }
    return fastest;
}

KV::CUnicodeString connectionString(int rows)
{
    return KV::CUnicodeString(u"Driver=QSQLITE;Database=") + KV::CUnicodeString::FromQString(sqliteFile(rows));
}

// Times the work in processor time per row under the key. Once untimed
// first: the first run takes its memory from the system, page by page,
// which a loaded machine makes slow out of all proportion.
template <class Work>
void timePerRow(benchmark::State& state, int rows, const std::string& key, Work work)
{
    work();
    double total = 0;
    for (auto _ : state) {
        const double start = cpuNow();
        work();
        total += cpuNow() - start;
    }
    perRow()[key] = total / (static_cast<double>(state.iterations()) * rows);
    state.counters["ns_per_row"] = perRow()[key];
}

// Forward to the end and back to the start, one value read per row and step;
// the rows visited on the way (twice the rows when the walk was whole, and
// the values read forward all taken off again on the way back).
std::int64_t walkBackAndForth(CAdoConnection& connection)
{
    CAdoRecordset result = connection.Execute(u"SELECT * FROM People");
    std::int64_t sum = 0;
    std::int64_t visited = 0;
    for (; !result.IsEOF(); result.MoveNext()) {
        sum += result.GetInt(0);
        ++visited;
    }
    for (result.MovePrevious(); !result.IsBOF(); result.MovePrevious()) {
        sum -= result.GetInt(0);
        ++visited;
    }
    benchmark::DoNotOptimize(sum);
    return sum == 0 ? visited : -1;
}

// Whether a walk over the table of a size visits every row both ways; a
// benchmark whose walk is not whole stops with an error instead of timing it.
bool walkIsWhole(benchmark::State& state, CAdoConnection& connection, int rows)
{
    const std::int64_t visited = walkBackAndForth(connection);
    if (visited != 2 * static_cast<std::int64_t>(rows)) {
        BenchCheck::Fail(state, "the walk visited " + std::to_string(visited) + " rows, not " +
                             std::to_string(2 * static_cast<std::int64_t>(rows)));
        return false;
    }
    return true;
}

void BM_WalkBackAndForth(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CAdoConnection connection;
    connection.Open(connectionString(rows));
    if (!walkIsWhole(state, connection, rows)) {
        return;
    }
    timePerRow(state, rows, "walk" + std::to_string(rows), [&connection] { walkBackAndForth(connection); });
}

// The walk over 100,000 rows and 100 walks over 1,000 rows (as many rows) in
// turns: the fastest run of each gives the ratio.
void BM_WalkPaired(benchmark::State& state)
{
    CAdoConnection large;
    large.Open(connectionString(100000));
    CAdoConnection small;
    small.Open(connectionString(1000));
    if (!walkIsWhole(state, large, 100000) || !walkIsWhole(state, small, 1000)) {
        return;
    }
    const CPairedFastest fastest = fastestPaired(
        state, [&] { walkBackAndForth(large); },
        [&] {
            for (int i = 0; i < 100; ++i) {
                walkBackAndForth(small);
            }
        });
    const double largeFastest = fastest.first;
    const double smallFastest = fastest.second;
    perRow()["paired_walk100000"] = largeFastest / 100000;
    perRow()["paired_walk1000"] = smallFastest / 100000;
    state.counters["ns_per_row_100000"] = largeFastest / 100000;
    state.counters["ns_per_row_1000"] = smallFastest / 100000;
}

// What a forward read saw: its rows, the values that were not NULL, and a
// digest of the texts among them.
struct CForwardRead {
    std::int64_t Rows = 0;
    std::int64_t Values = 0;
    std::uint64_t Digest = 1469598103934665603ull;
    void Take(const QString& text)
    {
        for (const QChar unit : text) {
            Digest = (Digest ^ unit.unicode()) * 1099511628211ull;
        }
        Digest = (Digest ^ 0xFFFFu) * 1099511628211ull;
    }
    bool operator==(const CForwardRead& other) const
    {
        return Rows == other.Rows && Values == other.Values && Digest == other.Digest;
    }
};

// Every value of every row, forward once: the layer's scrollable result.
CForwardRead readForwardLayer(CAdoConnection& connection)
{
    CAdoRecordset result = connection.Execute(u"SELECT * FROM People");
    const int fields = result.GetFieldCount();
    CForwardRead read;
    // VELMORA_BENCH_BREAK=rows passes the first row by, for bench/check-breaks.
    bool skipFirst = qgetenv("VELMORA_BENCH_BREAK") == "rows";
    for (; !result.IsEOF(); result.MoveNext()) {
        if (skipFirst) {
            skipFirst = false;
            continue;
        }
        for (int i = 0; i < fields; ++i) {
            const QVariant value = result.GetValue(i);
            read.Values += value.isNull() ? 0 : 1;
            if (value.typeId() == QMetaType::QString && !value.isNull()) {
                read.Take(value.toString());
            }
        }
        ++read.Rows;
    }
    benchmark::DoNotOptimize(read);
    return read;
}

void BM_ReadForwardLayer(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CAdoConnection connection;
    connection.Open(connectionString(rows));
    timePerRow(state, rows, "layer", [&connection] { readForwardLayer(connection); });
}

// The same rows through the sqlite3 C API: each value as its type, texts as
// UTF-16 as the layer gives them.
CForwardRead readForwardSqlite3(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT * FROM People", -1, &statement, nullptr);
    const int fields = sqlite3_column_count(statement);
    CForwardRead read;
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < fields; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(statement, i) != 0; break;
            case SQLITE_FLOAT: sum += sqlite3_column_double(statement, i) != 0; break;
            case SQLITE_TEXT: {
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, i));
                const QString copy = QString::fromUtf16(text, sqlite3_column_bytes16(statement, i) / 2);
                sum += copy.size();
                read.Take(copy);
                break;
            }
            default: break;
            }
            read.Values += sqlite3_column_type(statement, i) == SQLITE_NULL ? 0 : 1;
        }
        ++read.Rows;
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum);
    return read;
}

sqlite3* openSqlite3(int rows)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(sqliteFile(rows)).constData(), &database, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(database);
        return nullptr;
    }
    return database;
}

void BM_ReadForwardSqlite3(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    sqlite3* database = openSqlite3(rows);
    if (database == nullptr) {
        BenchCheck::Fail(state, "cannot open the file");
        return;
    }
    timePerRow(state, rows, "sqlite3", [database] { readForwardSqlite3(database); });
    sqlite3_close(database);
}

// The layer's forward read and the sqlite3 C API's in turns, each iteration
// timing both: the fastest run of each gives the ratio. Both must have read
// every row and the same values before either is timed.
void BM_ReadForwardPaired(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CAdoConnection connection;
    connection.Open(connectionString(rows));
    sqlite3* database = openSqlite3(rows);
    if (database == nullptr) {
        BenchCheck::Fail(state, "cannot open the file");
        return;
    }
    const CForwardRead layerRead = readForwardLayer(connection);
    const CForwardRead referenceRead = readForwardSqlite3(database);
    const auto fault = [rows](const CForwardRead& layerRead, const CForwardRead& referenceRead) {
        if (layerRead.Rows == rows && layerRead == referenceRead) {
            return std::string();
        }
        return "the layer read " + std::to_string(layerRead.Rows) + " rows and " + std::to_string(layerRead.Values) +
            " values, the sqlite3 C API " + std::to_string(referenceRead.Rows) + " and " +
            std::to_string(referenceRead.Values) + ", of " + std::to_string(rows) + " rows" +
            (layerRead.Digest != referenceRead.Digest ? ", with other texts" : "");
    };
    if (const std::string wrong = fault(layerRead, referenceRead); !wrong.empty()) {
        sqlite3_close(database);
        BenchCheck::Fail(state, wrong);
        return;
    }
    // What the last timed runs read is looked at too.
    CForwardRead lastLayer;
    CForwardRead lastReference;
    const CPairedFastest fastest = fastestPaired(
        state, [&] { lastLayer = readForwardLayer(connection); }, [&] { lastReference = readForwardSqlite3(database); });
    if (const std::string wrong = fault(lastLayer, lastReference); !wrong.empty()) {
        sqlite3_close(database);
        BenchCheck::Fail(state, "the last timed reads: " + wrong);
        return;
    }
    const double layer = fastest.first;
    const double reference = fastest.second;
    sqlite3_close(database);
    const std::string size = std::to_string(rows);
    perRow()["paired_layer" + size] = layer / rows;
    perRow()["paired_sqlite3" + size] = reference / rows;
    state.counters["layer_ns_per_row"] = layer / rows;
    state.counters["sqlite3_ns_per_row"] = reference / rows;
}

// What a read of the records saw: the records, and a digest of the texts of
// the two text columns (Name and City, the fourth value and the last), which
// both sides give alike.
struct CRecordsRead {
    std::int64_t Records = 0;
    std::uint64_t Digest = 1469598103934665603ull;
    void Take(const KV::CUnicodeString& text)
    {
        for (const char16_t unit : text.GetView()) {
            Digest = (Digest ^ unit) * 1099511628211ull;
        }
        Digest = (Digest ^ 0xFFFFu) * 1099511628211ull;
    }
    // A record's texts that both roads give alike: all but Amount, whose
    // reals SQLite writes in its own way ("0.0" where the reader gives "0").
    void TakeRecord(const KV::CArray<KV::CUnicodeString>& values)
    {
        for (const int column : {0, 1, 3, 4}) {
            Take(values[column]);
        }
        ++Records;
    }
    bool operator==(const CRecordsRead& other) const { return Records == other.Records && Digest == other.Digest; }
};

// Database printing's road: the reader opens the source, counts its records
// (the progress), and gives every record as texts, one per column.
CRecordsRead readRecordsReader(const KV::CUnicodeString& source)
{
    CAdoDatabaseReader reader;
    reader.Open(source);
    benchmark::DoNotOptimize(reader.GetProgressTotal());
    CRecordsRead read;
    KV::CArray<KV::CUnicodeString> values;
    // VELMORA_BENCH_BREAK=records skips every tenth record, for bench/check-breaks.
    const bool skipping = qgetenv("VELMORA_BENCH_BREAK") == "records";
    for (int i = 0; reader.ReadNextRecord(values); ++i) {
        if (!skipping || i % 10 != 9) {
            read.TakeRecord(values);
        }
    }
    reader.Close();
    return read;
}

// The same work through the sqlite3 C API: open the file, count the rows,
// give every row as texts (SQLite's own for numbers), the boolean column as
// "Yes" or "No" (NULL empty), into an array of texts per record.
CRecordsRead readRecordsSqlite3(const QString& file)
{
    CRecordsRead read;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        read.Records = -1;
        return read;
    }
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(database, "SELECT COUNT(*) FROM People", -1, &count, nullptr);
    if (sqlite3_step(count) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
    }
    sqlite3_finalize(count);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT * FROM People", -1, &statement, nullptr);
    const int fields = sqlite3_column_count(statement);
    std::vector<bool> booleans;
    for (int i = 0; i < fields; ++i) {
        const char* declared = sqlite3_column_decltype(statement, i);
        booleans.push_back(declared != nullptr && std::strcmp(declared, "BOOLEAN") == 0);
    }
    KV::CArray<KV::CUnicodeString> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        values.DeleteAll();
        for (int i = 0; i < fields; ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                values.Add(KV::CUnicodeString());
            } else if (booleans[static_cast<std::size_t>(i)]) {
                values.Add(KV::CUnicodeString(sqlite3_column_int64(statement, i) == 0 ? u"No" : u"Yes"));
            } else {
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, i));
                values.Add(KV::CUnicodeString(text, sqlite3_column_bytes16(statement, i) / 2));
            }
        }
        read.TakeRecord(values);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return read;
}

// The reader and the sqlite3 C API in turns, each iteration timing both: the
// fastest run of each gives the ratio. Both must have read every record, and
// the same texts, before either is timed.
void BM_ReadRecordsPaired(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const KV::CUnicodeString source = sqliteSource(rows);
    const QString file = sqliteFile(rows);
    const CRecordsRead readerRead = readRecordsReader(source);
    const CRecordsRead referenceRead = readRecordsSqlite3(file);
    if (readerRead.Records != rows || !(readerRead == referenceRead)) {
        BenchCheck::Fail(state, "the reader read " + std::to_string(readerRead.Records) + " records, the sqlite3 C API " +
                             std::to_string(referenceRead.Records) + ", of " + std::to_string(rows) +
                             (readerRead.Digest != referenceRead.Digest ? ", with other texts" : ""));
        return;
    }
    CRecordsRead lastReader;
    CRecordsRead lastReference;
    const CPairedFastest fastest = fastestPaired(
        state, [&] { lastReader = readRecordsReader(source); }, [&] { lastReference = readRecordsSqlite3(file); });
    // What the last timed runs read.
    if (lastReader.Records != rows || !(lastReader == lastReference)) {
        BenchCheck::Fail(state, "the last timed reads: the reader read " + std::to_string(lastReader.Records) +
                " records, the sqlite3 C API " + std::to_string(lastReference.Records) +
                (lastReader.Digest != lastReference.Digest ? ", with other texts" : ""));
        return;
    }
    const double layer = fastest.first;
    const double reference = fastest.second;
    const std::string size = std::to_string(rows);
    perRow()["paired_reader" + size] = layer / rows;
    perRow()["paired_reader_sqlite3" + size] = reference / rows;
    state.counters["reader_ns_per_record"] = layer / rows;
    state.counters["sqlite3_ns_per_record"] = reference / rows;
}

// A ratio beside its goal, or that it was not measured (its benchmark did
// not run, or stopped because its work fell short).
void printRatio(const std::string& what, double measured, double reference, const char* goal)
{
    if (measured > 0 && reference > 0) {
        std::printf("%s: %.2f (goal <= %s)\n", what.c_str(), measured / reference, goal);
    } else {
        std::printf("%s: not measured (goal <= %s)\n", what.c_str(), goal);
    }
}

// The ratios of the goals, from the runs above.
void BM_Ratios(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(perRow().size());
    }
    std::map<std::string, double>& measured = perRow();
    const double walk =
        measured["paired_walk1000"] > 0 ? measured["paired_walk100000"] / measured["paired_walk1000"] : 0;
    state.counters["walk_100000_vs_1000"] = walk;
    printRatio("walk back and forth, per row, 100,000 rows / 1,000 rows", measured["paired_walk100000"],
        measured["paired_walk1000"], "1.3");
    for (const char* size : {"10000", "100000"}) {
        const double layer = measured[std::string("paired_layer") + size];
        const double reference = measured[std::string("paired_sqlite3") + size];
        state.counters[std::string("forward_vs_sqlite3_") + size] = reference > 0 ? layer / reference : 0;
        printRatio(std::string("forward read of ") + size + " rows, per row, layer / sqlite3 C API", layer, reference,
            "1.5");
    }
    for (const char* size : {"10000", "100000"}) {
        const double reader = measured[std::string("paired_reader") + size];
        const double reference = measured[std::string("paired_reader_sqlite3") + size];
        state.counters[std::string("reader_vs_sqlite3_") + size] = reference > 0 ? reader / reference : 0;
        printRatio(std::string("database printing's reader, ") + size +
                       " records, opened and read whole / sqlite3 C API",
            reader, reference, "1.5");
    }
}

BENCHMARK(BM_WalkBackAndForth)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForwardLayer)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForwardSqlite3)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPaired)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForwardPaired)->Arg(10000)->Arg(100000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsPaired)->Arg(10000)->Arg(100000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);

void sqliteSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(10000)->Arg(fullSizes() ? 1000000 : 100000);
}

void textSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(1)->Arg(fullSizes() ? 100 : 10);
}

BENCHMARK(BM_ReadSqliteTable)->Apply(sqliteSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextFile)->Apply(textSizes)->Unit(benchmark::kMillisecond);

} // namespace
