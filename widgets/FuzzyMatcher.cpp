#include "widgets/FuzzyMatcher.h"

#include <QColor>

#include <algorithm>

namespace {

constexpr int kKindOther = 1;
constexpr int kRunStep = 2;
constexpr int kKindHump = 3;
constexpr int kKindPunct = 4;
constexpr int kKindWordStart = 5;
constexpr int32_t kBudget = 65536;
// Beside the kind code in a text position's entry of the kinds table.
constexpr uint8_t kUpperBit = 8;

// Classification of one code unit; the ASCII range is looked up.
struct UnitTraits {
    bool space[128];
    bool punct[128];
    bool upper[128];
    uint16_t lower[128];
    UnitTraits()
    {
        for (int c = 0; c < 128; ++c) {
            const QChar ch(static_cast<ushort>(c));
            space[c] = ch.isSpace();
            punct[c] = ch.isPunct();
            upper[c] = ch.category() == QChar::Letter_Uppercase;
            lower[c] = ch.toLower().unicode();
        }
    }
};

// Built when the library loads: the lookups below run for every unit of
// every row on each key, too often to pay for a guarded local static.
const UnitTraits kTraits;

inline const UnitTraits& traits()
{
    return kTraits;
}

inline bool isSpaceUnit(uint32_t u)
{
    return u < 128 ? traits().space[u] : QChar(static_cast<ushort>(u)).isSpace();
}
inline bool isPunctUnit(uint32_t u)
{
    return u < 128 ? traits().punct[u] : QChar(static_cast<ushort>(u)).isPunct();
}
inline bool isUpperUnit(uint32_t u)
{
    return u < 128 ? traits().upper[u] : QChar(static_cast<ushort>(u)).category() == QChar::Letter_Uppercase;
}
inline uint16_t lowerUnit(uint32_t u)
{
    return u < 128 ? traits().lower[u] : QChar(static_cast<ushort>(u)).toLower().unicode();
}

template <typename Unit>
inline int positionKind(const Unit* text, uint32_t i)
{
    if (i == 0)
        return kKindWordStart;
    const uint32_t before = text[i - 1];
    if (isSpaceUnit(before))
        return kKindWordStart;
    if (isPunctUnit(before))
        return kKindPunct;
    if (isUpperUnit(text[i]) && !isUpperUnit(before))
        return kKindHump;
    return kKindOther;
}

inline bool isBoundaryKind(int kind)
{
    return kind == kKindHump || kind == kKindPunct || kind == kKindWordStart;
}

// The kind of a unit as the walk tells units apart, for matchKey: 0 blank,
// 1 punctuation, 2 upper case, 3 anything else.
int standInKind(uint32_t u)
{
    if (isSpaceUnit(u))
        return 0;
    if (isPunctUnit(u))
        return 1;
    return isUpperUnit(u) ? 2 : 3;
}

// A match value with its tie-break; an empty text has no characters to
// weigh and ranks by its value alone.
double fuzzyScoreOf(int32_t value, int64_t weight)
{
    return weight == 0 ? static_cast<double>(value) : static_cast<double>(value) + 1.0 / static_cast<double>(weight);
}

std::vector<uint16_t> lowered(const ushort* units, int length)
{
    std::vector<uint16_t> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] = lowerUnit(units[i]);
    return out;
}

} // namespace

FuzzyMatcher::FuzzyMatcher(int mode)
{
    setPattern(std::string());
    setMode(mode);
}

FuzzyMatcher::FuzzyMatcher(const std::string& pattern, int mode)
{
    setPattern(pattern);
    setMode(mode);
}

