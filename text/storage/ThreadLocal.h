#pragma once

#include "app/SpinLock.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// Base of ThreadLocal<T>: thread identity and the watch on a thread's end.
class ThreadLocalWatcher {
public:
    // A number that no other thread of the process ever had. Thread ids are
    // reused by the system once a thread has ended, so an entry is matched by
    // id and serial together: a new thread never inherits a dead thread's entry.
    static uint64_t currentThreadSerial();
    static Qt::HANDLE currentThreadId();

protected:
    // Runs removal in the calling thread right after it finishes. The removal
    // runs in the finished thread itself, so it never races the thread's own
    // use of its entry, and it needs no event loop anywhere.
    static QMetaObject::Connection watchCurrentThread(std::function<void()> removal);
    static void unwatch(const QMetaObject::Connection& connection);
};

// One small record of type T per thread that touches the owner, created on
// first use and deleted when that thread finishes or the owner goes away. The
// storage keeps lookup caches in it so that threads never share cache state.
// T is constructed from the owner pointer (T::Owner*). An entry is used only
// by its own thread; only the map is locked. The owner must outlive every use
// of an entry obtained from it.
template <typename T>
class ThreadLocal final : public ThreadLocalWatcher {
public:
    using Owner = typename T::Owner;

    explicit ThreadLocal(Owner* owner)
        : owner_(owner), creatorSerial_(currentThreadSerial()), state_(std::make_shared<State>())
    {
    }
    ~ThreadLocal() { clear(); }
    ThreadLocal(const ThreadLocal&) = delete;
    ThreadLocal& operator=(const ThreadLocal&) = delete;

    // The calling thread's entry, created on first use.
    T* local()
    {
        const Qt::HANDLE id = currentThreadId();
        const uint64_t serial = currentThreadSerial();
        {
            SpinLockGuard guard(state_->lock);
            auto it = state_->entries.find(id);
            if (it != state_->entries.end() && it->second.serial == serial)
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
            SpinLockGuard guard(state_->lock);
            auto it = state_->entries.find(id);
            if (it == state_->entries.end())
                return;
            removed = std::move(it->second);
            state_->entries.erase(it);
        }
        unwatch(removed.connection);
    }

    void clear()
    {
        std::map<Qt::HANDLE, Entry> old;
        {
            SpinLockGuard guard(state_->lock);
            old.swap(state_->entries);
        }
        for (auto& entry : old)
            unwatch(entry.second.connection);
    }

    size_t entryCount() const
    {
        SpinLockGuard guard(state_->lock);
        return state_->entries.size();
    }

private:
    struct Entry {
        std::unique_ptr<T> value;
        uint64_t serial = 0;
        QMetaObject::Connection connection;
    };
    // Shared with the removals queued on threads, which may outlive the owner.
    struct State {
        SpinLock lock;
        std::map<Qt::HANDLE, Entry> entries;
    };

    static void removeThreadEntry(State& state, Qt::HANDLE id, uint64_t serial)
    {
        Entry removed;
        {
            SpinLockGuard guard(state.lock);
            auto it = state.entries.find(id);
            if (it == state.entries.end() || it->second.serial != serial)
                return;
            removed = std::move(it->second);
            state.entries.erase(it);
        }
        // The watch goes too: a thread object that lives on must not keep it.
        unwatch(removed.connection);
    }

    T* install(Qt::HANDLE id, uint64_t serial, std::unique_ptr<T> value)
    {
        T* result = value.get();
        Entry previous;
        {
            SpinLockGuard guard(state_->lock);
            Entry& slot = state_->entries[id];
            previous = std::move(slot);
            slot.value = std::move(value);
            slot.serial = serial;
            // The same thread replacing its own entry stays watched as it was.
            if (previous.value && previous.serial == serial) {
                slot.connection = previous.connection;
                return result;
            }
        }
        // A stale entry of a dead thread with the same id goes with its watch.
        unwatch(previous.connection);
        if (serial != creatorSerial_) {
            std::weak_ptr<State> weak = state_;
            const QMetaObject::Connection connection = watchCurrentThread([weak, id, serial] {
                if (std::shared_ptr<State> state = weak.lock())
                    removeThreadEntry(*state, id, serial);
            });
            SpinLockGuard guard(state_->lock);
            auto it = state_->entries.find(id);
            if (it != state_->entries.end() && it->second.serial == serial)
                it->second.connection = connection;
        }
        return result;
    }

    Owner* owner_;
    const uint64_t creatorSerial_;
    std::shared_ptr<State> state_;
};
