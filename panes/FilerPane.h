#pragma once

#include "kit/KitPane.h"
#include "panes/FileBrowser.h"

#include <QPointer>

class KitWindow;
class QLabel;
class QStackedWidget;
class TerminalTransfer;
class TerminalWidget;

// The file manager docked beside a kit window's views: the file system of
// the session behind the current terminal tab (remote over SFTP, local for
// shells and serial lines), or of the shell pane's terminal while there is
// no tab, one browser per transfer kept in a stack so each tab keeps its
// folder. It follows the current view and sends its requests
// to the browser or, queued, to the browser's transfer. Names and paths
// typed into a terminal are quoted for a POSIX shell, and names that cannot
// be typed safely are refused. Keeps nothing across runs. GUI thread only.
class FilerPane : public KitPane {
    Q_OBJECT
    Q_PROPERTY(bool highSpeedMode READ highSpeedMode WRITE enableHighSpeedMode)
    Q_PROPERTY(bool localSystemMode READ localSystemMode)

public:
    explicit FilerPane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::LeftDockArea; }
    QList<QWidget*> focusChain() const override;
    bool wantsContextMenu(QContextMenuEvent*) const override { return true; }
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE bool canGoBackward() const;
    Q_INVOKABLE bool canGoForward() const;
    Q_INVOKABLE void cd(const QString& dirPath, bool addRecent);
    Q_INVOKABLE void cd(const QString& dirPath) { cd(dirPath, true); }
    Q_INVOKABLE void cdUp();
    Q_INVOKABLE QString copyNames();
    Q_INVOKABLE void copyNamesToTerminal();
    Q_INVOKABLE QString copyPaths();
    Q_INVOKABLE void copyPathsToTerminal();
    Q_INVOKABLE void download();
    Q_INVOKABLE void enableHighSpeedMode(bool enable);
    Q_INVOKABLE void goBackward();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void gotoAddressBar();
    Q_INVOKABLE bool hasSelection() const;
    Q_INVOKABLE bool highSpeedMode() const;
    Q_INVOKABLE bool localSystemMode() const;
    Q_INVOKABLE void mkDir();
    Q_INVOKABLE void mkFile();
    Q_INVOKABLE void mkLink();
    Q_INVOKABLE void moveTo();
    Q_INVOKABLE void open();
    Q_INVOKABLE void openWithDefaultEditor();
    Q_INVOKABLE void property();
    using QObject::property;
    Q_INVOKABLE QStringList recentPaths() const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void rename();
    Q_INVOKABLE QString rootPath() const;
    Q_INVOKABLE void setDefaultEditor();
    Q_INVOKABLE void setHiddenItemsVisible(bool visible);
    Q_INVOKABLE void upload();

    FileBrowser* fileView() const { return fileView_; }
    void setTransfer(QObject* transfer);
    void followCurrentView();
    // The entries as one line for a POSIX shell, each in single quotes;
    // empty when any holds a control character or a line break.
    static QString shellWords(const QStringList& entries);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeToTerminal(const QStringList& entries);
    void finishDownload(const QStringList& chosen);
    void finishUpload(const QStringList& chosen);
    void onOptionChanged(const QByteArray& name, const QVariant& value);

    // The shell pane's terminal in front, null when there is none.
    TerminalWidget* shellTerminal();

    QPointer<KitWindow> window_;
    QPointer<QWidget> followedView_;
    // The transfer of the shell pane's terminal, shown while the window has
    // no tab: at first start a shell is docked before any tab is opened.
    TerminalTransfer* shellTransfer_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPointer<FileBrowser> fileView_;
    QByteArray dialogGeometry_;
    int sortColumn_ = 7;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
