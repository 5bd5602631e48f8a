#pragma once

#include "text/document/LanguageEngine.h"

#include <QHash>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class AdaptiveRunStyles;
class Document;
struct MatchContext;

namespace Lang {

class Indent;
class Language;
class LineEffect;
class TokenClassStore;
struct IndentItem;
struct IndentMatcher;

// Applies a language's indentation rules to one document. The pass (in the
// lexer task, after the token classes) marks every position with the token
// found there: a run value is the id of a state word (bits 0-4 language, 5-24
// item, 25-27 kind, 28-30 slot) in the rules' state map, times 4, plus a
// separator that keeps neighbouring tokens apart. The GUI thread turns the
// marks into widths: of a new line, after a trigger, and for "Auto Format".
// The pass and the line-width query and formatting hold lock(); the trigger
// test and applying a format read without it (the pass is stopped then).
class DocumentIndent : public LanguageEngine {
public:
    // Null when the language's rules hold nothing but masks.
    static std::unique_ptr<LanguageEngine> create(Language& language, Document& document, TokenClassStore* classes);
    DocumentIndent(Language& language, Indent& rules, Document& document, TokenClassStore* classes);
    ~DocumentIndent() override;

    void pass(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void applyLengthChange(int64_t position, int64_t delta) override;
    bool needsFormatting(int64_t firstLine, int64_t lastLine) override;
    void formatLines(int64_t firstLine, int64_t lastLine) override;
    bool triggersFormatting(int64_t position) override;
    int indentationOfLine(int64_t line, int tabSize, int indentSize, int languageIndex) override;

    // The pass up to end; true when it got there.
    bool update(int64_t end, const std::atomic<uint8_t>& cancel);
    // The width a line should have, or -1 when the rules cannot tell.
    int indentationForLine(int64_t line);
    bool isTriggerAt(int64_t position);
    // Computes the widths of the lines; false when the pass has not got there.
    bool computeFormat(int64_t firstLine, int64_t lastLine);
    void applyFormat(int64_t firstLine, int64_t lastLine);
    // The state word of the mark at a position (0 not processed).
    uint32_t stateAt(int64_t position) const;
    // How many marked runs passes have stepped over one at a time (for tests).
    int64_t markedRunsWalked() const { return markedRunsWalked_; }

private:
    enum LineKind : uint8_t { LineNone = 0, LineBlank, LineComment, LineCode, LineInside, LineEnds, LineToken };
    enum TagKind : uint8_t { NoTag = 0, OpeningTag, SelfClosingTag };
    struct LineRecord {
        bool formatted = false;
        int32_t formattedWidth = -1;
        int32_t width = -1;
        uint8_t tagResult = 0;
        LineKind kind = LineNone;
        int32_t run = -1;
        uint32_t state = 0;
    };
    struct TagResult {
        TagKind kind = NoTag;
        int32_t beginRun = -1;
    };

    // Pass.
    bool processPiece(int64_t start, int64_t end, int languageIndex, const std::atomic<uint8_t>& cancel);
    const std::vector<IndentItem*>& candidates(int languageIndex, uint32_t word);
    int64_t matchAt(const IndentItem& item, int slot, int64_t position, int64_t end, uint8_t byte, int languageIndex,
                     int32_t styleRun);
    void fillPlain(int64_t start, int64_t end, uint32_t value);
    void noteUnmarked(int64_t start, int64_t end);
    // The first position at or after position that may be unmarked, or INT64_MAX.
    int64_t nextUnmarked(int64_t position) const;
    void forgetUnmarkedBefore(int64_t position);
    void writeToken(int64_t start, int64_t length, uint32_t state, bool stream);

    // Marks.
    uint32_t wordOfRun(int32_t run) const;
    static bool isPlain(uint32_t word) { return ((word >> 25) & 7) == 1 || word == 0; }
    static int languageOf(uint32_t word) { return static_cast<int>(word & 0x1F); }
    static uint32_t itemIdOf(uint32_t word) { return (word >> 5) & 0xFFFFF; }
    static int kindOf(uint32_t word) { return static_cast<int>((word >> 25) & 7); }
    static int slotOf(uint32_t word) { return static_cast<int>((word >> 28) & 7); }
    Indent* rulesOf(int languageIndex) const;
    const IndentItem* itemOf(uint32_t word) const;
    const IndentMatcher* matcherOf(uint32_t word) const;
    int64_t lineOfRun(int32_t run) const;

    // Lines.
    bool spend();
    void resetWindow();
    LineRecord& record(int64_t line);
    LineRecord& classify(int64_t line);
    int width(int64_t line);
    int64_t columnOf(int64_t position);
    uint8_t tagResult(int64_t line);
    TagResult analyseTag(int32_t run);
    bool isBlockOpener(uint32_t word) const;
    int64_t baseLineSearch(int64_t line, int64_t candidate, int* outKind, bool strict);
    bool onlyBlanksBefore(int64_t position);

    // Widths.
    int applyOffset(int width, const LineEffect& effect) const;
    // closedBlock: the run is a block begin whose block closes on its line and
    // stands for the statement that line ends, so a block base is the block around it.
    int applyEffect(const LineEffect& effect, int32_t run, int64_t line, int depth = 0, bool closedBlock = false);
    int beginResolution(int32_t run, const LineEffect& effect);
    int blockResolution(int32_t run, const LineEffect& effect, int depth, bool closedBlock = false);
    int formatWalk(int64_t line);

    Language& language_;
    Indent& rules_;
    Document& document_;
    TokenClassStore* classes_;
    std::unique_ptr<AdaptiveRunStyles> runs_;
    uint32_t separator_ = 0;
    // Every unmarked position lies in one of these stretches (start to end;
    // they may hold marks too), so the pass jumps over the marks between
    // them. A new line's width waits for the pass up to its line: walking
    // the marks between two edits far apart run by run took tens of
    // milliseconds in a big file.
    std::map<int64_t, int64_t> unmarked_;
    int64_t markedRunsWalked_ = 0;
    std::vector<Language*> dependencies_;
    std::map<int64_t, LineRecord> lines_;
    std::map<int32_t, int> blockWidths_;
    Indent* currentRules_ = nullptr;
    int currentLanguage_ = -1;
    int tabSize_ = 4;
    int indentSize_ = 4;
    int64_t budget_ = 0;
    QHash<quint64, std::vector<IndentItem*>> itemLists_;
    std::unique_ptr<MatchContext> passContext_;
};

} // namespace Lang
