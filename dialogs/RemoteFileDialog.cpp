/*
 * Builds one form in five variants and holds the values it collects. The constructor fixes the
 * order: createWidgets makes the fields the mode needs and leaves the other pointers null, then
 * connectSignals wires those that exist. permissions_ is the state shared by the check boxes and
 * the octal field; an edit in either updates it and then the other. The result leaves through
 * installRemoteFileDialog, whose callback reads the getters when the dialog is accepted. Getters
 * for fields the mode lacks return an empty string or false.
 */
#include "dialogs/RemoteFileDialog.h"

#include "app/WidgetUtils.h"
#include "filer/FileView.h"
#include "filer/FileViewForms.h"
#include "transfer/LocalTransfer.h"
#include "transfer/SuperTransfer.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalMapper>
#include <QToolTip>

namespace {

// Three special bits and three each for user, group and others. Box i stands for bit 11 - i, so
// box 0 is 04000 and box 11 is 0001.
constexpr int remoteFilePermissionBoxes = 12;

QString remoteFileTitle(RemoteFileDialog::Mode mode)
{
    switch (mode) {
    case RemoteFileDialog::CreateDirectoryMode:
        return RemoteFileDialog::tr("Create Directory");
    case RemoteFileDialog::CreateFileMode:
        return RemoteFileDialog::tr("Create File");
    case RemoteFileDialog::CreateLinkMode:
        return RemoteFileDialog::tr("Create Link");
    case RemoteFileDialog::PropertyMode:
        return RemoteFileDialog::tr("Property");
    case RemoteFileDialog::MoveToMode:
        return RemoteFileDialog::tr("Move to");
    }
    // Reached only by a value outside the enum, which the cast in installRemoteFileDialog would
    // let through.
    return QString();
}

// A null edit is a field the current mode does not have; it reads as empty, so the getters need no
// check of the mode.
QString remoteEditText(const QLineEdit* edit)
{
    return edit ? edit->text() : QString();
}

QLabel* remoteInfoLabel(const QString& text, QWidget* parent)
{
    // The text comes from file names and owners. Under the label's default format, one holding
    // markup such as <b> could be drawn as rich text instead of shown as it is.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

RemoteFileDialog::RemoteFileDialog(Mode mode, SuperTransfer* transfer, const FileSystemItem& item, QWidget* parent)
    : QDialog(parent)
    , mode_(mode)
    , transfer_(transfer)
    , item_(item)
{
    Q_ASSERT(transfer_);
    // The dialog frees itself on closing, so it must be created with new, and its values must be
    // read by the time it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(this);
    createWidgets(form);
    connectSignals();
    setWindowTitle(remoteFileTitle(mode));
    // Without any screen the minimum width is simply left unset.
    if (QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen())
        setMinimumWidth(shown->availableGeometry().width() / 3);
    adjustSize();
}

void RemoteFileDialog::createWidgets(QFormLayout* form)
{
    switch (mode_) {
    case CreateDirectoryMode:
        // The starting bits are set before addPermissionRows, which reads them to fill the boxes.
        // Where ownership is hidden there are no boxes, and permissions() returns this value
        // unchanged.
        permissions_ = 0755;
        directoryEdit_ = makePathEdit(QString());
        setupNameEdit(directoryEdit_);
        form->addRow(tr("&Directory:"), directoryEdit_);
        break;
    case CreateFileMode:
        permissions_ = 0664;
        fileEdit_ = makePathEdit(QString());
        setupNameEdit(fileEdit_);
        form->addRow(tr("&File:"), fileEdit_);
        break;
    case CreateLinkMode:
        permissions_ = 0664;
        linkNameEdit_ = new QLineEdit(this);
        setupNameEdit(linkNameEdit_);
        form->addRow(tr("&Link:"), linkNameEdit_);
        targetEdit_ = makePathEdit(QString());
        form->addRow(tr("&Target:"), targetEdit_);
        break;
    case PropertyMode:
        // An item without a type gets no property rows, and permissions_ keeps its initial 0, so
        // the boxes start clear.
        if (item_.type() != FileSystemItem::NoType)
            addPropertyRows(form);
        break;
    case MoveToMode: {
        // The current folder is offered only when the parent is a FileView; with another parent
        // the field starts empty.
        auto* view = qobject_cast<FileView*>(parentWidget());
        QString folder = view ? view->currentPath() : QString();
        if (dynamic_cast<LocalTransfer*>(transfer_))
            folder = QDir::toNativeSeparators(folder);
        targetEdit_ = makePathEdit(folder);
        targetEdit_->setText(folder);
        form->addRow(tr("&Target folder:"), targetEdit_);
        break;
    }
    }
    if (mode_ != MoveToMode && !transfer_->hidesOwnership()) {
        addPermissionRows(form);
        addSeparator(form);
    }
    addButtonRow(form);
    // Setting the folder above enables nothing: Ok follows textEdited, which only the user's
    // typing emits. In the move mode it therefore stays off until the offered folder is edited.
    if (mode_ != PropertyMode)
        okButton_->setEnabled(false);
    // octalEdit_ is null where ownership is hidden. The link mode has no "open after created" box,
    // so the check boxes found here are just the permission ones.
    if (mode_ == CreateLinkMode && octalEdit_) {
        // A link has no bits of its own: the boxes show that, without offering a choice.
        for (QCheckBox* box : findChildren<QCheckBox*>())
            box->setEnabled(false);
        // Clearing leaves permissions_ at 0664, because onOctalEdited listens to textEdited, which
        // a change made by code does not emit.
        octalEdit_->clear();
        octalEdit_->setEnabled(false);
    }
}

void RemoteFileDialog::addPropertyRows(QFormLayout* form)
{
    // Keeps the twelve permission bits and drops anything above them, such as a file type: 0100644
    // becomes 0644.
    permissions_ = uint32_t(item_.permissions()) & 0xFFF;
    QLabel* name = remoteInfoLabel(tr(item_.name().toUtf8().constData()), this);
    const QIcon icon = item_.icon();
    if (icon.isNull()) {
        form->addRow(tr("Name:"), name);
    } else {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(64, 64));
        form->addRow(iconLabel, name);
    }
    addSeparator(form);
    // The type is translated by looking its text up at run time; a text the translations lack is
    // shown unchanged.
    addInfoRow(form, tr("Type"), tr(item_.typeText().toUtf8().constData()));
    addInfoRow(form, tr("Location"), item_.location());
    addSeparator(form);
    addInfoRow(form, tr("Size"), item_.sizeText(true));
    addInfoRow(form, tr("Link to"), item_.linkTarget());
    addInfoRow(form, tr("Created"), formatFileTime(item_.createdTime()));
    addInfoRow(form, tr("Modified"), formatFileTime(item_.modifiedTime()));
    addInfoRow(form, tr("Accessed"), formatFileTime(item_.accessedTime()));
    addSeparator(form);
    addIdRow(form, tr("Owner"), item_.owner(), item_.ownerId());
    addIdRow(form, tr("Group"), item_.group(), item_.groupId());
}

// Adds no row for an empty value, so callers can pass every property without checking whether the
// item has it.
void RemoteFileDialog::addInfoRow(QFormLayout* form, const QString& label, const QString& value)
{
    if (value.isEmpty())
        return;
    QLabel* field = remoteInfoLabel(value, this);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(label + QLatin1Char(':'), field);
}

void RemoteFileDialog::addIdRow(QFormLayout* form, const QString& label, const QString& name, int32_t id)
{
    if (!transfer_ || transfer_->hidesOwnership())
        return;
    // An id of -1 means there is none. "root" with 0 gives "root [0]", an empty name with 1000
    // gives "1000", and "root" with -1 stays "root".
    QString value = name;
    if (id != -1)
        value = name.isEmpty() ? QString::number(id) : QStringLiteral("%1 [%2]").arg(name).arg(id);
    form->addRow(label, remoteInfoLabel(value, this));
}

void RemoteFileDialog::addSeparator(QFormLayout* form)
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    form->addRow(line);
}

