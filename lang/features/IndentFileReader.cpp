/*
 * Builds a language's indentation rules from JSON. readIndentFile parses the file, lets an
 * IndentFileReader fill a new Indent, and only then hands it to the language. The reader takes the
 * items first, since the delimiter looks up a block among them by name, and the triggers last.
 * Items and triggers are numbered as they are accepted, so an id is also the position in its
 * vector and in the matching scope list. Failures travel upwards as a false result or a cleared ok
 * flag, and the caller drops the element.
 */
#include "lang/features/IndentFileReader.h"

#include "app/JsonFile.h"
#include "lang/features/Indent.h"
#include "lang/features/ProbeRegex.h"
#include "lang/features/RuleFileMembers.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/Language.h"

#include <json/value.h>

#include <cstdlib>
#include <cstring>

namespace Lang {

namespace {

constexpr unsigned IndentRegexOptions = 0x80A0;

// Ties a member name in the file to the matcher slot that it fills.
struct IndentSlotKey {
    const char* key;
    int slot;
    bool plain; // a pattern string rather than an object with effects
};

// Only the kinds built from several named patterns have keys. Masks, statements and streams get an
// empty list because readItem reads their single matcher from the element itself.
std::vector<IndentSlotKey> indentSlotKeys(IndentItemKind kind)
{
    switch (kind) {
    case IndentBlock:
        return {{"begin", IndentSlot::Match, false}, {"end", IndentSlot::End, false}};
    case IndentBranch:
        return {{"begin", IndentSlot::Match, false}, {"end", IndentSlot::End, false}, {"middle", IndentSlot::Middle, false},
                {"statement", IndentSlot::Statement, false}};
    case IndentTag:
        return {{"begin", IndentSlot::Match, true}, {"end", IndentSlot::End, true},   {"keyword", IndentSlot::Keyword, true},
                {"open", IndentSlot::Open, false},  {"self", IndentSlot::Self, false}, {"close", IndentSlot::Close, false}};
    default:
        return {};
    }
}

// The size must exceed every slot that indentSlotKeys lists for the kind, since readPatternSlot
// indexes the vector without a check. There are more slots than keys: a block has two keys and
// three slots, so some entries stay null.
size_t indentSlotCount(IndentItemKind kind)
{
    switch (kind) {
    case IndentBlock:
        return 3;
    case IndentBranch:
        return 5;
    case IndentTag:
        return 9;
    default:
        return 2;
    }
}

// The leading integer of a text, as C reads one (0 for a word).
int64_t indentLeadingInteger(const QByteArray& text)
{
    // Parsing stops at the first character that is not part of the number: "+2t" gives 2, "-1"
    // gives -1, and "begin" or an empty text gives 0.
    return std::strtoll(text.constData(), nullptr, 10);
}

// A tag's own effects name no block: an opening or self-closing tag's line
// follows the line above it, a closing one its opening tag.
void rebaseTagEffects(IndentMatcher& matcher, int slot)
{
    if (matcher.thisEffect.base() == LineEffect::BaseBlock) {
        if (slot == IndentSlot::Close) {
            matcher.thisEffect.setBase(LineEffect::BaseBegin);
        } else {
            // With base number -1 this means the line above. Any offset mode read from the file is
            // replaced as well, but only when the base was a block.
            matcher.thisEffect.setBase(LineEffect::BaseThis);
            matcher.thisEffect.setOffsetMode(LineEffect::OffsetAuto);
            matcher.thisEffect.setBaseNumber(-1);
        }
    }
    // The line after a self-closing tag is measured from that tag's own line, while after an
    // opening or closing tag it is measured from the begin line.
    if (matcher.nextEffect.base() == LineEffect::BaseBlock)
        matcher.nextEffect.setBase(slot == IndentSlot::Self ? LineEffect::BaseThis : LineEffect::BaseBegin);
}

} // namespace

IndentFileReader::IndentFileReader(Indent& rules, const QString& file)
    : rules_(rules), file_(file)
{
}

void IndentFileReader::read(const Json::Value& root)
{
    if (!root.isObject())
        return;
    // The order of this table, not that of the file, decides the ids: masks come first, then
    // statements, and so on.
    static const struct {
        const char* key;
        IndentItemKind kind;
    } lists[] = {{"masks", IndentMask},   {"statements", IndentStatement}, {"streams", IndentStream},
                 {"blocks", IndentBlock}, {"branches", IndentBranch},      {"tags", IndentTag}};
    for (const auto& list : lists) {
        if (const Json::Value* array = RuleFileMembers::array(root, list.key, file_))
            readItems(*array, list.kind);
    }
    // Has to follow the items, because a block name can only be resolved once the blocks have
    // their ids.
    readDelimiter(root);
    readTriggers(root);
}

void IndentFileReader::readItems(const Json::Value& array, IndentItemKind kind)
{
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        // The limit covers the items of all lists together, so a long early list can leave no room
        // for later ones.
        if (rules_.items.size() >= IndentItem::MaxItems)
            return;
        QByteArray scope;
        std::unique_ptr<IndentItem> item = readItem(array[i], kind, &scope);
        if (!item)
            continue;
        // Numbered only after it was read successfully, so dropped elements leave no holes. The
        // scope is pushed in the same step to keep itemScopes aligned with items.
        item->id = static_cast<uint32_t>(rules_.items.size());
        rules_.items.push_back(std::move(item));
        rules_.itemScopes.push_back(RuleFileMembers::selectorOf(scope));
    }
}

