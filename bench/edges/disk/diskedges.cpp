// See CMakeLists.txt for what this runs and prints.
#include "app/FileWatcher.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/StandardLayoutFactory.h"
#include "widgets/MessageBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kLine = 64;
// Logs are written and compared in pieces of this size, so a 1 GiB file never has to fit in memory
// here.
constexpr int64_t kPiece = 4 << 20;

// Handles this thread's events until done() holds, testing it before each turn. With a condition
// that never holds it serves as a plain pause that keeps events running; the false it then returns
// is ignored. One slow handler can overrun the timeout, since the clock is read only between
// turns.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The bytes [from, from + count) of a log of numbered 64-byte lines.
void logBytes(int64_t from, int64_t count, char* out)
{
    for (int64_t at = from; at < from + count;) {
        char line[96];
        // 12 digits, a space, 50 digits and the line end make exactly kLine bytes; a change to the
        // format must keep that sum.
        std::snprintf(line, sizeof line, "%012lld %050d\n", static_cast<long long>(at / kLine), 0);
        const int64_t offset = at % kLine;
        const int64_t take = std::min(kLine - offset, from + count - at);
        std::memcpy(out + (at - from), line + offset, static_cast<size_t>(take));
        at += take;
    }
}

// Replaces whatever the path held. The content depends on the size alone, so holdsLog can make the
// expected bytes again without keeping a copy.
bool writeLog(const QString& path, int64_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (int64_t at = 0; at < size; at += kPiece) {
        const int64_t count = std::min(kPiece, size - at);
        logBytes(at, count, piece.data());
        if (file.write(piece.constData(), count) != count)
            return false;
    }
    return true;
}

// Whether the file holds the log of size bytes followed by tail.
bool holdsLog(const QString& path, int64_t size, const QByteArray& tail)
{
    // The size is compared first, so a file that is too short or too long fails before a gigabyte
    // is read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size + tail.size())
        return false;
    QByteArray want(kPiece, Qt::Uninitialized);
    for (int64_t at = 0; at < size; at += kPiece) {
        const int64_t count = std::min(kPiece, size - at);
        logBytes(at, count, want.data());
        // Wraps the expected bytes without copying them. A short read gives a shorter array and so
        // compares unequal.
        if (file.read(count) != QByteArray::fromRawData(want.constData(), static_cast<int>(count)))
            return false;
    }
    return file.readAll() == tail;
}

// The bar's presence is how the scenarios tell that the program asked about a changed file; null
// means no such bar exists under the view.
MessageBar* reloadBar(EditorView* view)
{
    for (MessageBar* bar : view->findChildren<MessageBar*>())
        if (bar->id() == QLatin1String("FileReloadMessage"))
            return bar;
    return nullptr;
}

struct Program {
    EditorWindow* window = nullptr;
    // What the prompt callback installed in main returns. It is read anew at each prompt, so a
    // scenario sets it just before the call that asks and puts it back afterwards.
    QMessageBox::StandardButton answer = QMessageBox::No;

    // Returns only once the text is loaded. Null stands both for a path that gave no editor view
    // and for a load that took over ten minutes.
    EditorView* open(const QString& path)
    {
        auto* view = dynamic_cast<EditorView*>(window->openView(path, true, QStringLiteral("Last"), nullptr));
        if (view && !spinUntil([view] { return view->isLoaded(); }, 600000))
            return nullptr;
        return view;
    }
    // The bare pointer owns nothing; use it at once and don't keep it past the view.
    static Document* documentOf(EditorView* view) { return Editor::documentOf(view->documentPointer()).get(); }
};

