// The pair queries: the parts that belong with the part at the caret (or the
// pair around it), found by scanning the region runs both ways, with blocks
// and tags checked for a correct pair.
#include "lang/features/DocumentPair.h"

#include "lang/features/Pair.h"
#include "lang/features/PairItem.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

namespace {

// A word packs four fields: the language in bits 0 to 4, the item id in bits 5 to 24, the kind in
// bits 25 to 27 and the role in bits 28 to 30. The other helpers here and itemOf rely on the same
// layout.
uint32_t queryKind(uint32_t word)
{
    return (word >> 25) & 7u;
}

uint32_t queryRole(uint32_t word)
{
    return (word >> 28) & 7u;
}

uint32_t queryLanguage(uint32_t word)
{
    return word & 0x1Fu;
}

// Compares the item id alone. An id counts within one language's item list, so words of two
// languages can compare equal; callers have to settle the language separately, as tagCheck does.
bool sameItem(uint32_t a, uint32_t b)
{
    return ((a >> 5) & 0xFFFFFu) == ((b >> 5) & 0xFFFFFu);
}

bool isTagPart(uint32_t word)
{
    return queryKind(word) == PairTag;
}

} // namespace

// Picks the run a caret position stands for. Inside a run there is no choice; on the border of two
// runs a part wins over plain text, and between two parts their roles decide. A position below
// zero counts as 0, and one at or past the end as the last character.
int32_t DocumentPair::runForPosition(int64_t position) const
{
    const int64_t length = runs_->length();
    bool atEnd = false;
    if (position >= length && position > 0) {
        position = length - 1;
        atEnd = true;
    }
    position = std::max<int64_t>(position, 0);
    const int32_t r = runs_->runFromPosition(position);
    if (position != runs_->runStart(r) || r == 0 || atEnd)
        return r;
    // The word id sits above the two low bits of a run's value, hence the shift before each
    // wordOfId call.
    const uint32_t previous = rules_->wordOfId(runs_->valueOfRun(r - 1) >> 2);
    const uint32_t current = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
    const uint32_t previousKind = queryKind(previous);
    if (previous == 0 || (previousKind <= PairBarrier && queryRole(previous) == 0))
        return r;
    if (queryKind(current) <= PairBarrier && queryRole(current) == 0)
        return r - 1;
    const uint32_t previousRole = queryRole(previous);
    // With the caret between "(" and ")" the begin is taken. A begin followed by any other part
    // yields to the run on the right, so between "(" and "(" the inner one counts.
    if (previousRole == PairBegin)
        return queryRole(current) == PairEnd ? r - 1 : r;
    // These parts keep the caret unless an end follows, which then wins.
    if (previousRole == PairKeyword || previousRole == PairClose || previousRole == PairSelf)
        return queryRole(current) == PairEnd ? r : r - 1;
    return r;
}

// The run that holds the progress position may be only partly done, so it counts as not computed
// until progress reaches the end of the text.
bool DocumentPair::runComputed(int32_t run) const
{
    const int64_t valid = progress();
    return valid >= runs_->length() || run < runs_->runFromPosition(valid);
}

// Null when the language has no rules or the id lies past its item list, so callers must test the
// result.
const PairItem* DocumentPair::itemOf(uint32_t word) const
{
    const Lang::Pair* rules = rulesOfIndex(queryLanguage(word));
    const uint32_t id = (word >> 5) & 0xFFFFFu;
    return rules && id < rules->items.size() ? rules->items[id].get() : nullptr;
}

void DocumentPair::regionsAt(int64_t position, RegionsAt* out)
{
    std::vector<Part> parts;
    out->kind = matchAt(position, &parts);
    out->regions.clear();
    for (const Part& part : parts) {
        RegionRecord record;
        record.start = part.start;
        record.end = part.end;
        record.value = part.word;
        out->regions.push_back(record);
    }
}

