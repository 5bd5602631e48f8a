/*
 * Arms a timer entry on construction and removes it on destruction, while one shared thread sets
 * the cancel byte of each entry that falls due. Entries live in an unsorted list under a mutex,
 * and the thread sleeps until the earliest deadline. Setting the byte and disarming take the same
 * lock, so once a disarm returns its byte can no longer be written.
 */
#include "text/document/CancelDeadline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The thread that keeps the deadlines, started at the first one and ended
// with the program. Its lock is held only to look at the list, never while
// it sleeps, so a disarm finds it free but for a few instructions.
class DeadlineKeeper {
public:
    static DeadlineKeeper& instance()
    {
        static DeadlineKeeper keeper;
        return keeper;
    }

    uint64_t arm(std::atomic<uint8_t>* cancel, Clock::time_point at)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { keep(); });
        const uint64_t id = ++lastId_;
        // Tested before the new entry joins the list, and true for an empty one. With deadlines 50
        // and 80 ms away, one at 30 ms must wake the thread to shorten its sleep; one at 60 ms
        // need not.
        const bool earliest = std::all_of(entries_.begin(), entries_.end(), [at](const Entry& e) { return at < e.at; });
        entries_.push_back({id, cancel, at});
        if (earliest)
            changed_.notify_one();
        return id;
    }

    void disarm(uint64_t id)
    {
        // The thread is not woken: at worst it wakes at the removed deadline, finds nothing due
        // and sleeps again.
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
                       entries_.end());
    }

private:
    struct Entry {
        uint64_t id;
        std::atomic<uint8_t>* cancel;
        Clock::time_point at;
    };

    DeadlineKeeper() = default;
    ~DeadlineKeeper()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock, so the thread cannot test quit_ and then miss the notification
            // before it waits. The lock is released before the join, since the thread needs it to
            // leave its wait.
            quit_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    void keep()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (it->at <= now) {
                    it->cancel->store(1, std::memory_order_release);
                    it = entries_.erase(it);
                } else {
                    next = std::min(next, it->at);
                    ++it;
                }
            }
            // With no entry left there is no time to wait for, only a notification. A spurious
            // wake does no harm, as the loop scans the list afresh.
            if (next == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::vector<Entry> entries_;
    uint64_t lastId_ = 0;
    bool quit_ = false;
};

} // namespace

CancelDeadline::CancelDeadline(std::atomic<uint8_t>& cancel, int32_t milliseconds)
    : id_(DeadlineKeeper::instance().arm(&cancel, Clock::now() + std::chrono::milliseconds(milliseconds)))
{
}

CancelDeadline::~CancelDeadline()
{
    DeadlineKeeper::instance().disarm(id_);
}
