#pragma once

#include "widgets/LineEdit.h"

#include <QFileDialog>

#include <functional>

class QCompleter;
class QFileSystemModel;
class SideButton;

// A field for a file or folder path: with completion asked for, it completes
// from the file system in the folder being typed and carries a browse button.
class PathEdit : public LineEdit {
    Q_OBJECT

public:
    PathEdit(bool completion, const QString& rootPath, QWidget* parent = nullptr);

    // Open or save dialog starting at `path` (else the field's text); a chosen
    // path replaces the text, a cancelled dialog leaves it.
    void browseFile(QFileDialog::AcceptMode mode, const QString& path, const QString& filter);
    void browseDirectory(const QString& path);

    QFileSystemModel* fileSystemModel() const { return model_; }
    SideButton* browseButton() const { return browseButton_; }

    // The folder part of a typed path: everything up to the last separator or
    // colon; empty when there is none.
    static QString directoryPart(const QString& text);

    // Stand-ins for the modal dialogs, so that headless runs never block.
    // Arguments: parent, caption, start, filter; the result is the chosen path.
    using DialogHandler = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    static void setOpenFileHandler(DialogHandler handler);
    static void setSaveFileHandler(DialogHandler handler);
    static void setDirectoryHandler(DialogHandler handler);

signals:
    void browseButtonClicked();

private:
    void followDirectory(const QString& text);

    QCompleter* completer_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    SideButton* browseButton_ = nullptr;
};
