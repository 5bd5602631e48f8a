// completebench SCHEMES LANGUAGE FILE [--lists N] [--edits N] [--typing N]
//
// Opens a file in a shipped language, runs the document's lexer task and its
// completion task (completion words, then pairs) on this thread and prints
// "complete_pass_s". With --lists it asks the editor's door for the
// completion list (CompletionItemList::fromLanguage, what the view's refresh
// asks) with the caret two letters into N random words and prints the median
// and p99 ("list_median_ms", "list_p99_ms"; goal under 16 ms; every time
// also with its p90 and max), the largest
// list ("list_items_max") and a hash of every list's texts in order
// ("list_items_hash"), the same for two builds that list the same items,
// and the list's time with the release of the list before it, which the
// editor lets go when the new one replaces it ("list_replace_median_ms",
// "list_replace_p99_ms"; "typing_list_replace_..." for --typing).
// With --edits it types N single bytes at random places, each followed by the
// lexer task and the completion task, and prints the median and p99 time from
// the edit to the pair event at the end of the pair pass
// ("pair_event_median_ms", "pair_event_p99_ms"), and of the completion task
// alone ("complete_task_median_ms", "complete_task_p99_ms").
// With --typing it types the first three letters of N random words at the
// end of their lines, a letter at a time, each letter followed by the lexer
// task and the completion task as the document's pool runs them before the
// view's refresh, and times the list at the caret from the second letter on
// ("typing_list_median_ms", "typing_list_p99_ms"): the list a person sees
// while typing, which follows a pass that changed the words; and a hash of
// those lists' texts ("typing_list_items_hash").
#include "ProgramDocument.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/features/DocumentComplete.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/TaskRecord.h"
#include "text/editor/CompletionItemList.h"

#include <json/value.h>

#include <QCoreApplication>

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

// The completion task as the document's pool runs it: the completion pass,
// then the pair pass, which posts the pair event at its end.
void runCompleteTask(Document& document)
{
    const std::atomic<uint8_t> go{0};
    if (LanguageEngine* words = document.completeEngine())
        words->pass(document.styledEnd(), go);
    if (LanguageEngine* pairs = document.regionBuilder())
        pairs->pass(document.styledEnd(), go);
}

// The lexer task, then the completion task, on this thread.
void runLanguageTasks(Document& document)
{
    document.stopBackgroundTasks();
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
    document.stopBackgroundTasks();
    runCompleteTask(document);
}

void printPercentiles(const char* name, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%s_median_ms %.3f\n", name, times[times.size() / 2]);
    std::printf("%s_p90_ms %.3f\n", name, times[std::min(times.size() - 1, times.size() * 90 / 100)]);
    std::printf("%s_p99_ms %.3f\n", name, times[std::min(times.size() - 1, times.size() * 99 / 100)]);
    std::printf("%s_max_ms %.3f\n", name, times.back());
}

