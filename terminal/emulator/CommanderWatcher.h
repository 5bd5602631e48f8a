#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

// The view's answers to its commander. Each call is made from the session
// thread and answered in the view's thread, blocking until then.
class CommanderWatcher {
public:
    virtual ~CommanderWatcher() = default;
    virtual int mapToScreenColumn(QPoint point) = 0;
    virtual QPoint mapToScreenPoint(QPoint point) = 0;
    virtual int mapToScreenRow(QPoint point) = 0;
    virtual QColor requestWindowColor(const QString& key, bool foreground) = 0;
};
