#pragma once

#include "app/SpinLock.h"
#include "lang/grammar/ScopeSelector.h"

#include <QBitArray>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Lang {
class Lexer;
}

// The selectors of one rule list, in rule order; a null entry is a rule
// without a scope, which applies in every scope.
using ScopeSelectorList = std::vector<std::unique_ptr<ScopeSelector>>;

// What one selector of a list matched: bit (b - base) for scope bit b.
struct BitmapItem {
    int32_t base = -1;
    QBitArray bits;
};

// Caches, per scope bit (scope id x 2, +1 for a rule's content), whether any
// selector of a rule list matches the scope names of a scope word, and which
// selectors do, so that matching a selector runs once per scope bit. Shared
// by copy-on-write between copies of a ScopeBitmapContainer, which then
// guards it (noLock); a rule set's second store locks itself.
class ScopeBitmapData {
public:
    explicit ScopeBitmapData(bool noLock);
    ~ScopeBitmapData();
    ScopeBitmapData(const ScopeBitmapData&) = delete;
    ScopeBitmapData& operator=(const ScopeBitmapData&) = delete;

    static uint32_t scopeBit(uint32_t word) { return (word >> 3) * 2 + (((word >> 1) & 3) == 2 ? 1 : 0); }

    // A deep copy with its own lock.
    std::shared_ptr<ScopeBitmapData> copy() const;
    // Whether some selector of the list matches the word's scope; the list
    // index must be the same for every query of a scope bit. Without a
    // grammar the bit is answered (and cached) as no match.
    bool matches(int list, const ScopeSelectorList& selectors, Lang::Lexer* grammar, uint32_t word);
    // Whether selector item of the list matched the word's scope bit; the
    // list must have been created by an earlier matches().
    bool test(int list, size_t item, uint32_t word) const;
    // The scope ids whose bits are known.
    uint32_t scopeCount() const;
    bool noLock() const { return noLock_; }

private:
    bool matchesUnlocked(int list, const ScopeSelectorList& selectors, Lang::Lexer* grammar, uint32_t word);
    bool testUnlocked(int list, size_t item, uint32_t word) const;
    std::unique_lock<SpinLock> lockUnlessOwnerGuards() const;
    static void setItemBit(BitmapItem& item, int32_t bit, bool fromZero);

    std::vector<std::unique_ptr<std::vector<BitmapItem>>> lists_;
    QBitArray computed_;
    QBitArray answers_;
    bool noLock_;
    mutable SpinLock lock_;
};
