// linebench FILE: on a file that is one long line (100 MB is the usual size),
// the time to find the x of the line's end and to hit-test its far right,
// first cold (no chunk widths yet) and then warm (widths stored, x cache
// emptied), as "name value" lines.
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/TextStyle.h"
#include "text/layout/WrapMeasurer.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Answers every scheme name with the same style, so the layout can be measured without loading any
// scheme. Both pointers are borrowed: the document and the style must outlive the host, which main
// ensures by declaring them before it.
class BenchHost final : public LineLayoutHost {
public:
    BenchHost(Document* document, TextStyle* style) : document_(document), style_(style) {}
    Document* document() const override { return document_; }
    double spaceWidth() const override { return style_->charWidth(' '); }
    TextStyle* schemeStyle(const QString&) const override { return style_; }

private:
    Document* document_;
    TextStyle* style_;
};

// Fractional milliseconds on the steady clock, which adjustments of the system time don't disturb.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // Has to come before the QGuiApplication, which picks its platform plugin while it is
    // constructed. A value already set is kept; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked only now because QGuiApplication takes the options it knows out of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: linebench FILE\n");
        return 2;
    }
    BenchContext::requireReadable("linebench", QString::fromLocal8Bit(argv[1]));
    BenchContext::print(BenchContext::describe(QString::fromLocal8Bit(argv[1])),
                        QStringLiteral("less, vim (layout/run_peers)"));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "linebench: cannot read %s\n", argv[1]);
        return 1;
    }
    // Started after the open, so the load time covers reading the bytes and inserting them into
    // the document.
    auto clock = std::chrono::steady_clock::now();
    const QByteArray bytes = file.readAll();
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    document->insertBytes(0, bytes.constData(), bytes.size());
    std::printf("linebench.load_ms %.1f\n", millisecondsSince(clock));

    TextStyle style;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.setFontFamily(qEnvironmentVariable("LINEBENCH_FONT", QStringLiteral("DejaVu Sans Mono")));
    // The system's fixed font supplies only the size. Qt reports -1 for a font sized in pixels,
    // hence the fallback to 10.
    style.setPointSize(fixed.pointSize() > 0 ? fixed.pointSize() : 10);
    style.rebuildMetrics();
    BenchHost host(document.get(), &style);
    DisplayLineModel rows(document.get());
    RowGeometry geometry(rows, host);
    const int64_t lineEnd = rows.displayLineEnd(0);

    clock = std::chrono::steady_clock::now();
    const double endX = geometry.xFromPosition(LayoutPosition{lineEnd, 0, false});
    std::printf("linebench.end_x_cold_ms %.2f\n", millisecondsSince(clock));
    geometry.clearXCache();
    clock = std::chrono::steady_clock::now();
    geometry.xFromPosition(LayoutPosition{lineEnd, 0, false});
    std::printf("linebench.end_x_warm_ms %.3f\n", millisecondsSince(clock));

    // The far right, a little short of the end, from a fresh geometry (cold)
    // and again with the stored widths (warm).
    RowGeometry cold(rows, host);
    // With 8-pixel spaces and endX at 8000, x is 7980: in a fixed-width font, the middle of the
    // third character from the end.
    double x = endX - 2.5 * host.spaceWidth();
    clock = std::chrono::steady_clock::now();
    const LayoutPosition hit = cold.positionFromX(0, &x, RowGeometry::Nearest);
    std::printf("linebench.far_right_cold_ms %.2f\n", millisecondsSince(clock));
    cold.clearXCache();
    // Set again because the call above got x by pointer and may have changed it; both runs must
    // aim at the same point.
    x = endX - 2.5 * host.spaceWidth();
    clock = std::chrono::steady_clock::now();
    cold.positionFromX(0, &x, RowGeometry::Nearest);
    std::printf("linebench.far_right_warm_ms %.3f\n", millisecondsSince(clock));
    std::printf("linebench.line_bytes %lld\n", static_cast<long long>(lineEnd));
    // The position comes from the cold run; the warm run is only timed.
    std::printf("linebench.far_right_position %lld\n", static_cast<long long>(hit.position));
    return 0;
}
