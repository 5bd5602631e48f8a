#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QTextCodec;

// A read-only image of a document's text at one moment, made on the GUI thread
// and read by one worker thread while the GUI thread goes on editing. It shares
// the storage's data by reference count; the storage copies before writing
// while a snapshot holds it, so a snapshot never sees a change.
class Snapshot {
public:
    Snapshot();
    virtual ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    virtual char charAt(int64_t position) const = 0;
    // The bytes [start, end): a pointer into the data when they are contiguous,
    // else a zero-terminated copy. Valid until the next call or destruction.
    virtual const char* rangePointer(int64_t start, int64_t end) = 0;
    virtual int64_t length() const = 0;
    virtual const char* block16At(int64_t position) = 0;
    virtual bool reservedFlag() const;
    // As for the storage: empty while every read was the text's own, else why
    // not (sticky); a reader checks it after reading, before trusting a result.
    virtual QString readError() const;
    // False when the bytes of [start, end) that were read may be zeros standing
    // in for a file that failed to read.
    virtual bool rangeReadable(int64_t start, int64_t end) const;

    // The document's codec, for readers that decode text.
    QTextCodec* codec() const { return codec_; }
    void setCodec(QTextCodec* codec) { codec_ = codec; }

protected:
    char* scratch() { return scratch_; }
    // Replaces the range copy by a zeroed buffer of size bytes.
    char* newRangeCopy(int64_t size);
    void dropRangeCopy() { rangeCopy_.reset(); }

private:
    QTextCodec* codec_ = nullptr;
    char scratch_[16] = {};
    std::unique_ptr<char[]> rangeCopy_;
};
