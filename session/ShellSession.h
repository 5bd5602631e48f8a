#pragma once

#include "session/SuperSession.h"

// A local program ("session.target") in a pseudo terminal.
class ShellSession : public SuperSession {
    Q_OBJECT

public:
    using SuperSession::SuperSession;

protected:
    void open() override;
};
