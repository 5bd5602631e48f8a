#pragma once

#include "session/SuperSession.h"

// A serial line: the port named by "session.target" with the line settings
// of the session's own settings ("serial.*"); the default session settings
// are not consulted for them.
class SerialSession : public SuperSession {
    Q_OBJECT

public:
    using SuperSession::SuperSession;

protected:
    void open() override;
};
