/*
 * Edits the quick commands in a working copy, document_, a JSON array that loadCommands reads and
 * accept writes back; Cancel drops it. The combo chooses a group, showGroup lists its commands,
 * and the list's row signal makes showCommand fill the editor. Rows carry just a label and a uuid,
 * from which commandIndex finds the entry. Typed changes stay in the widgets until
 * storeCurrentCommand copies them into the entry named by currentId_, when another command is
 * shown or at accept. installQuickDialog makes the dialog available to the panes.
 */
#include "dialogs/QuickDialog.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "app/WidgetUtils.h"
#include "dialogs/GroupWidgetAction.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// This is both the icon's name and the item data that marks the built-in group in the combo, so
// that group is recognised without looking at its translated text.
const char builtInGroupIcon[] = "tovik::monoLogo";
// The built-in group's name in the stored commands, whatever language its
// combo item is shown in: the quick bar lists the commands of "Quick".
const char builtInGroupName[] = "Quick";
const char sendTextType[] = "Send Text";
// The item of the type box for a kind of command this program does not know.
constexpr int unknownCommandType = 0;

QString quickMember(const Json::Value& command, const char* key)
{
    // Indexing by key needs an object, so an entry of another kind is read as null. The entry is
    // const, so a missing key is not added to it; like a number, it ends as an empty string.
    const Json::Value& value = command.isObject() ? command[key] : Json::Value::nullSingleton();
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

Json::Value quickJson(const QString& text)
{
    return Json::Value(text.toStdString());
}

bool isSendTextCommand(const Json::Value& command)
{
    // Case is ignored, so "send text" counts as known too; storeCurrentCommand then writes it back
    // as "Send Text".
    return quickMember(command, "quick.type").compare(QLatin1String(sendTextType), Qt::CaseInsensitive) == 0;
}

QuickDialog::GroupPrompt& installedGroupPrompt()
{
    // The one shared prompt, reached by reference so that setGroupPrompt can replace it. While it
    // is empty, askGroupName falls back to Qt's input box.
    static QuickDialog::GroupPrompt prompt;
    return prompt;
}

QString askGroupName(QWidget* parent, const QString& title, const QString& text)
{
    if (installedGroupPrompt())
        return installedGroupPrompt()(parent, title, text);
    // Cancelling gives a null string, which addGroup and renameGroup treat like an empty name:
    // nothing changes.
    return QInputDialog::getText(parent, title, QuickDialog::tr("Please input new group:"), QLineEdit::Normal, text);
}

QToolButton* quickToolButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ApplicationTheme::instance()->icon(icon));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

void QuickDialog::setGroupPrompt(GroupPrompt prompt)
{
    installedGroupPrompt() = std::move(prompt);
}

QuickDialog::QuickDialog(QWidget* parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
    setWindowTitle(tr("Quick Commands"));
    // Loading comes last: the first item added to an empty combo becomes current and fires the
    // signals that fill the list and the editor, so widgets and connections must exist by then.
    loadCommands();
}

