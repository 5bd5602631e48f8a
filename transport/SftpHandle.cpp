/*
 * Ties an SFTP session to its SSH connection, whose end shows as an expired lifetime_. Both
 * initSftpHandle forms allocate only while the connection lives, do nothing when a session exists,
 * and finish in startSftp.
 */
#include "transport/SftpHandle.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"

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
    // A refused start returns without an exception, so the caller must check sftp(); the null
    // pointer also keeps the destructor from freeing twice.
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
    // A failed seek throws through sftpFailure; plain false comes from the check above.
    return sftp_seek64(file, static_cast<uint64_t>(offset)) == 0 || sftpFailure(false);
}

