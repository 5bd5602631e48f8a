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
#include <utility>
#include <vector>

namespace Json {
class Value;
}

namespace Lang {

class Language;

// One token rule of an outline file: bits 0-8 of flags are its index, 9-11
// its kind (FeatureRuleKind), then the flags below. captures are the named
// groups that some region title shows (group numbers below 32); null when none.
struct OutlineRule {
    enum Flag : uint32_t { IgnoreComment = 1u << 12, IgnoreString = 1u << 13, Isolable = 1u << 14, HasOpen = 1u << 15 };

    uint32_t flags = 0;
    QByteArray name;
    std::vector<FeatureRuleItem> items;
    std::unique_ptr<std::vector<std::pair<QByteArray, int>>> captures;

    int index() const { return static_cast<int>(flags & 0x1FF); }
    uint8_t kind() const { return static_cast<uint8_t>((flags >> 9) & 7); }
    bool has(Flag flag) const { return (flags & flag) != 0; }
    // -1 when no capture has the name.
    int captureGroup(const QByteArray& name) const;
    // Empty when no capture has the group.
    QByteArray captureName(int group) const;
};

// One region of an outline file, which makes one kind of symbol: bit 0 of
// flags is opaque, bits 1-9 the region index.
struct OutlineRegionRule {
    uint32_t flags = 0;
    QByteArray name;
    QByteArray icon;
    QByteArray title;
    const OutlineRule* anchor = nullptr;
    std::vector<const OutlineRule*> prefix;
    std::vector<const OutlineRule*> suffix;

    bool opaque() const { return (flags & 1) != 0; }
    int index() const { return static_cast<int>((flags >> 1) & 0x1FF); }
};

// The outline rules of one language, read once from its ".outline" file and
// then shared read-only by every document of the language on any thread;
// only the two code tables (each behind its own lock) and the scope bitmaps
// grow.
//
// Token codes: bits 0-4 language index, 5-13 rule index, 14-18 capture group,
// 19-21 rule kind (1 for plain text), 22-24 slot. Item codes: bits 0-4
// language index, 5-13 rule index, 14-18 capture group, 19-27 region index,
// 28-29 pairing (0 single, 1 two-part, 2 chain link), 30-31 role (0 leaf,
// 1 opens, 2 middle, 3 closes).
class Outline : public LanguageRuleSet, public ScopeBitmapContainer {
public:
    static constexpr size_t kMaxRules = 512;
    // The reserved entry 0 included.
    static constexpr size_t kMaxRegions = 512;
    static constexpr uint32_t kPlainBit = 0x80000;
    // What itemCodeId answers once the table is past what a narrow layer holds.
    static constexpr uint32_t kNoItemId = 8192;

    Outline();
    ~Outline() override;

    // Fills the empty rule set from a parsed file; false when "type" is
    // missing or unknown (the rule set then stays empty).
    bool read(const Json::Value& root, const QString& file);

    bool hasRegions() const { return regions.size() > 1; }
    // The stored form (id << 2) of plain text of a language.
    uint32_t plainTokenCode(int languageIndex);
    uint32_t tokenCodeId(uint32_t code) { return tokenCodes.idOf(code); }
    uint32_t tokenCode(uint32_t id) const { return tokenCodes.valueOf(id); }
    uint32_t itemCodeId(uint32_t code);
    uint32_t itemCode(uint32_t id) const { return itemCodes.valueOf(id); }

    uint8_t type = FeatureSyntax;
    std::vector<std::unique_ptr<OutlineRule>> rules;
    // Entry 0 is the reserved null one: region indexes run from 1.
    std::vector<std::unique_ptr<OutlineRegionRule>> regions;
    // One selector per rule (null: no scope), for the scope bitmaps.
    ScopeSelectorList ruleScopes;
    std::map<QByteArray, QByteArray> refs;
    Uint32Bimap tokenCodes;
    Uint32Bimap itemCodes;
    uint32_t plainCode = 4;

private:
    void pruneCaptures();
};

// Reads an ".outline" file into a new rule set of the language, replacing
// the one it had; a file that does not read or parse leaves the language as it was.
bool readOutlineFile(Language& language, const QString& path);
// The language's outline rules; null when it has none.
Outline* outlineRulesOf(const Language* language);

} // namespace Lang