// Works in three steps: reuse the cached answer, scan as the kind and role of the run demand, then
// turn the scan codes into a status. The lock is held throughout because the call reads the runs
// and rewrites the cache. Matched and Broken both hand back the parts found; Unknown leaves the
// output empty.
uint8_t DocumentPair::matchAt(int64_t position, std::vector<Part>* parts)
{
    SpinLockGuard guard(lock());
    parts->clear();
    if (runs_->length() == 0)
        return Unknown;
    const int32_t r = runForPosition(position);
    // The caret's run must be wholly computed before its word is used. This is also why the
    // backward scans need no progress test of their own.
    if (runs_->runEnd(r) > progress())
        return Unknown;
    const uint32_t v = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
    const Lang::Pair* rules = rulesOfIndex(queryLanguage(v));
    if (v == 0 || !rules || rules->items.empty())
        return Unknown;
    // One answer is kept, keyed by run, so every caret position that resolves to the same run
    // shares it. Unknown is not reused, since further progress can change it.
    if (cachedRun_ == r && cachedStatus_ != Unknown) {
        *parts = cachedParts_;
        return cachedStatus_;
    }
    WorkList list;
    int forward = 0;
    int backward = 0;
    int status = -1;
    const uint32_t kind = queryKind(v);
    const uint32_t role = queryRole(v);
    if (kind == PairBranch) {
        const PairItem* item = itemOf(v);
        if (!item)
            return Unknown;
        // A begin has nothing to look for behind it; backward then stays 0, which reads as success
        // below.
        if (role != PairBegin)
            backward = backwardBranchScan(r, v, *item, list);
        forward = forwardBranchScan(r, v, *item, list);
        // If a scan failed, status stays negative and the shared block further down translates the
        // codes.
        if (forward != 2 && backward != 1 && forward != 1)
            status = branchCheck(list, *item) ? Matched : Broken;
    } else if (kind == PairTag && role != PairBegin && role != PairEnd) {
        // The caret is on an inner part of a tag, so the whole tag is read first and its kind sets
        // the direction: an opening tag looks ahead for its partner, a closing tag looks back, and
        // a self-closing tag is complete alone.
        WorkList unit;
        const TagKind tag = readTag(r, unit);
        list = unit;
        if (tag == TagOpening) {
            // Starts at the run behind the tag's last part; otherwise the tag would be read again
            // as an inner opening tag.
            const int32_t after = runs_->runFromPosition(runs_->runEnd(unit.back().run));
            forwardTagScan(after, list);
            status = tagCheck(list) ? Matched : Broken;
        } else if (tag == TagClosing) {
            backwardTagScan(unit.front().run, list);
            status = tagCheck(list) ? Matched : Broken;
        } else if (tag == TagSelfClosing) {
            status = Matched;
        } else if (tag == TagUnknown) {
            status = Unknown;
        } else {
            status = Broken;
        }
    } else if ((kind == PairBlock || kind == PairTag) && role == PairBegin) {
        // The scan begins on r itself, which puts this begin into the list as its first entry.
        forward = forwardScan(r, v, list);
    } else {
        // The order matters: backwardScan works on an empty list, and forwardScan appends behind
        // what it found. When r is itself a block end, the forward scan stops on it at once and
        // adds it.
        backward = backwardScan(r, v, list);
        forward = forwardScan(r, v, list);
        // With no block part found on either side, try tags around the caret. An opening tag found
        // backward seeds the forward scan, which does nothing on an empty list.
        if (list.empty() && rules->hasTags) {
            backwardTagScan(r, list);
            forwardTagScan(r, list);
            // Middles are not reported as parts. tagKind passes over them between begin and end,
            // so the check can do without them.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const Entry& e) { return isTagPart(e.word) && queryRole(e.word) == PairMiddle; }),
                       list.end());
            status = tagCheck(list) ? Matched : Broken;
        }
    }
    if (status < 0) {
        // Code 2 is tested first: while runs ahead are not computed, a failed backward scan does
        // not yet make the answer Broken.
        if (forward == 2)
            status = Unknown;
        else if (forward == 1 || backward == 1)
            status = Broken;
        else if (kind == PairTag)
            status = Matched;
        else if (list.size() == 2 && sameItem(list[0].word, list[1].word) && queryRole(list[0].word) == PairBegin &&
                 queryRole(list[1].word) == PairEnd)
            status = Matched;
        else
            status = tagCheck(list) ? Matched : Broken;
    }
    if (status != Unknown) {
        // Unknown leaves the cached run as it was; storing the Unknown status below is enough to
        // stop the lookup from using it.
        cachedRun_ = r;
        for (const Entry& e : list)
            parts->push_back(Part{runs_->runStart(e.run), runs_->runEnd(e.run), e.word});
    }
    cachedStatus_ = static_cast<uint8_t>(status);
    cachedParts_ = *parts;
    return static_cast<uint8_t>(status);
}

