#pragma once

#include <QCache>
#include <QHash>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QTextLayout>

class TreeView;

// Paints the rows of the session tree as the tree's own delegate places
// them (the style's row panel, the icon, then the title with the filter's
// matched characters in bold on a mark: the highlight colour in the selected
// row, a pale tint of it in the others), but without a row
// widget and rich text: each title is laid out once per text, filter and
// font and kept, so a key typed into the filter lays out only the rows in
// view, and painting them again lays out nothing. The filter is the one the
// tree hands its own delegate. One per tree, with the tree as parent. GUI
// thread only.
class SessionTreeDelegate : public QStyledItemDelegate {
public:
    explicit SessionTreeDelegate(TreeView* tree);
    ~SessionTreeDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The colour under the filter's matched characters in a row painted with
    // the option: the selection colour would make a row whose title matches
    // whole look selected beside the selected one.
    static QColor markColor(const QStyleOptionViewItem& option);

private:
    // The title in the row's font, its matched characters marked.
    const QTextLayout& title(const QString& text, const QStyleOptionViewItem& option) const;
    // The room above, below and after a row's contents.
    int spacing() const;
    static QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& option);

    TreeView* tree_;
    // A few screens of rows for a few filters.
    mutable QCache<QString, QTextLayout> titles_{2048};
    // The style's row height by font and icon height.
    mutable QHash<QString, int> rowHeights_;
};
