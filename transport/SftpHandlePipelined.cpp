// Bulk SFTP transfers with many requests in flight: a round trip per request
// would leave the link idle most of the time.
#include "transport/SftpHandle.h"

#include "transport/SshSftpException.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

// How long one wait for an answer lasts before the channel is looked at again.
constexpr int kAnswerPollMs = 1000;

constexpr uint8_t kPacketWrite = SSH_FXP_WRITE;
constexpr uint8_t kPacketStatus = SSH_FXP_STATUS;

void putUint32(char* at, uint32_t value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

void putUint64(char* at, uint64_t value)
{
    putUint32(at, uint32_t(value >> 32));
    putUint32(at + 4, uint32_t(value));
}

uint32_t getUint32(const char* at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

} // namespace

void SftpHandle::ensureSftpReadSlots()
{
    if (static_cast<int>(readSlots_.size()) != kReadSlots)
        readSlots_.assign(kReadSlots, SftpReadRequest());
}

int SftpHandle::collectRead(sftp_file file, SftpReadRequest& slot, char* buffer)
{
    // Once it has seen the end the library answers 0 without reading the
    // request's reply, which would stay queued; a seek clears that mark.
    if (file->eof)
        sftp_seek64(file, sftp_tell64(file));
    int d = sftp_async_read(file, buffer + slot.offset, uint32_t(slot.length), uint32_t(slot.id));
    while (d == SSH_AGAIN && alive()) {
        ssh_channel_poll_timeout(sftp_->channel, kAnswerPollMs, 0);
        d = sftp_async_read(file, buffer + slot.offset, uint32_t(slot.length), uint32_t(slot.id));
    }
    slot.id = -1;
    return d;
}

int64_t SftpHandle::readSftpPipelined(sftp_file file, char* buffer, int64_t size)
{
    if (!file || size <= 0 || !alive())
        return 0;
    ensureSftpReadSlots();
    const uint64_t start = sftp_tell64(file);

    // Offsets below are from start. A request is placed by seeking first: the
    // library asks at the file's position and moves it by the length.
    int64_t next = 0;
    int64_t end = size; // lowered to the end of the file once the server reports it
    std::vector<std::pair<int64_t, int32_t>> holes; // rests of short answers
    std::map<int64_t, int64_t> filled; // answered ranges past the contiguous run
    int64_t contiguous = 0;
    std::deque<int> inFlight; // slots, oldest first
    std::vector<int> freeSlots;
    for (int i = kReadSlots; i-- > 0;) {
        readSlots_[size_t(i)] = SftpReadRequest();
        freeSlots.push_back(i);
    }
    bool failed = false;

    for (;;) {
        while (!failed && !freeSlots.empty()) {
            int64_t offset = 0;
            int32_t length = 0;
            if (!holes.empty()) {
                std::tie(offset, length) = holes.back();
                holes.pop_back();
                if (offset >= end)
                    continue;
            } else if (next < end) {
                offset = next;
                length = int32_t(std::min<int64_t>(end - next, kReadPiece));
                next += length;
            } else {
                break;
            }
            SftpReadRequest& slot = readSlots_[size_t(freeSlots.back())];
            sftp_seek64(file, start + uint64_t(offset));
            slot.id = sftp_async_read_begin(file, uint32_t(length));
            if (slot.id < 0) {
                // Nothing more goes out; what is in flight is still collected.
                slot = SftpReadRequest();
                failed = true;
                break;
            }
            slot.offset = offset;
            slot.length = length;
            inFlight.push_back(freeSlots.back());
            freeSlots.pop_back();
        }
        if (inFlight.empty())
            break;

        const int index = inFlight.front();
        inFlight.pop_front();
        freeSlots.push_back(index);
        SftpReadRequest& slot = readSlots_[size_t(index)];
        const int64_t offset = slot.offset;
        const int32_t length = slot.length;
        const int d = collectRead(file, slot, buffer);
        if (d < 0) {
            failed = true;
            continue;
        }
        if (d == 0) {
            end = std::min(end, offset);
            continue;
        }
        filled.emplace(offset, offset + d);
        if (d < length)
            holes.emplace_back(offset + d, length - d);
        while (!filled.empty() && filled.begin()->first <= contiguous) {
            contiguous = std::max(contiguous, filled.begin()->second);
            filled.erase(filled.begin());
        }
    }
    contiguous = std::min(contiguous, end);
    // Put the position where the caller's count says it is.
    sftp_seek64(file, start + uint64_t(contiguous));
    if (failed && alive())
        throwSftpError();
    return contiguous;
}

bool SftpHandle::readChannel(char* into, int64_t length)
{
    while (length > 0) {
        if (!alive())
            return false;
        const int n = ssh_channel_read_timeout(
            sftp_->channel, into, uint32_t(std::min<int64_t>(length, 1 << 20)), 0, kAnswerPollMs);
        if (n == SSH_ERROR)
            return false;
        if (n == 0) {
            if (ssh_channel_is_eof(sftp_->channel) || ssh_channel_is_closed(sftp_->channel))
                return false;
            continue;
        }
        into += n;
        length -= n;
    }
    return true;
}

int64_t SftpHandle::writeSftpPipelined(sftp_file file, const char* data, int64_t size)
{
    if (!file || size <= 0 || !alive())
        return 0;
    const uint64_t start = sftp_tell64(file);
    const char* handle = static_cast<const char*>(ssh_string_data(file->handle));
    const uint32_t handleLength = uint32_t(ssh_string_len(file->handle));

    // The write requests go out on the channel as the protocol lays them
    // down, and their answers are read back here: the library has no
    // pipelined write, and nothing else reads the channel meanwhile.
    const int64_t headerLength = 4 + 1 + 4 + 4 + handleLength + 8 + 4;
    std::vector<char> packet(size_t(headerLength + kWritePiece));
    std::deque<uint32_t> pending;
    int64_t sent = 0;
    int status = SSH_FX_OK;
    bool broken = false;
    while (!broken && (sent < size || !pending.empty())) {
        while (status == SSH_FX_OK && sent < size && int(pending.size()) < kWriteSlots) {
            const uint32_t piece = uint32_t(std::min<int64_t>(size - sent, kWritePiece));
            const uint32_t id = ++sftp_->id_counter;
            char* at = packet.data();
            putUint32(at, uint32_t(headerLength - 4 + piece));
            at[4] = char(kPacketWrite);
            putUint32(at + 5, id);
            putUint32(at + 9, handleLength);
            std::copy(handle, handle + handleLength, at + 13);
            putUint64(at + 13 + handleLength, start + uint64_t(sent));
            putUint32(at + 21 + handleLength, piece);
            std::copy(data + sent, data + sent + piece, at + headerLength);
            const int64_t total = headerLength + piece;
            if (ssh_channel_write(sftp_->channel, packet.data(), uint32_t(total)) != total) {
                broken = true;
                break;
            }
            pending.push_back(id);
            sent += piece;
        }
        if (broken || pending.empty())
            break;

        // One answer: length, type, id, status code, then texts we skip.
        char head[13];
        if (!readChannel(head, 4)) {
            broken = true;
            break;
        }
        const uint32_t length = getUint32(head);
        if (length < 9 || length > (1u << 20) || !readChannel(head + 4, 9)) {
            broken = true;
            break;
        }
        std::vector<char> rest(length - 9);
        if (!rest.empty() && !readChannel(rest.data(), int64_t(rest.size()))) {
            broken = true;
            break;
        }
        const auto found = std::find(pending.begin(), pending.end(), getUint32(head + 5));
        if (uint8_t(head[4]) != kPacketStatus || found == pending.end()) {
            broken = true;
            break;
        }
        pending.erase(found);
        const int code = int(getUint32(head + 9));
        if (code != SSH_FX_OK && status == SSH_FX_OK)
            status = code;
    }
    if (broken)
        throw Ssh::SftpException(session_, nullptr);
    if (status != SSH_FX_OK)
        throw Ssh::SftpException(status, Ssh::sftpStatusText(status));
    sftp_seek64(file, start + uint64_t(size));
    return size;
}
