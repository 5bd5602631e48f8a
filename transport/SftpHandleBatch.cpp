// Whole files moved several at a time: one file after the other waits three
// round trips (open, read or write, close) each, which is most of the time a
// tree of small files takes.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"
#include "transport/ThreadInterruption.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// A file is asked for or sent in pieces of at most this many bytes: one of 150000 bytes takes
// requests of 65536, 65536 and 18928.
constexpr int64_t kBatchPiece = 65536;

// A file goes through these in order, except that a refused open leads straight from Opening to
// Done. Pieces are sent in Open alone, and the file counts in openFiles from Opening until Done.
enum class SftpBatchStep : uint8_t { Waiting, Opening, Open, Closing, Done };

struct SftpBatchFile {
    SftpBatchStep step = SftpBatchStep::Waiting;
    std::string handle;
    int64_t asked = 0; // bytes asked for (fetch) or sent (store) from the start
    int64_t end = 0;   // fetch: lowered to where the server reported the end
    int pending = 0;   // reads or writes without an answer
    int64_t received = 0; // bytes read (fetch) or acknowledged (store)
    std::vector<std::pair<int64_t, int64_t>> again; // rests of short answers: offset, length
};

// An answer names its request by id alone, so what was asked is kept under that id until the
// answer comes.
struct SftpBatchRequest {
    size_t file = 0;
    uint8_t type = 0;
    int64_t offset = 0;
    int64_t length = 0;
};

// Keeps the first failure of a file; later ones, such as those of pieces already in flight, change
// nothing.
void failBatchFile(SftpWholeFile& file, int status, const std::string& serverText)
{
    if (file.status != SSH_FX_OK)
        return;
    // A status of success where a handle or data was due is a failure too, so callers may pass it
    // on unchecked.
    file.status = status == SSH_FX_OK ? SSH_FX_FAILURE : status;
    file.message = Ssh::sftpStatusText(file.status);
    if (file.message.isEmpty())
        file.message = QByteArray::fromStdString(serverText);
}

} // namespace

// Leaves type, id and body in packet, without the length in front. After false the stream can't be
// followed further, and the caller gives up the whole batch.
bool SftpHandle::readSftpAnswer(std::string& packet)
{
    if (awaitPacket(-1) != SftpChannelReader::Fill::Ready)
        return false;
    char head[4];
    if (!readChannel(head, 4))
        return false;
    const uint32_t length = SftpWire::getUint32(head);
    // Type and id take five bytes, the least an answer can have. The upper bound keeps a senseless
    // length from sizing the buffer.
    if (length < 5 || length > (1u << 20))
        return false;
    packet.resize(length);
    return readChannel(&packet[0], int64_t(length));
}

