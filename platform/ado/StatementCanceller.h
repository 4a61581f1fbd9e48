#pragma once
// Inside the database layer: the statements servers work on for this
// process, cancelled when the process is asked to end
// (KV::RunTerminationHooks, Termination.h). The program's one thread is
// blocked in the statement and cannot serve the request, and a server would
// go on with the statement (ten minutes at most) after the process is gone.
//
// What it promises:
// - A PostgreSQL connection is cancelled whole (libpq's cancel request, which
//   a connection at rest ignores) when a statement was started on it
//   (StartPostgres) before the request; its rows' fetches are covered too.
// - An ODBC statement is cancelled (SQLCancel) while it is registered, from
//   AddOdbc to RemoveOdbc (CRunningOdbcStatement around the call that runs
//   it), when it was registered before the request.
// - A statement started after a request is never cancelled by it, even when
//   the canceller's thread reads the request late: every statement takes a
//   number as it starts, and a request carries the number of the last one
//   started.
// - The signal handler only writes to a pipe (async-signal-safe); the cancels
//   are sent by a thread of the canceller's own, made with the first
//   connection to a server, since libpq and the ODBC driver manager may take
//   locks the blocked thread holds. Without a pipe (pipe2 failed) nothing is
//   cancelled and nothing else changes.
// - Each entry is taken out by the caller (RemovePostgres before the cancel
//   object is freed, CRunningOdbcStatement's end before the statement handle
//   is freed): the thread sends cancels only under the lock that removal
//   takes, so a freed handle is never used.
// The canceller lives for the whole process (its thread waits for good) and
// is never destroyed.
// Not for use outside platform/ado.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <libpq-fe.h>
#include <sql.h>

namespace Ado {

class CStatementCanceller {
public:
    // The process's one canceller.
    static CStatementCanceller& Instance();

    // A PostgreSQL connection's cancel object and libpq's function that sends
    // it; no statement counts as started on it yet.
    void AddPostgres(PGcancel* cancel, decltype(&::PQcancel) send);
    // A statement starts on the connection: a request from now on cancels it,
    // its rows' fetches included.
    void StartPostgres(PGcancel* cancel);
    // Before the cancel object is freed.
    void RemovePostgres(PGcancel* cancel);
    // An ODBC statement that starts now (its handle), cancelled by a request
    // until RemoveOdbc.
    void AddOdbc(SQLHANDLE statement);
    void RemoveOdbc(SQLHANDLE statement);

private:
    struct CPostgres {
        PGcancel* Cancel;
        decltype(&::PQcancel) Send;
        std::uint64_t Started; // 0: no statement yet
    };
    struct COdbc {
        SQLHANDLE Statement;
        std::uint64_t Started;
    };

    CStatementCanceller() = default;
    void start();
    static void onTermination();
    void run();

    std::mutex mutex;
    std::vector<CPostgres> postgres;
    std::vector<COdbc> odbc;
    bool started = false;
    int ends[2] = {-1, -1};
    static std::atomic<int> writeEnd;
    // Written under the mutex, read by the signal handler.
    static std::atomic<std::uint64_t> lastStarted;
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

// An ODBC statement registered with the canceller while it lives (null: none).
class CRunningOdbcStatement {
public:
    explicit CRunningOdbcStatement(SQLHANDLE statement);
    ~CRunningOdbcStatement();
    CRunningOdbcStatement(const CRunningOdbcStatement&) = delete;
    CRunningOdbcStatement& operator=(const CRunningOdbcStatement&) = delete;

private:
    SQLHANDLE statement;
};

} // namespace Ado
