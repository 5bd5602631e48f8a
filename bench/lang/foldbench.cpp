// foldbench SCHEMES LANGUAGE FILE [--edits N] [--open-at-end] [--step-bytes N] [--dump-folds] [--dump-outline]
//
// Loads a shipped language with its companion files and FILE into a document,
// lexes it through the document's own lexer task and runs the fold and
// outline passes, all on this thread. Then makes N one-byte edits at random
// places: each edit is followed by the lexer task, then the fold pass (until
// it publishes: event 1036) and the outline pass (until it publishes: event
// 1037), as the document's tasks would run them. Prints the median and p99
// of the time from the edit to each event, and of each pass alone.
//
// --open-at-end instead leaves the lexer task to the document's own thread
// pool, with the last lines of FILE shown as a view opened there (Ctrl+End)
// shows them, and prints when the folds first show there, when the outline
// first shows and how often it was published while the lexer went on, when
// the lexer reached the end and when the last folds and outline came (and
// then the dumps below, of what it left).
//
// --dump-folds prints "fold FIRST LAST" (1-based lines of each fold's body)
// and --dump-outline "symbol LINE DEPTH REGION TITLE" (the line of each
// symbol's name, its depth in the tree, its region's name or "-") for the
// outside checks (fold_check.py, outline_check.py), instead of timing.
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/features/DocumentFold.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/features/Outline.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/grammar/Language.h"
#include "text/document/DocWatcher.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingSteps.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "widgets/TreeItem.h"

#include <json/value.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The lexer task on this thread; the fold and outline tasks it queues are
// dropped, since this program runs their passes itself.
void runFoldLexerTask(Document& document)
{
    document.stopBackgroundTasks();
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
    document.stopBackgroundTasks();
}

double foldPercentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

// The region of a symbol's item code, "-" for a symbol made without one.
QByteArray regionName(const Lang::Outline* rules, uint64_t value)
{
    const size_t region = (value >> 19) & 0x1FF;
    if (!rules || region == 0 || region >= rules->regions.size() || !rules->regions[region] ||
        rules->regions[region]->name.isEmpty())
        return "-";
    return rules->regions[region]->name;
}

void dumpOutline(const TreeItem* item, int depth, Document& document, Lang::DocumentOutline& outline,
                 const Lang::Outline* rules)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem* child = item->child(i);
        const uint64_t value = child->data(Lang::OutlineTreeModel::kItemRole).toULongLong();
        const int64_t at = outline.itemNamePosition(static_cast<uint32_t>(value >> 32));
        std::printf("symbol %lld %d %s %s\n", static_cast<long long>(document.lineFromPosition(at) + 1), depth,
                    regionName(rules, value).constData(), child->data(Qt::DisplayRole).toString().toUtf8().constData());
        dumpOutline(child, depth + 1, document, outline, rules);
    }
}

void dumpResults(const QStringList& arguments, Document& document, Lang::Language* language)
{
    auto* fold = dynamic_cast<Lang::DocumentFold*>(document.foldEngine());
    auto* outline = dynamic_cast<Lang::DocumentOutline*>(document.outlineEngine());
    if (arguments.contains("--dump-folds") && fold) {
        Lang::FoldRangeBodyVector bodies;
        fold->foldRegionsInRange(0, document.length(), 0, &bodies);
        for (const Lang::FoldRangeBody& body : bodies)
            std::printf("fold %lld %lld\n", static_cast<long long>(document.lineFromPosition(body.bodyStart) + 1),
                        static_cast<long long>(document.lineFromPosition(std::max(body.bodyStart, body.bodyEnd - 1)) + 1));
    }
    if (arguments.contains("--dump-outline") && outline) {
        const std::shared_ptr<Lang::OutlineTreeModel> model = outline->takeModel();
        if (model)
            dumpOutline(model->rootItem(), 0, document, *outline, Lang::outlineRulesOf(language));
    }
}

