#pragma once

#include <QFileDevice>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QFile;

// Writes the pieces of a download to its local file on a thread of its
// own, so that the thread reading from the network goes on reading while
// the system copies the last piece into the page cache. A fixed number of
// buffers goes round between the two: the reader waits for a free one
// when the writer falls behind, which bounds the memory held. The thread
// and the buffers serve one chunk call after the other, the writes of one
// going on while the next reads.
//
// One reader thread calls everything; the file belongs to the writer from
// begin() until drain() returns, and nobody else touches it between.
class FileChunkWriter {
public:
    FileChunkWriter(size_t bufferSize, int buffers);
    ~FileChunkWriter();
    FileChunkWriter(const FileChunkWriter&) = delete;
    FileChunkWriter& operator=(const FileChunkWriter&) = delete;

    void begin(QFile& file);
    // A free buffer of bufferSize() bytes, waiting while all are queued;
    // null once a write failed (the download is lost anyway).
    char* freeBuffer();
    // Queues the first filled bytes of the buffer that freeBuffer() gave.
    void queue(char* buffer, size_t filled);
    // Waits for every queued piece and lets go of the file; false after a
    // failed write, with its error below.
    bool drain();

    // Whether a write failed already; does not wait.
    bool failed();
    // Whether the file is this writer's, between begin() and drain().
    bool writesTo(const QFile& file);
    size_t bufferSize() const { return bufferSize_; }
    QFileDevice::FileError error() const { return error_; }
    QString errorString() const { return errorString_; }

private:
    struct Chunk {
        char* data;
        size_t size;
    };

    void run();
    bool writeAll(const Chunk& chunk);

    const size_t bufferSize_;
    const size_t bufferCount_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    QFile* file_ = nullptr;
    std::vector<char*> free_;
    std::deque<Chunk> queued_;
    bool failed_ = false;
    bool closing_ = false;
    QFileDevice::FileError error_ = QFileDevice::NoError;
    QString errorString_;
    std::thread thread_;
};
