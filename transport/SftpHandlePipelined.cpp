// Bulk SFTP transfers with many requests in flight: a round trip per request
// would leave the link idle most of the time.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <vector>

namespace {

// How long one wait for an answer lasts before the channel is looked at again.
constexpr int kPipelinedAnswerPollMs = 1000;

constexpr uint8_t kPacketWrite = SSH_FXP_WRITE;
constexpr uint8_t kPacketStatus = SSH_FXP_STATUS;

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
        ssh_channel_poll_timeout(sftp_->channel, kPipelinedAnswerPollMs, 0);
        d = sftp_async_read(file, buffer + slot.offset, uint32_t(slot.length), uint32_t(slot.id));
    }
    slot.id = -1;
    return d;
}

void SftpHandle::dropReadAhead()
{
    const std::deque<int> carried = std::move(aheadSlots_);
    sftp_file file = aheadFile_;
    aheadSlots_.clear();
    aheadFile_ = nullptr;
    if (!file || !alive())
        return;
    // Each answer is taken and thrown away: left unread it would stay in the
    // library's queue, or meet a caller that reads the channel itself.
    std::vector<char> scratch;
    for (const int index : carried) {
        SftpReadRequest& slot = readSlots_[size_t(index)];
        scratch.resize(size_t(slot.length));
        slot.offset = 0;
        collectRead(file, slot, scratch.data());
    }
}

