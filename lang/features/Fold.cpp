/*
 * Turns a parsed fold file into token rules and regions, and hands out the numeric codes that
 * stand for them. readFoldFile installs an empty rule set in the language and then fills it
 * through read, which takes the rules first because regions refer to them by position. Rules and
 * their scopes sit in parallel vectors, so one index serves both.
 */
#include "lang/features/Fold.h"

#include "app/JsonFile.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"

#include <json/value.h>

namespace Lang {

Fold::Fold()
{
    // Real regions start at index 1 behind this placeholder, which is why hasRegions tests for
    // more than one entry.
    regions.push_back(nullptr);
    tokenCodes.idOf(0);
    plainCode = tokenCodes.idOf(kPlainBit) << 2;
    spanCodes.idOf(0);
}

Fold::~Fold() = default;

uint32_t Fold::plainTokenCode(int languageIndex)
{
    if (languageIndex == 0)
        return plainCode;
    // The shift leaves two low bits free for the alternation of the token marks. Index 3 interns
    // code 0x4003; only five bits of the index survive, so 35 would give the same code.
    return tokenCodes.idOf(static_cast<uint32_t>(languageIndex & 0x1F) | kPlainBit) << 2;
}

bool Fold::read(const Json::Value& root, const QString& file)
{
    FeatureRuleReader reader(FeatureRuleReader::FoldFlavor, file);
    const int typeWord = reader.readType(root);
    if (typeWord < 0)
        return false;
    type = static_cast<uint8_t>(typeWord);
    bool greedyFlag = type != FeatureParagraph;
    if (!reader.boolMember(root, "greedy", &greedyFlag))
        greedyFlag = type != FeatureParagraph;
    greedy = greedyFlag ? 1 : 0;
    reader.readRefs(root);
    std::vector<QByteArray> names;
    std::vector<uint8_t> kinds;
    // Masks are read first and so take the lower rule indexes, whatever the order of the members
    // in the file.
    for (const bool maskMode : {true, false}) {
        const Json::Value* array = reader.arrayMember(root, maskMode ? "masks" : "patterns");
        for (Json::ArrayIndex i = 0; array && i < array->size(); ++i) {
            ReadFeatureRule read;
            if (!reader.readRule((*array)[i], maskMode, &read))
                continue;
            if (rules.size() >= kMaxRules) {
                reader.diagnose(QStringLiteral("more than 512 rules; rule \"%1\" dropped").arg(QString::fromUtf8(read.name)));
                continue;
            }
            auto rule = std::make_unique<FoldRule>();
            // Rule 5 of kind 2 gets 5 | 2 << 9 = 1029. The limit of 512 rules keeps the index
            // inside its nine bits, clear of the kind.
            rule->flags = static_cast<uint32_t>(rules.size()) | static_cast<uint32_t>(read.kind) << 9;
            if (read.ignoreComment)
                rule->flags |= FoldRule::IgnoreComment;
            if (read.ignoreString)
                rule->flags |= FoldRule::IgnoreString;
            if (read.isolable)
                rule->flags |= FoldRule::Isolable;
            if (read.kind == RuleTag && read.hasOpen)
                rule->flags |= FoldRule::HasOpen;
            rule->name = read.name;
            rule->items = std::move(read.items);
            ruleScopes.push_back(read.scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(read.scope));
            // Names and kinds grow in step with rules, so the positions that readSequence finds in
            // them can index rules directly.
            names.push_back(rule->name);
            kinds.push_back(read.kind);
            rules.push_back(std::move(rule));
        }
    }
    const Json::Value* array = reader.arrayMember(root, "regions");
    for (Json::ArrayIndex i = 0; array && i < array->size() && regions.size() < kMaxRegions; ++i) {
        const Json::Value& element = (*array)[i];
        ReadFeatureRegion read;
        auto region = std::make_unique<FoldRegionRule>();
        bool opaque = false;
        bool merge = false;
        if (!reader.readSequence(element, names, kinds, &read) || !reader.stringMember(element, "name", &region->name) ||
            !reader.stringMember(element, "title", &region->title) || !reader.boolMember(element, "opaque", &opaque) ||
            !reader.boolMember(element, "merge", &merge))
            continue;
        // A region skipped above uses up no index. The third one kept, with merge set, gets 1 | 3
        // << 2 = 13.
        region->flags = (merge ? 1u : 0u) | (opaque ? 2u : 0u) | static_cast<uint32_t>(regions.size()) << 2;
        // Borrowed pointers: rules owns the objects, each in its own allocation.
        region->anchor = rules[static_cast<size_t>(read.anchor)].get();
        for (const int index : read.prefix)
            region->prefix.push_back(rules[static_cast<size_t>(index)].get());
        for (const int index : read.suffix)
            region->suffix.push_back(rules[static_cast<size_t>(index)].get());
        regions.push_back(std::move(region));
    }
    refs = reader.refs();
    return true;
}

bool readFoldFile(Language& language, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || root.isNull())
        return false;
    auto rules = std::make_unique<Fold>();
    // Taken before ownership moves to the language, because the set is filled only after it is
    // installed.
    Fold* fold = rules.get();
    language.setRuleSet(Language::FoldRules, std::move(rules));
    return fold->read(root, path);
}

Fold* foldRulesOf(const Language* language)
{
    // The cast also gives null when the slot is empty.
    return language ? dynamic_cast<Fold*>(language->ruleSet(Language::FoldRules)) : nullptr;
}

} // namespace Lang
