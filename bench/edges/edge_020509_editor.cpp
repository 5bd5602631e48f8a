// edge_020509_editor SCENARIO [FILE]: the program's editor window, with its
// shipped settings, key maps and a fresh profile, meets one data edge and
// prints one line: "ok", or "lost: WHAT".
//
//   keys FILE  FILE opens in a tab; while it still loads, Ctrl+End and "x"
//              are pressed: the "x" must end up after the whole file.
//   eol        Enter typed at the end of files without a line end, or with a
//              first line longer than the first megabyte read: the saved
//              file must hold the file's own line end, LF where it had none.
//   blank      A file named "notes.txt " opened as the file list opens it,
//              edited and saved: that file must change, and no other appear.
#include "actions/ActionsLayer.h"
#include "app/ApplicationTheme.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/MainWindow.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "lang/grammar/LanguageLoaders.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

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

// A press and release at the focused widget, through the application's
// filter and the window's key maps, as the window system delivers it.
void press(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &up);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Editor {
public:
    explicit Editor(EditorWindow* window)
        : window_(window)
    {
    }

    // The file's tab, opened as the file list and File > Open open it.
    EditorView* open(const QString& path, bool waitForLoad)
    {
        auto* view = dynamic_cast<EditorView*>(window_->openView(path, true, QStringLiteral("Last"), nullptr));
        if (!view)
            return nullptr;
        view->edit()->setFocus();
        if (waitForLoad && !spinUntil([view] { return view->isLoaded() && view->edit()->hasFocus(); }, 600000))
            return nullptr;
        return view;
    }

private:
    EditorWindow* window_;
};

QString keysWhileLoading(Editor& editor, const QString& path)
{
    const QByteArray tail = [&path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
            return QByteArray();
        file.seek(file.size() - 16);
        return file.read(16);
    }();
    const qint64 size = QFileInfo(path).size();
    if (tail.isEmpty())
        return QStringLiteral("lost: %1 is no file of some size").arg(path);
    EditorView* view = editor.open(path, false);
    if (!view)
        return QStringLiteral("lost: the file did not open");
    // One pass of the event loop takes at most the chunks queued before it.
    while (view->length() == 0 || !view->edit()->hasFocus()) {
        if (view->isLoaded())
            break;
        QCoreApplication::processEvents();
    }
    if (view->isLoaded())
        return QStringLiteral("lost: the file loaded before a key could be pressed; take a larger one");
    const qint64 shown = view->length();
    press(Qt::Key_End, Qt::ControlModifier, QString());
    press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    if (!spinUntil([view] { return view->isLoaded(); }, 600000))
        return QStringLiteral("lost: the file never finished loading");
    spinUntil([view, size] { return view->length() == size + 1; }, 5000);
    if (view->length() != size + 1)
        return QStringLiteral("lost: the document holds %1 bytes, not the file's %2 and one typed").arg(view->length()).arg(size);
    if (view->subData(size - 16, size + 1) != tail + "x") {
        // Where the letter went instead: the end of what had loaded when it was typed.
        if (view->subData(shown, shown + 1) == "x")
            return QStringLiteral("lost: Ctrl+End and x typed while loading put the x at byte %1 of %2, "
                                  "in the middle of the file")
                .arg(shown)
                .arg(size);
        return QStringLiteral("lost: the typed x is not at the end of the file");
    }
    view->setSavePoint();
    return QStringLiteral("ok");
}

QString enterLineEnds(Editor& editor, const QString& folder)
{
    const QByteArray longLine(1600000, 'x');
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray saved;
    } files[] = {
        {"hello.txt", "hello", "hello\nw"},
        {"long.txt", longLine + "\nend", longLine + "\nend\nw"},
        {"crlf.txt", "a\r\nb", "a\r\nb\r\nw"},
    };
    for (const auto& f : files) {
        const QString path = QDir(folder).filePath(QLatin1String(f.name));
        if (!writeAll(path, f.bytes))
            return QStringLiteral("lost: cannot write %1").arg(path);
        EditorView* view = editor.open(path, true);
        if (!view)
            return QStringLiteral("lost: %1 did not open").arg(f.name);
        press(Qt::Key_End, Qt::ControlModifier, QString());
        press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        press(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
        if (view->save() != path)
            return QStringLiteral("lost: %1 was not saved").arg(f.name);
        const QByteArray saved = readAll(path);
        if (saved != f.saved) {
            const QByteArray end = saved.right(std::min(12, saved.size()));
            return QStringLiteral("lost: Enter at the end of %1 saved it ending in \"%2\" (%3 line ends)")
                .arg(QLatin1String(f.name), QString::fromLatin1(end.toPercentEncoding("", "")),
                     QStringList{"", "CR", "LF", "CRLF"}.value(view->eol()));
        }
    }
    return QStringLiteral("ok");
}

