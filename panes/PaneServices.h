#pragma once

#include <QString>

#include <functional>

class FileBrowser;
class QAbstractItemDelegate;
class QWidget;

// The dialogs that side panes open but that live in layers above them (the
// session settings, the session group, the quick commands), installed by the
// composition root. Each dialog is window-modal without an event loop of its
// own and reports once how it ended. Without an installed dialog nothing
// opens and nothing is reported. GUI thread only.
namespace PaneServices {

struct Services {
    // The settings of the stored session of that uuid, opened at the category
    // when one is named; accepted means the dialog stored the edited session.
    std::function<void(QWidget* parent, const QString& uuid, const QString& category,
                       std::function<void(bool accepted)> finished)>
        sessionSettings;
    // The "Session Group" dialog opened on a group path; the path chosen.
    std::function<void(QWidget* parent, const QString& path,
                       std::function<void(bool accepted, const QString& path)> finished)>
        sessionGroup;
    // The quick commands dialog, with the command of that uuid selected, or
    // else with its group box on the group; accepted means the dialog stored
    // the commands, and the group is its group box's text then.
    std::function<void(QWidget* parent, const QString& uuid, const QString& group,
                       std::function<void(bool accepted, const QString& group)> finished)>
        quickCommands;
    // A new file browser for the filer pane, child of the parent.
    std::function<FileBrowser*(QWidget* parent)> fileBrowser;
    // The painter of a transfer row (column 0 of the centre's model).
    std::function<QAbstractItemDelegate*(QWidget* parent)> transferDelegate;
};

void install(const Services& services);
const Services& services();

} // namespace PaneServices