void FuzzyMatcher::setPattern(const std::string& pattern)
{
    patternBytes_ = pattern;
    nonAscii_ = false;
    for (unsigned char c : pattern) {
        if (c >= 0x80) {
            nonAscii_ = true;
            break;
        }
    }
    patternText_ = QString::fromUtf8(pattern.data(), static_cast<int>(pattern.size()));
    patternLength_ = static_cast<uint32_t>(patternText_.size());
    textLength_ = 0;
    best_.assign(patternLength_, 0);
    work_.assign(patternLength_, 0);
    lowerBound_.assign(patternLength_, 0);
    rowCells_.resize(patternLength_);
    rowScan_.assign(patternLength_, 0);
    rowIndex_.assign(patternLength_, 0);
    partSum_.assign(patternLength_, 0);
    partRun_.assign(patternLength_, 0);
    partKind_.assign(patternLength_, 0);
    lowerText_ = lowered(patternText_.utf16(), patternText_.size());
    lowerBytes_.clear();
    if (!nonAscii_) {
        for (unsigned char c : pattern)
            lowerBytes_.push_back(lowerUnit(c));
    }
    asciiInPattern_[0] = asciiInPattern_[1] = 0;
    for (uint16_t unit : lowerText_) {
        if (unit < 128)
            asciiInPattern_[unit / 64] |= uint64_t{1} << (unit % 64);
    }
    static const char* const candidates[4] = {" \t\n\r\f\v", ".,;:!?-_#%&*@\"'()[]{}/\\", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                              "xqjkwyzvbgmpu0123456789$+<=>^`|~"};
    keyed_ = true;
    for (int kind = 0; kind < 4; ++kind) {
        standIns_[kind] = 0;
        for (const char* c = candidates[kind]; *c && !standIns_[kind]; ++c) {
            const auto unit = static_cast<uint32_t>(static_cast<unsigned char>(*c));
            if (!inPattern(unit) && standInKind(unit) == kind)
                standIns_[kind] = static_cast<ushort>(unit);
        }
        keyed_ = keyed_ && standIns_[kind] != 0;
    }
    for (uint32_t unit = 0; unit < 128; ++unit)
        asciiKey_[unit] = static_cast<ushort>(keyed_ && !inPattern(unit) ? standIns_[standInKind(unit)] : unit);
}

bool FuzzyMatcher::inPattern(uint32_t unit) const
{
    const uint16_t lower = lowerUnit(unit);
    if (lower < 128)
        return (asciiInPattern_[lower / 64] >> (lower % 64)) & 1;
    return std::find(lowerText_.begin(), lowerText_.end(), lower) != lowerText_.end();
}

bool FuzzyMatcher::canMatch(const QString& text) const
{
    if (patternLength_ == 0)
        return true;
    if (patternLength_ > static_cast<uint32_t>(text.size()))
        return false;
    uint32_t k = 0;
    const QChar* units = text.constData();
    for (int i = 0; i < text.size(); ++i) {
        if (lowerUnit(units[i].unicode()) == lowerText_[k] && ++k == patternLength_)
            return true;
    }
    return false;
}

void FuzzyMatcher::matchKey(const QString& text, QString& key) const
{
    key.resize(text.size());
    const QChar* from = text.constData();
    QChar* to = key.data();
    for (int i = 0; i < text.size(); ++i) {
        const uint32_t unit = from[i].unicode();
        if (unit < 128)
            to[i] = QChar(asciiKey_[unit]);
        else
            to[i] = keyed_ && !inPattern(unit) ? QChar(standIns_[standInKind(unit)]) : from[i];
    }
}

void FuzzyMatcher::setMode(int mode)
{
    mode_ = static_cast<uint8_t>(mode);
    const uint8_t table[6] = {1, 1, 3, 3, 3, static_cast<uint8_t>(mode == FuzzyWordStart ? 4 : 3)};
    std::copy(table, table + 6, weights_);
}

int32_t FuzzyMatcher::match(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return matchText(QString::fromUtf8(text, static_cast<int>(length)));
    }
    if (nonAscii_) {
        textLength_ = static_cast<uint32_t>(length);
        wholeText_ = false;
        return 0;
    }
    return matchUnits(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(length), lowerBytes_,
                      reinterpret_cast<const unsigned char*>(patternBytes_.data()));
}

int32_t FuzzyMatcher::matchText(const QString& text)
{
    return matchUnits(text.utf16(), static_cast<uint32_t>(text.size()), lowerText_, patternText_.utf16());
}

