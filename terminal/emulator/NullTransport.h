#pragma once

#include "terminal/emulator/TermTransport.h"

// A transport that is never connected: writes are counted and dropped, and a
// read returns the one chunk handed over with deliver(). The headless tools
// drive the byte path with it.
class NullTransport : public TermTransport {
    Q_OBJECT

public:
    using TermTransport::TermTransport;

    void deliver(const QByteArray& chunk) { chunk_ = chunk; }
    QByteArray read(void*) override;
    int64_t write(const QByteArray& bytes, SuperCommander*, void*) override;
    int64_t bytesWritten() const { return written_; }

private:
    QByteArray chunk_;
    int64_t written_ = 0;
};
