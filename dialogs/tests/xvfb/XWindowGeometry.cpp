#include "dialogs/tests/xvfb/XWindowGeometry.h"

#include <QByteArray>
#include <QProcess>
#include <QWidget>

QRect xGeometryOf(const QWidget* window)
{
    // xwininfo counts from the root window even when a window manager has
    // put the window into a frame of its own.
    QProcess probe;
    probe.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        return QRect();
    QRect geometry;
    for (const QByteArray& raw : probe.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int colon = line.indexOf(':');
        const QByteArray key = line.left(colon);
        const int value = line.mid(colon + 1).trimmed().toInt();
        if (key == "Absolute upper-left X")
            geometry.moveLeft(value);
        else if (key == "Absolute upper-left Y")
            geometry.moveTop(value);
        else if (key == "Width")
            geometry.setWidth(value);
        else if (key == "Height")
            geometry.setHeight(value);
    }
    return geometry;
}
