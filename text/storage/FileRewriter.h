#pragma once

#include "text/storage/TextFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Gives a file new contents without losing anything of it. The new bytes go
// to a temporary file beside it first. Where that file can take the old one's
// place with all the old one had (owner and group, mode, extended attributes
// and ACLs) and no other name shares the old one, it is renamed over it: the
// file is replaced at once or not at all. Otherwise (a hard link, another
// owner, an attribute that cannot be set again) renaming would change what
// the file is, so the file is written in place instead: its old bytes are
// first copied to a safe copy beside it (".NAME.RANDOM.old"), then the new
// bytes are written over it. A write over it that fails half way is undone
// from the safe copy; where even that fails the safe copy stays, and the
// error names it. A symbolic link is followed: its target is rewritten and the
// link stays a link. A folder that refuses the temporary file (or the safe
// copy) refuses the rewrite, and the file stays as it was.
//
// One thread owns it. Linux only (it names open folders through /proc).
class FileRewriter {
public:
    enum class Way { Rename, InPlace };
    // Where a rewrite failed; Create means no temporary file could be made.
    enum class Stage { None, Reach, NotRegular, Create, SafeCopy, Write, Changed, Replace };

    FileRewriter() = default;
    ~FileRewriter();
    FileRewriter(const FileRewriter&) = delete;
    FileRewriter& operator=(const FileRewriter&) = delete;

    // False, with the reason in errorString, when the rewrite cannot start;
    // the file is then untouched. The name is taken in the folder at (which
    // the caller keeps), or as a path; a file that does not exist is created.
    bool begin(const QString& path);
    bool beginAt(int at, const QByteArray& name);
    bool isOpen() const { return fd_ >= 0; }
    Way way() const { return way_; }
    // The file as it was found by begin (size -1 for a new file).
    const TextFile::Identity& original() const { return original_; }
    // The safe copy of an in-place rewrite while it exists, as a full path.
    QString safeCopyPath() const;
    // The device and inode that carry the file's name after a commit.
    uint64_t device() const { return device_; }
    uint64_t resultInode() const { return resultInode_; }

    // False once any write failed; later writes are ignored.
    bool write(const char* bytes, int64_t length);
    // Appends count bytes of the open file source from offset on, copied
    // inside the kernel without passing through this process. Returns the
    // bytes copied: fewer than count when a write failed (failed() is then
    // true), when the source ends early, or where the kernel cannot copy
    // between the two files, and the caller writes the rest itself.
    int64_t copyFrom(int source, int64_t offset, int64_t count);
    bool failed() const { return failed_; }
    // Gives the file its new contents; false (the file as it was, unless the
    // error names a safe copy) when a write or the replacement failed.
    bool commit();
    void discard();
    // A reason for failing that the caller knows better (the source changed).
    void fail(const QString& reason);
    QString errorString() const { return error_; }
    Stage failedStage() const { return stage_; }
    // The system's error number of the failure (0 when it had none).
    int errorNumber() const { return errorNumber_; }

private:
    bool followLinks();
    bool carriesOver(const struct stat& info);
    bool copyAttributes();
    bool makeSafeCopy();
    bool writeInPlace();
    QString folderPath() const;
    void setError(Stage stage, const char* what, int error);
    void closeAll();

    int folder_ = -1;
    int fd_ = -1;
    int safeFd_ = -1;
    QByteArray name_;
    QByteArray tempName_;
    QByteArray safeName_;
    Way way_ = Way::Rename;
    TextFile::Identity original_;
    uint64_t device_ = 0;
    uint64_t resultInode_ = 0;
    bool failed_ = false;
    Stage stage_ = Stage::None;
    int errorNumber_ = 0;
    QString error_;
};
