/*
 * Matches typed keys against the entries of two groups and runs the command of the entry that
 * fits. parseKey builds the entries; handleKeyPress adds each key to the pending sequence, splits
 * off a leading count and gives dispatch either the entries of group 0 and then of group 1 or,
 * later in a sequence, the candidates that the key before left waiting. Within a group, later
 * entries are tried first and so win over earlier ones. Sequence and candidates live in the
 * caller's variant between keys. Compiled conditions and commands return to their source texts
 * when the engine changes.
 */
#include "actions/SuperKeymap.h"

#include "actions/EngineRetirement.h"
#include "actions/KeyPatternText.h"
#include "actions/SuperAction.h"
#include "app/DebugLog.h"
#include "app/KeySequenceEncoder.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "kit/ScriptEngine.h"
#include "text/regex/Pcre2JitContext.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>

#include <algorithm>

namespace {

// A blank text means any mode. Unknown names add nothing, so "normal, foo" gives the normal mode
// alone and "foo" gives 0, on which parseKey drops the entry.
int keyModesOf(const QVariant& value)
{
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return Tovik::AnyMode;
    int modes = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        if (name == QLatin1String("widget"))
            modes |= Tovik::WidgetMode;
        else if (name == QLatin1String("normal"))
            modes |= Tovik::NormalMode;
        else if (name == QLatin1String("command"))
            modes |= Tovik::CommandMode;
        else if (name == QLatin1String("remote"))
            modes |= Tovik::RemoteMode;
        else if (name == QLatin1String("local"))
            modes |= Tovik::LocalMode;
    }
    return modes;
}

// The units that a match can begin with, as far as the pattern's start tells:
// a plain literal, or a group of alternatives that each begin so, not made
// optional by a quantifier; alternatives at the top level join their sets.
// False when the start is anything else (the entry is then tried on every key).
class FirstUnits {
public:
    explicit FirstUnits(const QString& keys)
        : keys_(keys)
    {
    }

    // The whole text must have been read: a stray ")" at the top level stops the reading early and
    // gives false. The units may be partly filled then, so the caller has to clear them.
    bool read(std::vector<int>& units)
    {
        at_ = 0;
        return alternatives(units) && at_ == keys_.size();
    }

private:
    bool isSyntax(ushort c) const { return c < 128 && QStringLiteral("\\()[].^$|?*+{}").contains(QChar(c)); }
    bool optionalNext(int at) const
    {
        if (at >= keys_.size())
            return false;
        const ushort c = keys_.at(at).unicode();
        // "+" is not among these, since it still asks for one occurrence. "{" is, since it may
        // allow none: in "a?b" a match can begin with b, so a alone would be a wrong answer.
        return c == '?' || c == '*' || c == '{';
    }
    // One alternative: only its first atom counts; the rest is skipped.
    bool alternative(std::vector<int>& units)
    {
        // An empty alternative, as in "a|", matches without any key and so tells nothing about the
        // first one.
        if (at_ >= keys_.size())
            return false;
        const ushort c = keys_.at(at_).unicode();
        if (c == '(') {
            int open = at_ + 1;
            // Plain, "(?:" and "(?P<name>" groups are read through; other groups that begin with
            // "(?" give up. For "(?:a|b)c" the inner call collects a and b and stops at ")", and
            // the c is then skipped.
            if (keys_.midRef(open, 2) == QLatin1String("?:")) {
                open += 2;
            } else if (keys_.midRef(open, 3) == QLatin1String("?P<")) {
                open = keys_.indexOf(QLatin1Char('>'), open);
                if (open < 0)
                    return false;
                ++open;
            } else if (keys_.midRef(open, 1) == QLatin1String("?")) {
                return false;
            }
            at_ = open;
            if (!alternatives(units) || at_ >= keys_.size() || keys_.at(at_) != QLatin1Char(')'))
                return false;
            ++at_;
            if (optionalNext(at_))
                return false;
        } else if (c == '[') {
            if (!bracket(units))
                return false;
        } else {
            if (isSyntax(c) || optionalNext(at_ + 1))
                return false;
            units.push_back(c);
            ++at_;
        }
        return skipRest();
    }
    // A bracket expression of plain units, such as a choice of keys; a
    // negation, a range, an escape or a class inside it tells nothing.
    bool bracket(std::vector<int>& units)
    {
        const int close = keys_.indexOf(QLatin1Char(']'), at_ + 1);
        if (close <= at_ + 1)
            return false;
        // "[abc]" gives three units, while "[a-c]" and "[^a]" give up.
        std::vector<int> set;
        for (int i = at_ + 1; i < close; ++i) {
            const ushort c = keys_.at(i).unicode();
            if (c == '^' || c == '-' || c == '\\' || c == '[')
                return false;
            set.push_back(c);
        }
        if (optionalNext(close + 1))
            return false;
        units.insert(units.end(), set.begin(), set.end());
        at_ = close + 1;
        return true;
    }
    // Up to the "|" or ")" that ends the alternative at this depth.
    bool skipRest()
    {
        int depth = 0;
        bool inBracket = false;
        for (; at_ < keys_.size(); ++at_) {
            const ushort c = keys_.at(at_).unicode();
            if (c == '\\') {
                ++at_;
            } else if (inBracket) {
                inBracket = c != ']';
            } else if (c == '[') {
                inBracket = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // This parenthesis closes the group that the caller opened; it is left unread for
                // the caller to check.
                if (depth == 0)
                    return true;
                --depth;
            } else if (c == '|' && depth == 0) {
                return true;
            }
        }
        return true;
    }
    bool alternatives(std::vector<int>& units)
    {
        for (;;) {
            if (!alternative(units))
                return false;
            if (at_ >= keys_.size() || keys_.at(at_) != QLatin1Char('|'))
                return true;
            ++at_;
        }
    }

