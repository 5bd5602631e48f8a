#pragma once

#include "app/SpinLock.h"

#include <QString>

#include <atomic>
#include <cstdint>

struct stat;

// The file that a huge text's file blocks refer to. It is opened once, when
// the text is bound to it, and kept open: a save that replaces the file by
// renaming a new one over it leaves these bytes readable, so the text keeps
// its own source until it is rebound on purpose. Every read checks that the
// file is still the one that was opened (size, modification time, identity);
// a file that changed or was truncated underneath the text is reported as a
// read error, never read as zeros or stale bytes without saying so. Reads use
// plain positioned reads, so a truncated file cannot fault the process.
//
// Shared by the text and its copies; every use of the descriptor is under the
// spin lock.
class TextFile {
public:
    explicit TextFile(const QString& name);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    QString name() const { return name_; }
    // The size of the file when it was opened (0 when it could not be opened).
    int64_t size() const { return size_; }
    // Reads count bytes at offset into buffer; what cannot be read (also bytes
    // past the end of the file as opened) is zeroed and recorded as the error.
    // Returns the bytes really read.
    int64_t read(int64_t offset, char* buffer, int64_t count);
    bool hasError() const { return failed_.load(std::memory_order_acquire); }
    QString error() const;

    struct Identity {
        int64_t size = -1;
        int64_t modifiedNs = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity& other) const
        {
            return size == other.size && modifiedNs == other.modifiedNs && device == other.device &&
                   inode == other.inode;
        }
        bool operator!=(const Identity& other) const { return !(*this == other); }
    };
    // The identity of whatever file now has the name (size -1 when none).
    static Identity identityOf(const QString& name);
    static Identity identityOf(const struct stat& info);
    Identity identity() const;

    // The file is about to be written over in place: its bytes are read from
    // then on from copy, which holds the same bytes. Nothing changes when the
    // copy cannot be opened or is not as long as the file.
    void moveTo(const QString& copy);

private:
    void fail(const QString& why);

    QString name_;
    int descriptor_ = -1;
    int64_t size_ = 0;
    Identity identity_;
    mutable SpinLock lock_;
    std::atomic<bool> failed_{false};
    QString error_;
};
