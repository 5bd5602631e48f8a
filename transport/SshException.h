#pragma once

#include <QByteArray>

struct ssh_session_struct;

namespace Ssh {

// A failure of the SSH library or of the wrapper around it. Thrown by value and
// caught by reference; deliberately not a std::exception, so that a generic
// handler never swallows it. The message is the library's text as bytes: it may
// come from the server and is shown as plain data, never as markup.
class Exception {
public:
    // The session's current error code and text; a null session gives 0 and empty.
    explicit Exception(ssh_session_struct* session);
    // The wrapper's own failures use code -1.
    Exception(int code, const QByteArray& message);

    int code() const { return code_; }
    const QByteArray& message() const { return message_; }

private:
    int code_ = 0;
    QByteArray message_;
};

} // namespace Ssh
