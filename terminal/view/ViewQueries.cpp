/*
 * Carries a protocol handler's questions to the GUI thread and brings the answers back. Each
 * method hands the gate a lambda that writes into a local by reference, which works because the
 * gate returns only when the question has run or can no longer run. Colours also go through a
 * cache, whose lock is not held during the wait.
 */
#include "terminal/view/ViewQueries.h"

#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/TerminalWidget.h"
#include "terminal/view/ViewQueryGate.h"

ViewQueries* ViewQueries::attach(SuperCommander* commander, TerminalWidget* view)
{
    auto* queries = new ViewQueries(view);
    // Emitted in the handler's thread as its destruction ends: it asks
    // nothing after that.
    QObject::connect(commander, &QObject::destroyed, [queries] { delete queries; });
    return queries;
}

ViewQueries::ViewQueries(TerminalWidget* view)
    : view_(view)
{
}

int ViewQueries::mapToScreenColumn(QPoint globalPos)
{
    int column = -1;
    ViewQueryGate::ask([this, globalPos, &column] {
        if (view_)
            column = view_->screenColumnAt(globalPos);
    });
    return column;
}

QPoint ViewQueries::mapToScreenPoint(QPoint globalPos)
{
    QPoint point;
    ViewQueryGate::ask([this, globalPos, &point] {
        if (view_)
            point = view_->screenPointAt(globalPos);
    });
    return point;
}

int ViewQueries::mapToScreenRow(QPoint globalPos)
{
    int row = -1;
    ViewQueryGate::ask([this, globalPos, &row] {
        if (view_)
            row = view_->screenRowAt(globalPos);
    });
    return row;
}

QColor ViewQueries::requestWindowColor(const QString& style, bool fore)
{
    const QString key = style + (fore ? QLatin1String("/fore") : QLatin1String("/back"));
    // Taken before the wait, so a colour's age counts from the question: an answer that took 1.2
    // seconds is already too old for reuse.
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(colorLock_);
        const auto found = colors_.constFind(key);
        if (found != colors_.constEnd() && now - found->asked < std::chrono::seconds(1))
            return found->color;
    }
    QColor color;
    const bool asked = ViewQueryGate::ask([this, &style, fore, &color] {
        if (view_)
            color = view_->windowColor(style.toUtf8(), fore);
    });
    std::lock_guard<std::mutex> lock(colorLock_);
    if (asked) {
        colors_.insert(key, Color{color, now});
        return color;
    }
    // The gate refused: the last colour answers however old it is, or an invalid one if this key
    // was never answered.
    return colors_.value(key).color;
}
