#pragma once

#include <QDialog>

class ComboBox;
class QDialogButtonBox;

// Asks for the path of a session group ("Parent>Child"), offering the groups
// of the stored sessions in an editable list. The session pane opens it to
// rename a group. Deletes itself when closed.
class SessionGroupDialog : public QDialog {
public:
    explicit SessionGroupDialog(QWidget* parent);

    // Refuses a path that is empty or has an empty or blank segment.
    void accept() override;

    QString group() const;
    void setGroup(const QString& group);

    ComboBox* groupBox() const { return groupBox_; }
    QDialogButtonBox* buttonBox() const { return buttonBox_; }

private:
    void createWidgets();
    void connectSignals();

    QDialogButtonBox* buttonBox_ = nullptr;
    ComboBox* groupBox_ = nullptr;
};

// Makes the session pane's group rename open this dialog. Called once at
// start-up by installSessionDialogs.
void installSessionGroupDialog();