void RemoteFileDialog::addPermissionRows(QFormLayout* form)
{
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("User"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Group"), this), 1, 0);
    grid->addWidget(new QLabel(tr("Others"), this), 2, 0);
    mapper_ = new QSignalMapper(this);
    for (int i = 0; i < remoteFilePermissionBoxes; ++i) {
        QString text;
        if (i == 0)
            text = QStringLiteral("&UID");
        else if (i == 1)
            text = QStringLiteral("&GID");
        else if (i == 2)
            text = tr("&Sticky");
        else
            text = QStringList{QStringLiteral("&R"), QStringLiteral("&W"), QStringLiteral("&X")}.at(i % 3);
        auto* box = new QCheckBox(text, this);
        // Checked before the signal is connected, so that the initial state does not come back
        // through onPermissionToggled while the octal field is still missing.
        box->setChecked(permissions_ & (1u << (11 - i)));
        // The special bits fill column 4, beside the three rows of R, W and X. Box 7, for example,
        // goes to row 7 / 3 - 1 = 1 and column 7 % 3 + 1 = 2: the group's W, bit 4, or 020.
        if (i < 3)
            grid->addWidget(box, i, 4);
        else
            grid->addWidget(box, i / 3 - 1, i % 3 + 1);
        connect(box, &QCheckBox::stateChanged, mapper_, qOverload<>(&QSignalMapper::map));
        mapper_->setMapping(box, i);
    }
    connect(mapper_, &QSignalMapper::mappedInt, this, &RemoteFileDialog::onPermissionToggled);

    auto* octalLabel = new QLabel(tr("O&ctal"), this);
    octalEdit_ = new QLineEdit(this);
    // The mask gives four digit places with 0 as the blank; it would also take 8 and 9, which the
    // validator keeps out.
    octalEdit_->setInputMask(QStringLiteral("9999;0"));
    octalEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]{4}")), octalEdit_));
    octalEdit_->setText(permissionsText());
    octalLabel->setBuddy(octalEdit_);
    grid->addWidget(octalLabel, 4, 0);
    grid->addWidget(octalEdit_, 4, 1, 1, 4);
    form->addRow(tr("Permissions:"), grid);
}

