// foldbench SCHEMES LANGUAGE FILE [--edits N] [--dump-folds] [--dump-outline]
//
// Loads a shipped language with its companion files and FILE into a document,
// lexes it through the document's own lexer task and runs the fold and
// outline passes, all on this thread. Then makes N one-byte edits at random
// places: each edit is followed by the lexer task, then the fold pass (until
// it publishes: event 1036) and the outline pass (until it publishes: event
// 1037), as the document's tasks would run them. Prints the median and p99
// of the time from the edit to each event, and of each pass alone.
//
// --dump-folds prints "fold FIRST LAST" (1-based lines of each fold's body)
// and --dump-outline "symbol LINE DEPTH REGION TITLE" (the line of each
// symbol's name, its depth in the tree, its region's name or "-") for the
// outside checks (fold_check.py, outline_check.py), instead of timing.
#include "bench/lex/SchemeFolders.h"
#include "lang/features/DocumentFold.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/features/Outline.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/TaskRecord.h"
#include "widgets/TreeItem.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: foldbench SCHEMES LANGUAGE FILE [--edits N] [--nested N] [--dump-folds] [--dump-outline]\n");
        return 2;
    }
    const int editsAt = static_cast<int>(arguments.indexOf("--edits"));
    const int edits = editsAt > 0 && editsAt + 1 < arguments.size() ? arguments.at(editsAt + 1).toInt() : 100;
    installLanguageFeatures();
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
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    const std::atomic<uint8_t> go{0};
    const Clock::time_point loadStart = Clock::now();
    runFoldLexerTask(*document);
    const double lexed = millisecondsSince(loadStart);
    auto* fold = dynamic_cast<Lang::DocumentFold*>(document->foldEngine());
    auto* outline = dynamic_cast<Lang::DocumentOutline*>(document->outlineEngine());
    if (fold)
        fold->pass(document->length(), go);
    if (outline)
        outline->pass(document->length(), go);

    if (arguments.contains("--dump-folds") || arguments.contains("--dump-outline")) {
        if (arguments.contains("--dump-folds") && fold) {
            Lang::FoldRangeBodyVector bodies;
            fold->foldRegionsInRange(0, document->length(), 0, &bodies);
            for (const Lang::FoldRangeBody& body : bodies)
                std::printf("fold %lld %lld\n", static_cast<long long>(document->lineFromPosition(body.bodyStart) + 1),
                            static_cast<long long>(document->lineFromPosition(std::max(body.bodyStart, body.bodyEnd - 1)) + 1));
        }
        if (arguments.contains("--dump-outline") && outline) {
            const std::shared_ptr<Lang::OutlineTreeModel> model = outline->takeModel();
            if (model)
                dumpOutline(model->rootItem(), 0, *document, *outline, Lang::outlineRulesOf(language));
        }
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
    std::printf("edit_to_fold_median_ms %.3f\n", foldPercentile(toFold, 50));
    std::printf("edit_to_fold_p99_ms %.3f\n", foldPercentile(toFold, 99));
    std::printf("fold_pass_median_ms %.3f\n", foldPercentile(foldPasses, 50));
    std::printf("edit_to_outline_median_ms %.3f\n", foldPercentile(toOutline, 50));
    std::printf("edit_to_outline_p99_ms %.3f\n", foldPercentile(toOutline, 99));
    std::printf("outline_pass_median_ms %.3f\n", foldPercentile(outlinePasses, 50));
    return 0;
}
