#pragma once

#include <QByteArray>
#include <QString>

#include <libssh/libssh.h>

#include <cstdint>
#include <memory>

class SshHandle;

// One SCP transfer of one file. The transfer engine makes a new handle for
// each file and owns it through a std::unique_ptr; destroying it closes and
// frees the transfer.
//
// Used on the thread of the session it belongs to. A library error throws
// Ssh::Exception from the session.
class ScpHandle {
public:
    // mode is SSH_SCP_WRITE (0) for an upload, SSH_SCP_READ (1) for a download;
    // location is the remote folder (upload) or file (download).
    ScpHandle(const SshHandle& owner, int mode, const QString& location);
    ~ScpHandle();
    ScpHandle(const ScpHandle&) = delete;
    ScpHandle& operator=(const ScpHandle&) = delete;

    ssh_session session() const { return session_; }
    ssh_scp scp() const { return scp_; }
    int mode() const { return mode_; }
    const QString& location() const { return location_; }

    // Ssh::Exception (-1, "SCP session failed to allocate.") when the library
    // gives no transfer; a refused start frees it and throws the session's error.
    void initScpHandle();

    bool scpPushFile(const QString& fileName, int64_t size, int mode);
    // The library's request type; SSH_SCP_REQUEST_NEWFILE (2) offers a file.
    int scpPullRequest();
    int64_t scpRequestSize();
    bool scpAcceptRequest();
    bool scpDenyRequest(const QString& reason);
    // Fills up to count bytes; fewer when the remote file ends; -1 when the
    // thread was asked to stop.
    int64_t readScp(char* buffer, int64_t count);
    // Sends all count bytes in pieces of at most 32000.
    int64_t writeScp(const char* buffer, int64_t count);
    void throwScpError() const;

    static constexpr int64_t kWritePiece = 32000;

private:
    bool alive() const { return scp_ && !lifetime_.expired(); }
    void check(int result) const;

    ssh_scp scp_ = nullptr;
    ssh_session session_ = nullptr;
    std::weak_ptr<void> lifetime_;
    int mode_ = 0;
    QString location_;
    // The size of the file the server offered (-1 before a request) and how
    // much of it has been read.
    int64_t offered_ = -1;
    int64_t received_ = 0;
};
