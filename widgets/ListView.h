#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPointer>

#include <memory>

class ListItemDelegate;
class QRegularExpression;
class QTimer;
class SortFilterProxyModel;

// The program's pick list, usually driven from a line edit: typing filters
// and ranks the rows, the arrow keys move through them without leaving the
// edit, Return activates the current row and Alt+1 to Alt+9 one of the first
// rows. In proxy mode the list puts its own SortFilterProxyModel between
// itself and the caller's model; without it the model is shown unchanged and
// the typed text is only highlighted. GUI thread only.
class ListView : public QListView {
    Q_OBJECT
    Q_PROPERTY(bool singleLine READ singleLine WRITE setSingleLine)

public:
    explicit ListView(QWidget* parent = nullptr, bool proxyMode = true);
    ~ListView() override;

    // Replaces the model; with deleteOld the previous model is deleted later.
    void setItemModel(QAbstractItemModel* model, bool deleteOld);
    // Binds the edit the filter is typed into (null unbinds); with delay the
    // filter runs once typing pauses for 300 ms.
    void setFilterEdit(QLineEdit* edit, bool delay);
    QLineEdit* filterEdit() const { return filterEdit_; }
    QString filterString() const;
    void refreshFilter(bool clear);
    bool setFilterPrefix(const QString& prefix);
    QString filterPrefix() const { return filterPrefix_; }
    // Takes ownership. A typed text that this does not match as a whole is
    // not used as a filter.
    void setValidator(QRegularExpression* validator);

    void setVisibleRows(int rows);
    int visibleRows() const { return visibleRows_; }
    void setAltShortcuts(bool on);
    bool altShortcuts() const { return altShortcuts_; }
    void setRankResults(bool on) { rankResults_ = on; }
    void setFilterFromEdit(bool on) { filterFromEdit_ = on; }
    void setMatchMode();

    void setIconPosition(int position);
    void setSubtitlePosition(int position);
    void setShowArrow(bool show);
    void setShowCategory(bool show);
    void setShowIcon(bool show);
    void setShowSubtitle(bool show);
    void setShowTip(bool show);
    bool singleLine() const;
    void setSingleLine(bool singleLine);

    void selectNext();
    void selectPrevious();

    SortFilterProxyModel* proxy() const { return proxy_; }
    ListItemDelegate* itemDelegate() const { return delegate_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setRootIndex(const QModelIndex& index) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void updateFilterString();

signals:
    void modelChanged();
    void filterFinished(int rowCount);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void adjustParent();

    bool altShortcuts_ = false;
    const bool proxyMode_;
    bool rankResults_ = true;
    bool filterFromEdit_ = true;
    QPointer<QLineEdit> filterEdit_;
    QString filterPrefix_;
    QPointer<QTimer> delayTimer_;
    std::unique_ptr<QRegularExpression> validator_;
    ListItemDelegate* delegate_ = nullptr;
    int visibleRows_ = 9;
    SortFilterProxyModel* proxy_ = nullptr;
};
