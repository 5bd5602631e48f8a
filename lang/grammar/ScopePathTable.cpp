#include "lang/grammar/ScopePathTable.h"

#include "text/storage/PackedInteger.h"

ScopePathTable::ScopePathTable(uint32_t capacity)
    : capacity_(capacity < 1 ? 1 : capacity)
{
    paths_.append(QByteArray());
    ids_.insert(QByteArray(), 0);
}

uint32_t ScopePathTable::idOf(const QByteArray& path)
{
    SpinLockGuard guard(lock_);
    const auto found = ids_.constFind(path);
    if (found != ids_.constEnd())
        return found.value();
    if (static_cast<uint32_t>(paths_.size()) < capacity_) {
        const auto id = static_cast<uint32_t>(paths_.size());
        paths_.append(path);
        ids_.insert(path, id);
        return id;
    }
    // Full: the longest prefix made of whole packed values that is known.
    QVector<int> ends;
    for (int64_t offset = 0; offset < path.size();) {
        readPackedInteger(path, offset);
        ends.append(static_cast<int>(offset));
    }
    for (int i = ends.size() - 2; i >= 0; --i) {
        const auto prefix = ids_.constFind(path.left(ends[i]));
        if (prefix != ids_.constEnd())
            return prefix.value();
    }
    return 0;
}

QByteArray ScopePathTable::pathOf(uint32_t id) const
{
    SpinLockGuard guard(lock_);
    return id < static_cast<uint32_t>(paths_.size()) ? paths_[static_cast<int>(id)] : QByteArray();
}

uint32_t ScopePathTable::count() const
{
    SpinLockGuard guard(lock_);
    return static_cast<uint32_t>(paths_.size());
}
