/*
 * Filters one window's move and resize events and shifts the window back into the screen area
 * after it grows. Two lists of sizes and places the program gave tell its own changes from the
 * user's; a spontaneous resize to an unlisted size ends the watch through release().
 */
#include "app/PlacedWindowKeeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void PlacedWindowKeeper::keep(QWidget* window)
{
    new PlacedWindowKeeper(window);
}

PlacedWindowKeeper::PlacedWindowKeeper(QWidget* window)
    : QObject(window), window_(window), givenSizes_{window->size()}, givenPlaces_{window->pos()}
{
    window->installEventFilter(this);
}

bool PlacedWindowKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || (event->type() != QEvent::Resize && event->type() != QEvent::Move))
        return false;
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        release();
        return false;
    }
    if (event->type() == QEvent::Move) {
        // The window system confirms the places the program asked for; another
        // place, once the window is on the screen, is the person's drag.
        if (event->spontaneous() && !givenPlaces_.contains(window_->pos()) && window_->isVisible() &&
            window_->testAttribute(Qt::WA_Mapped))
            release();
        return false;
    }
    if (!event->spontaneous())
        givenSizes_.append(window_->size());
    else if (!givenSizes_.contains(window_->size())) {
        release();
        return false;
    }
    fit();
    return false;
}

void PlacedWindowKeeper::fit()
{
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window_->frameGeometry();
    // Up and left only: the top-left corner (the title bar) never leaves the area.
    const int dx = std::max(area.left() - frame.left(), std::min(0, area.right() - frame.right()));
    // With an area from 0 to 1079 and a frame from 200 to 1179, dy is -100. With a frame from 50
    // to 1179 it stops at -50, the top edge.
    const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
    if (dx == 0 && dy == 0)
        return;
    const QPoint place = window_->pos() + QPoint(dx, dy);
    // Listed before the move, so that the event confirming it is not taken for a drag.
    givenPlaces_.append(place);
    window_->move(place);
}

void PlacedWindowKeeper::release()
{
    // Stops the filtering at once; deleteLater() takes effect only later.
    window_->removeEventFilter(this);
    deleteLater();
}
