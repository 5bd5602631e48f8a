/*
 * Remembers for each scope bit which selectors of a rule list matched, so that the scope names are
 * fetched and compared once per bit. matches() fills the cache at the first question about a bit:
 * computed_ notes that the bit is answered, answers_ keeps the overall result and lists_ holds one
 * row of bits per selector. test() only reads those rows, so it finds a match only after matches()
 * has been asked about the same bit.
 */
#include "lang/features/ScopeBitmapData.h"

#include "lang/grammar/Lexer.h"
#include "lang/grammar/ScopeSelector.h"

#include <mutex>

ScopeBitmapData::ScopeBitmapData(bool noLock)
    : noLock_(noLock)
{
}

ScopeBitmapData::~ScopeBitmapData() = default;

std::unique_lock<SpinLock> ScopeBitmapData::lockUnlessOwnerGuards() const
{
    // Built without taking the lock: with noLock_ the guard goes back unlocked, and the lock of
    // the owning container must cover the call. Otherwise the caller's local variable keeps the
    // lock until it goes out of scope.
    std::unique_lock<SpinLock> guard(lock_, std::defer_lock);
    if (!noLock_)
        guard.lock();
    return guard;
}

std::shared_ptr<ScopeBitmapData> ScopeBitmapData::copy() const
{
    auto other = std::make_shared<ScopeBitmapData>(noLock_);
    std::unique_lock<SpinLock> guard = lockUnlessOwnerGuards();
    for (const auto& list : lists_)
        other->lists_.push_back(list ? std::make_unique<std::vector<BitmapItem>>(*list) : nullptr);
    other->computed_ = computed_;
    other->answers_ = answers_;
    return other;
}

bool ScopeBitmapData::matches(int list, const ScopeSelectorList& selectors, Lang::Lexer* grammar, uint32_t word)
{
    std::unique_lock<SpinLock> guard = lockUnlessOwnerGuards();
    return matchesUnlocked(list, selectors, grammar, word);
}

bool ScopeBitmapData::matchesUnlocked(int list, const ScopeSelectorList& selectors, Lang::Lexer* grammar,
                                      uint32_t word)
{
    if (list < 0)
        return false;
    // The word 28 is scope id 3 with mode 2, which gives bit 3 * 2 + 1 = 7; the word 26 has mode 1
    // and gives bit 6.
    const uint32_t bit = scopeBit(word);
    const int index = static_cast<int>(bit);
    if (index >= computed_.size()) {
        computed_.resize(index + 1);
        answers_.resize(index + 1);
    }
    if (computed_.testBit(index))
        return answers_.testBit(index);
    while (lists_.size() <= static_cast<size_t>(list))
        lists_.emplace_back();
    auto& items = lists_[static_cast<size_t>(list)];
    // The row count is fixed by the first selector list seen here, which is why the loop below is
    // bounded by both sizes.
    if (!items)
        items = std::make_unique<std::vector<BitmapItem>>(selectors.size());
    bool answer = false;
    if (grammar) {
        const QByteArray names = grammar->scopeNames(word);
        // Every selector is tried, so that each item's bits are complete for this scope bit.
        for (size_t i = 0; i < selectors.size() && i < items->size(); ++i) {
            if (matchScopeSelector(selectors[i].get(), names) < 0)
                continue;
            answer = true;
            setItemBit((*items)[i], index, !noLock_);
        }
        if (answer)
            answers_.setBit(index);
    }
    computed_.setBit(index);
    return answer;
}

void ScopeBitmapData::setItemBit(BitmapItem& item, int32_t bit, bool fromZero)
{
    if (item.base < 0) {
        item.base = fromZero ? 0 : bit;
    } else if (bit < item.base) {
        // A scope id that matched later than a higher one: the bits start lower from now on.
        const int32_t shift = item.base - bit;
        // With base 10 and a new bit 6 the shift is 4: the old offset 0 becomes 4 and still stands
        // for scope bit 10 once base is 6.
        QBitArray moved(item.bits.size() + shift);
        for (int i = 0; i < item.bits.size(); ++i) {
            if (item.bits.testBit(i))
                moved.setBit(i + shift);
        }
        item.bits = moved;
        item.base = bit;
    }
    const int offset = bit - item.base;
    if (offset >= item.bits.size())
        item.bits.resize(offset + 1);
    item.bits.setBit(offset);
}

bool ScopeBitmapData::test(int list, size_t item, uint32_t word) const
{
    std::unique_lock<SpinLock> guard = lockUnlessOwnerGuards();
    return testUnlocked(list, item, word);
}

bool ScopeBitmapData::testUnlocked(int list, size_t item, uint32_t word) const
{
    if (list < 0 || static_cast<size_t>(list) >= lists_.size() || !lists_[static_cast<size_t>(list)])
        return false;
    const auto& items = *lists_[static_cast<size_t>(list)];
    Q_ASSERT(item < items.size());
    if (item >= items.size())
        return false;
    const BitmapItem& entry = items[item];
    // Widened to 64 bits before subtracting, so that a scope bit below base gives a negative
    // offset instead of wrapping round.
    const int64_t offset = static_cast<int64_t>(scopeBit(word)) - entry.base;
    if (entry.base < 0 || offset < 0 || offset >= entry.bits.size())
        return false;
    return entry.bits.testBit(static_cast<int>(offset));
}

uint32_t ScopeBitmapData::scopeCount() const
{
    std::unique_lock<SpinLock> guard = lockUnlessOwnerGuards();
    // Two bits belong to each id: a highest bit of 7 makes 8 / 2 = 4 ids, a highest bit of 6 only
    // 7 / 2 = 3.
    return static_cast<uint32_t>(computed_.size() / 2);
}
