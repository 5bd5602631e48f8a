#pragma once

#include "app/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

class AdaptiveRunStyles;

// The document's side of the grammar-driven lexer: the style values per
// position (read under lock()), how far styling has come, and the run that
// styles up to an end on a worker thread. The language layer derives the real
// lexer from it; the document only calls these operations.
class LexingDriver {
public:
    explicit LexingDriver(int64_t length);
    virtual ~LexingDriver();
    LexingDriver(const LexingDriver&) = delete;
    LexingDriver& operator=(const LexingDriver&) = delete;

    int64_t styledPosition() const { return styled_.load(std::memory_order_acquire); }
    void setStyledPosition(int64_t position) { styled_.store(position, std::memory_order_release); }
    void lowerStyledPosition(int64_t position);
    SpinLock& lock() { return lock_; }
    AdaptiveRunStyles& styles() { return *styles_; }
    const AdaptiveRunStyles& styles() const { return *styles_; }
    uint32_t styleAt(int64_t position);

    // Styles from the styled position up to end, testing cancel between steps.
    virtual void run(int64_t end, const std::atomic<uint8_t>& cancel) = 0;
    // Whether the runs from now on are ones an edit waits for on its own
    // thread: they lex, and leave the work that can wait to a run in the
    // background.
    void setEditWaits(bool waits) { editWaits_.store(waits, std::memory_order_relaxed); }
    bool editWaits() const { return editWaits_.load(std::memory_order_relaxed); }
    // The range has to be styled again.
    virtual void invalidate(int64_t start, int64_t end);
    // The same, where edits changed no byte of the range after editedEnd: a
    // lexer whose patterns look back no further than it knows may keep its
    // styles from a little past editedEnd on, once its new ones agree.
    virtual void invalidateEdited(int64_t start, int64_t editedEnd, int64_t end);
    // Whether, at the pace it has kept on this text, a run could style up to
    // position within the budget: false only when it surely could not (a
    // minified line of megabytes re-lexed after each key), so that no one
    // waits for it in vain. Called from any thread.
    virtual bool canStyleWithin(int64_t position, int32_t milliseconds);
    // Whether text with this style value is a comment: the document skips
    // comments and keeps block comments from nesting by it. Only the lexer
    // knows what its values stand for; none is a comment by default.
    virtual bool isCommentStyle(uint32_t style);
    // The text on screen, short of the styled end: a lexer that can start far
    // ahead of where it is colours it first.
    void setShownRange(int64_t start, int64_t end);
    // Styles what lies before position as plain text for good, so that its
    // runs give their memory back and styling goes on from position (a
    // terminal's history that has moved out of memory). Position starts a line.
    void forgetStylesBefore(int64_t position);

protected:
    // The style of text that no rule matched, at the outermost level.
    virtual uint32_t plainStyle();
    // The last shown range, and a count that changes with it.
    uint32_t shownChanges() const { return shownChanges_.load(std::memory_order_acquire); }
    std::pair<int64_t, int64_t> shownRange() const;

private:
    std::atomic<uint32_t> shownChanges_{0};
    mutable SpinLock shownLock_;
    int64_t shownStart_ = 0;
    int64_t shownEnd_ = 0;
    std::atomic<int64_t> styled_{0};
    std::atomic<bool> editWaits_{false};
    SpinLock lock_;
    std::unique_ptr<AdaptiveRunStyles> styles_;
};
