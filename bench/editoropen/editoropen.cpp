// See CMakeLists.txt for what this measures and prints.
#include "BenchContext.h"
#include "app/ApplicationTheme.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/MainWindow.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "lang/grammar/LanguageLoaders.h"
#include "text/layout/StandardLayoutFactory.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <sys/resource.h>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Times each key from the press the program receives to the paint after it:
// what a person waits for, without the time the key takes to reach it.
class KeyToPaint : public QObject {
public:
    void arm() { armed_ = true; }
    void painted()
    {
        if (pressed_) {
            figures.push_back(clock_.elapsed());
            pressed_ = false;
        }
    }
    std::vector<qint64> figures;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (armed_ && !pressed_ && event->type() == QEvent::KeyPress) {
            clock_.start();
            pressed_ = true;
        }
        return false;
    }

private:
    QElapsedTimer clock_;
    bool armed_ = false;
    bool pressed_ = false;
};

// The nearest-rank percentile: the smallest figure that share of them do not exceed.
qint64 percentile(const std::vector<qint64>& sorted, double share)
{
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

// "NAME_median_ms", "_p90_ms", "_p99_ms" and "_max_ms" of the figures.
void printSpread(const char* name, std::vector<qint64> figures)
{
    if (figures.empty())
        return;
    std::sort(figures.begin(), figures.end());
    for (const auto& [suffix, share] : {std::pair<const char*, double>{"median", 0.5}, {"p90", 0.9}, {"p99", 0.99}})
        std::printf("%s_%s_ms %lld\n", name, suffix, static_cast<long long>(percentile(figures, share)));
    std::printf("%s_max_ms %lld\n", name, static_cast<long long>(figures.back()));
}

// Sleeps in the event loop between looks, as the program idles: a loop that
// polled for events would keep a core from the passes a key waits for.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    if (argc < 2) {
        std::fprintf(stderr, "usage: editoropen FILE [--end-type [--coloured KEYS] | --join]\n");
        return 2;
    }
    const bool endType = argc > 2 && qstrcmp(argv[2], "--end-type") == 0;
    const bool join = argc > 2 && qstrcmp(argv[2], "--join") == 0;
    const bool upper = argc > 2 && qstrcmp(argv[2], "--upper") == 0;
    const int colouredKeys = argc > 4 && qstrcmp(argv[3], "--coloured") == 0 ? std::atoi(argv[4]) : 0;
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // A file the tab cannot open would leave the wait for "Loaded" to run out.
    BenchContext::requireReadable("editoropen", path);
    BenchContext::print(BenchContext::describe(path), QStringLiteral("vim, less +G (editoropen/run_peers)"));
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
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    // As the program: files are coloured by their languages, with the passes that follow the lexer.
    installLanguageLoaders();
    installLanguageFeatures();
    KitClasses::registerWindow<EditorWindow>(kitNameOf(KitKind::Editor));
    KitClasses::registerView<EditorView>(kitNameOf(KitKind::Editor));
    // The program's own start-up: settings, file watcher, theme, its window.
    app.initialize();

    auto* main = qobject_cast<MainWindow*>(app.windows().value(0));
    if (!main) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    main->addKit(kitNameOf(KitKind::Editor), true, QByteArray());
    auto* window = qobject_cast<EditorWindow*>(main->currentKit(true));
    if (!window) {
        std::fprintf(stderr, "no editor window\n");
        return 1;
    }
    main->resize(1200, 800);
    main->show();
    spinUntil([] { return false; }, 500);
    const long startKiB = residentKiB();
    // The keys' sender starts while this process is small: a fork for each
    // key of one grown with the file would copy its page tables, and every
    // thread would then pay the copy-on-write faults of the pages it writes.
    QProcess keySender;
    keySender.setProcessChannelMode(QProcess::ForwardedChannels);
    if (endType) {
        keySender.start(QStringLiteral("python3"), {QStringLiteral(EDITOROPEN_PRESS_KEYS)});
        if (!keySender.waitForStarted()) {
            std::fprintf(stderr, "editoropen: cannot start %s\n", EDITOROPEN_PRESS_KEYS);
            return 2;
        }
    }

    // Where File > Open and a drop end: a url opened as a new active tab.
    QElapsedTimer clock;
    clock.start();
    qint64 firstScreenMs = -1;
    auto* view = dynamic_cast<EditorView*>(window->openView(path, true, QStringLiteral("Last"), nullptr));
    if (!view) {
        std::fprintf(stderr, "the file did not open\n");
        return 1;
    }
    // Colours come once the language's grammars are read and the lexer has
    // styled the first screen: a paint with its first byte styled by them.
    qint64 firstColoursMs = -1;
    QObject::connect(view, &TextView::painted, view, [&] {
        if (firstScreenMs < 0 && view->length() > 0)
            firstScreenMs = clock.elapsed();
        if (firstColoursMs < 0 && view->length() > 0 && view->send(2028).toLongLong() > 0
            && view->send(2010, 0).toUInt() != 0)
            firstColoursMs = clock.elapsed();
    });
    view->update();
    const bool loaded = spinUntil([&] { return view->isLoaded() && firstScreenMs >= 0; }, 600000);
    const qint64 loadedMs = clock.elapsed();
    std::printf("first_screen_ms %lld\n", static_cast<long long>(firstScreenMs));
    std::printf("loaded_ms %lld\n", loaded ? static_cast<long long>(loadedMs) : -1LL);
    if (loaded && spinUntil([&] { return firstColoursMs >= 0; }, 60000))
        std::printf("first_colours_ms %lld\n", static_cast<long long>(firstColoursMs));
    else
        std::printf("first_colours_ms -1\n");
    if (loaded && endType) {
        // Ctrl+End, then one typed character (pressed on the X display by
        // the keys' sender, whose hand-over the time includes), each timed
        // until the view has painted what it did, as a person waits for the screen.
        int paints = 0;
        QObject::connect(view, &TextView::painted, view, [&] { ++paints; });
        main->activateWindow();
        view->edit()->setFocus();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                      QString::number(main->winId())});
        spinUntil([] { return false; }, 300);
        const auto untilPainted = [&](const std::function<void()>& act) {
            QElapsedTimer step;
            step.start();
            const int before = paints;
            act();
            return spinUntil([&] { return paints > before; }, 600000) ? step.elapsed() : -1;
        };
        const auto pressUntilPainted = [&](const char* key) {
            return untilPainted([&keySender, key] {
                if (keySender.state() != QProcess::Running) {
                    std::fprintf(stderr, "editoropen: the keys' sender ended\n");
                    std::exit(2);
                }
                keySender.write(QByteArray(key) + '\n');
                keySender.waitForBytesWritten();
            });
        };
        if (colouredKeys > 0) {
            // The whole text coloured first, as after a while with the file open.
            QElapsedTimer coloured;
            coloured.start();
            const bool styled = spinUntil(
                [view] {
                    // Styled to the end by the language: its first byte has a style.
                    return view->send(2028).toLongLong() >= view->length() && view->send(2010, 0).toUInt() != 0;
                },
                1200000);
            std::printf("coloured_ms %lld\n", styled ? static_cast<long long>(coloured.elapsed()) : -1LL);
        }
        const int64_t lengthBefore = view->length();
        // What the shipped key map runs for Ctrl+End (this tool has no script engine).
        std::printf("ctrl_end_ms %lld\n", static_cast<long long>(untilPainted([view] { view->moveTo("documentend", 1); })));
        const bool atEnd = view->caretPosition() == lengthBefore;
        // The status bar's "Ln, Col" asks for the caret's column after every move.
        QElapsedTimer column;
        column.start();
        view->caretColumn();
        std::printf("caret_column_ms %lld\n", static_cast<long long>(column.elapsed()));
        std::printf("type_ms %lld\n", static_cast<long long>(pressUntilPainted("x")));
        column.restart();
        view->caretColumn();
        std::printf("typed_column_ms %lld\n", static_cast<long long>(column.elapsed()));
        std::printf("typed_at_end %d\n",
                    atEnd && view->length() == lengthBefore + 1 && view->caretPosition() == view->length());
        if (colouredKeys > 0) {
            // Letters and spaces one at a time, each once the last has been
            // painted, at a person's steady pace.
            KeyToPaint keyToPaint;
            app.installEventFilter(&keyToPaint);
            QObject::connect(view, &TextView::painted, &keyToPaint, [&keyToPaint] { keyToPaint.painted(); });
            keyToPaint.arm();
            std::vector<qint64> keys;
            for (int i = 0; i < colouredKeys; ++i) {
                spinUntil([] { return false; }, 200);
                keys.push_back(pressUntilPainted(i % 5 == 4 ? "space" : "a"));
            }
            printSpread("coloured_type", keys);
            printSpread("coloured_key_to_paint", keyToPaint.figures);
            std::printf("load_after %s\n", qPrintable(BenchContext::loadAverage()));
            app.removeEventFilter(&keyToPaint);
        }
        // The file stays as it was: no question about saving it at the exit.
        view->setSavePoint();
    }
    if (loaded && (join || upper)) {
        // Select All, then what Ctrl+J's (or Upper Case's) action runs (this
        // tool has no script engine), timed until the view has painted.
        int paints = 0;
        QObject::connect(view, &TextView::painted, view, [&] { ++paints; });
        view->setSelection(0, view->length());
        spinUntil([] { return false; }, 300);
        QElapsedTimer step;
        step.start();
        const int before = paints;
        if (join)
            view->joinLines();
        else
            view->makeUpperCase();
        const bool painted = spinUntil([&] { return paints > before; }, 1200000);
        std::printf("%s_ms %lld\n", join ? "join" : "upper", painted ? static_cast<long long>(step.elapsed()) : -1LL);
        std::printf("lines_after %lld\n", static_cast<long long>(view->lineCount()));
        view->setSavePoint();
    }
    keySender.closeWriteChannel();
    keySender.waitForFinished(5000);
    std::printf("rss_start_kib %ld\n", startKiB);
    std::printf("rss_peak_kib %ld\n", peakResidentKiB());
    std::fflush(stdout);
    // The window and its documents go first: a document's lexer may still be
    // at work on its own threads, which its end waits for, and the grammars
    // it reads live until the program's static objects go.
    delete main;
    app.exit();
    spinUntil([&] { return app.windows().isEmpty(); }, 10000);
    return loaded ? 0 : 1;
}
