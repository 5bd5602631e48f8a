#pragma once

#include "transfer/FileSystemItem.h"

#include <QString>

#include <functional>

class QWidget;
class SuperTransfer;

// The forms a FileView asks its questions with: the remote file form (name,
// permissions, link, properties, move target) and the default-editor chooser.
// Both belong to the dialogs layer above this one, which installs them from
// the composition root; tests install their own. Without them the operations
// that need them do nothing. GUI thread only.
namespace FileViewForms {

enum Mode { CreateDirectoryMode, CreateFileMode, CreateLinkMode, PropertyMode, MoveToMode };

// What the user gave in an accepted remote file form.
struct Answer {
    QString name;         // the folder or file name
    uint32_t permissions = 0;
    bool openAfterCreated = false;
    QString linkName;
    QString linkTarget;
    QString targetFolder; // "Move to": as typed
};

struct Forms {
    // Opens the form window-modal, without blocking; `initialPermissions`
    // receives the bits it shows at once; `accepted` runs only when the form
    // is accepted, and only while `parent` lives.
    std::function<void(QWidget* parent, SuperTransfer* transfer, const FileSystemItem& item, Mode mode,
                       uint32_t* initialPermissions, std::function<void(const Answer&)> accepted)>
        remoteFile;
    // Modal: the chosen editor's path, empty when cancelled.
    std::function<QString()> defaultEditor;
};

void install(const Forms& forms);
const Forms& forms();

} // namespace FileViewForms
