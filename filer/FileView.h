#pragma once

#include "transfer/FileSystemItem.h"

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

class FileSystemSortFilterProxyModel;
class FileTree;
class FilterEdit;
class HtmlLabel;
class PathCompletionModel;
class QCompleter;
class QItemSelection;
class QItemSelectionModel;
class QStackedLayout;
class RemoteFileSystemModel;
class SuperTransfer;

// The file browser: one folder of one transfer back end (the local disk or
// an SFTP session) as a sortable, filterable list with a status line. It
// never touches files itself: every action becomes a queued request to the
// back end, which lists into the model the view shows. Folder navigation is
// in FileViewNavigation.cpp, file operations in FileViewOperations.cpp.
// GUI thread only; the back end is held by a guarded pointer, and every
// operation does nothing once it is gone.
class FileView : public QWidget {
    Q_OBJECT

public:
    explicit FileView(SuperTransfer* transfer, QWidget* parent = nullptr);
    ~FileView() override;

    void setTransfer(SuperTransfer* transfer);
    SuperTransfer* transfer() const;
    FileTree* tree() const { return tree_; }
    HtmlLabel* statusLabel() const { return statusLabel_; }

    QString currentPath() const;
    QStringList selectedNames() const;
    QStringList selectedPaths() const;
    bool hasSelection() const;
    bool isLocal() const;
    QModelIndex indexAtGlobal(const QPoint& globalPos) const;
    void setSortIndicator(int column, Qt::SortOrder order);
    // How many rows the selection totals of the status line have read so far.
    int64_t selectionRowsRead() const { return selectionRowsRead_; }
    bool highSpeedMode() const { return highSpeed_; }
    void setHighSpeedMode(bool enable);
    void setHiddenItemsVisible(bool visible);
    void refresh();

    // ---- navigation (FileViewNavigation.cpp)
    void cd(const QString& path, bool record);
    void cdUp();
    QStringList recentPaths() const;
    bool canGoBackward() const;
    bool canGoForward() const;
    void goBackward();
    void goForward();
    void setFilterEdit(FilterEdit* edit);
    void updatePathEdit();

    // ---- operations (FileViewOperations.cpp)
    void openIndex(const QModelIndex& index, bool useDefaultEditor);
    void open();
    void openWithDefaultEditor();
    static bool hasDefaultEditor();
    static bool setDefaultEditor();
    void rename();
    void mkDir();
    void mkFile();
    void mkLink();
    void property();
    void moveTo();
    void transferSelectionTo(const QString& destination);
    void checkSubfolders(QStringList& paths, const QString& destination);
    // Whether a download into the folder may go on: asks first when it
    // would write over downloads left partial there.
    bool confirmOverPartials(const QStringList& paths, const QString& destination);
    void remove();
    void upload(const QStringList& localPaths);

signals:
    void sortIndicatorChanged(int index, Qt::SortOrder order);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    void bindModel();
    void adjustColumns();
    void onModelReset();
    void updateListTotals();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void addSelectionRows(const QItemSelection& ranges, int sign);
    void recountSelection();
    void updateStatus();
    FileSystemItem itemAt(const QModelIndex& proxyIndex) const;
    void recordRootPath(const QString& path);
    void onPathEntered();
    void onPathEditFocusChanged(bool got);
    void onAboutToRename(const QString& oldName, const QString& newName);
    void openPropertyForm(const FileSystemItem& item, const QString& path);

    QPointer<FilterEdit> pathEdit_;
    HtmlLabel* statusLabel_ = nullptr;
    int presentationMode_ = 0;
    FileTree* tree_ = nullptr;
    FileSystemSortFilterProxyModel* proxy_ = nullptr;
    std::shared_ptr<RemoteFileSystemModel> source_;
    QItemSelectionModel* selection_ = nullptr;
    // Columns the user resized by hand since the model was bound: listings
    // leave their widths alone. adjusting_ tells the view's own resizing.
    QSet<int> userSizedColumns_;
    bool adjusting_ = false;
    bool headerPressed_ = false; // a button is down on the tree's header
    int sortColumn_ = 7;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool highSpeed_ = false;
    QStackedLayout* pages_ = nullptr;
    QPointer<SuperTransfer> transfer_;
    QPointer<QCompleter> completer_;
    QPointer<PathCompletionModel> completionModel_;
    // Totals of the whole listing, worked out once per listing: a change of
    // selection only walks the selected rows.
    int listRows_ = 0;
    int64_t listBytes_ = 0;
    bool listHasFiles_ = false;
    // Totals of the selection, moved by each change's selected and deselected
    // ranges; counted afresh only when rows change under the selection.
    int selectedRows_ = 0;
    int selectedFiles_ = 0;
    int64_t selectedBytes_ = 0;
    int64_t selectionRowsRead_ = 0;
    std::vector<QMetaObject::Connection> rowConnections_;
};
