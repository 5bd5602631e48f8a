#pragma once

#include "app/SpinLock.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <map>

// Hands out small dense ids for values: the first value seen gets 0, the next
// new one 1, and a value always gets the same id. Lookups come from the GUI
// thread and from worker threads, so each takes the spin lock. Ids are never
// reused or removed.
template <typename T>
class Bimap {
public:
    Bimap() = default;
    virtual ~Bimap() = default;
    Bimap(const Bimap&) = delete;
    Bimap& operator=(const Bimap&) = delete;

    virtual uint32_t idOf(const T& value)
    {
        SpinLockGuard guard(lock_);
        auto it = index_.find(value);
        if (it != index_.end())
            return it->second;
        index_.insert(std::make_pair(value, count_));
        values_.append(value);
        return count_++;
    }
    // The value with that id; an empty value for an id not handed out.
    virtual T valueOf(uint32_t id) const
    {
        SpinLockGuard guard(lock_);
        return id < count_ ? values_.at(static_cast<int>(id)) : T();
    }
    uint32_t count() const
    {
        SpinLockGuard guard(lock_);
        return count_;
    }

private:
    uint32_t count_ = 0;
    mutable SpinLock lock_;
    QList<T> values_;
    std::map<T, uint32_t> index_;
};

using Uint32Bimap = Bimap<unsigned int>;
using ByteArrayBimap = Bimap<QByteArray>;
