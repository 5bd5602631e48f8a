// The save mode of editbench: a huge file opened as the loader opens it, one
// character typed into its middle, then saved over itself the way the editor
// saves (its own encoding, the whole text, through a new file beside it that
// is flushed to the disk and renamed over the old one).
#include "EditBenchEditor.h"
#include "EditBenchModes.h"
#include "FileBackedLoader.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <QStringList>

#include <chrono>
#include <cstdio>

int runSaveBench(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: editbench save FILE\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point open = Clock::now();
    std::shared_ptr<Document> document = loadFileBacked(arguments.at(0));
    if (!document) {
        std::fprintf(stderr, "editbench: cannot read %s\n", qPrintable(arguments.at(0)));
        return 1;
    }
    std::printf("open_ms %.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - open).count());
    document->setSavePoint();
    EditBenchEditor editor;
    editor.setDocument(document);
    const int64_t middle = document->movePositionOutsideChar(document->length() / 2, 1, true);
    editor.moveCaretTo(SelectionPosition(middle), SelectionRange::Caret);
    editor.typeText("x", 1, false);
    const Clock::time_point start = Clock::now();
    const QString error = document->writeFile(arguments.at(0), false, document->textCodec(), 0, document->length());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "editbench: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("bytes %lld\n", static_cast<long long>(document->length()));
    std::printf("save_ms %.1f\n", ms);
    std::fflush(stdout);
    return 0;
}
