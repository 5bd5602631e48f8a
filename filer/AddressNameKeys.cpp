/*
 * Gives names with equal match keys one group number, so that a caller can score a group through
 * its first name, and tells whether that grouping still holds under another pattern.
 */
#include "filer/AddressNameKeys.h"

#include "widgets/FuzzyMatcher.h"

#include <QHash>

AddressNameKeys::AddressNameKeys(const QStringList& names, const FuzzyMatcher& matcher)
    : names_(names)
{
    std::vector<bool> occurs(0x10000, false);
    QHash<QString, uint32_t> groups;
    groupOf_.reserve(static_cast<size_t>(names.size()));
    QString key;
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        for (const QChar unit : name)
            occurs[unit.unicode()] = true;
        matcher.matchKey(name, key);
        const auto known = groups.constFind(key);
        if (known != groups.constEnd()) {
            groupOf_.push_back(*known);
            continue;
        }
        // Groups are numbered by first appearance: names keyed A, B, A give groupOf_ 0, 1, 0 and
        // firstOf_ 0, 1.
        const auto group = static_cast<uint32_t>(firstOf_.size());
        groups.insert(key, group);
        groupOf_.push_back(group);
        firstOf_.push_back(i);
    }
    for (uint32_t unit = 0; unit < occurs.size(); ++unit) {
        if (occurs[unit])
            units_.append(QChar(static_cast<ushort>(unit)));
    }
    matcher.matchKey(units_, unitsKey_);
}

bool AddressNameKeys::fits(const QStringList& names, const FuzzyMatcher& matcher) const
{
    if (names.size() != names_.size() || names != names_)
        return false;
    QString key;
    // Keying the distinct units once stands in for keying every name again.
    matcher.matchKey(units_, key);
    return key == unitsKey_;
}
