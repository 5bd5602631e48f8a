#pragma once

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/LexAheadChunks.h"
#include "lang/grammar/LexFrame.h"
#include "lang/grammar/PatternSearchAhead.h"
#include "text/document/LexingDriver.h"
#include "text/regex/StarMemo.h"
#include "text/regex/StepBudget.h"

#include <QByteArray>
#include <QHash>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class DeluxeRegex;
class Document;
struct MatchContext;

namespace Lang {

class Language;
class Lexer;
struct CrLineView;

// The grammar tokenizer of one document: writes one scope word per byte
// (scope id x 8 + mode x 2 + 1) into the document's style store, on the
// document's lexer task, and after edits re-lexes from the nearest token
// boundary until its words agree with the stored ones. The store and the
// styled end are shared with readers on other threads (under lock()); every
// other member belongs to the lexer task.
class LexingDriver final : public ::LexingDriver {
public:
    // Frames beyond this depth are not opened: their begin tokens are written as plain tokens.
    static constexpr size_t MaxFrameDepth = 256;
    static constexpr int64_t ChunkBytes = 40960;
    // How far lineLimitFrom reads for a line end before it asks the line index.
    static constexpr int64_t LineEndScanBytes = 4096;
    // The walks back over stored runs to the begin of a frame read back (a
    // heredoc, an include guard open over megabytes) look at the stop byte
    // once per this many runs: a key waits for a walk it stops.
    static constexpr int64_t RefineRunsPerStopCheck = 1024;
    // Those walks read this many runs under one take of the store's lock.
    static constexpr int32_t RefineChunkRuns = 256;
    // End patterns compiled from begin groups that are kept for reuse.
    static constexpr int MaxKeptEndPatterns = 256;
    // The "\G" anchor where it holds at no position.
    static constexpr int64_t NoAnchor = -2;
    // Child paths kept per frame.
    static constexpr size_t MaxChildPaths = 16;
    // Whether patterns are searched ahead instead of tried at every byte
    // where they may begin; both give the same words (tests compare them).
    static std::atomic<bool> searchesAhead;
    // Whether worker threads lex a long unstyled stretch ahead of the run, in
    // chunks of about this many bytes (finer where the stretch holds fewer
    // chunks than there are workers); both give the same words (tests compare them).
    static std::atomic<bool> lexesAhead;
    static std::atomic<int64_t> aheadChunkBytes;

    LexingDriver(Document& document, Lexer* grammar);
    ~LexingDriver() override;

