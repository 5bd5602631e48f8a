// Requests the handle lays down and answers it reads itself, rather than the
// library's calls for them: those wait for the answer with no deadline, and
// a server that stops answering would hold the connection's thread, and every
// terminal on it, for as long as it stays stopped.
#include "transport/SftpHandle.h"

#include "transport/SftpWire.h"
#include "transport/SshSftpException.h"
#include "transport/ThreadInterruption.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

void SftpHandle::throwBadAnswer()
{
    throw Ssh::SftpException(SSH_FX_BAD_MESSAGE, Ssh::sftpStatusText(SSH_FX_BAD_MESSAGE));
}

// An answer begins with its type byte and four id bytes, so the status code sits at offsets 5 to 8
// and 9 bytes is the least that holds it. Anything else, including a well-formed answer of another
// type, throws as a bad message.
int SftpHandle::statusOf(const std::string& answer)
{
    if (uint8_t(answer[0]) != SSH_FXP_STATUS || answer.size() < 9)
        throwBadAnswer();
    return int(SftpWire::getUint32(&answer[5]));
}

void SftpHandle::throwRefusal(int status)
{
    // The status also goes into the library's session, so code that asks sftp_get_error afterwards
    // sees the server's reason rather than an older one.
    sftp_->errnum = status;
    throw Ssh::SftpException(status, Ssh::sftpStatusText(status));
}

void SftpHandle::setOtherChannels(std::function<bool()> wanted, std::function<void()> serve)
{
    othersWanted_ = std::move(wanted);
    serveOthers_ = std::move(serve);
}

void SftpHandle::giveOthersTurn()
{
    // Calling an empty std::function throws, and a handle may be used without anyone having set
    // the callbacks.
    if (serveOthers_)
        serveOthers_();
}

// Waits for one whole packet. A waitMs of 0 or more is a single wait whose Late goes back to the
// caller. A negative one has no deadline, but is cut into slices of kServeSliceMs so that between
// them an interruption is noticed and the other channels get their turn.
SftpChannelReader::Fill SftpHandle::awaitPacket(int waitMs)
{
    // The wait length reaches awaitWholeAnswer through this member, so the earlier value is put
    // back before returning.
    const int previousWait = answerWaitMs_;
    answerWaitMs_ = waitMs < 0 ? kServeSliceMs : waitMs;
    SftpChannelReader::Fill fill = awaitWholeAnswer();
    while (waitMs < 0 && fill == SftpChannelReader::Fill::Late) {
        if (interruptionRequested()) {
            // An interruption is reported as Broken, not Late: ask and dropOrphans then mark the
            // channel broken, and nobody goes on to wait for the packet that was still due.
            fill = SftpChannelReader::Fill::Broken;
            break;
        }
        giveOthersTurn();
        fill = awaitWholeAnswer();
    }
    answerWaitMs_ = previousWait;
    return fill;
}

