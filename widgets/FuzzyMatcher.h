#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QColor;

// Rates how well a typed filter occurs in a candidate text as a subsequence,
// favouring word starts, camel-case humps, characters after punctuation and
// runs of adjacent characters, and marks the matched characters for display.
// Every pick list owns one; a match rewrites the work state, so one matcher
// serves one thread at a time and the highlight of a text is only valid right
// after that text was matched.
class FuzzyMatcher {
public:
    enum Mode { FuzzyDefault = 0, FuzzyAnchored = 1, FuzzyWordStart = 2 };

    explicit FuzzyMatcher(int mode = FuzzyDefault);
    FuzzyMatcher(const std::string& pattern, int mode);

    void setPattern(const std::string& pattern);
    void setMode(int mode);

    int mode() const { return mode_; }
    const std::string& patternBytes() const { return patternBytes_; }
    const QString& pattern() const { return patternText_; }
    // Weight of a position kind (index 0 to 5); entry 2 is the run step.
    int weight(int index) const { return weights_[static_cast<size_t>(index)]; }

    // Match value of a UTF-8 text: 0 no match, 100 for an empty pattern,
    // higher is better. Pure ASCII texts are matched without conversion.
    int32_t match(const std::string& text) { return match(text.data(), text.size()); }
    int32_t match(const char* text, size_t length);
    int32_t matchText(const QString& text);
    // The match value plus a small tie-break that favours short texts with
    // few word starts; 0 when the text does not match.
    double score(const QString& text);
    // The same with the text's weight (textWeight) known beforehand: it
    // depends on the text alone, so a list that scores the same rows on every
    // key works it out once per row.
    double score(const QString& text, int64_t textWeight);
    // The sum of the position kinds of every unit: the tie-break of score.
    static int64_t textWeight(const QString& text);
    // Whether the pattern occurs in the text as a subsequence, ignoring case:
    // a text for which this is false matches with 0, and checking it costs
    // far less than matching.
    bool canMatch(const QString& text) const;
    // A text that every match and score of this pattern treat exactly as
    // `text`: each character the pattern does not hold (ignoring case) is
    // replaced by a stand-in of its kind (blank, punctuation, upper case or
    // other). Texts that differ only in such characters share it, so a long
    // list of similar texts is scored once per shared form.
    // It is written into `key`, whose storage is reused.
    void matchKey(const QString& text, QString& key) const;
    // The text escaped for HTML with each run of matched characters marked,
    // in bold, and in the two colours when either is valid.
    QString highlightHtml(const QString& text, const QColor& foreground, const QColor& background);
    // The same for the text the last match was given and found to match,
    // without matching it again.
    QString highlightLastMatch(const QString& text, const QColor& foreground, const QColor& background) const;

    // The runs of matched characters of the text the last match was given
    // and found to match, as (start, length): adjacent matches make one run.
    std::vector<std::pair<int, int>> lastMatchRuns(int textLength) const;

    // Left by the last match.
    const std::vector<int32_t>& bestPositions() const { return best_; }
    bool wholeTextMatched() const { return wholeText_; }

private:
    // The text of one match as the walk sees it: its units, the lower-case
    // pattern and the pattern as typed (for the exact bit).
    template <typename Unit>
    struct Subject {
        const Unit* text;
        uint32_t length;
        const uint16_t* lowerPattern;
        const Unit* pattern;
        bool anchored; // row 0 keeps only anchored cells
    };

    template <typename Unit>
    int32_t matchUnits(const Unit* text, uint32_t textLength, const std::vector<uint16_t>& lowerPattern,
                       const Unit* pattern);
    // What the walk carries from one tuple to the next.
    struct WalkState {
        int32_t steps = 0;
        int32_t bestSum = 0;
        // The leading characters whose share of the score is still that of
        // the current tuple: most steps move only the last ones.
        uint32_t scored = 0;
    };

