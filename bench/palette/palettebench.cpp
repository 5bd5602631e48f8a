/*
 * Times the interactive parts of the action layer in a real main window offscreen: key presses
 * through the keymap, typing in the command palette, opening the Tools menu and the idle cost of
 * refreshing action states. All input is generated into a temporary application folder, which has
 * to be filled before the application starts. The palette rows take another path: they become
 * globals of the window's script engine, and small provider files return them by trigger. The
 * measurements share one window and run in a fixed order, so bindings added for the first remain
 * during the later ones.
 */
#include "actions/ActionsLayer.h"
#include "actions/CommandPalette.h"
#include "actions/MenuBuilder.h"
#include "actions/SuperAction.h"
#include "actions/SuperKeymap.h"
#include "actions/WindowActions.h"
#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/CKitConfig.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "kit/KitClasses.h"
#include "kit/KitGroup.h"
#include "kit/KitHooks.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Reports success without reading or writing anything, so the run depends on no stored data of the
// kit.
class BenchKitConfig : public CKitConfig {
public:
    const char* kitName() const override { return "Terminal"; }
    bool loadData() override { return true; }
    bool writeHistory() override { return true; }
};

// Built at the first call and shared: main loads the menu configuration into the same object that
// the window returns and the menu builder reads.
BenchKitConfig& benchKitConfig()
{
    static BenchKitConfig config;
    return config;
}

// The smallest window that can stand as the terminal kit: no bars, no panes, and no work once
// initialized.
class BenchWindow : public KitWindow {
public:
    explicit BenchWindow(QWidget* parent) : KitWindow(parent) { setObjectName(QStringLiteral("TerminalWindow")); }
    QStringList barNames() const override { return {}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return &benchKitConfig(); }
    void onInitialized() override {}
};

// The generator's one state, shared by all draws. It must not be 0, which the xorshift steps would
// map to 0 for good.
uint64_t benchState = 0x9e3779b97f4a7c15ULL;
// Returns 0 to bound - 1; bound must be positive.
int nextRandom(int bound)
{
    benchState ^= benchState << 13;
    benchState ^= benchState >> 7;
    benchState ^= benchState << 17;
    return int(benchState % uint64_t(bound));
}

// Action names and outline symbols from a fixed vocabulary, the same every run.
QStringList paletteRows()
{
    static const char* const words[] = {"window", "session", "terminal", "editor", "tab",    "group",  "view",
                                        "split",  "close",   "open",     "toggle", "show",   "find",   "next",
                                        "buffer", "cursor",  "line",     "text",   "scroll", "search", "tool",
                                        "pane",   "dock",    "theme",    "key",    "map",    "action", "list"};
    const int count = int(sizeof(words) / sizeof(words[0]));
    auto word = [&](bool upper) {
        QString w = QString::fromLatin1(words[nextRandom(count)]);
        if (upper)
            w[0] = w[0].toUpper();
        return w;
    };
    QStringList rows;
    // Rows shaped like action names, such as "Window: Split View".
    for (int i = 0; i < 2000; ++i)
        rows << word(true) + QStringLiteral(": ") + word(true) + QLatin1Char(' ') + word(true);
    // Rows shaped like symbols, such as "tab::OpenView::findNext()"; they outnumber the action
    // names 25 to 1.
    for (int i = 0; i < 50000; ++i)
        rows << word(false) + QStringLiteral("::") + word(true) + word(true) + QStringLiteral("::") + word(false) +
                    word(true) + QStringLiteral("()");
    return rows;
}

// Rows of 200 to 299 times the same letter. A query of that letter can be matched in a vast number
// of ways in each, the costly case for a matcher that looks for the best placing.
QStringList adversarialRows()
{
    QStringList rows;
    for (int i = 0; i < 100; ++i)
        rows << QString(200 + i, QLatin1Char('a'));
    return rows;
}