// Sends a request and waits for the answer with its id. The request is the type byte followed by
// the body, without length or id, which are added here. After Late the request stays recorded in
// askedId_ and askedRequest_, so calling again with the same bytes resumes the wait instead of
// sending it twice. On Ready, answer holds type, id and body, at least 5 bytes.
SftpHandle::Answer SftpHandle::ask(const std::string& request, std::string& answer, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    late_ = false;
    if (!alive() || channelBroken_)
        return Answer::Broken;
    // An askedId_ of 0 means that no request is out. Equal bytes mean the caller has come back for
    // its late answer, and the sending is skipped.
    if (askedId_ == 0 || askedRequest_ != request) {
        // Whatever else is out goes first; the late request among it too.
        if (!settleReadAhead(waitMs)) {
            late_ = true;
            return Answer::Late;
        }
        // Settling reads from the channel and may have found it broken, so the check made on entry
        // no longer holds.
        if (channelBroken_ || !alive())
            return Answer::Broken;
        // The id comes from the library's own counter, so requests laid down here and those of
        // library calls on this session draw from one sequence.
        const uint32_t id = ++sftp_->id_counter;
        // Four bytes are kept free for the length, which counts what follows it. For an FSTAT with
        // a 4-byte handle the request is 1 + 4 + 4 = 9 bytes, the packet 4 + 1 + 4 + 8 = 17, and
        // the length field says 13.
        std::string packet(4, '\0');
        packet.push_back(request[0]);
        SftpWire::appendUint32(packet, id);
        packet.append(request, 1, std::string::npos);
        SftpWire::putUint32(&packet[0], uint32_t(packet.size() - 4));
        if (ssh_channel_write(sftp_->channel, packet.data(), uint32_t(packet.size())) != int(packet.size())) {
            // A packet written in part leaves the server waiting for the rest, and it would take
            // the next request's bytes for it. The channel can't be used after that.
            channelBroken_ = true;
            return Answer::Broken;
        }
        askedRequest_ = request;
        askedId_ = id;
    }
    for (;;) {
        int left = -1;
        if (waitMs >= 0) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline already passed gives 0, which still takes a look at what has arrived. A
            // negative number here would be read by awaitPacket as no deadline at all.
            left = int(std::max<int64_t>(rest, 0));
        }
        const SftpChannelReader::Fill fill = awaitPacket(left);
        if (fill == SftpChannelReader::Fill::Late) {
            late_ = true;
            return Answer::Late;
        }
        if (fill == SftpChannelReader::Fill::Broken || !readSftpAnswer(answer) || answer.size() < 5) {
            channelBroken_ = true;
            askedId_ = 0;
            askedRequest_.clear();
            return Answer::Broken;
        }
        // Answers may come in another order than the requests, so one with a different id is
        // offered to the orphans and the loop waits on with whatever time is left.
        if (SftpWire::getUint32(&answer[1]) == askedId_) {
            askedId_ = 0;
            askedRequest_.clear();
            return Answer::Ready;
        }
        if (!takeOrphan(answer)) {
            // An id that belongs neither to this request nor to an orphan means the two sides are
            // out of step, and no later answer could be matched with confidence.
            channelBroken_ = true;
            return Answer::Broken;
        }
    }
}

// Takes the answers that no caller waits for any more. False means that time ran out with some
// still due; true also covers a broken channel, so callers have to check for that themselves.
// waitMs applies to each packet afresh, not to the whole loop.
bool SftpHandle::dropOrphans(int waitMs)
{
    if (askedId_ != 0) {
        // Its caller went on to something else. A close it asked for is not
        // asked for again: the handle is gone once the answer comes.
        const uint8_t type = uint8_t(askedRequest_[0]);
        // The flag marks requests whose answer may carry a new handle, which takeOrphan then has
        // to close.
        orphans_.emplace(askedId_, type == SSH_FXP_OPEN || type == SSH_FXP_OPENDIR);
        if (type == SSH_FXP_CLOSE)
            closesSent_.insert(askedRequest_.substr(1));
        askedId_ = 0;
        askedRequest_.clear();
    }
    std::string answer;
    while (!orphans_.empty() && alive() && !channelBroken_) {
        const SftpChannelReader::Fill fill = awaitPacket(waitMs);
        if (fill == SftpChannelReader::Fill::Late)
            return false;
        if (fill == SftpChannelReader::Fill::Broken || !readSftpAnswer(answer) || answer.size() < 5
            || !takeOrphan(answer)) {
            channelBroken_ = true;
            break;
        }
    }
    // No more answers can come over a dead channel, so the ids are forgotten rather than waited
    // for.
    if (channelBroken_ || !alive())
        orphans_.clear();
    return true;
}

