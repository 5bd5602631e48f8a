#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class FuzzyMatcher;

// The names of one folder listing grouped by their match keys under one
// pattern (FuzzyMatcher::matchKey). The names of a group match and score
// alike under every pattern with the same characters, so the suggestions of
// a big folder score one name per group, and a grouping made once serves
// every key typed that brings no new character. Made on any thread, then
// only read.
class AddressNameKeys {
public:
    AddressNameKeys(const QStringList& names, const FuzzyMatcher& matcher);

    // Whether the grouping holds for these names under this matcher's
    // pattern: the same listing, and every character of it keyed alike.
    bool fits(const QStringList& names, const FuzzyMatcher& matcher) const;
    // The group of each name, in listing order.
    const std::vector<uint32_t>& groupOf() const { return groupOf_; }
    // The first name of each group.
    const std::vector<int>& firstOf() const { return firstOf_; }

private:
    QStringList names_;
    // Every unit that occurs in the names, once, and its key: a pattern that
    // keys these alike keys every name alike.
    QString units_;
    QString unitsKey_;
    std::vector<uint32_t> groupOf_;
    std::vector<int> firstOf_;
};
