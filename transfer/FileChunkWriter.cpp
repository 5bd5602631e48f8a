/*
 * Moves filled buffers from a reading thread to a writing thread and back, under one mutex and one
 * condition variable that serves both directions. freeBuffer() hands a buffer out, queue() passes
 * it on, and run() writes it and returns it to free_. A failed write sets failed_, which stops the
 * writing but not the return of buffers, until begin() clears it for the next file.
 */
#include "transfer/FileChunkWriter.h"

#include <QFile>

FileChunkWriter::FileChunkWriter(size_t bufferSize, int buffers)
    : bufferSize_(bufferSize)
    , bufferCount_(size_t(buffers))
{
    for (int i = 0; i < buffers; ++i) {
        buffers_.emplace_back(new char[bufferSize]);
        free_.push_back(buffers_.back().get());
    }
    // Started last, once every buffer is in free_, since run() uses the members at once.
    thread_ = std::thread(&FileChunkWriter::run, this);
}

FileChunkWriter::~FileChunkWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FileChunkWriter::begin(QFile& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Q_ASSERT(queued_.empty());
    file_ = &file;
    failed_ = false;
    error_ = QFileDevice::NoError;
    errorString_.clear();
}

char* FileChunkWriter::freeBuffer()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
    if (failed_)
        return nullptr;
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void FileChunkWriter::queue(char* buffer, size_t filled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back({buffer, filled});
    }
    changed_.notify_all();
}

bool FileChunkWriter::failed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

bool FileChunkWriter::writesTo(const QFile& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ == &file;
}

bool FileChunkWriter::drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: run() takes a chunk off before writing it, so the last write
    // has ended only when all buffers are back. A buffer taken from freeBuffer() but never queued
    // would make this wait forever.
    changed_.wait(lock, [this] { return queued_.empty() && free_.size() == bufferCount_; });
    file_ = nullptr;
    return !failed_;
}

// A write cut short says nothing of why; the next one, with nothing
// written, leaves the cause (a full disk, the size limit) in the file.
bool FileChunkWriter::writeAll(const Chunk& chunk)
{
    const auto size = qint64(chunk.size);
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file_->write(chunk.data + done, size - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

void FileChunkWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        // closing_ ends the thread only after the queued chunks are dealt with.
        if (queued_.empty())
            return;
        const Chunk chunk = queued_.front();
        queued_.pop_front();
        // After a failed write the rest only goes back to the free list.
        if (!failed_ && file_) {
            // The slow write runs without the lock so that the reader can go on. file_ stays set
            // meanwhile, because drain() cannot return before this buffer is back in free_.
            lock.unlock();
            const bool written = writeAll(chunk);
            lock.lock();
            if (!written) {
                failed_ = true;
                error_ = file_->error();
                errorString_ = file_->errorString();
            }
        }
        free_.push_back(chunk.data);
        changed_.notify_all();
    }
}
