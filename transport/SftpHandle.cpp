#include "transport/SftpHandle.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"
#include "transport/ThreadInterruption.h"

#include <algorithm>
#include <limits>

namespace {

// How long one wait for an answer on a non-blocking file lasts before the stop
// request is looked at again.
constexpr int kAnswerPollMs = 100;

} // namespace

SftpHandle::SftpHandle(const SshHandle& owner)
    : session_(owner.session())
    , lifetime_(owner.lifetime())
{
}

SftpHandle::~SftpHandle()
{
    // After the connection is gone the library's SFTP session points at freed
    // channels; it is dropped unfreed rather than touched.
    if (sftp_ && !lifetime_.expired())
        sftp_free(sftp_);
    sftp_ = nullptr;
}

void SftpHandle::initSftpHandle()
{
    if (sftp_)
        return;
    if (session_ && !lifetime_.expired())
        sftp_ = sftp_new(session_);
    startSftp();
}

void SftpHandle::initSftpHandle(ssh_channel channel)
{
    if (sftp_)
        return;
    if (session_ && !lifetime_.expired())
        sftp_ = sftp_new_channel(session_, channel);
    startSftp();
}

void SftpHandle::startSftp()
{
    if (!sftp_)
        throw Ssh::Exception(-1, "SFTP session failed to allocate.");
    if (sftp_init(sftp_) != 0) {
        sftp_free(sftp_);
        sftp_ = nullptr;
    }
}

void SftpHandle::throwSftpError() const
{
    if (alive())
        throw Ssh::SftpException(session_, sftp_);
}

bool SftpHandle::sftpSeek(sftp_file file, int64_t offset)
{
    if (!alive() || !file || offset < 0)
        return false;
    return sftp_seek64(file, static_cast<uint64_t>(offset)) == 0 || sftpFailure(false);
}

void SftpHandle::setSftpFileBlocking(sftp_file file)
{
    if (file)
        sftp_file_set_blocking(file);
}

void SftpHandle::setSftpFileNonBlocking(sftp_file file)
{
    if (file)
        sftp_file_set_nonblocking(file);
}

int64_t SftpHandle::readSftpAsync(sftp_file file, char* buffer, int64_t length)
{
    if (!file || length <= 0)
        return 0;
    dropReadAhead();
    const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
    const int id = sftp_async_read_begin(file, count);
    if (id < 0)
        return sftpFailure(int64_t(0));
    int r = sftp_async_read(file, buffer, count, static_cast<uint32_t>(id));
    while (r == SSH_AGAIN) {
        if (interruptionRequested())
            return -1;
        // Sleep in the library until the channel brings something, rather than
        // spinning on the answer.
        if (alive())
            ssh_channel_poll_timeout(sftp_->channel, kAnswerPollMs, 0);
        r = sftp_async_read(file, buffer, count, static_cast<uint32_t>(id));
    }
    if (r == SSH_ERROR && alive())
        throwSftpError();
    return r;
}
