#pragma once

#include <QByteArray>

// The first bytes an X client sends are its connection set-up, with the
// authorization it was given. An SSH server gives remote clients a fake
// cookie; this rewriter checks the client's cookie against that fake one and
// puts the display's real authorization in its place, so the real cookie
// never leaves this machine and a client without the fake cookie gets
// nowhere. Everything after the set-up passes through unchanged.
class X11AuthRewriter {
public:
    // fakeCookie and realData are binary; realName may be empty for a display
    // without authorization.
    X11AuthRewriter(const QByteArray& fakeCookie, const QByteArray& realName, const QByteArray& realData);

    // The bytes to pass on for the bytes that came; empty while the set-up is
    // still incomplete, and for ever once it failed.
    QByteArray feed(const QByteArray& bytes);
    bool failed() const { return failed_; }
    // The set-up is still being collected.
    bool pending() const { return !done_ && !failed_; }

private:
    QByteArray fake_;
    QByteArray realName_;
    QByteArray realData_;
    QByteArray head_;
    bool done_ = false;
    bool failed_ = false;
};