template <typename Unit>
int32_t FuzzyMatcher::matchUnits(const Unit* text, uint32_t textLength, const std::vector<uint16_t>& lowerPattern,
                                 const Unit* pattern)
{
    const uint32_t n = patternLength_;
    const uint32_t t = textLength;
    textLength_ = t;
    wholeText_ = false;
    if (n == 0) {
        wholeText_ = true;
        return 100;
    }
    if (n > t)
        return 0;

    if (n == t) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (lowerUnit(text[i]) != lowerPattern[i])
                return 0;
            sum += weights_[kRunStep] * static_cast<int32_t>(i + 1);
            if (text[i] == pattern[i])
                sum += 1;
        }
        wholeText_ = true;
        for (uint32_t k = 0; k < n; ++k)
            best_[k] = static_cast<int32_t>(k);
        return sum + 4 * static_cast<int32_t>(n);
    }

    // Forward pass: the earliest position each character can take; most
    // candidates that do not match are rejected here.
    uint32_t from = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t want = lowerPattern[k];
        while (from < t && lowerUnit(text[from]) != want)
            ++from;
        if (from >= t)
            return 0;
        lowerBound_[k] = static_cast<int32_t>(from);
        work_[k] = static_cast<int32_t>(from);
        ++from;
    }

    // Every tuple the walk scores reads the kind and case of its positions:
    // worked out once per text, from the first position any tuple can use.
    if (unitKinds_.size() < t)
        unitKinds_.resize(t);
    for (uint32_t i = static_cast<uint32_t>(lowerBound_[0]); i < t; ++i)
        unitKinds_[i] = static_cast<uint8_t>(positionKind(text, i) | (isUpperUnit(text[i]) ? kUpperBit : 0));

    const Subject<Unit> s{text, t, lowerPattern.data(), pattern, mode_ == FuzzyAnchored && n >= 2};
    if (s.anchored) {
        // The first anchored cell of row 0 starts the walk, the rest of the
        // pattern as early as it fits after it. When even that does not fit,
        // no later start can: the text does not match.
        work_[0] = scanCell(s, 0, lowerBound_[0]);
        if (work_[0] < 0)
            return 0;
        for (uint32_t k = 1; k < n; ++k) {
            work_[k] = scanCell(s, k, static_cast<int64_t>(work_[k - 1]) + 1);
            if (work_[k] < 0)
                return 0;
        }
    }
    // Every alignment the walk visits puts each character at or after its
    // starting cell, so each row's cells are gathered from there on.
    for (uint32_t k = 0; k < n; ++k) {
        rowCells_[k].assign(1, work_[k]);
        rowScan_[k] = static_cast<uint32_t>(work_[k]) + 1;
        rowIndex_[k] = 0;
    }
    return walk(s);
}

template <typename Unit>
bool FuzzyMatcher::isCell(const Subject<Unit>& s, uint32_t row, uint32_t i) const
{
    if (lowerUnit(s.text[i]) != s.lowerPattern[row])
        return false;
    // Anchored: a first character that is no word boundary must be followed
    // at once by the second.
    if (row != 0 || !s.anchored || positionKind(s.text, i) != kKindOther)
        return true;
    return lowerUnit(s.text[i + 1]) == s.lowerPattern[1];
}

