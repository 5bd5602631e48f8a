// wrapbench FILE [--width N] [--scheme NAME]: opens FILE in a text view
// offscreen as the program shows it (the scheme's fonts, the editor's paint
// and its repeating idle work) and word-wraps it at N columns (default 80)
// twice: once left alone, then again while a key is typed every few
// milliseconds at a random place (the caret is put there first, so the view
// follows it as it follows a person). Prints, one figure per line:
//   quiet_wrap_seconds  the time until every row was wrapped, nothing typed
//   wrap_seconds        the same while typing
//   wrap_ratio          wrap_seconds / quiet_wrap_seconds
//   start_stall_ms      the first gap of the typing timer: switching wrap on
//                       (the row table is built then)
//   max_stall_ms        the longest gap between two typing timer events after it
//   typed               the keys typed meanwhile
//   rows                the rows at the end
//   max_type_ms         the longest keystroke (the key event and the editor's work)
#include "FileBackedLoader.h"
#include "ViewSetup.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "app/Tovik.h"
#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTypeIntervalMs = 5;
// A run that has not finished by then is reported as not finished (-1).
constexpr int kGiveUpSeconds = 1200;

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
    double wrapSeconds = -1.0;
    double startStallMs = -1.0;
    double maxStallMs = 0.0;
    double maxTypeMs = 0.0;
    int64_t typed = 0;
};

// Switches word wrap on and runs the event loop until the model has wrapped
// every row; the timer that watches for that types too when asked to.
Figures wrapWhile(TextView& view, bool typing)
{
    EditorPlatform& editor = *view.edit()->editor();
    Document& document = *editor.document();
    std::mt19937_64 random(20240601);
    Figures figures;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(kTypeIntervalMs);
    timer.setTimerType(Qt::PreciseTimer);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastTick = start;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        const Clock::time_point now = Clock::now();
        if (figures.startStallMs < 0)
            figures.startStallMs = millisecondsBetween(lastTick, now);
        else
            figures.maxStallMs = std::max(figures.maxStallMs, millisecondsBetween(lastTick, now));
        if (editor.displayLineModel()->isWrapComplete()) {
            figures.wrapSeconds = std::chrono::duration<double>(now - start).count();
            loop.quit();
            return;
        }
        if (now - start > std::chrono::seconds(kGiveUpSeconds)) {
            loop.quit();
            return;
        }
        if (typing) {
            const auto at = static_cast<int64_t>(random() % static_cast<uint64_t>(document.length() + 1));
            editor.moveCaretTo(SelectionPosition(document.movePositionOutsideChar(at, 1, true)),
                               SelectionRange::Caret);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(view.edit(), &key);
            ++figures.typed;
            figures.maxTypeMs = std::max(figures.maxTypeMs, millisecondsBetween(now, Clock::now()));
        }
        lastTick = Clock::now();
    });
    view.setWrapMode(Tovik::WordWrap);
    timer.start();
    loop.exec();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int columns = 80;
    QString schemeName = QStringLiteral("light");
    for (const QString& option : {QStringLiteral("--width"), QStringLiteral("--scheme")}) {
        const int at = arguments.indexOf(option);
        if (at < 0)
            continue;
        const QString value = at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
        bool ok = !value.isEmpty();
        if (option == QLatin1String("--width"))
            columns = value.toInt(&ok);
        else
            schemeName = value;
        if (!ok || columns < 1) {
            std::fprintf(stderr, "wrapbench: %s needs a value (a positive column count for --width)\n",
                         qPrintable(option));
            return 2;
        }
        arguments.erase(arguments.begin() + at, arguments.begin() + at + 2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: wrapbench FILE [--width N] [--scheme NAME]\n");
        return 2;
    }
    BenchContext::requireReadable("wrapbench", arguments.at(0));
    BenchContext::print(BenchContext::describe(arguments.at(0)), QString());
    std::shared_ptr<Document> document = loadFileBacked(arguments.at(0));
    if (!document) {
        std::fprintf(stderr, "wrapbench: cannot read %s\n", qPrintable(arguments.at(0)));
        return 1;
    }
    ColorScheme scheme;
    const QString schemePath = ViewSetup::schemePath(schemeName);
    if (!scheme.load(schemePath)) {
        std::fprintf(stderr, "wrapbench: cannot load the scheme %s\n", qPrintable(schemePath));
        return 1;
    }

    StandardLayoutFactory factory;
    LayoutFactory::install(&factory);
    std::unique_ptr<TextView> view = ViewSetup::openView(document, scheme, false, 1000, 700);
    view->setWrapColumn(columns);
    const Figures quiet = wrapWhile(*view, false);
    view->setWrapMode(Tovik::NoWrap);
    QCoreApplication::processEvents();
    const Figures typing = wrapWhile(*view, true);

    std::printf("quiet_wrap_seconds %.3f\n", quiet.wrapSeconds);
    std::printf("wrap_seconds %.3f\n", typing.wrapSeconds);
    std::printf("wrap_ratio %.2f\n", quiet.wrapSeconds > 0 && typing.wrapSeconds > 0
                                         ? typing.wrapSeconds / quiet.wrapSeconds
                                         : -1.0);
    std::printf("start_stall_ms %.1f\n", typing.startStallMs);
    std::printf("max_stall_ms %.1f\n", typing.maxStallMs);
    std::printf("typed %lld\n", static_cast<long long>(typing.typed));
    std::printf("rows %lld\n", static_cast<long long>(view->edit()->editor()->displayLineModel()->displayLineCount()));
    std::printf("max_type_ms %.1f\n", typing.maxTypeMs);
    std::fflush(stdout);
    view.reset();
    LayoutFactory::install(nullptr);
    return 0;
}