// Appends the open parts from the given run onward, using the list as a stack from which closed
// inner pairs are removed. Returns 0 when an end is reached that closes no inner pair, 1 when a
// barrier, a lower language number or the end of the text comes first, and 2 when the runs are not
// computed that far.
int DocumentPair::forwardScan(int32_t from, uint32_t word, WorkList& list) const
{
    const int32_t count = runs_->runCount();
    const uint32_t language = queryLanguage(word);
    for (int32_t r = from; r < count; ++r) {
        if (!runComputed(r))
            return 2;
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        // A higher language number is skipped, while a lower one ends the scan.
        if (queryLanguage(w) > language)
            continue;
        if (queryLanguage(w) < language)
            return 1;
        const uint32_t kind = queryKind(w);
        const uint32_t role = queryRole(w);
        if (kind == PairBarrier)
            return 1;
        if ((kind == PairBlock || kind == PairTag) && role == PairEnd) {
            bool closedInner = false;
            for (size_t i = list.size(); i > 0; --i) {
                const Entry& e = list[i - 1];
                // Entries at or before the start run are the caret's own part and those found
                // backward, and must not be cancelled as inner ones. In "(a(b)c)" from the first
                // begin, the inner end removes the inner begin; the last end then meets the start
                // entry, is appended and gives 0.
                if (e.run <= from || !sameItem(e.word, w))
                    break;
                if (queryRole(e.word) == PairBegin) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i - 1), list.end());
                    closedInner = true;
                    break;
                }
            }
            if (!closedInner) {
                list.push_back(Entry{r, w});
                return 0;
            }
            continue;
        }
        if (kind == PairBlock || (kind == PairTag && role != PairMiddle && role != PairKeyword))
            list.push_back(Entry{r, w});
    }
    return 1;
}

// Mirror of forwardScan, growing the list at the front. It has no guard on the start run, so the
// list must come in empty. Returns 0 when a begin is found that no collected end uses up,
// otherwise 1.
int DocumentPair::backwardScan(int32_t from, uint32_t word, WorkList& list) const
{
    const uint32_t language = queryLanguage(word);
    for (int32_t r = from - 1; r >= 0; --r) {
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        if (queryLanguage(w) > language)
            continue;
        if (queryLanguage(w) < language)
            return 1;
        const uint32_t kind = queryKind(w);
        const uint32_t role = queryRole(w);
        if (kind == PairBarrier)
            return 1;
        if ((kind == PairBlock || kind == PairTag) && role == PairBegin) {
            bool closedInner = false;
            // The front holds the nearest part to the right. Reading back over "((a)b", the inner
            // begin finds the end at index 0 and both drop out; the outer begin then finds an
            // empty list and is the answer.
            for (size_t i = 0; i < list.size(); ++i) {
                if (!sameItem(list[i].word, w))
                    break;
                if (queryRole(list[i].word) == PairEnd) {
                    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i + 1));
                    closedInner = true;
                    break;
                }
            }
            if (!closedInner) {
                list.push_front(Entry{r, w});
                return 0;
            }
            continue;
        }
        if (kind == PairBlock || (kind == PairTag && role != PairKeyword && role != PairMiddle))
            list.push_front(Entry{r, w});
    }
    return 1;
}

// Collects the parts of the one tag around the run, in text order, and classifies them. The unit
// holds at least the given run, so callers may use its front and back whatever kind is returned.
DocumentPair::TagKind DocumentPair::readTag(int32_t run, WorkList& unit) const
{
    const uint32_t start = rules_->wordOfId(runs_->valueOfRun(run) >> 2);
    const uint32_t language = queryLanguage(start);
    unit.clear();
    unit.push_back(Entry{run, start});
    const bool startIsTag = isTagPart(start);
    if (!(startIsTag && queryRole(start) == PairBegin)) {
        for (int32_t r = run - 1; r >= 0; --r) {
            const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
            if (queryLanguage(w) > language)
                continue;
            if (queryLanguage(w) < language)
                break;
            // An end seen while going back belongs to an earlier tag, so it is left out; a begin
            // belongs to this one and is taken in before stopping.
            if (isTagPart(w) && queryRole(w) == PairEnd)
                break;
            unit.push_front(Entry{r, w});
            if (isTagPart(w) && queryRole(w) == PairBegin)
                break;
        }
    }
    if (!(startIsTag && queryRole(start) == PairEnd)) {
        const int32_t count = runs_->runCount();
        for (int32_t r = run + 1;; ++r) {
            if (r >= count)
                break;
            // The tag's end may still lie ahead, so no kind can be given yet.
            if (!runComputed(r))
                return TagUnknown;
            const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
            if (queryLanguage(w) > language)
                continue;
            if (queryLanguage(w) < language)
                break;
            // A new begin before any end means this tag was never closed; tagKind then rejects the
            // unit for its missing end.
            if (isTagPart(w) && queryRole(w) == PairBegin)
                break;
            unit.push_back(Entry{r, w});
            if (isTagPart(w) && queryRole(w) == PairEnd)
                break;
        }
    }
    // Parts of two different tag rules cannot form one tag. Middles are exempt on both sides of
    // the comparison.
    for (const Entry& e : unit) {
        if (isTagPart(e.word) && !sameItem(e.word, start) && queryRole(e.word) != PairMiddle &&
            queryRole(start) != PairMiddle)
            return TagInvalid;
    }
    return tagKind(unit, 0, unit.size());
}

