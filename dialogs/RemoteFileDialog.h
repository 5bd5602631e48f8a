#pragma once

#include "transfer/FileSystemItem.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class PathEdit;
class QCheckBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSignalMapper;
class SuperTransfer;

// The one form behind the file view's create folder, create file, create link,
// properties and move commands. It only collects values: the file view reads
// them once the dialog finishes accepted. The back end is not owned and must
// outlive the dialog (the file view opens it only with a live one).
class RemoteFileDialog : public QDialog {
    Q_OBJECT

public:
    enum Mode { CreateDirectoryMode, CreateFileMode, CreateLinkMode, PropertyMode, MoveToMode };

    RemoteFileDialog(Mode mode, SuperTransfer* transfer, const FileSystemItem& item, QWidget* parent);

    QString directoryName() const;
    QString fileName() const;
    QString linkName() const;
    // The link target, or in the move mode the target folder.
    QString linkTarget() const;
    uint32_t permissions() const { return permissions_; }
    bool openAfterCreated() const;

    // The bits as four octal digits.
    QString permissionsText() const;

private:
    void createWidgets(QFormLayout* form);
    void addPropertyRows(QFormLayout* form);
    void addInfoRow(QFormLayout* form, const QString& label, const QString& value);
    void addIdRow(QFormLayout* form, const QString& label, const QString& name, int32_t id);
    void addSeparator(QFormLayout* form);
    void addPermissionRows(QFormLayout* form);
    void addButtonRow(QFormLayout* form);
    PathEdit* makePathEdit(const QString& root);
    void setupNameEdit(QLineEdit* edit);
    void connectSignals();
    void onPermissionToggled(int box);
    void onOctalEdited();
    void updateOkButton();

    Mode mode_;
    uint32_t permissions_ = 0;
    SuperTransfer* transfer_;
    PathEdit* directoryEdit_ = nullptr;
    PathEdit* fileEdit_ = nullptr;
    QLineEdit* linkNameEdit_ = nullptr;
    PathEdit* targetEdit_ = nullptr;
    QLineEdit* octalEdit_ = nullptr;
    QCheckBox* openAfterCreated_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QSignalMapper* mapper_ = nullptr;
    FileSystemItem item_;
};

// Makes the file views ask with this dialog.
void installRemoteFileDialog();
