/*
 * Builds a path field whose completer looks in the folder being typed, and lets a dialog fill the
 * field. A text change reaches followDirectory, which roots the file system model at the folder
 * part of the text. The browse methods ask an installed handler, or else the Qt dialog, and write
 * the answer with setText, so a picked path moves the model as typing does. The handlers are
 * static and so shared by every field.
 */
#include "widgets/PathEdit.h"

#include "widgets/SideButton.h"

#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QRegularExpression>

namespace {
// Built on the first call, so installing a handler does not depend on the order of static
// initialisation. An empty function means the Qt dialog is used.
PathEdit::DialogHandler& openFileHandler()
{
    static PathEdit::DialogHandler handler;
    return handler;
}

PathEdit::DialogHandler& saveFileHandler()
{
    static PathEdit::DialogHandler handler;
    return handler;
}

PathEdit::DialogHandler& directoryHandler()
{
    static PathEdit::DialogHandler handler;
    return handler;
}
} // namespace

PathEdit::PathEdit(bool completion, const QString& rootPath, QWidget* parent)
    : LineEdit(parent)
{
    if (completion) {
        completer_ = new QCompleter(this);
        // The field owns the completer and the completer owns the model, so they are destroyed
        // together.
        model_ = new QFileSystemModel(completer_);
        model_->setRootPath(rootPath);
        completer_->setModel(model_);
        setCompleter(completer_);

        browseButton_ = new SideButton(this);
        browseButton_->setText(QStringLiteral("..."));
        browseButton_->setToolTip(tr("Browse"));
        addSeparator(true);
        addWidget(browseButton_, true);
        connect(browseButton_, &QAbstractButton::clicked, this, &PathEdit::browseButtonClicked);
    }
    // Connected without completion too; model_ is then null and followDirectory does nothing.
    connect(this, &QLineEdit::textChanged, this, &PathEdit::followDirectory);
}

QString PathEdit::directoryPart(const QString& text)
{
    // Matches the trailing run without a separator or colon: "/home/us" becomes "/home/", "/home/"
    // stays whole and "notes" becomes empty.
    static const QRegularExpression lastName(QStringLiteral("[^:/\\\\]+$"));
    return QString(text).remove(lastName);
}

void PathEdit::followDirectory(const QString& text)
{
    if (model_)
        model_->setRootPath(directoryPart(text));
}

void PathEdit::browseFile(QFileDialog::AcceptMode mode, const QString& path, const QString& filter)
{
    const QString caption = tr("Browse File");
    const QString start = path.isEmpty() ? text().trimmed() : path;
    QString chosen;
    if (mode == QFileDialog::AcceptSave) {
        chosen = saveFileHandler() ? saveFileHandler()(this, caption, start, filter)
                                   : QFileDialog::getSaveFileName(this, caption, start, filter);
    } else {
        chosen = openFileHandler() ? openFileHandler()(this, caption, start, filter)
                                   : QFileDialog::getOpenFileName(this, caption, start, filter);
    }
    if (!chosen.isEmpty())
        setText(QDir::toNativeSeparators(chosen));
}

void PathEdit::browseDirectory(const QString& path)
{
    const QString caption = tr("Browse Directory");
    const QString start = path.isEmpty() ? text().trimmed() : path;
    // The handler's filter argument is empty because a folder dialog has none.
    const QString chosen = directoryHandler()
        ? directoryHandler()(this, caption, start, QString())
        : QFileDialog::getExistingDirectory(this, caption, start,
                                            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!chosen.isEmpty())
        setText(QDir::toNativeSeparators(chosen));
}

void PathEdit::setOpenFileHandler(DialogHandler handler)
{
    openFileHandler() = std::move(handler);
}

void PathEdit::setSaveFileHandler(DialogHandler handler)
{
    saveFileHandler() = std::move(handler);
}

void PathEdit::setDirectoryHandler(DialogHandler handler)
{
    directoryHandler() = std::move(handler);
}
