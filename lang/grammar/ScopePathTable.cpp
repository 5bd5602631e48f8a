/*
 * Interns byte paths as small ids: paths_ leads from id to path and ids_ back again, and both
 * change together under lock_. A new path takes a recycled id first, then the next fresh one, and
 * in a full table borrows the id of a known prefix, noted in lent_. From then on recycle() frees
 * nothing until forgetLentPrefixIds() is called.
 */
#include "lang/grammar/ScopePathTable.h"

#include "text/storage/PackedInteger.h"

ScopePathTable::ScopePathTable(uint32_t capacity)
    : capacity_(capacity < 1 ? 1 : capacity)
{
    // Id 0 uses up one place of the capacity, hence the minimum of 1 above: with a capacity of 0,
    // the unsigned subtraction in room() would wrap around.
    paths_.append(QByteArray());
    ids_.insert(QByteArray(), 0);
}

uint32_t ScopePathTable::idOf(const QByteArray& path, bool* fellBack)
{
    SpinLockGuard guard(lock_);
    const auto found = ids_.constFind(path);
    if (found != ids_.constEnd())
        return found.value();
    if (!free_.empty()) {
        const uint32_t id = free_.back();
        free_.pop_back();
        paths_[static_cast<int>(id)] = path;
        ids_.insert(path, id);
        return id;
    }
    if (static_cast<uint32_t>(paths_.size()) < capacity_) {
        const auto id = static_cast<uint32_t>(paths_.size());
        paths_.append(path);
        ids_.insert(path, id);
        return id;
    }
    if (fellBack)
        *fellBack = true;
    lentPrefixIds_ = true;
    // Full: the longest prefix made of whole packed values that is known.
    QVector<int> ends;
    for (int64_t offset = 0; offset < path.size();) {
        readPackedInteger(path, offset);
        ends.append(static_cast<int>(offset));
    }
    uint32_t id = 0;
    // Starts at the last end but one, as the whole path was looked up above. With ends 1, 3 and 4,
    // the prefixes of 3 bytes and then 1 byte are tried; if neither is known, id 0 remains.
    for (int i = ends.size() - 2; i >= 0; --i) {
        const auto prefix = ids_.constFind(path.left(ends[i]));
        if (prefix != ids_.constEnd()) {
            id = prefix.value();
            break;
        }
    }
    // Grown only here; isLent() takes ids past its end as not lent.
    if (lent_.size() <= id)
        lent_.resize(static_cast<size_t>(paths_.size()), false);
    lent_[id] = true;
    return id;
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

uint32_t ScopePathTable::room() const
{
    SpinLockGuard guard(lock_);
    return capacity_ - static_cast<uint32_t>(paths_.size()) + static_cast<uint32_t>(free_.size());
}

bool ScopePathTable::lentPrefixIds() const
{
    SpinLockGuard guard(lock_);
    return lentPrefixIds_;
}

bool ScopePathTable::isLent(uint32_t id) const
{
    SpinLockGuard guard(lock_);
    return id < lent_.size() && lent_[id];
}

void ScopePathTable::forgetLentPrefixIds()
{
    SpinLockGuard guard(lock_);
    lentPrefixIds_ = false;
    lent_.clear();
}

uint32_t ScopePathTable::recycle(const std::vector<bool>& live)
{
    SpinLockGuard guard(lock_);
    if (lentPrefixIds_)
        return 0;
    uint32_t freed = 0;
    for (int id = 1; id < paths_.size(); ++id) {
        // Ids past the end of live count as unused and are freed.
        if (static_cast<size_t>(id) < live.size() && live[static_cast<size_t>(id)])
            continue;
        const auto known = ids_.find(paths_[id]);
        // Ids already free have no path of their own in the map.
        if (known == ids_.end() || known.value() != static_cast<uint32_t>(id))
            continue;
        ids_.erase(known);
        paths_[id] = QByteArray();
        free_.push_back(static_cast<uint32_t>(id));
        ++freed;
    }
    if (freed > 0)
        epoch_.fetch_add(1, std::memory_order_acq_rel);
    return freed;
}
