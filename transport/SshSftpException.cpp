/*
 * Builds the SFTP exception from the most specific source available: the SFTP status first, then
 * the session's own error.
 */
#include "transport/SshSftpException.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <iterator>

namespace Ssh {

QByteArray sftpStatusText(int status)
{
    // The position is the status code, so the order must not change: status 3 gives "permission
    // denied".
    static const char* const texts[] = {
        "no error",
        "end-of-file encountered",
        "file does not exist",
        "permission denied",
        "generic failure",
        "garbage received from server",
        "no connection has been set up",
        "there was a connection, but we lost it",
        "operation not supported yet",
        "invalid file handle",
        "no such file or directory path exists",
        "an attempt to create an already existing file or directory has been made",
        "write-protected filesystem",
        "no media was in remote drive",
    };
    if (status < 0 || status >= static_cast<int>(std::size(texts)))
        return QByteArray();
    return QByteArray(texts[status]);
}

SftpException::SftpException(ssh_session_struct* session, sftp_session_struct* sftp)
{
    // A null SFTP session counts as status 0 and falls through to the session's error. A status
    // above 13 keeps its code but gets an empty text.
    const int status = sftp ? sftp_get_error(sftp) : 0;
    if (status != 0) {
        code_ = status;
        message_ = sftpStatusText(status);
        return;
    }
    // With no session either, the code stays 0 and the message empty.
    if (!session)
        return;
    code_ = ssh_get_error_code(session);
    message_ = QByteArray(ssh_get_error(session));
}

SftpException::SftpException(int code, const QByteArray& message)
    : code_(code)
    , message_(message)
{
}

} // namespace Ssh
