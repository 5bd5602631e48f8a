#pragma once

#include "app/SpinLock.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class FileRewriter;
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
// Where the text is to outlive changes to its file (keepOwnCopy), the file is
// copied in the background into an unnamed file of the text's own, and read
// from there once the copy is whole: another program may then append to the
// file, cut it or write over it, and the text still reads its own bytes.
//
// A scratch file (createScratch) is the other kind: a file of the text's own
// that nothing else writes, grown at its end by append as text moves out of
// memory into it. It has no name on disk, so a crash cannot leave it behind.
//
// Shared by the text and its copies; every use of the descriptor is under the
// spin lock.
class TextFile {
public:
    explicit TextFile(const QString& name);
    // A new, empty scratch file in folder, readable and writable by this user
    // only; null (with *error set) when none can be made there.
    static std::shared_ptr<TextFile> createScratch(const QString& folder, QString* error);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    QString name() const { return name_; }
    // The size of the file when it was opened (0 when it could not be opened);
    // a scratch file's, as far as it has been written.
    int64_t size() const { return size_.load(std::memory_order_acquire); }
    // Reads count bytes at offset into buffer; what cannot be read (also bytes
    // past the end of the file as opened) is zeroed and recorded as the error.
    // Returns the bytes really read.
    int64_t read(int64_t offset, char* buffer, int64_t count);
    // Has the kernel copy count bytes at offset to the end of the rewriter's
    // new file, with the same checks as read: a file that changed is recorded
    // as the error and nothing more is copied. Returns the bytes copied; fewer
    // than count also where the kernel cannot copy them (the rewriter has not
    // failed then, and the caller reads the rest).
    int64_t copyTo(int64_t offset, int64_t count, FileRewriter& rewriter);
    bool hasError() const { return failed_.load(std::memory_order_acquire); }
    QString error() const;
    // Scratch files only: writes count bytes at the end and returns the
    // offset they start at, or -1 (nothing written) when the file cannot take them.
    int64_t append(const char* bytes, int64_t count);
    // Scratch files only: gives the disk space of [0, offset) back; those
    // bytes read as zeros afterwards, so no text may refer to them.
    void releaseBefore(int64_t offset);
    bool isScratch() const { return scratch_; }
    // How many texts (a text and its copies) now refer to this file: a
    // scratch file's unused start may only be given back while one does.
    void addUser() { users_.fetch_add(1, std::memory_order_acq_rel); }
    void removeUser() { users_.fetch_sub(1, std::memory_order_acq_rel); }
    int users() const { return users_.load(std::memory_order_acquire); }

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

    // Starts copying the file into an unnamed file in its own folder, or else
    // in fallbackFolder, on a thread of its own; the text reads the copy
    // from the moment it is whole, when the file has not changed since it
    // was opened. No copy is made where a folder would keep less free space
    // than the file takes, nor of a scratch file; the text then reads the
    // file as before.
    void keepOwnCopy(const QString& fallbackFolder);
    // True once the text reads from its own copy.
    bool readsOwnCopy() const { return ownCopy_.load(std::memory_order_acquire); }

    // The file is about to be written over in place: its bytes are read from
    // then on from copy, which holds the same bytes. Nothing changes when the
    // copy cannot be opened or is not as long as the file.
    void moveTo(const QString& copy);

private:
    TextFile() = default;
    void fail(const QString& why);
    // False, with the error recorded, when the file is no longer the one
    // opened (under the lock).
    bool checkUnchanged();
    // Takes the identity of the file as this process left it (under the lock).
    void refreshIdentity();
    // The copying thread: source is a descriptor of the file as it was
    // opened (expected), its own to close.
    void copyOwn(int source, Identity expected, const QString& fallbackFolder);

    QString name_;
    // What messages call the file: its name, or for a scratch file where it lives.
    QString shownName_;
    bool scratch_ = false;
    int descriptor_ = -1;
    // Grows while a scratch file is appended to; read by other threads.
    std::atomic<int64_t> size_{0};
    // The start of a scratch file given back so far.
    int64_t released_ = 0;
    Identity identity_;
    mutable SpinLock lock_;
    std::atomic<bool> failed_{false};
    std::atomic<int> users_{0};
    QString error_;
    std::atomic<bool> ownCopy_{false};
    std::atomic<bool> stopCopy_{false};
    std::thread copier_;
};
