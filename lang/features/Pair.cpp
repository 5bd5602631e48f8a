/*
 * Turns a JSON rule file into a Pair and answers questions about the result. readPairFile parses
 * the file and runs one PairFileReader over five arrays; the reader checks an element, compiles
 * its patterns and appends it to items and itemScopes together, so index, id and scope stay
 * aligned. The order of the arrays matters, because branches refer to blocks by name. The states
 * map gives state words small ids, and the base functions turn those ids into run values.
 */
#include "lang/features/Pair.h"

#include "app/JsonFile.h"
#include "lang/features/PairItem.h"
#include "lang/features/RuleFileMembers.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/regex/DeluxeRegex.h"
#include "text/storage/Bimap.h"

#include <json/value.h>

#include <QHash>

namespace {

void pairElementDropped(const QString& file, const QString& element, const QString& why)
{
    RuleFileMembers::report(file, QStringLiteral("%1 left out: %2").arg(element, why));
}

constexpr unsigned PairPatternOptions = 0x80A4;

struct PairRoleKey {
    uint8_t role;
    const char* key;
};

// The keys each kind reads, in role order.
std::vector<PairRoleKey> pairRoleKeys(uint8_t kind)
{
    switch (kind) {
    case PairMask:
    case PairBarrier:
        return {{PairBegin, "match"}};
    case PairBlock:
    case PairBranch:
        return {{PairBegin, "begin"}, {PairMiddle, "middle"}, {PairEnd, "end"}};
    default:
        return {{PairBegin, "begin"}, {PairMiddle, "middle"}, {PairEnd, "end"}, {PairKeyword, "keyword"},
                {PairOpen, "open"},   {PairSelf, "self"},     {PairClose, "close"}};
    }
}

// Reads one ".pair" file into a rule set; a faulty element is left out with a
// diagnostic line and takes no id.
class PairFileReader {
public:
    PairFileReader(Lang::Pair& rules, const QString& file)
        : rules_(rules), file_(file)
    {
    }

    void readItems(const Json::Value& root, const char* key, uint8_t kind)
    {
        const Json::Value* array = RuleFileMembers::array(root, key, file_);
        if (!array)
            return;
        for (Json::ArrayIndex i = 0; i < array->size(); ++i) {
            // Ids must fit the 20 item bits of a state word: with 0x100000 items the last id is
            // 0xFFFFF. Further elements are skipped without a diagnostic.
            if (rules_.items.size() >= Lang::Pair::MaxItems)
                return;
            QString why;
            if (!readItem((*array)[i], kind, &why))
                pairElementDropped(file_, QStringLiteral("%1 %2").arg(QString::fromLatin1(key)).arg(i), why);
        }
    }

private:
    bool readItem(const Json::Value& element, uint8_t kind, QString* why)
    {
        if (!element.isObject()) {
            *why = QStringLiteral("not an object");
            return false;
        }
        auto item = std::make_unique<PairItem>();
        item->kind = kind;
        for (const PairRoleKey& role : pairRoleKeys(kind)) {
            QByteArray text;
            // An absent member also returns true and leaves text empty, so missing and empty
            // patterns are treated alike below.
            if (!RuleFileMembers::readString(element, role.key, &text, file_)) {
                *why = QStringLiteral("\"%1\" is not a string").arg(QString::fromLatin1(role.key));
                return false;
            }
            std::shared_ptr<DeluxeRegex> regex = text.isEmpty() ? nullptr
                                                                : compileGrammarRegex(text, PairPatternOptions);
            if (regex) {
                item->patterns.emplace_back(std::move(regex), role.role);
                if (role.role == PairOpen)
                    item->hasOpen = true;
                continue;
            }
            const bool single = kind == PairMask || kind == PairBarrier;
            // A mask or barrier may lack its pattern but not have a broken one. The other kinds
            // need begin and end; a middle or tag part that is missing or does not compile is
            // simply not added to patterns.
            if ((single && !text.isEmpty()) || (!single && (role.role == PairBegin || role.role == PairEnd))) {
                *why = QStringLiteral("\"%1\" is missing or does not compile").arg(QString::fromLatin1(role.key));
                return false;
            }
        }
        QByteArray name;
        QByteArray scope;
        if (!RuleFileMembers::readString(element, "name", &name, file_) || !RuleFileMembers::readBool(element, "ignoreComment", &item->ignoreComment, file_) ||
            !RuleFileMembers::readBool(element, "ignoreString", &item->ignoreString, file_) || !RuleFileMembers::readScopeText(element, &scope, file_)) {
            *why = QStringLiteral("a member has the wrong type");
            return false;
        }
        // The id is the index the item gets from push_back below. A return before that leaves the
        // size as it was, so the next element takes the same number.
        item->id = static_cast<uint32_t>(rules_.items.size());
        if (kind == PairBranch) {
            QByteArray endInBlock;
            if (!RuleFileMembers::readString(element, "endInBlock", &endInBlock, file_) ||
                !RuleFileMembers::readBool(element, "endMustExist", &item->endMustExist, file_) ||
                !RuleFileMembers::readBool(element, "isolable", &item->isolable, file_) || !RuleFileMembers::readBool(element, "nested", &item->nested, file_)) {
                *why = QStringLiteral("a member has the wrong type");
                return false;
            }
            if (!endInBlock.isEmpty()) {
                // Finds just the blocks that were already read, so readPairFile must read blocks
                // before branches.
                const auto block = blocks_.constFind(endInBlock);
                if (block == blocks_.constEnd()) {
                    *why = QStringLiteral("\"endInBlock\" names no block");
                    return false;
                }
                item->endBlockId = static_cast<int32_t>(*block);
                // Overrides what the file said for isolable: a branch with an end block is not
                // isolable.
                item->isolable = false;
            }
        }
        if (kind == PairBlock && !name.isEmpty() && !blocks_.contains(name))
            blocks_.insert(name, item->id);
        if (kind == PairTag)
            rules_.hasTags = true;
        // Both vectors grow in the same step; itemScopes needs its entry, null included, or later
        // scopes would shift to the wrong items.
        rules_.items.push_back(std::move(item));
        rules_.itemScopes.push_back(scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(scope));
        return true;
    }

