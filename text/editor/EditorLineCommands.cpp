// Commands that treat lines as units: reordering the selected lines (sort,
// reverse, shuffle, removal of duplicates), joining lines and duplicating.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/AsciiCollation.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewUpdateGuard.h"
#include "text/storage/HugePages.h"
#include "text/storage/LineFeedStarts.h"
#include "text/storage/RunStyles.h"
#include "text/storage/UndoHistory.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string_view>
#include <thread>

namespace {

// The runs of lines (first, count) that the selection touches, in order.
std::vector<std::pair<int64_t, int64_t>> lineRuns(const Uint8RunStyles& lines)
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (int32_t run = 0; run < lines.runCount(); ++run) {
        if (lines.valueOfRun(run) == 0)
            continue;
        const int64_t start = lines.runStart(run);
        runs.emplace_back(start, lines.runEnd(run) - start);
    }
    return runs;
}

// Fewer lines than this per thread cost more to hand over than to collate.
constexpr int64_t kLinesPerWorker = 128;

int workerCount(int64_t lines)
{
    const int64_t cores = std::max<int64_t>(1, static_cast<int64_t>(std::thread::hardware_concurrency()));
    return static_cast<int>(std::clamp<int64_t>(lines / kLinesPerWorker, 1, std::min<int64_t>(cores, 16)));
}

// Runs job(k) for every k below count, the calling thread taking k = 0.
template <typename Job>
void runOnThreads(int count, const Job& job)
{
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(std::max(count - 1, 0)));
    for (int k = 1; k < count; ++k)
        threads.emplace_back([&job, k] { job(k); });
    job(0);
    for (std::thread& thread : threads)
        thread.join();
}

// A collator with the options of the given one, for one thread. A collator
// for the C locale compares raw bytes and ignores the case option, so "sort"
// would put "beta" after "Item10" and "unique" would keep "Apple" beside
// "apple": that locale collates by the root rules instead, which English uses
// as they stand.
QCollator threadCollator(const QCollator& model)
{
    QLocale locale = model.locale();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(model.caseSensitivity());
    collator.setNumericMode(model.numericMode());
    collator.setIgnorePunctuation(model.ignorePunctuation());
    return collator;
}

// The bytes of a run of lines, copied once out of the document so that the
// collation threads never touch the document, with each line's text span.
class RunText {
public:
    RunText(const Document& doc, int64_t firstLine, int64_t count)
    {
        const int64_t origin = doc.positionFromLine(firstLine);
        const int64_t size = doc.positionFromLine(firstLine + count) - origin;
        // Uninitialised, on huge pages and cleared on several threads: a
        // single thread that faults in tens of megabytes page by page waits
        // longer than the copy takes.
        size_ = static_cast<size_t>(std::max<int64_t>(size, 0));
        bytes_.reset(new char[std::max<size_t>(size_, 1)]);
        adviseHugePages(bytes_.get(), static_cast<int64_t>(size_));
        prefaultPages(bytes_.get(), static_cast<int64_t>(size_));
        doc.getCharRange(bytes_.get(), origin, size);
        starts_.resize(static_cast<size_t>(count + 1));
        if (!scanLineFeeds()) {
            for (int64_t k = 0; k <= count; ++k)
                starts_[static_cast<size_t>(k)] = doc.positionFromLine(firstLine + k) - origin;
        }
    }
    // Line k of the run without its line end ("\r\n", "\n" or "\r").
    std::string_view line(int64_t k) const
    {
        const int64_t start = starts_[static_cast<size_t>(k)];
        int64_t end = starts_[static_cast<size_t>(k) + 1];
        if (end > start && bytes_[static_cast<size_t>(end - 1)] == '\n')
            --end;
        if (end > start && bytes_[static_cast<size_t>(end - 1)] == '\r')
            --end;
        return std::string_view(bytes_.get() + start, static_cast<size_t>(end - start));
    }

