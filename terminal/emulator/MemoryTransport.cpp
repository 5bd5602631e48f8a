/*
 * Each queue is emptied whole, by swapping it with a new empty array.
 */
#include "terminal/emulator/MemoryTransport.h"

void MemoryTransport::push(const QByteArray& bytes)
{
    incoming_.append(bytes);
    // Emitted after the append, so that a directly connected slot can already read the bytes.
    Q_EMIT readyRead();
}

QByteArray MemoryTransport::read(void*)
{
    QByteArray bytes;
    bytes.swap(incoming_);
    return bytes;
}

int64_t MemoryTransport::write(const QByteArray& bytes, SuperCommander*, void*)
{
    written_.append(bytes);
    return bytes.size();
}

QByteArray MemoryTransport::takeWritten()
{
    QByteArray bytes;
    bytes.swap(written_);
    return bytes;
}
