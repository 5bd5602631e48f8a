#pragma once

#include <atomic>
#include <cstdint>

// Sets a cancel byte once a budget runs out, for work that the GUI thread
// does itself within a budget (the lexer a keystroke waits for). One thread
// of the program's keeps every deadline: arming one starts no thread, and
// disarming it waits for none, so on a busy machine the key never waits for
// a thread of ours to be given a core. Once the destructor has returned the
// byte is left alone.
class CancelDeadline {
public:
    CancelDeadline(std::atomic<uint8_t>& cancel, int32_t milliseconds);
    ~CancelDeadline();
    CancelDeadline(const CancelDeadline&) = delete;
    CancelDeadline& operator=(const CancelDeadline&) = delete;

private:
    uint64_t id_;
};
