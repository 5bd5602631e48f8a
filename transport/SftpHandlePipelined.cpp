// Bulk SFTP transfers with many requests in flight: a round trip per request
// would leave the link idle most of the time.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"
#include "transport/ThreadInterruption.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <vector>

namespace {

// How long one wait for an answer lasts before the channel is looked at again.
constexpr int kPipelinedAnswerPollMs = 1000;

constexpr uint8_t kPacketRead = SSH_FXP_READ;
constexpr uint8_t kPacketWrite = SSH_FXP_WRITE;
constexpr uint8_t kPacketStatus = SSH_FXP_STATUS;
constexpr uint8_t kPacketData = SSH_FXP_DATA;
// Answers to reads are at most a piece with its header; anything longer is
// not an answer of this server.
constexpr uint32_t kMaxAnswer = 1u << 20;
constexpr int kReadRefused = -2;
constexpr int kChannelBroken = -1;

} // namespace

void SftpHandle::ensureSftpReadSlots()
{
    if (static_cast<int>(readSlots_.size()) != kReadSlots)
        readSlots_.assign(kReadSlots, SftpReadRequest());
}

int32_t SftpHandle::sendSftpRead(sftp_file file, uint64_t offset, uint32_t length)
{
    const char* handle = static_cast<const char*>(ssh_string_data(file->handle));
    const uint32_t handleLength = uint32_t(ssh_string_len(file->handle));
    const uint32_t id = ++sftp_->id_counter;
    readRequest_.assign(size_t(4 + 1 + 4 + 4 + handleLength + 8 + 4), '\0');
    char* at = &readRequest_[0];
    SftpWire::putUint32(at, uint32_t(readRequest_.size() - 4));
    at[4] = char(kPacketRead);
    SftpWire::putUint32(at + 5, id);
    SftpWire::putUint32(at + 9, handleLength);
    std::copy(handle, handle + handleLength, at + 13);
    SftpWire::putUint64(at + 13 + handleLength, offset);
    SftpWire::putUint32(at + 21 + handleLength, length);
    if (ssh_channel_write(sftp_->channel, readRequest_.data(), uint32_t(readRequest_.size()))
        != int(readRequest_.size()))
        return -1;
    return id > uint32_t(INT32_MAX) ? -1 : int32_t(id);
}

int SftpHandle::collectRead(SftpReadRequest& slot, char* buffer)
{
    const uint32_t wanted = uint32_t(slot.id);
    const int32_t wantedLength = slot.length;
    slot.id = -1;
    // After a failure the stream is not where an answer begins.
    const auto broken = [this] {
        channelBroken_ = true;
        return kChannelBroken;
    };
    if (channelBroken_)
        return kChannelBroken;
    const auto early = earlyAnswers_.find(wanted);
    if (early != earlyAnswers_.end()) {
        const int result = early->second.result;
        if (result > 0)
            std::memcpy(buffer + slot.offset, early->second.bytes.data(), size_t(result));
        earlyAnswers_.erase(early);
        return result;
    }
    for (;;) {
        if (answerWaitMs_ >= 0) {
            switch (awaitWholeAnswer()) {
            case SftpChannelReader::Fill::Late:
                slot.id = int32_t(wanted);
                return int(kAnswersLate);
            case SftpChannelReader::Fill::Broken:
                return broken();
            case SftpChannelReader::Fill::Ready:
                break;
            }
        }
        // Length, type and id; then a data string or a status code.
        char head[13];
        if (!readChannel(head, 9))
            return broken();
        ++readAnswers_;
        const uint32_t length = SftpWire::getUint32(head);
        const uint8_t type = uint8_t(head[4]);
        const uint32_t id = SftpWire::getUint32(head + 5);
        int32_t asked = wantedLength;
        if (id != wanted) {
            const auto other = std::find_if(readSlots_.begin(), readSlots_.end(),
                [id](const SftpReadRequest& request) { return request.id >= 0 && uint32_t(request.id) == id; });
            if (other == readSlots_.end())
                return broken();
            asked = other->length;
        }
        if (length < 9 || length > kMaxAnswer || !readChannel(head + 9, 4))
            return broken();
        const uint32_t value = SftpWire::getUint32(head + 9);
        int64_t rest = int64_t(length) - 9;
        int result = 0;
        std::string* bytes = nullptr;
        if (type == kPacketData) {
            if (value > uint32_t(asked) || value > uint64_t(rest))
                return broken();
            result = int(value);
            char* into = nullptr;
            if (id == wanted) {
                into = buffer + slot.offset;
            } else {
                bytes = &earlyAnswers_[id].bytes;
                bytes->resize(value);
                into = &(*bytes)[0];
            }
            if (!readChannel(into, int64_t(value)))
                return broken();
            rest -= value;
        } else if (type == kPacketStatus) {
            if (value != SSH_FX_OK && value != SSH_FX_EOF) {
                result = kReadRefused;
                if (readRefusal_ == SSH_FX_OK)
                    readRefusal_ = int(value);
            }
        } else {
            return broken();
        }
        // The status's texts, and anything a server adds after the data.
        if (!skipChannel(rest))
            return broken();
        if (id == wanted)
            return result;
        earlyAnswers_[id].result = result;
    }
}

