// viewshot FILE OUT.png [--width N --height N] [--wrap] [--hex] [--scheme NAME] [--line N]
//
// Opens the file in a headless editor on the standard layout, scrolls the
// given document line to the top, paints the visible rows and the margins as
// the view would, writes the picture and prints "paint_ms N". Only the rows
// on screen are laid out, so a huge file costs no more than a small one.
#include "FileBackedLoader.h"
#include "ViewshotEditor.h"
#include "ViewSetup.h"
#include "ViewshotWindow.h"

#include "app/Tovik.h"
#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/LinePainter.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/SurfaceImpl.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct Options {
    QString file;
    QString out;
    int width = 1000;
    int height = 700;
    bool wrap = false;
    bool hex = false;
    QString scheme = QStringLiteral("light");
    int64_t line = 0;
};

// Files above this size stay in place, read through the huge storage.
constexpr qint64 kHugeFile = 32 << 20;

int usage()
{
    std::fprintf(stderr, "usage: viewshot FILE OUT.png [--width N --height N] [--wrap] [--hex] [--scheme NAME] "
                         "[--line N]\n");
    return 2;
}

bool parse(const QStringList& arguments, Options* options)
{
    QStringList plain;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (a == QLatin1String("--wrap")) {
            options->wrap = true;
        } else if (a == QLatin1String("--hex")) {
            options->hex = true;
        } else if (a == QLatin1String("--width") && hasValue) {
            options->width = arguments.at(++i).toInt(&ok);
        } else if (a == QLatin1String("--height") && hasValue) {
            options->height = arguments.at(++i).toInt(&ok);
        } else if (a == QLatin1String("--scheme") && hasValue) {
            options->scheme = arguments.at(++i);
        } else if (a == QLatin1String("--line") && hasValue) {
            options->line = arguments.at(++i).toLongLong(&ok);
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            plain.push_back(a);
        }
        if (!ok)
            return false;
    }
    if (plain.size() != 2 || options->width < 16 || options->height < 16 || options->width > 16384
        || options->height > 16384 || options->line < 0)
        return false;
    options->file = plain.at(0);
    options->out = plain.at(1);
    return true;
}

std::shared_ptr<Document> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    if (file.size() > kHugeFile)
        return loadFileBacked(path);
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty())
        document->insertBytes(0, bytes.constData(), bytes.size());
    document->setUndoCollection(true);
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Options options;
    if (!parse(application.arguments(), &options))
        return usage();

    std::shared_ptr<Document> document = load(options.file);
    if (!document) {
        std::fprintf(stderr, "viewshot: cannot read %s\n", qPrintable(options.file));
        return 1;
    }
    ColorScheme scheme;
    const QString path = ViewSetup::schemePath(options.scheme);
    if (!scheme.load(path)) {
        std::fprintf(stderr, "viewshot: cannot load the scheme %s\n", qPrintable(path));
        return 1;
    }

    StandardLayoutFactory factory;
    LayoutFactory::install(&factory);
    ViewshotWindow window(Window::Rectangle{0, 0, double(options.width), double(options.height)});
    auto editor = std::make_unique<ViewshotEditor>();
    editor->setMainWindow(&window);
    editor->setDocument(document);
    if (options.hex)
        editor->applyContentKind(Editor::BinaryContent);
    editor->viewStyle().setColorScheme(&scheme);
    ViewSetup::addNumberMargin(*editor, scheme, options.hex);
    // Word wrap at the text area's width (no column count).
    if (options.wrap && !options.hex)
        editor->setWrap(Tovik::WordWrap, 0);
    editor->invalidateStyle();
    editor->refreshViewStyle();
    editor->updateWrapWidth();
    editor->setHasFocus(true);

    const Document& doc = *editor->document();
    const int64_t docLine = std::min<int64_t>(options.line, std::max<int64_t>(0, doc.lineCount() - 1));
    const int64_t start = doc.positionFromLine(docLine);

    const int rowHeight = std::max<int32_t>(1, editor->lineHeight());
    const int rows = (options.height + rowHeight - 1) / rowHeight;
    // Only the rows on screen are wrapped, from the top row down: the rows
    // above keep their numbers, so the top row found before wrapping stays.
    // The editor's own wrap step works through the document from its start
    // in time slices and would leave a far-off screen unwrapped.
    DisplayLineModel* lines = editor->displayLineModel();
    const int64_t target = lines->displayLineFromPosition(LayoutPosition{start, 0, false});
    if (editor->isWrapping()) {
        lines->invalidateWrap(target, target + rows);
        int64_t first = target;
        int64_t count = rows + 1;
        lines->wrapLines(first, count);
    }
    editor->setTopDisplayLine(lines->displayLineFromPosition(LayoutPosition{start, 0, false}));

    // Painting lays out the rows it paints, and only those.
    const auto began = std::chrono::steady_clock::now();
    QImage image(options.width, options.height, QImage::Format_ARGB32);
    image.fill(scheme.backgroundColor(editor->contentKind()));
    SurfaceImpl surface;
    surface.initWithDevice(&image, nullptr);
    ViewSetup::paintScreen(*editor, surface, options.width, options.height);
    surface.release();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();

    if (!image.save(options.out, "PNG")) {
        std::fprintf(stderr, "viewshot: cannot write %s\n", qPrintable(options.out));
        return 1;
    }
    std::printf("paint_ms %.3f\n", ms);
    std::fflush(stdout);
    editor.reset();
    LayoutFactory::install(nullptr);
    return 0;
}
