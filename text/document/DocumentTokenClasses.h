#pragma once

#include "app/SpinLock.h"
#include "text/regex/TokenClassStore.h"

#include <atomic>
#include <cstdint>
#include <memory>

class LexingDriver;
class Uint8RunStyles;

// The token class of every byte, as runs of class bytes (class in bits 0-4,
// kind in bits 5-6, bit 7 always masked), computed by the language layer from
// the lexer's styles behind it. Masked searches read it through the regex
// layer's TokenClassStore. The document keeps its length in step and lowers
// its progress; classify() is the language layer's.
class DocumentTokenClasses : public TokenClassStore {
public:
    DocumentTokenClasses(int64_t length, LexingDriver* lexer);
    ~DocumentTokenClasses() override;

    uint8_t runAt(int64_t position, int64_t* runStart, int64_t* runEnd) const override;

    LexingDriver* lexer() const { return lexer_; }
    SpinLock& lock() const { return lock_; }
    int64_t progress() const { return progress_.load(std::memory_order_acquire); }
    void setProgress(int64_t position) { progress_.store(position, std::memory_order_release); }
    void lowerProgress(int64_t position);
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }
    int64_t end() const { return end_; }
    void setEnd(int64_t end) { end_ = end; }

    // True when there is work to do up to end().
    virtual bool prepare();
    // Classifies from the progress to end(), testing cancel.
    virtual void classify(const std::atomic<uint8_t>& cancel);
    // Classifies [start, end), ahead of the progress, which stays where it is
    // (the text on screen, lexed before the lexer got there).
    virtual void classifyAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel);
    // Where the classes' marks are still owed from (INT64_MAX: nowhere): a
    // pass that reads masked text goes no further.
    virtual int64_t marksOwedFrom() const { return INT64_MAX; }

    void fillZero(int64_t start, int64_t end);
    // The document's edits, made while the tasks are stopped.
    virtual void insertSpace(int64_t position, int64_t length);
    virtual void deleteRange(int64_t position, int64_t length);
    uint8_t classOfRun(int32_t run) const;
    int32_t runFromPosition(int64_t position) const;
    int32_t runCount() const;
    int64_t runEnd(int32_t run) const;
    Uint8RunStyles& store() { return *store_; }

private:
    LexingDriver* lexer_;
    mutable SpinLock lock_;
    std::unique_ptr<Uint8RunStyles> store_;
    std::atomic<int64_t> progress_{0};
    bool pending_ = false;
    int64_t end_ = 0;
};
