#include "text/storage/SaveJournal.h"

#include "app/CGlobalConfig.h"
#include "text/storage/FileCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kRecordSuffix = QStringLiteral(".save");
const QString kNewRecordSuffix = QStringLiteral(".save.part");

QByteArray encode(const QByteArray& bytes)
{
    return bytes.toPercentEncoding("/");
}

// The state comes first, one byte, so that a save's step is one byte written
// in place: c making its copies, w writing over the file, d done with it.
QByteArray serialize(const SaveJournal::Record& record)
{
    QByteArray text;
    text += record.writing ? "w\n" : "c\n";
    text += "target " + encode(record.target) + '\n';
    text += "device " + QByteArray::number(static_cast<qulonglong>(record.device)) + '\n';
    text += "inode " + QByteArray::number(static_cast<qulonglong>(record.inode)) + '\n';
    text += "new " + encode(record.newCopy) + '\n';
    text += "old " + encode(record.oldCopy) + '\n';
    return text;
}

bool parse(const QByteArray& text, SaveJournal::Record* record)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || (lines[0] != "w" && lines[0] != "c" && lines[0] != "d"))
        return false;
    record->writing = lines[0] == "w";
    const auto field = [&lines](const char* key) {
        const QByteArray prefix = QByteArray(key) + ' ';
        for (const QByteArray& line : lines) {
            if (line.startsWith(prefix))
                return QByteArray::fromPercentEncoding(line.mid(prefix.size()));
        }
        return QByteArray();
    };
    record->target = field("target");
    record->device = field("device").toULongLong();
    record->inode = field("inode").toULongLong();
    record->newCopy = field("new");
    record->oldCopy = field("old");
    return record->target.startsWith('/') && record->newCopy.startsWith('/');
}

QByteArray folderOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// Only files a save makes are ever removed on a record's word: a damaged
// record must not name anything else.
bool isCopyName(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return path.startsWith('/') && name.startsWith('.') && (name.endsWith(".tmp") || name.endsWith(".old"));
}

void removeCopy(const QByteArray& path)
{
    if (!path.isEmpty() && isCopyName(path))
        ::unlink(path.constData());
}

bool exists(const QByteArray& path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0;
}

// A record file opened and locked, so that no save runs with it: -1 when
// it is in use (or cannot be opened).
int lockRecord(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<int>(got));
        at += got;
    }
}

bool putAll(int fd, const QByteArray& bytes)
{
    for (int done = 0; done < bytes.size();) {
        const ssize_t put = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<int>(put);
    }
    return ::ftruncate(fd, bytes.size()) == 0;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Every record no running save holds, with its file locked (fd), read.
struct HeldRecord {
    SaveJournal::Record record;
    int fd = -1;
    bool readable = false;
};

QList<HeldRecord> heldRecords()
{
    QList<HeldRecord> held;
    const QString folder = SaveJournal::folder();
    if (folder.isEmpty())
        return held;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + kRecordSuffix, QStringLiteral("*") + kNewRecordSuffix},
                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const QDateTime young = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QString& name : names) {
        HeldRecord entry;
        entry.record.path = folder + name;
        // A record being made is locked a moment after it is created: one
        // that new may be a save starting now, not one cut short.
        if (name.endsWith(kNewRecordSuffix) && QFileInfo(entry.record.path).lastModified().toUTC() > young)
            continue;
        entry.fd = lockRecord(entry.record.path);
        if (entry.fd < 0)
            continue;
        // A record cut short while it was made names nothing made yet.
        entry.readable = name.endsWith(kRecordSuffix) && parse(readAll(entry.fd), &entry.record);
        held.append(entry);
    }
    return held;
}