void RemoteFileDialog::addButtonRow(QFormLayout* form)
{
    auto* row = new QHBoxLayout;
    if (mode_ == CreateDirectoryMode)
        openAfterCreated_ = new QCheckBox(tr("&Open directory after created"), this);
    else if (mode_ == CreateFileMode)
        openAfterCreated_ = new QCheckBox(tr("&Open file after created"), this);
    if (openAfterCreated_)
        row->addWidget(openAfterCreated_);
    row->addStretch();
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons_->button(QDialogButtonBox::Ok);
    row->addWidget(buttons_);
    form->addRow(row);
}

PathEdit* RemoteFileDialog::makePathEdit(const QString& root)
{
    return new PathEdit(transfer_->isLocal(), root, this);
}

void RemoteFileDialog::setupNameEdit(QLineEdit* edit)
{
    edit->setMaxLength(255);
    // Possessive, so that a name holding "/" or NUL is refused outright rather
    // than left as intermediate input.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/\\x00]++")), edit));
    // The next change to the text takes down a tip left from a refused input.
    connect(edit, &QLineEdit::textChanged, this, [] { QToolTip::hideText(); });
    // Queued, so that the tip appears after the current input has been handled. A paste cut at the
    // maximum length both changes the text and is rejected, and the hiding above would otherwise
    // take the tip away at once.
    connect(edit, &QLineEdit::inputRejected, this, [edit] {
        const QRect text = lineEditTextRect(edit);
        QToolTip::showText(edit->mapToGlobal(QPoint(text.left(), edit->contentsRect().bottom())),
            tr("A name should be less than 255 characters and cannot contain any of the following "
               "characters: / NUL"),
            edit);
    }, Qt::QueuedConnection);
}

void RemoteFileDialog::connectSignals()
{
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (octalEdit_)
        connect(octalEdit_, &QLineEdit::textEdited, this, &RemoteFileDialog::onOctalEdited);
    // The casts bring the edits to one type for the list; a field the mode lacks stays null and is
    // skipped.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(directoryEdit_), static_cast<QLineEdit*>(fileEdit_),
             linkNameEdit_, static_cast<QLineEdit*>(targetEdit_)}) {
        if (edit)
            connect(edit, &QLineEdit::textEdited, this, &RemoteFileDialog::updateOkButton);
    }
}