// Strikes the answer's id off the orphans and returns false if it isn't among them. The answer
// must hold at least 5 bytes, as the id is read unchecked.
bool SftpHandle::takeOrphan(const std::string& answer)
{
    const auto found = orphans_.find(SftpWire::getUint32(&answer[1]));
    if (found == orphans_.end())
        return false;
    // The flag is copied first because erasing invalidates the iterator. Erasing comes before
    // sendClose, which adds an orphan of its own to the same container.
    const bool opened = found->second;
    orphans_.erase(found);
    // A file or folder opened for a caller that went on is closed again,
    // rather than left open on the server for as long as the session lasts.
    if (opened && uint8_t(answer[0]) == SSH_FXP_HANDLE && answer.size() >= 9) {
        const uint32_t length = SftpWire::getUint32(&answer[5]);
        // The size is at least 9 here, so the subtraction can't wrap, whereas 9 + length could
        // where size_t has 32 bits.
        if (answer.size() - 9 >= length) {
            ssh_string handle = ssh_string_new(length);
            if (handle && ssh_string_fill(handle, answer.data() + 9, length) == 0)
                sendClose(handle);
            ssh_string_free(handle);
        }
    }
    return true;
}

// Sends a close without waiting for the answer, whose id joins the orphans for ask or dropOrphans
// to pick up. The handle's bytes are copied into the packet; the caller still owns the string and
// frees it.
void SftpHandle::sendClose(ssh_string handle)
{
    // Reads and writes in flight take every answer as theirs: a handle
    // closed meanwhile stays open until the session ends.
    if (!alive() || channelBroken_ || !handle || !aheadSlots_.empty() || !writesBehind_.empty() || lateCall_
        || lateWrite_)
        return;
    const uint32_t id = ++sftp_->id_counter;
    std::string packet(4, '\0');
    packet.push_back(char(SSH_FXP_CLOSE));
    SftpWire::appendUint32(packet, id);
    SftpWire::appendString(packet, static_cast<const char*>(ssh_string_data(handle)), ssh_string_len(handle));
    SftpWire::putUint32(&packet[0], uint32_t(packet.size() - 4));
    if (ssh_channel_write(sftp_->channel, packet.data(), uint32_t(packet.size())) != int(packet.size())) {
        channelBroken_ = true;
        return;
    }
    // A close is answered with a status, not a handle, so the flag is false and taking this answer
    // doesn't lead to another close.
    orphans_.emplace(id, false);
}

// Turns the answer to an open into a handle the caller must free. A status is thrown as the
// server's refusal, even if its code is SSH_FX_OK, since an open that succeeds has to bring a
// handle.
ssh_string SftpHandle::handleOf(const std::string& answer)
{
    const uint8_t type = uint8_t(answer[0]);
    if (type == SSH_FXP_STATUS && answer.size() >= 9)
        throwRefusal(statusOf(answer));
    if (type != SSH_FXP_HANDLE || answer.size() < 9)
        throwBadAnswer();
    const uint32_t length = SftpWire::getUint32(&answer[5]);
    // The length is the server's word, so it is held against the bytes that really came and
    // against the protocol's limit of 256 before anything is allocated.
    if (answer.size() - 9 < length || length > 256)
        throwBadAnswer();
    ssh_string handle = ssh_string_new(length);
    if (!handle || ssh_string_fill(handle, answer.data() + 9, length) != 0) {
        ssh_string_free(handle);
        throw Ssh::SftpException(SSH_FX_FAILURE, "out of memory");
    }
    return handle;
}