    // Lines are read at random while grouping: asking ahead for the span of a
    // line, then for its bytes, hides most of the wait for memory.
    void prefetchSpan(int64_t k) const { __builtin_prefetch(starts_.data() + k); }
    void prefetchBytes(int64_t k) const { __builtin_prefetch(bytes_.get() + starts_[static_cast<size_t>(k)]); }

private:
    // Where every line end of the run is a line feed the starts come from the
    // copied bytes, far faster than asking the document for each line; a CR
    // anywhere, or a count that disagrees, leaves it to the document.
    bool scanLineFeeds()
    {
        return lineFeedStarts(bytes_.get(), static_cast<int64_t>(size_), starts_.data(),
                              static_cast<int64_t>(starts_.size()) - 1);
    }

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    std::vector<int64_t> starts_;
};

// Sorts the order stably on several threads: each sorts a slice, then the
// slices are merged pairwise, every merge shared out among the threads by
// cutting its left half evenly and its right half where those cuts fall.
template <typename T, typename Less>
void sortStably(std::vector<T>* order, const Less& less, int workers)
{
    const size_t n = order->size();
    if (workers <= 1) {
        std::stable_sort(order->begin(), order->end(), less);
        return;
    }
    std::vector<size_t> bounds;
    for (int k = 0; k <= workers; ++k)
        bounds.push_back(n * static_cast<size_t>(k) / static_cast<size_t>(workers));
    runOnThreads(workers, [&](int k) {
        std::stable_sort(order->begin() + static_cast<std::ptrdiff_t>(bounds[static_cast<size_t>(k)]),
                         order->begin() + static_cast<std::ptrdiff_t>(bounds[static_cast<size_t>(k) + 1]), less);
    });
    struct Piece {
        size_t a, aEnd, b, bEnd, out;
    };
    std::vector<T> scratch(n);
    T* from = order->data();
    T* to = scratch.data();
    while (bounds.size() > 2) {
        const size_t pairs = (bounds.size() - 1) / 2;
        const size_t cuts = std::max<size_t>(1, static_cast<size_t>(workers) / pairs);
        std::vector<Piece> pieces;
        std::vector<size_t> merged;
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            merged.push_back(bounds[i]);
            const size_t a0 = bounds[i];
            const size_t a1 = bounds[i + 1];
            if (i + 2 >= bounds.size()) {
                pieces.push_back({a0, a1, a1, a1, a0});
                continue;
            }
            const size_t b1 = bounds[i + 2];
            size_t a = a0;
            size_t b = a1;
            for (size_t c = 1; c <= cuts; ++c) {
                const size_t aEnd = c == cuts ? a1 : a0 + (a1 - a0) * c / cuts;
                // Right-hand lines equal to the cut line follow it: the merge is stable.
                const size_t bEnd = c == cuts || aEnd == a1
                                        ? b1
                                        : static_cast<size_t>(std::lower_bound(from + b, from + b1, from[aEnd], less) - from);
                pieces.push_back({a, aEnd, b, bEnd, a0 + (a - a0) + (b - a1)});
                a = aEnd;
                b = bEnd;
            }
        }
        merged.push_back(n);
        runOnThreads(workers, [&](int k) {
            for (size_t p = static_cast<size_t>(k); p < pieces.size(); p += static_cast<size_t>(workers)) {
                const Piece& piece = pieces[p];
                std::merge(from + piece.a, from + piece.aEnd, from + piece.b, from + piece.bEnd, to + piece.out, less);
            }
        });
        std::swap(from, to);
        bounds = std::move(merged);
    }
    if (from != order->data())
        std::copy(from, from + n, order->data());
}

// A run of lines in collation order. Lines with the same bytes have the same
// key, so the key is computed once for each distinct text; the keys and the
// grouping are computed on several threads, since they cost more than all the
// rest of a sort.
class CollatedRun {
public:
    CollatedRun(const Document& doc, int64_t firstLine, int64_t count, const QCollator& collator)
        : doc_(doc), text_(doc, firstLine, count), count_(count), workers_(workerCount(count))
    {
        groupEqualLines();
        if (!computeAsciiKeys(collator))
            computeKeys(collator);
        sorted_.resize(distinct_.size());
        std::iota(sorted_.begin(), sorted_.end(), 0);
        sortStably(
            &sorted_, [this](int32_t a, int32_t b) { return compareKeys(a, b) < 0; }, workers_);
    }