QString blankAtTheEnd(Editor& editor, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("notes.txt "));
    const QString trimmed = QDir(folder).filePath(QStringLiteral("notes.txt"));
    if (!writeAll(path, "old\n"))
        return QStringLiteral("lost: cannot write %1").arg(path);
    EditorView* view = editor.open(path, true);
    if (!view)
        return QStringLiteral("lost: \"notes.txt \" did not open");
    if (view->subData(0, -1) != "old\n")
        return QStringLiteral("lost: the tab of \"notes.txt \" does not show its text (it shows %1)")
            .arg(view->url() == path ? QStringLiteral("an error") : QStringLiteral("\"%1\"").arg(view->url()));
    view->replace(0, view->length(), QStringLiteral("new\n"));
    view->save();
    if (QFileInfo::exists(trimmed))
        return QStringLiteral("lost: saving \"notes.txt \" wrote another file, \"notes.txt\"");
    if (readAll(path) != "new\n")
        return QStringLiteral("lost: saving \"notes.txt \" did not write it");
    return QStringLiteral("ok");
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (scenario != QLatin1String("keys") && scenario != QLatin1String("eol") && scenario != QLatin1String("blank")) {
        std::fprintf(stderr, "usage: edge_020509_editor keys FILE | eol | blank\n");
        return 2;
    }
    if (scenario == QLatin1String("keys") && argc < 3) {
        std::fprintf(stderr, "usage: edge_020509_editor keys FILE\n");
        return 2;
    }
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    QTemporaryDir profiles;
    QTemporaryDir files;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    app.setup(nullptr);
    app.setWindowFactory([] { return new MainWindow; });
    app.setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
        auto* mainWindow = qobject_cast<MainWindow*>(window);
        return mainWindow ? mainWindow->currentKit(false) : nullptr;
    });
    app.setQuitOnLastWindowClosed(false);
    // The key maps as the program ships them: Ctrl+End and Enter are theirs.
    KitHooks::Hooks hooks;
    installActionsLayer(hooks);
    KitHooks::install(hooks);
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    installLanguageLoaders();
    installLanguageFeatures();
    KitClasses::registerWindow<EditorWindow>(kitNameOf(KitKind::Editor));
    KitClasses::registerView<EditorView>(kitNameOf(KitKind::Editor));
    app.initialize();

    auto* main = qobject_cast<MainWindow*>(app.windows().value(0));
    if (!main) {
        std::printf("lost: no main window\n");
        return 1;
    }
    main->addKit(kitNameOf(KitKind::Editor), true, QByteArray());
    auto* window = qobject_cast<EditorWindow*>(main->currentKit(true));
    if (!window) {
        std::printf("lost: no editor window\n");
        return 1;
    }
    main->resize(1200, 800);
    main->show();
    QApplication::setActiveWindow(main);
    spinUntil([] { return false; }, 300);

    Editor editor(window);
    QString verdict;
    if (scenario == QLatin1String("keys"))
        verdict = keysWhileLoading(editor, QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    else if (scenario == QLatin1String("eol"))
        verdict = enterLineEnds(editor, files.path());
    else
        verdict = blankAtTheEnd(editor, files.path());
    // Nothing is left to save at the exit: the window asks no question.
    for (KitView* view : window->findViews(kitNameOf(KitKind::Editor), false)) {
        if (auto* edit = dynamic_cast<EditorView*>(view))
            edit->setSavePoint();
    }
    std::printf("%s\n", verdict.toLocal8Bit().constData());
    std::fflush(stdout);
    delete main;
    app.exit();
    spinUntil([&] { return app.windows().isEmpty(); }, 10000);
    return 0;
}