// The times (from the start) of the fold and outline publications, from whichever thread posts them.
class PublishTimes : public DocWatcher {
public:
    explicit PublishTimes(Clock::time_point start) : start_(start) {}
    bool isActive() const override { return false; }
    void editGroupStarted() override {}
    void documentDestroyed(Document*) override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>& event) override
    {
        const int type = static_cast<int>(event->type());
        if (type != SciEventType::FoldChange && type != SciEventType::OutlineChange)
            return;
        std::lock_guard<std::mutex> guard(mutex_);
        (type == SciEventType::FoldChange ? folds : outlines).push_back(millisecondsSince(start_));
    }
    void modified(const ChangeRecord&) override {}
    void changed(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

    std::vector<double> folds;
    std::vector<double> outlines;
    std::mutex mutex_;

private:
    const Clock::time_point start_;
};

int openAtEnd(const QStringList& arguments, Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    const int64_t shownStart = document->positionFromLine(std::max<int64_t>(0, document->lineCount() - 60));
    const Clock::time_point start = Clock::now();
    PublishTimes times(start);
    document->addWatcher(&times);
    document->setLanguage(language);
    document->styleShownFirst(shownStart, document->length());
    double screenFolds = -1;
    double lexed = -1;
    size_t outlinesWhileLexing = 0;
    double firstOutline = -1;
    double firstOutlineMb = 0;
    while (document->runningTasks() > 0 || document->styledEnd() < document->length() || lexed < 0) {
        QThread::msleep(5);
        if (screenFolds < 0) {
            std::vector<FoldRange> folds;
            document->foldRegionsInRange(shownStart, document->length(), 0, &folds);
            if (!folds.empty())
                screenFolds = millisecondsSince(start);
        }
        if (firstOutline < 0) {
            QAbstractItemModel* model = document->outlineModel();
            if (model && model->rowCount() > 0) {
                firstOutline = millisecondsSince(start);
                firstOutlineMb = static_cast<double>(document->styledEnd()) / 1e6;
            }
        }
        std::lock_guard<std::mutex> guard(times.mutex_);
        if (lexed < 0 && document->styledEnd() >= document->length()) {
            lexed = millisecondsSince(start);
            outlinesWhileLexing = times.outlines.size();
        }
    }
    document->removeWatcher(&times);
    std::printf("bytes %lld\n", static_cast<long long>(document->length()));
    std::printf("screen_folds_ms %.0f\n", screenFolds);
    std::printf("first_outline_ms %.0f\n", firstOutline);
    std::printf("first_outline_lexed_mb %.1f\n", firstOutlineMb);
    std::printf("outline_publishes_while_lexing %zu\n", outlinesWhileLexing);
    std::printf("lexed_ms %.0f\n", lexed);
    std::printf("last_folds_ms %.0f\n", times.folds.empty() ? -1.0 : times.folds.back());
    std::printf("last_outline_ms %.0f\n", times.outlines.empty() ? -1.0 : times.outlines.back());
    dumpResults(arguments, *document, language);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: foldbench SCHEMES LANGUAGE FILE [--edits N] [--nested N] [--open-at-end] [--step-bytes N] [--dump-folds] [--dump-outline]\n");
        return 2;
    }
    const int editsAt = static_cast<int>(arguments.indexOf("--edits"));
    const int edits = editsAt > 0 && editsAt + 1 < arguments.size() ? arguments.at(editsAt + 1).toInt() : 100;
    installLanguageFeatures();
    // --step-bytes N: the lexer task's steps every N bytes (checks of the folds and outline they leave).
    const int stepBytesAt = static_cast<int>(arguments.indexOf("--step-bytes"));
    if (stepBytesAt > 0 && stepBytesAt + 1 < arguments.size())
        LexingSteps::stepBytes = arguments.at(stepBytesAt + 1).toLongLong();
    if (!arguments.contains("--nested"))
        BenchContext::requireReadable("foldbench", arguments.at(3));
    BenchContext::print(arguments.contains("--nested") ? QStringLiteral("generated nested braces")
                                                       : BenchContext::describe(arguments.at(3)),
                        QString());
    SchemeFolders folders(arguments.at(1), true);
    Lang::Language* language = folders.byName(arguments.at(2));
    QFile file(arguments.at(3));
    if (!language || (!file.open(QIODevice::ReadOnly) && !arguments.contains("--nested"))) {
        std::fprintf(stderr, "foldbench: no language %s or no file %s\n", qPrintable(arguments.at(2)),
                     qPrintable(arguments.at(3)));
        return 1;
    }
    QByteArray text = file.isOpen() ? file.readAll() : QByteArray();
    // --nested N: braces nested N deep in one function, instead of the file.
    const int nestedAt = static_cast<int>(arguments.indexOf("--nested"));
    if (nestedAt > 0 && nestedAt + 1 < arguments.size()) {
        const int depth = arguments.at(nestedAt + 1).toInt();
        text = "void f(void)\n{\n" + QByteArray("if (x) {\n").repeated(depth) + "y();\n" +
               QByteArray("}\n").repeated(depth) + "}\n";
    }
    if (arguments.contains("--open-at-end"))
        return openAtEnd(arguments, language, text);
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    const std::atomic<uint8_t> go{0};
    const Clock::time_point loadStart = Clock::now();
    runFoldLexerTask(*document);
    const double lexed = millisecondsSince(loadStart);
    auto* fold = dynamic_cast<Lang::DocumentFold*>(document->foldEngine());
    auto* outline = dynamic_cast<Lang::DocumentOutline*>(document->outlineEngine());
    const Clock::time_point foldStart = Clock::now();
    if (fold)
        fold->pass(document->length(), go);
    const double firstFold = millisecondsSince(foldStart);
    const Clock::time_point outlineStart = Clock::now();
    if (outline)
        outline->pass(document->length(), go);
    const double firstOutline = millisecondsSince(outlineStart);

    if (arguments.contains("--dump-folds") || arguments.contains("--dump-outline")) {
        dumpResults(arguments, *document, language);
        return 0;
    }

    std::mt19937 random(1036);
    std::vector<double> toFold;
    std::vector<double> toOutline;
    std::vector<double> foldPasses;
    std::vector<double> outlinePasses;
    for (int i = 0; i < std::max(1, edits); ++i) {
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(std::max<int64_t>(1, document->length())));
        const bool insert = (i & 1) == 0;
        const Clock::time_point edit = Clock::now();
        if (insert)
            document->insertBytes(at, " ", 1);
        else
            document->deleteChars(std::min(at, document->length() - 1), 1);
        runFoldLexerTask(*document);
        const Clock::time_point passes = Clock::now();
        if (fold)
            fold->pass(document->styledEnd(), go);
        foldPasses.push_back(millisecondsSince(passes));
        toFold.push_back(millisecondsSince(edit));
        const Clock::time_point outlinePass = Clock::now();
        if (outline)
            outline->pass(document->styledEnd(), go);
        outlinePasses.push_back(millisecondsSince(outlinePass));
        toOutline.push_back(millisecondsSince(edit) - foldPasses.back());
    }
    std::printf("bytes %lld\n", static_cast<long long>(document->length()));
    std::printf("first_lex_ms %.1f\n", lexed);
    std::printf("first_fold_pass_ms %.1f\n", firstFold);
    std::printf("first_outline_pass_ms %.1f\n", firstOutline);
    std::printf("edit_to_fold_median_ms %.3f\n", foldPercentile(toFold, 50));
    std::printf("edit_to_fold_p99_ms %.3f\n", foldPercentile(toFold, 99));
    std::printf("fold_pass_median_ms %.3f\n", foldPercentile(foldPasses, 50));
    std::printf("edit_to_outline_median_ms %.3f\n", foldPercentile(toOutline, 50));
    std::printf("edit_to_outline_p99_ms %.3f\n", foldPercentile(toOutline, 99));
    std::printf("outline_pass_median_ms %.3f\n", foldPercentile(outlinePasses, 50));
    return 0;
}
