/*
 * A chunk is read once; further reads are empty until the next delivery.
 */
#include "terminal/emulator/NullTransport.h"

QByteArray NullTransport::read(void*)
{
    QByteArray chunk;
    chunk.swap(chunk_);
    return chunk;
}

int64_t NullTransport::write(const QByteArray& bytes, SuperCommander*, void*)
{
    written_ += bytes.size();
    return bytes.size();
}
