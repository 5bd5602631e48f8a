/*
 * Sets up Qt's own file dialog so that, in Directory mode, files and folders can be picked
 * together. To do so it finds the accept button and the file views among the dialog's child
 * widgets and rewires them. In the other modes only the replaced accept() makes a difference.
 */
#include "widgets/FileDialog.h"

#include <QEvent>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

FileDialog::FileDialog(QFileDialog::FileMode mode, QWidget* parent)
    : QFileDialog(parent, QString(), QString(), QString())
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before the searches below: a native dialog has no Qt buttons or views to find.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(mode);
    if (mode != QFileDialog::Directory)
        return;

    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    QPushButton* acceptButton = nullptr;
    for (QPushButton* button : buttons) {
        // The button is known only by its label, with "open" preferred over "choose". If neither
        // word occurs, the button keeps QFileDialog's behaviour.
        if (button->text().toLower().contains(QLatin1String("open"))) {
            acceptButton = button;
            break;
        }
    }
    if (!acceptButton) {
        for (QPushButton* button : buttons) {
            if (button->text().toLower().contains(QLatin1String("choose"))) {
                acceptButton = button;
                break;
            }
        }
    }
    if (acceptButton) {
        // QFileDialog would refuse a selection of files in Directory mode;
        // the button goes straight to our accept instead.
        acceptButton->installEventFilter(this);
        // Without this a click would also run QFileDialog's own handler.
        disconnect(acceptButton, &QPushButton::clicked, nullptr, nullptr);
        connect(acceptButton, &QPushButton::clicked, this, &FileDialog::accept);
    }
    // The first list found may be the side bar of places; the file views
    // carry their own names.
    QListView* list = findChild<QListView*>(QStringLiteral("listView"));
    if (!list)
        list = findChild<QListView*>();
    QTreeView* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        tree = findChild<QTreeView*>();
    if (list)
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (tree)
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void FileDialog::accept()
{
    // Goes past QFileDialog::accept, so nobody has checked that the paths exist or asked about
    // overwriting; that is left to the caller.
    QDialog::accept();
}

bool FileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            // Enabling the button sends another EnabledChange, which finds it enabled and ends the
            // recursion.
            if (!button->isEnabled())
                button->setEnabled(true);
        }
    }
    return QDialog::eventFilter(watched, event);
}
