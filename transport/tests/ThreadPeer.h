#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

// A peer on a free loopback port, served by a thread of its own with plain
// blocking sockets, for tests whose own thread runs the transport and so must
// never wait on the peer. It takes one connection and hands it to serve,
// which should return soon once stop is set; destruction sets stop and joins.
class ThreadPeer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit ThreadPeer(Serve serve);
    ~ThreadPeer();
    ThreadPeer(const ThreadPeer&) = delete;
    ThreadPeer& operator=(const ThreadPeer&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return port_; }

    // Helpers for serve and for client threads. Each gives up once stop is set.
    // A connection to a loopback port, or -1.
    static int connectTo(quint16 port);
    // Sends every byte; false when the connection broke or stop was set.
    static bool sendAll(int fd, const char* data, qint64 size, const std::atomic<bool>& stop);
    // Waits up to timeoutMs for the descriptor to be readable; false on stop.
    static bool waitReadable(int fd, int timeoutMs, const std::atomic<bool>& stop);

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
