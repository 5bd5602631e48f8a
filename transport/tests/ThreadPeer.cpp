/*
 * Serves one loopback connection from a thread of its own and offers socket helpers that can be
 * interrupted. The constructor binds and listens before it starts the thread, so the port is known
 * and can be connected to once it returns. Waiting is cut into short polls that look at the stop
 * flag, which lets the destructor end the thread even if no client ever came.
 */
#include "ThreadPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kStopCheckMs = 50;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A negative timeout waits until stop is set. The limit is checked after each poll, so it is
// rounded up: 120 ms takes four polls of 50 ms, and 0 still takes one.
bool waitFor(int fd, short events, int timeoutMs, const std::atomic<bool>& stop)
{
    for (int waited = 0; !stop.load(); waited += kStopCheckMs) {
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, kStopCheckMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (timeoutMs >= 0 && waited >= timeoutMs)
            return false;
    }
    return false;
}

} // namespace

ThreadPeer::ThreadPeer(Serve serve)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // On failure port_ stays 0 and no thread is started. Otherwise getsockname replaces the
    // requested port 0 with the one the system chose.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve = std::move(serve)] {
        if (!waitFor(listener_, POLLIN, -1, stop_))
            return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        serve(fd, stop_);
        ::close(fd);
    });
}

ThreadPeer::~ThreadPeer()
{
    // The flag must be set before the join, or a thread still waiting for a client would never
    // return. The listener is closed last because that thread polls it.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

int ThreadPeer::connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool ThreadPeer::sendAll(int fd, const char* data, qint64 size, const std::atomic<bool>& stop)
{
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, -1, stop))
            return false;
        // MSG_DONTWAIT turns a full send buffer into EAGAIN, which leads back to the wait that
        // watches stop. MSG_NOSIGNAL makes a closed connection an error result instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool ThreadPeer::waitReadable(int fd, int timeoutMs, const std::atomic<bool>& stop)
{
    return waitFor(fd, POLLIN, timeoutMs, stop);
}
