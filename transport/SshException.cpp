/*
 * Copies the session's error code and text at construction, so later library calls cannot change
 * what was thrown.
 */
#include "transport/SshException.h"

#include <libssh/libssh.h>

namespace Ssh {

Exception::Exception(ssh_session_struct* session)
{
    if (!session)
        return;
    code_ = ssh_get_error_code(session);
    message_ = QByteArray(ssh_get_error(session));
}

Exception::Exception(int code, const QByteArray& message)
    : code_(code)
    , message_(message)
{
}

} // namespace Ssh
