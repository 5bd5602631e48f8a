#pragma once

#include <json/value.h>

#include <QDialog>
#include <QString>

#include <functional>

class IconSelector;
class LineEdit;
class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Edits the quick commands: groups, commands, their label, icon and text, and
// the quick bar's three display options. It works on a copy of the session
// store's document that reaches the store only on Ok; the options are written
// the moment they are toggled. A command of a kind it does not know is shown
// as such, read-only, and kept as it is. Deletes itself when closed.
class QuickDialog : public QDialog {
    Q_OBJECT

public:
    explicit QuickDialog(QWidget* parent);

    void selectCommand(const QString& id);
    QString currentGroup() const;
    void setCurrentGroup(const QString& name);
    void accept() override;

    const Json::Value& document() const { return document_; }
    QComboBox* groupCombo() const { return groupCombo_; }
    QListWidget* commandList() const { return commandList_; }
    LineEdit* labelEdit() const { return labelEdit_; }
    IconSelector* iconSelector() const { return iconSelector_; }
    QComboBox* typeCombo() const { return typeCombo_; }
    QPlainTextEdit* textEdit() const { return textEdit_; }
    QAction* addGroupAction() const { return addGroup_; }
    QAction* removeGroupAction() const { return removeGroup_; }
    QAction* renameGroupAction() const { return renameGroup_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QToolButton* duplicateButton() const { return duplicateButton_; }
    QToolButton* moveUpButton() const { return moveUpButton_; }
    QToolButton* moveDownButton() const { return moveDownButton_; }

    // The group prompts; the program's asks with an input dialog, tests
    // answer themselves. An empty answer stands for Cancel.
    using GroupPrompt = std::function<QString(QWidget* parent, const QString& title, const QString& text)>;
    static void setGroupPrompt(GroupPrompt prompt);

private:
    void createWidgets();
    void connectSignals();
    void loadCommands();
    void showGroup(const QString& name);
    // Group names as stored: the built-in group is "Quick" in any language.
    QString groupNameAt(int index) const;
    int groupIndex(const QString& name) const;
    void showCommand(const QString& id);
    void storeCurrentCommand();
    void addCommand(const Json::Value* source);
    void duplicateCommand();
    void removeCommand();
    void moveCommand(bool up);
    void addGroup();
    void removeGroup();
    void renameGroup();
    void addCommandItem(const QString& label, const QString& id);
    int commandIndex(const QString& id) const;
    QString currentCommandId() const;
    void setEditorEnabled(bool enabled);

    Json::Value document_;
    QString currentId_;
    QDialogButtonBox* buttons_ = nullptr;
    QListWidget* commandList_ = nullptr;
    QComboBox* groupCombo_ = nullptr;
    QCheckBox* inOrder_ = nullptr;
    QCheckBox* groupTitle_ = nullptr;
    QCheckBox* multipleGroups_ = nullptr;
    LineEdit* labelEdit_ = nullptr;
    IconSelector* iconSelector_ = nullptr;
    QComboBox* typeCombo_ = nullptr;
    QPlainTextEdit* textEdit_ = nullptr;
    QAction* addGroup_ = nullptr;
    QAction* removeGroup_ = nullptr;
    QAction* renameGroup_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QToolButton* duplicateButton_ = nullptr;
    QToolButton* moveUpButton_ = nullptr;
    QToolButton* moveDownButton_ = nullptr;
};

// Makes the quick bar open this dialog.
void installQuickDialog();