// A provider whose rows are a global of the window's engine, filtered by the palette itself.
QByteArray providerFile(const QString& trigger)
{
    // Both %1 marks take the trigger, so "a" yields a provider that returns rows_a. The global is
    // looked up when the function runs, so the file can be written before main sets it.
    return QStringLiteral(R"js({"trigger": "%1", "comment": "bench", "events": "enterEvent",
                              "script": "(function (event) { return rows_%1; })"})js")
        .arg(trigger)
        .toUtf8();
}

// For an even count this is the upper of the two middle values; with no values it is 0.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Gives 0 for an empty list, which typeInto returns when it finds no palette.
double meanOf(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

// Types the query one key at a time after the trigger; the time of each key
// from the text change to the painted list.
std::vector<double> typeInto(MainWindow* window, const QString& trigger, const QString& query)
{
    // The palette is looked up after the events have run, as a child of the window; without one
    // the result is empty and the printed figures are 0.
    window->showCommandPalette(trigger);
    QCoreApplication::processEvents();
    auto* palette = window->findChild<CommandPalette*>();
    std::vector<double> times;
    if (!palette)
        return times;
    for (int i = 1; i <= query.size(); ++i) {
        QElapsedTimer timer;
        timer.start();
        // Replaces the whole text each time, with the query one letter longer: "a w", "a wi", "a
        // win". The trigger stays in front so that the same provider keeps answering.
        palette->filterEdit()->setText(trigger + QLatin1Char(' ') + query.left(i));
        QCoreApplication::processEvents();
        // Paints at once instead of waiting for a later paint event, so that the painting falls
        // inside the measured time.
        palette->listView()->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    palette->close();
    QCoreApplication::processEvents();
    return times;
}

// Loads 500 bindings of four shapes, 125 of each, then times only the presses; adding the bindings
// is not part of the figure.
double keymapMsPerKey(MainWindow* window)
{
    auto* actions = qobject_cast<WindowActions*>(window->actionEngine());
    QVariantList entries;
    for (int i = 0; i < 500; ++i) {
        QVariantMap entry;
        switch (i % 4) {
        case 0:
            // A chord followed by a letter: i = 0 gives <Ctrl+Alt+F1>a.
            entry["keys"] = QStringLiteral("<Ctrl+Alt+F%1>%2").arg(1 + i % 12).arg(QChar('a' + i % 26));
            break;
        case 1:
            // A single chord limited to two modes: i = 1 gives <Ctrl+Shift+B>, which one of the
            // presses below hits.
            entry["keys"] = QStringLiteral("<Ctrl+Shift+%1>").arg(QChar('A' + i % 26));
            entry["modes"] = QStringLiteral("remote, local");
            break;
        case 2:
            // Two plain letters: i = 2 gives "ca" and i = 30 gives "eb".
            entry["keys"] = QStringLiteral("%1%2").arg(QChar('a' + i % 26)).arg(QChar('a' + (i / 26) % 26));
            entry["modes"] = QStringLiteral("command");
            entry["repeatable"] = true;
            break;
        // Half of these need Esc as a second key: i = 3 gives [<F4><Shift+F4>]<Esc>, while i = 15
        // gives (?:<F4>|<Shift+F4>), complete after one key.
        default:
            // A pattern whose first key is any of a class: tried on every press.
            entry["keys"] = i % 8 == 3 ? QStringLiteral("[<F%1><Shift+F%1>]<Esc>").arg(1 + i % 12)
                                       : QStringLiteral("(?:<F%1>|<Shift+F%1>)").arg(1 + i % 12);
            entry["when"] = QStringLiteral("() => true");
            break;
        }
        entry["script"] = QStringLiteral("(function () {})");
        entries.append(entry);
    }
    actions->keymap()->addKeys(entries, 0);
    // The same value goes into every press, so a sequence begun by one press can still be waiting
    // at the next.
    QVariant pending = QVariantMap();
    // Misses, a binding and a condition with its script that run (Ctrl+Shift+B
    // and F4), a sequence that waits and one that ends without a command.
    const uint16_t presses[] = {'l', 's', 0x0642, 0x0133, 'x', 0x0D31, 'a', 0x0420};
    // Pairs with presses by index. Both arrays have eight entries, the number that the inner loop
    // and the final division rely on.
    const Tovik::KeyModes modes[] = {Tovik::RemoteMode, Tovik::RemoteMode, Tovik::RemoteMode, Tovik::RemoteMode,
                                     Tovik::CommandMode, Tovik::NormalMode, Tovik::NormalMode, Tovik::LocalMode};
    const int rounds = 4000;
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 8; ++k)
            actions->keymap()->handleKeyPress(presses[k], modes[k], pending);
    }
    // Nanoseconds to milliseconds, then divided by the 32,000 presses.
    return double(timer.nsecsElapsed()) / 1e6 / (rounds * 8);
}


