#pragma once

#include "app/SpinLock.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <vector>

class QAbstractItemModel;

// A fold range as the fold engine answers it; all -1 when there is none.
// As a fold region (foldRegionsInRange) start and end bound the text that
// folding hides, and kind is the region kind word (bits 0-4 language slot,
// 5-13 fold rule, 14-16 display flags).
struct FoldRange {
    int64_t start = -1;
    int64_t end = -1;
    int64_t headerEnd = -1;
    int64_t footerStart = -1;
    uint32_t kind = 0;
};

// A region of the pair rules around a position.
struct RegionRecord {
    int64_t start = -1;
    int64_t end = -1;
    uint32_t value = 0;
};

struct RegionsAt {
    int kind = 2;
    std::vector<RegionRecord> regions;
};

// One of the engines that a language builds over a document after the lexer
// (pair regions, indentation, folding, outline, completion words). The
// document lowers its progress, runs its pass on a worker thread, tells it of
// invalidated ranges and length changes, and forwards the queries of the views.
// Every query has the answer of a document without the engine, so a language
// layer overrides only what its engine knows. lock() guards what the pass
// shares with readers on the GUI thread.
class LanguageEngine {
public:
    LanguageEngine();
    virtual ~LanguageEngine();
    LanguageEngine(const LanguageEngine&) = delete;
    LanguageEngine& operator=(const LanguageEngine&) = delete;

    int64_t progress() const { return progress_.load(std::memory_order_acquire); }
    void setProgress(int64_t position) { progress_.store(position, std::memory_order_release); }
    void lowerProgress(int64_t position);
    SpinLock& lock() { return lock_; }

    // Works up to end (the lexer's styled position), testing cancel often.
    virtual void pass(int64_t end, const std::atomic<uint8_t>& cancel) = 0;
    // Works over [start, end) alone, ahead of the progress, which stays where
    // it is: the text on screen, lexed before the lexer got there.
    virtual void passAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel);
    virtual void invalidate(int64_t start, int64_t end);
    virtual void applyLengthChange(int64_t position, int64_t delta) = 0;

    // Indentation.
    virtual bool needsFormatting(int64_t firstLine, int64_t lastLine);
    virtual void formatLines(int64_t firstLine, int64_t lastLine);
    virtual bool triggersFormatting(int64_t position);
    virtual int indentationOfLine(int64_t line, int tabSize, int indentSize, int languageIndex);
    // Folding.
    virtual void foldRangeAt(int64_t position, FoldRange* out, int flag);
    // The regions that start in [start, end], only those of kind flag in bits 0-13 when flag is not 0.
    virtual void foldRegionsInRange(int64_t start, int64_t end, int flag, std::vector<FoldRange>* out);
    // Pair regions.
    virtual void regionsAt(int64_t position, RegionsAt* out);
    virtual RegionRecord pairPartner(int64_t position, bool forward);
    virtual bool isRegionAt(int64_t position);
    // Outline.
    virtual QAbstractItemModel* outlineModel();
    virtual void outlineItemRange(int id, int64_t* start, int64_t* end);
    virtual int outlineItemAt(int64_t position);
    // Completion words.
    virtual const std::vector<QByteArray>* completionWordsAt(int64_t position);
    virtual bool isCompletionWord(int64_t start, int64_t end);

private:
    std::atomic<int64_t> progress_{0};
    SpinLock lock_;
};
