/*
 * Turns the JSON of a completion file into lists, regions and triggers that refer to each other by
 * raw pointer or by index. Top-level lists are read before the regions, and every kept list enters
 * one table of names that later includes look up. A region's index is its place among the regions
 * kept so far, and its triggers carry that index, so the order of the checks and of the appends
 * matters. An element that fails a check is reported and skipped while reading goes on.
 */
#include "lang/features/CompleteFileReader.h"

#include "app/JsonFile.h"
#include "lang/features/Complete.h"
#include "lang/features/CompletionRegion.h"
#include "lang/features/CompletionTrigger.h"
#include "lang/features/ProbeRegex.h"
#include "lang/features/RuleFileMembers.h"
#include "lang/features/WordList.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/regex/DeluxeRegex.h"

#include <json/value.h>

#include <atomic>
#include <cstring>

namespace {

void completeElementDropped(const QString& file, const QString& element, const QString& why)
{
    RuleFileMembers::report(file, QStringLiteral("%1 left out: %2").arg(element, why));
}

// A null member counts as absent here, unlike in readRegionFlag, where it means false.
const Json::Value* completeMember(const Json::Value& element, const char* key)
{
    const Json::Value* value = element.find(key, key + std::strlen(key));
    return value && !value->isNull() ? value : nullptr;
}

// Generated names of unnamed lists count over every language read since start-up.
std::atomic<uint64_t> unnamedListCounter{0};

constexpr unsigned CompleteRegexOptions = 0x80A0;

// "pull" and "push": absent reads as true, a present null as false.
bool readRegionFlag(const Json::Value& element, const char* key, bool* out, const QString& file)
{
    // The true for an absent member is the initial value set in readRegion; only the null case has
    // to be written here.
    const Json::Value* value = element.find(key, key + std::strlen(key));
    if (value && value->isNull()) {
        *out = false;
        return true;
    }
    return RuleFileMembers::readBool(element, key, out, file);
}

} // namespace

