#pragma once

#include "lang/features/ScopeBitmapContainer.h"
#include "lang/grammar/LanguageRuleSet.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class ScopeSelector;
struct PairItem;
template <typename T>
class Bimap;

namespace Lang {

// The bracket-pair rules of one language, read from its ".pair" file: masks,
// barriers, blocks, branches and tags, in that order (which fixes the ids).
// Built once per language load under the loader mutex; afterwards read-only
// except the states map (its own spin lock) and the scope bits of the base
// (computed by the pair passes). Owned by the language, shared by its
// documents.
//
// A state word marks text in the pair engine: bits 0-4 language index, 5-24
// item id, 25-27 item kind, 28-30 role. The engine's runs hold the word's id
// in states (ids 0, 1, 2 are 0, plain and masked text of the main language).
class Pair : public LanguageRuleSet, public ScopeBitmapContainer {
public:
    static constexpr uint32_t MaxItems = 0x100000;
    static constexpr uint32_t PlainWord = 0x2000000;
    static constexpr uint32_t MaskedWord = 0x4000000;

    Pair();
    ~Pair() override;

    // False when the file is missing or not valid JSON: the slot keeps what it
    // held. Otherwise the slot gets a new rule set, filled from the file.
    static bool readPairFile(std::unique_ptr<Pair>& slot, const QString& path);
    // The language's ".pair" file into its pair rules, as above.
    static bool readPairFile(Language& language, const QString& path);
    // The pair rules of the language, or null.
    static Pair* of(const Language* language);

    // Whether a document needs a pair engine: an item that is not a mask.
    bool hasPairItems() const;
    // The run value of plain and masked text of a language (id x 4).
    int32_t plainBaseFor(uint32_t languageIndex);
    int32_t maskedBaseFor(uint32_t languageIndex);
    uint32_t idOfWord(uint32_t word);
    uint32_t wordOfId(uint32_t id) const;

    bool hasTags = false;
    std::vector<std::unique_ptr<PairItem>> items;
    // Parallel to items; null where an item applies in every scope.
    std::vector<std::unique_ptr<ScopeSelector>> itemScopes;
    std::unique_ptr<Bimap<unsigned int>> states;
    int32_t maskedBase = 8;
    int32_t plainBase = 4;
};

} // namespace Lang
