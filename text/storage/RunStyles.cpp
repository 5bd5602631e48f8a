/*
 * Stores one value per position of a long range as runs: a partition table holds where each run
 * starts, and a gap buffer holds the run's value under the same index. An edit looks up the run at
 * a position, then splits, drops or joins runs through insertRun and removeRuns, which change both
 * tables so that run numbers stay in step. Growth and deletion resize a run in the partition table
 * and then mend the joint where two values meet. Run numbers at or after an edited run go stale,
 * so a caller must look them up again after a change.
 */
#include "text/storage/RunStyles.h"

#include "text/storage/Partitioning.h"
#include "text/storage/SkipPartition.h"

#include <algorithm>
#include <type_traits>
#include <vector>

template <typename P, typename Values, typename T>
RunStylesTemplate<P, Values, T>::RunStylesTemplate(int64_t length, T value)
    : defaultValue_(value)
{
    reset(length, value);
}

// Defaulted here and not in the header, because deleting the partition table needs its complete
// type and the header only forward-declares it.
template <typename P, typename Values, typename T>
RunStylesTemplate<P, Values, T>::~RunStylesTemplate() = default;

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::reset(int64_t length, T value)
{
    starts_.reset(new P(length));
    values_.reset(new Values);
    // Two elements for one run: the value of run 0 and the spare element behind the last run.
    // Later inserts and removals keep that surplus of one.
    values_->insertValue(0, T(), 2);
    if (value != T())
        values_->setValueAt(0, value);
}

template <typename P, typename Values, typename T>
int64_t RunStylesTemplate<P, Values, T>::length() const
{
    return starts_->totalLength();
}

template <typename P, typename Values, typename T>
int32_t RunStylesTemplate<P, Values, T>::runFromPosition(int64_t position) const
{
    // A position on a boundary belongs to the run that starts there. insertSpace also asks with
    // position equal to length() and relies on getting an existing run back. Run numbers are
    // 32-bit, so the number of runs must stay within that range.
    return static_cast<int32_t>(starts_->partitionFromPosition(position));
}

template <typename P, typename Values, typename T>
int32_t RunStylesTemplate<P, Values, T>::runCount() const
{
    return static_cast<int32_t>(starts_->partitionCount());
}

template <typename P, typename Values, typename T>
int64_t RunStylesTemplate<P, Values, T>::runStart(int32_t run) const
{
    return starts_->positionFromPartition(run);
}

template <typename P, typename Values, typename T>
int64_t RunStylesTemplate<P, Values, T>::runEnd(int32_t run) const
{
    // For the last run this asks for the boundary behind the last partition, which is the total
    // length. The cast comes before the addition so that the sum is made in 64 bits.
    return starts_->positionFromPartition(static_cast<int64_t>(run) + 1);
}

template <typename P, typename Values, typename T>
int64_t RunStylesTemplate<P, Values, T>::startOfRunAt(int64_t position) const
{
    return runStart(runFromPosition(position));
}

template <typename P, typename Values, typename T>
int64_t RunStylesTemplate<P, Values, T>::endOfRunAt(int64_t position) const
{
    return runEnd(runFromPosition(position));
}

template <typename P, typename Values, typename T>
T RunStylesTemplate<P, Values, T>::valueOfRun(int32_t run) const
{
    // Covers run -1, and run runCount(), whose element exists in the buffer but belongs to no run.
    if (run < 0 || run >= runCount())
        return T();
    return values_->at(run);
}

// Cuts the run before it: run - 1 now ends at start, and the new run reaches to the next boundary.
// The start must therefore lie inside run - 1 for both to be non-empty.
template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::insertRun(int32_t run, int64_t start, T value)
{
    starts_->insertPartition(run, start);
    if (!values_->insert(run, value))
        throw std::bad_alloc();
}

