#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

// One zstd stream over QByteArray pieces: line-end lists of loaded chunks and
// large undo records (level 1). It never throws: the first zstd error is kept
// and every later call does nothing; what was collected before stays available.
class ZstdStream {
public:
    enum Mode { Compress = 0, Decompress = 1 };

    explicit ZstdStream(Mode mode);
    ~ZstdStream();
    // Compress mode, before the first input: spread the work over that many
    // threads (0: the calling thread alone). Worth it for many megabytes only;
    // the frame is another one than a single thread writes, with the same bytes
    // inside.
    void setWorkers(int workers);
    // Compress mode: room for the output of that many input bytes, reserved
    // at once, so that a stream of many megabytes never copies what it has
    // written while it grows.
    void expectInput(int64_t bytes);
    ZstdStream(const ZstdStream&) = delete;
    ZstdStream& operator=(const ZstdStream&) = delete;

    void compress(const QByteArray& input);
    void compress(const char* data, int64_t length);
    // Ends the frame (compress mode) and returns all output.
    QByteArray finish();
    // Feeds compressed input and returns all output collected so far.
    QByteArray decompress(const QByteArray& input);

    // 0 when no error happened; otherwise the zstd error code.
    int error() const { return error_.load(std::memory_order_acquire); }
    // Decompress mode: true when the input so far ended exactly at the end of a frame.
    bool frameComplete() const { return frameComplete_; }

    // One-shot helpers; false when the data is not one complete, valid stream.
    static QByteArray compressed(const QByteArray& input);
    static bool decompressed(const QByteArray& input, QByteArray* output);

private:
    void recordError(size_t code);

    struct Contexts;
    Mode mode_;
    std::atomic<int> error_{0};
    int level_ = 1;
    QByteArray output_;
    size_t inputChunk_;
    size_t outputChunk_;
    std::unique_ptr<char[]> chunk_;
    std::unique_ptr<Contexts> contexts_;
    bool frameComplete_;
};
