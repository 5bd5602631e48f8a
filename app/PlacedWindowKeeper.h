#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

// Keeps a window that the program placed itself inside its screen's available
// area while its panes raise its minimum size after it is shown: such a
// window grows right and down from where it was placed, past the screen's
// edge, so it moves up and left just as far as the growth needs. Once the
// person moves or resizes the window the place is theirs, and the keeper goes;
// a maximised or full-screen window is left to the window system.
class PlacedWindowKeeper : public QObject {
public:
    // The keeper lives as the window's child; the window's size and place at
    // this call are the program's.
    static void keep(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PlacedWindowKeeper(QWidget* window);
    void fit();
    void release();

    QWidget* window_;
    // What the program gave the window: a spontaneous event with another size
    // or place came from the person.
    QList<QSize> givenSizes_;
    QList<QPoint> givenPlaces_;
};