// The positions of the removed runs fall to run - 1, which grows over them and keeps its value.
// Run 0 has no run before it and is refused, so the store keeps at least one run.
template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::removeRuns(int32_t run, int32_t count)
{
    if (run < 1 || count < 1)
        return;
    starts_->removePartitions(run, count);
    values_->deleteRange(run, count);
}

template <typename P, typename Values, typename T>
bool RunStylesTemplate<P, Values, T>::fillRange(int64_t position, T value, int64_t length, bool* changed)
{
    if (changed)
        *changed = false;
    const int64_t total = this->length();
    if (length <= 0 || position < 0 || position >= total)
        return false;
    int64_t end = position + length;
    if (end > total || end < position)
        end = total;
    // A store filled front to back changes only its last run: that needs no
    // search, and the caches of the lookups stay as they were.
    const int32_t lastRun = runCount() - 1;
    const int64_t lastStart = runStart(lastRun);
    const int32_t r = position >= lastStart ? lastRun : runFromPosition(position);
    const T current = valueOfRun(r);
    const int64_t next = runStart(r + 1);
    const int64_t start = r == lastRun ? lastStart : runStart(r);
    // The range ends inside run r, so no later run is touched.
    if (end < next) {
        if (value == current)
            return true;
        if (changed)
            *changed = true;
        if (position == start) {
            if (r > 0 && valueOfRun(r - 1) == value) {
                // Moving one boundary is enough. With A on [0,10) and B on [10,20), filling
                // [10,13) with A moves the start of run 1 from 10 to 13.
                starts_->setPartitionStartPosition(r, end);
                return true;
            }
            insertRun(r + 1, end, current);
            values_->setValueAt(r, value);
            return false;
        }
        // The remainder goes in first; the second insert at the same index pushes it up to r + 2.
        // Filling [5,8) with B in a run A on [0,20) inserts start 8, then start 5, and leaves the
        // starts 0, 5, 8.
        insertRun(r + 1, end, current);
        insertRun(r + 1, position, value);
        return false;
    }
    if (end == next && value == current)
        return true;
    if (changed)
        *changed = true;
    // From here the range reaches at least the end of run r. All runs after r up to the one
    // holding end are dropped, and what remains beyond end is put back below with its old value.
    // With A, B, C starting at 0, 10, 20, filling [5,15) with D drops B, inserts B at 15, then D
    // at 5: A, D, B, C start at 0, 5, 15, 20.
    const int32_t rEnd = runFromPosition(end);
    const T endValue = valueOfRun(rEnd);
    if (rEnd > r)
        removeRuns(r + 1, rEnd - r);
    const bool joinsEnd = value == endValue;
    // When the values are equal nothing is put back: the filled run simply keeps the rest of the
    // end run. At the end of the store there is no rest, and a run there would be empty.
    if (value != endValue && end < total)
        insertRun(r + 1, end, endValue);
    // Run r has already grown over the range by the removal above, so nothing is left to write.
    if (value == current)
        return true;
    if (position == start) {
        if (r > 0 && valueOfRun(r - 1) == value) {
            // Run r now holds just the filled range, plus the end run if that joined, so dropping
            // it lets the equal run before it take over the whole stretch.
            removeRuns(r, 1);
            return true;
        }
        values_->setValueAt(r, value);
        return joinsEnd;
    }
    insertRun(r + 1, position, value);
    return joinsEnd;
}

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::fillRanges(const int64_t* starts, const int64_t* ends, const T* values, int count)
{
    const int64_t total = length();
    const int32_t lastRun = runCount() - 1;
    const int64_t lastStart = runStart(lastRun);
    bool inLastRun = count > 0 && starts[0] >= lastStart;
    // The fast path needs non-empty, ascending ranges that end before the total, so that the old
    // value still has a non-empty piece at the end. One range that fails sends the whole batch
    // through fillRange.
    for (int i = 0; i < count && inLastRun; ++i)
        inLastRun = starts[i] < ends[i] && ends[i] < total && (i == 0 || starts[i] >= ends[i - 1]);
    if (!inLastRun) {
        for (int i = 0; i < count; ++i)
            fillRange(starts[i], values[i], ends[i] - starts[i]);
        return;
    }
    // The last run cut into its new runs: empty pieces dropped, equal
    // neighbours joined, as the calls one by one would leave it.
    const T tail = valueOfRun(lastRun);
    // A line's worth of pieces fits on the stack.
    constexpr int localPieces = 129;
    int64_t localStarts[localPieces];
    T localValues[localPieces];
    std::vector<int64_t> heapStarts;
    std::vector<T> heapValues;
    int64_t* runStarts = localStarts;
    T* runValues = localValues;
    // Each range adds at most two pieces, its own and the old value after it, to the one at the
    // start: 64 ranges give 129 pieces and still fit the local arrays.
    if (2 * int64_t(count) + 1 > localPieces) {
        heapStarts.resize(2 * size_t(count) + 1);
        heapValues.resize(2 * size_t(count) + 1);
        runStarts = heapStarts.data();
        runValues = heapValues.data();
    }
    runStarts[0] = lastStart;
    runValues[0] = tail;
    int64_t pieces = 1;
    // A piece starting where the last one starts replaces it, since that one is empty. With old
    // value 0 from 100, the ranges [100,104) and [104,106), both 7, go as follows: 7 replaces 0 at
    // 100, 0 is added at 104, 7 replaces it and joins the piece before, and 0 is added at 106. Two
    // pieces remain, starting at 100 and 106.
    auto add = [&](int64_t start, T value) {
        if (start == runStarts[pieces - 1]) {
            runValues[pieces - 1] = value;
            if (pieces > 1 && runValues[pieces - 2] == value)
                --pieces;
        } else if (value != runValues[pieces - 1]) {
            runStarts[pieces] = start;
            runValues[pieces] = value;
            ++pieces;
        }
    };
    for (int i = 0; i < count; ++i) {
        add(starts[i], values[i]);
        add(ends[i], tail);
    }
    int32_t at = lastRun + 1;
    if (runValues[0] != tail && lastRun > 0 && valueOfRun(lastRun - 1) == runValues[0]) {
        // The last run's first piece joins the run before it.
        removeRuns(lastRun, 1);
        at = lastRun;
    } else {
        values_->setValueAt(lastRun, runValues[0]);
    }
    // The first piece is already in place as run lastRun or as part of the run before it; only the
    // later ones are inserted.
    const int64_t more = pieces - 1;
    if (more <= 0)
        return;
    // The branch not taken is not instantiated, so a table other than Partitioning does not need
    // insertPartitions.
    if constexpr (std::is_same<P, Partitioning>::value) {
        starts_->insertPartitions(at, runStarts + 1, more);
    } else {
        for (int64_t k = 0; k < more; ++k)
            starts_->insertPartition(at + int32_t(k), runStarts[size_t(k + 1)]);
    }
    if (!values_->insertFromArray(at, runValues + 1, more))
        throw std::bad_alloc();
}

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::insertSpace(int64_t position, int64_t length, int mode)
{
    if (length <= 0 || position < 0 || position > this->length() || mode < 0 || mode > 2)
        return;
    const int32_t r = runFromPosition(position);
    // Lengthening run r - 1 moves the start of run r behind the space. Otherwise run r itself
    // grows, and at its start the space becomes its first part. At position 0 there is no run
    // before, so mode 0 acts as mode 1.
    if (mode == 0 && position > 0 && position == runStart(r)) {
        starts_->insertText(r - 1, length);
        return;
    }
    starts_->insertText(r, length);
    // The space has first taken the run's value; fillRange then cuts it out again and joins it to
    // a neighbouring run of zeros if it touches one.
    if (mode == 2 && valueOfRun(r) != T())
        fillRange(position, T(), length);
}

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::deleteRange(int64_t position, int64_t length)
{
    const int64_t total = this->length();
    if (length <= 0 || position < 0 || position >= total)
        return;
    length = std::min(length, total - position);
    const int64_t end = position + length;
    const int32_t r = runFromPosition(position);
    const int64_t next = runStart(r + 1);
    const int64_t start = runStart(r);
    // Run r keeps at least one position, so its neighbours stay apart and only its length changes.
    if (end < next || (end == next && position > start)) {
        starts_->insertText(r, -length);
        return;
    }
    const bool atEnd = end == total;
    const int32_t rEnd = runFromPosition(end);
    // With everything up to the end deleted, no value follows. The default, set by the constructor
    // and not by reset, then serves a store that becomes empty.
    const T endValue = atEnd ? defaultValue_ : valueOfRun(rEnd);
    if (rEnd > r)
        removeRuns(r + 1, rEnd - r);
    // Run r has absorbed the later runs, so it is long enough to lose the whole length at once.
    // With A, B, C starting at 0, 10, 20 and total 30, deleting [5,25) makes A cover [0,30), then
    // [0,10), and C is inserted at 5.
    starts_->insertText(r, -length);
    if (atEnd) {
        if (position > start)
            return;
        // Run r is empty now. It is dropped unless it is the only one, which stays as the single
        // run of an empty store.
        if (r > 0)
            removeRuns(r, 1);
        else
            values_->setValueAt(0, endValue);
        return;
    }
    if (position > start) {
        if (endValue != valueOfRun(r))
            insertRun(r + 1, position, endValue);
        return;
    }
    // Only the rest of the end run is left in run r, so it takes that value or joins the run
    // before it. This also joins two equal runs whose separator was deleted.
    if (r > 0 && valueOfRun(r - 1) == endValue)
        removeRuns(r, 1);
    else
        values_->setValueAt(r, endValue);
}

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::applyLengthChange(int64_t position, int64_t delta)
{
    if (delta > 0)
        insertSpace(position, delta, 1);
    else if (delta < 0)
        deleteRange(position, -delta);
}

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::setRunValue(int32_t run, T value)
{
    if (run < 0 || run >= runCount())
        return;
    // The following run goes first because removing it leaves the number of this run unchanged.
    // With values 1, 2, 1, setting run 1 to 1 removes run 2, then run 1, and run 0 covers all.
    if (run + 1 < runCount() && valueOfRun(run + 1) == value)
        removeRuns(run + 1, 1);
    if (run > 0 && valueOfRun(run - 1) == value) {
        removeRuns(run, 1);
        return;
    }
    values_->setValueAt(run, value);
}