void QuickDialog::createWidgets()
{
    auto* layout = new QVBoxLayout(this);
    auto* toolBar = new QToolBar(this);
    toolBar->layout()->setContentsMargins(0, 0, 0, 0);
    toolBar->setIconSize(ApplicationTheme::instance()->iconSize(this));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addAction(new GroupWidgetAction(toolBar));
    addGroup_ = toolBar->addAction(tr("Add Group"));
    removeGroup_ = toolBar->addAction(tr("Remove Group"));
    renameGroup_ = toolBar->addAction(tr("Rename Group"));
    // The combo comes with the GroupWidgetAction and is found by its object name, so the action
    // must be on the toolbar first and the name must stay the same on both sides.
    groupCombo_ = toolBar->findChild<QComboBox*>(QStringLiteral("GroupCombo"));
    layout->addWidget(toolBar);

    auto* grid = new QGridLayout;
    commandList_ = new QListWidget(this);
    commandList_->setIconSize(ApplicationTheme::instance()->iconSize(this));
    grid->addWidget(commandList_, 1, 0, 1, 5);
    addButton_ = new QPushButton(tr("&Add"), this);
    addButton_->setToolTip(tr("Add Command"));
    removeButton_ = new QPushButton(tr("&Remove"), this);
    removeButton_->setToolTip(tr("Remove Command"));
    duplicateButton_ = quickToolButton(QStringLiteral("tovik::copy"), tr("Duplicate Command"), this);
    moveUpButton_ = quickToolButton(QStringLiteral("tovik::up"), tr("Move Up"), this);
    moveDownButton_ = quickToolButton(QStringLiteral("tovik::down"), tr("Move Down"), this);
    grid->addWidget(addButton_, 2, 0);
    grid->addWidget(removeButton_, 2, 1);
    grid->addWidget(duplicateButton_, 2, 2);
    grid->addWidget(moveUpButton_, 2, 3);
    grid->addWidget(moveDownButton_, 2, 4);

    labelEdit_ = new LineEdit(this);
    iconSelector_ = new IconSelector(QStringLiteral("session"), labelEdit_);
    labelEdit_->addSeparator(true);
    labelEdit_->addWidget(iconSelector_, true);
    typeCombo_ = new QComboBox(this);
    // The item data tells the types apart: 1 for this one, unknownCommandType for the extra item
    // showCommand adds while it shows another kind.
    typeCombo_->addItem(tr("Send Text"), 1);
    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    policy.setVerticalStretch(1);
    textEdit_->setSizePolicy(policy);
    auto* editor = new QFormLayout;
    editor->setLabelAlignment(Qt::AlignRight);
    editor->addRow(tr("Label:"), labelEdit_);
    editor->addRow(tr("Type:"), typeCombo_);
    editor->addRow(tr("Text:"), textEdit_);
    // The list and the button row take columns 0 to 4 of rows 1 and 2; the editor starts at column
    // 5 and spans both rows, beside them.
    grid->addLayout(editor, 1, 5, 2, 10);
    layout->addLayout(grid);

    auto* options = new QHBoxLayout;
    multipleGroups_ = new QCheckBox(tr("Show &multiple groups"), this);
    groupTitle_ = new QCheckBox(tr("Show group &title"), this);
    inOrder_ = new QCheckBox(tr("Show commands in alphabetical &order"), this);
    options->addWidget(multipleGroups_);
    options->addWidget(groupTitle_);
    options->addWidget(inOrder_, 1);
    layout->addLayout(options);
    // The boxes get their stored state before connectSignals, so filling them in does not write
    // the options back.
    multipleGroups_->setChecked(CGlobalConfig::setting("quickbar.showMultipleGroups").toBool());
    groupTitle_->setChecked(CGlobalConfig::setting("quickbar.showGroupTitle").toBool());
    inOrder_->setChecked(CGlobalConfig::setting("quickbar.showCommandsInOrder").toBool());

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(tr("&Ok"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    layout->addWidget(buttons_);
    setMinimumSizeByScreen(this, 0.45, 0.55);

    setTabOrder(groupCombo_, commandList_);
    setTabOrder(commandList_, addButton_);
    setTabOrder(addButton_, removeButton_);
    setTabOrder(removeButton_, duplicateButton_);
    setTabOrder(duplicateButton_, moveDownButton_);
    setTabOrder(moveDownButton_, moveUpButton_);
}

void QuickDialog::connectSignals()
{
    connect(buttons_, &QDialogButtonBox::accepted, this, &QuickDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(groupCombo_, &QComboBox::currentTextChanged, this, [this] {
        // removeGroup and renameGroup do not check for the built-in group themselves; they rely on
        // their actions being disabled here while it is current.
        const bool builtIn = groupCombo_->currentData().toString() == QLatin1String(builtInGroupIcon);
        removeGroup_->setEnabled(!builtIn);
        renameGroup_->setEnabled(!builtIn);
        showGroup(groupNameAt(groupCombo_->currentIndex()));
    });
    connect(addGroup_, &QAction::triggered, this, &QuickDialog::addGroup);
    connect(removeGroup_, &QAction::triggered, this, &QuickDialog::removeGroup);
    connect(renameGroup_, &QAction::triggered, this, &QuickDialog::renameGroup);
    connect(commandList_, &QListWidget::currentRowChanged, this, [this] { showCommand(currentCommandId()); });
    // textEdited fires for typing but not for setText, so showCommand can fill the field without
    // touching the list. Only the row's text follows here; document_ gets the label from
    // storeCurrentCommand.
    connect(labelEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (QListWidgetItem* item = commandList_->currentItem())
            item->setText(text);
    });
    connect(addButton_, &QPushButton::clicked, this, [this] { addCommand(nullptr); });
    connect(duplicateButton_, &QToolButton::clicked, this, &QuickDialog::duplicateCommand);
    connect(removeButton_, &QPushButton::clicked, this, &QuickDialog::removeCommand);
    connect(moveUpButton_, &QToolButton::clicked, this, [this] { moveCommand(true); });
    connect(moveDownButton_, &QToolButton::clicked, this, [this] { moveCommand(false); });
    const std::pair<QCheckBox*, const char*> options[] = {{multipleGroups_, "quickbar.showMultipleGroups"},
        {groupTitle_, "quickbar.showGroupTitle"}, {inOrder_, "quickbar.showCommandsInOrder"}};
    for (const auto& option : options) {
        // The array is gone when a box is toggled, so the lambda keeps the pointer to the key, a
        // string literal that outlives the dialog. The option is set at once, and Cancel does not
        // take it back.
        const char* key = option.second;
        connect(option.first, &QCheckBox::toggled, this, [key](bool on) {
            if (SuperApplication* app = superApp())
                app->setOption(key, on);
        });
    }
}

void QuickDialog::loadCommands()
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    document_ = store ? store->quickBarConfig() : Json::Value();
    // With no store, or a stored value that is not a list, the dialog starts from an empty array,
    // since the other methods append to it and index it by number.
    if (!document_.isArray())
        document_ = Json::Value(Json::arrayValue);
    groupCombo_->addItem(ApplicationTheme::instance()->icon(QLatin1String(builtInGroupIcon)), tr("Quick"),
        QLatin1String(builtInGroupIcon));
    for (const Json::Value& command : document_) {
        const QString group = quickMember(command, "quick.group");
        // Groups appear in the order of their first command. Commands of "Quick" add no item
        // because groupIndex finds the built-in one; a command without a group gets none either
        // but stays in document_.
        if (!group.isEmpty() && groupIndex(group) < 0)
            groupCombo_->addItem(group);
    }
}

void QuickDialog::showGroup(const QString& name)
{
    commandList_->clear();
    for (const Json::Value& command : document_) {
        if (quickMember(command, "quick.group") == name)
            addCommandItem(quickMember(command, "quick.label"), quickMember(command, "quick.uuid"));
    }
    // A group without commands gets an "Untitled" one, appended to document_ and not just to the
    // list, so it is saved on Ok unless removed.
    if (commandList_->count() == 0)
        addCommand(nullptr);
    commandList_->setCurrentRow(0);
}

void QuickDialog::setEditorEnabled(bool enabled)
{
    for (QWidget* widget : {static_cast<QWidget*>(labelEdit_), static_cast<QWidget*>(typeCombo_),
             static_cast<QWidget*>(textEdit_)})
        widget->setEnabled(enabled);
}

void QuickDialog::showCommand(const QString& id)
{
    // The editor still holds the previous command at this point, so its text must be stored before
    // the fields below are overwritten and before currentId_ moves on.
    if (id != currentId_) {
        storeCurrentCommand();
        currentId_ = id;
    }
    // The "Unknown" item exists only while such a command is shown. It is taken out first, so that
    // it neither piles up nor can be chosen for a known command.
    const int unknownItem = typeCombo_->findData(unknownCommandType);
    if (unknownItem >= 0)
        typeCombo_->removeItem(unknownItem);
    const int index = commandIndex(id);
    if (index < 0) {
        labelEdit_->clear();
        iconSelector_->setIconFile(QString());
        typeCombo_->setCurrentIndex(0);
        textEdit_->clear();
        setEditorEnabled(true);
        return;
    }
    const Json::Value& command = document_[Json::ArrayIndex(index)];
    const bool known = isSendTextCommand(command);
    if (known) {
        typeCombo_->setCurrentIndex(typeCombo_->findData(1));
    } else {
        // Shown as what it is and kept as it is: its own label and text,
        // read-only, under a type that says the program does not know it.
        typeCombo_->addItem(tr("Unknown"), unknownCommandType);
        typeCombo_->setCurrentIndex(typeCombo_->findData(unknownCommandType));
    }
    labelEdit_->setText(quickMember(command, "quick.label"));
    iconSelector_->setIconFile(quickMember(command, "quick.icon"));
    // The stored text ends its lines with CR; the editor shows line breaks.
    QString text = quickMember(command, "quick.text");
    // The pair goes first so that CR LF gives one line break and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    textEdit_->setPlainText(text);
    setEditorEnabled(known);
}

void QuickDialog::storeCurrentCommand()
{
    const int index = commandIndex(currentId_);
    if (index < 0)
        return;
    Json::Value& command = document_[Json::ArrayIndex(index)];
    // An unknown kind is shown read-only, and rebuilding it here would turn it into a Send Text
    // command.
    if (!isSendTextCommand(command))
        return;
    // The group is taken from the entry, not from the combo: after a switch of groups the combo
    // already shows the new one while the old command is being stored.
    const QString group = quickMember(command, "quick.group");
    // The entry is built anew from these six members, so a further member it may have had is not
    // carried over.
    Json::Value rebuilt(Json::objectValue);
    rebuilt["quick.group"] = quickJson(group);
    rebuilt["quick.label"] = quickJson(labelEdit_->text());
    rebuilt["quick.icon"] = quickJson(iconSelector_->iconFile());
    rebuilt["quick.uuid"] = quickJson(currentId_);
    rebuilt["quick.type"] = quickJson(QLatin1String(sendTextType));
    // The reverse of showCommand: two editor lines "a" and "b" are stored as a, CR, b.
    rebuilt["quick.text"] = quickJson(textEdit_->toPlainText().replace(QLatin1Char('\n'), QLatin1Char('\r')));
    command = rebuilt;
}

void QuickDialog::addCommand(const Json::Value* source)
{
    // A copy: appending may move the entry the source points into.
    const Json::Value from = source ? *source : Json::Value();
    const QString label = source ? quickMember(from, "quick.label") : tr("Untitled");
    const QString group = currentGroup();
    // A duplicate needs an id of its own too, because commandIndex returns the first entry with a
    // given uuid.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json::Value command(Json::objectValue);
    command["quick.label"] = quickJson(label);
    command["quick.icon"] = quickJson(source ? quickMember(from, "quick.icon") : CTerminalConfig::groupIconName(group));
    command["quick.group"] = quickJson(group);
    command["quick.text"] = quickJson(source ? quickMember(from, "quick.text") : QString());
    // The type is copied as well, so the duplicate of an unknown kind stays unknown and read-only.
    command["quick.type"] = quickJson(source ? quickMember(from, "quick.type") : QLatin1String(sendTextType));
    command["quick.uuid"] = quickJson(uuid);
    // The entry must be in document_ before its row is selected: the row signal leads to
    // showCommand, which looks the uuid up there.
    document_.append(command);
    addCommandItem(label, uuid);
    commandList_->setCurrentRow(commandList_->count() - 1);
    labelEdit_->selectAll();
    labelEdit_->setFocus();
}

void QuickDialog::duplicateCommand()
{
    const int index = commandIndex(currentCommandId());
    if (index >= 0) {
        const Json::Value source = document_[Json::ArrayIndex(index)];
        addCommand(&source);
    }
}

void QuickDialog::removeCommand()
{
    QListWidgetItem* item = commandList_->currentItem();
    if (!item)
        return;
    // The entry leaves document_ before its row goes. Deleting the row selects another one, and
    // showCommand then tries to store the old editor text; with the entry gone,
    // storeCurrentCommand finds nothing and returns.
    const int index = commandIndex(item->data(Qt::UserRole).toString());
    if (index >= 0) {
        Json::Value removed;
        document_.removeIndex(Json::ArrayIndex(index), &removed);
    }
    delete item;
}

void QuickDialog::moveCommand(bool up)
{
    const int row = commandList_->currentRow();
    const int target = up ? row - 1 : row + 1;
    if (row < 0 || target < 0 || target >= commandList_->count())
        return;
    // Neighbours in the list may be apart in document_, with commands of other groups between
    // them. Swapping the two entries leaves the rest in place: with A and C in one group and B in
    // another, moving C up turns A, B, C into C, B, A.
    const int from = commandIndex(commandList_->item(row)->data(Qt::UserRole).toString());
    const int to = commandIndex(commandList_->item(target)->data(Qt::UserRole).toString());
    if (from >= 0 && to >= 0)
        std::swap(document_[Json::ArrayIndex(from)], document_[Json::ArrayIndex(to)]);
    // Taking the item out moves the current row, which would make showCommand store and reload the
    // editor. The same command stays current, so the signals are held back until its row is set
    // again.
    const QSignalBlocker blocker(commandList_);
    QListWidgetItem* item = commandList_->takeItem(row);
    commandList_->insertItem(target, item);
    commandList_->setCurrentRow(target);
}

void QuickDialog::addGroup()
{
    const QString name = askGroupName(this, tr("Add Group"), QString());
    if (name.isEmpty())
        return;
    // A name already in use only switches to that group. A new one starts as a mere combo item;
    // showing it makes showGroup append a first command, and that entry carries the group into the
    // saved document.
    if (groupIndex(name) < 0)
        groupCombo_->addItem(name);
    setCurrentGroup(name);
}

void QuickDialog::removeGroup()
{
    const QString name = currentGroup();
    // Runs from the end because removeIndex moves later entries down: going up, removing index 1
    // would put entry 2 there and skip it. The combo item goes last, since its removal makes
    // showGroup run for another group.
    for (int i = int(document_.size()) - 1; i >= 0; --i) {
        if (quickMember(document_[Json::ArrayIndex(i)], "quick.group") == name) {
            Json::Value removed;
            document_.removeIndex(Json::ArrayIndex(i), &removed);
        }
    }
    groupCombo_->removeItem(groupCombo_->currentIndex());
}

void QuickDialog::renameGroup()
{
    const QString old = currentGroup();
    const QString name = askGroupName(this, tr("Rename Group"), old);
    if (name.isEmpty() || name == old)
        return;
    // The commands take the new name before the combo changes, because showGroup finds them by
    // name and would see an empty group otherwise.
    for (Json::Value& command : document_) {
        if (quickMember(command, "quick.group") == old)
            command["quick.group"] = quickJson(name);
    }
    if (groupIndex(name) < 0) {
        groupCombo_->setItemText(groupCombo_->currentIndex(), name);
        return;
    }
    // The new name belongs to another group, so the two merge: the commands have moved already,
    // and the old item is dropped in favour of the existing one.
    groupCombo_->removeItem(groupCombo_->currentIndex());
    setCurrentGroup(name);
}

void QuickDialog::addCommandItem(const QString& label, const QString& id)
{
    auto* item = new QListWidgetItem(label, commandList_);
    item->setData(Qt::UserRole, id);
}

int QuickDialog::commandIndex(const QString& id) const
{
    // An empty id must not match: an entry without a uuid reads as an empty string, and a list
    // with no current row asks with an empty id.
    if (id.isEmpty())
        return -1;
    for (Json::ArrayIndex i = 0; i < document_.size(); ++i) {
        if (quickMember(document_[i], "quick.uuid") == id)
            return int(i);
    }
    return -1;
}

QString QuickDialog::currentCommandId() const
{
    QListWidgetItem* item = commandList_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void QuickDialog::selectCommand(const QString& id)
{
    const int index = commandIndex(id);
    if (index < 0)
        return;
    // The list holds one group at a time, so the command's group is shown first; the combo's
    // signal has filled the rows before the loop looks for the id.
    setCurrentGroup(quickMember(document_[Json::ArrayIndex(index)], "quick.group"));
    for (int row = 0; row < commandList_->count(); ++row) {
        if (commandList_->item(row)->data(Qt::UserRole).toString() == id)
            commandList_->setCurrentRow(row);
    }
    textEdit_->setFocus();
}

QString QuickDialog::currentGroup() const
{
    return groupNameAt(groupCombo_->currentIndex());
}

void QuickDialog::setCurrentGroup(const QString& name)
{
    const int index = groupIndex(name);
    if (index >= 0)
        groupCombo_->setCurrentIndex(index);
}

QString QuickDialog::groupNameAt(int index) const
{
    if (index < 0)
        return QString();
    if (groupCombo_->itemData(index).toString() == QLatin1String(builtInGroupIcon))
        return QLatin1String(builtInGroupName);
    return groupCombo_->itemText(index);
}

int QuickDialog::groupIndex(const QString& name) const
{
    for (int i = 0; i < groupCombo_->count(); ++i) {
        if (groupNameAt(i) == name)
            return i;
    }
    return -1;
}

void QuickDialog::accept()
{
    // The command still in the editor has not been stored by a change of row, so its last edits
    // are collected here before saving.
    storeCurrentCommand();
    CTerminalConfig* store = SessionConnector::sessionStore();
    QString failure;
    // Without a store there is nowhere to write, and the dialog closes as accepted.
    if (store && !store->saveQuickBarConfig(document_, &failure)) {
        // Closing now would throw the user's edits away unseen.
        MessagePrompt::warning(this, windowTitle(), failure);
        return;
    }
    QDialog::accept();
}

void installQuickDialog()
{
    // Works on a copy of the installed services and sets one member, so the others are kept when
    // it is installed again.
    PaneServices::Services services = PaneServices::services();
    services.quickCommands = [](QWidget* parent, const QString& uuid, const QString& group,
                                 std::function<void(bool accepted, const QString& group)> finished) {
        auto* dialog = new QuickDialog(parent);
        // A uuid wins over the group, as selectCommand switches to the command's own group. If the
        // uuid is not found, the group is not tried and the dialog stays as loaded.
        if (!uuid.isEmpty())
            dialog->selectCommand(uuid);
        else if (!group.isEmpty())
            dialog->setCurrentGroup(group);
        // The group shown at closing is reported after Cancel as well; the flag tells the caller
        // which it was.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished](int result) {
            finished(result == QDialog::Accepted, dialog->currentGroup());
        });
        dialog->open();
    };
    PaneServices::install(services);
}
