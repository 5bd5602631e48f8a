#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class DeluxeRegex;
namespace Json {
class Value;
}

namespace Lang {

// The style of a fold or outline file ("type"): how its tokens make regions.
enum FeatureType : uint8_t { FeatureSyntax = 0, FeatureTag = 1, FeatureLevel = 2, FeatureIndent = 3, FeatureParagraph = 4 };

// Token-rule kinds and pattern slots, the same numbers in fold and outline files.
enum FeatureRuleKind : uint8_t {
    RuleMask = 1,
    RulePattern = 2,
    RuleBlock = 3,
    RuleBranchedBlock = 4,
    RuleTag = 5,
    RuleScope = 6,
};
enum FeatureSlot : uint8_t {
    SlotBegin = 1,
    SlotMiddle = 2,
    SlotEnd = 3,
    SlotKeyword = 4,
    SlotOpen = 5,
    SlotSelf = 6,
    SlotClose = 7,
};

// Regex options of fold and outline patterns.
constexpr unsigned FeatureRegexOptions = 0x80A4;

struct FeatureRuleItem {
    std::shared_ptr<DeluxeRegex> regex; // empty for a scope-only rule
    uint8_t slot = 0;
};

// One token rule as a file gives it, before its rule set takes it over.
struct ReadFeatureRule {
    uint8_t kind = 0;
    bool hasOpen = false;
    bool ignoreComment = true;
    bool ignoreString = true;
    bool isolable = false;
    QByteArray name;
    QByteArray scope;
    std::vector<FeatureRuleItem> items;
    // Named groups (name, group) of the last pattern, in slot order, that has any.
    std::vector<std::pair<QByteArray, int>> captures;
};

// A region's sequence resolved to rule indexes: the anchor, the rules before
// it (nearest first) and after it (in file order).
struct ReadFeatureRegion {
    int anchor = -1;
    std::vector<int> prefix;
    std::vector<int> suffix;
};

// The reading that fold and outline files share: the type word, refs, token
// rules and region sequences. Each rule set keeps its own records and limits
// and asks this reader for one element at a time. A member of the wrong JSON
// type drops the element that holds it, with a diagnostic line; nothing
// throws. Runs under the loader mutex.
class FeatureRuleReader {
public:
    enum Flavor { FoldFlavor, OutlineFlavor };

    FeatureRuleReader(Flavor flavor, const QString& file);

    // The type word as 0-4; -1 when missing or unknown (with a diagnostic line).
    int readType(const Json::Value& root);
    void readRefs(const Json::Value& root);
    // The array under the key; null when absent, or of another type (then with a diagnostic line).
    const Json::Value* arrayMember(const Json::Value& root, const char* key) const;
    // False when the element is dropped: not an object, a wrong-typed member,
    // a pattern that does not compile, or a missing pattern its kind requires.
    bool readRule(const Json::Value& element, bool maskMode, ReadFeatureRule* out) const;
    // False when the region is dropped: no sequence, a name no rule has, two block rules.
    bool readSequence(const Json::Value& element, const std::vector<QByteArray>& names,
                      const std::vector<uint8_t>& kinds, ReadFeatureRegion* out) const;

    // A member's value when present; false (with a diagnostic line) when present with another type.
    bool stringMember(const Json::Value& element, const char* key, QByteArray* out) const;
    bool boolMember(const Json::Value& element, const char* key, bool* out) const;
    void diagnose(const QString& text) const;
    const std::map<QByteArray, QByteArray>& refs() const { return refs_; }

private:
    bool readScope(const Json::Value& element, QByteArray* out) const;
    bool kindAndValidity(bool maskMode, uint32_t present, ReadFeatureRule* rule) const;

    Flavor flavor_;
    QString file_;
    int type_ = FeatureSyntax;
    std::map<QByteArray, QByteArray> refs_;
};

} // namespace Lang
