#pragma once

#include "app/SpinLock.h"
#include "lang/features/ScopeBitmapData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Lang {

class Language;
class Lexer;

// The scope bitmaps of a rule set (completion, folds, indentation, outline,
// pairs): the rule set derives from it and every document of its language
// queries it from the GUI thread and the worker threads. The data is shared
// with copies of the container until one of them writes; the container's
// lock guards the pointer and the data's contents.
class ScopeBitmapContainer {
public:
    ScopeBitmapContainer();
    ScopeBitmapContainer(const ScopeBitmapContainer& other);
    ScopeBitmapContainer& operator=(const ScopeBitmapContainer& other);
    virtual ~ScopeBitmapContainer();

    bool matches(int list, const ScopeSelectorList& selectors, Lexer* grammar, uint32_t word);
    bool test(int list, size_t item, uint32_t word) const;
    uint32_t scopeCount() const;
    // Copy-on-write: a data shared with another container is copied first.
    void detach();
    // Always works on a fresh copy from now on.
    void detachAlways();

    // Answers every scope id of the language's main grammar not answered yet,
    // in both its own and its content mode: each against the selectors that
    // selectorsOf gives for the language index of the scope (null: none).
    // After the grammar recycled its ids that is every id again (tens of
    // thousands in a huge file, a few hundred ms), so a set stop byte ends it
    // within a few ids: false then, and the next call goes on from there.
    bool computeNewScopes(Language& language,
                          const std::function<const ScopeSelectorList*(int languageIndex)>& selectorsOf,
                          const std::atomic<uint8_t>& stop);

private:
    // Starts the data again when the grammar recycled scope ids since it was filled.
    void followScopeEpoch(const Lexer* grammar);

    std::shared_ptr<ScopeBitmapData> data_;
    uint32_t scopeEpoch_ = 0;
    mutable SpinLock lock_;
};

// The language index of a scope word: the position, in the language's
// dependency list, of the language that the main grammar gives the word.
int languageIndexOfWord(Language& language, Lexer* grammar, uint32_t word);

} // namespace Lang