SftpChannelReader::Fill SftpHandle::awaitWholeAnswer()
{
    if (!alive())
        return SftpChannelReader::Fill::Broken;
    const auto live = [this] { return alive(); };
    const SftpChannelReader::Fill head = reader_.fill(sftp_->channel, 4, answerWaitMs_, live, othersWanted_);
    if (head != SftpChannelReader::Fill::Ready)
        return head;
    const uint32_t length = SftpWire::getUint32(reader_.heldBytes());
    // An impossible length is the reader's to report.
    if (length > kMaxAnswer)
        return SftpChannelReader::Fill::Ready;
    return reader_.fill(sftp_->channel, 4 + int64_t(length), answerWaitMs_, live, othersWanted_);
}

void SftpHandle::abandonLateCall()
{
    if (!lateCall_)
        return;
    std::unique_ptr<PipelinedCall> call = std::move(lateCall_);
    // A call takes the carried requests over when it starts, so these are
    // all that is out.
    aheadSlots_.insert(aheadSlots_.end(), call->inFlight.begin(), call->inFlight.end());
    aheadFile_ = call->file;
    // No read goes on from here.
    aheadAt_ = UINT64_MAX;
}

bool SftpHandle::settleReadAhead(int waitMs)
{
    if (!dropOrphans(waitMs) || !collectWritesBehind(waitMs))
        return false;
    abandonLateCall();
    // None of them serves a read any more, also when the server is late
    // with some: those before would be gone, and what they held never
    // asked for again.
    aheadAt_ = UINT64_MAX;
    if (aheadFile_ && alive()) {
        // Each answer is taken and thrown away: left unread it would meet
        // the library's own reads of the channel. Without a deadline the
        // other channels get their turns meanwhile.
        const int previousWait = answerWaitMs_;
        answerWaitMs_ = waitMs < 0 ? kServeSliceMs : waitMs;
        std::vector<char> scratch;
        while (!aheadSlots_.empty()) {
            SftpReadRequest& slot = readSlots_[size_t(aheadSlots_.front())];
            scratch.resize(size_t(slot.length));
            slot.offset = 0;
            if (collectRead(slot, scratch.data()) == int(kAnswersLate)) {
                if (waitMs < 0 && !interruptionRequested()) {
                    giveOthersTurn();
                    continue;
                }
                answerWaitMs_ = previousWait;
                return false;
            }
            aheadSlots_.pop_front();
        }
        answerWaitMs_ = previousWait;
    }
    aheadSlots_.clear();
    aheadFile_ = nullptr;
    earlyAnswers_.clear();
    readRefusal_ = SSH_FX_OK;
    // With no request out, nothing more can have come: what is held would
    // be a server's stray bytes.
    reader_.clear();
    return true;
}