std::unique_ptr<IndentItem> IndentFileReader::readItem(const Json::Value& element, IndentItemKind kind,
                                                       QByteArray* scope)
{
    if (!element.isObject()) {
        RuleFileMembers::report(file_, QStringLiteral("an indentation item is not an object; dropped"));
        return nullptr;
    }
    auto item = std::make_unique<IndentItem>();
    item->kind = kind;
    item->matchers.resize(indentSlotCount(kind));
    bool ok = true;
    // These kinds carry "match", "this" and "next" directly on the element; the others hold them
    // in nested members.
    if (kind == IndentMask || kind == IndentStatement || kind == IndentStream) {
        item->matchers[IndentSlot::Match] = readMatcher(element, &ok);
        if (!ok)
            return nullptr;
        // readMatcher reports success even without a pattern, so the need for one is checked here.
        // A stream may do without, but must then have a scope, as tested below.
        if (kind != IndentStream && !item->matchers[IndentSlot::Match]->pattern)
            return nullptr;
    } else {
        for (const IndentSlotKey& key : indentSlotKeys(kind)) {
            if (!readPatternSlot(element, key.key, *item, key.slot, key.plain))
                return nullptr;
        }
        // A missing member passes readPatternSlot and leaves its slot null, so the two that an
        // item cannot work without are checked once all keys are done.
        if (!item->matchers[IndentSlot::Match] || !item->matchers[IndentSlot::End])
            return nullptr;
    }
    if (!RuleFileMembers::readString(element, "name", &item->name, file_) ||
        !RuleFileMembers::readScopeText(element, scope, file_))
        return nullptr;
    if (kind == IndentStream && scope->isEmpty())
        return nullptr;
    if (kind == IndentStatement) {
        bool delimited = false;
        if (!RuleFileMembers::readBool(element, "delimiter", &delimited, file_))
            return nullptr;
        // The kind changes after the matchers were sized, which is fine because both statement
        // kinds use the default two slots.
        if (delimited)
            item->kind = IndentDelimitedStatement;
    }
    if (kind == IndentBranch && !RuleFileMembers::readBool(element, "isolable", &item->isolable, file_))
        return nullptr;
    return item;
}