template <typename Unit>
int32_t FuzzyMatcher::scanCell(const Subject<Unit>& s, uint32_t row, int64_t from) const
{
    // The latest position that leaves room for the rest of the pattern.
    const int64_t last = static_cast<int64_t>(s.length) - static_cast<int64_t>(patternLength_) + row;
    for (int64_t i = std::max<int64_t>(from, 0); i <= last; ++i) {
        if (isCell(s, row, static_cast<uint32_t>(i)))
            return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename Unit>
int32_t FuzzyMatcher::nextCell(const Subject<Unit>& s, uint32_t row, int64_t from)
{
    std::vector<int32_t>& cells = rowCells_[row];
    const auto known = std::lower_bound(cells.begin(), cells.end(), from);
    if (known != cells.end()) {
        rowIndex_[row] = static_cast<uint32_t>(known - cells.begin());
        return *known;
    }
    return scanMoreCells(s, row, from);
}

template <typename Unit>
int32_t FuzzyMatcher::scanMoreCells(const Subject<Unit>& s, uint32_t row, int64_t from)
{
    // The row's cells so far are contiguous from its start: the scan goes on
    // where it stopped, keeping every cell it passes.
    std::vector<int32_t>& cells = rowCells_[row];
    for (;;) {
        const int32_t cell = scanCell(s, row, rowScan_[row]);
        if (cell < 0) {
            rowScan_[row] = s.length;
            return -1;
        }
        cells.push_back(cell);
        rowScan_[row] = static_cast<uint32_t>(cell) + 1;
        if (cell >= from) {
            rowIndex_[row] = static_cast<uint32_t>(cells.size() - 1);
            return cell;
        }
    }
}

template <typename Unit>
int32_t FuzzyMatcher::cellAfterCurrent(const Subject<Unit>& s, uint32_t row)
{
    // The character stands on the cell at its index, so the next cell is the
    // next one kept, or the next one the scan finds.
    const std::vector<int32_t>& cells = rowCells_[row];
    const uint32_t next = rowIndex_[row] + 1;
    if (next < cells.size()) {
        rowIndex_[row] = next;
        return cells[next];
    }
    return scanMoreCells(s, row, static_cast<int64_t>(cells.back()) + 1);
}

template <typename Unit>
int32_t FuzzyMatcher::walk(const Subject<Unit>& s)
{
    const uint32_t n = patternLength_;
    int32_t* pos = work_.data();
    gatherLastRow(s);
    lastIndex_ = 0;
    // Places characters first..n-1 after their predecessors; returns the first
    // that found no cell, or n when the tuple is complete.
    auto place = [&](uint32_t first) -> uint32_t {
        for (uint32_t j = first; j + 1 < n; ++j) {
            const int32_t cell = nextCell(s, j, static_cast<int64_t>(pos[j - 1]) + 1);
            if (cell < 0)
                return j;
            pos[j] = cell;
        }
        const auto after = std::upper_bound(lastCells_.begin(), lastCells_.end(), pos[n - 2]);
        if (after == lastCells_.end())
            return n - 1;
        lastIndex_ = static_cast<uint32_t>(after - lastCells_.begin());
        pos[n - 1] = *after;
        return n;
    };

    uint32_t placed = n;
    WalkState w;
    for (;;) {
        int64_t k = 0;
        if (placed == n) {
            // The last character runs over its row's cells after the one
            // before it, the rest standing still: all those tuples are
            // weighed at once.
            if (lastRun(s, w))
                break;
            k = static_cast<int64_t>(n) - 2;
        } else {
            if (++w.steps >= kBudget) {
                // Past the budget the walk ends at the next complete tuple;
                // the incomplete ones before it may be countless, so they are
                // skipped a row at a time instead of a step at a time.
                if (finishPastBudget(s, placed)) {
                    const int32_t sum = scoreTuple(s, pos, 0, n);
                    if (sum > w.bestSum) {
                        w.bestSum = sum;
                        std::copy(pos, pos + n, best_.begin());
                    }
                }
                break;
            }
            k = static_cast<int64_t>(placed) - 1;
        }
        // Advance: the last placed character before the run moves on,
        // carrying leftwards when its row is exhausted.
        for (; k >= 0; --k) {
            const auto row = static_cast<uint32_t>(k);
            const int32_t cell = cellAfterCurrent(s, row);
            if (cell >= 0) {
                pos[row] = cell;
                break;
            }
        }
        if (k < 0)
            break;
        w.scored = std::min(w.scored, static_cast<uint32_t>(k));
        placed = place(static_cast<uint32_t>(k) + 1);
    }
    return w.bestSum;
}

template <typename Unit>
void FuzzyMatcher::gatherLastRow(const Subject<Unit>& s)
{
    // Every tuple puts the last character at or after its starting cell, up
    // to the text's end.
    const uint32_t row = patternLength_ - 1;
    lastCells_.clear();
    lastBase_.clear();
    lastBoundary_.clear();
    const uint8_t* kinds = unitKinds_.data();
    for (uint32_t i = static_cast<uint32_t>(work_[row]); i < s.length; ++i) {
        if (!isCell(s, row, i))
            continue;
        const int kind = kinds[i] & (kUpperBit - 1);
        const int exact = (kinds[i] & kUpperBit) != 0 && s.text[i] == s.pattern[row] ? 1 : 0;
        lastCells_.push_back(static_cast<int32_t>(i));
        lastBase_.push_back(static_cast<uint8_t>(weights_[kind] + exact));
        lastBoundary_.push_back(isBoundaryKind(kind) ? 1 : 0);
    }
    // The first best cell from each cell on: of all cells, of those on a
    // word boundary and of the others; -1 for none.
    const size_t m = lastCells_.size();
    bestOfAll_.assign(m, -1);
    bestOfBoundary_.assign(m, -1);
    bestOfOther_.assign(m, -1);
    auto keepFirstBest = [this](std::vector<int32_t>& best, size_t i, bool counts) {
        const int32_t later = i + 1 < best.size() ? best[i + 1] : -1;
        best[i] = counts && (later < 0 || lastBase_[i] >= lastBase_[static_cast<size_t>(later)])
            ? static_cast<int32_t>(i)
            : later;
    };
    for (size_t i = m; i-- > 0;) {
        keepFirstBest(bestOfAll_, i, true);
        keepFirstBest(bestOfBoundary_, i, lastBoundary_[i] != 0);
        keepFirstBest(bestOfOther_, i, lastBoundary_[i] == 0);
    }
}

template <typename Unit>
bool FuzzyMatcher::lastRun(const Subject<Unit>& s, WalkState& w)
{
    // Characters 0..n-2 stand where they are; the last one stands on the
    // cell lastIndex_ of its row, the first after the one before it. The walk
    // would score the tuples with each later cell of the row in turn, two
    // steps each, keeping the first best; the score of the last character
    // alone tells them apart, and after its first cell it only depends on
    // the cell's own weight and on whether it chains word boundaries.
    const uint32_t n = patternLength_;
    const int32_t* pos = work_.data();
    int32_t prefixSum = 0;
    int32_t run = 0;
    bool chained = false;
    int64_t adjacent = -2;
    if (n > 1) {
        scoreTuple(s, pos, w.scored, n - 1);
        w.scored = n - 1;
        prefixSum = partSum_[n - 2];
        run = partRun_[n - 2];
        chained = isBoundaryKind(partKind_[n - 2]);
        adjacent = static_cast<int64_t>(pos[n - 2]) + 1;
    }
    auto valueAt = [&](uint32_t i) {
        int32_t value = lastBase_[i];
        if (n > 1 && ((chained && lastBoundary_[i] != 0) || lastCells_[i] == adjacent))
            value += run + weights_[kRunStep];
        return value;
    };
    uint32_t chosen = lastIndex_;
    int32_t chosenValue = valueAt(chosen);
    auto consider = [&](int64_t i) {
        if (i < 0)
            return;
        const int32_t value = valueAt(static_cast<uint32_t>(i));
        if (value > chosenValue || (value == chosenValue && i < chosen)) {
            chosen = static_cast<uint32_t>(i);
            chosenValue = value;
        }
    };
    const auto cells = static_cast<int64_t>(lastCells_.size()) - lastIndex_;
    // The tuple with the run's j-th cell is scored in step steps + 2j + 1, and
    // the walk stops right after the first scored at the budget or beyond.
    const bool ends = w.steps + 2 * (cells - 1) + 1 >= kBudget;
    if (ends) {
        const int64_t last = lastIndex_ + std::max<int64_t>(0, (kBudget - w.steps) / 2);
        for (int64_t i = lastIndex_ + 1; i <= last; ++i)
            consider(i);
    } else if (chained) {
        consider(bestOfBoundary_[lastIndex_]);
        consider(bestOfOther_[lastIndex_]);
    } else {
        consider(bestOfAll_[lastIndex_]);
    }
    const int32_t sum = prefixSum + chosenValue;
    if (sum > w.bestSum) {
        w.bestSum = sum;
        std::copy(pos, pos + n - 1, best_.begin());
        best_[n - 1] = lastCells_[chosen];
    }
    w.steps += static_cast<int32_t>(2 * cells);
    return ends;
}

template <typename Unit>
bool FuzzyMatcher::finishPastBudget(const Subject<Unit>& s, uint32_t failedRow)
{
    // Characters 0..failedRow-1 are placed and failedRow found no cell. Placing
    // the rest as early as possible fits whenever any placement does, so once
    // it fails after a character's next cell it fails after all its later
    // cells too: that character is done and the one before it moves on.
    const uint32_t n = patternLength_;
    int32_t* pos = work_.data();
    for (int64_t k = static_cast<int64_t>(failedRow) - 1; k >= 0; --k) {
        const auto row = static_cast<uint32_t>(k);
        const int32_t cell = scanCell(s, row, static_cast<int64_t>(pos[row]) + 1);
        if (cell < 0)
            continue;
        pos[row] = cell;
        uint32_t j = row + 1;
        for (; j < n; ++j) {
            pos[j] = scanCell(s, j, static_cast<int64_t>(pos[j - 1]) + 1);
            if (pos[j] < 0)
                break;
        }
        if (j == n)
            return true;
    }
    return false;
}

template <typename Unit>
int32_t FuzzyMatcher::scoreTuple(const Subject<Unit>& s, const int32_t* positions, uint32_t from, uint32_t to)
{
    int32_t sum = from > 0 ? partSum_[from - 1] : 0;
    int32_t run = from > 0 ? partRun_[from - 1] : 0;
    int previousKind = from > 0 ? partKind_[from - 1] : 0;
    const uint8_t* kinds = unitKinds_.data();
    for (uint32_t k = from; k < to; ++k) {
        const auto i = static_cast<uint32_t>(positions[k]);
        const int kind = kinds[i] & (kUpperBit - 1);
        const int exact = (kinds[i] & kUpperBit) != 0 && s.text[i] == s.pattern[k] ? 1 : 0;
        if (k > 0) {
            if ((isBoundaryKind(previousKind) && isBoundaryKind(kind)) || positions[k] == positions[k - 1] + 1)
                run += weights_[kRunStep];
            else
                run = 0;
        }
        sum += weights_[kind] + run + exact;
        previousKind = kind;
        partSum_[k] = sum;
        partRun_[k] = run;
        partKind_[k] = static_cast<uint8_t>(kind);
    }
    return sum;
}

int64_t FuzzyMatcher::textWeight(const QString& text)
{
    const ushort* units = text.utf16();
    int64_t w = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(text.size()); ++i)
        w += positionKind(units, i);
    return w;
}

double FuzzyMatcher::score(const QString& text)
{
    // Most texts of a big list do not match: their weight is never needed.
    const int32_t value = matchText(text);
    return value <= 0 ? 0.0 : fuzzyScoreOf(value, textWeight(text));
}

double FuzzyMatcher::score(const QString& text, int64_t weight)
{
    const int32_t value = matchText(text);
    return value <= 0 ? 0.0 : fuzzyScoreOf(value, weight);
}

QString FuzzyMatcher::highlightHtml(const QString& text, const QColor& foreground, const QColor& background)
{
    if (matchText(text) <= 0)
        return text.toHtmlEscaped();
    return highlightLastMatch(text, foreground, background);
}

QString FuzzyMatcher::highlightLastMatch(const QString& text, const QColor& foreground, const QColor& background) const
{
    if (patternLength_ == 0)
        return text.toHtmlEscaped();

    QString open;
    QString close;
    if (!foreground.isValid() && !background.isValid()) {
        open = QStringLiteral("<b>");
        close = QStringLiteral("</b>");
    } else {
        auto colourName = [](const QColor& c) {
            return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("transparent");
        };
        open = QStringLiteral("<span style=\"color: %1; background-color: %2\"><b>")
                   .arg(colourName(foreground), colourName(background));
        close = QStringLiteral("</b></span>");
    }
    // The marks go straight into the escaped text, piece by piece: the text
    // may hold any character, so none can stand in for a mark.
    QString html;
    int from = 0;
    for (const auto& [start, length] : lastMatchRuns(text.size())) {
        html += text.mid(from, start - from).toHtmlEscaped() + open + text.mid(start, length).toHtmlEscaped() + close;
        from = start + length;
    }
    return html + text.mid(from).toHtmlEscaped();
}

std::vector<std::pair<int, int>> FuzzyMatcher::lastMatchRuns(int textLength) const
{
    std::vector<std::pair<int, int>> runs;
    if (patternLength_ == 0)
        return runs;
    if (wholeText_) {
        runs.emplace_back(0, textLength);
        return runs;
    }
    for (uint32_t k = 0; k < patternLength_; ++k) {
        const int p = best_[k];
        if (!runs.empty() && runs.back().first + runs.back().second == p)
            ++runs.back().second;
        else
            runs.emplace_back(p, 1);
    }
    return runs;
}
