#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class HtmlLabel;
class QProgressBar;

// Paints one row of the transfer list as a two-line entry: icon, item and
// summary, time left, target folder with action and date, and a progress
// bar. The row's widgets are templates, children of the view placed out of
// sight and rendered into each row; the view owns the delegate.
class TransferDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TransferDelegate(QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The texts of a row's map for the centre's state of its transfer.
    static QString summaryText(const QVariantMap& map, int state);
    static QString titleText(const QVariantMap& map, int state);
    static QString progressFormat(int state);

    HtmlLabel* infoLabel() const { return infoLabel_; }
    HtmlLabel* dateLabel() const { return dateLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

private:
    QIcon pauseIcon_;
    QWidget* container_ = nullptr;
    HtmlLabel* dateLabel_ = nullptr;
    HtmlLabel* iconLabel_ = nullptr;
    HtmlLabel* infoLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