namespace {

// Calls f(values, index, count) for the stretches of elements [first, last]
// that lie side by side in memory: one on each side of the gap at most, so
// that a pass over millions of runs has no test of the gap per element.
template <typename Buffer, typename F>
void forEachStretch(Buffer& buffer, int32_t first, int32_t last, F&& f)
{
    const int32_t gapAt = buffer.gapPosition();
    if (first < gapAt) {
        const int32_t end = std::min(last + 1, gapAt);
        f(buffer.rawBody() + first, first, end - first);
    }
    if (last >= gapAt) {
        const int32_t begin = std::max(first, gapAt);
        // Elements behind the gap lie higher in memory by its size, while the index passed on
        // stays the run number. With the gap at 4 and 10 long, elements 2 to 6 come as two from
        // slot 2 and three from slot 14.
        f(buffer.rawBody() + begin + buffer.gap(), begin, last + 1 - begin);
    }
}

} // namespace

template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::clearValueBits(int32_t first, int32_t last, T mask)
{
    first = std::max(first, 0);
    last = std::min(last, runCount() - 1);
    if (first > last)
        return;
    if constexpr (std::is_integral<T>::value) {
        const T keep = static_cast<T>(~mask);
        forEachStretch(*values_, first, last, [keep](T* values, int32_t, int32_t count) {
            for (int32_t i = 0; i < count; ++i)
                values[i] = static_cast<T>(values[i] & keep);
        });
        // Only runs that changed can now equal a neighbour: pairs inside, at
        // the first and after the last. Removed from the back, so that a
        // removal moves no run still to be removed.
        std::vector<int32_t> equal;
        // Run 0 has no run before it to compare with. The value carried in before also lives
        // across the two stretches, so a pair on either side of the gap is compared too.
        const int32_t from = std::max(first, 1);
        const int32_t to = std::min(last + 1, runCount() - 1);
        if (from <= to) {
            T before = values_->at(from - 1);
            forEachStretch(*values_, from, to, [&](const T* values, int32_t index, int32_t count) {
                for (int32_t i = 0; i < count; ++i) {
                    if (values[i] == before)
                        equal.push_back(index + i);
                    before = values[i];
                }
            });
        }
        // The removals wait until the pass is over, since they change the buffer that the pass
        // reads through raw pointers.
        for (auto run = equal.rbegin(); run != equal.rend(); ++run)
            removeRuns(*run, 1);
    } else {
        (void)mask;
    }
}