int optionValue(const QStringList& arguments, const char* name)
{
    const int at = static_cast<int>(arguments.indexOf(QString::fromLatin1(name)));
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: completebench SCHEMES LANGUAGE FILE [--lists N] [--edits N]\n");
        return 2;
    }
    installLanguageFeatures();
    BenchContext::requireReadable("completebench", arguments.at(3));
    BenchContext::print(BenchContext::describe(arguments.at(3)), QStringLiteral(""));
    SchemeFolders folders(arguments.at(1), true);
    auto document = openAsProgram(folders, arguments, "completebench");
    if (!document)
        return 1;
    auto* engine = dynamic_cast<DocumentComplete*>(document->completeEngine());
    if (!engine) {
        std::fprintf(stderr, "completebench: %s has no completion rules\n", qPrintable(arguments.at(2)));
        return 1;
    }
    const Clock::time_point start = Clock::now();
    runLanguageTasks(*document);
    std::printf("complete_pass_s %.2f\n", millisecondsSince(start) / 1000.0);
    // Printed at once, so that a profiler can attach for the lists alone.
    std::fflush(stdout);

    std::mt19937 random(40);
    std::vector<double> lists;
    // The list shown is kept until the next one replaces it, as the editor
    // keeps it; the time of the next list with the old one's release is the
    // time a person waits ("list_replace").
    std::vector<double> replaces;
    std::shared_ptr<CompletionItemList> shown;
    size_t most = 0;
    uint64_t itemsHash = 1469598103934665603ull;
    for (int i = 0, tries = 0; i < optionValue(arguments, "--lists") && tries < 1000000; ++tries) {
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(document->length()));
        const int32_t run = engine->runFromPosition(at);
        if (((engine->valueOfRun(run) & DocumentComplete::RegionField) >> 5) < 2)
            continue;
        const int64_t caret = std::min(engine->runStart(run) + 2, engine->runEnd(run));
        const Clock::time_point ask = Clock::now();
        const auto list = CompletionItemList::fromLanguage(*document, false, caret);
        lists.push_back(millisecondsSince(ask));
        shown = list;
        replaces.push_back(millisecondsSince(ask));
        most = std::max(most, list ? list->items.size() : size_t(0));
        for (size_t item = 0; list && item < list->items.size(); ++item) {
            for (const QChar unit : list->items[item].displayText + QChar('\n'))
                itemsHash = (itemsHash ^ unit.unicode()) * 1099511628211ull;
        }
        ++i;
    }
    printPercentiles("list", lists);
    printPercentiles("list_replace", replaces);
    shown.reset();
    if (!lists.empty()) {
        std::printf("list_items_max %zu\n", most);
        std::printf("list_items_hash %016llx\n", static_cast<unsigned long long>(itemsHash));
    }

    std::vector<double> edits;
    std::vector<double> completeTasks;
    for (int i = 0; i < optionValue(arguments, "--edits"); ++i) {
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(document->length()));
        const char byte = "ax (;)"[random() % 6];
        const Clock::time_point edit = Clock::now();
        document->insertBytes(at, &byte, 1);
        document->stopBackgroundTasks();
        document->lexerTask()->cancel.store(0);
        document->runLexerTask();
        document->stopBackgroundTasks();
        const Clock::time_point passes = Clock::now();
        runCompleteTask(*document);
        edits.push_back(millisecondsSince(edit));
        completeTasks.push_back(millisecondsSince(passes));
    }
    printPercentiles("pair_event", edits);
    printPercentiles("complete_task", completeTasks);

    std::vector<double> typing;
    std::vector<double> typingReplaces;
    uint64_t typingHash = 1469598103934665603ull;
    for (int i = 0, tries = 0; i < optionValue(arguments, "--typing") && tries < 1000000; ++tries) {
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(document->length()));
        const int32_t run = engine->runFromPosition(at);
        if (((engine->valueOfRun(run) & DocumentComplete::RegionField) >> 5) < 2 ||
            engine->runEnd(run) - engine->runStart(run) < 3)
            continue;
        const std::string word = document->textRange(engine->runStart(run), engine->runStart(run) + 3);
        const int64_t lineEnd = document->lineEnd(document->lineFromPosition(at));
        document->insertBytes(lineEnd, " ", 1);
        for (size_t letter = 0; letter < word.size(); ++letter) {
            const int64_t caret = lineEnd + 1 + static_cast<int64_t>(letter);
            document->insertBytes(caret, &word[letter], 1);
            runLanguageTasks(*document);
            if (letter == 0)
                continue;
            const Clock::time_point ask = Clock::now();
            const auto list = CompletionItemList::fromLanguage(*document, false, caret + 1);
            typing.push_back(millisecondsSince(ask));
            shown = list;
            typingReplaces.push_back(millisecondsSince(ask));
            for (size_t item = 0; list && item < list->items.size(); ++item) {
                for (const QChar unit : list->items[item].displayText + QChar('\n'))
                    typingHash = (typingHash ^ unit.unicode()) * 1099511628211ull;
            }
        }
        document->deleteChars(lineEnd, 1 + static_cast<int64_t>(word.size()));
        runLanguageTasks(*document);
        ++i;
    }
    printPercentiles("typing_list", typing);
    printPercentiles("typing_list_replace", typingReplaces);
    if (!typing.empty())
        std::printf("typing_list_items_hash %016llx\n", static_cast<unsigned long long>(typingHash));
    return 0;
}
