// The statement canceller of the database layer (StatementCanceller.h).
#include "StatementCanceller.h"

#include "AdoLibraries.h"

#include "kv/Termination.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace Ado {

// Turns a termination request into cancel calls on the PostgreSQL connections and ODBC statements
// already started. StartPostgres and AddOdbc stamp entries from one rising counter under the
// mutex, and the first add of either kind also makes the pipe, the thread and the hook. The hook
// writes the counter's value to the pipe; run() reads it and compares it with the entries' stamps.
// writeEnd and lastStarted are static because the hook has no object to reach them through.
std::atomic<int> CStatementCanceller::writeEnd{-1};
std::atomic<std::uint64_t> CStatementCanceller::lastStarted{0};

CStatementCanceller& CStatementCanceller::Instance()
{
    // Never destroyed: its thread waits for the whole process.
    static CStatementCanceller* canceller = new CStatementCanceller;
    return *canceller;
}

void CStatementCanceller::AddPostgres(PGcancel* cancel, decltype(&::PQcancel) send)
{
    std::lock_guard<std::mutex> lock(mutex);
    postgres.push_back({cancel, send, 0});
    start();
}

void CStatementCanceller::StartPostgres(PGcancel* cancel)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (CPostgres& entry : postgres) {
        if (entry.Cancel == cancel) {
            // A new stamp replaces the old one, so a request for an earlier statement on this
            // connection no longer matches.
            entry.Started = ++lastStarted;
        }
    }
}

void CStatementCanceller::RemovePostgres(PGcancel* cancel)
{
    std::lock_guard<std::mutex> lock(mutex);
    postgres.erase(std::remove_if(postgres.begin(), postgres.end(),
                       [cancel](const CPostgres& entry) { return entry.Cancel == cancel; }),
        postgres.end());
}

void CStatementCanceller::AddOdbc(SQLHANDLE statement)
{
    std::lock_guard<std::mutex> lock(mutex);
    odbc.push_back({statement, ++lastStarted});
    start();
}

void CStatementCanceller::RemoveOdbc(SQLHANDLE statement)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found =
        std::find_if(odbc.begin(), odbc.end(), [statement](const COdbc& entry) { return entry.Statement == statement; });
    if (found != odbc.end()) {
        odbc.erase(found);
    }
}

// Called with the mutex held, which guards the started flag.
void CStatementCanceller::start()
{
    if (started) {
        return;
    }
    // Set before pipe2, so a failed pipe is not tried again by later adds.
    started = true;
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    writeEnd = ends[1];
    std::thread([this] { run(); }).detach();
    KV::AddTerminationHook(&CStatementCanceller::onTermination);
}

// Runs in a signal handler: a lock-free load and one write to a pipe, which
// takes the request whole (fewer bytes than PIPE_BUF).
void CStatementCanceller::onTermination()
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    if (const int end = writeEnd; end >= 0) {
        const std::uint64_t upTo = lastStarted.load();
        [[maybe_unused]] const ssize_t written = ::write(end, &upTo, sizeof upTo);
    }
    errno = saved;
}

void CStatementCanceller::run()
{
    while (true) {
        std::uint64_t upTo = 0;
        std::size_t got = 0;
        // A read may return fewer than eight bytes, so the number is put together piece by piece.
        while (got < sizeof upTo) {
            const ssize_t read = ::read(ends[0], reinterpret_cast<char*>(&upTo) + got, sizeof upTo - got);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                return;
            }
            got += static_cast<std::size_t>(read);
        }
        // Taken only after the read, so adds and removals are not blocked while the thread waits
        // for a request.
        std::lock_guard<std::mutex> lock(mutex);
        for (const CPostgres& entry : postgres) {
            // With stamp 4 and a request carrying 4 the cancel is sent; if StartPostgres has since
            // set 5, 5 <= 4 fails and the new statement runs on.
            if (entry.Started != 0 && entry.Started <= upTo) {
                char error[256];
                entry.Send(entry.Cancel, error, sizeof error);
            }
        }
        for (const COdbc& entry : odbc) {
            // No test for 0 is needed: AddOdbc increments first, so stamps begin at 1.
            if (entry.Started <= upTo) {
                Ado::Odbc()->SQLCancel(entry.Statement);
            }
        }
    }
}

CRunningOdbcStatement::CRunningOdbcStatement(SQLHANDLE statement) : statement(statement)
{
    if (statement != nullptr) {
        CStatementCanceller::Instance().AddOdbc(statement);
    }
}

CRunningOdbcStatement::~CRunningOdbcStatement()
{
    if (statement != nullptr) {
        CStatementCanceller::Instance().RemoveOdbc(statement);
    }
}

} // namespace Ado
