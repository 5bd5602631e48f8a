#pragma once

#include <string>

// The longest run of literal bytes that every match of the pattern contains,
// for patterns whose matches also never contain a CR or LF; empty for any
// other pattern. Only a plain subset of the syntax qualifies (literals,
// escaped punctuation, \w \d \b, positive classes of letters and digits,
// quantifiers, ^ and $); groups, alternation, options, "." and anything that
// could match a line end make the answer empty, so searching may rely on it.
std::string lineBoundLiteral(const std::string& pattern);
