#pragma once

#include <QElapsedTimer>
#include <QVector>

class QTimer;
class QWidget;

// How far from its place a tab bar paints each tab while it slides there: a
// tab that a drag moved past starts where it stood and slides to its new
// place, and a dropped tab slides from where it was let go. Index-aligned
// with the tabs; the bar keeps it in step with moves. While anything slides
// it has the bar repaint. Owned by the TabBar; GUI thread only.
class TabSlideOffsets {
public:
    explicit TabSlideOffsets(QWidget* bar);

    // The offset along the tab row, 0 for a tab that is in its place.
    int offset(int index) const;
    // Starts the tab at distance from its place, reaching it after durationMs.
    void slide(int index, int distance, int durationMs);
    void swap(int a, int b);
    void clear();

private:
    struct Slide {
        int distance = 0;
        qint64 start = 0;
        int duration = 0;
    };
    void tick();

    QWidget* bar_;
    QTimer* timer_;
    QElapsedTimer clock_;
    QVector<Slide> slides_;
};
