// viewshot FILE OUT.png [--width N --height N] [--wrap] [--hex] [--scheme NAME] [--line N]
//
// Opens the file in a text view as the program does, offscreen, scrolls
// document line N (counted from 1) to the top, grabs the view (its own paint:
// the editor's paint, margins and scroll bars), writes the picture and prints
// "paint_ms N". Only the rows on screen are laid out, so a huge file costs no
// more than a small one.
#include "FileBackedLoader.h"
#include "ViewSetup.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "app/Tovik.h"
#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <chrono>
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
    int64_t line = 1;
};

// Files above this size stay in place, read through the huge storage.
constexpr qint64 kHugeFile = 32 << 20;

int usage()
{
    std::fprintf(stderr, "usage: viewshot FILE OUT.png [--width N --height N] [--wrap] [--hex] [--scheme NAME] "
                         "[--line N (from 1)]\n");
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
        || options->height > 16384 || options->line < 1)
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

// Puts document line (counted from 0) at the top. Only the rows on screen
// are wrapped, from that line down: the rows above keep their numbers, so
// the top row found before wrapping stays. The editor's own wrap step works
// through the document from its start in time slices and would leave a
// far-off screen unwrapped.
void scrollToLine(Editor& editor, int64_t line)
{
    const Document& document = *editor.document();
    const int64_t start = document.positionFromLine(std::min<int64_t>(line, std::max<int64_t>(0, document.lineCount() - 1)));
    DisplayLineModel* lines = editor.displayLineModel();
    const int64_t target = lines->displayLineFromPosition(LayoutPosition{start, 0, false});
    if (editor.isWrapping()) {
        const int64_t rows = editor.linesOnScreen(true);
        lines->invalidateWrap(target, target + rows);
        int64_t first = target;
        int64_t count = rows + 1;
        lines->wrapLines(first, count);
    }
    editor.setTopDisplayLine(lines->displayLineFromPosition(LayoutPosition{start, 0, false}));
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Options options;
    if (!parse(application.arguments(), &options))
        return usage();

    BenchContext::requireReadable("viewshot", options.file);
    BenchContext::print(BenchContext::describe(options.file), QString());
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
    std::unique_ptr<TextView> view =
        ViewSetup::openView(document, scheme, options.hex, options.width, options.height);
    // Word wrap at the text area's width (no column count).
    if (options.wrap && !options.hex)
        view->setWrapMode(Tovik::WordWrap);
    EditorPlatform& editor = *view->edit()->editor();
    scrollToLine(editor, options.line - 1);

    const auto began = std::chrono::steady_clock::now();
    const QPixmap picture = view->grab();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();

    if (!picture.save(options.out, "PNG")) {
        std::fprintf(stderr, "viewshot: cannot write %s\n", qPrintable(options.out));
        return 1;
    }
    std::printf("paint_ms %.3f\n", ms);
    std::fflush(stdout);
    view.reset();
    LayoutFactory::install(nullptr);
    return 0;
}
