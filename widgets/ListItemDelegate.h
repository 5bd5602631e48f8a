#pragma once

#include "widgets/EditDelegate.h"

#include <QCache>
#include <QIcon>
#include <QPixmap>

#include <memory>

class FuzzyMatcher;
class HtmlLabel;
class QHBoxLayout;
class QLayoutItem;
class QSpacerItem;

// Paints pick-list rows: a title with the filter's matched characters
// highlighted, and optionally a subtitle, category tag, icon, tip and arrow.
// It fills one hidden row widget made of HtmlLabels for the row being painted
// and renders it, so the style sheet styles rows like any other widgets (by
// the labels' object names and the "category" property). All labels show
// plain text. The parent must be the view: the row widget lives under it.
class ListItemDelegate : public EditDelegate {
    Q_OBJECT

public:
    enum Position { Near = 1, Far = 2 };

    explicit ListItemDelegate(QWidget* view);
    ~ListItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The style's row panel (background, selection, hover) of a row whose
    // option is filled, without its text, icon or focus frame: delegates that
    // draw a row's contents themselves start with it.
    static void drawRowPanel(QPainter* painter, QStyleOptionViewItem option);

    void setFilterText(const QString& text);
    void setMatchMode();
    FuzzyMatcher* matcher() const { return matcher_.get(); }

    void setSingleLine(bool singleLine);
    bool singleLine() const { return singleLine_; }
    // 1: the icon left of the title; 2: at the right end. Others are ignored.
    void setIconPosition(int position);
    int iconPosition() const { return iconPosition_; }
    // 1: right after the title; 2: pushed to the right end (single line only).
    void setSubtitlePosition(int position);
    int subtitlePosition() const { return subtitlePosition_; }

    void setShowArrow(bool show) { showArrow_ = show; }
    void setShowCategory(bool show) { showCategory_ = show; }
    void setShowIcon(bool show) { showIcon_ = show; }
    void setShowSubtitle(bool show) { showSubtitle_ = show; }
    void setShowTip(bool show) { showTip_ = show; }
    bool showArrow() const { return showArrow_; }
    bool showCategory() const { return showCategory_; }
    bool showIcon() const { return showIcon_; }
    bool showSubtitle() const { return showSubtitle_; }
    bool showTip() const { return showTip_; }

    // The row widget, holding the contents of the row laid out last.
    QWidget* rowWidget() const { return container_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a row shows, as read from its index.
    struct RowContent {
        QString title;
        QString subtitle;
        QString tip;
        QString category;
        QIcon icon;
        int iconSize = -1;
        Qt::Alignment decorationAlignment;
        Qt::Alignment displayAlignment;
        bool arrow = false;
    };

    void relayout();
    RowContent readRow(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Puts the row's texts, icon and marks into the row widget's labels.
    void fillRow(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void fillRow(const RowContent& row) const;
    // Gives the row widget the text colour of the row's state.
    void inkRow(const QStyleOptionViewItem& option) const;
    // Everything a painted row's pixels depend on.
    QString renderKey(const RowContent& row, const QStyleOptionViewItem& option, qreal ratio) const;

    std::unique_ptr<FuzzyMatcher> matcher_;
    HtmlLabel* titleLabel_ = nullptr;
    HtmlLabel* subtitleLabel_ = nullptr;
    HtmlLabel* iconLabel_ = nullptr;
    HtmlLabel* tipLabel_ = nullptr;
    HtmlLabel* arrowLabel_ = nullptr;
    HtmlLabel* dummyArrowLabel_ = nullptr;
    HtmlLabel* categoryLabel_ = nullptr;
    QWidget* container_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    // Owned by the layout: the free room, and the subtitle or the title column
    // that takes it instead when a subtitle is shown.
    QSpacerItem* spacer_ = nullptr;
    QLayoutItem* subtitleSlot_ = nullptr;
    bool singleLine_ = false;
    bool showArrow_ = false;
    bool showCategory_ = false;
    bool showIcon_ = false;
    bool showSubtitle_ = false;
    bool showTip_ = false;
    int iconPosition_ = Near;
    int subtitlePosition_ = Near;
    // The rows painted lately, by renderKey: a few screens of them.
    mutable QCache<QString, QPixmap> renderedRows_{256};
};
