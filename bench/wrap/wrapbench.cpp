// wrapbench FILE [--width N]: loads FILE as the file loader does, word-wraps it
// at N columns (default 80) with the real display-line model, one background
// slice per event-loop turn as the editor's idle work does, while a timer
// types a character into the document every few milliseconds and tells the
// model. Prints, one figure per line:
//   wrap_seconds  the time until every row was wrapped
//   max_stall_ms  the longest gap between two typing timer events
//   typed         the characters typed meanwhile
//   rows          the rows at the end
//   max_slice_ms  the longest background slice
//   max_type_ms   the longest typing step (the edit and the model's update)
#include "FileBackedLoader.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"

#include <QCoreApplication>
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
constexpr int kCellPixels = 8; // the model's default monospace cell

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int columns = 80;
    const int widthAt = arguments.indexOf(QStringLiteral("--width"));
    if (widthAt >= 0) {
        bool ok = false;
        columns = widthAt + 1 < arguments.size() ? arguments.at(widthAt + 1).toInt(&ok) : 0;
        if (!ok || columns < 1) {
            std::fprintf(stderr, "wrapbench: --width needs a positive column count\n");
            return 2;
        }
        arguments.erase(arguments.begin() + widthAt, arguments.begin() + widthAt + 2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: wrapbench FILE [--width N]\n");
        return 2;
    }
    std::shared_ptr<Document> document = loadFileBacked(arguments.at(0));
    if (!document) {
        std::fprintf(stderr, "wrapbench: cannot read %s\n", qPrintable(arguments.at(0)));
        return 1;
    }

    DisplayLineModel model(document.get());
    model.setWrapMode(DisplayLineModel::WordWrap);
    model.setWrapWidth(columns * kCellPixels);
    const Clock::time_point start = Clock::now();
    model.applyWrapSettings();

    double wrapSeconds = -1.0;
    double maxStallMs = 0.0;
    double maxSliceMs = 0.0;
    double maxTypeMs = 0.0;
    int64_t typed = 0;
    Clock::time_point lastTick = Clock::now();
    std::mt19937_64 random(20240601);

    QTimer typing;
    typing.setInterval(kTypeIntervalMs);
    typing.setTimerType(Qt::PreciseTimer);
    QObject::connect(&typing, &QTimer::timeout, [&]() {
        const Clock::time_point now = Clock::now();
        maxStallMs = std::max(maxStallMs, millisecondsBetween(lastTick, now));
        const int64_t position = document->movePositionOutsideChar(
            static_cast<int64_t>(random() % static_cast<uint64_t>(document->length() + 1)), 1, true);
        if (document->insertBytes(position, "x", 1)) {
            model.modified(position, 1, 0);
            ++typed;
        }
        lastTick = Clock::now();
        maxTypeMs = std::max(maxTypeMs, millisecondsBetween(now, lastTick));
    });

    // One slice per event-loop turn, as an idle timer would run it. The timer
    // is armed again after each slice, so that a timer that fell due during
    // the slice comes first (a repeating zero timer keeps its old due time
    // and would run two slices back to back).
    QTimer idle;
    idle.setInterval(0);
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, [&]() {
        const Clock::time_point sliceStart = Clock::now();
        model.wrapLines();
        maxSliceMs = std::max(maxSliceMs, millisecondsBetween(sliceStart, Clock::now()));
        if (model.isWrapComplete()) {
            wrapSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            idle.stop();
            typing.stop();
            app.quit();
        } else {
            idle.start();
        }
    });
    lastTick = Clock::now();
    typing.start();
    idle.start();
    app.exec();

    std::printf("wrap_seconds %.3f\n", wrapSeconds);
    std::printf("max_stall_ms %.1f\n", maxStallMs);
    std::printf("typed %lld\n", static_cast<long long>(typed));
    std::printf("rows %lld\n", static_cast<long long>(model.displayLineCount()));
    std::printf("max_slice_ms %.1f\n", maxSliceMs);
    std::printf("max_type_ms %.1f\n", maxTypeMs);
    return 0;
}