int64_t SftpHandle::readSftpPipelined(sftp_file file, char* buffer, int64_t size, int64_t ahead, int waitMs)
{
    if (!file || size <= 0 || !alive())
        return 0;
    std::unique_ptr<PipelinedCall> call;
    if (lateCall_ && lateCall_->file == file && lateCall_->buffer == buffer && lateCall_->size == size)
        call = std::move(lateCall_);
    else
        call = startPipelined(file, buffer, size, ahead, waitMs);
    if (!call)
        return kAnswersLate;
    call->waitMs = waitMs;
    answerWaitMs_ = waitMs;
    const bool whole = runPipelined(*call);
    answerWaitMs_ = -1;
    if (!whole) {
        lateCall_ = std::move(call);
        return kAnswersLate;
    }
    return finishPipelined(*call);
}

std::unique_ptr<SftpHandle::PipelinedCall> SftpHandle::startPipelined(
    sftp_file file, char* buffer, int64_t size, int64_t ahead, int waitMs)
{
    abandonLateCall();
    ensureSftpReadSlots();
    auto call = std::make_unique<PipelinedCall>();
    call->file = file;
    call->buffer = buffer;
    call->size = size;
    const uint64_t start = sftp_tell64(file);
    call->start = start;
    // Requests carried over from the last call serve this one only where it
    // goes on from there, and only when none reaches past its end (its
    // buffer ends there).
    const bool goesOn = aheadFile_ == file && aheadAt_ == start;
    if (!goesOn || std::any_of(aheadSlots_.begin(), aheadSlots_.end(), [&](int index) {
            const SftpReadRequest& slot = readSlots_[size_t(index)];
            return slot.offset < size && slot.offset + slot.length > size;
        })) {
        // Those still on their way go first, and they wait like any answer.
        if (!settleReadAhead(waitMs))
            return nullptr;
    }
    // Until a first answer tells how much the server gives at once, one
    // request goes out: were it short, a full window of requests far apart
    // would each come back short and leave gaps all over the file.
    const auto learned = readPieces_.find(file);
    const bool probed = learned != readPieces_.end();
    call->piece = probed ? learned->second : kReadPiece;
    call->window = probed ? size_t(kReadSlots) : 1;

    // Offsets below are from start. A request is placed by seeking first: the
    // library asks at the file's position and moves it by the length.
    const int64_t limit = size + std::max<int64_t>(ahead, 0);
    call->end = limit;
    call->inFlight = std::move(aheadSlots_);
    aheadSlots_.clear();
    aheadFile_ = nullptr;
    int64_t asked = 0; // the carried requests cover the bytes before this
    for (const int index : call->inFlight)
        asked = std::max(asked, readSlots_[size_t(index)].offset + readSlots_[size_t(index)].length);
    // The rest of a short answer is asked for before anything past it, so
    // that a server which can only read its file in order cheaply (the
    // kernel's generated files) reads it in order. Past this call's end the
    // ranges are cut where calls of the same size would end, so that no
    // request reaches over into the call after.
    for (int64_t from = asked; from < limit;) {
        const int64_t to = from < size ? size : std::min(limit, size + ((from - size) / size + 1) * size);
        call->wanted.emplace(from, to);
        from = to;
    }
    for (int i = kReadSlots; i-- > 0;) {
        if (std::find(call->inFlight.begin(), call->inFlight.end(), i) == call->inFlight.end()) {
            readSlots_[size_t(i)] = SftpReadRequest();
            call->freeSlots.push_back(i);
        }
    }
    return call;
}

