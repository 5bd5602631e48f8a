#include "transport/SftpChannelReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

SftpChannelReader::SftpChannelReader() = default;

SftpChannelReader::~SftpChannelReader() = default;

void SftpChannelReader::clear()
{
    buffer_.reset();
    begin_ = 0;
    end_ = 0;
}

bool SftpChannelReader::read(ssh_channel channel, char* into, int64_t length, int pollMs,
    const std::function<bool()>& alive)
{
    while (length > 0) {
        if (held() > 0) {
            const int64_t n = std::min(length, held());
            std::memcpy(into, buffer_.get() + begin_, size_t(n));
            begin_ += n;
            into += n;
            length -= n;
            continue;
        }
        if (!alive())
            return false;
        // Half the window used since it was last raised: raise it again.
        if (allowance_ < kWindow / 2) {
            if (!refill(channel, pollMs, alive))
                return false;
            continue;
        }
        // Never more than the server may send: a larger count would raise
        // the window by a little with every read, a packet each time.
        const int n = ssh_channel_read_timeout(
            channel, into, uint32_t(std::min(length, allowance_)), 0, pollMs);
        if (n == SSH_ERROR)
            return false;
        if (n == 0) {
            if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel))
                return false;
            continue;
        }
        allowance_ -= n;
        into += n;
        length -= n;
    }
    return true;
}

bool SftpChannelReader::refill(ssh_channel channel, int pollMs, const std::function<bool()>& alive)
{
    if (!buffer_)
        buffer_.reset(new char[size_t(kWindow)]);
    begin_ = 0;
    end_ = 0;
    // The library raises the window to the count before it waits, so the
    // server may go on while this read waits for its first byte.
    const int n = ssh_channel_read_timeout(channel, buffer_.get(), uint32_t(kWindow), 0, pollMs);
    if (n == SSH_ERROR || !alive())
        return false;
    if (n == 0 && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)))
        return false;
    end_ = n;
    allowance_ = kWindow - n;
    return true;
}

SftpChannelReader::Fill SftpChannelReader::fill(ssh_channel channel, int64_t length, int waitMs,
    const std::function<bool()>& alive, const std::function<bool()>& wanted)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    if (!buffer_) {
        buffer_.reset(new char[size_t(kWindow)]);
        begin_ = 0;
        end_ = 0;
    }
    length = std::min(length, kWindow);
    Clock::time_point nextLook = Clock::now();
    while (held() < length) {
        if (!alive())
            return Fill::Broken;
        const Clock::time_point now = Clock::now();
        if (wanted && now >= nextLook) {
            if (wanted())
                return Fill::Late;
            nextLook = now + std::chrono::milliseconds(kLookMs);
        }
        if (kWindow - end_ < length - held()) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, size_t(held()));
            end_ -= begin_;
            begin_ = 0;
        }
        const int64_t room = kWindow - end_;
        // As read() does: past half the window, a read that asks for more
        // than the server may send raises it; else never more than that.
        const int64_t count = allowance_ < kWindow / 2 ? room : std::min(room, allowance_);
        int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        left = std::max<int64_t>(left, 0);
        if (wanted)
            left = std::min<int64_t>(left, kLookMs);
        const int n = ssh_channel_read_timeout(channel, buffer_.get() + end_, uint32_t(count), 0, int(left));
        if (n == SSH_ERROR)
            return Fill::Broken;
        if (n == 0) {
            if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel))
                return Fill::Broken;
            if (Clock::now() >= deadline)
                return Fill::Late;
            continue;
        }
        end_ += n;
        allowance_ = std::max(allowance_, count) - n;
    }
    return Fill::Ready;
}