// Classifies the entries from first up to but not including last. A valid tag has a begin and an
// end of the same item at its borders and only tag parts between them, with at most one open,
// close or self part and at most one keyword.
DocumentPair::TagKind DocumentPair::tagKind(const WorkList& unit, size_t first, size_t last) const
{
    if (last < first + 2)
        return TagInvalid;
    const uint32_t begin = unit[first].word;
    const uint32_t end = unit[last - 1].word;
    if (!isTagPart(begin) || !isTagPart(end) || queryRole(begin) != PairBegin || queryRole(end) != PairEnd ||
        !sameItem(begin, end))
        return TagInvalid;
    int keywords = 0;
    int kind = -1;
    for (size_t i = first + 1; i + 1 < last; ++i) {
        const uint32_t w = unit[i].word;
        if (!isTagPart(w))
            return TagInvalid;
        switch (queryRole(w)) {
        case PairMiddle:
            break;
        case PairKeyword:
            ++keywords;
            break;
        case PairOpen:
        case PairClose:
        case PairSelf:
            if (kind >= 0)
                return TagInvalid;
            kind = queryRole(w) == PairOpen ? TagOpening : queryRole(w) == PairClose ? TagClosing : TagSelfClosing;
            break;
        default:
            return TagInvalid;
        }
    }
    // With no marking part the tag counts as opening, unless its rule has an open pattern, whose
    // absence then makes the tag invalid.
    if (kind < 0) {
        const PairItem* item = itemOf(begin);
        kind = item && item->hasOpen ? TagInvalid : TagOpening;
    }
    // Only a self-closing tag may go without a name.
    if (keywords == 0 && kind != TagSelfClosing)
        return TagNameless;
    if (keywords > 1)
        return TagInvalid;
    return static_cast<TagKind>(kind);
}

// Returns the text of the first or last keyword part in the list. In a list of two tags these are
// the names of the opening and the closing tag; with no keyword the result is empty.
QByteArray DocumentPair::tagName(const WorkList& list, bool last) const
{
    auto read = [&](const Entry& e) {
        return QByteArray::fromStdString(document_.textRange(runs_->runStart(e.run), runs_->runEnd(e.run)));
    };
    if (last) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (isTagPart(it->word) && queryRole(it->word) == PairKeyword)
                return read(*it);
        }
    } else {
        for (const Entry& e : list) {
            if (isTagPart(e.word) && queryRole(e.word) == PairKeyword)
                return read(e);
        }
    }
    return QByteArray();
}

// True when the list is exactly one self-closing tag, or an opening tag directly followed by its
// closing tag with the same language, item and name.
bool DocumentPair::tagCheck(const WorkList& list) const
{
    // The first tag end marks the border between the two tags. For begin, keyword, end, begin,
    // close, keyword, end the split is 2, so entries 0 to 2 must be opening and 3 to 6 closing.
    size_t split = 0;
    while (split < list.size() && !(isTagPart(list[split].word) && queryRole(list[split].word) == PairEnd))
        ++split;
    if (split >= list.size())
        return false;
    const TagKind first = tagKind(list, 0, split + 1);
    if (first == TagSelfClosing)
        return split + 1 == list.size();
    if (first != TagOpening || tagKind(list, split + 1, list.size()) != TagClosing)
        return false;
    const uint32_t a = list.front().word;
    const uint32_t b = list.back().word;
    if (queryLanguage(a) != queryLanguage(b) || !sameItem(a, b))
        return false;
    const QByteArray open = tagName(list, false);
    const QByteArray close = tagName(list, true);
    const Lang::Language* language = languageOfIndex(queryLanguage(a));
    if (language && !language->caseSensitive)
        return open.toLower() == close.toLower();
    return open == close;
}

