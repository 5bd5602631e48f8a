#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The windows to reopen at the next start, as kept in "global/reopen.history".
struct ReopenRecord {
    QByteArray geometry;
    // The window's layout without its geometry block.
    QByteArray state;
    bool focusMode = false;
};

namespace ReopenHistory {

QByteArray encode(const QList<ReopenRecord>& records);

// Reads a whole file. False for an empty, foreign, truncated or implausible
// blob: a damaged file is rejected whole, never half applied.
bool decode(const QByteArray& bytes, uint32_t* tag, QList<ReopenRecord>* records);

} // namespace ReopenHistory
