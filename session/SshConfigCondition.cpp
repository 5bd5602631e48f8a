/*
 * Decides whether a configuration block applies to a host. Host patterns and Match arguments both
 * become a list of criteria that must hold together, and pattern lists come down to one wildcard
 * matcher. A condition without criteria holds for every host, so match() refuses to make one.
 */
#include "session/SshConfigCondition.h"

SshConfigCondition SshConfigCondition::host(const QStringList& patterns)
{
    SshConfigCondition condition;
    condition.criteria_.push_back(Criterion{Subject::OriginalHost, false, patterns});
    return condition;
}

bool SshConfigCondition::match(const QStringList& arguments, SshConfigCondition* condition, QString* problem)
{
    // Filled aside and copied out at the end, so a failed parse leaves the caller's condition
    // untouched.
    SshConfigCondition parsed;
    for (int i = 0; i < arguments.size(); ++i) {
        QString word = arguments[i].toLower();
        Criterion criterion;
        if (word.startsWith('!')) {
            criterion.negated = true;
            word = word.mid(1);
        }
        if (word == QLatin1String("all")) {
            criterion.subject = Subject::All;
        } else if (word == QLatin1String("host") || word == QLatin1String("originalhost")) {
            if (i + 1 >= arguments.size()) {
                *problem = QStringLiteral("Match %1 without its patterns").arg(word);
                return false;
            }
            criterion.subject = word == QLatin1String("host") ? Subject::Host : Subject::OriginalHost;
            // The pattern list is the next argument, so i moves past it: "host a,b all" gives two
            // criteria.
            criterion.patterns = arguments[++i].split(',', Qt::SkipEmptyParts);
        } else {
            *problem = QStringLiteral("Match on \"%1\" is not imported: it depends on more than this file").arg(word);
            return false;
        }
        parsed.criteria_.push_back(criterion);
    }
    if (parsed.criteria_.empty()) {
        *problem = QStringLiteral("Match without criteria");
        return false;
    }
    *condition = parsed;
    return true;
}

bool SshConfigCondition::holds(const QString& name, const QString& hostName) const
{
    for (const Criterion& criterion : criteria_) {
        bool result = true;
        if (criterion.subject == Subject::Host)
            result = matchesList(criterion.patterns, hostName.isEmpty() ? name : hostName);
        else if (criterion.subject == Subject::OriginalHost)
            result = matchesList(criterion.patterns, name);
        // Fails on a miss without "!" and on a hit with it. The result for "all" stays true, so
        // "!all" holds nowhere.
        if (result == criterion.negated)
            return false;
    }
    return true;
}

bool SshConfigCondition::matchesPattern(const QString& text, const QString& pattern)
{
    int t = 0;
    int p = 0;
    // star is the last "*" passed, resume the text position it has swallowed up to. On a mismatch
    // it takes one character more: for "a*c" on "abcc" resume goes from 1 to 2 to 3, and the last
    // "c" then matches.
    int star = -1;
    int resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up; stars left over match nothing, so "db*" fits "db".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool SshConfigCondition::matchesList(const QStringList& patterns, const QString& text)
{
    bool matched = false;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith('!')) {
            // A negated hit decides at once, whatever matched before. A list of "!db" alone does
            // not match "web" either, as only a plain pattern sets matched.
            if (matchesPattern(text, pattern.mid(1)))
                return false;
        } else if (matchesPattern(text, pattern)) {
            matched = true;
        }
    }
    return matched;
}