// fill sends what there is room for, then the loop takes one answer and fills again, until no
// request is out. A refusal ends up in that file's status while the others go on; a channel or an
// answer that can't be followed throws for the whole batch.
void SftpHandle::moveSftpFiles(std::vector<SftpWholeFile>& files, bool store)
{
    for (SftpWholeFile& file : files) {
        file.status = -1;
        file.message = "Not tried.";
    }
    if (!alive())
        return;
    // An answer still due to an earlier request has no entry in requests, and meeting it below
    // would break the batch.
    dropReadAhead();
    std::vector<SftpBatchFile> state(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].status = SSH_FX_OK;
        files[i].message.clear();
        if (store) {
            state[i].end = files[i].data.size();
        } else {
            state[i].end = files[i].size;
            // Left uninitialized because answers are copied in at their own offsets, in whatever
            // order they come.
            files[i].data = QByteArray(int(files[i].size), Qt::Uninitialized);
        }
    }

    std::map<uint32_t, SftpBatchRequest> requests;
    size_t nextFile = 0;
    int openFiles = 0;
    bool stopping = false;
    bool broken = false;
    std::string packet;
    // A request is built by begin, then its fields, then send, all in the one shared packet. The
    // four zero bytes hold the place of the length, which is known only in send.
    const auto begin = [&](uint8_t type) {
        packet.assign(4, '\0');
        packet.push_back(char(type));
        SftpWire::appendUint32(packet, ++sftp_->id_counter);
    };
    const auto send = [&](const SftpBatchRequest& request) {
        SftpWire::putUint32(&packet[0], uint32_t(packet.size() - 4));
        // A short write leaves part of a packet on the channel, so nothing more can follow it.
        if (ssh_channel_write(sftp_->channel, packet.data(), uint32_t(packet.size())) != int(packet.size())) {
            broken = true;
            return;
        }
        requests.emplace(SftpWire::getUint32(&packet[5]), request);
    };
    const auto sendPiece = [&](size_t i, int64_t offset, int64_t length) {
        const SftpBatchFile& file = state[i];
        begin(store ? SSH_FXP_WRITE : SSH_FXP_READ);
        SftpWire::appendString(packet, file.handle.data(), file.handle.size());
        SftpWire::appendUint64(packet, uint64_t(offset));
        if (store)
            SftpWire::appendString(packet, files[i].data.constData() + offset, size_t(length));
        else
            SftpWire::appendUint32(packet, uint32_t(length));
        send({i, uint8_t(store ? SSH_FXP_WRITE : SSH_FXP_READ), offset, length});
    };
    // Serves files already open before it opens further ones, so that started files get finished
    // first. Runs once at the start and again after each answer, as that frees a slot.
    const auto fill = [&] {
        for (size_t i = 0; i < nextFile && !broken; ++i) {
            SftpBatchFile& file = state[i];
            if (file.step != SftpBatchStep::Open)
                continue;
            // A failed file gets no more pieces, but its handle still has to be closed below.
            const bool failed = files[i].status != SSH_FX_OK;
            while (!failed && !stopping && !broken && int(requests.size()) < kBatchSlots) {
                if (!file.again.empty()) {
                    const auto rest = file.again.back();
                    file.again.pop_back();
                    // The end may have been lowered since this rest was noted. With the end now at
                    // 100000, a rest of 20000 bytes at 90000 is cut to 10000, and one starting at
                    // 100000 is dropped.
                    if (rest.first < file.end) {
                        sendPiece(i, rest.first, std::min(rest.second, file.end - rest.first));
                        ++file.pending;
                    }
                } else if (file.asked < file.end) {
                    const int64_t length = std::min(kBatchPiece, file.end - file.asked);
                    sendPiece(i, file.asked, length);
                    file.asked += length;
                    ++file.pending;
                } else {
                    break;
                }
            }
            const bool complete = file.again.empty() && file.asked >= file.end;
            // The handle must outlive the requests that use it, so the close waits for their
            // answers. An empty file is complete at once and is closed without any piece.
            if (!broken && file.pending == 0 && (failed || stopping || complete)) {
                begin(SSH_FXP_CLOSE);
                SftpWire::appendString(packet, file.handle.data(), file.handle.size());
                send({i, uint8_t(SSH_FXP_CLOSE), 0, 0});
                file.step = SftpBatchStep::Closing;
            }
        }
        while (!stopping && !broken && openFiles < kBatchFiles && nextFile < files.size()
            && int(requests.size()) < kBatchSlots) {
            const QByteArray path = files[nextFile].path.toUtf8();
            begin(SSH_FXP_OPEN);
            SftpWire::appendString(packet, path.constData(), size_t(path.size()));
            if (store) {
                SftpWire::appendUint32(packet, SSH_FXF_WRITE | SSH_FXF_CREAT | SSH_FXF_TRUNC);
                SftpWire::appendUint32(packet, SSH_FILEXFER_ATTR_PERMISSIONS);
                SftpWire::appendUint32(packet, files[nextFile].mode);
            } else {
                SftpWire::appendUint32(packet, SSH_FXF_READ);
                SftpWire::appendUint32(packet, 0);
            }
            send({nextFile, uint8_t(SSH_FXP_OPEN), 0, 0});
            state[nextFile].step = SftpBatchStep::Opening;
            ++openFiles;
            ++nextFile;
        }
    };

    // An answer: type, id, then for a status its code and text, for a handle
    // or data one string.
    std::string answer;
    const auto answerString = [&answer](size_t at, std::string* into) {
        if (answer.size() < at + 4)
            return false;
        const uint32_t length = SftpWire::getUint32(&answer[at]);
        // Subtracting on the left keeps a huge length from wrapping the sum; the check before it
        // rules out going below zero.
        if (answer.size() - at - 4 < length)
            return false;
        if (into)
            into->assign(answer, at + 4, length);
        return true;
    };
    fill();
    while (!broken && !requests.empty()) {
        if (!readSftpAnswer(answer) || answer.size() < 5) {
            broken = true;
            break;
        }
        const uint8_t type = uint8_t(answer[0]);
        // Answers may come in another order than the requests, so they are matched by id.
        const auto found = requests.find(SftpWire::getUint32(&answer[1]));
        if (found == requests.end()) {
            broken = true;
            break;
        }
        const SftpBatchRequest request = found->second;
        requests.erase(found);
        SftpBatchFile& file = state[request.file];
        SftpWholeFile& whole = files[request.file];
        int status = SSH_FX_OK;
        std::string serverText;
        if (type == SSH_FXP_STATUS) {
            if (answer.size() < 9) {
                broken = true;
                break;
            }
            status = int(SftpWire::getUint32(&answer[5]));
            answerString(9, &serverText);
        }
        switch (request.type) {
        case SSH_FXP_OPEN:
            if (type == SSH_FXP_HANDLE && answerString(5, &file.handle)) {
                file.step = SftpBatchStep::Open;
            } else if (type == SSH_FXP_STATUS) {
                failBatchFile(whole, status, serverText);
                file.step = SftpBatchStep::Done;
                // No handle was given, so there is nothing to close and the place is free at once.
                --openFiles;
            } else {
                broken = true;
            }
            break;
        case SSH_FXP_READ:
            --file.pending;
            if (type == SSH_FXP_DATA) {
                // More data than was asked for would be copied over the next piece or past the end
                // of the buffer.
                if (!answerString(5, nullptr) || SftpWire::getUint32(&answer[5]) > request.length) {
                    broken = true;
                    break;
                }
                const int64_t n = SftpWire::getUint32(&answer[5]);
                std::memcpy(whole.data.data() + request.offset, answer.data() + 9, size_t(n));
                file.received += n;
                // No data counts as the end, since asking again might never finish. A short answer
                // leaves a rest: 40000 of 65536 bytes at offset 0 note 25536 bytes at 40000.
                if (n == 0)
                    file.end = std::min(file.end, request.offset);
                else if (n < request.length)
                    file.again.emplace_back(request.offset + n, request.length - n);
            } else if (type == SSH_FXP_STATUS && status == SSH_FX_EOF) {
                // Several reads beyond the end may be out at once; the lowest offset among them
                // holds, whichever is answered first.
                file.end = std::min(file.end, request.offset);
            } else if (type == SSH_FXP_STATUS) {
                failBatchFile(whole, status, serverText);
            } else {
                broken = true;
            }
            break;
        case SSH_FXP_WRITE:
            --file.pending;
            if (type != SSH_FXP_STATUS)
                broken = true;
            else if (status != SSH_FX_OK)
                failBatchFile(whole, status, serverText);
            else
                file.received += request.length;
            break;
        default: // SSH_FXP_CLOSE
            // A refused close fails the file even when its pieces went through.
            if (type != SSH_FXP_STATUS)
                broken = true;
            else if (status != SSH_FX_OK)
                failBatchFile(whole, status, serverText);
            file.step = SftpBatchStep::Done;
            --openFiles;
            break;
        }
        // Stopping sends no new pieces or opens, but the loop goes on: answers due are still taken
        // and open handles closed, which leaves the channel usable.
        if (!stopping && interruptionRequested())
            stopping = true;
        if (!broken)
            fill();
    }
    if (broken)
        throw Ssh::SftpException(session_, nullptr);
    for (size_t i = 0; i < files.size(); ++i) {
        SftpWholeFile& whole = files[i];
        const SftpBatchFile& file = state[i];
        if (file.step == SftpBatchStep::Waiting) {
            whole.status = -1;
            whole.message = "Not tried.";
        } else if (whole.status == SSH_FX_OK && !store && file.end < whole.size) {
            // Listed with 100000 bytes but 70000 long now, a file gives 4464 bytes for its second
            // piece, then the end at 70000.
            whole.status = SSH_FX_EOF;
            whole.message = "The file is shorter than when it was listed.";
        } else if (whole.status == SSH_FX_OK && file.received < file.end) {
            whole.status = -1;
            whole.message = "Stopped.";
        }
        // Takes off the part of the buffer that was never filled. A file whose open was refused
        // received nothing and ends up empty.
        if (!store && whole.status != SSH_FX_OK)
            whole.data.truncate(int(std::min(file.end, file.received)));
    }
}
