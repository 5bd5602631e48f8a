#pragma once

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <vector>

// A view that answers nothing and keeps every snapshot it is sent.
class RecordingWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

// One commander on a memory transport with the shipped terminal types, reading
// as soon as it is made.
class TermFixture {
public:
    explicit TermFixture(int rows = 24, int columns = 80, const QByteArray& term = "xterm",
        const QByteArray& charset = "UTF-8");

    static const TermDefinitionList& shippedTypes();

    // Delivers the bytes as one read of the transport.
    void feed(const QByteArray& bytes);
    // The active screen's row as text: empty cells as spaces, trailing blanks cut.
    QString row(int r);
    TermScreen& screen() { return commander->core().screen(); }
    Term& core() { return commander->core(); }
    TermAttributes attributesAt(int r, int c) { return screen().lineAt(r).cells[size_t(c)].attributes; }
    QSharedPointer<TerminalSnapshot> refresh();

    OptionsHost host;
    MemoryTransport transport;
    RecordingWatcher watcher;
    std::unique_ptr<SuperCommander> commander;
    std::vector<QSharedPointer<TerminalSnapshot>> snapshots;
};
