#include "text/widgets/BackingStoreSettle.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool onX()
{
    static const bool x = QGuiApplication::platformName() == QLatin1String("xcb");
    return x;
}

// The painted areas of each top-level window (its coordinates) since its
// last settle.
QHash<QWidget*, QRegion>& pending()
{
    static QHash<QWidget*, QRegion> areas;
    return areas;
}

void settle(QWidget* key, const QPointer<QWidget>& window)
{
    const QRegion region = pending().take(key);
    if (!window)
        return;
    QBackingStore* store = window->backingStore();
    if (region.isEmpty() || !store || !window->isVisible())
        return;
    // Readying an area the paint before drew and flushed changes no pixel;
    // the backing store only waits for the server to be done with it.
    store->beginPaint(region);
    store->endPaint();
}

} // namespace

void BackingStoreSettle::painted(QWidget* painted, const QRegion& region)
{
    if (!onX() || !painted || region.isEmpty())
        return;
    QWidget* window = painted->window();
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->format().hasAlpha() || window->testAttribute(Qt::WA_TranslucentBackground))
        return;
    QRegion& area = pending()[window];
    const bool scheduled = !area.isEmpty();
    area += region.translated(painted->mapTo(window, QPoint(0, 0)));
    if (scheduled)
        return;
    // A zero timer runs after the update request that flushes this paint. It
    // has no context object, so that a window gone meanwhile still leaves
    // no entry behind.
    QTimer::singleShot(0, [window, guard = QPointer<QWidget>(window)] { settle(window, guard); });
}
