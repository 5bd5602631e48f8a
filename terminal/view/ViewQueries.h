#pragma once

#include "terminal/emulator/CommanderWatcher.h"

#include <QHash>
#include <QPointer>

#include <chrono>
#include <mutex>

class SuperCommander;
class TerminalWidget;

// The answers of one terminal widget to the questions of the protocol handler
// bound to it. The handler keeps a plain pointer to its watcher and asks from
// its own thread, so this is a small object apart from the widget: it lives
// exactly as long as the handler, and the widget it asks may go first. Each
// answer comes from the GUI thread through the ViewQueryGate; while the gate
// does not let a question through, the fallbacks answer: no cell (-1, -1),
// the point (0, 0), and the colour last given for the same style. A colour
// given less than a second ago is answered again without asking: a host that
// asks in a loop would otherwise hold its own output up behind the GUI.
class ViewQueries : public CommanderWatcher {
public:
    // Deleted, on the handler's thread, when the handler is destroyed.
    static ViewQueries* attach(SuperCommander* commander, TerminalWidget* view);

    int mapToScreenColumn(QPoint globalPos) override;
    QPoint mapToScreenPoint(QPoint globalPos) override;
    int mapToScreenRow(QPoint globalPos) override;
    QColor requestWindowColor(const QString& style, bool fore) override;

private:
    explicit ViewQueries(TerminalWidget* view);

    // Only dereferenced on the GUI thread.
    const QPointer<TerminalWidget> view_;
    std::mutex colorLock_;
    struct Color {
        QColor color;
        std::chrono::steady_clock::time_point asked;
    };
    QHash<QString, Color> colors_;
};