// Each change another program may make to a 1 GiB log under an edit at its
// end: the edit must save, to another name and over the file.
QString hugeFileChanged(Program& program, const QString& folder)
{
    constexpr int64_t kSize = int64_t(1) << 30;
    const char* names[] = {"append", "touch", "truncate", "rewrite"};
    const QString path = QDir(folder).filePath(QStringLiteral("big.log"));
    const QString other = QDir(folder).filePath(QStringLiteral("saved-as.log"));
    const QByteArray name = QFile::encodeName(path);
    for (int change = 0; change < 4; ++change) {
        const QString when = QStringLiteral("after %1: ").arg(QLatin1String(names[change]));
        // Each round starts from a fresh log, since the round before left the file with its edit
        // saved into it. An empty result means that all four changes passed.
        if (!writeLog(path, kSize))
            return when + QStringLiteral("the log could not be written");
        EditorView* view = program.open(path);
        if (!view)
            return when + QStringLiteral("the log did not load");
        // The change below should come after the document reports that it reads its own copy, not
        // while that copy is still being made.
        spinUntil([view] { return Program::documentOf(view)->readsOwnCopyOfFile(); }, 600000);
        view->moveTo("documentend", 1);
        // The edit goes to the very end, so the expected file is the log with six bytes after it:
        // 1073741824 + 6 = 1073741830.
        view->insert(view->caretPosition(), QStringLiteral("MYEDIT"));
        switch (change) {
        case 0: {
            QFile file(path);
            if (file.open(QIODevice::Append))
                file.write("x\n");
            break;
        }
        case 1: {
            // As touch does: the time now.
            ::utimensat(AT_FDCWD, name.constData(), nullptr, 0);
            break;
        }
        case 2:
            // Leaves the first 64 lines of the log.
            if (::truncate(name.constData(), 4096) != 0)
                return when + QStringLiteral("the log could not be cut");
            break;
        case 3:
            // Truncates and refills the same path with 1 MiB, 16384 lines, which equal the start
            // of the old log; the file differs from it in length.
            writeLog(path, 1 << 20);
            break;
        }
        // The program notices, asks, and the person keeps the text.
        if (!spinUntil([view] { return reloadBar(view) != nullptr; }, 60000))
            return when + QStringLiteral("the change was never noticed");
        // Emits the bar's signal directly in place of a click, with NoButton as the answer.
        Q_EMIT reloadBar(view)->clicked(Tovik::NoButton);
        if (view->isReadOnly())
            return when + QStringLiteral("the text became read-only");
        // Save As runs while the original is still in its changed state. The view must stay with
        // its first path afterwards, because save() below is expected to return that one.
        if (view->saveToFile(other, false, false) != other || !holdsLog(other, kSize, "MYEDIT"))
            return when + QStringLiteral("Save As did not write the text");
        // Saving over a file that changed on disk may ask; the answer goes back to No right after,
        // so later prompts are not accepted by accident.
        program.answer = QMessageBox::Save; // Overwrite
        const QString saved = view->save();
        program.answer = QMessageBox::No;
        if (saved != path || !holdsLog(path, kSize, "MYEDIT"))
            return when + QStringLiteral("saving over the file did not write the text");
        view->closeView(true);
        // Lets events run for 200 ms after the close, before the next round rewrites the path.
        spinUntil([] { return false; }, 200);
        QFile::remove(other);
    }
    QFile::remove(path);
    return QString();
}

// chmod and a new hard link leave the bytes: no question, no reload, the caret
// stays where it was, for a clean huge file and a modified small one.
QString modeChange(Program& program, const QString& folder)
{
    // The cast relies on main having created a SuperApplication.
    FileWatcher* watcher = static_cast<SuperApplication*>(QCoreApplication::instance())->fileWatcher();
    const QString huge = QDir(folder).filePath(QStringLiteral("mode.log"));
    const QString small = QDir(folder).filePath(QStringLiteral("mode.txt"));
    // 24 MiB for the huge file, and 640 bytes, ten lines, for the small one.
    if (!writeLog(huge, 24 << 20) || !writeLog(small, 640))
        return QStringLiteral("the files could not be written");
    for (const QString& path : {huge, small}) {
        EditorView* view = program.open(path);
        if (!view)
            return QStringLiteral("%1 did not load").arg(path);
        const bool modified = path == small;
        if (modified)
            view->insert(0, QStringLiteral("mine "));
        view->moveTo("documentend", 1);
        // Events left over from opening and editing get half a second to finish before the caret
        // is noted and the file touched.
        spinUntil([] { return false; }, 500);
        const int64_t caret = view->caretPosition();
        const QByteArray name = QFile::encodeName(path);
        for (const char* what : {"chmod", "ln"}) {
            // Counts the reports of one action only. The lambda refers to this local, so the
            // connection is cut before the turn ends.
            int reports = 0;
            QMetaObject::Connection seen = QObject::connect(
                watcher, &FileWatcher::fileChanged, view,
                [&reports, path](const QString& changed) { reports += changed == path; }, Qt::QueuedConnection);
            // Both alter the inode and leave the bytes: one sets the mode to 0600, the other adds
            // a second name such as mode.log.link.
            if (qstrcmp(what, "chmod") == 0)
                ::chmod(name.constData(), 0600);
            else
                ::link(name.constData(), (name + ".link").constData());
            const bool reported = spinUntil([&reports] { return reports > 0; }, 30000);
            QObject::disconnect(seen);
            // The report alone is not the end: a bar or a reload it sets off gets another 200 ms
            // to appear.
            spinUntil([] { return false; }, 200);
            const QString which = QStringLiteral("%1 of a %2 file: ").arg(QLatin1String(what),
                                                                          modified ? "modified" : "clean huge");
            // Without a report the checks below would prove nothing, as the program would not yet
            // have had to decide.
            if (!reported)
                return which + QStringLiteral("the watcher never reported it");
            if (reloadBar(view))
                return which + QStringLiteral("taken for a change of the text");
            // A reload would show as a moved caret or, for the small file, as a lost modified
            // state; its text is 640 + 5 = 645 bytes with the edit.
            if (view->caretPosition() != caret || view->isModified() != modified)
                return which + QStringLiteral("the text was reloaded");
        }
        view->closeView(true);
    }
    return QString();
}