// True means the item can go on, also when the member is absent or null and the slot stays empty.
// False makes readItem drop the whole item, not just this slot.
bool IndentFileReader::readPatternSlot(const Json::Value& element, const char* key, IndentItem& item, int slot,
                                       bool plain)
{
    const Json::Value* value = element.find(key, key + std::strlen(key));
    if (!value || value->isNull())
        return true;
    std::unique_ptr<IndentMatcher> matcher;
    if (plain) {
        QByteArray text;
        if (!RuleFileMembers::readString(element, key, &text, file_))
            return false;
        // A plain slot takes a pattern only; its line effects keep their defaults.
        matcher = std::make_unique<IndentMatcher>();
        if (!text.isEmpty())
            matcher->pattern = compileGrammarRegex(text, IndentRegexOptions);
    } else {
        if (!value->isObject()) {
            RuleFileMembers::report(file_, QStringLiteral("\"%1\" is not an object; element dropped")
                                               .arg(QString::fromUtf8(key)));
            return false;
        }
        bool ok = true;
        matcher = readMatcher(*value, &ok);
        if (!ok)
            return false;
    }
    // The "open" member of a tag may exist just for its line effects. Everywhere else a member
    // that is present but yields no pattern drops the item, so an empty "begin" string is not the
    // same as a missing one.
    const bool mayLackPattern = item.kind == IndentTag && slot == IndentSlot::Open;
    if (!matcher->pattern && !mayLackPattern)
        return false;
    if (item.kind == IndentTag && (slot == IndentSlot::Open || slot == IndentSlot::Self || slot == IndentSlot::Close))
        rebaseTagEffects(*matcher, slot);
    item.matchers[static_cast<size_t>(slot)] = std::move(matcher);
    return true;
}

// Returns a matcher even on failure, so callers have to look at *ok rather than test for null. An
// empty "match" leaves the pattern null with *ok still true. Each later step runs only while *ok
// holds.
std::unique_ptr<IndentMatcher> IndentFileReader::readMatcher(const Json::Value& element, bool* ok)
{
    auto matcher = std::make_unique<IndentMatcher>();
    QByteArray text;
    *ok = RuleFileMembers::readString(element, "match", &text, file_);
    if (*ok && !text.isEmpty())
        matcher->pattern = compileGrammarRegex(text, IndentRegexOptions);
    if (*ok)
        matcher->thisEffect = readLineEffect(element, "this", ok);
    if (*ok)
        matcher->nextEffect = readLineEffect(element, "next", ok);
    return matcher;
}

// Clears *ok on failure but does not set it on success, so the caller must pass it in as true.
// Without the member, the automatic effect for "this" or "next" is returned unchanged.
LineEffect IndentFileReader::readLineEffect(const Json::Value& element, const char* key, bool* ok)
{
    const bool isThis = qstrcmp(key, "this") == 0;
    LineEffect effect = LineEffect::automatic(isThis);
    // The lookup is valid only on an object, hence the test of the element before it.
    const Json::Value* object = element.isObject() ? element.find(key, key + std::strlen(key)) : nullptr;
    if (!object || object->isNull())
        return effect;
    if (!object->isObject()) {
        RuleFileMembers::report(file_, QStringLiteral("\"%1\" is not an object; element dropped")
                                           .arg(QString::fromUtf8(key)));
        *ok = false;
        return effect;
    }
    QByteArray baseLine;
    QByteArray offset;
    if (!RuleFileMembers::readString(*object, "baseLine", &baseLine, file_) ||
        !RuleFileMembers::readString(*object, "offset", &offset, file_)) {
        *ok = false;
        return effect;
    }
    baseLine = baseLine.toLower();
    offset = offset.toLower();
    // A signed or empty text counts from the current line, and any other text is an absolute line.
    // So "-1" gives BaseThis with number -1, "12" gives BaseAbsolute with 12, and "block" keeps
    // its own base with number 0.
    if (baseLine == "block")
        effect.setBase(LineEffect::BaseBlock);
    else if (baseLine == "begin")
        effect.setBase(LineEffect::BaseBegin);
    else if (baseLine == "this" || baseLine.isEmpty() || baseLine.startsWith('-') || baseLine.startsWith('+'))
        effect.setBase(LineEffect::BaseThis);
    else
        effect.setBase(LineEffect::BaseAbsolute);
    effect.setBaseNumber(indentLeadingInteger(baseLine));

    if (offset == "ignore") {
        effect.setOffsetMode(LineEffect::OffsetIgnore);
        return effect;
    }
    // Leaves the mode, offset and unit that the automatic effect started with.
    if (offset == "auto")
        return effect;
    int64_t count = 0;
    if (offset.startsWith("column")) {
        effect.setOffsetMode(LineEffect::OffsetColumn);
        // Skips the six letters of "column", so "column4" gives 4 and "column20" is held to 16.
        count = qBound<int64_t>(-16, indentLeadingInteger(offset.mid(6)), 16);
    } else if (!offset.isEmpty() && (offset.startsWith('-') || offset.startsWith('+'))) {
        // The sign is what makes an offset relative: "+1t" is one tab more, while "1t" falls to
        // the absolute branch. An empty offset goes there too, with a count of 0.
        effect.setOffsetMode(LineEffect::OffsetRelative);
        count = qBound<int64_t>(-16, indentLeadingInteger(offset), 16);
    } else {
        effect.setOffsetMode(LineEffect::OffsetAbsolute);
        count = qBound<int64_t>(LineEffect::MinOffset, indentLeadingInteger(offset), LineEffect::MaxOffset);
    }
    effect.setOffset(static_cast<int>(count));
    const char last = offset.isEmpty() ? 0 : offset.back();
    // The number parser stopped before any unit letter, so it is read from the end: "-3s" is three
    // columns less, "2t" two tabs. Every other ending, digits included, counts in indent levels.
    effect.setUnit(last == 's' ? LineEffect::UnitColumn : (last == 't' ? LineEffect::UnitTab : LineEffect::UnitIndent));
    return effect;
}