template <typename P, typename Values, typename T>
int32_t RunStylesTemplate<P, Values, T>::nextRunWithBits(int32_t run, T mask) const
{
    const int32_t count = runCount();
    run = std::max(run, 0);
    if (run >= count)
        return count;
    // The count doubles as the mark for not found. Once a run is found, the loop condition also
    // stops the second stretch at once. For a floating-point T no run has bits, and the result is
    // the count.
    int32_t found = count;
    if constexpr (std::is_integral<T>::value) {
        forEachStretch(*values_, run, count - 1, [&](const T* values, int32_t index, int32_t length) {
            for (int32_t i = 0; i < length && found == count; ++i) {
                if (values[i] & mask)
                    found = index + i;
            }
        });
    } else {
        (void)mask;
    }
    return found;
}

// The store has no table after this; call adopt or reset before any other use of it.
template <typename P, typename Values, typename T>
std::unique_ptr<P> RunStylesTemplate<P, Values, T>::takeStarts()
{
    return std::move(starts_);
}

template <typename P, typename Values, typename T>
std::unique_ptr<Values> RunStylesTemplate<P, Values, T>::takeValues()
{
    return std::move(values_);
}

// The two tables must belong together: one value per partition and the spare element behind them.
// The default value of this store stays as it was.
template <typename P, typename Values, typename T>
void RunStylesTemplate<P, Values, T>::adopt(std::unique_ptr<P> starts, std::unique_ptr<Values> values)
{
    starts_ = std::move(starts);
    values_ = std::move(values);
}

// These match the extern declarations in the header, which keep other units from instantiating the
// members themselves. A new combination needs a line in both places.
template class RunStylesTemplate<Partitioning, GapBuffer<unsigned char>, unsigned char>;
template class RunStylesTemplate<Partitioning, GapBuffer<unsigned short>, unsigned short>;
template class RunStylesTemplate<Partitioning, GapBuffer<unsigned int>, unsigned int>;
template class RunStylesTemplate<Partitioning, GapBuffer<unsigned long long>, unsigned long long>;
template class RunStylesTemplate<Partitioning, GapBuffer<double>, double>;
template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned char>, unsigned char>;
template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned short>, unsigned short>;
template class RunStylesTemplate<SkipPartition, GapBuffer<unsigned int>, unsigned int>;

Uint8RunStyles::~Uint8RunStyles() = default;
Uint16RunStyles::~Uint16RunStyles() = default;
Uint32RunStyles::~Uint32RunStyles() = default;
Uint64RunStyles::~Uint64RunStyles() = default;
Uint8SkipRunStyles::~Uint8SkipRunStyles() = default;
Uint16SkipRunStyles::~Uint16SkipRunStyles() = default;
Uint32SkipRunStyles::~Uint32SkipRunStyles() = default;
