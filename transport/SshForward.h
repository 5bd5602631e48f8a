#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class SshChannelHandle;
class SshForwardSocket;
class X11AuthRewriter;

// One forwarded connection: an SSH channel joined to a local socket, and the
// pump between them. Owns both; freeing the forward sends EOF on the channel,
// closes and frees it, and closes the socket.
//
// The flow is bounded both ways: the socket is not read while bytes wait for
// the channel's window, and the channel is not read while the socket has more
// than highWater bytes waiting to go out (one batch of reads may go past it),
// so a slow reader on either side holds the other back instead of growing
// memory. The server may send two megabytes ahead on the channel. An end of input on either
// side is passed on as a half-close (EOF on the channel, shutdown of the
// socket's write side); the forward ends once both directions are finished
// and drained, or at once when either side breaks.
//
// Lives in the session's thread, a child of the forwarding handler.
class SshForward : public QObject {
    Q_OBJECT

public:
    static constexpr int64_t highWater = 1 << 20;

    SshForward(std::unique_ptr<SshChannelHandle> channel, QObject* parent = nullptr);
    ~SshForward() override;

    // Takes the socket (null gives up: the forward is done).
    void attach(SshForwardSocket* socket);
    // X11 forwards check and replace the authorization of the client that
    // the server's channel carries before anything reaches the display.
    void setRewriter(std::unique_ptr<X11AuthRewriter> rewriter);
    // Before the socket is attached: the local side could not be reached.
    void abandon() { done_ = true; }

    // Moves what can move now; Ssh::Exception on a library failure.
    void service();
    bool isDone() const { return done_; }
    SshForwardSocket* socket() const { return socket_; }
    SshChannelHandle* channel() const { return channel_.get(); }

Q_SIGNALS:
    // The socket has news; the handler services the forward.
    void activity(SshForward* forward);

private:
    void socketToChannel();
    void channelToSocket();
    void writeToChannel(const QByteArray& bytes);

    std::unique_ptr<SshChannelHandle> channel_;
    SshForwardSocket* socket_ = nullptr;
    std::unique_ptr<X11AuthRewriter> rewriter_;
    QByteArray toChannel_; // taken from the socket, waiting for the channel's window
    int64_t sinceWidened_ = INT64_MAX; // read since the channel's window was last widened
    bool eofSent_ = false;
    bool done_ = false;
};
