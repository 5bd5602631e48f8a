/*
 * Completes from a file system model that is a child of the completer, so both go with the edit; a
 * null edit is ignored.
 */
#include "dialogs/session/PathCompleter.h"

#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>

void attachPathCompleter(QLineEdit* edit)
{
    if (!edit)
        return;
    auto* completer = new QCompleter(edit);
    auto* model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    completer->setModel(model);
    edit->setCompleter(completer);
}
