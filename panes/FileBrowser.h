#pragma once

#include <QStringList>
#include <QWidget>

class FilterEdit;

// What the filer pane needs of the file browser view of one transfer (the
// list of a folder of the session's file system, made by the file-browser
// layer through PaneServices). The transfer is a QObject that is a
// FileTransferAccess; the browser posts its own requests to it. GUI thread
// only.
class FileBrowser : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual QObject* transfer() const = 0;
    virtual void setTransfer(QObject* transfer) = 0;
    // The path and filter box; null unbinds and clears the old one.
    virtual void setFilterEdit(FilterEdit* edit) = 0;
    virtual void cd(const QString& path, bool addRecent) = 0;
    virtual QString currentPath() const = 0;
    virtual QStringList selectedNames() const = 0;
    virtual QStringList selectedPaths() const = 0;
    virtual QStringList recentPaths() const = 0;
    // Back and forward through the folders visited. The enabled states are
    // asked several times a second: they must not touch the file system.
    virtual bool canGoBackward() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBackward() = 0;
    virtual void goForward() = 0;
    virtual bool hasSelection() const = 0;
    virtual bool highSpeed() const = 0;
    // Sends the high-speed request (6) when the flag changes, and keeps it.
    virtual void setHighSpeed(bool on) = 0;
    // The last selected entry: a folder entered, a link followed, a file opened.
    virtual void openSelected(bool useDefaultEditor) = 0;
    virtual void openWithDefaultEditor() = 0;
    virtual void setDefaultEditor() = 0;
    virtual void requestHiddenItemsVisible(bool visible) = 0;
    virtual void removeSelection() = 0;
    virtual void moveSelection() = 0;
    virtual void showProperties() = 0;
    // 9 directory, 10 file, 11 link: asks for the name, then posts it.
    virtual void createEntry(int code) = 0;
    virtual void renameCurrent() = 0;
    virtual void transferSelectionTo(const QString& folder) = 0;
    virtual void removeNestedSources(QStringList& sources, const QString& destination) = 0;
    virtual void setSortIndicator(int column, Qt::SortOrder order) = 0;

Q_SIGNALS:
    void sortIndicatorChanged(int column, Qt::SortOrder order);
};