bool SftpHandle::runPipelined(PipelinedCall& call)
{
    std::deque<int>& inFlight = call.inFlight;
    std::map<int64_t, int64_t>& wanted = call.wanted;
    std::vector<int>& freeSlots = call.freeSlots;
    for (;;) {
        while (!call.failed && inFlight.size() < call.window && !wanted.empty()) {
            const auto first = wanted.begin();
            const int64_t offset = first->first;
            const int64_t rangeEnd = std::min(first->second, call.end);
            if (offset >= rangeEnd) {
                wanted.erase(first);
                continue;
            }
            const int32_t length = int32_t(std::min<int64_t>(rangeEnd - offset, call.piece));
            if (offset + length < first->second)
                wanted.emplace_hint(std::next(first), offset + length, first->second);
            wanted.erase(first);
            SftpReadRequest& slot = readSlots_[size_t(freeSlots.back())];
            slot.id = sendSftpRead(call.file, call.start + uint64_t(offset), uint32_t(length));
            if (slot.id < 0) {
                // Nothing more goes out; what is in flight is still collected.
                slot = SftpReadRequest();
                call.failed = true;
                break;
            }
            slot.offset = offset;
            slot.length = length;
            inFlight.push_back(freeSlots.back());
            freeSlots.pop_back();
        }
        // The oldest request for this call's bytes; those past them wait.
        const auto next = std::find_if(inFlight.begin(), inFlight.end(),
            [&](int index) { return readSlots_[size_t(index)].offset < call.size; });
        if (next == inFlight.end())
            return true;
        const int index = *next;
        SftpReadRequest& slot = readSlots_[size_t(index)];
        const int64_t offset = slot.offset;
        const int32_t length = slot.length;
        const int d = collectRead(slot, call.buffer);
        if (d == int(kAnswersLate))
            return false;
        inFlight.erase(std::find(inFlight.begin(), inFlight.end(), index));
        freeSlots.push_back(index);
        call.window = size_t(kReadSlots);
        if (d < 0) {
            call.failed = true;
            continue;
        }
        if (d == 0) {
            call.endSeen = true;
            call.end = std::min(call.end, offset);
            continue;
        }
        call.filled.emplace(offset, offset + d);
        if (d < length) {
            wanted.emplace(offset + d, offset + length);
            // A server that answers short answers as much again: asking for
            // more only leaves gaps that must be asked for once more.
            call.piece = std::max(kMinReadPiece, std::min(call.piece, int32_t(d)));
        }
        while (!call.filled.empty() && call.filled.begin()->first <= call.contiguous) {
            call.contiguous = std::max(call.contiguous, call.filled.begin()->second);
            call.filled.erase(call.filled.begin());
        }
    }
}

int64_t SftpHandle::finishPipelined(PipelinedCall& call)
{
    const int64_t contiguous = std::min(call.contiguous, call.end);
    sftp_file file = call.file;
    // The requests past this call's end wait for the next call, which is
    // to go on where this one ends; after an end or a failure they go.
    for (const int index : call.inFlight)
        readSlots_[size_t(index)].offset -= call.size;
    aheadSlots_ = std::move(call.inFlight);
    aheadFile_ = file;
    aheadAt_ = call.start + uint64_t(call.size);
    // They wait like the call's own answers: those the server is late
    // with are taken by the next operation, which asks anew.
    if (call.failed || call.endSeen || contiguous < call.size)
        settleReadAhead(call.waitMs);
    // What was learned of the file holds until its end: a read past that
    // (another pass, another place) starts over at the full size.
    if (call.endSeen)
        readPieces_.erase(file);
    else
        readPieces_[file] = call.piece;
    // Put the position where the caller's count says it is.
    sftp_seek64(file, call.start + uint64_t(contiguous));
    if (call.failed && alive()) {
        const int refusal = readRefusal_;
        readRefusal_ = SSH_FX_OK;
        if (refusal != SSH_FX_OK)
            throw Ssh::SftpException(refusal, Ssh::sftpStatusText(refusal));
        if (ssh_get_error_code(session_) != SSH_NO_ERROR)
            throw Ssh::SftpException(session_, nullptr);
        throw Ssh::SftpException(SSH_FX_BAD_MESSAGE, Ssh::sftpStatusText(SSH_FX_BAD_MESSAGE));
    }
    return contiguous;
}

