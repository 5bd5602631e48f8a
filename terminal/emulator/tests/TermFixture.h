#pragma once

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLogSink.h"
#include "app/Tovik.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <vector>

// A view that answers nothing and keeps every snapshot it is sent.
// A view that answers with what the test sets and keeps every snapshot it is sent.
class RecordingWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return column; }
    QPoint mapToScreenPoint(QPoint) override { return point; }
    int mapToScreenRow(QPoint) override { return row; }
    QColor requestWindowColor(const QString& key, bool foreground) override
    {
        return colors.value(key + (foreground ? "/fg" : "/bg"));
    }
    int row = -1;
    int column = -1;
    QPoint point;
    QHash<QString, QColor> colors;
};

// A log that keeps its records; a term log unless told otherwise.
class RecordingLog : public TermLogSink {
public:
    int kinds() const override { return kindMask; }
    bool isOpen() const override { return true; }
    bool isPaused() const override { return false; }
    void writeRecord(const QByteArray& text, bool) override { records.append(text); }
    bool has(const QByteArray& text) const { return records.contains(text); }
    QList<QByteArray> records;
    int kindMask = Tovik::eLogTerm;
};

// One commander on a memory transport with the shipped terminal types, reading
// as soon as it is made; of the type new sessions get unless the test names
// another. Its refreshes are held (see the constructor); a test of the
// refresh timer sets the interval and the timer's clock itself.
class TermFixture {
public:
    explicit TermFixture(int rows = 24, int columns = 80, const QByteArray& term = shippedDefaultType(),
        const QByteArray& charset = "UTF-8", int scrollbackLimit = 1000);

    static const TermDefinitionList& shippedTypes();
    // The "session.term" of the shipped default session settings.
    static QByteArray shippedDefaultType();

    // Delivers the bytes as one read of the transport.
    void feed(const QByteArray& bytes);
    // The bytes the terminal sent back for these.
    QByteArray ask(const QByteArray& bytes);
    // Runs a command by name with named argument texts, as a pattern would.
    bool run(const QByteArray& command, const QMap<QByteArray, QByteArray>& arguments = {});
    // The active screen's row as text: empty cells as spaces, trailing blanks cut.
    QString row(int r);
    TermScreen& screen() { return commander->core().screen(); }
    Term& core() { return commander->core(); }
    TermAttributes attributesAt(int r, int c) { return screen().lineAt(r).cells[size_t(c)].attributes; }
    // Builds a snapshot now, whatever changed, and records it with the others.
    QSharedPointer<TerminalSnapshot> refresh();

    // The term log attached to the commander.
    RecordingLog& log();

    OptionsHost host;
    std::unique_ptr<RecordingLog> log_;
    MemoryTransport transport;
    RecordingWatcher watcher;
    std::unique_ptr<SuperCommander> commander;
    std::vector<QSharedPointer<TerminalSnapshot>> snapshots;
};