// Looks ahead for the closing tag that belongs to the tag already in the list. Inner opening tags
// are stacked behind it and removed when their closing tags arrive.
void DocumentPair::forwardTagScan(int32_t from, WorkList& list) const
{
    if (list.empty())
        return;
    const size_t startSize = list.size();
    const uint32_t language = queryLanguage(list.front().word);
    const int32_t count = runs_->runCount();
    for (int32_t r = from; r < count;) {
        if (!runComputed(r))
            return;
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        // Plain words are skipped before the lower-language test below, so only a tag part of a
        // lower language ends the scan.
        if (queryLanguage(w) > language || !isTagPart(w)) {
            ++r;
            continue;
        }
        if (queryLanguage(w) < language)
            return;
        WorkList unit;
        const TagKind kind = readTag(r, unit);
        if (kind == TagUnknown)
            return;
        // Continues behind the whole tag, and by at least one run, so the loop always advances.
        r = std::max(r + 1, unit.back().run + 1);
        switch (kind) {
        case TagOpening:
            list.insert(list.end(), unit.begin(), unit.end());
            break;
        case TagClosing:
            // No inner tag is open, so this closing tag answers the starting one. Its name is not
            // compared here; tagCheck does that.
            if (list.size() == startSize) {
                list.insert(list.end(), unit.begin(), unit.end());
                return;
            }
            // The closing tag fits the last inner opening tag, which is cut off from its begin
            // onward. A mismatch is appended instead and ends the scan, leaving three tags that
            // tagCheck refuses.
            if (sameItem(unit.front().word, list.back().word) && tagName(unit, false) == tagName(list, true)) {
                size_t i = list.size();
                while (i > 0 && !(isTagPart(list[i - 1].word) && queryRole(list[i - 1].word) == PairBegin))
                    --i;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i > 0 ? i - 1 : 0), list.end());
                if (list.empty())
                    return;
                break;
            }
            list.insert(list.end(), unit.begin(), unit.end());
            return;
        case TagSelfClosing:
            break;
        default:
            // A nameless or invalid tag is kept in the list so that the check fails on it.
            list.insert(list.end(), unit.begin(), unit.end());
            return;
        }
    }
}

// Looks back for an opening tag, with closing tags stacked at the front of the list. The list may
// come in empty, in which case the language is taken from the start run.
void DocumentPair::backwardTagScan(int32_t from, WorkList& list) const
{
    const size_t startSize = list.size();
    const uint32_t language = list.empty() ? queryLanguage(rules_->wordOfId(runs_->valueOfRun(from) >> 2))
                                           : queryLanguage(list.front().word);
    for (int32_t r = from - 1; r >= 0;) {
        const uint32_t w = rules_->wordOfId(runs_->valueOfRun(r) >> 2);
        if (queryLanguage(w) > language || !isTagPart(w)) {
            --r;
            continue;
        }
        if (queryLanguage(w) < language)
            return;
        WorkList unit;
        const TagKind kind = readTag(r, unit);
        r = std::min(r - 1, unit.front().run - 1);
        switch (kind) {
        case TagClosing:
            list.insert(list.begin(), unit.begin(), unit.end());
            break;
        case TagOpening:
            // Nothing is waiting to be closed, so this opening tag is the one looked for.
            if (list.size() == startSize) {
                list.insert(list.begin(), unit.begin(), unit.end());
                return;
            }
            // The nearest collected closing tag is used up by this opening tag and is removed
            // through its first end part.
            if (sameItem(unit.front().word, list.front().word) && tagName(unit, false) == tagName(list, false)) {
                size_t i = 0;
                while (i < list.size() && !(isTagPart(list[i].word) && queryRole(list[i].word) == PairEnd))
                    ++i;
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, list.size())));
                if (list.empty())
                    return;
                break;
            }
            list.insert(list.begin(), unit.begin(), unit.end());
            return;
        case TagSelfClosing:
            break;
        case TagUnknown:
            return;
        default:
            list.insert(list.begin(), unit.begin(), unit.end());
            return;
        }
    }
}
