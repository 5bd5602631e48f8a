#pragma once

#include <QByteArray>

#include <libssh/libssh.h>

#include <cstdint>
#include <functional>
#include <memory>

class SshHandle;

// One channel of an SSH library session: a shell, a forwarded connection or
// the carrier of remote-forwarding requests. Whoever holds the handle owns the
// channel; destroying the handle sends EOF, closes and frees it.
//
// Used on the thread of the session it belongs to. Calls the library may ask to
// repeat run through callWithRetry; every request answers 0 on success and -1
// otherwise, and a library error throws Ssh::Exception from the session.
// Without a channel (before newSshChannel, after close, or once the session
// was freed) the requests return -1 without calling the library, and the
// channel counts as closed.
//
// Writes never wait for the server's window: one peer that reads nothing
// must not hold the session's thread, and with it every other channel and the
// terminal. write() takes what the window allows now; send() keeps the rest
// in the handle, in order, for flush() once the window has grown.
class SshChannelHandle {
public:
    // A handle without a channel on the handle's session.
    explicit SshChannelHandle(const SshHandle& owner);
    ~SshChannelHandle();
    SshChannelHandle(const SshChannelHandle&) = delete;
    SshChannelHandle& operator=(const SshChannelHandle&) = delete;

    ssh_channel channel() const { return channel_; }
    ssh_session session() const { return session_; }
    // Holds a channel of a session not yet freed; a channel whose session
    // was freed went with it and is never touched again.
    bool live() const { return channel_ && sessionAlive(); }

    // Gives the handle a new library channel unless it has one; Ssh::Exception
    // (-1, "Channel init failed.") when the library gives none.
    void newSshChannel();
    // A handle for a channel the server opened towards us, on this session.
    std::unique_ptr<SshChannelHandle> wrapChannel(ssh_channel channel) const;

    int openSession();
    // protocol may be null for the library's default; cookie is the hex
    // cookie the server's clients are to present (null: the library makes one).
    int requestX11(const char* protocol, const char* cookie);
    int requestPty(const QByteArray& term, int rows, int columns);
    int requestShell();
    int openForward(const char* host, int port);
    // Asks the server to listen; boundPort may be null.
    int listenForward(const char* address, int port, int* boundPort);

    int changePtySize(int rows, int columns);
    // Everything waiting on standard output and standard error, without
    // blocking, in the order read; the two streams are not told apart.
    QByteArray readAll();
    // The library's count of bytes taken, no more than the window allows now;
    // 0 without a channel.
    int64_t write(const char* data, int64_t length);
    // Takes every byte: what the window does not allow now waits in the
    // handle behind any bytes already waiting.
    void send(const QByteArray& data);
    // Sends what waits as far as the window allows; what the server closed
    // is dropped. The count still waiting.
    int64_t flush();
    int64_t waiting() const { return int64_t(unsent_.size()) - unsentAt_; }
    bool hasData() const;
    // Bytes received that a read would return now.
    int64_t available() const;
    bool isClosed() const;
    bool isEof() const;
    // EOF, close and free; the handle is then without a channel. A channel the
    // server never confirmed (not opened, or refused) is freed without a word:
    // the server knows no number for it.
    void close();

private:
    SshChannelHandle(ssh_channel channel, ssh_session session, std::weak_ptr<void> lifetime);
    bool sessionAlive() const { return !lifetime_.expired(); }
    int runRequest(const char* name, const std::function<int()>& request);

    ssh_channel channel_ = nullptr;
    ssh_session session_ = nullptr;
    std::weak_ptr<void> lifetime_;
    QByteArray unsent_; // bytes from unsentAt_ on wait for the window
    int64_t unsentAt_ = 0;
};
