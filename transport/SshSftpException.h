#pragma once

#include <QByteArray>

struct ssh_session_struct;
struct sftp_session_struct;

namespace Ssh {

// A failure of an SFTP operation. A separate type from Ssh::Exception on
// purpose: the transfer code catches the two apart, and neither derives from
// the other.
class SftpException {
public:
    // The SFTP status with its fixed text when the server reported one;
    // otherwise the session's own error code and text.
    SftpException(ssh_session_struct* session, sftp_session_struct* sftp);
    SftpException(int code, const QByteArray& message);

    int code() const { return code_; }
    const QByteArray& message() const { return message_; }

private:
    int code_ = 0;
    QByteArray message_;
};

// The text of an SFTP status code; empty for codes outside 0..13.
QByteArray sftpStatusText(int status);

} // namespace Ssh
