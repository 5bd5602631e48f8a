#pragma once

#include <cstdint>

// A pipe that moves a stream from one descriptor to another inside the
// kernel: bytes spliced in from a TCP socket are held as references to the
// pages they arrived in and handed on to a local socket the same way, never
// copied through the process's memory.
//
// Plain and single-threaded; owned by whoever drives both descriptors.
class KernelPipe {
public:
    KernelPipe();
    ~KernelPipe();
    KernelPipe(const KernelPipe&) = delete;
    KernelPipe& operator=(const KernelPipe&) = delete;

    // False when the system gave no pipe, or would not splice from or to
    // the descriptors it was used with: the caller then moves the bytes itself.
    bool usable() const { return in_ >= 0; }
    // Bytes taken in and not yet handed on.
    int64_t held() const { return held_; }

    enum class Result {
        Done, // fill: some bytes came in; drain: the pipe is empty
        Blocked, // fill: the source has nothing now; drain: fd has no room now
        Ended, // the source's end, or a failure of either side
    };
    // Takes what fd has, up to the pipe's room; called on an empty pipe, so
    // that the pipe's own room never reads as a source with nothing. A
    // descriptor that cannot be spliced makes the pipe unusable and answers
    // Ended.
    Result fill(int fd);
    // Hands what the pipe holds to fd, as much as fd takes now.
    Result drain(int fd);

private:
    void giveUp();

    int in_ = -1;
    int out_ = -1;
    int64_t capacity_ = 0;
    int64_t held_ = 0;
};