    template <typename Unit>
    int32_t walk(const Subject<Unit>& s);
    // Reads the cells of the last pattern character once per text.
    template <typename Unit>
    void gatherLastRow(const Subject<Unit>& s);
    // Weighs every tuple that differs from the current one in the last
    // character alone; true when the budget ends the walk among them.
    template <typename Unit>
    bool lastRun(const Subject<Unit>& s, WalkState& w);
    template <typename Unit>
    bool finishPastBudget(const Subject<Unit>& s, uint32_t failedRow);
    template <typename Unit>
    bool isCell(const Subject<Unit>& s, uint32_t row, uint32_t i) const;
    template <typename Unit>
    int32_t scanCell(const Subject<Unit>& s, uint32_t row, int64_t from) const;
    // The first cell of the row at or after from; the character of the row
    // then stands on it (rowIndex_).
    template <typename Unit>
    int32_t nextCell(const Subject<Unit>& s, uint32_t row, int64_t from);
    template <typename Unit>
    int32_t scanMoreCells(const Subject<Unit>& s, uint32_t row, int64_t from);
    // The cell after the one the row's character stands on.
    template <typename Unit>
    int32_t cellAfterCurrent(const Subject<Unit>& s, uint32_t row);
    // The score of the tuple's characters before `to`; the shares of
    // characters before from are those kept from the last tuple scored.
    template <typename Unit>
    int32_t scoreTuple(const Subject<Unit>& s, const int32_t* positions, uint32_t from, uint32_t to);

    std::string patternBytes_;
    QString patternText_;
    bool nonAscii_ = false;
    uint32_t patternLength_ = 0;
    uint32_t textLength_ = 0;
    uint8_t mode_ = FuzzyDefault;
    uint8_t weights_[6] = {1, 1, 3, 3, 3, 3};
    std::vector<int32_t> best_;
    bool wholeText_ = false;
    std::vector<int32_t> work_;
    // The position kind of each unit of the last text, with its upper-case bit.
    std::vector<uint8_t> unitKinds_;

    // Stand-ins of matchKey per kind of unit, none in the pattern; without
    // one for every kind, matchKey gives the text back unchanged.
    ushort standIns_[4] = {0, 0, 0, 0};
    bool keyed_ = false;
    // The ASCII units of the lower-case pattern, one bit each.
    uint64_t asciiInPattern_[2] = {0, 0};
    // What matchKey makes of each ASCII unit.
    ushort asciiKey_[128] = {};
    bool inPattern(uint32_t unit) const;

    // Lower-case forms of the pattern, for the UTF-16 and the byte paths.
    std::vector<uint16_t> lowerText_;
    std::vector<uint16_t> lowerBytes_;
    std::vector<int32_t> lowerBound_;
    // The matched cells of each row that the walk has reached so far, in text
    // order, and the text position where each row's scan goes on. The walk
    // reaches a row's cells one step at a time, so these hold at most a cell
    // per step: the budget bounds their size, not the text length.
    std::vector<std::vector<int32_t>> rowCells_;
    std::vector<uint32_t> rowScan_;
    // Where in its row's cells each character of the walk stands.
    std::vector<uint32_t> rowIndex_;
    // Running sum, run value and position kind of each character of the
    // tuple scored last.
    std::vector<int32_t> partSum_;
    std::vector<int32_t> partRun_;
    std::vector<uint8_t> partKind_;
    // The cells of the last character from its starting cell on, each with
    // its weight plus exact bit and whether it stands on a word boundary;
    // the index of the one it stands on; and, from each cell on, the first
    // with the highest weight among all, boundary and other cells.
    std::vector<int32_t> lastCells_;
    std::vector<uint8_t> lastBase_;
    std::vector<uint8_t> lastBoundary_;
    uint32_t lastIndex_ = 0;
    std::vector<int32_t> bestOfAll_;
    std::vector<int32_t> bestOfBoundary_;
    std::vector<int32_t> bestOfOther_;
};
