/*
 * Sets up a single-selection list drawn by HtmlDelegate and works out its preferred size from its
 * rows. sizeHint takes the width from sizeHintForColumn, which goes through all rows, measures
 * their full texts in bold and adds what the delegate needs around a text. The height comes from
 * the first row's hint, multiplied by a limited row count.
 */
#include "widgets/HtmlList.h"

#include "widgets/HtmlAbstractModel.h"
#include "widgets/HtmlDelegate.h"

#include <QFontMetricsF>

#include <algorithm>

HtmlList::HtmlList(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view may take one row's size for all of them, so rows are expected to be equally high.
    setUniformItemSizes(true);
    setItemDelegate(new HtmlDelegate(this));
}

// A refused model, null included, leaves the current one in place.
void HtmlList::setModel(QAbstractItemModel* model)
{
    // Only the rich-text list models: this layer cannot name the text views'
    // model class, so it asks for the contract that class implements.
    if (qobject_cast<QAbstractListModel*>(model) && dynamic_cast<HtmlAbstractModel*>(model))
        QListView::setModel(model);
}

int HtmlList::sizeHintForColumn(int column) const
{
    QAbstractItemModel* m = model();
    if (column < 0 || !m || column >= m->columnCount(rootIndex()))
        return QAbstractScrollArea::sizeHint().width();
    // A style sheet's font is applied on polishing, so this has to come before font() is read.
    ensurePolished();
    // Bold like the text in HtmlDelegate::sizeHint, so that subtracting a text width from that
    // hint compares like with like.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    const double gap = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    const auto* htmlModel = dynamic_cast<const HtmlAbstractModel*>(m);

    double widest = 0;
    int widestWidget = 0;
    double firstExtra = 0;
    double iconExtra = 0;
    bool iconSeen = false;
    const int rows = m->rowCount(rootIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m->index(row, column, rootIndex());
        if (QWidget* widget = indexWidget(index))
            widestWidget = std::max(widestWidget, widget->sizeHint().width());
        const QString text = htmlModel ? htmlModel->fullText(index) : index.data().toString();
        double w = 0;
        // A row that cannot be wider than the widest so far is not measured.
        if (text.size() * metrics.maxWidth() > widest) {
            w = metrics.horizontalAdvance(text);
            widest = std::max(widest, w);
        }
        // What the delegate adds around a text, taken from the first row: a hint of 130 for a text
        // of 110 leaves 20.
        if (row == 0 && firstExtra == 0)
            firstExtra = sizeHintForIndex(index).width() - w;
        if (!iconSeen && index.data(Qt::DecorationRole).isValid()) {
            iconSeen = true;
            iconExtra = sizeHintForIndex(index).width() - w;
        }
    }
    const double result = std::max(firstExtra, iconExtra) + gap + widest;
    // A widget set on a row wins when it is wider than the texts, and gets no gap added.
    if (widestWidget > result)
        return widestWidget;
    return static_cast<int>(result);
}

QSize HtmlList::sizeHint() const
{
    QSize size = QAbstractScrollArea::sizeHint();
    if (QAbstractItemModel* m = model()) {
        size.setWidth(sizeHintForColumn(0));
        const int n = std::clamp(m->rowCount(rootIndex()), 1, 8);
        // The bottom margin is counted once per row: a row hint of 20 and a margin of 1 give 63
        // for three rows and 168 for eight or more.
        size.setHeight((sizeHintForRow(0) + contentsMargins().bottom()) * n);
    }
    return size;
}

void HtmlList::hideFocus()
{
    // Does nothing when the list has been given another kind of delegate.
    if (auto* delegate = qobject_cast<HtmlDelegate*>(itemDelegate()))
        delegate->hideFocus();
}