    // The new order of the run: the lines sorted stably by key.
    std::vector<int32_t> order() const
    {
        // Each distinct text's lines, in line order.
        std::vector<int32_t> firstOfSlot(distinct_.size() + 1, 0);
        for (int32_t slot : slotOf_)
            ++firstOfSlot[static_cast<size_t>(slot) + 1];
        std::partial_sum(firstOfSlot.begin(), firstOfSlot.end(), firstOfSlot.begin());
        std::vector<int32_t> linesOfSlot(static_cast<size_t>(count_));
        {
            std::vector<int32_t> next(firstOfSlot.begin(), firstOfSlot.end() - 1);
            for (int32_t line = 0; line < static_cast<int32_t>(count_); ++line)
                linesOfSlot[static_cast<size_t>(next[static_cast<size_t>(slotOf_[static_cast<size_t>(line)])]++)] =
                    line;
        }
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(count_));
        forEachTie([&](size_t from, size_t to) {
            const size_t start = order.size();
            for (size_t k = from; k < to; ++k) {
                const size_t slot = static_cast<size_t>(sorted_[k]);
                order.insert(order.end(), linesOfSlot.begin() + firstOfSlot[slot],
                             linesOfSlot.begin() + firstOfSlot[slot + 1]);
            }
            // Different texts with equal keys keep their lines' relative order.
            if (to - from > 1)
                std::sort(order.begin() + static_cast<std::ptrdiff_t>(start), order.end());
        });
        return order;
    }

    // Whether each line repeats an earlier one: the same key and the same
    // text, folded by the case rule.
    std::vector<bool> duplicates(Qt::CaseSensitivity caseRule) const
    {
        std::vector<bool> duplicate(static_cast<size_t>(count_), false);
        for (int32_t line = 0; line < static_cast<int32_t>(count_); ++line)
            duplicate[static_cast<size_t>(line)] =
                distinct_[static_cast<size_t>(slotOf_[static_cast<size_t>(line)])] != line;
        const auto textBefore = [caseRule](const QString& a, const QString& b) {
            return QString::compare(a, b, caseRule) < 0;
        };
        forEachTie([&](size_t from, size_t to) {
            if (to - from < 2)
                return;
            // The sort is stable: the texts of a tie stand in line order.
            std::set<QString, decltype(textBefore)> texts(textBefore);
            for (size_t k = from; k < to; ++k) {
                const int32_t line = distinct_[static_cast<size_t>(sorted_[k])];
                const std::string_view bytes = text_.line(line);
                if (!texts.insert(doc_.decodeBytes(bytes.data(), static_cast<int64_t>(bytes.size()))).second)
                    duplicate[static_cast<size_t>(line)] = true;
            }
        });
        return duplicate;
    }