// Returns attributes allocated by the library, for the caller to free with sftp_attributes_free.
// The name in them is empty, since the answer carries none.
sftp_attributes SftpHandle::attributesOf(const std::string& answer)
{
    const uint8_t type = uint8_t(answer[0]);
    if (type == SSH_FXP_STATUS && answer.size() >= 9)
        throwRefusal(statusOf(answer));
    if (type != SSH_FXP_ATTRS)
        throwBadAnswer();
    // The library reads attributes only as part of a listed entry: these go
    // to it as the one entry of a listing, with an empty name and a long
    // form it can take an owner and a group from (a stat tells neither).
    ssh_buffer entry = ssh_buffer_new();
    static const char longName[] = "---------- 1 - - 0 Jan 1 00:00 -";
    std::string names;
    // A listed entry is name, long form, attributes, in that order. The answer's first 5 bytes,
    // type and id, are left out when its attributes are added behind the two strings.
    SftpWire::appendString(names, "", 0);
    SftpWire::appendString(names, longName, sizeof longName - 1);
    if (!entry || ssh_buffer_add_data(entry, names.data(), uint32_t(names.size())) != 0
        || ssh_buffer_add_data(entry, answer.data() + 5, uint32_t(answer.size() - 5)) != 0) {
        if (entry)
            ssh_buffer_free(entry);
        throw Ssh::SftpException(SSH_FX_FAILURE, "out of memory");
    }
    // With a buffer and a count of 1 in place, sftp_readdir parses the entry from memory instead
    // of asking the server for more.
    sftp_dir_struct one {};
    one.sftp = sftp_;
    one.buffer = entry;
    one.count = 1;
    sftp_attributes attributes = sftp_readdir(sftp_, &one);
    // The library frees the buffer and clears the field once it has taken the last entry; after a
    // failed parse it can still be here.
    if (one.buffer)
        ssh_buffer_free(one.buffer);
    if (!attributes)
        throwBadAnswer();
    // Owner and group could only stem from the made-up long form. They are set to null so that
    // they pass for unknown and aren't freed a second time with the attributes.
    std::free(attributes->owner);
    std::free(attributes->group);
    attributes->owner = nullptr;
    attributes->group = nullptr;
    return attributes;
}

// A null result with late_ set means the answer is still due, and the same call repeated picks it
// up. A refusal by the server is thrown.
sftp_attributes SftpHandle::sftpLstat(const QString& path, int waitMs)
{
    late_ = false;
    if (!alive())
        return nullptr;
    // The requests and the attribute parsing here follow version 3 of the protocol. Other versions
    // go through the library, where waitMs has no effect.
    if (sftp_->version != 3) {
        dropReadAhead();
        sftp_attributes attributes = sftp_lstat(sftp_, path.toUtf8().constData());
        return attributes ? attributes : sftpFailure<sftp_attributes>(nullptr);
    }
    std::string request(1, char(SSH_FXP_LSTAT));
    const QByteArray name = path.toUtf8();
    SftpWire::appendString(request, name.constData(), size_t(name.size()));
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: return nullptr;
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    return attributesOf(answer);
}

// Unlike sftpLstat, this reports a refusal or a broken channel as null rather than by throwing;
// late_ tells the caller whether asking again can help. After a refusal the server's status
// remains in errnum.
sftp_attributes SftpHandle::sftpFstat(sftp_file file, int waitMs)
{
    late_ = false;
    if (!alive() || !file)
        return nullptr;
    std::string request(1, char(SSH_FXP_FSTAT));
    SftpWire::appendString(request, static_cast<const char*>(ssh_string_data(file->handle)),
        ssh_string_len(file->handle));
    std::string answer;
    if (ask(request, answer, waitMs) != Answer::Ready)
        return nullptr;
    try {
        return attributesOf(answer);
    } catch (const Ssh::SftpException&) {
        return nullptr;
    }
}

sftp_dir SftpHandle::openSftpDir(const QString& path, int waitMs)
{
    late_ = false;
    if (!alive())
        return nullptr;
    if (sftp_->version != 3) {
        dropReadAhead();
        sftp_dir dir = sftp_opendir(sftp_, path.toUtf8().constData());
        return dir ? dir : sftpFailure<sftp_dir>(nullptr);
    }
    std::string request(1, char(SSH_FXP_OPENDIR));
    const QByteArray name = path.toUtf8();
    SftpWire::appendString(request, name.constData(), size_t(name.size()));
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: return nullptr;
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    ssh_string handle = handleOf(answer);
    // The structure is laid out as the library's own opendir would, so that library calls accept
    // it. Zeroed memory gives it no buffer, no entries and an eof of 0.
    auto* dir = static_cast<sftp_dir>(std::calloc(1, sizeof(sftp_dir_struct)));
    if (!dir) {
        ssh_string_free(handle);
        throw Ssh::SftpException(SSH_FX_FAILURE, "out of memory");
    }
    dir->sftp = sftp_;
    dir->name = strdup(name.constData());
    dir->handle = handle;
    return dir;
}

