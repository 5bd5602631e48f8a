/*
 * Extends a file dialog with the options of a modem transfer and turns the answers into command
 * arguments. Protocol and direction choose the file mode in the constructor and then the controls
 * in createWidgets(); arguments(), useAsDefault() and openFolder() test each control's pointer,
 * since a given transfer has only some of them. installModemFileDialog() registers the function
 * that opens the dialog for a request and passes the outcome to the requester's callback when it
 * closes.
 */
#include "dialogs/ModemFileDialog.h"

#include "app/WidgetUtils.h"
#include "terminal/view/ModemLauncher.h"
#include "terminal/view/TerminalServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// An upload can send several existing files. An XMODEM download needs a file name from the user,
// because that protocol transmits none; the other protocols bring names along, so a folder is
// enough.
QFileDialog::FileMode modemFileMode(Tovik::ModemType protocol, Tovik::TransmitType direction)
{
    if (direction == Tovik::Upload)
        return QFileDialog::ExistingFiles;
    return protocol == Tovik::XModem ? QFileDialog::AnyFile : QFileDialog::Directory;
}

const char modemDefaultPadding[] = "1A";

} // namespace

ModemFileDialog::ModemFileDialog(Tovik::ModemType protocol, Tovik::TransmitType direction, QWidget* parent)
    : FileDialog(modemFileMode(protocol, direction), parent)
    , protocol_(protocol)
    , direction_(direction)
{
    if (fileMode() == QFileDialog::Directory)
        setOption(QFileDialog::ShowDirsOnly, true);
    createWidgets();
}

void ModemFileDialog::createWidgets()
{
    // The controls are added to the dialog's own grid. When layout() is not a grid, as with a
    // native dialog that builds no widgets, none are added.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid)
        return;
    // Leaves one row free below the existing ones: with 4 rows, numbered 0 to 3, the first control
    // lands in row 5. The lambdas share row by reference and advance it.
    int row = grid->rowCount() + 1;
    auto addLabelled = [&](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    // box is a reference to the member pointer, so the call also stores the new check box in the
    // class.
    auto addCheck = [&](QCheckBox*& box, const QString& text, bool checked) {
        box = new QCheckBox(text, this);
        box->setChecked(checked);
        grid->addWidget(box, row, 0, 1, 2);
        ++row;
    };
    // Each entry carries its command option as item data, which arguments() reads, so translated
    // texts and their order can change freely. Skip carries an empty string and adds no option.
    auto addExistsPolicy = [&](bool zmodemSending) {
        existsPolicy_ = new QComboBox(this);
        existsPolicy_->addItem(tr("Overwrite"), QStringLiteral("-y"));
        existsPolicy_->addItem(tr("Overwrite when source file newer"), QStringLiteral("-n"));
        existsPolicy_->addItem(tr("Overwrite when source file newer or longer"), QStringLiteral("-N"));
        if (zmodemSending)
            existsPolicy_->addItem(tr("Append"), QStringLiteral("-+"));
        existsPolicy_->addItem(tr("Rename"), QStringLiteral("-E"));
        if (zmodemSending)
            existsPolicy_->addItem(tr("Resume"), QStringLiteral("-r"));
        existsPolicy_->addItem(tr("Skip"), QString());
        existsPolicy_->setCurrentIndex(0);
        addLabelled(tr("When destination file &exists:"), existsPolicy_);
    };

    if (direction_ == Tovik::Upload) {
        if (protocol_ == Tovik::XModem) {
            padding_ = new QLineEdit(this);
            // The mask takes two hex digits and turns letters to upper case, so a typed "1a"
            // becomes "1A" and still equals the default in arguments().
            padding_->setInputMask(QStringLiteral(">HH;_"));
            padding_->setText(QLatin1String(modemDefaultPadding));
            addLabelled(tr("&Packet padding char:"), padding_);
        } else if (protocol_ == Tovik::ZModem) {
            addExistsPolicy(true);
        }
        // Uploads end here: the default and open directory boxes belong to downloads.
        return;
    }
    switch (protocol_) {
    case Tovik::XModem:
        addCheck(trim_, tr("&Automatically trim the padding"), true);
        break;
    case Tovik::YModem:
        addExistsPolicy(false);
        addCheck(default_, tr("&Use this as the default and do not ask again"), false);
        break;
    case Tovik::ZModem:
        addCheck(default_, tr("&Use this as the default and do not ask again"), false);
        break;
    }
    addCheck(openFolder_, tr("&Open directory after download"), true);
}

QStringList ModemFileDialog::arguments() const
{
    QStringList options;
    const QString protocol = ModemLauncher::protocolOption(protocol_);
    if (!protocol.isEmpty())
        options.append(protocol);
    if (direction_ == Tovik::Upload) {
        // The default padding is left out: "1A" adds nothing, while "00" adds "--padding 00".
        if (padding_ && padding_->text() != QLatin1String(modemDefaultPadding))
            options.append(QStringLiteral("--padding %1").arg(padding_->text()));
    } else if (trim_ && trim_->isChecked()) {
        options.append(QStringLiteral("--trimPadding"));
    }
    if (existsPolicy_) {
        const QString policy = existsPolicy_->currentData().toString();
        if (!policy.isEmpty())
            options.append(policy);
    }
    return options;
}

bool ModemFileDialog::useAsDefault() const
{
    return default_ && default_->isChecked();
}

bool ModemFileDialog::openFolder() const
{
    return openFolder_ && openFolder_->isChecked();
}

void installModemFileDialog()
{
    TerminalServices::setModemFileAsker([](QWidget* parent, const TerminalServices::ModemFileRequest& request,
                                            std::function<void(TerminalServices::ModemFileChoice)> done) -> QWidget* {
        auto* dialog = new ModemFileDialog(request.type, request.direction, parent);
        dialog->setWindowTitle(request.title);
        if (!request.startFolder.isEmpty())
            dialog->setDirectory(request.startFolder);
        setMinimumSizeByScreen(dialog, 0.5, 0.55);
        // finished comes for acceptance and cancelling alike, so done is called in both cases and
        // the callback has to look at accepted before using the rest.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
            TerminalServices::ModemFileChoice choice;
            choice.accepted = result == QDialog::Accepted;
            choice.files = dialog->selectedFiles();
            // This is the folder being shown; in Directory mode a selection replaces it, so with
            // /data shown and /data/in picked the result is /data/in.
            choice.folder = dialog->directory().absolutePath();
            // A folder picked in the list is the one to receive into, not the
            // folder shown around it.
            if (dialog->fileMode() == QFileDialog::Directory && !choice.files.isEmpty())
                choice.folder = choice.files.constFirst();
            choice.arguments = dialog->arguments();
            choice.useAsDefault = dialog->useAsDefault();
            choice.openFolder = dialog->openFolder();
            done(choice);
        });
        // open() returns at once, so the caller gets the dialog pointer before any choice is made.
        dialog->open();
        return dialog;
    });
}