    // A reference: the string has to outlive the reader.
    const QString& keys_;
    int at_ = 0;
};

void logDropped(const char* why)
{
    writeDebugLog(std::string("Key maps: an entry was skipped: ") + why);
}

// A user's pattern such as "(x*)*y" backtracks without bound on a long run of
// keys: its matches end at the matching limits and count as no match.
void logKeyLimitHit(const KeyMapEntry& entry)
{
    writeDebugLog(QStringLiteral("Key maps: the keys (%1) hit the matching limits and count as no match")
                      .arg(keyPatternToText(entry.keys))
                      .toStdString());
}

// Key patterns of people nest a few groups; the pattern compiler and the
// first-key reader recurse once per level, so a deeper entry from a broken
// or hostile file would exhaust the stack at start-up.
constexpr int kMostKeyGroupNesting = 100;

// How deep the groups of a key pattern nest; escaped parentheses and those
// inside a character class open none.
int keyGroupNesting(const QString& keys)
{
    int depth = 0;
    int deepest = 0;
    bool inClass = false;
    for (int i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (inClass) {
            inClass = c != QLatin1Char(']');
        } else if (c == QLatin1Char('[')) {
            inClass = true;
        } else if (c == QLatin1Char('(')) {
            deepest = std::max(deepest, ++depth);
        } else if (c == QLatin1Char(')')) {
            // Kept from going below 0, so that a stray ")" cannot hide the depth of groups after
            // it. "(a(b))" gives 2.
            depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

} // namespace

// One key press as dispatch sees it. For "12dd" in command mode, whole is "12dd", stripped is "dd"
// and countDigits is 2; without a count both texts are the same.
struct SuperKeymap::Press {
    QString whole;
    QString stripped;
    int countDigits = 0;
    Tovik::KeyModes modes;
};

SuperKeymap::SuperKeymap(MainWindow* window, SuperAction* actions)
    : QObject(window)
    , window_(window)
    , actions_(actions)
{
    qRegisterMetaType<PendingKeys>();
    // The entries must give up their functions while the engine is still there.
    connect(EngineRetirement::instance(), &EngineRetirement::retiring, this, [this](QJSEngine* engine) {
        if (engine == engine_)
            dropCompiled();
    });
}

SuperKeymap::~SuperKeymap() = default;

void SuperKeymap::addKeys(const QVariantList& entries, int group)
{
    for (const QVariant& entry : entries)
        parseKey(entry, group);
}

void SuperKeymap::clearKeys(int group)
{
    if (group < 0 || group > 1)
        return;
    groups_[size_t(group)] = Group();
    // Entries that a pending sequence or a running command still holds have not expired. They stay
    // listed, so dropCompiled can reach them.
    compiled_.erase(std::remove_if(compiled_.begin(), compiled_.end(),
                                   [](const std::weak_ptr<KeyMapEntry>& entry) { return entry.expired(); }),
                    compiled_.end());
}

int SuperKeymap::entryCount(int group) const
{
    return group < 0 || group > 1 ? 0 : int(groups_[size_t(group)].stored.size());
}

void SuperKeymap::parseKey(const QVariant& value, int group)
{
    if (group < 0 || group > 1)
        return;
    if (value.userType() != QMetaType::QVariantMap) {
        logDropped("not an object");
        return;
    }
    const QVariantMap object = value.toMap();
    const QVariant keysValue = object.value(QStringLiteral("keys"));
    if (keysValue.userType() != QMetaType::QString) {
        logDropped("\"keys\" is no text");
        return;
    }
    auto entry = std::make_shared<KeyMapEntry>();
    entry->keys = KeySequenceEncoder::encode(keysValue.toString(), true);
    if (entry->keys.isEmpty())
        return;
    const QVariant modes = object.value(QStringLiteral("modes"));
    // Only logged: the entry is kept and counts for any mode, as if the member were absent.
    if (modes.isValid() && modes.userType() != QMetaType::QString)
        logDropped("\"modes\" is no text");
    entry->modes = keyModesOf(modes.userType() == QMetaType::QString ? modes : QVariant());
    if (entry->modes == 0)
        return;
    // Has to come before the compilation and the reading of first units, the two steps that
    // recurse.
    if (keyGroupNesting(entry->keys) > kMostKeyGroupNesting) {
        logDropped("the keys nest groups too deeply");
        return;
    }
    entry->pattern = KeyPattern::compile(entry->keys);
    if (!entry->pattern) {
        logDropped("the keys are no pattern");
        return;
    }
    // One context serves the matches of all entries, so it must have room for the pattern with the
    // most pairs. With patterns of 1, 3 and 2 pairs it is made for 1, made again for 3, and kept
    // for the last.
    if (!matchContext_ || int(matchContext_->pairCount) < entry->pattern->pairCount())
        matchContext_ = std::make_unique<Pcre2::JitContext>(entry->pattern->pairCount());
    static const char* const commands[] = {"action", "map", "script"};
    // The first name present wins, so an entry with both "action" and "script" is an action. The
    // index becomes the kind that run switches on, so the order of the names must agree with the
    // kinds of KeyMapEntry.
    for (int kind = 0; kind < 3; ++kind) {
        const auto at = object.constFind(QLatin1String(commands[kind]));
        if (at == object.constEnd())
            continue;
        entry->kind = kind;
        entry->command = at->toByteArray().trimmed();
        break;
    }
    if (entry->command.toByteArray().isEmpty())
        return;
    entry->when = object.value(QStringLiteral("when"));
    const QVariant repeatable = object.value(QStringLiteral("repeatable"));
    if (repeatable.isValid() && repeatable.userType() != QMetaType::Bool)
        logDropped("\"repeatable\" is no boolean");
    entry->repeatable = repeatable.userType() == QMetaType::Bool && repeatable.toBool();
    // command and when are overwritten by functions once compiled; these copies are what
    // dropCompiled puts back.
    entry->commandSource = entry->command;
    entry->whenSource = entry->when;
    // An empty list is the mark for an entry that has to be tried on every key.
    if (!FirstUnits(entry->keys).read(entry->firstUnits))
        entry->firstUnits.clear();
    Group& target = groups_[size_t(group)];
    target.stored.push_back(std::move(entry));
    // The index is built again at the next lookup, so loading many entries costs one rebuild.
    target.indexed = false;
}

// Called for each key before any entry is tried, so that a function made by an earlier engine is
// not called in the present one.
void SuperKeymap::followEngine()
{
    if (!window_->scriptEngine())
        window_->resetScriptEngine();
    QJSEngine* current = window_->scriptEngine() ? window_->scriptEngine()->jsEngine() : nullptr;
    if (engine_ == current)
        return;
    if (engine_)
        dropCompiled();
    engine_ = current;
}

void SuperKeymap::dropCompiled()
{
    for (const std::weak_ptr<KeyMapEntry>& weak : compiled_) {
        // Entries gone with their group are passed over. One listed twice, for its condition and
        // its command, is merely reset twice.
        if (std::shared_ptr<KeyMapEntry> entry = weak.lock()) {
            entry->command = entry->commandSource;
            entry->when = entry->whenSource;
        }
    }
    compiled_.clear();
}

std::vector<std::shared_ptr<KeyMapEntry>> SuperKeymap::entriesFor(Group& group, const Press& press)
{
    if (!group.indexed) {
        group.byFirstUnit.clear();
        group.open.clear();
        for (int i = 0; i < int(group.stored.size()); ++i) {
            const std::vector<int>& firsts = group.stored[size_t(i)]->firstUnits;
            if (firsts.empty())
                group.open.push_back(i);
            for (const int first : firsts)
                group.byFirstUnit[first].push_back(i);
        }
        group.indexed = true;
    }
    // Only entries that can begin with the first unit of an attempt can
    // match it, even partially; the rest are left out before any pattern runs.
    std::vector<int> positions = group.open;
    auto addBucket = [&](const QString& text) {
        if (text.isEmpty())
            return;
        const auto bucket = group.byFirstUnit.find(text.at(0).unicode());
        if (bucket != group.byFirstUnit.end())
            positions.insert(positions.end(), bucket->second.begin(), bucket->second.end());
    };
    // With "3j" both the entries that begin with 3 and those that begin with j are gathered, since
    // dispatch may match with the count or without it.
    addBucket(press.whole);
    if (press.stripped != press.whole)
        addBucket(press.stripped);
    // Descending positions put the latest entry first. An entry can be gathered from both buckets;
    // sorting brings its positions together, and unique needs that to remove them.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<std::shared_ptr<KeyMapEntry>> entries;
    entries.reserve(positions.size());
    // The list shares ownership, so the entries outlive a change of the group made by a script
    // while dispatch goes through them.
    for (const int position : positions)
        entries.push_back(group.stored[size_t(position)]);
    return entries;
}

QString SuperKeymap::conditionName(const KeyMapEntry& entry)
{
    return tr("the condition of the keys \"%1\"").arg(keyPatternDisplayText(entry.keys));
}

// An absent or blank condition holds. A text that evaluates to a plain value decides by it and is
// evaluated anew each time; one that gives a function is compiled once and then called. Only the
// boolean true counts: 1, undefined or an error refuses the entry.
bool SuperKeymap::holdsCondition(const std::shared_ptr<KeyMapEntry>& entry)
{
    QVariant& when = entry->when;
    if (!when.isValid())
        return true;
    if (when.userType() != qMetaTypeId<QJSValue>()) {
        const QString text = when.toString().trimmed();
        if (text.isEmpty())
            return true;
        const QJSValue value = window_->evaluate(text, ScriptEngine::Budget::Refresh, conditionName(*entry));
        if (!value.isCallable())
            return value.isBool() && value.toBool();
        when = QVariant::fromValue(value);
        // Listed so that dropCompiled can find the entry and put the text back.
        compiled_.push_back(entry);
    }
    const QJSValue result =
        window_->callScript(when.value<QJSValue>(), {}, ScriptEngine::Budget::Refresh, conditionName(*entry));
    return result.isBool() && result.toBool();
}

void SuperKeymap::run(const std::shared_ptr<KeyMapEntry>& shared, const QJSValue& captures, int count)
{
    KeyMapEntry& entry = *shared;
    const QByteArray text = entry.command.toByteArray();
    // A typed count repeats on the GUI thread: a costly command stops
    // repeating once the window has been held this long.
    QElapsedTimer repeatClock;
    repeatClock.start();
    switch (entry.kind) {
    case KeyMapEntry::MapKind:
        // The count goes in front of the keys once instead of repeating them: a count of 3 with
        // "dd" sends "3dd", and the keys that are sent make of it what they will.
        if (SuperApplication* app = superApp())
            app->sendKeys(count > 1 ? QString::number(count) + QString::fromUtf8(text) : QString::fromUtf8(text));
        break;
    case KeyMapEntry::ActionKind:
        // The time is looked at between rounds only, so a command under way is not cut short by
        // it.
        for (int i = 0; i < count && !repeatClock.hasExpired(kMostRepeatMs); ++i)
            actions_->trigger(actions_->findOrCreateAction(text), captures);
        break;
    default:
        for (int i = 0; i < count && !repeatClock.hasExpired(kMostRepeatMs); ++i) {
            const QString what = tr("the script of the keys \"%1\"").arg(keyPatternDisplayText(entry.keys));
            if (entry.command.userType() != qMetaTypeId<QJSValue>()) {
                const QJSValue value = window_->evaluate(entry.command.toString(), ScriptEngine::Budget::Command, what);
                // The text was no function and has done its work by being evaluated; with a count
                // of 3 it is evaluated three times.
                if (!value.isCallable())
                    continue;
                entry.command = QVariant::fromValue(value);
                compiled_.push_back(shared);
            }
            window_->callScript(entry.command.value<QJSValue>(), {captures}, ScriptEngine::Budget::Command, what);
        }
        break;
    }
}

SuperKeymap::Result SuperKeymap::dispatch(const std::vector<std::shared_ptr<KeyMapEntry>>& entries, bool candidateList,
                                          const Press& press, PendingKeys& pending, Result result)
{
    const bool countingMode = press.modes & (Tovik::CommandMode | Tovik::LocalMode);
    // The attempt without the count is left out in normal and remote mode, and when there is no
    // count to take off.
    const bool secondAttempt = !(press.modes & (Tovik::NormalMode | Tovik::RemoteMode)) && !press.stripped.isEmpty() &&
                               press.stripped != press.whole;
    QList<std::shared_ptr<KeyMapEntry>> stillWaiting;
    KeyPattern::Groups groups;
    for (const std::shared_ptr<KeyMapEntry>& shared : entries) {
        KeyMapEntry& entry = *shared;
        if (!(entry.modes & int(press.modes)))
            continue;
        bool conditionChecked = false;
        bool partial = false;
        bool refused = false;
        // The whole sequence is tried first, then the one without its count. For "2w" the pattern
        // "w" fails on "2w" and matches "w" in the second attempt.
        for (int attempt = 1; attempt <= 2 && !refused; ++attempt) {
            if (attempt == 2 && !secondAttempt)
                break;
            const KeyPattern::Result match =
                entry.pattern->match(attempt == 1 ? press.whole : press.stripped, *matchContext_, &groups);
            // Reported once for each entry, as the same pattern may hit the limits again at every
            // key.
            if (match == KeyPattern::LimitHit && !entry.limitReported) {
                entry.limitReported = true;
                logKeyLimitHit(entry);
            }
            if (match == KeyPattern::NoMatch || match == KeyPattern::LimitHit)
                continue;
            // The condition may run a script, so it is asked only after the keys match at least in
            // part, and once for both attempts. A refusal rules out the entry altogether.
            if (!conditionChecked) {
                conditionChecked = true;
                if (!holdsCondition(shared)) {
                    refused = true;
                    break;
                }
            }
            // Not settled yet: the attempt without the count may still match in full and run the
            // command at once.
            if (match == KeyPattern::Partial) {
                partial = true;
                continue;
            }
            QJSValue captures = window_->newScriptObject();
            // Each named group of the pattern becomes a property of the object that the command
            // receives.
            for (const auto& [name, units] : groups)
                captures.setProperty(name, units);
            int count = 1;
            // Only a repeatable entry matched without the count repeats. The digits "12" give 1
            // and then 12, held to kMaxCount at each step; they are plain ASCII digits, as
            // handleKeyPress made sure, so taking off '0' is right.
            if (attempt == 2 && entry.repeatable && countingMode) {
                count = 0;
                for (int i = 0; i < press.countDigits; ++i)
                    count = std::min(kMaxCount, count * 10 + (press.whole.at(i).unicode() - '0'));
            }
            pending.candidates.clear();
            pending.sequence.clear();
            // The entry may go with its group while its command runs.
            const std::shared_ptr<KeyMapEntry> keep = shared;
            run(keep, captures, count);
            return Ran;
        }
        if (partial && !refused) {
            result = Waiting;
            // Entries from the candidate list are kept as they come, because the list is replaced
            // below; new ones are checked against those already waiting.
            if (candidateList || !pending.candidates.contains(shared))
                stillWaiting.append(shared);
        }
    }
    // Later in a sequence the list shrinks to what still fits. At its start the entries of group 1
    // join those of group 0.
    if (candidateList)
        pending.candidates = stillWaiting;
    else
        pending.candidates.append(stillWaiting);
    return result;
}

bool SuperKeymap::handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pendingValue)
{
    // An invalid value means that its owner takes no key sequences, so the key is left to others.
    // A valid value of some other type starts an empty sequence.
    if (!pendingValue.isValid())
        return false;
    followEngine();
    PendingKeys pending = pendingValue.userType() == qMetaTypeId<PendingKeys>() ? pendingValue.value<PendingKeys>()
                                                                                : PendingKeys();
    pending.sequence.append(QChar(unit));
    const int n = pending.sequence.size();
    int digits = 0;
    if (modes & (Tovik::CommandMode | Tovik::LocalMode)) {
        // A count cannot begin with 0, so 0 alone can be a key of its own. Later zeros do count:
        // "10j" has two digits.
        if (n > 0 && pending.sequence.at(0) >= QLatin1Char('1') && pending.sequence.at(0) <= QLatin1Char('9')) {
            digits = 1;
            while (digits < n && pending.sequence.at(digits).isDigit() && pending.sequence.at(digits).unicode() < 128)
                ++digits;
        }
    }
    // Still at the start while there is nothing but a count, or a count and one key: "12" and
    // "12d" are, "12dd" is not and goes to the candidates.
    const bool atStart = n == digits || n == digits + 1;

    Press press;
    press.whole = pending.sequence;
    press.stripped = pending.sequence.mid(digits);
    press.countDigits = digits;
    press.modes = modes;

    // What the status bar said before the command: a command that says
    // something of its own (or is stopped, and says so) keeps its message.
    KitWindow* kit = window_->activeKit();
    const QString statusBefore = kit ? kit->statusTip() : QString();
    Result result = NoMatch;
    if (!atStart) {
        // A copy, since dispatch clears and replaces the pending candidates while it goes through
        // this list.
        const std::vector<std::shared_ptr<KeyMapEntry>> candidates(pending.candidates.begin(), pending.candidates.end());
        result = dispatch(candidates, true, press, pending, NoMatch);
    } else if (digits == n) {
        // So far only a count has been typed; no entry is tried until a key follows it.
        result = Waiting;
    } else {
        result = dispatch(entriesFor(groups_[0], press), false, press, pending, NoMatch);
        // Group 1 is asked even when group 0 is waiting, so a full match there runs at once. The
        // earlier result is handed in so that a wait is not lost when nothing in group 1 matches.
        if (result != Ran)
            result = dispatch(entriesFor(groups_[1], press), false, press, pending, result);
    }

    bool taken = true;
    if (result == Ran) {
        // Looked up again, since the command may have changed which kit is active.
        kit = window_->activeKit();
        // The status text is unchanged, so the command said nothing and the note about waiting for
        // more keys is cleared.
        if (!kit || kit->statusTip() == statusBefore)
            showKeyMessage(QString(), Tovik::NormalMessage);
    } else if (result == Waiting) {
        showKeyMessage(QCoreApplication::translate("SuperKeymap", "(%1) was pressed. Waiting for more keys...")
                           .arg(keyPatternToText(press.whole)),
                       Tovik::InfoMessage);
    } else {
        if (!atStart || digits > 0)
            showKeyMessage(QCoreApplication::translate("SuperKeymap", "The key combination (%1) is not a command.")
                               .arg(keyPatternToText(press.whole)),
                           Tovik::WarningMessage);
        pending.candidates.clear();
        pending.sequence.clear();
        // A key that fails later in a sequence is used up with it. One that fails at the start is
        // left to others, even after a count, which does get the warning.
        taken = !atStart;
    }
    pendingValue = QVariant::fromValue(pending);
    return taken;
}

QString SuperKeymap::keysForAction(QAction* action, Tovik::KeyModes modes) const
{
    const QByteArray name = actions_->nameOf(action);
    // Actions outside the registry, such as proxies, have no name and therefore no keys.
    if (name.isEmpty())
        return QString();
    const Group& group = groups_[0];
    // Looks from the back, as entriesFor orders them, so the keys returned are those of the latest
    // entry. Group 1 is not searched, and conditions are not asked.
    for (auto it = group.stored.rbegin(); it != group.stored.rend(); ++it) {
        const KeyMapEntry& entry = **it;
        if (entry.kind == KeyMapEntry::ActionKind && (entry.modes & int(modes)) &&
            entry.commandSource.toByteArray() == name)
            return entry.keys;
    }
    return QString();
}

void SuperKeymap::showKeyMessage(const QString& text, Tovik::MessageLevel level)
{
    KitWindow* kit = window_->activeKit();
    if (!kit)
        return;
    kit->showStatusMessage(kit, text, level, 250, level == Tovik::WarningMessage ? 3000 : 0);
}
