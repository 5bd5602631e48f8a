#pragma once

// Random patterns and subjects from a seeded generator, for the stress test
// and the fuzz target: mostly well-formed pieces of the syntax, sometimes
// broken on purpose.

#include <random>
#include <string>

namespace RandomPattern {

std::string pattern(std::mt19937& rng, int pieces);
std::string subject(std::mt19937& rng, int maxLength);

} // namespace RandomPattern
