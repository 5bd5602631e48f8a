#pragma once

#include "terminal/emulator/TermTransport.h"

// A transport over two byte queues: what the host "sends" is pushed in and
// announced with readyRead; what the terminal writes is kept for inspection.
class MemoryTransport : public TermTransport {
    Q_OBJECT

public:
    using TermTransport::TermTransport;

    // Queues received bytes and announces them.
    void push(const QByteArray& bytes);
    QByteArray read(void*) override;
    int64_t write(const QByteArray& bytes, SuperCommander*, void*) override;
    // Everything written so far; takeWritten() also empties it.
    const QByteArray& written() const { return written_; }
    QByteArray takeWritten();
    int pendingSize() const { return incoming_.size(); }

private:
    QByteArray incoming_;
    QByteArray written_;
};