// The shipped actions and the terminal kit's menus, and 100 external tools.
void writeShippedFiles(const QString& app)
{
    // QFile::copy creates no folders, so this one is made first; the global folder exists already,
    // because main creates its palettes subfolder before calling this.
    QDir(app).mkpath(QStringLiteral("terminal/configs"));
    for (const char* file : {"global/orvo.actions", "terminal/configs/menu.config"})
        QFile::copy(QStringLiteral(ARDVANE_SHIPPED_DIR "/") + file, app + QLatin1Char('/') + file);
    QJsonArray tools;
    // The shortcuts repeat after twelve tools, so the 100 entries share twelve key combinations.
    for (int i = 0; i < 100; ++i)
        tools.append(QJsonObject{{"name", QStringLiteral("Tool %1").arg(i)},
                                 {"command", QStringLiteral("true")},
                                 {"shortcut", QStringLiteral("<Ctrl+Alt+Shift+F%1>").arg(1 + i % 12)}});
    QFile file(app + QStringLiteral("/global/orvo.tools"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(tools).toJson());
}

// Opening the Tools menu, whose list of external tools is made anew each
// time it opens, then closing it: the mean of 20 openings.
double menuOpenMs(KitWindow* kit)
{
    // One menu object is opened 20 times, so creating it is not timed but refilling its tool list
    // is.
    const MenuBuilder builder(&benchKitConfig());
    std::unique_ptr<QMenu> menu(builder.createMenu("Tools", kit));
    std::vector<double> times;
    int entries = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Unlike exec, popup returns at once; the events run next let the menu appear before the
        // time is taken.
        menu->popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        entries = menu->actions().size();
        menu->hide();
        QCoreApplication::processEvents();
    }
    // Guards against a fast figure from a menu that lacks the tools. It only warns; the mean is
    // still returned.
    if (entries < 100)
        std::fprintf(stderr, "the Tools menu showed %d entries, not the 100 tools\n", entries);
    return meanOf(times);
}