void IndentFileReader::readDelimiter(const Json::Value& root)
{
    const Json::Value* delimiter = RuleFileMembers::object(root, "delimiter", file_);
    if (!delimiter)
        return;
    QByteArray block;
    if (RuleFileMembers::readString(*delimiter, "block", &block, file_) && !block.isEmpty()) {
        // The first block with this name wins. If none matches, blockId keeps its earlier value.
        for (const auto& item : rules_.items) {
            if (item->kind == IndentBlock && item->name == block) {
                rules_.delimiter.blockId = static_cast<int32_t>(item->id);
                break;
            }
        }
    }
    const Json::Value* statement = RuleFileMembers::object(*delimiter, "statement", file_);
    if (!statement)
        return;
    // Works on a copy and commits it only when all parts were read, so a bad member cannot leave
    // half a statement setting. The copy is made after the block lookup and therefore carries the
    // blockId found there.
    IndentDelimiter read = rules_.delimiter;
    bool ok = RuleFileMembers::readBool(*statement, "lineBreak", &read.lineBreak, file_);
    if (ok)
        read.thisEffect = readLineEffect(*statement, "this", &ok);
    if (ok)
        read.nextEffect = readLineEffect(*statement, "next", &ok);
    if (ok)
        read.sublineEffect = readLineEffect(*statement, "subline", &ok);
    if (ok)
        rules_.delimiter = read;
}

void IndentFileReader::readTriggers(const Json::Value& root)
{
    const Json::Value* triggers = RuleFileMembers::array(root, "triggers", file_);
    if (!triggers)
        return;
    for (Json::ArrayIndex i = 0; i < triggers->size(); ++i) {
        const Json::Value& element = (*triggers)[i];
        QByteArray text;
        QByteArray scope;
        if (!element.isObject() || !RuleFileMembers::readString(element, "match", &text, file_) ||
            !RuleFileMembers::readScopeText(element, &scope, file_) || text.isEmpty())
            continue;
        auto trigger = std::make_unique<IndentTrigger>();
        trigger->pattern = compileProbeRegex(text, IndentRegexOptions);
        // Skipped before an id is given, so trigger ids stay without gaps and in line with
        // triggerScopes.
        if (!trigger->pattern)
            continue;
        trigger->id = static_cast<uint32_t>(rules_.triggers.size());
        rules_.triggers.push_back(std::move(trigger));
        rules_.triggerScopes.push_back(RuleFileMembers::selectorOf(scope));
    }
}

bool readIndentFile(Language& language, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || root.isNull())
        return false;
    auto rules = std::make_unique<Indent>();
    IndentFileReader(*rules, path).read(root);
    bool reindent = true;
    // Any root but null gets this far. One that is not an object, such as an array, has no members
    // to look up; it gives the language an empty rule set and still counts as read.
    if (root.isObject())
        RuleFileMembers::readBool(root, "reindent", &reindent, path);
    language.setRuleSet(Language::IndentRules, std::move(rules));
    language.hasIndentRules = true;
    // The file states the opposite of the field: "reindent": false sets indentKeepsLines to true,
    // and without the member it is false.
    language.indentKeepsLines = !reindent;
    return true;
}

} // namespace Lang
