#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>

class SuperCommander;

// When the host's terminal last threw away the output it held, as a local
// pseudo terminal tells: the count of such discards, and where the last one
// fell in the output, from the end of what read returned so far (negative:
// within what was read already).
struct OutputDiscards {
    int64_t count = -1; // -1: the transport cannot tell
    int64_t unreadBefore = 0;
};

// What a commander needs of its session's transport: the received bytes of a
// channel, a way to send, and the signal that data is waiting. The real
// transports of the session layer implement it.
class TermTransport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The bytes received for the channel since the last read; empty when none.
    virtual QByteArray read(void* channel) = 0;
    // Sends the bytes; the count written, negative on failure.
    virtual int64_t write(const QByteArray& bytes, SuperCommander* commander, void* channel) = 0;
    // Bytes written for the channel that the host has not taken yet (held
    // here or in the connection's own buffers), past what the system holds.
    virtual int64_t waitingBytes(void* channel) const
    {
        (void)channel;
        return 0;
    }
    // Bytes received for the channel that the next read returns.
    virtual int64_t readableBytes(void* channel) const
    {
        (void)channel;
        return 0;
    }
    // Whether the typed bytes interrupt the host's program, so that the
    // host's terminal throws away the output it still holds. Where the far
    // side's settings cannot be seen, a Ctrl+C, Ctrl+Z or Ctrl+\ is taken to.
    virtual bool interrupts(const QByteArray& typed, void* channel) const
    {
        (void)channel;
        return typed.contains('\x03') || typed.contains('\x1a') || typed.contains('\x1c');
    }
    // Where an interrupt took effect: the output printed before it is thrown
    // away by the host's terminal, but what had reached this side already
    // still comes. Remote transports cannot see the far side's terminal.
    virtual OutputDiscards outputDiscards(void* channel) const
    {
        (void)channel;
        return {};
    }

Q_SIGNALS:
    void readyRead();
};
