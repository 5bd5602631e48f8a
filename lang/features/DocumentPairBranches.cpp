// Branch pairs (a begin, middle parts and an end, such as if, else and fi):
// the scans both ways from a branch part, the chains of nested branches and
// the walk of a branch that ends in a block.
#include "lang/features/DocumentPair.h"

#include "lang/features/Pair.h"
#include "lang/features/PairItem.h"
#include "text/storage/AdaptiveRunStyles.h"

namespace {

uint32_t branchKind(uint32_t word)
{
    return (word >> 25) & 7u;
}

uint32_t branchRole(uint32_t word)
{
    return (word >> 28) & 7u;
}

uint32_t branchItemId(uint32_t word)
{
    return (word >> 5) & 0xFFFFFu;
}

// The language bits are not compared, so the scans drop runs of other languages before asking.
bool branchOf(uint32_t word, const PairItem& item)
{
    return branchKind(word) == PairBranch && branchItemId(word) == item.id;
}

bool blockBeginOf(uint32_t word, uint32_t end)
{
    return branchKind(word) == PairBlock && branchRole(word) == PairBegin && branchItemId(word) == branchItemId(end);
}

} // namespace

// Finds where the branch that begins at k stops: at its end part, or just before the next begin or
// the end of the list if no end is required. Begin, middle, end gives 2 for k = 0; begin, middle,
// begin, end gives 1, and fails when the end must exist.
bool DocumentPair::chainAt(const WorkList& list, size_t k, bool endMustExist, size_t* end) const
{
    if (list.size() < (endMustExist ? 2u : 1u) || k >= list.size() || branchRole(list[k].word) != PairBegin)
        return false;
    for (size_t i = k + 1; i < list.size(); ++i) {
        if (branchRole(list[i].word) == PairEnd) {
            *end = i;
            return true;
        }
        if (branchRole(list[i].word) == PairBegin) {
            *end = i - 1;
            return !endMustExist;
        }
    }
    *end = list.size() - 1;
    return !endMustExist;
}