QString RemoteFileDialog::directoryName() const { return remoteEditText(directoryEdit_); }
QString RemoteFileDialog::fileName() const { return remoteEditText(fileEdit_); }
QString RemoteFileDialog::linkName() const { return remoteEditText(linkNameEdit_); }
QString RemoteFileDialog::linkTarget() const { return remoteEditText(targetEdit_); }

bool RemoteFileDialog::openAfterCreated() const
{
    return openAfterCreated_ && openAfterCreated_->isChecked();
}

QString RemoteFileDialog::permissionsText() const
{
    // Pads with zeros to four octal digits: the bits 0755 give "0755", and 0 gives "0000".
    return QStringLiteral("%1").arg(permissions_, 4, 8, QLatin1Char('0'));
}

void RemoteFileDialog::onPermissionToggled(int box)
{
    auto* check = qobject_cast<QCheckBox*>(mapper_->mapping(box));
    const uint32_t bit = 1u << (11 - box);
    const uint32_t bits = check && check->isChecked() ? (permissions_ | bit) : (permissions_ & ~bit);
    // Stops the echo from onOctalEdited, which stores the new bits before it sets the boxes. Each
    // box that changes then finds its bit already in place, and the field is not rewritten under
    // the user's cursor.
    if (bits == permissions_)
        return;
    permissions_ = bits;
    if (octalEdit_)
        octalEdit_->setText(permissionsText());
}

void RemoteFileDialog::onOctalEdited()
{
    // text() would leave out the mask's blanks, which are zeros here, and read "0700" as "7";
    // displayText() keeps all four places.
    const QString text = octalEdit_->displayText();
    bool valid = true;
    const uint32_t bits = text.isEmpty() ? 0 : text.toUInt(&valid, 8);
    if (!valid)
        return;
    // Must come before the boxes are set, since onPermissionToggled compares against it.
    permissions_ = bits & 0xFFF;
    for (int i = 0; i < remoteFilePermissionBoxes; ++i) {
        if (auto* box = qobject_cast<QCheckBox*>(mapper_->mapping(i)))
            box->setChecked(permissions_ & (1u << (11 - i)));
    }
}

void RemoteFileDialog::updateOkButton()
{
    bool filled = true;
    // Covers each enabled line edit in the dialog, so a link needs both its name and its target.
    // Its cleared octal field is disabled and does not hold Ok back.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (edit->isEnabled() && edit->text().isEmpty())
            filled = false;
    }
    okButton_->setEnabled(filled);
}

void installRemoteFileDialog()
{
    // Starts from the forms already installed and replaces only this one, so the others are kept.
    FileViewForms::Forms forms = FileViewForms::forms();
    forms.remoteFile = [](QWidget* parent, SuperTransfer* transfer, const FileSystemItem& item,
                           FileViewForms::Mode mode, uint32_t* initialPermissions,
                           std::function<void(const FileViewForms::Answer&)> accepted) {
        // The cast carries the number over, so both Mode enums must list their modes in the same
        // order.
        auto* dialog = new RemoteFileDialog(RemoteFileDialog::Mode(mode), transfer, item, parent);
        // Handed out before the dialog opens, so the caller has the starting bits to compare with
        // the answer.
        if (initialPermissions)
            *initialPermissions = dialog->permissions();
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, accepted] {
            FileViewForms::Answer answer;
            // At most one of the two name fields exists in a given mode, so the one that is not
            // empty is the name.
            answer.name = dialog->directoryName().isEmpty() ? dialog->fileName() : dialog->directoryName();
            answer.permissions = dialog->permissions();
            answer.openAfterCreated = dialog->openAfterCreated();
            answer.linkName = dialog->linkName();
            answer.linkTarget = dialog->linkTarget();
            // One field serves as link target and target folder; both members get its text, and
            // the mode tells which one counts.
            answer.targetFolder = dialog->linkTarget();
            accepted(answer);
        });
        // Returns at once; the answer arrives later through the callback, which is not called on
        // Cancel.
        dialog->open();
    };
    FileViewForms::install(forms);
}
