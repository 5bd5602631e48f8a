/*
 * Drives one libssh channel so that output never waits for the server's window and nothing touches
 * the channel after its session is freed. Requests go through runRequest, which checks live(),
 * hands the call to callWithRetry with SSH_AGAIN as the answer that asks for a repeat, and throws
 * on a library error. Output passes through send(), write() and flush(), which share unsent_ and
 * unsentAt_. A handle made from an SshHandle needs newSshChannel() before its requests can do
 * anything; one from wrapChannel() starts with its channel.
 */
#include "transport/SshChannelHandle.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshRetry.h"

#include <algorithm>
#include <limits>

SshChannelHandle::SshChannelHandle(const SshHandle& owner)
    : session_(owner.session())
    , lifetime_(owner.lifetime())
{
}

SshChannelHandle::SshChannelHandle(ssh_channel channel, ssh_session session, std::weak_ptr<void> lifetime)
    : channel_(channel)
    , session_(session)
    , lifetime_(std::move(lifetime))
{
}

SshChannelHandle::~SshChannelHandle()
{
    close();
}

void SshChannelHandle::newSshChannel()
{
    // A second call keeps the channel already held; overwriting it would leave that one unfreed.
    if (channel_)
        return;
    if (session_ && sessionAlive())
        channel_ = ssh_channel_new(session_);
    if (!channel_)
        throw Ssh::Exception(-1, "Channel init failed.");
}

std::unique_ptr<SshChannelHandle> SshChannelHandle::wrapChannel(ssh_channel channel) const
{
    // The new handle gets the same lifetime token, so it too learns when the session is freed. The
    // constructor is private, which rules out make_unique.
    return std::unique_ptr<SshChannelHandle>(new SshChannelHandle(channel, session_, lifetime_));
}

int SshChannelHandle::runRequest(const char* name, const std::function<int()>& request)
{
    if (!live())
        return -1;
    const int result = callWithRetry(name, request, SSH_AGAIN);
    if (result == SSH_ERROR)
        throw Ssh::Exception(session_);
    return result == SSH_OK ? 0 : -1;
}

int SshChannelHandle::openSession()
{
    return runRequest("openSession", [this] { return ssh_channel_open_session(channel_); });
}

int SshChannelHandle::requestX11(const char* protocol, const char* cookie)
{
    return runRequest("requestX11", [&] { return ssh_channel_request_x11(channel_, 0, protocol, cookie, 0); });
}

int SshChannelHandle::requestPty(const QByteArray& term, int rows, int columns)
{
    // The library wants columns before rows, the reverse of this method: 24 rows by 80 columns are
    // passed as 80, 24.
    return runRequest(
        "requestPty", [&] { return ssh_channel_request_pty_size(channel_, term.constData(), columns, rows); });
}

int SshChannelHandle::requestShell()
{
    return runRequest("requestShell", [this] { return ssh_channel_request_shell(channel_); });
}

int SshChannelHandle::openForward(const char* host, int port)
{
    return runRequest("openForward", [&] { return ssh_channel_open_forward(channel_, host, port, "", 0); });
}

int SshChannelHandle::listenForward(const char* address, int port, int* boundPort)
{
    // Listening belongs to the session, so the library is given session_, yet runRequest still
    // demands a live channel.
    return runRequest(
        "listenForward", [&] { return ssh_channel_listen_forward(session_, address, port, boundPort); });
}

int SshChannelHandle::changePtySize(int rows, int columns)
{
    if (!live())
        return -1;
    const int result = ssh_channel_change_pty_size(channel_, columns, rows);
    if (result == SSH_ERROR)
        throw Ssh::Exception(session_);
    return result == SSH_OK ? 0 : -1;
}