// Follows a branch whose parts sit inside a block and returns the index of the block's end, or -1
// if the order is wrong. Branch begin, block begin, middle, end, block end gives 4 for k = 0. Once
// the branch's end is passed, another part of it makes the walk fail.
int DocumentPair::blockEndWalk(const WorkList& list, size_t k, const PairItem& item) const
{
    // The shortest form is branch begin, block begin and block end, plus the branch's own end
    // where that is required.
    const size_t least = item.endMustExist ? 4u : 3u;
    if (list.size() < least || k + 1 >= list.size())
        return -1;
    const uint32_t first = list[k].word;
    if (branchKind(first) != PairBranch || branchRole(first) != PairBegin)
        return -1;
    const uint32_t next = list[k + 1].word;
    if (branchItemId(next) != static_cast<uint32_t>(item.endBlockId) ||
        !(branchKind(next) == PairBlock || branchRole(next) == PairBegin))
        return -1;
    uint32_t state = PairBegin;
    for (size_t i = k + 2; i < list.size(); ++i) {
        const uint32_t w = list[i].word;
        if (branchKind(w) == PairBranch) {
            if (branchItemId(w) != branchItemId(first) || (state != PairBegin && state != PairMiddle))
                return -1;
            state = branchRole(w);
        } else if (branchKind(w) == PairBlock) {
            if (branchRole(w) != PairEnd || branchItemId(w) != static_cast<uint32_t>(item.endBlockId) ||
                (item.endMustExist && state != PairEnd))
                return -1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Judges the collected list and shortens it in place. Nested chains are cut from the back, so the
// innermost goes first: begin, middle, begin, end, end loses entries 2 and 3, and begin, middle,
// end remains for the last test.
bool DocumentPair::branchCheck(WorkList& list, const PairItem& item) const
{
    if (list.empty())
        return false;
    if (item.endBlockId >= 0)
        return blockEndWalk(list, 0, item) == static_cast<int>(list.size()) - 1;
    for (size_t k = list.size() - 1; k >= 1; --k) {
        size_t end = 0;
        // An erase can leave the list shorter than k, so the index is tested before it is used.
        if (k < list.size() && branchRole(list[k].word) == PairBegin && chainAt(list, k, item.endMustExist, &end))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k), list.begin() + static_cast<std::ptrdiff_t>(end + 1));
    }
    size_t end = 0;
    return chainAt(list, 0, item.endMustExist, &end);
}

// Collects the parts from the run at from onward, that run included. Returns 2 on reaching a run
// not computed yet and 1 when the parts stand in an impossible order. A 0 also comes from a
// barrier or the end of the runs, so it does not prove that an end was found.
int DocumentPair::forwardBranchScan(int32_t from, uint32_t word, const PairItem& item, WorkList& list) const
{
    const bool endsInBlock = item.endBlockId >= 0;
    // Middle and end parts of such a branch lie inside its block, so the scan starts one level
    // deep.
    int depth = endsInBlock && (branchRole(word) == PairMiddle || branchRole(word) == PairEnd) ? 1 : 0;
    bool endSeen = false;
    const uint32_t language = word & 0x1Fu;
    const int32_t count = runs_->runCount();
    for (int32_t r = from; r < count; ++r) {
        if (!runComputed(r))
            return 2;
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        // Text of a higher language index is stepped over as embedded; a lower index means that
        // the scan has left its own language.
        if ((w & 0x1Fu) > language)
            continue;
        if ((w & 0x1Fu) < language || branchKind(w) == PairBarrier)
            return 0;
        const bool own = branchOf(w, item);
        const bool block = branchKind(w) == PairBlock;
        if (!own && (item.isolable || !block))
            continue;
        const uint32_t role = branchRole(w);
        if (own && role == PairBegin && r == from) {
            list.push_back(Entry{r, w});
        } else if (own && role == PairBegin) {
            if (endsInBlock) {
                if (depth == 0)
                    return 0;
                if (depth > 0) {
                    list.push_back(Entry{r, w});
                    if (depth == 1 && !item.nested)
                        return 1;
                }
            } else if (depth == 0) {
                if (!item.nested)
                    return 0;
                if (!list.empty() && branchOf(list.front().word, item) && branchRole(list.front().word) != PairBegin)
                    return 1;
                list.push_back(Entry{r, w});
            }
        } else if (block && role == PairBegin) {
            // The depth keeps branch parts inside the block from being taken for parts of a branch
            // without an end block.
            list.push_back(Entry{r, w});
            ++depth;
        } else if (own && role == PairMiddle) {
            if (endsInBlock) {
                list.push_back(Entry{r, w});
                if (depth == 1 && endSeen)
                    return 1;
            } else if (depth == 0) {
                list.push_back(Entry{r, w});
            }
        } else if (own && role == PairEnd) {
            if (endsInBlock) {
                list.push_back(Entry{r, w});
                if (depth == 1) {
                    if (endSeen)
                        return 1;
                    endSeen = true;
                }
            } else if (depth == 0) {
                list.push_back(Entry{r, w});
                size_t begin = 0;
                // Looks for a nested begin behind the front entry. For begin, begin, end it finds
                // 1 and erases that chain, leaving the outer begin; the next end finds none, and
                // the outer branch is complete.
                for (size_t i = list.size() >= 2 ? list.size() - 2 : 0; i >= 1; --i) {
                    if (branchOf(list[i].word, item) && branchRole(list[i].word) == PairBegin) {
                        begin = i;
                        break;
                    }
                }
                if (begin > 0) {
                    size_t end = 0;
                    if (!chainAt(list, begin, item.endMustExist, &end))
                        return 1;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(begin), list.end());
                } else if (branchOf(list.front().word, item) && branchRole(list.front().word) == PairBegin) {
                    return 0;
                }
            }
        } else if (block && role == PairEnd) {
            // A block with nothing left between its begin and end says nothing about the branch,
            // so both drop out.
            if (!list.empty() && blockBeginOf(list.back().word, w)) {
                list.pop_back();
                --depth;
                continue;
            }
            if (!endsInBlock) {
                if (!(!list.empty() && branchOf(list.front().word, item) && branchRole(list.front().word) == PairBegin &&
                      branchOf(list.back().word, item)))
                    list.push_back(Entry{r, w});
                return 0;
            }
            if (list.empty())
                return 1;
            const size_t formerLast = list.size() - 1;
            const uint32_t last = list.back().word;
            list.push_back(Entry{r, w});
            if (branchRole(last) == PairBegin || !branchOf(last, item))
                return 1;
            size_t begin = 0;
            // The block end may close a nested branch. In begin, block begin, begin, block begin,
            // middle, block end the search finds 2, and if the walk succeeds the last four entries
            // go, so that only the outer branch's parts remain.
            for (size_t i = formerLast; i >= 1; --i) {
                if (branchOf(list[i].word, item) && branchRole(list[i].word) == PairBegin) {
                    begin = i;
                    break;
                }
            }
            if (begin > 0) {
                if (blockEndWalk(list, begin, item) < 0)
                    return 1;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(begin), list.end());
            }
            if (--depth <= 0)
                return 0;
        }
    }
    return 0;
}

