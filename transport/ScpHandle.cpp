/*
 * Runs one SCP transfer through libssh on a session it does not own. initScpHandle() has to come
 * first: until it succeeds scp_ is null and the transfer calls return their failure value without
 * reaching the library. A download then goes through scpPullRequest(), scpRequestSize(), which
 * sets the limit readScp() keeps to, and scpAcceptRequest(); an upload goes through scpPushFile()
 * and writeScp().
 */
#include "transport/ScpHandle.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"

#include <QThread>

#include <algorithm>
#include <limits>

// The library marks its SCP calls as deprecated but offers nothing in their
// place; the protocol is still what older servers speak.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

ScpHandle::ScpHandle(const SshHandle& owner, int mode, const QString& location)
    : session_(owner.session())
    , lifetime_(owner.lifetime())
    , mode_(mode)
    , location_(location)
{
}

ScpHandle::~ScpHandle()
{
    // A freed session has freed the transfer's channel; the rest is dropped.
    if (scp_ && !lifetime_.expired()) {
        ssh_scp_close(scp_);
        ssh_scp_free(scp_);
    }
    scp_ = nullptr;
}

void ScpHandle::initScpHandle()
{
    if (scp_)
        return;
    if (session_ && !lifetime_.expired())
        scp_ = ssh_scp_new(session_, mode_, location_.toUtf8().constData());
    if (!scp_)
        throw Ssh::Exception(-1, "SCP session failed to allocate.");
    const int rc = ssh_scp_init(scp_);
    // A refused start leaves scp_ null again, so alive() stays false and the destructor has
    // nothing left to free.
    if (rc != SSH_OK) {
        ssh_scp_free(scp_);
        scp_ = nullptr;
        if (session_ && rc == SSH_ERROR)
            throw Ssh::Exception(session_);
    }
}

// Returns normally when the session is gone, as there is no session left to take the error from;
// callers must not count on it to throw.
void ScpHandle::throwScpError() const
{
    if (session_ && !lifetime_.expired())
        throw Ssh::Exception(session_);
}

void ScpHandle::check(int result) const
{
    if (result == SSH_ERROR)
        throwScpError();
}

bool ScpHandle::scpPushFile(const QString& fileName, int64_t size, int mode)
{
    // A negative size is refused because the cast below would turn -1 into 18446744073709551615.
    if (!alive() || size < 0)
        return false;
    const int rc = ssh_scp_push_file64(scp_, fileName.toUtf8().constData(), static_cast<uint64_t>(size), mode);
    check(rc);
    return rc == SSH_OK;
}

int ScpHandle::scpPullRequest()
{
    if (!alive())
        return SSH_ERROR;
    const int rc = ssh_scp_pull_request(scp_);
    check(rc);
    return rc;
}

int64_t ScpHandle::scpRequestSize()
{
    if (!alive())
        return 0;
    const uint64_t size = ssh_scp_request_get_size64(scp_);
    // Larger values would turn negative in the cast, and a negative offered_ means that no size is
    // known.
    if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw Ssh::Exception(-1, "SCP file size out of range.");
    offered_ = static_cast<int64_t>(size);
    received_ = 0;
    return offered_;
}

bool ScpHandle::scpAcceptRequest()
{
    if (!alive())
        return false;
    const int rc = ssh_scp_accept_request(scp_);
    check(rc);
    return rc == SSH_OK;
}

bool ScpHandle::scpDenyRequest(const QString& reason)
{
    if (!alive())
        return false;
    const int rc = ssh_scp_deny_request(scp_, reason.toUtf8().constData());
    check(rc);
    return rc == SSH_OK;
}

int64_t ScpHandle::readScp(char* buffer, int64_t count)
{
    if (count <= 0 || !alive())
        return 0;
    // The library treats a read past the offered size as a misuse, so the
    // stream's end is known from the size rather than asked for.
    if (offered_ >= 0)
        count = std::min(count, offered_ - received_);
    // With 100 bytes offered and 90 received, a count of 64 has become 10 by now; once all 100 are
    // in it is 0, and the loop is skipped.
    int64_t done = 0;
    while (done < count) {
        // The library returns the length as an int, so one read asks for no more than that can
        // hold.
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, std::numeric_limits<int32_t>::max()));
        const int n = ssh_scp_read(scp_, buffer + done, want);
        if (n == SSH_ERROR)
            throwScpError();
        if (n <= 0)
            break;
        QThread* thread = QThread::currentThread();
        // The -1 replaces the count for the whole call, even when earlier passes filled part of
        // the buffer.
        if (thread && thread->isInterruptionRequested())
            return -1;
        done += n;
        received_ += n;
    }
    return done;
}

int64_t ScpHandle::writeScp(const char* buffer, int64_t count)
{
    if (count <= 0 || !alive())
        return 0;
    for (int64_t done = 0; done < count;) {
        // 70000 bytes go out as 32000, 32000 and 6000.
        const int64_t piece = std::min(count - done, kWritePiece);
        if (ssh_scp_write(scp_, buffer + done, static_cast<size_t>(piece)) == SSH_ERROR)
            throwScpError();
        done += piece;
    }
    return count;
}
