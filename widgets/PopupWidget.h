#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPropertyAnimation;

// A frameless pop-up that shows one widget next to its anchor (the parent it
// is made with, usually a tool button) with an arrow pointing at the anchor's
// middle. It stays inside the screen's available area, fades in, and closes
// itself (and so deletes itself) on a click elsewhere, Escape, focus moving
// away or a change of the window's state. Shown once.
class PopupWidget : public QFrame {
    Q_OBJECT

public:
    // Horizontal placements of showAt.
    static constexpr int RightEdgesAligned = 0;
    static constexpr int Centred = 1;
    static constexpr int LeftEdgesAligned = 2;
    // Vertical placements of showAt.
    static constexpr int Above = 3;
    static constexpr int Below = 4;

    // Where a pop-up of a given size goes; kept apart from the window so the
    // rules can be checked without a screen.
    struct Placement {
        QPoint position;
        bool below = true;
        // The arrow tip's column in pop-up coordinates.
        int tipColumn = 0;
    };
    static Placement place(const QRect& anchorGlobal, const QRect& available, const QSize& popup,
                           int horizontal, int vertical, int arrowSize);

    explicit PopupWidget(QWidget* anchor);
    ~PopupWidget() override;

    void setWidget(QWidget* widget);
    void showAt(int horizontal, int vertical);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool holds(const QWidget* widget) const;

    QPropertyAnimation* fade_ = nullptr;
};
