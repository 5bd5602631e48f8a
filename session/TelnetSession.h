#pragma once

#include "session/SuperSession.h"

// A Telnet session over a TCP transport; its keep-alive is IAC NOP, which
// every Telnet host ignores.
class TelnetSession : public SuperSession {
    Q_OBJECT

public:
    using SuperSession::SuperSession;

protected:
    void open() override;
    void sendKeepAlive() override;
};
