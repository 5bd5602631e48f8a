#pragma once

#include <QTreeView>

#include <memory>

class FilterEdit;
class QRegularExpression;
class QTimer;
class SortFilterProxyModel;
class TreeItemDelegate;
class TreeViewFilterModel;

// The tree behind every tree of the program. It shows its model through its
// own SortFilterProxyModel, or through a TreeViewFilterModel given to it in
// that proxy's place, and paints rows with a TreeItemDelegate. Bound to a
// FilterEdit, typing in the tree moves into the box, the filter hides
// non-matching rows and makes the best match current, and the arrow and
// Return keys pressed in the box steer the tree. A compact tree has no
// header and keeps its one column as wide as its contents.
class TreeView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine)

public:
    explicit TreeView(bool compact = false, QWidget* parent = nullptr);
    ~TreeView() override;

    void setProxyModel(SortFilterProxyModel* proxy);
    SortFilterProxyModel* proxyModel() const { return proxy_; }
    // Shows model, which filters and orders rows itself, in place of the
    // proxy; the item model becomes its source.
    void setFilterModel(TreeViewFilterModel* model);
    void setItemModel(QAbstractItemModel* model);
    QAbstractItemModel* itemModel() const;
    void setFilterEdit(FilterEdit* filterEdit);
    FilterEdit* filterEdit() const { return filterEdit_; }
    void setIconColumns(const QList<int>& columns);
    void scheduleColumnResize();
    TreeItemDelegate* itemDelegate() const { return delegate_; }
    bool isCompact() const { return compact_; }

    bool singleLine() const;
    void setSingleLine(bool singleLine);

    // When false, a plain press outside every item is swallowed.
    bool emptyAreaClicks = false;
    // A filter text this does not match as a whole is used as an empty one.
    void setFilterRegularExpression(QRegularExpression* expression);
    QRegularExpression* filterRegularExpression() const { return filterRegularExpression_.get(); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Takes a source-model index.
    void setRootIndex(const QModelIndex& sourceIndex) override;

signals:
    void modelChanged();
    void filterChanged(const QString& filter);

public slots:
    void onFilterChanged(const QString& text);
    void resizeColumnToContents(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    bool filterTextAccepted(const QString& text) const;
    void expandShownGroups(const QModelIndex& parent);

    const bool compact_;
    mutable QRect deferredBranchRect_;
    FilterEdit* filterEdit_ = nullptr;
    std::unique_ptr<QRegularExpression> filterRegularExpression_;
    TreeItemDelegate* delegate_ = nullptr;
    QTimer* resizeTimer_ = nullptr;
    SortFilterProxyModel* proxy_ = nullptr;
    TreeViewFilterModel* filterModel_ = nullptr;
};
