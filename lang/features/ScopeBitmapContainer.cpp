/*
 * Shares scope match bits between containers and copies them when a container is about to change
 * them. A spin lock guards the data pointer and the epoch; matches first drops data of an outdated
 * epoch, then detaches if shared, then asks the data. computeNewScopes runs matches ahead of time
 * for scopes the data does not count yet, and gives up when stop is set.
 */
#include "lang/features/ScopeBitmapContainer.h"

#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"

namespace Lang {

ScopeBitmapContainer::ScopeBitmapContainer()
    : data_(std::make_shared<ScopeBitmapData>(true))
{
}

ScopeBitmapContainer::ScopeBitmapContainer(const ScopeBitmapContainer& other)
{
    SpinLockGuard guard(other.lock_);
    data_ = other.data_;
    scopeEpoch_ = other.scopeEpoch_;
}

ScopeBitmapContainer& ScopeBitmapContainer::operator=(const ScopeBitmapContainer& other)
{
    if (this == &other)
        return *this;
    // Taken out under one lock and stored under the other, without holding both: two containers
    // assigned to each other at once cannot deadlock.
    std::shared_ptr<ScopeBitmapData> data;
    uint32_t epoch;
    {
        SpinLockGuard guard(other.lock_);
        data = other.data_;
        epoch = other.scopeEpoch_;
    }
    SpinLockGuard guard(lock_);
    data_ = std::move(data);
    scopeEpoch_ = epoch;
    return *this;
}

ScopeBitmapContainer::~ScopeBitmapContainer() = default;

// The caller holds lock_. A new object replaces the data instead of clearing it, so containers
// that share the old one keep their bits.
void ScopeBitmapContainer::followScopeEpoch(const Lexer* grammar)
{
    if (!grammar || grammar->scopeEpoch() == scopeEpoch_)
        return;
    // Under the lock: a recycled id may stand for another path now.
    data_ = std::make_shared<ScopeBitmapData>(data_->noLock());
    scopeEpoch_ = grammar->scopeEpoch();
}

bool ScopeBitmapContainer::matches(int list, const ScopeSelectorList& selectors, Lexer* grammar, uint32_t word)
{
    SpinLockGuard guard(lock_);
    followScopeEpoch(grammar);
    // A count above 1 means the data is shared; writing without a copy would change it for the
    // other holders, outside their locks.
    if (data_.use_count() != 1)
        data_ = data_->copy();
    return data_->matches(list, selectors, grammar, word);
}

bool ScopeBitmapContainer::test(int list, size_t item, uint32_t word) const
{
    // The data takes no lock of its own, and a writer may be growing its bits.
    SpinLockGuard guard(lock_);
    return data_->test(list, item, word);
}

uint32_t ScopeBitmapContainer::scopeCount() const
{
    SpinLockGuard guard(lock_);
    return data_->scopeCount();
}

void ScopeBitmapContainer::detach()
{
    SpinLockGuard guard(lock_);
    if (data_.use_count() != 1)
        data_ = data_->copy();
}

void ScopeBitmapContainer::detachAlways()
{
    SpinLockGuard guard(lock_);
    data_ = data_->copy();
}

bool ScopeBitmapContainer::computeNewScopes(
    Language& language, const std::function<const ScopeSelectorList*(int languageIndex)>& selectorsOf,
    const std::atomic<uint8_t>& stop)
{
    Lexer* grammar = language.mainGrammar();
    if (!grammar)
        return true;
    {
        // Done before scopeCount is read, so the loop starts from data of the current epoch.
        SpinLockGuard guard(lock_);
        followScopeEpoch(grammar);
    }
    const uint32_t count = grammar->scopeCount();
    static const ScopeSelectorList noSelectors;
    for (uint32_t id = scopeCount(); id < count; ++id) {
        // Looks at stop once in 64 ids, at 0, 64, 128 and so on.
        if ((id & 0x3F) == 0 && stop.load(std::memory_order_acquire) != 0)
            return false;
        // Two words per scope, for id 5 the values 42 and 44; the language found for the first
        // serves both.
        const uint32_t word = id * 8 + 2;
        const int index = languageIndexOfWord(language, grammar, word);
        const ScopeSelectorList* selectors = selectorsOf(index);
        // The result is ignored: the call is made for the bits it leaves in the data.
        matches(index, selectors ? *selectors : noSelectors, grammar, word);
        matches(index, selectors ? *selectors : noSelectors, grammar, id * 8 + 4);
    }
    return true;
}

int languageIndexOfWord(Language& language, Lexer* grammar, uint32_t word)
{
    if (!grammar || !language.embedsOtherLanguages())
        return 0;
    return language.dependencyIndex(grammar->scopeLanguage(word));
}

} // namespace Lang
