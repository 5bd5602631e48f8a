/*
 * Sets up a complete terminal session in memory for the tests. Bytes pushed into the transport are
 * read at once by the commander, after which a test can inspect the screen, the replies or the
 * snapshots. Snapshots gather in one list, whether the commander sent them or a test asked for
 * them. The shipped types and the default type name are loaded once per process and shared by the
 * fixtures.
 */
#include "TermFixture.h"

#include "testing/TestSupport.h"
#include "app/JsonFile.h"
#include "app/PeriodTimer.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/Utf8.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

const TermDefinitionList& TermFixture::shippedTypes()
{
    // A function-local static is initialised exactly once even if several threads arrive together,
    // which the tests with one fixture per thread rely on.
    static TermDefinitionList list = [] {
        TermDefinitionList l;
        const QString folder = TestSupport::shippedPath("terminal/terms");
        if (!folder.isEmpty())
            l.loadFolder(folder);
        // Every fixture needs them: without them the first test would crash
        // far from the cause.
        if (!l.find("xterm")) {
            std::fprintf(stderr, "No shipped terminal types found beside %s or in the source tree (%s); "
                                 "build the ardvane_resources target.\n",
                qPrintable(QCoreApplication::applicationDirPath()), qPrintable(TestSupport::sourcePath("resources")));
            std::abort();
        }
        return l;
    }();
    return list;
}

QByteArray TermFixture::shippedDefaultType()
{
    static const QByteArray type = [] {
        Json::Value settings;
        readJsonFile(TestSupport::shippedPath("terminal/configs/session.config"), settings);
        // Only an object may be indexed by name, so settings of another kind fall back to a null
        // value, which the string check below then rejects.
        const Json::Value& term = settings.isObject() ? settings["session.term"] : Json::Value::nullSingleton();
        if (!term.isString() || !shippedTypes().find(QByteArray::fromStdString(term.asString()))) {
            std::fprintf(stderr, "The shipped session settings name no shipped terminal type.\n");
            std::abort();
        }
        return QByteArray::fromStdString(term.asString());
    }();
    return type;
}

TermFixture::TermFixture(int rows, int columns, const QByteArray& term, const QByteArray& charset, int scrollbackLimit)
    : host(&shippedTypes())
{
    // The options are in place before the commander is made, so whatever it reads from the host
    // while being built is already there.
    host.setOption("session.term", term);
    host.setOption("session.charset", charset);
    host.setOption("window.rows", rows);
    host.setOption("window.columns", columns);
    host.setOption("window.scrollbackLimit", scrollbackLimit);
    commander = std::make_unique<SuperCommander>(&host, &transport);
    // The handler captures this fixture by address, so the fixture must stay where it was built.
    // Connecting before the first refresh below means that its snapshot is recorded too.
    QObject::connect(commander.get(), &SuperCommander::screenChanged, commander.get(),
        [this](const QSharedPointer<TerminalSnapshot>& s) { snapshots.push_back(s); });
    commander->asyncSetWatcher(&watcher);
    // The refresh timer's period never ends on a clock that stands still: a
    // snapshot goes out only where a test asks (refresh()) or the bytes do
    // (local echo, the alternate screen), whatever the machine's speed.
    commander->asyncSetRefreshInterval(1 << 30);
    // Lets queued calls from the async setters above take effect before the first refresh.
    QCoreApplication::processEvents();
    commander->refreshScreen();
    if (auto* timer = commander->findChild<PeriodTimer*>())
        timer->setClock([] { return int64_t(1); });
}

void TermFixture::feed(const QByteArray& bytes)
{
    // The push only stores the bytes; the direct read then consumes them on the calling thread, so
    // no event loop is needed in between.
    transport.push(bytes);
    commander->bridgeRead();
}

RecordingLog& TermFixture::log()
{
    // The log is attached on first use and reused afterwards. A test has to call this before
    // feeding the bytes whose records it wants to see.
    if (!log_) {
        log_ = std::make_unique<RecordingLog>();
        host.addLogger("test log", log_.get());
        commander->asyncAttachLogger("test log");
        QCoreApplication::processEvents();
    }
    return *log_;
}

QByteArray TermFixture::ask(const QByteArray& bytes)
{
    // Drops replies left over from earlier input, so the result belongs to these bytes alone.
    transport.takeWritten();
    feed(bytes);
    return transport.takeWritten();
}

bool TermFixture::run(const QByteArray& command, const QMap<QByteArray, QByteArray>& arguments)
{
    ActionParser action("terminal", command, arguments);
    return commander->invokeAction(action);
}

QString TermFixture::row(int r)
{
    const TermLine& line = screen().lineAt(r);
    QByteArray out;
    Utf8::appendCells(line, 0, line.length(), out);
    QString text = QString::fromUtf8(out);
    // Trailing blanks go whether they were typed or never written, so a test cannot tell the two
    // apart here. A blank row ends as an empty string.
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

QSharedPointer<TerminalSnapshot> TermFixture::refresh()
{
    // Kept with those the timer sent: the rows scrolled since the last of them
    // travel only in this one.
    QSharedPointer<TerminalSnapshot> snapshot = core().buildSnapshot();
    // Built directly rather than received through the signal, so it has to be added to the list by
    // hand.
    snapshots.push_back(snapshot);
    return snapshot;
}
