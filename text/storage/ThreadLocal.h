#pragma once

#include "app/SpinLock.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

// Base of ThreadLocal<T>: the QObject that receives the finished signals of the
// threads that made entries, in the thread that created the owner.
class ThreadLocalWatcher : public QObject {
    Q_OBJECT

public:
    ThreadLocalWatcher();
    ~ThreadLocalWatcher() override;

    // A number that no other thread of the process ever had. Thread ids are
    // reused by the system once a thread has ended, so an entry is matched by
    // id and serial together: a new thread never inherits a dead thread's entry.
    static uint64_t currentThreadSerial();
    static Qt::HANDLE currentThreadId();

protected:
    // Deletes the entry of a finished thread, unless the id already belongs to
    // a newer thread. Runs in the creating thread's event loop.
    virtual bool removeThreadEntry(Qt::HANDLE id, uint64_t serial) = 0;
    QMetaObject::Connection watchCurrentThread();
};

// One small record of type T per thread that touches the owner, created on
// first use and deleted when that thread finishes or the owner goes away. The
// storage keeps lookup caches in it so that threads never share cache state.
// T is constructed from the owner pointer (T::Owner*). An entry is used only
// by its own thread; only the map is locked.
template <typename T>
class ThreadLocal final : public ThreadLocalWatcher {
public:
    using Owner = typename T::Owner;

    explicit ThreadLocal(Owner* owner)
        : owner_(owner), creatorSerial_(currentThreadSerial())
    {
    }
    ~ThreadLocal() override { clear(); }

    // The calling thread's entry, created on first use.
    T* local()
    {
        const Qt::HANDLE id = currentThreadId();
        const uint64_t serial = currentThreadSerial();
        {
            SpinLockGuard guard(lock_);
            auto it = entries_.find(id);
            if (it != entries_.end() && it->second.serial == serial)
                return it->second.value.get();
        }
        std::unique_ptr<T> created(new T(owner_));
        return install(id, serial, std::move(created));
    }

    // Replaces the calling thread's entry; null removes it.
    void setLocal(T* value)
    {
        std::unique_ptr<T> owned(value);
        const Qt::HANDLE id = currentThreadId();
        const uint64_t serial = currentThreadSerial();
        if (owned) {
            install(id, serial, std::move(owned));
            return;
        }
        Entry removed;
        {
            SpinLockGuard guard(lock_);
            auto it = entries_.find(id);
            if (it == entries_.end())
                return;
            removed = std::move(it->second);
            entries_.erase(it);
        }
        QObject::disconnect(removed.connection);
    }

    void clear()
    {
        std::map<Qt::HANDLE, Entry> old;
        {
            SpinLockGuard guard(lock_);
            old.swap(entries_);
        }
        for (auto& entry : old)
            QObject::disconnect(entry.second.connection);
    }

    size_t entryCount() const
    {
        SpinLockGuard guard(lock_);
        return entries_.size();
    }

protected:
    bool removeThreadEntry(Qt::HANDLE id, uint64_t serial) override
    {
        std::unique_ptr<T> removed;
        {
            SpinLockGuard guard(lock_);
            auto it = entries_.find(id);
            if (it == entries_.end() || it->second.serial != serial)
                return false;
            removed = std::move(it->second.value);
            entries_.erase(it);
        }
        return true;
    }

private:
    struct Entry {
        std::unique_ptr<T> value;
        uint64_t serial = 0;
        QMetaObject::Connection connection;
    };

    T* install(Qt::HANDLE id, uint64_t serial, std::unique_ptr<T> value)
    {
        T* result = value.get();
        Entry previous;
        {
            SpinLockGuard guard(lock_);
            Entry& slot = entries_[id];
            previous = std::move(slot);
            slot.value = std::move(value);
            slot.serial = serial;
            // The same thread replacing its own entry stays watched as it was.
            if (previous.value && previous.serial == serial) {
                slot.connection = previous.connection;
                return result;
            }
        }
        // A stale entry of a dead thread with the same id goes with its
        // connection; its queued removal carries the old serial and finds nothing.
        if (previous.connection)
            QObject::disconnect(previous.connection);
        if (serial != creatorSerial_) {
            const QMetaObject::Connection connection = watchCurrentThread();
            SpinLockGuard guard(lock_);
            auto it = entries_.find(id);
            if (it != entries_.end() && it->second.serial == serial)
                it->second.connection = connection;
        }
        return result;
    }

    Owner* owner_;
    const uint64_t creatorSerial_;
    mutable SpinLock lock_;
    std::map<Qt::HANDLE, Entry> entries_;
};
