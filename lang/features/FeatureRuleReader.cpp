/*
 * Turns the JSON elements of fold and outline files into plain rule and region records with
 * compiled patterns, and drops an element that does not hold together. The reader keeps the type
 * word and the refs as state, and readRule depends on both, so readType and readRefs must run
 * first. The type decides which pattern slots are read and which kind a rule gets. Regions come
 * last, because readSequence resolves their names against the names and kinds of rules already
 * read.
 */
#include "lang/features/FeatureRuleReader.h"

#include "lang/features/RuleFileMembers.h"
#include "lang/grammar/GrammarPatterns.h"
#include "text/regex/DeluxeRegex.h"

#include <json/value.h>

#include <cstring>

#include <string>

namespace Lang {

namespace {

// JsonCpp's find accepts only an object or null, so the test lets callers pass a value of any type
// and get null back.
const Json::Value* featureMember(const Json::Value& element, const char* key)
{
    return element.isObject() ? element.find(key, key + std::strlen(key)) : nullptr;
}

struct FeaturePatternKey {
    const char* key;
    uint8_t slot;
};

// The pattern keys in slot order.
constexpr FeaturePatternKey kFeaturePatternKeys[] = {
    {"begin", SlotBegin}, {"middle", SlotMiddle}, {"end", SlotEnd},     {"keyword", SlotKeyword},
    {"open", SlotOpen},   {"self", SlotSelf},     {"close", SlotClose},
};

// Gives each slot its own bit, so a rule with begin (1) and end (3) has the mask 2 + 8 = 10.
constexpr uint32_t featureSlotBit(uint8_t slot)
{
    return 1u << slot;
}

} // namespace

FeatureRuleReader::FeatureRuleReader(Flavor flavor, const QString& file)
    : flavor_(flavor)
    , file_(file)
{
}

void FeatureRuleReader::diagnose(const QString& text) const
{
    RuleFileMembers::report(file_, text);
}

// The position in kWords is the type number, so the order must stay that of FeatureType. A missing
// member leaves the word empty, which matches nothing and reaches the diagnostic; type_ is then
// unchanged.
int FeatureRuleReader::readType(const Json::Value& root)
{
    static const char* const kWords[] = {"syntax", "tag", "level", "indent", "paragraph"};
    QByteArray word;
    if (!stringMember(root, "type", &word))
        return -1;
    for (int i = 0; i < 5; ++i) {
        if (word == kWords[i]) {
            type_ = i;
            return i;
        }
    }
    diagnose(QStringLiteral("\"type\" is missing or not one of the five type words; no rules"));
    return -1;
}

void FeatureRuleReader::readRefs(const Json::Value& root)
{
    if (const Json::Value* refs = featureMember(root, "refs"))
        readGrammarRefs(*refs, &refs_, file_);
}

const Json::Value* FeatureRuleReader::arrayMember(const Json::Value& root, const char* key) const
{
    return RuleFileMembers::array(root, key, file_);
}

bool FeatureRuleReader::stringMember(const Json::Value& element, const char* key, QByteArray* out) const
{
    return RuleFileMembers::readString(element, key, out, file_);
}

bool FeatureRuleReader::boolMember(const Json::Value& element, const char* key, bool* out) const
{
    return RuleFileMembers::readBool(element, key, out, file_);
}

bool FeatureRuleReader::readScope(const Json::Value& element, QByteArray* out) const
{
    out->clear();
    return RuleFileMembers::readScopeText(element, out, file_);
}

// Reads the plain members, chooses the pattern keys, compiles what is present and leaves the
// verdict to kindAndValidity. After a false result the output may be partly filled and must not be
// used.
bool FeatureRuleReader::readRule(const Json::Value& element, bool maskMode, ReadFeatureRule* out) const
{
    *out = ReadFeatureRule();
    if (!element.isObject()) {
        diagnose(QStringLiteral("a rule is not an object; dropped"));
        return false;
    }
    if (!readScope(element, &out->scope) || !stringMember(element, "name", &out->name) ||
        !boolMember(element, "ignoreComment", &out->ignoreComment) ||
        !boolMember(element, "ignoreString", &out->ignoreString) || !boolMember(element, "isolable", &out->isolable))
        return false;

    // Which keys are read: "match" alone, or the slots the mode and type allow.
    std::vector<std::pair<const char*, uint8_t>> keys;
    // The mere presence of "match" shuts out the other keys, even when its text is empty; the rule
    // then has no pattern and is treated as a scope rule.
    if (featureMember(element, "match")) {
        keys.emplace_back("match", SlotBegin);
    } else {
        for (const FeaturePatternKey& key : kFeaturePatternKeys) {
            const bool blockSlots = key.slot == SlotMiddle || key.slot == SlotEnd;
            // Relies on the numbering of FeatureSlot, where the slots from keyword up belong to
            // tags alone.
            const bool tagSlots = key.slot >= SlotKeyword;
            if (key.slot != SlotBegin && maskMode)
                continue;
            if (blockSlots && type_ != FeatureSyntax && type_ != FeatureTag)
                continue;
            if (tagSlots && type_ != FeatureTag)
                continue;
            keys.emplace_back(key.key, key.slot);
        }
    }
    uint32_t present = 0;
    for (const auto& key : keys) {
        QByteArray text;
        if (!stringMember(element, key.first, &text))
            return false;
        // An absent key and an empty pattern are treated alike: the slot stays unfilled.
        if (text.isEmpty())
            continue;
        std::string error;
        std::shared_ptr<DeluxeRegex> regex = compileRulePattern(text, refs_, FeatureRegexOptions, &error);
        if (!regex) {
            diagnose(QStringLiteral("pattern \"%1\" of rule \"%2\" does not compile (%3); rule dropped")
                         .arg(QLatin1String(key.first), QString::fromUtf8(out->name), QString::fromStdString(error)));
            return false;
        }
        // Cleared for each pattern with named groups, so groups of two patterns never mix; their
        // numbers count within one regex only.
        if (flavor_ == OutlineFlavor && regex->nameCount() > 0) {
            std::vector<std::pair<std::string, int>> groups;
            regex->namedGroups(&groups);
            out->captures.clear();
            for (const auto& group : groups)
                out->captures.emplace_back(QByteArray::fromStdString(group.first), group.second);
        }
        out->items.push_back(FeatureRuleItem{std::move(regex), key.second});
        present |= featureSlotBit(key.second);
    }
    out->hasOpen = (present & featureSlotBit(SlotOpen)) != 0;
    return kindAndValidity(maskMode, present, out);
}

// Derives the kind from the slots that were filled, then decides whether the rule may stay. Unless
// a branch below says otherwise, a begin pattern is required.
bool FeatureRuleReader::kindAndValidity(bool maskMode, uint32_t present, ReadFeatureRule* rule) const
{
    const bool begin = present & featureSlotBit(SlotBegin);
    const bool middle = present & featureSlotBit(SlotMiddle);
    const bool end = present & featureSlotBit(SlotEnd);
    bool kept = begin;
    rule->kind = maskMode ? RuleMask : RulePattern;
    // A rule without patterns can live on its scope alone. It gets one item with no regex, so code
    // that walks the items must expect a null there.
    if (rule->items.empty()) {
        rule->kind = RuleScope;
        rule->items.push_back(FeatureRuleItem{nullptr, SlotBegin});
        kept = !rule->scope.isEmpty();
    } else if (!maskMode && type_ == FeatureSyntax) {
        if (middle) {
            // A fold chain needs begin and end around its middles. An outline chain takes both or
            // neither, so a middle with only a begin is dropped.
            rule->kind = RuleBranchedBlock;
            // An outline chain may be made of middles alone.
            kept = flavor_ == FoldFlavor ? begin && end : begin == end;
        } else if (end) {
            // The begin requirement still holds here, so an end alone is dropped.
            rule->kind = RuleBlock;
        }
    } else if (!maskMode && type_ == FeatureTag) {
        rule->kind = RuleTag;
        kept = begin && end;
    }
    if (!kept)
        diagnose(QStringLiteral("rule \"%1\" lacks a pattern its kind requires; dropped").arg(QString::fromUtf8(rule->name)));
    return kept;
}

// Splits a list of rule names around its one block, branched or tag rule. The names and kinds must
// run in parallel, since the index found in one is used in the other. With rules 0, 1 and 3 plain
// and 2 a block, the sequence 0, 1, 2, 3 gives anchor 2, prefix 1, 0 and suffix 3. A false result
// can leave the output partly filled.
bool FeatureRuleReader::readSequence(const Json::Value& element, const std::vector<QByteArray>& names,
                                     const std::vector<uint8_t>& kinds, ReadFeatureRegion* out) const
{
    *out = ReadFeatureRegion();
    const Json::Value* sequence = featureMember(element, "sequence");
    if (!element.isObject() || !sequence || !sequence->isArray() || sequence->size() == 0) {
        diagnose(QStringLiteral("a region has no sequence of rule names; dropped"));
        return false;
    }
    std::vector<int> collected;
    for (Json::ArrayIndex i = 0; i < sequence->size(); ++i) {
        const Json::Value& name = (*sequence)[i];
        if (!name.isString()) {
            diagnose(QStringLiteral("a region's sequence holds something other than a name; dropped"));
            return false;
        }
        const QByteArray wanted = QByteArray::fromStdString(name.asString());
        int index = -1;
        // The first rule with the name wins when names repeat.
        for (size_t r = 0; r < names.size() && index < 0; ++r) {
            if (names[r] == wanted)
                index = static_cast<int>(r);
        }
        if (index < 0) {
            diagnose(QStringLiteral("a region names rule \"%1\", which does not exist; dropped").arg(QString::fromUtf8(wanted)));
            return false;
        }
        const uint8_t kind = kinds[static_cast<size_t>(index)];
        if (kind == RuleBlock || kind == RuleBranchedBlock || kind == RuleTag) {
            if (out->anchor >= 0) {
                diagnose(QStringLiteral("a region names two block rules; dropped"));
                return false;
            }
            out->anchor = index;
            // Reversed, so that the rule next to the anchor comes first; what is collected from
            // here on belongs to the suffix.
            out->prefix.assign(collected.rbegin(), collected.rend());
            collected.clear();
            continue;
        }
        collected.push_back(index);
    }
    if (out->anchor >= 0) {
        out->suffix = std::move(collected);
    } else {
        // With no block rule the first name becomes the anchor. The sequence is not empty and each
        // name was collected, so front() has an element.
        out->anchor = collected.front();
        out->suffix.assign(collected.begin() + 1, collected.end());
    }
    return true;
}

} // namespace Lang