    Lang::Pair& rules_;
    QString file_;
    // Block names seen so far; the first block of a name keeps it.
    QHash<QByteArray, uint32_t> blocks_;
};

} // namespace

namespace Lang {

Pair::Pair()
    : states(std::make_unique<Bimap<unsigned int>>())
{
    // The order fixes the ids: 0, then 1 for plain and 2 for masked text, which times 4 give the
    // defaults plainBase 4 and maskedBase 8.
    states->idOf(0);
    states->idOf(PlainWord);
    states->idOf(MaskedWord);
}

Pair::~Pair() = default;

bool Pair::readPairFile(std::unique_ptr<Pair>& slot, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    // Replaces the old rules before the root is checked, so valid JSON that is not an object
    // leaves an empty rule set and returns true.
    slot = std::make_unique<Pair>();
    if (!root.isObject()) {
        pairElementDropped(path, QStringLiteral("the whole file"), QStringLiteral("not an object"));
        return true;
    }
    PairFileReader reader(*slot, path);
    reader.readItems(root, "masks", PairMask);
    reader.readItems(root, "barriers", PairBarrier);
    reader.readItems(root, "blocks", PairBlock);
    reader.readItems(root, "branches", PairBranch);
    reader.readItems(root, "tags", PairTag);
    return true;
}

bool Pair::readPairFile(Language& language, const QString& path)
{
    // Read into a local first: when the file cannot be read, the language keeps its present rules.
    std::unique_ptr<Pair> rules;
    if (!readPairFile(rules, path))
        return false;
    language.setRuleSet(Language::PairRules, std::move(rules));
    return true;
}

Pair* Pair::of(const Language* language)
{
    // The cast is unchecked and relies on the PairRules slot holding nothing but a Pair, as the
    // function above stores it.
    return language ? static_cast<Pair*>(language->ruleSet(Language::PairRules)) : nullptr;
}

bool Pair::hasPairItems() const
{
    for (const auto& item : items) {
        if (item->kind != PairMask)
            return true;
    }
    return false;
}

int32_t Pair::plainBaseFor(uint32_t languageIndex)
{
    // The main language takes the fixed base and skips the map. For language 3 the word is
    // 0x2000003; if its id is 7, the result is 28.
    return languageIndex == 0 ? plainBase : static_cast<int32_t>(states->idOf(PlainWord | languageIndex) * 4);
}

int32_t Pair::maskedBaseFor(uint32_t languageIndex)
{
    return languageIndex == 0 ? maskedBase : static_cast<int32_t>(states->idOf(MaskedWord | languageIndex) * 4);
}

uint32_t Pair::idOfWord(uint32_t word)
{
    return states->idOf(word);
}

uint32_t Pair::wordOfId(uint32_t id) const
{
    return states->valueOf(id);
}

} // namespace Lang