bool SftpHandle::readChannel(char* into, int64_t length)
{
    if (!alive())
        return false;
    return reader_.read(sftp_->channel, into, length, kPipelinedAnswerPollMs, [this] { return alive(); });
}

bool SftpHandle::skipChannel(int64_t length)
{
    char scratch[4096];
    while (length > 0) {
        const int64_t n = std::min<int64_t>(length, int64_t(sizeof scratch));
        if (!readChannel(scratch, n))
            return false;
        length -= n;
    }
    return true;
}

int SftpHandle::collectWriteAnswer(std::deque<uint32_t>& pending)
{
    // Length, type, id, status code, then texts that are skipped.
    char head[13];
    if (!readChannel(head, 13))
        return kChannelBroken;
    const uint32_t length = SftpWire::getUint32(head);
    const auto found = std::find(pending.begin(), pending.end(), SftpWire::getUint32(head + 5));
    if (length < 9 || length > kMaxAnswer || uint8_t(head[4]) != kPacketStatus || found == pending.end()
        || !skipChannel(int64_t(length) - 9))
        return kChannelBroken;
    pending.erase(found);
    return int(SftpWire::getUint32(head + 9));
}

bool SftpHandle::collectWritesBehind(int waitMs)
{
    abandonLateWrite();
    while (!writesBehind_.empty() && alive()) {
        const SftpChannelReader::Fill fill = awaitWriteAnswer(waitMs);
        if (fill == SftpChannelReader::Fill::Late)
            return false;
        const int code = fill == SftpChannelReader::Fill::Broken ? kChannelBroken : collectWriteAnswer(writesBehind_);
        if (code == kChannelBroken) {
            channelBroken_ = true;
            break;
        }
        if (code != SSH_FX_OK && writeRefusal_ == SSH_FX_OK) {
            writeRefusal_ = code;
            refusedWriteFile_ = writeBehindFile_;
        }
    }
    writesBehind_.clear();
    writeBehindFile_ = nullptr;
    return true;
}

SftpChannelReader::Fill SftpHandle::awaitWriteAnswer(int waitMs) { return awaitPacket(waitMs); }

void SftpHandle::abandonLateWrite()
{
    if (!lateWrite_)
        return;
    std::unique_ptr<PipelinedWrite> call = std::move(lateWrite_);
    // Its requests are all that is out: a call takes those left behind
    // over when it starts.
    writesBehind_ = std::move(call->pending);
    writeBehindFile_ = writesBehind_.empty() ? nullptr : call->file;
    if (call->status != SSH_FX_OK && writeRefusal_ == SSH_FX_OK) {
        writeRefusal_ = call->status;
        refusedWriteFile_ = call->file;
    }
}

int SftpHandle::takeWriteRefusal(sftp_file file)
{
    if (refusedWriteFile_ != file)
        return SSH_FX_OK;
    const int refusal = writeRefusal_;
    writeRefusal_ = SSH_FX_OK;
    refusedWriteFile_ = nullptr;
    return refusal;
}