QByteArray SshChannelHandle::readAll()
{
    QByteArray bytes;
    if (!live())
        return bytes;
    char buffer[4096];
    for (;;) {
        // A pass tries both streams once, and only a pass that got nothing from either ends the
        // loop; 10000 waiting bytes thus take several passes.
        bool gotAny = false;
        for (int isStderr = 0; isStderr <= 1; ++isStderr) {
            const int n = ssh_channel_read_nonblocking(channel_, buffer, sizeof buffer, isStderr);
            if (n == SSH_ERROR)
                throw Ssh::Exception(session_);
            // Other negative answers (end of file) carry no data.
            if (n > 0) {
                bytes.append(buffer, n);
                gotAny = true;
            }
        }
        if (!gotAny)
            return bytes;
    }
}

int64_t SshChannelHandle::write(const char* data, int64_t length)
{
    if (!live() || length <= 0)
        return 0;
    // The library waits for the window when asked for more than it allows;
    // never asked for more, it sends at once. It counts in 32 bits.
    const int64_t window = int64_t(ssh_channel_window_size(channel_));
    // Of 100000 bytes with a window of 32768, piece is 32768 and the returned count tells the
    // caller what is left. The signed limit keeps that count within the library's int result.
    const auto piece = static_cast<uint32_t>(
        std::min({length, window, int64_t(std::numeric_limits<int32_t>::max())}));
    if (piece == 0)
        return 0;
    const int n = ssh_channel_write(channel_, data, piece);
    if (n == SSH_ERROR)
        throw Ssh::Exception(session_);
    return std::max(n, 0);
}

void SshChannelHandle::send(const QByteArray& data)
{
    if (!live() || data.isEmpty())
        return;
    if (waiting() == 0) {
        const int64_t written = write(data.constData(), data.size());
        if (written < data.size()) {
            // The whole block is kept and unsentAt_ marks what went out: 10000 bytes with 4000
            // sent leave waiting() at 6000.
            unsent_ = data;
            unsentAt_ = written;
        }
        return;
    }
    // What went out is let go once it is most of what is held.
    if (unsentAt_ > unsent_.size() / 2) {
        unsent_.remove(0, int(unsentAt_));
        unsentAt_ = 0;
    }
    // New bytes join the end before anything is sent, since sending them directly would let them
    // overtake older ones.
    unsent_.append(data);
    flush();
}

int64_t SshChannelHandle::flush()
{
    if (waiting() == 0)
        return 0;
    if (isClosed()) {
        unsent_.clear();
        unsentAt_ = 0;
        return 0;
    }
    unsentAt_ += write(unsent_.constData() + unsentAt_, waiting());
    // Buffer and offset are reset together, so the next send() starts from an empty queue and may
    // write directly.
    if (waiting() == 0) {
        unsent_.clear();
        unsentAt_ = 0;
    }
    return waiting();
}

bool SshChannelHandle::hasData() const
{
    if (!live())
        return false;
    return ssh_channel_poll(channel_, 0) >= 1 || ssh_channel_poll(channel_, 1) >= 1;
}

int64_t SshChannelHandle::available() const
{
    if (!live())
        return 0;
    const int out = ssh_channel_poll(channel_, 0);
    const int err = ssh_channel_poll(channel_, 1);
    // The library answers end of file or an error with a negative number, which must not reduce
    // the other stream's count.
    return int64_t(out > 0 ? out : 0) + int64_t(err > 0 ? err : 0);
}

bool SshChannelHandle::isClosed() const
{
    return !live() || ssh_channel_is_closed(channel_) != 0;
}

bool SshChannelHandle::isEof() const
{
    return !live() || ssh_channel_is_eof(channel_) != 0;
}

void SshChannelHandle::close()
{
    unsent_.clear();
    unsentAt_ = 0;
    if (!channel_)
        return;
    // A freed session has freed its channels already.
    if (sessionAlive()) {
        // A message for a channel the server never confirmed would carry
        // number 0, which names another channel there (the first shell) or
        // none, and the server ends that or the whole connection. The library
        // answers a close the server sent by itself when freeing.
        if (ssh_channel_is_open(channel_)) {
            ssh_channel_send_eof(channel_);
            ssh_channel_close(channel_);
        }
        ssh_channel_free(channel_);
    }
    // Cleared even when the session is gone, so a later close(), such as the destructor's, finds
    // nothing to free.
    channel_ = nullptr;
}
