#pragma once

#include <QStyledItemDelegate>

class QTextDocument;

// Paints a list row's text as rich text in one shared document over the
// style's item background: bold when selected, with the model's secondary
// text (HtmlAbstractModel) greyed at the right end of the row. The row texts
// are the model's own markup (completion and history lists build them).
class HtmlDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit HtmlDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void hideFocus() { showFocus_ = false; }
    bool showFocus() const { return showFocus_; }
    QTextDocument* document() const { return document_; }

private:
    bool showFocus_ = true;
    QTextDocument* document_ = nullptr;
    // Reaches the content's left edge when the parent is no scroll area.
    int fallbackShift_ = 0;
};
