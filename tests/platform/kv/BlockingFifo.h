#pragma once
// A FIFO in a test's folder, for the refusal of files that block on open. An
// open that waits for the FIFO's other end would hang the test for ever: a
// watchman opens that end after a few seconds (and so ends the wait), and
// Rescued() tells whether it had to.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class CBlockingFifo {
public:
    explicit CBlockingFifo(const QString& path) : path(QFile::encodeName(path))
    {
        made = ::mkfifo(this->path.constData(), 0600) == 0;
        watchman = std::thread([this] { watch(); });
    }
    ~CBlockingFifo()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        wake.notify_all();
        watchman.join();
        ::unlink(path.constData());
    }
    CBlockingFifo(const CBlockingFifo&) = delete;
    CBlockingFifo& operator=(const CBlockingFifo&) = delete;

    bool Made() const { return made; }
    // Whether an open waited until the watchman opened the other end.
    bool Rescued() const { return rescued; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold(lock);
        if (wake.wait_for(hold, std::chrono::seconds(5), [this] { return done; })) {
            return;
        }
        // Both ends at once: this open never waits, and it ends the wait of
        // a reader or a writer on the other side.
        while (!done) {
            const int end = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (end >= 0) {
                rescued = true;
                ::close(end);
            }
            wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return done; });
        }
    }

    QByteArray path;
    bool made = false;
    std::atomic<bool> rescued{false};
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread watchman;
};