// Collects the parts before from, without that run, in text order by adding each at the front. A
// block end lowers the depth and a block begin raises it, so a negative depth means inside a block
// that is closed again before from. Returns 0 once the begin that owns the start is found,
// otherwise 1.
int DocumentPair::backwardBranchScan(int32_t from, uint32_t word, const PairItem& item, WorkList& list) const
{
    const bool endsInBlock = item.endBlockId >= 0;
    int depth = 0;
    const uint32_t language = word & 0x1Fu;
    for (int32_t r = from - 1; r >= 0; --r) {
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        if ((w & 0x1Fu) > language)
            continue;
        if ((w & 0x1Fu) < language || branchKind(w) == PairBarrier)
            return 1;
        const bool own = branchOf(w, item);
        const bool block = branchKind(w) == PairBlock;
        if (!own && (item.isolable || !block))
            continue;
        const uint32_t role = branchRole(w);
        if (own && role == PairEnd) {
            if (endsInBlock) {
                list.push_front(Entry{r, w});
                if (depth >= 0)
                    return 1;
            } else if (depth >= 0) {
                list.push_front(Entry{r, w});
                if (depth > 0 || !item.nested)
                    return 1;
            }
        } else if (block && role == PairEnd) {
            list.push_front(Entry{r, w});
            --depth;
        } else if (own && role == PairMiddle) {
            if (depth > 0)
                return 1;
            if (depth == 0 || endsInBlock)
                list.push_front(Entry{r, w});
        } else if (own && role == PairBegin) {
            if (endsInBlock) {
                if (depth > 1)
                    continue;
                list.push_front(Entry{r, w});
                // The begin of such a branch stands one level outside the block that holds its
                // other parts.
                if (depth == 1)
                    return 0;
                if (depth == 0 && !item.nested)
                    return 1;
                // At this level the begin belongs to a nested branch, which must be whole before
                // it is erased.
                const int result = blockEndWalk(list, 0, item);
                if (result < 0)
                    return 1;
                list.erase(list.begin(), list.begin() + result + 1);
            } else {
                if (depth > 0)
                    return 1;
                if (depth < 0)
                    continue;
                list.push_front(Entry{r, w});
                size_t end = 0;
                // A chain that already has its end is a nested one and is erased; one without an
                // end is the branch being looked for. The order matters, as end counts only if
                // chainAt succeeded.
                if (!chainAt(list, 0, item.endMustExist, &end) || branchRole(list[end].word) != PairEnd)
                    return 0;
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(end + 1));
            }
        } else if (block && role == PairBegin) {
            if (!list.empty() && branchKind(list.front().word) == PairBlock && branchRole(list.front().word) == PairEnd &&
                branchItemId(list.front().word) == branchItemId(w))
                list.pop_front();
            else
                list.push_front(Entry{r, w});
            ++depth;
            // A branch that ends in a block may leave one enclosing block to reach its begin;
            // another kind may leave none.
            if (depth >= (endsInBlock ? 2 : 1))
                return 1;
        }
    }
    // The start of the text was reached without a begin, so the part has none.
    return 1;
}
