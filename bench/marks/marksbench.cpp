// marksbench [LINES [MARKS]]
//
// The marked scroll bar asks the editor for two images: the marks over its
// groove, rebuilt a quarter second after the marks change, and the preview of
// the lines at the pointer, rebuilt on every move once shown. Both must come
// back well within that quarter second on the longest documents. A document of
// LINES lines (default 10 million) gets MARKS marked lines (default 100,000)
// in three mark sets of different colours; then the marks image for a groove
// of 15 × 1000 pixels and the preview at spread-out places are rendered
// through the real editor, layout and drawing surface offscreen. Prints the
// median time of each, one figure per line.
#include "ViewSetup.h"
#include "ViewshotEditor.h"
#include "ViewshotWindow.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/SurfaceImpl.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kGrooveWidth = 15.0;
constexpr double kGrooveHeight = 1000.0;
constexpr int kViewWidth = 900;
constexpr int kViewHeight = 1000;
constexpr int kMarksRuns = 9;
constexpr int kPreviewRuns = 41;

// A small deterministic generator, so every run marks the same lines.
class Random {
public:
    uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Lines of 8 to 40 columns, so the preview has text of varying length to draw.
std::string generate(int64_t lines)
{
    static const char* const words[] = {"count", "buffer", "length", "offset", "result", "table", "entry", "value"};
    Random random;
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 24);
    for (int64_t line = 0; line < lines; ++line) {
        text += words[random.below(8)];
        text += " = ";
        text += std::to_string(line);
        if (random.below(3) == 0) {
            text += "; // ";
            text += words[random.below(8)];
        }
        if (line + 1 < lines)
            text += '\n';
    }
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double millisecondsOf(Work work)
{
    const auto began = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int64_t lineCount = 10000000;
    int64_t markCount = 100000;
    const QStringList arguments = application.arguments();
    bool ok = true;
    if (arguments.size() > 1)
        lineCount = arguments.at(1).toLongLong(&ok);
    if (ok && arguments.size() > 2)
        markCount = arguments.at(2).toLongLong(&ok);
    if (!ok || arguments.size() > 3 || lineCount < 1 || markCount < 0) {
        std::fprintf(stderr, "usage: marksbench [LINES [MARKS]]\n");
        return 2;
    }

    BenchContext::print(QStringLiteral("generated: %1 lines, %2 marks").arg(lineCount).arg(markCount), QString());
    ColorScheme scheme;
    const QString path = ViewSetup::schemePath(QStringLiteral("light"));
    if (!scheme.load(path)) {
        std::fprintf(stderr, "marksbench: cannot load the scheme %s\n", qPrintable(path));
        return 1;
    }
    StandardLayoutFactory factory;
    LayoutFactory::install(&factory);

    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    {
        const std::string text = generate(lineCount);
        document->insertBytes(0, text.data(), static_cast<int64_t>(text.size()));
    }
    // Three sets, as a search, a grep and the bookmarks would mark them; a
    // set keeps each line once, so a few random repeats cost a mark or two.
    static const char* const sets[][2] = {
        {"search", "grep.match"}, {"grep", "grep.mark"}, {"bookmarks", "line.bookmark"}};
    Random random;
    for (int set = 0; set < 3; ++set) {
        QVariantList lines;
        const int64_t share = markCount / 3 + (set < markCount % 3 ? 1 : 0);
        lines.reserve(static_cast<int>(share));
        for (int64_t i = 0; i < share; ++i)
            lines.append(QVariant(static_cast<qlonglong>(random.below(document->lineCount()))));
        document->setScrollbarMarks(QString::fromLatin1(sets[set][0]), QString::fromLatin1(sets[set][1]), lines);
    }

    auto editor = std::make_unique<ViewshotEditor>();
    editor->setDocument(document);
    editor->viewStyle().setColorScheme(&scheme);
    ViewSetup::addNumberMargin(*editor, scheme, false);
    ViewshotWindow window(Window::Rectangle{0, 0, double(kViewWidth), double(kViewHeight)});
    editor->setMainWindow(&window);
    editor->invalidateStyle();
    editor->refreshViewStyle();

    SurfaceImpl surface;
    std::vector<double> marksTimes;
    QPixmap marks;
    // The first run is a warm-up: it builds what the editor caches for any image.
    for (int run = 0; run <= kMarksRuns; ++run) {
        const double ms =
            millisecondsOf([&] { marks = editor->renderScrollBarMarks(surface, kGrooveWidth, kGrooveHeight); });
        if (run > 0)
            marksTimes.push_back(ms);
    }
    std::vector<double> previewTimes;
    QPixmap preview;
    for (int run = 0; run <= kPreviewRuns; ++run) {
        const double fraction = static_cast<double>(run % kPreviewRuns) / (kPreviewRuns - 1);
        const double ms = millisecondsOf([&] { preview = editor->renderLinePreview(surface, fraction); });
        if (run > 0)
            previewTimes.push_back(ms);
    }
    if (marks.isNull() || preview.isNull()) {
        std::fprintf(stderr, "marksbench: the editor made no image\n");
        return 1;
    }
    editor->setMainWindow(nullptr);
    editor.reset();
    LayoutFactory::install(nullptr);

    std::printf("lines %lld\n", static_cast<long long>(document->lineCount()));
    std::printf("marks %lld\n", static_cast<long long>(markCount));
    std::printf("marks_ms %.3f\n", median(marksTimes));
    std::printf("preview_ms %.3f\n", median(previewTimes));
    std::fflush(stdout);
    return 0;
}
