#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <functional>
#include <memory>

// The bytes of an SFTP channel that the handle reads itself (the answers to
// the requests it lays down on the channel), read so that the channel's
// receive window stays wide. The library lets the server send only about
// 1.25 MB past what was read off the channel, and grants more only from
// within a read: a thread that is busy elsewhere for a few milliseconds, or
// not scheduled, then leaves the server waiting. A read that asks for more
// than the server may send raises that limit to what it asks for, so now and
// then one asks for kWindow bytes into a buffer of this reader's own; every
// other read goes straight to where the caller wants the bytes.
//
// Owned by one SftpHandle and used on its thread. The buffer is empty
// whenever every answer to the handle's own requests has been taken: the
// library's own SFTP calls then find the channel where they expect it.
class SftpChannelReader {
public:
    // How far past the bytes read the server may send.
    static constexpr int64_t kWindow = 8 * 1024 * 1024;

    SftpChannelReader();
    ~SftpChannelReader();
    SftpChannelReader(const SftpChannelReader&) = delete;
    SftpChannelReader& operator=(const SftpChannelReader&) = delete;

    // Exactly length bytes of the channel into `into`, waiting pollMs at a
    // time and asking alive() between waits; false when the channel failed
    // or ended or alive() said no.
    bool read(ssh_channel channel, char* into, int64_t length, int pollMs, const std::function<bool()>& alive);
    enum class Fill { Ready, Late, Broken };
    // Takes what the channel brings into the buffer until length bytes (at
    // most kWindow) are held, waiting at most waitMs in all. Late leaves the
    // held bytes where they are, so that an answer is taken whole or not at
    // all and a caller that gives up for now finds the channel unchanged.
    // The wait also ends, Late, as soon as wanted (when given) says the
    // thread is wanted elsewhere; it is asked every kLookMs.
    Fill fill(ssh_channel channel, int64_t length, int waitMs, const std::function<bool()>& alive,
        const std::function<bool()>& wanted = {});
    static constexpr int kLookMs = 5;
    // The held bytes, at least held() of them.
    const char* heldBytes() const { return buffer_.get() + begin_; }
    // Bytes taken off the channel and not yet read.
    int64_t held() const { return end_ - begin_; }
    // Lets go of held bytes and of the buffer.
    void clear();

private:
    // One read of the channel that raises its window, into the buffer.
    bool refill(ssh_channel channel, int pollMs, const std::function<bool()>& alive);

    std::unique_ptr<char[]> buffer_;
    int64_t begin_ = 0;
    int64_t end_ = 0;
    // What the server may still send, as far as this reader knows, before
    // the window is raised again.
    int64_t allowance_ = 0;
};