// Reads up to size bytes at offset, fewer only where the file ends: -1 on error.
int64_t readPiece(int fd, char* buffer, int64_t size, int64_t offset)
{
    int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Gone: no file has the name now; Replaced: another file has it (put there
// by another program since). Either way the file written over may live on
// under another name (a second name is why it was written over in place) and
// hold what the write left: the copies are the only whole texts, so they go
// only when asked.
enum class Match { CutShort, Changed, Gone, Replaced, Unreadable };

// Whether the file is what this save's write over it left: at each place
// the new text's byte or the old text's, its size between theirs. A killed
// process leaves the new text's start over the old one's rest; a machine that
// went down before the file was synced keeps whichever of its pieces reached
// the disk, in any order. Anything else is newer work (a later save, another
// program) that the new copy must not replace. Where the new text is longer,
// the part past the old text's end may read as zeros: the machine went down
// after the file grew and before that part of it reached the disk. Compared
// in pieces, never whole in memory.
// The file is read under the name given (the record's by default): another
// name of it may be all that is left.
Match matchWrite(const SaveJournal::Record& record, const QByteArray& name = QByteArray())
{
    const QByteArray& path = name.isEmpty() ? record.target : name;
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fileError = file < 0 ? errno : 0;
    const int fresh = ::open(record.newCopy.constData(), O_RDONLY | O_CLOEXEC);
    const int old = record.oldCopy.isEmpty() ? -1 : ::open(record.oldCopy.constData(), O_RDONLY | O_CLOEXEC);
    struct stat fileInfo = {};
    struct stat freshInfo = {};
    struct stat oldInfo = {};
    Match match = Match::Unreadable;
    if (file < 0 && (fileError == ENOENT || fileError == ENOTDIR)) {
        match = Match::Gone;
    } else if (file >= 0 && fresh >= 0 && old >= 0 && ::fstat(file, &fileInfo) == 0 &&
               ::fstat(fresh, &freshInfo) == 0 && ::fstat(old, &oldInfo) == 0) {
        if (static_cast<uint64_t>(fileInfo.st_dev) != record.device ||
            static_cast<uint64_t>(fileInfo.st_ino) != record.inode) {
            match = Match::Replaced;
        } else {
            const int64_t size = fileInfo.st_size;
            const int64_t newSize = freshInfo.st_size;
            const int64_t oldSize = oldInfo.st_size;
            constexpr int64_t kPiece = 1 << 16;
            std::vector<char> a(kPiece), b(kPiece), c(kPiece);
            // A size outside the two texts' is newer work, told without reading.
            bool eitherText = size >= std::min(oldSize, newSize) && size <= std::max(oldSize, newSize);
            bool readable = true;
            for (int64_t at = 0; at < size && readable && eitherText;) {
                const int64_t want = std::min(kPiece, size - at);
                const int64_t got = readPiece(file, a.data(), want, at);
                const int64_t gotNew = readPiece(fresh, b.data(), want, at);
                const int64_t gotOld = readPiece(old, c.data(), want, at);
                if (got != want || gotNew < 0 || gotOld < 0) {
                    readable = false;
                    break;
                }
                for (int64_t i = 0; i < got && eitherText; ++i) {
                    const bool isNew = i < gotNew && a[i] == b[i];
                    eitherText = isNew || (i < gotOld ? a[i] == c[i] : a[i] == 0);
                }
                at += got;
            }
            match = !readable ? Match::Unreadable : eitherText ? Match::CutShort : Match::Changed;
        }
    }
    for (const int fd : {file, fresh, old}) {
        if (fd >= 0)
            ::close(fd);
    }
    return match;
}

void logKept(const SaveJournal::Record& record)
{
    qWarning("%s", qUtf8Printable(QStringLiteral("The save of \"%1\" cut short cannot be checked; its copies stay")
                                      .arg(QFile::decodeName(record.target))));
}

// Where a record's copies are now: where it says, or, when the folder they
// shared with the file was moved, beside the file's name in its new place.
bool locateCopies(SaveJournal::Record* record, const QString& name)
{
    if (exists(record->newCopy))
        return true;
    const QByteArray folder = folderOf(record->target);
    if (folderOf(record->newCopy) != folder || (!record->oldCopy.isEmpty() && folderOf(record->oldCopy) != folder))
        return false;
    const QByteArray here = QFile::encodeName(QFileInfo(name).absolutePath()) + '/';
    const QByteArray newCopy = here + record->newCopy.mid(folder.size());
    if (!exists(newCopy))
        return false;
    record->newCopy = newCopy;
    if (!record->oldCopy.isEmpty())
        record->oldCopy = here + record->oldCopy.mid(folder.size());
    return true;
}

// The record held (locked) by the caller, and the copies it names.
void removeWithCopies(const SaveJournal::Record& record)
{
    removeCopy(record.newCopy);
    removeCopy(record.oldCopy);
    ::unlink(QFile::encodeName(record.path).constData());
}

void release(QList<HeldRecord>& held)
{
    for (HeldRecord& entry : held)
        ::close(entry.fd);
    held.clear();
}

} // namespace

SaveJournal::~SaveJournal()
{
    remove();
}

QString SaveJournal::folder()
{
    CGlobalConfig* config = CGlobalConfig::instance();
    if (!config)
        return QString();
    const QString record = config->userFilePath(QStringLiteral("temp/saves/record"));
    const QString folder = record.left(record.lastIndexOf(QLatin1Char('/')) + 1);
    return QFileInfo(folder).isDir() ? folder : QString();
}

bool SaveJournal::write(const Record& record, int* error)
{
    const QString path = record_.path;
    record_ = record;
    record_.path = path;
    const QByteArray text = serialize(record);
    if (fd_ >= 0) {
        if (putAll(fd_, text))
            return true;
        *error = errno;
        return false;
    }
    const QString folder = SaveJournal::folder();
    if (folder.isEmpty()) {
        *error = EACCES;
        return false;
    }
    // Made under a name no one reads, locked and filled, then given its
    // name: a record is never seen half written nor unlocked while in use.
    QString made;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        made = folder + QString::number(QRandomGenerator::global()->generate64(), 36);
        // Never another save's record: a forked process draws the same names.
        if (exists(QFile::encodeName(made + kRecordSuffix)))
            continue;
        fd_ = ::open(QFile::encodeName(made + kNewRecordSuffix).constData(),
                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        *error = errno;
        return false;
    }
    const QByteArray part = QFile::encodeName(made + kNewRecordSuffix);
    if (::flock(fd_, LOCK_EX) != 0 || !putAll(fd_, text) ||
        ::rename(part.constData(), QFile::encodeName(made + kRecordSuffix).constData()) != 0) {
        *error = errno;
        ::unlink(part.constData());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    record_.path = made + kRecordSuffix;
    return true;
}

bool SaveJournal::markWriting(int* error)
{
    record_.writing = true;
    if (fd_ < 0 || ::pwrite(fd_, "w", 1, 0) != 1 || ::fdatasync(fd_) != 0) {
        *error = fd_ < 0 ? EBADF : errno;
        return false;
    }
    syncFolder(folder());
    return true;
}

bool SaveJournal::markWritten()
{
    if (!record_.writing)
        return true;
    // Durable before any copy goes, so that a record still saying writing
    // whose new copy is missing lost it to something else (a moved folder,
    // a drive not mounted, a cleaner), never to the save's own end.
    record_.writing = fd_ >= 0 && (::pwrite(fd_, "d", 1, 0) != 1 || ::fdatasync(fd_) != 0);
    return !record_.writing;
}

void SaveJournal::remove()
{
    if (fd_ < 0)
        return;
    ::unlink(QFile::encodeName(record_.path).constData());
    ::close(fd_);
    fd_ = -1;
    record_ = Record();
}

QList<SaveJournal::Record> SaveJournal::clearLeftovers()
{
    QList<Record> interrupted;
    QList<HeldRecord> held = heldRecords();
    for (HeldRecord& entry : held) {
        const Record& record = entry.record;
        if (entry.readable && record.writing && exists(record.newCopy)) {
            // Even a file changed since keeps the copies until the person
            // says: they may be the only whole texts left.
            const Match match = matchWrite(record);
            if (match == Match::Unreadable) {
                logKept(record);
            } else {
                interrupted.append(record);
                interrupted.last().nameLost = match == Match::Gone || match == Match::Replaced;
                interrupted.last().changed = match == Match::Changed;
            }
        } else if (entry.readable && record.writing) {
            interrupted.append(record);
            interrupted.last().copiesAway = true;
        } else if (entry.readable) {
            // The file was never written over, or is whole again: the save
            // only left its files behind.
            removeWithCopies(record);
        } else {
            ::unlink(QFile::encodeName(record.path).constData());
        }
        // Let go at once: an open of that file meanwhile finds the record.
        ::close(entry.fd);
        entry.fd = -1;
    }
    return interrupted;
}

SaveJournal::Record SaveJournal::interruptedSaveOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return Record();
    Record found;
    QList<HeldRecord> held = heldRecords();
    for (const HeldRecord& entry : qAsConst(held)) {
        Record record = entry.record;
        if (entry.readable && record.writing && record.device == static_cast<uint64_t>(info.st_dev) &&
            record.inode == static_cast<uint64_t>(info.st_ino) && locateCopies(&record, path)) {
            const Match match = matchWrite(record, QFile::encodeName(path));
            if (match == Match::CutShort || match == Match::Changed) {
                found = record;
                found.changed = match == Match::Changed;
                break;
            }
        }
    }
    release(held);
    return found;
}

QString SaveJournal::restore(const Record& record, const QString& path)
{
    const QByteArray name = path.isEmpty() ? record.target : QFile::encodeName(path);
    const int lock = lockRecord(record.path);
    if (lock < 0)
        return QStringLiteral("the record of the save is in use or gone");
    const Match match = matchWrite(record, name);
    if (match != Match::CutShort) {
        ::close(lock);
        if (match == Match::Changed)
            return QStringLiteral("the file changed since; it stays as it is, and so do the kept copies");
        if (match == Match::Gone)
            return QStringLiteral("no file has that name now; the whole new text stays in %1")
                .arg(QFile::decodeName(record.newCopy));
        if (match == Match::Replaced)
            return QStringLiteral("another file has that name now; the whole new text stays in %1")
                .arg(QFile::decodeName(record.newCopy));
        return QStringLiteral("the file or its kept copies cannot be read");
    }
    QString error;
    const int from = ::open(record.newCopy.constData(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat source = {};
    struct stat target = {};
    if (from < 0 || ::fstat(from, &source) != 0) {
        error = QStringLiteral("cannot read the saved text in %1: %2")
                    .arg(QFile::decodeName(record.newCopy), QString::fromLocal8Bit(std::strerror(errno)));
    } else if (to < 0 || ::fstat(to, &target) != 0) {
        error = QStringLiteral("cannot write the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (static_cast<uint64_t>(target.st_dev) != record.device ||
               static_cast<uint64_t>(target.st_ino) != record.inode) {
        error = QStringLiteral("the file was replaced since; the saved text stays in %1")
                    .arg(QFile::decodeName(record.newCopy));
    } else if (FileCopy::copyRange(from, to, 0, source.st_size) != source.st_size ||
               ::ftruncate(to, source.st_size) != 0 || ::fsync(to) != 0) {
        error = QStringLiteral("cannot write the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (from >= 0)
        ::close(from);
    if (to >= 0)
        ::close(to);
    if (error.isEmpty())
        removeWithCopies(record);
    ::close(lock);
    return error;
}

void SaveJournal::forget(const Record& record)
{
    // An answer to a question asked twice may come after the other answer
    // let the record go: the copies then stay as that answer left them.
    const int lock = lockRecord(record.path);
    if (lock < 0)
        return;
    removeWithCopies(record);
    ::close(lock);
}

void SaveJournal::forgetRecord(const Record& record)
{
    ::unlink(QFile::encodeName(record.path).constData());
}

void SaveJournal::forgetSavesOf(const QByteArray& target, uint64_t device, uint64_t inode)
{
    QList<HeldRecord> held = heldRecords();
    for (const HeldRecord& entry : qAsConst(held)) {
        const Record& record = entry.record;
        // Never one cut short while it wrote over its file: the save that
        // went well may have written the mixed text back, and the copies
        // are then the only whole texts. Only the person lets those go.
        const bool sameFile = inode != 0 && record.device == device && record.inode == inode;
        if (entry.readable && !record.writing && (sameFile || record.target == target))
            removeWithCopies(record);
    }
    release(held);
}
