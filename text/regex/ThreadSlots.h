#pragma once

#include <cstddef>
#include <memory>

// Per-thread values of one owner: each thread that asks gets its own value,
// which is deleted when that thread ends or when the owner goes, whichever
// comes first. Lookups take the program-wide spin lock for one map lookup.
class ThreadSlots {
public:
    using Deleter = void (*)(void* value);

    explicit ThreadSlots(Deleter deleter);
    ~ThreadSlots();
    ThreadSlots(const ThreadSlots&) = delete;
    ThreadSlots& operator=(const ThreadSlots&) = delete;

    // The calling thread's value, or null.
    void* get() const;
    // Stores the calling thread's value (taking ownership); a previous one is deleted.
    void set(void* value);
    // Number of threads that hold a value.
    size_t size() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Typed front of ThreadSlots: the calling thread's T, made by Factory on first use.
template <typename T>
class PerThread {
public:
    PerThread()
        : slots_([](void* value) { delete static_cast<T*>(value); })
    {
    }

    template <typename Factory>
    T& local(Factory&& make)
    {
        if (void* value = slots_.get())
            return *static_cast<T*>(value);
        T* made = make();
        slots_.set(made);
        return *made;
    }

    // Puts a new value in place of the calling thread's one.
    void replace(T* value) { slots_.set(value); }
    T* find() const { return static_cast<T*>(slots_.get()); }
    size_t size() const { return slots_.size(); }

private:
    ThreadSlots slots_;
};
