#pragma once

#include "text/storage/SaveJournal.h"
#include "text/storage/TextFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <sys/types.h>

// Gives a file new contents without losing anything of it. The new bytes go
// to a temporary file beside it first. Where that file can take the old one's
// place with all the old one had (owner and group, mode, extended attributes
// and ACLs) and no other name shares the old one, it is renamed over it: the
// file is replaced at once or not at all. Otherwise (a hard link, another
// owner, an attribute that cannot be set again) renaming would change what
// the file is, so the file is written in place instead: its old bytes are
// first copied to a safe copy (".NAME.RANDOM.old"), then the new bytes, whole
// in the temporary file, are written over it. A write over it that fails half
// way is undone from the safe copy; where even that fails the safe copy stays,
// and the error names it. A symbolic link is followed: its target is
// rewritten and the link stays a link. A folder that refuses the temporary
// file refuses the rewrite, unless the file itself may be written: it is then
// written in place, its two copies kept in the profile (SaveJournal::folder),
// or in the temporary folder where the profile takes none.
//
// Every rewrite is recorded in a SaveJournal while it runs, so that one cut
// short (the process killed) leaves nothing unknown behind: the next start
// clears its temporary file and copies, and one cut short while it wrote over
// the file is found with the new text whole in its copy. A rewrite in place
// that cannot be recorded (a profile that takes no file) is refused before it
// touches the file: cut short, it could not be found.
//
// One thread owns it. Linux only (it names open folders through /proc).
class FileRewriter {
public:
    enum class Way { Rename, InPlace };
    // Where a rewrite failed; Create means no temporary file could be made.
    enum class Stage { None, Reach, NotRegular, Create, Record, SafeCopy, Write, Changed, Replace };
    // Where a rewrite may be cut short, for tests that cut it short there:
    // the new text is whole in its file; the file is half written over; the
    // file holds the new text, its copies not yet removed.
    enum class Step { NewTextWritten, Overwriting, Overwritten };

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

    // Test seam: called at each Step of every rewrite in the process.
    static void setStepHook(void (*hook)(Step));

private:
    bool followLinks();
    bool carriesOver(const struct stat& info);
    bool copyAttributes();
    int createCopy(const char* suffix, mode_t mode, QByteArray* made);
    bool makeSafeCopy();
    bool writeInPlace();
    // The full path of name in the open folder.
    static QByteArray pathOf(int folder, const QByteArray& name);
    void setError(Stage stage, const char* what, int error);
    void closeAll();

    int folder_ = -1;
    // Where the temporary file and the safe copy live: the file's folder,
    // or the profile's when the file's refuses them.
    int copyFolder_ = -1;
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
    SaveJournal journal_;
    SaveJournal::Record record_;
    int recordError_ = 0;
};
