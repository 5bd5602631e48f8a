#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// A record, in the profile, of one save under way, so that a save cut short
// (the program killed, the machine down) is found afterwards and nothing it
// made stays behind unseen. It names the file, the new file that holds the
// new text whole and, for a save that writes over the file in place, the
// copy of the old text. From the moment such a save starts to write over the
// file it says so, durably: until the record goes, the file may hold the new
// text's start over the old one's rest, and the new text is whole only in
// its copy.
//
// Records live in the profile's "temp/saves" folder, which also takes the
// copies of a file whose own folder takes none. A save keeps its record
// locked while it runs, so that another instance never takes it for one cut
// short. One thread owns a SaveJournal; the static calls may run anywhere.
class SaveJournal {
public:
    struct Record {
        QString path;        // the record itself
        QByteArray target;   // the file saved, as a full path
        uint64_t device = 0; // and its identity, so another name of it finds the record
        uint64_t inode = 0;
        QByteArray newCopy;  // the new text, whole once written
        QByteArray oldCopy;  // the old text, in place saves only
        bool writing = false; // the file is being written over and not yet whole
        // Found at start-up, not recorded: the target names no file now, or
        // another one than the file written over.
        bool nameLost = false;
        // Found, not recorded: the file holds other bytes than the cut write
        // left (newer work, or the inode of a file since removed given to a
        // new one). Nothing is put back over it; the copies stay until the
        // person lets them go.
        bool changed = false;
        // Found, not recorded: the new copy is not where the record says (its
        // folder moved, sits on a drive not mounted now, or the copy was
        // deleted). Nothing is removed; the file may be opened where it is now.
        bool copiesAway = false;
    };

    SaveJournal() = default;
    ~SaveJournal();
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    // Ends with a slash; created when missing (empty when it cannot be).
    static QString folder();

    // Writes the record anew (the first call creates it); false with the
    // system's error number when it cannot be written.
    bool write(const Record& record, int* error);
    // Says, durably, that the file is now being written over.
    bool markWriting(int* error);
    // Says, durably, that the file is whole again: what is left is only copies.
    // False when the record could not say so.
    bool markWritten();
    // The save is over: the record goes.
    void remove();
    bool isOpen() const { return fd_ >= 0; }

    // At start-up: clears what saves cut short left where the file was
    // still whole (the new file of a save cut short before it replaced the
    // file, the copies of one that had not begun to write over it, or had
    // finished). Returns the saves cut short while they wrote over their
    // file: the file may be mixed, and the new text is whole in its copy.
    // A save whose file no longer has its name (gone, or another file's now)
    // is returned too, marked nameLost: the file may live on mixed under
    // another name, and its copies are the only whole texts. So is one whose
    // file changed since, marked changed, and one whose new copy is not
    // where it was, marked copiesAway.
    static QList<Record> clearLeftovers();
    // The save cut short while it wrote over the file with that name (any
    // name of the same file); a record with an empty path when there is none.
    // One whose file changed since comes marked changed. Where the folder
    // the file shared with its copies was moved, the copies are looked for
    // beside that name, and the record returned names them there.
    static Record interruptedSaveOf(const QString& path);
    // Writes the save's whole new text over the file in place, then forgets
    // the save. Empty on success, else why (the record then stays); a file
    // changed since is never written.
    // The file is reached by path where given (any of its names), else by
    // the name the save used.
    static QString restore(const Record& record, const QString& path = QString());
    // Forgets the save and removes its copies: the file stays as it is.
    // Nothing, when the record went meanwhile or is in use.
    static void forget(const Record& record);
    // Forgets the save only: its copies, wherever they are now, stay.
    static void forgetRecord(const Record& record);
    // A save of the file went well: what earlier saves of it left where the
    // file was whole goes (saves running now stay). A save cut short while it
    // wrote over a file stays: its copies may be the only whole texts.
    static void forgetSavesOf(const QByteArray& target, uint64_t device, uint64_t inode);

private:
    int fd_ = -1;
    Record record_;
};