    void run(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void invalidateEdited(int64_t start, int64_t editedEnd, int64_t end) override;
    bool canStyleWithin(int64_t position, int32_t milliseconds) override;
    // A scope word of a comment scope of the word's innermost language.
    bool isCommentStyle(uint32_t style) override;

protected:
    // The clean content word of the root rule.
    uint32_t plainStyle() override;

public:

    Lexer* grammar() const { return grammar_; }
    // Marks the scope ids of the words in the store (live is indexed by id);
    // false when cancel stopped it first.
    bool markLiveScopeIds(std::vector<bool>& live, const std::atomic<uint8_t>& cancel);
    // The bytes the last task run lexed again, from its restart points to
    // where it converged (for tests and benchmarks).
    int64_t bytesLexedLastRun() const { return bytesLexed_; }
    // The style runs the last task run looked at for dirt (for tests and benchmarks).
    int64_t runsWalkedLastRun() const { return runsWalked_; }
    // The work the regex layer did on the rules' attempts since the driver
    // was made: its steps and the bytes its runs passed over (for tests and
    // benchmarks).
    uint64_t regexWork() const { return regexWork_; }
    // The stored runs the walks back to the begins of frames read back have
    // passed since the driver was made; any thread may read it (for tests).
    int64_t runsRefined() const { return runsRefined_.load(std::memory_order_acquire); }
    // How often those walks took the store's lock since the driver was made
    // (for tests): readers on other threads wait for each take.
    int64_t refineLockTakes() const { return refineLockTakes_; }
    // The chunks lexed ahead whose words the last task run took (for tests and benchmarks).
    int64_t chunksTakenLastRun() const { return chunksTaken_; }
    // The bytes whose words the last task run took from the workers (for tests and benchmarks).
    int64_t bytesTakenLastRun() const { return bytesTaken_; }
    // Where the text this driver restyled since restyledCaughtUp() ends: the
    // passes that follow the lexer (token classes) find nothing to redo
    // beyond it. The whole text before the first call.
    int64_t restyledEnd();
    void restyledCaughtUp() { restyledTail_.store(INT64_MAX, std::memory_order_release); }

private:
    friend class LexAheadChunks;

    struct CaptureEntry {
        int64_t start;
        int64_t end;
        GrammarRule* rule;
    };
    using Groups = std::vector<std::pair<int64_t, int64_t>>;
    // The stored runs over a token, each as (end, word), and whether the
    // token's edges were run edges: what a re-lexed token with captures is
    // compared against.
    struct StoredSpan {
        std::vector<std::pair<int64_t, uint32_t>> runs;
        bool edges = false;
        bool operator==(const StoredSpan& other) const { return runs == other.runs; }
    };
    // A child rule that may begin at a byte, with what is known of where its pattern matches.
    struct Candidate {
        GrammarRule* rule;
        PatternSearchAhead* search;
        // An opening the rule shares with siblings, or null.
        const std::shared_ptr<DeluxeRegex>* gate;
    };
    struct Candidates : std::vector<Candidate> {
        // None of the patterns matches from clearFrom up to clearUntil on the
        // line read from clearLine up to clearLimit: their searches showed it.
        int64_t clearLine = -1;
        int64_t clearLimit = -1;
        int64_t clearFrom = 0;
        int64_t clearUntil = 0;
    };
    // A rule's candidates per first byte, filled as bytes are met (null: not yet).
    using CandidateTable = std::array<std::unique_ptr<Candidates>, 256>;

    // LexingDriver.cpp: the matching loop and the words it writes.
    bool lexRange(LexFrameStack& stack, size_t baseDepth, int64_t start, int64_t end, bool bounded);
    int64_t matchRule(const std::shared_ptr<DeluxeRegex>& regex, GrammarRule* rule, bool captures, int64_t gpos,
                      int64_t at, int64_t limit);
    // Whether an end that matched empty at `at`, where an empty begin opened
    // its frame, still matches there with nothing before `at` to look back at.
    bool endHoldsWithoutLookingBack(const std::shared_ptr<DeluxeRegex>& end, int64_t gpos, int64_t at,
                                    int64_t limit);
    // Where the line holding position ends for the patterns: just after its line end, or at bound.
    int64_t lineLimitFrom(int64_t position, int64_t bound);
    // Whether the CR at cr is that of a CR LF after a backslash: the patterns
    // read that line up to the CR, shown as LF, so that the backslash
    // continues the line as before LF.
    bool continuesAtCr(int64_t cr);
    // At the LF of such a CR LF, after the line's end was tried: the LF takes
    // the word of the CR, and a frame whose begin took the line end is anchored after it.
    void passContinuedLf(LexFrameStack& stack, int64_t lf, int64_t end);
    // Shows the lone CR that ends the line up to limit as LF to the patterns.
    void viewLineEnd(int64_t limit);
    void showCrAsLf(int64_t cr, int64_t lineStart);
    // Whether the run's context reads its line's lone CR as LF now.
    bool showsCrAsLf() const;
    // A match made outside lexRange (a restart's begin found again) reads the
    // line holding position as lexRange shows it: from the line's start, a
    // lone CR at limit's end as LF. Returns the read start to put back.
    int64_t viewLineAt(int64_t position, int64_t limit);
    void endLineView(int64_t readStart);
    bool startsLine(int64_t position);
    int64_t lineStartOf(int64_t position);
    // At a line start: each open frame of a "while" rule, from the outermost
    // in, goes on while its pattern matches there (each match passed before
    // the next frame's is tried); the first that does not closes with every
    // frame above it. Returns where lexing the line goes on.
    int64_t checkWhileFrames(LexFrameStack& stack, size_t baseDepth, int64_t lineStart, int64_t limit, int64_t end);
    PatternSearchAhead* searchAheadOf(const std::shared_ptr<DeluxeRegex>& regex);
    PatternSearchAhead* endSearchOf(LexFrame& frame);
    bool pushFrame(LexFrameStack& stack, GrammarRule* rule, int64_t position, const Groups& groups);
    // The frames at the start of the line being lexed, kept so that a line
    // whose step budget runs out can leave the stack as it found it.
    void noteLineFrames(const LexFrameStack& stack);
    void closeFrames(LexFrameStack& stack, size_t depth);
    void restoreLineFrames(LexFrameStack& stack);
    void writeScope(int64_t start, int64_t length, int64_t limit, uint32_t value);
    void appendContent(uint32_t value, int64_t position, int64_t limit);
    void flushContent();
    // LexingDriverRestyle.cpp: the pending range of restyled text and the words it replaced.
    // Whether a write of [start, start + length) starts a new pending range.
    bool opensRestyle(int64_t start, int64_t length) const;
    // Under the lock, before a write: keeps the words up to end as they were.
    void keepDrawnWordsTo(int64_t end);
    // Whether the pending range holds a word drawn otherwise than before it was written.
    bool pendingRestyleShown();
    void forgetDrawnWords();
    void noteRestyle(int64_t start, int64_t length);
    void flushRestyle();
    void announce(int64_t start, int64_t end, bool shown = true);
    bool checkCancelled();
    uint32_t scopeIdOf(LexFrameStack& stack);
    uint32_t scopeIdWithSuffix(LexFrameStack& stack, const QByteArray& suffix);
    uint32_t scopeIdOfPath(const QByteArray& path);
    Candidates* candidateRules(uint8_t byte, GrammarRule* rule);
    bool gateOpen(const std::shared_ptr<DeluxeRegex>& gate, int64_t gpos, int64_t at, int64_t limit);
    // Tells the grammar how far back the pattern may look, once per new farthest.
    void noteLookbehindOf(const DeluxeRegex& regex);
    void raiseStyledEnd(int64_t position);

    // LexingDriverAhead.cpp: lexing a chunk on a worker thread, and taking its words in the run.
    bool lexAhead(LexAheadChunks::Chunk& chunk, const std::atomic<uint8_t>& cancel);
    bool takeLexedAhead(LexFrameStack& stack, int64_t& position, bool atLineStart);
    // Takes the worker's words from a snapshot where the run's top frames
    // are the worker's, up to where the worker closes a frame below them.
    bool takeAheadTop(LexFrameStack& stack, int64_t& position, int index);
    // Writes the worker's words over [from, to) with the grammar's ids, their
    // paths' prefix workerBase put as runBase; false (nothing written) when
    // a path lacks that prefix.
    bool takeAheadWords(LexAheadChunks::Chunk& chunk, int64_t from, int64_t to, uint32_t pathsBefore,
                        uint32_t pathsAfter, const QByteArray& workerBase, const QByteArray& runBase);
    void releaseAheadChunk(int index);
    void enterAheadChunk(int index, const LexFrameStack& stack, int64_t position);
    // In a worker, at a line start: notes it when the frames are the guess's.
    void noteBaseLine(const LexFrameStack& stack, int64_t position);

    // LexingDriverShown.cpp: the text on screen, lexed first when the run is far from it.
    void lexShownFirst(const LexFrameStack& stack, int64_t position);
    // The frames the stored words give at the token boundary at or before the
    // position, which moves there; false where no lexing left words.
    bool storedFramesBefore(int64_t& position, LexFrameStack& stack);

    // LexingDriverCaptures.cpp: tokens with captures, back-references, capture names.
    bool writeToken(GrammarRule* rule, LexFrameStack& stack, int mode, int64_t start, int64_t length, int64_t end);
    void writeCaptures(const std::vector<CaptureRuleEntry>& captures, LexFrameStack& stack, int mode,
                       int64_t start, int64_t length, int64_t end);
    // Whether the rule is among its own children: its end's words then do not tell which frame closed.
    static bool opensInsideItself(const GrammarRule* rule);
    Groups currentGroups() const;
    StoredSpan storedSpan(int64_t start, int64_t end);
    // Puts the words of a stored span back, from start.
    void restoreSpan(int64_t start, const StoredSpan& span);
    // The farthest end of the token's captures that took part in its match (at least tokenEnd).
    int64_t capturesReach(const std::vector<CaptureRuleEntry>& captures, int64_t tokenEnd) const;
    std::shared_ptr<DeluxeRegex> compileEndPattern(const QByteArray& source, const Groups& groups);
    GrammarRule* formatRule(GrammarRule* rule, const Groups& groups);

    // LexingDriverRestart.cpp: the task entry and the restart after edits.
    // In the background, a relex far longer than a pause between keys waits
    // for the edits to pause; false when cancel stopped the wait.
    bool waitForTypingPause(const std::atomic<uint8_t>& cancel);
    void relexFrom(int64_t dirtyStart);
    // Whether a rule of the word's path has a "while" pattern.
    bool pathHasWhileRule(uint32_t word) const;
    // Whether lexing can restart after the word with its frames read back:
    // a token boundary whose id is its path's own, not a prefix's lent to it.
    bool framesReadableAfter(uint32_t word) const;
    // Reads the frames of a stored word back, with the depth of each on the word's path.
    void rebuildStack(LexFrameStack& stack, std::vector<size_t>& pathDepths, uint32_t word, int64_t restart);
    // False when the run was asked to stop first, the frames then half refined.
    bool refineFrames(LexFrameStack& stack, const std::vector<size_t>& pathDepths, int32_t boundaryRun);
    // Counts a run a walk back over the stored words passes; now and then
    // whether the run is asked to stop.
    bool stopAsked();
    // Whether the stored lexing kept the frame of the rule at the depth open
    // from the restart to stop, by the stored words in prior.
    bool storedFrameGoesOn(const StoredSpan& prior, int64_t restart, int64_t stop, const GrammarRule* rule,
                           size_t depth);
    // A frame a relex read back from the stored words, as it was then.
    struct ReadBackFrame {
        const LexFrame* frame;
        const GrammarRule* rule;
        int64_t position;
    };
    // Whether a frame open where the words agreed, at stop, may end otherwise
    // than the stored one; prior holds the stored words from the restart.
    bool holdsUnprovenEnd(const LexFrameStack& stack, const std::vector<ReadBackFrame>& readBack,
                          const StoredSpan& prior, int64_t restart, int64_t stop, int64_t stretchEnd);
    // Takes the stored words up to end into the relex's prior words before
    // the run writes over them.
    void keepPriorWordsTo(int64_t end);
    // The stored run that holds the byte before the position: its index, word and start.
    struct StoredRun {
        int32_t run;
        uint32_t word;
        int64_t start;
    };
    StoredRun storedRunBefore(int64_t position);
    // Stored runs from run back towards the first, read under one take of the lock.
    struct StoredRunSpan {
        uint32_t word;
        int64_t start;
        int64_t end;
    };
    void readRunsBack(int32_t run, std::vector<StoredRunSpan>& spans);
    void markDirty(int32_t run);
    // Where a stopped run leaves off, so that the next one resumes there.
    void markDirtyAtStop();
    void noteDirtyUpTo(int64_t end);
    static void lowerTail(std::atomic<int64_t>& tail, int64_t value);

    Document& document_;
    Lexer* grammar_;
    Language* language_;
    int64_t documentLength_ = 0;
    bool active_ = true;
    int captureDepth_ = 0;
    uint32_t pendingValue_ = 0;
    uint32_t pendingCount_ = 0;
    int64_t pendingLimit_ = 0;
    int64_t pendingStart_ = 0;
    // For one task run (they point into searchAhead_): the candidates of the
    // rules met, and the table of the last rule asked, which stays on top for
    // most bytes.
    std::unordered_map<const GrammarRule*, CandidateTable> candidates_;
    const GrammarRule* candidateRule_ = nullptr;
    CandidateTable* candidateTable_ = nullptr;
    // The last gate tried, where, and whether it matched: its siblings ask again at once.
    const DeluxeRegex* gate_ = nullptr;
    int64_t gateAt_ = -1;
    int64_t gateGpos_ = -1;
    int64_t gateLimit_ = -1;
    bool gateResult_ = false;
    int64_t restyleStart_ = 0;
    int64_t restyleEnd_ = 0;
    // The words [restyleStart_, drawnKeptTo_) held before this run wrote
    // them, as (end, word) runs; unknown where a write did not keep them.
    std::vector<std::pair<int64_t, uint32_t>> drawnBefore_;
    int64_t drawnKeptTo_ = 0;
    bool drawnUnknown_ = false;
    std::unique_ptr<MatchContext> context_;
    // Grammars end their line constructs on "\n": a line that ends in a
    // lone CR is read through this view, which shows that CR as LF.
    std::unique_ptr<CrLineView> crLineView_;
    const std::atomic<uint8_t>* cancel_ = nullptr;
    // The rules that made a zero-length match at zeroPosition_, so none repeats there.
    std::vector<GrammarRule*> zeroRules_;
    int64_t zeroPosition_ = -1;
    // Where the last "while" pattern of a line start matched up to: there "\G" holds for every pattern.
    int64_t whileAnchor_ = -1;
    // End patterns compiled from begin groups, by their text (at most MaxKeptEndPatterns).
    QHash<QByteArray, std::shared_ptr<DeluxeRegex>> endPatterns_;
    // The grammar's scope ids met so far, by path, in the grammar's scope epoch scopeEpoch_.
    QHash<QByteArray, uint32_t> scopeIds_;
    uint32_t scopeEpoch_ = 0;
    // Per pattern, for one task run: where it can next match.
    std::unordered_map<const DeluxeRegex*, PatternSearchAhead> searchAhead_;
    int64_t bytesLexed_ = 0;
    // The pace of the last relex long enough to tell it, in bytes a second (0: none yet).
    std::atomic<int64_t> bytesPerSecond_{0};
    // When the last edit was taken in (steady clock ticks).
    std::atomic<int64_t> lastEdit_{0};
    // The steps the attempts on the line that starts at budgetLine_ may
    // still spend, and whether they spent them (the rest of the line is then
    // content).
    StepBudget lineBudget_;
    int64_t budgetLine_ = -1;
    bool lineSpent_ = false;
    // The line's frames: the bottom lineKept_ of the stack are those it began
    // with, and lineClosed_ holds those above them that it has closed.
    size_t lineKept_ = 0;
    LexFrameStack lineClosed_;
    uint64_t regexWork_ = 0;
    // The farthest look-back this driver has told its grammar of.
    int32_t lookbehindNoted_ = 0;
    // What the attempts learned of look-aheads that read to the line's end.
    StarMemo starMemo_;
    // In a relex that keeps them: the stored words it writes over, from its
    // restart up to priorEnd_.
    StoredSpan* prior_ = nullptr;
    int64_t priorEnd_ = 0;
    int64_t runsWalked_ = 0;
    std::atomic<int64_t> runsRefined_{0};
    int64_t refineLockTakes_ = 0;
    int64_t chunksTaken_ = 0;
    int64_t bytesTaken_ = 0;
    // Where the last unbounded lexRange stopped.
    int64_t rangeEnd_ = 0;
    // In the run: the chunks lexed ahead, the one the run is in and whether a
    // worker has it, the last one whose words it took, and from where the run
    // next asks for it (in a worker: from where it notes base lines).
    LexAheadChunks* ahead_ = nullptr;
    int aheadIndex_ = -1;
    int aheadTaken_ = -2;
    // Whether the run's frames were the guess's at a line start of the chunk it is in.
    bool aheadGuessMet_ = false;
    bool aheadHasWorker_ = false;
    int64_t aheadFrom_ = INT64_MAX;
    // In a worker: the frames it started from, the paths of the scope ids it
    // numbered itself, the line starts where its frames were those it started
    // from up to a depth; and that this driver writes a private store the
    // document never hears of.
    const LexFrameStack* aheadGuess_ = nullptr;
    std::vector<QByteArray>* aheadPaths_ = nullptr;
    std::vector<LexAheadChunks::Chunk::BaseLine>* baseLines_ = nullptr;
    // In a worker: the chunk whose snapshots it takes, and where the next is due.
    LexAheadChunks::Chunk* aheadLexing_ = nullptr;
    int64_t nextSnapshot_ = 0;
    // In a worker: the fewest frames open since its last snapshot.
    uint32_t aheadFloor_ = 0;
    // In the run: the chunk it is in once its worker is done with it, and,
    // while the worker lexes it, where the run next asks.
    LexAheadChunks::Chunk* aheadLexed_ = nullptr;
    int64_t aheadPollAt_ = 0;
    bool aheadWorker_ = false;
    // In a worker: its words colour the screen until the run passes (they
    // may name without the captured text); else a name the run alone may
    // decide on gives the chunk up.
    bool aheadPreview_ = false;
    bool aheadNameUndecided_ = false;
    // The shown range last seen, and what the run lexed of it first.
    uint32_t shownSeen_ = 0;
    int64_t shownFrom_ = -1;
    int64_t shownTo_ = -1;
    // How far from the text's end the last run that may be dirty ends
    // (INT64_MAX: none is). Counted from the end, the bound stays true while
    // edits before it shift the text, and edits after it are invalidated
    // themselves; so a task run stops looking for dirt there instead of
    // walking every run of the text after each edit.
    std::atomic<int64_t> dirtyTail_{0};
    // The same, counted from the end as well, for the restyled text (announced or invalidated).
    std::atomic<int64_t> restyledTail_{0};
};

} // namespace Lang
