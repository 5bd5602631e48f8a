#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

class DeluxeRegex;
struct GrammarRule;

// Sibling rules whose patterns begin alike (a grammar may list dozens of
// fenced blocks that differ only in a language name after a common opening)
// are each tried where that opening is missing. A gate is the shared opening
// compiled on its own: a pattern matches only where its opening does, so one
// failed gate stands for every rule behind it.

// The length of the longest start of `pattern` that is a whole pattern of its
// own which the rest follows in sequence (cut after a group, with no
// quantifier on it and no alternative at the top level), up to `limit`; 0 for none.
int sharedPrefixCut(const QByteArray& pattern, int limit);

// One gate per child (null for none), for groups of at least three children
// of one grammar whose patterns share an opening that cannot match empty.
std::vector<std::shared_ptr<DeluxeRegex>> sharedPrefixGates(const std::vector<GrammarRule*>& children);