private:
    // Calls tie(from, to) for every run [from, to) of sorted_ with equal keys.
    template <typename Tie>
    void forEachTie(const Tie& tie) const
    {
        for (size_t from = 0; from < sorted_.size();) {
            size_t to = from + 1;
            while (to < sorted_.size() && compareKeys(sorted_[from], sorted_[to]) == 0)
                ++to;
            tie(from, to);
            from = to;
        }
    }

    // Fills distinct_ with the first line of every distinct text and slotOf_
    // with the index in distinct_ of each line's text.
    void groupEqualLines()
    {
        struct Hashed {
            uint64_t hash;
            int32_t line;
        };
        std::vector<Hashed> byHash(static_cast<size_t>(count_));
        runOnThreads(workers_, [&](int k) {
            const std::hash<std::string_view> hash;
            for (int64_t line = count_ * k / workers_; line < count_ * (k + 1) / workers_; ++line)
                byHash[static_cast<size_t>(line)] = {hash(text_.line(line)), static_cast<int32_t>(line)};
        });
        sortStably(&byHash, [](const Hashed& a, const Hashed& b) { return a.hash < b.hash; }, workers_);
        // Each line first gets the first line with its bytes (equal hashes stand
        // in line order), each thread taking whole runs of equal hashes...
        slotOf_.resize(static_cast<size_t>(count_));
        std::vector<size_t> bounds(static_cast<size_t>(workers_) + 1, byHash.size());
        bounds[0] = 0;
        for (size_t k = 1; k < static_cast<size_t>(workers_); ++k) {
            size_t at = std::max(bounds[k - 1], byHash.size() * k / static_cast<size_t>(workers_));
            while (at > 0 && at < byHash.size() && byHash[at].hash == byHash[at - 1].hash)
                ++at;
            bounds[k] = at;
        }
        runOnThreads(workers_, [&](int k) {
            std::vector<int32_t> firsts;
            const size_t end = bounds[static_cast<size_t>(k) + 1];
            for (size_t from = bounds[static_cast<size_t>(k)]; from < end;) {
                size_t to = from + 1;
                while (to < byHash.size() && byHash[to].hash == byHash[from].hash)
                    ++to;
                firsts.clear();
                for (size_t i = from; i < to; ++i) {
                    if (i + 16 < end)
                        text_.prefetchSpan(byHash[i + 16].line);
                    if (i + 8 < end)
                        text_.prefetchBytes(byHash[i + 8].line);
                    const int32_t line = byHash[i].line;
                    const std::string_view bytes = text_.line(line);
                    const auto same = std::find_if(firsts.begin(), firsts.end(),
                                                   [&](int32_t first) { return text_.line(first) == bytes; });
                    slotOf_[static_cast<size_t>(line)] = same == firsts.end() ? line : *same;
                    if (same == firsts.end())
                        firsts.push_back(line);
                }
                from = to;
            }
        });
        // ... then, in line order, the distinct texts are numbered.
        for (int32_t line = 0; line < static_cast<int32_t>(count_); ++line) {
            int32_t& slot = slotOf_[static_cast<size_t>(line)];
            if (slot == line) {
                slot = static_cast<int32_t>(distinct_.size());
                distinct_.push_back(line);
            } else {
                slot = slotOf_[static_cast<size_t>(slot)];
            }
        }
    }

    // The order of two distinct texts (indexes in distinct_) by their keys.
    int compareKeys(int32_t a, int32_t b) const
    {
        if (asciiStarts_.empty())
            return keys_[static_cast<size_t>(a)].compare(keys_[static_cast<size_t>(b)]);
        return asciiKey(a).compare(asciiKey(b));
    }
    std::string_view asciiKey(int32_t slot) const
    {
        const int64_t start = asciiStarts_[static_cast<size_t>(slot)];
        return std::string_view(asciiKeys_.get() + start,
                                 static_cast<size_t>(asciiStarts_[static_cast<size_t>(slot) + 1] - start));
    }

    // Keys from a table instead of the collation library, where the collator
    // allows it and every line of the run is printable ASCII (and tabs) in a
    // document whose encoding reads those bytes as ASCII; false otherwise.
    bool computeAsciiKeys(const QCollator& model)
    {
        // Below this the table costs more to check than it saves.
        constexpr int64_t kAsciiFrom = 4096;
        if (count_ < kAsciiFrom)
            return false;
        const std::unique_ptr<AsciiCollation> table = AsciiCollation::forCollator(threadCollator(model));
        const std::string_view characters = AsciiCollation::characters();
        if (!table ||
            doc_.decodeBytes(characters.data(), static_cast<int64_t>(characters.size())) !=
                QString::fromLatin1(characters.data(), static_cast<int>(characters.size())))
            return false;
        const size_t n = distinct_.size();
        std::vector<int64_t> starts(n + 1, 0);
        for (size_t slot = 0; slot < n; ++slot)
            starts[slot + 1] = starts[slot] + table->keyLength(static_cast<int64_t>(text_.line(distinct_[slot]).size()));
        std::unique_ptr<char[]> keys(new char[static_cast<size_t>(std::max<int64_t>(starts[n], 1))]);
        adviseHugePages(keys.get(), starts[n]);
        std::vector<char> failed(static_cast<size_t>(workers_), 0);
        runOnThreads(workers_, [&](int k) {
            const size_t to = n * static_cast<size_t>(k + 1) / static_cast<size_t>(workers_);
            for (size_t slot = n * static_cast<size_t>(k) / static_cast<size_t>(workers_); slot < to; ++slot) {
                if (!table->writeKey(text_.line(distinct_[slot]), keys.get() + starts[slot])) {
                    failed[static_cast<size_t>(k)] = 1;
                    return;
                }
            }
        });
        if (std::find(failed.begin(), failed.end(), 1) != failed.end())
            return false;
        asciiKeys_ = std::move(keys);
        asciiStarts_ = std::move(starts);
        return true;
    }

    void computeKeys(const QCollator& model)
    {
        const int64_t n = static_cast<int64_t>(distinct_.size());
        const int workers = std::min(workers_, workerCount(n));
        std::vector<std::vector<QCollatorSortKey>> parts(static_cast<size_t>(workers));
        runOnThreads(workers, [&](int k) {
            const QCollator collator = threadCollator(model);
            const int64_t from = n * k / workers;
            const int64_t to = n * (k + 1) / workers;
            std::vector<QCollatorSortKey>& keys = parts[static_cast<size_t>(k)];
            keys.reserve(static_cast<size_t>(to - from));
            for (int64_t slot = from; slot < to; ++slot) {
                const std::string_view bytes = text_.line(distinct_[static_cast<size_t>(slot)]);
                keys.push_back(collator.sortKey(doc_.decodeBytes(bytes.data(), static_cast<int64_t>(bytes.size()))));
            }
        });
        keys_.reserve(static_cast<size_t>(n));
        for (std::vector<QCollatorSortKey>& part : parts)
            std::move(part.begin(), part.end(), std::back_inserter(keys_));
    }

    const Document& doc_;
    const RunText text_;
    const int64_t count_;
    const int workers_;
    std::vector<int32_t> distinct_; // the first line of each distinct text
    std::vector<int32_t> slotOf_; // each line's index in distinct_
    std::vector<QCollatorSortKey> keys_; // by index in distinct_
    // Or the table keys, one after the other, and where each begins.
    std::unique_ptr<char[]> asciiKeys_;
    std::vector<int64_t> asciiStarts_;
    std::vector<int32_t> sorted_; // indexes in distinct_, stably by key
};

} // namespace

