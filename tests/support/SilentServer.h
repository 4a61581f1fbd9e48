#pragma once
// A TCP server on 127.0.0.1 that takes every connection and never answers: a
// database server (or a network) that hangs after the connection is made.
// The connections are held until the object goes or the deadline passes;
// then they are closed, so that a client with no timeout of its own ends
// too (late, which is what a test of its timeout sees).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class CSilentServer {
public:
    explicit CSilentServer(std::chrono::seconds deadline = std::chrono::seconds(60))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(wake, O_CLOEXEC) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        thread = std::thread([this, deadline] { serve(std::chrono::steady_clock::now() + deadline); });
    }
    ~CSilentServer()
    {
        if (thread.joinable()) {
            const char stop = 0;
            [[maybe_unused]] const ssize_t written = ::write(wake[1], &stop, 1);
            thread.join();
        }
        for (int fd : {listener, wake[0], wake[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    // The port; 0 when the server could not listen.
    int Port() const { return port; }
    // Whether so many connections have come in all, waiting for them at most
    // the time given.
    bool WaitForConnections(int count, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, wait, [this, count] { return accepted >= count; });
    }

private:
    void serve(std::chrono::steady_clock::time_point deadline)
    {
        std::vector<int> held;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd watched[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(watched, 2, static_cast<int>(left.count())) < 0 || (watched[1].revents & POLLIN) != 0) {
                break;
            }
            if ((watched[0].revents & POLLIN) != 0) {
                const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    held.push_back(connection);
                    std::lock_guard<std::mutex> lock(mutex);
                    ++accepted;
                    arrived.notify_all();
                }
            }
        }
        for (int connection : held) {
            ::close(connection);
        }
        // Connections that come later are refused.
        ::close(listener);
        listener = -1;
    }

    int listener = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable arrived;
    int accepted = 0;
};
