/*
 * Keeps one value per thread in a map keyed by a thread number, held in a state that the owner
 * shares with the exit records of the threads. The first set() of a thread notes the owner in its
 * thread_local record, whose destructor later removes that thread's value. Whichever side ends
 * first takes the values out under the lock, so the other finds nothing left to delete. The
 * deleter runs after the lock is released, so a slow one does not hold up other threads.
 */
#include "text/regex/ThreadSlots.h"

#include "app/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct ThreadSlots::State {
    explicit State(Deleter d)
        : deleter(d)
    {
    }
    mutable SpinLock lock;
    std::unordered_map<uint64_t, void*> values;
    Deleter deleter;
};

namespace {

// Numbers are handed out once and not reused, so a new thread cannot find a value under the number
// of one that has ended.
std::atomic<uint64_t> nextThreadId{1};

// Remembers every owner in which this thread stored a value, and takes the
// values out again when the thread ends.
struct ThreadExit {
    uint64_t id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    std::vector<std::weak_ptr<ThreadSlots::State>> owners;

    ~ThreadExit()
    {
        for (const auto& weak : owners) {
            // Holding the state here keeps lock, map and deleter alive even if the owner is
            // destroyed in the meantime.
            const std::shared_ptr<ThreadSlots::State> state = weak.lock();
            if (!state)
                continue;
            void* value = nullptr;
            {
                SpinLockGuard guard(state->lock);
                const auto it = state->values.find(id);
                if (it != state->values.end()) {
                    value = it->second;
                    state->values.erase(it);
                }
            }
            if (value)
                state->deleter(value);
        }
    }

    void remember(const std::shared_ptr<ThreadSlots::State>& state)
    {
        // Owners that are gone leave expired entries behind; drop them now and then.
        if (owners.size() >= 64) {
            std::vector<std::weak_ptr<ThreadSlots::State>> alive;
            for (const auto& weak : owners) {
                if (!weak.expired())
                    alive.push_back(weak);
            }
            owners.swap(alive);
        }
        owners.push_back(state);
    }
};

ThreadExit& threadExit()
{
    thread_local ThreadExit exit;
    return exit;
}

} // namespace

ThreadSlots::ThreadSlots(Deleter deleter)
    : state_(std::make_shared<State>(deleter))
{
}

ThreadSlots::~ThreadSlots()
{
    std::unordered_map<uint64_t, void*> values;
    {
        SpinLockGuard guard(state_->lock);
        values.swap(state_->values);
    }
    for (const auto& entry : values)
        state_->deleter(entry.second);
}

void* ThreadSlots::get() const
{
    const uint64_t id = threadExit().id;
    SpinLockGuard guard(state_->lock);
    const auto it = state_->values.find(id);
    return it == state_->values.end() ? nullptr : it->second;
}

void ThreadSlots::set(void* value)
{
    ThreadExit& exit = threadExit();
    void* previous = nullptr;
    bool first = false;
    {
        SpinLockGuard guard(state_->lock);
        auto it = state_->values.find(exit.id);
        if (it == state_->values.end()) {
            state_->values.emplace(exit.id, value);
            first = true;
        } else {
            previous = it->second;
            it->second = value;
        }
    }
    // Storing the same pointer again must not delete it, as the map still holds it.
    if (previous && previous != value)
        state_->deleter(previous);
    // Only a new map entry registers the owner, so repeated calls do not add it twice.
    if (first)
        exit.remember(state_);
}

size_t ThreadSlots::size() const
{
    SpinLockGuard guard(state_->lock);
    return state_->values.size();
}