bool Editor::reorderSelectedLines(const QByteArray& type, const QCollator& collator)
{
    const EditCommand* command = nullptr;
    if (type == "reverse")
        command = &EditCommands::kReverseLines;
    else if (type == "shuffle")
        command = &EditCommands::kShuffleLines;
    else if (type == "sort")
        command = &EditCommands::kSortLines;
    else if (type == "unique")
        command = &EditCommands::kRemoveDuplicateLines;
    else
        return false;
    // The text at the top of the view stays at the top.
    ViewUpdateGuard view(boundScrollState(), ScrollState::KeepTop);
    EditScope scope(this, command->actionName, command->selectionFlags, command->undoFlags);

    std::vector<std::pair<int64_t, int64_t>> runs;
    if (selection_->isSingle() && selection_->isEmpty(false))
        runs.emplace_back(0, doc_->lineCount());
    else
        runs = lineRuns(*selection_->touchedLines(false, SelectionRange()));
    // The empty line after a final line end has no line end to move with it:
    // sorting it first would take the text's final line end away.
    int64_t lastLine = doc_->lineCount() - 1;
    if (lastLine > 0 && doc_->positionFromLine(lastLine) == doc_->length())
        --lastLine;
    for (auto& run : runs)
        run.second = std::min(run.second, lastLine + 1 - run.first);

    if (command == &EditCommands::kRemoveDuplicateLines) {
        // From the last run up, so that lines removed in one run leave the others in place.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            removeDuplicateLinesInRun(it->first, it->first + it->second - 1, collator);
        return true;
    }
    for (const auto& [first, count] : runs) {
        if (count < 2 || count > INT32_MAX)
            continue;
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        if (command == &EditCommands::kReverseLines) {
            std::reverse(order.begin(), order.end());
        } else if (command == &EditCommands::kShuffleLines) {
            std::random_device device;
            std::mt19937 random(device());
            for (size_t k = 1; k < order.size(); ++k) {
                std::uniform_int_distribution<size_t> pick(0, k);
                const size_t j = pick(random);
                if (j != k)
                    std::swap(order[k], order[j]);
            }
        } else {
            order = CollatedRun(*doc_, first, count, collator).order();
        }
        doc_->reorderLines(first, &order);
    }
    return true;
}

