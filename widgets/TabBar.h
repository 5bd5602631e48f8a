#pragma once

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QTabBar>
#include <QVector>

#include <memory>

class QLabel;
class QTimer;
class QToolButton;
class TabSlideOffsets;

// The tab row of a TabGroup: paints each tab itself to show a fill colour, a
// state (styled through the hidden "TextLabel") and a sequence-number prefix
// ("1.", "2.", ...) before the text, and owns the close buttons, which also
// carry the tab's state for the style sheet.
//
// Three lists run index-aligned with the tabs: numbered flags, colours and
// state texts. Changes of titles and buttons do not lay the tabs out at once:
// the layout waits for the next paint, hit test or current-tab change, and
// title changes refresh the bar once per turn of the event loop. GUI thread only.
class TabBar : public QTabBar {
    Q_OBJECT
    Q_PROPERTY(QSize highlightTopLeft READ highlightTopLeft WRITE setHighlightTopLeft)
    Q_PROPERTY(QSize highlightBottomRight READ highlightBottomRight WRITE setHighlightBottomRight)
    Q_PROPERTY(bool showSelectedTabCloseButtonOnly READ showSelectedTabCloseButtonOnly WRITE
                   setShowSelectedTabCloseButtonOnly)

public:
    explicit TabBar(QWidget* parent = nullptr);
    ~TabBar() override;

    int insertTab(int index, const QIcon& icon, const QString& text);
    void removeTab(int index);

    // Text without the sequence-number prefix.
    void setTabTitle(int index, const QString& text);
    QString tabTitle(int index) const;
    void renumberTabs(int first, int last);
    // "None", "FirstNine" (numbers the first ten tabs) or "All".
    void setShowSequenceNumbers(const QString& mode);
    QString showSequenceNumbers() const { return numbering_; }

    void setTabColor(int index, const QColor& color);
    QColor tabColor(int index) const;
    void setTabState(int index, const QString& state);
    QString tabState(int index) const;

    bool showSelectedTabCloseButtonOnly() const { return selectedOnly_; }
    void setShowSelectedTabCloseButtonOnly(bool on);

    QSize highlightTopLeft() const { return highlightTopLeft_; }
    void setHighlightTopLeft(const QSize& size);
    QSize highlightBottomRight() const { return highlightBottomRight_; }
    void setHighlightBottomRight(const QSize& size);

    QToolButton* closeButton(int index) const;
    void setCloseButton(int index, QWidget* widget);
    void setTabButton(int index, ButtonPosition side, QWidget* widget);
    ButtonPosition closeSide() const { return closeSide_; }

    void setCurrentIndex(int index);
    int tabAt(const QPoint& point) const;
    // Lays the tabs out now when a change left that pending.
    void layoutPending() const;

    bool isNumberedPosition(int position) const;

signals:
    void tabLayoutChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void tabLayoutChange() override;
    QSize tabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QToolButton* createCloseButton(const QString& state);
    void dropCloseButton(int index);
    void updateCloseSide();
    void onCurrentChanged(int index);
    void onTabMoved(int from, int to);
    void onCloseClicked();
    void drawTab(QPainter& painter, int index, int spacing, int offset);
    void ensureListSize(int index);
    int textSpacing() const;
    bool vertical() const;
    int position(int index) const;
    void rememberPositions();
    int dragOffset() const;
    void placeMovingTab(int index);
    QWidget* findMovingTab() const;
    void scheduleRefresh();

    bool selectedOnly_ = false;
    QString numbering_ = QStringLiteral("None");
    ButtonPosition closeSide_ = RightSide;
    QSize highlightTopLeft_;
    QSize highlightBottomRight_;
    QLabel* textLabel_ = nullptr;
    QVector<bool> numbered_;
    QVector<QColor> colors_;
    QVector<QString> states_;
    QTimer* refreshTimer_ = nullptr;
    std::unique_ptr<TabSlideOffsets> slides_;
    // The drag as the base class runs it: the press, the point it measures
    // the dragged tab's offset from (it moves along as tabs change places),
    // the last pointer position and each tab's place before the base class
    // handles a move.
    int pressedIndex_ = -1;
    bool dragging_ = false;
    QPoint pressPos_;
    QPoint dragStart_;
    QPoint dragPointer_;
    QVector<int> positions_;
    QPointer<QWidget> movingTab_;
};
