/*
 * Turns a parsed outline file into token rules and region rules, and hands out the small ids under
 * which token and item codes are stored. Reading goes in a fixed order: the type, the refs, the
 * mask and pattern rules, the regions that point at those rules, and last the pruning of captures
 * that no region title uses. Rules and regions carry their own index in their flags, so their
 * place in the vectors must not change afterwards.
 */
#include "lang/features/Outline.h"

#include "app/JsonFile.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/editor/SnippetTemplate.h"

#include <json/value.h>

#include <algorithm>
#include <set>

namespace Lang {

// The first capture with the name wins. After pruning, a name that no title shows is no longer
// found and gives -1.
int OutlineRule::captureGroup(const QByteArray& name) const
{
    if (captures) {
        for (const auto& capture : *captures) {
            if (capture.first == name)
                return capture.second;
        }
    }
    return -1;
}

QByteArray OutlineRule::captureName(int group) const
{
    if (captures) {
        for (const auto& capture : *captures) {
            if (capture.second == group)
                return capture.first;
        }
    }
    return QByteArray();
}

// Code 0 is registered in both tables before any other code, and a null region takes index 0, so
// that real regions start at 1. The plain code is shifted by two because stored token values keep
// their low two bits for the phase.
Outline::Outline()
{
    regions.push_back(nullptr);
    tokenCodes.idOf(0);
    plainCode = tokenCodes.idOf(kPlainBit) << 2;
    itemCodes.idOf(0);
}

Outline::~Outline() = default;

uint32_t Outline::plainTokenCode(int languageIndex)
{
    if (languageIndex == 0)
        return plainCode;
    // Only five bits hold the language index, and the plain bit sets the kind field to 1: language
    // 3 gives the code 0x80003, whose id is then shifted by two.
    return tokenCodes.idOf(static_cast<uint32_t>(languageIndex & 0x1F) | kPlainBit) << 2;
}

uint32_t Outline::itemCodeId(uint32_t code)
{
    // The check comes before the lookup: once the table holds 8192 codes, even a code it already
    // knows gets kNoItemId. An item layer takes that answer as the signal to widen.
    if (itemCodes.count() > kNoItemId - 1)
        return kNoItemId;
    return itemCodes.idOf(code);
}

bool Outline::read(const Json::Value& root, const QString& file)
{
    FeatureRuleReader reader(FeatureRuleReader::OutlineFlavor, file);
    const int typeWord = reader.readType(root);
    if (typeWord < 0)
        return false;
    type = static_cast<uint8_t>(typeWord);
    reader.readRefs(root);
    std::vector<QByteArray> names;
    std::vector<uint8_t> kinds;
    // Masks are read before patterns, so they get the lower indexes. Both count towards the same
    // limit of 512, the most that the nine index bits can tell apart.
    for (const bool maskMode : {true, false}) {
        const Json::Value* array = reader.arrayMember(root, maskMode ? "masks" : "patterns");
        for (Json::ArrayIndex i = 0; array && i < array->size() && rules.size() < kMaxRules; ++i) {
            ReadFeatureRule read;
            if (!reader.readRule((*array)[i], maskMode, &read))
                continue;
            auto rule = std::make_unique<OutlineRule>();
            // Rule 5 of kind 2 starts with the flags 5 | 2 << 9 = 1029. Rules that fail to read
            // are skipped above and leave no gap in the numbers.
            rule->flags = static_cast<uint32_t>(rules.size()) | static_cast<uint32_t>(read.kind) << 9;
            if (read.ignoreComment)
                rule->flags |= OutlineRule::IgnoreComment;
            if (read.ignoreString)
                rule->flags |= OutlineRule::IgnoreString;
            if (read.isolable)
                rule->flags |= OutlineRule::Isolable;
            if (read.kind == RuleTag && read.hasOpen)
                rule->flags |= OutlineRule::HasOpen;
            rule->name = read.name;
            rule->items = std::move(read.items);
            if (!read.captures.empty())
                rule->captures = std::make_unique<std::vector<std::pair<QByteArray, int>>>(std::move(read.captures));
            // A rule without a scope still adds a null entry, which keeps the scope list in step
            // with the rule indexes.
            ruleScopes.push_back(read.scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(read.scope));
            names.push_back(rule->name);
            kinds.push_back(read.kind);
            rules.push_back(std::move(rule));
        }
    }
    // Regions come after all the rules because their sequences are resolved against the finished
    // name and kind lists. The pointers they keep into the rules stay valid as long as the rule
    // objects, which the rule set owns, are not replaced.
    const Json::Value* array = reader.arrayMember(root, "regions");
    for (Json::ArrayIndex i = 0; array && i < array->size() && regions.size() < kMaxRegions; ++i) {
        const Json::Value& element = (*array)[i];
        ReadFeatureRegion read;
        auto region = std::make_unique<OutlineRegionRule>();
        bool opaque = false;
        if (!reader.readSequence(element, names, kinds, &read) || !reader.stringMember(element, "name", &region->name) ||
            !reader.stringMember(element, "icon", &region->icon) ||
            !reader.stringMember(element, "title", &region->title) || !reader.boolMember(element, "opaque", &opaque))
            continue;
        // The null entry is already counted, so the first region gets index 1; if it is opaque,
        // its flags are 1 | 1 << 1 = 3.
        region->flags = (opaque ? 1u : 0u) | static_cast<uint32_t>(regions.size()) << 1;
        region->anchor = rules[static_cast<size_t>(read.anchor)].get();
        for (const int index : read.prefix)
            region->prefix.push_back(rules[static_cast<size_t>(index)].get());
        for (const int index : read.suffix)
            region->suffix.push_back(rules[static_cast<size_t>(index)].get());
        regions.push_back(std::move(region));
    }
    refs = reader.refs();
    // This needs the regions in place, since their titles decide which captures stay.
    pruneCaptures();
    return true;
}

// Sub-ranges are recorded only for the named groups that some title shows,
// and group numbers must fit the five capture bits of the codes.
void Outline::pruneCaptures()
{
    std::set<QByteArray> shown;
    for (const auto& region : regions) {
        if (!region || region->title.isEmpty())
            continue;
        SnippetTemplate title(region->title.toStdString());
        for (const SnippetStop& stop : title.stops()) {
            if (!stop.name.empty())
                shown.insert(QByteArray::fromStdString(stop.name));
        }
    }
    for (const auto& rule : rules) {
        if (!rule->captures)
            continue;
        auto& list = *rule->captures;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::pair<QByteArray, int>& capture) {
                                      // Group 31 is the last that fits five bits; 32 is dropped
                                      // even when a title shows its name.
                                      return capture.second > 31 || shown.count(capture.first) == 0;
                                  }),
                   list.end());
        // An emptied list becomes null, so a null test is enough to tell that a rule has no
        // captures to record.
        if (list.empty())
            rule->captures.reset();
    }
}

bool readOutlineFile(Language& language, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || root.isNull())
        return false;
    auto rules = std::make_unique<Outline>();
    Outline* outline = rules.get();
    language.setRuleSet(Language::OutlineRules, std::move(rules));
    return outline->read(root, path);
}

Outline* outlineRulesOf(const Language* language)
{
    // The checked cast gives null for an empty slot as well as for a rule set of another type.
    return language ? dynamic_cast<Outline*>(language->ruleSet(Language::OutlineRules)) : nullptr;
}

} // namespace Lang