void Editor::removeDuplicateLinesInRun(int64_t firstLine, int64_t lastLine, const QCollator& collator)
{
    const int64_t count = lastLine - firstLine + 1;
    if (count < 2 || count > INT32_MAX)
        return;
    const std::vector<bool> duplicate =
        CollatedRun(*doc_, firstLine, count, collator).duplicates(collator.caseSensitivity());

    // Consecutive duplicates go in one deletion, from the end of the run up,
    // so that the lines above still stand where they were.
    const int64_t documentLastLine = doc_->lineCount() - 1;
    for (int64_t last = count - 1; last > 0;) {
        if (!duplicate[static_cast<size_t>(last)]) {
            --last;
            continue;
        }
        int64_t first = last;
        while (duplicate[static_cast<size_t>(first - 1)])
            --first;
        int64_t from = doc_->positionFromLine(firstLine + first);
        int64_t to = doc_->positionFromLine(firstLine + last + 1);
        if (firstLine + last == documentLastLine) {
            // The last line has no line end of its own: the one before the
            // removed lines goes instead.
            from = doc_->lineEnd(firstLine + first - 1);
            to = doc_->length();
        }
        if (!doc_->replaceRange(from, 0, nullptr, to - from))
            return;
        last = first - 1;
    }
}

void Editor::joinLines(int64_t firstLine, int64_t lastLine)
{
    if (doc_->isReadOnly())
        return;
    const int64_t lines = doc_->lineCount();
    firstLine = std::clamp<int64_t>(firstLine, 0, lines - 1);
    lastLine = std::clamp<int64_t>(lastLine, 0, lines - 1);
    // One edit group and one replacement whatever the number of lines: an
    // edit per line end had the views follow each of them, and joining a
    // large file took minutes.
    UndoGroupGuard group(doc_, "", UndoGroupGuard::MayMerge);
    const int64_t from = doc_->lineEnd(firstLine);
    const std::string text = doc_->textRange(from, doc_->lineEnd(lastLine));
    const size_t size = text.size();
    std::string joined;
    joined.reserve(size);
    // What is replaced: the bytes up to the last line end removed, and what
    // stands there instead.
    size_t replaced = 0;
    size_t replacement = 0;
    // Only the bytes after the first line end are examined, so a first line
    // ending in a space still gets one more.
    bool previousNotSpace = true;
    for (size_t i = 0; i < size;) {
        const char byte = text[i];
        if (byte != '\r' && byte != '\n') {
            previousNotSpace = byte != ' ';
            joined.push_back(byte);
            ++i;
            continue;
        }
        const int64_t at = from + static_cast<int64_t>(i);
        i += static_cast<size_t>(std::max<int64_t>(1, doc_->movePosition(at, 1) - at));
        if (previousNotSpace)
            joined.push_back(' ');
        replaced = i;
        replacement = joined.size();
        // Where no space goes in, the byte that follows the removed line end
        // is stepped over unexamined: it stays, even when it is a line end.
        if (!previousNotSpace && i < size)
            joined.push_back(text[i++]);
    }
    if (replaced > 0)
        doc_->replaceRange(from, static_cast<int64_t>(replacement), joined.data(), static_cast<int64_t>(replaced));
}

void Editor::splitLines(const QVariantList& list)
{
    if (list.size() != 3 || doc_->isReadOnly())
        return;
    UndoHistory* history = doc_->undoHistory();
    history->beginAction("");
    history->endAction(true);
}

void Editor::duplicate()
{
    const EditCommand& c = EditCommands::kDuplicate;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    const QByteArray lineEnd = lineEndText(doc_->eolMode());
    if (selection_->isEmpty(false)) {
        const std::vector<std::pair<int64_t, int64_t>> runs =
            lineRuns(*selection_->touchedLines(true, SelectionRange()));
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            const int64_t start = displayLines_->positionFromDisplayLine(it->first);
            const int64_t end = displayLines_->positionFromDisplayLine(it->first + it->second);
            std::string text = doc_->textRange(start, end);
            if (!text.empty() && text.back() != '\r' && text.back() != '\n')
                text.append(lineEnd.constData(), static_cast<size_t>(lineEnd.size()));
            doc_->insertBytes(start, text.data(), static_cast<int64_t>(text.size()));
        }
        return;
    }
    for (int i = selection_->rangeCount() - 1; i >= 0; --i) {
        const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        const std::string text = doc_->textRange(range.startPosition(), range.endPosition());
        doc_->insertBytes(range.startPosition(), text.data(), static_cast<int64_t>(text.size()));
    }
}