namespace Lang {

bool readCompleteFile(Language& language, const QString& path)
{
    std::unique_ptr<Complete> rules;
    // Read into a local pointer first, so the language keeps its present rules when the file does
    // not read.
    if (!CompleteFileReader::readCompleteFile(rules, path))
        return false;
    language.setRuleSet(Language::CompleteRules, std::move(rules));
    return true;
}

bool CompleteFileReader::readCompleteFile(std::unique_ptr<Complete>& slot, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    // From here on the old rules are gone: valid JSON whose root is not an object leaves an empty
    // rule set, and the result is still true.
    slot = std::make_unique<Complete>();
    CompleteFileReader(*slot, path).read(root);
    return true;
}

CompleteFileReader::CompleteFileReader(Complete& rules, const QString& file)
    : rules_(rules), file_(file)
{
}

void CompleteFileReader::read(const Json::Value& root)
{
    if (!root.isObject()) {
        completeElementDropped(file_, QStringLiteral("the whole file"), QStringLiteral("not an object"));
        return;
    }
    // Must come before the regions: an include finds only names that were already read.
    if (const Json::Value* repository = RuleFileMembers::array(root, "repository", file_)) {
        for (Json::ArrayIndex i = 0; i < repository->size(); ++i)
            readWordList((*repository)[i]);
    }
    if (const Json::Value* regions = RuleFileMembers::array(root, "regions", file_)) {
        for (Json::ArrayIndex i = 0; i < regions->size(); ++i) {
            // Counts the regions kept, not the elements seen, so a dropped element uses up no
            // place.
            if (rules_.regions.size() >= static_cast<size_t>(Complete::MaxRegions))
                break;
            readRegion((*regions)[i]);
        }
    }
}

// The result is a borrowed pointer; rules_.lists owns the list. It stays valid while that vector
// grows, since only the owning pointers move.
WordList* CompleteFileReader::readWordList(const Json::Value& element)
{
    const QString what = QStringLiteral("word list");
    if (!element.isObject()) {
        completeElementDropped(file_, what, QStringLiteral("not an object"));
        return nullptr;
    }
    // An include decides alone: the other members of the element are not looked at.
    if (completeMember(element, "include")) {
        QByteArray include;
        if (!RuleFileMembers::readString(element, "include", &include, file_)) {
            completeElementDropped(file_, what, QStringLiteral("\"include\" is not a string"));
            return nullptr;
        }
        if (!include.startsWith('#'))
            return nullptr;
        // "#words" looks up "words". A name that is unknown, or defined further down the file,
        // gives null.
        return names_.value(include.mid(1), nullptr);
    }
    QByteArray append;
    QByteArray prepend;
    QByteArray name;
    if (!RuleFileMembers::readString(element, "append", &append, file_) || !RuleFileMembers::readString(element, "prepend", &prepend, file_) ||
        !RuleFileMembers::readString(element, "name", &name, file_)) {
        completeElementDropped(file_, what, QStringLiteral("\"append\", \"prepend\" or \"name\" is not a string"));
        return nullptr;
    }
    // Held locally until all checks are done, so one text of the wrong type discards the whole
    // list and leaves nothing behind in the rule set.
    auto list = std::make_unique<WordList>();
    if (const Json::Value* texts = completeMember(element, "texts")) {
        if (!texts->isArray()) {
            completeElementDropped(file_, what, QStringLiteral("\"texts\" is not an array"));
            return nullptr;
        }
        for (Json::ArrayIndex i = 0; i < texts->size(); ++i) {
            const Json::Value& text = (*texts)[i];
            if (!text.isString()) {
                completeElementDropped(file_, what, QStringLiteral("a text is not a string"));
                return nullptr;
            }
            list->texts.push_back(QByteArray::fromStdString(text.asString()));
        }
    }
    // A list without texts is skipped before its name is registered, so an include of that name
    // does not find it.
    if (list->texts.empty())
        return nullptr;
    list->append = append;
    list->prepend = prepend;
    // The first unnamed list since start-up becomes "^1", the next "^2". Only lists that got this
    // far use up a number.
    if (name.isEmpty())
        name = "^" + QByteArray::number(static_cast<qulonglong>(++unnamedListCounter));
    WordList* kept = list.get();
    // A later list with a taken name is still stored and returned to its own region, but includes
    // keep finding the first one.
    if (!names_.contains(name))
        names_.insert(name, kept);
    rules_.lists.push_back(std::move(list));
    return kept;
}

void CompleteFileReader::readRegion(const Json::Value& element)
{
    // The place this region will take if it is kept. When the second of three elements is dropped,
    // the third gets index 1, and messages use that number too.
    const int index = static_cast<int>(rules_.regions.size());
    const QString what = QStringLiteral("region %1").arg(index);
    if (!element.isObject()) {
        completeElementDropped(file_, what, QStringLiteral("not an object"));
        return;
    }
    QByteArray match;
    QByteArray icon;
    QByteArray scope;
    bool pull = true;
    bool push = true;
    if (!RuleFileMembers::readString(element, "match", &match, file_) || !RuleFileMembers::readString(element, "icon", &icon, file_) ||
        !RuleFileMembers::readScopeText(element, &scope, file_) || !readRegionFlag(element, "pull", &pull, file_) ||
        !readRegionFlag(element, "push", &push, file_)) {
        completeElementDropped(file_, what, QStringLiteral("a member has the wrong type"));
        return;
    }
    auto region = std::make_unique<CompletionRegion>();
    // Compiled before the lists and triggers are read, so a region dropped for its pattern leaves
    // none of them in the rule set.
    if (!match.isEmpty()) {
        region->pattern = compileGrammarRegex(match, CompleteRegexOptions);
        if (!region->pattern) {
            completeElementDropped(file_, what, QStringLiteral("\"match\" does not compile"));
            return;
        }
    }
    if (const Json::Value* repository = RuleFileMembers::array(element, "repository", file_)) {
        for (Json::ArrayIndex i = 0; i < repository->size(); ++i) {
            if (WordList* list = readWordList((*repository)[i]))
                region->lists.push_back(list);
        }
    }
    // These triggers already store the index of a region that is appended only below. Nothing
    // after this call may drop the region, or they would point at the next one.
    if (const Json::Value* triggers = RuleFileMembers::array(element, "triggers", file_))
        readTriggers(*triggers, index);
    // Region 3 with both flags gives 1 | 2 | 12 = 15; with push alone it gives 14.
    region->flags = (pull ? CompletionRegion::Pull : 0u) | (push ? CompletionRegion::Push : 0u) |
                    (static_cast<uint32_t>(index) << 2);
    region->icon = icon;
    // A null selector is appended too, which keeps both vectors at the same length and a region's
    // scope at the region's index.
    rules_.regionScopes.push_back(scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(scope));
    rules_.regions.push_back(std::move(region));
}

void CompleteFileReader::readTriggers(const Json::Value& array, int region)
{
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        // The limit holds for the whole file, not for one region. With at most 512 triggers the
        // highest index is 511, the largest that fits in nine bits.
        if (rules_.triggers.size() >= static_cast<size_t>(Complete::MaxTriggers))
            return;
        const Json::Value& element = array[i];
        // Here i is the position in this array, which can differ from the index the trigger gets
        // in the rule set.
        const QString what = QStringLiteral("trigger %1 of region %2").arg(i).arg(region);
        QByteArray match;
        QByteArray scope;
        if (!element.isObject() || !RuleFileMembers::readString(element, "match", &match, file_) ||
            !RuleFileMembers::readScopeText(element, &scope, file_)) {
            completeElementDropped(file_, what, QStringLiteral("not an object, or a member has the wrong type"));
            continue;
        }
        // A trigger without a pattern is passed over without a message and takes no index.
        if (match.isEmpty())
            continue;
        auto trigger = std::make_unique<CompletionTrigger>();
        trigger->pattern = compileProbeRegex(match, CompleteRegexOptions);
        if (!trigger->pattern) {
            completeElementDropped(file_, what, QStringLiteral("\"match\" does not compile"));
            continue;
        }
        const auto index = static_cast<uint32_t>(rules_.triggers.size());
        // Trigger 5 of region 3 gives 5 | 1536 = 1541.
        trigger->word = index | (static_cast<uint32_t>(region) << 9);
        rules_.triggers.push_back(std::move(trigger));
        rules_.triggerScopes.push_back(scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(scope));
    }
}

} // namespace Lang