// Success requires that the listing was read to its end: if eof isn't set, the error that stopped
// it is raised instead of closing as if all were well.
bool SftpHandle::closeSftpDir(sftp_dir dir, int waitMs)
{
    late_ = false;
    if (!dir)
        return true;
    dirNames_.erase(dir);
    if (lateDirRead_ == dir)
        lateDirRead_ = nullptr;
    const bool atEnd = dir->eof != 0;
    if (!alive())
        return atEnd;
    if (!atEnd)
        throwSftpError();
    if (sftp_->version != 3) {
        dropReadAhead();
        return sftp_closedir(dir) == 0 || sftpFailure(false);
    }
    std::string request(1, char(SSH_FXP_CLOSE));
    SftpWire::appendString(request, static_cast<const char*>(ssh_string_data(dir->handle)),
        ssh_string_len(dir->handle));
    std::string answer;
    const Answer got = ask(request, answer, waitMs);
    if (got == Answer::Late) {
        // Everything was read: the close's answer is taken and dropped on
        // the way, like that of a request whose caller went on.
        if (askedRequest_ == request) {
            // The close did go out and only its answer is late, so it becomes an orphan and ask is
            // free for the next request.
            orphans_.emplace(askedId_, false);
            askedId_ = 0;
            askedRequest_.clear();
        } else {
            // Time ran out while older requests were being settled, before the close was sent, so
            // it is sent now without waiting.
            sendClose(dir->handle);
        }
        // The caller is told true and has nothing to repeat, so the late mark that ask left must
        // not remain.
        late_ = false;
    }
    ssh_string_free(dir->handle);
    // A null handle keeps dropSftpDir from sending a second close.
    dir->handle = nullptr;
    dropSftpDir(dir);
    if (got == Answer::Late)
        return true;
    if (got != Answer::Ready)
        throw Ssh::SftpException(session_, nullptr);
    const int status = statusOf(answer);
    if (status != SSH_FX_OK)
        throwRefusal(status);
    return true;
}

// Frees the directory without waiting for the server. The pointer is struck from dirNames_ and
// lateDirRead_ first, as a directory opened later may get the same address and be taken for this
// one.
void SftpHandle::dropSftpDir(sftp_dir dir)
{
    if (!dir)
        return;
    dirNames_.erase(dir);
    if (lateDirRead_ == dir)
        lateDirRead_ = nullptr;
    if (dir->handle) {
        sendClose(dir->handle);
        ssh_string_free(dir->handle);
    }
    if (dir->buffer)
        ssh_buffer_free(dir->buffer);
    std::free(dir->name);
    std::free(dir);
}