// A file opened through a linked folder is the tab already open, and a
// change on disk reaches it.
QString linkedPath(Program& program, const QString& folder)
{
    const QDir dir(folder);
    dir.mkdir(QStringLiteral("logs"));
    const QString real = dir.filePath(QStringLiteral("logs/app.log"));
    const QString linked = dir.filePath(QStringLiteral("rf/app.log"));
    // logs must exist before the file is written into it, and rf is then made as a link to logs,
    // so both paths lead to one file.
    if (!writeLog(real, 640) || !QFile::link(dir.filePath(QStringLiteral("logs")), dir.filePath(QStringLiteral("rf"))))
        return QStringLiteral("the files could not be made");
    EditorView* first = program.open(real);
    EditorView* second = program.open(linked);
    if (!first || !second)
        return QStringLiteral("the file did not load");
    // Both calls must return the same view object; equal text in two views is not enough.
    if (first != second)
        return QStringLiteral("the file opened through the link is a second document");
    spinUntil([] { return false; }, 300);
    QFile file(real);
    if (file.open(QIODevice::Append))
        file.write("their line\n");
    // Closing flushes the line to disk. Left in QFile's buffer, it would not be seen during the
    // wait below.
    file.close();
    // "their line\n" has 11 characters, so in a text grown from 640 to 651 the comparison starts
    // at 640.
    if (!spinUntil([first] { return first->subString(first->length() - 11, -1) == "their line\n"; }, 30000))
        return QStringLiteral("the change on disk never reached the tab");
    return QString();
}

} // namespace

// Runs the one scenario named on the command line and prints a single verdict line. The exit
// status is 0 for a lost edge too, so a caller has to read the line; 2 means a wrong argument.
int main(int argc, char** argv)
{
    setUpProcess();
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The last arm gives the whole chain its type and is empty, so an unknown or absent name is
    // caught below before any application is set up.
    const std::function<QString(Program&, const QString&)> run =
        scenario == "huge-file-changed" ? hugeFileChanged
        : scenario == "mode-change"     ? modeChange
        : scenario == "linked-path"     ? linkedPath
                                        : std::function<QString(Program&, const QString&)>();
    if (!run) {
        std::fprintf(stderr, "usage: diskedges huge-file-changed|mode-change|linked-path\n");
        return 2;
    }
    // Qt picks its platform when the application object is constructed, so this must come first. A
    // value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the installed address stays valid until the process ends.
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    QTemporaryDir profiles;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    app.setup(nullptr);
    app.setWindowFactory([] { return new MainWindow; });
    app.setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
        auto* mainWindow = qobject_cast<MainWindow*>(window);
        return mainWindow ? mainWindow->currentKit(false) : nullptr;
    });
    app.setQuitOnLastWindowClosed(false);
    // The classes must be known before a kit of that name is added further down.
    KitClasses::registerWindow<EditorWindow>(kitNameOf(KitKind::Editor));
    KitClasses::registerView<EditorView>(kitNameOf(KitKind::Editor));
    // The program's own start-up: settings, file watcher, its window.
    app.initialize();
    Program program;
    // Answers every such prompt at once from program.answer, as nobody is there to press a button
    // in a dialog.
    KitPrompts::install({[&program](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                             return program.answer;
                         },
                         {}, {}, {}});
    auto* main = qobject_cast<MainWindow*>(app.windows().value(0));
    if (main) {
        main->addKit(kitNameOf(KitKind::Editor), true, QByteArray());
        program.window = qobject_cast<EditorWindow*>(main->currentKit(true));
    }
    // Starts as a failure, so a run skipped for want of a window or a temporary folder is not
    // reported as ok.
    QString lost = QStringLiteral("no editor window");
    QTemporaryDir folder;
    if (program.window && folder.isValid()) {
        main->resize(1000, 700);
        main->show();
        lost = run(program, folder.path());
    }
    KitPrompts::install({});
    const QByteArray name = scenario.toLocal8Bit();
    if (lost.isEmpty())
        std::printf("edge %s ok\n", name.constData());
    else
        std::printf("edge %s lost: %s\n", name.constData(), lost.toLocal8Bit().constData());
    // _exit neither flushes stdio nor runs destructors, so the verdict has to be flushed and both
    // temporary folders removed by hand.
    std::fflush(stdout);
    folder.remove();
    profiles.remove();
    // Leaving without tearing the windows down: the verdict is all that counts.
    _exit(0);
}