// User plus system time of the whole process, all threads included, so a share computed from it
// can exceed 100 percent.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of one core that the window's state refresh takes while nothing
// else happens, with 100 actions that have state scripts on a tool bar in the
// view group.
double refreshIdleCpuPercent(SuperApplication& app, MainWindow* window, KitWindow* kit)
{
    auto* actions = qobject_cast<WindowActions*>(window->actionEngine());
    QVariantMap definitions;
    for (int i = 0; i < 100; ++i) {
        // Each state script asks for the active kit and its status bar, so a refresh costs real
        // script calls for every action.
        definitions[QStringLiteral("Bench.State%1").arg(i)] = QVariantMap{
            {"script", QStringLiteral("(function () {})")},
            {"text", QStringLiteral("State %1").arg(i)},
            {"state", QStringLiteral("(function (action) { var k = window.activeKit; action.enabled = !!k; "
                                     "action.checkable = true; action.checked = !!k && k.isVisible('StatusBar'); })")}};
    }
    // The definitions must be in the registry before the loop below asks for their proxy actions
    // by name.
    actions->registry()->loadActions(definitions);
    auto* bar = new QToolBar(kit->activeGroup());
    for (int i = 0; i < 100; ++i)
        bar->addAction(actions->registry()->createProxyAction(QStringLiteral("Bench.State%1").arg(i).toUtf8()));
    bar->show();
    // The refresh timer starts when the application announces the window.
    Q_EMIT app.windowAdded(window);
    // Work left over from the palette (its lists deleted later) ends first.
    auto runFor = [](int milliseconds) {
        // Runs a nested event loop for the given time, so timers keep firing while this function
        // waits.
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1000);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(5000);
    // Divides by the measured time, as the loop may run past its 5 seconds: 0.05 s of processor
    // time over 5 s is 1 percent.
    return (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
}
} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // Set before the application object exists, since Qt picks its platform then; any other choice
    // in the environment is overridden.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is destroyed after it and the folder lasts as long as
    // the application does.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("app/global/palettes"));
    // Points the profiles into the temporary folder, so that the run does not use the user's own.
    qputenv("ARDVANE_PROFILES", (root.path() + QStringLiteral("/profiles")).toLocal8Bit());
    AppPaths::setApplicationFolder(root.path() + QStringLiteral("/app"));
    const QStringList rows = paletteRows();
    const QStringList hard = adversarialRows();
    writeShippedFiles(root.path() + QStringLiteral("/app"));
    // Trigger "a" serves the ordinary rows and "b" the adversarial ones.
    for (const QString& trigger : {QStringLiteral("a"), QStringLiteral("b")}) {
        QFile file(root.path() + QStringLiteral("/app/global/palettes/%1.palette").arg(trigger));
        file.open(QIODevice::WriteOnly);
        file.write(providerFile(trigger));
    }

    BenchContext::print(
        QStringLiteral("generated: %1 palette rows, %2 adversarial rows").arg(rows.size()).arg(hard.size()), QString());
    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    app.setup(nullptr);
    CGlobalConfig::createAtStartUp();
    benchKitConfig().loadMenuConfig();
    // The kit's class has to be known before addKit below asks for a terminal window by name.
    KitClasses::registerWindow<BenchWindow>(kitNameOf(KitKind::Terminal));
    KitHooks::Hooks hooks;
    installActionsLayer(hooks);
    KitHooks::install(hooks);

    auto* window = new MainWindow;
    // Closing must not delete the window, because it is deleted explicitly at the end.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->initialize();
    window->addKit(kitNameOf(KitKind::Terminal), true, QByteArray());
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
    // A compact JSON array is also a valid script literal. The two-argument arg fills both places
    // in one pass, without searching the long first list for a second mark.
    window->evaluate(QStringLiteral("var rows_a = %1; var rows_b = %2;")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(rows)).toJson(QJsonDocument::Compact)),
                              QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(hard)).toJson(QJsonDocument::Compact))));

    std::printf("keymap_ms_per_key %.4f\n", keymapMsPerKey(window));
    // Pieces of "window", "split" and "toggle" run together, so a match has to skip letters within
    // a row; eleven keys are timed.
    const QString query = QStringLiteral("winsplittog");
    const QString hardQuery(24, QLatin1Char('a'));
    const std::vector<double> palette = typeInto(window, QStringLiteral("a"), query);
    std::printf("palette_ms_per_key %.2f\n", meanOf(palette));
    // The largest element of an empty list cannot be read, hence the check.
    std::printf("palette_worst_key_ms %.2f\n", palette.empty() ? 0.0 : *std::max_element(palette.begin(), palette.end()));
    const std::vector<double> adversarial = typeInto(window, QStringLiteral("b"), hardQuery);
    std::printf("palette_adversarial_ms_per_key %.2f\n", meanOf(adversarial));
    std::printf("palette_median_key_ms %.2f\n", medianOf(palette));
    KitWindow* kit = window->findKit(kitNameOf(KitKind::Terminal));
    std::printf("menu_open_ms %.2f\n", menuOpenMs(kit));
    // Comes last because it adds a tool bar of 100 actions and starts the refresh, which would
    // disturb the other figures.
    std::printf("refresh_idle_cpu_percent %.2f\n", refreshIdleCpuPercent(app, window, kit));
    delete window;
    return 0;
}
