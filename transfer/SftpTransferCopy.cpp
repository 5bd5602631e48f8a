#include "transfer/SftpTransfer.h"

#include "transfer/FileChunkWriter.h"

#include "transport/SftpHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>

#include <vector>

namespace {

bool copyInterrupted() { return QThread::currentThread()->isInterruptionRequested(); }

// Enough for the writer to hold one piece while the reader fills the next
// and a third waits.
constexpr int kWriterBuffers = 3;
// Pieces of this size go to the writer as they fill, so that the reader
// need not wait for a whole buffer's copy at the end of a chunk call.
constexpr int64_t kWriteSlice = 256 * 1024;

// The size of an open remote file; -1 when the server does not tell it
// (answerLate() tells whether it has not answered yet).
int64_t remotePartSize(SftpHandle& sftp, sftp_file file, int waitMs)
{
    sftp_attributes attributes = sftp.sftpFstat(file, waitMs);
    if (!attributes)
        return -1;
    const int64_t size = (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0 ? int64_t(attributes->size) : -1;
    sftp_attributes_free(attributes);
    return size;
}

} // namespace

bool SftpTransfer::openFile(const QString& path, int64_t offset, int64_t, int flags, int mode)
{
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if (sftpFile_ && openPath_ == path && openForWriting_ == writing)
        return true;
    if (sftpFile_)
        closeFile();
    openPath_ = path;
    openForWriting_ = writing;
    // Large files move over SFTP too, with many requests in flight: SCP
    // would start a command in the user's login shell on the server, whose
    // start-up files may take a second or more before the first byte.
    if (!sftp_)
        return false;
    readMode_ = 1;
    openLate_ = false;
    try {
        sftpFile_ = sftp_->openSftpFile(path, flags, uint32_t(mode), kAnswerWaitMs);
        if (sftpFile_ && offset > 0)
            sftp_->sftpSeek(sftpFile_, offset);
        if (sftpFile_)
            return true;
        // The same open goes on at the next call.
        openLate_ = sftp_->answerLate();
        if (openLate_)
            return false;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    closeFile();
    return false;
}

bool SftpTransfer::settleWrites()
{
    if (!writer_ || writer_->drain())
        return true;
    Q_EMIT error(writer_->error(), writer_->errorString());
    return false;
}

void SftpTransfer::settleLocalFile()
{
    dropLateRead();
    settleWrites();
}

void SftpTransfer::dropLateRead()
{
    if (lateRead_.buffer && writer_)
        writer_->queue(lateRead_.buffer, 0);
    lateRead_ = LateRead();
}

int64_t SftpTransfer::failCopy()
{
    writer_.reset();
    closeFile();
    dropLocalFile();
    return -1;
}

void SftpTransfer::chooseReadMode(int64_t received, int64_t elapsedMs)
{
    // A pipelined call this slow may be a server that serves many requests
    // at once badly, or only a busy machine or link: single requests get a
    // call to show which. Unless they are clearly faster than pipelining
    // was at its best in this file, pipelining comes back for the rest of
    // it. Against the slow call alone, a server held up for a second or two
    // in the middle of it (its machine busy) would keep single requests,
    // several times slower, to the end of the file.
    const double speed = double(received) / double(qMax<int64_t>(elapsedMs, 1));
    if (readMode_ == 1) {
        pipelinedSpeed_ = qMax(pipelinedSpeed_, speed);
        if (elapsedMs > 2000 && !singleTried_) {
            readMode_ = 2;
            singleTried_ = true;
            // What was asked for ahead is taken now rather than in the
            // trial's time; what a stopped server still owes is taken by
            // the next read.
            sftp_->settleReadAhead(0);
        }
    } else if (readMode_ == 2 && speed < kSingleRequestMargin * pipelinedSpeed_) {
        readMode_ = 1;
    }
}

void SftpTransfer::adaptBlockSize(int64_t chunk, int64_t elapsedMs, int32_t granule)
{
    if (elapsedMs <= 0)
        return;
    const double speed = double(chunk) * 1000.0 / double(elapsedMs);
    const int64_t next = int64_t(speed / granule) * granule;
    const int64_t bounded = qMin<int64_t>(maxBlockSize_, next);
    setBlockSize(bounded > kDefaultBlockSize ? int32_t(bounded) : kDefaultBlockSize);
}

int64_t SftpTransfer::download(const QString& source, const QString& target, int64_t offset, int64_t size)
{
    if (size == 0) {
        if (!openLocalFile(target, offset, QIODevice::WriteOnly | QIODevice::Unbuffered))
            return -1;
        dropLocalFile();
        return 0;
    }
    if (offset >= size)
        return -1;
    if (!openLocalFile(target, offset, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    // A read that goes on where its late answer left it keeps its buffer
    // (another local file would have dropped it); anything else waits until
    // the answers still due are in, rather than wait in the library's calls
    // for a server that stopped answering.
    const bool goesOn = lateRead_.buffer && lateRead_.at == offset && openPath_ == source && !openForWriting_
        && writer_ && writer_->writesTo(*localFile_) && writer_->bufferSize() == size_t(bufferLimit_);
    if (!goesOn) {
        dropLateRead();
        if (!closeParkedFiles(kAnswerWaitMs))
            return kNoAnswerYet;
    }
    // The writer goes on with the pieces of the last call while this one
    // reads; a file opened anew (every close waits for the writer and lets
    // go of the file) starts it over.
    bool opened = !writer_ || !writer_->writesTo(*localFile_);
    if (!openFile(source, offset, size, O_RDONLY, 0)) {
        if (openLate_)
            return kNoAnswerYet;
        dropLocalFile();
        return -1;
    }
    const int64_t chunk = qMin<int64_t>(blockSize(), size - offset);
    // A partial file cut short or deleted while its task was paused would
    // go on at the old offset, with a hole where the lost bytes were.
    if (opened && offset > 0 && localFile_->size() < offset) {
        Q_EMIT error(QFileDevice::WriteError,
            tr("%1 is shorter than the part already downloaded.").arg(target));
        return failCopy();
    }
    if (writer_ && writer_->bufferSize() != size_t(bufferLimit_)) {
        if (!settleWrites())
            return failCopy();
        writer_.reset();
    }
    if (!writer_) {
        writer_ = std::make_unique<FileChunkWriter>(size_t(bufferLimit_), kWriterBuffers);
        opened = true;
    }
    FileChunkWriter& writer = *writer_;
    if (opened)
        writer.begin(*localFile_);
    const auto bufferSize = int64_t(writer.bufferSize());
    int32_t granule = kGranule;
    QElapsedTimer timer;
    timer.start();
    int64_t received = 0;
    bool readFailed = false;
    bool interrupted = false;
    char* buffer = nullptr;
    int64_t filled = 0;
    const LateRead late = goesOn ? lateRead_ : LateRead();
    lateRead_ = LateRead();
    // A call that goes on with a late read is timed from where that began,
    // less the stretches in which the server answered nothing for as long
    // as the row takes to say it stalled: a server stopped for a while is
    // not a slow one, and the time says how fast it is when it answers.
    const auto now = [&timer] { return timer.msecsSinceReference() + timer.elapsed(); };
    const int64_t callBegan = now();
    int64_t began = late.buffer ? late.began : callBegan;
    int64_t answeredAt = late.buffer ? late.answeredAt : callBegan;
    const uint64_t answersBefore = sftp_->readAnswers();
    // The chunk goes on too: the calls before handed what it read to the
    // writer and counted it, all but the late buffer's bytes.
    if (late.buffer) {
        buffer = late.buffer;
        filled = late.filled;
        received = late.received;
        offset += filled;
    }
    const int64_t handedBefore = received - filled;
    bool answerLate = false;
    // The call a late answer cut short goes on first, as it was asked.
    bool again = late.buffer != nullptr;
    // Hands the buffer back to the writer, with what it holds.
    const auto flush = [&]() {
        if (buffer)
            writer.queue(buffer, size_t(filled));
        buffer = nullptr;
        filled = 0;
    };
    try {
        while ((received < chunk || again) && offset < size) {
            if (!buffer && !(buffer = writer.freeBuffer()))
                break;
            const int64_t room = qMin<int64_t>(chunk - received, bufferSize - filled);
            // Pipelined, what follows is asked for ahead, also across chunk
            // calls, as far as the server may send: the link stays busy
            // while the engine's thread is between calls (a terminal on the
            // same connection, the next chunk's turn). A pause takes and
            // drops what is on its way, a few milliseconds' worth. The
            // single-request trial asks for one granule, nothing ahead.
            // Either gives the thread back when an answer is late, and the
            // same read goes on at the next call.
            const bool pipelined = readMode_ == 1;
            granule = pipelined ? kPipelinedGranule : kGranule;
            int64_t ask = qMin<int64_t>(room, granule);
            int64_t ahead = pipelined ? qMin<int64_t>(SftpHandle::kReadDepth, size - offset - ask) : 0;
            if (again) {
                ask = late.ask;
                ahead = late.ahead;
            }
            again = false;
            const int64_t n = sftp_->readSftpPipelined(sftpFile_, buffer + filled, ask, ahead, kAnswerWaitMs);
            if (n == SftpHandle::kAnswersLate) {
                lateRead_ = LateRead{buffer, filled, offset - filled, ask, ahead, received};
                buffer = nullptr;
                answerLate = true;
                break;
            }
            if (n == 0)
                break;
            filled += n;
            received += n;
            offset += n;
            if (filled >= kWriteSlice || bufferSize - filled < granule)
                flush();
            interrupted = copyInterrupted();
            if (interrupted)
                break;
        }
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
        readFailed = true;
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
        readFailed = true;
    }
    if (sftp_->readAnswers() != answersBefore) {
        if (callBegan - answeredAt >= kStallShownMs)
            began += callBegan - answeredAt;
        answeredAt = now();
    }
    if (answerLate) {
        lateRead_.began = began;
        lateRead_.answeredAt = answeredAt;
    }
    if (readFailed)
        filled = 0;
    flush();
    // A failed write ends the copy at the next call at the latest; the last
    // call waits for every write, so the copy ends only once it is whole.
    if (readFailed || writer.failed() || offset >= size) {
        // The wait for the writer ends only once every buffer is back: a
        // late read's goes back unwritten, as the copy ends anyway.
        dropLateRead();
        if (!settleWrites() || readFailed)
            return failCopy();
    }
    if (interrupted)
        return -1;
    // Only what went to the writer in this call counts: the late buffer's
    // bytes are counted by the call that hands it over.
    const int64_t moved = received - (answerLate ? lateRead_.filled : 0) - handedBefore;
    if (answerLate)
        return moved > 0 ? moved : kNoAnswerYet;
    if (size > kDefaultBlockSize) {
        const int64_t elapsed = now() - began;
        chooseReadMode(received, elapsed);
        adaptBlockSize(chunk, elapsed, granule);
    }
    if (offset >= size) {
        // The buffers are not held between files.
        writer_.reset();
        dropLocalFile();
        closeFile();
    }
    return moved;
}

int64_t SftpTransfer::upload(const QString& source, const QString& target, int64_t offset, int64_t size)
{
    if (size == 0) {
        if (!openFile(target, 0, 0, O_WRONLY | O_CREAT | O_TRUNC, 0600))
            return -1;
        closeFile();
        return 0;
    }
    if (offset >= size)
        return -1;
    // A write whose answer was late goes on with the same bytes where it
    // stopped; anything else waits until the answers still due are in,
    // rather than wait in the library's calls for a server that stopped.
    const LateUpload late = lateUpload_;
    lateUpload_ = LateUpload();
    const bool goesOn = late.length > 0 && late.at == offset && sftpFile_ && openPath_ == target && openForWriting_
        && localFile_ && localFile_->fileName() == QDir::fromNativeSeparators(source);
    if (!goesOn && !closeParkedFiles(kAnswerWaitMs))
        return kNoAnswerYet;
    if (!openLocalFile(source, offset, QIODevice::ReadOnly))
        return -1;
    // The late write's bytes were read already: they are read again.
    if (late.length > 0 && !goesOn && localFile_->pos() != offset && !localFile_->seek(offset)) {
        Q_EMIT error(localFile_->error(), localFile_->errorString());
        return failCopy();
    }
    const int flags = O_WRONLY | O_CREAT | (offset == 0 ? O_TRUNC : 0);
    const bool reopening = !sftpFile_ || openPath_ != target || !openForWriting_;
    if (!openFile(target, offset, size, flags, 0600)) {
        if (openLate_)
            return kNoAnswerYet;
        dropLocalFile();
        return -1;
    }
    // A remote part cut short or deleted while the task was paused would be
    // written on at the old offset, with zeros where the lost bytes were.
    if (offset > 0 && (reopening || partUnchecked_)) {
        const int64_t part = remotePartSize(*sftp_, sftpFile_, kAnswerWaitMs);
        partUnchecked_ = sftp_->answerLate();
        if (partUnchecked_)
            return kNoAnswerYet;
        if (part < offset) {
            Q_EMIT error(QFileDevice::WriteError, tr("%1 is shorter than the part already uploaded.").arg(target));
            return failCopy();
        }
    }
    // A write refused after the call that sent it had returned, found as
    // the file was closed (a pause), left a hole the offset does not show.
    if (lostUpload_ == target) {
        lostUpload_.clear();
        if (offset > 0) {
            Q_EMIT error(QFileDevice::WriteError, tr("%1 lost part of what was uploaded.").arg(target));
            return failCopy();
        }
    }
    const int64_t chunk = qMin<int64_t>(blockSize(), size - offset);
    const auto bufferSize = size_t(qMin<int64_t>(chunk, bufferLimit_));
    if (uploadBuffer_.size() < bufferSize)
        uploadBuffer_.resize(bufferSize);
    QElapsedTimer timer;
    timer.start();
    int64_t sent = 0;
    int64_t readBefore = goesOn ? late.length : 0;
    try {
        while (sent < chunk) {
            int64_t read = readBefore;
            readBefore = 0;
            if (read == 0)
                read = localFile_->read(uploadBuffer_.data(), qMin<int64_t>(int64_t(bufferSize), size - offset));
            if (read < 0) {
                Q_EMIT error(localFile_->error(), localFile_->errorString());
                return failCopy();
            }
            if (read == 0)
                break;
            // The last write of the file waits for every answer; the others
            // leave theirs to come while the next data is read.
            const int64_t written = sftp_->writeSftpPipelined(
                sftpFile_, uploadBuffer_.data(), read, offset + read >= size, kAnswerWaitMs);
            if (written == SftpHandle::kAnswersLate) {
                lateUpload_ = LateUpload{offset, read};
                return sent > 0 ? sent : kNoAnswerYet;
            }
            if (written != read)
                return failCopy();
            sent += read;
            offset += read;
            if (copyInterrupted())
                return -1;
        }
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
        return failCopy();
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
        return failCopy();
    }
    if (size > kDefaultBlockSize)
        adaptBlockSize(chunk, timer.elapsed(), kGranule);
    if (offset >= size) {
        std::vector<char>().swap(uploadBuffer_);
        closeFile();
        dropLocalFile();
    }
    return sent;
}

bool SftpTransfer::movesWholeFiles() const { return sftp_ && sftp_->sftp(); }

void SftpTransfer::moveWholeFiles(std::vector<TransferWholeFile>& files, bool store)
{
    closeFile();
    std::vector<SftpWholeFile> batch(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        batch[i].path = files[i].path;
        batch[i].size = files[i].size;
        batch[i].data = files[i].data;
        batch[i].mode = 0600;
    }
    try {
        sftp_->moveSftpFiles(batch, store);
    } catch (const Ssh::SftpException& failure) {
        // The channel failed: one report for the whole batch.
        reportSshError(failure);
        for (TransferWholeFile& file : files)
            file.ok = false;
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        TransferWholeFile& file = files[i];
        file.ok = batch[i].status == SSH_FX_OK;
        file.code = batch[i].status;
        file.error = file.ok ? QString() : QString::fromUtf8(batch[i].message);
        if (!store)
            file.data = batch[i].data;
    }
}