int64_t SftpHandle::readSftpPipelined(sftp_file file, char* buffer, int64_t size, int64_t ahead)
{
    if (!file || size <= 0 || !alive())
        return 0;
    ensureSftpReadSlots();
    const uint64_t start = sftp_tell64(file);
    // Requests carried over from the last call serve this one only where it
    // goes on from there, and only when none reaches past its end (its
    // buffer ends there).
    const bool goesOn = aheadFile_ == file && aheadAt_ == start;
    if (!goesOn || std::any_of(aheadSlots_.begin(), aheadSlots_.end(), [&](int index) {
            const SftpReadRequest& slot = readSlots_[size_t(index)];
            return slot.offset < size && slot.offset + slot.length > size;
        }))
        dropReadAhead();
    // Until a first answer tells how much the server gives at once, one
    // request goes out: were it short, a full window of requests far apart
    // would each come back short and leave gaps all over the file.
    const auto learned = readPieces_.find(file);
    const bool probed = learned != readPieces_.end();
    int32_t piece = probed ? learned->second : kReadPiece;
    size_t window = probed ? size_t(kReadSlots) : 1;

    // Offsets below are from start. A request is placed by seeking first: the
    // library asks at the file's position and moves it by the length.
    const int64_t limit = size + std::max<int64_t>(ahead, 0);
    int64_t end = limit; // lowered to the end of the file once the server reports it
    std::deque<int> inFlight = std::move(aheadSlots_); // slots, oldest first
    aheadSlots_.clear();
    aheadFile_ = nullptr;
    int64_t asked = 0; // the carried requests cover the bytes before this
    for (const int index : inFlight)
        asked = std::max(asked, readSlots_[size_t(index)].offset + readSlots_[size_t(index)].length);
    // Not yet asked for, lowest first: the rest of a short answer is asked
    // for before anything past it, so that a server which can only read its
    // file in order cheaply (the kernel's generated files) reads it in order.
    // Past this call's end the ranges are cut where calls of the same size
    // would end, so that no request reaches over into the call after.
    std::map<int64_t, int64_t> wanted;
    for (int64_t from = asked; from < limit;) {
        const int64_t to = from < size ? size : std::min(limit, size + ((from - size) / size + 1) * size);
        wanted.emplace(from, to);
        from = to;
    }
    std::map<int64_t, int64_t> filled; // answered ranges past the contiguous run
    int64_t contiguous = 0;
    std::vector<int> freeSlots;
    for (int i = kReadSlots; i-- > 0;) {
        if (std::find(inFlight.begin(), inFlight.end(), i) == inFlight.end()) {
            readSlots_[size_t(i)] = SftpReadRequest();
            freeSlots.push_back(i);
        }
    }
    bool failed = false;
    bool endSeen = false;

    for (;;) {
        while (!failed && inFlight.size() < window && !wanted.empty()) {
            const auto first = wanted.begin();
            const int64_t offset = first->first;
            const int64_t rangeEnd = std::min(first->second, end);
            if (offset >= rangeEnd) {
                wanted.erase(first);
                continue;
            }
            const int32_t length = int32_t(std::min<int64_t>(rangeEnd - offset, piece));
            if (offset + length < first->second)
                wanted.emplace_hint(std::next(first), offset + length, first->second);
            wanted.erase(first);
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
        // The oldest request for this call's bytes; those past them wait.
        const auto next = std::find_if(
            inFlight.begin(), inFlight.end(), [&](int index) { return readSlots_[size_t(index)].offset < size; });
        if (next == inFlight.end())
            break;
        const int index = *next;
        inFlight.erase(next);
        freeSlots.push_back(index);
        SftpReadRequest& slot = readSlots_[size_t(index)];
        const int64_t offset = slot.offset;
        const int32_t length = slot.length;
        const int d = collectRead(file, slot, buffer);
        window = size_t(kReadSlots);
        if (d < 0) {
            failed = true;
            continue;
        }
        if (d == 0) {
            endSeen = true;
            end = std::min(end, offset);
            continue;
        }
        filled.emplace(offset, offset + d);
        if (d < length) {
            wanted.emplace(offset + d, offset + length);
            // A server that answers short answers as much again: asking for
            // more only leaves gaps that must be asked for once more.
            piece = std::max(kMinReadPiece, std::min(piece, int32_t(d)));
        }
        while (!filled.empty() && filled.begin()->first <= contiguous) {
            contiguous = std::max(contiguous, filled.begin()->second);
            filled.erase(filled.begin());
        }
    }
    contiguous = std::min(contiguous, end);
    // The requests past this call's end wait for the next call, which is
    // to go on where this one ends; after an end or a failure they go.
    for (const int index : inFlight)
        readSlots_[size_t(index)].offset -= size;
    aheadSlots_ = std::move(inFlight);
    aheadFile_ = file;
    aheadAt_ = start + uint64_t(size);
    if (failed || endSeen || contiguous < size)
        dropReadAhead();
    // What was learned of the file holds until its end: a read past that
    // (another pass, another place) starts over at the full size.
    if (endSeen)
        readPieces_.erase(file);
    else
        readPieces_[file] = piece;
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
            sftp_->channel, into, uint32_t(std::min<int64_t>(length, 1 << 20)), 0, kPipelinedAnswerPollMs);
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
    dropReadAhead();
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
            SftpWire::putUint32(at, uint32_t(headerLength - 4 + piece));
            at[4] = char(kPacketWrite);
            SftpWire::putUint32(at + 5, id);
            SftpWire::putUint32(at + 9, handleLength);
            std::copy(handle, handle + handleLength, at + 13);
            SftpWire::putUint64(at + 13 + handleLength, start + uint64_t(sent));
            SftpWire::putUint32(at + 21 + handleLength, piece);
            // Not a copy that may overlap: checked builds move overlapping
            // bytes one at a time, and this is every byte of an upload.
            std::memcpy(at + headerLength, data + sent, size_t(piece));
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
        const uint32_t length = SftpWire::getUint32(head);
        if (length < 9 || length > (1u << 20) || !readChannel(head + 4, 9)) {
            broken = true;
            break;
        }
        std::vector<char> rest(length - 9);
        if (!rest.empty() && !readChannel(rest.data(), int64_t(rest.size()))) {
            broken = true;
            break;
        }
        const auto found = std::find(pending.begin(), pending.end(), SftpWire::getUint32(head + 5));
        if (uint8_t(head[4]) != kPacketStatus || found == pending.end()) {
            broken = true;
            break;
        }
        pending.erase(found);
        const int code = int(SftpWire::getUint32(head + 9));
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
