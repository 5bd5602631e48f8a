/*
 * Answers length-prefixed agent requests on a Unix socket. One thread accepts clients and starts a
 * thread for each, which serves requests until the connection ends or a length is out of range.
 * The first request for identities among all clients waits on a condition variable shared with
 * release; the mutex also guards the client list.
 */
#include "HeldSshAgent.h"

#include <QFile>

#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Message numbers of the agent protocol.
constexpr unsigned char agentFailure = 5;
constexpr unsigned char requestIdentities = 11;
constexpr unsigned char identitiesAnswer = 12;

bool readAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        // The end of the stream counts as failure too, so a frame cut short is never handled.
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a client that has gone into an error; the default SIGPIPE
        // would end the test process.
        const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        data += put;
        size -= size_t(put);
    }
}

quint32 bigEndian(const unsigned char* bytes)
{
    // Bytes 0, 0, 1, 2 give 258. The casts come first because a byte of 128 or more shifted by 24
    // would overflow an int.
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

} // namespace

HeldSshAgent::HeldSshAgent(const QString& socketPath, int holdLimitMs)
    : holdLimitMs_(holdLimitMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path of exactly the array's size is refused too, which leaves room for the closing zero.
    // On this and later failures listener_ stays -1.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, which polls it at once.
    listener_ = fd;
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HeldSshAgent::~HeldSshAgent()
{
    stopping_ = true;
    // Before the joins: a thread still holding its request would otherwise delay them up to the
    // hold limit.
    release();
    if (acceptor_.joinable())
        acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    for (std::thread& thread : threads_)
        thread.join();
    // Closed only after the joins, so no thread can read from a descriptor number already given to
    // something else.
    for (int client : clients_)
        ::close(client);
    if (listener_ >= 0)
        ::close(listener_);
}

void HeldSshAgent::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    wake_.notify_all();
}

void HeldSshAgent::acceptLoop()
{
    while (!stopping_) {
        pollfd waiting {listener_, POLLIN, 0};
        // The timeout of 50 ms lets the loop notice stopping_ without a client coming.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(client);
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void HeldSshAgent::serve(int client)
{
    for (;;) {
        unsigned char header[4];
        if (!readAll(client, reinterpret_cast<char*>(header), sizeof(header)))
            return;
        const quint32 length = bigEndian(header);
        // A zero length has no type byte to look at below.
        if (length == 0 || length > 256 * 1024)
            return;
        std::string body(length, '\0');
        if (!readAll(client, &body[0], length))
            return;
        if (static_cast<unsigned char>(body[0]) == requestIdentities) {
            holdFirstRequest();
            // Length 5: the type byte and a four-byte key count of zero.
            const char answer[] = {0, 0, 0, 5, char(identitiesAnswer), 0, 0, 0, 0};
            writeAll(client, answer, sizeof(answer));
        } else {
            const char answer[] = {0, 0, 0, 1, char(agentFailure)};
            writeAll(client, answer, sizeof(answer));
        }
    }
}

void HeldSshAgent::holdFirstRequest()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Never reset, and the wait below gives up the mutex, so other clients' requests pass while
    // the first is held.
    if (held_)
        return;
    held_ = true;
    holding_ = true;
    // A release that came before the request ends the wait at once.
    wake_.wait_for(lock, std::chrono::milliseconds(holdLimitMs_), [this] { return released_; });
    holding_ = false;
    answered_ = true;
}
