#pragma once

#include "lang/features/FeatureRuleReader.h"
#include "lang/features/ScopeBitmapContainer.h"
#include "lang/grammar/LanguageRuleSet.h"
#include "text/storage/Bimap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Json {
class Value;
}

namespace Lang {

class Language;

// One token rule of a fold file: bits 0-8 of flags are its index, 9-11 its
// kind (FeatureRuleKind), then the flags below.
struct FoldRule {
    enum Flag : uint32_t { IgnoreComment = 1u << 12, IgnoreString = 1u << 13, Isolable = 1u << 14, HasOpen = 1u << 15 };

    uint32_t flags = 0;
    QByteArray name;
    std::vector<FeatureRuleItem> items;

    int index() const { return static_cast<int>(flags & 0x1FF); }
    uint8_t kind() const { return static_cast<uint8_t>((flags >> 9) & 7); }
    bool has(Flag flag) const { return (flags & flag) != 0; }
};

// One region of a fold file: the anchor rule, the rules that must stand just
// before it (nearest first) and those that must follow it. Bit 0 of flags is
// merge, bit 1 opaque, bits 2-10 the region index.
struct FoldRegionRule {
    uint32_t flags = 0;
    QByteArray name;
    QByteArray title;
    const FoldRule* anchor = nullptr;
    std::vector<const FoldRule*> prefix;
    std::vector<const FoldRule*> suffix;

    bool merge() const { return (flags & 1) != 0; }
    bool opaque() const { return (flags & 2) != 0; }
    int index() const { return static_cast<int>((flags >> 2) & 0x1FF); }
};

// The fold rules of one language, read once from its ".fold" file and then
// shared read-only by every document of the language on any thread; only the
// two code tables (each behind its own lock) and the scope bitmaps grow.
//
// Token codes: bits 0-4 language index, 5-13 rule index, 14-16 rule kind (1
// for plain text), 17-19 slot. Span codes: bits 0-4 language index, 5-13
// region index (or indentation + 1 capped at 511, or 511 for the leading
// region of a "level" text), 14-15 part (1 head, 2 body, 3 tail), bit 16 closed.
class Fold : public LanguageRuleSet, public ScopeBitmapContainer {
public:
    static constexpr size_t kMaxRules = 512;
    // The reserved entry 0 included.
    static constexpr size_t kMaxRegions = 511;
    static constexpr uint32_t kPlainBit = 0x4000;

    Fold();
    ~Fold() override;

    // Fills the empty rule set from a parsed file; false when "type" is
    // missing or unknown (the rule set then stays empty).
    bool read(const Json::Value& root, const QString& file);

    bool hasRegions() const { return regions.size() > 1; }
    // The stored form (id << 2) of plain text of a language.
    uint32_t plainTokenCode(int languageIndex);
    uint32_t tokenCodeId(uint32_t code) { return tokenCodes.idOf(code); }
    uint32_t tokenCode(uint32_t id) const { return tokenCodes.valueOf(id); }
    uint32_t spanCodeId(uint32_t code) { return spanCodes.idOf(code); }
    uint32_t spanCode(uint32_t id) const { return spanCodes.valueOf(id); }

    uint8_t type = FeatureSyntax;
    uint8_t greedy = 1;
    std::vector<std::unique_ptr<FoldRule>> rules;
    // Entry 0 is the reserved null one: region indexes run from 1.
    std::vector<std::unique_ptr<FoldRegionRule>> regions;
    // One selector per rule (null: no scope), for the scope bitmaps.
    ScopeSelectorList ruleScopes;
    std::map<QByteArray, QByteArray> refs;
    Uint32Bimap tokenCodes;
    Uint32Bimap spanCodes;
    uint32_t plainCode = 4;
};

// Reads a ".fold" file into a new rule set of the language, replacing the one
// it had; a file that does not read or parse leaves the language as it was.
bool readFoldFile(Language& language, const QString& path);
// The language's fold rules; null when it has none.
Fold* foldRulesOf(const Language* language);

} // namespace Lang
