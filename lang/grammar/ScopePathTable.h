#pragma once

#include "app/SpinLock.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <cstdint>

// The interned rule paths of one grammar and their scope ids (id 0 is the
// empty path). Ids are never removed. Past its capacity the table hands a new
// path the id of its longest interned prefix, so that a document with
// unbounded distinct paths cannot grow memory for good. Every call takes the
// table's spin lock; lexing threads add while painting reads.
class ScopePathTable {
public:
    static constexpr uint32_t DefaultCapacity = 1u << 16;

    explicit ScopePathTable(uint32_t capacity = DefaultCapacity);

    // The id of the path, interned when new and there is room.
    uint32_t idOf(const QByteArray& path);
    // The path of an id; empty for an id not handed out.
    QByteArray pathOf(uint32_t id) const;
    uint32_t count() const;

private:
    uint32_t capacity_;
    mutable SpinLock lock_;
    QVector<QByteArray> paths_;
    QHash<QByteArray, uint32_t> ids_;
};