sftp_file SftpHandle::openSftpFile(const QString& path, int accessFlags, uint32_t mode, int waitMs)
{
    late_ = false;
    if (!alive())
        return nullptr;
    uint32_t flags = 0;
    // The access mode is a value, not a set of bits: O_RDONLY is 0 and can't be tested with &.
    // O_WRONLY | O_CREAT | O_TRUNC, for instance, becomes 0x02 | 0x08 | 0x10 = 0x1a.
    switch (accessFlags & O_ACCMODE) {
    case O_RDONLY: flags = SSH_FXF_READ; break;
    case O_WRONLY: flags = SSH_FXF_WRITE; break;
    default: flags = SSH_FXF_READ | SSH_FXF_WRITE; break;
    }
    if (accessFlags & O_CREAT)
        flags |= SSH_FXF_CREAT;
    if (accessFlags & O_TRUNC)
        flags |= SSH_FXF_TRUNC;
    if (accessFlags & O_EXCL)
        flags |= SSH_FXF_EXCL;
    if (accessFlags & O_APPEND)
        flags |= SSH_FXF_APPEND;
    std::string request(1, char(SSH_FXP_OPEN));
    const QByteArray name = path.toUtf8();
    SftpWire::appendString(request, name.constData(), size_t(name.size()));
    SftpWire::appendUint32(request, flags);
    // The attributes sent along consist of a flag word naming permissions alone, followed by the
    // mode itself.
    SftpWire::appendUint32(request, SSH_FILEXFER_ATTR_PERMISSIONS);
    SftpWire::appendUint32(request, mode);
    std::string answer;
    switch (ask(request, answer, waitMs)) {
    case Answer::Late: return nullptr;
    case Answer::Broken: throw Ssh::SftpException(session_, nullptr);
    case Answer::Ready: break;
    }
    ssh_string handle = handleOf(answer);
    auto* file = static_cast<sftp_file>(std::calloc(1, sizeof(sftp_file_struct)));
    if (!file) {
        ssh_string_free(handle);
        throw Ssh::SftpException(SSH_FX_FAILURE, "out of memory");
    }
    file->sftp = sftp_;
    file->name = strdup(name.constData());
    file->handle = handle;
    return file;
}

// False means the answer is late and file is still valid: call again with the same file. On the
// other outcomes, the exceptions thrown below included, file has been freed and must not be
// touched.
bool SftpHandle::closeSftpFile(sftp_file file, int waitMs)
{
    late_ = false;
    if (!file)
        return true;
    if (!alive()) {
        readPieces_.erase(file);
        takeWriteRefusal(file);
        dropSftpFile(file);
        return true;
    }
    std::string request(1, char(SSH_FXP_CLOSE));
    SftpWire::appendString(request, static_cast<const char*>(ssh_string_data(file->handle)),
        ssh_string_len(file->handle));
    // The key is the length-prefixed handle, the same bytes dropOrphans stored when a late close
    // gave way to another request. Erasing it lets a later handle with equal bytes be closed
    // normally.
    if (closesSent_.erase(request.substr(1)) != 0) {
        // Its close went out before, and its answer is taken on the way.
        readPieces_.erase(file);
        const int refusal = takeWriteRefusal(file);
        ssh_string_free(file->handle);
        // The server may already have given the same handle bytes to another open file, which a
        // second close would hit.
        file->handle = nullptr;
        dropSftpFile(file);
        if (refusal != SSH_FX_OK)
            throw Ssh::SftpException(refusal, Ssh::sftpStatusText(refusal));
        return true;
    }
    std::string answer;
    const Answer got = ask(request, answer, waitMs);
    if (got == Answer::Late)
        return false;
    readPieces_.erase(file);
    // A refusal kept from an earlier write is fetched before file goes, and thrown ahead of the
    // close's own result, because it tells that data is missing.
    const int refusal = takeWriteRefusal(file);
    ssh_string_free(file->handle);
    file->handle = nullptr;
    dropSftpFile(file);
    if (refusal != SSH_FX_OK)
        throw Ssh::SftpException(refusal, Ssh::sftpStatusText(refusal));
    if (got != Answer::Ready)
        throw Ssh::SftpException(session_, nullptr);
    const int status = statusOf(answer);
    if (status != SSH_FX_OK)
        throwRefusal(status);
    return true;
}

// Frees the file without waiting for the server. A handle still set gets its close sent;
// closeSftpFile clears it beforehand when that is already done.
void SftpHandle::dropSftpFile(sftp_file file)
{
    if (!file)
        return;
    readPieces_.erase(file);
    if (file->handle) {
        sendClose(file->handle);
        ssh_string_free(file->handle);
    }
    std::free(file->name);
    std::free(file);
}
