#pragma once

#include <cstdint>
#include <memory>
#include <string>

class StepBudget;
struct CodecDescriptor;
struct MatchContext;
class DeluxeRegex;

// The document's one door to the regex engine: compiling literal patterns,
// searching and anchored matching over a match context, and reading the end of
// the last match. Everything in the document model that runs a regex goes
// through here.
namespace DocumentRegex {

using Regex = std::shared_ptr<DeluxeRegex>;

// A search that ran out of its step budget.
constexpr int64_t kLimitExceeded = -17;
// A search over bytes that could not be read (the file of a huge text changed
// underneath it): whatever it found is not in the text.
constexpr int64_t kReadError = -18;
// A search that was asked to stop (by the person, or by an edit of the text).
constexpr int64_t kStopped = -19;
// A search that reached its pause mark: its owner runs it elsewhere.
constexpr int64_t kPaused = -20;

// The bytes as a literal pattern (no special characters, whole words only,
// never empty) in the codec.
Regex compileLiteral(const std::string& bytes, const CodecDescriptor* codec, std::string* error);
// A regular expression in the engine's own syntax, line ends CR, LF or CR LF.
Regex compile(const std::string& pattern, bool ignoreCase, const CodecDescriptor* codec, std::string* error);
// Whether the pattern was compiled with the literal syntax.
bool isLiteral(const Regex& regex);
// Where the string that every match of a regex holds was last looked for:
// its first occurrence at or after `from` is `at` (-1: none before `end`).
// Carried from one slice of starts to the next over unchanged text, so that
// the stretch up to a distant occurrence is scanned once, not once a slice.
struct LiteralMemo {
    const DeluxeRegex* regex = nullptr;
    int64_t from = -1;
    int64_t end = -1;
    int64_t at = -1;
    // Bytes passed over, in all, by the looks made through this memo.
    int64_t scanned = 0;
};

// Whether no match of the regex can begin at or after start (forward): the
// string that every match holds occurs nowhere between there and end. False
// whenever that cannot be told.
bool cannotMatchFrom(MatchContext& context, const Regex& regex, int64_t end, int64_t start, LiteralMemo* memo);
// The start of the first match that begins in [start, range], or a negative
// value. With a memo (of the same text and end) a forward search also stops
// where the string that every match holds occurs no more.
int64_t search(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
               LiteralMemo* memo = nullptr);
// The whole search of [start, range] (backward when range < start), in
// slices of starts, within the budget, which the caller sets up (usually
// StepBudget::forPositions of the positions); kLimitExceeded, kStopped or
// kPaused when the budget ends it.
int64_t searchWithin(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
                     StepBudget& budget);
// The length of the match anchored at position, or a negative value.
int64_t matchAt(MatchContext& context, const Regex& regex, int64_t position, int64_t end);
// The end of group 0 of the last match made through the context.
int64_t matchEnd(const MatchContext& context);

} // namespace DocumentRegex
