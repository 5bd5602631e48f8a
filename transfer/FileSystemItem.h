#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

class QFileInfo;

// One entry of a file system: the value of every listing and stat. Copies
// share one record on purpose (no copy-on-write): a setter on any copy shows
// in all of them, so the model, the task walks and the views agree on one
// entry. Registered with the meta-type system as "FileSystemItem".
//
// The record has no lock: it is filled in the thread that lists, then read.
class FileSystemItem {
public:
    enum Type { NoType = 0, File = 1, FileLink = 2, Directory = 3, DirectoryLink = 4, Special = 5 };

    FileSystemItem();

    bool isValid() const { return d->type != NoType; }

    QString name() const { return d->name; }
    void setName(const QString& name);
    // The name as lists show it (visibleText).
    QString displayName() const { return visibleText(d->name); }
    // A name or path with what would hide what it holds named in angle
    // brackets: control characters ("a<LF>b"), bidirectional controls and
    // blanks at either end (the layout's visibleText).
    static QString visibleText(const QString& text);
    QString location() const { return d->location; }
    void setLocation(const QString& location) { d->location = location; }
    QString linkTarget() const { return d->linkTarget; }
    void setLinkTarget(const QString& target) { d->linkTarget = target; }
    QString owner() const { return d->owner; }
    void setOwner(const QString& owner) { d->owner = owner; }
    QString group() const { return d->group; }
    void setGroup(const QString& group) { d->group = group; }
    int32_t groupId() const { return d->groupId; }
    void setGroupId(int32_t id) { d->groupId = id; }
    int32_t ownerId() const { return d->ownerId; }
    void setOwnerId(int32_t id) { d->ownerId = id; }
    bool iconResolved() const { return d->iconResolved; }
    void setIconResolved(bool resolved) { d->iconResolved = resolved; }
    int64_t size() const { return d->size; }
    void setSize(int64_t size) { d->size = size; }
    int64_t accessedTime() const { return d->accessedTime; }
    void setAccessedTime(int64_t ms) { d->accessedTime = ms; }
    int64_t createdTime() const { return d->createdTime; }
    void setCreatedTime(int64_t ms) { d->createdTime = ms; }
    int64_t modifiedTime() const { return d->modifiedTime; }
    void setModifiedTime(int64_t ms) { d->modifiedTime = ms; }
    int32_t permissions() const { return d->permissions; }
    void setPermissions(int32_t permissions) { d->permissions = permissions; }
    int32_t type() const { return d->type; }
    void setType(int32_t type) { d->type = type; }

    // Looked up once per record, in the thread that asks (the GUI thread).
    QIcon icon() const;
    QString typeText() const;
    QString sizeText(bool withBytes) const;
    QString permissionsText() const;
    void setPermissionsFromFileInfo(const QFileInfo& info);
    QString accessedTimeText() const;
    QString createdTimeText() const;
    QString modifiedTimeText() const;

    // Sharing: whether two items are copies of one record.
    bool sharesRecordWith(const FileSystemItem& other) const { return d == other.d; }

    // The item of a variant: the shared record when it holds the registered
    // type, a converted value otherwise, a default item when neither works.
    static FileSystemItem fromVariant(const QVariant& value);

private:
    struct FileSystemItemPrivate {
        QString name;
        QString location;
        QString linkTarget;
        QString owner;
        QString group;
        int32_t groupId = -1;
        int32_t ownerId = -1;
        QIcon icon;
        bool iconResolved = false;
        int64_t size = -1;
        int64_t accessedTime = -1;
        int64_t createdTime = -1;
        int64_t modifiedTime = -1;
        int32_t permissions = -1;
        int32_t type = NoType;
    };

    std::shared_ptr<FileSystemItemPrivate> d;
};

Q_DECLARE_METATYPE(FileSystemItem)

// Milliseconds since the epoch as "yyyy/MM/dd HH:mm:ss" in local time; empty for -1.
QString formatFileTime(int64_t milliseconds);