int64_t SftpHandle::writeSftpPipelined(sftp_file file, const char* data, int64_t size, bool settle, int waitMs)
{
    if (!file || size <= 0 || !alive())
        return 0;
    std::unique_ptr<PipelinedWrite> call;
    if (lateWrite_ && lateWrite_->file == file && lateWrite_->data == data && lateWrite_->size == size
        && lateWrite_->settle == settle) {
        call = std::move(lateWrite_);
    } else {
        abandonLateWrite();
        call = std::make_unique<PipelinedWrite>();
        call->file = file;
        call->data = data;
        call->size = size;
        call->settle = settle;
        // The writes the last call left in flight go on with this one.
        if (writeBehindFile_ == file) {
            call->pending = std::move(writesBehind_);
            writesBehind_.clear();
            writeBehindFile_ = nullptr;
        }
        // Writes to this file in flight leave nothing else out (any other
        // request was settled before they went), and their answers may be
        // held already: settling would drop those.
        if (call->pending.empty() && !settleReadAhead(waitMs))
            return kAnswersLate;
        call->status = takeWriteRefusal(file);
        call->start = sftp_tell64(file);
    }
    if (!runPipelinedWrite(*call, waitMs)) {
        lateWrite_ = std::move(call);
        return kAnswersLate;
    }
    if (call->broken) {
        channelBroken_ = true;
        throw Ssh::SftpException(session_, nullptr);
    }
    if (call->status != SSH_FX_OK)
        throw Ssh::SftpException(call->status, Ssh::sftpStatusText(call->status));
    writesBehind_ = std::move(call->pending);
    writeBehindFile_ = writesBehind_.empty() ? nullptr : file;
    sftp_seek64(file, call->start + uint64_t(size));
    return size;
}

bool SftpHandle::runPipelinedWrite(PipelinedWrite& call, int waitMs)
{
    const char* handle = static_cast<const char*>(ssh_string_data(call.file->handle));
    const uint32_t handleLength = uint32_t(ssh_string_len(call.file->handle));
    std::deque<uint32_t>& pending = call.pending;

    // The write requests go out on the channel as the protocol lays them
    // down, and their answers are read back here: the library has no
    // pipelined write, and nothing else reads the channel meanwhile.
    const int64_t headerLength = 4 + 1 + 4 + 4 + handleLength + 8 + 4;
    writePacket_.resize(size_t(headerLength + kWritePiece));
    call.broken = call.broken || channelBroken_;
    while (!call.broken) {
        while (call.status == SSH_FX_OK && call.sent < call.size && int(pending.size()) < kWriteSlots) {
            const uint32_t piece = uint32_t(std::min<int64_t>(call.size - call.sent, kWritePiece));
            const int64_t total = headerLength + piece;
            // The library would wait in the write, with no deadline, for a
            // server that has stopped taking what it was sent; the answers
            // due widen the window again.
            if (waitMs >= 0 && !pending.empty() && int64_t(ssh_channel_window_size(sftp_->channel)) < total)
                break;
            const uint32_t id = ++sftp_->id_counter;
            char* at = &writePacket_[0];
            SftpWire::putUint32(at, uint32_t(headerLength - 4 + piece));
            at[4] = char(kPacketWrite);
            SftpWire::putUint32(at + 5, id);
            SftpWire::putUint32(at + 9, handleLength);
            std::copy(handle, handle + handleLength, at + 13);
            SftpWire::putUint64(at + 13 + handleLength, call.start + uint64_t(call.sent));
            SftpWire::putUint32(at + 21 + handleLength, piece);
            // Not a copy that may overlap: checked builds move overlapping
            // bytes one at a time, and this is every byte of an upload.
            std::memcpy(at + headerLength, call.data + call.sent, size_t(piece));
            if (ssh_channel_write(sftp_->channel, at, uint32_t(total)) != total) {
                call.broken = true;
                break;
            }
            pending.push_back(id);
            call.sent += piece;
        }
        // Unless asked to settle, the last writes stay in flight while the
        // caller reads the next data: waiting for them would leave the link
        // idle for a round trip and the server's whole write each call.
        if (call.broken || pending.empty()
            || (call.sent >= call.size && call.status == SSH_FX_OK && !call.settle))
            break;
        const SftpChannelReader::Fill fill = awaitWriteAnswer(waitMs);
        if (fill == SftpChannelReader::Fill::Late) {
            return false;
        }
        const int code = fill == SftpChannelReader::Fill::Broken ? kChannelBroken : collectWriteAnswer(pending);
        if (code == kChannelBroken)
            call.broken = true;
        else if (code != SSH_FX_OK && call.status == SSH_FX_OK)
            call.status = code;
    }
    return true;
}
