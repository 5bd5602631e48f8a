#pragma once

#include "session/SuperSession.h"

// A raw TCP session: the bytes go to and come from "session.target" on
// "session.port" unchanged, directly or through the session's proxy.
class TcpSession : public SuperSession {
    Q_OBJECT

public:
    using SuperSession::SuperSession;

protected:
    void open() override;
};
