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
    if (channel_)
        return;
    if (session_ && sessionAlive())
        channel_ = ssh_channel_new(session_);
    if (!channel_)
        throw Ssh::Exception(-1, "Channel init failed.");
}

std::unique_ptr<SshChannelHandle> SshChannelHandle::wrapChannel(ssh_channel channel) const
{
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
    // The library counts in 32 bits; a longer block goes in several writes.
    int64_t written = 0;
    while (written < length) {
        const uint32_t piece = static_cast<uint32_t>(
            std::min<int64_t>(length - written, std::numeric_limits<int32_t>::max()));
        const int n = ssh_channel_write(channel_, data + written, piece);
        if (n == SSH_ERROR)
            throw Ssh::Exception(session_);
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

bool SshChannelHandle::hasData() const
{
    if (!live())
        return false;
    return ssh_channel_poll(channel_, 0) >= 1 || ssh_channel_poll(channel_, 1) >= 1;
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
    if (!channel_)
        return;
    // A freed session has freed its channels already.
    if (sessionAlive()) {
        ssh_channel_send_eof(channel_);
        ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
    channel_ = nullptr;
}
