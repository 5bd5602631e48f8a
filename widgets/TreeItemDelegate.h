#pragma once

#include "widgets/EditDelegate.h"

#include <QList>
#include <QPixmap>

#include <memory>

class FuzzyMatcher;
class HtmlLabel;
class QHBoxLayout;
class TreeView;

// Paints the rows of a TreeView: the style draws only the row panel, then a
// hidden row widget (icon label and plain-text title label that highlights
// the filter's matched characters) is filled and rendered on top. One per
// view, with the view as parent; the labels live under the view.
class TreeItemDelegate : public EditDelegate {
    Q_OBJECT

public:
    explicit TreeItemDelegate(TreeView* view);
    ~TreeItemDelegate() override;

    void setFilterText(const QString& text);
    FuzzyMatcher* matcher() const { return matcher_.get(); }
    void setSingleLine(bool singleLine);
    bool singleLine() const { return singleLine_; }
    void setIconColumns(const QList<int>& columns);
    QList<int> iconColumns() const { return iconColumns_; }
    void relayout();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    HtmlLabel* iconLabel() const { return iconLabel_; }
    HtmlLabel* titleLabel() const { return titleLabel_; }
    QWidget* rowWidget() const { return itemContainer_; }

private:
    void fillTitle(const QString& text, Qt::TextElideMode mode) const;

    HtmlLabel* iconLabel_ = nullptr;
    HtmlLabel* titleLabel_ = nullptr;
    QWidget* itemContainer_ = nullptr;
    mutable QPixmap placeholderPixmap_;
    QHBoxLayout* rowLayout_ = nullptr;
    bool singleLine_ = true;
    QList<int> iconColumns_;
    std::unique_ptr<FuzzyMatcher> matcher_;
};
